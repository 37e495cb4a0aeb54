#include "catalog/ServerPackages.h"

#include "catalog/Kinds.h"
#include "catalog/ServerKinds.h"
#include "store/dbf/DbfError.h"
#include "store/pg/PgConnection.h"
#include "store/sql/EngineError.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

QString ScratchFailure() { return QStringLiteral("Не удалось создать временную папку"); }

}  // namespace

InstallOutcome InstallPackageOnServer(const QString& address, const QString& packagePath) {
    InstallOutcome outcome;
    try {
        PgConnection server(address);
        QTemporaryDir scratch;
        if (!scratch.isValid()) throw EngineError(ScratchFailure());
        const QString root = scratch.path() + u'/';
        EnsureCatalogue(root);
        outcome = InstallPackage(root, packagePath);
        if (!outcome.ok()) return outcome;
        if (ServerKindNameTaken(server, outcome.kind.name)) {
            outcome.result = InstallResult::AlreadyInstalled;
            outcome.message = InstallMessage(outcome.result);
            return outcome;
        }
        AddKindToServer(server, KindFolderPath(root, QStringLiteral("db/") + outcome.folderName), outcome.kind,
                        outcome.folderName);
    } catch (const EngineError& e) {
        outcome.result = InstallResult::Failed;
        outcome.message = e.message();
    } catch (const dbf::DbfError& e) {
        outcome.result = InstallResult::Failed;
        outcome.message = e.message();
    }
    return outcome;
}

ArchiveOutcome WriteServerDataArchive(const QString& address, const QString& kindName, const QString& target) {
    ArchiveOutcome outcome;
    try {
        PgConnection server(address);
        const KindList kinds = LoadServerKinds(server);
        const qsizetype at = kinds.IndexOf(kindName);
        if (at < 0) {
            outcome.error = QStringLiteral("На сервере нет вида протокола «%1»").arg(kindName);
            return outcome;
        }
        QTemporaryDir scratch;
        if (!scratch.isValid()) throw EngineError(ScratchFailure());
        const QString folder = scratch.path() + u'/' + kinds.folders[at].section(u'/', 1);
        if (!QDir().mkpath(folder)) throw EngineError(ScratchFailure());
        WriteServerKind(server, kinds.folders[at].section(u'/', 1), folder);
        return WriteDataArchive(folder, kinds.kinds[at], target);
    } catch (const EngineError& e) {
        outcome.error = e.message();
    } catch (const dbf::DbfError& e) {
        outcome.error = e.message();
    }
    return outcome;
}
