/*
 * Translates between DBF fields and values and PostgreSQL columns and their text. ServerColumnFor
 * gives a field's column type and a comment mark, and FieldOfMark reads that mark back into a
 * field, so the word order of the two must stay in step. ServerText and ValueOfServerText carry
 * values to and from the server. DigestText writes one value so that it gives the same bytes
 * whichever side it was read from.
 */
#include "store/pg/ColumnMapping.h"

#include "store/sql/EngineError.h"

#include <QStringList>

#include <cmath>

namespace {

constexpr double kExactWhole = 9007199254740992.0;  // 2^53: every whole double below is exact

// 17 significant digits give back the same double when the text is parsed again; 0.1 becomes
// "0.10000000000000001".
QString ShortestText(double v) { return QString::number(v, 'g', 17); }

}  // namespace

ServerColumn ServerColumnFor(const dbf::FieldSpec& field, const QString& tableName) {
    // A blank DBF field reads as "" (C, M), as 0 (I, B, Y) or as NULL (the rest): a row the
    // server makes without the column reads the same.
    QString type;
    switch (field.type) {
        case 'C': type = QStringLiteral("varchar(%1) default ''").arg(field.length); break;
        case 'N':
        // A numeric precision must be at least 1, so a field of length 0 becomes numeric(1,s).
        case 'F': type = QStringLiteral("numeric(%1,%2)").arg(std::max(field.length, 1)).arg(field.decimals); break;
        case 'I': type = QStringLiteral("integer default 0"); break;
        case 'B': type = QStringLiteral("double precision default 0"); break;
        case 'Y': type = QStringLiteral("numeric(19,4) default 0"); break;
        case 'D': type = QStringLiteral("date"); break;
        case 'L': type = QStringLiteral("boolean"); break;
        case 'M': type = QStringLiteral("text default ''"); break;
        case 'T': type = QStringLiteral("timestamp"); break;
        default:
            throw EngineError(QStringLiteral("Поле %1 таблицы %2 типа %3 не переносится на сервер")
                                  .arg(field.name, tableName, QChar::fromLatin1(field.type)));
    }
    // The mark holds the type letter, length, decimals and the raw name, whose letter case the
    // lower-case column name loses. Example: "dbf N 10 2 Price".
    const QString mark = QStringLiteral("dbf %1 %2 %3 %4")
                             .arg(QChar::fromLatin1(field.type))
                             .arg(field.length)
                             .arg(field.decimals)
                             .arg(field.name);
    return {field.name.toLower(), type, mark};
}

dbf::FieldSpec FieldSpecOf(const dbf::DbfField& field) {
    return {QString::fromLatin1(field.rawName), field.type, field.length, field.decimals};
}

std::optional<dbf::FieldSpec> FieldOfMark(const QString& column, const PgValue& comment) {
    if (!comment) return std::nullopt;
    const QStringList words = comment->split(u' ', Qt::SkipEmptyParts);
    // The mark needs "dbf", a one-letter type, a length and decimals; a fifth word is taken as the
    // name, and without one the column's name is used.
    if (words.size() < 4 || words[0] != u"dbf" || words[1].size() != 1) return std::nullopt;
    bool lengthOk = false, decimalsOk = false;
    dbf::FieldSpec field{words.size() > 4 ? words[4] : column, words[1][0].toLatin1(), words[2].toInt(&lengthOk),
                        words[3].toInt(&decimalsOk)};
    if (!lengthOk || !decimalsOk) return std::nullopt;
    return field;
}

PgValue ServerText(const dbf::DbfValue& value, char type) {
    switch (value.kind) {
        case dbf::DbfValue::Kind::Null: return std::nullopt;
        case dbf::DbfValue::Kind::Integer: return QString::number(value.integer);
        case dbf::DbfValue::Kind::Real: return ShortestText(value.real);
        case dbf::DbfValue::Kind::Text: return QString::fromUtf8(value.bytes);
        case dbf::DbfValue::Kind::Blob: break;
    }
    throw EngineError(QStringLiteral("Значение типа %1 не переносится на сервер").arg(QChar::fromLatin1(type)));
}

dbf::DbfValue ValueOfServerText(const PgValue& text, char type, int decimals) {
    if (!text) return dbf::DbfValue::null();
    switch (type) {
        case 'I': return dbf::DbfValue::fromInteger(text->toLongLong());
        // The server writes a boolean in text as "t" or "f"; any text other than "t" reads as 0.
        case 'L': return dbf::DbfValue::fromInteger(*text == u"t" ? 1 : 0);
        case 'B':
        case 'Y': return dbf::DbfValue::fromReal(text->toDouble());
        case 'N':
        case 'F': {
            // With no decimals, a whole text such as "42" stays an integer; "42.5", or a number
            // beyond qlonglong, falls back to a real.
            if (decimals == 0) {
                bool whole = false;
                const qlonglong v = text->toLongLong(&whole);
                if (whole) return dbf::DbfValue::fromInteger(v);
            }
            return dbf::DbfValue::fromReal(text->toDouble());
        }
        default: return dbf::DbfValue::fromText(text->toUtf8());
    }
}

QByteArray DigestText(const dbf::DbfValue& value) {
    // A letter for the kind first, so that no text can pass for a NULL or a number.
    switch (value.kind) {
        case dbf::DbfValue::Kind::Null: return QByteArrayLiteral("0");
        case dbf::DbfValue::Kind::Integer: return 'n' + QByteArray::number(value.integer);
        case dbf::DbfValue::Kind::Real:
            // Whole reals below 2^53 are written as integers, so 36.0 from one side and 36 from
            // the other both give "n36". A fraction, or a value at or beyond 2^53, uses the
            // 17-digit text instead.
            if (std::floor(value.real) == value.real && std::fabs(value.real) < kExactWhole)
                return 'n' + QByteArray::number(qint64(value.real));
            return 'n' + ShortestText(value.real).toUtf8();
        case dbf::DbfValue::Kind::Text:
        // Text and blob share the 't' prefix, so equal bytes digest alike whichever of the two
        // kinds holds them.
        case dbf::DbfValue::Kind::Blob: return 't' + value.bytes;
    }
    // Reached only for a kind outside the five handled above.
    return {};
}
