// The journal of a kind: one row for every change the program makes to a protocol, written
// before the change and taken back with it; deleted protocols listed and restored.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "../QtPrinters.h"
#include "binding/Journal.h"
#include "binding/SaveItem.h"
#include "catalog/DeleteProtocol.h"
#include "catalog/DeletedProtocols.h"
#include "catalog/NewProtocol.h"
#include "catalog/RegisterSearch.h"
#include "description/NvDescriptor.h"
#include "fs/FaultPlan.h"
#include "store/sql/EngineError.h"
#include "store/TFolderDB.h"
#include "store/pg/PgConnection.h"
#include "store/pg/ServerAddress.h"
#include "../ServerDatabase.h"

namespace {

const JournalAuthor kAnna{QStringLiteral("anna"), QStringLiteral("ws-3")};
const JournalAuthor kBoris{QStringLiteral("boris"), QStringLiteral("reception")};

// What a row says, without its time.
struct Said {
    int number;
    QString action, field, oldValue, newValue;
    bool operator==(const Said&) const = default;
};

void PrintTo(const Said& s, std::ostream* os) {
    *os << s.number << " " << s.action.toStdString() << " " << s.field.toStdString() << " «"
        << s.oldValue.toStdString() << "» -> «" << s.newValue.toStdString() << "»";
}

// The parameter: whether the kind is on a server rather than in a folder. Tests of what only
// files can show (damaged files, failed syncs) are for the folder; on a server they skip.
class JournalTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        if (GetParam() && !server.Available()) GTEST_SKIP() << "VELMORA_TEST_PG names no test server (./test.sh starts one)";
        Exec("create table dbdescription (Fieldname char(10), Fieldtype char(10), Descript char(100), "
             "FieldMin double, FieldMax double, FieldFile char(20))");
        Exec("insert into dbdescription values ('temp', 'double', 'Температура', 34, 43, '')");
        Exec("insert into dbdescription values ('note', 'string', 'Жалобы', 0, 0, '')");
        Exec("create table main (code integer, fio char(100), temp double, note char(100), age integer, visit date)");
        Exec("insert into main (code, fio, temp, note, age) values (1, 'Иванова Мария', 36.6, 'нет', 40)");
        Exec("insert into main (code, fio, temp, note, age) values (2, 'Петров Пётр', 99999999, '', 99999999)");
    }

    void Exec(const char* sql) { db.Execute(QString::fromUtf8(sql)); }

    std::vector<Said> Journal(std::optional<int> number = std::nullopt) {
        std::vector<Said> said;
        for (const JournalRow& r : ReadJournal(db, number))
            said.push_back({r.number, r.action, r.field, r.oldValue, r.newValue});
        return said;
    }

    SaveOutcome Save(const char* type, const char* field, const QString& value, bool defined, int number = 1,
                     const JournalAuthor& author = kAnna) {
        TNvDescriptorItem& item = tree.AddItem(QString::fromLatin1(field));
        item.SetAttr(QStringLiteral("db"), QStringLiteral("main"));
        item.SetAttr(QStringLiteral("type"), QString::fromLatin1(type));
        item.SetAttr(QStringLiteral("field"), QString::fromLatin1(field));
        item.SetAttr(QStringLiteral("value"), value);
        item.SetAttr(QStringLiteral("define"), defined ? QStringLiteral("1") : QStringLiteral("0"));
        return SaveItem(db, item, number, author, QLocale(QLocale::Russian));
    }

    QByteArray File(const QString& name) const {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    QString Names() {
        QString names;
        db.ForEachRow(QStringLiteral("select code, fio from main order by code"), [&](const std::vector<QVariant>& r) {
            names += r[0].toString() + u' ' + r[1].toString() + u';';
            return true;
        });
        return names;
    }

    // The kind's place: the temporary folder, or a schema of its own on the server.
    QString Place() {
        if (!GetParam() || !server.Available()) return dir.path();
        PgConnection(server.Address()).Execute(QStringLiteral("create schema kind"));
        return ServerKindLocation(server.Address(), QStringLiteral("kind"));
    }

    ServerDatabase server;
    QTemporaryDir dir;
    TFolderDB db{Place()};
    TNvDescriptor tree;
};

INSTANTIATE_TEST_SUITE_P(Roots, JournalTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Server" : "Folder"; });

TEST_P(JournalTest, EveryChangeWritesOneRowWithTheTextsBeforeAndAfter) {
    EXPECT_TRUE(Journal().empty());  // no journal before the first change

    EXPECT_EQ(CreateProtocol(db, 3, QStringLiteral("  Сидорова Анна\t"), kAnna), 3);
    struct ValueCase {
        const char* type;
        const char* field;
        QString value;
        bool defined;
        QString before, after;
    };
    // In order: each value's "before" is the one written just before it, or what the row held.
    const ValueCase values[] = {
        {"float", "temp", QStringLiteral("36,6"), true, QStringLiteral("36.6"), QStringLiteral("36.6")},
        {"float", "temp", QStringLiteral("38,25"), true, QStringLiteral("36.6"), QStringLiteral("38.25")},
        {"float", "temp", QStringLiteral("37"), true, QStringLiteral("38.25"), QStringLiteral("37")},
        {"float", "temp", QStringLiteral("38,5"), true, QStringLiteral("37"), QStringLiteral("38.5")},
        {"float", "temp", QString(), false, QStringLiteral("38.5"), QString()},  // no value: 99999999
        {"int", "age", QStringLiteral("41"), true, QStringLiteral("40"), QStringLiteral("41")},
        {"char", "note", QStringLiteral("Мар'яна: «жалоб нет» на 100%1"), true, QStringLiteral("нет"),
         QStringLiteral("Мар'яна: «жалоб нет» на 100%1")},
        {"char", "note", QString(), false, QStringLiteral("Мар'яна: «жалоб нет» на 100%1"), QString()},
        {"date", "visit", QStringLiteral("05-03-2004"), true, QString(), QStringLiteral("2004-03-05")},
        {"date", "visit", QString(), false, QStringLiteral("2004-03-05"), QString()},
    };
    std::vector<Said> expected{{3, "new", "fio", "", "Сидорова Анна"}};
    for (const ValueCase& c : values) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value.toStdString());
        ASSERT_EQ(Save(c.type, c.field, c.value, c.defined).status, SaveOutcome::Status::Written);
        expected.push_back({1, "value", QString::fromLatin1(c.field), c.before, c.after});
    }
    // What is refused or has no column changes nothing and writes no row.
    EXPECT_EQ(Save("int", "age", QStringLiteral("сорок"), true).status, SaveOutcome::Status::Refused);
    EXPECT_EQ(Save("group", "age", QStringLiteral("1"), true).status, SaveOutcome::Status::Skipped);
    // Nor does a value for a protocol that is not there.
    EXPECT_EQ(Save("int", "age", QStringLiteral("5"), true, 77).status, SaveOutcome::Status::Failed);

    EXPECT_TRUE(DeleteProtocol(db, 3, kBoris));
    EXPECT_FALSE(DeleteProtocol(db, 3, kBoris));  // nothing left to delete: no row either
    expected.push_back({3, "delete", "fio", "Сидорова Анна", ""});
    EXPECT_EQ(RestoreProtocol(db, kAnna, 3).number, 3);
    expected.push_back({3, "restore", "code", "3", "3"});

    EXPECT_EQ(Journal(), expected);
    std::vector<Said> ofThree;
    for (const Said& s : expected)
        if (s.number == 3) ofThree.push_back(s);
    EXPECT_EQ(Journal(3), ofThree);

    const std::vector<JournalRow> rows = ReadJournal(db);
    const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    for (const JournalRow& r : rows) EXPECT_TRUE(time.match(r.time).hasMatch()) << r.time.toStdString();
    EXPECT_EQ(rows.front().user, QStringLiteral("anna"));
    EXPECT_EQ(rows.front().host, QStringLiteral("ws-3"));
    EXPECT_EQ(rows[rows.size() - 2].user, QStringLiteral("boris"));  // the delete
    EXPECT_EQ(rows[rows.size() - 2].host, QStringLiteral("reception"));
    // A row holds a text longer than any character column: the values are memos.
    const QString longText = QString(300, u'ж');
    JournalledChange change(db, kAnna);
    change.Record(2, JournalAction::Value, QStringLiteral("note"), longText, longText + u'!');
    change.Commit();
    EXPECT_EQ(ReadJournal(db, 2).back().newValue, longText + u'!');
}

TEST_P(JournalTest, ARestoredProtocolComesBackUnderItsNumberOrTheNextFreeOne) {
    EXPECT_TRUE(ListDeletedProtocols(db).empty());
    ASSERT_TRUE(DeleteProtocol(db, 2, kBoris));
    ASSERT_TRUE(DeleteProtocol(db, 1, kAnna));
    // A deleted record made without the journal (by another tool) is listed without when and who.
    Exec("insert into main (code, fio) values (5, 'Кузнецова')");
    Exec("delete from main where code=5");
    const std::vector<DeletedProtocol> deleted = ListDeletedProtocols(db);
    ASSERT_EQ(deleted.size(), 3u);
    EXPECT_EQ(deleted[0].number, 5);
    EXPECT_TRUE(deleted[0].deletedAt.isEmpty());
    EXPECT_EQ(deleted[1].number, 2);
    EXPECT_EQ(deleted[1].name, QStringLiteral("Петров Пётр"));
    EXPECT_EQ(deleted[1].deletedBy, QStringLiteral("boris@reception"));
    EXPECT_FALSE(deleted[1].deletedAt.isEmpty());
    EXPECT_EQ(deleted[2].number, 1);

    // Free again: it comes back as it was, values and all.
    const RestoreOutcome kept = RestoreProtocol(db, kAnna, 2);
    EXPECT_EQ(kept.number, 2);
    EXPECT_FALSE(kept.renumbered);
    EXPECT_TRUE(ProtocolExists(db, 2));
    TMyQuerySlot row;
    db.OpenQuery(QStringLiteral("select temp, age from main where code=2"), row, false);
    EXPECT_EQ(row->Query->FieldByName(QStringLiteral("temp")).AsFloat(), 99999999.0);

    // Taken meanwhile: the restored one moves to the next free number, and says so.
    EXPECT_EQ(CreateProtocol(db, 1, QStringLiteral("Новикова Ирина"), kAnna), 1);
    const RestoreOutcome moved = RestoreProtocol(db, kAnna, 1);
    EXPECT_TRUE(moved.renumbered);
    EXPECT_EQ(moved.number, 3);
    EXPECT_TRUE(moved.message.contains(QStringLiteral("№1"))) << moved.message.toStdString();
    EXPECT_TRUE(moved.message.contains(QStringLiteral("3"))) << moved.message.toStdString();
    EXPECT_EQ(Names(), QStringLiteral("1 Новикова Ирина;2 Петров Пётр;3 Иванова Мария;"));
    EXPECT_EQ(Journal(3).back(), (Said{3, "restore", "code", "1", "3"}));
    // The engine sees the restored rows at once, through the index it keeps on code as well.
    EXPECT_EQ(db.Execute(QStringLiteral("update main set age=7 where code=3")), 1);

    // Nothing of that number is deleted any more.
    EXPECT_THROW(RestoreProtocol(db, kAnna, 1), EngineError);
    EXPECT_THROW(RestoreProtocol(db, kAnna, 42), EngineError);
}

TEST_P(JournalTest, TheLatestDeletedRecordOfANumberIsTheOneRestored) {
    ASSERT_TRUE(DeleteProtocol(db, 2, kAnna));
    ASSERT_EQ(CreateProtocol(db, 2, QStringLiteral("Второй Пётр"), kAnna), 2);
    ASSERT_TRUE(DeleteProtocol(db, 2, kAnna));
    ASSERT_EQ(ListDeletedProtocols(db).size(), 2u);
    EXPECT_EQ(RestoreProtocol(db, kAnna, 2).number, 2);
    EXPECT_EQ(Names(), QStringLiteral("1 Иванова Мария;2 Второй Пётр;"));
    ASSERT_EQ(ListDeletedProtocols(db).size(), 1u);
    EXPECT_EQ(ListDeletedProtocols(db)[0].name, QStringLiteral("Петров Пётр"));
}

// A journal that cannot take the row fails the change, with a message that says so, and
// neither table changes.
TEST_P(JournalTest, AJournalThatCannotBeWrittenFailsTheChange) {
    if (GetParam()) GTEST_SKIP() << "a kind on a server has no files to damage or fail";
    CreateProtocol(db, 3, QStringLiteral("Сидорова"), kAnna);  // the journal exists now
    ReleaseFolderSession(dir.path());
    {
        QFile journal(dir.filePath(QStringLiteral("journal.dbf")));
        ASSERT_TRUE(journal.open(QIODevice::ReadWrite));
        journal.resize(journal.size() - 3);  // its last record cut short: damaged
    }
    const QByteArray main = File(QStringLiteral("main.dbf"));
    const QByteArray journal = File(QStringLiteral("journal.dbf"));
    const QByteArray memo = File(QStringLiteral("journal.fpt"));

    const SaveOutcome save = Save("int", "age", QStringLiteral("55"), true);
    EXPECT_EQ(save.status, SaveOutcome::Status::Failed);
    EXPECT_TRUE(save.message.contains(QStringLiteral("Журнал изменений не записан"))) << save.message.toStdString();
    EXPECT_THROW(CreateProtocol(db, 4, QStringLiteral("Новая"), kAnna), EngineError);
    EXPECT_THROW(DeleteProtocol(db, 1, kAnna), EngineError);
    EXPECT_THROW(RestoreProtocol(db, kAnna, 7), EngineError);
    EXPECT_EQ(File(QStringLiteral("main.dbf")), main);
    EXPECT_EQ(File(QStringLiteral("journal.dbf")), journal);
    EXPECT_EQ(File(QStringLiteral("journal.fpt")), memo);
}

// Failing each sync of a value commit in turn: the journal's row, then the value. Until the
// commit gets through, every failure leaves both tables as they were.
TEST_P(JournalTest, AFailedSyncTakesBackTheRowAndTheValue) {
    if (GetParam()) GTEST_SKIP() << "a kind on a server has no files to damage or fail";
    CreateProtocol(db, 3, QStringLiteral("Сидорова"), kAnna);
    int failures = 0;
    for (int nth = 1; nth < 20; ++nth) {
        SCOPED_TRACE(nth);
        const QByteArray main = File(QStringLiteral("main.dbf"));
        const QByteArray journal = File(QStringLiteral("journal.dbf"));
        const QByteArray memo = File(QStringLiteral("journal.fpt"));
        fs::FaultPlan plan;
        plan.fail(nth, fs::Fault::IoError, fs::maskOf(fs::Op::Sync));
        SaveOutcome save;
        {
            fs::ScopedFaultPlan installed(plan);
            save = Save("char", "note", QStringLiteral("попытка %1").arg(nth), true);
        }
        if (save.Ok()) {
            EXPECT_EQ(plan.injected(), 0);
            break;
        }
        ++failures;
        EXPECT_EQ(File(QStringLiteral("main.dbf")), main);
        EXPECT_EQ(File(QStringLiteral("journal.dbf")), journal);
        EXPECT_EQ(File(QStringLiteral("journal.fpt")), memo);
    }
    EXPECT_GE(failures, 2);  // at least the journal's sync and the table's
    EXPECT_EQ(Journal(1).size(), 1u);
    EXPECT_EQ(Journal(1).back().newValue.left(8), QStringLiteral("попытка "));
}

// A power cut keeps what was synced: the journal's files are synced before the protocol's
// record is written at all, so no moment of a commit has the value on the disk without its
// row. The record is written last and synced after it.
TEST_P(JournalTest, TheRowIsSyncedBeforeTheValueIsWritten) {
    if (GetParam()) GTEST_SKIP() << "a kind on a server has no files to damage or fail";
    CreateProtocol(db, 3, QStringLiteral("Сидорова"), kAnna);
    ASSERT_TRUE(Save("char", "note", QStringLiteral("первое"), true).Ok());  // the journal exists
    fs::FaultPlan plan;  // fails nothing: it only watches
    {
        fs::ScopedFaultPlan installed(plan);
        ASSERT_TRUE(Save("char", "note", QStringLiteral("второе"), true).Ok());
    }
    const std::vector<fs::Op> trace = plan.trace();
    const auto lastWrite = std::find(trace.rbegin(), trace.rend(), fs::Op::Write).base() - 1;
    ASSERT_NE(lastWrite, trace.end());
    EXPECT_EQ(std::count(trace.begin(), lastWrite, fs::Op::Sync), 2);  // the memo file and the journal
    EXPECT_EQ(std::count(lastWrite, trace.end(), fs::Op::Sync), 1);    // the protocol's table
}

// On a server, a journal the server refuses to take the row fails the change the same way,
// and the transaction takes both back.
TEST_P(JournalTest, AJournalTheServerRefusesFailsTheChange) {
    if (!GetParam()) GTEST_SKIP() << "a folder's journal fails by its files (above)";
    CreateProtocol(db, 3, QStringLiteral("Сидорова"), kAnna);  // the journal exists now
    PgConnection(server.Address()).Execute(QStringLiteral("alter table kind.journal add constraint refused check (false) not valid"));
    const QString before = Names();
    const size_t rows = Journal().size();

    const SaveOutcome save = Save("int", "age", QStringLiteral("55"), true);
    EXPECT_EQ(save.status, SaveOutcome::Status::Failed);
    EXPECT_TRUE(save.message.contains(QStringLiteral("Журнал изменений не записан"))) << save.message.toStdString();
    EXPECT_THROW(CreateProtocol(db, 4, QStringLiteral("Новая"), kAnna), EngineError);
    EXPECT_THROW(DeleteProtocol(db, 1, kAnna), EngineError);
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(Journal().size(), rows);
    TMyQuerySlot row;
    db.OpenQuery(QStringLiteral("select age from main where code=1"), row, false);
    EXPECT_EQ(row->Query->FieldByName(QStringLiteral("age")).AsInteger(), 40);
}

}  // namespace
