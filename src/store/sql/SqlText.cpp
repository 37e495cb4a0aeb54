/*
 * Splits SQL text into statements and lexes one statement into tokens, treating quoted runs and
 * comments as opaque so that a ';' or a word inside them is never acted on. SkipQuotedOrComment is
 * the one scanner both rely on: SplitStatements uses it to step over quotes and comments while
 * looking for ';', and Tokens::Lex uses it to drop comments and to measure quoted names and
 * strings. Tokens lexes lazily: Peek fills a lookahead list on demand, Take and Accept consume
 * from its front, and Rest slices the original statement from the next unconsumed token.
 */
#include "SqlText.h"

#include "EngineError.h"

namespace sqltext {
namespace {

// Length of the quoted run or comment starting at i, or 0 when none starts there.
int SkipQuotedOrComment(const QString& s, int i) {
    const QChar c = s.at(i);
    const int n = s.size();
    if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
        const QChar close = c == u'[' ? QChar(u']') : c;
        int j = i + 1;
        while (j < n) {
            if (s.at(j) == close) {
                // Inside '...', "..." and `...` a doubled closing character stands for itself, so
                // 'it''s' is one run of 7 characters; a bracketed name has no such escape, and its
                // first ']' ends it.
                if (close != u']' && j + 1 < n && s.at(j + 1) == close) {
                    j += 2;  // doubled quote inside
                    continue;
                }
                return j + 1 - i;
            }
            ++j;
        }
        // An unterminated quote takes the rest of the text, so no ';' after a stray quote ever
        // splits a statement.
        return n - i;
    }
    if (c == u'-' && i + 1 < n && s.at(i + 1) == u'-') {
        // A line comment ends just after its newline, or at the end of the text when there is
        // none.
        int j = s.indexOf(u'\n', i);
        return (j < 0 ? n : j + 1) - i;
    }
    if (c == u'/' && i + 1 < n && s.at(i + 1) == u'*') {
        int j = s.indexOf(QStringLiteral("*/"), i + 2);
        return (j < 0 ? n : j + 2) - i;
    }
    return 0;
}

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

}  // namespace

QStringList SplitStatements(const QString& text) {
    QStringList out;
    int start = 0;
    int i = 0;
    while (i < text.size()) {
        if (int skip = SkipQuotedOrComment(text, i)) {
            i += skip;
            continue;
        }
        if (text.at(i) == u';') {
            const QString piece = text.mid(start, i - start).trimmed();
            if (!piece.isEmpty()) out << piece;
            start = i + 1;
        }
        ++i;
    }
    const QString last = text.mid(start).trimmed();
    if (!last.isEmpty()) out << last;
    // A statement made only of comments is no statement.
    QStringList real;
    for (const QString& s : out) {
        Tokens t(s);
        if (!t.AtEnd()) real << s;
    }
    return real;
}

QString OnlyStatement(const QString& sql) {
    const QStringList statements = SplitStatements(sql);
    if (statements.size() != 1)
        throw EngineError(statements.isEmpty() ? QStringLiteral("the statement is empty")
                                               : QStringLiteral("a query must be one statement"));
    return statements.front();
}

Tokens::Tokens(QString statement) : statement_(std::move(statement)) {}

Token Tokens::Lex() {
    const QString& s = statement_;
    const int n = s.size();
    while (pos_ < n) {
        if (s.at(pos_).isSpace()) {
            ++pos_;
            continue;
        }
        const QChar c = s.at(pos_);
        // Only '-' and '/' are tried here, because passing a quote character would skip a quoted
        // name or string as if it were a comment.
        if ((c == u'-' || c == u'/') && SkipQuotedOrComment(s, pos_)) {
            pos_ += SkipQuotedOrComment(s, pos_);
            continue;
        }
        break;
    }
    Token t;
    t.begin = pos_;
    // At the end the End token's begin and end both equal the statement's length, so Rest then
    // gives an empty string.
    if (pos_ >= n) {
        t.end = pos_;
        return t;
    }
    const QChar c = s.at(pos_);
    if (c == u'"' || c == u'`' || c == u'[' || c == u'\'') {
        const int len = SkipQuotedOrComment(s, pos_);
        const QChar close = c == u'[' ? QChar(u']') : c;
        // len counts both quote characters, so "[a b]" (len 5) gives inner "a b"; doubled quotes
        // are then collapsed, so 'it''s' gives it's.
        QString inner = s.mid(pos_ + 1, std::max(0, len - 2));
        if (close != u']') inner.replace(QString(2, close), QString(close));
        t.kind = c == u'\'' ? Token::Kind::String : Token::Kind::Quoted;
        t.text = inner;
        pos_ += len;
    } else if (IsWordChar(c)) {
        int j = pos_;
        while (j < n && IsWordChar(s.at(j))) ++j;
        t.text = s.mid(pos_, j - pos_);
        // A word starting with a digit is a Number, so "12abc" is one Number token and "1.5" lexes
        // as "1", ".", "5".
        t.kind = c.isDigit() ? Token::Kind::Number : Token::Kind::Word;
        pos_ = j;
    } else {
        // Every other character is a Symbol of its own, so a two-character operator such as "<="
        // arrives as two tokens.
        t.kind = Token::Kind::Symbol;
        t.text = QString(c);
        ++pos_;
    }
    t.end = pos_;
    return t;
}

const Token& Tokens::Peek(int ahead) {
    while (lookahead_.size() <= ahead) lookahead_.append(Lex());
    return lookahead_.at(ahead);
}

Token Tokens::Take() {
    Peek();
    return lookahead_.takeFirst();
}

bool Tokens::Accept(const char* keyword) {
    if (!IsKeyword(Peek(), keyword)) return false;
    Take();
    return true;
}

// Positions come from Lex, so this is the statement's own text, comments and quotes intact, from
// the first token not yet taken, however far Peek has already looked ahead.
QString Tokens::Rest() { return statement_.mid(Peek().begin); }

bool IsKeyword(const Token& t, const char* keyword) {
    // Only bare words match: a quoted "select" is a Quoted token and never counts as a keyword.
    return t.kind == Token::Kind::Word &&
           t.text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

QString QuoteName(const QString& name) {
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

}  // namespace sqltext
