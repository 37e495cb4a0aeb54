// The engine's column indexes agree with a scan of the table after every kind of change: ours,
// another process's, another program's; and a damaged index file is rebuilt, never trusted.
#include "StoreFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

#include <functional>

#include "../store/dbf/DbfTestUtil.h"

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

class IndexTest : public StoreFixture {
protected:
    void SetUp() override {
        exec("create table t (code integer, fio char(30), temp double)");
        exec("create index code on t (code)");
        exec("create index fio on t (fio)");
        for (int i = 1; i <= 40; ++i)
            exec(QStringLiteral("insert into t values (%1, '%2', %3)").arg(i).arg(Name(i)).arg(36.0 + i % 5));
    }

    static QString Name(int i) { return QStringLiteral("Пациент %1").arg(i % 7); }

    // A session that has never seen the table: it reads the index files (or rebuilds them).
    void FreshSession() { ReleaseFolderSession(folder()); }

    QStringList Rows(const QString& sql) { return rows(sql); }

    // Every value of a small table; a spread of them in a large one.
    static QStringList Sample(const QStringList& values) {
        QStringList some;
        const qsizetype step = std::max<qsizetype>(1, values.size() / 60);
        for (qsizetype i = 0; i < values.size(); i += step) some << values[i];
        if (!values.isEmpty()) some << values.last();
        return some;
    }

    // Every answer an index gives, against the same question asked so that no index can be
    // used: a unary plus makes the column an expression, and reading fio as well keeps a
    // statement on code alone from being answered out of the code index.
    void ExpectIndexAgreesWithScan(const char* when) {
        SCOPED_TRACE(when);
        const QString everyRecord = QStringLiteral(" (fio is null or fio is not null)");
        QStringList codes = Sample(Rows("select distinct +code from t where" + everyRecord));
        codes << "999";
        for (const QString& code : codes)
            EXPECT_EQ(Rows("select rowid from t where code=" + code),
                      Rows("select rowid from t where +code=" + code + " and" + everyRecord))
                << "code " << code.toStdString();
        QStringList names = Sample(Rows("select distinct +fio from t"));
        names << "Нет такого";
        for (const QString& fio : names)
            EXPECT_EQ(Rows("select rowid from t where fio='" + fio + "'"),
                      Rows("select rowid from t where +fio='" + fio + "'"))
                << "fio " << fio.toStdString();
        for (const char* aggregate : {"max", "min", "count", "sum"})
            EXPECT_EQ(Rows(QStringLiteral("select %1(code) from t").arg(aggregate)),
                      Rows(QStringLiteral("select %1(+code) from t where").arg(aggregate) + everyRecord))
                << aggregate;
        EXPECT_EQ(Rows("select count(*) from t"), Rows("select count(*) from t where" + everyRecord));
        EXPECT_EQ(Rows("select code from t where code > 20"), Rows("select +code from t where +code > 20 and" + everyRecord));
        EXPECT_EQ(Rows("select code from t order by code desc"),
                  Rows("select +code as c from t where" + everyRecord + " order by c desc"));
        EXPECT_EQ(Rows("select code from t order by code"),
                  Rows("select +code as c from t where" + everyRecord + " order by c"));
    }

    QString IndexFile(const char* column) const { return folder() + QStringLiteral("/.t.%1.idx").arg(QLatin1String(column)); }
    quint64 Inode(const QString& path) const {
        struct stat st {};
        return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? quint64(st.st_ino) : 0;
    }
};

TEST_F(IndexTest, EveryKindOfOurWritesKeepsTheIndexesCurrent) {
    ASSERT_TRUE(QFileInfo::exists(IndexFile("code")));
    ASSERT_TRUE(QFileInfo::exists(IndexFile("fio")));
    ExpectIndexAgreesWithScan("after the inserts");
    const struct {
        const char* what;
        QStringList statements;
    } changes[] = {
        {"an insert", {"insert into t values (41, 'Новая', 36.6)"}},
        {"an update of the key", {"update t set code=100 where code=7"}},
        {"an update of another field", {"update t set temp=39.9 where code=8"}},
        {"an update of the text key", {"update t set fio='Иванова' where code between 10 and 14"}},
        {"a delete", {"delete from t where code=3", "delete from t where fio='Пациент 2'"}},
        {"a key moved back to a freed value", {"update t set code=3 where code=100"}},
    };
    for (const auto& c : changes) {
        for (const QString& s : c.statements) exec(s);
        ExpectIndexAgreesWithScan(c.what);
        FreshSession();
        ExpectIndexAgreesWithScan((std::string(c.what) + ", read back from the files").c_str());
    }
}

// count(*) and min(column) of a whole table are answered without stepping through its rows,
// named as SQLite names them; anything more than that is SQLite's.
TEST_F(IndexTest, WholeTableAggregatesAnswerAsSqliteWould) {
    exec("delete from t where code <= 5");
    const struct {
        const char* statement;
        const char* column;
        const char* value;
    } cases[] = {
        {"select count(*) from t", "count(*)", "35"},
        {"SELECT COUNT(*) FROM T;", "COUNT(*)", "35"},
        {"select count(*) as n from t", "n", "35"},
        {"select count(*) n from t", "n", "35"},
        {"select count(*) from t where code > 30", "count(*)", "10"},
        {"select count(*) + 1 from t", "count(*) + 1", "36"},
        {"select min(code) from t", "min(code)", "6"},
        {"SELECT MIN( Code ) AS \"first \"\"one\"\"\" FROM t;", "first \"one\"", "6"},
        {"select min(code) + 1 from t", "min(code) + 1", "7"},
        {"select min(temp) from t", "min(temp)", "36"},
        {"select min(fio) from t", "min(fio)", "Пациент 0"},
        {"select min(code) from t where code > 30", "min(code)", "31"},
    };
    for (const auto& c : cases) {
        const QueryResult r = query(QString::fromUtf8(c.statement));
        EXPECT_EQ(r.columns, QStringList{QString::fromUtf8(c.column)}) << c.statement;
        ASSERT_EQ(r.rows.size(), 1u) << c.statement;
        EXPECT_EQ(r.rows[0][0].toString(), QString::fromUtf8(c.value)) << c.statement;
    }
    exec("create table plain (code integer)");  // no index: the deletion flags are counted
    exec("insert into plain values (1)");
    exec("insert into plain values (2)");
    exec("delete from plain where code=1");
    EXPECT_EQ(Rows("select count(*) from plain"), QStringList{"1"});
    EXPECT_EQ(Rows("select min(code) from plain"), QStringList{"2"});
    exec("delete from plain");
    const QueryResult empty = query("select min(code) from plain");
    ASSERT_EQ(empty.rows.size(), 1u);
    EXPECT_TRUE(empty.rows[0][0].isNull());
    EXPECT_THROW(query("select min(nothing) from plain"), EngineError);
}

TEST_F(IndexTest, ABatchAndAStatementUndoneHalfWayLeaveItCurrent) {
    {
        TBatch batch(folder());
        TFolderDB db(folder());
        // Beyond the number of changes after which the file is written anew.
        for (int i = 1000; i < 6000; ++i)
            db.Execute(QStringLiteral("insert into t values (%1, '%2', 1)").arg(i).arg(Name(i)));
        db.Execute("delete from t where code between 1000 and 1100");
        batch.Commit();
    }
    ExpectIndexAgreesWithScan("after a batch");
    FreshSession();
    ExpectIndexAgreesWithScan("after a batch, read back");

    // The fifth row's text is too long for its field: the whole update is taken back.
    const QString failed = failure(
        "update t set fio = case when code=5 then '" + QString(40, u'x') + "' else 'Все' end, code = code + 10000 "
        "where code <= 10");
    EXPECT_NE(failed, "<no error>");
    EXPECT_EQ(Rows("select count(*) from t where +code > 10000"), QStringList{"0"});
    ExpectIndexAgreesWithScan("after an update undone half-way");
}

// Another process of ours keeps the files current: this one takes them as they are (the file
// is the same file, not rebuilt).
TEST_F(IndexTest, AnotherProcessesWritesKeepTheFileAndAreSeen) {
    ExpectIndexAgreesWithScan("before");
    const quint64 inode = Inode(IndexFile("code"));
    QProcess cli;
    cli.start(QStringLiteral(VELMORA_CLI), {"sql", folder(), "insert into t values (500, 'Из другого процесса', 37)"});
    ASSERT_TRUE(cli.waitForFinished(30000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(Rows("select fio from t where code=500"), QStringList{"Из другого процесса"});
    ExpectIndexAgreesWithScan("after another process's insert");
    EXPECT_EQ(Inode(IndexFile("code")), inode);
}

// Another program knows nothing of the index files: what it changed makes them stale, and
// they are rebuilt.
TEST_F(IndexTest, AnotherProgramsChangesMakeTheFilesStale) {
    if (!QFileInfo::exists(kPython)) GTEST_SKIP() << "no python";
    ExpectIndexAgreesWithScan("before");
    QProcess python;
    python.start(kPython, {"-c",
                           "import sys, dbf\n"
                           "t = dbf.Table(sys.argv[1])\n"
                           "t.open(mode=dbf.READ_WRITE)\n"
                           "t.append((700, 'Чужая запись', 36.5))\n"
                           "for r in t:\n"
                           "    if r.code == 9:\n"
                           "        dbf.write(r, code=900)\n"
                           "t.close()\n",
                           folder() + "/t.dbf"});
    ASSERT_TRUE(python.waitForFinished(60000));
    if (python.exitCode() != 0) {
        const QByteArray err = python.readAllStandardError();
        if (err.contains("No module named")) GTEST_SKIP() << "no python-dbf";
        FAIL() << err.toStdString();
    }
    EXPECT_EQ(Rows("select fio from t where code=700"), QStringList{"Чужая запись"});
    EXPECT_EQ(Rows("select count(*) from t where code=9"), QStringList{"0"});
    EXPECT_EQ(Rows("select max(code) from t"), QStringList{"900"});
    ExpectIndexAgreesWithScan("after another program's changes");
}

TEST_F(IndexTest, ADamagedOrForeignIndexFileIsRebuilt) {
    struct Damage {
        const char* what;
        std::function<void(QByteArray&)> apply;
    };
    const Damage damages[] = {
        {"a flipped bit in a page", [](QByteArray& b) { b[4096 + 20] = char(b[4096 + 20] ^ 0x10); }},
        {"a flipped bit in the header", [](QByteArray& b) { b[40] = char(b[40] ^ 1); }},
        {"cut short", [](QByteArray& b) { b.truncate(b.size() - 100); }},
        {"empty", [](QByteArray& b) { b.clear(); }},
        {"another column's file", [this](QByteArray& b) { b = dbftest::readFile(IndexFile("fio")); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        QByteArray bytes = dbftest::readFile(IndexFile("code"));
        d.apply(bytes);
        dbftest::writeFile(IndexFile("code"), bytes);
        FreshSession();
        ExpectIndexAgreesWithScan(d.what);
        EXPECT_EQ(Rows("select fio from t where code=12"), QStringList{Name(12)});
    }
}

}  // namespace
