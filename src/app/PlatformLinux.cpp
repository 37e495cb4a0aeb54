#include "Platform.h"

#include <QApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QStyle>
#include <QSysInfo>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

#include "catalog/DataRoot.h"
#include "forms/ProgramEnvironment.h"

namespace {

// The folder holding data/ and help/: beside the executable in a build tree, ../share/velmora
// from it once installed (bin/velmora beside share/velmora/).
QString FilesFolder() {
    const QDir program(QCoreApplication::applicationDirPath());
    const QString installed = QDir::cleanPath(program.filePath(QStringLiteral("../share/velmora")));
    if (!program.exists(QStringLiteral("data")) && QDir(installed).exists(QStringLiteral("data")))
        return installed + QLatin1Char('/');
    return program.path() + QLatin1Char('/');
}

// The login of the user running the program (the account, whatever the environment says),
// and the workstation's host name.
JournalAuthor ProcessAuthor() {
    QString user;
    if (const passwd* pw = getpwuid(geteuid())) user = QString::fromLocal8Bit(pw->pw_name);
    if (user.isEmpty()) user = qEnvironmentVariable("USER");
    return {user, QSysInfo::machineHostName()};
}

}  // namespace

void ResolveEnvironment(ProgramEnvironment& env, QStringList& args) {
    env.ProgramFolder = FilesFolder();
    QString option;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == u"--data-root" && i + 1 < args.size()) {
            option = args.at(i + 1);
            args.remove(i, 2);
            break;
        }
        if (args.at(i).startsWith(u"--data-root=")) {
            option = args.at(i).mid(12);
            args.remove(i);
            break;
        }
    }
    env.DataRoot = ResolveDataRoot(option, QProcessEnvironment::systemEnvironment());
    env.ScrollBarWidth = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    env.Author = ProcessAuthor();
}

void ReportFileSizeLimitAsError() {
    std::signal(SIGXFSZ, SIG_IGN);
}
