#pragma once

#include "binding/Journal.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <vector>

// What every command of velmora-cli gets: its own arguments, the data root chosen by
// --data-root, VELMORA_DATA_ROOT or the platform folder, and who the journal names for its
// changes (the process's login and host).
struct CliContext {
    QStringList args;
    QString dataRoot;
    QTextStream& out;
    QTextStream& err;
    JournalAuthor author;
};

struct CliCommand {
    QString name;
    QString usage;  // one line for the help text
    std::function<int(CliContext&)> run;  // returns the exit code
};

// Each command file contributes its commands here (see main.cpp).
std::vector<CliCommand> SqlCommands();
std::vector<CliCommand> CatalogCommands();
std::vector<CliCommand> BindingCommands();
std::vector<CliCommand> CheckCommands();
std::vector<CliCommand> ProtocolCommands();
std::vector<CliCommand> PrintCommands();
std::vector<CliCommand> ExportCommands();
std::vector<CliCommand> JournalCommands();
std::vector<CliCommand> MigrateCommands();
