/*
 * Builds a zip of a kind folder, or hands a server address to the server writer. The folder is
 * listed and every file examined first, so the progress totals are known and a file that cannot be
 * examined fails the archive before anything is written. Then the manifest and each file are added
 * as sources. libzip reads the sources only inside zip_close; there each file's reads feed the
 * shared ArchiveState, and a source's failure text is kept there so the error can name the file.
 */
#include "DataArchive.h"

#include "ServerPackages.h"
#include "store/pg/ServerAddress.h"

#include "KindFileName.h"
#include <QDir>
#include <QFileInfo>

#include "ZipLibrary.h"

#include <algorithm>

#include "Manifest.h"
#include "ZipSources.h"
#include "fs/FileSystem.h"
#include "proc/NativePath.h"

namespace {

constexpr zip_uint32_t kCompressionLevel = 6;
// Progress is reported at most once per 1 MiB read, except when a report is forced.
constexpr qint64 kProgressStep = 1 << 20;

// What the sources of one archive share: the progress so far and the first failure, which
// names the file (libzip's own message would not).
struct ArchiveState {
    ArchiveProgress progress;
    qint64 reported = 0;
    const ArchiveProgressCallback* callback = nullptr;
    QString failure;

    // callback must be set before the first call; an empty callback turns every report into a
    // no-op.
    void Report(bool force) {
        if (!*callback) return;
        if (!force && progress.bytesDone - reported < kProgressStep) return;
        reported = progress.bytesDone;
        (*callback)(progress);
    }
};

struct ListedFile {
    QString path, name;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
};

// Adds one entry deflated at our level; takes the source, also on failure.
bool AddEntry(zip_t* archive, const QString& name, zip_source_t* source) {
    // On success the archive owns source; on failure it is freed here, so the caller never frees
    // it.
    if (!source) return false;
    const zip_int64_t index = Zip().zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        Zip().zip_source_free(source);
        return false;
    }
    return Zip().zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kCompressionLevel) == 0;
}

zip_source_t* NewFileSource(const ListedFile& file, ArchiveState& state) {
    ZipEntryFile spec;
    spec.path = file.path;
    spec.name = file.name;
    spec.size = file.size;
    spec.modifiedSeconds = file.modifiedSeconds;
    // Both callbacks capture state by reference, so state must live until zip_close returns or the
    // archive is discarded.
    spec.onRead = [&state](qint64 n) {
        state.progress.bytesDone += n;
        state.Report(false);
    };
    spec.onDone = [&state] {
        ++state.progress.filesDone;
        state.Report(true);
    };
    return NewZipEntrySource(spec, &state.failure, nullptr);
}

ArchiveOutcome Failure(const QString& why) {
    ArchiveOutcome outcome;
    outcome.error = QStringLiteral("Не удалось записать архив данных: %1").arg(why);
    return outcome;
}

QString ZipErrorText(zip_error_t* error) {
    return QString::fromLocal8Bit(Zip().zip_error_strerror(error));
}

// The files of the archive with their sizes and times, as they are now; a file that cannot be
// examined fails the archive.
std::optional<QList<ListedFile>> ListFiles(const QString& kindFolder, const QString& target, QString& why) {
    QList<ListedFile> files;
    const std::optional<QStringList> paths = DataArchiveFiles(kindFolder, target, &why);
    if (!paths) return std::nullopt;
    for (const QString& path : *paths) {
        fs::Status status;
        if (fs::Error e = fs::statusOf(NativePath(path), status)) {
            why = QStringLiteral("«%1»: %2").arg(QFileInfo(path).fileName(), QString::fromLocal8Bit(e.reason().c_str()));
            return std::nullopt;
        }
        // Whole seconds, truncated: 2'500'000'000 ns gives 2.
        files << ListedFile{path, QFileInfo(path).fileName(), qint64(status.size), status.modifiedNs / 1'000'000'000};
    }
    return files;
}

}  // namespace

std::optional<QStringList> DataArchiveFiles(const QString& kindFolder, const QString& exclude, QString* error) {
    // Paths are compared as absolute paths, so a relative target still matches; an empty exclude
    // matches no file.
    const QString excluded = exclude.isEmpty() ? QString() : QFileInfo(exclude).absoluteFilePath();
    std::vector<fs::FolderEntry> entries;
    if (fs::Error e = fs::listFolder(NativePath(kindFolder), entries)) {
        if (error) *error = QStringLiteral("папка «%1» не читается: %2").arg(kindFolder, QString::fromLocal8Bit(e.reason().c_str()));
        return std::nullopt;
    }
    QStringList names;
    // Plain files only: dot files, links, sub-folders, sockets, pipes and devices stay out.
    for (const fs::FolderEntry& entry : entries) {
        const QString name = FromNativePath(entry.name);
        if (entry.kind != fs::EntryKind::File || name.startsWith(u'.') || name == u"protocol.desc") continue;
        names << name;
    }
    // Sorting the names gives the same entry order on every run over the same folder.
    names.sort();
    QStringList files;
    for (const QString& name : names) {
        const QString path = kindFolder + u'/' + name;
        if (QFileInfo(path).absoluteFilePath() != excluded) files << path;
    }
    return files;
}

ArchiveOutcome WriteDataArchive(const QString& kindFolder, const protocolDescription& kind,
                                const QString& target, const ArchiveProgressCallback& progress) {
    // A server address is not a local folder, so the server writer handles it.
    if (IsServerAddress(kindFolder)) return WriteServerDataArchive(kindFolder, kind, target, progress);
    QString bad;
    const std::optional<QByteArray> manifest = DataArchiveManifest(kind, &bad);
    // The manifest is built before the target is touched, so a name that cp1251 lacks leaves any
    // existing target as it was.
    if (!manifest)
        return Failure(QStringLiteral("название вида протокола содержит символ «%1», которого нет в кодировке Windows-1251").arg(bad));
    fs::Status folder;
    // Both a failing statusOf and a path that is not a folder end here.
    if (fs::statusOf(NativePath(kindFolder), folder) || folder.kind != fs::EntryKind::Folder)
        return Failure(QStringLiteral("нет папки «%1»").arg(kindFolder));

    ArchiveState state;
    state.callback = &progress;
    QString why;
    const std::optional<QList<ListedFile>> files = ListFiles(kindFolder, target, why);
    if (!files) return Failure(why);
    for (const ListedFile& f : *files) state.progress.bytesTotal += f.size;
    state.progress.filesTotal = static_cast<int>(files->size());

    // The target source writes a temporary file beside the target in zip_close and renames
    // it over the target only when it is complete and on the disk.
    zip_error_t error;
    Zip().zip_error_init(&error);
    zip_source_t* targetSource = NewZipTarget(target, &state.failure, &error);
    // If this fails, targetSource still belongs to the caller, so it is freed below.
    zip_t* archive = targetSource ? Zip().zip_open_from_source(targetSource, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
    if (!archive) {
        if (targetSource) Zip().zip_source_free(targetSource);
        why = ZipErrorText(&error);
        Zip().zip_error_fini(&error);
        return Failure(why);
    }
    Zip().zip_error_fini(&error);
    // zip_source_buffer gets no ownership (freep 0), so manifest's bytes must stay alive until
    // zip_close; as a local of this function they do.
    bool added = AddEntry(archive, QStringLiteral("protocol.desc"),
                          Zip().zip_source_buffer(archive, manifest->constData(), manifest->size(), 0));
    // Adding stops at the first failure, and the remaining files are never handed to libzip.
    for (qsizetype i = 0; added && i < files->size(); ++i)
        added = AddEntry(archive, files->at(i).name, NewFileSource(files->at(i), state));
    // This forced report shows the totals with nothing done yet, because the reading happens
    // inside zip_close.
    state.Report(true);
    if (!added || Zip().zip_close(archive) != 0) {
        // A source's failure text names the file, so it takes priority over libzip's own message.
        why = state.failure.isEmpty() ? QString::fromLocal8Bit(Zip().zip_strerror(archive)) : state.failure;
        Zip().zip_discard(archive);
        return Failure(why);
    }
    ArchiveOutcome outcome;
    outcome.ok = true;
    outcome.files = state.progress.filesTotal;
    outcome.bytes = state.progress.bytesTotal;
    return outcome;
}

QString ArchiveFileName(const QString& kindName) {
    return KindFileName(kindName, QStringLiteral("архив"), QStringLiteral("zip"));
}
