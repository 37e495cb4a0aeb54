#pragma once

// The index of one column of a table: every live record's key (IndexKeys.h) and record
// number, in (key, record) order. It answers equality, walks the column in order (a number
// column: ORDER BY, max, min) and counts the live records without reading the table.
//
// The entries are a sorted base and a small overlay of changes: the changes of the open
// transaction, and those committed since the base was last written. An index is kept in
// memory, or in a file beside the table (".<table>.<column>.idx", see IndexFile.h), which a
// new process reads instead of the table. A file whose record of the table (size, time,
// identity, header count, date) no longer matches, or that is damaged or foreign, is
// rebuilt from the table, never trusted; the index file therefore never needs a sync of its
// own: after a crash it is merely stale.
//
// Memory: an index in memory costs 12 bytes a record; one in a file, the directory of its
// pages (about 0.04 bytes a record) and its overlay.

#include "store/dbf/DbfTable.h"
#include "IndexKeys.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class IndexFile;

class ColumnIndex {
public:
    struct Entry {
        uint64_t key = 0;
        uint32_t record = 0;
        auto operator<=>(const Entry&) const = default;
    };

    // filePath empty: kept in memory only.
    ColumnIndex(int field, index_keys::Kind kind, QString filePath);
    ~ColumnIndex();
    ColumnIndex(const ColumnIndex&) = delete;
    ColumnIndex& operator=(const ColumnIndex&) = delete;

    int field() const { return field_; }
    index_keys::Kind kind() const { return kind_; }
    bool persistent() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }

    // Whether it reflects the table as the table now is (by the table's generation).
    bool Current(const dbf::DbfTable& table) const;
    // Makes it current: from its file when that matches the table, else (and always with
    // rebuild) rebuilt from the table and the file written again, when the table's folder
    // takes it. Throws DbfError when the table cannot be read.
    void Load(dbf::DbfTable& table, bool rebuild = false);

    // The records whose key is key, ascending.
    std::vector<uint32_t> Equal(uint64_t key) const;
    uint64_t LiveCount() const;

    // A walk over the entries in key order, ascending or descending.
    class Walk {
    public:
        bool Next(Entry& out);

    private:
        friend class ColumnIndex;
        const ColumnIndex* index_ = nullptr;
        bool descending_ = false;
        int64_t base_ = 0;
        std::set<Entry>::const_iterator adds_, addsEnd_, pending_, pendingEnd_;
        std::set<Entry>::const_reverse_iterator radds_, raddsEnd_, rpending_, rpendingEnd_;
    };
    // From the start, or from just past `after` (where an interrupted walk stopped).
    Walk Ordered(bool descending, const std::optional<Entry>& after = std::nullopt) const;

    // Changes of the open transaction, as the table's records change.
    void Add(uint64_t key, uint32_t record);
    void Remove(uint64_t key, uint32_t record);
    // After the table's changes are on disk: they become part of the index (and of its file,
    // with the table's stamp, when persistent; a file that cannot be written is left stale).
    void Commit(dbf::DbfTable& table);
    // The transaction was taken back.
    void Discard();

private:
    size_t BaseSize() const;
    Entry BaseAt(size_t i) const;
    size_t BaseLowerBound(const Entry& e) const;
    bool Removed(const Entry& e, bool pendingOnly) const;
    void Rebuild(dbf::DbfTable& table);
    void ReplaceBase(std::vector<Entry>&& entries);
    void WriteFile(dbf::DbfTable& table);
    std::vector<Entry> AllEntries() const;

    int field_;
    index_keys::Kind kind_;
    QString path_;
    uint64_t generation_ = 0;
    bool loaded_ = false;

    // The base: in memory, or in the file.
    std::vector<uint64_t> keys_;
    std::vector<uint32_t> records_;
    std::unique_ptr<IndexFile> file_;
    bool memoryOnly_ = false;  // its file could not be written: kept in memory this session

    // Committed since the base was written, and of the open transaction.
    std::set<Entry> adds_, removes_, pendingAdds_, pendingRemoves_;
};
