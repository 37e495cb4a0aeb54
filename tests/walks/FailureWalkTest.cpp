// Every write path of the program, walked with a failure at each of its file calls in turn
// (EIO at any call; a full disk at any write). See FailureWalk.h.
#include "../ScopedDefaultLocale.h"
#include "FailureWalk.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <iostream>

#include "CatalogTestFiles.h"
#include "catalog/DataArchive.h"
#include "catalog/DataRoot.h"
#include "catalog/Install.h"
#include "catalog/Kinds.h"
#include "store/MainTable.h"
#include "catalog/NewProtocol.h"
#include "catalog/DeleteProtocol.h"
#include "catalog/DeletedProtocols.h"
#include "binding/Journal.h"
#include "store/TFolderDB.h"
#include "binding/SaveItem.h"
#include "description/NvDescriptor.h"

namespace {

using walk::Files;
using walk::Mode;
using walk::WalkReport;
using walk::WritePath;

const QString kLongNote = QString(700, u'ж');

void Exec(const QString& folder, const QString& sql) { TFolderDB(folder).Execute(sql); }

// A table of patients with numbers, texts and memos.
void PatientsTable(const QString& folder) {
    Exec(folder, "create table t (code integer, fio char(40), temp double, note memo)");
    Exec(folder, "insert into t (code, fio, temp, note) values (1, 'Иванова', 36.6, 'первая запись')");
    Exec(folder, QStringLiteral("insert into t (code, fio, temp, note) values (2, 'Петров', 37.2, '%1')").arg(kLongNote));
    Exec(folder, "insert into t (code, fio) values (3, 'Сидоров')");
}

WritePath Statement(const QString& name, const QString& sql) {
    return {name, PatientsTable, [sql](const QString& root) {
                Exec(root, sql);
                return true;
            }, {}};
}

// Done once t.dbf is gone: its memo file, which no table refers to any more, may stay when
// its removal fails.
WritePath DropTable() {
    WritePath path = Statement(QStringLiteral("drop-table"), "drop table t");
    path.wholly = [](const QString&, const Files& files, const Files& done) {
        Files rest = files;
        rest.remove(QStringLiteral("t.fpt"));
        return rest == done;
    };
    return path;
}

// A kind folder as installations leave it: its catalogue, a reference table and main.dbf
// with two protocols.
void KindFolder(const QString& folder) {
    Exec(folder, "create table dbdescription (Fieldname char(10), Fieldtype char(10), Descript char(100), "
                 "FieldMin double, FieldMax double, FieldFile char(20))");
    Exec(folder, "insert into dbdescription values ('temp', 'double', 'Температура', 34, 43, '')");
    Exec(folder, "insert into dbdescription values ('sex', 'enum', 'Пол', 0, 0, 'sex')");
    Exec(folder, "insert into dbdescription values ('note', 'string', 'Жалобы', 0, 0, '')");
    Exec(folder, "create table sex (code integer, name char(20))");
    Exec(folder, "insert into sex values (1, 'мужской')");
    Exec(folder, "insert into sex values (2, 'женский')");
    bool created = false;
    CreateMainTable(folder, created);
    Exec(folder, "insert into main (code, fio, temp, sex, note) values (1, 'Иванова Мария', 36.6, 2, 'нет')");
    Exec(folder, "insert into main (code, fio, temp, sex, note) values (2, 'Петров Пётр', 99999999, 0, '')");
}

QString Root(const QString& folder) { return folder + QStringLiteral("/root/"); }

void DataRoot(const QString& folder) { EnsureCatalogue(Root(folder)); }

FolderNameSource FixedName() {
    return [] { return QStringLiteral("0000000A"); };
}

// Done when the kind's folder and row are there; the marker of a kind whose row was written
// may be left behind (by a failure to remove it) for the next start to take away.
WritePath Installation(const QString& name, const QByteArray& package) {
    return {name,
            [package](const QString& folder) {
                DataRoot(folder);
                testfiles::WriteFile(folder + QStringLiteral("/package.prt"), package);
            },
            [](const QString& folder) {
                return InstallPackage(Root(folder), folder + QStringLiteral("/package.prt"), FixedName()).ok();
            },
            [](const QString&, const Files& files, const Files& done) {
                Files rest = files;
                rest.remove(QStringLiteral("root/db/0000000A/") + kInstallMarker);
                return rest == done;
            }};
}

// A zip package of real tables, one of them in a sub-folder.
QByteArray ZipKindPackage() {
    QTemporaryDir kind;
    KindFolder(kind.path());
    ReleaseFolderSession(kind.path());
    auto file = [&](const char* name) { return testfiles::ReadFile(kind.filePath(QString::fromLatin1(name))); };
    return testfiles::ZipPackage("#name=Осмотр\n#signature=3\n", {{"dbdescription.dbf", file("dbdescription.dbf")},
                                                                   {"refs/", {}},
                                                                   {"refs/sex.dbf", file("sex.dbf")},
                                                                   {"main.dbf", file("main.dbf")}});
}

QByteArray ScriptKindPackage() {
    return testfiles::Gzip(testfiles::Cp1251(
        "#name=УЗИ\n#signature=7\n"
        "create table dbdescription (Fieldname char(10), Fieldtype char(10), Descript char(100), "
        "FieldMin double, FieldMax double, FieldFile char(20))\n"
        "insert into dbdescription values ('liver', 'numeric', 'Печень, мм', 50, 250, '')\n"
        "insert into dbdescription values ('echo', 'enum', 'Эхогенность', 0, 0, 'echo')\n"
        "create table echo (code integer, name char(40))\n"
        "insert into echo values (1, 'обычная')\n"
        "insert into echo values (2, 'повышенная')\n"));
}

// The archive is new or the old one, never half of either; done when it holds the manifest
// and every file of the kind folder as it is.
WritePath Archive() {
    const protocolDescription kind{QStringLiteral("Осмотр"), 3};
    return {QStringLiteral("archive"),
            [](const QString& folder) {
                QDir().mkpath(folder + QStringLiteral("/kind"));
                KindFolder(folder + QStringLiteral("/kind"));
                testfiles::WriteFile(folder + QStringLiteral("/out.zip"), "an old archive");
            },
            [kind](const QString& folder) {
                return WriteDataArchive(folder + QStringLiteral("/kind"), kind, folder + QStringLiteral("/out.zip")).ok;
            },
            [](const QString& folder, const Files& files, const Files& done) {
                Files rest = files, doneRest = done;
                rest.remove(QStringLiteral("out.zip"));
                doneRest.remove(QStringLiteral("out.zip"));
                if (rest != doneRest) return false;
                int error = 0;
                zip_t* archive = zip_open((folder + QStringLiteral("/out.zip")).toUtf8().constData(),
                                          ZIP_RDONLY | ZIP_CHECKCONS, &error);
                if (!archive) return false;
                bool whole = zip_name_locate(archive, "protocol.desc", 0) == 0;
                for (auto it = rest.cbegin(); it != rest.cend(); ++it) {
                    if (!it.key().startsWith(QStringLiteral("kind/")) || it.key().endsWith(u'/') ||
                        it.key().startsWith(QStringLiteral("kind/.")))
                        continue;
                    const QByteArray name = it.key().mid(5).toUtf8();
                    zip_stat_t stat;
                    whole = whole && zip_stat(archive, name.constData(), 0, &stat) == 0 &&
                            stat.size == zip_uint64_t(it.value().size());
                }
                zip_discard(archive);
                return whole;
            }};
}

const JournalAuthor kAuthor{QStringLiteral("anna"), QStringLiteral("ws-3")};

// The kind folder after some work: its journal holds rows, and protocol 2 was deleted.
void KindFolderWithJournal(const QString& folder) {
    KindFolder(folder);
    TFolderDB db(folder);
    CreateProtocol(db, 3, QStringLiteral("Сидорова Анна"), kAuthor);
    ::DeleteProtocol(db, 2, kAuthor);
    ReleaseFolderSession(folder);
}

// Each change to protocols, on a kind without a journal yet (the journal is made for it, and
// goes again when the change fails) and on one with a journal.
using KindPreparation = void (*)(const QString&);
const std::pair<const char*, KindPreparation> kKinds[] = {{"", KindFolder}, {"-journalled", KindFolderWithJournal}};

std::vector<WritePath> NewProtocol() {
    std::vector<WritePath> paths;
    for (const auto& [suffix, prepare] : kKinds)
        paths.push_back({QStringLiteral("new-protocol") + QLatin1String(suffix), prepare, [](const QString& folder) {
                             TFolderDB db(folder);
                             return CreateProtocol(db, 4, QStringLiteral("Новая Пациентка"), kAuthor) == 4;
                         }, {}});
    return paths;
}

std::vector<WritePath> DeleteProtocol() {
    std::vector<WritePath> paths;
    for (const auto& [suffix, prepare] : kKinds)
        paths.push_back({QStringLiteral("delete") + QLatin1String(suffix), prepare, [](const QString& folder) {
                             TFolderDB db(folder);
                             return ::DeleteProtocol(db, 1, kAuthor);
                         }, {}});
    return paths;
}

// Protocol 2 back, under its own number and, once 2 is taken again, under the next free one.
std::vector<WritePath> RestoreProtocol() {
    return {{QStringLiteral("restore"), KindFolderWithJournal, [](const QString& folder) {
                 TFolderDB db(folder);
                 return ::RestoreProtocol(db, kAuthor, 2).number == 2;
             }, {}},
            {QStringLiteral("restore-renumbered"),
             [](const QString& folder) {
                 KindFolderWithJournal(folder);
                 TFolderDB db(folder);
                 CreateProtocol(db, 2, QStringLiteral("Новикова Ирина"), kAuthor);
                 ReleaseFolderSession(folder);
             },
             [](const QString& folder) {
                 TFolderDB db(folder);
                 return ::RestoreProtocol(db, kAuthor, 2).number == 4;
             }, {}}};
}

// The binding layer's save of a value the editor committed, as the entry window does it.
std::vector<WritePath> ValueCommit() {
    std::vector<WritePath> paths;
    for (const auto& [suffix, prepare] : kKinds)
        paths.push_back({QStringLiteral("value-commit") + QLatin1String(suffix), prepare, [](const QString& folder) {
                TNvDescriptor tree;
                TNvDescriptorItem& item = tree.AddItem(QStringLiteral("note"));
                item.SetAttr(QStringLiteral("db"), QStringLiteral("main"));
                item.SetAttr(QStringLiteral("type"), QStringLiteral("char"));
                item.SetAttr(QStringLiteral("field"), QStringLiteral("note"));
                item.SetAttr(QStringLiteral("value"), QStringLiteral("Мар'яна: жалоб нет"));
                item.SetAttr(QStringLiteral("define"), QStringLiteral("1"));
                TFolderDB db(folder);
                return SaveItem(db, item, 1, kAuthor).Ok();
            }, {}});
    return paths;
}

std::vector<WritePath> AllPaths() {
    std::vector<WritePath> paths = {
        Statement(QStringLiteral("insert"), "insert into t (code, fio, temp) values (4, 'Новый', 36.9)"),
        Statement(QStringLiteral("update-text"), "update t set fio='Петрова' where code=2"),
        Statement(QStringLiteral("update-number"), "update t set temp=38.1 where code=1"),
        Statement(QStringLiteral("memo-insert"),
                  QStringLiteral("insert into t (code, note) values (5, '%1')").arg(QString(300, u'ё'))),
        Statement(QStringLiteral("memo-update"),
                  QStringLiteral("update t set note='%1' where code=1").arg(QString(900, u'щ'))),
        Statement(QStringLiteral("create-table"), "create table n (code integer, note memo)"),
        DropTable(),
        Installation(QStringLiteral("zip-install"), ZipKindPackage()),
        Installation(QStringLiteral("script-install"), ScriptKindPackage()),
        Archive(),
    };
    for (auto more : {NewProtocol, DeleteProtocol, RestoreProtocol, ValueCommit})
        for (WritePath& path : more()) paths.push_back(std::move(path));
    return paths;
}

TEST(FailureWalk, EveryWritePathSurvivesAFailureAtEachOfItsFileCalls) {
    // Every run stamps its journal row alike, so that their files compare byte for byte.
    SetJournalClock([] { return QDateTime(QDate(2024, 5, 1), QTime(10, 0)); });
    const ScopedDefaultLocale russian(QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir work;
    std::vector<WalkReport> reports;
    for (const WritePath& path : AllPaths())
        for (Mode mode : {Mode::EveryCall, Mode::FullDisk}) reports.push_back(walk::Walk(path, mode, work.path()));
    QString note;
    walk::CheckWithOtherReaders(reports, note);
    if (!note.isEmpty()) std::cout << "other readers not checked: " << note.toStdString() << "\n";

    int injected = 0;
    for (const WalkReport& r : reports) {
        injected += r.injected;
        std::cout << (r.mode == Mode::EveryCall ? "eio  " : "full ") << r.path.leftJustified(15).toStdString()
                  << " calls " << r.calls << ", failures injected " << r.injected << ", absorbed " << r.absorbed
                  << (r.absorbed ? " (" + r.absorbedCalls.join(u' ').toStdString() + ")" : std::string()) << "\n";
        if (r.mode == Mode::EveryCall) EXPECT_GT(r.injected, 0) << r.path.toStdString();
        for (const QString& problem : r.problems) ADD_FAILURE() << problem.toStdString();
    }
    std::cout << "failures injected in all: " << injected << "\n";
}

}  // namespace
