#pragma once

#include "binding/Journal.h"
#include "store/TFolderDB.h"

#include <QString>
#include <vector>

struct DeletedProtocol { int number = 0; QString name; QString deletedAt; QString deletedBy; };  // when/by whom from the journal, empty when it has no row

// The protocols whose records main.dbf marks deleted, highest number first. Throws EngineError.
std::vector<DeletedProtocol> ListDeletedProtocols(TFolderDB& db);

struct RestoreOutcome { int number = 0; bool renumbered = false; QString message; };  // message: what to tell the user (Russian), e.g. when renumbered

// Clears the deletion mark of protocol `number` (the most recently deleted record of that
// number); when another protocol has that number by now, the restored one takes the next free
// number. Journalled as "restore". Throws EngineError.
RestoreOutcome RestoreProtocol(TFolderDB& db, const JournalAuthor& author, int number);
