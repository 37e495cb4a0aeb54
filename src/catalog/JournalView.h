#pragma once

#include "binding/Journal.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

// Which rows of a kind's journal the history window shows: those of one protocol, those made
// between two days (both included); an unset bound lets everything through on its side.
struct JournalFilter {
    std::optional<int> number;
    QDate from;
    QDate to;
};

// The rows the filter lets through, in the journal's order. A row whose time cannot be read
// passes only while no day bound is set: it belongs to no day.
std::vector<JournalRow> FilterJournal(const std::vector<JournalRow>& rows, const JournalFilter& filter);

// The word of a journal row's action as the user reads it ("value" is "изменение"); a word the
// program does not know is shown as it is.
QString JournalActionText(const QString& word);
