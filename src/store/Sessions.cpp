/*
 * Hands out one shared session per location. Folder locations go to FolderSession, while server
 * addresses get a ServerSession cached in a process-wide hash keyed by the exact location string.
 * ReleaseSession drops that entry, so the next SessionFor for the same location builds a new
 * session.
 */
#include "store/Sessions.h"

#include "store/ServerSession.h"
#include "store/pg/ServerAddress.h"
#include "store/sql/EngineError.h"
#include "store/sql/FolderSession.h"

#include <QHash>

namespace {

QHash<QString, std::shared_ptr<ServerSession>>& ServerSessions() {
    // A function-local static is built on first use and then lives until the process ends.
    static QHash<QString, std::shared_ptr<ServerSession>> sessions;
    return sessions;
}

}  // namespace

std::shared_ptr<EngineSession> SessionFor(const QString& location) {
    if (!IsServerAddress(location)) return FolderSession::For(location);
    // operator[] inserts an empty pointer on the first lookup, which is why both failure paths
    // below remove the entry again.
    std::shared_ptr<ServerSession>& session = ServerSessions()[location];
    if (!session) {
        const ServerKindPlace place = SplitServerKindLocation(location);
        // A location that splits with an empty schema is refused before any connection is tried.
        if (place.schema.isEmpty()) {
            ServerSessions().remove(location);
            throw EngineError(QStringLiteral("«%1» не называет вид протокола на сервере").arg(ShownAddress(location)));
        }
        try {
            session = std::make_shared<ServerSession>(place.address, place.schema);
        } catch (...) {
            ServerSessions().remove(location);
            throw;
        }
    }
    return session;
}

void ReleaseSession(const QString& location) {
    if (IsServerAddress(location)) ServerSessions().remove(location);
    else FolderSession::Release(location);
}
