// The engine at 10,000, 100,000 and 1,000,000 protocols of a 62-column main table (code, fio and
// 60 fields of the catalogue's types), every figure against native SQLite holding the same rows
// (an index on code and on fio, synchronous=FULL), measured in the same run.
//
//   bench_scale                  all sizes (the 1,000,000 rows need about 3 GB of disk)
//   bench_scale 10000 100000     the sizes given
#include "BenchUtil.h"
#include "NativeRow.h"
#include "store/dbf/DbfTable.h"
#include "store/sql/FolderSession.h"
#include "store/TFolderDB.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QVariant>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

// The LIKE figure's '%ива%' must pick the same rows on both sides: native LIKE folds only Latin
// letters and ours folds Cyrillic too, so no surname begins with "Ива"; "Сивакова" holds "ива".
const char* kSurnames[] = {"Сивакова", "Петрова", "Сидорова", "Кузнецова", "Смирнова",
                           "Попова", "Васильева", "Новикова", "Морозова", "Волкова"};
const char* kNames[] = {"Анна", "Мария", "Ольга", "Елена", "Ирина", "Наталья", "Татьяна"};

// code, fio, then 20 texts, 20 doubles and 20 integers (the catalogue's string, double and
// bool/enum/ordinal columns).
QString CreateStatement() {
    QString columns = QStringLiteral("code integer, fio char(100)");
    for (int i = 0; i < 20; ++i) columns += QStringLiteral(", s%1 char(100)").arg(i);
    for (int i = 0; i < 20; ++i) columns += QStringLiteral(", d%1 double").arg(i);
    for (int i = 0; i < 20; ++i) columns += QStringLiteral(", n%1 integer").arg(i);
    return QStringLiteral("create table main (%1)").arg(columns);
}

QString Fio(int code) {
    return QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(kSurnames[code % 10]), QString::fromUtf8(kNames[code % 7])).arg(code);
}

// The rows of a native query, turned into the values ours give (QVariants, UTF-16 texts), so
// that both sides do the same work for the caller.
int NativeRows(sqlite3* db, const QString& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "native: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    std::vector<std::vector<QVariant>> rows;
    const int n = sqlite3_column_count(stmt);
    QStringList names;  // ours gives the columns' names with every result
    for (int i = 0; i < n; ++i) names << QString::fromUtf8(sqlite3_column_name(stmt, i));
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        rows.push_back(NativeRow(stmt, n));
    }
    sqlite3_finalize(stmt);
    return int(rows.size());
}

sqlite3* OpenNative(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    NativeExec(db, "pragma synchronous=FULL");
    return db;
}

// The same rows in a folder of ours and in a native database.
struct Pair {
    QString folder, nativePath;
    int rows = 0;
};

Pair Make(const QString& base, int n) {
    Pair p{base + QStringLiteral("/dbf"), base + QStringLiteral("/native.db"), n};
    QDir().mkpath(p.folder);
    const QString create = CreateStatement();
    TFolderDB(p.folder).Execute(create);
    sqlite3* native = OpenNative(p.nativePath);
    NativeExec(native, create.toUtf8().constData());
    NativeExec(native, "begin");
    QString insert = QStringLiteral("insert into main values (?1, ?2");
    for (int i = 0; i < 60; ++i) insert += QStringLiteral(", ?%1").arg(i + 3);
    insert += u')';
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(native, insert.toUtf8().constData(), -1, &stmt, nullptr);
    // Our records are written by the codec directly: faster to make, the same bytes.
    auto table = dbf::DbfTable::open(p.folder + QStringLiteral("/main.dbf"), dbf::DbfTable::Access::ReadWrite);
    table->lock(dbf::DbfTable::Lock::Exclusive);
    std::mt19937 rng(n);
    for (int code = 1; code <= n; ++code) {
        QByteArray rec = table->blankRecord();
        const QByteArray fio = Fio(code).toUtf8();
        table->setValue(rec, 0, dbf::DbfValue::fromInteger(code));
        table->setValue(rec, 1, dbf::DbfValue::fromText(fio));
        sqlite3_bind_int(stmt, 1, code);
        sqlite3_bind_text(stmt, 2, fio.constData(), int(fio.size()), SQLITE_TRANSIENT);
        for (int i = 0; i < 20; ++i) {
            const QByteArray text = QByteArray("значение ") + QByteArray::number(int(rng() % 1000));
            table->setValue(rec, 2 + i, dbf::DbfValue::fromText(text));
            sqlite3_bind_text(stmt, 3 + i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            const double d = double(rng() % 100000) / 100;
            table->setValue(rec, 22 + i, dbf::DbfValue::fromReal(d));
            sqlite3_bind_double(stmt, 23 + i, d);
            const int k = int(rng() % 10);
            table->setValue(rec, 42 + i, dbf::DbfValue::fromInteger(k));
            sqlite3_bind_int(stmt, 43 + i, k);
        }
        table->append(rec);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    table->flush(true);
    table->unlock();
    table.reset();
    sqlite3_finalize(stmt);
    NativeExec(native, "commit");
    NativeExec(native, "create index code on main (code)");
    NativeExec(native, "create index fio on main (fio)");
    sqlite3_close(native);
    TFolderDB(p.folder).Execute(QStringLiteral("create index code on main (code)"));
    TFolderDB(p.folder).Execute(QStringLiteral("create index fio on main (fio)"));
    ReleaseFolderSession(p.folder);
    return p;
}

QString PointSql(int code) {
    return QStringLiteral("select * from main where code=%1").arg(code);
}

struct Figures {
    double cold = 0, coldRef = 0;
};

// A fresh session on a closed table, each time.
void Cold(const Pair& p, Figures& f) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> pick(1, p.rows);
    f.cold = MedianNanos(7, 20, [&](int) {
        ReleaseFolderSession(p.folder);
        FolderSession::For(p.folder)->Query(PointSql(pick(rng)));
    });
    ReleaseFolderSession(p.folder);
    f.coldRef = MedianNanos(7, 20, [&](int) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(p.nativePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        NativeRows(db, PointSql(pick(rng)));
        sqlite3_close(db);
    });
    PrintRatio("point select by code, cold", f.cold, f.coldRef, 3.0);
}

void Warm(const Pair& p, sqlite3* native) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pick(1, p.rows);
    auto session = FolderSession::For(p.folder);
    session->Query(PointSql(1));
    NativeRows(native, PointSql(1));
    const PairedNanos t = InTurns(15, 200, [&] { session->Query(PointSql(pick(rng))); },
                                  [&] { NativeRows(native, PointSql(pick(rng))); });
    PrintRatio("point select, warm", t.ours, t.ref, 1.2);
}

// Inserts and selects alternate: the select pays for whatever the insert left to do.
void AfterOwnInsert(Pair& p, sqlite3* native, int& nextCode) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> pick(1, p.rows);
    auto session = FolderSession::For(p.folder);
    std::vector<double> ours, ref, insertOurs, insertRef;
    for (int i = 0; i < 15; ++i) {
        const int code = nextCode++;
        const QString insert = QStringLiteral("insert into main (code, fio) values (%1, '%2')").arg(code).arg(Fio(code));
        insertOurs.push_back(WallNanos([&] { session->Execute(insert); }));
        ours.push_back(WallNanos([&] { session->Query(PointSql(pick(rng))); }));
        insertRef.push_back(WallNanos([&] { NativeExec(native, insert.toUtf8().constData()); }));
        ref.push_back(WallNanos([&] { NativeRows(native, PointSql(pick(rng))); }));
    }
    PrintRatio("point select right after an insert of ours", Median(ours), Median(ref), 1.5);
    PrintRatio("durable insert", Median(insertOurs), Median(insertRef), 1.0);
}

// Another process inserts (velmora-cli; the sqlite3 program); only the select is timed.
void AfterOtherInsert(Pair& p, sqlite3* native, int& nextCode) {
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> pick(1, p.rows);
    auto session = FolderSession::For(p.folder);
    std::vector<double> ours, ref;
    for (int i = 0; i < 5; ++i) {
        const int code = nextCode++;
        const QString insert = QStringLiteral("insert into main (code, fio) values (%1, '%2')").arg(code).arg(Fio(code));
        QProcess cli;
        cli.start(QStringLiteral(VELMORA_CLI), {QStringLiteral("sql"), p.folder, insert});
        cli.waitForFinished(-1);
        ours.push_back(WallNanos([&] { session->Query(PointSql(pick(rng))); }));
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {p.nativePath, insert});
        sqlite.waitForFinished(-1);
        ref.push_back(WallNanos([&] { NativeRows(native, PointSql(pick(rng))); }));
    }
    PrintRatio("point select right after another process's insert", Median(ours), Median(ref), 5.0);
}

// Ours and native in turns: the disk's flush time swings by tenfold from one second to the
// next here, and a run of one side's updates alone would catch one moment of it.
void DurableUpdate(const Pair& p, sqlite3* native) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(1, p.rows);
    auto session = FolderSession::For(p.folder);
    std::vector<double> ours, ref;
    for (int i = 0; i < 30; ++i) {
        const QString update = QStringLiteral("update main set d3=%1.25 where code=%2").arg(i).arg(pick(rng));
        ours.push_back(WallNanos([&] { session->Execute(update); }));
        ref.push_back(WallNanos([&] { NativeExec(native, update.toUtf8().constData()); }));
    }
    PrintRatio("durable update of one field", Median(ours), Median(ref), 0.5);
}

void Aggregates(const Pair& p, sqlite3* native) {
    auto session = FolderSession::For(p.folder);
    const int calls = p.rows >= 1000000 ? 1 : p.rows >= 100000 ? 3 : 10;
    for (const auto& [what, sql, target] : {std::tuple{"count(*)", "select count(*) from main", 5.0},
                                            std::tuple{"max(code)", "select max(code) from main", 3.0},
                                            std::tuple{"min(code)", "select min(code) from main", 3.0}}) {
        session->Query(QString::fromLatin1(sql));
        const double ours = MedianNanos(5, calls, [&](int) { session->Query(QString::fromLatin1(sql)); });
        const double ref = MedianNanos(5, calls, [&](int) { NativeRows(native, QString::fromLatin1(sql)); });
        PrintRatio(what, ours, ref, target);
    }
    const QString like = QStringLiteral("select code, fio from main where fio like '%ива%' order by code desc");
    const double ours = MedianNanos(3, 1, [&](int) { session->Query(like); });
    const double ref = MedianNanos(3, 1, [&](int) { NativeRows(native, like); });
    PrintRatio("LIKE '%ива%' ORDER BY code DESC", ours, ref, 1.5);
}

// The peak memory of a process that opens the table and asks the questions above, ours and
// native each in a process of its own.
long PeakKb(const QString& mode, const QString& path, int rows) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), mode, path, QString::number(rows)});
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().toLong();
}

long OwnPeakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

int PeakChild(const QString& mode, const QString& path, int rows) {
    const QStringList questions{PointSql(rows / 2), QStringLiteral("select count(*) from main"),
                                QStringLiteral("select max(code) from main"),
                                QStringLiteral("select code, fio from main where fio like '%ива%' order by code desc")};
    if (mode == u"ours") {
        auto session = FolderSession::For(path);
        for (const QString& q : questions) session->Query(q);
    } else {
        sqlite3* db = OpenNative(path);
        for (const QString& q : questions) NativeRows(db, q);
        sqlite3_close(db);
    }
    std::printf("%ld\n", OwnPeakKb());
    return 0;
}

double RunNanos(const QString& program, const QStringList& args) {
    return WallNanos([&] {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(-1);
    });
}

// Whole processes of ours and of sqlite3 in turns, after one unmeasured run of each (which
// brings the programs and their libraries into memory): median wall times.
PairedNanos CliInTurns(const QStringList& ours, const QStringList& ref) {
    const QString cli = QStringLiteral(VELMORA_CLI), sqlite = QStringLiteral("sqlite3");
    RunNanos(cli, ours);
    RunNanos(sqlite, ref);
    std::vector<double> o, r;
    for (int i = 0; i < 15; ++i) {
        o.push_back(RunNanos(cli, ours));
        r.push_back(RunNanos(sqlite, ref));
    }
    return {Median(o), Median(r)};
}

void WholeProcess(const Pair& p) {
    for (const auto& [what, sql] : {std::pair{"velmora-cli sql point select", PointSql(p.rows / 3)},
                                    std::pair{"velmora-cli sql max(code)", QStringLiteral("select max(code) from main")}}) {
        const PairedNanos t = CliInTurns({QStringLiteral("sql"), p.folder, sql}, {p.nativePath, sql});
        PrintRatio(what, t.ours, t.ref, 3.0);
    }
}

// velmora-cli's start-up against sqlite3's, both on an empty table.
void StartUp(const QString& base) {
    const QString folder = base + QStringLiteral("/empty");
    QDir().mkpath(folder);
    TFolderDB(folder).Execute(QStringLiteral("create table t (code integer)"));
    const QString native = base + QStringLiteral("/empty.db");
    QProcess::execute(QStringLiteral("sqlite3"), {native, QStringLiteral("create table t (code integer)")});
    const PairedNanos t = CliInTurns({QStringLiteral("sql"), folder, QStringLiteral("select * from t")},
                                     {native, QStringLiteral("select * from t")});
    PrintRatio("velmora-cli start-up against sqlite3's", t.ours, t.ref, 3.0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"--peak") return PeakChild(args.value(1), args.value(2), args.value(3).toInt());
    QList<int> sizes;
    for (const QString& a : args) sizes << a.toInt();
    if (sizes.isEmpty()) sizes = {10000, 100000, 1000000};
    std::printf("a 62-column main table against native SQLite, same rows, same run\n");
    QTemporaryDir dir;
    StartUp(dir.path());
    double coldSmall = 0, coldLarge = 0;
    for (int n : sizes) {
        const QString base = dir.path() + QStringLiteral("/%1").arg(n);
        std::printf("-- %d rows\n", n);
        std::fflush(stdout);
        Pair p = Make(base, n);
        Figures f;
        Cold(p, f);
        if (n == sizes.first()) coldSmall = f.cold;
        coldLarge = f.cold;
        sqlite3* native = OpenNative(p.nativePath);
        Warm(p, native);
        int nextCode = n + 1;
        AfterOwnInsert(p, native, nextCode);
        AfterOtherInsert(p, native, nextCode);
        DurableUpdate(p, native);
        Aggregates(p, native);
        sqlite3_close(native);
        ReleaseFolderSession(p.folder);
        const long ours = PeakKb(QStringLiteral("ours"), p.folder, n);
        const long ref = PeakKb(QStringLiteral("native"), p.nativePath, n);
        std::printf("%-52s ours %8ld KiB  ref %8ld KiB  ratio %5.2f  (target <= 2.00) %s\n", "peak memory of the process",
                    ours, ref, double(ours) / double(ref), double(ours) <= 2.0 * double(ref) ? "ok" : "MISSED");
        WholeProcess(p);
        std::fflush(stdout);
        QDir(base).removeRecursively();
    }
    if (sizes.size() > 1)
        PrintRatio("cold point select, largest against smallest", coldLarge, coldSmall, 1.5);
    return 0;
}
