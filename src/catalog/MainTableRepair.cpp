/*
 * Detects damage in a kind's main.dbf, words the question to the user, and repairs the table after
 * copying its files. RepairMainTable finds the file in any letter case, repairs it through
 * RepairJournalled, and turns the report or the error into a message for the user.
 * RepairJournalled records a repair row in the kind's journal before it touches a damaged main
 * table, and commits that row only after the repair returns.
 */
#include "MainTableRepair.h"

#include <QFileInfo>

#include "store/dbf/DbfError.h"
#include "store/dbf/FolderFiles.h"
#include "store/dbf/TableRepair.h"
#include "store/sql/EngineError.h"
#include "store/TFolderDB.h"

namespace {

QString MainTablePath(const QString& kindFolder) {
    return dbf::FindFileIgnoringCase(kindFolder, QStringLiteral("main.dbf"));
}

}  // namespace

QString MainTableDamage(const QString& kindFolder) {
    const QString path = MainTablePath(kindFolder);
    // No file means no damage to report; otherwise CheckTable's text, which is empty for a sound
    // table.
    return path.isEmpty() ? QString() : dbf::CheckTable(path);
}

QString MainTableRepairQuestion(const QString& damage) {
    return QStringLiteral("Таблица протоколов повреждена: %1. Восстановить?").arg(damage);
}

dbf::RepairReport RepairJournalled(const QString& folder, const QString& tablePath,
                                   const JournalAuthor& author) {
    const QString file = QFileInfo(tablePath).fileName();
    const QString damage = dbf::CheckTable(tablePath);
    // Sound tables and tables other than main skip the journal and are repaired directly. The base
    // name is compared without case, so MAIN.DBF counts as main.
    if (damage.isEmpty() || QFileInfo(file).completeBaseName().compare(QStringLiteral("main"), Qt::CaseInsensitive) != 0)
        return dbf::RepairTable(tablePath, dbf::BackupSuffixNow());
    TFolderDB db(folder);
    // If the journal row cannot be written, EngineError leaves before RepairTable runs; if the
    // repair throws, the change is never committed.
    JournalledChange change(db, author);
    // Number 0 stands for the whole table rather than one protocol.
    change.Record(0, JournalAction::Repair, file, damage, {});
    const dbf::RepairReport report = dbf::RepairTable(tablePath, dbf::BackupSuffixNow());
    change.Commit();
    return report;
}

MainTableRepairOutcome RepairMainTable(const QString& kindFolder, const JournalAuthor& author) {
    MainTableRepairOutcome outcome;
    const QString path = MainTablePath(kindFolder);
    if (path.isEmpty()) {
        outcome.message = QStringLiteral("Таблица протоколов не найдена");
        return outcome;
    }
    try {
        const dbf::RepairReport report = RepairJournalled(kindFolder, path, author);
        QStringList copies;
        // Only the backup files' names, not their paths, go into the message.
        for (const QString& backup : report.backups) copies << QFileInfo(backup).fileName();
        outcome.ok = true;
        outcome.message = QStringLiteral("Таблица протоколов восстановлена. Копия прежних файлов: %1.")
                              .arg(copies.join(QStringLiteral(", ")));
        if (!report.changes.isEmpty())
            outcome.message += QStringLiteral("\nИзменено:\n") + report.changes.join(u'\n');
    } catch (const dbf::DbfError& e) {
        outcome.message = QStringLiteral("Не удалось восстановить таблицу протоколов: %1").arg(e.message());
    } catch (const EngineError& e) {
        outcome.message = QStringLiteral("Не удалось восстановить таблицу протоколов: %1").arg(e.message());
    }
    return outcome;
}
