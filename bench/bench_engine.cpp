// The engine as users wait for it: DBF tables through SQL against native SQLite tables that
// hold the same rows (with an index on code), measured in the same run.
#include "BenchUtil.h"
#include "NativeRow.h"
#include "store/sql/FolderSession.h"
#include "store/TFolderDB.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>
#include <random>

namespace {

// The LIKE figure's '%ива%' must pick the same rows on both sides: native LIKE folds only Latin
// letters and ours folds Cyrillic too, so no surname begins with "Ива"; "Сивакова" holds "ива".
const char* kSurnames[] = {"Сивакова", "Петрова", "Сидорова", "Кузнецова", "Смирнова",
                           "Попова", "Васильева", "Новикова", "Морозова", "Волкова"};

// Values for code 13: (13, 'Кузнецова 13', 23.5, 6, '2020-01-02'). The surname comes from code %
// 10, ves from code % 90 + 10 plus .5, and pulse from code % 7.
QString RowValues(int code) {
    return QStringLiteral("(%1, '%2 %3', %4.5, %5, '2020-01-02')")
        .arg(code)
        .arg(QString::fromUtf8(kSurnames[code % 10]))
        .arg(code)
        .arg(code % 90 + 10)
        .arg(code % 7);
}

// One statement text creates the table on both sides, so the columns and types agree.
const char* kCreate = "create table main (code integer, fio char(100), ves double, pulse integer, d date)";

// The native reference returns its rows the way ours do, as QVariants.
QueryResult NativeQuery(sqlite3* db, const QString& sql) {
    QueryResult r;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    const int n = sqlite3_column_count(stmt);
    // Every row is collected until the step returns anything other than SQLITE_ROW.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        r.rows.push_back(NativeRow(stmt, n));
    }
    // The statement is finalized on each call, so every reference query also pays for its own
    // prepare.
    sqlite3_finalize(stmt);
    return r;
}

// One DBF folder and one SQLite file holding the same n rows. Both live in the temporary
// directory, which is removed with the Pair.
struct Pair {
    QTemporaryDir dir;
    QString folder;
    sqlite3* native = nullptr;
    int rows = 0;

    explicit Pair(int n) : rows(n) {
        folder = dir.path() + "/dbf";
        QDir().mkpath(folder);
        sqlite3_open((dir.path() + "/native.db").toUtf8().constData(), &native);
        // With synchronous=FULL each native commit waits for the disk, so the durable update is
        // compared against a durable reference.
        NativeExec(native, "pragma synchronous=FULL");
        NativeExec(native, QString::fromLatin1(kCreate));
        NativeExec(native, "create index code on main (code)");
        NativeExec(native, "begin");
        TFolderDB(folder).Execute(QString::fromLatin1(kCreate));
        {
            // The batch is made before the db and committed after the loop, so our inserts go in
            // as one batch, as the native ones go in one transaction.
            TBatch batch(folder);
            TFolderDB db(folder);
            for (int code = 1; code <= n; ++code) {
                const QString sql = "insert into main values " + RowValues(code);
                db.Execute(sql);
                NativeExec(native, sql);
            }
            batch.Commit();
        }
        NativeExec(native, "commit");
        // Our index is built after the rows are loaded and the native one before them. Both exist
        // before any timing starts.
        TFolderDB(folder).Execute("create index code on main (code)");
    }
    ~Pair() { sqlite3_close(native); }
};

void PointSelect(Pair& p, double& ours, double& ref) {
    // A fixed seed, so every run selects the same codes.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(1, p.rows);
    auto session = FolderSession::For(p.folder);
    session->Query("select * from main where code=1");  // opens the table and its index
    // Fifteen rounds of 300 calls, alternating between the two sides, in CPU time: a point select
    // does not wait for the disk.
    const PairedNanos t = InTurns(
        15, 300, [&] { session->Query(QStringLiteral("select * from main where code=%1").arg(pick(rng))); },
        [&] { NativeQuery(p.native, QStringLiteral("select * from main where code=%1").arg(pick(rng))); });
    ours = t.ours;
    ref = t.ref;
}

void DurableUpdate(Pair& p, double& ours, double& ref) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(1, p.rows);
    TFolderDB db(p.folder);
    // Wall time, since each update waits for the disk. Round-robin index i makes every value new:
    // for i = 7 the statement sets ves to 7.25.
    ours = MedianNanos(5, 20, [&](int i) {
        db.Execute(QStringLiteral("update main set ves=%1.25 where code=%2").arg(i).arg(pick(rng)));
    });
    ref = MedianNanos(5, 20, [&](int i) {
        NativeExec(p.native, QStringLiteral("update main set ves=%1.25 where code=%2").arg(i).arg(pick(rng)));
    });
}

void LikeSearch(Pair& p, double& ours, double& ref) {
    const QString sql = "select code, fio from main where fio like '%ива%' order by code desc";
    auto session = FolderSession::For(p.folder);
    // Fewer calls per round as the table grows: 30 at 1,000 rows, 5 at 10,000 and 1 at 100,000.
    const int calls = p.rows >= 100000 ? 1 : p.rows >= 10000 ? 5 : 30;
    ours = MedianNanos(5, calls, [&](int) { session->Query(sql); });
    ref = MedianNanos(5, calls, [&](int) { NativeQuery(p.native, sql); });
}

void BatchInsert(double& ours, double& ref) {
    constexpr int kRows = 10000;
    std::vector<double> o, r;
    // Each round gets a fresh folder and database, so every round inserts into empty tables.
    for (int round = 0; round < 3; ++round) {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/dbf";
        QDir().mkpath(folder);
        TFolderDB(folder).Execute(QString::fromLatin1(kCreate));
        sqlite3* native = nullptr;
        sqlite3_open((dir.path() + "/native.db").toUtf8().constData(), &native);
        NativeExec(native, "pragma synchronous=FULL");
        NativeExec(native, QString::fromLatin1(kCreate));
        QStringList statements;
        // The statement texts are built before timing, so neither side pays for the formatting.
        for (int code = 1; code <= kRows; ++code) statements << "insert into main values " + RowValues(code);
        // MedianNanos(1, 1, …) is one wall-clock timing of the single call.
        o.push_back(MedianNanos(1, 1, [&](int) {
            TBatch batch(folder);
            TFolderDB db(folder);
            for (const QString& s : statements) db.Execute(s);
            batch.Commit();
        }));
        r.push_back(MedianNanos(1, 1, [&](int) {
            NativeExec(native, "begin");
            for (const QString& s : statements) NativeExec(native, s);
            NativeExec(native, "commit");
        }));
        sqlite3_close(native);
    }
    std::sort(o.begin(), o.end());
    std::sort(r.begin(), r.end());
    // The middle of three sorted rounds is the median.
    ours = o[1];
    ref = r[1];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("DBF engine against native SQLite, same rows, same run\n");
    double pointSmall = 0, pointLarge = 0;
    // Each size builds its own Pair, whose files are removed when the iteration ends.
    for (int n : {1000, 10000, 100000}) {
        Pair p(n);
        double ours = 0, ref = 0;
        std::printf("-- %d rows\n", n);
        PointSelect(p, ours, ref);
        PrintRatio("select * from main where code=N", ours, ref, 2.0);
        // Our point select times at 1,000 and 100,000 rows are kept for the flatness figure.
        if (n == 1000) pointSmall = ours;
        if (n == 100000) pointLarge = ours;
        DurableUpdate(p, ours, ref);
        // A target of 1.0: our durable update may be no slower than native SQLite.
        PrintRatio("update main set ves=v where code=N (durable)", ours, ref, 1.0);
        LikeSearch(p, ours, ref);
        PrintRatio("like '%ива%' order by code desc", ours, ref, 2.0);
    }
    std::printf("-- flatness\n");
    // Ours against ours: at most 1.5 means a point select on 100 times the rows costs at most half
    // as much again.
    PrintRatio("point select, 100,000 rows against 1,000 rows", pointLarge, pointSmall, 1.5);
    double ours = 0, ref = 0;
    BatchInsert(ours, ref);
    std::printf("-- batch\n");
    PrintRatio("10,000 inserts in one batch", ours, ref, 3.0);
    return 0;
}
