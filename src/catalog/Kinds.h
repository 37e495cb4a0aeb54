#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "catalog/ProtocolDescription.h"

namespace dbf {
class DbfTable;
}

// The installed kinds as the catalogue "protocols.dbf" lists them, in its append order. The
// three sequences are parallel: item i of each describes catalogue row i.
struct KindList {
    QStringList names;                 // proname
    QStringList folders;               // "db/" + procatalog, relative to the data root
    QList<protocolDescription> kinds;  // (proname, proidnum)

    qsizetype size() const { return names.size(); }
    // The first kind named exactly name (letter case included), or -1.
    qsizetype IndexOf(const QString& name) const { return names.indexOf(name); }
};

// Reads the catalogue of dataRoot, a folder's or a server's (ServerKinds.h). Throws EngineError
// when it cannot be read.
KindList LoadKinds(const QString& dataRoot);

// Creates dataRoot/db and an empty catalogue in it (proidnum integer, proname char(100),
// procatalog char(20)) unless a "protocols.dbf" (in any letter case) is there, so that a fresh
// machine starts with no kinds instead of an error. Then removes what installations that
// never finished left in db/ (RemoveInstallLeftovers). Returns whether it created the
// catalogue. Throws EngineError, or std::runtime_error when the folder cannot be made.
bool EnsureCatalogue(const QString& dataRoot);

// Appends the catalogue row of a newly installed kind and writes it to disk. Throws EngineError.
void AppendKind(const QString& dataRoot, const protocolDescription& kind, const QString& folderName);

// The catalogue under its exclusive lock: while one is held, no other installation (in this
// or another process) can check a name or add a row, so two installations of one package
// cannot both find the name free.
class LockedCatalogue {
public:
    // Waits up to timeoutMs for the lock; throws EngineError when it cannot be had.
    LockedCatalogue(const QString& dataRoot, int timeoutMs);
    ~LockedCatalogue();
    LockedCatalogue(const LockedCatalogue&) = delete;
    LockedCatalogue& operator=(const LockedCatalogue&) = delete;

    const KindList& Kinds() const { return kinds_; }
    // Appends a row and writes it to disk; on failure nothing of it stays (throws EngineError).
    void Append(const protocolDescription& kind, const QString& folderName);

private:
    std::unique_ptr<dbf::DbfTable> table_;
    KindList kinds_;
};

// The marker file inside a kind folder that is still being installed; the installing process
// holds a lock on it until the kind's row is written.
inline const QString kInstallMarker = QStringLiteral(".install-lock");
// Installations build a kind in a folder of db/ named "install-XXXXXXXX.tmp" first.
bool IsStagingFolderName(const QString& name);

// Removes from db/ what installations killed half-way left behind: staging folders, and kind
// folders whose marker nobody holds. A kind whose row was written keeps its folder (only the
// marker goes). Does nothing while another process holds the catalogue. Returns the number
// of folders removed.
int RemoveInstallLeftovers(const QString& dataRoot);

// The kind folder of a catalogue entry: dataRoot + folders[i], without a trailing separator;
// on a server root, the kind's ServerKindLocation. Every session and table of the kind is
// opened by it.
QString KindFolderPath(const QString& dataRoot, const QString& folder);
