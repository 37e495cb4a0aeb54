#pragma once

#include "binding/Journal.h"

#include <QDate>
#include <QHash>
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

// What the user calls each column of "main" a journal row can name: the catalogue's Descript
// by the column's name (case-folded), with "№" for code and "Ф.И.О." for fio. A catalogue
// that cannot be read gives names only for those two: the history still opens.
using JournalFieldLabels = QHash<QString, QString>;
JournalFieldLabels ReadJournalFieldLabels(const QString& kindFolder);

// A row's field as the history shows it: its label, or the field itself when it has none (a
// repaired file's name, a column the catalogue no longer lists).
QString JournalFieldText(const JournalFieldLabels& labels, const QString& field);
