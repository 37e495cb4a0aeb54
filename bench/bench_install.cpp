// Script packages, each figure against a reference in the same run:
// - 10,000 INSERT statements installed, against the sqlite3 program running them in one
//   transaction on a native table;
// - a 10 MB script installed, against the same statements run through the engine in one batch
//   (what an installation adds to the engine's own work: reading, decoding, the kind folder);
// - 16 MiB of line breaks in a 16 KiB gzip read line by line, against zlib's own gzgets over
//   the same file.
#include "BenchUtil.h"
#include "catalog/Install.h"
#include "catalog/Kinds.h"
#include "catalog/ScriptReader.h"
#include "store/TFolderDB.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <zlib.h>

namespace {

// Sets the number of INSERT statements in the first comparison, and the count printed in its
// heading.
constexpr int kStatements = 10000;
const char* const kCreate = "create table visits (code integer, fio char(100), ves double, pulse integer)";

// Builds the statements with no terminator, so each caller can join them its own way. For example,
// i = 7 takes names[2], gives fio '<name> 7', ves 47.5 (40 + 7 % 60) and pulse 57 (50 + 7 % 70).
QStringList Inserts() {
    static const char* const names[] = {"Иванова", "Петров", "Сидорова", "Кузнецов", "Смирнова"};
    QStringList statements;
    for (int i = 1; i <= kStatements; ++i) {
        statements << QStringLiteral("insert into visits (code, fio, ves, pulse) values (%1, '%2 %1', %3.5, %4)")
                          .arg(i)
                          .arg(QString::fromUtf8(names[i % 5]))
                          .arg(40 + i % 60)
                          .arg(50 + i % 70);
    }
    return statements;
}

// Any failure to open the file ends the whole benchmark with status 1. The QFile closes when it
// goes out of scope.
void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) std::exit(1);
    file.write(bytes);
}

// Turns wall nanoseconds into seconds. main multiplies them back by 1e9 before calling PrintRatio.
double Seconds(const std::function<void()>& run) { return WallNanos(run) / 1e9; }

// Setting windowBits to 16 + MAX_WBITS makes deflate write a gzip header and trailer, which gzopen
// and ScriptReader can both read. The output buffer is compressBound plus 64 bytes for that
// wrapper, so a single deflate call with Z_FINISH can finish the stream. The buffer is then cut
// down to total_out.
QByteArray Gzipped(const QByteArray& bytes) {
    uLongf size = compressBound(uLong(bytes.size())) + 64;
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// Prints the outcome's message and detail and exits on any failed install, so a broken package
// never yields a timing.
void InstallOrDie(const QString& root, const QString& package) {
    const InstallOutcome outcome = InstallPackage(root, package);
    if (!outcome.ok()) {
        std::fprintf(stderr, "bench_install: %s %s\n", qPrintable(outcome.message), qPrintable(outcome.detail));
        std::exit(1);
    }
}

// A 10 MB script against its statements run through the engine in one batch.
void LargeScript(QTemporaryDir& dir) {
    // The list starts with the CREATE statement, so the batch reference builds the table before
    // inserting into it, as the script does.
    QStringList statements{QString::fromLatin1(kCreate)};
    qsizetype bytes = 0;
    // Counts each statement's UTF-16 length plus 2 for the "\r\n" joiner. In windows-1251 every
    // one of these characters is one byte, so the count tracks the encoded size. The loop stops at
    // the first statement that reaches 10,000,000.
    for (int i = 1; bytes < 10'000'000; ++i) {
        statements << QStringLiteral("insert into visits (code, fio, ves, pulse) values (%1, 'Пациентка номер %1', %2.5, %3)")
                          .arg(i)
                          .arg(40 + i % 60)
                          .arg(50 + i % 70);
        bytes += statements.last().size() + 2;
    }
    const QString package = dir.filePath(QStringLiteral("large.prt"));
    Write(package, Gzipped(QStringEncoder("windows-1251").encode(QStringLiteral("#name=Большой\r\n") +
                                                                 statements.join(QStringLiteral("\r\n")))));
    // Each round uses a fresh root and a fresh batch folder, so neither side finds the tables left
    // by an earlier round.
    std::vector<double> ours, ref;
    for (int round = 0; round < 3; ++round) {
        const QString root = dir.filePath(QStringLiteral("large%1/").arg(round));
        EnsureCatalogue(root);
        ours.push_back(WallNanos([&] { InstallOrDie(root, package); }));
        const QString folder = dir.filePath(QStringLiteral("batch%1").arg(round));
        QDir().mkpath(folder);
        // The reference runs every statement, CREATE included, inside one TBatch that is committed
        // once at the end.
        ref.push_back(WallNanos([&] {
            TBatch batch(folder);
            TFolderDB db(folder);
            for (const QString& s : statements) db.Execute(s);
            batch.Commit();
        }));
    }
    std::printf("a %.1f MB script (%lld statements) against the engine running them in one batch\n", bytes / 1e6,
                static_cast<long long>(statements.size()));
    PrintRatio("InstallPackage against the engine's batch (median of 3)", Median(ours), Median(ref), 1.3);
}

// 16 MiB of line breaks: one decoder and no converter per line.
void LineBreaks(QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("breaks.prt"));
    // 16 << 20 is 16,777,216 bytes of '\n', so every line read is empty and the cost is all
    // per-line overhead.
    Write(path, Gzipped(QByteArray(16 << 20, '\n')));
    std::vector<double> ours, ref;
    for (int round = 0; round < 3; ++round) {
        ours.push_back(WallNanos([&] {
            ScriptReader reader(path);
            while (!reader.AtEnd()) reader.ReadPackageLine();
        }));
        ref.push_back(WallNanos([&] {
            gzFile file = gzopen(QFile::encodeName(path).constData(), "rb");
            // gzgets stops at each newline, so with one-byte lines it returns once per line break,
            // the same count ScriptReader reads.
            char line[10000];
            while (gzgets(file, line, sizeof line)) {
            }
            gzclose(file);
        }));
    }
    std::printf("16 MiB of line breaks in a gzip of %lld bytes, read line by line\n",
                static_cast<long long>(QFileInfo(path).size()));
    PrintRatio("ScriptReader against zlib's gzgets (median of 3)", Median(ours), Median(ref), 3.0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QStringList inserts = Inserts();
    const QString package = dir.filePath(QStringLiteral("visits.prt"));
    // The package has "#name" and "#signature" header lines, then the CREATE statement and the
    // inserts, each ending in "\r\n".
    const QString script = QStringLiteral("#name=Посещения\r\n#signature=7\r\n") + QString::fromLatin1(kCreate) +
                           QStringLiteral("\r\n") + inserts.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // A plain script: zlib reads it through the same calls as a compressed one.
    Write(package, QStringEncoder("windows-1251").encode(script));
    const QString reference = dir.filePath(QStringLiteral("reference.sql"));
    // The same statements go into one BEGIN/COMMIT, separated by ";\n" and encoded as UTF-8 for
    // the sqlite3 program.
    Write(reference, (QStringLiteral("begin;\n") + QString::fromLatin1(kCreate) + QStringLiteral(";\n") +
                      inserts.join(QStringLiteral(";\n")) + QStringLiteral(";\ncommit;\n")).toUtf8());
    std::printf("script package of %d inserts against sqlite3 in one transaction, same run\n", kStatements);

    std::vector<double> oursTimes;
    std::vector<double> refTimes;
    // Four rounds are run and round 0 is dropped, which leaves three timings on each side.
    for (int round = 0; round < 4; ++round) {  // round 0 warms up and is dropped
        const QString root = dir.filePath(QStringLiteral("root%1/").arg(round));
        EnsureCatalogue(root);
        const double o = Seconds([&] {
            const InstallOutcome outcome = InstallPackage(root, package);
            if (!outcome.ok()) {
                std::fprintf(stderr, "bench_install: %s %s\n", qPrintable(outcome.message), qPrintable(outcome.detail));
                std::exit(1);
            }
        });
        // Each round gets its own database file. Running CREATE TABLE again in an existing file
        // would fail and make sqlite3 exit nonzero.
        const QString db = dir.filePath(QStringLiteral("native%1.sqlite").arg(round));
        const double r = Seconds([&] {
            QProcess sqlite;
            sqlite.setStandardInputFile(reference);
            sqlite.start(QStringLiteral("sqlite3"), QStringList{db});
            // waitForFinished(-1) waits with no timeout. A failed start or a nonzero exit prints
            // sqlite3's stderr and ends the run.
            if (!sqlite.waitForFinished(-1) || sqlite.exitCode() != 0) {
                std::fprintf(stderr, "bench_install: sqlite3 failed: %s\n", sqlite.readAllStandardError().constData());
                std::exit(1);
            }
        });
        if (round == 0) continue;
        oursTimes.push_back(o);
        refTimes.push_back(r);
    }
    // With three sorted timings, index 1 is the median. Both medians go back into nanoseconds for
    // PrintRatio.
    std::sort(oursTimes.begin(), oursTimes.end());
    std::sort(refTimes.begin(), refTimes.end());
    PrintRatio("InstallPackage against sqlite3 (median of 3)", oursTimes[1] * 1e9, refTimes[1] * 1e9, 3.0);
    // The two further comparisons reuse the same temporary directory, which is removed when dir
    // goes out of scope at the end of main.
    LargeScript(dir);
    LineBreaks(dir);
    return 0;
}
