// A data root copied to a PostgreSQL server and back. Runs against the throwaway server
// ./test.sh starts (VELMORA_TEST_PG); each test works in a database of its own.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "CliRunner.h"
#include "../ServerDatabase.h"
#include "catalog/DataRoot.h"
#include "catalog/Install.h"
#include "catalog/Kinds.h"
#include "catalog/NewProtocol.h"
#include "catalog/RootMigration.h"
#include "catalog/ServerKinds.h"
#include "catalog/DataArchive.h"
#include "catalog/ServerPackages.h"
#include "proc/RandomHexName.h"
#include "store/MainTable.h"
#include "store/TFolderDB.h"
#include "store/dbf/DbfTable.h"
#include "store/ServerSession.h"
#include "store/pg/PgConnection.h"
#include "store/pg/ServerAddress.h"
#include "store/sql/EngineError.h"

namespace {

using dbf::DbfValue;

// Every field type a kind's tables can hold, with values that a careless copy would change:
// quotes, tabs and line ends, a text that reads as COPY's NULL, the extremes of each number,
// blanks, a deleted record and a long memo.
const std::vector<dbf::FieldSpec> kAllTypes = {
    {QStringLiteral("NAME"), 'C', 20, 0},  {QStringLiteral("dose"), 'N', 8, 2},   {QStringLiteral("ratio"), 'F', 10, 3},
    {QStringLiteral("count"), 'I', 4, 0},  {QStringLiteral("mass"), 'B', 8, 4},   {QStringLiteral("price"), 'Y', 8, 4},
    {QStringLiteral("seen"), 'D', 8, 0},   {QStringLiteral("ok"), 'L', 1, 0},     {QStringLiteral("note"), 'M', 4, 0},
    {QStringLiteral("stamp"), 'T', 8, 0},
};

std::vector<std::vector<DbfValue>> AllTypesRows() {
    const auto text = [](const QString& s) { return DbfValue::fromText(s.toUtf8()); };
    return {
        {text(QStringLiteral("O'Brien\tИванова")), DbfValue::fromReal(36.6), DbfValue::fromReal(-0.125),
         DbfValue::fromInteger(std::numeric_limits<int32_t>::min()), DbfValue::fromReal(0.1 + 0.2),
         DbfValue::fromReal(12.3456), text(QStringLiteral("2024-02-29")), DbfValue::fromInteger(1),
         text(QStringLiteral("строка 1\nстрока 2\r\n\\N и \\ в конце \\")), text(QStringLiteral("2024-05-01 10:20:30"))},
        {DbfValue::null(), DbfValue::null(), DbfValue::null(), DbfValue::fromInteger(0), DbfValue::fromReal(0),
         DbfValue::fromReal(0), DbfValue::null(), DbfValue::null(), DbfValue::null(), DbfValue::null()},
        {text(QStringLiteral("12345678901234567890")), DbfValue::fromReal(99999.99), DbfValue::fromReal(1e5),
         DbfValue::fromInteger(std::numeric_limits<int32_t>::max()), DbfValue::fromReal(-1.7976931348623157e308),
         DbfValue::fromReal(-922337203685.4321), text(QStringLiteral("1901-01-01")), DbfValue::fromInteger(0),
         text(QString(70000, QChar(u'ж'))), text(QStringLiteral("1999-12-31 23:59:59"))},
    };
}

void WriteAllTypesTable(const QString& path) {
    dbf::DbfTable::create(path, kAllTypes);
    auto table = dbf::DbfTable::open(path, dbf::DbfTable::Access::ReadWrite);
    table->lock(dbf::DbfTable::Lock::Exclusive);
    table->beginChange();
    for (const std::vector<DbfValue>& row : AllTypesRows()) {
        QByteArray record = table->blankRecord();
        for (size_t f = 0; f < row.size(); ++f) table->setValue(record, int(f), row[f]);
        table->append(record);
    }
    table->markDeleted(2);
    table->flush(true);
    table->unlock();
}

// A table as the copy must keep it: its fields, and each record's mark and values.
struct TableContents {
    std::vector<std::tuple<QByteArray, char, int, int>> fields;
    std::vector<std::pair<bool, std::vector<DbfValue>>> records;
};

TableContents Contents(const QString& path) {
    TableContents contents;
    auto table = dbf::DbfTable::open(path, dbf::DbfTable::Access::ReadOnly);
    for (const dbf::DbfField& f : table->fields()) contents.fields.emplace_back(f.rawName, f.type, f.length, f.decimals);
    for (uint32_t r = 0; r < table->recordCount(); ++r) {
        const QByteArray record(table->record(r), table->recordLength());
        std::vector<DbfValue> values;
        for (int f = 0; f < int(table->fields().size()); ++f) values.push_back(table->value(record.constData(), f));
        contents.records.emplace_back(dbf::DbfTable::isDeleted(record.constData()), values);
    }
    return contents;
}

bool SameValue(const DbfValue& a, const DbfValue& b) {
    return a.kind == b.kind && a.integer == b.integer && (a.real == b.real) && a.bytes == b.bytes;
}

// Two DBF tables with the same fields and, record by record, the same marks and values.
void ExpectSameTable(const QString& path, const QString& copy) {
    SCOPED_TRACE(path.toStdString());
    ASSERT_TRUE(QFile::exists(copy));
    const TableContents a = Contents(path), b = Contents(copy);
    EXPECT_EQ(a.fields, b.fields);
    ASSERT_EQ(a.records.size(), b.records.size());
    for (size_t r = 0; r < a.records.size(); ++r) {
        EXPECT_EQ(a.records[r].first, b.records[r].first) << "record " << r;
        for (size_t f = 0; f < a.records[r].second.size(); ++f)
            EXPECT_TRUE(SameValue(a.records[r].second[f], b.records[r].second[f])) << "record " << r << " field " << f;
    }
}

// Every table of every kind folder of `from` is in `to` with the same fields and values.
void ExpectSameTables(const QString& from, const QString& to) {
    int tables = 0;
    for (const QFileInfo& kind : QDir(CatalogueFolder(from)).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QFileInfo& file : QDir(kind.filePath()).entryInfoList({QStringLiteral("*.dbf")}, QDir::Files)) {
            ExpectSameTable(file.filePath(),
                            CatalogueFolder(to) + u'/' + kind.fileName() + u'/' + file.fileName().toLower());
            ++tables;
        }
    }
    EXPECT_GT(tables, 10);
}

class RootMigration : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.Available()) GTEST_SKIP() << "VELMORA_TEST_PG names no test server (./test.sh starts one)";
        EnsureCatalogue(source);
        for (const char* package : {"general-exam.prt", "abdominal-ultrasound.prt"}) {
            const InstallOutcome installed =
                InstallPackage(source, QStringLiteral(VELMORA_SOURCE_DIR "/packages/") + QLatin1String(package));
            ASSERT_TRUE(installed.ok()) << installed.message.toStdString();
            folders << installed.folderName;
        }
        const QString first = KindFolderPath(source, QStringLiteral("db/") + folders[0]);
        bool created = false;
        CreateMainTable(first, created);
        TFolderDB db(first);
        for (int code = 1; code <= 30; ++code)  // their journal rows too, with memo values
            CreateProtocol(db, code, QStringLiteral("Пациентка '%1'").arg(code), {QStringLiteral("anna"), QStringLiteral("ws-3")});
        db.Execute(QStringLiteral("delete from main where code=7"));  // restorable on the other side too
        ReleaseFolderSession(first);
        WriteAllTypesTable(first + QStringLiteral("/alltypes.dbf"));
    }

    std::optional<QString> Migrate(const QString& from, const QString& to) {
        said.clear();
        return MigrateDataRoot(from, to, [this](const QString& line) { said << line; });
    }

    ServerDatabase server;
    QTemporaryDir dir;
    QString source = dir.filePath(QStringLiteral("source")) + u'/';
    QString back = dir.filePath(QStringLiteral("back")) + u'/';
    QStringList folders, said;
};

TEST_F(RootMigration, AFolderGoesToTheServerAndBackWithEveryValue) {
    ASSERT_EQ(Migrate(source, server.Address()), std::nullopt);
    ASSERT_EQ(said.size(), 2);
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("«Общий осмотр» (") + folders[0])) << said[0].toStdString();
    EXPECT_TRUE(said[0].endsWith(QStringLiteral("перенесены и сверены"))) << said[0].toStdString();

    // On the server: a schema per kind, the catalogue a table, char(n) as varchar(n).
    PgConnection pg(server.Address());
    EXPECT_EQ(pg.Query(QStringLiteral("select count(*) from public.protocols")).front().front(), QStringLiteral("2"));
    EXPECT_EQ(pg.Query(QStringLiteral("select data_type, character_maximum_length from information_schema.columns "
                                      "where table_schema=$1 and table_name='main' and column_name='fio'"),
                       {folders[0]})
                  .front(),
              (PgRow{QStringLiteral("character varying"), QStringLiteral("100")}));
    EXPECT_EQ(pg.Query(QStringLiteral("select fio from %1.main where code=30 and not _deleted").arg(PgConnection::Name(folders[0])))
                  .front()
                  .front(),
              QStringLiteral("Пациентка '30'"));

    ASSERT_EQ(Migrate(server.Address(), back), std::nullopt);
    ExpectSameTables(source, back);
    const KindList kinds = LoadKinds(back);
    EXPECT_EQ(kinds.names, (QStringList{QStringLiteral("Общий осмотр"), QStringLiteral("УЗИ органов брюшной полости")}))
        << kinds.names.join(u',').toStdString();
    EXPECT_EQ(kinds.folders, (QStringList{QStringLiteral("db/") + folders[0], QStringLiteral("db/") + folders[1]}));
}

// A kind that cannot be read stops the copy: the kinds before it are there with their rows,
// nothing of it is, and once it reads again the copy goes on where it stopped.
TEST_F(RootMigration, ACopyThatStoppedGoesOnWhereItStopped) {
    const QString broken = KindFolderPath(source, QStringLiteral("db/") + folders[1]) + QStringLiteral("/structure.dbf");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    file.resize(0);
    file.write("not a table");
    file.close();

    const std::optional<QString> failure = Migrate(source, server.Address());
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QStringLiteral("structure.dbf"))) << failure->toStdString();
    EXPECT_EQ(said.size(), 1);
    PgConnection pg(server.Address());
    const auto schemas = [&] {
        return pg.Query(QStringLiteral("select count(*) from information_schema.schemata where schema_name in ($1, $2)"),
                        {folders[0], folders[1]})
            .front()
            .front();
    };
    EXPECT_EQ(schemas(), QStringLiteral("1"));
    EXPECT_EQ(pg.Query(QStringLiteral("select procatalog from public.protocols")), (std::vector<PgRow>{PgRow{folders[0]}}));

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    ASSERT_EQ(Migrate(source, server.Address()), std::nullopt);
    ASSERT_EQ(said.size(), 2);
    EXPECT_TRUE(said[0].endsWith(QStringLiteral("уже были перенесены, совпадают"))) << said[0].toStdString();
    EXPECT_TRUE(said[1].endsWith(QStringLiteral("перенесены и сверены"))) << said[1].toStdString();
    EXPECT_EQ(schemas(), QStringLiteral("2"));
}

TEST_F(RootMigration, WhatCannotBeCopiedIsRefusedWithItsReason) {
    const QString empty = dir.filePath(QStringLiteral("empty")) + u'/';
    QDir().mkpath(empty);
    const QString unreachable = QStringLiteral("postgresql://velmora:s3cret@127.0.0.1:1/nowhere");
    struct Case {
        QString from, to;
        const char* message;  // what the message starts with
    };
    const Case cases[] = {
        {source, back, "Переносятся данные из папки на сервер PostgreSQL или с сервера в папку"},
        {server.Address(), server.Address(), "Переносятся данные из папки на сервер PostgreSQL или с сервера в папку"},
        {empty, server.Address(), "В папке"},
        {server.Address(), back, "На сервере нет каталога видов протоколов"},
        {source, unreachable, "Нет связи с сервером PostgreSQL postgresql://velmora:***@127.0.0.1:1/nowhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.toStdString() + " -> " + c.to.toStdString());
        const std::optional<QString> failure = Migrate(c.from, c.to);
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->startsWith(QString::fromUtf8(c.message))) << failure->toStdString();
        EXPECT_FALSE(failure->contains(QStringLiteral("s3cret")));
    }
    EXPECT_FALSE(QFile::exists(back + QStringLiteral("db/protocols.dbf")));

    // A server that lists a kind the folder does not have is not a copy of it.
    ASSERT_EQ(Migrate(source, server.Address()), std::nullopt);
    const QString other = dir.filePath(QStringLiteral("other")) + u'/';
    EnsureCatalogue(other);
    ASSERT_TRUE(InstallPackage(other, QStringLiteral(VELMORA_SOURCE_DIR "/packages/general-exam.prt")).ok());
    const std::optional<QString> failure = Migrate(other, server.Address());
    ASSERT_TRUE(failure.has_value());
    // (Its "Общий осмотр" has a folder of its own, so the server's is another kind.)
    EXPECT_TRUE(failure->startsWith(QStringLiteral("На сервере уже есть вид «Общий осмотр», которого нет в источнике")))
        << failure->toStdString();
}

// The command as scripts call it, and the server root it made at work.
TEST_F(RootMigration, TheCommandLineCopiesAndSaysWhatItDid) {
    CliRun r = RunCli({QStringLiteral("migrate"), source, server.Address()});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("Перенесено видов протоколов: 2\n"))) << r.out.toStdString();
    r = RunCli({QStringLiteral("migrate"), server.Address()});
    EXPECT_EQ(r.code, 2);
    r = RunCli({QStringLiteral("migrate"), source, back});
    EXPECT_EQ(r.code, 1);
    r = RunCli({QStringLiteral("--data-root"), server.Address(), QStringLiteral("kinds")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(u'\n'), 2);
    r = RunCli({QStringLiteral("--data-root"), server.Address(), QStringLiteral("find"), QStringLiteral("Общий осмотр"),
                QStringLiteral("--number"), QStringLiteral("30")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("30\tПациентка '30'\n"));
    r = RunCli({QStringLiteral("--data-root"), server.Address(), QStringLiteral("find"), QStringLiteral("Общий осмотр"),
                QStringLiteral("--name"), QStringLiteral("ПАЦИЕНТКА"), QStringLiteral("--fragment")});
    EXPECT_EQ(r.out.count(u'\n'), 29) << r.out.toStdString();  // all but the deleted one
}

// A package installs on a server as in a folder, and a server kind's data archive is the
// archive a folder kind gives: installed into a folder, it makes the same tables.
TEST_F(RootMigration, PackagesAndArchivesWorkOnAServerRoot) {
    const QString package = QStringLiteral(VELMORA_SOURCE_DIR "/packages/general-exam.prt");
    InstallOutcome outcome = InstallPackageOnServer(server.Address(), package);
    ASSERT_TRUE(outcome.ok()) << outcome.message.toStdString();
    outcome = InstallPackageOnServer(server.Address(), package);
    EXPECT_EQ(outcome.result, InstallResult::AlreadyInstalled);
    const QString broken = dir.filePath(QStringLiteral("broken.prt"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("PK\x03\x04 not really a zip");
    file.close();
    EXPECT_EQ(InstallPackageOnServer(server.Address(), broken).result, InstallResult::NotAPackage);
    PgConnection pg(server.Address());
    EXPECT_EQ(LoadServerKinds(pg).names, QStringList{QStringLiteral("Общий осмотр")});

    const QString archive = dir.filePath(QStringLiteral("general.zip"));
    const KindList kinds = LoadKinds(server.Address());  // a server root reads as a folder root does
    ASSERT_EQ(kinds.size(), 1);
    const ArchiveOutcome archived =
        WriteDataArchive(KindFolderPath(server.Address(), kinds.folders[0]), kinds.kinds[0], archive);
    ASSERT_TRUE(archived.ok) << archived.error.toStdString();

    const QString fresh = dir.filePath(QStringLiteral("fresh")) + u'/';
    const QString restored = dir.filePath(QStringLiteral("restored")) + u'/';
    EnsureCatalogue(fresh);
    EnsureCatalogue(restored);
    const InstallOutcome installed = InstallPackage(fresh, package);
    const InstallOutcome fromArchive = InstallPackage(restored, archive);
    ASSERT_TRUE(fromArchive.ok()) << fromArchive.message.toStdString() << fromArchive.detail.toStdString();
    const QDir tables(KindFolderPath(fresh, QStringLiteral("db/") + installed.folderName));
    int compared = 0;
    for (const QFileInfo& table : tables.entryInfoList({QStringLiteral("*.dbf")}, QDir::Files)) {
        ExpectSameTable(table.filePath(), KindFolderPath(restored, QStringLiteral("db/") + fromArchive.folderName) + u'/' +
                                              table.fileName().toLower());
        ++compared;
    }
    EXPECT_EQ(compared, archived.files);
}

TEST(ServerAddress, APasswordIsNeverShown) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://anna@db.local:5432/clinic", "postgresql://anna@db.local:5432/clinic"},
        {"postgresql://anna:secret@db.local/clinic", "postgresql://anna:***@db.local/clinic"},
        {"postgres://anna:p%40ss@db.local/clinic", "postgres://anna:***@db.local/clinic"},
        {"postgresql://db.local/clinic?user=anna&password=secret&sslmode=require",
         "postgresql://db.local/clinic?user=anna&password=***&sslmode=require"},
    };
    for (const auto& [address, shown] : cases) {
        EXPECT_TRUE(IsServerAddress(QString::fromUtf8(address)));
        EXPECT_EQ(ShownAddress(QString::fromUtf8(address)), QString::fromUtf8(shown));
    }
    EXPECT_FALSE(IsServerAddress(QStringLiteral("/srv/velmora/")));
    EXPECT_EQ(ResolveDataRoot(QStringLiteral("postgresql://anna@db/clinic"), {}), QStringLiteral("postgresql://anna@db/clinic"));
}


// A connection that the server drops in the middle of a transaction: the next statement says
// so plainly, and nothing of the transaction stays.
TEST(ServerConnection, ALostConnectionIsToldAndTakesItsTransactionAlong) {
    ServerDatabase server;
    if (!server.Available()) GTEST_SKIP() << "VELMORA_TEST_PG names no test server (./test.sh starts one)";
    PgConnection worker(server.Address());
    const QString pid = worker.Query(QStringLiteral("select pg_backend_pid()")).front().front().value_or(QString());
    {
        PgTransaction transaction(worker);
        worker.Execute(QStringLiteral("create table halfway (code integer)"));
        PgConnection(server.Address()).Execute(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
        try {
            worker.Execute(QStringLiteral("insert into halfway values (1)"));
            ADD_FAILURE() << "a statement on a dropped connection went through";
        } catch (const EngineError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Связь с сервером PostgreSQL"))) << e.message().toStdString();
        }
    }  // the transaction's rollback finds no connection either, and says nothing
    EXPECT_EQ(PgConnection(server.Address()).Query(QStringLiteral("select to_regclass('halfway')")).front().front(),
              std::nullopt);
    // The server answers again: the next statement makes the connection anew.
    EXPECT_EQ(worker.Query(QStringLiteral("select 1")).front().front(), QStringLiteral("1"));
}

// The same in a session's batch, as a value commit with its journal row is: the statements
// after the loss fail too, even once the connection is made anew, rather than run on their
// own outside the batch; after the batch, the session works again.
TEST(ServerConnection, ABatchThatLostItsConnectionWritesNothing) {
    ServerDatabase server;
    if (!server.Available()) GTEST_SKIP() << "VELMORA_TEST_PG names no test server (./test.sh starts one)";
    ServerSession session(server.Address(), QStringLiteral("kind"));
    PgConnection(server.Address()).Execute(QStringLiteral("create schema kind"));
    session.Execute(QStringLiteral("create table journal (number integer, act char(8))"));
    session.Execute(QStringLiteral("create table main (code integer, fio char(100))"));
    session.Execute(QStringLiteral("insert into main (code, fio) values (1, 'Иванова')"));
    const QString pid = session.Query(QStringLiteral("select pg_backend_pid()")).rows.front().front().toString();

    session.BeginBatch();
    session.Execute(QStringLiteral("insert into journal values (1, 'value')"));
    PgConnection(server.Address()).Execute(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
    EXPECT_THROW(session.Execute(QStringLiteral("update main set fio='Петрова' where code=1")), EngineError);
    EXPECT_THROW(session.Execute(QStringLiteral("update main set fio='Петрова' where code=1")), EngineError);
    EXPECT_THROW(session.EndBatch(), EngineError);
    session.RollbackBatch();

    EXPECT_EQ(session.Query(QStringLiteral("select fio from main")).rows.front().front(), QStringLiteral("Иванова"));
    EXPECT_EQ(session.Query(QStringLiteral("select count(*) from journal")).rows.front().front(), qlonglong(0));
}

}  // namespace
