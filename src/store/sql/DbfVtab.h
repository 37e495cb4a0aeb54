#pragma once

// A virtual table of the DBF module: one table file, its column indexes and the state of the
// transaction writing it. Private to the module (DbfModule.cpp, VtabIndexes.cpp).

#include "ColumnIndex.h"
#include "DbfModule.h"
#include "store/dbf/DbfTable.h"

#include <QByteArray>
#include <QString>
#include <sqlite3.h>

#include <memory>
#include <vector>

struct UndoStep {
    uint32_t record;
    QByteArray before;
};

struct Savepoint {
    size_t undoSize;
    uint32_t recordCount;
};

struct DbfVtab {
    sqlite3_vtab base{};
    FolderTables* tables = nullptr;
    QString name;
    std::unique_ptr<dbf::DbfTable> table;
    std::vector<std::unique_ptr<ColumnIndex>> indexes;  // by field, made on first use
    int cursors = 0;
    bool writing = false;
    uint32_t countAtBegin = 0;
    std::vector<UndoStep> undo;
    std::vector<Savepoint> savepoints;
};
