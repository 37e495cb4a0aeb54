#include "DeleteProtocol.h"

#include "RegisterSearch.h"
#include "store/TFolderDB.h"

QString DeleteProtocolStatement(int number) {
    return QStringLiteral("delete from main where code=") + QString::number(number);
}

bool DeleteProtocol(TFolderDB& db, int number) {
    if (!ProtocolExists(db, number)) return false;
    db.Execute(DeleteProtocolStatement(number));
    return true;
}
