// The DBF virtual-table module: every table file of a folder appears to SQLite as a table.
//
//   CREATE VIRTUAL TABLE "main" USING dbf("MAIN.DBF");
//   SELECT code, fio FROM main WHERE code=12;
//
// Reads take a shared lock on the file for the life of their cursors; a statement that
// writes takes an exclusive lock at xBegin and keeps it to xCommit/xRollback. The codec keeps
// every byte a change overwrites, so a transaction that fails, at any write or sync, leaves
// the files exactly as they were; savepoints inside a transaction undo record by record.
// Column indexes (ColumnIndex.h, VtabIndexes.h) follow every record the module writes and
// reach their files after the records reach theirs. Reading is in DbfScan.cpp.
//
// No C++ exception may cross into SQLite's C code: every method catches what it can throw
// and turns it into an SQLite error (Guarded, ModuleSupport.h).
#include "DbfModule.h"

#include "ModuleSupport.h"
#include "VtabIndexes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using dbf::DbfError;
using dbf::DbfTable;
using dbf::DbfValue;

namespace {

const char* SqlType(const dbf::DbfField& f) {
    switch (f.type) {
        case 'I': case 'L': return "INTEGER";
        case 'N': return f.decimals == 0 ? "INTEGER" : "REAL";
        case 'F': case 'B': case 'Y': return "REAL";
        case 'G': case 'P': case 'W': case 'Q': return "BLOB";
        default: return "TEXT";
    }
}

QString Schema(const DbfTable& table) {
    QStringList columns;
    for (const auto& f : table.fields()) {
        QString quoted = f.name;
        quoted.replace(u'"', QStringLiteral("\"\""));
        columns << QStringLiteral("\"%1\" %2").arg(quoted, QLatin1String(SqlType(f)));
    }
    if (columns.isEmpty()) columns << QStringLiteral("\"_empty\" TEXT HIDDEN");
    return QStringLiteral("CREATE TABLE x(%1)").arg(columns.join(QStringLiteral(", ")));
}

bool PlainFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(QChar(u'\0')) && name != QStringLiteral(".") &&
           name != QStringLiteral("..") && !name.startsWith(u'.');
}

QString Unquote(const char* arg) {
    QString s = QString::fromUtf8(arg).trimmed();
    if (s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front())
        s = s.mid(1, s.size() - 2);
    return s;
}

int xConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
             char** err) {
    auto* tables = static_cast<FolderTables*>(aux);
    if (argc < 4) {
        *err = sqlite3_mprintf("dbf: the table file is missing");
        return SQLITE_ERROR;
    }
    const QString file = Unquote(argv[3]);
    if (!PlainFileName(file)) {
        *err = sqlite3_mprintf("%s: not a plain file name", file.toUtf8().constData());
        return SQLITE_ERROR;
    }
    auto vtab = std::make_unique<DbfVtab>();
    vtab->tables = tables;
    vtab->name = QString::fromUtf8(argv[2]).toLower();
    try {
        // A table the file system will not let us write (mode 444, a read-only mount) still
        // opens, for reading; its writes fail naming the file.
        vtab->table = DbfTable::open(tables->folder + u'/' + file, DbfTable::Access::ReadWrite);
        vtab->indexes.resize(vtab->table->fields().size());
    } catch (const DbfError& e) {
        *err = sqlite3_mprintf("%s", e.message().toUtf8().constData());
        return SQLITE_ERROR;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (const std::exception& e) {
        *err = sqlite3_mprintf("%s: %s", file.toUtf8().constData(), e.what());
        return SQLITE_ERROR;
    }
    const int rc = sqlite3_declare_vtab(db, Schema(*vtab->table).toUtf8().constData());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("%s: %s", file.toUtf8().constData(), sqlite3_errmsg(db));
        return rc;
    }
    tables->open.insert(vtab->name, vtab.get());
    *out = &vtab.release()->base;
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* v) {
    DbfVtab* vtab = Vtab(v);
    if (vtab->tables->open.value(vtab->name) == vtab) vtab->tables->open.remove(vtab->name);
    sqlite3_free(v->zErrMsg);
    delete vtab;
    return SQLITE_OK;
}

void FillRecord(DbfVtab* vtab, QByteArray& rec, int argc, sqlite3_value** argv) {
    const auto& fields = vtab->table->fields();
    for (int i = 2; i < argc && i - 2 < static_cast<int>(fields.size()); ++i) {
        if (sqlite3_value_nochange(argv[i])) continue;
        vtab->table->setValue(rec, i - 2, FromSqlite(argv[i]));
    }
}

int Insert(DbfVtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
    DbfTable& table = *vtab->table;
    QByteArray rec = table.blankRecord();
    FillRecord(vtab, rec, argc, argv);
    CheckUniqueValue(vtab, rec, UINT32_MAX);
    const uint32_t r = table.append(rec);
    Reindex(vtab, r, nullptr, &rec);
    *rowid = r;
    return SQLITE_OK;
}

int Update(DbfVtab* vtab, uint32_t r, int argc, sqlite3_value** argv) {
    DbfTable& table = *vtab->table;
    const QByteArray before(table.record(r), table.recordLength());
    QByteArray rec = before;
    FillRecord(vtab, rec, argc, argv);
    if (rec == before) return SQLITE_OK;
    CheckUniqueValue(vtab, rec, r);
    vtab->undo.push_back({r, before});
    table.writeRecord(r, rec);
    Reindex(vtab, r, &before, &rec);
    return SQLITE_OK;
}

int Delete(DbfVtab* vtab, uint32_t r) {
    DbfTable& table = *vtab->table;
    const QByteArray before(table.record(r), table.recordLength());
    if (DbfTable::isDeleted(before.constData())) return SQLITE_OK;
    vtab->undo.push_back({r, before});
    table.markDeleted(r);
    Reindex(vtab, r, &before, nullptr);
    return SQLITE_OK;
}

int xUpdate(sqlite3_vtab* v, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
    DbfVtab* vtab = Vtab(v);
    return Guarded(v, SQLITE_ERROR, [&] {
        if (argc == 1) return Delete(vtab, static_cast<uint32_t>(sqlite3_value_int64(argv[0])));
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return Insert(vtab, argc, argv, rowid);
        const sqlite3_int64 old = sqlite3_value_int64(argv[0]);
        if (sqlite3_value_type(argv[1]) != SQLITE_NULL && sqlite3_value_int64(argv[1]) != old)
            return Fail(v, QStringLiteral("%1: the record number cannot be changed").arg(vtab->name));
        return Update(vtab, static_cast<uint32_t>(old), argc, argv);
    });
}

// Back to a savepoint inside a transaction, record by record (the whole transaction is
// taken back by the codec instead, byte for byte).
void UndoTo(DbfVtab* vtab, size_t undoSize, uint32_t recordCount) {
    DbfTable& table = *vtab->table;
    while (vtab->undo.size() > undoSize) {
        const UndoStep step = std::move(vtab->undo.back());
        vtab->undo.pop_back();
        if (step.record < recordCount) table.writeRecord(step.record, step.before);
    }
    if (table.recordCount() > recordCount) table.truncateTo(recordCount);
    ForgetIndexes(vtab);  // what they hold of the transaction is gone with it
}

int xBegin(sqlite3_vtab* v) {
    DbfVtab* vtab = Vtab(v);
    const int rc = Guarded(v, SQLITE_BUSY, [&] {
        vtab->table->lock(DbfTable::Lock::Exclusive);
        vtab->table->reloadIfChanged();
        vtab->table->beginChange();
        LoadIndexFiles(vtab);
        return SQLITE_OK;
    });
    if (rc != SQLITE_OK) {
        // Not in a transaction: nothing will end it, so the lock must not stay.
        Guarded(v, SQLITE_IOERR, [&] {
            ReleaseReadLock(vtab);
            return SQLITE_OK;
        });
        return rc;
    }
    vtab->writing = true;
    vtab->countAtBegin = vtab->table->recordCount();
    vtab->undo.clear();
    vtab->savepoints.clear();
    return SQLITE_OK;
}

// The change stays open until xCommit: when another table of the same transaction fails its
// sync, SQLite rolls every table back, and this one must still be able to go back too.
int xSync(sqlite3_vtab* v) {
    return Guarded(v, SQLITE_IOERR, [&] {
        Vtab(v)->table->writeOut(true);
        // Only now, with the records on disk: an index file never runs ahead of its table.
        CommitIndexes(Vtab(v));
        return SQLITE_OK;
    });
}

void EndTransaction(DbfVtab* vtab) {
    vtab->writing = false;
    vtab->undo.clear();
    vtab->savepoints.clear();
    ReleaseReadLock(vtab);
}

int xCommit(sqlite3_vtab* v) {
    return Guarded(v, SQLITE_IOERR, [&] {
        Vtab(v)->table->endChange();
        EndTransaction(Vtab(v));
        return SQLITE_OK;
    });
}

int xRollback(sqlite3_vtab* v) {
    DbfVtab* vtab = Vtab(v);
    const int rc = Guarded(v, SQLITE_IOERR, [&] {
        vtab->table->rollback();
        return SQLITE_OK;
    });
    DiscardIndexes(vtab);
    const int ended = Guarded(v, SQLITE_IOERR, [&] {
        EndTransaction(vtab);
        return SQLITE_OK;
    });
    return rc != SQLITE_OK ? rc : ended;
}

int xSavepoint(sqlite3_vtab* v, int level) {
    DbfVtab* vtab = Vtab(v);
    return Guarded(v, SQLITE_ERROR, [&] {
        vtab->savepoints.resize(static_cast<size_t>(level),
                                Savepoint{vtab->undo.size(), vtab->table->recordCount()});
        vtab->savepoints.push_back({vtab->undo.size(), vtab->table->recordCount()});
        return SQLITE_OK;
    });
}

int xRelease(sqlite3_vtab* v, int level) {
    DbfVtab* vtab = Vtab(v);
    if (static_cast<size_t>(level) < vtab->savepoints.size())
        vtab->savepoints.resize(static_cast<size_t>(level));
    return SQLITE_OK;
}

int xRollbackTo(sqlite3_vtab* v, int level) {
    DbfVtab* vtab = Vtab(v);
    if (static_cast<size_t>(level) >= vtab->savepoints.size()) return SQLITE_OK;
    const Savepoint sp = vtab->savepoints[static_cast<size_t>(level)];
    return Guarded(v, SQLITE_IOERR, [&] {
        UndoTo(vtab, sp.undoSize, sp.recordCount);
        vtab->savepoints.resize(static_cast<size_t>(level) + 1);
        return SQLITE_OK;
    });
}

int xRename(sqlite3_vtab* v, const char*) {
    return Fail(v, QStringLiteral("renaming a table is not supported"));
}

sqlite3_module MakeModule() {
    sqlite3_module m{};
    m.iVersion = 2;
    m.xCreate = xConnect;
    m.xConnect = xConnect;
    m.xBestIndex = ScanBestIndex;
    m.xDisconnect = xDisconnect;
    m.xDestroy = xDisconnect;
    m.xOpen = ScanOpen;
    m.xClose = ScanClose;
    m.xFilter = ScanFilter;
    m.xNext = ScanNext;
    m.xEof = ScanEof;
    m.xColumn = ScanColumn;
    m.xRowid = ScanRowid;
    m.xUpdate = xUpdate;
    m.xBegin = xBegin;
    m.xSync = xSync;
    m.xCommit = xCommit;
    m.xRollback = xRollback;
    m.xRename = xRename;
    m.xSavepoint = xSavepoint;
    m.xRelease = xRelease;
    m.xRollbackTo = xRollbackTo;
    return m;
}

}  // namespace

void RegisterDbfModule(sqlite3* db, FolderTables* tables) {
    static const sqlite3_module module = MakeModule();
    sqlite3_create_module(db, "dbf", &module, tables);
}

