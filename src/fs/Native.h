#pragma once

// The platform's file calls, one call each, results unchecked beyond what the call itself
// says. FileSystem.cpp builds the checked layer on them; NativePosix.cpp and NativeWin32.cpp
// implement them. Nothing outside src/fs includes this header.

#include "fs/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <system_error>
#include <vector>

namespace fs::native {

using Handle = intptr_t;

std::error_code open(const Path& path, OpenMode mode, Handle& out);
std::error_code close(Handle h);
// One read or write; done may be short. A read that returns 0 means the end of the file.
std::error_code readAt(Handle h, void* buffer, size_t size, uint64_t offset, size_t& done);
std::error_code writeAt(Handle h, const void* data, size_t size, uint64_t offset, size_t& done);
std::error_code syncData(Handle h);
std::error_code truncate(Handle h, uint64_t size);
std::error_code status(Handle h, Status& out);
// Without waiting; taken false when another holder blocks it.
std::error_code tryLock(Handle h, LockKind kind, bool& taken);
std::error_code unlock(Handle h);

std::error_code statusOf(const Path& path, Status& out);
std::error_code canonicalPath(const Path& path, Path& out);
std::error_code rename(const Path& from, const Path& to);
std::error_code remove(const Path& path);
std::error_code makeFolder(const Path& path);
std::error_code removeFolder(const Path& path);
std::error_code listFolder(const Path& path, std::vector<FolderEntry>& out);
std::error_code syncFolder(const Path& path);

}  // namespace fs::native
