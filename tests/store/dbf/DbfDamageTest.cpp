// Damage that must never turn into wrong data: a memo pointer that overflows, a memo file that
// no longer agrees with its table; and how check and repair find and mend it.

#include "DbfTestUtil.h"
#include "store/dbf/TableRepair.h"

namespace {

using namespace dbftest;
using dbf::DbfTable;
using Access = DbfTable::Access;

// A FoxPro 2 table whose memo pointers are ASCII digits in a 20-byte field: ID N(3), NOTES
// M(20); its .fpt (block size 512) holds the first record's memo.
struct AsciiMemoTable {
    QByteArray dbf, fpt;
};

AsciiMemoTable asciiMemoTable(const QByteArray& secondPointer) {
    AsciiMemoTable t;
    std::vector<uint32_t> blocks;
    t.fpt = makeFpt(512, {"the first patient's notes"}, &blocks);
    RawTable raw;
    raw.version = 0xF5;
    raw.fields = {{"ID", 'N', 3}, {"NOTES", 'M', 20}};
    auto pointer = [](const QByteArray& digits) { return QByteArray(20 - digits.size(), ' ') + digits; };
    raw.records = {" " + QByteArray("  1") + pointer(QByteArray::number(blocks[0])),
                   " " + QByteArray("  2") + pointer(secondPointer)};
    t.dbf = raw.bytes();
    return t;
}

// Block × block size beyond 2^64 must not wrap round to some other record's memo.
TEST(DbfDamage, AMemoPointerWhoseOffsetOverflowsIsAnErrorNotAnotherRowsMemo) {
    const QByteArray pointers[] = {
        "36028797018963969",    // 2^55 + 1: × 512 wraps to 512, the first memo
        "18014398509481985",    // 2^54 + 1
        "9999999999999999999",  // 19 digits
    };
    for (const QByteArray& pointer : pointers) {
        SCOPED_TRACE(pointer.toStdString());
        QTemporaryDir dir;
        const AsciiMemoTable files = asciiMemoTable(pointer);
        writeFile(dir.filePath(QStringLiteral("t.dbf")), files.dbf);
        writeFile(dir.filePath(QStringLiteral("t.fpt")), files.fpt);
        auto t = DbfTable::open(dir.filePath(QStringLiteral("t.dbf")), Access::ReadOnly);
        EXPECT_EQ(t->value(t->record(0), 1), Text("the first patient's notes"));
        const std::string message = errorOf([&] { t->value(t->record(1), 1); });
        EXPECT_NE(message.find("t.fpt: memo block"), std::string::npos) << message;
        EXPECT_NE(message.find("beyond the end"), std::string::npos) << message;
    }
}

// A VFP table of three rows, each with a memo; its memo file cut in one of the ways that
// copies and full disks cut files.
struct DamagedMemoCase {
    const char* what;
    std::function<void(QByteArray& fpt)> damage;
    const char* problem;  // part of what check says
};

class DbfMemoDamage : public ::testing::Test {
  protected:
    void SetUp() override { Make(); }
    void Make() {
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = dir_->filePath(QStringLiteral("t.dbf"));
        DbfTable::create(path_, {{"ID", 'I', 0, 0}, {"NOTES", 'M', 0, 0}});
        auto t = DbfTable::open(path_, Access::ReadWrite);
        t->lock(DbfTable::Lock::Exclusive);
        for (int i = 1; i <= 3; ++i) {
            QByteArray r = t->blankRecord();
            t->setValue(r, 0, Int(i));
            t->setValue(r, 1, DbfValue::fromText(QByteArray(100 * i, char('a' + i))));
            t->append(r);
        }
        t->flush(true);
    }
    QString fpt() const { return dir_->filePath(QStringLiteral("t.fpt")); }

    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

std::vector<DamagedMemoCase> memoDamage() {
    return {
        // The last memo (308 bytes from 896, in blocks to 1216) loses its last bytes.
        {"cut inside the last memo", [](QByteArray& f) { f.truncate(f.size() - 20); }, "ends after"},
        // The last memo is gone altogether; the next-free pointer still counts it.
        {"cut before the last memo", [](QByteArray& f) { f.truncate(f.size() - 320); }, "next free block"},
    };
}

// Before, a new memo went to the end of the cut file, where a record still pointed, and that
// record then read the new row's text.
TEST_F(DbfMemoDamage, ATableWhoseMemoFileDisagreesIsRefusedForWritingAndLeftAsItWas) {
    for (const DamagedMemoCase& c : memoDamage()) {
        SCOPED_TRACE(c.what);
        Make();
        QByteArray bytes = readFile(fpt());
        c.damage(bytes);
        writeFile(fpt(), bytes);
        const QByteArray dbfBefore = readFile(path_), fptBefore = readFile(fpt());

        auto t = DbfTable::open(path_, Access::ReadWrite);
        t->lock(DbfTable::Lock::Exclusive);
        const std::string message = errorOf([&] {
            QByteArray r = t->blankRecord();
            t->setValue(r, 0, Int(4));
            t->setValue(r, 1, Text("a new row's notes"));
            t->append(r);
            t->flush(true);
        });
        EXPECT_NE(message.find("t.dbf cannot be written: its memo file t.fpt does not agree with it"), std::string::npos)
            << message;
        t->unlock();
        t.reset();
        EXPECT_EQ(readFile(path_), dbfBefore);
        EXPECT_EQ(readFile(fpt()), fptBefore);
        // The sound rows still read.
        auto again = DbfTable::open(path_, Access::ReadOnly);
        EXPECT_EQ(again->value(again->record(0), 1), DbfValue::fromText(QByteArray(100, 'b')));

        const QString problem = dbf::CheckTable(path_);
        EXPECT_TRUE(problem.contains(QLatin1String(c.problem))) << problem.toStdString();
    }
}

TEST_F(DbfMemoDamage, RepairKeepsACopyAndClearsOnlyTheLostMemos) {
    QByteArray bytes = readFile(fpt());
    bytes.truncate(bytes.size() - 150);  // the third memo runs past the end now
    writeFile(fpt(), bytes);
    const QByteArray dbfBefore = readFile(path_), fptBefore = readFile(fpt());

    const dbf::RepairReport report = dbf::RepairTable(path_, QStringLiteral("20261212-101500"));
    EXPECT_EQ(report.backups, (QStringList{path_ + QStringLiteral(".bak-20261212-101500"),
                                           fpt() + QStringLiteral(".bak-20261212-101500")}));
    EXPECT_EQ(readFile(report.backups[0]), dbfBefore);
    EXPECT_EQ(readFile(report.backups[1]), fptBefore);
    const QString changes = report.changes.join(u'\n');
    EXPECT_TRUE(changes.contains(QStringLiteral("t.dbf: record 3, field NOTES"))) << changes.toStdString();
    EXPECT_FALSE(changes.contains(QStringLiteral("record 2"))) << changes.toStdString();
    EXPECT_EQ(dbf::CheckTable(path_), QString());

    auto t = DbfTable::open(path_, Access::ReadWrite);
    EXPECT_EQ(t->value(t->record(1), 1), DbfValue::fromText(QByteArray(200, 'c')));
    EXPECT_EQ(t->value(t->record(2), 1), Text(""));  // lost, and now plainly empty
    // Writable again, and a new memo lands where no record points.
    t->lock(DbfTable::Lock::Exclusive);
    QByteArray r = t->blankRecord();
    t->setValue(r, 1, Text("after the repair"));
    t->append(r);
    t->flush(true);
    EXPECT_EQ(t->value(t->record(3), 1), Text("after the repair"));
    EXPECT_EQ(t->value(t->record(1), 1), DbfValue::fromText(QByteArray(200, 'c')));
}

// What a writer killed at the wrong moment, or a copy cut short, leaves; check names it and
// repair makes the count and the bytes agree.
TEST(DbfRepair, CountsAndTailsAreMadeToAgree) {
    RawTable raw;
    raw.fields = {{"CODE", 'N', 5}};
    raw.records = {" " + QByteArray("    1"), " " + QByteArray("    2"), " " + QByteArray("    3")};
    struct Case {
        const char* what;
        std::function<QByteArray()> bytes;
        const char* problem;
        uint32_t countAfter;
    };
    const Case cases[] = {
        {"count beyond the records", [&] { RawTable t = raw; t.count = 5; return t.bytes(); }, "the header counts 5 records",
         3},
        {"a record past the count", [&] { RawTable t = raw; t.count = 2; return t.bytes(); }, "bytes after the last counted",
         3},
        {"half a record at the end",
         [&] {
             RawTable t = raw;
             t.eof = false;
             return t.bytes() + " 12";
         },
         "bytes after the last counted", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.dbf"));
        writeFile(path, c.bytes());
        EXPECT_TRUE(dbf::CheckTable(path).contains(QLatin1String(c.problem))) << dbf::CheckTable(path).toStdString();
        const dbf::RepairReport report = dbf::RepairTable(path, QStringLiteral("x"));
        EXPECT_FALSE(report.changes.isEmpty());
        EXPECT_EQ(dbf::CheckTable(path), QString());
        auto t = DbfTable::open(path, Access::ReadOnly);
        EXPECT_EQ(t->recordCount(), c.countAfter);
        EXPECT_EQ(readFile(path).size(), raw.header().size() + 6 * qsizetype(c.countAfter) + 1);
    }
    // A sound table needs nothing, and says so.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.dbf"));
    writeFile(path, raw.bytes());
    EXPECT_EQ(dbf::CheckTable(path), QString());
    EXPECT_TRUE(dbf::RepairTable(path, QStringLiteral("y")).changes.isEmpty());
}

}  // namespace
