#pragma once

// The state of an open table, shared by the file mechanics (DbfTable.cpp), the locks and
// other programs' changes (DbfTableSharing.cpp) and the value conversions (DbfValues.cpp).
// Not for use outside the codec.

#include "DbfTable.h"
#include "FileIo.h"
#include "Header.h"
#include "MemoFile.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace dbf {

struct DbfTable::Impl {
    QString path, name;
    fs::Path native;
    fs::File file;
    Access access = Access::ReadOnly;
    QString readOnlyReason;  // why a table asked for writing could only be opened for reading

    detail::Header header;
    uint32_t count = 0;      // records we consider present
    uint32_t diskCount = 0;  // the count in the header on disk
    uint8_t diskDate[3] = {};
    fs::Status stamp;         // the file as we last saw it (after our own writes)
    bool stampStale = false;  // we wrote since taking it
    std::unique_ptr<MemoFile> memo;
    // The memo file and table as they were when we last found them consistent for writing.
    fs::Status memoCheckedAt, tableCheckedAt;

    // read-ahead
    std::unique_ptr<char[]> buffer;
    size_t bufferSize = 0;
    uint32_t bufferFirst = 0, bufferCount = 0;
    int64_t lastIndex = -1;
    uint64_t recordEpoch = 0;  // moves whenever a pointer record() gave may have gone stale

    Lock lock = Lock::None;
    uint64_t generation = 0;
    bool dirty = false;     // records changed since the last flush
    bool unsynced = false;  // table bytes written since the last fdatasync
    bool cdxChecked = false;

    // A change: from the first write (or beginChange) to flush() or rollback(). Every byte
    // it overwrites is kept, so that a failure can put the files back as they were.
    detail::WriteJournal journal;
    bool changeFailed = false;

    QByteArray memoBytes, scratch, appendBuffer, stored;

    // Appended records not yet written: a batch of appends becomes one write. They go to the
    // file before anything that needs them there (flush, unlock, the buffer filling up), and
    // always before the header count that includes them.
    QByteArray pending;
    uint32_t pendingFirst = 0;

    bool isPending(uint32_t index) const {
        return !pending.isEmpty() && index >= pendingFirst && index < count;
    }
    char* pendingRecord(uint32_t index) {
        return pending.data() + size_t(index - pendingFirst) * header.recordLength;
    }
    uint64_t recordOffset(uint32_t index) const {
        return uint64_t(header.headerLength) + uint64_t(index) * header.recordLength;
    }

    [[noreturn]] void fieldFail(int field, const QString& reason) const;
    void requireWritable() const;
    void requireRecord(uint32_t index) const;  // one of the records present
    void requireRecordLength(qsizetype size) const;
    void requireField(int field) const;

    // setValue's steps: a field's new bytes, written at `out` (which holds its current bytes)
    // or refused with an EncodeError. True when a V/Q value is shorter than its field.
    bool encodeField(int field, const DbfValue& v, char* out, bool toNull);
    // A memo goes to a new block unless the field's block already holds the same bytes.
    void encodeMemo(const DbfField& f, const detail::FieldInfo& fi, const DbfValue& v, char* out,
                    bool toNull);
    bool memoHolds(uint64_t block, int type);  // scratch, as a block of `type`

    fs::File openFile(Access wanted);  // sets readOnlyReason
    void load();
    void openMemo();

    void beginChange();
    void write(const void* data, size_t size, uint64_t offset, const char* before = nullptr);
    void writePending();
    uint32_t appendMemo(int type, const QByteArray& bytes);
    void noteOwnWrite();
    void refreshStamp();
    void beforeChange();
    void removeUnacknowledged();
    void checkMemoForWriting();

    bool nullBitSet(const char* record, int bit) const {
        return bit >= 0 && (uint8_t(record[header.nullFlagsOffset + bit / 8]) >> (bit % 8) & 1);
    }
    void setBit(char* record, int bit, bool on) const {
        if (bit < 0) return;
        char& b = record[header.nullFlagsOffset + bit / 8];
        if (on)
            b = char(uint8_t(b) | (1u << (bit % 8)));
        else
            b = char(uint8_t(b) & ~(1u << (bit % 8)));
    }

    void lockOrThrow(fs::File& f, fs::LockKind kind, int timeoutMs);
};

}  // namespace dbf
