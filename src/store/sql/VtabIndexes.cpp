/*
 * Manages a virtual table's column indexes: one optional ColumnIndex slot per field in
 * vtab->indexes, created and loaded on demand by IndexFor and kept in step with writes. A write
 * calls Reindex for each changed record, then CommitIndexes or DiscardIndexes when its transaction
 * ends; ForgetIndexes replaces every slot with a new one of the same field and storage. An index
 * is kept in a file when the folder already lists one for the column, when DeclareIndexFile asks
 * for it, or when the table is writable and large; otherwise it lives in memory. The uniqueness
 * checks and the live-record count read through these indexes, taking a shared table lock only
 * when none is held.
 */
#include "VtabIndexes.h"

#include "store/dbf/DbfError.h"
#include "EngineError.h"
#include "IndexFile.h"

namespace {

// From this many records a column's index is worth a file: building it in memory would read
// the whole table in every new process.
constexpr uint32_t kIndexFileRecords = 4096;

QString IndexPath(DbfVtab* vtab, int field) {
    return vtab->tables->folder + u'/' +
           IndexFileName(vtab->name, vtab->table->fields()[size_t(field)].name);
}

// Asks the folder's set of known index file names, not the disk.
bool IndexFileExists(DbfVtab* vtab, int field) {
    return vtab->tables->indexFiles.contains(IndexFileName(vtab->name, vtab->table->fields()[size_t(field)].name));
}

std::unique_ptr<ColumnIndex> MakeIndex(DbfVtab* vtab, int field, bool inFile) {
    const auto kind = index_keys::KindOf(vtab->table->fields()[size_t(field)]);
    return std::make_unique<ColumnIndex>(field, kind, inFile ? IndexPath(vtab, field) : QString());
}

// Loads an index, rebuilding it from the table when its file turns out damaged.
void Load(ColumnIndex& index, dbf::DbfTable& table) {
    try {
        index.Load(table);
    } catch (const IndexDamaged&) {
        index.Load(table, true);
    }
}

// Integers and reals compare as doubles, so 3 and 3.0 are the same value; any other kinds must
// match in both kind and bytes.
bool SameValue(const dbf::DbfValue& a, const dbf::DbfValue& b) {
    using K = dbf::DbfValue::Kind;
    auto number = [](const dbf::DbfValue& v) { return v.kind == K::Integer ? double(v.integer) : v.real; };
    if ((a.kind == K::Integer || a.kind == K::Real) && (b.kind == K::Integer || b.kind == K::Real))
        return number(a) == number(b);
    return a.kind == b.kind && a.bytes == b.bytes;
}

}  // namespace

QString IndexFileName(const QString& table, const QString& column) {
    // Lower-cased, so table Orders with column ID gives ".orders.id.idx", and names differing only
    // in letter case share one file.
    return u'.' + table.toLower() + u'.' + column.toLower() + QStringLiteral(".idx");
}

bool IsIndexFileName(const QString& name) {
    // ".orders.id.idx" matches; "orders.idx" (no leading dot) and ".a.b.c.idx" (four dots) do not.
    return name.startsWith(u'.') && name.endsWith(QStringLiteral(".idx")) && name.count(u'.') == 3;
}

bool HasIndexFile(DbfVtab* vtab, int field) {
    const auto& slot = vtab->indexes[size_t(field)];
    // True for a slot already backed by a file, and also for a column whose file the folder lists
    // but that no slot has opened yet.
    return (slot && slot->persistent()) || IndexFileExists(vtab, field);
}

ColumnIndex& IndexFor(DbfVtab* vtab, int field) {
    auto& slot = vtab->indexes.at(size_t(field));
    dbf::DbfTable& table = *vtab->table;
    // The storage choice is fixed when the slot is made: with the 4096-record threshold, a
    // writable table of 5000 records gets a file even when none exists yet, while a read-only one
    // of the same size is indexed in memory.
    if (!slot) {
        const bool inFile = IndexFileExists(vtab, field) ||
                            (table.recordCount() >= kIndexFileRecords && table.writable());
        slot = MakeIndex(vtab, field, inFile);
    }
    // A slot that is not current (new, replaced by ForgetIndexes, or behind the table) is loaded
    // again before it is handed out.
    if (!slot->Current(table)) Load(*slot, table);
    return *slot;
}

ColumnIndex* CountingIndex(DbfVtab* vtab) {
    for (size_t f = 0; f < vtab->indexes.size(); ++f) {
        const auto& slot = vtab->indexes[f];
        // An index that is already current costs nothing more, so it is preferred over loading one
        // from its file.
        if (slot && slot->Current(*vtab->table)) return slot.get();
    }
    for (size_t f = 0; f < vtab->indexes.size(); ++f)
        if (HasIndexFile(vtab, int(f))) return &IndexFor(vtab, int(f));
    return nullptr;
}

void LoadIndexFiles(DbfVtab* vtab) {
    for (size_t f = 0; f < vtab->indexes.size(); ++f)
        if (HasIndexFile(vtab, int(f))) IndexFor(vtab, int(f));
}

void Reindex(DbfVtab* vtab, uint32_t record, const QByteArray* before, const QByteArray* after) {
    dbf::DbfTable& table = *vtab->table;
    for (auto& index : vtab->indexes) {
        // Indexes not current are skipped, since IndexFor reloads them from the table before any
        // use.
        if (!index || !index->Current(table)) continue;
        const int f = index->field();
        // before is null for an insert and after null for a delete; a record marked deleted holds
        // no entries and a value with no key is not indexed, so an update removes the old key,
        // then adds the new one.
        if (before && !dbf::DbfTable::isDeleted(before->constData()))
            if (auto key = index_keys::KeyOf(index->kind(), table.value(before->constData(), f)))
                index->Remove(*key, record);
        if (after && !dbf::DbfTable::isDeleted(after->constData()))
            if (auto key = index_keys::KeyOf(index->kind(), table.value(after->constData(), f)))
                index->Add(*key, record);
    }
}

void CommitIndexes(DbfVtab* vtab) {
    for (auto& index : vtab->indexes)
        if (index && index->Current(*vtab->table)) index->Commit(*vtab->table);
}

void DiscardIndexes(DbfVtab* vtab) {
    for (auto& index : vtab->indexes)
        if (index) index->Discard();
}

void ForgetIndexes(DbfVtab* vtab) {
    for (auto& index : vtab->indexes)
        if (index) index = MakeIndex(vtab, index->field(), index->persistent());
}

void CheckUniqueValue(DbfVtab* vtab, const QByteArray& rec, uint32_t self) {
    const auto columns = vtab->tables->uniqueColumns.value(vtab->name);
    dbf::DbfTable& table = *vtab->table;
    for (const QString& column : columns) {
        const int f = table.fieldIndex(column);
        if (f < 0) continue;
        const dbf::DbfValue v = table.value(rec.constData(), f);
        // NULL never conflicts with anything, so it is not looked up.
        if (v.isNull()) continue;
        ColumnIndex& index = IndexFor(vtab, f);
        const auto key = index_keys::KeyOf(index.kind(), v);
        if (!key) continue;
        // Keys of texts are hashes: a record under the same key holds the value only if its
        // value says so.
        for (uint32_t r : index.Equal(*key)) {
            // self is the record being written, so an update that keeps its value does not collide
            // with itself.
            if (r == self) continue;
            if (SameValue(table.value(table.record(r), f), v))
                throw EngineError(QStringLiteral("UNIQUE constraint failed: %1.%2").arg(vtab->name, column));
        }
    }
}

bool HasColumn(DbfVtab* vtab, const QString& column) {
    return vtab->table->fieldIndex(column) >= 0;
}

void CheckUnique(DbfVtab* vtab, const QString& column) {
    const int f = vtab->table->fieldIndex(column);
    if (f < 0) return;
    dbf::DbfTable& table = *vtab->table;
    // A lock already held (by a cursor or a transaction) is used as it is; a lock taken here is
    // released afterwards, and only when no cursor or write still needs it, the same rule as
    // ReleaseReadLock.
    const bool locked = table.lockLevel() != dbf::DbfTable::Lock::None;
    if (!locked) table.lock(dbf::DbfTable::Lock::Shared);
    try {
        table.reloadIfChanged();
        ColumnIndex& index = IndexFor(vtab, f);
        ColumnIndex::Walk walk = index.Ordered(false);
        std::vector<uint32_t> sameKey;
        uint64_t key = 0;
        auto check = [&] {
            for (size_t i = 0; i < sameKey.size(); ++i) {
                const dbf::DbfValue a = table.value(table.record(sameKey[i]), f);
                if (a.isNull()) continue;
                for (size_t j = i + 1; j < sameKey.size(); ++j)
                    if (SameValue(a, table.value(table.record(sameKey[j]), f)))
                        throw EngineError(QStringLiteral("UNIQUE constraint failed: %1.%2 holds a value twice")
                                              .arg(vtab->name, column));
            }
        };
        // Entries arrive in key order, so equal keys are adjacent: for keys 5, 5, 7 the group of
        // the two 5s is checked when 7 arrives and the last group after the loop. Within a group
        // every pair is compared, because equal text hashes need not mean equal texts.
        for (ColumnIndex::Entry e; walk.Next(e);) {
            if (!sameKey.empty() && e.key != key) {
                check();
                sameKey.clear();
            }
            key = e.key;
            sameKey.push_back(e.record);
        }
        check();
    } catch (...) {
        if (!locked && vtab->cursors == 0 && !vtab->writing) table.unlock();
        throw;
    }
    if (!locked && vtab->cursors == 0 && !vtab->writing) table.unlock();
}

void DeclareIndexFile(DbfVtab* vtab, const QString& column) {
    const int f = vtab->table->fieldIndex(column);
    if (f < 0) return;
    auto& slot = vtab->indexes[size_t(f)];
    // A column whose slot already uses a file needs nothing more.
    if (slot && slot->persistent()) return;
    dbf::DbfTable& table = *vtab->table;
    const bool locked = table.lockLevel() != dbf::DbfTable::Lock::None;
    if (!locked) table.lock(dbf::DbfTable::Lock::Shared);
    try {
        table.reloadIfChanged();
        slot = MakeIndex(vtab, f, true);
        Load(*slot, table);
    } catch (...) {
        if (!locked && vtab->cursors == 0 && !vtab->writing) table.unlock();
        throw;
    }
    if (!locked && vtab->cursors == 0 && !vtab->writing) table.unlock();
    // Recorded only after the load succeeded, so HasIndexFile and IndexFor find the file from then
    // on.
    vtab->tables->indexFiles.insert(IndexFileName(vtab->name, vtab->table->fields()[size_t(f)].name));
}

void ForgetIndexFile(DbfVtab* vtab, const QString& column) {
    const int f = vtab->table->fieldIndex(column);
    // Only the slot is dropped; the next IndexFor chooses its storage anew.
    if (f >= 0) vtab->indexes[size_t(f)].reset();
}

uint64_t CountLiveRecords(DbfVtab* vtab) {
    dbf::DbfTable& table = *vtab->table;
    const bool locked = table.lockLevel() != dbf::DbfTable::Lock::None;
    if (!locked) {
        table.lock(dbf::DbfTable::Lock::Shared);
        // Under a lock that is already held the table is read as it stands, without a reload.
        table.reloadIfChanged();
    }
    uint64_t live = 0;
    try {
        if (ColumnIndex* index = CountingIndex(vtab)) {
            live = index->LiveCount();
        } else {
            // Without any index, every record is read and those not marked deleted are counted.
            for (uint32_t r = 0; r < table.recordCount(); ++r)
                if (!dbf::DbfTable::isDeleted(table.record(r))) ++live;
        }
    } catch (...) {
        if (!locked && vtab->cursors == 0 && !vtab->writing) table.unlock();
        throw;
    }
    if (!locked && vtab->cursors == 0 && !vtab->writing) table.unlock();
    return live;
}
