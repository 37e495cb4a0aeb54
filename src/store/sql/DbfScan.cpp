// How the DBF module reads: the plan for a statement's use of a table (xBestIndex) and the
// cursors that follow it.
//
//   plan      used for                                          reads
//   Scan      anything else                                     every record in file order
//   Rowid     rowid = N                                         one record
//   Equal     column = value (not memos, BINARY collation)      the index, then its records
//   Ordered   ORDER BY a number column, when nothing but that   the index only (an I column),
//             column is used: max(code), min(code), a list      or the records in its order
//             of codes
//   Count     count(*) and the like: no column used            an index's entries, or the
//                                                               deletion flags of a scan
//
// The equality and ordered plans leave the comparison to SQLite as well (omit = 0): a text
// index is of hashes, and two texts may share one.
#include "ModuleSupport.h"
#include "IndexFile.h"
#include "VtabIndexes.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

using dbf::DbfTable;
using dbf::DbfValue;

namespace {

enum class Plan { Scan = 0, Rowid = 1, Equal = 2, Ordered = 3, Count = 4 };

struct PlanNumber {
    Plan plan = Plan::Scan;
    int field = -1;
    bool descending = false;
    bool indexOnly = false;  // the rows' one used column is answered from the index key
    bool noCopy = false;     // no column is used: a row is its record number

    int Encode() const {
        return int(plan) | int(descending) << 4 | int(indexOnly) << 5 | int(noCopy) << 6 | (field + 1) << 8;
    }
    static PlanNumber Decode(int n) {
        PlanNumber p;
        p.plan = Plan(n & 0xF);
        p.descending = n >> 4 & 1;
        p.indexOnly = n >> 5 & 1;
        p.noCopy = n >> 6 & 1;
        p.field = (n >> 8) - 1;
        return p;
    }
};

struct DbfCursor {
    sqlite3_vtab_cursor base{};
    PlanNumber plan;
    uint32_t next = 0, end = 0;        // a scan: the next record to look at
    std::vector<uint32_t> candidates;  // an equality: the records to visit
    size_t candidate = 0;
    ColumnIndex* index = nullptr;      // an ordered walk or a count
    std::optional<ColumnIndex::Walk> walk;
    std::optional<ColumnIndex::Entry> last;  // where the walk is
    bool eof = true;
    uint32_t current = 0;
    // The current record in the table's read-ahead, not copied: a scan of wide records would
    // spend its time copying them. The table's record epoch says when to ask for it again.
    const char* row = nullptr;
    uint64_t epoch = 0;
};

DbfCursor* Cursor(sqlite3_vtab_cursor* c) {
    return reinterpret_cast<DbfCursor*>(c);
}

bool Indexable(const dbf::DbfField& f) {
    return f.type != 'M' && f.type != 'G' && f.type != 'W' && f.type != 'P';
}

// colUsed: bit i for column i, bit 63 for any column from the 64th on.
bool UsesOnly(sqlite3_uint64 colUsed, int field) {
    return field < 63 && (colUsed & ~(sqlite3_uint64(1) << field)) == 0;
}

// An ORDER BY of one term on a column that a number index can give in order.
std::optional<std::pair<int, bool>> OrderedColumn(const DbfTable& table, const sqlite3_index_info* info) {
    if (info->nOrderBy != 1) return std::nullopt;
    const int column = info->aOrderBy[0].iColumn;
    if (column < 0 || size_t(column) >= table.fields().size()) return std::nullopt;
    if (index_keys::KindOf(table.fields()[size_t(column)]) != index_keys::Kind::Number) return std::nullopt;
    return std::make_pair(column, bool(info->aOrderBy[0].desc));
}

// The plan in words, for EXPLAIN QUERY PLAN ("... VIRTUAL TABLE INDEX 770:ordered code desc").
void Describe(sqlite3_index_info* info, const DbfTable& table, const PlanNumber& plan) {
    static const char* const names[] = {"scan", "rowid", "equal", "ordered", "count"};
    QByteArray text = names[int(plan.plan)];
    if (plan.field >= 0 && size_t(plan.field) < table.fields().size())
        text += ' ' + table.fields()[size_t(plan.field)].name.toUtf8();
    if (plan.descending) text += " desc";
    if (plan.indexOnly) text += " from the index";
    info->idxStr = sqlite3_mprintf("%s", text.constData());
    info->needToFreeIdxStr = 1;
}

int BestIndex(sqlite3_vtab* v, sqlite3_index_info* info) {
    DbfVtab* vtab = Vtab(v);
    const DbfTable& table = *vtab->table;
    const auto& fields = table.fields();
    const double rows = std::max<double>(1, table.recordCount());
    const auto ordered = OrderedColumn(table, info);
    PlanNumber plan;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        if (c.iColumn >= 0) {
            // The hidden column of a table without visible fields has no index to offer.
            if (size_t(c.iColumn) >= fields.size() || !Indexable(fields[size_t(c.iColumn)])) continue;
            const char* collation = sqlite3_vtab_collation(info, i);
            if (collation && sqlite3_stricmp(collation, "BINARY") != 0) continue;
        }
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 0;  // SQLite checks again: the index may say more
        plan.plan = c.iColumn < 0 ? Plan::Rowid : Plan::Equal;
        plan.field = c.iColumn;
        // Rows of one key come in record order whichever way they are asked for.
        if (ordered && ordered->first == c.iColumn) info->orderByConsumed = 1;
        info->idxNum = plan.Encode();
        Describe(info, table, plan);
        info->estimatedCost = 10;
        info->estimatedRows = 2;
        return SQLITE_OK;
    }
    if (ordered && UsesOnly(info->colUsed, ordered->first)) {
        plan.plan = Plan::Ordered;
        plan.field = ordered->first;
        plan.descending = ordered->second;
        plan.indexOnly = fields[size_t(plan.field)].type == 'I';
        info->orderByConsumed = 1;
        info->idxNum = plan.Encode();
        Describe(info, table, plan);
        info->estimatedCost = plan.indexOnly ? 2 : rows;
        info->estimatedRows = sqlite3_int64(rows);
        return SQLITE_OK;
    }
    plan.noCopy = info->colUsed == 0;
    plan.plan = plan.noCopy ? Plan::Count : Plan::Scan;
    info->idxNum = plan.Encode();
    Describe(info, table, plan);
    info->estimatedCost = rows * (plan.noCopy ? 1 : 10);
    info->estimatedRows = sqlite3_int64(rows);
    return SQLITE_OK;
}

bool LoadCurrent(DbfCursor* cursor, DbfTable& table, uint32_t record) {
    if (record >= table.recordCount()) return false;
    const char* rec = table.record(record);
    if (DbfTable::isDeleted(rec)) return false;
    cursor->current = record;
    cursor->row = rec;
    cursor->epoch = table.recordEpoch();
    return true;
}

// The current record, asked for again when the table's read-ahead moved on (another cursor of
// the same table, an index walk's plan that read no record).
const char* Row(DbfCursor* cursor, DbfTable& table) {
    if (!cursor->row || cursor->epoch != table.recordEpoch()) {
        cursor->row = table.record(cursor->current);
        cursor->epoch = table.recordEpoch();
    }
    return cursor->row;
}

// The next entry of the walk; a damaged index file is rebuilt from the table and the walk
// goes on from where it was.
bool NextEntry(DbfCursor* cursor, DbfTable& table, ColumnIndex::Entry& entry) {
    for (int attempt = 0;; ++attempt) {
        try {
            if (!cursor->walk) cursor->walk = cursor->index->Ordered(cursor->plan.descending, cursor->last);
            if (!cursor->walk->Next(entry)) return false;
            cursor->last = entry;
            return true;
        } catch (const IndexDamaged&) {
            if (attempt > 0) throw dbf::DbfError(cursor->index->path() + QStringLiteral(" is damaged"));
            cursor->walk.reset();
            cursor->index->Load(table, true);
        }
    }
}

void Advance(DbfCursor* cursor, DbfTable& table) {
    cursor->eof = true;
    switch (cursor->plan.plan) {
        case Plan::Rowid:
        case Plan::Equal:
            while (cursor->candidate < cursor->candidates.size()) {
                if (LoadCurrent(cursor, table, cursor->candidates[cursor->candidate++])) {
                    cursor->eof = false;
                    return;
                }
            }
            return;
        case Plan::Ordered:
        case Plan::Count:
            if (cursor->index) {
                for (ColumnIndex::Entry e; NextEntry(cursor, table, e);) {
                    // Rows answered from the index need no record; the others are read.
                    if (cursor->plan.indexOnly || cursor->plan.noCopy) {
                        cursor->current = e.record;
                        cursor->row = nullptr;
                        cursor->eof = false;
                        return;
                    }
                    if (LoadCurrent(cursor, table, e.record)) {
                        cursor->eof = false;
                        return;
                    }
                }
                return;
            }
            [[fallthrough]];
        case Plan::Scan:
            while (cursor->next < cursor->end) {
                if (LoadCurrent(cursor, table, cursor->next++)) {
                    cursor->eof = false;
                    return;
                }
            }
            return;
    }
}

// The records whose value equals key, from the field's index; nothing when the index cannot
// answer as SQLite compares (then the cursor scans).
std::optional<std::vector<uint32_t>> Lookup(DbfVtab* vtab, int field, const DbfValue& value) {
    ColumnIndex& index = IndexFor(vtab, field);
    const auto key = index_keys::QueryKey(index.kind(), value);
    if (!key) return std::nullopt;
    try {
        return index.Equal(*key);
    } catch (const IndexDamaged&) {
        index.Load(*vtab->table, true);
        return index.Equal(*key);
    }
}

int Filter(sqlite3_vtab_cursor* c, int idxNum, int argc, sqlite3_value** argv) {
    DbfCursor* cursor = Cursor(c);
    DbfVtab* vtab = Vtab(c->pVtab);
    DbfTable& table = *vtab->table;
    if (table.lockLevel() == DbfTable::Lock::None) {
        table.lock(DbfTable::Lock::Shared);
        table.reloadIfChanged();
    }
    cursor->plan = PlanNumber::Decode(idxNum);
    cursor->candidates.clear();
    cursor->candidate = 0;
    cursor->index = nullptr;
    cursor->walk.reset();
    cursor->last.reset();
    cursor->next = 0;
    cursor->end = table.recordCount();
    switch (cursor->plan.plan) {
        case Plan::Rowid:
            if (argc == 1 && sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
                const sqlite3_int64 rowid = sqlite3_value_int64(argv[0]);
                if (rowid >= 0 && rowid < sqlite3_int64(cursor->end)) cursor->candidates.push_back(uint32_t(rowid));
            }
            break;
        case Plan::Equal:
            if (argc == 1) {
                if (auto found = Lookup(vtab, cursor->plan.field, FromSqlite(argv[0])))
                    cursor->candidates = std::move(*found);
                else
                    cursor->plan.plan = Plan::Scan;
            }
            break;
        case Plan::Ordered:
            cursor->index = &IndexFor(vtab, cursor->plan.field);
            break;
        case Plan::Count:
            cursor->index = CountingIndex(vtab);
            break;
        case Plan::Scan:
            break;
    }
    Advance(cursor, table);
    return SQLITE_OK;
}

void Result(sqlite3_context* ctx, const DbfValue& v) {
    switch (v.kind) {
        case DbfValue::Kind::Null: sqlite3_result_null(ctx); break;
        case DbfValue::Kind::Integer: sqlite3_result_int64(ctx, v.integer); break;
        case DbfValue::Kind::Real: sqlite3_result_double(ctx, v.real); break;
        case DbfValue::Kind::Text:
            sqlite3_result_text(ctx, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
            break;
        case DbfValue::Kind::Blob:
            sqlite3_result_blob(ctx, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
            break;
    }
}

}  // namespace

int ScanBestIndex(sqlite3_vtab* v, sqlite3_index_info* info) {
    return Guarded(v, SQLITE_ERROR, [&] { return BestIndex(v, info); });
}

int ScanOpen(sqlite3_vtab* v, sqlite3_vtab_cursor** out) {
    return Guarded(v, SQLITE_ERROR, [&] {
        auto* cursor = new DbfCursor();
        Vtab(v)->cursors++;
        *out = &cursor->base;
        return SQLITE_OK;
    });
}

int ScanClose(sqlite3_vtab_cursor* c) {
    sqlite3_vtab* v = c->pVtab;
    DbfVtab* vtab = Vtab(v);
    delete Cursor(c);
    vtab->cursors--;
    return Guarded(v, SQLITE_IOERR, [&] {
        ReleaseReadLock(vtab);
        return SQLITE_OK;
    });
}

int ScanFilter(sqlite3_vtab_cursor* c, int idxNum, const char*, int argc, sqlite3_value** argv) {
    return Guarded(c->pVtab, SQLITE_ERROR, [&] { return Filter(c, idxNum, argc, argv); });
}

int ScanNext(sqlite3_vtab_cursor* c) {
    return Guarded(c->pVtab, SQLITE_ERROR, [&] {
        Advance(Cursor(c), *Vtab(c->pVtab)->table);
        return SQLITE_OK;
    });
}

int ScanEof(sqlite3_vtab_cursor* c) {
    return Cursor(c)->eof ? 1 : 0;
}

int ScanColumn(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int column) {
    if (sqlite3_vtab_nochange(ctx)) return SQLITE_OK;  // an UPDATE that leaves it alone
    DbfCursor* cursor = Cursor(c);
    DbfVtab* vtab = Vtab(c->pVtab);
    if (column < 0 || column >= int(vtab->table->fields().size())) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    try {
        if (cursor->plan.indexOnly && column == cursor->plan.field && cursor->last) {
            if (cursor->last->key == index_keys::kNullKey)
                sqlite3_result_null(ctx);
            else
                sqlite3_result_int64(ctx, sqlite3_int64(index_keys::NumberOf(cursor->last->key)));
            return SQLITE_OK;
        }
        // (A plan that read no record reads it here, for a column it did not count on.)
        if (cursor->plan.indexOnly || cursor->plan.noCopy) cursor->row = nullptr;
        Result(ctx, vtab->table->value(Row(cursor, *vtab->table), column));
    } catch (const dbf::DbfError& e) {
        sqlite3_result_error(ctx, e.message().toUtf8().constData(), -1);
        return SQLITE_ERROR;
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
        return SQLITE_NOMEM;
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int ScanRowid(sqlite3_vtab_cursor* c, sqlite3_int64* rowid) {
    *rowid = Cursor(c)->current;
    return SQLITE_OK;
}
