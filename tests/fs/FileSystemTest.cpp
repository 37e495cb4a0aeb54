// The file layer: every result checked, and failures that tests can ask for.
#include "fs/FaultPlan.h"
#include "fs/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// Each test gets a fresh folder under /tmp, removed afterwards by removeTree, whose result is
// ignored.
class FileSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/velmora-fs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { (void)fs::removeTree(root_); }

    fs::Path Path(const std::string& name) const { return fs::join(root_, name); }

    // If the file cannot be opened, this returns "<missing>". Otherwise it sizes the buffer from
    // the file's status, reads from offset 0 and trims to the bytes read.
    std::string Read(const fs::Path& path) {
        fs::File f;
        // An fs::Error is true when there is an error. So a true result here means the open
        // failed, and ASSERT_FALSE on these calls means they succeeded.
        if (fs::File::open(path, fs::OpenMode::Read, f)) return "<missing>";
        fs::Status st;
        EXPECT_FALSE(f.status(st));
        std::string bytes(st.size, '\0');
        size_t got = 0;
        EXPECT_FALSE(f.readAt(bytes.data(), bytes.size(), 0, got));
        bytes.resize(got);
        return bytes;
    }

    fs::Path root_;
};

// The second write overwrites the "w" at offset 6 with "W". truncate(5) then leaves "hello".
TEST_F(FileSystemTest, WritesReadsAndReportsTheEndOfTheFile) {
    fs::File f;
    ASSERT_FALSE(fs::File::open(Path("a"), fs::OpenMode::CreateNew, f));
    ASSERT_FALSE(f.writeAt("hello world", 11, 0));
    ASSERT_FALSE(f.writeAt("W", 1, 6));
    char buffer[32] = {};
    size_t got = 0;
    ASSERT_FALSE(f.readAt(buffer, sizeof buffer, 0, got));
    EXPECT_EQ(std::string(buffer, got), "hello World");
    ASSERT_FALSE(f.truncate(5));
    EXPECT_FALSE(f.syncData());
    EXPECT_FALSE(f.close());
    EXPECT_EQ(Read(Path("a")), "hello");

    fs::File again;
    // CreateNew refuses a file that exists with file_exists. The op field records which call
    // failed, here the open.
    const fs::Error exists = fs::File::open(Path("a"), fs::OpenMode::CreateNew, again);
    EXPECT_TRUE(exists.is(std::errc::file_exists)) << exists.reason();
    const fs::Error missing = fs::File::open(Path("none"), fs::OpenMode::Read, again);
    EXPECT_TRUE(missing.missing());
    EXPECT_EQ(missing.op, fs::Op::Open);
}

// Short writes and interruptions are the layer's business: callers see one whole write.
// A write that makes no progress must end, as a full disk, instead of being asked again
// forever.
TEST_F(FileSystemTest, ShortWritesAreContinuedAndAStalledWriteIsAnError) {
    struct Case {
        const char* what;
        std::vector<fs::Fault> faults;  // for the 1st, 2nd, ... write call
        bool ok;
        std::errc error;
    };
    // Each row lists the faults for consecutive write calls. Short and Interrupted must be
    // absorbed by the layer, while Stalled, NoSpace and IoError end the write with the listed
    // error.
    const Case cases[] = {
        {"short", {fs::Fault::Short}, true, {}},
        {"short twice", {fs::Fault::Short, fs::Fault::Short}, true, {}},
        {"interrupted", {fs::Fault::Interrupted}, true, {}},
        {"stalled", {fs::Fault::Stalled}, false, std::errc::no_space_on_device},
        {"short, then the disk is full", {fs::Fault::Short, fs::Fault::NoSpace}, false,
         std::errc::no_space_on_device},
        {"i/o error", {fs::Fault::IoError}, false, std::errc::io_error},
    };
    const std::string data(1000, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::File f;
        ASSERT_FALSE(fs::File::open(Path("w"), fs::OpenMode::Replace, f));
        // For each fault, fail() gets its 1-based call number, counted among write calls only.
        fs::FaultPlan plan;
        for (size_t i = 0; i < c.faults.size(); ++i)
            plan.fail(int(i) + 1, c.faults[i], fs::maskOf(fs::Op::Write));
        fs::Error e;
        {
            // The plan is installed only for this block, so the calls it counts are those made by
            // this one writeAt.
            fs::ScopedFaultPlan installed(plan);
            e = f.writeAt(data.data(), data.size(), 0);
        }
        EXPECT_EQ(bool(e), !c.ok) << e.reason();
        if (c.ok) {
            EXPECT_EQ(Read(Path("w")), data);
        } else {
            EXPECT_TRUE(e.is(c.error)) << e.reason();
            EXPECT_EQ(e.op, fs::Op::Write);
        }
        // Every planned fault must have been hit. For example, "short twice" proves the layer made
        // at least two write calls.
        EXPECT_EQ(plan.injected(), int(c.faults.size()));
    }
}

TEST_F(FileSystemTest, ShortReadsAreContinued) {
    fs::File f;
    ASSERT_FALSE(fs::File::open(Path("r"), fs::OpenMode::Replace, f));
    const std::string data = "0123456789abcdef";
    ASSERT_FALSE(f.writeAt(data.data(), data.size(), 0));
    fs::FaultPlan plan;
    // fail() returns the plan, so calls can be chained. The first read call comes back short, the
    // second is interrupted, and the read must still end with all 16 bytes.
    plan.fail(1, fs::Fault::Short, fs::maskOf(fs::Op::Read)).fail(2, fs::Fault::Interrupted, fs::maskOf(fs::Op::Read));
    fs::ScopedFaultPlan installed(plan);
    std::string buffer(data.size(), '\0');
    size_t got = 0;
    EXPECT_FALSE(f.readAt(buffer.data(), buffer.size(), 0, got));
    EXPECT_EQ(buffer.substr(0, got), data);
}

// Failures of the calls that programs usually ignore are reported too.
TEST_F(FileSystemTest, FailedCloseUnlockAndFolderSyncAreReported) {
    struct Case {
        fs::Op op;
        std::function<fs::Error(fs::File&)> call;
    };
    // Each case fails the first call of its op with IoError, and the error must name that op. The
    // SyncFolder case ignores the file and syncs the test's root folder.
    const Case cases[] = {
        {fs::Op::Close, [](fs::File& f) { return f.close(); }},
        {fs::Op::Unlock, [](fs::File& f) { return f.unlock(); }},
        {fs::Op::Sync, [](fs::File& f) { return f.syncData(); }},
        {fs::Op::SyncFolder, [this](fs::File&) { return fs::syncFolder(root_); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::OpName(c.op));
        fs::File f;
        ASSERT_FALSE(fs::File::open(Path("c"), fs::OpenMode::Replace, f));
        bool taken = false;
        // A lock is taken first so that unlock has something to release.
        ASSERT_FALSE(f.tryLock(fs::LockKind::Exclusive, taken));
        fs::FaultPlan plan;
        plan.fail(1, fs::Fault::IoError, fs::maskOf(c.op));
        fs::ScopedFaultPlan installed(plan);
        const fs::Error e = c.call(f);
        EXPECT_TRUE(e.is(std::errc::io_error));
        EXPECT_EQ(e.op, c.op);
    }
    // A file whose close failed is closed all the same.
    fs::File f;
    ASSERT_FALSE(fs::File::open(Path("c"), fs::OpenMode::Read, f));
    fs::FaultPlan plan;
    plan.fail(1, fs::Fault::IoError, fs::maskOf(fs::Op::Close));
    fs::ScopedFaultPlan installed(plan);
    // close reports the injected failure, yet isOpen() is false afterwards.
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(f.isOpen());
}

// taken says whether the lock was granted, and refusal is not an error. Here b's shared lock is
// refused while a holds an exclusive one, and granted once a unlocks.
TEST_F(FileSystemTest, LocksExcludeEachOtherAcrossOpenFilesOfOneProcess) {
    fs::File a, b;
    ASSERT_FALSE(fs::File::open(Path("l"), fs::OpenMode::Replace, a));
    ASSERT_FALSE(fs::File::open(Path("l"), fs::OpenMode::Read, b));
    bool taken = false;
    ASSERT_FALSE(a.tryLock(fs::LockKind::Exclusive, taken));
    EXPECT_TRUE(taken);
    ASSERT_FALSE(b.tryLock(fs::LockKind::Shared, taken));
    EXPECT_FALSE(taken);
    ASSERT_FALSE(a.unlock());
    ASSERT_FALSE(b.tryLock(fs::LockKind::Shared, taken));
    EXPECT_TRUE(taken);
}

TEST_F(FileSystemTest, FoldersAreMadeListedRenamedAndRemoved) {
    // makeFolders also makes the missing folders x and x/y on the way to z.
    ASSERT_FALSE(fs::makeFolders(Path("x/y/z")));
    ASSERT_FALSE(fs::makeFolders(Path("x/y/z")));  // already there: fine
    fs::File f;
    ASSERT_FALSE(fs::File::open(Path("x/y/file"), fs::OpenMode::CreateNew, f));
    ASSERT_FALSE(f.close());
    // The link points at the test's root. The check after removeTree that the root still exists
    // shows that removeTree deleted the link without going into it.
    ASSERT_EQ(::symlink(root_.c_str(), Path("x/link").c_str()), 0);  // must not be followed
    std::vector<fs::FolderEntry> entries;
    ASSERT_FALSE(fs::listFolder(Path("x/y"), entries));
    std::map<std::string, fs::EntryKind> kinds;
    for (const auto& e : entries) kinds[e.name] = e.kind;
    EXPECT_EQ(kinds, (std::map<std::string, fs::EntryKind>{{"file", fs::EntryKind::File},
                                                           {"z", fs::EntryKind::Folder}}));
    ASSERT_FALSE(fs::rename(Path("x/y"), Path("x/w")));
    fs::Status st;
    EXPECT_FALSE(fs::statusOf(Path("x/w/file"), st));
    EXPECT_EQ(st.kind, fs::EntryKind::File);
    // A missing path gives a missing() error and also sets kind to Missing.
    EXPECT_TRUE(fs::statusOf(Path("x/y"), st).missing());
    EXPECT_EQ(st.kind, fs::EntryKind::Missing);
    ASSERT_FALSE(fs::removeTree(Path("x")));
    EXPECT_TRUE(fs::statusOf(Path("x"), st).missing());
    EXPECT_FALSE(fs::statusOf(root_, st));  // the link's target stayed
    const fs::Error listing = fs::listFolder(Path("x"), entries);
    EXPECT_TRUE(listing.missing());
    EXPECT_EQ(listing.op, fs::Op::List);
}

// A trailing slash is ignored ("/a/b/" has parent "/a"). A bare name has parent ".". join adds a
// slash only when the first part lacks one.
TEST(FileSystemPaths, PartsOfAPath) {
    EXPECT_EQ(fs::parentOf("/a/b/c"), "/a/b");
    EXPECT_EQ(fs::parentOf("/a/b/"), "/a");
    EXPECT_EQ(fs::parentOf("/a"), "/");
    EXPECT_EQ(fs::parentOf("a"), ".");
    EXPECT_EQ(fs::nameOf("/a/b/c.dbf"), "c.dbf");
    EXPECT_EQ(fs::nameOf("/a/b/"), "b");
    EXPECT_EQ(fs::join("/a/", "b"), "/a/b");
    EXPECT_EQ(fs::join("/a", "b"), "/a/b");
}

// The plan counts every call and fails the ones asked for, once or from then on.
TEST(FaultPlan, CountsCallsAndFailsTheOnesAskedFor) {
    fs::FaultPlan plan;
    // The call number counts only calls of the masked ops: Read, then Write, then Write gives
    // NoSpace on the third call overall. The final true makes every later Write fail too.
    plan.fail(2, fs::Fault::NoSpace, fs::maskOf(fs::Op::Write), true);
    EXPECT_FALSE(plan.next(fs::Op::Read));
    EXPECT_FALSE(plan.next(fs::Op::Write));
    EXPECT_EQ(plan.next(fs::Op::Write), fs::Fault::NoSpace);
    EXPECT_FALSE(plan.next(fs::Op::Sync));
    EXPECT_EQ(plan.next(fs::Op::Write), fs::Fault::NoSpace);  // persistent
    // calls() counts every next(), whatever the op, while injected() counts only the faults
    // returned.
    EXPECT_EQ(plan.calls(), 5);
    EXPECT_EQ(plan.injected(), 2);

    fs::FaultPlan once;
    // Without a mask the fault applies to any op, here Status. It fires once, so the following
    // call succeeds.
    once.fail(1, fs::Fault::IoError);
    EXPECT_EQ(once.next(fs::Op::Status), fs::Fault::IoError);
    EXPECT_FALSE(once.next(fs::Op::Status));
}

}  // namespace
