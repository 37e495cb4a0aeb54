#pragma once

#include "store/sql/EngineSession.h"

#include <QString>

#include <memory>

// The one session of a kind's place in this process, made on first use: a folder's
// FolderSession, or for a kind on a server (ServerKindLocation) a ServerSession with a
// connection of its own. Throws EngineError.
std::shared_ptr<EngineSession> SessionFor(const QString& location);
// Forgets it: a folder removed or renamed, a kind dropped.
void ReleaseSession(const QString& location);
