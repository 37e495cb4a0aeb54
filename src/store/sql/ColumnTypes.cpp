/*
 * Turns a CREATE TABLE statement into the fields of a DBF table. ReadColumns runs the statement in
 * a throwaway in-memory SQLite database and reads back the table's name and each column's declared
 * type. FieldForColumn checks that each name fits a DBF field name, then maps the declared type's
 * word and its optional (p) or (p, s) to a DBF type letter, length and decimals. Any column that
 * does not fit throws EngineError naming the column and its type.
 */
#include "ColumnTypes.h"

#include <sqlite3.h>

#include "EngineError.h"

#include <QRegularExpression>

namespace {

struct Column {
    QString name;
    QString type;
};

// Lets SQLite read the column list (quotes, constraints and all) in a scratch database.
std::pair<QString, std::vector<Column>> ReadColumns(const QString& statement) {
    sqlite3* scratch = nullptr;
    // Everything runs in an in-memory database that is thrown away when it is closed.
    sqlite3_open_v2(":memory:", &scratch, SQLITE_OPEN_READWRITE, nullptr);
    // The scratch database is closed before throwing, so it does not leak on errors.
    auto fail = [&](const QString& m) {
        sqlite3_close(scratch);
        throw EngineError(m);
    };
    char* error = nullptr;
    if (sqlite3_exec(scratch, statement.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString m = QString::fromUtf8(error ? error : "syntax error");
        sqlite3_free(error);
        fail(m);
    }
    sqlite3_stmt* stmt = nullptr;
    // The first table the scratch database lists supplies the name.
    sqlite3_prepare_v2(scratch, "SELECT name FROM sqlite_master WHERE type='table'", -1, &stmt, nullptr);
    QString table;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        table = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    if (table.isEmpty()) fail(QStringLiteral("CREATE TABLE made no table"));
    std::vector<Column> columns;
    sqlite3_prepare_v2(scratch, "SELECT name, type FROM pragma_table_info(?1)", -1, &stmt, nullptr);
    const QByteArray t8 = table.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes before binding them.
    sqlite3_bind_text(stmt, 1, t8.constData(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        columns.push_back({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))),
                           QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)))});
    sqlite3_finalize(stmt);
    sqlite3_close(scratch);
    return {table, columns};
}


void CheckFieldName(const QString& column) {
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!valid.match(column).hasMatch())
        throw EngineError(QStringLiteral("column name \"%1\": a DBF field name is made of Latin "
                                         "letters, digits and \"_\"").arg(column));
    // Example: "customer_id" has 11 characters and is rejected.
    if (column.size() > 10)
        throw EngineError(QStringLiteral("column name \"%1\" is longer than the 10 characters "
                                         "a DBF field name can hold").arg(column));
}

struct Declared {
    QString word;
    int p = -1;
    int s = -1;
};

Declared Parse(const QString& declaredType) {
    static const QRegularExpression form(
        QStringLiteral("^\\s*([a-z ]+?)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?\\s*$"));
    // Lowercasing first lets "Numeric(10, 2)" match, giving word "numeric", p 10 and s 2.
    const auto m = form.match(declaredType.toLower());
    Declared d;
    // Without a match (a digit in the type word, or an empty type) the word stays empty, and
    // FieldForColumn ends at its "cannot be stored" error.
    if (!m.hasMatch()) return d;
    // simplified collapses inner spaces, so "double   precision" becomes "double precision".
    d.word = m.captured(1).simplified();
    if (m.capturedLength(2) > 0) d.p = m.captured(2).toInt();
    if (m.capturedLength(3) > 0) d.s = m.captured(3).toInt();
    return d;
}

bool OneOf(const QString& word, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (word == QLatin1String(w)) return true;
    return false;
}

}  // namespace

dbf::FieldSpec FieldForColumn(const QString& column, const QString& declaredType) {
    CheckFieldName(column);
    const Declared d = Parse(declaredType);
    auto make = [&](char type, int length, int decimals) {
        return dbf::FieldSpec{column, type, length, decimals};
    };
    if (OneOf(d.word, {"integer", "int", "smallint", "tinyint", "mediumint", "bigint"}))
        return make('I', 4, 0);
    if (OneOf(d.word, {"double", "float", "real", "double precision"}))
        // The decimals of a B field only say how to show it, but some readers (pgdbf) round to
        // them: ten keep every value typed by hand.
        return make('B', 8, d.s >= 0 ? std::min(d.s, 15) : 10);
    if (OneOf(d.word, {"char", "varchar", "character", "nchar", "nvarchar", "character varying"})) {
        // A char type without a length holds one character.
        const int n = d.p < 0 ? 1 : d.p;
        if (n < 1 || n > 254)
            throw EngineError(QStringLiteral("column %1 %2: a DBF text field holds 1 to 254 "
                                             "characters (use memo for longer texts)")
                                  .arg(column, declaredType));
        return make('C', n, 0);
    }
    if (OneOf(d.word, {"numeric", "decimal", "number"})) {
        const int p = d.p < 0 ? 15 : d.p;
        const int s = d.s < 0 ? (d.p < 0 ? 2 : 0) : d.s;
        // The width counts the digits, a point when there are decimals, and a sign: numeric(10,2)
        // gives 10 + 1 + 1 = 12, and a bare numeric gives 15 + 1 + 1 = 17 with 2 decimals.
        const int width = p + (s > 0 ? 1 : 0) + 1;
        // A width of 20 allows at most 18 digits with decimals, or 19 without.
        if (p < 1 || s > p || width > 20)
            throw EngineError(QStringLiteral("column %1 %2: a DBF number holds at most 20 "
                                             "characters").arg(column, declaredType));
        return make('N', width, s);
    }
    if (d.word == QLatin1String("date")) return make('D', 8, 0);
    if (OneOf(d.word, {"logical", "bool", "boolean"})) return make('L', 1, 0);
    // A memo field stores a 4-byte block reference in the record.
    if (OneOf(d.word, {"memo", "text", "clob"})) return make('M', 4, 0);
    if (OneOf(d.word, {"timestamp", "datetime"})) return make('T', 8, 0);
    // Currency is an 8-byte field with 4 fixed decimals.
    if (OneOf(d.word, {"money", "currency"})) return make('Y', 8, 4);
    throw EngineError(QStringLiteral("column %1: type \"%2\" cannot be stored in a DBF table")
                          .arg(column, declaredType));
}

TableDefinition ParseCreateTable(const QString& statement) {
    const auto [table, columns] = ReadColumns(statement);
    TableDefinition definition{table, {}};
    // Columns are mapped in their declared order, and the first column that does not fit stops the
    // whole statement.
    for (const Column& column : columns) definition.fields.push_back(FieldForColumn(column.name, column.type));
    return definition;
}
