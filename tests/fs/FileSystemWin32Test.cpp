// The file layer on Windows, built with mingw-w64 and run under wine by scripts/windows-check.
// GoogleTest is not built for mingw here, so this is a small program of its own: each case runs
// in a fresh folder and reports every failed check with its line (and the table row it was
// on); the exit status is 1 when any check failed. Names given on the command line run only
// the cases whose names start with them.
#include "fs/FaultPlan.h"
#include "fs/FileSystem.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// --- checks ----------------------------------------------------------------------------------

struct Abort {};  // a REQUIRE failed: the rest of the case would only repeat it

int failures = 0;
std::vector<std::string> rows;  // the table rows being run, named with each failure

void fail(int line, const std::string& what) {
    ++failures;
    std::printf("    line %d: %s\n", line, what.c_str());
    for (const std::string& row : rows) std::printf("      in \"%s\"\n", row.c_str());
    std::fflush(stdout);
}

// For checks the platform cannot take part in (wine, or running as root, leaves out some of
// what Windows does): said, never counted as passed or failed.
void note(const std::string& what) {
    std::printf("    left out: %s\n", what.c_str());
    std::fflush(stdout);
}

// Names the table row the checks inside it belong to.
struct Row {
    explicit Row(std::string what) { rows.push_back(std::move(what)); }
    ~Row() { rows.pop_back(); }
};

std::string describe(const fs::Error& e) {
    return e ? std::string(fs::OpName(e.op)) + ": " + e.reason() : std::string("no error");
}

std::ostream& operator<<(std::ostream& out, const std::map<std::string, fs::EntryKind>& kinds) {
    const char* names[] = {"missing", "file", "folder", "link", "other"};
    out << '{';
    for (const auto& [name, kind] : kinds) out << ' ' << name << ':' << names[int(kind)];
    return out << " }";
}

template <typename T>
std::string shown(const T& value) {
    std::ostringstream out;
    if constexpr (std::is_same_v<T, std::string>)
        out << '"' << value << '"';
    else
        out << value;
    return out.str();
}

bool checkOk(const fs::Error& e, int line, const char* call) {
    if (e) fail(line, std::string(call) + " failed: " + describe(e));
    return !e;
}

void checkFails(const fs::Error& e, std::errc expected, fs::Op op, int line, const char* call) {
    if (!e.is(expected) || e.op != op)
        fail(line, std::string(call) + ": expected " + fs::OpName(op) + ": " +
                       std::make_error_code(expected).message() + ", got " + describe(e));
}

template <typename A, typename B>
void checkEq(const A& a, const B& b, int line, const char* text) {
    if (!(a == b)) fail(line, std::string(text) + ": " + shown(a) + " against " + shown(b));
}

#define CHECK(cond) ((cond) ? void() : fail(__LINE__, #cond))
#define REQUIRE(cond)              \
    do {                           \
        if (!(cond)) {             \
            fail(__LINE__, #cond); \
            throw Abort{};         \
        }                          \
    } while (0)
#define CHECK_OK(call) (void)checkOk((call), __LINE__, #call)
#define REQUIRE_OK(call)                                      \
    do {                                                      \
        if (!checkOk((call), __LINE__, #call)) throw Abort{}; \
    } while (0)
#define CHECK_FAILS(call, errc, op) checkFails((call), (errc), (op), __LINE__, #call)
#define CHECK_EQ(a, b) checkEq((a), (b), __LINE__, #a " == " #b)

// --- helpers ---------------------------------------------------------------------------------

std::wstring Wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string Utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A handle another program holds on one of the files, opened past the layer.
struct RawHandle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~RawHandle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// Each case gets a folder of its own under the temporary folder, removed whole afterwards.
class Fixture {
  public:
    Fixture() {
        static int serial = 0;
        wchar_t temp[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
        std::string folder = Utf8(std::wstring(temp, n));
        for (char& c : folder)
            if (c == '\\') c = '/';
        while (folder.size() > 3 && folder.back() == '/') folder.pop_back();
        // Wine hands out the same process ids again soon: the clock tells runs apart.
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        root = fs::join(folder, "velmora-fs-" + std::to_string(GetCurrentProcessId()) + "-" +
                                    std::to_string(now.QuadPart) + "-" + std::to_string(++serial));
        made = !fs::makeFolder(root);
    }

    fs::Path path(const std::string& name) const { return fs::join(root, name); }

    void write(const fs::Path& p, const std::string& bytes) const {
        fs::File f;
        REQUIRE_OK(fs::File::open(p, fs::OpenMode::Replace, f));
        REQUIRE_OK(f.writeAt(bytes.data(), bytes.size(), 0));
        REQUIRE_OK(f.close());
    }

    std::string read(const fs::Path& p) const {
        fs::File f;
        if (fs::File::open(p, fs::OpenMode::Read, f)) return "<missing>";
        fs::Status st;
        if (fs::Error e = f.status(st)) return "<" + describe(e) + ">";
        std::string bytes(st.size, '\0');
        size_t got = 0;
        if (fs::Error e = f.readAt(bytes.data(), bytes.size(), 0, got))
            return "<" + describe(e) + ">";
        bytes.resize(got);
        return bytes;
    }

    std::map<std::string, fs::EntryKind> list(const fs::Path& folder) const {
        std::vector<fs::FolderEntry> entries;
        CHECK_OK(fs::listFolder(folder, entries));
        std::map<std::string, fs::EntryKind> kinds;
        for (const fs::FolderEntry& e : entries) kinds[e.name] = e.kind;
        return kinds;
    }

    fs::Path root;
    bool made = false;
};

// Runs this program again as a second process that opens path and tries to lock it (see
// LockChild); its exit status: 0 taken, 1 refused, 2 an error, -1 not started.
int RunLockChild(const fs::Path& path, fs::LockKind kind, bool dieHolding = false) {
    wchar_t exe[32768];
    const DWORD n = GetModuleFileNameW(nullptr, exe, DWORD(std::size(exe)));
    if (n == 0 || n >= std::size(exe)) return -1;
    std::wstring command = L"\"" + std::wstring(exe, n) + L"\" --lock-child \"" + Wide(path) +
                           L"\" " + (kind == fs::LockKind::Shared ? L"shared" : L"exclusive") +
                           (dieHolding ? L" die" : L"");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    DWORD status = DWORD(-1);
    if (WaitForSingleObject(process.hProcess, 60'000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(status);
}

// The child's side: argv is program, --lock-child, path, shared|exclusive [, die].
int LockChild(int argc, wchar_t** argv) {
    if (argc < 4) return 2;
    const fs::LockKind kind =
        std::wstring(argv[3]) == L"shared" ? fs::LockKind::Shared : fs::LockKind::Exclusive;
    fs::File f;
    if (fs::File::open(Utf8(argv[2]), fs::OpenMode::ReadWrite, f)) return 2;
    bool taken = false;
    if (f.tryLock(kind, taken)) return 2;
    if (!taken) return 1;
    // Killed while holding it, as a writer can be: no unlock, no close.
    if (argc > 4 && std::wstring(argv[4]) == L"die") TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}

// --- cases -----------------------------------------------------------------------------------

void FilesAreWrittenReadAndTruncated(Fixture& t) {
    const fs::Path a = t.path("a");
    fs::File f;
    REQUIRE_OK(fs::File::open(a, fs::OpenMode::CreateNew, f));
    REQUIRE_OK(f.writeAt("hello world", 11, 0));
    REQUIRE_OK(f.writeAt("W", 1, 6));
    char buffer[32] = {};
    size_t got = 0;
    REQUIRE_OK(f.readAt(buffer, sizeof buffer, 0, got));
    CHECK_EQ(std::string(buffer, got), std::string("hello World"));
    // At and past the end a read brings nothing and is no failure.
    got = 99;
    CHECK_OK(f.readAt(buffer, sizeof buffer, 11, got));
    CHECK_EQ(got, size_t(0));
    got = 99;
    CHECK_OK(f.readAt(buffer, sizeof buffer, 1000, got));
    CHECK_EQ(got, size_t(0));
    // A write past the end leaves zeros between.
    REQUIRE_OK(f.writeAt("!", 1, 15));
    CHECK_EQ(t.read(a), std::string("hello World\0\0\0\0!", 16));
    REQUIRE_OK(f.truncate(5));
    CHECK_OK(f.syncData());
    CHECK_OK(f.close());
    CHECK_EQ(t.read(a), std::string("hello"));

    // Replace empties the file it finds, which stays the same file (readers keep it).
    fs::Status before, after;
    REQUIRE_OK(fs::statusOf(a, before));
    fs::File replaced;
    REQUIRE_OK(fs::File::open(a, fs::OpenMode::Replace, replaced));
    REQUIRE_OK(replaced.status(after));
    CHECK_EQ(after.size, uint64_t(0));
    CHECK(after.sameFile(before));

    fs::File reader;
    REQUIRE_OK(fs::File::open(a, fs::OpenMode::Read, reader));
    const fs::Error refused = reader.writeAt("x", 1, 0);
    CHECK(refused && refused.op == fs::Op::Write);
}

// The layer continues short transfers and retries interruptions; a write that makes no
// progress ends as a full disk instead of being asked again forever.
void ShortTransfersAreContinued(Fixture& t) {
    struct Case {
        const char* what;
        std::vector<fs::Fault> faults;  // for the 1st, 2nd, ... write call
        std::optional<std::errc> error;
    };
    const Case cases[] = {
        {"short", {fs::Fault::Short}, {}},
        {"short twice", {fs::Fault::Short, fs::Fault::Short}, {}},
        {"interrupted", {fs::Fault::Interrupted}, {}},
        {"stalled", {fs::Fault::Stalled}, std::errc::no_space_on_device},
        {"short, then the disk is full",
         {fs::Fault::Short, fs::Fault::NoSpace},
         std::errc::no_space_on_device},
        {"i/o error", {fs::Fault::IoError}, std::errc::io_error},
    };
    const std::string data(100'000, 'x');
    for (const Case& c : cases) {
        Row row(c.what);
        fs::File f;
        REQUIRE_OK(fs::File::open(t.path("w"), fs::OpenMode::Replace, f));
        fs::FaultPlan plan;
        for (size_t i = 0; i < c.faults.size(); ++i)
            plan.fail(int(i) + 1, c.faults[i], fs::maskOf(fs::Op::Write));
        fs::Error e;
        {
            fs::ScopedFaultPlan installed(plan);
            e = f.writeAt(data.data(), data.size(), 0);
        }
        if (c.error)
            CHECK_FAILS(e, *c.error, fs::Op::Write);
        else if (checkOk(e, __LINE__, "writeAt"))
            CHECK(t.read(t.path("w")) == data);
        CHECK_EQ(plan.injected(), int(c.faults.size()));
    }

    // Reads too: a short read and an interrupted one end in the whole range.
    t.write(t.path("r"), data);
    fs::File f;
    REQUIRE_OK(fs::File::open(t.path("r"), fs::OpenMode::Read, f));
    fs::FaultPlan plan;
    plan.fail(1, fs::Fault::Short, fs::maskOf(fs::Op::Read))
        .fail(2, fs::Fault::Interrupted, fs::maskOf(fs::Op::Read));
    fs::ScopedFaultPlan installed(plan);
    std::string buffer(data.size(), '\0');
    size_t got = 0;
    CHECK_OK(f.readAt(buffer.data(), buffer.size(), 0, got));
    CHECK_EQ(got, data.size());
    CHECK(buffer == data);
    CHECK_EQ(plan.injected(), 2);
}

// The layers above ask e.missing() and e.is(std::errc::...): Windows' errors must arrive as
// the same generic codes POSIX gives them.
void ErrorsArriveAsGenericCodes(Fixture& t) {
    t.write(t.path("file"), "x");
    REQUIRE_OK(fs::makeFolder(t.path("full")));
    t.write(t.path("full/inside"), "x");
    t.write(t.path("ro"), "x");
    REQUIRE(SetFileAttributesW(Wide(t.path("ro")).c_str(), FILE_ATTRIBUTE_READONLY));
    // Another program: one holds a file without sharing it, one locks a range of another.
    t.write(t.path("held"), "x");
    t.write(t.path("locked"), std::string(100, 'x'));
    RawHandle held, locker;
    held.h = CreateFileW(Wide(t.path("held")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
    REQUIRE(held.h != INVALID_HANDLE_VALUE);
    locker.h = CreateFileW(Wide(t.path("locked")).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    REQUIRE(locker.h != INVALID_HANDLE_VALUE);
    OVERLAPPED whole{};
    REQUIRE(LockFileEx(locker.h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 100, 0,
                       &whole));
    fs::File lockedFile;
    REQUIRE_OK(fs::File::open(t.path("locked"), fs::OpenMode::Read, lockedFile));

    // Whether the system refuses these at all: wine run as root writes read-only files, and
    // wine does not hold reads off a locked range.
    const auto refusesWritingReadOnly = [&] {
        RawHandle w;
        w.h = CreateFileW(Wide(t.path("ro")).c_str(), GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        return w.h == INVALID_HANDLE_VALUE;
    };
    const auto refusesReadingLocked = [&] {
        RawHandle r;
        r.h = CreateFileW(Wide(t.path("locked")).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        char c;
        DWORD n = 0;
        OVERLAPPED o{};
        return r.h != INVALID_HANDLE_VALUE && !ReadFile(r.h, &c, 1, &n, &o);
    };

    using fs::Op;
    fs::File f;
    std::vector<fs::FolderEntry> entries;
    fs::Status st;
    fs::Path canonical;
    char buffer[10];
    size_t got = 0;
    struct Case {
        const char* what;
        std::function<fs::Error()> call;
        std::errc expected;
        Op op;
        std::function<bool()> systemRefuses = {};  // when it may not
    };
    const Case cases[] = {
        {"open a missing file",
         [&] { return fs::File::open(t.path("none"), fs::OpenMode::Read, f); },
         std::errc::no_such_file_or_directory, Op::Open},
        {"open in a missing folder",
         [&] { return fs::File::open(t.path("none/a"), fs::OpenMode::ReadWrite, f); },
         std::errc::no_such_file_or_directory, Op::Open},
        {"create a file that exists",
         [&] { return fs::File::open(t.path("file"), fs::OpenMode::CreateNew, f); },
         std::errc::file_exists, Op::Open},
        {"create a file where a folder is",
         [&] { return fs::File::open(t.path("full"), fs::OpenMode::CreateNew, f); },
         std::errc::file_exists, Op::Open},
        {"open a folder as a file",
         [&] { return fs::File::open(t.path("full"), fs::OpenMode::ReadWrite, f); },
         std::errc::is_a_directory, Op::Open},
        {"open a read-only file for writing",
         [&] { return fs::File::open(t.path("ro"), fs::OpenMode::ReadWrite, f); },
         std::errc::permission_denied, Op::Open, refusesWritingReadOnly},
        {"open a file another program holds unshared",
         [&] { return fs::File::open(t.path("held"), fs::OpenMode::Read, f); },
         std::errc::resource_unavailable_try_again, Op::Open},
        {"read a range another program locked",
         [&] { return lockedFile.readAt(buffer, sizeof buffer, 0, got); },
         std::errc::resource_unavailable_try_again, Op::Read, refusesReadingLocked},
        {"status of a missing path", [&] { return fs::statusOf(t.path("none/a"), st); },
         std::errc::no_such_file_or_directory, Op::Status},
        {"canonical path of a missing path",
         [&] { return fs::canonicalPath(t.path("none"), canonical); },
         std::errc::no_such_file_or_directory, Op::Status},
        {"list a missing folder", [&] { return fs::listFolder(t.path("none"), entries); },
         std::errc::no_such_file_or_directory, Op::List},
        {"remove a missing file", [&] { return fs::remove(t.path("none")); },
         std::errc::no_such_file_or_directory, Op::Remove},
        {"remove a folder as a file", [&] { return fs::remove(t.path("full")); },
         std::errc::is_a_directory, Op::Remove},
        {"rename a missing file", [&] { return fs::rename(t.path("none"), t.path("other")); },
         std::errc::no_such_file_or_directory, Op::Rename},
        {"make a folder that exists", [&] { return fs::makeFolder(t.path("full")); },
         std::errc::file_exists, Op::MakeFolder},
        {"make a folder where a file is", [&] { return fs::makeFolder(t.path("file")); },
         std::errc::file_exists, Op::MakeFolder},
        {"make a folder in a missing folder", [&] { return fs::makeFolder(t.path("none/x")); },
         std::errc::no_such_file_or_directory, Op::MakeFolder},
        {"remove a folder that is not empty", [&] { return fs::removeFolder(t.path("full")); },
         std::errc::directory_not_empty, Op::RemoveFolder},
        {"remove a missing folder", [&] { return fs::removeFolder(t.path("none")); },
         std::errc::no_such_file_or_directory, Op::RemoveFolder},
        {"sync a missing folder", [&] { return fs::syncFolder(t.path("none")); },
         std::errc::no_such_file_or_directory, Op::SyncFolder},
        {"sync a file as a folder", [&] { return fs::syncFolder(t.path("file")); },
         std::errc::not_a_directory, Op::SyncFolder},
        {"a path that is not UTF-8",
         [&] { return fs::File::open(t.path("bad\xff"), fs::OpenMode::Read, f); },
         std::errc::illegal_byte_sequence, Op::Open},
    };
    for (const Case& c : cases) {
        Row row(c.what);
        if (c.systemRefuses && !c.systemRefuses()) {
            note(std::string(c.what) + ": this system allows it");
            continue;
        }
        CHECK_FAILS(c.call(), c.expected, c.op);
    }
    CHECK_FAILS(fs::statusOf(t.path("none"), st), std::errc::no_such_file_or_directory, Op::Status);
    CHECK(st.kind == fs::EntryKind::Missing);
    // The lock refused the read only while it was there.
    REQUIRE(UnlockFileEx(locker.h, 0, 100, 0, &whole));
    CHECK_OK(lockedFile.readAt(buffer, sizeof buffer, 0, got));
    CHECK_EQ(got, sizeof buffer);
}

// Locks belong to the open file, as flock's do, and only exclude other locks.
void LocksBehaveLikeFlockInOneProcess(Fixture& t) {
    const fs::Path p = t.path("l");
    t.write(p, "data");
    fs::File a, b, c;
    REQUIRE_OK(fs::File::open(p, fs::OpenMode::ReadWrite, a));
    REQUIRE_OK(fs::File::open(p, fs::OpenMode::Read, b));
    REQUIRE_OK(fs::File::open(p, fs::OpenMode::ReadWrite, c));
    bool taken = false;
    REQUIRE_OK(a.tryLock(fs::LockKind::Exclusive, taken));
    REQUIRE(taken);
    for (fs::LockKind kind : {fs::LockKind::Shared, fs::LockKind::Exclusive}) {
        CHECK_OK(b.tryLock(kind, taken));
        CHECK(!taken);
    }
    // Reading and writing through other handles goes on: the lock is not over the data.
    char buffer[4];
    size_t got = 0;
    CHECK_OK(b.readAt(buffer, sizeof buffer, 0, got));
    CHECK_EQ(got, size_t(4));
    CHECK_OK(c.writeAt("DATA", 4, 0));

    // Taking the held lock again does not stack a second one: one unlock frees it.
    CHECK_OK(a.tryLock(fs::LockKind::Exclusive, taken));
    CHECK(taken);
    CHECK_OK(a.unlock());
    CHECK_OK(b.tryLock(fs::LockKind::Exclusive, taken));
    CHECK(taken);
    CHECK_OK(b.unlock());
    CHECK_OK(b.unlock());  // nothing held: no failure

    // A shared lock converts to exclusive when nobody else shares it.
    CHECK_OK(a.tryLock(fs::LockKind::Shared, taken));
    CHECK(taken);
    CHECK_OK(b.tryLock(fs::LockKind::Shared, taken));
    CHECK(taken);
    CHECK_OK(a.tryLock(fs::LockKind::Exclusive, taken));
    CHECK(!taken);
    CHECK_OK(b.unlock());
    CHECK_OK(a.tryLock(fs::LockKind::Exclusive, taken));
    CHECK(taken);
    CHECK_OK(a.tryLock(fs::LockKind::Shared, taken));  // and back
    CHECK(taken);
    CHECK_OK(b.tryLock(fs::LockKind::Shared, taken));
    CHECK(taken);
    CHECK_OK(b.unlock());

    // Closing releases the lock.
    CHECK_OK(a.tryLock(fs::LockKind::Exclusive, taken));
    CHECK_OK(a.close());
    CHECK_OK(b.tryLock(fs::LockKind::Exclusive, taken));
    CHECK(taken);
}

// The second process is this program again (RunLockChild); a Cyrillic name on its command line.
void LocksExcludeAnotherProcess(Fixture& t) {
    const fs::Path p = t.path("Протокол.dbf");
    t.write(p, "data");
    struct Case {
        const char* what;
        std::optional<fs::LockKind> held;
        fs::LockKind asked;
        bool taken;
    };
    const Case cases[] = {
        {"nothing held, exclusive asked", {}, fs::LockKind::Exclusive, true},
        {"exclusive held, shared asked", fs::LockKind::Exclusive, fs::LockKind::Shared, false},
        {"exclusive held, exclusive asked", fs::LockKind::Exclusive, fs::LockKind::Exclusive,
         false},
        {"shared held, shared asked", fs::LockKind::Shared, fs::LockKind::Shared, true},
        {"shared held, exclusive asked", fs::LockKind::Shared, fs::LockKind::Exclusive, false},
    };
    for (const Case& c : cases) {
        Row row(c.what);
        fs::File holder;
        REQUIRE_OK(fs::File::open(p, fs::OpenMode::ReadWrite, holder));
        if (c.held) {
            bool taken = false;
            REQUIRE_OK(holder.tryLock(*c.held, taken));
            REQUIRE(taken);
        }
        CHECK_EQ(RunLockChild(p, c.asked), c.taken ? 0 : 1);
        if (!c.taken) {
            CHECK_OK(holder.unlock());
            CHECK_EQ(RunLockChild(p, c.asked), 0);  // released: now it is free
        }
    }

    // A holder killed with the lock leaves the file free.
    CHECK_EQ(RunLockChild(p, fs::LockKind::Exclusive, true), 0);
    fs::File f;
    REQUIRE_OK(fs::File::open(p, fs::OpenMode::ReadWrite, f));
    bool taken = false;
    CHECK_OK(f.tryLock(fs::LockKind::Exclusive, taken));
    CHECK(taken);
}

void DurabilityCallsSucceed(Fixture& t) {
    const fs::Path temporary = t.path("table.tmp"), target = t.path("table.dbf");
    fs::File f;
    REQUIRE_OK(fs::File::open(temporary, fs::OpenMode::CreateNew, f));
    REQUIRE_OK(f.writeAt("rows", 4, 0));
    CHECK_OK(f.syncData());
    CHECK_OK(f.close());
    CHECK_OK(fs::rename(temporary, target));
    CHECK_OK(fs::syncFolder(t.root));
    CHECK_OK(fs::syncFolder(t.root + "/"));
    CHECK_EQ(t.read(target), std::string("rows"));
    // A reading handle may sync as on POSIX, where fdatasync takes any descriptor.
    fs::File reader;
    REQUIRE_OK(fs::File::open(target, fs::OpenMode::Read, reader));
    CHECK_OK(reader.syncData());
}

void RenameReplacesAnExistingFile(Fixture& t) {
    const fs::Path source = t.path("source"), target = t.path("target");
    t.write(target, "old");
    t.write(source, "new");
    fs::Status moved, st;
    REQUIRE_OK(fs::statusOf(source, moved));
    REQUIRE_OK(fs::rename(source, target));
    CHECK_EQ(t.read(target), std::string("new"));
    CHECK(fs::statusOf(source, st).missing());
    REQUIRE_OK(fs::statusOf(target, st));
    CHECK(st.sameFile(moved));

    // A file still open is renamed and removed as on POSIX, and its handle keeps working.
    fs::File open;
    REQUIRE_OK(fs::File::open(t.path("open"), fs::OpenMode::CreateNew, open));
    REQUIRE_OK(open.writeAt("abc", 3, 0));
    CHECK_OK(fs::rename(t.path("open"), t.path("renamed")));
    CHECK_OK(open.writeAt("d", 1, 3));
    CHECK_OK(open.close());
    CHECK_EQ(t.read(t.path("renamed")), std::string("abcd"));
    REQUIRE_OK(fs::File::open(t.path("renamed"), fs::OpenMode::ReadWrite, open));
    CHECK_OK(fs::remove(t.path("renamed")));
    CHECK_OK(open.writeAt("e", 1, 4));
    CHECK_OK(open.close());
    CHECK(fs::statusOf(t.path("renamed"), st).missing());

    // Folders are renamed with what they hold.
    REQUIRE_OK(fs::makeFolder(t.path("folder")));
    t.write(t.path("folder/f"), "in");
    CHECK_OK(fs::rename(t.path("folder"), t.path("moved")));
    CHECK_EQ(t.read(t.path("moved/f")), std::string("in"));
    CHECK(fs::statusOf(t.path("folder"), st).missing());
}

// Names reach the disk as UTF-16, not as bytes in the local code page: checked past the layer,
// since a wrong conversion both ways would still round-trip through it.
void CyrillicNames(Fixture& t) {
    const fs::Path folder = t.path("Данные");
    const fs::Path file = folder + "/Протокол.dbf";
    const std::string text = "Иванов И.И.";
    REQUIRE_OK(fs::makeFolder(folder));
    t.write(file, text);
    CHECK(GetFileAttributesW((Wide(t.root) + L"/Данные/Протокол.dbf").c_str()) !=
          INVALID_FILE_ATTRIBUTES);
    CHECK_EQ(t.list(folder),
             (std::map<std::string, fs::EntryKind>{{"Протокол.dbf", fs::EntryKind::File}}));
    fs::Status st;
    CHECK_OK(fs::statusOf(file, st));
    CHECK_EQ(st.size, uint64_t(text.size()));
    fs::Path canonical;
    CHECK_OK(fs::canonicalPath(file, canonical));
    CHECK(endsWith(canonical, "/Данные/Протокол.dbf"));
    const fs::Path renamed = folder + "/Архив протокола.dbf";
    CHECK_OK(fs::rename(file, renamed));
    CHECK_EQ(t.list(folder),
             (std::map<std::string, fs::EntryKind>{{"Архив протокола.dbf", fs::EntryKind::File}}));
    CHECK_EQ(t.read(renamed), text);
    CHECK_OK(fs::remove(renamed));
    CHECK(t.list(folder).empty());
    CHECK_OK(fs::removeFolder(folder));
    CHECK(t.list(t.root).empty());
}

void FoldersAreMadeListedAndRemovedWhole(Fixture& t) {
    CHECK_OK(fs::makeFolders(t.path("x/y/z")));
    CHECK_OK(fs::makeFolders(t.path("x/y/z")));  // already there: fine
    t.write(t.path("x/y/file"), "f");
    t.write(t.path("x/y/ro"), "r");
    REQUIRE(SetFileAttributesW(Wide(t.path("x/y/ro")).c_str(), FILE_ATTRIBUTE_READONLY));
    CHECK_EQ(t.list(t.path("x/y")),
             (std::map<std::string, fs::EntryKind>{{"file", fs::EntryKind::File},
                                                   {"ro", fs::EntryKind::File},
                                                   {"z", fs::EntryKind::Folder}}));
    CHECK_EQ(t.list(t.path("x/y/")), t.list(t.path("x/y")));  // a closing '/' changes nothing
    fs::Status st;
    CHECK_OK(fs::statusOf(t.path("x/y/ro"), st));
    CHECK(st.readOnly);
    CHECK_OK(fs::statusOf(t.path("x/y/file"), st));
    CHECK(!st.readOnly);
    CHECK_OK(fs::statusOf(t.path("x/y"), st));
    CHECK(st.kind == fs::EntryKind::Folder);

    // A link inside the tree goes with it; what it points at stays.
    t.write(t.path("keep"), "precious");
    REQUIRE_OK(fs::makeFolder(t.path("kept")));
    // (wine 8 answers success but makes nothing)
    const bool linked =
        CreateSymbolicLinkW(
            Wide(t.path("x/link")).c_str(), Wide(t.path("kept")).c_str(),
            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        GetFileAttributesW(Wide(t.path("x/link")).c_str()) != INVALID_FILE_ATTRIBUTES;
    if (linked) {
        CHECK(t.list(t.path("x"))["link"] == fs::EntryKind::Link);
        CHECK_OK(fs::statusOf(t.path("x/link"), st));
        CHECK(st.kind == fs::EntryKind::Folder);  // answers for its target
    } else {
        note("links: this system makes no symbolic links");
    }

    CHECK_OK(fs::removeTree(t.path("x")));
    CHECK(fs::statusOf(t.path("x"), st).missing());
    CHECK_OK(fs::statusOf(t.path("kept"), st));
    CHECK_EQ(t.read(t.path("keep")), std::string("precious"));
    CHECK_OK(fs::removeTree(t.path("x")));  // gone already: nothing to do
}

void StatusTellsIdentitySizeAndTimes(Fixture& t) {
    const fs::Path a = t.path("a"), b = t.path("b");
    t.write(a, "12345");
    t.write(b, "67");
    fs::File one, two;
    REQUIRE_OK(fs::File::open(a, fs::OpenMode::Read, one));
    REQUIRE_OK(fs::File::open(a, fs::OpenMode::ReadWrite, two));
    fs::Status s1, s2, byPath, other;
    REQUIRE_OK(one.status(s1));
    REQUIRE_OK(two.status(s2));
    REQUIRE_OK(fs::statusOf(a, byPath));
    CHECK(s1 == s2);
    CHECK(s1 == byPath);  // the handle and the path tell the same
    CHECK(s1.kind == fs::EntryKind::File);
    CHECK_EQ(s1.size, uint64_t(5));
    REQUIRE_OK(fs::statusOf(b, other));
    CHECK(!other.sameFile(s1));
    // Times count from 1970 like the C library's.
    const int64_t now = int64_t(std::time(nullptr)) * 1'000'000'000;
    const int64_t hour = int64_t(3600) * 1'000'000'000;
    CHECK(s1.modifiedNs > now - hour && s1.modifiedNs < now + hour);
    CHECK(s1.changedNs > now - hour && s1.changedNs < now + hour);

    REQUIRE_OK(two.writeAt("678", 3, 5));
    REQUIRE_OK(one.status(s2));
    CHECK(!(s1 == s2));
    CHECK_EQ(s2.size, uint64_t(8));
    // A file renamed over the name is another file. (Windows refuses to replace a file that is
    // open, even shared for deletion.)
    CHECK_OK(one.close());
    CHECK_OK(two.close());
    REQUIRE_OK(fs::rename(b, a));
    REQUIRE_OK(fs::statusOf(a, byPath));
    CHECK(!byPath.sameFile(s1));
    CHECK(byPath.sameFile(other));
}

void CanonicalPathsAreAbsoluteAndPlain(Fixture& t) {
    REQUIRE_OK(fs::makeFolders(t.path("x/y")));
    t.write(t.path("x/y/f"), "f");
    fs::Path canonical, again;
    REQUIRE_OK(fs::canonicalPath(t.path("x/y/f"), canonical));
    CHECK(canonical.find('\\') == std::string::npos);
    CHECK(canonical.size() > 3 && canonical[1] == ':' && canonical[2] == '/');
    CHECK(endsWith(canonical, "/x/y/f"));
    CHECK_OK(fs::canonicalPath(t.path("x/./y/../y/f"), again));
    CHECK_EQ(again, canonical);
    CHECK_OK(fs::canonicalPath(t.path("X/Y/F"), again));  // the name's case as on the disk
    CHECK_EQ(again, canonical);
    CHECK_OK(fs::canonicalPath(t.path("x/y"), again));
    CHECK_EQ(again + "/f", canonical);

    // Relative to the current folder.
    wchar_t previous[MAX_PATH + 1];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, previous);
    REQUIRE(n > 0 && n <= MAX_PATH);
    REQUIRE(SetCurrentDirectoryW(Wide(t.path("x")).c_str()));
    const fs::Error relative = fs::canonicalPath("y/f", again);
    SetCurrentDirectoryW(previous);
    CHECK_OK(relative);
    CHECK_EQ(again, canonical);

    fs::Status viaCanonical, viaPath;
    CHECK_OK(fs::statusOf(canonical, viaCanonical));
    CHECK_OK(fs::statusOf(t.path("x/y/f"), viaPath));
    CHECK(viaCanonical.sameFile(viaPath));
}

// Whether the system names a long path's file at all (wine 8 does not, beyond MAX_PATH).
bool FinalPathOfLongPaths(const fs::Path& folder) {
    std::wstring wide = L"\\\\?\\" + Wide(folder);
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    RawHandle h;
    h.h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::vector<wchar_t> name(32768);
    return h.h != INVALID_HANDLE_VALUE &&
           GetFinalPathNameByHandleW(h.h, name.data(), DWORD(name.size()), 0) != 0;
}

// Paths beyond MAX_PATH work everywhere in the layer (the \\?\ form, made on the way).
void LongPaths(Fixture& t) {
    fs::Path deep = t.root;
    for (char c = 'a'; c < 'h'; ++c) deep += "/" + std::string(40, c);
    REQUIRE(deep.size() > 300);
    REQUIRE_OK(fs::makeFolders(deep));
    const fs::Path file = deep + "/Протокол.dbf";
    t.write(file, "deep");
    CHECK_EQ(t.read(file), std::string("deep"));
    CHECK_EQ(t.list(deep),
             (std::map<std::string, fs::EntryKind>{{"Протокол.dbf", fs::EntryKind::File}}));
    fs::Status st;
    CHECK_OK(fs::statusOf(file, st));
    CHECK_EQ(st.size, uint64_t(4));
    fs::Path canonical;
    if (FinalPathOfLongPaths(deep)) {
        CHECK_OK(
            fs::canonicalPath(deep + "/../" + std::string(40, 'g') + "/Протокол.dbf", canonical));
        CHECK(endsWith(canonical, std::string(40, 'g') + "/Протокол.dbf"));
        CHECK_EQ(t.read(canonical), std::string("deep"));
    } else {
        note("canonical long path: this system's GetFinalPathNameByHandleW stops at MAX_PATH");
    }
    CHECK_OK(fs::rename(file, deep + "/renamed"));
    CHECK_EQ(t.read(deep + "/renamed"), std::string("deep"));
    CHECK_OK(fs::syncFolder(deep));
    CHECK_OK(fs::removeTree(t.path(std::string(40, 'a'))));
    CHECK(fs::statusOf(t.path(std::string(40, 'a')), st).missing());
}

struct Case {
    const char* name;
    void (*run)(Fixture&);
};

const Case kCases[] = {
    {"files are written, read and truncated", FilesAreWrittenReadAndTruncated},
    {"short transfers are continued, a stalled write fails", ShortTransfersAreContinued},
    {"errors arrive as the generic codes", ErrorsArriveAsGenericCodes},
    {"locks behave like flock in one process", LocksBehaveLikeFlockInOneProcess},
    {"locks exclude another process", LocksExcludeAnotherProcess},
    {"durability calls succeed", DurabilityCallsSucceed},
    {"rename replaces an existing file", RenameReplacesAnExistingFile},
    {"Cyrillic names", CyrillicNames},
    {"folders are made, listed and removed whole", FoldersAreMadeListedAndRemovedWhole},
    {"status tells identity, size and times", StatusTellsIdentitySizeAndTimes},
    {"canonical paths are absolute and plain", CanonicalPathsAreAbsoluteAndPlain},
    {"long paths", LongPaths},
};

bool Selected(const char* name, int argc, wchar_t** argv) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
        if (std::string(name).rfind(Utf8(argv[i]), 0) == 0) return true;
    return false;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return 2;
    if (argc > 1 && std::wstring(argv[1]) == L"--lock-child") return LockChild(argc, argv);

    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) {
        return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    const Clock::time_point start = Clock::now();
    int run = 0, failed = 0;
    for (const Case& c : kCases) {
        if (!Selected(c.name, argc, argv)) continue;
        ++run;
        failures = 0;
        std::printf("[ RUN    ] %s\n", c.name);
        std::fflush(stdout);
        const Clock::time_point begun = Clock::now();
        {
            Fixture t;
            if (!t.made) {
                fail(__LINE__, "the case's folder " + t.root + " could not be made");
            } else {
                try {
                    c.run(t);
                } catch (const Abort&) {
                } catch (const std::exception& e) {
                    fail(__LINE__, std::string("exception: ") + e.what());
                }
                fs::Status st;
                if (fs::Error e = fs::removeTree(t.root))
                    fail(__LINE__, "removing the case's folder: " + describe(e));
                else if (!fs::statusOf(t.root, st).missing())
                    fail(__LINE__, "the case's folder is still there");
            }
        }
        if (failures) ++failed;
        std::printf("[ %s ] %s (%lld ms)\n", failures ? "FAILED" : "    OK", c.name,
                    ms(Clock::now() - begun));
        std::fflush(stdout);
    }
    std::printf("%d cases, %d passed, %d failed, %lld ms\n", run, run - failed, failed,
                ms(Clock::now() - start));
    LocalFree(argv);
    return failed ? 1 : 0;
}
