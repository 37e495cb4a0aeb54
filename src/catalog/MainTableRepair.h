#pragma once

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
// the table consistent.
MainTableRepairOutcome RepairMainTable(const QString& kindFolder);
