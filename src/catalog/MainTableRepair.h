#pragma once

#include "binding/Journal.h"
#include "store/dbf/TableRepair.h"

#include <QString>

// The register's way out when a kind's protocol table is damaged: what is wrong, the
// question to the user, and the repair (after a copy of the table's files).

// What is wrong with the kind's main.dbf; empty when it is sound or there is none.
QString MainTableDamage(const QString& kindFolder);

// "Таблица протоколов повреждена: ... Восстановить?"
QString MainTableRepairQuestion(const QString& damage);

struct MainTableRepairOutcome {
    bool ok = false;
    QString message;  // for the user: the copy made and what was changed, or why it failed
};

// Copies main.dbf (and its memo file) beside it as main.dbf.bak-YYYYMMDD-HHMMSS, then makes
// the table consistent (RepairJournalled).
MainTableRepairOutcome RepairMainTable(const QString& kindFolder, const JournalAuthor& author);

// dbf::RepairTable on the table file `tablePath` of `folder`. A damaged main.dbf, whose
// records are protocols, is journalled first: one "repair" row (number 0, the file's name as
// the field, the damage found as the old value). Throws DbfError, or EngineError when the
// journal cannot be written (then nothing was repaired).
dbf::RepairReport RepairJournalled(const QString& folder, const QString& tablePath,
                                   const JournalAuthor& author);
