/*
 * Chooses the data root in this order: the given option, the VELMORA_DATA_ROOT variable, then the
 * platform's user data folder. A server address passes through as given, and a local path comes
 * back absolute, cleaned and ending in "/".
 */
#include "DataRoot.h"

#include "store/pg/ServerAddress.h"

#include <QDir>

namespace {

QString WithSeparator(QString path) {
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

QString PlatformDataRoot(const QProcessEnvironment& environment) {
    QString base = environment.value(QStringLiteral("XDG_DATA_HOME"));
    // If XDG_DATA_HOME is unset or empty, the root falls back to ~/.local/share, as the XDG
    // specification does.
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return WithSeparator(base) + QStringLiteral("DuradodadeZiraduzo/");
}

}  // namespace

QString ResolveDataRoot(const QString& option, const QProcessEnvironment& environment) {
    if (IsServerAddress(option)) return option;
    // Example: "data/../x" run from /home/u gives "/home/u/x/".
    if (!option.isEmpty()) return WithSeparator(QDir::cleanPath(QDir(option).absolutePath()));
    const QString fromEnvironment = environment.value(QStringLiteral("VELMORA_DATA_ROOT"));
    if (IsServerAddress(fromEnvironment)) return fromEnvironment;
    if (!fromEnvironment.isEmpty())
        return WithSeparator(QDir::cleanPath(QDir(fromEnvironment).absolutePath()));
    return PlatformDataRoot(environment);
}

QString CatalogueFolder(const QString& dataRoot) { return WithSeparator(dataRoot) + QStringLiteral("db"); }
