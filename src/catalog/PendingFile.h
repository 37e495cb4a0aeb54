#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "fs/FileSystem.h"

// A file written under a temporary name beside its target and renamed over the target only by
// Commit, so that an unfinished or failed file never takes the target's name: destroying a
// pending file that was not committed removes what was written. Errors come back as the
// reason for the user (empty when the call succeeded).
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    QString Open(const QString& target);
    // Buffered: the bytes reach the file in large writes.
    QString Append(QByteArrayView bytes);
    // The data on the disk, then the rename and the folder's sync.
    QString Commit();
    // Drops the temporary file now (also done by the destructor).
    void Discard();

    // Where the bytes go until Commit, for writers that make the file themselves.
    const QString& TemporaryPath() const { return temporary_; }
    // Commit for a temporary file another writer made and closed.
    QString CommitWritten();

private:
    QString Flush();
    QString Reason(const QString& what, const fs::Error& e) const;

    QString target_;
    QString temporary_;
    fs::File file_;
    QByteArray buffer_;
    quint64 written_ = 0;
};
