// Export of 100,000 protocols of 60 fields to CSV, against the sqlite3 program writing the same
// rows of a native database with -csv, measured in the same run.
//
//   bench_export            100,000 protocols
//   bench_export N          N protocols
#include "BenchUtil.h"
#include "NativeRow.h"
#include "catalog/Export.h"
#include "store/TFolderDB.h"
#include "store/dbf/DbfTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>
#include <random>

namespace {

// 20 texts, 20 numbers, then 10 choices among 9 rows, 5 check boxes and 5 whole numbers.
QString TypeOf(int field) {
    // f0–f19 are string, f20–f39 double, f40–f49 enum, f50–f54 bool and f55–f59 ordinal.
    if (field < 20) return QStringLiteral("string");
    if (field < 40) return QStringLiteral("double");
    if (field < 50) return QStringLiteral("enum");
    if (field < 55) return QStringLiteral("bool");
    return QStringLiteral("ordinal");
}

// Choices, check boxes and whole numbers are all stored as integer columns.
QString ColumnType(int field) {
    if (field < 20) return QStringLiteral("char(100)");
    if (field < 40) return QStringLiteral("double");
    return QStringLiteral("integer");
}

// The kind (catalogue, reference table, main) and a native database with the same rows.
void Make(const QString& folder, const QString& nativePath, int n) {
    QDir().mkpath(folder);
    TFolderDB db(folder);
    db.Execute(QStringLiteral("create table dbdescription (Fieldname char(10), Fieldtype char(10), Descript char(100), "
                              "FieldMin integer, FieldMax integer, FieldFile char(20))"));
    db.Execute(QStringLiteral("create table choice (code integer, name char(100))"));
    for (int i = 1; i <= 9; ++i)
        db.Execute(QStringLiteral("insert into choice values (%1, 'вариант %1')").arg(i));
    QString columns = QStringLiteral("code integer, fio char(100)");
    for (int f = 0; f < 60; ++f) {
        // Every field, not only the choices, names 'choice' as its FieldFile.
        db.Execute(QStringLiteral("insert into dbdescription values ('f%1', '%2', 'Поле %1', 0, 1000, 'choice')")
                       .arg(f)
                       .arg(TypeOf(f)));
        columns += QStringLiteral(", f%1 %2").arg(f).arg(ColumnType(f));
    }
    // The same create statement serves the native database, so the column names and order match on
    // both sides.
    const QString create = QStringLiteral("create table main (%1)").arg(columns);
    db.Execute(create);

    sqlite3* native = nullptr;
    sqlite3_open(nativePath.toUtf8().constData(), &native);
    NativeExec(native, create.toUtf8().constData());
    NativeExec(native, "begin");
    // Numbered parameters: ?1 is code, ?2 is fio, and field f is bound at 3 + f, so f0 is ?3 and
    // f59 is ?62.
    QString insert = QStringLiteral("insert into main values (?1, ?2");
    for (int i = 0; i < 60; ++i) insert += QStringLiteral(", ?%1").arg(i + 3);
    insert += u')';
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(native, insert.toUtf8().constData(), -1, &stmt, nullptr);
    // Our records are written by the codec directly: faster to make, the same bytes.
    auto table = dbf::DbfTable::open(folder + QStringLiteral("/main.dbf"), dbf::DbfTable::Access::ReadWrite);
    // The exclusive lock is held while every record is appended, and released after the flush.
    table->lock(dbf::DbfTable::Lock::Exclusive);
    // Seeded with n, so a given count always yields the same values. Each value is drawn once and
    // written to both sides.
    std::mt19937 rng(n);
    for (int code = 1; code <= n; ++code) {
        QByteArray rec = table->blankRecord();
        // The name holds a comma and double quotes, so both CSV writers have to quote and escape
        // it.
        const QByteArray fio = QStringLiteral("Иванова, Анна \"%1\"").arg(code).toUtf8();
        table->setValue(rec, 0, dbf::DbfValue::fromInteger(code));
        table->setValue(rec, 1, dbf::DbfValue::fromText(fio));
        sqlite3_bind_int(stmt, 1, code);
        // SQLITE_TRANSIENT makes SQLite copy the text at bind time, because fio and text go out of
        // scope before the next row.
        sqlite3_bind_text(stmt, 2, fio.constData(), int(fio.size()), SQLITE_TRANSIENT);
        for (int f = 0; f < 60; ++f) {
            if (f < 20) {
                const QByteArray text = QByteArray("значение ") + QByteArray::number(int(rng() % 1000));
                table->setValue(rec, 2 + f, dbf::DbfValue::fromText(text));
                sqlite3_bind_text(stmt, 3 + f, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            } else if (f < 40) {
                const double d = double(rng() % 100000) / 100;
                table->setValue(rec, 2 + f, dbf::DbfValue::fromReal(d));
                sqlite3_bind_double(stmt, 3 + f, d);
            } else {
                // Ranges by field: f40–f49 take 0 to 9, f50–f54 take 0 or 1, and f55–f59 take 0 to
                // 99. For example, f = 52 draws rng() % 2.
                const int k = int(rng() % (f < 50 ? 10 : f < 55 ? 2 : 100));
                table->setValue(rec, 2 + f, dbf::DbfValue::fromInteger(k));
                sqlite3_bind_int(stmt, 3 + f, k);
            }
        }
        table->append(rec);
        // The step inserts the row and the reset readies the statement. The bindings stay in place
        // and are overwritten by the next row.
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    table->flush(true);
    table->unlock();
    // The table is closed here, before the export opens the same file.
    table.reset();
    sqlite3_finalize(stmt);
    NativeExec(native, "commit");
    sqlite3_close(native);
    ReleaseFolderSession(folder);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // An optional row count. atoi gives 0 for an argument that is not a number.
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("kind"));
    const QString nativePath = dir.filePath(QStringLiteral("native.db"));
    Make(folder, nativePath, n);

    const QString ours = dir.filePath(QStringLiteral("ours.csv"));
    const QString ref = dir.filePath(QStringLiteral("ref.csv"));
    std::vector<double> o, r;
    // Five rounds alternating between the sides, with no round dropped. The median of five is
    // index 2.
    for (int round = 0; round < 5; ++round) {
        o.push_back(WallNanos([&] {
            const ExportOutcome outcome = ExportProtocols(folder, ours, {});
            if (!outcome.ok()) {
                std::fprintf(stderr, "export: %s\n", qPrintable(outcome.message));
                std::exit(1);
            }
        }));
        r.push_back(WallNanos([&] {
            QProcess sqlite;
            // The sqlite3 output goes straight to a file, so the reference also pays for writing
            // its CSV to disk.
            sqlite.setStandardOutputFile(ref);
            // -header adds a line of column names.
            sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), QStringLiteral("-header"), nativePath,
                                                     QStringLiteral("select * from main")});
            // The timeout is 600,000 ms, ten minutes. A timeout or a nonzero exit ends the run.
            if (!sqlite.waitForFinished(600000) || sqlite.exitCode() != 0) {
                std::fprintf(stderr, "sqlite3 -csv failed\n");
                std::exit(1);
            }
        }));
    }
    char what[80];
    // snprintf cuts a longer label to fit the 80 bytes.
    std::snprintf(what, sizeof what, "CSV export of %d protocols of 60 fields", n);
    // A target of 2.0: our export may take at most twice as long as sqlite3 -csv.
    PrintRatio(what, Median(o), Median(r), 2.0);
    // The empty label lines the output sizes up under the ratio line, so the two files can be
    // compared.
    std::printf("%-52s ours %lld bytes, sqlite3 %lld bytes\n", "", qlonglong(QFile(ours).size()),
                qlonglong(QFile(ref).size()));
    return 0;
}
