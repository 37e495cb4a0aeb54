/*
 * Builds the export layout of a kind and turns stored values into cell text. ReadExportLayout
 * starts with the fixed code and fio columns, then walks the field catalogue, mapping each type
 * word to an ExportKind; for enum fields it loads the reference table's rows once per table name.
 * ExportCellText uses a column's kind and choices to render one value, and IsNumericExport tells
 * the writers which columns hold numbers.
 */
#include "ExportLayout.h"

#include "store/FieldCatalogue.h"
#include "store/MainTable.h"
#include "store/TFolderDB.h"
#include "store/sql/SqlText.h"

#include <QHash>

#include <charconv>
#include <cmath>

namespace {

// Reads the reference table in its stored order, so a choice position p is the row at index p-1.
// The code column is optional: without it, or when a row's code is NULL, the row's position from 1
// stands in, so the third row gets "3".
std::vector<ExportChoice> ReadChoices(TFolderDB& db, const QString& table) {
    TMyQuerySlot slot;
    db.OpenQuery(QStringLiteral("select * from ") + sqltext::QuoteName(table), slot, false);
    TDbQuery& rows = *slot->Query;
    TDbField* code = rows.FindField(QStringLiteral("code"));
    TDbField& name = rows.FieldByName(QStringLiteral("name"));  // a choice without a name is an error
    std::vector<ExportChoice> choices;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const bool coded = code && !code->IsNull();
        choices.push_back({coded ? code->AsString() : QString::number(choices.size() + 1), name.AsString()});
    }
    return choices;
}

bool IsEmptyNumber(double value) { return value == double(EmptyNumber); }

// std::to_chars without a format writes the shortest text that reads back as the same double,
// always with ".", whatever the locale; 0.1 gives "0.1".
QString NumberText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

}  // namespace

ExportLayout ReadExportLayout(TFolderDB& db, const QString& kindFolder) {
    ExportLayout layout;
    layout.push_back({QStringLiteral("code"), QStringLiteral("№"), ExportKind::Code, {}});
    layout.push_back({QStringLiteral("fio"), QStringLiteral("Ф.И.О."), ExportKind::Text, {}});
    FieldCatalogue fields(kindFolder);
    TDbTable& catalogue = fields.Table();
    TDbField& name = catalogue.FieldByName(QStringLiteral("Fieldname"));
    TDbField& type = catalogue.FieldByName(QStringLiteral("Fieldtype"));
    TDbField& label = catalogue.FieldByName(QStringLiteral("Descript"));
    TDbField& file = catalogue.FieldByName(QStringLiteral("FieldFile"));
    QHash<QString, std::vector<ExportChoice>> tables;  // a table several fields share is read once
    for (catalogue.First(); !catalogue.Eof(); catalogue.Next()) {
        const QString word = type.AsString();
        ExportColumn column{name.AsString(), label.AsString(), ExportKind::Text, {}};
        if (word == u"string") {
            column.kind = ExportKind::Text;
        } else if (IsNumberTypeWord(word)) {
            column.kind = ExportKind::Number;
        } else if (word == u"ordinal") {
            column.kind = ExportKind::Whole;
        } else if (word == u"bool") {
            column.kind = ExportKind::Check;
        } else if (word == u"enum") {
            column.kind = ExportKind::Choice;
            // An empty FieldFile means the "reference" table; the key is case-folded, so
            // "Reference" and "reference" share one read.
            const QString table = file.AsString().isEmpty() ? QStringLiteral("reference") : file.AsString();
            const QString key = table.toCaseFolded();
            if (!tables.contains(key)) tables.insert(key, ReadChoices(db, table));
            column.choices = tables.value(key);
        } else {
            continue;  // no column in "main"
        }
        layout.push_back(std::move(column));
    }
    return layout;
}

QString ExportCellText(const ExportColumn& column, const QVariant& value, bool codes) {
    // NULL is empty for every kind, before the kind is looked at.
    if (value.isNull()) return {};
    switch (column.kind) {
        case ExportKind::Code:
            return QString::number(value.toLongLong());
        case ExportKind::Text:
            return value.toString();
        case ExportKind::Number: {
            const double number = value.toDouble();
            // NaN counts as never entered as well.
            if (IsEmptyNumber(number) || std::isnan(number)) return {};
            return NumberText(number);
        }
        case ExportKind::Whole: {
            const double number = value.toDouble();
            // The empty marker is tested on the double before the value is taken as a whole
            // number.
            if (IsEmptyNumber(number)) return {};
            return QString::number(value.toLongLong());
        }
        case ExportKind::Check:
            return value.toLongLong() != 0 ? QStringLiteral("1") : QStringLiteral("0");
        case ExportKind::Choice: {
            const qlonglong position = value.toLongLong();
            // Position 0 means no choice. A negative position, or one past the rows (7 with 5
            // rows), is written as its number; position 2 picks choices[1].
            if (position == 0) return {};
            if (position < 0 || position > qlonglong(column.choices.size())) return QString::number(position);
            const ExportChoice& choice = column.choices[size_t(position - 1)];
            return codes ? choice.code : choice.name;
        }
    }
    return {};
}

bool IsNumericExport(const ExportColumn& column, bool codes) {
    switch (column.kind) {
        case ExportKind::Text: return false;
        // Choices count as numeric only when exported as codes; as names they are text.
        case ExportKind::Choice: return codes;
        default: return true;
    }
}
