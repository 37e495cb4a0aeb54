#pragma once

// The column indexes of a virtual table: which columns have one, where its file lies, and
// keeping them in step with the table's records.

#include "DbfVtab.h"

#include <QString>

// ".<table>.<column>.idx": hidden, so that a data archive leaves the caches out.
QString IndexFileName(const QString& table, const QString& column);
bool IsIndexFileName(const QString& name);

// The field's index, current with the table (loaded or rebuilt as needed). A table of many
// records keeps the index of a column it is searched by in a file, whether CREATE INDEX named
// the column or not; a small one keeps it in memory.
ColumnIndex& IndexFor(DbfVtab* vtab, int field);
// Whether the field has an index kept in a file (named by CREATE INDEX, or made earlier).
bool HasIndexFile(DbfVtab* vtab, int field);
// The index the table's live records are counted with, when one is at hand without reading
// the table; null otherwise.
ColumnIndex* CountingIndex(DbfVtab* vtab);

// Before a transaction writes the table: every index kept in a file is loaded, so that the
// transaction keeps them all current.
void LoadIndexFiles(DbfVtab* vtab);
// One record's change, for every index in use.
void Reindex(DbfVtab* vtab, uint32_t record, const QByteArray* before, const QByteArray* after);
// After the table's changes are on disk; after they were taken back.
void CommitIndexes(DbfVtab* vtab);
void DiscardIndexes(DbfVtab* vtab);
// Forgets what the indexes hold (they load again on next use).
void ForgetIndexes(DbfVtab* vtab);
// After DROP INDEX removed the column's file.
void ForgetIndexFile(DbfVtab* vtab, const QString& column);

// Throws EngineError when a UNIQUE column would hold rec's value twice (self: rec's own
// record number, UINT32_MAX for a new one).
void CheckUniqueValue(DbfVtab* vtab, const QByteArray& rec, uint32_t self);
