// velmora-cli: the command-line tool for administrators, scripts and tests. It runs the same
// code as the windows and prints the system's own messages.
#include "CliCommand.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

#include "store/dbf/DbfError.h"
#include "store/sql/EngineError.h"

namespace {

std::vector<CliCommand> AllCommands() {
    std::vector<CliCommand> all;
    for (auto group : {SqlCommands, CatalogCommands, ProtocolCommands, JournalCommands, BindingCommands, CheckCommands,
                       ExportCommands, PrintCommands, MigrateCommands}) {
        auto commands = group();
        all.insert(all.end(), commands.begin(), commands.end());
    }
    return all;
}

int Usage(QTextStream& err, const std::vector<CliCommand>& commands) {
    err << "usage: velmora-cli [--data-root DIR] COMMAND ...\n";
    for (const auto& c : commands) err << "  " << c.usage << "\n";
    return 2;
}

}  // namespace

QString ResolveCliDataRoot(QStringList& args);

// The account running the command (whatever the environment says) and the host's name.
JournalAuthor ProcessAuthor() {
    QString user;
    if (const passwd* pw = getpwuid(geteuid())) user = QString::fromLocal8Bit(pw->pw_name);
    if (user.isEmpty()) user = qEnvironmentVariable("USER");
    return {user, QSysInfo::machineHostName()};
}

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // Beyond a file-size limit a write fails (and is reported) instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    const QString dataRoot = ResolveCliDataRoot(args);
    const auto commands = AllCommands();
    if (args.isEmpty()) return Usage(err, commands);
    const QString name = args.takeFirst();
    for (const auto& c : commands) {
        if (c.name != name) continue;
        CliContext context{args, dataRoot, out, err, ProcessAuthor()};
        try {
            return c.run(context);
        } catch (const EngineError& e) {
            err << e.message() << "\n";
            return 1;
        } catch (const dbf::DbfError& e) {
            err << e.message() << "\n";
            return 1;
        } catch (const std::exception& e) {
            err << QString::fromUtf8(e.what()) << "\n";
            return 1;
        }
    }
    err << "velmora-cli: unknown command " << name << "\n";
    return Usage(err, commands);
}
