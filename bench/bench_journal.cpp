// One value committed as the entry window commits it, with its journal row written first
// (and taken back with it on failure), against the same commit without a journal, in the
// same run: a kind of 40 fields with 2,000 protocols, and a journal of 20,000 rows. A second
// line times the bare file calls of both commits, without the engine: what the disk alone
// asks for three ordered syncs (memo and journal appended, then the protocol's record
// overwritten) against one.
#include "BenchUtil.h"
#include "binding/Journal.h"
#include "binding/SaveItem.h"
#include "description/NvDescriptor.h"
#include "store/TFolderDB.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kFields = 40;
constexpr int kProtocols = 2000;
constexpr int kJournalRows = 20000;
const JournalAuthor kAuthor{QStringLiteral("anna"), QStringLiteral("ws-3")};

void MakeKind(const QString& folder) {
    TFolderDB db(folder);
    TBatch batch(folder);
    QString create = QStringLiteral("create table main (code integer, fio char(100)");
    for (int f = 0; f < kFields; ++f) create += QStringLiteral(", f%1 %2").arg(f).arg(f % 2 ? "double" : "char(100)");
    db.Execute(create + u')');
    for (int p = 1; p <= kProtocols; ++p)
        db.Execute(QStringLiteral("insert into main (code, fio, f0, f1) values (%1, 'Иванова %1', 'текст', 36.6)").arg(p));
    batch.Commit();
    // The journal as it is after months of work, made by the same code.
    {
        JournalledChange change(db, kAuthor);
        change.Commit();
    }
    TBatch rows(folder);
    for (int r = 0; r < kJournalRows; ++r)
        db.Execute(QStringLiteral("insert into journal values ('2024-05-01 10:00:00', 'anna', 'ws-3', %1, 'value', "
                                  "'f0', 'прежний текст %2', 'новый текст %2')")
                       .arg(1 + r % kProtocols)
                       .arg(r));
    rows.Commit();
}

// The file calls of both commits on plain files: appends to a memo file and a journal with
// their header words rewritten, each synced, then a record overwritten and synced; against
// the overwrite alone.
void PrintDiskFloor(const QString& folder) {
    const auto open = [&](const char* name) {
        return ::open(QString(folder + u'/' + QLatin1String(name)).toLocal8Bit().constData(),
                      O_RDWR | O_CREAT | O_TRUNC, 0644);
    };
    const int memo = open("floor.fpt"), journal = open("floor.dbf"), table = open("table.dbf");
    std::vector<char> block(4096, 'x');
    for (int b = 0; b < 1000; ++b) (void)!pwrite(table, block.data(), block.size(), off_t(b) * 4096);
    fdatasync(table);
    off_t memoEnd = 512, journalEnd = 512;
    int n = 0;
    const auto overwrite = [&] {
        (void)!pwrite(table, block.data(), 26, off_t(n++ * 7 % 1000) * 4096 + 100);
        fdatasync(table);
    };
    const PairedNanos t = WallInTurns(
        15, 20,
        [&] {
            for (int m = 0; m < 2; ++m, memoEnd += 64) {
                (void)!pwrite(memo, block.data(), 64, memoEnd);
                (void)!pwrite(memo, block.data(), 4, 0);
            }
            (void)!pwrite(journal, block.data(), 201, journalEnd);
            journalEnd += 201;
            (void)!pwrite(journal, block.data(), 7, 1);
            fdatasync(memo);
            fdatasync(journal);
            overwrite();
        },
        overwrite);
    for (int fd : {memo, journal, table}) ::close(fd);
    PrintRatio("the same file calls alone (the disk's floor)", t.ours, t.ref, 1.5);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir with, without;
    MakeKind(with.path());
    MakeKind(without.path());
    TFolderDB journalled(with.path()), plain(without.path());

    TNvDescriptor tree;
    TNvDescriptorItem& item = tree.AddItem(QStringLiteral("f0"));
    item.SetAttr(QStringLiteral("db"), QStringLiteral("main"));
    item.SetAttr(QStringLiteral("type"), QStringLiteral("char"));
    item.SetAttr(QStringLiteral("field"), QStringLiteral("f0"));
    item.SetAttr(QStringLiteral("define"), QStringLiteral("1"));
    int n = 0;
    const auto value = [&] {
        item.SetAttr(QStringLiteral("value"), QStringLiteral("жалобы на кашель, день %1").arg(n++));
        return 1 + (n * 7) % kProtocols;
    };
    bool ok = true;
    // Each commit waits for the disk, so wall time it is; rounds in turns so that a busy moment
    // weighs on both alike.
    const PairedNanos t = WallInTurns(15, 20, [&] { ok = SaveItem(journalled, item, value(), kAuthor).Ok() && ok; },
                                      [&] { ok = SaveItem(plain, item, value()).Ok() && ok; });
    if (!ok) {
        std::fprintf(stderr, "a value was not written\n");
        return 1;
    }
    PrintRatio("value commit with its journal row vs without", t.ours, t.ref, 1.5);
    QTemporaryDir floor;
    PrintDiskFloor(floor.path());
    return 0;
}
