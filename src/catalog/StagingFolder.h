#pragma once

#include "fs/FileSystem.h"

#include <QString>

#include <optional>

// How long an installation or a copy of kinds waits for another one to finish with the
// catalogue.
inline constexpr int kCatalogueWaitMs = 30000;
// How many random folder names are tried before giving up.
inline constexpr int kMaxNameDraws = 1000;

// The folder a new kind is built in. It is made in db/ under a name that says what it is
// ("install-XXXXXXXX.tmp") and holds a marker whose lock this object keeps, so that a start
// of the program meanwhile leaves it alone, while leftovers of a killed installation are
// recognised and removed. Published, it gets its kind's name; unless completed, it is removed
// again, wherever it is.
class StagingFolder {
public:
    explicit StagingFolder(QString db) : db_(std::move(db)) {}
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    ~StagingFolder();

    const QString& Path() const { return path_; }

    // Under the catalogue's lock, so that a clean-up cannot take the folder between its
    // making and its marker's lock. Returns why it could not be made.
    std::optional<QString> Claim(const QString& dataRoot);
    // Gives the folder its kind's name; durable once this returns. Returns why it could not.
    std::optional<QString> Publish(const QString& finalName);
    // The kind's row is written: the folder stays, its marker goes.
    void Complete();

private:
    QString db_, path_;
    fs::File marker_;
    bool completed_ = false;
};

// A file layer error's reason, as messages show it.
QString FileErrorReason(const fs::Error& e);
