// Writing the data archive of a large kind folder, against Info-ZIP's `zip -6 -j -q` of the
// same files in the same run: what a user waits for after "Создать архив данных".
#include "BenchUtil.h"
#include "catalog/DataArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// 180 << 20 is 188,743,680 bytes, so the main table makes up most of the archive.
constexpr qint64 kMainBytes = 180ll << 20;
// These tables take half a MiB times (i % 4 + 1) in main's loop, so the archive also holds many
// small files beside the large one.
constexpr int kReferenceTables = 20;

// Cyrillic names and answers, encoded below to windows-1251, so the records hold single-byte
// Cyrillic text.
const char* const kNames[] = {"Иванова Мария Петровна", "Петров Сергей Иванович", "Сидорова Анна Викторовна",
                              "Кузнецов Олег Андреевич", "Смирнова Елена Юрьевна", "Попов Дмитрий Олегович"};
const char* const kWords[] = {"без особенностей", "норма", "повышена", "понижена", "ровные, четкие",
                              "однородная", "мягкий, безболезненный", "ясные, ритмичные"};

// Records shaped like a record table's: a name, blank-padded texts, numbers, integers.
QByteArray RecordBytes(qint64 size) {
    // Each Cyrillic letter becomes one byte in windows-1251, so the leftJustified widths below are
    // byte widths.
    QStringEncoder cp1251("windows-1251");
    QByteArray bytes;
    bytes.reserve(size);
    quint32 seed = 2024;
    // Linear congruential generator with the fixed seed 2024, so every run writes the same bytes.
    // The shift by 8 drops the low bits, which repeat with short periods in such a generator.
    const auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    while (bytes.size() < size) {
        QByteArray record(" ");
        // Record number from the byte offset: the record starting at byte 0 gets 1, the one at
        // byte 400 gets 2.
        record += QByteArray::number(bytes.size() / 400 + 1).rightJustified(10, ' ');
        record += QByteArray(cp1251.encode(QString::fromUtf8(kNames[next() % 6]))).leftJustified(100, ' ');
        for (int field = 0; field < 6; ++field)
            record += QByteArray(cp1251.encode(QString::fromUtf8(kWords[next() % 8]))).leftJustified(40, ' ');
        // A number from 36.0 to 38.9: next() % 30 gives 0 to 29, and divided by 10 that is 0.0 to
        // 2.9.
        record += QByteArray::number(36 + (next() % 30) / 10.0, 'f', 1).rightJustified(8, ' ');
        record += QByteArray::number(next() % 200).rightJustified(8, ' ');
        // The fields take 1 + 10 + 100 + 6 × 40 + 8 + 8 = 367 bytes, so 33 blanks pad each record
        // to 400.
        bytes += record.leftJustified(400, ' ');
    }
    // The last record is cut short so the file is exactly `size` bytes: 188,743,680 / 400 leaves
    // 0.2 of a record.
    bytes.truncate(size);
    return bytes;
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failed open or a short write ends the run, because timing an archive of incomplete files
    // would mean nothing.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "bench_archive: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Wall time, because zip runs in a child process whose CPU time this thread would not count, and
// both sides wait for the disk.
double Seconds(const std::function<void()>& run) { return WallNanos(run) / 1e9; }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString kind = dir.filePath(QStringLiteral("kind"));
    QDir().mkpath(kind);
    Write(kind + QStringLiteral("/main.dbf"), RecordBytes(kMainBytes));
    Write(kind + QStringLiteral("/dbdescription.dbf"), RecordBytes(64 << 10));
    for (int i = 0; i < kReferenceTables; ++i)
        Write(kind + QStringLiteral("/ref%1.dbf").arg(i), RecordBytes((1 << 20) / 2 * (i % 4 + 1)));
    // zip is given the files that DataArchiveFiles names for the folder. If there is no value, the
    // list is empty and the totals print zero.
    const QStringList files = DataArchiveFiles(kind).value_or(QStringList());
    qint64 total = 0;
    // The total is printed in MiB (total >> 20).
    for (const QString& f : files) total += QFileInfo(f).size();
    std::printf("data archive of %lld MB in %lld files against zip -6 -j -q, same run\n",
                static_cast<long long>(total >> 20), static_cast<long long>(files.size()));

    const QString ours = dir.filePath(QStringLiteral("ours.zip"));
    const QString theirs = dir.filePath(QStringLiteral("zip.zip"));
    std::vector<double> oursTimes;
    std::vector<double> zipTimes;
    for (int round = 0; round < 4; ++round) {  // round 0 warms the page cache and is dropped
        QFile::remove(ours);
        QFile::remove(theirs);  // zip would update an existing archive
        const double o = Seconds([&] {
            const ArchiveOutcome outcome = WriteDataArchive(kind, {QStringLiteral("Общий осмотр"), 101}, ours);
            if (!outcome.ok) {
                std::fprintf(stderr, "bench_archive: %s\n", qPrintable(outcome.error));
                std::exit(1);
            }
        });
        const double z = Seconds([&] {
            QProcess zip;
            // -6 sets the deflate level, -j stores bare file names without their folders, and -q
            // silences the listing. The archive path comes before the inputs.
            zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-6"), QStringLiteral("-j"), QStringLiteral("-q"), theirs} + files);
            // waitForFinished(-1) waits with no time limit. A process that fails to start or exits
            // nonzero ends the run.
            if (!zip.waitForFinished(-1) || zip.exitCode() != 0) {
                std::fprintf(stderr, "bench_archive: zip failed\n");
                std::exit(1);
            }
        });
        // The times of the warm-up round are measured but not kept.
        if (round == 0) continue;
        oursTimes.push_back(o);
        zipTimes.push_back(z);
    }
    std::sort(oursTimes.begin(), oursTimes.end());
    std::sort(zipTimes.begin(), zipTimes.end());
    // With three rounds kept, index 3 / 2 = 1 is the middle of the sorted times, which is the
    // median.
    const double o = oursTimes[oursTimes.size() / 2];
    const double z = zipTimes[zipTimes.size() / 2];
    // The sizes come from the last round's archives. Printing them shows whether a time was won by
    // compressing less.
    std::printf("archive sizes: ours %lld bytes, zip %lld bytes\n", static_cast<long long>(QFileInfo(ours).size()),
                static_cast<long long>(QFileInfo(theirs).size()));
    // Seconds are turned back into nanoseconds for PrintRatio. A target of 1.2 lets ours take at
    // most 20% longer than zip.
    PrintRatio("WriteDataArchive against zip -6 -j -q (median of 3)", o * 1e9, z * 1e9, 1.2);
    return 0;
}
