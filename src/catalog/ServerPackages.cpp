/*
 * Installs packages and writes data archives for kinds on a PostgreSQL server by going through a
 * scratch folder: the folder engine's InstallPackage or WriteDataArchive runs there, and the
 * ServerKinds functions move the tables between that folder and the server. Both functions catch
 * EngineError and DbfError and turn them into a failed outcome carrying the error's message. The
 * scratch folder is a QTemporaryDir, so it is removed when the function returns.
 */
#include "catalog/ServerPackages.h"

#include "catalog/Kinds.h"
#include "catalog/ServerKinds.h"
#include "store/dbf/DbfError.h"
#include "store/pg/PgConnection.h"
#include "store/pg/ServerAddress.h"
#include "store/sql/EngineError.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// The one message for a scratch folder that cannot be made; it reaches the outcome through the
// EngineError handler.
QString ScratchFailure() { return QStringLiteral("Не удалось создать временную папку"); }

}  // namespace

InstallOutcome InstallPackageOnServer(const QString& address, const QString& packagePath) {
    InstallOutcome outcome;
    try {
        PgConnection server(address);
        QTemporaryDir scratch;
        if (!scratch.isValid()) throw EngineError(ScratchFailure());
        const QString root = scratch.path() + u'/';
        // The scratch root gets a catalogue before the package goes in, as InstallPackage expects
        // of a folder root.
        EnsureCatalogue(root);
        outcome = InstallPackage(root, packagePath);
        // A failed or refused install in the scratch root is returned as it is, and the server is
        // not touched.
        if (!outcome.ok()) return outcome;
        // The name is checked on the server, because the fresh scratch catalogue could never
        // report the kind as installed; a taken name becomes AlreadyInstalled with its usual
        // message rather than a failure.
        if (ServerKindNameTaken(server, outcome.kind.name)) {
            outcome.result = InstallResult::AlreadyInstalled;
            outcome.message = InstallMessage(outcome.result);
            return outcome;
        }
        // The tables come from db/<folderName> in the scratch root, where InstallPackage left
        // them, and the schema gets the same folderName; the returned digests are not used here.
        AddKindToServer(server, KindFolderPath(root, QStringLiteral("db/") + outcome.folderName), outcome.kind,
                        outcome.folderName);
    } catch (const EngineError& e) {
        // A failure after the scratch install succeeded still makes the whole outcome Failed; the
        // kind and folder name that InstallPackage filled in stay in it.
        outcome.result = InstallResult::Failed;
        outcome.message = e.message();
    } catch (const dbf::DbfError& e) {
        outcome.result = InstallResult::Failed;
        outcome.message = e.message();
    }
    return outcome;
}

ArchiveOutcome WriteServerDataArchive(const QString& kindLocation, const protocolDescription& kind,
                                      const QString& target, const ArchiveProgressCallback& progress) {
    ArchiveOutcome outcome;
    try {
        const ServerKindPlace place = SplitServerKindLocation(kindLocation);
        PgConnection server(place.address);
        QTemporaryDir scratch;
        if (!scratch.isValid()) throw EngineError(ScratchFailure());
        // The scratch folder is named after the schema, so the archive is built from a folder laid
        // out like a folder kind's.
        const QString folder = scratch.path() + u'/' + place.schema;
        if (!QDir().mkpath(folder)) throw EngineError(ScratchFailure());
        WriteServerKind(server, place.schema, folder);
        // On success the folder engine's outcome is returned directly; the local outcome is only
        // filled when something throws.
        return WriteDataArchive(folder, kind, target, progress);
    } catch (const EngineError& e) {
        outcome.error = e.message();
    } catch (const dbf::DbfError& e) {
        outcome.error = e.message();
    }
    return outcome;
}
