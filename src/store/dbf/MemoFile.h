#pragma once

#include "FileIo.h"
#include "Header.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace dbf {

// The memo file of a table: .fpt (FoxPro, big-endian header, typed blocks) or .dbt (dBase III
// text ended by 0x1A, dBase IV blocks with a length header). New memos are always written at
// the end, so a value that is still referenced is never overwritten.
class MemoFile {
  public:
    // Opens an existing memo file; throws DbfError naming it when that fails. A memo file
    // that cannot be opened for writing (mode 444, a read-only mount) is opened for reading,
    // and a write then fails naming it.
    MemoFile(const QString& path, detail::MemoKind kind, bool writable);
    // Writes an empty .fpt: 512-byte header, block size 64 (throws DbfError).
    static void createFpt(const QString& path);
    // An empty dBase memo file, for a table that uses none (see DbfTable::create).
    static void createPlaceholderDbt(const QString& path);

    const QString& path() const { return path_; }
    const QString& fileName() const { return name_; }
    detail::MemoKind kind() const { return kind_; }

    // Reads the memo starting at `block` into out and returns its block type (1 = text;
    // .dbt memos have no type and report 1). Throws DbfError naming the memo file when the
    // block or its length runs beyond the file.
    int read(uint64_t block, QByteArray& out);
    // The byte just after the memo at `block`, which must lie within the file (throws
    // DbfError otherwise, as read() would).
    uint64_t memoEnd(uint64_t block);
    // What is wrong with the file for adding memos to it (its header, a next-free pointer
    // beyond its end); empty when nothing is.
    QString damage();

    // Sets the next-free pointer to the block after the end of the file; returns it. For
    // repairing a file whose pointer lies beyond its end.
    uint32_t repairNextFree();

    // Writes a memo after the last used block, then advances the next-free pointer; returns
    // the memo's first block.
    uint32_t append(int type, const char* data, qsizetype size);

    // Changes between these can be taken back exactly with rollback().
    void beginChange();
    void endChange();
    void rollback();

    void sync();
    bool unsynced() const { return unsynced_; }
    // Re-examines the file on disk (size, times, inode; reopened when replaced); true when
    // it changed since the last look.
    bool refresh();
    const fs::Status& stamp() const { return stamp_; }

  private:
    void loadHeader();
    void reopen();
    void requireWritable() const;
    // The first block after the last one the file holds (size_ as last read), never one
    // inside the header.
    uint64_t blockAfterEnd() const;
    uint64_t offsetOf(uint64_t block);
    [[noreturn]] void beyondEnd(uint64_t block) const;
    [[noreturn]] void runsPastEnd(uint64_t block, uint64_t length) const;

    QString path_, name_;
    fs::Path native_;
    fs::File file_;
    detail::MemoKind kind_;
    bool writable_;
    QString readOnlyReason_;  // why a writable open fell back to reading
    bool headerLoaded_ = false;
    QString headerProblem_;
    uint32_t blockSize_ = 0;
    uint64_t size_ = 0;
    fs::Status stamp_;
    bool unsynced_ = false;
    detail::WriteJournal journal_;
    QByteArray chunk_, writeBuffer_;
};

}  // namespace dbf
