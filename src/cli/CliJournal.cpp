// velmora-cli journal, deleted, restore: who changed a kind's protocols and when, the deleted
// protocols, and taking a delete back.
#include "CliArgs.h"
#include "CliKind.h"

#include "binding/Journal.h"
#include "catalog/DeletedProtocols.h"
#include "store/TFolderDB.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

int RunJournal(CliContext& c) {
    QStringList args = c.args;
    // --json may stand anywhere among the arguments; removing it first leaves one or two
    // positional ones to check.
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    if (args.size() != 1 && args.size() != 2) {
        c.err << "usage: velmora-cli journal \"KIND NAME\" [NUMBER] [--json]\n";
        return 2;
    }
    std::optional<int> number;
    // The number is checked before any kind lookup, so a malformed number exits 2; with no second
    // argument, number stays empty and is passed to ReadJournal as is.
    if (args.size() == 2 && !(number = ProtocolNumberOrSay(c, args.at(1)))) return 2;
    const std::optional<CliKind> kind = FindKindOrSay(c, args.at(0));
    if (!kind) return 1;
    TFolderDB db(kind->folder);
    const std::vector<JournalRow> rows = ReadJournal(db, number);
    QJsonArray list;
    // JSON rows are gathered and printed as one object at the end, while the plain form writes one
    // tab-separated line per row as it goes, user and host joined as user@host.
    for (const JournalRow& r : rows) {
        if (json)
            list.append(QJsonObject{{QStringLiteral("time"), r.time},       {QStringLiteral("user"), r.user},
                                    {QStringLiteral("host"), r.host},       {QStringLiteral("number"), r.number},
                                    {QStringLiteral("action"), r.action},   {QStringLiteral("field"), r.field},
                                    {QStringLiteral("old"), r.oldValue},    {QStringLiteral("new"), r.newValue}});
        else
            c.out << r.time << "\t" << r.user << "@" << r.host << "\t" << r.number << "\t" << r.action << "\t"
                  << r.field << "\t" << r.oldValue << "\t" << r.newValue << "\n";
    }
    // With --json and no rows this still prints {"rows":[]}, while the plain form prints nothing.
    if (json) PrintJson(c, QJsonObject{{QStringLiteral("rows"), list}});
    return 0;
}

int RunDeleted(CliContext& c) {
    QStringList args = c.args;
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    if (args.size() != 1) {
        c.err << "usage: velmora-cli deleted \"KIND NAME\" [--json]\n";
        return 2;
    }
    const std::optional<CliKind> kind = FindKindOrSay(c, args.at(0));
    if (!kind) return 1;
    TFolderDB db(kind->folder);
    QJsonArray list;
    // Each deleted protocol becomes a JSON object or one tab-separated line of number, name,
    // deletion time and who deleted it.
    for (const DeletedProtocol& p : ListDeletedProtocols(db)) {
        if (json)
            list.append(QJsonObject{{QStringLiteral("number"), p.number}, {QStringLiteral("name"), p.name},
                                    {QStringLiteral("deleted"), p.deletedAt}, {QStringLiteral("by"), p.deletedBy}});
        else
            c.out << p.number << "\t" << p.name << "\t" << p.deletedAt << "\t" << p.deletedBy << "\n";
    }
    if (json) PrintJson(c, QJsonObject{{QStringLiteral("protocols"), list}});
    return 0;
}

int RunRestore(CliContext& c) {
    if (c.args.size() != 2) {
        c.err << "usage: velmora-cli restore \"KIND NAME\" NUMBER\n";
        return 2;
    }
    // Both arguments are checked before the restore: a malformed number exits 2, an unknown kind
    // exits 1.
    const std::optional<int> number = ProtocolNumberOrSay(c, c.args.at(1));
    if (!number) return 2;
    const std::optional<CliKind> kind = FindKindOrSay(c, c.args.at(0));
    if (!kind) return 1;
    TFolderDB db(kind->folder);
    // c.author is passed so that the restore is attributed to this process's login and host.
    const RestoreOutcome outcome = RestoreProtocol(db, c.author, *number);
    // The message goes to stderr and only the number to stdout, so a script can capture the number
    // alone; the exit code is 0 whatever the outcome.
    c.err << outcome.message << "\n";
    c.out << outcome.number << "\n";
    return 0;
}

}  // namespace

std::vector<CliCommand> JournalCommands() {
    return {
        {QStringLiteral("journal"), QStringLiteral("journal \"KIND NAME\" [NUMBER] [--json]"), RunJournal},
        {QStringLiteral("deleted"), QStringLiteral("deleted \"KIND NAME\" [--json]"), RunDeleted},
        {QStringLiteral("restore"), QStringLiteral("restore \"KIND NAME\" NUMBER"), RunRestore},
    };
}
