#include "TFolderDB.h"

#include "store/Sessions.h"
#include "store/dbf/FolderFiles.h"
#include "store/pg/ServerAddress.h"

TMyQuery::~TMyQuery() {
    // The source listens to the query; detach it first so neither outlives the other's use.
    if (Source) Source->SetDataSet(nullptr);
    Query.reset();
    Source.reset();
}

void TFolderDB::OpenQuery(const QString& sql, TMyQuerySlot& slot, bool withSource) {
    if (!slot) {
        slot = std::make_unique<TMyQuery>();
        slot->Query = std::make_unique<TDbQuery>(Folder);
        if (withSource) {
            slot->Source = std::make_unique<TDataSource>();
            slot->Source->SetDataSet(slot->Query.get());
        }
    }
    // Open replaces the previous result in one step (a bound grid is told once), and a failing
    // statement leaves the query closed.
    TDbQuery& query = *slot->Query;
    query.DatabaseName = Folder;
    query.SQL = QStringList{sql};
    query.Open();
}

QStringList TFolderDB::ForEachRow(const QString& sql,
                                  const std::function<bool(const std::vector<QVariant>&)>& onRow) {
    return SessionFor(Folder)->QueryEach(sql, onRow);
}

int TFolderDB::Execute(const QString& sql) {
    TDbQuery query(Folder);
    query.SQL = QStringList{sql};
    return query.ExecSQL();
}

bool TFolderDB::HasTable(const QString& table) {
    if (!IsServerAddress(Folder)) return !dbf::FindFileIgnoringCase(Folder, table + QStringLiteral(".dbf")).isEmpty();
    const QueryResult found = SessionFor(Folder)->Query(
        QStringLiteral("select count(*) from information_schema.tables where table_schema = current_schema() and "
                       "table_name = '%1'")
            .arg(SqlQuoted(table.toLower())));
    return found.rows.front().front().toLongLong() > 0;
}

TBatch::TBatch(const QString& folder) : folder_(folder) { SessionFor(folder_)->BeginBatch(); }

TBatch::~TBatch() {
    if (!open_) return;
    try {
        SessionFor(folder_)->EndBatch();
    } catch (...) {
        // A destructor must not throw; Commit is where a failing sync is reported.
    }
}

void TBatch::Commit() {
    if (!open_) return;
    open_ = false;
    SessionFor(folder_)->EndBatch();
}

void TBatch::Rollback() {
    if (!open_) return;
    open_ = false;
    SessionFor(folder_)->RollbackBatch();
}

void TBatch::WriteThrough(const QString& table, bool durable) {
    SessionFor(folder_)->WriteThrough(table, durable);
}

void ReleaseFolderSession(const QString& folder) { ReleaseSession(folder); }

QString SqlQuoted(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return quoted;
}
