#include "store/ServerSession.h"

#include "store/ServerTables.h"
#include "store/sql/ColumnTypes.h"
#include "store/sql/EngineError.h"
#include "store/sql/SqlText.h"

using sqltext::IsKeyword;
using sqltext::Token;
using sqltext::Tokens;

namespace {

// Server type OIDs (pg_type.h) of the values that do not come back as text.
constexpr unsigned kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701, kVarchar = 1043,
                   kNumeric = 1700;

QVariant ValueOf(const PgValue& text, unsigned type) {
    if (!text) return {};
    switch (type) {
        case kBool: return qlonglong(*text == u"t" ? 1 : 0);
        case kInt2:
        case kInt4:
        case kInt8: return text->toLongLong();
        case kFloat4:
        case kFloat8: return text->toDouble();
        case kNumeric:
            // A column of whole numbers, numeric(n,0), reads as integers in a folder too.
            if (!text->contains(u'.')) return text->toLongLong();
            return text->toDouble();
        case kVarchar: {
            // A character field keeps no trailing blanks in a folder: a DBF pads them away.
            qsizetype end = text->size();
            while (end > 0 && text->at(end - 1) == u' ') --end;
            return text->left(end);
        }
        default: return *text;
    }
}

// A select list item the server would name otherwise than the folder engine: an expression
// without "as". SQLite names such a column by the expression as written ("max(code)"), the
// server by a word of its own ("max").
bool NeedsName(const std::vector<Token>& item) {
    if (item.empty()) return false;
    if (item.size() >= 2 && IsKeyword(item[item.size() - 2], "as")) return false;
    const auto plainName = [](const Token& t) { return t.kind == Token::Kind::Word || t.kind == Token::Kind::Quoted; };
    if (item.size() == 1) return !plainName(item[0]) && item[0].text != u"*";  // a column, or *
    // table.column and table.*
    return !(item.size() == 3 && plainName(item[0]) && item[1].text == u"." &&
             (plainName(item[2]) || item[2].text == u"*"));
}

// The statement with "as" and the folder engine's name added to each select list item that
// needs one.
QString WithColumnNames(const QString& statement) {
    Tokens t(statement);
    if (!IsKeyword(t.Peek(), "select")) return statement;
    t.Take();
    t.Accept("distinct");
    QString out;
    int copied = 0;
    std::vector<Token> item;
    int depth = 0;
    const auto close = [&](int at) {
        if (NeedsName(item)) {
            const QString text = statement.mid(item.front().begin, item.back().end - item.front().begin);
            out += statement.mid(copied, at - copied) + QStringLiteral(" as ") + PgConnection::Name(text);
            copied = at;
        }
        item.clear();
    };
    while (!t.AtEnd()) {
        const Token token = t.Peek();
        if (depth == 0 && (IsKeyword(token, "from") || token.text == u",")) {
            close(item.empty() ? token.begin : item.back().end);
            if (IsKeyword(token, "from")) break;
            t.Take();
            continue;
        }
        if (token.text == u"(") ++depth;
        if (token.text == u")") --depth;
        item.push_back(t.Take());
    }
    if (t.AtEnd() && !item.empty()) close(item.back().end);
    return out + statement.mid(copied);
}

// The statement with each literal that a column is compared with or set to ("code=5",
// "fio ilike '%ова%'", "set f2='text'") as a parameter, and the literals' texts: the server
// then plans the statement once for every protocol, and knows each parameter's type from
// its column. Other literals stay in the text.
std::pair<QString, std::vector<PgValue>> Parameterized(const QString& statement) {
    static const QStringList kOperators{QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("!="),
                                        QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("<="),
                                        QStringLiteral(">=")};
    Tokens t(statement);
    QString out;
    std::vector<PgValue> values;
    int copied = 0;
    Token beforePrevious, previous;
    while (!t.AtEnd()) {
        Token token = t.Take();
        if (token.kind == Token::Kind::Number) {
            // 36.6 and 1e+5 come as several tokens side by side: one literal.
            while (t.Peek().begin == token.end &&
                   (t.Peek().text == u"." || t.Peek().kind == Token::Kind::Number ||
                    ((t.Peek().text == u"+" || t.Peek().text == u"-") && token.text.endsWith(u'e', Qt::CaseInsensitive)))) {
                const Token next = t.Take();
                token.text += next.text;
                token.end = next.end;
            }
        }
        const bool literal = token.kind == Token::Kind::String || token.kind == Token::Kind::Number;
        const bool compared = (previous.kind == Token::Kind::Symbol && kOperators.contains(previous.text)) ||
                              IsKeyword(previous, "ilike");
        const bool ofColumn = beforePrevious.kind == Token::Kind::Word || beforePrevious.kind == Token::Kind::Quoted;
        if (literal && compared && ofColumn) {
            values.push_back(token.text);
            out += statement.mid(copied, token.begin - copied) + u'$' + QString::number(values.size());
            copied = token.end;
        }
        beforePrevious = previous;
        previous = token;
    }
    return {out + statement.mid(copied), values};
}

// The decimals a number literal gives, its trailing zeros not counted: "37.250" gives 2.
int DecimalsOf(const QString& number) {
    const qsizetype point = number.indexOf(u'.');
    if (point < 0 || number.contains(u'e', Qt::CaseInsensitive)) return 0;
    qsizetype end = number.size();
    while (end > point + 1 && number.at(end - 1) == u'0') --end;
    return int(end - point - 1);
}

QString TableName(Tokens& t) {
    const Token name = t.Take();
    if (name.kind != Token::Kind::Word && name.kind != Token::Kind::Quoted)
        throw EngineError(QStringLiteral("near \"%1\": a table name was expected").arg(name.text));
    return name.text.toLower();
}

}  // namespace

namespace {

std::vector<QVariant> Values(const PgRow& row, const std::vector<unsigned>& types) {
    std::vector<QVariant> values;
    values.reserve(row.size());
    for (size_t c = 0; c < row.size(); ++c) values.push_back(ValueOf(row[c], types[c]));
    return values;
}

}  // namespace

ServerSession::ServerSession(const QString& address, QString schema) : server_(address), schema_(std::move(schema)) {
    server_.Keep(QStringLiteral("set search_path = %1, %2")
                     .arg(PgConnection::Name(LiveSchema(schema_)), PgConnection::Name(schema_)));
}

QString ServerSession::Rewritten(const QString& statement) const {
    Tokens t(statement);
    QString out;
    int copied = 0;
    const auto replace = [&](const Token& token, const QString& text) {
        out += statement.mid(copied, token.begin - copied) + text;
        copied = token.end;
    };
    Token previous;
    while (!t.AtEnd()) {
        const Token token = t.Take();
        if (IsKeyword(token, "like")) replace(token, QStringLiteral("ilike"));
        else if (token.kind == Token::Kind::String && token.text == u"0000-00-00") replace(token, QStringLiteral("null"));
        else if (IsKeyword(token, "real") && IsKeyword(previous, "as")) replace(token, QStringLiteral("double precision"));
        else if (IsKeyword(token, "char") && !IsKeyword(previous, "as") && t.Peek().text == u"(")
            replace(token, QStringLiteral("chr"));  // the character of a code, as SQLite's char(10)
        previous = token;
    }
    return out + statement.mid(copied);
}

// A number given to an N or F column with more decimals than the field keeps is refused, as
// the DBF codec refuses it: the server would round it and the value shown would not be the
// one stored.
void ServerSession::CheckScale(const QString& statement) {
    Tokens t(statement);
    if (!t.Accept("update")) return;
    const QString table = TableName(t);
    if (!t.Accept("set")) return;  // a schema-qualified table is the store's own statement
    auto found = fields_.find(table);
    if (found == fields_.end()) {
        QHash<QString, dbf::FieldSpec> byColumn;
        for (const ServerField& f : ServerFields(server_, schema_, table)) byColumn.insert(f.column, f.field);
        found = fields_.insert(table, byColumn);
    }
    while (!t.AtEnd() && !IsKeyword(t.Peek(), "where")) {
        const Token column = t.Take();
        if (t.Peek().text != u"=") return;  // not a plain assignment list: nothing to check
        t.Take();
        t.Accept("-");
        Token value = t.Take();
        while (value.kind == Token::Kind::Number && t.Peek().begin == value.end && t.Peek().text != u",") {
            const Token next = t.Take();
            value.text += next.text;
            value.end = next.end;
        }
        const dbf::FieldSpec kept = found->value(column.text.toLower());
        if (value.kind == Token::Kind::Number && (kept.type == 'N' || kept.type == 'F') &&
            DecimalsOf(value.text) > kept.decimals)
            throw EngineError(QStringLiteral("%1, field %2: %3 has more digits after the decimal point than the "
                                             "field keeps (%4)")
                                  .arg(table, column.text, value.text)
                                  .arg(kept.decimals));
        if (t.Peek().text == u",") t.Take();
        else if (!IsKeyword(t.Peek(), "where") && !t.AtEnd()) return;
    }
}

int ServerSession::Run(const QString& statement, QueryResult* result) {
    CheckScale(statement);
    Tokens t(statement);
    if (IsKeyword(t.Peek(), "create") && IsKeyword(t.Peek(1), "table")) {
        const TableDefinition definition = ParseCreateTable(statement);
        CreateServerTable(server_, schema_, definition.name.toLower(), definition.fields);
        server_.ForgetPrepared();
        fields_.clear();
        return 0;
    }
    if (IsKeyword(t.Peek(), "drop") && IsKeyword(t.Peek(1), "table")) {
        t.Take();
        t.Take();
        const bool ifExists = t.Accept("if") && t.Accept("exists");
        const QString table = TableName(t);
        const bool exists = !server_.Query(QStringLiteral("select 1 from information_schema.tables where "
                                                         "table_schema = $1 and table_name = $2"),
                                          {schema_, table})
                                 .empty();
        if (!exists) {
            if (ifExists) return 0;
            throw EngineError(QStringLiteral("no such table: %1").arg(table));
        }
        DropServerTable(server_, schema_, table);
        server_.ForgetPrepared();
        fields_.clear();
        return 0;
    }
    if (IsKeyword(t.Peek(), "create") && (IsKeyword(t.Peek(1), "index") || IsKeyword(t.Peek(2), "index"))) {
        // An index is the table's, not its view's.
        t.Take();
        const bool unique = t.Accept("unique");
        t.Take();  // INDEX
        if (t.Accept("if")) {
            t.Accept("not");
            t.Accept("exists");
        }
        const QString name = TableName(t);
        if (!t.Accept("on")) throw EngineError(QStringLiteral("near \"%1\": ON was expected").arg(t.Peek().text));
        const QString table = TableName(t);
        server_.Execute(QStringLiteral("create %1index if not exists %2 on %3.%4 %5")
                            .arg(unique ? QStringLiteral("unique ") : QString(), PgConnection::Name(name),
                                 PgConnection::Name(schema_), PgConnection::Name(table), t.Rest()));
        return 0;
    }
    if (IsKeyword(t.Peek(), "drop") && IsKeyword(t.Peek(1), "index")) {
        t.Take();
        t.Take();
        const bool ifExists = t.Accept("if") && t.Accept("exists");
        server_.Execute(QStringLiteral("drop index %1%2.%3")
                            .arg(ifExists ? QStringLiteral("if exists ") : QString(), PgConnection::Name(schema_),
                                 PgConnection::Name(TableName(t))));
        return 0;
    }
    if (IsKeyword(t.Peek(), "delete") && IsKeyword(t.Peek(1), "from")) {
        t.Take();
        t.Take();
        const QString table = TableName(t);
        QString condition;
        if (t.Accept("where")) condition = QStringLiteral(" and (%1)").arg(Rewritten(t.Rest()));
        else if (!t.AtEnd()) throw EngineError(QStringLiteral("near \"%1\": syntax error").arg(t.Peek().text));
        return server_
            .Run(QStringLiteral("update %1.%2 set _deleted = true where not _deleted%3")
                     .arg(PgConnection::Name(schema_), PgConnection::Name(table), condition))
            .changes;
    }
    const auto [text, values] = Parameterized(Rewritten(WithColumnNames(statement)));
    // A statement without values to take out is seldom run twice: it goes as it is.
    const PgResult done = values.empty() ? server_.Run(text) : server_.RunPrepared(text, values);
    if (result) {
        result->columns = done.columns;
        result->rows.clear();
        for (const PgRow& row : done.rows) result->rows.push_back(Values(row, done.types));
        result->changes = done.changes;
    }
    return done.changes;
}

QueryResult ServerSession::Query(const QString& sql) {
    QueryResult result;
    Run(sqltext::OnlyStatement(sql), &result);
    return result;
}

int ServerSession::Execute(const QString& sql) {
    int changes = 0;
    for (const QString& statement : sqltext::SplitStatements(sql)) changes += Run(statement, nullptr);
    return changes;
}

QStringList ServerSession::QueryEach(const QString& sql, const RowSink& sink) {
    const QString statement = sqltext::OnlyStatement(sql);
    if (!IsKeyword(Tokens(statement).Peek(), "select")) throw EngineError(QStringLiteral("only a SELECT can be streamed"));
    // A cursor lives in a transaction: the batch's, or one of its own.
    const bool own = batchDepth_ == 0;
    if (own) server_.Begin();
    try {
        server_.Execute(QStringLiteral("declare velmora_each no scroll cursor for ") + Rewritten(WithColumnNames(statement)));
        QStringList columns;
        for (bool more = true; more;) {
            const PgResult part = server_.Run(QStringLiteral("fetch 2000 from velmora_each"));
            columns = part.columns;
            if (part.rows.empty()) break;
            for (const PgRow& row : part.rows)
                if (!sink(Values(row, part.types))) {
                    more = false;
                    break;
                }
        }
        server_.Execute(QStringLiteral("close velmora_each"));
        if (own) server_.Commit();
        return columns;
    } catch (...) {
        if (own) {
            try {
                server_.Rollback();
            } catch (...) {
                // The failure that brought us here is the one to tell.
            }
        }
        throw;
    }
}

void ServerSession::BeginBatch() {
    if (batchDepth_++ > 0) return;
    try {
        server_.Begin();
    } catch (...) {
        batchDepth_ = 0;
        throw;
    }
}

void ServerSession::EndBatch() {
    if (batchDepth_ == 0 || --batchDepth_ > 0) return;
    server_.Commit();
}

void ServerSession::RollbackBatch() {
    if (batchDepth_ == 0) return;
    batchDepth_ = 0;
    server_.Rollback();
}
