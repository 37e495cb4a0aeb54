// velmora-cli kinds [--json], install PACKAGE, archive "KIND NAME" OUT.zip: the catalogue of
// installed kinds, package installation and data archives, with the windows' own code, on a
// folder root or a server root alike.
#include "CliArgs.h"
#include "CliKind.h"

#include <QJsonArray>
#include <QJsonObject>

#include "catalog/DataArchive.h"
#include "catalog/Install.h"
#include "catalog/Kinds.h"

namespace {

int RunKinds(CliContext& c) {
    QStringList args = c.args;
    // removeAll returns how many it removed, so --json given once or more turns JSON on and leaves
    // none behind in args.
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    if (!args.isEmpty()) {
        c.err << "usage: velmora-cli kinds [--json]\n";
        return 2;
    }
    // EnsureCatalogue runs on the data root before LoadKinds reads it, as it does before
    // InstallPackage below.
    EnsureCatalogue(c.dataRoot);
    const KindList kinds = LoadKinds(c.dataRoot);
    if (json) {
        QJsonArray list;
        // KindList holds names, kinds and folders as parallel lists read at the same index, with
        // size() as the bound for all three.
        for (qsizetype i = 0; i < kinds.size(); ++i) {
            list.append(QJsonObject{{QStringLiteral("name"), kinds.names[i]},
                                    {QStringLiteral("signature"), kinds.kinds[i].signature},
                                    {QStringLiteral("folder"), kinds.folders[i]}});
        }
        PrintJson(c, QJsonObject{{QStringLiteral("kinds"), list}});
        return 0;
    }
    // In the plain form, each kind is one tab-separated line: signature, then name, then folder.
    for (qsizetype i = 0; i < kinds.size(); ++i)
        c.out << kinds.kinds[i].signature << "\t" << kinds.names[i] << "\t" << kinds.folders[i] << "\n";
    return 0;
}

int RunInstall(CliContext& c) {
    if (c.args.size() != 1) {
        c.err << "usage: velmora-cli install PACKAGE\n";
        return 2;
    }
    EnsureCatalogue(c.dataRoot);
    const InstallOutcome outcome = InstallPackage(c.dataRoot, c.args.at(0));
    // The message goes to stdout on success and to stderr on failure; any detail goes to stderr
    // either way.
    QTextStream& stream = outcome.ok() ? c.out : c.err;
    stream << outcome.message << "\n";
    if (!outcome.detail.isEmpty()) c.err << outcome.detail << "\n";
    // On success the last stdout line is the installed folder's name prefixed with db/.
    if (outcome.ok()) c.out << "db/" << outcome.folderName << "\n";
    return outcome.ok() ? 0 : 1;
}

int RunArchive(CliContext& c) {
    if (c.args.size() != 2) {
        c.err << "usage: velmora-cli archive \"KIND NAME\" OUT.zip\n";
        return 2;
    }
    // KIND and NAME arrive as one argument, so they must be quoted together; an unknown kind exits
    // 1.
    const std::optional<CliKind> kind = FindKindOrSay(c, c.args.at(0));
    if (!kind) return 1;
    const ArchiveOutcome outcome = WriteDataArchive(kind->folder, kind->kind, c.args.at(1));
    if (!outcome.ok) {
        c.err << outcome.error << "\n";
        return 1;
    }
    c.out << outcome.files << " file(s), " << outcome.bytes << " byte(s)\n";
    return 0;
}

}  // namespace

std::vector<CliCommand> CatalogCommands() {
    return {
        {QStringLiteral("kinds"), QStringLiteral("kinds [--json]"), RunKinds},
        {QStringLiteral("install"), QStringLiteral("install PACKAGE"), RunInstall},
        {QStringLiteral("archive"), QStringLiteral("archive \"KIND NAME\" OUT.zip"), RunArchive},
    };
}
