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
