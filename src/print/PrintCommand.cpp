/*
 * Turns the print command's arguments into a PDF file. Run checks the argument form, KindFolder
 * finds the named kind's folder through the data root's catalogue, and then either a numbered
 * protocol or the kind's blank form is loaded and handed to WritePdf. RunPrintCommand wraps Run so
 * that engine, DBF and standard exceptions become a message on err and exit code 1. The exit codes
 * are 0 for a written file, 1 for a failed lookup or write, and 2 for malformed arguments.
 */
#include "print/PrintCommand.h"

#include "print/PrintDocument.h"
#include "binding/PrintedProtocol.h"
#include "catalog/Kinds.h"
#include "store/sql/EngineError.h"
#include "store/dbf/DbfError.h"

#include <QDate>

#include <optional>

namespace {

int Usage(QTextStream& err) {
    err << "usage: velmora-cli [--data-root DIR] " << kPrintUsage << "\n";
    return 2;
}

std::optional<QString> KindFolder(const QString& dataRoot, const QString& name, QTextStream& err) {
    EnsureCatalogue(dataRoot);
    const KindList kinds = LoadKinds(dataRoot);
    const qsizetype at = kinds.IndexOf(name);
    // IndexOf gives a negative index for a name that is not in the loaded kind list; the message
    // then goes to err, and the caller turns the empty result into exit code 1.
    if (at < 0) {
        err << "velmora-print: no installed kind named \"" << name << "\"\n";
        return std::nullopt;
    }
    return KindFolderPath(dataRoot, kinds.folders[at]);
}

int Run(const QStringList& args, const QString& dataRoot, QTextStream& out, QTextStream& err) {
    // Both forms take exactly three arguments, so the --blank test only moves the kind name. For
    // ["--blank", "K", "a.pdf"] the kind is at 1; for ["K", "7", "a.pdf"] the kind is at 0 and the
    // number at 1. The output path is always at 2.
    const bool blank = !args.isEmpty() && args.first() == u"--blank";
    if (args.size() != 3) return Usage(err);
    const QString kindName = args.at(blank ? 1 : 0);
    const QString path = args.at(2);
    std::optional<int> number;
    if (!blank) {
        bool ok = false;
        // toInt fails on text such as "7a" or an empty string; that counts as a malformed
        // argument, so the exit code is 2, not 1.
        number = args.at(1).toInt(&ok);
        if (!ok) {
            err << "velmora-print: not a protocol number: " << args.at(1) << "\n";
            return 2;
        }
    }
    const std::optional<QString> folder = KindFolder(dataRoot, kindName, err);
    if (!folder) return 1;
    const QDate today = QDate::currentDate();
    std::optional<PrintedDocument> document;
    if (blank) {
        document = LoadBlankForm(*folder, kindName, today);
    } else {
        document = LoadPrintedProtocol(*folder, kindName, *number, today);
        if (!document) {
            err << "velmora-print: no protocol " << *number << " of \"" << kindName << "\"\n";
            return 1;
        }
    }
    QString error;
    const int pages = WritePdf(*document, path, &error);
    // A page count of 0 is how WritePdf reports failure, with the reason left in error.
    if (pages == 0) {
        err << "velmora-print: " << error << "\n";
        return 1;
    }
    out << pages << " page(s)\n";
    return 0;
}

}  // namespace

int RunPrintCommand(const QStringList& args, const QString& dataRoot, QTextStream& out, QTextStream& err) {
    // The specific store errors are caught before std::exception so that their message() text is
    // used. Every caught exception ends in exit code 1.
    try {
        return Run(args, dataRoot, out, err);
    } catch (const EngineError& e) {
        err << "velmora-print: " << e.message() << "\n";
    } catch (const dbf::DbfError& e) {
        err << "velmora-print: " << e.message() << "\n";
    } catch (const std::exception& e) {
        err << "velmora-print: " << QString::fromUtf8(e.what()) << "\n";
    }
    return 1;
}
