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

// The data archive of the server kind named kindName: its tables written out as DBF tables,
// then archived as a folder kind's are. error names the kind when the server has none so
// named.
ArchiveOutcome WriteServerDataArchive(const QString& address, const QString& kindName, const QString& target);
