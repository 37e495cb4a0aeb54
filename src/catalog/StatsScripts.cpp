/*
 * Builds the text of SPSS syntax and of an R script that load an exported CSV with each column's
 * type and label. Both walk the layout in column order. Each column's SPSS format or R class comes
 * from its ExportKind, and its label comes from the layout. For choice columns, DistinctLevels
 * supplies the levels. The codes flag decides whether a choice column holds numeric codes, which
 * get value labels or a labelled factor, or holds the choice names as text. The quoting helpers
 * keep names and labels valid string literals in each language.
 */
#include "StatsScripts.h"

#include <QFileInfo>
#include <QSet>

namespace {

// A label on one line: both programs take a line break in a quoted text as the end of it.
QString OneLine(QString text) {
    // "\r\n" is replaced first, so a Windows line break becomes one space rather than two.
    text.replace(u"\r\n"_qs, u" "_qs).replace(u'\n', u' ').replace(u'\r', u' ');
    return text;
}

// SPSS strings are single-quoted with inner quotes doubled, after line breaks are flattened:
// O'Neil becomes 'O''Neil'.
QString SpssQuoted(const QString& text) {
    QString quoted = OneLine(text);
    quoted.replace(u'\'', u"''"_qs);
    return u'\'' + quoted + u'\'';
}

// An R string literal in double quotes. Backslash, quote, newline, carriage return and tab are
// escaped, so unlike SpssQuoted a line break survives as \n: a"b becomes "a\"b".
QString RQuoted(const QString& text) {
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'\\': quoted += u"\\\\"_qs; break;
            case u'"': quoted += u"\\\""_qs; break;
            case u'\n': quoted += u"\\n"_qs; break;
            case u'\r': quoted += u"\\r"_qs; break;
            case u'\t': quoted += u"\\t"_qs; break;
            default: quoted += c;
        }
    }
    quoted += u'"';
    return quoted;
}

// Texts are up to 100 characters, which in UTF-8 may take three bytes each.
QString SpssFormat(const ExportColumn& column, bool codes) {
    switch (column.kind) {
        case ExportKind::Code: return QStringLiteral("F10.0");
        case ExportKind::Text: return QStringLiteral("A300");
        case ExportKind::Number: return QStringLiteral("F16.6");
        case ExportKind::Whole: return QStringLiteral("F12.0");
        case ExportKind::Check: return QStringLiteral("F1.0");
        // With codes a choice is read as its numeric code; without codes the file holds its name,
        // so it is read as text.
        case ExportKind::Choice: return codes ? QStringLiteral("F10.0") : QStringLiteral("A300");
    }
    // Reached only when column.kind holds a value outside the cases above.
    return QStringLiteral("A300");
}

// Code and Check columns are integer, Text and Choice are character, and Number, Whole and any
// other kind fall through to numeric.
QString RClass(const ExportColumn& column) {
    switch (column.kind) {
        case ExportKind::Text:
        case ExportKind::Choice: return QStringLiteral("character");
        case ExportKind::Code:
        case ExportKind::Check: return QStringLiteral("integer");
        default: return QStringLiteral("numeric");
    }
}

// A choice's levels without repeats (a factor refuses repeated levels), in table order.
std::vector<ExportChoice> DistinctLevels(const ExportColumn& column, bool codes) {
    std::vector<ExportChoice> levels;
    QSet<QString> seen;
    for (const ExportChoice& choice : column.choices) {
        const QString& level = codes ? choice.code : choice.name;
        // The first choice with a level wins, so when two choices share a code, only the first
        // one's name labels it.
        if (seen.contains(level)) continue;
        seen.insert(level);
        levels.push_back(choice);
    }
    return levels;
}

}  // namespace

QString SpssSyntax(const ExportLayout& layout, const QString& csvName, ExportEncoding encoding, bool codes) {
    QString s;
    s += QStringLiteral("* The protocols exported to %1, with their labels.\n").arg(OneLine(csvName));
    s += QStringLiteral("* Run with the data file's folder as the working folder. A text that holds a line\n"
                        "* break is quoted in the file, but read line by line it splits its case.\n\n");
    // The CSV is named exactly as given, relative to the working folder the header asks for.
    s += QStringLiteral("GET DATA\n  /TYPE=TXT\n  /FILE=%1\n").arg(SpssQuoted(csvName));
    s += encoding == ExportEncoding::Utf8 ? QStringLiteral("  /ENCODING='UTF8'\n")
                                          : QStringLiteral("  /ENCODING='windows-1251'\n");
    // FIRSTCASE=2 skips the CSV's header line of column names.
    s += QStringLiteral("  /ARRANGEMENT=DELIMITED\n  /DELCASE=LINE\n  /FIRSTCASE=2\n"
                        "  /DELIMITERS=\",\"\n  /QUALIFIER='\"'\n  /VARIABLES=\n");
    // One variable per layout column, in layout order, which must be the order of the CSV's
    // columns.
    for (const ExportColumn& column : layout)
        s += QStringLiteral("    %1 %2\n").arg(column.name, SpssFormat(column, codes));
    s += QStringLiteral(".\n\nVARIABLE LABELS\n");
    // Every entry but the first starts with a slash, giving "  a 'A'" then "  /b 'B'".
    for (size_t i = 0; i < layout.size(); ++i)
        s += QStringLiteral("  %1%2 %3\n").arg(i == 0 ? QString() : QStringLiteral("/"), layout[i].name,
                                                SpssQuoted(layout[i].label));
    s += QStringLiteral(".\n");
    // Value labels are written only with codes, since without codes the choice columns already
    // hold their names.
    if (codes) {
        QString labels;
        for (const ExportColumn& column : layout) {
            if (column.kind != ExportKind::Choice || column.choices.empty()) continue;
            labels += QStringLiteral("  %1%2").arg(labels.isEmpty() ? QString() : QStringLiteral("/"), column.name);
            for (const ExportChoice& choice : DistinctLevels(column, true))
                labels += QStringLiteral("\n    %1 %2").arg(choice.code, SpssQuoted(choice.name));
            labels += u'\n';
        }
        // When no column qualifies, the VALUE LABELS command is left out, so no empty command is
        // written.
        if (!labels.isEmpty()) s += QStringLiteral("\nVALUE LABELS\n") + labels + QStringLiteral(".\n");
    }
    s += QStringLiteral("\nEXECUTE.\n");
    return s;
}

QString RScript(const ExportLayout& layout, const QString& csvName, ExportEncoding encoding, bool codes) {
    QString s;
    s += QStringLiteral("# The protocols exported to %1, with their labels.\n").arg(OneLine(csvName));
    s += QStringLiteral("# Run with the data file's folder as the working folder:\n");
    // The script names itself after the CSV's complete base name: "data.csv" gives "data.R" and
    // "a.b.csv" gives "a.b.R".
    s += QStringLiteral("#   source(%1, encoding = \"UTF-8\")\n\n").arg(RQuoted(QFileInfo(csvName).completeBaseName() + QStringLiteral(".R")));
    // na.strings = "" reads empty cells as NA. R's "UTF-8-BOM" encoding also drops a leading byte
    // order mark when one is present.
    s += QStringLiteral("protocols <- read.csv(%1, fileEncoding = %2, na.strings = \"\",\n")
             .arg(RQuoted(csvName), encoding == ExportEncoding::Utf8 ? QStringLiteral("\"UTF-8-BOM\"")
                                                                       : QStringLiteral("\"CP1251\""));
    // check.names = FALSE keeps the exported column names as they are, and colClasses pins each
    // column's class by name instead of letting read.csv guess.
    s += QStringLiteral("                      check.names = FALSE, stringsAsFactors = FALSE,\n"
                        "                      colClasses = c(");
    for (size_t i = 0; i < layout.size(); ++i)
        s += QStringLiteral("%1%2 = %3").arg(i == 0 ? QString() : QStringLiteral(",\n                                     "),
                                            RQuoted(layout[i].name), RQuoted(RClass(layout[i])));
    s += QStringLiteral("))\n\n");
    for (const ExportColumn& column : layout) {
        // With codes the factor's levels are the codes and its labels are the names, so a cell "2"
        // displays as its choice's name; without codes the names themselves are the levels.
        if (column.kind != ExportKind::Choice) continue;
        QStringList levels, labels;
        for (const ExportChoice& choice : DistinctLevels(column, codes)) {
            levels << RQuoted(codes ? choice.code : choice.name);
            labels << RQuoted(choice.name);
        }
        const QString target = QStringLiteral("protocols[[%1]]").arg(RQuoted(column.name));
        s += QStringLiteral("%1 <- factor(%1, levels = c(%2)").arg(target, levels.join(QStringLiteral(", ")));
        if (codes) s += QStringLiteral(", labels = c(%1)").arg(labels.join(QStringLiteral(", ")));
        s += QStringLiteral(")\n");
    }
    s += u'\n';
    // Every column gets its label as a "label" attribute, choice columns included.
    for (const ExportColumn& column : layout)
        s += QStringLiteral("attr(protocols[[%1]], \"label\") <- %2\n").arg(RQuoted(column.name), RQuoted(column.label));
    return s;
}
