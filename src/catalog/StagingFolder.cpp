#include "catalog/StagingFolder.h"

#include "catalog/Kinds.h"
#include "proc/NativePath.h"
#include "proc/RandomHexName.h"
#include "store/TFolderDB.h"

QString FileErrorReason(const fs::Error& e) { return QString::fromLocal8Bit(e.reason().c_str()); }

StagingFolder::~StagingFolder() {
    if (path_.isEmpty() || completed_) return;
    ReleaseFolderSession(path_);
    (void)marker_.close();
    (void)fs::removeTree(NativePath(path_));
    (void)fs::syncFolder(NativePath(db_));
}

std::optional<QString> StagingFolder::Claim(const QString& dataRoot) {
    LockedCatalogue catalogue(dataRoot, kCatalogueWaitMs);
    for (int draw = 0; draw < kMaxNameDraws; ++draw) {
        const QString path = db_ + QStringLiteral("/install-") + RandomHexName(8) + QStringLiteral(".tmp");
        const fs::Error made = fs::makeFolder(NativePath(path));
        if (made && made.is(std::errc::file_exists)) continue;
        if (made) return QStringLiteral("не удалось создать папку «%1»: %2").arg(path, FileErrorReason(made));
        path_ = path;
        bool taken = false;
        fs::Error e = fs::File::open(NativePath(path + u'/' + kInstallMarker), fs::OpenMode::CreateNew, marker_);
        if (!e) e = marker_.tryLock(fs::LockKind::Exclusive, taken);
        if (e) return QStringLiteral("не удалось создать папку «%1»: %2").arg(path, FileErrorReason(e));
        if (!taken) return QStringLiteral("папка «%1» занята").arg(path);
        return std::nullopt;
    }
    return QStringLiteral("не найдено свободное имя папки за %1 попыток").arg(kMaxNameDraws);
}

std::optional<QString> StagingFolder::Publish(const QString& finalName) {
    const QString target = db_ + u'/' + finalName;
    ReleaseFolderSession(path_);  // its tables are about to move
    // Windows will not rename a folder with a file open in it. The marker needs no lock
    // from here on: the clean-up cannot run while we hold the catalogue, and if we die
    // before the row, the unlocked marker tells it the folder is a leftover.
    (void)marker_.close();
    if (fs::Error e = fs::rename(NativePath(path_), NativePath(target)))
        return QStringLiteral("не удалось переименовать папку «%1»: %2").arg(path_, FileErrorReason(e));
    path_ = target;
    if (fs::Error e = fs::syncFolder(NativePath(db_)))
        return QStringLiteral("не удалось записать папку «%1»: %2").arg(db_, FileErrorReason(e));
    return std::nullopt;
}

void StagingFolder::Complete() {
    completed_ = true;
    (void)fs::remove(NativePath(path_ + u'/' + kInstallMarker));
    (void)marker_.close();
    (void)fs::syncFolder(NativePath(path_));
}
