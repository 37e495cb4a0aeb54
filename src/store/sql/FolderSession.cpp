#include "FolderSession.h"

#include "ColumnTypes.h"
#include "DbfVtab.h"
#include "store/dbf/DbfError.h"
#include "store/dbf/DbfTable.h"
#include "EngineError.h"
#include "SqlText.h"
#include "WholeTableAggregate.h"
#include "UnicodeFunctions.h"
#include "VtabIndexes.h"

#include "fs/FileSystem.h"
#include "proc/NativePath.h"

#include <sqlite3.h>

#include <map>
#include <mutex>

using sqltext::IsKeyword;
using sqltext::Token;
using sqltext::Tokens;

namespace {

// No statement of this program runs for long; one that does (a runaway recursive query in a
// package script, say) is stopped rather than left to freeze the program.
constexpr auto kStatementTimeLimit = std::chrono::seconds(60);

// A directory change inside this window may share the folder's time stamp with our last
// scan (coarse file-system clocks), so such a folder is scanned again.
constexpr long kRacyNanoseconds = 50'000'000;


bool IsTableFile(const QString& name) {
    return name.size() > 4 && name.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive) &&
           !name.startsWith(u'.');
}

QVariant ColumnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, i)));
        case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt, i));
        case SQLITE_TEXT:
            return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                              sqlite3_column_bytes(stmt, i)));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                       sqlite3_column_bytes(stmt, i)));
        default: return QVariant();
    }
}

const char* const kReadOnlyPragmas[] = {"table_info", "table_xinfo", "table_list", "function_list",
                                        "module_list", "pragma_list", "collation_list",
                                        "database_list", "compile_options"};

}  // namespace

namespace {

// The sessions of this process: one per folder, found by the spelling callers use.
struct SessionRegistry {
    std::mutex mutex;
    std::map<QString, std::shared_ptr<FolderSession>> byCanonical;
    // Callers name a folder the same way every time; resolving the path is done once per
    // spelling (a statement checks that its folder still exists anyway, in SyncTables).
    std::map<QString, std::shared_ptr<FolderSession>> bySpelling;

    static SessionRegistry& Instance() {
        static SessionRegistry registry;
        return registry;
    }
};

}  // namespace

std::shared_ptr<FolderSession> FolderSession::For(const QString& folder) {
    SessionRegistry& r = SessionRegistry::Instance();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (auto it = r.bySpelling.find(folder); it != r.bySpelling.end()) return it->second;
    fs::Status status;
    fs::Path canonical;
    if (folder.isEmpty() || fs::statusOf(NativePath(folder), status) ||
        status.kind != fs::EntryKind::Folder || fs::canonicalPath(NativePath(folder), canonical))
        throw EngineError(QStringLiteral("the folder \"%1\" does not exist").arg(folder));
    const QString path = FromNativePath(canonical);
    auto& session = r.byCanonical[path];
    if (!session) session.reset(new FolderSession(path));
    r.bySpelling.emplace(folder, session);
    return session;
}

void FolderSession::Release(const QString& folder) {
    SessionRegistry& r = SessionRegistry::Instance();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::shared_ptr<FolderSession> session;
    if (const auto found = r.bySpelling.find(folder); found != r.bySpelling.end()) {
        session = found->second;
    } else {
        // Spelt another way than its users spelt it: found by where it is.
        fs::Path canonical;
        if (fs::canonicalPath(NativePath(folder), canonical)) return;
        const auto byPath = r.byCanonical.find(FromNativePath(canonical));
        if (byPath == r.byCanonical.end()) return;
        session = byPath->second;
    }
    for (auto it = r.bySpelling.begin(); it != r.bySpelling.end();)
        it = it->second == session ? r.bySpelling.erase(it) : std::next(it);
    for (auto it = r.byCanonical.begin(); it != r.byCanonical.end();)
        it = it->second == session ? r.byCanonical.erase(it) : std::next(it);
}

FolderSession::FolderSession(QString folder) {
    tables_.folder = std::move(folder);
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        throw EngineError(QStringLiteral("cannot start the SQL engine"));
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 0);
    RegisterUnicodeFunctions(db_);
    RegisterDbfModule(db_, &tables_);
    sqlite3_set_authorizer(db_, &FolderSession::Authorize, this);
    sqlite3_progress_handler(db_, 100000, &FolderSession::Progress, this);
}

int FolderSession::Progress(void* self) {
    auto* session = static_cast<FolderSession*>(self);
    if (std::chrono::steady_clock::now() - session->statementStart_ < kStatementTimeLimit) return 0;
    session->stopped_ = true;
    return 1;
}

FolderSession::~FolderSession() { sqlite3_close_v2(db_); }

int FolderSession::Authorize(void* self, int action, const char* a, const char* b, const char*,
                             const char*) {
    auto* session = static_cast<FolderSession*>(self);
    if (session->internal_) return SQLITE_OK;
    switch (action) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
        case SQLITE_CREATE_INDEX: case SQLITE_CREATE_TABLE: case SQLITE_CREATE_TEMP_INDEX:
        case SQLITE_CREATE_TEMP_TABLE: case SQLITE_CREATE_TEMP_TRIGGER:
        case SQLITE_CREATE_TEMP_VIEW: case SQLITE_CREATE_TRIGGER: case SQLITE_CREATE_VIEW:
        case SQLITE_CREATE_VTABLE: case SQLITE_DROP_INDEX: case SQLITE_DROP_TABLE:
        case SQLITE_DROP_TEMP_INDEX: case SQLITE_DROP_TEMP_TABLE: case SQLITE_DROP_TEMP_TRIGGER:
        case SQLITE_DROP_TEMP_VIEW: case SQLITE_DROP_TRIGGER: case SQLITE_DROP_VIEW:
        case SQLITE_DROP_VTABLE: case SQLITE_ALTER_TABLE: case SQLITE_REINDEX:
        case SQLITE_ANALYZE:
            return SQLITE_DENY;
        case SQLITE_PRAGMA:
            // Only pragmas that read; their argument is a table name, never a setting.
            for (const char* allowed : kReadOnlyPragmas)
                if (a != nullptr && sqlite3_stricmp(a, allowed) == 0) return SQLITE_OK;
            return SQLITE_DENY;
        case SQLITE_FUNCTION:
            if (b != nullptr && (sqlite3_stricmp(b, "load_extension") == 0 ||
                                 sqlite3_stricmp(b, "readfile") == 0 ||
                                 sqlite3_stricmp(b, "writefile") == 0))
                return SQLITE_DENY;
            return SQLITE_OK;
        default:
            return SQLITE_OK;
    }
}

void FolderSession::InternalExec(const QString& sql) {
    internal_ = true;
    statementStart_ = std::chrono::steady_clock::now();
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
    internal_ = false;
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db_));
        sqlite3_free(error);
        throw EngineError(message);
    }
}

void FolderSession::Register(const QString& table, const QString& file) {
    try {
        InternalExec(QStringLiteral("CREATE VIRTUAL TABLE %1 USING dbf(%2)")
                         .arg(sqltext::QuoteName(table), sqltext::QuoteName(file)));
        files_.insert(table, file);
        fs::Status st;
        if (!fs::statusOf(NativePath(tables_.folder + u'/' + file), st)) inodes_.insert(table, st.inode);
        broken_.remove(table);
    } catch (const EngineError& e) {
        broken_.insert(table, e.message());
    }
}

void FolderSession::Unregister(const QString& table) {
    if (files_.contains(table)) InternalExec(QStringLiteral("DROP TABLE %1").arg(sqltext::QuoteName(table)));
    files_.remove(table);
    inodes_.remove(table);
    broken_.remove(table);
    tables_.uniqueColumns.remove(table);
    for (auto it = indexes_.begin(); it != indexes_.end();)
        it = it->table == table ? indexes_.erase(it) : std::next(it);
}

// Brings the virtual tables in line with the files of the folder, which other programs may
// have created, removed or replaced since the last statement.
void FolderSession::SyncTables() {
    // A batch sees the folder as it was when it began, plus its own CREATE and DROP: package
    // scripts run thousands of statements, and a scan per statement would double their cost.
    if (batchDepth_ > 0 && scanned_) return;
    const fs::Path folder = NativePath(tables_.folder);
    fs::Status st;
    if (fs::statusOf(folder, st) || st.kind != fs::EntryKind::Folder)
        throw EngineError(QStringLiteral("the folder \"%1\" does not exist").arg(tables_.folder));
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // A table that could not be opened is tried again at every statement: its failure may
    // have been passing (a read error, a file another program was still writing).
    const bool same = scanned_ && st.modifiedNs == folderTime_ && broken_.isEmpty();
    if (same && now - st.modifiedNs > kRacyNanoseconds) return;

    std::vector<fs::FolderEntry> entries;
    if (fs::Error e = fs::listFolder(folder, entries))
        throw EngineError(QStringLiteral("the folder \"%1\" cannot be read: %2")
                              .arg(tables_.folder, QString::fromLocal8Bit(e.reason().c_str())));
    folderTime_ = st.modifiedNs;
    scanned_ = true;

    QStringList names;
    tables_.indexFiles.clear();
    for (const fs::FolderEntry& entry : entries) {
        if (entry.kind == fs::EntryKind::Folder) continue;
        names << FromNativePath(entry.name);
        if (IsIndexFileName(names.last())) tables_.indexFiles.insert(names.last());
    }
    names.sort();  // the first of two names that differ only in letter case wins, every time
    QHash<QString, QString> present;
    for (const QString& name : names) {
        if (!IsTableFile(name)) continue;
        const QString table = name.left(name.size() - 4).toLower();
        if (table.startsWith(QStringLiteral("sqlite_")) || present.contains(table)) continue;
        present.insert(table, name);
    }
    for (const QString& table : files_.keys() + broken_.keys()) {
        fs::Status status;
        const QString file = present.value(table);
        const bool replaced = !file.isEmpty() && files_.contains(table) &&
                              !fs::statusOf(NativePath(tables_.folder + u'/' + file), status) &&
                              status.inode != inodes_.value(table);
        if (file.isEmpty() || replaced || files_.value(table) != file || broken_.contains(table))
            Unregister(table);
    }
    for (auto it = present.cbegin(); it != present.cend(); ++it)
        if (!files_.contains(it.key())) Register(it.key(), it.value());
}

QString FolderSession::Explain(const QString& engineMessage) const {
    static const QString prefix = QStringLiteral("no such table: ");
    if (engineMessage.startsWith(prefix)) {
        const QString table = engineMessage.mid(prefix.size()).toLower();
        if (broken_.contains(table)) return broken_.value(table);
    }
    return engineMessage;
}

int FolderSession::RunInSqlite(const QString& statement, QueryResult* result, const RowSink* sink) {
    const QByteArray utf8 = statement.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()), &stmt, &tail) !=
        SQLITE_OK)
        throw EngineError(Explain(QString::fromUtf8(sqlite3_errmsg(db_))));
    if (stmt == nullptr) return 0;
    statementStart_ = std::chrono::steady_clock::now();
    stopped_ = false;
    const int columns = sqlite3_column_count(stmt);
    if (result) {
        result->columns.clear();
        result->rows.clear();
        for (int i = 0; i < columns; ++i)
            result->columns << QString::fromUtf8(sqlite3_column_name(stmt, i));
    }
    int rc;
    std::vector<QVariant> streamed(sink ? static_cast<size_t>(columns) : 0);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (sink) {
            for (int i = 0; i < columns; ++i) streamed[static_cast<size_t>(i)] = ColumnValue(stmt, i);
            bool more = false;
            try {
                more = (*sink)(streamed);
            } catch (...) {
                sqlite3_finalize(stmt);
                throw;
            }
            if (!more) {
                rc = SQLITE_DONE;
                break;
            }
            continue;
        }
        if (!result) continue;
        std::vector<QVariant> row;
        row.reserve(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i) row.push_back(ColumnValue(stmt, i));
        result->rows.push_back(std::move(row));
    }
    const bool readOnly = sqlite3_stmt_readonly(stmt) != 0;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        if (result) result->rows.clear();
        if (stopped_)
            throw EngineError(QStringLiteral("the statement ran longer than %1 seconds and was stopped")
                                  .arg(std::chrono::seconds(kStatementTimeLimit).count()));
        throw EngineError(Explain(QString::fromUtf8(sqlite3_errmsg(db_))));
    }
    const int changes = readOnly ? 0 : sqlite3_changes(db_);
    if (result) result->changes = changes;
    return changes;
}

// "select count(*) [[as] name] from table": SQLite would step through every row of the table
// to count them; the module knows the number of live records at once.
bool FolderSession::AnswerAggregate(const QString& statement, QueryResult* result) {
    const std::optional<WholeTableAggregate> aggregate = ParseWholeTableAggregate(statement);
    if (!aggregate) return false;
    DbfVtab* vtab = tables_.open.value(aggregate->table.toLower());
    if (!vtab) return false;  // SQLite reports the missing table in its own words
    if (aggregate->kind == WholeTableAggregate::Kind::Min) {
        RunInSqlite(FirstInOrderStatement(*aggregate), result);
        return true;
    }
    uint64_t live = 0;
    try {
        live = CountLiveRecords(vtab);
    } catch (const dbf::DbfError& e) {
        throw EngineError(e.message());
    }
    if (result) {
        result->columns = QStringList{aggregate->name};
        result->rows = {{QVariant(qlonglong(live))}};
        result->changes = 0;
    }
    return true;
}

int FolderSession::Run(const QString& statement, QueryResult* result) {
    SyncTables();
    Tokens t(statement);
    const Token& first = t.Peek();
    if (IsKeyword(first, "create")) {
        int k = 1;
        if (IsKeyword(t.Peek(k), "unique")) ++k;
        if (IsKeyword(t.Peek(k), "table") && k == 1) return CreateTable(statement), 0;
        if (IsKeyword(t.Peek(k), "index")) return CreateIndex(statement), 0;
        throw EngineError(QStringLiteral("only CREATE TABLE and CREATE INDEX can be used on DBF tables"));
    }
    if (IsKeyword(first, "drop")) {
        if (IsKeyword(t.Peek(1), "table")) return DropTable(statement), 0;
        if (IsKeyword(t.Peek(1), "index")) return DropIndex(statement), 0;
        throw EngineError(QStringLiteral("only DROP TABLE and DROP INDEX can be used on DBF tables"));
    }
    for (const char* refused : {"alter", "attach", "detach", "vacuum", "reindex", "analyze"})
        if (IsKeyword(first, refused))
            throw EngineError(QStringLiteral("%1 cannot be used on DBF tables").arg(first.text.toUpper()));
    if (batchDepth_ > 0) {
        for (const char* ignored : {"begin", "commit", "end"})
            if (IsKeyword(first, ignored)) return 0;  // the batch is the transaction
        for (const char* refused : {"rollback", "savepoint", "release"})
            if (IsKeyword(first, refused))
                throw EngineError(QStringLiteral("%1 cannot be used inside a batch").arg(first.text.toUpper()));
    }
    if (IsKeyword(first, "select") && AnswerAggregate(statement, result)) return 0;
    return RunInSqlite(statement, result);
}

QueryResult FolderSession::Query(const QString& sql) {
    QueryResult result;
    Run(sqltext::OnlyStatement(sql), &result);
    return result;
}

QStringList FolderSession::QueryEach(const QString& sql, const RowSink& sink) {
    const QString statement = sqltext::OnlyStatement(sql);
    Tokens t(statement);
    if (!IsKeyword(t.Peek(), "select")) throw EngineError(QStringLiteral("only a SELECT can be streamed"));
    SyncTables();
    QueryResult result;
    RunInSqlite(statement, &result, &sink);
    return result.columns;
}

int FolderSession::Execute(const QString& sql) {
    int changes = 0;
    for (const QString& statement : sqltext::SplitStatements(sql)) changes += Run(statement, nullptr);
    return changes;
}

void FolderSession::BeginBatch() {
    if (batchDepth_ > 0) {
        ++batchDepth_;
        return;
    }
    scanned_ = false;  // scan now, whatever the folder's time stamp says
    SyncTables();
    ++batchDepth_;
    InternalExec(QStringLiteral("BEGIN"));
    tables_.batch = true;
}

void FolderSession::EndBatch() {
    if (batchDepth_ == 0 || --batchDepth_ > 0) return;
    tables_.batch = false;
    try {
        InternalExec(QStringLiteral("COMMIT"));
    } catch (const EngineError&) {
        // A failed sync has SQLite take the whole transaction back; anything else must not
        // leave it open for the statements that follow.
        if (!sqlite3_get_autocommit(db_)) InternalExec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

void FolderSession::RollbackBatch() {
    if (batchDepth_ == 0) return;
    batchDepth_ = 0;  // an enclosing batch goes with it: one transaction cannot be half taken back
    tables_.batch = false;
    // An I/O error inside a statement may already have had SQLite end the transaction.
    if (!sqlite3_get_autocommit(db_)) InternalExec(QStringLiteral("ROLLBACK"));
}

void FolderSession::WriteThrough(const QString& table, bool durable) {
    if (batchDepth_ == 0) return;  // outside a batch every statement is on disk when it returns
    DbfVtab* vtab = tables_.open.value(table.toLower());
    if (!vtab || !vtab->writing) return;
    try {
        vtab->table->writeOut(durable);
    } catch (const dbf::DbfError& e) {
        throw EngineError(e.message());
    }
}
