#pragma once

#include "TDataSource.h"
#include "TDbQuery.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

// The holder of one reusable result set and, for a view, its data source.
class TMyQuery {
public:
    TMyQuery() = default;
    ~TMyQuery();  // deletes Query, then Source
    TMyQuery(const TMyQuery&) = delete;
    TMyQuery& operator=(const TMyQuery&) = delete;

    std::unique_ptr<TDbQuery> Query;
    std::unique_ptr<TDataSource> Source;
};

using TMyQuerySlot = std::unique_ptr<TMyQuery>;

// A session on one folder of DBF tables. It holds no connection of its own: every
// statement names Folder as its database, so construction cannot fail.
class TFolderDB {
public:
    explicit TFolderDB(QString folder) : Folder(std::move(folder)) {}

    QString Folder;

    // Opens the SELECT in the holder in `slot`, creating the holder (and, when withSource,
    // its data source) on first use. Throws EngineError; the holder then stays with its
    // query closed.
    void OpenQuery(const QString& sql, TMyQuerySlot& slot, bool withSource);

    // Runs one statement that returns no rows; returns the number of rows changed.
    // Throws EngineError.
    int Execute(const QString& sql);

    // Whether the kind has the table (a folder a file of that name, letter case ignored).
    // Throws EngineError.
    bool HasTable(const QString& table);

    // Runs one SELECT and hands each row to onRow as it comes, without keeping the rows (the
    // vector is reused); onRow returns false to stop early. Returns the column names.
    // Throws EngineError.
    QStringList ForEachRow(const QString& sql, const std::function<bool(const std::vector<QVariant>&)>& onRow);
};

// Runs many statements on one folder with a single sync to disk at the end (package
// scripts). Statements that returned stay done even when a later one fails; Commit makes
// them durable. Destroying an uncommitted batch also syncs what was done; Rollback instead
// takes all of it back, so that several statements become all-or-nothing.
class TBatch {
public:
    explicit TBatch(const QString& folder);
    ~TBatch();
    TBatch(const TBatch&) = delete;
    TBatch& operator=(const TBatch&) = delete;

    // Throws EngineError; every table is then as it was when the batch began.
    void Commit();
    // Every table as it was when the batch began (a batch around this one is taken back
    // with it). Throws EngineError when the files cannot be put back.
    void Rollback();
    // What the batch wrote to `table` so far reaches its files now, before anything it writes
    // to other tables afterwards (a process killed later leaves it there), and can still be
    // taken back by Rollback; with durable it is synced too, so that it also comes first on
    // the disk. Throws EngineError.
    void WriteThrough(const QString& table, bool durable);

private:
    QString folder_;
    bool open_ = true;
};

// Forgets the engine's session on a folder that was removed or renamed, so that its files
// are closed (sessions otherwise live as long as the process).
void ReleaseFolderSession(const QString& folder);

// Doubles every apostrophe, so that a text can stand between apostrophes in a statement.
QString SqlQuoted(const QString& text);
