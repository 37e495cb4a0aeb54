// The file mechanics of a table: opening, creating, reading records, appending and rewriting
// them, the header count, durability and the undo of a failed change. Locks and other
// programs' changes are in DbfTableSharing.cpp, the values inside the records in DbfValues.cpp.
#include "DbfTable.h"

#include "DbfError.h"
#include "DbfTableImpl.h"
#include "FieldCodec.h"
#include "FileIo.h"
#include "Header.h"
#include "MemoFile.h"

#include <QDate>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

// Decisions that callers can rely on:
// - A table with memo fields whose memo file is missing does not open (the error names the
//   missing file): an incomplete copy is reported before any statement runs on it.
// - A header that counts more records than the file holds does not open: our writes put the
//   records on disk before the count, so such a file was damaged elsewhere (repair fixes it).
// - A table that cannot be opened for writing (mode 444, a read-only mount) opens for
//   reading; a write then fails naming the file.
// - Writes do not check the lock: holding it is the caller's part.
// - A change runs from its first write to flush(); every byte it overwrites is kept in
//   memory, so rollback() puts the table and its memo file back exactly as they were. A
//   change made under the exclusive lock first removes what a writer killed before its
//   header count left past the records, and refuses a memo file that does not agree with
//   the table (a new memo would land where a record still points).
// - Memos are never rewritten in place: a changed memo goes after the last used block, so a
//   crash leaves at worst unused blocks, never a record pointing at half-written text.
// - M memos of block type 1 are text; G (OLE) memos are blobs whatever their block type,
//   since writers tag OLE data as text too.

namespace dbf {

using namespace detail;

namespace {

constexpr size_t kReadAhead = 64 * 1024;
constexpr qsizetype kPendingLimit = 256 * 1024;

void putLe32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = char(v >> (8 * i));
}

}  // namespace

// --- Impl ------------------------------------------------------------------------------------

void DbfTable::Impl::fieldFail(int field, const QString& reason) const {
    fail(QStringLiteral("%1, field %2: %3")
             .arg(name, QString::fromLatin1(header.fields[size_t(field)].rawName), reason));
}

void DbfTable::Impl::requireWritable() const {
    if (access != Access::ReadWrite) fail(QStringLiteral("%1 is open read-only").arg(name));
    if (!readOnlyReason.isEmpty())
        fail(QStringLiteral("%1 cannot be written: %2").arg(name, readOnlyReason));
}

void DbfTable::Impl::requireRecord(uint32_t index) const {
    if (index >= count) {
        fail(QStringLiteral("%1: record %2 is out of range (%3 records)")
                 .arg(name)
                 .arg(index)
                 .arg(count));
    }
}

void DbfTable::Impl::requireRecordLength(qsizetype size) const {
    if (size != header.recordLength) {
        fail(QStringLiteral("%1: a record of %2 bytes given, the table's records have %3")
                 .arg(name)
                 .arg(size)
                 .arg(header.recordLength));
    }
}

fs::File DbfTable::Impl::openFile(Access wanted) {
    fs::File opened;
    fs::Error e = fs::File::open(
        native, wanted == Access::ReadWrite ? fs::OpenMode::ReadWrite : fs::OpenMode::Read, opened);
    QString refusal;
    if (e && wanted == Access::ReadWrite && writingRefused(e)) {
        refusal = reasonOf(e);
        e = fs::File::open(native, fs::OpenMode::Read, opened);
    }
    if (e) failIo(name, QStringLiteral("cannot open"), e);
    readOnlyReason = refusal;
    return opened;
}

void DbfTable::Impl::load() {
    stamp = statusOf(file, name);
    stampStale = false;
    const uint64_t size = stamp.size;
    header = readHeader(file, size, name);
    diskCount = header.headerCount;
    diskDate[0] = header.year;
    diskDate[1] = header.month;
    diskDate[2] = header.day;
    uint64_t whole = (size - header.headerLength) / header.recordLength;
    // A writer adds its records before it counts them, so a header read after the size can
    // count records the size had not seen yet: look at the size again before calling the file
    // short. The stamp stays the earlier one, so the next check reads the table again.
    if (header.headerCount > whole)
        whole = (statusOf(file, name).size - header.headerLength) / header.recordLength;
    if (header.headerCount > whole) {
        fail(QStringLiteral("%1: the header counts %2 records, but the file holds %3")
                 .arg(name)
                 .arg(header.headerCount)
                 .arg(whole));
    }
    count = header.headerCount;
    bufferCount = 0;
    lastIndex = -1;
    ++recordEpoch;
}

void DbfTable::Impl::openMemo() {
    memo.reset();
    if (!header.hasMemoFields) return;
    const MemoLocation found = locateMemo(path, header.version);
    if (found.path.isEmpty())
        fail(QStringLiteral("%1: the memo file %2 is missing").arg(name, fileNameOf(found.expected)));
    memo = std::make_unique<MemoFile>(found.path, found.kind, access == Access::ReadWrite);
}

void DbfTable::Impl::beginChange() {
    if (journal.active()) return;
    requireWritable();
    if (lock == Lock::Exclusive) {
        removeUnacknowledged();
        checkMemoForWriting();
    }
    journal.begin(statusOf(file, name).size);
    if (memo) memo->beginChange();
    changeFailed = false;
}

void DbfTable::Impl::write(const void* data, size_t size, uint64_t offset, const char* before) {
    beginChange();
    try {
        journal.write(file, name, data, size, offset, before);
    } catch (...) {
        changeFailed = true;
        throw;
    }
}

void DbfTable::Impl::writePending() {
    if (pending.isEmpty()) return;
    pending.append('\x1A');
    try {
        write(pending.constData(), size_t(pending.size()), recordOffset(pendingFirst));
    } catch (...) {
        pending.chop(1);
        throw;
    }
    pending.clear();
    bufferCount = 0;  // the read-ahead may hold what the file had there before
    lastIndex = -1;
    ++recordEpoch;
    noteOwnWrite();
}

uint32_t DbfTable::Impl::appendMemo(int type, const QByteArray& bytes) {
    requireWritable();
    if (!memo) fail(QStringLiteral("%1: the table has no memo file").arg(name));
    beginChange();
    try {
        return memo->append(type, bytes.constData(), bytes.size());
    } catch (...) {
        changeFailed = true;
        throw;
    }
}

// Our own writes are no foreign change. Writers hold the exclusive lock, so the snapshot
// can wait until flush(), unlock() or the next reloadIfChanged() (one fstat, not one per
// write).
void DbfTable::Impl::noteOwnWrite() {
    unsynced = true;
    stampStale = true;
}

void DbfTable::Impl::refreshStamp() {
    if (!stampStale) return;
    stamp = statusOf(file, name);
    stampStale = false;
}

// Before our first change: a structural index we do not maintain must not be trusted by
// the next program, so the flag goes first and the file is moved aside.
void DbfTable::Impl::beforeChange() {
    requireWritable();
    beginChange();
    if (cdxChecked) return;
    cdxChecked = true;
    if (!(header.tableFlags & 0x01)) return;
    const char flags = char(header.tableFlags & ~0x01);
    write(&flags, 1, 28);
    header.tableFlags = uint8_t(flags);
    // FoxPro keeps a .cdx; under a dBase version byte the flag may mean a Harbour .cdx
    // or a dBase production .mdx.
    QStringList extensions = {QStringLiteral(".cdx")};
    if (!isFoxProVersion(header.version)) extensions << QStringLiteral(".mdx");
    const QFileInfo fi(path);
    for (const QString& ext : extensions) {
        const QString index = findIgnoringCase(fi.path(), fi.completeBaseName() + ext);
        if (index.isEmpty()) continue;
        if (fs::Error e = fs::rename(nativePath(index), nativePath(index + QStringLiteral(".stale"))))
            failIo(name, QStringLiteral("cannot move the stale index %1 aside").arg(fileNameOf(index)), e);
    }
    noteOwnWrite();
}

// A writer killed between its records and its header count leaves records that the count
// does not include; other readers (which read to the end marker) would show them. They were
// never acknowledged, so the first writer after it takes them away and puts the end marker
// back.
void DbfTable::Impl::removeUnacknowledged() {
    if (!pending.isEmpty()) return;
    const uint64_t end = recordOffset(count);
    const uint64_t size = statusOf(file, name).size;
    if (size <= end) return;
    char marker = 0;
    if (size == end + 1 && readAt(file, &marker, 1, end, name) == 1 && marker == '\x1A') return;
    const char eof = '\x1A';
    writeAt(file, &eof, 1, end, name);
    truncateFile(file, end + 1, name);
    syncData(file, name);
    bufferCount = 0;
    lastIndex = -1;
    ++recordEpoch;
    stampStale = true;
    refreshStamp();
}

// Before memos are added: where a record points past the end of the memo file, or the
// memo file's own next-free pointer does, the next memo would land inside what a record
// believes is its text.
void DbfTable::Impl::checkMemoForWriting() {
    if (!memo) return;
    if (memo->stamp() == memoCheckedAt && stamp == tableCheckedAt) return;
    QString problem = memo->damage();
    // Its own buffer: a caller's value may be waiting in scratch to become the new memo.
    QByteArray bytes(header.recordLength, Qt::Uninitialized);
    for (uint32_t r = 0; problem.isEmpty() && r < count; ++r) {
        const char* rec = nullptr;
        if (isPending(r)) {
            rec = pendingRecord(r);
        } else {
            if (readAt(file, bytes.data(), header.recordLength, recordOffset(r), name) != header.recordLength)
                break;
            rec = bytes.constData();
        }
        for (size_t f = 0; f < header.fields.size() && problem.isEmpty(); ++f) {
            const FieldInfo& fi = header.info[f];
            if (fi.kind != Kind::Memo) continue;
            const DbfField& field = header.fields[f];
            const uint64_t block = memoPointer(rec + field.offset, field.length, fi.binaryPointer);
            if (block == 0) continue;
            try {
                memo->memoEnd(block);
            } catch (const DbfError& e) {
                problem = QStringLiteral("record %1, field %2: %3")
                              .arg(r + 1)
                              .arg(QString::fromLatin1(field.rawName), e.message());
            }
        }
    }
    if (!problem.isEmpty()) {
        fail(QStringLiteral("%1 cannot be written: its memo file %2 does not agree with it (%3); "
                            "repair the table first")
                 .arg(name, memo->fileName(), problem));
    }
    memoCheckedAt = memo->stamp();
    tableCheckedAt = stamp;
}

// --- DbfTable --------------------------------------------------------------------------------

DbfTable::DbfTable() : d(std::make_unique<Impl>()) {}

DbfTable::~DbfTable() {
    if (!d->file.isOpen()) return;
    // A change that failed is taken back; one that a caller forgot to flush must not lose
    // appended records to a stale header count.
    try {
        if (d->changeFailed)
            rollback();
        else if (d->dirty)
            flush(false);
    } catch (const DbfError&) {
    }
}

std::unique_ptr<DbfTable> DbfTable::open(const QString& path, Access access) {
    std::unique_ptr<DbfTable> t(new DbfTable());
    Impl& d = *t->d;
    d.path = path;
    d.name = fileNameOf(path);
    d.native = nativePath(path);
    d.access = access;
    d.file = d.openFile(access);
    d.load();
    d.openMemo();
    return t;
}

void DbfTable::create(const QString& path, const std::vector<FieldSpec>& fields) {
    const QString name = fileNameOf(path);
    validateNewFields(fields, name);
    bool withMemo = false, withDoubles = false;
    for (const FieldSpec& f : fields) {
        withMemo |= f.type == 'M';
        withDoubles |= f.type == 'B';
    }
    // dbfread takes any B field for a memo and refuses a table without a memo file, while
    // python-dbf refuses a table whose .fpt has no memo field to serve. An empty dBase .dbt
    // satisfies both (python-dbf looks only for .fpt beside a Visual FoxPro table); we never
    // read it, and dropping the table removes it.
    const QString placeholderPath = !withMemo && withDoubles ? placeholderMemoPath(path) : QString();

    // Tables are matched ignoring letter case, so T.DBF already takes the name t.dbf.
    const QFileInfo fi(path);
    const QString existing = findIgnoringCase(fi.path(), fi.fileName());
    if (!existing.isEmpty()) fail(QStringLiteral("%1 already exists").arg(fileNameOf(existing)));

    fs::File file;
    if (fs::Error e = fs::File::open(nativePath(path), fs::OpenMode::CreateNew, file)) {
        if (e.is(std::errc::file_exists)) fail(QStringLiteral("%1 already exists").arg(name));
        failIo(name, QStringLiteral("cannot create"), e);
    }
    const QString memoPath = newMemoPath(path);
    try {
        if (withMemo) MemoFile::createFpt(memoPath);
        if (!placeholderPath.isEmpty()) MemoFile::createPlaceholderDbt(placeholderPath);
        QByteArray bytes = buildHeader(fields, withMemo);
        bytes.append('\x1A');
        writeAt(file, bytes.constData(), size_t(bytes.size()), 0, name);
        syncData(file, name);
        if (fs::Error e = file.close()) failIo(name, QStringLiteral("cannot close"), e);
        // The new names must survive a power loss as well as the bytes behind them.
        syncFolderOf(path, name);
    } catch (...) {
        (void)file.close();
        (void)fs::remove(nativePath(path));
        if (withMemo) (void)fs::remove(nativePath(memoPath));
        if (!placeholderPath.isEmpty()) (void)fs::remove(nativePath(placeholderPath));
        throw;
    }
}

const QString& DbfTable::path() const {
    return d->path;
}
uint8_t DbfTable::version() const {
    return d->header.version;
}
const CodePage& DbfTable::codePage() const {
    return *d->header.codePage;
}
const std::vector<DbfField>& DbfTable::fields() const {
    return d->header.fields;
}

int DbfTable::fieldIndex(QStringView name) const {
    const auto& fields = d->header.fields;
    for (size_t i = 0; i < fields.size(); ++i)
        if (QStringView(fields[i].name).compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

uint32_t DbfTable::recordCount() const {
    return d->count;
}
uint16_t DbfTable::recordLength() const {
    return d->header.recordLength;
}
bool DbfTable::writable() const {
    return d->access == Access::ReadWrite && d->readOnlyReason.isEmpty();
}

const char* DbfTable::record(uint32_t index) {
    Impl& t = *d;
    t.requireRecord(index);
    if (t.isPending(index)) return t.pendingRecord(index);
    const size_t length = t.header.recordLength;
    if (index >= t.bufferFirst && index - t.bufferFirst < t.bufferCount) {
        t.lastIndex = index;
        return t.buffer.get() + size_t(index - t.bufferFirst) * length;
    }
    if (!t.buffer) {
        t.bufferSize = std::max(kReadAhead, length);
        t.buffer = std::make_unique<char[]>(t.bufferSize);
    }
    // A scan (the next record, or the first) reads ahead; a lookup reads one record.
    const bool sequential = index == 0 || int64_t(index) == t.lastIndex + 1;
    const uint32_t wanted =
        sequential ? uint32_t(std::min<uint64_t>(t.bufferSize / length, t.count - index)) : 1;
    const size_t got = readAt(t.file, t.buffer.get(), wanted * length, t.recordOffset(index), t.name);
    const uint32_t whole = uint32_t(got / length);
    if (whole == 0) {
        t.bufferCount = 0;
        fail(QStringLiteral("%1: the file ends inside record %2").arg(t.name).arg(index));
    }
    t.bufferFirst = index;
    t.bufferCount = whole;
    t.lastIndex = index;
    ++t.recordEpoch;
    return t.buffer.get();
}

uint32_t DbfTable::append(const QByteArray& record) {
    Impl& t = *d;
    t.requireWritable();
    t.requireRecordLength(record.size());
    if (t.count == UINT32_MAX) fail(QStringLiteral("%1: the table is full").arg(t.name));
    t.beforeChange();
    // The record joins the pending appends; the EOF marker follows them when they are
    // written, and the header count in flush().
    if (t.pending.isEmpty()) t.pendingFirst = t.count;
    t.pending.append(record);  // may move the pending records
    ++t.recordEpoch;
    const uint32_t index = t.count;
    t.count = index + 1;
    t.dirty = true;
    if (t.pending.size() >= kPendingLimit) t.writePending();
    return index;
}

void DbfTable::writeRecord(uint32_t index, const QByteArray& record) {
    Impl& t = *d;
    t.requireWritable();
    const size_t length = t.header.recordLength;
    t.requireRecordLength(record.size());
    t.requireRecord(index);
    if (t.isPending(index)) {
        char* mine = t.pendingRecord(index);
        if (std::memcmp(mine, record.constData(), length) == 0) return;
        std::memcpy(mine, record.constData(), length);
        return;
    }
    t.stored.resize(qsizetype(length));
    const uint64_t at = t.recordOffset(index);
    if (readAt(t.file, t.stored.data(), length, at, t.name) != length)
        fail(QStringLiteral("%1: the file ends inside record %2").arg(t.name).arg(index));
    const char* now = t.stored.constData();
    const char* want = record.constData();
    // Everything from the first changed byte to the last goes in one write: written piece by
    // piece, a process killed between two pieces would leave a record that is neither the old
    // one nor the new one. The unchanged bytes in between are written as they are.
    size_t first = 0, last = length;
    while (first < length && now[first] == want[first]) ++first;
    while (last > first && now[last - 1] == want[last - 1]) --last;
    const bool changed = first < last;
    if (changed) {
        t.beforeChange();
        t.write(want + first, last - first, at + first, now + first);
    }
    if (!changed) return;
    if (index >= t.bufferFirst && index - t.bufferFirst < t.bufferCount)
        std::memcpy(t.buffer.get() + size_t(index - t.bufferFirst) * length, want, length);
    t.dirty = true;
    t.noteOwnWrite();
}

void DbfTable::markDeleted(uint32_t index) {
    Impl& t = *d;
    t.requireWritable();
    t.requireRecord(index);
    t.beforeChange();
    const char star = '*';
    if (t.isPending(index)) {
        *t.pendingRecord(index) = star;
        return;
    }
    t.write(&star, 1, t.recordOffset(index));
    if (index >= t.bufferFirst && index - t.bufferFirst < t.bufferCount)
        t.buffer[size_t(index - t.bufferFirst) * t.header.recordLength] = star;
    t.dirty = true;
    t.noteOwnWrite();
}

void DbfTable::truncateTo(uint32_t count) {
    Impl& t = *d;
    t.requireWritable();
    if (count >= t.count) return;
    t.beforeChange();
    if (!t.pending.isEmpty()) {
        if (count >= t.pendingFirst) {
            t.pending.truncate(qsizetype(count - t.pendingFirst) * t.header.recordLength);
            ++t.recordEpoch;
            t.count = count;
            return;
        }
        t.pending.clear();  // none of it reached the file
    }
    // Lower the header count first, so no moment has it pointing past the records.
    if (t.diskCount > count) {
        char c[4];
        putLe32(c, count);
        t.write(c, 4, 4);
        t.diskCount = count;
    }
    const uint64_t end = t.recordOffset(count);
    const char eof = '\x1A';
    t.write(&eof, 1, end);
    try {
        t.journal.truncate(t.file, t.name, end + 1);
    } catch (...) {
        t.changeFailed = true;
        throw;
    }
    t.count = count;
    t.bufferCount = 0;
    t.lastIndex = -1;
    ++t.recordEpoch;
    t.dirty = true;
    t.noteOwnWrite();
}

void DbfTable::beginChange() {
    d->beginChange();
}

void DbfTable::flush(bool durable) {
    if (d->access != Access::ReadWrite) return;
    writeOut(durable);
    endChange();
}

void DbfTable::writeOut(bool durable) {
    Impl& t = *d;
    if (t.access != Access::ReadWrite) return;
    try {
        t.writePending();
        char h[7];
        const QDate today = QDate::currentDate();
        h[0] = char(yearByte(t.header.version, t.diskDate[0], today.year()));
        h[1] = char(today.month());
        h[2] = char(today.day());
        putLe32(h + 3, t.count);
        const bool headerChanged =
            t.dirty && (t.count != t.diskCount || std::memcmp(h, t.diskDate, 3) != 0);

        if (durable && t.memo) t.memo->sync();
        if (headerChanged) {
            // Records reach the disk before a count that includes them.
            if (durable && t.count > t.diskCount && t.unsynced) syncData(t.file, t.name);
            t.write(h, sizeof h, 1);
            std::memcpy(t.diskDate, h, 3);
            t.diskCount = t.count;
            t.unsynced = true;
            t.stampStale = true;
        }
        if (durable && t.unsynced) {
            syncData(t.file, t.name);
            t.unsynced = false;
        }
        t.refreshStamp();
    } catch (...) {
        t.changeFailed = true;
        throw;
    }
}

void DbfTable::endChange() {
    Impl& t = *d;
    if (t.access != Access::ReadWrite) return;
    t.dirty = false;
    // Our own change kept the memo file and the table in agreement.
    const bool wasConsistent = t.memo && t.memoCheckedAt.kind != fs::EntryKind::Missing;
    t.journal.end();
    if (t.memo) {
        t.memo->endChange();
        if (wasConsistent) {
            t.memoCheckedAt = t.memo->stamp();
            t.tableCheckedAt = t.stamp;
        }
    }
}

void DbfTable::rollback() {
    Impl& t = *d;
    t.pending.clear();
    ++t.recordEpoch;
    t.changeFailed = false;
    t.dirty = false;
    if (t.journal.active()) {
        t.journal.rollback(t.file, t.name);
        // The old bytes are back; the disk should have them too, though the change itself
        // never reached a state another reader could trust (its count came last).
        (void)t.file.syncData();
    }
    if (t.memo) t.memo->rollback();
    t.unsynced = false;
    t.load();
    ++t.generation;
}

uint64_t DbfTable::recordEpoch() const {
    return d->recordEpoch;
}

}  // namespace dbf
