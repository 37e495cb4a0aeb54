// velmora-cli check FOLDER, repair FOLDER TABLE: finding damaged tables and making them
// consistent again (after a copy of their files).
#include "CliCommand.h"

#include "store/dbf/DbfError.h"
#include "store/dbf/TableRepair.h"
#include "catalog/MainTableRepair.h"

namespace {

int RunCheck(CliContext& c) {
    if (c.args.size() != 1) {
        c.err << "usage: velmora-cli check FOLDER\n";
        return 2;
    }
    // A damaged table sets the exit code to 1, but the loop goes on so every table is still
    // checked and listed.
    bool allSound = true;
    // An empty problem means the table passed; ok and damaged lines both go to stdout, so scripts
    // tell them apart by the exit code.
    for (const dbf::TableCheck& check : dbf::CheckFolder(c.args.at(0))) {
        if (check.problem.isEmpty()) {
            c.out << "ok " << check.file << "\n";
        } else {
            c.out << "damaged " << check.file << ": " << check.problem << "\n";
            allSound = false;
        }
    }
    return allSound ? 0 : 1;
}

int RunRepair(CliContext& c) {
    if (c.args.size() != 2) {
        c.err << "usage: velmora-cli repair FOLDER TABLE\n";
        return 2;
    }
    QString table = c.args.at(1);
    if (!table.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive)) table += QStringLiteral(".dbf");
    if (table.contains(u'/') || table.contains(u'\\')) {
        c.err << "velmora-cli repair: TABLE is a table of FOLDER, not a path\n";
        return 2;
    }
    // The folder is passed along with the table's path inside it, and c.author is whom the journal
    // names for the repair.
    const dbf::RepairReport report = RepairJournalled(c.args.at(0), c.args.at(0) + u'/' + table, c.author);
    for (const QString& backup : report.backups) c.out << "copy " << backup << "\n";
    if (report.changes.isEmpty()) c.out << "nothing to repair\n";
    for (const QString& change : report.changes) c.out << "repaired " << change << "\n";
    // Exit 0 whether or not anything was repaired; only the usage and path errors above give
    // another code.
    return 0;
}

}  // namespace

std::vector<CliCommand> CheckCommands() {
    return {
        {QStringLiteral("check"), QStringLiteral("check FOLDER                    every table of a folder: ok or damaged"),
         RunCheck},
        {QStringLiteral("repair"),
         QStringLiteral("repair FOLDER TABLE             copy a damaged table's files, then make it consistent"),
         RunRepair},
    };
}
