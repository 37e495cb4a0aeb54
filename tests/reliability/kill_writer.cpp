// Test helper: writes to the tables t and m of FOLDER (see KillValues.h) until it is killed,
// one statement at a time, in a random mix of inserts and updates. Before each statement it
// prints "W SEQ KIND CODE", after the engine returned success "A SEQ", each line flushed,
// so the test knows which writes were acknowledged and which one was in flight.
//   kill_writer FOLDER SEED FIRST_SEQ CRASH_AFTER [KIND]
// CRASH_AFTER > 0: the helper kills itself with SIGKILL right after its CRASH_AFTER-th call
// that changes a file (pwrite, ftruncate, fdatasync; see CrashPoint.cpp), counted from its
// first write, so the kill lands at a chosen point inside a write. KIND (insert-t, update-t,
// insert-m, update-m) makes every write of that kind.
#include "CrashPoint.h"
#include "store/sql/EngineError.h"
#include "store/sql/FolderSession.h"
#include "KillValues.h"
#include "store/TFolderDB.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<qint64> Codes(const QString& folder, const char* table) {
    std::vector<qint64> codes;
    for (const auto& row :
         FolderSession::For(folder)
             ->Query(QStringLiteral("select code from %1").arg(QLatin1String(table)))
             .rows)
        codes.push_back(row.at(0).toLongLong());
    return codes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) return 2;
    using namespace killtest;
    TFolderDB db(QString::fromLocal8Bit(argv[1]));
    std::mt19937_64 random(std::strtoull(argv[2], nullptr, 10));
    qint64 seq = std::atoll(argv[3]);
    const long crashAfter = std::atol(argv[4]);
    const char* only = nullptr;
    for (const char* k : {kInsertT, kUpdateT, kInsertM, kUpdateM})
        if (argc == 6 && std::strcmp(argv[5], k) == 0) only = k;
    if (argc == 6 && !only) return 2;
    try {
        std::vector<qint64> t = Codes(db.Folder, "t");
        std::vector<qint64> m = Codes(db.Folder, "m");
        if (crashAfter > 0) ArmCrashPoint(crashAfter);
        for (;; ++seq) {
            const auto pick = [&](const std::vector<qint64>& codes) {
                return codes[std::uniform_int_distribution<size_t>(0, codes.size() - 1)(random)];
            };
            const int dice = std::uniform_int_distribution<int>(0, 99)(random);
            const char* kind = only        ? only
                               : dice < 25 ? kInsertT
                               : dice < 50 ? kUpdateT
                               : dice < 70 ? kInsertM
                                           : kUpdateM;
            if ((kind == kUpdateT && t.empty()) || (kind == kUpdateM && m.empty()))
                kind = kind == kUpdateT ? kInsertT : kInsertM;
            const bool insert = kind == kInsertT || kind == kInsertM;
            const bool inT = kind == kInsertT || kind == kUpdateT;
            const qint64 code = insert ? seq : pick(inT ? t : m);
            QString sql;
            if (kind == kInsertT)
                sql = QStringLiteral("insert into t (code, txt, num) values (%1, '%2', %3)")
                          .arg(code)
                          .arg(TextOf(seq))
                          .arg(NumberOf(seq));
            else if (kind == kUpdateT)
                sql = QStringLiteral("update t set txt='%2', num=%3 where code=%1")
                          .arg(code)
                          .arg(TextOf(seq))
                          .arg(NumberOf(seq));
            else if (kind == kInsertM)
                sql = QStringLiteral("insert into m (code, note) values (%1, '%2')")
                          .arg(code)
                          .arg(MemoOf(seq));
            else
                sql = QStringLiteral("update m set note='%2' where code=%1")
                          .arg(code)
                          .arg(MemoOf(seq));
            std::printf("W %lld %s %lld\n", static_cast<long long>(seq), kind,
                        static_cast<long long>(code));
            std::fflush(stdout);
            db.Execute(sql);
            std::printf("A %lld\n", static_cast<long long>(seq));
            std::fflush(stdout);
            if (insert) (inT ? t : m).push_back(code);
        }
    } catch (const EngineError& e) {
        std::fprintf(stderr, "kill_writer: %s\n", e.message().toUtf8().constData());
        return 1;
    }
}
