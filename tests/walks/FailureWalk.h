#pragma once

// The failure walk: an operation is run again and again on a fresh copy of the same files,
// with its 1st, 2nd, 3rd, ... file call failing, until it completes without reaching the
// failing call. After each run: a failure was reported and every file is as it was, or the
// whole operation is done (where the failure came after the point from which it cannot be
// taken back); and every table still opens, in our engine and in the independent readers.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "fs/FaultPlan.h"

namespace walk {

// Every file and folder under root (folders end in "/") with its bytes.
using Files = QMap<QString, QByteArray>;
Files Snapshot(const QString& root);

struct WritePath {
    QString name;
    // Makes the files the operation starts from, in an empty folder.
    std::function<void(const QString& root)> prepare;
    // The operation on a copy of them; false (or an exception) when it reports a failure.
    std::function<bool(const QString& root)> run;
    // Whether the files show the operation wholly done. By default: exactly the files of a
    // run without failures.
    std::function<bool(const QString& root, const Files& files, const Files& done)> wholly;
};

// How the nth call fails.
enum class Mode {
    EveryCall,  // the nth file call of any kind fails with EIO
    FullDisk,   // the nth write is cut short and the rest of it finds no space
};

struct WalkReport {
    QString path;
    Mode mode = Mode::EveryCall;
    int calls = 0;        // file calls of a run without failures
    int injected = 0;     // runs with a failure injected
    int absorbed = 0;     // of them, runs that still succeeded (and were wholly done)
    QStringList absorbedCalls;  // the kinds of call whose failure those runs absorbed
    QStringList problems; // what went wrong, one line each
    QStringList folders;  // the states left by the runs, for the readers' check
    QString before, after;  // the folders of the states before and after a run without failures
};

// Walks one path in one mode; the folders of every state stay under workRoot.
WalkReport Walk(const WritePath& path, Mode mode, const QString& workRoot);

// Opens every table of every folder in python's dbfread and dbf and compares what each
// reader gives with what it gives for the state before or the state after (one of them must
// match). Appends problems to the reports; skips (with a note) when the readers are missing.
void CheckWithOtherReaders(std::vector<WalkReport>& reports, QString& note);

}  // namespace walk
