// velmora-cli check and repair, run as an administrator runs them.
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CatalogTestFiles.h"
#include "CliRunner.h"
#include "store/TFolderDB.h"

namespace {

// No environment changes: check, repair and sql take the folder itself as an argument, not a data
// root.
CliRun Cli(const QStringList& args) {
    return RunCli(args);
}

TEST(CliCheck, CheckNamesTheDamagedTableAndRepairMendsItAfterACopy) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    // The tables are built through TFolderDB in this process, so they are real .dbf files that the
    // CLI then reads in another process.
    TFolderDB db(folder);
    db.Execute(QStringLiteral("create table good (code integer)"));
    db.Execute(QStringLiteral("create table main (code integer, fio char(20))"));
    db.Execute(QStringLiteral("insert into main (code, fio) values (1, 'Иванова')"));
    db.Execute(QStringLiteral("insert into main (code, fio) values (2, 'Петров')"));
    // The session is released before main.dbf is read and rewritten by hand below, and before the
    // CLI processes open the same folder.
    ReleaseFolderSession(folder);
    // A copy cut short: the header still counts both records.
    QByteArray bytes = testfiles::ReadFile(folder + QStringLiteral("/main.dbf"));
    // Cutting these bytes from the end removes the second record while the header still says 2,
    // which the check output below reports as "holds 1".
    bytes.chop(1 + 25);
    testfiles::WriteFile(folder + QStringLiteral("/main.dbf"), bytes);

    // check lists each table in name order as ok or damaged with the reason, and exits 1 when any
    // table is damaged.
    const CliRun check = Cli({QStringLiteral("check"), folder});
    EXPECT_EQ(check.code, 1);
    EXPECT_EQ(check.out, QStringLiteral("ok good.dbf\n"
                                        "damaged main.dbf: the header counts 2 records, but the file holds 1\n"));

    // repair takes the folder and a table name without ".dbf".
    const CliRun repair = Cli({QStringLiteral("repair"), folder, QStringLiteral("main")});
    ASSERT_EQ(repair.code, 0) << repair.err.toStdString();
    // Before changing anything, repair copies the table to main.dbf.bak- plus a suffix. Exactly
    // one copy must exist and hold the damaged bytes, and its path is the first line printed.
    const QStringList copies = QDir(folder).entryList({QStringLiteral("main.dbf.bak-*")});
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(testfiles::ReadFile(folder + u'/' + copies[0]), bytes);
    EXPECT_TRUE(repair.out.startsWith(QStringLiteral("copy ") + folder + u'/' + copies[0] + u'\n')) << repair.out.toStdString();
    EXPECT_TRUE(repair.out.contains(QStringLiteral("repaired main.dbf: the record count 2 set to the 1 records present")))
        << repair.out.toStdString();

    // After the repair, check exits 0; journal.dbf is new, created to hold the repair's record.
    const CliRun after = Cli({QStringLiteral("check"), folder});
    EXPECT_EQ(after.code, 0);
    // The repair of the protocols' table is in the folder's journal, with the damage it mended.
    EXPECT_EQ(after.out, QStringLiteral("ok good.dbf\nok journal.dbf\nok main.dbf\n"));
    const CliRun journal = Cli({QStringLiteral("sql"), folder, QStringLiteral("select number, act, field, oldvalue from journal")});
    // The journal row carries the table file in field and the damage text in oldvalue, numbered
    // from 0.
    EXPECT_EQ(journal.out, QStringLiteral("number|act|field|oldvalue\n"
                                          "0|repair|main.dbf|the header counts 2 records, but the file holds 1\n"))
        << journal.out.toStdString();
    const CliRun rows = Cli({QStringLiteral("sql"), folder, QStringLiteral("select code, fio from main")});
    // The surviving first record is still readable.
    EXPECT_TRUE(rows.out.contains(QStringLiteral("Иванова"))) << rows.out.toStdString();
}

TEST(CliCheck, MisuseAndMissingFoldersHaveTheirExitCodes) {
    QTemporaryDir dir;
    // Exit code 2 is for misuse: no folder, no table name, or a table name that is a path.
    EXPECT_EQ(Cli({QStringLiteral("check")}).code, 2);
    EXPECT_EQ(Cli({QStringLiteral("repair"), dir.path()}).code, 2);
    EXPECT_EQ(Cli({QStringLiteral("repair"), dir.path(), QStringLiteral("../main")}).code, 2);
    // A folder that does not exist is a failure, code 1, with a message on stderr.
    const CliRun missing = Cli({QStringLiteral("check"), dir.filePath(QStringLiteral("none"))});
    EXPECT_EQ(missing.code, 1);
    EXPECT_FALSE(missing.err.isEmpty());
    // Repairing a table the folder lacks fails with code 1 and names the file.
    const CliRun noTable = Cli({QStringLiteral("repair"), dir.path(), QStringLiteral("main")});
    EXPECT_EQ(noTable.code, 1);
    EXPECT_TRUE(noTable.err.contains(QStringLiteral("main.dbf"))) << noTable.err.toStdString();
}

}  // namespace
