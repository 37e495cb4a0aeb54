/*
 * Opens a zip package through libzip, checks every entry before anything is extracted, reads its
 * protocol.desc manifest and extracts the rest into a kind folder. Open checks the entry count and
 * each entry's name, encryption, compression method and size against the limits, and keeps the
 * entries it accepts. ReadManifest and ExtractAll work only on that list, so Open must succeed
 * first. The first failure message is the one kept in error_. DiskFail also sets diskFailure_ when
 * its message is that first one. Read errors from the file source are kept in readFailure_ and
 * reported instead of libzip's own text.
 */
#include "PackageZip.h"

#include <QStringDecoder>
#include <QStringList>

#include "ZipLibrary.h"

#include <set>

#include "ZipSources.h"
#include "fs/FileSystem.h"
#include "proc/NativePath.h"

namespace {

const QByteArray kManifestName = QByteArrayLiteral("protocol.desc");

// Names flagged UTF-8 (and plain ASCII) decode as UTF-8; the others come from DOS-era tools,
// which wrote names in the OEM code page, cp866 on Russian systems.
QString DecodeEntryName(const QByteArray& raw) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Strict UTF-8 is tried first whatever the entry's flag says; any decoding error sends the
    // whole name to cp866.
    QString name = utf8.decode(raw);
    if (!utf8.hasError()) return name;
    QStringDecoder oem("IBM866");
    return oem.decode(raw);
}

QString Damaged(const QString& path, const QString& why) {
    if (why.isEmpty()) return QStringLiteral("«%1» поврежден").arg(path);
    return QStringLiteral("«%1» поврежден: %2").arg(path, why);
}

QString ZipErrorText(int code) {
    zip_error_t error;
    Zip().zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(Zip().zip_error_strerror(&error));
    Zip().zip_error_fini(&error);
    return text;
}

QString Reason(const fs::Error& e) {
    return QString::fromLocal8Bit(e.reason().c_str());
}

}  // namespace

std::optional<QString> KindRelativePath(QStringView entryName) {
    // Refuses empty and absolute names, backslashes, colons and control characters. Empty and "."
    // parts are dropped and ".." refuses the name: "a/./b//c" gives "a/b/c", "x/../y" gives
    // nothing, and "./" gives an empty path.
    if (entryName.isEmpty()) return std::nullopt;
    if (entryName.startsWith(u'/')) return std::nullopt;
    for (QChar c : entryName) {
        if (c == u'\\' || c == u':' || c.unicode() < 32 || c.unicode() == 127) return std::nullopt;
    }
    QStringList parts;
    for (QStringView part : entryName.split(u'/')) {
        if (part.isEmpty() || part == u".") continue;
        if (part == u"..") return std::nullopt;
        parts << part.toString();
    }
    return parts.join(u'/');
}

PackageZip::~PackageZip() {
    if (archive_) Zip().zip_discard(archive_);
}

bool PackageZip::Fail(const QString& error) {
    // Only the first error is kept, so later failures cannot hide the cause.
    if (error_.isEmpty()) error_ = error;
    return false;
}

bool PackageZip::DiskFail(const QString& error) {
    // diskFailure_ is set only when this is the first error, so the flag describes the message
    // that is kept.
    if (error_.isEmpty()) diskFailure_ = true;
    return Fail(error);
}

bool PackageZip::Open(const QString& path) {
    zip_error_t error;
    Zip().zip_error_init(&error);
    zip_source_t* source = NewZipFileReader(path, &readFailure_, &error);
    if (source) {
        archive_ = Zip().zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        // When the open fails, no archive took the source, so it is freed here.
        if (!archive_) Zip().zip_source_free(source);
    }
    // The code is read before fini releases the error.
    const int code = Zip().zip_error_code_zip(&error);
    Zip().zip_error_fini(&error);
    if (!archive_) {
        // The file's own failure (unreadable, a read error) says more than libzip's code.
        if (!readFailure_.isEmpty()) return Fail(QStringLiteral("архив не читается: %1").arg(readFailure_));
        return Fail(QStringLiteral("архив не читается: %1").arg(ZipErrorText(code)));
    }
    const zip_int64_t count = Zip().zip_get_num_entries(archive_, 0);
    // A negative count is libzip's error result.
    if (count < 0 || count > MaxEntries)
        return Fail(QStringLiteral("в архиве больше %1 элементов").arg(MaxEntries));
    quint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        if (!CheckEntry(static_cast<quint64>(i), total)) return false;
    }
    return true;
}

bool PackageZip::CheckEntry(quint64 index, quint64& total) {
    zip_stat_t stat;
    // The raw bytes are taken so that decoding is done here, and so rawName can be compared byte
    // for byte with the manifest's name.
    const char* raw = Zip().zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
    if (!raw || Zip().zip_stat_index(archive_, index, ZIP_FL_ENC_RAW, &stat) != 0)
        return Fail(QStringLiteral("элемент %1 архива не читается").arg(index));
    Entry entry;
    entry.index = index;
    entry.rawName = QByteArray(raw);
    const QString name = DecodeEntryName(entry.rawName);
    const std::optional<QString> relative = KindRelativePath(name);
    if (!relative) return Fail(QStringLiteral("недопустимое имя элемента «%1» (вне папки протокола или не имя файла)").arg(name));
    entry.path = *relative;
    // A trailing slash marks a folder entry; KindRelativePath has already dropped that slash from
    // path.
    entry.folder = name.endsWith(u'/');
    const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    // Without these fields the checks below cannot be made.
    if ((stat.valid & needed) != needed) return Fail(QStringLiteral("элемент «%1» поврежден").arg(name));
    if (stat.encryption_method != ZIP_EM_NONE)
        return Fail(QStringLiteral("элемент «%1» зашифрован").arg(name));
    if (!Zip().zip_compression_method_supported(stat.comp_method, 0))
        return Fail(QStringLiteral("элемент «%1» сжат неизвестным методом").arg(name));
    entry.size = stat.size;
    total += stat.size;  // each size is below 2^64 and there are at most 10,000 of them
    // Both the entry's own size and the running total are checked, so the package fails at the
    // entry that crosses the limit.
    if (stat.size > MaxTotalSize || total > MaxTotalSize)
        return Fail(QStringLiteral("распакованное содержимое больше 2 ГиБ"));
    entries_.push_back(std::move(entry));
    return true;
}

std::optional<QByteArray> PackageZip::ReadManifest() {
    for (const Entry& entry : entries_) {
        // Only a top-level entry whose raw name is exactly protocol.desc counts, and the first one
        // found is used.
        if (entry.rawName != kManifestName) continue;
        if (entry.size > MaxManifestSize) {
            Fail(QStringLiteral("«protocol.desc» больше 1 МиБ"));
            return std::nullopt;
        }
        return ReadEntry(entry);
    }
    Fail(QStringLiteral("в архиве нет «protocol.desc»"));
    return std::nullopt;
}

std::optional<QByteArray> PackageZip::ReadEntry(const Entry& entry) {
    zip_file_t* file = Zip().zip_fopen_index(archive_, entry.index, 0);
    if (!file) {
        Fail(QStringLiteral("«%1» не читается: %2").arg(entry.path, QString::fromLocal8Bit(Zip().zip_strerror(archive_))));
        return std::nullopt;
    }
    // One byte more than declared, so that an entry longer than its directory size shows.
    QByteArray bytes(static_cast<qsizetype>(entry.size) + 1, Qt::Uninitialized);
    qsizetype done = 0;
    zip_int64_t got = 0;
    // Reads until the buffer is full or the stream ends; got keeps the last result, negative on a
    // read error.
    while (done < bytes.size() && (got = Zip().zip_fread(file, bytes.data() + done, bytes.size() - done)) > 0)
        done += got;
    const QString fileError = got >= 0 ? QString() : !readFailure_.isEmpty() ? readFailure_ : QString::fromLocal8Bit(Zip().zip_file_strerror(file));
    Zip().zip_fclose(file);
    // A short stream and one that reaches the extra byte both count as damage; e.g. declared 100,
    // read 101 fails.
    if (got < 0 || done != static_cast<qsizetype>(entry.size)) {
        Fail(Damaged(entry.path, fileError));
        return std::nullopt;
    }
    bytes.truncate(done);
    return bytes;
}

bool PackageZip::ExtractAll(const QString& folder) {
    // Every folder that gains a name is synced at the end, so the names survive a power
    // loss as well as the bytes behind them.
    std::set<QString> touched{folder};
    for (const Entry& entry : entries_) {
        // The manifest, and entries whose path came out empty, are not extracted.
        if (entry.rawName == kManifestName || entry.path.isEmpty()) continue;
        const QString target = folder + u'/' + entry.path;
        const QString parent = entry.folder ? target : target.section(u'/', 0, -2);
        touched.insert(parent);
        // Adds each ancestor up to the target folder; for folder/a/b/c.txt it adds folder/a and
        // folder, after folder/a/b above.
        for (QString f = parent; f.size() > folder.size(); f = f.section(u'/', 0, -2))
            touched.insert(f.section(u'/', 0, -2));
        if (fs::Error e = fs::makeFolders(NativePath(parent)))
            return DiskFail(QStringLiteral("не удалось создать папку «%1»: %2").arg(entry.path, Reason(e)));
        if (!entry.folder && !ExtractFile(entry, target)) return false;
    }
    for (const QString& f : touched) {
        if (fs::Error e = fs::syncFolder(NativePath(f)))
            return DiskFail(QStringLiteral("не удалось записать папку «%1»: %2").arg(f.section(u'/', -1), Reason(e)));
    }
    return true;
}

bool PackageZip::ExtractFile(const Entry& entry, const QString& target) {
    fs::File out;
    if (fs::Error e = fs::File::open(NativePath(target), fs::OpenMode::Replace, out))
        return DiskFail(QStringLiteral("не удалось записать «%1»: %2").arg(entry.path, Reason(e)));
    zip_file_t* file = Zip().zip_fopen_index(archive_, entry.index, 0);
    // An entry that cannot be opened is a package fault, so Fail rather than DiskFail.
    if (!file) return Fail(QStringLiteral("«%1» не читается: %2").arg(entry.path, QString::fromLocal8Bit(Zip().zip_strerror(archive_))));
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    quint64 done = 0;
    zip_int64_t got = 0;
    fs::Error written;
    // The loop goes on while done <= size, so a stream longer than declared gets one read past its
    // size and then stops.
    while (!written && done <= entry.size && (got = Zip().zip_fread(file, buffer.data(), buffer.size())) > 0) {
        // Each chunk is written at its stream offset, starting from 0.
        written = out.writeAt(buffer.constData(), size_t(got), done);
        done += static_cast<quint64>(got);
    }
    const QString fileError = got >= 0 ? QString() : !readFailure_.isEmpty() ? readFailure_ : QString::fromLocal8Bit(Zip().zip_file_strerror(file));
    Zip().zip_fclose(file);
    // A write error is reported first, as a disk failure, before any read error is looked at.
    if (written) return DiskFail(QStringLiteral("не удалось записать «%1»: %2").arg(entry.path, Reason(written)));
    // A stream longer than its declared size is cut off here rather than filling the disk.
    if (got < 0 || done != entry.size) return Fail(Damaged(entry.path, fileError));
    // Only a file that is on the disk counts as installed: a failed sync or close (a full
    // disk, a file-size limit) fails the installation.
    if (fs::Error e = out.syncData())
        return DiskFail(QStringLiteral("не удалось записать «%1»: %2").arg(entry.path, Reason(e)));
    if (fs::Error e = out.close())
        return DiskFail(QStringLiteral("не удалось записать «%1»: %2").arg(entry.path, Reason(e)));
    return true;
}
