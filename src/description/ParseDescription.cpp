#include "description/ParseDescription.h"

#include "proc/Text.h"

#include <utility>
#include <vector>

namespace {

constexpr QChar kBlank = u' ';

bool IsSkippedLine(const QString& trimmed) {
    return trimmed.size() < 2 || trimmed.startsWith(u"//");
}

// Joins the lines after pos to the statement begun on it until the text holds ">", leaving pos
// on the last line joined. A statement that never gets its ">" ends with the text, which
// stands in for it.
QString JoinStatement(QString statement, const QStringList& lines, qsizetype& pos) {
    bool closed = statement.contains(u'>');
    while (!closed && pos + 1 < lines.size()) {
        const QString next = TrimControl(lines[++pos]);
        statement += kBlank + next;
        closed = next.contains(u'>');  // only the new part can bring the first ">"
    }
    if (!closed) statement += u'>';
    return statement;
}

// Where c first stands twice in a row, or -1. A plain scan: Qt's search for a two-character
// text prepares a matcher per call, which costs more than the scan on these short lines.
qsizetype IndexOfDoubled(QStringView s, QChar c) {
    for (qsizetype i = 0; i + 1 < s.size(); ++i)
        if (s[i] == c && s[i + 1] == c) return i;
    return -1;
}

QString CutComment(const QString& statement) {
    const qsizetype comment = IndexOfDoubled(statement, u'/');
    return comment < 0 ? statement : TrimControl(QStringView(statement).first(comment));
}

bool IsGroupTag(const QString& s) {
    return s[0] == u'<' && s[1] != u'/' && IndexOfDoubled(s, u'!') >= 0;
}

bool IsClosingTag(const QString& s) {
    return s.startsWith(u"</");
}

// Attribute names met so far, each with the last value it had. A description repeats a
// handful of names on every item, most with one of a few values (db=main, input=edit); sharing
// one copy of each spares allocations per attribute.
class AttributeCache {
  public:
    // "name=value" sets attribute name; text without "=" is a value with an empty name.
    void Store(TNvDescriptorItem& item, QStringView pair) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals < 0) {
            item.SetAttr(QString(), pair.toString());
            return;
        }
        Known& known = Find(pair.first(equals));
        const QStringView value = pair.sliced(equals + 1);
        if (QStringView(known.value) != value) known.value = value.toString();
        item.SetAttr(known.name, known.value);
    }

  private:
    struct Known {
        QString name, value;
    };

    Known& Find(QStringView name) {
        for (Known& known : names_)
            if (QStringView(known.name) == name) return known;
        if (names_.size() == kMaxNames) names_.pop_back();  // a text of many odd names
        return names_.emplace_back(Known{name.toString(), QString()});
    }

    static constexpr std::size_t kMaxNames = 24;
    std::vector<Known> names_;
};

// What one parse keeps from statement to statement: the attribute cache, and room for the
// text being split, so that splitting a statement costs no allocation of its own.
struct ParseState {
    AttributeCache attributes;
    QString collapsed;
    QString pair;
};

QChar* RoomFor(QString& buffer, qsizetype size) {
    if (buffer.size() < size) buffer.resize(size);
    return buffer.data();
}

// Blank runs become single blanks (the first two characters are copied as they are).
QStringView CollapseBlanks(QStringView part, QString& room) {
    QChar* out = RoomFor(room, part.size());
    qsizetype n = 0;
    for (QChar c : part) {
        if (c == kBlank && n >= 2 && out[n - 1] == kBlank) continue;
        out[n++] = c;
    }
    return QStringView(out, n);
}

// Splits the attribute part into pairs. A pair ends at a blank outside quotes once its value has
// begun; quotes (" or ') group blanks and "=" into a value and are not kept; blanks outside
// quotes are dropped, which glues a word without "=" onto the next pair's name.
void ParseAttributes(TNvDescriptorItem& item, QStringView part, ParseState& state) {
    const QStringView text = CollapseBlanks(part, state.collapsed);
    // The pair being read, in room the size of the whole text (no pair is longer).
    QChar* pair = RoomFor(state.pair, text.size());
    qsizetype length = 0;
    bool inQuote = false;
    bool afterEquals = false;
    bool valueStarted = false;
    QChar quote;
    for (QChar c : text) {
        if (!inQuote && c == kBlank && valueStarted) {
            state.attributes.Store(item, QStringView(pair, length));
            length = 0;
            afterEquals = valueStarted = false;
            continue;
        }
        if (!inQuote && c == u'=') {
            pair[length++] = c;
            afterEquals = true;
            continue;
        }
        if (afterEquals && c != kBlank) valueStarted = true;
        if (inQuote && c == quote) {
            inQuote = false;
        } else if (!inQuote && (c == u'"' || c == u'\'')) {
            inQuote = true;
            quote = c;
        } else if (c != kBlank || inQuote) {
            pair[length++] = c;
        }
    }
    if (length > 0) state.attributes.Store(item, QStringView(pair, length));
}

// The label ends at the last blank before the first "="; without "=" the whole body is label.
struct TagParts {
    QString name;
    QStringView attributes;
};

TagParts SplitBody(QStringView body) {
    const qsizetype equals = body.indexOf(u'=');
    if (equals < 0) return {TrimControl(body), {}};
    const qsizetype blank = equals > 0 ? body.first(equals).lastIndexOf(kBlank) : -1;
    if (blank < 0) return {QString(), body};
    return {TrimControl(body.first(blank)), body.sliced(blank + 1)};
}

// The first and last characters of the statement are dropped unseen ("<" and ">" when well
// formed); a body that starts with "!" loses two characters (the "!!" of a group tag). An empty
// body makes no item.
TNvDescriptorItem* ParseTag(const QString& statement, TNvDescriptor& list, ParseState& state) {
    QStringView body = QStringView(statement).sliced(1, statement.size() - 2);
    if (body.isEmpty()) return nullptr;
    if (body[0] == u'!') body = body.sliced(qMin<qsizetype>(2, body.size()));
    const TagParts parts = SplitBody(body);
    TNvDescriptorItem& item = list.AddItem(parts.name);
    ParseAttributes(item, parts.attributes, state);
    return &item;
}

}  // namespace

void ParseDescription(TNvDescriptor& root, const QStringList& lines) {
    // Open lists, innermost last; kept here rather than on the call stack, as text may nest
    // groups as deep as it has lines.
    std::vector<TNvDescriptor*> open{&root};
    ParseState state;
    for (qsizetype pos = 0; pos < lines.size(); ++pos) {
        QString first = TrimControl(lines[pos]);
        if (IsSkippedLine(first)) continue;
        const QString s = CutComment(JoinStatement(std::move(first), lines, pos));
        if (s.size() < 2) continue;  // a lone "<" left by the comment cut
        if (IsGroupTag(s)) {
            if (TNvDescriptorItem* group = ParseTag(s, *open.back(), state))
                open.push_back(&group->EnsureChildren());
        } else if (IsClosingTag(s)) {
            open.pop_back();
            if (open.empty()) return;  // a closing tag at the top level ends the text
        } else {
            ParseTag(s, *open.back(), state);
        }
    }
}
