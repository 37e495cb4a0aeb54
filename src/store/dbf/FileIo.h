#pragma once

// The codec's use of the file layer: its calls with the failure turned into a DbfError that
// names the file, and the journal that lets a failed change be undone byte for byte.

#include "fs/FileSystem.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace dbf::detail {

[[noreturn]] void fail(const QString& message);
// "name: what: the system's reason".
[[noreturn]] void failIo(const QString& name, const QString& what, const fs::Error& e);
QString reasonOf(const fs::Error& e);

fs::Path nativePath(const QString& path);
QString fileNameOf(const QString& path);

// Reads until `size` bytes or the end of the file; returns the bytes read.
size_t readAt(fs::File& file, void* buffer, size_t size, uint64_t offset, const QString& name);
void writeAt(fs::File& file, const void* data, size_t size, uint64_t offset, const QString& name);
void syncData(fs::File& file, const QString& name);
fs::Status statusOf(fs::File& file, const QString& name);
void truncateFile(fs::File& file, uint64_t size, const QString& name);
// false when another holder keeps the lock from us.
bool tryLock(fs::File& file, fs::LockKind kind, const QString& name);
void unlockFile(fs::File& file, const QString& name);

// Whether a failed open for writing means the file or its medium is read-only, so that
// reading it is still possible.
bool writingRefused(const fs::Error& e);

// A file in `directory` whose name equals fileName ignoring letter case, preferring an exact
// match; empty when there is none.
QString findIgnoringCase(const QString& directory, const QString& fileName);
// Makes the names of a folder durable; throws naming `name` (the file created or removed).
void syncFolderOf(const QString& path, const QString& name);

// The bytes a change overwrote and the size the file had, so that a failed change can be
// taken back exactly. Active from begin() to end() or rollback(); inactive, writes simply go
// to the file.
class WriteJournal {
  public:
    void begin(uint64_t size);
    bool active() const { return active_; }
    // `before`, when given, holds the bytes being overwritten (size of them), which saves
    // reading them back.
    void write(fs::File& file, const QString& name, const void* data, size_t size,
               uint64_t offset, const char* before = nullptr);
    void truncate(fs::File& file, const QString& name, uint64_t size);
    // Puts back every byte and the size the file had at begin(), then ends.
    void rollback(fs::File& file, const QString& name);
    void end();
    uint64_t sizeAtBegin() const { return original_; }

  private:
    void keep(fs::File& file, const QString& name, uint64_t offset, size_t size,
              const char* before);

    struct Piece {
        uint64_t offset;
        QByteArray bytes;
    };
    bool active_ = false;
    uint64_t original_ = 0, current_ = 0;
    std::vector<Piece> pieces_;
    std::unordered_map<uint64_t, size_t> kept_;  // offset -> longest piece kept there
};

}  // namespace dbf::detail
