/*
 * Keeps a PostgreSQL data root's kind catalogue in the table public.protocols and each kind's
 * tables in a schema named after the kind's folder. It also moves kinds between a server and dbf
 * folders. LoadServerKinds reads the catalogue rows not marked deleted, in record order, into the
 * KindList shape a folder catalogue gives. AddKindToServer copies a folder kind in one
 * transaction, WriteServerKind copies a server kind out to dbf files, and the digest functions
 * read either side table by table for comparison.
 */
#include "catalog/ServerKinds.h"

#include "store/pg/PgConnection.h"
#include "store/sql/EngineError.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const QString kCatalogueSchema = QStringLiteral("public");
const QString kCatalogueTable = QStringLiteral("protocols");

// The catalogue table, made from an empty folder catalogue so that it is a table like the
// kinds' own; on the caller's transaction.
void MakeCatalogue(PgConnection& server) {
    // The scratch folder lives until the end of the function, so it outlasts the copy of its empty
    // catalogue.
    QTemporaryDir scratch;
    if (!scratch.isValid()) throw EngineError(QStringLiteral("Не удалось создать временную папку"));
    EnsureCatalogue(scratch.path());
    CopyTableToServer(server, kCatalogueSchema, kCatalogueTable, scratch.path() + QStringLiteral("/db/protocols.dbf"));
}

}  // namespace

bool ServerHasCatalogue(PgConnection& server) {
    // to_regclass gives null when the table does not exist, so the single row's single column
    // decides.
    return server.Query(QStringLiteral("select to_regclass('public.protocols')")).front().front().has_value();
}

KindList LoadServerKinds(PgConnection& server) {
    KindList list;
    if (!ServerHasCatalogue(server)) return list;
    for (const PgRow& r : server.Query(QStringLiteral("select proname, proidnum, procatalog from public.protocols "
                                                      "where not _deleted order by _recno"))) {
        // A null signature reads as "0", and text that toInt cannot parse also gives 0.
        const protocolDescription kind{r[0].value_or(QString()), r[1].value_or(QStringLiteral("0")).toInt()};
        list.names << kind.name;
        // The "db/" prefix makes server folders compare directly with the entries of a folder
        // catalogue.
        list.folders << QStringLiteral("db/") + r[2].value_or(QString());
        list.kinds << kind;
    }
    return list;
}

bool ServerKindNameTaken(PgConnection& server, const QString& name) {
    return LoadServerKinds(server).IndexOf(name) >= 0;
}

KindDigests AddKindToServer(PgConnection& server, const QString& kindFolder, const protocolDescription& kind,
                            const QString& folderName) {
    PgTransaction transaction(server);
    // Runs on this transaction, so a new catalogue is committed only together with the kind.
    if (!ServerHasCatalogue(server)) MakeCatalogue(server);
    // One adder at a time, so that two cannot both find the name free.
    server.Execute(QStringLiteral("lock table public.protocols in share row exclusive mode"));
    if (ServerKindNameTaken(server, kind.name))
        throw EngineError(QStringLiteral("Вид «%1» уже есть на сервере").arg(kind.name));
    // Created only after the name check under the lock; PostgreSQL refuses to create a schema that
    // already exists.
    server.Execute(QStringLiteral("create schema ") + PgConnection::Name(folderName));
    KindDigests copied;
    for (const auto& [table, path] : KindFolderTables(kindFolder))
        copied[table] = CopyTableToServer(server, folderName, table, path);
    // The catalogue row goes in last, after every table, with the signature passed as text.
    server.Execute(QStringLiteral("insert into public.protocols (proidnum, proname, procatalog) values ($1, $2, $3)"),
                   {QString::number(kind.signature), kind.name, folderName});
    transaction.Commit();
    return copied;
}

KindDigests WriteServerKind(PgConnection& server, const QString& folderName, const QString& targetFolder) {
    KindDigests written;
    PgTransaction reading(server);
    for (const QString& table : ServerTablesOf(server, folderName))
        written[table] = CopyTableFromServer(server, folderName, table, targetFolder + u'/' + table + QStringLiteral(".dbf"));
    reading.Commit();
    return written;
}

KindDigests ServerKindDigests(PgConnection& server, const QString& folderName) {
    KindDigests digests;
    PgTransaction reading(server);
    for (const QString& table : ServerTablesOf(server, folderName))
        digests[table] = DigestOfServerTable(server, folderName, table);
    reading.Commit();
    return digests;
}

KindDigests FolderKindDigests(const QString& kindFolder) {
    KindDigests digests;
    for (const auto& [table, path] : KindFolderTables(kindFolder)) digests[table] = DigestOfDbfTable(path);
    return digests;
}

std::map<QString, QString> KindFolderTables(const QString& kindFolder) {
    std::map<QString, QString> tables;
    // Hidden files are included too, and only names whose suffix is dbf in any letter case are
    // kept.
    for (const QFileInfo& file : QDir(kindFolder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (file.suffix().compare(QStringLiteral("dbf"), Qt::CaseInsensitive) != 0) continue;
        // Keyed by the lower-cased complete base name, so "Data.DBF" and "data.dbf" map to the
        // same table, and the one listed later replaces the other.
        tables[file.completeBaseName().toLower()] = file.filePath();
    }
    return tables;
}
