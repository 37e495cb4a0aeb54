#pragma once

#include "CliCommand.h"
#include "catalog/ProtocolDescription.h"

#include <optional>

// An installed kind found by its name, as the kind dialog lists it.
struct CliKind {
    QString folder;  // the kind's folder, absolute
    protocolDescription kind;
};

// The installed kind of that name, or nothing after saying on stderr that there is none.
std::optional<CliKind> FindKindOrSay(CliContext& c, const QString& name);
