/*
 * File helpers for DBF tables. Thin wrappers around fs::File turn each fs::Error into a DbfError
 * naming the file, what failed and the system reason. Other helpers find files whatever the case
 * of their names and locate a table's memo file. WriteJournal records the bytes that writes and
 * truncations replace, so a failed series of changes can be undone. A caller begins it with the
 * file's size, routes writes and truncations through it, then ends it on success or rolls back on
 * failure.
 */
#include "FileIo.h"

#include "DbfError.h"
#include "FolderFiles.h"
#include "Header.h"
#include "proc/NativePath.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace dbf::detail {

void fail(const QString& message) {
    throw DbfError(message);
}

// The system reason is decoded from the local 8-bit encoding.
QString reasonOf(const fs::Error& e) {
    return QString::fromLocal8Bit(e.reason().c_str());
}

void failIo(const QString& name, const QString& what, const fs::Error& e) {
    // Messages take the form "name: what: reason".
    fail(QStringLiteral("%1: %2: %3").arg(name, what, reasonOf(e)));
}

fs::Path nativePath(const QString& path) {
    return NativePath(path);
}

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

// Returns the count actually read, which can be less than size near the end of the file.
size_t readAt(fs::File& file, void* buffer, size_t size, uint64_t offset, const QString& name) {
    size_t got = 0;
    if (fs::Error e = file.readAt(buffer, size, offset, got))
        failIo(name, QStringLiteral("read error"), e);
    return got;
}

void writeAt(fs::File& file, const void* data, size_t size, uint64_t offset, const QString& name) {
    if (fs::Error e = file.writeAt(data, size, offset))
        failIo(name, QStringLiteral("write error"), e);
}

void syncData(fs::File& file, const QString& name) {
    if (fs::Error e = file.syncData()) failIo(name, QStringLiteral("cannot write to disk"), e);
}

fs::Status statusOf(fs::File& file, const QString& name) {
    fs::Status st;
    if (fs::Error e = file.status(st)) failIo(name, QStringLiteral("cannot read the file status"), e);
    return st;
}

void truncateFile(fs::File& file, uint64_t size, const QString& name) {
    if (fs::Error e = file.truncate(size)) failIo(name, QStringLiteral("cannot shorten the file"), e);
}

bool tryLock(fs::File& file, fs::LockKind kind, const QString& name) {
    bool taken = false;
    if (fs::Error e = file.tryLock(kind, taken)) failIo(name, QStringLiteral("cannot lock"), e);
    return taken;
}

void unlockFile(fs::File& file, const QString& name) {
    if (fs::Error e = file.unlock()) failIo(name, QStringLiteral("cannot unlock"), e);
}

// These three error codes mean the system refused writing, as opposed to some other failure.
bool writingRefused(const fs::Error& e) {
    return e.is(std::errc::permission_denied) || e.is(std::errc::read_only_file_system) ||
           e.is(std::errc::operation_not_permitted);
}

QString findIgnoringCase(const QString& directory, const QString& fileName) {
    const QString exact = directory + u'/' + fileName;
    fs::Status st;
    // If the exact name exists it is returned without listing the folder.
    if (!fs::statusOf(nativePath(exact), st)) return exact;
    std::vector<fs::FolderEntry> entries;
    // An unreadable folder yields an empty result, the same as no match.
    if (fs::listFolder(nativePath(directory), entries)) return {};
    for (const fs::FolderEntry& entry : entries) {
        const QString n = FromNativePath(entry.name);
        // Folders are skipped, and the first entry whose name matches without regard to case wins.
        if (entry.kind != fs::EntryKind::Folder && n.compare(fileName, Qt::CaseInsensitive) == 0)
            return directory + u'/' + n;
    }
    return {};
}

void syncFolderOf(const QString& path, const QString& name) {
    // Syncing the folder makes a file's creation or rename in it durable.
    const QString folder = QFileInfo(path).path();
    if (fs::Error e = fs::syncFolder(nativePath(folder)))
        failIo(name, QStringLiteral("cannot make the folder's change durable"), e);
}

namespace {

QString withExtension(const QString& path, const QString& ext) {
    const QFileInfo fi(path);
    // Only the last suffix is replaced, so "a.b.dbf" becomes "a.b.fpt".
    return fi.path() + u'/' + fi.completeBaseName() + QLatin1Char('.') + ext;
}

bool upperExtension(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    // Only a fully uppercase suffix counts: "DBF" does, "Dbf" does not.
    return !suffix.isEmpty() && suffix == suffix.toUpper();
}

QString findMemo(const QString& path, const QString& ext) {
    const QFileInfo fi(path);
    // The memo extension is first tried in the table's own case, then searched for without regard
    // to case.
    const QString preferred = withExtension(path, upperExtension(path) ? ext.toUpper() : ext);
    fs::Status st;
    if (!fs::statusOf(nativePath(preferred), st)) return preferred;
    return findIgnoringCase(fi.path(), fi.completeBaseName() + QLatin1Char('.') + ext);
}

}  // namespace

MemoLocation locateMemo(const QString& tablePath, uint8_t version) {
    // The memo kind implied by the version is looked for first. If only the other extension
    // exists, its kind is used instead. expected always names the preferred file, and path is
    // empty when neither is found.
    const MemoKind kind = memoKindFor(version);
    const QString first = kind == MemoKind::Fpt ? QStringLiteral("fpt") : QStringLiteral("dbt");
    const QString second = kind == MemoKind::Fpt ? QStringLiteral("dbt") : QStringLiteral("fpt");
    MemoLocation found;
    found.expected = withExtension(tablePath, first);
    found.path = findMemo(tablePath, first);
    found.kind = kind;
    if (found.path.isEmpty()) {
        found.path = findMemo(tablePath, second);
        found.kind = kind == MemoKind::Fpt ? MemoKind::Dbt3 : MemoKind::Fpt;
    }
    return found;
}

QString placeholderMemoPath(const QString& tablePath) {
    return withExtension(tablePath, upperExtension(tablePath) ? QStringLiteral("DBT") : QStringLiteral("dbt"));
}

QString newMemoPath(const QString& tablePath) {
    return withExtension(tablePath, upperExtension(tablePath) ? QStringLiteral("FPT") : QStringLiteral("fpt"));
}

// --- WriteJournal --------------------------------------------------------------------------

void WriteJournal::begin(uint64_t size) {
    // Any earlier record is discarded first.
    end();
    active_ = true;
    original_ = current_ = size;
}

void WriteJournal::end() {
    active_ = false;
    pieces_.clear();
    kept_.clear();
}

void WriteJournal::keep(fs::File& file, const QString& name, uint64_t offset, size_t size,
                        const char* before) {
    // Only bytes the file had can be lost; what lies beyond its size goes with the truncation.
    if (offset >= current_) return;
    // Only bytes that existed before the write are kept. With current_ at 100, a 30-byte write at
    // 90 keeps 10 bytes.
    const size_t length = size_t(std::min<uint64_t>(size, current_ - offset));
    // An equal or longer piece already kept at this offset holds the older bytes, so they are not
    // recorded again. Overlaps at other offsets are kept again, and the rollback order sorts them
    // out.
    if (auto it = kept_.find(offset); it != kept_.end() && it->second >= length) return;
    Piece piece{offset, QByteArray()};
    // A caller that has the old bytes at hand passes them and spares a read.
    if (before) {
        piece.bytes = QByteArray(before, qsizetype(length));
    } else {
        piece.bytes.resize(qsizetype(length));
        // A short read shrinks the piece to the bytes that were there.
        piece.bytes.resize(qsizetype(readAt(file, piece.bytes.data(), length, offset, name)));
    }
    kept_[offset] = std::max(kept_[offset], size_t(piece.bytes.size()));
    pieces_.push_back(std::move(piece));
}

void WriteJournal::write(fs::File& file, const QString& name, const void* data, size_t size,
                         uint64_t offset, const char* before) {
    if (active_) {
        keep(file, name, offset, size, before);
        // Before the write: a write that fails half-way may still have grown the file.
        current_ = std::max(current_, offset + size);
    }
    writeAt(file, data, size, offset, name);
}

void WriteJournal::truncate(fs::File& file, const QString& name, uint64_t size) {
    // A truncation keeps the tail it is about to cut off.
    if (active_ && size < current_) keep(file, name, size, size_t(current_ - size), nullptr);
    truncateFile(file, size, name);
    if (active_) current_ = size;
}

void WriteJournal::rollback(fs::File& file, const QString& name) {
    if (!active_) return;
    // Newest first, so that the oldest bytes of a place written twice are the ones left.
    for (auto it = pieces_.rbegin(); it != pieces_.rend(); ++it)
        writeAt(file, it->bytes.constData(), size_t(it->bytes.size()), it->offset, name);
    // Truncating to the original size drops anything the writes added.
    if (current_ != original_) truncateFile(file, original_, name);
    end();
}

}  // namespace dbf::detail

namespace dbf {

QString FindFileIgnoringCase(const QString& folder, const QString& fileName) {
    return detail::findIgnoringCase(folder, fileName);
}

}  // namespace dbf
