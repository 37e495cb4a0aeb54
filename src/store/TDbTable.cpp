/*
 * Reads a whole table into memory at Open, either from a DBF file in the connection's folder or,
 * for a server address, through a select on its session, and then serves rows through a cursor.
 * Append, SetCurrentValue and Post add one row: the values gather in pending_, and Post writes
 * them to the DBF file under an exclusive lock before adding the row to memory. Each file access
 * opens the file again and holds its lock only for that call. TDbConnection checks, when
 * connecting, that its folder exists or that the server session opens.
 */
#include "TDbTable.h"

#include "DbfValueVariant.h"

#include "store/dbf/DbfError.h"
#include "store/dbf/DbfTable.h"
#include "store/Sessions.h"
#include "store/pg/ServerAddress.h"
#include "store/sql/EngineError.h"
#include "store/sql/SqlText.h"

#include "store/dbf/FolderFiles.h"
#include "fs/FileSystem.h"
#include "proc/NativePath.h"

namespace {

// Holds a lock for one operation; the table file is never left locked between calls.
class LockGuard {
public:
    // Locks on construction and unlocks in the destructor, swallowing a DbfError so that unwinding
    // never throws.
    LockGuard(dbf::DbfTable& t, dbf::DbfTable::Lock level) : t_(t) { t_.lock(level); }
    ~LockGuard() {
        try {
            t_.unlock();
        } catch (const dbf::DbfError&) {
            // Closing the table releases the lock all the same.
        }
    }

private:
    dbf::DbfTable& t_;
};

}  // namespace

void TDbConnection::SetConnected(bool connected) {
    if (IsServerAddress(ConnectString)) {  // a kind on a server: its session tells
        // Connecting opens or reuses the session, so a bad address throws here. Disconnecting
        // leaves the session cached.
        if (connected) SessionFor(ConnectString);
        connected_ = connected;
        return;
    }
    fs::Status status;
    // Connecting is refused if the path cannot be examined or is not a folder; disconnecting
    // checks nothing.
    if (connected && (fs::statusOf(NativePath(ConnectString), status) || status.kind != fs::EntryKind::Folder))
        throw EngineError(QStringLiteral("the folder \"%1\" does not exist").arg(ConnectString));
    connected_ = connected;
}

TDbTable::TDbTable(TDbConnection& connection, QString tableName)
    : connection_(connection), tableName_(std::move(tableName)) {}

TDbTable::~TDbTable() = default;

QString TDbTable::FilePath() const {
    QString wanted = tableName_;
    // ".dbf" is added unless already present, and the name is then looked up ignoring case, so
    // "Orders" finds "ORDERS.DBF". If nothing is found, the folder plus the wanted name is
    // returned, and the open then fails naming it.
    if (!wanted.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive)) wanted += QStringLiteral(".dbf");
    const QString found = dbf::FindFileIgnoringCase(connection_.ConnectString, wanted);
    return found.isEmpty() ? connection_.ConnectString + u'/' + wanted : found;
}

void TDbTable::Open() {
    Close();
    if (IsServerAddress(connection_.ConnectString)) {
        // The kind's view keeps record order and shows no deleted row.
        QueryResult result = SessionFor(connection_.ConnectString)->Query(QStringLiteral("select * from ") +
                                                                         sqltext::QuoteName(tableName_.section(u'.', 0, 0).toLower()));
        // Only the part before the first dot names the server table, lower-cased and quoted:
        // "Orders.dbf" becomes orders.
        SetFieldNames(result.columns);
        rows_ = std::move(result.rows);
        active_ = true;
        current_ = 0;
        return;
    }
    try {
        auto table = dbf::DbfTable::open(FilePath(), dbf::DbfTable::Access::ReadOnly);
        LockGuard lock(*table, dbf::DbfTable::Lock::Shared);
        // Rereads the file if it changed between opening and taking the shared lock, so the rows
        // come from the locked state.
        table->reloadIfChanged();
        QStringList names;
        for (const auto& f : table->fields()) names << f.name;
        SetFieldNames(names);
        const uint32_t count = table->recordCount();
        for (uint32_t r = 0; r < count; ++r) {
            const char* rec = table->record(r);
            // Deleted records are skipped, so a row's index in memory can differ from its record
            // number in the file.
            if (dbf::DbfTable::isDeleted(rec)) continue;
            std::vector<QVariant> row;
            for (int f = 0; f < static_cast<int>(table->fields().size()); ++f)
                row.push_back(VariantOf(table->value(rec, f)));
            rows_.push_back(std::move(row));
        }
    } catch (const dbf::DbfError& e) {
        // Rows read so far are dropped; active_ is still false from Close, so a failed open leaves
        // the table closed.
        rows_.clear();
        ClearFields();
        throw EngineError(e.message());
    }
    active_ = true;
    current_ = 0;
}

void TDbTable::Close() {
    active_ = false;
    appending_ = false;
    rows_.clear();
    pending_.clear();
    current_ = 0;
}

void TDbTable::First() { current_ = 0; }

void TDbTable::Next() {
    if (current_ < rows_.size()) ++current_;
}

bool TDbTable::Eof() const { return current_ >= rows_.size(); }

bool TDbTable::Locate(const QString& field, const QVariant& value) {
    TDbField* f = FindField(field);
    if (f == nullptr) throw EngineError(QStringLiteral("Field '%1' not found").arg(field));
    for (size_t r = 0; r < rows_.size(); ++r) {
        const QVariant& v = rows_[r][static_cast<size_t>(f->Index())];
        // If either side is text, both are compared as strings, so 42 finds "42"; otherwise
        // QVariant equality decides. A null value never matches.
        const bool equal = value.typeId() == QMetaType::QString || v.typeId() == QMetaType::QString
                               ? v.toString() == value.toString()
                               : v == value;
        if (equal && !v.isNull()) {
            current_ = r;
            return true;
        }
    }
    return false;
}

void TDbTable::Append() {
    if (!active_) throw EngineError(QStringLiteral("%1: the table is not open").arg(tableName_));
    appending_ = true;
    // The pending row starts with one null value per field.
    pending_.assign(static_cast<size_t>(FieldCount()), QVariant());
}

void TDbTable::Cancel() {
    appending_ = false;
    pending_.clear();
}

void TDbTable::Post() {
    if (!appending_) return;
    if (IsServerAddress(connection_.ConnectString))
        throw EngineError(QStringLiteral("%1: rows are added on a server by statements").arg(tableName_));
    try {
        auto table = dbf::DbfTable::open(FilePath(), dbf::DbfTable::Access::ReadWrite);
        LockGuard lock(*table, dbf::DbfTable::Lock::Exclusive);
        table->reloadIfChanged();
        try {
            table->beginChange();
            QByteArray rec = table->blankRecord();
            // Only non-null values are written, and the rest keep the blank record's contents.
            // Pending values beyond the file's field count are ignored.
            for (size_t i = 0; i < pending_.size() && i < table->fields().size(); ++i)
                if (!pending_[i].isNull()) table->setValue(rec, static_cast<int>(i), DbfValueOf(pending_[i]));
            table->append(rec);
            table->flush(true);
        } catch (...) {
            // Nothing of a failed append may stay: not a torn record, not a memo block.
            table->rollback();
            throw;
        }
    } catch (const dbf::DbfError& e) {
        throw EngineError(e.message());
    }
    // Memory gets the pending values as given, not values read back from the file, and the cursor
    // moves to the new last row.
    rows_.push_back(pending_);
    current_ = rows_.size() - 1;
    appending_ = false;
    pending_.clear();
}

QVariant TDbTable::CurrentValue(int column) const {
    // While appending, fields read the pending row; at() throws std::out_of_range for a bad
    // column.
    if (appending_) return pending_.at(static_cast<size_t>(column));
    // Past the end, every field reads as null.
    if (current_ >= rows_.size()) return QVariant();
    return rows_[current_].at(static_cast<size_t>(column));
}

void TDbTable::SetCurrentValue(int column, const QVariant& value) {
    if (!appending_) throw EngineError(QStringLiteral("%1: a field can be set only while appending").arg(tableName_));
    pending_.at(static_cast<size_t>(column)) = value;
}
