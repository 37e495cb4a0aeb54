#pragma once

#include <QString>

#include <memory>

#include "store/TFolderDB.h"
#include "binding/InputTypes.h"
#include "binding/Journal.h"
#include "catalog/ProtocolDescription.h"

// What the whole run shares: where the program and the data live, the kind chosen at start-up
// and the database session opened on it. main() owns the one instance and hands it to the
// windows by reference; nothing below the windows reads it.
struct ProgramEnvironment {
    // The folder holding data/ and help/, ending with "/": the executable's folder in a build
    // tree, ../share/velmora from it once installed.
    QString ProgramFolder;
    QString DataRoot;       // ends with "/"; the catalogue is DataRoot + "db"
    QString KindSubfolder;  // "db/" + the kind's folder name; empty until a kind is chosen
    protocolDescription CurrentKind;
    std::unique_ptr<TFolderDB> MainDB;  // null until the register window opened the kind
    bool MainTableCreated = false;
    InputTypeRegistry InputTypes;  // the program registers no custom input types
    JournalAuthor Author;          // the login and host the journal names for every change
    int ScrollBarWidth = 0;

    // DataRoot joined with KindSubfolder, without a trailing separator.
    QString KindFolder() const;
};

// A picture or help file of the program: `relative` ("data/main_gbg.jpg") is looked for in the
// current folder first, then in ProgramFolder. Returns the first path that exists, or the one
// in ProgramFolder when neither does.
QString ProgramFile(const ProgramEnvironment& env, const QString& relative);
