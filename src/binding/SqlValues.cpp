/*
 * Turns user and catalogue values into SQL text and back: names and texts are quoted, numbers are
 * checked and rewritten with ".", and strings are walked by whole characters so that cp1251 checks
 * and lengths count what the user sees. Reading and showing numbers both go through WithoutGroups,
 * so a typed value and its shown text agree on the locale's decimal separator and never carry
 * group separators.
 */
#include "binding/SqlValues.h"

#include "store/dbf/CodePage.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Example: "Age_2" is plain and stays bare; "2nd" or a Cyrillic name is not, so it gets quoted.
bool IsPlainName(const QString& name) {
    static const QRegularExpression kPlain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return kPlain.match(name).hasMatch();
}

QLocale WithoutGroups(QLocale locale) {
    // Rejecting groups makes "1 000" fail to parse instead of reading as 1000; omitting them makes
    // 1000 print as "1000".
    locale.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    return locale;
}

}  // namespace

QString SqlName(const QString& name) {
    if (IsPlainName(name)) return name;
    QString quoted = name;
    // Example: a"b becomes "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString SqlText(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

qsizetype CharWidthAt(QStringView text, qsizetype i) {
    // A high surrogate at the last index, or one not followed by a low surrogate, has width 1; i
    // must be below text.size().
    return i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

char32_t CharAt(QStringView text, qsizetype i) {
    if (CharWidthAt(text, i) == 2) return QChar::surrogateToUcs4(text[i], text[i + 1]);
    return text[i].unicode();
}

qsizetype CharCount(QStringView text) {
    qsizetype count = 0;
    // Example: "a" followed by one emoji is 3 units and counts as 2.
    for (qsizetype i = 0; i < text.size(); i += CharWidthAt(text, i)) ++count;
    return count;
}

QString CharText(char32_t ch) {
    if (QChar::requiresSurrogates(ch)) {
        const QChar pair[] = {QChar(QChar::highSurrogate(ch)), QChar(QChar::lowSurrogate(ch))};
        return QString(pair, 2);
    }
    return QString(QChar(char16_t(ch)));
}

std::optional<QString> Cp1251Problem(const QString& text) {
    const dbf::CodePage& cp1251 = dbf::CodePage::cp1251();
    QByteArray bytes;
    // The whole text is tried first; the search by character below runs only when that fails.
    if (cp1251.encode(text, bytes)) return std::nullopt;
    // Named by whole characters: a surrogate pair is one character, shown as itself.
    for (qsizetype i = 0; i < text.size(); i += CharWidthAt(text, i)) {
        const char32_t c = CharAt(text, i);
        // Hexadecimal, upper case, at least four digits: 0x3A9 gives "03A9".
        const QString code = QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
        if (QChar::isSurrogate(c))
            return QStringLiteral("Знак U+%1 нельзя сохранить: это половина суррогатной пары UTF-16 "
                                  "без второй половины, а не символ.")
                .arg(code);
        const QString one = CharText(c);
        if (!cp1251.encode(one, bytes))
            return QStringLiteral("Символ «%1» (U+%2) нельзя сохранить: в кодировке Windows-1251 "
                                  "его нет.")
                .arg(one, code);
    }
    // Reached when every character encodes on its own although the whole text did not.
    return QStringLiteral("Текст нельзя сохранить в кодировке Windows-1251.");
}

std::optional<QString> SqlIntegerLiteral(const QString& value) {
    static const QRegularExpression kInteger(QStringLiteral("^[+-]?[0-9]+$"));
    if (!kInteger.match(value).hasMatch()) return std::nullopt;
    // The text is returned as typed, so "+007" stays "+007".
    return value;
}

std::optional<QString> SqlFloatLiteral(const QString& value, const QLocale& locale) {
    std::optional<double> number = ParseLocaleFloat(value, locale);
    if (!number) {
        // Values may come already written with "." (or with "," under a locale whose
        // separator is ".").
        QString dotted = value;
        const qsizetype comma = dotted.indexOf(u',');
        if (comma >= 0) dotted[comma] = u'.';
        // Only the first comma is replaced. Under the C locale a comma is a group separator, which
        // WithoutGroups rejects, so "36,6" would fail without this.
        number = ParseLocaleFloat(dotted, QLocale::c());
    }
    if (!number) return std::nullopt;
    // The shortest digits that read back to the same double: 36.6 gives "36.6", not a long
    // expansion.
    return QString::number(*number, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> ParseLocaleFloat(const QString& text, const QLocale& locale) {
    bool ok = false;
    const double value = WithoutGroups(locale).toDouble(text, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString FloatValueText(double value, const QLocale& locale) {
    // A whole number below 15 digits (most values, and the empty number of every blank field)
    // reads the same as the integer it is, which is written without the costly conversion a
    // real with 15 significant digits takes. Zero stays on the real's path for its sign.
    if (value != 0 && std::abs(value) < 1e15 && value == std::trunc(value))
        return WithoutGroups(locale).toString(qlonglong(value));
    // Example: 0.5 under a locale with a comma separator gives "0,5", and 1e15 gives "1e+15".
    return WithoutGroups(locale).toString(value, 'g', 15);
}
