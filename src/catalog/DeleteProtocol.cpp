/*
 * Deletes a protocol from "main" inside a journalled change: the "delete" journal row is taken
 * from the record first, then the row is deleted, and the change commits last.
 */
#include "DeleteProtocol.h"

#include "RegisterSearch.h"
#include "store/TFolderDB.h"

QString DeleteProtocolStatement(int number) {
    return QStringLiteral("delete from main where code=") + QString::number(number);
}

bool DeleteProtocol(TFolderDB& db, int number, const JournalAuthor& author) {
    if (!ProtocolExists(db, number)) return false;
    JournalledChange change(db, author);
    if (!change.RecordFromRow(QStringLiteral("main"), number, JournalAction::Delete, QStringLiteral("fio"),
                              QStringLiteral("fio"), QStringLiteral("''")))
        return false;
    db.Execute(DeleteProtocolStatement(number));
    // Commit comes only after Execute, so an exception from the delete leaves the change
    // uncommitted.
    change.Commit();
    return true;
}
