#include "StoreFixture.h"

#include "store/sql/EngineError.h"

#include <QDir>

#include <sqlite3.h>

namespace {

class Confinement : public StoreFixture {};

// Whether plain SQLite, on a database of its own holding the same table, runs the statement.
bool PlainSqliteRuns(const QString& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "create table t (x integer)", nullptr, nullptr, nullptr);
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

// Nothing a statement says may reach a file outside its folder. Each statement is one plain
// SQLite runs, so the refusal comes from the confinement and not from the statement itself;
// the few plain SQLite refuses by itself too are marked.
TEST_F(Confinement, RefusesEveryWayOut) {
    QTemporaryDir outside;
    exec("create table t (x integer)");
    const QString out = outside.path();
    const struct {
        QString sql;
        bool sqliteRuns;
    } refused[] = {
        {"attach database '" + out + "/x.db' as x", true},
        {"detach database main", false},
        {"create table \"../escape\" (x integer)", true},
        {"create table \"" + out + "/abs\" (x integer)", true},
        {"create table \"a\\b\" (x integer)", true},
        {"create table temp.t2 (x integer)", true},
        {"pragma journal_mode=delete", true},
        {"pragma writable_schema=1", true},
        {"select load_extension('" + out + "/evil.so')", false},
        {"vacuum into '" + out + "/copy.db'", true},
        {"create temp table tt (x integer)", true},
        {"create view v as select * from t", true},
        {"create trigger tr after insert on t begin select 1; end", true},
        {"create virtual table z using dbf('../t.dbf')", false},
        {"alter table t add column y integer", true},
        {"drop view if exists v", true},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.sql.toStdString());
        EXPECT_NE(failure(c.sql), QStringLiteral("<no error>"));
    }
    EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_FALSE(QFile::exists(QFileInfo(folder()).dir().filePath("escape.dbf")));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"t.dbf"});
    for (const auto& c : refused) EXPECT_EQ(PlainSqliteRuns(c.sql), c.sqliteRuns) << c.sql.toStdString();
}

TEST_F(Confinement, HarmlessReadsStillWork) {
    exec("create table t (code integer, fio char(10))");
    EXPECT_EQ(rows("select name from pragma_table_info('t')"), (QStringList{"code", "fio"}));
    EXPECT_EQ(rows("pragma table_info(t)").size(), 2);
}

}  // namespace
