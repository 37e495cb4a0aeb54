/*
 * Installs a protocol kind from a package file into the data root's catalogue. InstallPackage
 * hands a server address to the server installer; otherwise it reads the first two bytes, where
 * "PK" means a zip and anything else a script of statements. Both forms read the manifest first
 * and refuse a bad or already installed kind before creating anything, then build the kind in a
 * claimed staging folder. Finish then works under the catalogue's lock: it checks the name again,
 * draws a free folder name, publishes the staging folder and appends the catalogue row. Failures
 * come back as an InstallOutcome; engine and standard exceptions are caught at the top.
 */
#include "Install.h"


#include <exception>
#include <optional>

#include "DataRoot.h"
#include "store/sql/EngineError.h"
#include "Kinds.h"
#include "Manifest.h"
#include "PackageZip.h"
#include "ScriptReader.h"
#include "StagingFolder.h"
#include "ServerPackages.h"
#include "store/pg/ServerAddress.h"
#include "store/TFolderDB.h"
#include "fs/FileSystem.h"
#include "proc/NativePath.h"
#include "proc/RandomHexName.h"

namespace {

// CheckManifest refuses a name longer than this.
constexpr qsizetype kMaxNameLength = 100;  // the width of proname
// A real package has a few thousand statements; a million is refused before anything runs.
constexpr int kMaxStatements = 1000000;

// The message is the result's stock text from InstallMessage; FailedWith and BadManifest replace
// it with their own.
InstallOutcome Outcome(InstallResult result, const QString& detail = {}) {
    InstallOutcome outcome;
    outcome.result = result;
    outcome.message = InstallMessage(result);
    outcome.detail = detail;
    return outcome;
}

InstallOutcome FailedWith(const QString& message, const QString& detail = {}) {
    InstallOutcome outcome = Outcome(InstallResult::Failed, detail);
    outcome.message = message;
    return outcome;
}

InstallOutcome BadManifest(const QString& message) {
    InstallOutcome outcome = Outcome(InstallResult::BadManifest);
    outcome.message = message;
    return outcome;
}

// A manifest the catalogue could not hold faithfully is refused before anything is made. (Its
// text came from cp1251, so every character of the name fits the catalogue's code page.)
std::optional<InstallOutcome> CheckManifest(const ManifestReading& manifest) {
    // A signature that did not parse is reported with the text as it was read.
    if (!manifest.signatureValid)
        return BadManifest(
            QStringLiteral("Значение signature «%1» в файле протокола не является допустимым числом")
                .arg(manifest.badSignature));
    if (manifest.kind.name.size() > kMaxNameLength)
        return BadManifest(QStringLiteral("Название протокола длиннее %1 символов").arg(kMaxNameLength));
    return std::nullopt;
}

std::optional<InstallOutcome> NameRefusal(const KindList& kinds, const ManifestReading& manifest) {
    // A negative index means no installed kind has the name; otherwise the outcome carries the
    // manifest's kind, for the caller to show.
    if (kinds.IndexOf(manifest.kind.name) < 0) return std::nullopt;
    InstallOutcome outcome = Outcome(InstallResult::AlreadyInstalled);
    outcome.kind = manifest.kind;
    return outcome;
}

// What both forms check once the manifest is known, before anything is created (and again,
// under the catalogue's lock, before the kind is added).
std::optional<InstallOutcome> Refusal(const QString& dataRoot, const ManifestReading& manifest) {
    if (std::optional<InstallOutcome> bad = CheckManifest(manifest)) return bad;
    return NameRefusal(LoadKinds(dataRoot), manifest);
}

// A name counts as taken when the catalogue lists its "db/" folder (case ignored) or when anything
// exists at that path. Only a definite "missing" status frees it, so any other status error also
// counts as taken.
bool NameTaken(const QString& db, const KindList& kinds, const QString& name) {
    // A catalogue row whose folder went missing still owns its name.
    if (kinds.folders.contains(QStringLiteral("db/") + name, Qt::CaseInsensitive)) return true;
    fs::Status status;
    const fs::Error e = fs::statusOf(NativePath(db + u'/' + name), status);
    return !e || !e.missing();
}

std::optional<QString> DrawFinalName(const QString& db, const KindList& kinds, const FolderNameSource& names,
                                     QString& name) {
    // Up to kMaxNameDraws draws. A name that is empty, holds a separator, starts with "." or looks
    // like a staging folder is skipped without a check, and it uses up a draw.
    for (int draw = 0; draw < kMaxNameDraws; ++draw) {
        name = names();
        if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.') ||
            IsStagingFolderName(name))
            continue;
        if (!NameTaken(db, kinds, name)) return std::nullopt;
    }
    return QStringLiteral("не найдено свободное имя папки за %1 попыток").arg(kMaxNameDraws);
}

// The kind is complete in its staging folder: under the catalogue's lock the name is checked
// once more, the folder gets its final name and then the row.
InstallOutcome Finish(const QString& dataRoot, const ManifestReading& manifest, StagingFolder& staging,
                      const FolderNameSource& names) {
    // The lock lives until Finish returns, so the second name check, the publish and the append
    // all see one catalogue state.
    LockedCatalogue catalogue(dataRoot, kCatalogueWaitMs);
    if (std::optional<InstallOutcome> taken = NameRefusal(catalogue.Kinds(), manifest)) return *taken;
    const QString db = CatalogueFolder(dataRoot);
    QString name;
    if (std::optional<QString> error = DrawFinalName(db, catalogue.Kinds(), names, name)) return FailedWith(*error);
    // The folder takes its final name before the row is appended, and staging.Complete comes only
    // after the append.
    if (std::optional<QString> error = staging.Publish(name)) return FailedWith(*error);
    catalogue.Append(manifest.kind, name);
    staging.Complete();
    InstallOutcome outcome = Outcome(InstallResult::Installed);
    outcome.folderName = name;
    outcome.kind = manifest.kind;
    return outcome;
}

InstallOutcome InstallZip(const QString& dataRoot, const QString& packagePath, const FolderNameSource& names) {
    PackageZip zip;
    // The zip's own error text goes into the outcome's detail.
    if (!zip.Open(packagePath)) return Outcome(InstallResult::NotAPackage, zip.Error());
    const std::optional<QByteArray> bytes = zip.ReadManifest();
    if (!bytes) return Outcome(InstallResult::NotAPackage, zip.Error());
    ManifestReading manifest;
    // Manifest lines are applied in order; Refusal below judges the result.
    for (const QString& line : ManifestLines(*bytes)) manifest.Apply(line);

    if (std::optional<InstallOutcome> refused = Refusal(dataRoot, manifest)) return *refused;
    // The staging folder is made only after the refusal checks pass.
    StagingFolder staging(CatalogueFolder(dataRoot));
    if (std::optional<QString> error = staging.Claim(dataRoot)) return FailedWith(*error);
    if (!zip.ExtractAll(staging.Path())) {
        // A disk failure while extracting is a failed install, not a bad package.
        if (zip.DiskFailure()) return FailedWith(zip.Error());
        return Outcome(InstallResult::NotAPackage, zip.Error());
    }
    return Finish(dataRoot, manifest, staging, names);
}

// Empty lines and lines starting with "#" are neither counted nor run.
bool IsStatement(const QString& line) {
    return !line.isEmpty() && !line.startsWith(u'#');
}

// The manifest lines may stand anywhere in a script, so the script is read once for them
// (and to see that it is a script of sane size) before anything is created, and once more to
// run its statements: memory stays at one line.
InstallOutcome InstallScript(const QString& dataRoot, const QString& packagePath, const FolderNameSource& names) {
    ManifestReading manifest;
    {
        ScriptReader reader(packagePath);
        if (!reader.IsOpen()) return Outcome(InstallResult::CannotOpen);
        // The first pass counts statements only; the statement after a million makes the script
        // NotAPackage before any folder is made.
        int statements = 0;
        while (!reader.AtEnd()) {
            const QString line = reader.ReadPackageLine();
            manifest.Apply(line);
            if (IsStatement(line) && ++statements > kMaxStatements)
                return Outcome(InstallResult::NotAPackage,
                               QStringLiteral("в сценарии больше %1 операторов").arg(kMaxStatements));
        }
        // A read error in the first pass is also NotAPackage, and nothing has been created by
        // then.
        if (reader.Failed()) return Outcome(InstallResult::NotAPackage, reader.Error());
    }
    if (std::optional<InstallOutcome> refused = Refusal(dataRoot, manifest)) return *refused;
    StagingFolder staging(CatalogueFolder(dataRoot));
    if (std::optional<QString> error = staging.Claim(dataRoot)) return FailedWith(*error);

    // The second pass reopens the file to read it from the start.
    ScriptReader reader(packagePath);
    if (!reader.IsOpen()) return Outcome(InstallResult::CannotOpen);
    {
        // The statements run in a TBatch that is committed only after the whole script has run and
        // been read without error.
        TBatch batch(staging.Path());
        TFolderDB db(staging.Path());
        for (int number = 1; !reader.AtEnd(); ++number) {
            const QString line = reader.ReadPackageLine();
            if (!IsStatement(line)) continue;
            try {
                db.Execute(line);
            } catch (const EngineError& e) {
                // The line number counts every line read, skipped ones too; the detail keeps only
                // the first 200 characters of the statement.
                return FailedWith(e.message(), QStringLiteral("строка %1: %2").arg(number).arg(line.left(200)));
            }
        }
        // A read error partway through returns before the batch is committed.
        if (reader.Failed()) return Outcome(InstallResult::NotAPackage, reader.Error());
        batch.Commit();
    }
    return Finish(dataRoot, manifest, staging, names);
}

}  // namespace

QString InstallMessage(InstallResult result) {
    switch (result) {
    case InstallResult::Installed: return QStringLiteral("Новый протокол успешно добавлен в систему");
    case InstallResult::CannotOpen: return QStringLiteral("Невозможно открыть файл протокола");
    case InstallResult::NotAPackage:
        return QStringLiteral("Указанный файл не является файлом протокола или поврежден");
    case InstallResult::AlreadyInstalled: return QStringLiteral("Данный протокол уже установлен в системе");
    case InstallResult::BadManifest: return QStringLiteral("Файл протокола содержит недопустимое описание");
    case InstallResult::Failed: return QStringLiteral("Не удалось установить протокол");
    }
    return {};
}

QString DrawFolderName() { return RandomHexName(8); }

InstallOutcome InstallPackage(const QString& dataRoot, const QString& packagePath, const FolderNameSource& names) {
    if (IsServerAddress(dataRoot)) return InstallPackageOnServer(dataRoot, packagePath);
    // At most two bytes are read; a file that cannot be opened or read is CannotOpen.
    char head[2] = {};
    size_t got = 0;
    {
        fs::File file;
        if (fs::File::open(NativePath(packagePath), fs::OpenMode::Read, file) || file.readAt(head, 2, 0, got))
            return Outcome(InstallResult::CannotOpen);
    }
    try {
        // A file shorter than two bytes, or one not starting with "PK", is treated as a script.
        if (got == 2 && head[0] == 'P' && head[1] == 'K') return InstallZip(dataRoot, packagePath, names);
        return InstallScript(dataRoot, packagePath, names);
    } catch (const EngineError& e) {
        return FailedWith(e.message());
    } catch (const std::exception& e) {
        return FailedWith(QString::fromUtf8(e.what()));
    }
}
