// The file layer's calls on Windows, on the wide Win32 API. The layer above was written against
// POSIX, so where Windows differs by default this file makes it behave the POSIX way as far as
// Windows allows: files are shared for reading, writing and deletion (an open file can be
// renamed or removed), locks are advisory and belong to the open file like flock's, and errors
// come back as the generic codes the layers above compare with.
//
// Paths are UTF-8 with '/' or '\' between names; paths this file returns use '/', the separator
// the rest of the program joins and splits paths with (Windows takes both).
#include "fs/Native.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>

namespace fs::native {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Windows locks are mandatory: a locked range refuses reads and writes through every other
// handle. The layer's locks are advisory (the POSIX ones are), so they lock one byte far beyond
// any data a file of this program can hold; it only ever meets other locks of this layer.
constexpr uint64_t kLockOffset = uint64_t(1) << 62;
constexpr DWORD kLockLength = 1;

// One ReadFile or WriteFile moves at most a DWORD; the layer continues the rest.
constexpr size_t kMaxTransfer = size_t(1) << 30;

// Beyond this the plain calls refuse a path (CreateDirectoryW keeps room for an 8.3 name).
constexpr size_t kPlainPathLimit = MAX_PATH - 12;

std::error_code generic(std::errc e) {
    return std::make_error_code(e);
}

// The generic code for a Win32 error, so that e.is(std::errc::file_exists) and e.missing()
// mean the same on every platform.
std::error_code mapped(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_BAD_PATHNAME: return generic(std::errc::no_such_file_or_directory);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return generic(std::errc::file_exists);
        case ERROR_ACCESS_DENIED:
        case ERROR_NETWORK_ACCESS_DENIED:
        case ERROR_CANNOT_MAKE: return generic(std::errc::permission_denied);
        case ERROR_PRIVILEGE_NOT_HELD: return generic(std::errc::operation_not_permitted);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return generic(std::errc::no_space_on_device);
        case ERROR_WRITE_PROTECT: return generic(std::errc::read_only_file_system);
        // Another program holds the file without sharing it, or has locked the range: the
        // same call may succeed later.
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return generic(std::errc::resource_unavailable_try_again);
        case ERROR_BUSY:
        case ERROR_USER_MAPPED_FILE:
        case ERROR_CURRENT_DIRECTORY: return generic(std::errc::device_or_resource_busy);
        case ERROR_DIR_NOT_EMPTY: return generic(std::errc::directory_not_empty);
        case ERROR_DIRECTORY: return generic(std::errc::not_a_directory);
        case ERROR_NOT_SAME_DEVICE: return generic(std::errc::cross_device_link);
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW: return generic(std::errc::filename_too_long);
        case ERROR_TOO_MANY_OPEN_FILES: return generic(std::errc::too_many_files_open);
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_NO_SYSTEM_RESOURCES: return generic(std::errc::not_enough_memory);
        case ERROR_INVALID_HANDLE: return generic(std::errc::bad_file_descriptor);
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME:
        case ERROR_NEGATIVE_SEEK: return generic(std::errc::invalid_argument);
        case ERROR_NO_UNICODE_TRANSLATION: return generic(std::errc::illegal_byte_sequence);
        case ERROR_OPERATION_ABORTED: return generic(std::errc::operation_canceled);
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION: return generic(std::errc::not_supported);
        case ERROR_CANT_RESOLVE_FILENAME: return generic(std::errc::too_many_symbolic_link_levels);
        default: return generic(std::errc::io_error);
    }
}

std::error_code lastError() {
    return mapped(GetLastError());
}

bool notFound(DWORD error) {
    return mapped(error) == std::errc::no_such_file_or_directory;
}

HANDLE handleOf(Handle h) {
    return reinterpret_cast<HANDLE>(h);
}

// Closes a handle this file opened for one call.
struct Owned {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Owned() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

std::error_code widen(const std::string& text, std::wstring& out) {
    out.clear();
    if (text.empty()) return {};
    if (text.size() > size_t(INT_MAX)) return generic(std::errc::filename_too_long);
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()),
                                      nullptr, 0);
    if (n <= 0) return generic(std::errc::illegal_byte_sequence);
    out.resize(size_t(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), out.data(),
                        n);
    return {};
}

// Names NTFS allows but UTF-16 does not (an unpaired surrogate) come out with U+FFFD.
std::string narrow(const wchar_t* text, size_t size) {
    if (size == 0 || size > size_t(INT_MAX)) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, int(size), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, int(size), out.data(), n, nullptr, nullptr);
    return out;
}

bool startsWith(const std::wstring& s, const wchar_t* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// The wide form of a path for the calls. A long path gets the \\?\ form, which lifts the
// MAX_PATH limit but is taken literally: it must be absolute, with '\' only and no "." or
// "..", which GetFullPathNameW makes of it.
std::error_code pathOf(const Path& path, std::wstring& out) {
    if (std::error_code e = widen(path, out)) return e;
    if (out.size() < kPlainPathLimit || startsWith(out, L"\\\\?\\") || startsWith(out, L"\\\\.\\"))
        return {};
    DWORD n = GetFullPathNameW(out.c_str(), 0, nullptr, nullptr);
    if (n == 0) return lastError();
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(out.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (n == 0) return lastError();
    if (n >= full.size()) return generic(std::errc::filename_too_long);
    full.resize(n);
    out = startsWith(full, L"\\\\") ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
    return {};
}

int64_t unixNs(int64_t windowsTicks) {
    // FILETIME counts 100 ns ticks since 1601-01-01.
    constexpr int64_t kTicksTo1970 = 116444736000000000;
    return (windowsTicks - kTicksTo1970) * 100;
}

int64_t ticksOf(const FILETIME& t) {
    return int64_t((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

bool isLink(DWORD attributes, DWORD reparseTag) {
    // Symbolic links and junctions name another file; other reparse points (deduplicated or
    // cloud files) are the files themselves.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(reparseTag);
}

std::error_code statusOfHandle(HANDLE h, Status& out, DWORD& attributes) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return lastError();
    attributes = info.dwFileAttributes;
    out.kind = GetFileType(h) != FILE_TYPE_DISK          ? EntryKind::Other
               : (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder
                                                         : EntryKind::File;
    out.size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    out.device = info.dwVolumeSerialNumber;
    out.inode = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    out.modifiedNs = unixNs(ticksOf(info.ftLastWriteTime));
    // The change time (metadata too) is only in the basic information.
    FILE_BASIC_INFO basic;
    out.changedNs = GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)
                        ? unixNs(basic.ChangeTime.QuadPart)
                        : out.modifiedNs;
    out.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    return {};
}

// Opens a file or folder only to ask about it; follow says whether a link answers for its target.
HANDLE openForQuery(const std::wstring& path, bool follow) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags,
                       nullptr);
}

OVERLAPPED at(uint64_t offset) {
    OVERLAPPED o{};
    o.Offset = DWORD(offset);
    o.OffsetHigh = DWORD(offset >> 32);
    return o;
}

// UnlockFileEx, where having no lock to release is no failure (as for flock). Windows says
// ERROR_NOT_LOCKED then, wine ERROR_LOCK_VIOLATION.
std::error_code unlockRange(HANDLE h) {
    OVERLAPPED o = at(kLockOffset);
    if (UnlockFileEx(h, 0, kLockLength, 0, &o)) return {};
    const DWORD error = GetLastError();
    return error == ERROR_NOT_LOCKED || error == ERROR_LOCK_VIOLATION ? std::error_code()
                                                                      : mapped(error);
}

}  // namespace

std::error_code open(const Path& path, OpenMode mode, Handle& out) {
    std::wstring wide;
    if (std::error_code e = pathOf(path, wide)) return e;
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
        case OpenMode::Read: access = GENERIC_READ; break;
        case OpenMode::ReadWrite: break;
        case OpenMode::CreateNew: disposition = CREATE_NEW; break;
        // Empties the existing file (it stays the same file, as with O_TRUNC).
        case OpenMode::Replace: disposition = CREATE_ALWAYS; break;
    }
    // No security attributes: the handle is not inherited by child processes.
    const HANDLE h = CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Windows refuses to open a folder as a file; say so as POSIX does.
        if (error == ERROR_ACCESS_DENIED) {
            const DWORD attributes = GetFileAttributesW(wide.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                return generic(mode == OpenMode::CreateNew ? std::errc::file_exists
                                                           : std::errc::is_a_directory);
        }
        return mapped(error);
    }
    out = reinterpret_cast<Handle>(h);
    return {};
}

std::error_code close(Handle h) {
    // Windows releases a closed handle's locks only "eventually"; a waiting process must not
    // find the table still locked after we closed it.
    (void)unlockRange(handleOf(h));
    return CloseHandle(handleOf(h)) ? std::error_code() : lastError();
}

std::error_code readAt(Handle h, void* buffer, size_t size, uint64_t offset, size_t& done) {
    done = 0;
    if (offset > uint64_t(INT64_MAX)) return generic(std::errc::invalid_argument);
    OVERLAPPED o = at(offset);
    DWORD n = 0;
    if (!ReadFile(handleOf(h), buffer, DWORD(std::min(size, kMaxTransfer)), &n, &o)) {
        const DWORD error = GetLastError();
        return error == ERROR_HANDLE_EOF ? std::error_code() : mapped(error);  // at or past the end
    }
    done = n;
    return {};
}

std::error_code writeAt(Handle h, const void* data, size_t size, uint64_t offset, size_t& done) {
    done = 0;
    // An offset of all ones would mean "append" to WriteFile.
    if (offset > uint64_t(INT64_MAX)) return generic(std::errc::invalid_argument);
    OVERLAPPED o = at(offset);
    DWORD n = 0;
    if (!WriteFile(handleOf(h), data, DWORD(std::min(size, kMaxTransfer)), &n, &o))
        return lastError();
    done = n;
    return {};
}

std::error_code syncData(Handle h) {
    if (FlushFileBuffers(handleOf(h))) return {};
    // A handle opened for reading may not flush; it has written nothing that could be lost
    // (fdatasync on such a descriptor succeeds, too).
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED ? std::error_code() : mapped(error);
}

std::error_code truncate(Handle h, uint64_t size) {
    if (size > uint64_t(INT64_MAX)) return generic(std::errc::invalid_argument);
    FILE_END_OF_FILE_INFO info;
    info.EndOfFile.QuadPart = LONGLONG(size);
    return SetFileInformationByHandle(handleOf(h), FileEndOfFileInfo, &info, sizeof info)
               ? std::error_code()
               : lastError();
}

std::error_code status(Handle h, Status& out) {
    DWORD attributes = 0;
    return statusOfHandle(handleOf(h), out, attributes);
}

std::error_code tryLock(Handle h, LockKind kind, bool& taken) {
    taken = false;
    // flock converts a held lock by dropping it and taking the new one; Windows would stack a
    // second lock on the same handle, so the old one goes first. As with flock, a conversion
    // that fails leaves no lock. (Unlike flock, re-taking the kind already held drops it for
    // that moment too.)
    if (std::error_code e = unlockRange(handleOf(h))) return e;
    OVERLAPPED o = at(kLockOffset);
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(handleOf(h), flags, 0, kLockLength, 0, &o)) {
        taken = true;
        return {};
    }
    const DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION ? std::error_code() : mapped(error);
}

std::error_code unlock(Handle h) {
    return unlockRange(handleOf(h));
}

std::error_code statusOf(const Path& path, Status& out) {
    std::wstring wide;
    if (std::error_code e = pathOf(path, wide)) return e;
    // The entry itself first: one call for everything but links.
    Owned entry{openForQuery(wide, false)};
    if (entry.h == INVALID_HANDLE_VALUE) return lastError();
    DWORD attributes = 0;
    if (std::error_code e = statusOfHandle(entry.h, out, attributes)) return e;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return {};
    FILE_ATTRIBUTE_TAG_INFO tag{};
    const bool tagKnown =
        GetFileInformationByHandleEx(entry.h, FileAttributeTagInfo, &tag, sizeof tag);
    if (tagKnown && !isLink(attributes, tag.ReparseTag)) return {};
    // A link answers for what it points at; only a dangling one stays a link.
    Owned target{openForQuery(wide, true)};
    if (target.h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (!notFound(error)) return mapped(error);
        out.kind = EntryKind::Link;
        return {};
    }
    return statusOfHandle(target.h, out, attributes);
}

std::error_code canonicalPath(const Path& path, Path& out) {
    std::wstring wide;
    if (std::error_code e = pathOf(path, wide)) return e;
    Owned h{openForQuery(wide, true)};
    if (h.h == INVALID_HANDLE_VALUE) return lastError();
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(h.h, final.data(), DWORD(final.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return lastError();
        if (n < final.size()) {
            final.resize(n);
            break;
        }
        final.resize(n);  // n counts the terminating zero when the buffer was too small
    }
    // The answer has the \\?\ form; the plain one is what people and the rest of the program
    // use (pathOf puts the prefix back where a path needs it).
    if (startsWith(final, L"\\\\?\\UNC\\"))
        final = L"\\\\" + final.substr(8);
    else if (startsWith(final, L"\\\\?\\"))
        final = final.substr(4);
    out = narrow(final.data(), final.size());
    std::replace(out.begin(), out.end(), '\\', '/');
    return {};
}

std::error_code rename(const Path& from, const Path& to) {
    std::wstring wideFrom, wideTo;
    if (std::error_code e = pathOf(from, wideFrom)) return e;
    if (std::error_code e = pathOf(to, wideTo)) return e;
    // Write-through: the call returns once the new name is on the disk, which is what
    // syncFolder does for a rename on POSIX.
    return MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? std::error_code()
               : lastError();
}

std::error_code remove(const Path& path) {
    std::wstring wide;
    if (std::error_code e = pathOf(path, wide)) return e;
    if (DeleteFileW(wide.c_str())) return {};
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES) return mapped(error);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A link to a folder is a folder to Windows: removing it removes the link only.
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return generic(std::errc::is_a_directory);
        return RemoveDirectoryW(wide.c_str()) ? std::error_code() : lastError();
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        // The read-only attribute guards the contents, as mode 444 does; whether the name may
        // go is the folder's business on POSIX, so a read-only file is removed as well.
        if (!SetFileAttributesW(wide.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)))
            return mapped(error);
        if (DeleteFileW(wide.c_str())) return {};
        const DWORD again = GetLastError();
        (void)SetFileAttributesW(wide.c_str(), attributes);
        return mapped(again);
    }
    return mapped(error);
}

std::error_code makeFolder(const Path& path) {
    std::wstring wide;
    if (std::error_code e = pathOf(path, wide)) return e;
    return CreateDirectoryW(wide.c_str(), nullptr) ? std::error_code() : lastError();
}

std::error_code removeFolder(const Path& path) {
    std::wstring wide;
    if (std::error_code e = pathOf(path, wide)) return e;
    return RemoveDirectoryW(wide.c_str()) ? std::error_code() : lastError();
}

std::error_code listFolder(const Path& path, std::vector<FolderEntry>& out) {
    out.clear();
    if (path.empty()) return generic(std::errc::no_such_file_or_directory);  // as opendir("")
    const bool separatorLast = path.back() == '/' || path.back() == '\\';
    std::wstring pattern;
    if (std::error_code e = pathOf(path + (separatorLast ? "*" : "\\*"), pattern)) return e;
    WIN32_FIND_DATAW found;
    const HANDLE search =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Nothing matched: an empty root folder (others have "." and ".."), or no folder.
        if (error == ERROR_FILE_NOT_FOUND) {
            std::wstring wide;
            if (std::error_code e = pathOf(path, wide)) return e;
            const DWORD attributes = GetFileAttributesW(wide.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                return {};
        }
        return mapped(error);
    }
    std::error_code result;
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        FolderEntry entry;
        entry.name = narrow(name.data(), name.size());
        // With the reparse attribute, dwReserved0 holds the reparse tag.
        entry.kind = isLink(found.dwFileAttributes, found.dwReserved0)     ? EntryKind::Link
                     : (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder
                     : (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)    ? EntryKind::Other
                                                                           : EntryKind::File;
        out.push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES) result = mapped(error);
    if (!FindClose(search) && !result) result = lastError();
    return result;
}

std::error_code syncFolder(const Path& path) {
    // Nothing to flush: Windows has no counterpart of fsync on a folder. The name change the
    // program's durability rests on, a file written under a temporary name and renamed into
    // place, is written through by rename (MOVEFILE_WRITE_THROUGH), and NTFS journals the other
    // name changes. The folder must still be there, so that a caller sees the failure POSIX
    // would report.
    std::wstring wide;
    if (std::error_code e = pathOf(path, wide)) return e;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return generic(std::errc::not_a_directory);
    return {};
}

}  // namespace fs::native
