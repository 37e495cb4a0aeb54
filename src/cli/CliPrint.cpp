// velmora-cli print: run by velmora-print, the painter beside this program, with the same
// arguments and the data root chosen here; its messages and exit code are the command's.
#include "CliCommand.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace {

int RunPrint(CliContext& c) {
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-print");
    if (!QFileInfo(helper).isExecutable()) {
        c.err << "velmora-cli: print needs " << helper << ", which is not there\n";
        return 1;
    }
    c.out.flush();
    c.err.flush();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(helper, QStringList{QStringLiteral("--data-root"), c.dataRoot} + c.args);
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1)) {
        c.err << "velmora-cli: " << helper << " did not run: " << process.errorString() << "\n";
        return 1;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        c.err << "velmora-cli: " << helper << " stopped abnormally\n";
        return 1;
    }
    return process.exitCode();
}

}  // namespace

std::vector<CliCommand> PrintCommands() {
    return {{QStringLiteral("print"),
             QStringLiteral("print \"KIND NAME\" NUMBER OUT.pdf | print --blank \"KIND NAME\" OUT.pdf"), RunPrint}};
}
