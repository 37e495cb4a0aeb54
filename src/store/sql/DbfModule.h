#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <set>

struct sqlite3;
struct DbfVtab;

// What the module knows of the folder it serves. A table can only be a file of this folder:
// the module's argument is a plain file name, never a path.
struct FolderTables {
    QString folder;                 // absolute, no trailing separator
    QHash<QString, DbfVtab*> open;  // lower-case table name -> its virtual table
    QHash<QString, std::set<QString>> uniqueColumns;  // lower-case table -> columns
    QSet<QString> indexFiles;       // the index files of the folder (".table.column.idx")
    bool batch = false;             // inside a batch: sync at its end, not per statement
};

// Registers the module "dbf" on db. Virtual tables are then made with
//   CREATE VIRTUAL TABLE "name" USING dbf("FILE.DBF")
void RegisterDbfModule(sqlite3* db, FolderTables* tables);

// For CREATE UNIQUE INDEX: throws EngineError when the column already holds a value twice.
void CheckUnique(DbfVtab* vtab, const QString& column);
// For CREATE INDEX: the column's index is kept in a file beside the table from now on (made
// now, or taken as it is when a valid one is there). Throws DbfError when the table cannot be
// read.
void DeclareIndexFile(DbfVtab* vtab, const QString& column);
// The table's live records: from an index when one is at hand, else from the deletion flags.
// Throws DbfError.
uint64_t CountLiveRecords(DbfVtab* vtab);
// Whether the table has the column (letter case ignored).
bool HasColumn(DbfVtab* vtab, const QString& column);
