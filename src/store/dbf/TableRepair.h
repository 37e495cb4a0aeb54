#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace dbf {

// What is wrong with a table file and its memo file: a header that cannot be read, a count
// beyond the records, bytes after them (a writer killed before its count, half a record), a
// memo file that is missing or whose next-free pointer lies beyond its end, a record whose
// memo lies beyond the memo file. Empty when nothing is. I/O failures count as damage.
QString CheckTable(const QString& path);

struct TableCheck {
    QString file;     // the table's file name
    QString problem;  // empty when the table is sound
};
// CheckTable for every *.dbf of a folder, by name. Throws DbfError when the folder cannot be
// read.
std::vector<TableCheck> CheckFolder(const QString& folder);

struct RepairReport {
    QStringList backups;  // the copies made first, as paths
    QStringList changes;  // what was changed, one line each (empty: nothing needed changing)
};

// Makes a table consistent after copying its files beside it as NAME.bak-SUFFIX (the memo
// file too): the header count becomes the number of whole records present, bytes after them
// go (the end marker is put back), a memo file's next-free pointer beyond its end is set to
// its end, and memo pointers past the memo file are cleared (those values become empty).
// The table must not be in use; it is locked while it is repaired. Throws DbfError naming the
// file when the copy or the repair fails, or when the header itself cannot be read (nothing
// is changed then).
RepairReport RepairTable(const QString& path, const QString& backupSuffix);

// The suffix of the copies made now: "YYYYMMDD-HHMMSS".
QString BackupSuffixNow();

}  // namespace dbf
