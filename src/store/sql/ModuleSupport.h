#pragma once

// What the module's two halves share (DbfModule.cpp: tables and writes, DbfScan.cpp: plans
// and cursors): turning C++ failures into SQLite's, and values between the two.

#include "store/dbf/DbfError.h"
#include "store/dbf/DbfValue.h"
#include "DbfVtab.h"
#include "EngineError.h"

#include <QString>
#include <sqlite3.h>

#include <exception>
#include <new>

inline DbfVtab* Vtab(sqlite3_vtab* v) {
    return reinterpret_cast<DbfVtab*>(v);
}

inline int Fail(sqlite3_vtab* v, const QString& message, int code = SQLITE_ERROR) {
    sqlite3_free(v->zErrMsg);
    v->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
    return code;
}

// Runs the body of a module method; whatever it throws becomes the method's error. No C++
// exception may cross into SQLite's C code.
template <typename Body>
int Guarded(sqlite3_vtab* v, int ioCode, Body&& body) {
    try {
        return body();
    } catch (const dbf::DbfError& e) {
        return Fail(v, e.message(), ioCode);
    } catch (const EngineError& e) {
        return Fail(v, e.message(), SQLITE_CONSTRAINT);
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (const std::exception& e) {
        return Fail(v, QString::fromUtf8(e.what()));
    } catch (...) {
        return Fail(v, QStringLiteral("an unexpected failure in the table module"));
    }
}

inline dbf::DbfValue FromSqlite(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: return dbf::DbfValue::fromInteger(sqlite3_value_int64(v));
        case SQLITE_FLOAT: return dbf::DbfValue::fromReal(sqlite3_value_double(v));
        case SQLITE_TEXT:
            return dbf::DbfValue::fromText(QByteArray(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                                      sqlite3_value_bytes(v)));
        case SQLITE_BLOB:
            return dbf::DbfValue::fromBlob(QByteArray(static_cast<const char*>(sqlite3_value_blob(v)),
                                                      sqlite3_value_bytes(v)));
        default: return dbf::DbfValue::null();
    }
}

// A shared lock is dropped once the last cursor is closed, unless a transaction holds it.
inline void ReleaseReadLock(DbfVtab* vtab) {
    if (vtab->cursors == 0 && !vtab->writing) vtab->table->unlock();
}

// The cursor methods (DbfScan.cpp).
int ScanBestIndex(sqlite3_vtab* v, sqlite3_index_info* info);
int ScanOpen(sqlite3_vtab* v, sqlite3_vtab_cursor** out);
int ScanClose(sqlite3_vtab_cursor* c);
int ScanFilter(sqlite3_vtab_cursor* c, int idxNum, const char* idxStr, int argc, sqlite3_value** argv);
int ScanNext(sqlite3_vtab_cursor* c);
int ScanEof(sqlite3_vtab_cursor* c);
int ScanColumn(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int column);
int ScanRowid(sqlite3_vtab_cursor* c, sqlite3_int64* rowid);
