/*
 * Creates a new protocol row in a kind's main table. It checks the patient name, picks a protocol
 * number and builds one insert that writes EmptyNumber into each number field. CreateProtocol
 * reads the number fields from the kind's field catalogue. It keeps the proposed number unless
 * that is taken, and then uses max(code) + 1. It records the journal row, runs the insert and only
 * then commits the journal change.
 */
#include "NewProtocol.h"

#include "RegisterSearch.h"

#include "store/FieldCatalogue.h"
#include "store/MainTable.h"
#include "store/TFolderDB.h"
#include "proc/Text.h"

QString PatientNameProblem(const QString& name) {
    // The length is taken after TrimControl, so a name of blanks only has length 0.
    const qsizetype length = TrimControl(name).size();
    if (length == 0) return QStringLiteral("Необходимо ввести Ф.И.О. пациентки");
    if (length > kMaxPatientName)
        return QStringLiteral("Ф.И.О. не должно быть длиннее %1 знаков").arg(kMaxPatientName);
    return {};
}

int NextProtocolNumber(TFolderDB& db) {
    TMyQuerySlot slot;
    db.OpenQuery(QStringLiteral("select max(code) as maxcode from main"), slot, false);
    // One more than the largest code, e.g. codes 3 and 7 give 8.
    return slot->Query->FieldByName(QStringLiteral("maxcode")).AsInteger() + 1;
}

QStringList NumberFields(const QString& kindFolder) {
    FieldCatalogue catalogue(kindFolder);
    TDbTable& rows = catalogue.Table();
    QStringList fields;
    for (rows.First(); !rows.Eof(); rows.Next())
        if (IsNumberTypeWord(rows.FieldByName(QStringLiteral("Fieldtype")).AsString()))
            fields << rows.FieldByName(QStringLiteral("Fieldname")).AsString();
    return fields;
}

QString NewProtocolStatement(int number, const QString& name, const QStringList& numberFields) {
    QString columns = QStringLiteral("fio, code");
    // The name is trimmed, passed through SqlQuoted and wrapped in apostrophes; the number goes in
    // as digits.
    QString values = QStringLiteral("'") + SqlQuoted(TrimControl(name)) + QStringLiteral("', ") + QString::number(number);
    for (const QString& field : numberFields) {
        columns += QStringLiteral(", ") + field;
        values += QStringLiteral(", ") + QString::number(EmptyNumber);
    }
    return QStringLiteral("insert into main (") + columns + QStringLiteral(") values (") + values + QStringLiteral(")");
}

int CreateProtocol(TFolderDB& db, int proposed, const QString& name, const JournalAuthor& author) {
    const QStringList numberFields = NumberFields(db.Folder);
    // The proposed number is checked just before writing; when it is taken, the number becomes max
    // + 1, not proposed + 1.
    const int number = ProtocolExists(db, proposed) ? NextProtocolNumber(db) : proposed;
    const QString statement = NewProtocolStatement(number, name, numberFields);
    JournalledChange change(db, author);
    change.Record(number, JournalAction::New, QStringLiteral("fio"), {}, TrimControl(name));
    // Runs between Record and Commit; if Execute throws, Commit is never reached.
    db.Execute(statement);
    change.Commit();
    return number;
}
