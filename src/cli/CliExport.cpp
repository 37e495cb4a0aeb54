// velmora-cli export "KIND NAME" OUT.csv|OUT.xlsx [--codes] [--encoding cp1251|utf-8]
// [--where "CONDITION"]: a kind's protocols as a labelled table, with the window's own code.
#include "CliCommand.h"
#include "CliKind.h"

#include "catalog/Export.h"

namespace {

// Printed after every option error as well as for a wrong count of names.
constexpr const char* kUsage =
    "usage: velmora-cli export \"KIND NAME\" OUT.csv|OUT.xlsx [--codes] [--encoding cp1251|utf-8] "
    "[--where \"CONDITION\"]\n";

// The options, or nothing after saying what is wrong with them; args keeps the two names.
std::optional<ExportOptions> TakeOptions(CliContext& c, QStringList& args) {
    ExportOptions options;
    QStringList rest;
    // Options may come before, between or after the two names; anything not starting with -- is
    // kept, in order, as a name.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--codes") {
            options.codes = true;
        } else if (a == u"--encoding" || a == u"--where") {
            if (i + 1 >= args.size()) {
                c.err << "velmora-cli: " << a << " needs a value\n" << kUsage;
                return std::nullopt;
            }
            const QString value = args.at(++i);
            if (a == u"--where") {
                options.where = value;
            } else if (value.compare(u"cp1251", Qt::CaseInsensitive) == 0) {
                options.encoding = ExportEncoding::Cp1251;
            } else if (value.compare(u"utf-8", Qt::CaseInsensitive) == 0 || value.compare(u"utf8", Qt::CaseInsensitive) == 0) {
                options.encoding = ExportEncoding::Utf8;
            } else {
                c.err << "velmora-cli: unknown encoding " << value << "\n" << kUsage;
                return std::nullopt;
            }
        } else if (a.startsWith(u"--")) {
            c.err << "velmora-cli: unknown option " << a << "\n" << kUsage;
            return std::nullopt;
        } else {
            rest << a;
        }
    }
    // args now holds only the names, for the count test in RunExport.
    args = rest;
    return options;
}

int RunExport(CliContext& c) {
    QStringList args = c.args;
    const std::optional<ExportOptions> options = TakeOptions(c, args);
    // A bad option and a wrong count of names exit 2; an unknown kind or a failed export exits 1.
    if (!options) return 2;
    if (args.size() != 2) {
        c.err << kUsage;
        return 2;
    }
    const std::optional<CliKind> kind = FindKindOrSay(c, args.at(0));
    if (!kind) return 1;
    const ExportOutcome outcome = ExportProtocols(kind->folder, args.at(1), *options);
    if (!outcome.ok()) {
        c.err << outcome.message << "\n";
        return 1;
    }
    // The protocol count comes first, then each file listed in the outcome, one per line.
    c.out << outcome.rows << " protocol(s)\n";
    for (const QString& file : outcome.files) c.out << file << "\n";
    return 0;
}

}  // namespace

std::vector<CliCommand> ExportCommands() {
    return {{QStringLiteral("export"),
             QStringLiteral("export \"KIND NAME\" OUT.csv|OUT.xlsx [--codes] [--encoding cp1251|utf-8] [--where \"CONDITION\"]"),
             RunExport}};
}
