#pragma once

#include <QString>

// A data root on a PostgreSQL server is given as "postgresql://user@host:port/dbname" (or
// "postgres://..."), wherever a folder could be: the password comes from the standard places
// (PGPASSWORD, ~/.pgpass), and one written into the address is never shown.
bool IsServerAddress(const QString& root);

// The address as messages may show it: a password in it replaced by "***".
QString ShownAddress(const QString& address);
