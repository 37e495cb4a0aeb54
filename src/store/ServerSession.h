#pragma once

#include "store/pg/PgConnection.h"
#include "store/dbf/DbfField.h"
#include "store/sql/EngineSession.h"

#include <QHash>

#include <QString>
#include <QStringList>

// The engine's statements run on a kind's schema on a PostgreSQL server, with the results a
// folder of DBF tables gives for them. The program's statements are written for the folder
// engine; on the way to the server
// - SELECT, INSERT and UPDATE name the kind's views (ServerTables.h), which show no deleted
//   row and keep record order;
// - DELETE marks the rows deleted, as a DBF delete does, so that they can be brought back;
// - CREATE TABLE and DROP TABLE make and drop a table with its view; CREATE INDEX indexes
//   the table;
// - LIKE ignores letter case, Cyrillic included, as the folder engine's does;
// - the empty date '0000-00-00' is NULL, as a blank date reads; casts to real keep a double;
//   char(n) gives the character of code n;
// - a number given to an N or F field with more decimals than it keeps is refused, as the
//   DBF codec refuses it, instead of rounded;
// - a literal compared with or given to a column becomes a parameter, so that the server
//   plans each statement once (ForgetPrepared after a table is made or dropped);
// - values come back as the folder engine gives them: whole numbers as integers, 0 or 1 for
//   a logical, dates and times as text.
class ServerSession : public EngineSession {
public:
    // Connects for the kind in schema. Throws EngineError.
    ServerSession(const QString& address, QString schema);

    QueryResult Query(const QString& sql) override;
    int Execute(const QString& sql) override;
    QStringList QueryEach(const QString& sql, const RowSink& sink) override;

    // One transaction from the outermost BeginBatch to its EndBatch: its commit makes every
    // table's change durable at once, so WriteThrough has nothing to do.
    void BeginBatch() override;
    void EndBatch() override;
    void RollbackBatch() override;
    void WriteThrough(const QString&, bool) override {}

private:
    int Run(const QString& statement, QueryResult* result);
    QString Rewritten(const QString& statement) const;
    void CheckScale(const QString& statement);

    PgConnection server_;
    QString schema_;
    int batchDepth_ = 0;
    QHash<QString, QHash<QString, dbf::FieldSpec>> fields_;  // by table, then column: for CheckScale
};
