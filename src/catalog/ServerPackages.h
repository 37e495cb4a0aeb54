#pragma once

#include "catalog/DataArchive.h"
#include "catalog/Install.h"

#include <QString>

// Packages and data archives on a data root on a PostgreSQL server (ServerKinds.h). Both go
// through a scratch folder with the folder engine's own code, so that a package installs and
// an archive reads alike whichever root they meet.

// Installs the package as into a folder root, in a scratch root, then adds the kind to the
// server with its row in one transaction. The outcome as InstallPackage gives it.
InstallOutcome InstallPackageOnServer(const QString& address, const QString& packagePath);

// The data archive of a kind on a server (its KindFolderPath): its tables written out as DBF
// tables in a scratch folder, then archived as a folder kind's. WriteDataArchive comes here
// for such a kind.
ArchiveOutcome WriteServerDataArchive(const QString& kindLocation, const protocolDescription& kind,
                                      const QString& target, const ArchiveProgressCallback& progress = {});
