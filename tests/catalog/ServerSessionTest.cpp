// The statements the program sends give on a server kind what they give on its folder.
#include <QTemporaryDir>

#include <thread>

#include <gtest/gtest.h>

#include "../ServerDatabase.h"
#include "catalog/DataRoot.h"
#include "catalog/Install.h"
#include "catalog/Kinds.h"
#include "catalog/NewProtocol.h"
#include "catalog/RegisterSearch.h"
#include "catalog/RootMigration.h"
#include "store/MainTable.h"
#include "store/ServerSession.h"
#include "store/TFolderDB.h"
#include "store/sql/EngineError.h"
#include "store/sql/FolderSession.h"

namespace {

// Results equal value for value, each of the same type: a double where the folder gives an
// integer is a difference too.
void ExpectSameResult(const QueryResult& folder, const QueryResult& server) {
    // The row counts are an ASSERT so that the nested loops never index past the shorter result.
    EXPECT_EQ(folder.columns, server.columns);
    ASSERT_EQ(folder.rows.size(), server.rows.size());
    for (size_t r = 0; r < folder.rows.size(); ++r)
        for (size_t c = 0; c < folder.rows[r].size(); ++c) {
            const QVariant& a = folder.rows[r][c];
            const QVariant& b = server.rows[r][c];
            // Both the type and the value must match: a folder integer 5 against a server double
            // 5.0 fails here, even though the two QVariants would compare equal.
            EXPECT_TRUE(a.typeId() == b.typeId() && a == b)
                << "row " << r << " column " << folder.columns.value(int(c)).toStdString() << ": "
                << a.toString().toStdString() << " (" << a.typeName() << ") against " << b.toString().toStdString() << " ("
                << (b.typeName() ? b.typeName() : "null") << ")";
        }
}

class ServerSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a configured test server every test in this suite is skipped rather than failed.
        if (!server.Available()) GTEST_SKIP() << "VELMORA_TEST_PG names no test server (./test.sh starts one)";
        EnsureCatalogue(root);
        const InstallOutcome installed = InstallPackage(root, QStringLiteral(VELMORA_SOURCE_DIR "/packages/general-exam.prt"));
        ASSERT_TRUE(installed.ok()) << installed.message.toStdString();
        schema = installed.folderName;
        folder = KindFolderPath(root, QStringLiteral("db/") + schema);
        bool created = false;
        CreateMainTable(folder, created);
        TFolderDB db(folder);
        const char* names[] = {"Иванова Анна", "иванова мария", "Петрова O'Brien", "IVANOVA Olga", "Сидорова Ёлка"};
        // Codes 1 to 12 cycle through the five names by code % 5 with the code appended. For
        // example, code 5 takes the first name plus "5", which is the exact name one of the
        // searches below looks for.
        for (int code = 1; code <= 12; ++code)
            CreateProtocol(db, code, QString::fromUtf8(names[code % 5]) + QString::number(code), {"anna", "ws-3"});
        // Code 3 gets filled values, code 5 gets a whole-number temperature, and code 7 is
        // removed; the searches and writes below rely on these three rows.
        db.Execute(QStringLiteral("update main set temp=36.6, state=2, complaint='кашель' where code=3"));
        db.Execute(QStringLiteral("update main set temp=37 where code=5"));
        db.Execute(QStringLiteral("delete from main where code=7"));
        // The folder session is released before the migration, so no folder connection stays open
        // while the root is moved to the server.
        ReleaseFolderSession(folder);
        // A nullopt result means the migration reported no error; the progress callback is
        // ignored.
        ASSERT_EQ(MigrateDataRoot(root, server.Address(), [](const QString&) {}), std::nullopt);
    }

    // The statement on both sides, compared.
    void Same(const QString& sql) {
        SCOPED_TRACE(sql.toStdString());
        // A new server session for every statement, while the folder side reuses its shared
        // session.
        ServerSession onServer(server.Address(), schema);
        ExpectSameResult(FolderSession::For(folder)->Query(sql), onServer.Query(sql));
    }

    ServerDatabase server;
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("root")) + u'/';
    QString schema, folder;
};

TEST_F(ServerSessionTest, TheRegistersStatementsReadTheSame) {
    const auto search = [](const char* number, const char* name, bool fragment) {
        // The dereference assumes SearchStatement yields a statement for each of the inputs below.
        return *SearchStatement({QString::fromUtf8(number), QString::fromUtf8(name), fragment});
    };
    const QString statements[] = {
        search("", "", false),
        search("5", "", false),
        search("7", "", false),                 // deleted: not found
        search("", "иванова", true),           // letter case ignored, Cyrillic too
        search("", "IVANOVA", true),
        search("", "ёлка", true),
        search("", "Иванова Анна5", false),     // an exact name
        search("", "Петрова O'Brien3", false),
        QStringLiteral("select count(*) as total from main"),
        QStringLiteral("select max(code) from main"),
        QStringLiteral("select * from main where code=3"),
        QStringLiteral("select * from main where code=5"),
        QStringLiteral("select * from dbdescription"),  // natural order
        QStringLiteral("select * from state"),
        QStringLiteral("select code, cast(temp as real), coalesce(cast(complaint as text), '') from main order by code"),
        QStringLiteral("select count(*) as taken from main where code=3"),
        // Literals the server gets as parameters, and those it does not.
        QStringLiteral("select code from main where temp=36.6"),
        QStringLiteral("select code from main where temp>36.5 order by code"),
        QStringLiteral("select code from main where code<5 order by code"),
        QStringLiteral("select code from main where code>=10 and fio<>'' order by code"),
        QStringLiteral("select code, fio from main where complaint='кашель' or temp=1e1 or temp=-1 order by 1"),
    };
    // Each statement is compared separately, with the statement text attached to any failure
    // message.
    for (const QString& sql : statements) Same(sql);
}

TEST_F(ServerSessionTest, WritesChangeBothSidesAlike) {
    ServerSession onServer(server.Address(), schema);
    // The folder side uses the shared session For returns, and the server side opens its own.
    const std::shared_ptr<FolderSession> onFolder = FolderSession::For(folder);
    const QString writes[] = {
        QStringLiteral("update main set complaint='O''Brien ''x''' where code=3"),
        QStringLiteral("update main set temp=38.25 where code=5"),
        QStringLiteral("update main set state=0 where code=11"),
        QStringLiteral("insert into main (code, fio) values (100, 'Новая')"),
        QStringLiteral("delete from main where code=4"),
        QStringLiteral("delete from main where code=4"),  // nothing left to delete
        QStringLiteral("update main set complaint='x' where code=7"),  // deleted: nothing changes
    };
    for (const QString& sql : writes) {
        SCOPED_TRACE(sql.toStdString());
        // Whatever Execute reports for each write must be the same on both sides, including the
        // writes that match no row.
        EXPECT_EQ(onFolder->Execute(sql), onServer.Execute(sql));
    }
    // After all the writes, the full table and its row count must read the same on both sides.
    Same(QStringLiteral("select * from main order by code"));
    Same(QStringLiteral("select count(*) from main"));
}

TEST_F(ServerSessionTest, ABatchIsOneTransaction) {
    ServerSession onServer(server.Address(), schema);
    onServer.BeginBatch();
    onServer.Execute(QStringLiteral("insert into main (code, fio) values (200, 'Пробная')"));
    // After the rollback the insert of code 200 is gone, and the count comes back as a qlonglong.
    onServer.RollbackBatch();
    EXPECT_EQ(onServer.Query(QStringLiteral("select count(*) from main where code=200")).rows.front().front(), qlonglong(0));
    onServer.BeginBatch();
    // Creating a table and inserting into it in one batch; both take effect at EndBatch.
    onServer.Execute(QStringLiteral("create table notes (code integer, text memo, seen date)"));
    onServer.Execute(QStringLiteral("insert into notes values (1, 'первая', '0000-00-00')"));
    onServer.EndBatch();
    const QueryResult notes = onServer.Query(QStringLiteral("select * from notes"));
    ASSERT_EQ(notes.rows.size(), 1u);
    // The all-zero date stored in the insert reads back as an invalid QVariant.
    EXPECT_EQ(notes.rows.front()[2], QVariant());  // the empty date reads as none, as in a folder
    onServer.Execute(QStringLiteral("create index notes_seen on notes (seen)"));  // on the table, not its view
    onServer.Execute(QStringLiteral("drop index notes_seen"));
    onServer.Execute(QStringLiteral("drop table notes"));
    // After the drop, reading from the table throws EngineError.
    EXPECT_THROW(onServer.Query(QStringLiteral("select * from notes")), EngineError);
    std::vector<qlonglong> codes;
    onServer.QueryEach(QStringLiteral("select code from main order by code"), [&](const std::vector<QVariant>& row) {
        codes.push_back(row.front().toLongLong());
        // Returning false stops the walk: after the third row codes.size() is 3, so only codes 1,
        // 2 and 3 are collected.
        return codes.size() < 3;
    });
    EXPECT_EQ(codes, (std::vector<qlonglong>{1, 2, 3}));
}

}  // namespace

// Two workstations committing different items of one protocol, each a value at a time: no
// commit of one overwrites the other's, and each sees the other's newest value at once.
TEST_F(ServerSessionTest, TwoWorkstationsOnOneProtocolLoseNothing) {
    // Each of the two threads commits 1000 single-statement updates to the same row, code 3.
    constexpr int kCommits = 1000;
    const auto workstation = [&](const char* assignment) {
        ServerSession session(server.Address(), schema);
        for (int i = 1; i <= kCommits; ++i)
            session.Execute(QStringLiteral("update main set %1 where code=3").arg(QString::fromUtf8(assignment).arg(i)));
    };
    // Each thread opens its own ServerSession, so the two sessions commit independently of each
    // other.
    std::thread first(workstation, "complaint='запись %1'");
    std::thread second(workstation, "temp=%1");
    first.join();
    second.join();
    ServerSession reader(server.Address(), schema);
    const QueryResult row = reader.Query(QStringLiteral("select complaint, temp from main where code=3"));
    // Each column must hold its own workstation's last value, 1000, with neither one overwritten
    // by the other thread's commits.
    EXPECT_EQ(row.rows.front()[0].toString(), QStringLiteral("запись %1").arg(kCommits));
    EXPECT_EQ(row.rows.front()[1].toDouble(), double(kCommits));
}
