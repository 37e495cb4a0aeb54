/*
 * Recognises server addresses by their scheme and hides passwords in them for messages. It also
 * joins a server address and a schema into one "ADDRESS#SCHEMA" location and splits such a
 * location apart again.
 */
#include "store/pg/ServerAddress.h"

#include <QRegularExpression>

bool IsServerAddress(const QString& root) {
    return root.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
           root.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive);
}

QString ShownAddress(const QString& address) {
    // user:password@ in the authority; the password may hold anything but '@' and '/'.
    static const QRegularExpression kPassword(QStringLiteral("^([a-z]+://[^:/@]*):[^@/]*@"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString shown = address;
    shown.replace(kPassword, QStringLiteral("\\1:***@"));
    // A password given as a parameter of the address.
    static const QRegularExpression kParameter(QStringLiteral("([?&]password=)[^&]*"),
                                               QRegularExpression::CaseInsensitiveOption);
    shown.replace(kParameter, QStringLiteral("\\1***"));
    return shown;
}

QString ServerKindLocation(const QString& address, const QString& schema) { return address + u'#' + schema; }

ServerKindPlace SplitServerKindLocation(const QString& location) {
    // The last '#' splits, so "ADDR#s" gives address "ADDR" and schema "s"; with no '#' the whole
    // text is the address and the schema is empty.
    const qsizetype hash = location.lastIndexOf(u'#');
    if (hash < 0) return {location, {}};
    return {location.left(hash), location.mid(hash + 1)};
}
