/*
 * Converts single DBF field values between their raw bytes and DbfValue. The decode functions read
 * padded text, numbers, yyyymmdd dates, logical flags, little-endian integers, doubles, currency,
 * Julian-day datetimes and memo block pointers. They return Null, Integer, Real or Text values,
 * and dates and datetimes come back as text. The encode functions fill a fixed-width output buffer
 * from a DbfValue. They throw EncodeError with a readable message when a value is malformed, does
 * not fit, or would be stored as a different number. Numeric, integer and currency encoding go
 * through Decimal, so rounding follows decimal digits.
 */
#include "FieldCodec.h"

#include "ExactDecimal.h"

#include <QDate>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace dbf::detail {

namespace {

// loadLe and storeLe copy native bytes, which match the little-endian file layout only on a
// little-endian host; the assert stops a build anywhere else.
static_assert(std::endian::native == std::endian::little,
              "field codec assumes a little-endian host");

constexpr int64_t kFirstJulianDay = 1721426;  // 0001-01-01
constexpr int64_t kLastJulianDay = 5373484;   // 9999-12-31
constexpr int32_t kMsPerDay = 86400000;

// Field padding is either spaces or NUL bytes.
bool isBlank(char c) {
    return c == ' ' || c == '\0';
}

template <typename T>
T loadLe(const char* p) {
    T v;
    // memcpy reads from field bytes at any alignment.
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void storeLe(char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Only the last two digits of v are written; put4 likewise writes the last four.
void put2(char* p, int v) {
    p[0] = char('0' + v / 10 % 10);
    p[1] = char('0' + v % 10);
}

void put4(char* p, int v) {
    p[0] = char('0' + v / 1000 % 10);
    p[1] = char('0' + v / 100 % 10);
    p[2] = char('0' + v / 10 % 10);
    p[3] = char('0' + v % 10);
}

// Strips spaces, tabs and line breaks at both ends. Unlike isBlank, it does not treat NUL as
// blank.
std::string_view trimmed(const QByteArray& b) {
    std::string_view s(b.constData(), size_t(b.size()));
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

QString quoted(std::string_view s) {
    return QLatin1Char('"') + QString::fromUtf8(s.data(), qsizetype(s.size())) + QLatin1Char('"');
}

// Accepts Integer, Real and Text. Null falls into the default case, so callers screen out Null and
// blank text first.
Decimal numberOf(const DbfValue& v) {
    switch (v.kind) {
        case DbfValue::Kind::Integer:
            return decimalOf(v.integer);
        case DbfValue::Kind::Real:
            if (!std::isfinite(v.real))
                throw EncodeError{QStringLiteral("the number is not finite")};
            return decimalOf(v.real);
        case DbfValue::Kind::Text: {
            const std::string_view s = trimmed(v.bytes);
            // Text such as " 1,5 " is trimmed to "1,5" and parses exactly as 1.5.
            if (auto d = decimalFromText(s)) return *d;
            throw EncodeError{quoted(s) + QStringLiteral(" is not a number")};
        }
        default:
            throw EncodeError{QStringLiteral("a blob cannot be stored as a number")};
    }
}

bool blankText(const DbfValue& v) {
    return v.kind == DbfValue::Kind::Text && trimmed(v.bytes).empty();
}

// "yyyy-mm-dd" -> Julian day, 0 for "0000-00-00", nullopt when it is not a date.
std::optional<int64_t> parseDate(std::string_view s) {
    // Only the exact form "yyyy-mm-dd" passes: ten characters with dashes at positions 4 and 7.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    int parts[3] = {};
    const std::string_view pieces[3] = {s.substr(0, 4), s.substr(5, 2), s.substr(8, 2)};
    for (int i = 0; i < 3; ++i) {
        for (char c : pieces[i])
            if (c < '0' || c > '9') return std::nullopt;
        // Each piece has already been checked to be all digits, so this parse cannot fail.
        std::from_chars(pieces[i].data(), pieces[i].data() + pieces[i].size(), parts[i]);
    }
    // An all-zero date is the blank date and maps to 0.
    if (parts[0] == 0 && parts[1] == 0 && parts[2] == 0) return 0;
    const QDate date(parts[0], parts[1], parts[2]);
    // QDate refuses impossible days such as 2023-02-30, and year 0 is refused explicitly.
    if (!date.isValid() || parts[0] < 1) return std::nullopt;
    return date.toJulianDay();
}

QString dateHint(std::string_view s) {
    return quoted(s) + QStringLiteral(" is not a date (yyyy-mm-dd)");
}

}  // namespace

// --- decoding ----------------------------------------------------------------------------

// Text fields are mostly padding; skip it eight bytes at a time.
int trimmedLength(const char* p, int length) {
    constexpr uint64_t kSpaces = 0x2020202020202020ULL;
    while (length >= 8) {
        uint64_t word;
        std::memcpy(&word, p + length - 8, 8);
        if (word != kSpaces && word != 0) break;
        length -= 8;
    }
    while (length > 0 && isBlank(p[length - 1])) --length;
    return length;
}

DbfValue decodeChar(const char* p, int length, const CodePage& cp) {
    length = trimmedLength(p, length);
    DbfValue v;
    v.kind = DbfValue::Kind::Text;
    // The code page turns the field's bytes into UTF-8 in v.bytes.
    cp.decodeToUtf8(p, length, v.bytes);
    return v;
}

DbfValue decodeNumeric(const char* p, int length, int decimals) {
    int b = 0, e = length;
    while (b < e && isBlank(p[b])) ++b;
    while (e > b && isBlank(p[e - 1])) --e;
    // Longer than any number we can hold: not a number we wrote or could read.
    if (b == e || e - b > 64) return DbfValue::null();
    char buf[64];
    int n = 0;
    for (int i = b; i < e; ++i) {
        const char c = p[i];
        if (c == '*') return DbfValue::null();  // overflow marker
        // A comma is accepted as the decimal point.
        buf[n++] = c == ',' ? '.' : c;
    }
    const char* s = buf;
    const char* end = buf + n;
    // from_chars does not take a leading '+'.
    if (*s == '+') ++s;
    // With no decimals an integer is tried first. Text such as "1.5", or a value beyond int64_t,
    // falls through to the double parse.
    if (decimals == 0) {
        int64_t i = 0;
        const auto r = std::from_chars(s, end, i);
        if (r.ec == std::errc() && r.ptr == end) return DbfValue::fromInteger(i);
    }
    double d = 0;
    const auto r = std::from_chars(s, end, d);
    // Malformed or non-finite text reads as null, not as an error.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(d)) return DbfValue::null();
    return DbfValue::fromReal(d);
}

// Any eight ASCII digits are taken as yyyymmdd and rewritten as yyyy-mm-dd, so "20240131" becomes
// "2024-01-31". Month and day are not checked.
DbfValue decodeDate(const char* p) {
    bool zeros = true;
    for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9') return DbfValue::null();  // blank, or not a date
        zeros &= p[i] == '0';
    }
    if (zeros) return DbfValue::null();
    DbfValue v;
    v.kind = DbfValue::Kind::Text;
    v.bytes.resize(10);
    char* o = v.bytes.data();
    std::memcpy(o, p, 4);
    o[4] = '-';
    std::memcpy(o + 5, p + 4, 2);
    o[7] = '-';
    std::memcpy(o + 8, p + 6, 2);
    return v;
}

// Any other byte, including a space or '?', reads as null.
DbfValue decodeLogical(char c) {
    switch (c) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            return DbfValue::fromInteger(1);
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            return DbfValue::fromInteger(0);
        default:
            return DbfValue::null();
    }
}

DbfValue decodeInteger(const char* p, int length) {
    // A 4-byte field is read directly. For other widths the bytes are assembled little-endian and
    // sign-extended from the top bit: two bytes FF FF give 0xFFFF, whose bit 15 is set, so the
    // result is -1.
    if (length == 4) return DbfValue::fromInteger(loadLe<int32_t>(p));
    uint64_t u = 0;
    for (int i = length - 1; i >= 0; --i) u = u << 8 | uint8_t(p[i]);
    if (length < 8 && (u >> (length * 8 - 1) & 1)) u |= ~uint64_t(0) << (length * 8);
    return DbfValue::fromInteger(int64_t(u));
}

DbfValue decodeDouble(const char* p) {
    return DbfValue::fromReal(loadLe<double>(p));
}

DbfValue decodeCurrency(const char* p) {
    // The stored integer counts ten-thousandths, so 12345 reads as 1.2345.
    return DbfValue::fromReal(double(loadLe<int64_t>(p)) / 10000.0);
}

// The first four bytes are a Julian day number and the next four are milliseconds since midnight.
DbfValue decodeDateTime(const char* p) {
    const int64_t day = loadLe<int32_t>(p);
    const int32_t ms = loadLe<int32_t>(p + 4);
    if (day < kFirstJulianDay || day > kLastJulianDay || ms < 0 || ms >= kMsPerDay)
        return DbfValue::null();  // day 0 is the blank datetime
    int y = 0, m = 0, d = 0;
    QDate::fromJulianDay(day).getDate(&y, &m, &d);
    // Milliseconds below one second do not appear in the text. For example, 45296789 ms gives
    // 45296 s, which is 12:34:56.
    const int seconds = ms / 1000;
    DbfValue v;
    v.kind = DbfValue::Kind::Text;
    v.bytes.resize(19);
    char* o = v.bytes.data();
    put4(o, y);
    o[4] = '-';
    put2(o + 5, m);
    o[7] = '-';
    put2(o + 8, d);
    o[10] = ' ';
    put2(o + 11, seconds / 3600);
    o[13] = ':';
    put2(o + 14, seconds / 60 % 60);
    o[16] = ':';
    put2(o + 17, seconds % 60);
    return v;
}

// A binary pointer is a 4-byte little-endian number. A text pointer skips leading blanks and ends
// at the first blank after its digits, so "  12 34" gives 12. Any other character, or more than 19
// digits, gives 0; 19 digits always fit in uint64_t.
uint64_t memoPointer(const char* p, int length, bool binary) {
    if (binary) return loadLe<uint32_t>(p);
    uint64_t block = 0;
    int digits = 0;
    for (int i = 0; i < length; ++i) {
        const char c = p[i];
        if (isBlank(c)) {
            if (digits) break;
            continue;
        }
        if (c < '0' || c > '9' || ++digits > 19) return 0;
        block = block * 10 + uint64_t(c - '0');
    }
    return block;
}

// A text pointer is right-aligned in spaces, and block 0 leaves the field all blank.
void putMemoPointer(char* p, int length, bool binary, uint32_t block) {
    if (binary) {
        storeLe<uint32_t>(p, block);
        return;
    }
    std::memset(p, ' ', size_t(length));
    if (block == 0) return;
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, block);
    const int n = int(r.ptr - buf);
    if (n <= length) std::memcpy(p + length - n, buf, size_t(n));
}

// --- encoding ----------------------------------------------------------------------------

void textBytes(const DbfValue& v, const CodePage& cp, QByteArray& out) {
    switch (v.kind) {
        case DbfValue::Kind::Null:
            out.clear();
            break;
        case DbfValue::Kind::Blob:
            out = v.bytes;
            break;
        case DbfValue::Kind::Integer:
        case DbfValue::Kind::Real: {
            char buf[512];
            const auto r = v.kind == DbfValue::Kind::Integer
                               ? std::to_chars(buf, buf + sizeof buf, v.integer)
                               : std::to_chars(buf, buf + sizeof buf, v.real);
            out = QByteArray(buf, qsizetype(r.ptr - buf));
            break;
        }
        case DbfValue::Kind::Text: {
            char32_t bad = 0;
            if (!cp.encodeUtf8(v.bytes.constData(), v.bytes.size(), out, &bad)) {
                const QString page = QString::fromLatin1(cp.name());
                // The code page reports U+FFFD for invalid UTF-8 as well as for a literal
                // replacement character, so both cases get one message.
                if (bad == 0xFFFD) {
                    throw EncodeError{
                        QStringLiteral("the text is not valid UTF-8 (or holds U+FFFD), "
                                       "which cannot be stored in code page %1")
                            .arg(page)};
                }
                // The code point is shown as at least four hex digits, so 0xE9 reads "00E9".
                const QString code =
                    QString::number(uint(bad), 16).toUpper().rightJustified(4, QLatin1Char('0'));
                throw EncodeError{
                    QStringLiteral("character '%1' (U+%2) cannot be stored in code page %3")
                        .arg(QString::fromUcs4(&bad, 1), code, page)};
            }
            break;
        }
    }
}

// scratch is a buffer the caller reuses across fields; it holds the encoded bytes.
void encodeChar(const DbfValue& v, char* out, int length, const CodePage& cp, QByteArray& scratch) {
    textBytes(v, cp, scratch);
    // Trailing blanks are padding in a C field: they would not come back anyway.
    qsizetype n = scratch.size();
    while (n > 0 && scratch[n - 1] == ' ') --n;
    scratch.truncate(n);
    // The limit applies to encoded bytes, not to characters of the UTF-8 input.
    if (scratch.size() > length) {
        throw EncodeError{QStringLiteral("a text of %1 characters does not fit in %2")
                              .arg(scratch.size())
                              .arg(length)};
    }
    std::memcpy(out, scratch.constData(), size_t(scratch.size()));
    // The rest of the field is padded with spaces.
    std::memset(out + scratch.size(), ' ', size_t(length - scratch.size()));
}

// Whether storing d with `decimals` digits after the point would change it. A double that
// only differs from its rounding by the noise of binary arithmetic (0.1 + 0.2) changes
// nothing a reader could see; a decimal typed with more digits than the field keeps does.
bool losesDigits(const DbfValue& v, const Decimal& d, int decimals) {
    // If no nonzero digit lies beyond the kept places, nothing is lost. For 1.50 with one place,
    // the digits after index 1 are all '0', so the result is false.
    if (d.fraction.find_first_not_of('0', size_t(decimals)) == std::string::npos) return false;
    // Integers and typed text keep every digit they were given, so any dropped digit counts as a
    // loss.
    if (v.kind != DbfValue::Kind::Real) return true;
    const std::optional<double> rounded = parseDouble(formatFixed(d, decimals));
    // For 0.1 + 0.2 stored with two places, the rounded value is "0.30", which differs from the
    // double by about 4e-17 and passes. For 2.675 the rounded value is 2.68, which is 0.005 away
    // and is refused. The tolerance scales with |v| above 1.
    return !rounded || std::fabs(*rounded - v.real) > 1e-9 * std::max(1.0, std::fabs(v.real));
}

void encodeNumeric(const DbfValue& v, char* out, int length, int decimals) {
    // Null and blank text store an all-blank field.
    if (v.isNull() || blankText(v)) {
        std::memset(out, ' ', size_t(length));
        return;
    }
    const Decimal d = numberOf(v);
    // Rounding would store another number than the one given, and whoever gave it would be
    // told it was written: refused, as a text too long for its field is.
    if (losesDigits(v, d, decimals)) {
        throw EncodeError{QStringLiteral("%1 has more digits after the decimal point than the field keeps (%2)")
                              .arg(QString::fromStdString(formatFixed(d, int(d.fraction.size()))))
                              .arg(decimals)};
    }
    const std::string text = formatFixed(d, decimals);
    if (int(text.size()) > length) {
        throw EncodeError{QStringLiteral("the number %1 is too wide for %2 characters")
                              .arg(QString::fromLatin1(text.data(), qsizetype(text.size())))
                              .arg(length)};
    }
    // Numbers are right-aligned in spaces.
    const size_t pad = size_t(length) - text.size();
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, text.data(), text.size());
}

void encodeDate(const DbfValue& v, char* out) {
    // The field is yyyymmdd. It stays blank for null, for empty text and for "0000-00-00".
    std::memset(out, ' ', 8);
    if (v.isNull()) return;
    if (v.kind != DbfValue::Kind::Text)
        throw EncodeError{QStringLiteral("a date is written as text (yyyy-mm-dd)")};
    const std::string_view s = trimmed(v.bytes);
    if (s.empty()) return;
    const std::optional<int64_t> day = parseDate(s);
    if (!day) throw EncodeError{dateHint(s)};
    if (*day == 0) return;
    // The digits are copied without the dashes.
    std::memcpy(out, s.data(), 4);
    std::memcpy(out + 4, s.data() + 5, 2);
    std::memcpy(out + 6, s.data() + 8, 2);
}

void encodeLogical(const DbfValue& v, char* out) {
    switch (v.kind) {
        case DbfValue::Kind::Null:
            *out = ' ';
            return;
        case DbfValue::Kind::Integer:
            *out = v.integer ? 'T' : 'F';
            return;
        case DbfValue::Kind::Real:
            *out = v.real != 0 ? 'T' : 'F';
            return;
        case DbfValue::Kind::Blob:
            throw EncodeError{QStringLiteral("a blob is not a logical value")};
        case DbfValue::Kind::Text:
            break;
    }
    const std::string_view s = trimmed(v.bytes);
    const QString t = QString::fromUtf8(s.data(), qsizetype(s.size())).toLower();
    // Text matching is case-insensitive, so "TRUE" and ".T." also count.
    if (t.isEmpty() || t == u"?")
        *out = ' ';
    else if (t == u"t" || t == u"y" || t == u"1" || t == u"true" || t == u".t.")
        *out = 'T';
    else if (t == u"f" || t == u"n" || t == u"0" || t == u"false" || t == u".f.")
        *out = 'F';
    else
        throw EncodeError{quoted(s) + QStringLiteral(" is not a logical value (T, F, 1, 0)")};
}

void encodeInteger(const DbfValue& v, char* out, int length) {
    // Null and blank text leave the field zero-filled.
    std::memset(out, 0, size_t(length));
    if (v.isNull() || blankText(v)) return;
    int64_t n = 0;
    if (v.kind == DbfValue::Kind::Integer) {
        n = v.integer;
    } else {
        const Decimal d = numberOf(v);
        const std::optional<int64_t> w = wholeNumber(d);
        if (!w) {
            throw EncodeError{
                QStringLiteral("%1 is not a whole number in range")
                    .arg(QString::fromStdString(formatFixed(d, int(d.fraction.size()))))};
        }
        n = *w;
    }
    // Widths past eight bytes are capped at 64 bits. A 2-byte field gets bits 16, giving the range
    // -32768 to 32767.
    const int bits = std::min(length, 8) * 8;
    const int64_t lo =
        bits >= 64 ? std::numeric_limits<int64_t>::min() : -(int64_t(1) << (bits - 1));
    const int64_t hi =
        bits >= 64 ? std::numeric_limits<int64_t>::max() : (int64_t(1) << (bits - 1)) - 1;
    if (n < lo || n > hi)
        throw EncodeError{
            QStringLiteral("%1 is out of range for a %2-byte integer").arg(n).arg(length)};
    // The low bytes are written little-endian, one byte per position.
    for (int i = 0; i < std::min(length, 8); ++i) out[i] = char(uint64_t(n) >> (8 * i));
}

// Null and blank text are stored as 0.0.
void encodeDouble(const DbfValue& v, char* out) {
    double d = 0;
    switch (v.kind) {
        case DbfValue::Kind::Null:
            break;
        case DbfValue::Kind::Integer:
            d = double(v.integer);
            break;
        case DbfValue::Kind::Real:
            if (!std::isfinite(v.real))
                throw EncodeError{QStringLiteral("the number is not finite")};
            d = v.real;
            break;
        case DbfValue::Kind::Text: {
            const std::string_view s = trimmed(v.bytes);
            if (s.empty()) break;
            const std::optional<double> p = parseDouble(s);
            if (!p) throw EncodeError{quoted(s) + QStringLiteral(" is not a number")};
            d = *p;
            break;
        }
        case DbfValue::Kind::Blob:
            throw EncodeError{QStringLiteral("a blob cannot be stored as a number")};
    }
    storeLe<double>(out, d);
}

void encodeCurrency(const DbfValue& v, char* out) {
    int64_t units = 0;
    if (!v.isNull() && !blankText(v)) {
        // The value is rounded half away from zero to four places, and the point is dropped. For
        // example, 1.23456 becomes "1.2346" and then 12346 units; -1.5 gives -15000.
        const std::string text = formatFixed(numberOf(v), 4);
        std::string digits;
        for (char c : text)
            if (c != '.') digits.push_back(c);
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), units);
        // More units than int64_t holds make from_chars report out of range.
        if (r.ec != std::errc())
            throw EncodeError{QStringLiteral("%1 is too large for a currency field")
                                  .arg(QString::fromStdString(text))};
    }
    storeLe<int64_t>(out, units);
}

void encodeDateTime(const DbfValue& v, char* out) {
    // Eight zero bytes are the blank datetime.
    std::memset(out, 0, 8);
    if (v.isNull()) return;
    if (v.kind != DbfValue::Kind::Text)
        throw EncodeError{
            QStringLiteral("a date and time is written as text (yyyy-mm-dd hh:mm:ss)")};
    const std::string_view s = trimmed(v.bytes);
    if (s.empty()) return;
    const QString hint =
        quoted(s) + QStringLiteral(" is not a date and time (yyyy-mm-dd hh:mm:ss)");
    // The first ten characters are the date; "0000-00-00" yields day 0.
    const std::optional<int64_t> day = parseDate(s.substr(0, 10));
    if (!day) throw EncodeError{hint};
    int64_t ms = 0;
    // After the date may come ' ' or 'T', then hh:mm or hh:mm:ss. A fraction of a second is
    // allowed only after the seconds.
    std::string_view rest = s.substr(10);
    if (!rest.empty()) {
        if (rest[0] != ' ' && rest[0] != 'T') throw EncodeError{hint};
        rest.remove_prefix(1);
        int parts[3] = {0, 0, 0};
        int count = 0;
        while (count < 3) {
            if (rest.size() < 2 || rest[0] < '0' || rest[0] > '9' || rest[1] < '0' || rest[1] > '9')
                throw EncodeError{hint};
            parts[count++] = (rest[0] - '0') * 10 + (rest[1] - '0');
            rest.remove_prefix(2);
            if (rest.empty() || rest[0] != ':') break;
            rest.remove_prefix(1);
        }
        // At least hours and minutes are required, within 23 and 59.
        if (count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) throw EncodeError{hint};
        // Fraction digits are weighted 100, 10 and 1 ms, so ".5" gives 500 and ".25" gives 250.
        // Digits past the third add nothing.
        int fraction = 0, scale = 100;
        if (!rest.empty() && rest[0] == '.' && count == 3) {
            rest.remove_prefix(1);
            if (rest.empty()) throw EncodeError{hint};
            while (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') {
                fraction += (rest[0] - '0') * scale;
                scale /= 10;
                rest.remove_prefix(1);
            }
        }
        if (!rest.empty()) throw EncodeError{hint};
        // For example, 12:34:56.789 gives ((12*60+34)*60+56)*1000+789 = 45296789.
        ms = ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000 + fraction;
    }
    if (*day == 0) {
        // A blank date cannot carry a time.
        if (ms != 0) throw EncodeError{hint};
        return;
    }
    storeLe<int32_t>(out, int32_t(*day));
    storeLe<int32_t>(out + 4, int32_t(ms));
}

}  // namespace dbf::detail
