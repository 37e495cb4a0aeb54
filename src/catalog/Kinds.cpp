/*
 * Reads and extends the catalogue of installed kinds: a protocols.dbf table under the data root's
 * db folder, or, for a server address, the server's own list. Reading takes a shared lock. A
 * LockedCatalogue holds the exclusive lock for its whole life; it reads the kinds when it opens
 * and keeps that list in step with each row it appends. EnsureCatalogue creates the catalogue when
 * it is missing, and otherwise clears the folders that interrupted installations left. That
 * cleanup also needs the exclusive lock. DbfError from the table is rethrown as EngineError.
 */
#include "Kinds.h"

#include <QDir>

#include <stdexcept>

#include "DataRoot.h"
#include "store/dbf/DbfError.h"
#include "store/dbf/DbfTable.h"
#include "store/pg/PgConnection.h"
#include "store/pg/ServerAddress.h"
#include "catalog/ServerKinds.h"
#include "store/sql/EngineError.h"
#include "store/dbf/FolderFiles.h"
#include "store/TFolderDB.h"
#include "fs/FileSystem.h"
#include "proc/NativePath.h"
#include "proc/Text.h"

namespace {

const QString kCatalogueFile = QStringLiteral("protocols.dbf");
const QString kStagingPrefix = QStringLiteral("install-");
const QString kStagingSuffix = QStringLiteral(".tmp");

QString CataloguePath(const QString& dataRoot) {
    const QString folder = CatalogueFolder(dataRoot);
    const QString found = dbf::FindFileIgnoringCase(folder, kCatalogueFile);
    // A file that matches in another letter case is used as it is; otherwise the lower-case name
    // under the catalogue folder is returned.
    return found.isEmpty() ? folder + u'/' + kCatalogueFile : found;
}

QString Text(dbf::DbfTable& table, const char* record, int field) {
    // A column the table lacks (index -1) reads as empty, and so does any non-text value.
    if (field < 0) return {};
    const dbf::DbfValue v = table.value(record, field);
    return v.kind == dbf::DbfValue::Kind::Text ? QString::fromUtf8(v.bytes) : QString();
}

int Integer(dbf::DbfTable& table, const char* record, int field) {
    if (field < 0) return 0;
    const dbf::DbfValue v = table.value(record, field);
    // A real value is truncated toward zero by the cast, e.g. 12.9 gives 12; a missing column or
    // any other kind of value gives 0.
    if (v.kind == dbf::DbfValue::Kind::Integer) return int(v.integer);
    if (v.kind == dbf::DbfValue::Kind::Real) return int(v.real);
    return 0;
}

// The kinds in the table's natural order, deleted rows left out.
KindList ReadKinds(dbf::DbfTable& table) {
    const int name = table.fieldIndex(u"proname");
    const int signature = table.fieldIndex(u"proidnum");
    const int folder = table.fieldIndex(u"procatalog");
    KindList list;
    // Deleted records are skipped, so item i of the list is the i-th live row, not record i.
    for (uint32_t r = 0; r < table.recordCount(); ++r) {
        const char* rec = table.record(r);
        if (dbf::DbfTable::isDeleted(rec)) continue;
        protocolDescription kind;
        kind.name = Text(table, rec, name);
        kind.signature = Integer(table, rec, signature);
        list.names << kind.name;
        // procatalog is stored relative to db, and the prefix makes it relative to the data root,
        // the form KindFolderPath joins.
        list.folders << QStringLiteral("db/") + Text(table, rec, folder);
        list.kinds << kind;
    }
    return list;
}

void SetField(dbf::DbfTable& table, QByteArray& record, const char* name, const dbf::DbfValue& value) {
    const int field = table.fieldIndex(QString::fromLatin1(name));
    // A column the table lacks keeps its blank value instead of failing the append.
    if (field >= 0) table.setValue(record, field, value);
}

}  // namespace

KindList LoadKinds(const QString& dataRoot) {
    if (IsServerAddress(dataRoot)) {
        // A server address never reaches the dbf path; the connection lives only for this read.
        PgConnection server(dataRoot);
        return LoadServerKinds(server);
    }
    try {
        auto table = dbf::DbfTable::open(CataloguePath(dataRoot), dbf::DbfTable::Access::ReadOnly);
        // The shared lock keeps an append from changing the table mid-read; reloadIfChanged then
        // picks up rows written since the table was opened.
        table->lock(dbf::DbfTable::Lock::Shared);
        table->reloadIfChanged();
        KindList list = ReadKinds(*table);
        // When a DbfError is thrown this unlock is skipped; the table, and with it the lock, goes
        // when the unique_ptr leaves scope.
        table->unlock();
        return list;
    } catch (const dbf::DbfError& e) {
        throw EngineError(e.message());
    }
}

LockedCatalogue::LockedCatalogue(const QString& dataRoot, int timeoutMs) {
    try {
        table_ = dbf::DbfTable::open(CataloguePath(dataRoot), dbf::DbfTable::Access::ReadWrite);
        // A timeout of 0 makes a single attempt, as RemoveInstallLeftovers uses; AppendKind waits
        // 10000 ms.
        table_->lock(dbf::DbfTable::Lock::Exclusive, timeoutMs);
        // The rows are read only after the lock is held, so kinds_ includes every row written
        // before it and a name check on Kinds() cannot miss another installation's row.
        table_->reloadIfChanged();
        kinds_ = ReadKinds(*table_);
    } catch (const dbf::DbfError& e) {
        throw EngineError(e.message());
    }
}

LockedCatalogue::~LockedCatalogue() = default;  // closing the table releases its lock

void LockedCatalogue::Append(const protocolDescription& kind, const QString& folderName) {
    dbf::DbfTable& table = *table_;
    try {
        // The row is appended and flushed inside one change, so a failure at any step can be
        // rolled back.
        table.beginChange();
        QByteArray record = table.blankRecord();
        SetField(table, record, "proidnum", dbf::DbfValue::fromInteger(kind.signature));
        SetField(table, record, "proname", dbf::DbfValue::fromText(kind.name.toUtf8()));
        SetField(table, record, "procatalog", dbf::DbfValue::fromText(folderName.toUtf8()));
        table.append(record);
        table.flush(true);
    } catch (const dbf::DbfError& e) {
        try {
            table.rollback();
        } catch (const dbf::DbfError&) {
            // The count is written last: a row that could not be taken back is not counted.
        }
        throw EngineError(e.message());
    }
    // kinds_ grows only after a successful flush, so it stays parallel to the table's live rows.
    kinds_.names << kind.name;
    kinds_.folders << QStringLiteral("db/") + folderName;
    kinds_.kinds << kind;
}

bool EnsureCatalogue(const QString& dataRoot) {
    if (IsServerAddress(dataRoot)) return false;  // the first kind installed there makes it
    const QString folder = CatalogueFolder(dataRoot);
    if (fs::Error e = fs::makeFolders(NativePath(folder)))
        throw std::runtime_error(QStringLiteral("Не удалось создать папку «%1»: %2")
                                     .arg(folder, QString::fromLocal8Bit(e.reason().c_str()))
                                     .toStdString());
    // Catalogues copied from other systems may be named PROTOCOLS.DBF; the engine finds those.
    if (!dbf::FindFileIgnoringCase(folder, kCatalogueFile).isEmpty()) {
        // Leftovers are cleared only when a catalogue exists, because RemoveInstallLeftovers must
        // lock it first.
        RemoveInstallLeftovers(dataRoot);
        return false;
    }
    TFolderDB(folder).Execute(
        QStringLiteral("create table protocols (proidnum integer, proname char(100), procatalog char(20))"));
    return true;
}

void AppendKind(const QString& dataRoot, const protocolDescription& kind, const QString& folderName) {
    // The temporary holds the exclusive lock for this one append only, waiting up to ten seconds
    // for it.
    LockedCatalogue(dataRoot, 10000).Append(kind, folderName);
}

QString KindFolderPath(const QString& dataRoot, const QString& folder) {
    // On a server only the last part of the path, the folder name without "db/", identifies the
    // kind.
    if (IsServerAddress(dataRoot)) return ServerKindLocation(dataRoot, folder.section(u'/', -1));
    return QDir::cleanPath(JoinPath(dataRoot, folder));
}

bool IsStagingFolderName(const QString& name) {
    return name.startsWith(kStagingPrefix) && name.endsWith(kStagingSuffix);
}

int RemoveInstallLeftovers(const QString& dataRoot) {
    const QString db = CatalogueFolder(dataRoot);
    std::unique_ptr<LockedCatalogue> catalogue;
    try {
        catalogue = std::make_unique<LockedCatalogue>(dataRoot, 0);
    } catch (const EngineError&) {
        return 0;  // another process installs or cleans up right now; the next start will do
    }
    std::vector<fs::FolderEntry> entries;
    // A db folder that cannot be listed counts as having no leftovers.
    if (fs::listFolder(NativePath(db), entries)) return 0;
    int removed = 0;
    for (const fs::FolderEntry& entry : entries) {
        if (entry.kind != fs::EntryKind::Folder) continue;
        const QString name = FromNativePath(entry.name);
        const QString folder = db + u'/' + name;
        const fs::Path marker = NativePath(folder + u'/' + kInstallMarker);
        fs::File file;
        const fs::Error opened = fs::File::open(marker, fs::OpenMode::ReadWrite, file);
        // An opened marker goes on to the lock test. A missing marker in a staging folder means
        // the folder goes. A missing marker in any other folder, or any other open error, keeps
        // the folder.
        if (opened && !(opened.missing() && IsStagingFolderName(name))) continue;
        if (!opened) {
            bool free = false;
            // The folder goes on only when the lock was taken and nobody held it; a lock error
            // keeps it as well.
            if (file.tryLock(fs::LockKind::Exclusive, free) || !free) continue;  // still being installed
        }
        // Compared without letter case against the rows read under the catalogue lock.
        if (catalogue->Kinds().folders.contains(QStringLiteral("db/") + name, Qt::CaseInsensitive)) {
            // Its row was written; only the marker's removal did not happen.
            (void)fs::remove(marker);
            continue;
        }
        (void)file.close();
        // Only folders removed without error are counted.
        if (!fs::removeTree(NativePath(folder))) ++removed;
    }
    // The db folder is synced once, and only when names were removed, so the removals persist.
    if (removed) (void)fs::syncFolder(NativePath(db));
    return removed;
}
