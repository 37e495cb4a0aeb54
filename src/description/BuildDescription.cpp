/*
 * Turns a kind's field catalogue into description lines in tag form. Two fixed lines come first:
 * the group header and the patient-name field. Then comes one tag per catalogue record, in table
 * order, giving the record's label and field name and a suffix chosen by its type word. Number
 * types carry integer bounds read from the record, and enum types name their reference file. Each
 * line is assembled by DescriptionLine, which can also be called alone.
 */
#include "description/BuildDescription.h"

#include "store/FieldCatalogue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Bounds are read as integers: fractions are truncated toward zero, values beyond the integer
// range are held at its ends, and a blank bound is 0.
int BoundOf(const TDbField& field) {
    if (field.IsNull()) return 0;
    // Fractions are truncated toward zero, so 3.9 gives 3 and -2.7 gives -2; a NaN stays NaN,
    // which the next check turns into 0.
    const double value = std::trunc(field.AsFloat());
    if (std::isnan(value)) return 0;
    constexpr double kLow = std::numeric_limits<int>::min();
    constexpr double kHigh = std::numeric_limits<int>::max();
    // Clamping happens before the cast because converting an out-of-range double to int is
    // undefined; 1e12 becomes 2147483647.
    return int(std::clamp(value, kLow, kHigh));
}

void AppendTypeSuffix(QString& line, const QString& fieldType, int fieldMin, int fieldMax,
                      const QString& fieldFile) {
    // A type word that matches none of these branches adds nothing, which leaves only the label,
    // db and field.
    if (fieldType == u"string") {
        line += u" type=char size=100 input=edit";
    } else if (IsNumberTypeWord(fieldType)) {
        // For example, bounds 0 and 120 give " type=float input=edit minvalue=0 maxvalue=120".
        line += u" type=float input=edit minvalue=";
        line += QString::number(fieldMin);
        line += u" maxvalue=";
        line += QString::number(fieldMax);
    } else if (fieldType == u"bool") {
        line += u" type=bool input=checkbox";
    } else if (fieldType == u"enum") {
        line += u" type=ref ref_db=";
        line += fieldFile;
        line += u" input=radio";
    } else if (fieldType == u"ordinal") {
        line += u" type=int input=edit";
    }
}

}  // namespace

QString DescriptionLine(const QString& fieldName, const QString& fieldType,
                        const QString& label, int fieldMin, int fieldMax,
                        const QString& fieldFile) {
    QString line;
    line.reserve(label.size() + fieldName.size() + fieldFile.size() + 80);
    // For example, label "Рост", field "h" and type bool give "<Рост db=main field=h type=bool
    // input=checkbox>".
    line += u'<';
    line += label;
    line += u" db=main field=";
    line += fieldName;
    AppendTypeSuffix(line, fieldType, fieldMin, fieldMax, fieldFile);
    line += u'>';
    return line;
}

void BuildDescription(const QString& kindFolder, QStringList& lines) {
    FieldCatalogue fields(kindFolder);
    TDbTable& catalogue = fields.Table();

    // The caller's list is replaced, not appended to; the two extra reserved slots are for the
    // fixed lines.
    lines.clear();
    lines.reserve(catalogue.RecordCount() + 2);
    lines.append(QStringLiteral("<!!Данные обследования>"));
    lines.append(QStringLiteral("<Ф.И.О. db=main field=fio type=char input=edit>"));
    // The fields are looked up once and re-read at each record as the cursor moves.
    TDbField& name = catalogue.FieldByName(QStringLiteral("Fieldname"));
    TDbField& type = catalogue.FieldByName(QStringLiteral("Fieldtype"));
    TDbField& label = catalogue.FieldByName(QStringLiteral("Descript"));
    TDbField& low = catalogue.FieldByName(QStringLiteral("FieldMin"));
    TDbField& high = catalogue.FieldByName(QStringLiteral("FieldMax"));
    TDbField& file = catalogue.FieldByName(QStringLiteral("FieldFile"));
    for (catalogue.First(); !catalogue.Eof(); catalogue.Next())
        lines.append(DescriptionLine(name.AsString(), type.AsString(), label.AsString(),
                                     BoundOf(low), BoundOf(high), file.AsString()));
}
