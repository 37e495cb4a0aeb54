/*
 * Implements libzip sources over the program's file layer. FileReader serves an existing archive
 * for reading, EntrySource supplies one file added to an archive, and TargetSource writes a new
 * archive to a temporary file beside the target that is renamed over it on commit. Each source is
 * allocated on the heap, and Wrap hands it to zip_source_function_create with Callback<Source>,
 * which dispatches libzip's commands and deletes the source on ZIP_SOURCE_FREE. All three share
 * SourceBase, which holds the error state libzip reads back and an optional caller string that
 * receives the first failure in words.
 */
#include "ZipSources.h"

#include "ZipLibrary.h"

#include <algorithm>
#include <cerrno>

#include "fs/FileSystem.h"
#include "proc/NativePath.h"
#include "proc/RandomHexName.h"

namespace {

QString Reason(const fs::Error& e) {
    return QString::fromLocal8Bit(e.reason().c_str());
}

// What every source here shares: its error for libzip and the first failure in words.
struct SourceBase {
    // Reported back to libzip through ZIP_SOURCE_ERROR after a command returns -1.
    zip_error_t error;
    // The caller's string for a readable reason; it may be null, and only the first failure is
    // stored in it.
    QString* failure = nullptr;

    SourceBase() { Zip().zip_error_init(&error); }
    virtual ~SourceBase() { Zip().zip_error_fini(&error); }

    // Sets the code libzip will read and returns -1, libzip's sign of a failed command.
    zip_int64_t Failed(int code, const QString& why) {
        Zip().zip_error_set(&error, code, 0);
        if (failure && failure->isEmpty()) *failure = why;
        return -1;
    }
    // An unsupported command sets only libzip's code and leaves the failure text alone.
    zip_int64_t Unsupported() {
        Zip().zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
    // The stat buffer libzip hands over, or null (and an error) when it is too small.
    zip_stat_t* StatArgument(void* data, zip_uint64_t length) {
        // libzip passes the buffer and its length; anything shorter than a zip_stat_t is refused
        // with ZIP_ER_INVAL.
        if (length >= sizeof(zip_stat_t)) return static_cast<zip_stat_t*>(data);
        Zip().zip_error_set(&error, ZIP_ER_INVAL, 0);
        return nullptr;
    }
};

// --- reading a whole archive -------------------------------------------------------------

struct FileReader : SourceBase {
    QString name;
    fs::File file;
    zip_uint64_t size = 0;
    zip_uint64_t position = 0;

    zip_int64_t Read(void* data, zip_uint64_t length) {
        // Clamps the read to the bytes left: with size 100, position 90 and length 64 it reads 10.
        // At or past the end, even after a seek beyond it, it reads 0, which tells libzip there is
        // no more data.
        const zip_uint64_t wanted = std::min<zip_uint64_t>(length, size - std::min(size, position));
        size_t got = 0;
        // readAt reads at an explicit offset, so a seek only has to move position.
        if (fs::Error e = file.readAt(data, size_t(wanted), position, got))
            return Failed(ZIP_ER_READ, QStringLiteral("«%1» не читается: %2").arg(name, Reason(e)));
        position += got;
        return zip_int64_t(got);
    }

    zip_int64_t Command(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            // Each open rewinds to the start, so libzip can read the archive more than once.
            case ZIP_SOURCE_OPEN: position = 0; return 0;
            case ZIP_SOURCE_READ: return Read(data, length);
            case ZIP_SOURCE_CLOSE: return 0;
            case ZIP_SOURCE_STAT: {
                zip_stat_t* stat = StatArgument(data, length);
                if (!stat) return -1;
                Zip().zip_stat_init(stat);
                stat->valid = ZIP_STAT_SIZE;
                stat->size = size;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_SEEK: {
                // The helper reads libzip's seek arguments from data, resolves them against
                // position or size, and sets error when they are invalid.
                const zip_int64_t to = Zip().zip_source_seek_compute_offset(position, size, data, length, &error);
                if (to < 0) return -1;
                position = zip_uint64_t(to);
                return 0;
            }
            case ZIP_SOURCE_TELL: return zip_int64_t(position);
            case ZIP_SOURCE_ERROR: return Zip().zip_error_to_data(&error, data, length);
            // Declaring the source seekable makes libzip use SEEK, TELL and STAT, which are all
            // answered above.
            case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_SEEKABLE;
            default: return Unsupported();
        }
    }
};

// --- one file stored in an archive ---------------------------------------------------------

struct EntrySource : SourceBase {
    // The file's path, its name for messages, its listed size and time, and optional progress
    // callbacks.
    ZipEntryFile spec;
    fs::File file;
    qint64 done = 0;

    // The file is opened only when libzip opens the source, so it is held open just while libzip
    // reads it.
    zip_int64_t Open() {
        done = 0;
        if (fs::Error e = fs::File::open(NativePath(spec.path), fs::OpenMode::Read, file))
            return Failed(ZIP_ER_OPEN, QStringLiteral("«%1»: %2").arg(spec.name, Reason(e)));
        return 0;
    }

    zip_int64_t Read(void* data, zip_uint64_t length) {
        // Reads at most the buffer's length, capped to INT64_MAX for signed arithmetic, and never
        // past the listed size, so a file that grew since it was listed is stored only up to that
        // size.
        const qint64 wanted = qMin<qint64>(qint64(qMin<zip_uint64_t>(length, INT64_MAX)), spec.size - done);
        size_t got = 0;
        if (fs::Error e = file.readAt(data, size_t(wanted), quint64(done), got))
            return Failed(ZIP_ER_READ, QStringLiteral("«%1»: %2").arg(spec.name, Reason(e)));
        // A file that shrank since it was listed would be stored short.
        if (qint64(got) < wanted)
            return Failed(ZIP_ER_READ, QStringLiteral("«%1»: файл изменился во время записи архива").arg(spec.name));
        done += qint64(got);
        // Progress is reported per chunk read, in bytes.
        if (spec.onRead) spec.onRead(qint64(got));
        return zip_int64_t(got);
    }

    zip_int64_t Close() {
        const fs::Error e = file.close();
        if (e) return Failed(ZIP_ER_CLOSE, QStringLiteral("«%1»: %2").arg(spec.name, Reason(e)));
        // onDone runs only after a clean close, so it marks a fully read file.
        if (spec.onDone) spec.onDone();
        return 0;
    }

    zip_int64_t Command(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_OPEN: return Open();
            case ZIP_SOURCE_READ: return Read(data, length);
            case ZIP_SOURCE_CLOSE: return Close();
            case ZIP_SOURCE_STAT: {
                zip_stat_t* stat = StatArgument(data, length);
                if (!stat) return -1;
                Zip().zip_stat_init(stat);
                stat->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
                stat->size = zip_uint64_t(spec.size);
                // The listed modification time becomes the entry's time in the archive.
                stat->mtime = time_t(spec.modifiedSeconds);
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR: return Zip().zip_error_to_data(&error, data, length);
            case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_READABLE;
            default: return Unsupported();
        }
    }
};

// --- the archive being written ---------------------------------------------------------------

struct TargetSource : SourceBase {
    QString target, temporary;
    fs::File file;
    // end is the highest byte written, which SEEK_WRITE needs for offsets counted from the end.
    zip_uint64_t position = 0, end = 0;

    // The target's last path component, used in messages.
    QString Name() const { return target.section(u'/', -1); }

    zip_int64_t Fail(int code, const QString& what, const fs::Error& e) {
        return Failed(code, QStringLiteral("«%1»: %2: %3").arg(Name(), what, Reason(e)));
    }

    zip_int64_t BeginWrite() {
        // Beside the target, so that the final rename stays within one file system.
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporary = target + QStringLiteral(".part-") + RandomHexName(8);
            const fs::Error e = fs::File::open(NativePath(temporary), fs::OpenMode::CreateNew, file);
            if (!e) {
                position = end = 0;
                return 0;
            }
            if (!e.is(std::errc::file_exists)) return Fail(ZIP_ER_TMPOPEN, QStringLiteral("не удалось создать файл"), e);
        }
        return Failed(ZIP_ER_TMPOPEN, QStringLiteral("«%1»: нет свободного имени для временного файла").arg(Name()));
    }

    zip_int64_t Write(const void* data, zip_uint64_t length) {
        // Writes at position rather than appending, because libzip may seek back to rewrite
        // earlier bytes.
        if (fs::Error e = file.writeAt(data, size_t(length), position))
            return Fail(ZIP_ER_WRITE, QStringLiteral("ошибка записи"), e);
        position += length;
        end = std::max(end, position);
        return zip_int64_t(length);
    }

    // The data is synced and the file closed before the rename, so the target name never points at
    // a partly written archive.
    zip_int64_t CommitWrite() {
        if (fs::Error e = file.syncData()) return Fail(ZIP_ER_WRITE, QStringLiteral("ошибка записи на диск"), e);
        if (fs::Error e = file.close()) return Fail(ZIP_ER_WRITE, QStringLiteral("ошибка записи на диск"), e);
        if (fs::Error e = fs::rename(NativePath(temporary), NativePath(target)))
            return Fail(ZIP_ER_RENAME, QStringLiteral("не удалось переименовать временный файл"), e);
        // Cleared so that a later rollback or FREE does not try to remove the temporary file,
        // which now lives under the target's name.
        temporary.clear();
        // The new name must survive a power loss too.
        if (fs::Error e = fs::syncFolder(fs::parentOf(NativePath(target))))
            return Fail(ZIP_ER_WRITE, QStringLiteral("ошибка записи на диск"), e);
        return 0;
    }

    // Runs on ROLLBACK_WRITE and again on FREE; it removes the temporary file only while a write
    // is unfinished.
    void RollbackWrite() {
        (void)file.close();
        if (!temporary.isEmpty()) (void)fs::remove(NativePath(temporary));
        temporary.clear();
    }

    zip_int64_t Command(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_STAT:
                // A new archive: there is nothing to read from the target. libzip takes a
                // read error with ENOENT as "no such archive yet".
                Zip().zip_error_set(&error, ZIP_ER_READ, ENOENT);
                return -1;
            case ZIP_SOURCE_BEGIN_WRITE: return BeginWrite();
            case ZIP_SOURCE_WRITE: return Write(data, length);
            case ZIP_SOURCE_SEEK_WRITE: {
                const zip_int64_t to = Zip().zip_source_seek_compute_offset(position, end, data, length, &error);
                if (to < 0) return -1;
                position = zip_uint64_t(to);
                return 0;
            }
            case ZIP_SOURCE_TELL_WRITE: return zip_int64_t(position);
            case ZIP_SOURCE_COMMIT_WRITE: return CommitWrite();
            case ZIP_SOURCE_ROLLBACK_WRITE: RollbackWrite(); return 0;
            // Answers success without touching any file.
            case ZIP_SOURCE_REMOVE: return 0;
            case ZIP_SOURCE_ERROR: return Zip().zip_error_to_data(&error, data, length);
            case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_WRITABLE;
            default: return Unsupported();
        }
    }
};

// FREE is handled here for every source type; a TargetSource is rolled back first, so an abandoned
// write leaves no temporary file behind.
template <typename Source>
zip_int64_t Callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<Source*>(userdata);
    if (command == ZIP_SOURCE_FREE) {
        if constexpr (std::is_same_v<Source, TargetSource>) source->RollbackWrite();
        delete source;
        return 0;
    }
    return source->Command(data, length, command);
}

template <typename Source>
zip_source_t* Wrap(Source* source, zip_error_t* error) {
    zip_source_t* zipSource = Zip().zip_source_function_create(Callback<Source>, source, error);
    // When libzip cannot make the source, it is deleted here, so the caller never owns the object.
    if (!zipSource) delete source;
    return zipSource;
}

}  // namespace

// The archive file is opened now and its size taken from its status; that size then holds for the
// source's whole life.
zip_source* NewZipFileReader(const QString& path, QString* failure, zip_error* error) {
    auto* source = new FileReader;
    source->name = path.section(u'/', -1);
    source->failure = failure;
    fs::Status status;
    fs::Error e = fs::File::open(NativePath(path), fs::OpenMode::Read, source->file);
    if (!e) e = source->file.status(status);
    if (e) {
        // failure is dereferenced here without a check, so callers of this function must pass a
        // string.
        if (failure->isEmpty()) *failure = Reason(e);
        delete source;
        return nullptr;
    }
    source->size = status.size;
    return Wrap(source, error);
}

// Nothing is opened until libzip sends OPEN; a failure then reaches failure through Failed.
zip_source* NewZipEntrySource(const ZipEntryFile& file, QString* failure, zip_error* error) {
    auto* source = new EntrySource;
    source->spec = file;
    source->failure = failure;
    return Wrap(source, error);
}

// The temporary file is made only when libzip sends BEGIN_WRITE, which happens when the archive is
// closed.
zip_source* NewZipTarget(const QString& target, QString* failure, zip_error* error) {
    auto* source = new TargetSource;
    source->target = target;
    source->failure = failure;
    return Wrap(source, error);
}
