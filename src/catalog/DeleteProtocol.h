#pragma once

#include <QString>

class TFolderDB;

// The statement that deletes protocol number from the kind's record table.
QString DeleteProtocolStatement(int number);

// Deletes the protocol; false when the kind has no protocol of that number (nothing changes).
// Throws EngineError.
bool DeleteProtocol(TFolderDB& db, int number);
