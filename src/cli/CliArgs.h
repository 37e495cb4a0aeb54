#pragma once

#include "CliCommand.h"

#include <QJsonObject>

#include <optional>

// Takes "NAME VALUE" out of the arguments. False when NAME is there without a value.
bool TakeOption(QStringList& args, const QString& name, std::optional<QString>& value);

// A protocol number as the register's number field takes it (digits only, above 0), or
// nothing after saying on stderr that the text is none.
std::optional<int> ProtocolNumberOrSay(CliContext& c, const QString& text);

// One JSON object on a line of its own, as every --json form prints.
void PrintJson(CliContext& c, const QJsonObject& o);
