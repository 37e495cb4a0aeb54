/*
 * Reads and appends memos in the three block formats a table's memo file can have: .fpt, dBase IV
 * .dbt and dBase III .dbt. The constructor opens the file, falling back to reading when writing is
 * refused, and records a status stamp and size; the block size is loaded lazily from the header
 * and loaded again after reopen, rollback or refresh. read and memoEnd turn a block number into
 * bytes through offsetOf, which looks at the file again when a block lies past the cached size.
 * append writes through a WriteJournal, so between beginChange and endChange a failure can be
 * undone with rollback; sync makes written data durable, and refresh detects changes by other
 * programs by comparing stamps.
 */
#include "MemoFile.h"

#include <algorithm>
#include <cstring>

namespace dbf {

using namespace detail;

namespace {

// .fpt files have a 512-byte header, and new ones use 64-byte blocks; .dbt blocks are 512 bytes
// unless a dBase IV header says otherwise.
constexpr uint32_t kFptHeaderSize = 512;
constexpr uint32_t kDbtBlockSize = 512;
constexpr uint32_t kNewFptBlockSize = 64;
constexpr qsizetype kChunk = 512;
constexpr qsizetype kScanChunk = 4096;
// A dBase III memo has no stored length; far beyond anything a memo field holds, a missing
// terminator is damage, not text.
constexpr qsizetype kMaxScannedMemo = 16 * 1024 * 1024;

// .fpt stores its numbers big-endian, .dbt little-endian.
uint32_t be32(const char* p) {
    return uint32_t(uint8_t(p[0])) << 24 | uint32_t(uint8_t(p[1])) << 16 |
           uint32_t(uint8_t(p[2])) << 8 | uint32_t(uint8_t(p[3]));
}

uint32_t le32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

void putBe32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = char(v >> (24 - 8 * i));
}

void putLe32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = char(v >> (8 * i));
}

// A dBase IV memo block starts with these four bytes and then a length; any other .dbt block is
// read as dBase III text.
bool isDbt4Block(const char* p) {
    return uint8_t(p[0]) == 0xFF && uint8_t(p[1]) == 0xFF && p[2] == 0x08 && p[3] == 0x00;
}

}  // namespace

MemoFile::MemoFile(const QString& path, MemoKind kind, bool writable)
    : path_(path), name_(fileNameOf(path)), native_(nativePath(path)), kind_(kind),
      writable_(writable) {
    reopen();
}

// A writable file that cannot be opened for writing because it is read-only is opened for reading
// instead, with the reason kept so requireWritable can report it later. file_ is replaced only
// after an open succeeds, so a failed reopen leaves the old handle.
void MemoFile::reopen() {
    fs::File file;
    fs::Error e = fs::File::open(native_, writable_ ? fs::OpenMode::ReadWrite : fs::OpenMode::Read,
                                 file);
    if (e && writable_ && writingRefused(e)) {
        readOnlyReason_ = reasonOf(e);
        e = fs::File::open(native_, fs::OpenMode::Read, file);
    } else if (!e) {
        readOnlyReason_.clear();
    }
    if (e) failIo(name_, QStringLiteral("cannot open the memo file"), e);
    file_ = std::move(file);
    stamp_ = statusOf(file_, name_);
    size_ = stamp_.size;
    // The header is read again on next use, since the file now open may be a different one.
    headerLoaded_ = false;
}

void MemoFile::createFpt(const QString& path) {
    const QString name = fileNameOf(path);
    fs::File file;
    if (fs::Error e = fs::File::open(nativePath(path), fs::OpenMode::Replace, file))
        failIo(name, QStringLiteral("cannot create the memo file"), e);
    char header[kFptHeaderSize] = {};
    // The next-free pointer is 512 / 64 = 8, the first block after the header; bytes 6..7 hold the
    // block size big-endian.
    putBe32(header, kFptHeaderSize / kNewFptBlockSize);
    header[6] = char(kNewFptBlockSize >> 8);
    header[7] = char(kNewFptBlockSize & 0xFF);
    writeAt(file, header, sizeof header, 0, name);
    syncData(file, name);
    if (fs::Error e = file.close()) failIo(name, QStringLiteral("cannot close"), e);
}

void MemoFile::createPlaceholderDbt(const QString& path) {
    const QString name = fileNameOf(path);
    fs::File file;
    if (fs::Error e = fs::File::open(nativePath(path), fs::OpenMode::Replace, file))
        failIo(name, QStringLiteral("cannot create the memo file"), e);
    char header[512] = {};
    header[0] = 1;  // the next free block: the first after the header
    writeAt(file, header, sizeof header, 0, name);
    syncData(file, name);
    if (fs::Error e = file.close()) failIo(name, QStringLiteral("cannot close"), e);
}

// A missing .fpt header or a zero block size is recorded, not thrown, so damage() can report it
// and offsetOf and append can refuse. dBase IV takes the block size from bytes 20..21 and falls
// back to 512 when it is short or zero; dBase III always uses 512.
void MemoFile::loadHeader() {
    if (headerLoaded_) return;
    headerProblem_.clear();
    char h[22] = {};
    const size_t got = readAt(file_, h, sizeof h, 0, name_);
    switch (kind_) {
        case MemoKind::Fpt:
            if (got < 8) {
                headerProblem_ = QStringLiteral("%1: the memo file header is missing").arg(name_);
            } else {
                blockSize_ = uint32_t(uint8_t(h[6])) << 8 | uint8_t(h[7]);
                if (blockSize_ == 0)
                    headerProblem_ =
                        QStringLiteral("%1: the memo file has block size 0").arg(name_);
            }
            break;
        case MemoKind::Dbt4:
            blockSize_ = got >= 22 ? uint32_t(uint8_t(h[20])) | uint32_t(uint8_t(h[21])) << 8 : 0;
            if (blockSize_ == 0) blockSize_ = kDbtBlockSize;
            break;
        default:
            blockSize_ = kDbtBlockSize;
            break;
    }
    headerLoaded_ = true;
}

void MemoFile::beyondEnd(uint64_t block) const {
    fail(QStringLiteral("%1: memo block %2 is beyond the end of the memo file (%3 bytes)")
             .arg(name_)
             .arg(block)
             .arg(size_));
}

void MemoFile::runsPastEnd(uint64_t block, uint64_t length) const {
    fail(QStringLiteral("%1: the memo at block %2 is %3 bytes long, but the memo file ends after %4 bytes")
             .arg(name_)
             .arg(block)
             .arg(length)
             .arg(size_));
}

// The byte offset of a block; a block number so large that the offset would not fit in 64
// bits lies beyond any file (it must not wrap round to some other memo).
uint64_t MemoFile::offsetOf(uint64_t block) {
    loadHeader();
    if (!headerProblem_.isEmpty()) fail(headerProblem_);
    // Blocks above this bound are refused before the multiply, leaving room to add a chunk to the
    // offset without wrapping.
    if (block > (UINT64_MAX - kChunk) / blockSize_) beyondEnd(block);
    const uint64_t offset = block * blockSize_;
    // With 64-byte blocks, block 7 starts at 448, inside the 512-byte .fpt header.
    if (kind_ == MemoKind::Fpt && offset < kFptHeaderSize) {
        fail(QStringLiteral("%1: memo block %2 lies inside the memo file header")
                 .arg(name_)
                 .arg(block));
    }
    // An .fpt memo starts with its 8-byte block header; a .dbt memo with at least one byte.
    const uint64_t minimum = kind_ == MemoKind::Fpt ? 8 : 1;
    if (offset + minimum > size_) {
        // Another program may have added memos since we last looked.
        size_ = statusOf(file_, name_).size;
        if (offset + minimum > size_) beyondEnd(block);
    }
    return offset;
}

// The first chunk of up to 512 bytes holds the block header: an .fpt memo gives its type and
// length big-endian, a dBase IV memo its length after the marker, and anything else is scanned as
// dBase III text. Only .fpt returns a stored type; the others return 1.
int MemoFile::read(uint64_t block, QByteArray& out) {
    const uint64_t offset = offsetOf(block);
    chunk_.resize(qsizetype(std::min<uint64_t>(kChunk, size_ - offset)));
    const size_t got = readAt(file_, chunk_.data(), size_t(chunk_.size()), offset, name_);
    chunk_.resize(qsizetype(got));

    uint64_t dataOffset = 0, length = 0;
    int type = 1;
    bool scan = false;
    if (kind_ == MemoKind::Fpt) {
        if (got < 8) beyondEnd(block);
        type = int(be32(chunk_.constData()));
        length = be32(chunk_.constData() + 4);
        dataOffset = 8;
    } else if (got >= 8 && isDbt4Block(chunk_.constData())) {
        // The stored length counts the 8 header bytes.
        const uint32_t stored = le32(chunk_.constData() + 4);
        // A stored length of 20 leaves 12 bytes of text; a value under 8 is read as empty.
        length = stored >= 8 ? stored - 8 : 0;
        dataOffset = 8;
    } else {
        scan = true;
    }

    if (!scan) {
        if (offset + dataOffset + length > size_) {
            size_ = statusOf(file_, name_).size;
            if (offset + dataOffset + length > size_) runsPastEnd(block, length);
        }
        out.resize(qsizetype(length));
        // Bytes already in the first chunk are copied, and the rest is read in one call straight
        // into out.
        const uint64_t inChunk = std::min<uint64_t>(length, got - dataOffset);
        if (inChunk) std::memcpy(out.data(), chunk_.constData() + dataOffset, inChunk);
        if (inChunk < length) {
            const size_t rest = size_t(length - inChunk);
            if (readAt(file_, out.data() + inChunk, rest, offset + dataOffset + inChunk, name_) !=
                rest) {
                fail(QStringLiteral("%1: the memo file ends inside the memo at block %2")
                         .arg(name_)
                         .arg(block));
            }
        }
        return type;
    }

    // dBase III: the text runs to a 0x1A (normally two) or to the end of the file.
    out.clear();
    // The text is gathered up to the first 0x1A, a piece at a time; reaching the end of the file,
    // or a read that returns nothing, ends the text without a marker, and memoEnd then refuses it.
    uint64_t at = offset;
    QByteArrayView piece(chunk_);
    for (;;) {
        const qsizetype end = piece.indexOf('\x1A');
        if (end >= 0) {
            out.append(piece.data(), end);
            break;
        }
        if (out.size() + piece.size() > kMaxScannedMemo) {
            fail(QStringLiteral("%1: the memo at block %2 has no end marker within %3 bytes")
                     .arg(name_)
                     .arg(block)
                     .arg(kMaxScannedMemo));
        }
        out.append(piece.data(), piece.size());
        at += uint64_t(piece.size());
        if (at >= size_ || piece.isEmpty()) break;
        chunk_.resize(qsizetype(std::min<uint64_t>(kScanChunk, size_ - at)));
        const size_t n = readAt(file_, chunk_.data(), size_t(chunk_.size()), at, name_);
        chunk_.resize(qsizetype(n));
        piece = QByteArrayView(chunk_);
    }
    return 1;
}

// Returns the byte just after a memo: offset + 8 + length for block formats, so an .fpt memo at
// offset 512 holding 100 bytes ends at 620. For dBase III it is the end of the text plus the 0x1A
// that must follow it.
uint64_t MemoFile::memoEnd(uint64_t block) {
    const uint64_t offset = offsetOf(block);
    char head[8] = {};
    const size_t got = readAt(file_, head, sizeof head, offset, name_);
    if (kind_ == MemoKind::Fpt || (got == 8 && isDbt4Block(head))) {
        if (got < 8) beyondEnd(block);
        uint64_t length = kind_ == MemoKind::Fpt ? be32(head + 4) : le32(head + 4);
        if (kind_ != MemoKind::Fpt) length = length >= 8 ? length - 8 : 0;
        const uint64_t end = offset + 8 + length;
        if (end > size_) runsPastEnd(block, length);
        return end;
    }
    // dBase III: a memo cut off before its end marker would run on into the next one added.
    QByteArray text;
    read(block, text);
    const uint64_t end = offset + uint64_t(text.size());
    char marker = 0;
    if (end >= size_ || readAt(file_, &marker, 1, end, name_) != 1 || marker != '\x1A')
        fail(QStringLiteral("%1: the memo at block %2 has no end marker").arg(name_).arg(block));
    return end + 1;
}

// Returns a description of header damage, or empty when none is found; the size is fetched again
// first. Since the last block may be partly filled, the count rounds up: 1000 bytes of 512-byte
// blocks is 2 blocks, so a next-free pointer of 3 is reported.
QString MemoFile::damage() {
    loadHeader();
    if (!headerProblem_.isEmpty()) return headerProblem_;
    size_ = statusOf(file_, name_).size;
    char h[4] = {};
    if (readAt(file_, h, sizeof h, 0, name_) != sizeof h)
        return QStringLiteral("%1: the memo file header is missing").arg(name_);
    const uint64_t nextFree = kind_ == MemoKind::Fpt ? be32(h) : le32(h);
    // Writers need not fill the last block, so the file may end inside it.
    const uint64_t blocks = (size_ + blockSize_ - 1) / blockSize_;
    if (nextFree > blocks) {
        return QStringLiteral("%1: the next free block %2 lies beyond the end of the memo file "
                              "(%3 bytes, %4 blocks)")
            .arg(name_)
            .arg(nextFree)
            .arg(size_)
            .arg(blocks);
    }
    return {};
}

// Points next-free at the block after the file's end, clamped to 32 bits; this goes straight to
// the file, not through the journal.
uint32_t MemoFile::repairNextFree() {
    requireWritable();
    loadHeader();
    if (!headerProblem_.isEmpty()) fail(headerProblem_);
    size_ = statusOf(file_, name_).size;
    const uint32_t next = uint32_t(std::min<uint64_t>(blockAfterEnd(), UINT32_MAX));
    char pointer[4];
    if (kind_ == MemoKind::Fpt)
        putBe32(pointer, next);
    else
        putLe32(pointer, next);
    writeAt(file_, pointer, sizeof pointer, 0, name_);
    unsynced_ = true;
    return next;
}

// The first block wholly after the file's bytes, but never inside the header: 1000 bytes of
// 64-byte blocks give 16, and with 64-byte .fpt blocks the result is at least 8, with .dbt at
// least 1.
uint64_t MemoFile::blockAfterEnd() const {
    const uint64_t firstData =
        kind_ == MemoKind::Fpt ? (kFptHeaderSize + blockSize_ - 1) / blockSize_ : 1;
    return std::max((size_ + blockSize_ - 1) / blockSize_, firstData);
}

void MemoFile::requireWritable() const {
    if (!writable_) fail(QStringLiteral("%1: the memo file is open read-only").arg(name_));
    if (!readOnlyReason_.isEmpty())
        fail(QStringLiteral("%1 cannot be written: %2").arg(name_, readOnlyReason_));
}

// .fpt memos carry an 8-byte header of type and length, dBase IV memos the marker and a length
// that counts those 8 bytes, and dBase III memos end in two 0x1A; all are padded with zeros to
// whole blocks, at least one. With 64-byte blocks a 100-byte .fpt memo uses 108 bytes, so 2
// blocks; with 512-byte blocks a dBase III memo of 510 bytes fits one block, one of 511 needs two.
uint32_t MemoFile::append(int type, const char* data, qsizetype size) {
    requireWritable();
    loadHeader();
    if (!headerProblem_.isEmpty()) fail(headerProblem_);

    // New memos go after the last block the file holds. The header's next-free pointer is
    // written but not trusted: below the end it would overwrite live memos, beyond it leave
    // a hole of any size.
    size_ = statusOf(file_, name_).size;
    const uint64_t next = blockAfterEnd();

    qsizetype prefix = 0, suffix = 0;
    if (kind_ == MemoKind::Fpt || kind_ == MemoKind::Dbt4) prefix = 8;
    if (kind_ == MemoKind::Dbt3) suffix = 2;
    const uint64_t used = uint64_t(prefix) + uint64_t(size) + uint64_t(suffix);
    const uint64_t blocks = std::max<uint64_t>(1, (used + blockSize_ - 1) / blockSize_);
    // Block numbers and the next-free pointer are 32 bits.
    if (next + blocks > UINT32_MAX) fail(QStringLiteral("%1: the memo file is full").arg(name_));

    writeBuffer_.resize(qsizetype(blocks * blockSize_));
    char* p = writeBuffer_.data();
    std::memset(p, 0, size_t(writeBuffer_.size()));
    if (kind_ == MemoKind::Fpt) {
        putBe32(p, uint32_t(type));
        putBe32(p + 4, uint32_t(size));
    } else if (kind_ == MemoKind::Dbt4) {
        p[0] = char(0xFF);
        p[1] = char(0xFF);
        p[2] = 0x08;
        p[3] = 0x00;
        putLe32(p + 4, uint32_t(size + 8));
    }
    if (size) std::memcpy(p + prefix, data, size_t(size));
    if (kind_ == MemoKind::Dbt3) p[prefix + size] = p[prefix + size + 1] = '\x1A';

    // Data first, then the next-free pointer; the caller stores the block number last.
    unsynced_ = true;
    // While a change is active the journal keeps the overwritten bytes and the earlier size, so
    // rollback can remove the new blocks.
    journal_.write(file_, name_, p, size_t(writeBuffer_.size()), next * blockSize_);
    char nextFree[4];
    if (kind_ == MemoKind::Fpt)
        putBe32(nextFree, uint32_t(next + blocks));
    else
        putLe32(nextFree, uint32_t(next + blocks));
    journal_.write(file_, name_, nextFree, sizeof nextFree, 0);

    // The stamp is taken again so refresh does not count this append as another program's change.
    stamp_ = statusOf(file_, name_);
    size_ = stamp_.size;
    return uint32_t(next);
}

// Only the outermost call begins the journal, so the size recorded is the one from before the
// first write.
void MemoFile::beginChange() {
    if (journal_.active()) return;
    journal_.begin(statusOf(file_, name_).size);
}

void MemoFile::endChange() {
    journal_.end();
}

void MemoFile::rollback() {
    if (!journal_.active()) return;
    journal_.rollback(file_, name_);
    stamp_ = statusOf(file_, name_);
    size_ = stamp_.size;
    // Rollback may have restored the header bytes, so they are read again on next use.
    headerLoaded_ = false;
}

// Syncs only when a write has happened since the last sync.
void MemoFile::sync() {
    if (!unsynced_) return;
    syncData(file_, name_);
    unsynced_ = false;
}

// Returns false when the path's status still matches the stamp. A different file now at the path
// gets the old handle's writes synced and is then reopened; the same file changed takes the new
// size and reloads its header. A path that is gone throws.
bool MemoFile::refresh() {
    fs::Status now;
    if (fs::Error e = fs::statusOf(native_, now))
        failIo(name_, QStringLiteral("the memo file is gone"), e);
    if (now == stamp_) return false;
    if (!now.sameFile(stamp_)) {
        sync();
        reopen();
    } else {
        stamp_ = now;
        size_ = now.size;
        headerLoaded_ = false;
    }
    return true;
}

}  // namespace dbf
