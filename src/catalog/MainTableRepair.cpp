#include "MainTableRepair.h"

#include <QFileInfo>

#include "store/dbf/DbfError.h"
#include "store/dbf/FolderFiles.h"
#include "store/dbf/TableRepair.h"

namespace {

QString MainTablePath(const QString& kindFolder) {
    return dbf::FindFileIgnoringCase(kindFolder, QStringLiteral("main.dbf"));
}

}  // namespace

QString MainTableDamage(const QString& kindFolder) {
    const QString path = MainTablePath(kindFolder);
    return path.isEmpty() ? QString() : dbf::CheckTable(path);
}

QString MainTableRepairQuestion(const QString& damage) {
    return QStringLiteral("Таблица протоколов повреждена: %1. Восстановить?").arg(damage);
}

MainTableRepairOutcome RepairMainTable(const QString& kindFolder) {
    MainTableRepairOutcome outcome;
    const QString path = MainTablePath(kindFolder);
    if (path.isEmpty()) {
        outcome.message = QStringLiteral("Таблица протоколов не найдена");
        return outcome;
    }
    try {
        const dbf::RepairReport report = dbf::RepairTable(path, dbf::BackupSuffixNow());
        QStringList copies;
        for (const QString& backup : report.backups) copies << QFileInfo(backup).fileName();
        outcome.ok = true;
        outcome.message = QStringLiteral("Таблица протоколов восстановлена. Копия прежних файлов: %1.")
                              .arg(copies.join(QStringLiteral(", ")));
        if (!report.changes.isEmpty())
            outcome.message += QStringLiteral("\nИзменено:\n") + report.changes.join(u'\n');
    } catch (const dbf::DbfError& e) {
        outcome.message = QStringLiteral("Не удалось восстановить таблицу протоколов: %1").arg(e.message());
    }
    return outcome;
}
