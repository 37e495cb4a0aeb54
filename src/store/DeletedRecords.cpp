/*
 * Works on deleted records in one of two stores. In a folder they live in DBF files; for a server
 * address they live in server tables, where deletion is a _deleted flag. Listing scans the file
 * under a shared lock, or selects flagged rows through the folder's session. RecordUndelete
 * rewrites one record under an exclusive lock and holds the lock and an open change until it is
 * destroyed; Keep decides whether endChange or rollback then closes the change. On a server it
 * runs one update in the session and holds nothing. DBF errors reach callers as EngineError.
 */
#include "DeletedRecords.h"

#include "DbfValueVariant.h"

#include "store/dbf/DbfError.h"
#include "store/dbf/DbfTable.h"
#include "store/dbf/FolderFiles.h"
#include "store/Sessions.h"
#include "store/TFolderDB.h"
#include "store/pg/PgConnection.h"
#include "store/pg/ServerAddress.h"
#include "store/sql/EngineError.h"

namespace {

using dbf::DbfTable;

QString TablePath(const QString& folder, const QString& table) {
    const QString wanted = table + QStringLiteral(".dbf");
    // The file name is matched ignoring case; no match throws EngineError.
    const QString found = dbf::FindFileIgnoringCase(folder, wanted);
    if (found.isEmpty()) throw EngineError(QStringLiteral("no such table: %1").arg(table));
    return found;
}

int FieldOf(DbfTable& table, const QString& column) {
    const int field = table.fieldIndex(column);
    // A negative field index means the column does not exist.
    if (field < 0) throw EngineError(QStringLiteral("%1: no such column: %2").arg(table.path(), column));
    return field;
}

// A kind on a server keeps deleted rows in its table, marked in _deleted (its session's views
// hide them); the kind's schema names the table itself.
QString ServerTable(const QString& location, const QString& table) {
    // Column and table names are lowercased and passed through PgConnection::Name before use in
    // the statement text.
    return PgConnection::Name(SplitServerKindLocation(location).schema) + u'.' + PgConnection::Name(table.toLower());
}

// Strings are quoted; null becomes the keyword; other values use their toString text.
QString Literal(const QVariant& value) {
    if (value.isNull()) return QStringLiteral("null");
    if (value.typeId() == QMetaType::QString) return u'\'' + SqlQuoted(value.toString()) + u'\'';
    return value.toString();
}

std::vector<DeletedRecord> ServerDeletedRecords(const QString& location, const QString& table,
                                                const QStringList& columns) {
    QStringList names;
    for (const QString& c : columns) names << PgConnection::Name(c.toLower());
    const QueryResult found = SessionFor(location)->Query(
        QStringLiteral("select _recno, %1 from %2 where _deleted order by _recno")
            .arg(names.join(QStringLiteral(", ")), ServerTable(location, table)));
    std::vector<DeletedRecord> records;
    for (const std::vector<QVariant>& row : found.rows)
        records.push_back({uint32_t(row.front().toLongLong()), std::vector<QVariant>(row.begin() + 1, row.end())});
    return records;
}

}  // namespace

std::vector<DeletedRecord> ListDeletedRecords(const QString& folder, const QString& table,
                                              const QStringList& columns) {
    if (IsServerAddress(folder)) return ServerDeletedRecords(folder, table, columns);
    try {
        auto file = DbfTable::open(TablePath(folder, table), DbfTable::Access::ReadOnly);
        // The table is read under a shared lock and reloaded first, so the scan sees other
        // writers' latest records.
        file->lock(DbfTable::Lock::Shared);
        file->reloadIfChanged();
        std::vector<int> fields;
        for (const QString& column : columns) fields.push_back(FieldOf(*file, column));
        std::vector<DeletedRecord> found;
        const uint32_t count = file->recordCount();
        for (uint32_t r = 0; r < count; ++r) {
            const char* rec = file->record(r);
            // Only records whose deletion mark is set are listed; indices are file positions from
            // 0.
            if (!DbfTable::isDeleted(rec)) continue;
            DeletedRecord record{r, {}};
            for (int field : fields) record.values.push_back(VariantOf(file->value(rec, field)));
            found.push_back(std::move(record));
        }
        file->unlock();
        return found;
    } catch (const dbf::DbfError& e) {
        throw EngineError(e.message());
    }
}

RecordUndelete::RecordUndelete(const QString& folder, const QString& table, uint32_t index,
                               const std::vector<std::pair<QString, QVariant>>& values) {
    if (IsServerAddress(folder)) {
        // On the session's open batch: taken back with it unless committed, so Keep and the
        // destructor have nothing of their own to do.
        QString assignments = QStringLiteral("_deleted = false");
        for (const auto& [column, value] : values)
            assignments += QStringLiteral(", %1 = %2").arg(PgConnection::Name(column.toLower()), Literal(value));
        // The _deleted condition limits the update to a deleted record, and exactly one changed
        // row confirms it was one.
        const int changed = SessionFor(folder)->Execute(QStringLiteral("update %1 set %2 where _recno = %3 and _deleted")
                                                            .arg(ServerTable(folder, table), assignments)
                                                            .arg(index));
        if (changed != 1)
            throw EngineError(QStringLiteral("%1: record %2 is not a deleted record").arg(table).arg(index));
        return;
    }
    try {
        table_ = DbfTable::open(TablePath(folder, table), DbfTable::Access::ReadWrite);
        table_->lock(DbfTable::Lock::Exclusive);
        table_->reloadIfChanged();
        // The bounds check comes before reading the record, so an index past the end throws
        // instead of reading outside the file.
        if (index >= table_->recordCount() || !DbfTable::isDeleted(table_->record(index)))
            throw EngineError(QStringLiteral("%1: record %2 is not deleted").arg(table).arg(index));
        // A copy of the record is edited. Byte 0 is the deletion mark, and a blank clears it.
        QByteArray record(table_->record(index), table_->recordLength());
        record[0] = ' ';
        for (const auto& [column, value] : values)
            table_->setValue(record, FieldOf(*table_, column), DbfValueOf(value));
        // beginChange before the write lets rollback put back the old bytes.
        table_->beginChange();
        table_->writeRecord(index, record);
        table_->writeOut(true);
    } catch (const dbf::DbfError& e) {
        // table_ is still empty when opening the file failed; then there is nothing to roll back.
        if (table_) {
            try {
                // Rollback errors are swallowed, so the original error is the one reported.
                table_->rollback();
            } catch (const dbf::DbfError&) {
            }
        }
        throw EngineError(e.message());
    }
}

RecordUndelete::~RecordUndelete() {
    if (!table_) return;
    try {
        // Only a kept change is ended; any other is rolled back. The lock is released after
        // either.
        if (kept_)
            table_->endChange();
        else
            table_->rollback();
        table_->unlock();
    } catch (const dbf::DbfError&) {
        // Nothing to report to from here; a failed rollback leaves the change whole or absent
        // record by record, which the next writer's check finds.
    }
}

// Only sets the flag; the destructor acts on it.
void RecordUndelete::Keep() { kept_ = true; }
