/*
 * Holds the keystroke filters and commit rules for the single-line editor and the memo on a
 * descriptor item, chosen by the item's "type" attribute. Each typed character passes the cp1251
 * and column-length checks before the rules of its type. TypeIntoEditor replays a string through
 * AcceptEditChar, and FitToLimit cuts pasted text down to the column. Commits write the "value"
 * and "define" attributes only after the same cp1251 and length checks pass, so a refused text
 * leaves the item as it was.
 */
#include "binding/EditRules.h"

#include "binding/SqlValues.h"
#include "binding/ValueKinds.h"
#include "proc/Dates.h"
#include "proc/Text.h"

#include <algorithm>

namespace {

using Decision = CharDecision::Kind;
using Commit = CommitResult::Kind;

const QString kValue = QStringLiteral("value");
const QString kDefine = QStringLiteral("define");

// Control codes as the editor hands them over: Backspace, Tab and Enter (carriage return).
constexpr char16_t kBackspace = 8;
constexpr char16_t kTab = 9;
constexpr char16_t kEnter = 13;
// A date's year goes into a four-digit column.
constexpr int kLastYear = 9999;

CharDecision Decide(Decision kind, QChar replacement = {}, const QString& reason = {}) {
    CharDecision decision;
    decision.kind = kind;
    decision.replacement = replacement;
    decision.reason = reason;
    return decision;
}

CommitResult Result(Commit kind, const QString& reason = {}) {
    CommitResult result;
    result.kind = kind;
    result.reason = reason;
    return result;
}

ValueType TypeOf(const TNvDescriptorItem& item) {
    return TypeCode(item.GetAttr(QStringLiteral("type")));
}

bool IsIntegerKind(ValueType type) {
    return type == ValueType::Int;
}

bool IsTextKind(ValueType type) {
    return type == ValueType::Char || type == ValueType::Text;
}

// The text as it would be after the key. A control character (below 32) adds nothing to it.
QString Candidate(const QString& before, QChar ch, const QString& after) {
    return ch.unicode() >= 32 ? before + ch + after : before + after;
}

// The width in units of the character that ends at index end (0 at the start).
qsizetype WidthBefore(QStringView text, qsizetype end) {
    if (end <= 0) return 0;
    // A surrogate pair counts as 2 units, so a cut never splits it: for "a" followed by an emoji,
    // with end 3, this gives 2.
    return end >= 2 && text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate() ? 2 : 1;
}

// "N знака" or "N знаков", as the number of characters follows "не больше" or "длиннее".
QString CharsWord(qsizetype n) {
    // Numbers ending in 1, except those ending in 11, take "знака": 21 gives "21 знака", while 11
    // and 5 take "знаков".
    const bool one = n % 10 == 1 && n % 100 != 11;
    return QString::number(n) + (one ? QStringLiteral(" знака") : QStringLiteral(" знаков"));
}

QString TypedTooLong(int limit) {
    return QStringLiteral("В поле помещается не больше %1.").arg(CharsWord(limit));
}

// Why one more character cannot go between before and after; nothing when it can.
std::optional<QString> NoRoomBetween(const TNvDescriptorItem& item, const QString& before,
                                     const QString& after) {
    const int limit = TextLimit(item);
    // Room is counted in characters for the one being added. With limit 5, before "ab" and after
    // "cd", 2+1+2=5 fits; before "abc" gives 6 and is refused.
    if (limit <= 0 || CharCount(before) + 1 + CharCount(after) <= limit) return std::nullopt;
    return TypedTooLong(limit);
}

CharDecision FloatChar(const QString& before, QChar ch, const QString& after,
                       const QLocale& locale) {
    const QString point = locale.decimalPoint();
    // An empty locale separator falls back to '.'. Either '.' or ',' becomes the separator, and
    // the whole candidate text must still parse, or the key is dropped.
    const QChar separator = point.isEmpty() ? QChar(u'.') : point.front();
    const QChar typed = ch == u'.' || ch == u',' ? separator : ch;
    if (!ParseLocaleFloat(Candidate(before, typed, after), locale)) return Decide(Decision::Drop);
    return Decide(typed != ch ? Decision::Replace : Decision::Accept, typed);
}

void Store(TNvDescriptorItem& item, const QString& value, bool defined) {
    item.SetAttr(kValue, value);
    item.SetAttr(kDefine, defined ? QStringLiteral("1") : QStringLiteral("0"));
}

CommitResult CommitDate(TNvDescriptorItem& item, const QString& text) {
    // An empty date clears only "define" and leaves the old "value" in place.
    if (text.isEmpty()) {
        item.SetAttr(kDefine, QStringLiteral("0"));
        return Result(Commit::Stored);
    }
    const ParsedDate date = ParseDate(text);
    // A year beyond four digits is refused like a date that does not exist. Day and month are
    // zero-padded to two digits and the year to four.
    if (!date.ok || date.year > kLastYear) return Result(Commit::DateInvalid);
    Store(item, QString::asprintf("%02d-%02d-%04d", date.day, date.month, date.year), true);
    return Result(Commit::Stored);
}

}  // namespace

CharDecision AcceptEditChar(const TNvDescriptorItem& item, const QString& before, char32_t ch,
                            const QString& after, const QLocale& locale) {
    // Backspace passes without any check. The caller removes the character.
    if (ch == kBackspace) return Decide(Decision::Accept);
    if (ch == kEnter || ch == kTab) return Decide(Decision::MoveNext);
    // Control characters skip the cp1251 and room checks and go straight to the rules of their
    // type.
    if (ch >= 32) {
        if (auto problem = Cp1251Problem(CharText(ch))) return Decide(Decision::Drop, {}, *problem);
        if (auto problem = NoRoomBetween(item, before, after))
            return Decide(Decision::Drop, {}, *problem);
    }
    // Every character still here is a single unit: cp1251 holds none beyond it.
    const QChar unit{char16_t(ch)};
    const ValueType type = TypeOf(item);
    // Integers take only the digits 0 to 9, with no sign.
    if (IsIntegerKind(type))
        return Decide(unit >= u'0' && unit <= u'9' ? Decision::Accept : Decision::Drop);
    if (type == ValueType::Float) return FloatChar(before, unit, after, locale);
    if (type == ValueType::Date)
        return Decide(IsDatePrefix(Candidate(before, unit, after)) ? Decision::Accept
                                                                   : Decision::Drop);
    // Text items, and any type not named above, take whatever passed the checks.
    return Decide(Decision::Accept);
}

CharDecision AcceptMemoChar(const TNvDescriptorItem& item, const QString& before, char32_t ch,
                            const QString& after) {
    // Enter and Tab also need room, since the memo inserts them. Their MoveNext carries the reason
    // when there is none.
    const std::optional<QString> noRoom =
        ch >= 32 || ch == kEnter || ch == kTab ? NoRoomBetween(item, before, after) : std::nullopt;
    if (ch == kEnter || ch == kTab)
        return Decide(Decision::MoveNext, {}, noRoom.value_or(QString()));
    if (noRoom) return Decide(Decision::Drop, {}, *noRoom);
    return Decide(Decision::Accept);
}

int TextLimit(const TNvDescriptorItem& item) {
    if (!IsTextKind(TypeOf(item))) return 0;
    // A missing or negative "size" becomes 0, which sets no limit.
    return std::max(0, int(item.GetAttrInt(QStringLiteral("size"))));
}

std::optional<QString> TooLongFor(const TNvDescriptorItem& item, const QString& text) {
    const int limit = TextLimit(item);
    const qsizetype count = CharCount(text);
    if (limit <= 0 || count <= limit) return std::nullopt;
    return QStringLiteral("Текст длиннее %1 не помещается в поле (знаков в тексте: %2).")
        .arg(CharsWord(limit))
        .arg(count);
}

FittedText FitToLimit(const TNvDescriptorItem& item, const QString& text, int cursor) {
    const int limit = TextLimit(item);
    qsizetype excess = CharCount(text) - limit;
    // When the text fits, or there is no limit, it is returned as is, with no notice.
    if (limit <= 0 || excess <= 0) return {text, cursor, {}};
    // Back from the cursor over what was just put in, a whole character at a time.
    qsizetype start = std::clamp<qsizetype>(cursor, 0, text.size());
    const qsizetype end = start;
    for (; excess > 0 && start > 0; --excess) start -= WidthBefore(text, start);
    QString kept = text.left(start) + text.mid(end);
    // A text already too long before (it never is when typed here) loses its end as well.
    for (; excess > 0 && !kept.isEmpty(); --excess) kept.chop(WidthBefore(kept, kept.size()));
    // The cursor is held within the kept text in case its end was cut too.
    return {kept, int(std::min(start, kept.size())),
            QStringLiteral("Вставленный текст обрезан: в поле помещается не больше %1.")
                .arg(CharsWord(limit))};
}

TypedText TypeIntoEditor(const TNvDescriptorItem& item, const QString& typed,
                         const QLocale& locale) {
    TypedText result;
    QString& text = result.text;
    // The loop steps by whole characters, so a surrogate pair is read as one char32_t.
    for (qsizetype i = 0; i < typed.size(); i += CharWidthAt(typed, i)) {
        const char32_t ch = CharAt(typed, i);
        // After is empty: each character is judged as if appended at the end of the text so far.
        const CharDecision decision = AcceptEditChar(item, text, ch, QString(), locale);
        // Only the first refusal that carries a reason is kept.
        if (result.refusal.isEmpty()) result.refusal = decision.reason;
        switch (decision.kind) {
            case Decision::Accept:
                if (ch == kBackspace)
                    text.chop(WidthBefore(text, text.size()));
                else
                    text += CharText(ch);
                break;
            case Decision::Replace: text += decision.replacement; break;
            case Decision::Drop:
            // A dropped character and Enter or Tab leave the text unchanged.
            case Decision::MoveNext: break;
        }
    }
    return result;
}

CommitResult CommitEditValue(TNvDescriptorItem& item, const QString& text,
                             const QLocale& locale) {
    const ValueType type = TypeOf(item);
    const bool takesText =
        IsIntegerKind(type) || type == ValueType::Float || IsTextKind(type) || type == ValueType::Date;
    if (!takesText) return Result(Commit::NotStored);
    // cp1251 is checked on the raw text, before control characters are trimmed.
    if (auto problem = Cp1251Problem(text)) return Result(Commit::Refused, *problem);
    const QString trimmed = TrimControl(text);
    if (auto problem = TooLongFor(item, trimmed)) return Result(Commit::Refused, *problem);
    if (IsIntegerKind(type)) {
        // An empty integer sets "define" to "0". The digits are not checked again here.
        Store(item, trimmed, !trimmed.isEmpty());
    } else if (type == ValueType::Float) {
        // A text that does not parse as a number stores an empty value with "define" "0".
        const bool number = !text.isEmpty() && ParseLocaleFloat(trimmed, locale).has_value();
        Store(item, number ? trimmed : QString(), number);
    } else if (IsTextKind(type)) {
        // An empty text leaves "define" as it was.
        item.SetAttr(kValue, trimmed);
        if (!trimmed.isEmpty()) item.SetAttr(kDefine, QStringLiteral("1"));
    } else {
        // The date is parsed from the untrimmed text.
        return CommitDate(item, text);
    }
    return Result(Commit::Stored);
}

CommitResult CommitMemoValue(TNvDescriptorItem& item, const QString& text) {
    // The memo is closed either way, so its item's value is shown again.
    item.SetAttr(QStringLiteral("edited"), QStringLiteral("0"));
    if (auto problem = Cp1251Problem(text)) return Result(Commit::Refused, *problem);
    const QString trimmed = TrimControl(text);
    if (auto problem = TooLongFor(item, trimmed)) return Result(Commit::Refused, *problem);
    item.SetAttr(kValue, trimmed);
    if (!trimmed.isEmpty()) item.SetAttr(kDefine, QStringLiteral("1"));
    return Result(Commit::Stored);
}
