#pragma once

#include "catalog/Kinds.h"
#include "catalog/ProtocolDescription.h"
#include "store/ServerTables.h"

#include <QString>

#include <map>

class PgConnection;

// The kinds of a data root on a PostgreSQL server. Its catalogue is the table
// public.protocols, a copy of an empty folder catalogue (proidnum, proname, procatalog); each
// kind is a schema named as its folder would be, holding copies of the kind's DBF tables
// (ServerTables.h).

// Tables by name (lower case), as both sides name them.
using KindDigests = std::map<QString, TableDigest>;

// Whether the server has a catalogue at all (a root that was never written to has none).
bool ServerHasCatalogue(PgConnection& server);

// The kinds as LoadKinds gives a folder's (folders as "db/" + procatalog); none while the
// server has no catalogue. Throws EngineError.
KindList LoadServerKinds(PgConnection& server);

// Adds the kind whose tables are in kindFolder as schema folderName, with its catalogue row,
// in one transaction (the catalogue made first when the server has none). Refuses, throwing
// EngineError, a name the catalogue already lists (ServerKindNameTaken tells it beforehand)
// or a schema that exists. Returns the digests of the tables copied.
KindDigests AddKindToServer(PgConnection& server, const QString& kindFolder, const protocolDescription& kind,
                            const QString& folderName);
bool ServerKindNameTaken(PgConnection& server, const QString& name);

// Writes every table of the kind in schema folderName into targetFolder as DBF tables,
// reading in one transaction. Returns the digests of what was written.
KindDigests WriteServerKind(PgConnection& server, const QString& folderName, const QString& targetFolder);

// The digests of a kind's tables as they are now: on the server, and in a folder.
KindDigests ServerKindDigests(PgConnection& server, const QString& folderName);
KindDigests FolderKindDigests(const QString& kindFolder);

// The tables of a kind folder, each .dbf by its name in lower case, with its path.
std::map<QString, QString> KindFolderTables(const QString& kindFolder);
