// velmora-cli migrate FROM TO: a whole data root copied from a folder to a PostgreSQL server
// or back, every table compared afterwards. FROM and TO are data roots as --data-root takes
// them.
#include "CliCommand.h"

#include <QProcessEnvironment>

#include "catalog/DataRoot.h"
#include "catalog/RootMigration.h"

namespace {

int RunMigrate(CliContext& c) {
    if (c.args.size() != 2) {
        c.err << "usage: velmora-cli migrate FROM TO\n";
        return 2;
    }
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString from = ResolveDataRoot(c.args.at(0), environment);
    const QString to = ResolveDataRoot(c.args.at(1), environment);
    int kinds = 0;
    const std::optional<QString> failure = MigrateDataRoot(from, to, [&](const QString& line) {
        c.out << line << "\n";
        c.out.flush();
        ++kinds;
    });
    if (failure) {
        c.err << *failure << "\n";
        return 1;
    }
    c.out << "Перенесено видов протоколов: " << kinds << "\n";
    return 0;
}

}  // namespace

std::vector<CliCommand> MigrateCommands() {
    return {{QStringLiteral("migrate"), QStringLiteral("migrate FROM TO"), RunMigrate}};
}
