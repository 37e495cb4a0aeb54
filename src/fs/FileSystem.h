#pragma once

// The program's one way to the file system: every open, read, write, sync, lock, status,
// rename, removal, truncation, folder listing and folder sync of the program goes through
// here. Three things follow from that:
// - every result is checked in one place: a short read or write is continued, a write that
//   makes no progress is an error, EINTR is retried, a failed close, unlock or folder sync
//   is reported;
// - the platform's calls live in one source file per platform (NativePosix.cpp,
//   NativeWin32.cpp), behind Native.h;
// - tests can hand the layer a FaultPlan (FaultPlan.h) and fail any call of their choosing,
//   which is how every write path of the program is proved to survive a failing disk.
//
// Paths are UTF-8. Errors come back as values, never as exceptions: the layers above decide
// what a failure means and how to word it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace fs {

using Path = std::string;

// The kinds of call, as fault plans count them and messages name them.
enum class Op : uint8_t {
    Open,
    Close,
    Read,
    Write,
    Sync,
    Truncate,
    Lock,
    Unlock,
    Status,
    Rename,
    Remove,
    MakeFolder,
    RemoveFolder,
    List,
    SyncFolder,
};
constexpr int kOpCount = int(Op::SyncFolder) + 1;
const char* OpName(Op op);

// The outcome of a call: empty when it succeeded.
struct Error {
    Op op = Op::Open;
    std::error_code code;

    explicit operator bool() const { return bool(code); }
    bool is(std::errc e) const { return code == e; }
    bool missing() const { return is(std::errc::no_such_file_or_directory); }
    // The system's own text for the failure ("No space left on device").
    std::string reason() const { return code.message(); }
};

enum class OpenMode {
    Read,
    ReadWrite,
    CreateNew,  // fails with file_exists when the name is taken
    Replace,    // created, or emptied when it exists
};

enum class LockKind { Shared, Exclusive };

enum class EntryKind { Missing, File, Folder, Link, Other };

// What a status call tells. Two statuses of one file compare equal only when nobody changed
// it in between (as far as the file system's clock can tell).
struct Status {
    EntryKind kind = EntryKind::Missing;
    uint64_t size = 0;
    uint64_t device = 0, inode = 0;  // the file's identity: a replaced file gets another
    int64_t modifiedNs = 0, changedNs = 0;
    bool readOnly = false;  // the owner may not write it (a write may still be refused)

    bool sameFile(const Status& o) const { return device == o.device && inode == o.inode; }
    bool operator==(const Status&) const = default;
};

// An open file. Closing through the destructor ignores the result; close() reports it.
class File {
  public:
    File() = default;
    ~File();
    File(File&& o) noexcept;
    File& operator=(File&& o) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    static Error open(const Path& path, OpenMode mode, File& out);

    bool isOpen() const { return handle_ != kClosed; }

    // Reads size bytes at offset; got is less only at the end of the file.
    Error readAt(void* buffer, size_t size, uint64_t offset, size_t& got);
    // Writes all size bytes at offset, continuing short writes. A write that makes no
    // progress is reported as a full disk; on failure the bytes written so far stay.
    Error writeAt(const void* data, size_t size, uint64_t offset);
    // The file's data on the disk (fdatasync; FlushFileBuffers on Windows).
    Error syncData();
    Error truncate(uint64_t size);
    Error status(Status& out);
    // Without waiting: taken is false when another holder keeps it from us. Locks belong to
    // this open file, so two File objects of one file exclude each other in one process too.
    Error tryLock(LockKind kind, bool& taken);
    Error unlock();
    // Closes the file whatever happens and reports a failure.
    Error close();

  private:
    static constexpr intptr_t kClosed = -1;
    intptr_t handle_ = kClosed;
};

// --- paths and folders -----------------------------------------------------------------------

// A missing path is reported as an Error with missing() true, and out.kind Missing.
Error statusOf(const Path& path, Status& out);
// The absolute path without links, "." or "..".
Error canonicalPath(const Path& path, Path& out);
// Renames over an existing target in one step (never a moment without either).
Error rename(const Path& from, const Path& to);
Error remove(const Path& path);
Error makeFolder(const Path& path);
Error removeFolder(const Path& path);  // an empty folder

struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::Other;  // of the entry itself: a link is Link
};
// The entries of a folder, "." and ".." left out, in no particular order.
Error listFolder(const Path& path, std::vector<FolderEntry>& out);
// Makes the names in a folder (files created, renamed or removed in it) durable.
Error syncFolder(const Path& path);

// Built on the calls above.
Error makeFolders(const Path& path);  // every missing folder of the path
Error removeTree(const Path& path);   // a folder and everything in it; links are not followed
// The parent folder of a path ("." for a bare name) and a path joined with a name.
Path parentOf(const Path& path);
Path join(const Path& folder, const std::string& name);
std::string nameOf(const Path& path);

}  // namespace fs
