/*
 * Text helpers that trim by character code (32 or below), parse integers from the trimmed view,
 * and join a folder with a name.
 */
#include "proc/Text.h"

namespace {

bool IsBlankOrControl(QChar c) {
    return c.unicode() <= 32;
}

bool IsSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

}  // namespace

QStringView TrimmedView(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlankOrControl(text[begin])) ++begin;
    while (end > begin && IsBlankOrControl(text[end - 1])) --end;
    // Returns a view into text, with no copy. Empty or all-blank text gives an empty view.
    return text.sliced(begin, end - begin);
}

QString TrimControl(QStringView text) {
    return TrimmedView(text).toString();
}

QString TrimControl(const QString& text) {
    const QStringView trimmed = TrimmedView(text);
    // Equal sizes mean nothing was stripped, so the original string is returned shared instead of
    // copied.
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

std::optional<int> ParseInt(QStringView text) {
    bool ok = false;
    // Parsed strictly in base 10 from the trimmed part, so surrounding blanks and control
    // characters are accepted.
    const int value = TrimmedView(text).toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

QString JoinPath(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return name;
    // Either slash counts as a separator: "a\" + "b" gives "a\b", not "a\/b".
    if (IsSeparator(folder.back())) return folder + name;
    return folder + u'/' + name;
}
