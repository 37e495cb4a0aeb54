// Locks, change detection and concurrent appends from two processes.

#include "DbfTestUtil.h"

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <map>
#include <thread>

namespace {

using namespace dbftest;
using dbf::DbfTable;
using Access = DbfTable::Access;
using Lock = DbfTable::Lock;

// Each test gets its own temporary directory holding shared.dbf with an integer writer id, an
// integer sequence number, a 24-byte name and a memo field. The directory and everything in it
// goes away with the fixture.
class DbfSharing : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path;

    void SetUp() override {
        path = dir.filePath(QStringLiteral("shared.dbf"));
        // The memo field also makes create produce shared.fpt next to the table;
        // ReloadSeesOtherWritersOnly measures that file's size.
        DbfTable::create(path, {{"WRITER", 'I', 0, 0},
                                {"SEQ", 'I', 0, 0},
                                {"NAME", 'C', 24, 0},
                                {"NOTES", 'M', 0, 0}});
    }

    // Fills writer, seq and a name built from both, so a reader can check every record's name
    // against its other two fields. For writer 2 and seq 7 the name is "писатель 2 / 7", stored as
    // UTF-8. append only queues the record in memory, so callers must flush before another handle
    // can see it.
    static void appendRow(DbfTable& t, int writer, int seq) {
        QByteArray rec = t.blankRecord();
        t.setValue(rec, 0, Int(writer));
        t.setValue(rec, 1, Int(seq));
        t.setValue(
            rec, 2,
            DbfValue::fromText(QStringLiteral("писатель %1 / %2").arg(writer).arg(seq).toUtf8()));
        t.append(rec);
    }
};

TEST_F(DbfSharing, ExclusiveAndSharedLocksExcludeEachOther) {
    auto a = DbfTable::open(path, Access::ReadWrite);
    auto b = DbfTable::open(path, Access::ReadOnly);
    const std::string locked = "shared.dbf is locked by another program";

    // While a holds the exclusive lock, b's shared request must fail with the message that names
    // the file.
    a->lock(Lock::Exclusive);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf([&] { b->lock(Lock::Shared, 60); }), locked);
    // The elapsed time of at least 50 ms out of a 60 ms timeout shows that b kept retrying until
    // its timeout ran out, rather than giving up at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(50));  // it waited
    // A failed request leaves b without any lock.
    EXPECT_EQ(b->lockLevel(), Lock::None);

    // Re-entrant: a shared request while holding the exclusive lock keeps it exclusive.
    a->lock(Lock::Shared);
    EXPECT_EQ(a->lockLevel(), Lock::Exclusive);
    // With a timeout of 0 the request fails at once.
    EXPECT_EQ(errorOf([&] { b->lock(Lock::Shared, 0); }), locked);
    a->unlock();
    EXPECT_EQ(a->lockLevel(), Lock::None);

    // Two shared locks coexist, but neither holder can upgrade to exclusive while the other still
    // holds its lock.
    b->lock(Lock::Shared, 0);
    a->lock(Lock::Shared, 0);  // readers share
    EXPECT_EQ(errorOf([&] { a->lock(Lock::Exclusive, 30); }), locked);
    b->unlock();
    a->lock(Lock::Exclusive, 0);  // the upgrade succeeds once alone
    EXPECT_EQ(a->lockLevel(), Lock::Exclusive);
    EXPECT_EQ(errorOf([&] { b->lock(Lock::Exclusive, 0); }), locked);

    // A waiter gets the lock when it is released within its timeout.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        a->unlock();
    });
    EXPECT_EQ(errorOf([&] { b->lock(Lock::Exclusive, 2000); }), "");
    releaser.join();
    EXPECT_EQ(b->lockLevel(), Lock::Exclusive);
}

TEST_F(DbfSharing, ReloadSeesOtherWritersOnly) {
    auto writer = DbfTable::open(path, Access::ReadWrite);
    auto reader = DbfTable::open(path, Access::ReadOnly);
    EXPECT_FALSE(reader->reloadIfChanged());

    // generation() changes only when reloadIfChanged picks up another handle's change. A writer's
    // own appends and flushes leave it as it was.
    uint64_t g = writer->generation();
    appendRow(*writer, 1, 0);
    writer->flush(false);
    // Our own writes are no foreign change: what we derive from the table follows them.
    EXPECT_EQ(writer->generation(), g);
    EXPECT_FALSE(writer->reloadIfChanged());

    g = reader->generation();
    EXPECT_EQ(reader->recordCount(), 0u);
    EXPECT_TRUE(reader->reloadIfChanged());
    EXPECT_GT(reader->generation(), g);
    EXPECT_EQ(reader->recordCount(), 1u);
    // The appended row never set NOTES, so the memo reads back as empty text, not NULL.
    EXPECT_EQ(reader->value(reader->record(0), 3), Text(""));
    EXPECT_FALSE(reader->reloadIfChanged());

    // A change in place that leaves both files as long as they were is seen too. Timestamps
    // are coarse, so give the clock a tick.
    const qint64 tableSize = QFileInfo(path).size();
    const qint64 memoSize = QFileInfo(dir.filePath(QStringLiteral("shared.fpt"))).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // record() points into the table's own storage, so the record is copied before setValue
    // changes it.
    QByteArray rec(writer->record(0), writer->recordLength());
    writer->setValue(rec, 2, Text("другое имя"));
    writer->writeRecord(0, rec);
    // flush(true) is called here, unlike the flush(false) above. The reader must see the renamed
    // field on its next reloadIfChanged.
    writer->flush(true);
    ASSERT_EQ(QFileInfo(path).size(), tableSize);
    ASSERT_EQ(QFileInfo(dir.filePath(QStringLiteral("shared.fpt"))).size(), memoSize);
    EXPECT_TRUE(reader->reloadIfChanged());
    EXPECT_EQ(reader->value(reader->record(0), 2), Text("другое имя"));

    // And a new memo, which the memo file alone shows.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writer->setValue(rec, 3, Text("новая памятка"));
    writer->writeRecord(0, rec);
    writer->flush(true);
    EXPECT_TRUE(reader->reloadIfChanged());
    EXPECT_EQ(reader->value(reader->record(0), 3), Text("новая памятка"));
}

TEST_F(DbfSharing, ReloadFollowsAReplacedFile) {
    auto reader = DbfTable::open(path, Access::ReadOnly);
    const QString other = dir.filePath(QStringLiteral("other.dbf"));
    DbfTable::create(other, {{"CODE", 'N', 5, 0}});
    {
        auto t = DbfTable::open(other, Access::ReadWrite);
        QByteArray rec = t->blankRecord();
        t->setValue(rec, 0, Int(77));
        t->append(rec);
        t->flush(true);
    }
    // rename puts a different file under the name the reader has open, so reloadIfChanged must
    // open the new file by that name. The new file's single N field then replaces the old
    // four-field layout.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()),
              0);
    EXPECT_TRUE(reader->reloadIfChanged());
    ASSERT_EQ(reader->fields().size(), 1u);
    // Field names come back lower case even though the field was created as "CODE".
    EXPECT_EQ(reader->fields()[0].name, QStringLiteral("code"));
    EXPECT_EQ(reader->value(reader->record(0), 0), Int(77));
}

// A forked child and this process each append 1,000 records, every append under the
// exclusive lock after reloadIfChanged(): all 2,000 arrive, none torn or lost.
TEST_F(DbfSharing, TwoProcessesAppendConcurrently) {
    constexpr int kEach = 1000;
    // Each process opens its own handle inside run, after the fork, so the two handles share no
    // memory and meet only in the file and its locks. reloadIfChanged under the lock brings in the
    // other process's records before the append, so the new record lands after them. Every 100th
    // flush (i % 100 == 99) passes true; the others pass false.
    auto run = [&](int writer) {
        auto t = DbfTable::open(path, Access::ReadWrite);
        for (int i = 0; i < kEach; ++i) {
            t->lock(Lock::Exclusive, 30000);
            t->reloadIfChanged();
            appendRow(*t, writer, i);
            t->flush(i % 100 == 99);
            t->unlock();
        }
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child appends as writer 2 and reports any failure only through its exit status. _exit
    // ends it without unwinding, so the child runs none of the copied fixture's destructors,
    // including the temporary directory's removal.
    if (child == 0) {
        int status = 0;
        try {
            run(2);
        } catch (const dbf::DbfError& e) {
            fprintf(stderr, "child: %s\n", e.message().toStdString().c_str());
            status = 1;
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    std::string parentError;
    try {
        run(1);
    } catch (const dbf::DbfError& e) {
        parentError = e.message().toStdString();
    }
    int status = -1;
    // The parent waits for the child before checking anything, so both writers are finished when
    // the file is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(parentError, "");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    auto t = DbfTable::open(path, Access::ReadOnly);
    ASSERT_EQ(t->recordCount(), uint32_t(2 * kEach));
    const QByteArray bytes = readFile(path);
    // The expected size is a 32-byte header, 4 field descriptors of 32 bytes, 1 terminator byte, a
    // 263-byte area, 2000 records and a single 0x1A end byte. With the record length 1 + 4 + 4 +
    // 24 + 4 = 37, that is 74425 bytes. Any stray end marker or partial record would change the
    // total.
    EXPECT_EQ(bytes.size(), qsizetype(32 + 4 * 32 + 1 + 263 + 2 * kEach * t->recordLength() + 1));
    // Each writer's sequence numbers must appear in file order with no gaps, so one lost, repeated
    // or reordered append breaks the chain. The map starts each writer at 0 the first time it is
    // looked up.
    std::map<int64_t, int> next;  // per writer, the sequence number expected next
    for (uint32_t i = 0; i < t->recordCount(); ++i) {
        const char* rec = t->record(i);
        ASSERT_FALSE(DbfTable::isDeleted(rec));
        const DbfValue w = t->value(rec, 0), seq = t->value(rec, 1);
        ASSERT_TRUE(w == Int(1) || w == Int(2)) << "record " << i;
        ASSERT_EQ(seq, Int(next[w.integer]++)) << "record " << i;
        ASSERT_EQ(t->value(rec, 2),
                  DbfValue::fromText(
                      QStringLiteral("писатель %1 / %2").arg(w.integer).arg(seq.integer).toUtf8()));
    }
    EXPECT_EQ(next[1], kEach);
    EXPECT_EQ(next[2], kEach);
}

}  // namespace
