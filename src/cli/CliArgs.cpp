/*
 * Argument helpers shared by the command runners: taking an option out of a mutable list, checking
 * a protocol number and reporting a bad one, and printing compact one-line JSON.
 */
#include "CliArgs.h"

#include "catalog/InputFilters.h"

#include <QJsonDocument>

bool TakeOption(QStringList& args, const QString& name, std::optional<QString>& value) {
    const qsizetype at = args.indexOf(name);
    // An absent option leaves value as it was and is not an error; only the first occurrence of
    // NAME is taken.
    if (at < 0) return true;
    if (at + 1 >= args.size()) return false;
    value = args.at(at + 1);
    args.remove(at, 2);
    return true;
}

std::optional<int> ProtocolNumberOrSay(CliContext& c, const QString& text) {
    bool ok = false;
    const int number = text.toInt(&ok);
    // Every character must be a digit as well, which rejects texts toInt alone accepts, such as
    // "+5".
    for (const QChar ch : text) ok = ok && ch.isDigit() && NumberCharAllowed(ch);
    if (ok && number > 0) return number;
    c.err << "velmora-cli: not a protocol number: " << text << "\n";
    return std::nullopt;
}

void PrintJson(CliContext& c, const QJsonObject& o) {
    c.out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) << "\n";
}
