/*
 * Loads the data root's installed kinds, after making sure the catalogue exists, and finds one by
 * name, reporting a miss on stderr.
 */
#include "CliKind.h"

#include "catalog/Kinds.h"

std::optional<CliKind> FindKindOrSay(CliContext& c, const QString& name) {
    EnsureCatalogue(c.dataRoot);
    const KindList kinds = LoadKinds(c.dataRoot);
    const qsizetype at = kinds.IndexOf(name);
    if (at < 0) {
        c.err << "velmora-cli: no installed kind named \"" << name << "\"\n";
        return std::nullopt;
    }
    return CliKind{KindFolderPath(c.dataRoot, kinds.folders[at]), kinds.kinds[at]};
}
