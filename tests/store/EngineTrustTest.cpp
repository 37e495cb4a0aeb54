// Failures the engine must report without leaving anything half-done, and files it must
// treat with care: a full disk in the middle of an append, a writer killed before its header
// count, tables and folders it may read but not write, exceptions that must not reach SQLite.
#include "StoreFixture.h"

#include "../store/dbf/DbfTestUtil.h"
#include "fs/FaultPlan.h"

namespace {

using dbftest::RawTable;
using dbftest::readFile;
using dbftest::writeFile;

class EngineTrust : public StoreFixture {
protected:
    void SetUp() override {
        exec("create table t (code integer, fio char(40), note memo)");
        exec("insert into t (code, fio, note) values (1, 'Иванова', 'первая')");
    }

    QMap<QString, QByteArray> Files() {
        QMap<QString, QByteArray> files;
        for (const QString& name : QDir(folder()).entryList(QDir::Files))
            files.insert(name, fileBytes(name));
        return files;
    }
};

// Before, the part of an append that reached the disk stayed: a torn record past the header
// count, which other readers show as a row.
TEST_F(EngineTrust, AnAppendThatFailsOnAFullDiskLeavesEveryFileAsItWas) {
    const QMap<QString, QByteArray> before = Files();
    const QString longNote = QString(3000, u'ж');
    struct Case {
        const char* what;
        std::vector<fs::Fault> writes;  // the faults of the 1st, 2nd, ... write call
    };
    const Case cases[] = {
        {"half written, then no space", {fs::Fault::Short, fs::Fault::NoSpace}},
        {"the memo written, the record not", {fs::Fault::Short, fs::Fault::Short, fs::Fault::Short, fs::Fault::IoError}},
        {"nothing written", {fs::Fault::NoSpace}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::FaultPlan plan;
        for (size_t i = 0; i < c.writes.size(); ++i) plan.fail(int(i) + 1, c.writes[i], fs::maskOf(fs::Op::Write));
        QString message;
        {
            fs::ScopedFaultPlan installed(plan);
            message = failure(QStringLiteral("insert into t (code, fio, note) values (2, 'Петров', '%1')").arg(longNote));
        }
        EXPECT_NE(message, QStringLiteral("<no error>"));
        EXPECT_EQ(Files(), before);
        EXPECT_EQ(rows("select code from t"), QStringList{"1"});
    }
    exec("insert into t (code) values (3)");  // and the table takes the next write as usual
    EXPECT_EQ(rows("select code from t"), (QStringList{"1", "3"}));
}

// A writer killed after its record but before the header count leaves a record nobody was
// told about; readers that read to the end marker would show it. The next writer takes it
// away under its lock.
TEST_F(EngineTrust, RecordsAKilledWriterLeftPastTheCountGoAtTheNextWrite) {
    exec("create table k (code integer)");
    exec("insert into k (code) values (1)");
    QByteArray bytes = fileBytes("k.dbf");
    const QByteArray counted = bytes;
    bytes.chop(1);                                           // the end marker
    bytes += QByteArray(" ") + dbftest::le32(99) + '\x1A';  // a record the count leaves out
    writeFile(folder() + "/k.dbf", bytes);
    EXPECT_EQ(rows("select code from k"), QStringList{"1"});  // never visible to us

    exec("update k set code=2 where code=1");
    QByteArray expected = counted;
    expected[expected.size() - 5] = 2;  // the one record's value
    // Apart from the header's date, the file is the counted records and one end marker.
    EXPECT_EQ(fileBytes("k.dbf").mid(4), expected.mid(4));
}

// Mode 444 or a read-only mount: reading works, a write fails naming the file, and a folder
// that cannot be listed says so (root passes permission checks, so the refusals come from the
// file layer's fault plan).
TEST_F(EngineTrust, TablesThatCannotBeWrittenAreReadAndRefuseWritesByName) {
    const struct {
        fs::Fault fault;
        const char* reason;
    } refusals[] = {{fs::Fault::AccessDenied, "Permission denied"}, {fs::Fault::ReadOnlyFs, "Read-only file system"}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.reason);
        QTemporaryDir other;
        FolderSession::For(other.path())->Execute("create table ro (code integer, fio char(20))");
        const QByteArray before = readFile(other.path() + "/ro.dbf");
        QTemporaryDir copy;  // a folder this process has no session on yet
        writeFile(copy.path() + "/ro.dbf", before);
        fs::FaultPlan plan;
        plan.fail(1, r.fault, fs::maskOf(fs::Op::Open));  // the open for writing
        fs::ScopedFaultPlan installed(plan);
        auto session = FolderSession::For(copy.path());
        EXPECT_TRUE(session->Query("select count(*) from ro").rows.size() == 1);
        try {
            session->Execute("insert into ro (code) values (1)");
            ADD_FAILURE() << "the insert succeeded";
        } catch (const EngineError& e) {
            EXPECT_TRUE(e.message().startsWith("ro.dbf cannot be written: ")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String(r.reason))) << e.message().toStdString();
        }
        EXPECT_EQ(readFile(copy.path() + "/ro.dbf"), before);
    }

    QTemporaryDir closed;
    fs::FaultPlan plan;
    plan.fail(1, fs::Fault::AccessDenied, fs::maskOf(fs::Op::List), true);
    fs::ScopedFaultPlan installed(plan);
    try {
        FolderSession::For(closed.path())->Query("select * from main");
        ADD_FAILURE() << "the folder was read";
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.message().contains("cannot be read: Permission denied")) << e.message().toStdString();
    }
}

// A table whose only field is VFP's hidden _NullFlags shows SQLite one hidden column; a
// constraint on it made the module throw std::out_of_range through SQLite's C frames.
TEST_F(EngineTrust, NoExceptionEscapesIntoSqlite) {
    RawTable raw;
    raw.version = 0x30;
    raw.fields = {{"_NullFlags", '0', 1}};
    raw.records = {QByteArray(" ") + '\0'};
    writeFile(folder() + "/odd.dbf", raw.bytes());
    EXPECT_EQ(rows("select count(*) from odd"), QStringList{"1"});
    EXPECT_EQ(rows("select count(*) from odd where _empty = 1"), QStringList{"0"});
}

// New and removed names are made durable: a folder sync follows the creation of a table and
// the removal of one.
TEST_F(EngineTrust, CreatingAndDroppingATableSyncsItsFolder) {
    for (const char* statement : {"create table d (code integer, note memo)", "drop table d"}) {
        SCOPED_TRACE(statement);
        fs::FaultPlan plan;
        {
            fs::ScopedFaultPlan installed(plan);
            exec(statement);
        }
        const std::vector<fs::Op> trace = plan.trace();
        const auto changed = std::find_if(trace.begin(), trace.end(), [](fs::Op op) {
            return op == fs::Op::Open || op == fs::Op::Remove;
        });
        ASSERT_NE(changed, trace.end());
        EXPECT_NE(std::find(changed, trace.end(), fs::Op::SyncFolder), trace.end());
    }
}

}  // namespace
