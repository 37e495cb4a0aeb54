#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

struct QueryResult {
    QStringList columns;
    std::vector<std::vector<QVariant>> rows;
    int changes = 0;  // rows changed, for statements that write
};

// Takes the rows of a streamed query one at a time (the vector is reused from row to row);
// returns false to stop before the last row.
using RowSink = std::function<bool(const std::vector<QVariant>& row)>;

// Where a kind's statements run: a folder of DBF tables (FolderSession) or a kind's schema on
// a PostgreSQL server (ServerSession). Both give a statement the same result; every failure is
// an EngineError.
class EngineSession {
public:
    virtual ~EngineSession() = default;

    // Runs one statement and returns its rows (none for statements without rows).
    virtual QueryResult Query(const QString& sql) = 0;
    // Runs every statement of the text; returns the rows they changed.
    virtual int Execute(const QString& sql) = 0;
    // Runs one SELECT and hands its rows to sink as they come, keeping none. Returns the
    // names of the columns; a sink that stops the query early is no failure.
    virtual QStringList QueryEach(const QString& sql, const RowSink& sink) = 0;

    // Between these the statements are one change, made durable at EndBatch; a failing
    // EndBatch leaves everything as it was at BeginBatch.
    virtual void BeginBatch() = 0;
    virtual void EndBatch() = 0;
    // Takes back everything since the outermost BeginBatch and ends the batch.
    virtual void RollbackBatch() = 0;
    // What the batch wrote to `table` so far is on its way to the disk ahead of what it writes
    // to other tables afterwards (with durable, on the disk), and can still be taken back.
    virtual void WriteThrough(const QString& table, bool durable) = 0;
};
