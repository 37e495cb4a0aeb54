#pragma once

#include "store/dbf/DbfField.h"

#include <QString>

#include <vector>

// The DBF field that stores a column declared with an SQL type in CREATE TABLE:
// integer -> I, double/float/real -> B, char(n)/varchar(n) -> C(n), numeric(p,s) -> N,
// date -> D, logical/bool -> L, memo/text -> M, timestamp -> T, money/currency -> Y.
// Throws EngineError for a type DBF cannot hold or a name DBF cannot store.
dbf::FieldSpec FieldForColumn(const QString& column, const QString& declaredType);

// The table a CREATE TABLE statement makes and its fields, SQLite reading the column list
// (quotes, constraints and all) in a scratch database. Throws EngineError.
struct TableDefinition {
    QString name;
    std::vector<dbf::FieldSpec> fields;
};
TableDefinition ParseCreateTable(const QString& statement);
