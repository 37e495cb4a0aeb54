/*
 * Converts between codec values and QVariant in both directions. Text is UTF-8 bytes on the codec
 * side and QString on the variant side.
 */
#include "DbfValueVariant.h"

QVariant VariantOf(const dbf::DbfValue& v) {
    switch (v.kind) {
        case dbf::DbfValue::Kind::Integer: return QVariant(static_cast<qlonglong>(v.integer));
        case dbf::DbfValue::Kind::Real: return QVariant(v.real);
        case dbf::DbfValue::Kind::Text: return QVariant(QString::fromUtf8(v.bytes));
        case dbf::DbfValue::Kind::Blob: return QVariant(v.bytes);
        // Any other kind, null included, becomes a null QVariant.
        default: return QVariant();
    }
}

dbf::DbfValue DbfValueOf(const QVariant& v) {
    if (v.isNull()) return dbf::DbfValue::null();
    switch (v.typeId()) {
        // Bool is stored as the integer 1 or 0.
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt:
        case QMetaType::ULongLong: case QMetaType::Bool:
            return dbf::DbfValue::fromInteger(v.toLongLong());
        case QMetaType::Double: case QMetaType::Float: return dbf::DbfValue::fromReal(v.toDouble());
        case QMetaType::QByteArray: return dbf::DbfValue::fromBlob(v.toByteArray());
        // Any other type, QString or dates for instance, is stored as its toString text in UTF-8.
        default: return dbf::DbfValue::fromText(v.toString().toUtf8());
    }
}
