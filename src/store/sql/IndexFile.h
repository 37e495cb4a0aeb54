#pragma once

// The file of a persistent column index, ".<table>.<column>.idx" beside the table:
//
//   page 0           header: magic "VELMORA INDEX 1\n", the column it indexes (name, type,
//                    offset, length, key kind), the table's stamp when the file last agreed
//                    with it (size, device, inode, modification time, header count, date,
//                    record length), the number of base entries, base pages, directory pages
//                    and log entries, and a CRC-32 of all of it.
//   base pages       4 KiB each: CRC-32, entry count, then up to 340 entries of 12 bytes
//                    (key, record), sorted by (key, record) across the pages.
//   directory pages  the same layout, holding the first entry of every base page, so that a
//                    lookup reads the directory once and then one base page.
//   log              16-byte entries appended since the base was written: key, record, add
//                    or remove, and a check of the entry. Only the first "log entries" of
//                    the header count.
//
// A commit appends its log entries, then rewrites the header with the table's new stamp; a
// crash between the two leaves a header whose stamp no longer matches the table, so the file
// is rebuilt. When the log grows long the whole file is written anew (a temporary file
// renamed over the old one). Everything is little-endian.

#include "store/dbf/DbfTable.h"
#include "IndexKeys.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "fs/FileSystem.h"

// A page whose check fails: the file is damaged and must be rebuilt.
struct IndexDamaged {};

class IndexFile {
public:
    struct Entry {
        uint64_t key = 0;
        uint32_t record = 0;
    };
    struct LogEntry {
        Entry entry;
        bool add = true;
    };
    // What the file indexes; a file describing anything else is foreign.
    struct Column {
        QByteArray name;
        char type = 0;
        uint32_t offset = 0;
        uint16_t length = 0;
        index_keys::Kind kind = index_keys::Kind::Number;
    };

    static constexpr size_t kPageSize = 4096;
    static constexpr size_t kEntriesPerPage = (kPageSize - 8) / 12;

    // The file at path when it is whole and describes this column of the table as the table
    // now is; nothing otherwise (missing, damaged, foreign or stale).
    static std::unique_ptr<IndexFile> Open(const QString& path, const Column& column,
                                           const dbf::DbfTable::ContentStamp& stamp);
    // Writes a file of these sorted entries (a temporary file renamed over path); false when
    // it could not be written (the folder is read-only, the disk full).
    static bool Write(const QString& path, const Column& column, const dbf::DbfTable::ContentStamp& stamp,
                      const std::vector<Entry>& entries);

    size_t Size() const { return size_t(baseEntries_); }
    // Throws IndexDamaged for a page whose check fails.
    Entry At(size_t i);
    // The first position whose entry is not below e.
    size_t LowerBound(const Entry& e);
    const std::vector<LogEntry>& Log() const { return log_; }

    // Appends entries to the log and records the table's new stamp; false when the file could
    // not be written (it is then stale: its header still has the old stamp).
    bool Append(const std::vector<LogEntry>& entries, const dbf::DbfTable::ContentStamp& stamp);

private:
    IndexFile() = default;
    // A base page's bytes, read and checked on first use.
    const char* Page(uint32_t page);
    size_t EntriesOn(uint32_t page) const;

    QString path_;
    fs::File file_;
    QByteArray header_;
    uint64_t baseEntries_ = 0;
    uint32_t basePages_ = 0, dirPages_ = 0, logEntries_ = 0;
    std::vector<Entry> directory_;  // the first entry of every base page
    std::vector<LogEntry> log_;
    // Base pages read so far, by number. Each is checked once: an open file's pages never
    // change (a rewrite is a new file renamed over this one), and all of them together cost
    // 12 bytes a row, within what an index may keep in memory.
    std::vector<std::unique_ptr<char[]>> pages_;
};
