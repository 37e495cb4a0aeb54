#pragma once

// Statements that ask one aggregate of a whole table, "select count(*) from t" and
// "select min(code) as first from t", which the session answers without letting SQLite step
// through every record: count(*) from the deletion flags or an index, min(column) as the
// first value in the column's order, which an index gives at once (SQLite hands max(), but
// not min(), to a virtual table as an ORDER BY it may take from an index).

#include <QString>

#include <optional>

struct WholeTableAggregate {
    enum class Kind { CountAll, Min };
    Kind kind = Kind::CountAll;
    // For Min, as written: a double-quoted name that is no column must read as SQLite reads
    // it in the statement asked, not be quoted anew.
    QString column;
    QString table;
    QString tableAsWritten;
    QString name;    // the result column's name, as SQLite would give it
};

// The aggregate a statement asks, or nothing for any other statement (a WHERE, a second
// column, an expression, another function).
std::optional<WholeTableAggregate> ParseWholeTableAggregate(const QString& statement);

// The same question as a statement SQLite answers from an ordered scan: one row, NULL for
// an empty table, under the same column name.
QString FirstInOrderStatement(const WholeTableAggregate& min);
