#pragma once

// The native SQLite reference of the benchmarks: its statements, and its rows handed back as
// ours are, as QVariants, so that both sides of a comparison pay for the same copies.
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

// A statement on the reference; a failure ends the benchmark, whose figures would mean nothing.
inline void NativeExec(sqlite3* db, const QString& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "native: %s: %s\n", sql.toUtf8().constData(), err);
        std::exit(1);
    }
}

inline std::vector<QVariant> NativeRow(sqlite3_stmt* stmt, int columns) {
    std::vector<QVariant> row;
    row.reserve(size_t(columns));
    for (int i = 0; i < columns; ++i) {
        switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER: row.emplace_back(qlonglong(sqlite3_column_int64(stmt, i))); break;
            case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(stmt, i)); break;
            case SQLITE_TEXT:
                row.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                                   sqlite3_column_bytes(stmt, i)));
                break;
            default: row.emplace_back();
        }
    }
    return row;
}
