#pragma once

#include "DbfModule.h"
#include "EngineSession.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;


// The engine's connection to one folder of DBF tables: an SQLite connection on which every
// *.dbf file of the folder is a virtual table. CREATE TABLE / CREATE INDEX / DROP are routed
// to the files; everything else runs in SQLite. Statements cannot reach outside the folder.
class FolderSession : public EngineSession {
public:
    // The one session of a folder in this process (made on first use). Throws EngineError
    // when the folder does not exist.
    static std::shared_ptr<FolderSession> For(const QString& folder);
    // Forgets the session of a folder that was removed or renamed, closing its files once
    // no statement uses it any more.
    static void Release(const QString& folder);

    ~FolderSession() override;
    FolderSession(const FolderSession&) = delete;
    FolderSession& operator=(const FolderSession&) = delete;

    // Runs one statement and returns its rows (none for statements without rows).
    QueryResult Query(const QString& sql) override;
    // Runs every statement of the text; returns the rows they changed.
    int Execute(const QString& sql) override;
    // Runs one SELECT and hands its rows to sink as they come, keeping none: for results too
    // big to hold at once. Returns the names of the columns; a sink that stops the query
    // early is no failure. Throws EngineError.
    QStringList QueryEach(const QString& sql, const RowSink& sink) override;

    // Between these, writes are synced once, at EndBatch; a failing EndBatch leaves every
    // table as it was at BeginBatch.
    void BeginBatch() override;
    void EndBatch() override;
    // Takes back everything since the outermost BeginBatch, byte for byte, and ends the batch
    // (and any batch around it).
    void RollbackBatch() override;
    // Puts what the batch wrote to `table` so far into its files now (records, header count,
    // memo; with durable, synced), ahead of what the batch writes to other tables afterwards,
    // while RollbackBatch can still take it back. Nothing to do when the batch has not written
    // to it.
    void WriteThrough(const QString& table, bool durable) override;

private:
    explicit FolderSession(QString folder);

    struct IndexDeclaration {
        QString table;
        QStringList columns;
        bool unique = false;
    };

    int Run(const QString& statement, QueryResult* result);
    int RunInSqlite(const QString& statement, QueryResult* result, const RowSink* sink = nullptr);
    // count(*) or min(column) of a whole table, answered without a scan; false for any other
    // statement.
    bool AnswerAggregate(const QString& statement, QueryResult* result);
    void SyncTables();
    void Register(const QString& table, const QString& file);
    void Unregister(const QString& table);
    void InternalExec(const QString& sql);
    QString Explain(const QString& engineMessage) const;

    void CreateTable(const QString& statement);
    void CreateIndex(const QString& statement);
    void DropTable(const QString& statement);
    void DropIndex(const QString& statement);

    static int Progress(void* self);
    static int Authorize(void* self, int action, const char* a, const char* b, const char* db,
                         const char* trigger);

    sqlite3* db_ = nullptr;
    FolderTables tables_;
    QHash<QString, QString> files_;         // table -> file name
    QHash<QString, quint64> inodes_;        // table -> inode at registration
    QHash<QString, QString> broken_;        // table -> why its file could not be opened
    QHash<QString, IndexDeclaration> indexes_;
    int64_t folderTime_ = 0;  // the folder's modification time at the last scan, in ns
    bool scanned_ = false;
    bool internal_ = false;
    int batchDepth_ = 0;
    std::chrono::steady_clock::time_point statementStart_{};
    bool stopped_ = false;  // the running statement overran its time and was stopped
};
