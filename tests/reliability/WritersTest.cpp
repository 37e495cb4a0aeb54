/*
 * Runs the append_rows helper on a temporary folder holding table t and checks what the table
 * holds afterwards. Two writers running at once must together leave every row; a writer killed
 * with SIGKILL after a random number of acknowledged rows must leave a table that opens, whose
 * header count matches its whole records, and that keeps every acknowledged code. Codes reads
 * through a FolderSession query, while ReadHeader reads the file's raw header bytes.
 */
#include "store/dbf/DbfTable.h"
#include "store/sql/FolderSession.h"
#include "store/TFolderDB.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace {

// A set, so a duplicated row would shrink the count checked against 2000.
QSet<long> Codes(const QString& folder) {
    QSet<long> codes;
    for (const auto& row : FolderSession::For(folder)->Query("select code from t").rows)
        codes.insert(row.at(0).toLongLong());
    return codes;
}

struct HeaderFacts {
    uint32_t count = 0;
    uint16_t headerLength = 0;
};

// Count sits at byte offset 4 and header length at 8, copied in host byte order; an unopenable or
// short file yields zeros.
HeaderFacts ReadHeader(const QString& path) {
    HeaderFacts h;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return h;
    const QByteArray head = f.read(12);
    if (head.size() < 12) return h;
    std::memcpy(&h.count, head.constData() + 4, 4);
    std::memcpy(&h.headerLength, head.constData() + 8, 2);
    return h;
}

// The caller owns the process; stderr is forwarded, and stdout stays readable for the "ok CODE"
// lines.
QProcess* StartWriter(const QString& folder, long first, long count) {
    auto* p = new QProcess;
    p->setProgram(QStringLiteral(APPEND_ROWS));
    p->setArguments({folder, "t", QString::number(first), QString::number(count)});
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start();
    return p;
}

class Writers : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override {
        TFolderDB(dir.path()).Execute("create table t (code integer, fio char(40))");
    }
};

TEST_F(Writers, TwoProcessesAppendingLoseNothing) {
    std::unique_ptr<QProcess> a(StartWriter(dir.path(), 0, 1000));
    // Code ranges 0–999 and 100000–100999 are disjoint, so exactly 2000 distinct codes are
    // expected.
    std::unique_ptr<QProcess> b(StartWriter(dir.path(), 100000, 1000));
    ASSERT_TRUE(a->waitForFinished(600000));
    ASSERT_TRUE(b->waitForFinished(600000));
    EXPECT_EQ(a->exitCode(), 0);
    EXPECT_EQ(b->exitCode(), 0);
    const QSet<long> codes = Codes(dir.path());
    EXPECT_EQ(codes.size(), 2000);
    for (long i = 0; i < 1000; ++i) {
        ASSERT_TRUE(codes.contains(i)) << i;
        ASSERT_TRUE(codes.contains(100000 + i)) << i;
    }
    auto table = dbf::DbfTable::open(dir.path() + "/t.dbf", dbf::DbfTable::Access::ReadOnly);
    EXPECT_EQ(table->recordCount(), 2000u);
    EXPECT_EQ(ReadHeader(dir.path() + "/t.dbf").count, 2000u);
}

// A writer killed anywhere leaves a table that opens, whose header count covers exactly its
// whole records (at most one unannounced record after them), and that holds every row whose
// statement had returned.
TEST_F(Writers, AKilledWriterLosesNoReturnedRow) {
    QSet<long> returned;
    long next = 0;
    for (int round = 0; round < 8; ++round) {
        // Each round starts 1000000 codes past the last, so rounds never reuse a code, and the
        // count is large enough that only the kill ends the writer.
        std::unique_ptr<QProcess> w(StartWriter(dir.path(), next, 1000000));
        ASSERT_TRUE(w->waitForStarted(10000));
        // Between 5 and 59 acknowledged rows, since the upper bound is exclusive.
        const int wanted = QRandomGenerator::global()->bounded(5, 60);
        int seen = 0;
        while (seen < wanted && w->state() == QProcess::Running) {
            // With no line for 10 seconds, the loop stops waiting and kills anyway.
            if (!w->canReadLine() && !w->waitForReadyRead(10000)) break;
            while (w->canReadLine()) {
                const QByteArray line = w->readLine().trimmed();
                if (line.startsWith("ok ")) {
                    returned.insert(line.mid(3).toLong());
                    ++seen;
                }
            }
        }
        ::kill(static_cast<pid_t>(w->processId()), SIGKILL);
        w->waitForFinished(10000);
        // Lines written before the kill still count: their statements had returned.
        for (const QByteArray& line : w->readAllStandardOutput().split('\n'))
            if (line.startsWith("ok ")) returned.insert(line.mid(3).toLong());
        next += 1000000;

        const QString path = dir.path() + "/t.dbf";
        std::unique_ptr<dbf::DbfTable> table;
        ASSERT_NO_THROW(table = dbf::DbfTable::open(path, dbf::DbfTable::Access::ReadOnly));
        const HeaderFacts header = ReadHeader(path);
        const qint64 size = QFileInfo(path).size();
        // Integer division drops a trailing end marker or torn record, e.g. header 100, record 41,
        // size 224 gives 3.
        const auto whole = static_cast<uint32_t>((size - header.headerLength) / table->recordLength());
        EXPECT_EQ(table->recordCount(), header.count);
        EXPECT_LE(header.count, whole);
        // Only the one record a killed writer appended before updating the count may lie past it.
        EXPECT_LE(whole - header.count, 1u);
        const QSet<long> codes = Codes(dir.path());
        for (long code : returned) ASSERT_TRUE(codes.contains(code)) << "round " << round << " lost " << code;
    }
}

}  // namespace
