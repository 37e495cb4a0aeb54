#pragma once

#include "store/dbf/DbfField.h"
#include "store/dbf/DbfValue.h"
#include "store/pg/PgConnection.h"

#include <QByteArray>
#include <QString>

#include <optional>

// How a DBF field lives in a server table: C(n) as varchar(n), N/F(p,s) as numeric(p,s),
// I as integer, B as double precision, Y as numeric(19,4), D as date, L as boolean, M as
// text, T as timestamp. A mark in the column's comment keeps what the type alone loses (F or
// N, the name's letter case), so that the same DBF table can be made again from it.
struct ServerColumn {
    QString name;     // the field's name in lower case, as SQL names it
    QString type;     // with the default that reads as the field's blank where it has one
    QString mark;     // "dbf TYPE LENGTH DECIMALS RAWNAME"
};

// Throws EngineError for a field a server column does not hold (general, picture, binary).
ServerColumn ServerColumnFor(const dbf::FieldSpec& field, const QString& tableName);
dbf::FieldSpec FieldSpecOf(const dbf::DbfField& field);

// The field a column's mark describes, named `column` when the mark has no name; nothing for
// a comment that is not such a mark.
std::optional<dbf::FieldSpec> FieldOfMark(const QString& column, const PgValue& comment);

// A value as the server takes it in text; nothing for NULL.
PgValue ServerText(const dbf::DbfValue& value, char type);

// What the server wrote back, as the value the DBF field of `type` and `decimals` holds.
dbf::DbfValue ValueOfServerText(const PgValue& text, char type, int decimals);

// One value as table digests write it: the same bytes for the same value whichever side it
// was read from (a whole number read as 36 or as 36.0 included).
QByteArray DigestText(const dbf::DbfValue& value);
