/*
 * Formats CSV fields and encodes finished text in the character set chosen for the export.
 */
#include "CsvText.h"

#include "Cp1251.h"

namespace {

bool NeedsQuotes(QStringView value) {
    for (const QChar c : value) {
        switch (c.unicode()) {
            case u',': case u';': case u'"': case u'\n': case u'\r': return true;
            default: break;
        }
    }
    return false;
}

}  // namespace

void AppendCsvField(QString& line, QStringView value) {
    if (!NeedsQuotes(value)) {
        line += value;
        return;
    }
    line += u'"';
    for (const QChar c : value) {
        // Example: a"b;c is written as "a""b;c".
        if (c == u'"') line += u'"';
        line += c;
    }
    line += u'"';
}

std::optional<QByteArray> EncodeText(QStringView text, ExportEncoding encoding, QString* bad) {
    // UTF-8 holds every character, so this branch never fails and leaves bad untouched.
    if (encoding == ExportEncoding::Utf8) return text.toUtf8();
    return EncodeCp1251(text, bad);
}
