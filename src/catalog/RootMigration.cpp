#include "catalog/RootMigration.h"

#include "catalog/DataRoot.h"
#include "catalog/Kinds.h"
#include "catalog/StagingFolder.h"
#include "store/ServerTables.h"
#include "store/dbf/DbfError.h"
#include "store/dbf/DbfTable.h"
#include "store/dbf/FolderFiles.h"
#include "store/pg/PgConnection.h"
#include "store/pg/ServerAddress.h"
#include "store/sql/EngineError.h"

#include <QDir>
#include <QFileInfo>

#include <map>

namespace {

const QString kCatalogueSchema = QStringLiteral("public");
const QString kCatalogueTable = QStringLiteral("protocols");

// Tables by name (lower case), as both sides name them.
using Digests = std::map<QString, TableDigest>;

struct KindRow {
    QString name;
    int signature = 0;
    QString folder;  // procatalog: the kind's folder, and its schema on a server
};

std::vector<KindRow> KindRows(const KindList& list) {
    std::vector<KindRow> rows;
    for (qsizetype i = 0; i < list.size(); ++i)
        rows.push_back({list.names[i], list.kinds[i].signature, list.folders[i].section(u'/', 1)});
    return rows;
}

// The catalogue a server root keeps, deleted rows left out; empty when it has none yet.
std::vector<KindRow> ServerKinds(PgConnection& server) {
    std::vector<KindRow> rows;
    if (!server.Query(QStringLiteral("select to_regclass('public.protocols')")).front().front()) return rows;
    for (const PgRow& r : server.Query(QStringLiteral("select proname, proidnum, procatalog from public.protocols "
                                                      "where not _deleted order by _recno")))
        rows.push_back({r[0].value_or(QString()), r[1].value_or(QStringLiteral("0")).toInt(), r[2].value_or(QString())});
    return rows;
}

const KindRow* FindKind(const std::vector<KindRow>& kinds, const QString& folder) {
    for (const KindRow& k : kinds)
        if (k.folder.compare(folder, Qt::CaseInsensitive) == 0) return &k;
    return nullptr;
}

// The tables of a kind folder: each .dbf by its name in lower case.
std::map<QString, QString> FolderTables(const QString& folder) {
    std::map<QString, QString> tables;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (file.suffix().compare(QStringLiteral("dbf"), Qt::CaseInsensitive) != 0) continue;
        tables[file.completeBaseName().toLower()] = file.filePath();
    }
    return tables;
}

QString Mismatch(const QString& kind, const QString& table, const TableDigest& from, const TableDigest& to) {
    return QStringLiteral("Вид «%1», таблица %2: после переноса не совпадает: строк %3 и %4, удалённых %5 и %6, "
                          "контрольные суммы %7 и %8")
        .arg(kind, table)
        .arg(from.rows)
        .arg(to.rows)
        .arg(from.deleted)
        .arg(to.deleted)
        .arg(QString::fromLatin1(from.sha256.left(12)), QString::fromLatin1(to.sha256.left(12)));
}

// Compares what was copied with the target, table by table; the first difference, if any.
std::optional<QString> Compare(const QString& kind, const Digests& copied, const Digests& target) {
    for (const auto& [table, digest] : copied) {
        const auto found = target.find(table);
        if (found == target.end())
            return QStringLiteral("Вид «%1»: после переноса нет таблицы %2").arg(kind, table);
        if (!(found->second == digest)) return Mismatch(kind, table, digest, found->second);
    }
    if (target.size() != copied.size())
        return QStringLiteral("Вид «%1»: после переноса в нём %2 таблиц вместо %3").arg(kind).arg(target.size()).arg(copied.size());
    return std::nullopt;
}

QString Done(const KindRow& kind, const Digests& digests, bool already) {
    qint64 rows = 0;
    for (const auto& [table, digest] : digests) rows += digest.rows;
    return QStringLiteral("«%1» (%2): таблиц %3, записей %4 — %5")
        .arg(kind.name, kind.folder)
        .arg(digests.size())
        .arg(rows)
        .arg(already ? QStringLiteral("уже были перенесены, совпадают") : QStringLiteral("перенесены и сверены"));
}

Digests ServerDigests(PgConnection& server, const QString& schema) {
    Digests digests;
    PgTransaction reading(server);
    for (const QString& table : ServerTablesOf(server, schema)) digests[table] = DigestOfServerTable(server, schema, table);
    reading.Commit();
    return digests;
}

Digests FolderDigests(const QString& folder) {
    Digests digests;
    for (const auto& [table, path] : FolderTables(folder)) digests[table] = DigestOfDbfTable(path);
    return digests;
}

// --- a folder to a server -------------------------------------------------------------------

class ToServer {
public:
    ToServer(const QString& from, const QString& to, const std::function<void(const QString&)>& say)
        : from_(from), server_(to), say_(say) {}

    std::optional<QString> Run() {
        if (dbf::FindFileIgnoringCase(CatalogueFolder(from_), QStringLiteral("protocols.dbf")).isEmpty())
            return QStringLiteral("В папке «%1» нет каталога видов протоколов").arg(QDir::toNativeSeparators(from_));
        const std::vector<KindRow> kinds = KindRows(LoadKinds(from_));
        const std::vector<KindRow> there = ServerKinds(server_);
        for (const KindRow& k : there)
            if (!FindKind(kinds, k.folder))
                return QStringLiteral("На сервере уже есть вид «%1», которого нет в папке данных: перенос "
                                      "делается в пустую базу данных или в ту, куда он уже начинался")
                    .arg(k.name);
        for (const KindRow& kind : kinds) {
            if (std::optional<QString> failure = CopyKind(kind, FindKind(there, kind.folder) != nullptr)) return failure;
            done_ << kind.folder.toLower();
        }
        return CompareCatalogue(kinds);
    }

private:
    std::optional<QString> CopyKind(const KindRow& kind, bool already) {
        const QString folder = KindFolderPath(from_, QStringLiteral("db/") + kind.folder);
        Digests copied;
        if (!already) {
            PgTransaction transaction(server_);
            server_.Execute(QStringLiteral("create schema ") + PgConnection::Name(kind.folder));
            for (const auto& [table, path] : FolderTables(folder))
                copied[table] = CopyTableToServer(server_, kind.folder, table, path);
            WriteCatalogue(kind.folder);
            transaction.Commit();
        } else {
            copied = FolderDigests(folder);
        }
        if (auto failure = Compare(kind.name, copied, ServerDigests(server_, kind.folder))) return failure;
        say_(Done(kind, copied, already));
        return std::nullopt;
    }

    // The catalogue as the source has it, with the rows of the kinds copied so far and this
    // one's, in the same transaction as the kind.
    void WriteCatalogue(const QString& folder) {
        const QString source = dbf::FindFileIgnoringCase(CatalogueFolder(from_), QStringLiteral("protocols.dbf"));
        auto table = dbf::DbfTable::open(source, dbf::DbfTable::Access::ReadOnly);
        const int column = table->fieldIndex(u"procatalog");
        table.reset();
        QStringList listed = done_;
        listed << folder.toLower();
        server_.Execute(QStringLiteral("drop table if exists public.protocols"));
        CopyTableToServer(server_, kCatalogueSchema, kCatalogueTable, source,
                          [&](bool deleted, const std::vector<dbf::DbfValue>& values) {
                              return !deleted && column >= 0 &&
                                     listed.contains(QString::fromUtf8(values[size_t(column)].bytes).toLower());
                          });
    }

    std::optional<QString> CompareCatalogue(const std::vector<KindRow>& kinds) {
        const std::vector<KindRow> there = ServerKinds(server_);
        for (const KindRow& kind : kinds) {
            const KindRow* row = FindKind(there, kind.folder);
            if (!row || row->name != kind.name || row->signature != kind.signature)
                return QStringLiteral("Вид «%1» не записан в каталог видов на сервере").arg(kind.name);
        }
        return std::nullopt;
    }

    QString from_;
    PgConnection server_;
    const std::function<void(const QString&)>& say_;
    QStringList done_;  // the folders of the kinds copied, in lower case
};

// --- a server to a folder -------------------------------------------------------------------

class ToFolder {
public:
    ToFolder(const QString& from, const QString& to, const std::function<void(const QString&)>& say)
        : server_(from), to_(to), say_(say) {}

    std::optional<QString> Run() {
        const std::vector<KindRow> kinds = ServerKinds(server_);
        if (kinds.empty() && !server_.Query(QStringLiteral("select to_regclass('public.protocols')")).front().front())
            return QStringLiteral("На сервере нет каталога видов протоколов");
        EnsureCatalogue(to_);
        const std::vector<KindRow> there = KindRows(LoadKinds(to_));
        for (const KindRow& k : there)
            if (!FindKind(kinds, k.folder))
                return QStringLiteral("В папке данных уже есть вид «%1», которого нет на сервере: перенос "
                                      "делается в пустую папку или в ту, куда он уже начинался")
                    .arg(k.name);
        for (const KindRow& kind : kinds)
            if (std::optional<QString> failure = CopyKind(kind, FindKind(there, kind.folder) != nullptr)) return failure;
        return std::nullopt;
    }

private:
    std::optional<QString> CopyKind(const KindRow& kind, bool already) {
        const QString db = CatalogueFolder(to_);
        Digests copied;
        if (!already) {
            StagingFolder staging(db);
            if (auto error = staging.Claim(to_)) return QStringLiteral("Вид «%1»: %2").arg(kind.name, *error);
            {
                PgTransaction reading(server_);
                for (const QString& table : ServerTablesOf(server_, kind.folder))
                    copied[table] = CopyTableFromServer(server_, kind.folder, table,
                                                        staging.Path() + u'/' + table + QStringLiteral(".dbf"));
                reading.Commit();
            }
            LockedCatalogue catalogue(to_, kCatalogueWaitMs);
            if (auto error = staging.Publish(kind.folder)) return QStringLiteral("Вид «%1»: %2").arg(kind.name, *error);
            catalogue.Append({kind.name, kind.signature}, kind.folder);
            staging.Complete();
        } else {
            copied = ServerDigests(server_, kind.folder);
        }
        const QString folder = KindFolderPath(to_, QStringLiteral("db/") + kind.folder);
        if (auto failure = Compare(kind.name, copied, FolderDigests(folder))) return failure;
        say_(Done(kind, copied, already));
        return std::nullopt;
    }

    PgConnection server_;
    QString to_;
    const std::function<void(const QString&)>& say_;
};

}  // namespace

std::optional<QString> MigrateDataRoot(const QString& from, const QString& to,
                                       const std::function<void(const QString&)>& say) {
    const bool fromServer = IsServerAddress(from), toServer = IsServerAddress(to);
    if (fromServer == toServer)
        return QStringLiteral("Переносятся данные из папки на сервер PostgreSQL или с сервера в папку");
    try {
        if (toServer) return ToServer(from, to, say).Run();
        return ToFolder(from, to, say).Run();
    } catch (const EngineError& e) {
        return e.message();
    } catch (const dbf::DbfError& e) {
        return e.message();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
}
