// The file layer's calls on POSIX systems.
#include "fs/Native.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace fs::native {

namespace {

// This reads errno, so it must be called directly after the failing call, before anything else can
// overwrite errno.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

EntryKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::File;
    if (S_ISDIR(mode)) return EntryKind::Folder;
    if (S_ISLNK(mode)) return EntryKind::Link;
    return EntryKind::Other;
}

// The seconds and nanoseconds are combined into one count. For example, tv_sec 2 and tv_nsec 5
// give 2000000005. readOnly looks only at the owner's write bit.
void fill(const struct stat& st, Status& out) {
    out.kind = kindOf(st.st_mode);
    out.size = uint64_t(st.st_size);
    out.device = uint64_t(st.st_dev);
    out.inode = uint64_t(st.st_ino);
    out.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    out.changedNs = int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    out.readOnly = (st.st_mode & S_IWUSR) == 0;
}

}  // namespace

std::error_code open(const Path& path, OpenMode mode, Handle& out) {
    // O_CLOEXEC keeps the descriptor from being inherited by programs started with exec.
    int flags = O_CLOEXEC;
    switch (mode) {
        case OpenMode::Read: flags |= O_RDONLY; break;
        case OpenMode::ReadWrite: flags |= O_RDWR; break;
        // With O_EXCL, CreateNew fails with EEXIST when the name already exists. Replace empties
        // an existing file but keeps it the same file. Mode 0644, reduced by the umask, applies
        // only when a file is created.
        case OpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
        case OpenMode::Replace: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return lastError();
    out = fd;
    return {};
}

std::error_code close(Handle h) {
    // POSIX leaves the descriptor closed even when close reports an error, so it is never
    // retried (a retry could close a descriptor another thread just got).
    return ::close(int(h)) == 0 ? std::error_code() : lastError();
}

std::error_code readAt(Handle h, void* buffer, size_t size, uint64_t offset, size_t& done) {
    // pread reads at the given offset and leaves the descriptor's file position untouched, so
    // reads at different offsets on one handle do not move each other's position.
    const ssize_t n = ::pread(int(h), buffer, size, off_t(offset));
    if (n < 0) return lastError();
    done = size_t(n);
    return {};
}

std::error_code writeAt(Handle h, const void* data, size_t size, uint64_t offset, size_t& done) {
    const ssize_t n = ::pwrite(int(h), data, size, off_t(offset));
    if (n < 0) return lastError();
    done = size_t(n);
    return {};
}

std::error_code syncData(Handle h) {
    // fdatasync flushes the data and only the metadata needed to read it back, such as the size.
    return ::fdatasync(int(h)) == 0 ? std::error_code() : lastError();
}

std::error_code truncate(Handle h, uint64_t size) {
    return ::ftruncate(int(h), off_t(size)) == 0 ? std::error_code() : lastError();
}

std::error_code status(Handle h, Status& out) {
    struct stat st;
    if (::fstat(int(h), &st) != 0) return lastError();
    fill(st, out);
    return {};
}

std::error_code tryLock(Handle h, LockKind kind, bool& taken) {
    // flock locks belong to the open file description: unlike fcntl locks they are not
    // dropped when some other descriptor of the same file is closed in this process.
    const int op = (kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (::flock(int(h), op) == 0) {
        taken = true;
        return {};
    }
    // EWOULDBLOCK means another holder has the lock. That is reported as taken false with no
    // error; any other failure is returned.
    if (errno == EWOULDBLOCK) {
        taken = false;
        return {};
    }
    return lastError();
}

std::error_code unlock(Handle h) {
    return ::flock(int(h), LOCK_UN) == 0 ? std::error_code() : lastError();
}

std::error_code statusOf(const Path& path, Status& out) {
    struct stat st;
    // lstat comes first so that a dangling link still yields a status, of kind Link. If stat on
    // the target fails, out keeps the link's own data.
    if (::lstat(path.c_str(), &st) != 0) return lastError();
    fill(st, out);
    if (out.kind == EntryKind::Link && ::stat(path.c_str(), &st) == 0) {
        // A link to a file or folder answers for what it points at; only a dangling one
        // stays a link.
        fill(st, out);
    }
    return {};
}

std::error_code canonicalPath(const Path& path, Path& out) {
    // With a null buffer, realpath allocates the result with malloc, which is why it is released
    // with free.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return lastError();
    out = resolved;
    ::free(resolved);
    return {};
}

std::error_code rename(const Path& from, const Path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : lastError();
}

std::error_code remove(const Path& path) {
    // unlink does not remove folders; removeFolder handles those, and rmdir only removes an empty
    // folder.
    return ::unlink(path.c_str()) == 0 ? std::error_code() : lastError();
}

std::error_code makeFolder(const Path& path) {
    return ::mkdir(path.c_str(), 0755) == 0 ? std::error_code() : lastError();
}

std::error_code removeFolder(const Path& path) {
    return ::rmdir(path.c_str()) == 0 ? std::error_code() : lastError();
}

std::error_code listFolder(const Path& path, std::vector<FolderEntry>& out) {
    out.clear();
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return lastError();
    std::error_code result;
    for (;;) {
        // readdir returns null both at the end of the folder and on an error. Only errno, cleared
        // beforehand, tells the two apart.
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            if (errno != 0) result = lastError();
            break;
        }
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry entry;
        entry.name = name;
        struct stat st;
        // d_type is not filled on every file system; lstat is the answer then.
        if (e->d_type != DT_UNKNOWN) {
            entry.kind = e->d_type == DT_REG   ? EntryKind::File
                         : e->d_type == DT_DIR ? EntryKind::Folder
                         : e->d_type == DT_LNK ? EntryKind::Link
                                               : EntryKind::Other;
        } else if (::fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.kind = kindOf(st.st_mode);
        }
        out.push_back(std::move(entry));
    }
    // The first error is the one reported; a closedir failure only counts when listing succeeded.
    if (::closedir(dir) != 0 && !result) result = lastError();
    return result;
}

std::error_code syncFolder(const Path& path) {
    // fsync on the folder itself is what makes name changes inside it, such as renames and
    // creations, reach the disk.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lastError();
    std::error_code result;
    if (::fsync(fd) != 0) result = lastError();
    if (::close(fd) != 0 && !result) result = lastError();
    return result;
}

}  // namespace fs::native
