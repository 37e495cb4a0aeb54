/*
 * Lists and restores protocols whose records in "main" are marked deleted but still in the file.
 * Both start from MarkedRecords, which reads each deleted record's code and fio in file order.
 * Listing joins these records with the journal's latest "delete" row for each number. Restoring
 * clears the mark of the latest record with the number inside a journalled change, then releases
 * the folder session so the engine rereads the files.
 */
#include "DeletedProtocols.h"

#include "NewProtocol.h"
#include "RegisterSearch.h"

#include "store/DeletedRecords.h"
#include "store/sql/EngineError.h"

#include <QHash>

#include <algorithm>

namespace {

const QString kMain = QStringLiteral("main");

// One deleted record: its index in the table file (what RecordUndelete takes), its protocol number
// (code) and the patient's name (fio).
struct MarkedRecord {
    uint32_t index = 0;
    int number = 0;
    QString name;
};

// Deleted protocols in file order, the most recently written last.
std::vector<MarkedRecord> MarkedRecords(TFolderDB& db) {
    std::vector<MarkedRecord> marked;
    for (const DeletedRecord& r : ListDeletedRecords(db.Folder, kMain, {QStringLiteral("code"), QStringLiteral("fio")}))
        marked.push_back({r.index, r.values[0].toInt(), r.values[1].toString()});
    return marked;
}

}  // namespace

std::vector<DeletedProtocol> ListDeletedProtocols(TFolderDB& db) {
    const std::vector<MarkedRecord> marked = MarkedRecords(db);
    // The journal's latest "delete" of each number tells when and by whom.
    QHash<int, const JournalRow*> lastDelete;
    // The journal is read only when some record is deleted; with none, the list is empty anyway.
    const std::vector<JournalRow> journal = marked.empty() ? std::vector<JournalRow>{} : ReadJournal(db);
    for (const JournalRow& row : journal)
        if (row.action == JournalActionWord(JournalAction::Delete)) lastDelete[row.number] = &row;
    std::vector<DeletedProtocol> list;
    // Walked from the end so that, after the stable sort by number, records sharing a number keep
    // the most recently written first. For example, deleted records of No. 5 at indices 3 and 9
    // list index 9 first, and both get the same journal time.
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) {
        DeletedProtocol p{it->number, it->name, {}, {}};
        if (const JournalRow* row = lastDelete.value(it->number)) {
            p.deletedAt = row->time;
            p.deletedBy = row->user + u'@' + row->host;
        }
        list.push_back(std::move(p));
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const DeletedProtocol& a, const DeletedProtocol& b) { return a.number > b.number; });
    return list;
}

RestoreOutcome RestoreProtocol(TFolderDB& db, const JournalAuthor& author, int number) {
    const std::vector<MarkedRecord> marked = MarkedRecords(db);
    // Searching from the end picks the most recently written record when several deleted ones
    // share the number.
    const auto latest = std::find_if(marked.rbegin(), marked.rend(),
                                     [&](const MarkedRecord& r) { return r.number == number; });
    if (latest == marked.rend())
        throw EngineError(QStringLiteral("Удалённого протокола №%1 нет").arg(number));
    RestoreOutcome outcome;
    // A live protocol that holds the number forces renumbering: the restored record gets
    // NextProtocolNumber, and its code is rewritten through values.
    outcome.renumbered = ProtocolExists(db, number);
    outcome.number = outcome.renumbered ? NextProtocolNumber(db) : number;
    std::vector<std::pair<QString, QVariant>> values;
    if (outcome.renumbered) values.emplace_back(QStringLiteral("code"), outcome.number);
    {
        JournalledChange change(db, author);
        change.Record(outcome.number, JournalAction::Restore, QStringLiteral("code"), QString::number(number),
                      QString::number(outcome.number));
        // The journal row is recorded before the undelete, and Commit and Keep come last in the
        // block, so neither is finalised unless both steps succeeded.
        RecordUndelete undelete(db.Folder, kMain, latest->index, values);
        change.Commit();
        undelete.Keep();
    }
    // The record changed behind the engine: its next statement starts from the files.
    ReleaseFolderSession(db.Folder);
    // For example, restoring No. 12 while another No. 12 exists, with NextProtocolNumber giving
    // 40, reports that No. 12 came back as 40.
    outcome.message = outcome.renumbered
                          ? QStringLiteral("Протокол №%1 (%2) восстановлен под номером %3: номер %1 занят другим протоколом.")
                                .arg(number)
                                .arg(latest->name)
                                .arg(outcome.number)
                          : QStringLiteral("Протокол №%1 (%2) восстановлен.").arg(number).arg(latest->name);
    return outcome;
}
