// velmora-print [--data-root DIR] ARGS...: the print command of velmora-cli, which runs this
// program for it (ARGS as "velmora-cli print" takes them). Painting needs Qt Gui, which the
// command-line tool does not load: its start-up stays that of a Qt Core program.
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QTextStream>

#include <cstdio>

#include "catalog/DataRoot.h"
#include "print/PrintCommand.h"

namespace {

// Qt's notes on the session it runs in (no runtime folder, say) are not the command's messages;
// only its errors are passed on.
void QtErrorsOnly(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing is shown: no display is needed, and none is looked for.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QtErrorsOnly);
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QGuiApplication::arguments().mid(1);
    QString option;
    const qsizetype at = args.indexOf(QStringLiteral("--data-root"));
    if (at >= 0 && at + 1 < args.size()) {
        option = args.at(at + 1);
        args.remove(at, 2);
    }
    const QString dataRoot = ResolveDataRoot(option, QProcessEnvironment::systemEnvironment());
    return RunPrintCommand(args, dataRoot, out, err);
}
