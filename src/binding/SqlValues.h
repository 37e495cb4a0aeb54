#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

// Texts that go into the statements of this layer. Values come from users and catalogues, so
// each is checked or quoted here rather than pasted in as it is.

// A column or table name: bare when it is a plain name (Latin letters, digits and "_", not
// starting with a digit), otherwise between double quotes with inner quotes doubled.
QString SqlName(const QString& name);

// A text between apostrophes, inner apostrophes doubled.
QString SqlText(const QString& text);

// Characters as the user sees them, not UTF-16 units: a surrogate pair is one character (an
// emoji, say). Half of a pair, which is no character at all, stands alone. A cp1251 column
// holds one character in each byte, so these count a text's length too.
// The width in units (1 or 2) of the character that starts at index i of text.
qsizetype CharWidthAt(QStringView text, qsizetype i);
// The character that starts at index i; half of a pair is its own unit's value.
char32_t CharAt(QStringView text, qsizetype i);
// How many characters text holds.
qsizetype CharCount(QStringView text);
// The text of one character; the value of half a pair gives that single unit.
QString CharText(char32_t ch);

// Why text cannot be stored in a cp1251 table (naming the first character that cp1251 lacks),
// or nothing when it can.
std::optional<QString> Cp1251Problem(const QString& text);

// A decimal integer literal (optional sign, digits), or nothing.
std::optional<QString> SqlIntegerLiteral(const QString& value);

// A number typed with the locale's decimal separator (or already with "."), as an SQL literal
// with "."; nothing when it is not a finite number.
std::optional<QString> SqlFloatLiteral(const QString& value, const QLocale& locale);

// The locale's reading of a typed number: its decimal separator, no group separators, finite
// values only. Blanks around the number are allowed.
std::optional<double> ParseLocaleFloat(const QString& text, const QLocale& locale);

// A stored number as the entry window shows it: up to 15 significant digits, the locale's
// decimal separator, no group separators.
QString FloatValueText(double value, const QLocale& locale);
