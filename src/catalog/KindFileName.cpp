/*
 * Turns a kind's name into a save-dialog file name, with a fallback for a blank name.
 */
#include "KindFileName.h"

QString KindFileName(const QString& kindName, const QString& fallback, const QString& extension) {
    QString name = kindName.trimmed();
    for (QChar& c : name)
        if (QStringView(u"/\\:*?\"<>|").contains(c) || c.unicode() < 0x20) c = u'-';
    return (name.isEmpty() ? fallback : name) + u'.' + extension;
}
