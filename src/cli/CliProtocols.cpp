// velmora-cli new, delete, find: a kind's protocols, created, deleted and searched by the
// register's own rules, for scripts and for staff who work on a terminal.
#include "CliArgs.h"
#include "CliKind.h"

#include "catalog/DeleteProtocol.h"
#include "catalog/InputFilters.h"
#include "catalog/NewProtocol.h"
#include "catalog/RegisterSearch.h"
#include "store/MainTable.h"
#include "store/TFolderDB.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace {

// The kind's session, with its record table made first when the kind has none yet, as the
// register makes it when the kind is chosen.
std::unique_ptr<TFolderDB> OpenKind(const CliKind& kind) {
    // The created flag is not read, so the session opens the same way whether the table was just
    // made or was already there.
    bool created = false;
    CreateMainTable(kind.folder, created);
    return std::make_unique<TFolderDB>(kind.folder);
}

int RunNew(CliContext& c) {
    QStringList args = c.args;
    std::optional<QString> numberText;
    // TakeOption must succeed, and exactly the kind name and the patient name must remain; any
    // other shape is a usage error with exit code 2.
    if (!TakeOption(args, QStringLiteral("--number"), numberText) || args.size() != 2) {
        c.err << "usage: velmora-cli new \"KIND NAME\" \"ФИО\" [--number N]\n";
        return 2;
    }
    std::optional<int> proposed;
    // A bad --number text stops with exit 2 after ProtocolNumberOrSay has reported it; without the
    // option, proposed stays empty.
    if (numberText && !(proposed = ProtocolNumberOrSay(c, *numberText))) return 2;
    // The name is checked before the kind is looked up, so a bad name fails with exit 1 even when
    // the kind name is also wrong.
    const QString problem = PatientNameProblem(args.at(1));
    if (!problem.isEmpty()) {
        c.err << problem << "\n";
        return 1;
    }
    const std::optional<CliKind> kind = FindKindOrSay(c, args.at(0));
    if (!kind) return 1;
    const std::unique_ptr<TFolderDB> db = OpenKind(*kind);
    const int wanted = proposed ? *proposed : NextProtocolNumber(*db);
    // CreateProtocol may hand back a number other than the one asked for; the clash is reported on
    // stderr, but the command still succeeds.
    const int number = CreateProtocol(*db, wanted, args.at(1), c.author);
    if (number != wanted)
        c.err << "velmora-cli: protocol " << wanted << " exists; the new one is " << number << "\n";
    // Stdout gets only the number actually used, so a script can read it directly.
    c.out << number << "\n";
    return 0;
}

// Exit codes match RunNew: 2 for malformed arguments or number, 1 for an unknown kind or a missing
// protocol, 0 after deleting.
int RunDelete(CliContext& c) {
    if (c.args.size() != 2) {
        c.err << "usage: velmora-cli delete \"KIND NAME\" NUMBER\n";
        return 2;
    }
    const std::optional<int> number = ProtocolNumberOrSay(c, c.args.at(1));
    if (!number) return 2;
    const std::optional<CliKind> kind = FindKindOrSay(c, c.args.at(0));
    if (!kind) return 1;
    // The session made by OpenKind lives only for this expression, and a false result is reported
    // as no such protocol.
    if (!DeleteProtocol(*OpenKind(*kind), *number, c.author)) {
        c.err << "velmora-cli: no protocol " << *number << " in \"" << c.args.at(0) << "\"\n";
        return 1;
    }
    c.out << "deleted " << *number << "\n";
    return 0;
}

// The first character the register's name field would not take, if any.
std::optional<QChar> RefusedNameChar(const QString& name) {
    // Characters are checked in order, so the first refused one is returned; an empty name returns
    // nothing.
    for (const QChar ch : name)
        if (!NameCharAllowed(ch)) return ch;
    return std::nullopt;
}

// The search fields from the arguments, or nothing after saying what is wrong.
std::optional<SearchFields> FieldsOrSay(CliContext& c, QStringList& args) {
    std::optional<QString> number, name;
    // --fragment is a flag that may stand anywhere, and removeAll drops any repeats of it.
    const bool fragment = args.removeAll(QStringLiteral("--fragment")) > 0;
    const bool taken = TakeOption(args, QStringLiteral("--number"), number) &&
                       TakeOption(args, QStringLiteral("--name"), name);
    // One positional argument (the kind name) must remain, --number and --name exclude each other,
    // and --fragment needs --name; giving no filter at all is accepted.
    if (!taken || args.size() != 1 || (number && name) || (fragment && !name)) {
        c.err << "usage: velmora-cli find \"KIND NAME\" [--number N | --name TEXT [--fragment]] [--json]\n";
        return std::nullopt;
    }
    SearchFields fields;
    fields.fragment = fragment;
    if (number) {
        // Only the number's validity is checked here: the converted value is dropped, and the text
        // as given goes into the fields.
        if (!ProtocolNumberOrSay(c, *number)) return std::nullopt;
        fields.number = *number;
    }
    if (name) {
        if (const std::optional<QChar> ch = RefusedNameChar(*name)) {
            // The code point is shown in upper-case hex padded to four digits, so a Latin "a"
            // (0x61) appears as U+0061.
            c.err << "velmora-cli: the name field takes no \"" << *ch << "\" (U+"
                  << QString::number(ch->unicode(), 16).toUpper().rightJustified(4, u'0')
                  << "): names are written in Russian letters\n";
            return std::nullopt;
        }
        fields.name = *name;
    }
    return fields;
}

int RunFind(CliContext& c) {
    QStringList args = c.args;
    // --json is taken out first so that FieldsOrSay does not count it as the kind name.
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    const std::optional<SearchFields> fields = FieldsOrSay(c, args);
    if (!fields) return 2;
    const std::optional<CliKind> kind = FindKindOrSay(c, args.at(0));
    if (!kind) return 1;
    const std::unique_ptr<TFolderDB> db = OpenKind(*kind);
    TMyQuerySlot found;
    db->OpenQuery(*SearchStatement(*fields), found, false);
    TDbQuery& rows = *found->Query;
    QJsonArray list;
    // Text output writes one tab-separated line per protocol as rows are read; JSON collects them
    // and prints once after the loop.
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const int number = rows.FieldByName(QStringLiteral("code")).AsInteger();
        const QString name = rows.FieldByName(QStringLiteral("fio")).AsString();
        if (json)
            list.append(QJsonObject{{QStringLiteral("number"), number}, {QStringLiteral("name"), name}});
        else
            c.out << number << "\t" << name << "\n";
    }
    if (json) {
        // Both count and text come from the query's RecordCount, with text being CountText's
        // wording of that number.
        const QJsonObject o{{QStringLiteral("protocols"), list},
                            {QStringLiteral("count"), rows.RecordCount()},
                            {QStringLiteral("text"), CountText(rows.RecordCount())}};
        PrintJson(c, o);
    }
    // A search that finds nothing still exits 0.
    return 0;
}

}  // namespace

// Each entry pairs the command word with the usage line that main's usage listing prints, and with
// its handler.
std::vector<CliCommand> ProtocolCommands() {
    return {
        {QStringLiteral("new"), QStringLiteral("new \"KIND NAME\" \"ФИО\" [--number N]"), RunNew},
        {QStringLiteral("delete"), QStringLiteral("delete \"KIND NAME\" NUMBER"), RunDelete},
        {QStringLiteral("find"),
         QStringLiteral("find \"KIND NAME\" [--number N | --name TEXT [--fragment]] [--json]"), RunFind},
    };
}
