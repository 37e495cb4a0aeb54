#pragma once

#include <QString>

// A data root on a PostgreSQL server is given as "postgresql://user@host:port/dbname" (or
// "postgres://..."), wherever a folder could be: the password comes from the standard places
// (PGPASSWORD, ~/.pgpass), and one written into the address is never shown.
bool IsServerAddress(const QString& root);

// The address as messages may show it: a password in it replaced by "***".
QString ShownAddress(const QString& address);

// A kind of a server root, where a kind of a folder root has its folder: the root's address
// and the kind's schema in one text, "ADDRESS#SCHEMA". IsServerAddress holds for it too.
QString ServerKindLocation(const QString& address, const QString& schema);
struct ServerKindPlace {
    QString address;
    QString schema;
};
// Nothing in schema when the location names no kind.
ServerKindPlace SplitServerKindLocation(const QString& location);
