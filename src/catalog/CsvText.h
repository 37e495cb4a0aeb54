#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// The character sets an exported text file can be written in.
enum class ExportEncoding { Utf8, Cp1251 };

// Appends value to line as one CSV field (RFC 4180): between double quotes, its own quotes
// doubled, when it holds a comma, a quote or a line break, and also a semicolon, on which a
// spreadsheet set up for a comma decimal separator splits.
void AppendCsvField(QString& line, QStringView value);

// The CSV record separator of RFC 4180.
inline constexpr QStringView kCsvLineEnd = u"\r\n";

// text in the encoding, or nothing when cp1251 lacks one of its characters (stored in *bad).
std::optional<QByteArray> EncodeText(QStringView text, ExportEncoding encoding, QString* bad = nullptr);

// What a UTF-8 file begins with, so that spreadsheets take it for UTF-8.
inline const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");
