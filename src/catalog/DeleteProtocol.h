#pragma once

#include "binding/Journal.h"

#include <QString>

// The statement that deletes protocol number from the kind's record table.
QString DeleteProtocolStatement(int number);

// Deletes the protocol after its "delete" row in the kind's journal (the patient's name as the
// old value); false when the kind has no protocol of that number (nothing changes). Throws
// EngineError, leaving both tables as they were.
bool DeleteProtocol(TFolderDB& db, int number, const JournalAuthor& author);
