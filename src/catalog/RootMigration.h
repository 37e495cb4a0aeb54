#pragma once

#include <QString>

#include <functional>
#include <optional>

// Copies a whole data root, every kind with every table and the catalogue, from a folder to a
// PostgreSQL server or back (both roots as ResolveDataRoot gives them). Each kind goes over
// in one step with its catalogue row: on a server one transaction, in a folder a staging
// folder renamed into place before its row is written. Afterwards every table is read again
// on both sides and its row count and checksum compared. A kind the target already lists is
// only compared, so that a copy that stopped half way can be run again. Nothing of the
// source changes.
//
// say gets a line for each kind done. Returns the message of the failure that stopped the
// copy, or nothing when every kind is there and every table agrees.
std::optional<QString> MigrateDataRoot(const QString& from, const QString& to,
                                       const std::function<void(const QString&)>& say);
