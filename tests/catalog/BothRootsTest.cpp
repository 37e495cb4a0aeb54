// The program's work on a kind done the same way on a folder root and on a server root: the
// same calls give the same protocols, values, journal, deleted protocols and export.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../ServerDatabase.h"
#include "binding/Journal.h"
#include "binding/SaveItem.h"
#include "catalog/DeleteProtocol.h"
#include "catalog/DeletedProtocols.h"
#include "catalog/Export.h"
#include "catalog/Install.h"
#include "catalog/Kinds.h"
#include "catalog/NewProtocol.h"
#include "catalog/RegisterSearch.h"
#include "description/NvDescriptor.h"
#include "store/MainTable.h"
#include "store/TFolderDB.h"

namespace {

// The user and workstation recorded as the author of every journal entry both roots write.
const JournalAuthor kAnna{QStringLiteral("anna"), QStringLiteral("ws-3")};

// What a day's work on a kind leaves, as the user and the files see it.
struct Work {
    // Each field is compared on its own in the test, so a mismatch names what differs.
    QStringList found, journal, deleted, restored;
    QByteArray exported;
    bool operator==(const Work&) const = default;
};

// Saves one defined value through a one-item tree, with the author and the Russian locale, so
// "36,6" is read as a number.
SaveOutcome Save(TFolderDB& db, int number, const char* type, const char* field, const QString& value) {
    TNvDescriptor tree;
    TNvDescriptorItem& item = tree.AddItem(QString::fromUtf8(field));
    item.SetAttr(QStringLiteral("db"), QStringLiteral("main"));
    item.SetAttr(QStringLiteral("type"), QString::fromUtf8(type));
    item.SetAttr(QStringLiteral("field"), QString::fromUtf8(field));
    item.SetAttr(QStringLiteral("define"), QStringLiteral("1"));
    item.SetAttr(QStringLiteral("value"), value);
    return SaveItem(db, item, number, kAnna, QLocale(QLocale::Russian));
}

// The same work on the data root `root`, in the order a user would do it.
Work DoWork(const QString& root, const QString& scratch) {
    // A fixed journal clock gives both roots the same times in the journal. It is cleared at the
    // end so later tests get the real clock.
    Work work;
    SetJournalClock([] { return QDateTime(QDate(2026, 3, 1), QTime(9, 0)); });
    EnsureCatalogue(root);
    const InstallOutcome installed = InstallPackage(root, QStringLiteral(VELMORA_SOURCE_DIR "/packages/general-exam.prt"));
    EXPECT_TRUE(installed.ok()) << installed.message.toStdString();
    const KindList kinds = LoadKinds(root);
    const QString kind = KindFolderPath(root, kinds.folders.value(0));
    bool created = false;
    CreateMainTable(kind, created);
    TFolderDB db(kind);
    // Four protocols are created with the numbers NextProtocolNumber hands out; the search below
    // expects 1 and 3 among them.
    for (const char* name : {"Иванова Анна", "Петрова Мария", "иванова ольга", "Сидорова Ёлка"})
        CreateProtocol(db, NextProtocolNumber(db), QString::fromUtf8(name), kAnna);
    EXPECT_TRUE(Save(db, 1, "double", "temp", QStringLiteral("36,6")).Ok());
    EXPECT_TRUE(Save(db, 1, "double", "temp", QStringLiteral("37")).Ok());
    EXPECT_TRUE(Save(db, 3, "char", "complaint", QStringLiteral("кашель «сухой», O'Brien")).Ok());
    EXPECT_TRUE(Save(db, 3, "int", "state", QStringLiteral("2")).Ok());
    // Protocol 99 has no row, so this save fails and must match between roots.
    EXPECT_EQ(Save(db, 99, "char", "complaint", QStringLiteral("нет такого")).status, SaveOutcome::Status::Failed);
    EXPECT_TRUE(DeleteProtocol(db, 2, kAnna));
    // Number 2 is reused after deleting, so restoring the deleted protocol 2 has to take a new
    // number (5, as the test checks).
    CreateProtocol(db, 2, QStringLiteral("Новикова Дарья"), kAnna);  // the number is given again

    TMyQuerySlot slot;
    // The uppercase search text is expected to match both "Иванова" and "иванова", with 3 listed
    // before 1.
    db.OpenQuery(*SearchStatement({QString(), QStringLiteral("ИВАНОВА"), true}), slot, false);
    for (slot->Query->First(); !slot->Query->Eof(); slot->Query->Next())
        work.found << slot->Query->Fields(0).AsString() + u' ' + slot->Query->Fields(1).AsString();
    for (const DeletedProtocol& p : ListDeletedProtocols(db)) work.deleted << QString::number(p.number) + u' ' + p.name;
    const RestoreOutcome restored = RestoreProtocol(db, kAnna, 2);
    work.restored << QString::number(restored.number) << restored.message;
    // Each journal row is joined with '|' so both roots can be compared as plain strings.
    for (const JournalRow& r : ReadJournal(db))
        work.journal << QStringList{r.time, QString::number(r.number), r.action, r.field, r.oldValue, r.newValue}.join(u'|');

    const QString target = scratch + QStringLiteral("/export.csv");
    // Both roots export into the same scratch file. The bytes are read right after each export, so
    // the second overwrite loses nothing.
    const ExportOutcome exported = ExportProtocols(kind, target, {}, {});
    EXPECT_TRUE(exported.ok()) << exported.message.toStdString();
    QFile file(target);
    if (file.open(QIODevice::ReadOnly)) work.exported = file.readAll();
    SetJournalClock({});
    return work;
}

// Skipped when no test server is configured. Otherwise the same work runs on a folder root and a
// server root, and the two results must agree field by field.
TEST(BothRoots, AFolderAndAServerGiveTheSameWork) {
    ServerDatabase server;
    if (!server.Available()) GTEST_SKIP() << "VELMORA_TEST_PG names no test server (./test.sh starts one)";
    QTemporaryDir dir;
    const Work onFolder = DoWork(dir.filePath(QStringLiteral("root")) + u'/', dir.path());
    const Work onServer = DoWork(server.Address(), dir.path());
    EXPECT_EQ(onFolder.found, onServer.found);
    EXPECT_EQ(onFolder.deleted, onServer.deleted);
    EXPECT_EQ(onFolder.restored, onServer.restored);
    EXPECT_EQ(onFolder.journal, onServer.journal);
    EXPECT_EQ(onFolder.exported, onServer.exported);
    // And the work was done at all.
    EXPECT_EQ(onFolder.found, (QStringList{"3 иванова ольга", "1 Иванова Анна"}));
    EXPECT_EQ(onFolder.restored.value(0), QStringLiteral("5"));
    EXPECT_EQ(onFolder.journal.size(), 11) << onFolder.journal.join(u'\n').toStdString();
}

}  // namespace
