/*
 * Recognizes the two whole-table aggregate statements by walking the tokens once: SELECT, count or
 * min with its argument, an optional alias, FROM, one table name, then at most a semicolon. Any
 * token out of that order gives nothing. The parsed aggregate keeps the result name SQLite would
 * show, so FirstInOrderStatement's rewrite answers under the same column name.
 */
#include "WholeTableAggregate.h"

#include "SqlText.h"

using sqltext::IsKeyword;
using sqltext::Token;
using sqltext::Tokens;
using sqltext::QuoteName;

namespace {

// A bare word and a quoted identifier both count as a name.
bool IsName(const Token& t) {
    return t.kind == Token::Kind::Word || t.kind == Token::Kind::Quoted;
}

// "(", then the argument, then ")": "*" for count, a column name for min.
bool TakeArgument(Tokens& t, WholeTableAggregate& a) {
    const Token open = t.Take();
    if (open.kind != Token::Kind::Symbol || open.text != u"(") return false;
    const Token argument = t.Take();
    if (a.kind == WholeTableAggregate::Kind::CountAll) {
        if (argument.kind != Token::Kind::Symbol || argument.text != u"*") return false;
    } else {
        if (!IsName(argument)) return false;
        // Sliced from the statement by the token's bounds rather than taken as its text, so any
        // quotes stay as written.
        a.column = t.Statement().mid(argument.begin, argument.end - argument.begin);
    }
    const Token close = t.Take();
    return close.kind == Token::Kind::Symbol && close.text == u")";
}


}  // namespace

std::optional<WholeTableAggregate> ParseWholeTableAggregate(const QString& statement) {
    Tokens t(statement);
    if (!t.Accept("select")) return std::nullopt;
    const int begin = t.Peek().begin;
    WholeTableAggregate a;
    if (t.Accept("count"))
        a.kind = WholeTableAggregate::Kind::CountAll;
    else if (t.Accept("min"))
        a.kind = WholeTableAggregate::Kind::Min;
    else
        return std::nullopt;
    if (!TakeArgument(t, a)) return std::nullopt;
    // Without an alias SQLite names the column by the expression as written.
    a.name = statement.mid(begin, t.Peek().begin - begin).trimmed();
    // An alias comes after AS, or directly when the next token is not FROM; "select count(*) n
    // from t" gives the name "n" instead of "count(*)".
    if (t.Accept("as") || !IsKeyword(t.Peek(), "from")) {
        const Token alias = t.Take();
        if (!IsName(alias)) return std::nullopt;
        a.name = alias.text;
    }
    if (!t.Accept("from")) return std::nullopt;
    const Token table = t.Take();
    if (!IsName(table)) return std::nullopt;
    a.table = table.text;
    a.tableAsWritten = statement.mid(table.begin, table.end - table.begin);
    // One trailing semicolon is allowed; any other token left over rejects the statement.
    if (t.Peek().kind == Token::Kind::Symbol && t.Peek().text == u";") t.Take();
    if (!t.AtEnd()) return std::nullopt;
    return a;
}

QString FirstInOrderStatement(const WholeTableAggregate& min) {
    // The subquery yields one row even for an empty table, NULL then, and skipping nulls matches
    // min(); column and table go in as written, and only the result name is quoted.
    return QStringLiteral("select (select %1 from %2 where %1 is not null order by %1 limit 1) as %3")
        .arg(min.column, min.tableAsWritten, QuoteName(min.name));
}
