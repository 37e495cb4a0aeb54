#pragma once

// libzip sources that read and write through the file layer, so that packages and archives
// see the same checked calls (and the same injected failures) as the tables.

#include <QString>
#include <QtGlobal>

#include <functional>

struct zip_source;
struct zip_error;

// A seekable source over a whole file, for reading an archive (zip_open_from_source). Null,
// with *failure set, when the file cannot be opened; a later read failure sets *failure too
// (when it is empty).
zip_source* NewZipFileReader(const QString& path, QString* failure, zip_error* error);

// A source over one file to be stored in an archive. It opens and reads the file only while
// the archive is being written (in zip_close); a file that cannot be read, or that ended
// before `size` bytes, fails the archive and names itself in *failure (when that is empty).
// onRead is told of every piece read (for progress), onDone when the file is finished.
struct ZipEntryFile {
    QString path;
    QString name;  // for messages
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    std::function<void(qint64)> onRead;
    std::function<void()> onDone;
};
zip_source* NewZipEntrySource(const ZipEntryFile& file, QString* failure, zip_error* error);

// A writable source for a new archive at `target`: libzip writes into a temporary file beside
// it, which is synced, renamed over the target and made durable (folder sync) only when the
// archive is complete; on any failure the temporary file goes and an old target stays.
zip_source* NewZipTarget(const QString& target, QString* failure, zip_error* error);
