// What other programs read of the tables the engine creates, where that depends on how the
// engine declares their fields.
#include "StoreFixture.h"

#include <QProcess>
#include <QRegularExpression>

#include <iterator>

namespace {

class ForeignReaders : public StoreFixture {};

// pgdbf writes a double with as many decimals as the field declares; two decimals turned
// 36.666 into 36.67 in every copy made with it.
TEST_F(ForeignReaders, PgdbfKeepsTheDigitsOfDoublesTypedByHand) {
    const double values[] = {36.666, -0.125, 1234.5678901, 0.0001, 99999999};
    exec("create table t (code integer, x double)");
    for (int i = 0; i < int(std::size(values)); ++i)
        exec(QStringLiteral("insert into t (code, x) values (%1, %2)").arg(i).arg(values[i], 0, 'g', 17));
    ReleaseFolderSession(folder());

    QProcess pgdbf;
    pgdbf.start(QStringLiteral("pgdbf"), {folder() + QStringLiteral("/t.dbf")});
    ASSERT_TRUE(pgdbf.waitForFinished(30000)) << "pgdbf did not run: scripts/deps.sh installs it";
    ASSERT_EQ(pgdbf.exitCode(), 0) << pgdbf.readAllStandardError().toStdString();
    // The rows of its COPY: code TAB x.
    const QStringList lines = QString::fromUtf8(pgdbf.readAllStandardOutput()).split(u'\n');
    const qsizetype first = lines.indexOf(QRegularExpression(QStringLiteral("^\\\\COPY .*")));
    ASSERT_GE(first, 0);
    for (int i = 0; i < int(std::size(values)); ++i) {
        const QStringList cells = lines.value(first + 1 + i).split(u'\t');
        ASSERT_EQ(cells.size(), 2) << lines.value(first + 1 + i).toStdString();
        EXPECT_EQ(cells[0].toInt(), i);
        EXPECT_DOUBLE_EQ(cells[1].toDouble(), values[i]) << cells[1].toStdString();
    }
}

}  // namespace

namespace {

// dbfread takes a B field for a memo and refuses the table without a memo file; python-dbf
// refuses a memo file (.fpt) beside a table without memo fields. Both must read a table of
// doubles and one of doubles and memos, with their values.
TEST_F(ForeignReaders, DbfreadAndPythonDbfReadTablesOfDoublesWithAndWithoutMemos) {
    exec("create table d (code integer, x double)");
    exec("insert into d (code, x) values (1, 36.6)");
    exec("create table m (code integer, x double, notes memo)");
    exec("insert into m (code, x, notes) values (1, 36.6, 'заметка')");
    ReleaseFolderSession(folder());
    const char* script = R"PY(
import sys, dbf, dbfread
for name in ('d', 'm'):
    path = sys.argv[1] + '/' + name + '.dbf'
    a = [(r['CODE'], r['X']) for r in dbfread.DBF(path)]
    t = dbf.Table(path); t.open(mode=dbf.READ_ONLY)
    b = [(r.code, r.x) for r in t]
    t.close()
    print(name, a, b)
)PY";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), folder()});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
              QStringLiteral("d [(1, 36.6)] [(1, 36.6)]\nm [(1, 36.6)] [(1, 36.6)]\n"));
    // What the placeholder is for goes with the table.
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("/d.dbt")));
    exec("drop table d");
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/d.dbt")));
}

}  // namespace
