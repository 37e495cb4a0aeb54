#pragma once

#include "store/dbf/DbfField.h"
#include "store/dbf/DbfValue.h"
#include "store/pg/PgConnection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// A table's rows as a copy must keep them: how many, how many of them marked deleted, and a
// SHA-256 of every record's deletion mark and values in record order. Two tables with equal
// digests hold the same values, whichever side each was read from.
struct TableDigest {
    qint64 rows = 0;
    qint64 deleted = 0;
    QByteArray sha256;
    bool operator==(const TableDigest&) const = default;
};

// A DBF table as a server table: schema.table, its columns those of the DBF fields plus
// "_recno" (the record's place, which natural order and reference positions depend on) and
// "_deleted" (a record marked deleted, so that a deleted protocol can still be restored).

// Whether a record goes into a copy, from its deletion mark and values.
using RecordFilter = std::function<bool(bool deleted, const std::vector<dbf::DbfValue>& values)>;

// The schema beside a kind's that the program's statements see: a view of each table without
// its deleted rows, in record order.
QString LiveSchema(const QString& schema);

// Makes the table schema.table with these fields (and _recno, _deleted, the marks) and its
// view in LiveSchema(schema), on the caller's transaction. Throws EngineError.
void CreateServerTable(PgConnection& server, const QString& schema, const QString& table,
                       const std::vector<dbf::FieldSpec>& fields);
// Drops both.
void DropServerTable(PgConnection& server, const QString& schema, const QString& table);

// Makes schema.table from the DBF table at dbfPath, deleted records included, on the caller's
// transaction; the table is read under a shared lock. With keep, only the records it keeps
// (each still at its own place). Returns the digest of what was copied. Throws EngineError
// (and dbf::DbfError for a file that cannot be read).
TableDigest CopyTableToServer(PgConnection& server, const QString& schema, const QString& table,
                              const QString& dbfPath, const RecordFilter& keep = {});

// Makes the DBF table at dbfPath (which must not exist) from schema.table, synced, reading on
// the caller's transaction. Returns the digest of what was read. Throws EngineError, or dbf::DbfError when the file cannot be made.
TableDigest CopyTableFromServer(PgConnection& server, const QString& schema, const QString& table,
                                const QString& dbfPath);

TableDigest DigestOfDbfTable(const QString& dbfPath);
// On the caller's transaction.
TableDigest DigestOfServerTable(PgConnection& server, const QString& schema, const QString& table);

// A column of a server table with the DBF field its mark describes.
struct ServerField {
    QString column;
    dbf::FieldSpec field;
};
// The fields of schema.table, in column order (_recno and _deleted left out). Throws
// EngineError, also for a column without a mark.
std::vector<ServerField> ServerFields(PgConnection& server, const QString& schema, const QString& table);

// The tables of a schema that were made as copies of DBF tables, by name.
QStringList ServerTablesOf(PgConnection& server, const QString& schema);
