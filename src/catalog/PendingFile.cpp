/*
 * Writes a file under a random temporary name next to its target, buffers appended bytes and
 * writes them at a running offset. On commit it syncs the data, renames the temporary file over
 * the target and syncs the parent folder. Open comes first, then Append calls, then Commit;
 * CommitWritten serves a file another writer made at TemporaryPath. Discard, also run by the
 * destructor, closes and removes whatever temporary file is still named. Each failure comes back
 * as a user message built from the target path and the file layer's reason, empty on success.
 */
#include "PendingFile.h"

#include "proc/NativePath.h"
#include "proc/RandomHexName.h"

namespace {

// Append holds bytes until the buffer reaches 1 MiB, so the file is written in pieces of at least
// this size; Open reserves the buffer up front.
constexpr qsizetype kBufferBytes = 1 << 20;

}  // namespace

PendingFile::~PendingFile() { Discard(); }

QString PendingFile::Reason(const QString& what, const fs::Error& e) const {
    return QStringLiteral("%1 «%2»: %3").arg(what, target_, QString::fromStdString(e.reason()));
}

QString PendingFile::Open(const QString& target) {
    // A second Open on the same object first drops the earlier temporary file and buffer, so
    // nothing from the earlier file is left.
    Discard();
    target_ = target;
    // Beside the target, so that the final rename stays within one file system.
    temporary_ = target + QStringLiteral(".part-") + RandomHexName(8);
    if (fs::Error e = fs::File::open(NativePath(temporary_), fs::OpenMode::CreateNew, file_)) {
        // Cleared so that Discard does not try to remove a file this call did not create.
        temporary_.clear();
        return Reason(QStringLiteral("Не удается создать файл"), e);
    }
    buffer_.reserve(kBufferBytes);
    return {};
}

QString PendingFile::Append(QByteArrayView bytes) {
    buffer_.append(bytes);
    // One large append can push the buffer past the threshold; the whole buffer then goes out in a
    // single write, e.g. 900 KiB buffered plus 300 KiB appended gives one 1.2 MiB write.
    return buffer_.size() >= kBufferBytes ? Flush() : QString();
}

QString PendingFile::Flush() {
    if (buffer_.isEmpty()) return {};
    // Writes at written_, the number of bytes already in the file, so successive flushes lay the
    // pieces end to end; a failed write leaves the buffer and the offset unchanged.
    if (fs::Error e = file_.writeAt(buffer_.constData(), size_t(buffer_.size()), written_))
        return Reason(QStringLiteral("Ошибка записи файла"), e);
    written_ += quint64(buffer_.size());
    buffer_.clear();
    return {};
}

QString PendingFile::Commit() {
    // Buffered bytes first, then the sync, so the data is durable before the rename makes it
    // visible under the target's name.
    if (QString error = Flush(); !error.isEmpty()) return error;
    if (fs::Error e = file_.syncData()) return Reason(QStringLiteral("Ошибка записи файла"), e);
    if (fs::Error e = file_.close()) return Reason(QStringLiteral("Ошибка записи файла"), e);
    return CommitWritten();
}

QString PendingFile::CommitWritten() {
    if (!file_.isOpen()) {  // written by another writer: its data on the disk as well
        if (fs::Error e = fs::File::open(NativePath(temporary_), fs::OpenMode::Read, file_))
            return Reason(QStringLiteral("Ошибка записи файла"), e);
        if (fs::Error e = file_.syncData()) return Reason(QStringLiteral("Ошибка записи файла"), e);
    }
    (void)file_.close();
    if (fs::Error e = fs::rename(NativePath(temporary_), NativePath(target_)))
        return Reason(QStringLiteral("Не удается записать файл"), e);
    // From here the file bears the target's name, so Discard must not treat it as temporary, even
    // if the folder sync below fails.
    temporary_.clear();
    // Syncing the parent folder makes the rename itself durable.
    if (fs::Error e = fs::syncFolder(fs::parentOf(NativePath(target_))))
        return Reason(QStringLiteral("Ошибка записи файла"), e);
    return {};
}

void PendingFile::Discard() {
    if (file_.isOpen()) (void)file_.close();
    if (!temporary_.isEmpty()) (void)fs::remove(NativePath(temporary_));
    temporary_.clear();
    buffer_.clear();
    // Resets the write offset so the next Open starts writing at zero.
    written_ = 0;
}
