/*
 * Copies every protocol kind between a folder data root and a PostgreSQL server in either
 * direction, one kind at a time, and checks each copy by comparing per-table digests read from
 * both sides. MigrateDataRoot picks the direction from which root is a server address, and it
 * turns the store layers' exceptions into the returned message. FolderToServer and ServerToFolder
 * first refuse a target that lists a kind the source lacks. They then copy each kind the target
 * does not list yet, compare it, report it through say, and finally compare the two catalogues.
 * Kinds already on the target are only compared, so a repeated run resumes where the last one
 * stopped.
 */
#include "catalog/RootMigration.h"

#include "catalog/DataRoot.h"
#include "catalog/Kinds.h"
#include "catalog/ServerKinds.h"
#include "catalog/StagingFolder.h"
#include "store/dbf/DbfError.h"
#include "store/dbf/FolderFiles.h"
#include "store/pg/PgConnection.h"
#include "store/pg/ServerAddress.h"
#include "store/sql/EngineError.h"

#include <QDir>

namespace {

// Catalogue folders read "db/<name>"; section(u'/', 1) keeps the second '/'-separated field, so
// "db/abc" gives "abc".
QString FolderName(const KindList& kinds, qsizetype i) { return kinds.folders[i].section(u'/', 1); }

// Case-insensitive, so "DB/Abc" on one side matches "db/abc" on the other.
bool Lists(const KindList& kinds, const QString& folder) {
    return kinds.folders.contains(folder, Qt::CaseInsensitive);
}

// Only the first 12 characters of each checksum go into the message.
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
std::optional<QString> Compare(const QString& kind, const KindDigests& copied, const KindDigests& target) {
    // Each copied table must be in the target with an equal digest; the size check after the loop
    // then catches tables the target has in addition.
    for (const auto& [table, digest] : copied) {
        const auto found = target.find(table);
        if (found == target.end()) return QStringLiteral("Вид «%1»: после переноса нет таблицы %2").arg(kind, table);
        if (!(found->second == digest)) return Mismatch(kind, table, digest, found->second);
    }
    if (target.size() != copied.size())
        return QStringLiteral("Вид «%1»: после переноса в нём %2 таблиц вместо %3").arg(kind).arg(target.size()).arg(copied.size());
    return std::nullopt;
}

QString Done(const QString& name, const QString& folder, const KindDigests& digests, bool already) {
    qint64 rows = 0;
    // Sums the rows of all tables for the summary line.
    for (const auto& [table, digest] : digests) rows += digest.rows;
    return QStringLiteral("«%1» (%2): таблиц %3, записей %4 — %5")
        .arg(name, folder)
        .arg(digests.size())
        .arg(rows)
        .arg(already ? QStringLiteral("уже были перенесены, совпадают") : QStringLiteral("перенесены и сверены"));
}

// A target that lists a kind the source does not have is not a copy of the source: the copy
// is refused rather than mixed into it.
std::optional<QString> ForeignKind(const KindList& source, const KindList& target, const QString& where) {
    // Walks the target's kinds, not the source's, so an empty target always passes.
    for (qsizetype i = 0; i < target.size(); ++i)
        if (!Lists(source, target.folders[i]))
            return QStringLiteral("%1 уже есть вид «%2», которого нет в источнике: перенос делается в пустой "
                                  "корень данных или в тот, куда он уже начинался")
                .arg(where, target.names[i]);
    return std::nullopt;
}

// Both catalogues list the same kinds, by the same names and signatures.
std::optional<QString> CompareCatalogues(const KindList& source, const KindList& target) {
    for (qsizetype i = 0; i < source.size(); ++i) {
        // Looked up by exact folder text, unlike Lists; a folder that differs only in letter case
        // counts as missing here.
        const qsizetype at = target.folders.indexOf(source.folders[i]);
        if (at < 0 || target.names[at] != source.names[i] || target.kinds[at].signature != source.kinds[i].signature)
            return QStringLiteral("Вид «%1» не записан в каталог видов протоколов так, как в источнике").arg(source.names[i]);
    }
    return std::nullopt;
}

using Say = std::function<void(const QString&)>;

// The source must have a protocols.dbf catalogue, in any letter case. A kind not yet on the server
// is added in one transaction by AddKindToServer; a kind already there is only digested from the
// folder and compared with the server.
std::optional<QString> FolderToServer(const QString& from, const QString& to, const Say& say) {
    if (dbf::FindFileIgnoringCase(CatalogueFolder(from), QStringLiteral("protocols.dbf")).isEmpty())
        return QStringLiteral("В папке «%1» нет каталога видов протоколов").arg(QDir::toNativeSeparators(from));
    PgConnection server(to);
    const KindList kinds = LoadKinds(from);
    const KindList there = LoadServerKinds(server);
    if (auto foreign = ForeignKind(kinds, there, QStringLiteral("На сервере"))) return foreign;
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        const QString folder = FolderName(kinds, i);
        const QString kindFolder = KindFolderPath(from, kinds.folders[i]);
        const bool already = Lists(there, kinds.folders[i]);
        const KindDigests copied =
            already ? FolderKindDigests(kindFolder) : AddKindToServer(server, kindFolder, kinds.kinds[i], folder);
        if (auto failure = Compare(kinds.names[i], copied, ServerKindDigests(server, folder))) return failure;
        say(Done(kinds.names[i], folder, copied, already));
    }
    // The server catalogue is read again so that the comparison sees the rows this run added.
    return CompareCatalogues(kinds, LoadServerKinds(server));
}

// The kind goes into a staging folder first, and gets its name and its row only when whole.
KindDigests CopyKindToFolder(PgConnection& server, const QString& root, const KindList& kinds, qsizetype i) {
    // Claim, copy into staging, then Publish and append the row under the catalogue lock; Complete
    // is reached only after both, and any failure before it throws out of this scope.
    StagingFolder staging(CatalogueFolder(root));
    // Failures become EngineError, which MigrateDataRoot turns into the returned message.
    if (auto error = staging.Claim(root)) throw EngineError(*error);
    const KindDigests copied = WriteServerKind(server, FolderName(kinds, i), staging.Path());
    // The lock is taken after the slow table copy and held only for the publish and the catalogue
    // row.
    LockedCatalogue catalogue(root, kCatalogueWaitMs);
    if (auto error = staging.Publish(FolderName(kinds, i))) throw EngineError(*error);
    catalogue.Append(kinds.kinds[i], FolderName(kinds, i));
    staging.Complete();
    return copied;
}

std::optional<QString> ServerToFolder(const QString& from, const QString& to, const Say& say) {
    PgConnection server(from);
    // With no catalogue on the server there is nothing to copy, and the target folder is left
    // untouched.
    if (!ServerHasCatalogue(server)) return QStringLiteral("На сервере нет каталога видов протоколов");
    const KindList kinds = LoadServerKinds(server);
    // Runs before LoadKinds, so a new target folder also has a catalogue to read.
    EnsureCatalogue(to);
    const KindList there = LoadKinds(to);
    if (auto foreign = ForeignKind(kinds, there, QStringLiteral("В папке данных"))) return foreign;
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        const bool already = Lists(there, kinds.folders[i]);
        const KindDigests copied =
            already ? ServerKindDigests(server, FolderName(kinds, i)) : CopyKindToFolder(server, to, kinds, i);
        if (auto failure = Compare(kinds.names[i], copied, FolderKindDigests(KindFolderPath(to, kinds.folders[i]))))
            return failure;
        say(Done(kinds.names[i], FolderName(kinds, i), copied, already));
    }
    return CompareCatalogues(kinds, LoadKinds(to));
}

}  // namespace

std::optional<QString> MigrateDataRoot(const QString& from, const QString& to, const Say& say) {
    // Exactly one side must be a server; a copy from folder to folder or from server to server is
    // refused.
    const bool fromServer = IsServerAddress(from), toServer = IsServerAddress(to);
    if (fromServer == toServer)
        return QStringLiteral("Переносятся данные из папки на сервер PostgreSQL или с сервера в папку");
    // Errors from either store layer and any other runtime_error become the returned text. What
    // was copied before the failure stays, and a rerun only compares those kinds.
    try {
        return toServer ? FolderToServer(from, to, say) : ServerToFolder(from, to, say);
    } catch (const EngineError& e) {
        return e.message();
    } catch (const dbf::DbfError& e) {
        return e.message();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
}
