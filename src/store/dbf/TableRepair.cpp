// Finding what is wrong with a table, and making it consistent again. Both work below
// DbfTable, on the header and the memo file, because a damaged table may not open at all.
#include "TableRepair.h"

#include "DbfError.h"
#include "FieldCodec.h"
#include "FileIo.h"
#include "Header.h"
#include "MemoFile.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace dbf {

using namespace detail;

namespace {

// Repair waits up to this many milliseconds for the exclusive lock, polling every 20 ms, and then
// reports the table as in use by another program.
constexpr int kLockWaitMs = 10000;
// Copies go through one 1 MiB buffer, so a backup of any size needs only this much memory.
constexpr size_t kCopyChunk = 1 << 20;

// Each byte is widened through uint8_t first so that a byte of 0x80 or more is not sign-extended
// into the higher bits.
uint32_t le32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

// The low byte goes first: 0x00000102 is written as 02 01 00 00.
void putLe32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = char(v >> (8 * i));
}

// A table file opened below DbfTable: its header, its size and (when it has memo fields) its
// memo file.
struct RawTable {
    QString path, name;
    fs::File file;
    Header header;
    uint64_t size = 0;
    std::unique_ptr<MemoFile> memo;
    QString memoProblem;  // why the memo file could not be opened

    // The byte where record `index` starts; for an index equal to the record count, this is where
    // the end marker belongs. Example: header length 98, record length 20 and index 3 give 158.
    uint64_t recordOffset(uint64_t index) const {
        return uint64_t(header.headerLength) + index * header.recordLength;
    }
    // Counts records that fit completely after the header, so the division drops a partial record
    // and the end marker. Example: size 159, header 98, record 20 gives 61 / 20 = 3. A file
    // shorter than its header gives 0 instead of wrapping around.
    uint64_t wholeRecords() const { return (size - std::min<uint64_t>(size, header.headerLength)) / header.recordLength; }
};

// Only the table file and its header must open. A memo file that is missing or fails to open does
// not throw: its reason goes into memoProblem, so a check can report it and a repair can refuse
// with it.
RawTable openRaw(const QString& path, bool writable) {
    RawTable t;
    t.path = path;
    t.name = fileNameOf(path);
    if (fs::Error e = fs::File::open(nativePath(path), writable ? fs::OpenMode::ReadWrite : fs::OpenMode::Read, t.file))
        failIo(t.name, QStringLiteral("cannot open"), e);
    t.size = statusOf(t.file, t.name).size;
    t.header = readHeader(t.file, t.size, t.name);
    if (t.header.hasMemoFields) {
        const MemoLocation found = locateMemo(path, t.header.version);
        if (found.path.isEmpty()) {
            t.memoProblem = QStringLiteral("the memo file %1 is missing").arg(fileNameOf(found.expected));
        } else {
            try {
                t.memo = std::make_unique<MemoFile>(found.path, found.kind, writable);
            } catch (const DbfError& e) {
                t.memoProblem = e.message();
            }
        }
    }
    return t;
}

// Calls f(record index, field, block) for every memo pointer of the records present.
template <typename F>
void forEachMemoPointer(RawTable& t, uint64_t records, F&& f) {
    QByteArray record(t.header.recordLength, Qt::Uninitialized);
    for (uint64_t r = 0; r < records; ++r) {
        // A short read means the file ends inside the record. problemOf passes the header count
        // only after checking that it fits the file, and RepairTable passes the whole records
        // present.
        if (readAt(t.file, record.data(), size_t(record.size()), t.recordOffset(r), t.name) != size_t(record.size()))
            fail(QStringLiteral("%1: the file ends inside record %2").arg(t.name).arg(r + 1));
        for (size_t k = 0; k < t.header.fields.size(); ++k) {
            const FieldInfo& fi = t.header.info[k];
            if (fi.kind != Kind::Memo) continue;
            const DbfField& field = t.header.fields[k];
            const uint64_t block = memoPointer(record.constData() + field.offset, field.length, fi.binaryPointer);
            // Block 0 means the field holds no memo, so f is not called for it.
            if (block != 0) f(r, k, block, record);
        }
    }
}

QString problemOf(RawTable& t) {
    const uint64_t whole = t.wholeRecords();
    // Checks run from the table outward and stop at the first problem, so the memo file is
    // examined only once the records and their end are consistent.
    if (t.header.headerCount > whole)
        return QStringLiteral("the header counts %1 records, but the file holds %2").arg(t.header.headerCount).arg(whole);
    const uint64_t end = t.recordOffset(t.header.headerCount);
    // One byte after the last counted record is allowed for the end marker; anything longer is
    // reported by its excess. Example: end 158 and size 170 give 11 bytes.
    if (t.size > end + 1) {
        return QStringLiteral("%1 bytes after the last counted record (an interrupted write)").arg(t.size - end - 1);
    }
    // A file that ends exactly at `end`, with no marker, passes this check.
    if (t.size == end + 1) {
        char marker = 0;
        readAt(t.file, &marker, 1, end, t.name);
        if (marker != '\x1A') return QStringLiteral("a stray byte after the last record");
    }
    if (!t.header.hasMemoFields) return {};
    if (!t.memo) return t.memoProblem;
    const QString memoDamage = t.memo->damage();
    if (!memoDamage.isEmpty()) return memoDamage;
    QString problem;
    forEachMemoPointer(t, t.header.headerCount, [&](uint64_t r, size_t k, uint64_t block, const QByteArray&) {
        // Only the first bad memo pointer is reported; later calls return at once, but every
        // counted record is still read.
        if (!problem.isEmpty()) return;
        try {
            t.memo->memoEnd(block);
        } catch (const DbfError& e) {
            problem = QStringLiteral("record %1, field %2: %3")
                          .arg(r + 1)
                          .arg(QString::fromLatin1(t.header.fields[k].rawName), e.message());
        }
    });
    return problem;
}

void copyFile(const QString& from, const QString& to) {
    const QString name = fileNameOf(from);
    fs::File in, out;
    if (fs::Error e = fs::File::open(nativePath(from), fs::OpenMode::Read, in))
        failIo(name, QStringLiteral("cannot open"), e);
    if (fs::Error e = fs::File::open(nativePath(to), fs::OpenMode::CreateNew, out))
        failIo(fileNameOf(to), QStringLiteral("cannot create the copy"), e);
    // On any failure after the copy is created, it is closed and removed before rethrowing, so no
    // half-written backup is left behind.
    try {
        std::vector<char> buffer(kCopyChunk);
        // Reads until readAt returns no bytes and writes each chunk at the offset it was read
        // from.
        for (uint64_t at = 0;; ) {
            const size_t got = readAt(in, buffer.data(), buffer.size(), at, name);
            if (got == 0) break;
            writeAt(out, buffer.data(), got, at, fileNameOf(to));
            at += got;
        }
        // The copy is synced before close, so it is on disk before the repair writes to the
        // original.
        syncData(out, fileNameOf(to));
        if (fs::Error e = out.close()) failIo(fileNameOf(to), QStringLiteral("cannot close"), e);
    } catch (...) {
        (void)out.close();
        (void)fs::remove(nativePath(to));
        throw;
    }
}

void lockForRepair(RawTable& t) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kLockWaitMs);
    while (!tryLock(t.file, fs::LockKind::Exclusive, t.name)) {
        if (Clock::now() >= deadline) fail(QStringLiteral("%1 is in use by another program").arg(t.name));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

QString CheckTable(const QString& path) {
    try {
        RawTable t = openRaw(path, false);
        return problemOf(t);
    } catch (const DbfError& e) {
        return e.message();
    }
}

std::vector<TableCheck> CheckFolder(const QString& folder) {
    std::vector<fs::FolderEntry> entries;
    if (fs::Error e = fs::listFolder(nativePath(folder), entries))
        failIo(folder, QStringLiteral("cannot read the folder"), e);
    QStringList names;
    for (const fs::FolderEntry& entry : entries) {
        const QString name = QString::fromStdString(entry.name);
        if (entry.kind != fs::EntryKind::Folder && name.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive))
            names << name;
    }
    names.sort();
    std::vector<TableCheck> checks;
    for (const QString& name : names) checks.push_back({name, CheckTable(folder + u'/' + name)});
    return checks;
}

QString BackupSuffixNow() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

RepairReport RepairTable(const QString& path, const QString& backupSuffix) {
    RawTable t = openRaw(path, true);
    lockForRepair(t);
    // The size is read again once the lock is held, because another writer may have changed the
    // file between opening and locking.
    t.size = statusOf(t.file, t.name).size;

    RepairReport report;
    const QString suffix = QStringLiteral(".bak-") + backupSuffix;
    // Both backups are made before any write to the table, and the folder is synced so that their
    // names survive a crash.
    copyFile(path, path + suffix);
    report.backups << path + suffix;
    if (t.memo) {
        copyFile(t.memo->path(), t.memo->path() + suffix);
        report.backups << t.memo->path() + suffix;
    }
    syncFolderOf(path, t.name);

    // Records first: the count becomes what the file holds, and nothing follows them but
    // the end marker.
    const uint64_t whole = std::min<uint64_t>(t.wholeRecords(), UINT32_MAX);
    if (t.header.headerCount != whole) {
        char count[4];
        putLe32(count, uint32_t(whole));
        // The record count lives at header offset 4 as a little-endian 32-bit number.
        writeAt(t.file, count, 4, 4, t.name);
        report.changes << QStringLiteral("%1: the record count %2 set to the %3 records present")
                              .arg(t.name)
                              .arg(t.header.headerCount)
                              .arg(whole);
    }
    const uint64_t end = t.recordOffset(whole);
    char marker = 0;
    // The file is left as it is only when it holds exactly the records plus a 0x1A byte. Otherwise
    // the marker is written at `end` and the file is cut to end + 1, which also adds a marker to a
    // file that ended right after its records.
    const bool markerOnly = t.size == end + 1 && readAt(t.file, &marker, 1, end, t.name) == 1 && marker == '\x1A';
    if (!markerOnly) {
        const char eof = '\x1A';
        writeAt(t.file, &eof, 1, end, t.name);
        truncateFile(t.file, end + 1, t.name);
        // A report line is added only when bytes were removed; a missing or different marker byte
        // is rewritten without one.
        if (t.size > end + 1)
            report.changes << QStringLiteral("%1: %2 bytes after the last record removed").arg(t.name).arg(t.size - end - 1);
    }
    t.size = end + 1;

    // The table file's count and end are already fixed at this point; memo pointers are not
    // touched when the memo file could not be opened.
    if (t.header.hasMemoFields && !t.memo) {
        fail(QStringLiteral("%1 cannot be repaired: %2 (put the memo file back first)").arg(t.name, t.memoProblem));
    }
    if (t.memo) {
        const QString memoName = t.memo->fileName();
        if (const QString damage = t.memo->damage(); !damage.isEmpty()) {
            // This runs before the pointers are checked; memoEnd only examines the memo file, so
            // the pointer check's results do not depend on this order.
            const uint32_t blocks = t.memo->repairNextFree();
            report.changes << QStringLiteral("%1: the next free block set to %2, the end of the file").arg(memoName).arg(blocks);
        }
        // Only the whole records counted above are scanned. A pointer whose memo cannot be read in
        // full is set to 0, the field's empty value: only the field's bytes are rewritten, taken
        // from the copy of the record that forEachMemoPointer read.
        forEachMemoPointer(t, whole, [&](uint64_t r, size_t k, uint64_t block, const QByteArray& record) {
            try {
                t.memo->memoEnd(block);
                return;
            } catch (const DbfError&) {
            }
            const DbfField& field = t.header.fields[k];
            QByteArray bytes(record.constData() + field.offset, field.length);
            putMemoPointer(bytes.data(), field.length, t.header.info[k].binaryPointer, 0);
            writeAt(t.file, bytes.constData(), size_t(bytes.size()), t.recordOffset(r) + field.offset, t.name);
            report.changes << QStringLiteral("%1: record %2, field %3: the memo at block %4 lay beyond %5; cleared")
                                  .arg(t.name)
                                  .arg(r + 1)
                                  .arg(QString::fromLatin1(field.rawName))
                                  .arg(block)
                                  .arg(memoName);
        });
        // The memo file is synced before the table file, whose sync ends the repair.
        t.memo->sync();
    }
    syncData(t.file, t.name);
    return report;
}

}  // namespace dbf
