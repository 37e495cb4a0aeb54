// One value committed as the entry window commits it, with its journal row written first
// (and taken back with it on failure), against the same commit without a journal, in the
// same run: a kind of 40 fields with 2,000 protocols, and a journal of 20,000 rows.
#include "BenchUtil.h"
#include "binding/Journal.h"
#include "binding/SaveItem.h"
#include "description/NvDescriptor.h"
#include "store/TFolderDB.h"

#include <QCoreApplication>
#include <QTemporaryDir>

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
    std::vector<double> ours, ref;
    for (int round = 0; round < 15; ++round) {
        ours.push_back(WallNanos([&] {
                           for (int c = 0; c < 20; ++c) ok = SaveItem(journalled, item, value(), kAuthor).Ok() && ok;
                       }) / 20);
        ref.push_back(WallNanos([&] {
                          for (int c = 0; c < 20; ++c) ok = SaveItem(plain, item, value()).Ok() && ok;
                      }) / 20);
    }
    if (!ok) {
        std::fprintf(stderr, "a value was not written\n");
        return 1;
    }
    PrintRatio("value commit with its journal row vs without", Median(ours), Median(ref), 1.5);
    return 0;
}
