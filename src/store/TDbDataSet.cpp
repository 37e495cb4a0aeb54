/*
 * Field accessors read and write through the owning data set's CurrentValue and SetCurrentValue by
 * column index, converting the variant as they return it. The data set keeps its fields in column
 * order and finds them by case-insensitive name.
 */
#include "TDbDataSet.h"

#include "store/sql/EngineError.h"

#include <cmath>

bool TDbField::IsNull() const { return owner_->CurrentValue(column_).isNull(); }

QVariant TDbField::Value() const { return owner_->CurrentValue(column_); }

QString TDbField::AsString() const {
    const QVariant v = Value();
    if (v.isNull()) return QString();
    // Doubles print in 'g' form with up to 15 significant digits, so 2.5 gives "2.5".
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

int TDbField::AsInteger() const {
    const QVariant v = Value();
    if (v.isNull()) return 0;
    switch (v.typeId()) {
        case QMetaType::Double: {
            // Truncates toward zero: 3.9 gives 3 and -3.9 gives -3. NaN fails both comparisons, so
            // it gives 0, as does any value outside the int range.
            const double d = std::trunc(v.toDouble());
            if (!(d >= -2147483648.0 && d <= 2147483647.0)) return 0;
            return static_cast<int>(d);
        }
        case QMetaType::QString: {
            bool ok = false;
            // Text is tried first as an integer, then as a decimal cut by the cast: " 42 " gives
            // 42 and "42.7" gives 42. Unparsable or out-of-range text gives 0.
            const int i = v.toString().trimmed().toInt(&ok);
            if (ok) return i;
            const double d = v.toString().trimmed().toDouble(&ok);
            return ok && d >= -2147483648.0 && d <= 2147483647.0 ? static_cast<int>(d) : 0;
        }
        // Other types are read as 64 bits and then narrowed by the cast.
        default: return static_cast<int>(v.toLongLong());
    }
}

double TDbField::AsFloat() const {
    const QVariant v = Value();
    if (v.isNull()) return 0.0;
    // Text is trimmed before parsing, and unparsable text gives 0.0.
    if (v.typeId() == QMetaType::QString) return v.toString().trimmed().toDouble();
    return v.toDouble();
}

void TDbField::SetValue(const QVariant& v) { owner_->SetCurrentValue(column_, v); }

TDbField& TDbDataSet::FieldByName(const QString& name) {
    if (TDbField* f = FindField(name)) return *f;
    throw EngineError(QStringLiteral("Field '%1' not found").arg(name));
}

TDbField* TDbDataSet::FindField(const QString& name) {
    for (TDbField& f : fields_)
        if (f.FieldName.compare(name, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

void TDbDataSet::SetFieldNames(const QStringList& names) {
    fields_.clear();
    // Each field takes its position as its column index, so names must come in the same order as
    // the row values.
    for (int i = 0; i < names.size(); ++i) fields_.emplace_back(*this, i, names.at(i));
}
