// The checked file layer: every call of the program passes the fault plan (if a test
// installed one), then the platform's call, and its result is checked here, once.
#include "fs/FileSystem.h"

#include "fs/FaultPlan.h"
#include "fs/Native.h"

#include <algorithm>
#include <utility>

namespace fs {

namespace {

// How many times an interrupted call is tried again before the interruption is reported: a
// signal storm must not turn into an endless loop.
constexpr int kInterruptRetries = 1000;

Error failed(Op op, std::error_code code) {
    return Error{op, code};
}

bool interrupted(const std::error_code& code) {
    return code == std::errc::interrupted;
}

// Runs one platform call through the fault plan: an injected fault stands in for the call
// (Short and Stalled are left to the callers that can act them out).
template <typename Call>
std::error_code guarded(Op op, std::optional<Fault>& fault, Call&& call) {
    fault = detail::injectedFault(op);
    if (fault && *fault != Fault::Short && *fault != Fault::Stalled) return detail::faultCode(*fault);
    return call();
}

// A call that either happens or not: retried while interrupted.
template <typename Call>
Error simple(Op op, Call&& call) {
    std::error_code code;
    for (int attempt = 0; attempt < kInterruptRetries; ++attempt) {
        std::optional<Fault> fault;
        code = guarded(op, fault, call);
        if (!interrupted(code)) break;
    }
    return code ? failed(op, code) : Error{op, {}};
}

}  // namespace

const char* OpName(Op op) {
    switch (op) {
        case Op::Open: return "open";
        case Op::Close: return "close";
        case Op::Read: return "read";
        case Op::Write: return "write";
        case Op::Sync: return "sync";
        case Op::Truncate: return "truncate";
        case Op::Lock: return "lock";
        case Op::Unlock: return "unlock";
        case Op::Status: return "status";
        case Op::Rename: return "rename";
        case Op::Remove: return "remove";
        case Op::MakeFolder: return "make folder";
        case Op::RemoveFolder: return "remove folder";
        case Op::List: return "list folder";
        case Op::SyncFolder: return "sync folder";
    }
    return "?";
}

// --- File ----------------------------------------------------------------------------------

File::~File() {
    if (isOpen()) (void)close();
}

File::File(File&& o) noexcept : handle_(std::exchange(o.handle_, kClosed)) {}

File& File::operator=(File&& o) noexcept {
    if (this != &o) {
        if (isOpen()) (void)close();
        handle_ = std::exchange(o.handle_, kClosed);
    }
    return *this;
}

Error File::open(const Path& path, OpenMode mode, File& out) {
    if (out.isOpen()) (void)out.close();
    native::Handle h = kClosed;
    Error e = simple(Op::Open, [&] { return native::open(path, mode, h); });
    if (!e) out.handle_ = h;
    return e;
}

Error File::readAt(void* buffer, size_t size, uint64_t offset, size_t& got) {
    got = 0;
    auto* p = static_cast<char*>(buffer);
    int interruptions = 0;
    while (got < size) {
        std::optional<Fault> fault;
        size_t n = 0;
        const size_t wanted = size - got;
        std::error_code code = guarded(Op::Read, fault, [&] {
            const size_t ask = fault == Fault::Short ? std::max<size_t>(1, wanted / 2) : wanted;
            return native::readAt(handle_, p + got, ask, offset + got, n);
        });
        if (interrupted(code) && ++interruptions < kInterruptRetries) continue;
        if (code) return failed(Op::Read, code);
        if (n == 0) break;  // the end of the file
        got += n;
    }
    return {Op::Read, {}};
}

Error File::writeAt(const void* data, size_t size, uint64_t offset) {
    const auto* p = static_cast<const char*>(data);
    size_t done = 0;
    int interruptions = 0;
    while (done < size) {
        std::optional<Fault> fault;
        size_t n = 0;
        const size_t wanted = size - done;
        std::error_code code = guarded(Op::Write, fault, [&] {
            if (fault == Fault::Stalled) return std::error_code();
            const size_t ask = fault == Fault::Short ? std::max<size_t>(1, wanted / 2) : wanted;
            return native::writeAt(handle_, p + done, ask, offset + done, n);
        });
        if (interrupted(code) && ++interruptions < kInterruptRetries) continue;
        if (code) return failed(Op::Write, code);
        // A write that takes nothing would be asked again forever; the disk is full.
        if (n == 0) return failed(Op::Write, std::make_error_code(std::errc::no_space_on_device));
        done += n;
    }
    return {Op::Write, {}};
}

Error File::syncData() {
    return simple(Op::Sync, [&] { return native::syncData(handle_); });
}

Error File::truncate(uint64_t size) {
    return simple(Op::Truncate, [&] { return native::truncate(handle_, size); });
}

Error File::status(Status& out) {
    return simple(Op::Status, [&] { return native::status(handle_, out); });
}

Error File::tryLock(LockKind kind, bool& taken) {
    taken = false;
    return simple(Op::Lock, [&] { return native::tryLock(handle_, kind, taken); });
}

Error File::unlock() {
    return simple(Op::Unlock, [&] { return native::unlock(handle_); });
}

Error File::close() {
    if (!isOpen()) return {Op::Close, {}};
    const native::Handle h = std::exchange(handle_, kClosed);
    std::optional<Fault> fault;
    std::error_code code = guarded(Op::Close, fault, [&] { return native::close(h); });
    if (fault) (void)native::close(h);  // the injected failure stood in for it
    // An interrupted close has closed the file all the same; calling it again could close
    // a descriptor someone else just opened.
    if (interrupted(code)) code.clear();
    return code ? failed(Op::Close, code) : Error{Op::Close, {}};
}

// --- paths and folders -----------------------------------------------------------------------

Error statusOf(const Path& path, Status& out) {
    out = Status{};
    Error e = simple(Op::Status, [&] { return native::statusOf(path, out); });
    if (e) out.kind = EntryKind::Missing;
    return e;
}

Error canonicalPath(const Path& path, Path& out) {
    return simple(Op::Status, [&] { return native::canonicalPath(path, out); });
}

Error rename(const Path& from, const Path& to) {
    return simple(Op::Rename, [&] { return native::rename(from, to); });
}

Error remove(const Path& path) {
    return simple(Op::Remove, [&] { return native::remove(path); });
}

Error makeFolder(const Path& path) {
    return simple(Op::MakeFolder, [&] { return native::makeFolder(path); });
}

Error removeFolder(const Path& path) {
    return simple(Op::RemoveFolder, [&] { return native::removeFolder(path); });
}

Error listFolder(const Path& path, std::vector<FolderEntry>& out) {
    out.clear();
    return simple(Op::List, [&] { return native::listFolder(path, out); });
}

Error syncFolder(const Path& path) {
    return simple(Op::SyncFolder, [&] { return native::syncFolder(path); });
}

Error makeFolders(const Path& path) {
    Status st;
    if (!statusOf(path, st) && st.kind == EntryKind::Folder) return {Op::MakeFolder, {}};
    const Path parent = parentOf(path);
    if (!parent.empty() && parent != path && parent != "." && parent != "/") {
        if (Error e = makeFolders(parent)) return e;
    }
    Error e = makeFolder(path);
    if (e && e.is(std::errc::file_exists)) {
        // Made meanwhile by someone else, or a file in the way.
        if (!statusOf(path, st) && st.kind == EntryKind::Folder) return {Op::MakeFolder, {}};
    }
    return e;
}

Error removeTree(const Path& path) {
    Status st;
    if (Error e = statusOf(path, st)) return e.missing() ? Error{Op::Remove, {}} : e;
    std::vector<FolderEntry> entries;
    if (Error e = listFolder(path, entries)) return e;
    for (const FolderEntry& entry : entries) {
        const Path child = join(path, entry.name);
        Error e = entry.kind == EntryKind::Folder ? removeTree(child) : remove(child);
        if (e && !e.missing()) return e;
    }
    return removeFolder(path);
}

Path parentOf(const Path& path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    const size_t slash = path.find_last_of('/', end - 1);
    if (slash == Path::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

Path join(const Path& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + '/' + name;
}

std::string nameOf(const Path& path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    const size_t slash = path.find_last_of('/', end - 1);
    return path.substr(slash == Path::npos ? 0 : slash + 1, end - (slash == Path::npos ? 0 : slash + 1));
}

}  // namespace fs
