// The history window's filter over a kind's journal.
#include "catalog/JournalView.h"

#include <gtest/gtest.h>

namespace {

// Builds a row that carries only a time, a protocol number and the action "value"; the cases below
// vary just the time and the number.
JournalRow Row(const char* time, int number) {
    JournalRow row;
    row.time = QString::fromLatin1(time);
    row.number = number;
    row.action = QStringLiteral("value");
    return row;
}

// Index 1 at 23:59:59 and index 2 at 00:00:00 sit on either side of a day boundary, and index 4
// has a time that is not a date at all: it passes only when no day bound is set, so the first case
// keeps it and every dated case drops it.
const std::vector<JournalRow> kJournal = {
    Row("2026-03-01 09:00:00", 3), Row("2026-03-01 23:59:59", 12), Row("2026-03-02 00:00:00", 3),
    Row("2026-03-05 14:30:00", 1), Row("garbled", 3),              Row("2026-03-09 08:00:00", 12),
};

// The journal's own order of what passes, by index into kJournal.
std::vector<int> Passing(const JournalFilter& filter) {
    // Maps each row that passes back to its index by time and number; every such pair in kJournal
    // is distinct, so each row gives one index.
    std::vector<int> kept;
    const std::vector<JournalRow> rows = FilterJournal(kJournal, filter);
    for (const JournalRow& row : rows)
        for (size_t i = 0; i < kJournal.size(); ++i)
            if (kJournal[i].time == row.time && kJournal[i].number == row.number) kept.push_back(int(i));
    return kept;
}

// "One day" from the first to the first keeps index 1 at 23:59:59, so the upper bound covers the
// whole day, while index 2 at midnight of the next day falls out.
TEST(JournalFilter, KeepsTheRowsOfTheNumberAndTheDaysBoundsIncluded) {
    const QDate first(2026, 3, 1), second(2026, 3, 2), fifth(2026, 3, 5);
    struct Case {
        const char* what;
        JournalFilter filter;
        std::vector<int> kept;
    };
    // Bounds from the fifth back to the first are not swapped: the range is empty and nothing
    // passes.
    const Case cases[] = {
        {"no filter: everything, unreadable times too", {}, {0, 1, 2, 3, 4, 5}},
        {"one protocol", {3, {}, {}}, {0, 2, 4}},
        {"a protocol without rows", {7, {}, {}}, {}},
        {"one day, to its last second", {std::nullopt, first, first}, {0, 1}},
        {"from a day on", {std::nullopt, second, {}}, {2, 3, 5}},
        {"up to a day", {std::nullopt, {}, fifth}, {0, 1, 2, 3}},
        {"number and days together", {12, first, fifth}, {1}},
        {"bounds the wrong way round keep nothing", {std::nullopt, fifth, first}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Passing(c.filter), c.kept);
    }
}

// Known action words come back in Russian, and an unknown word comes back unchanged.
TEST(JournalFilter, ActionsReadInRussianAndUnknownWordsAsTheyAre) {
    EXPECT_EQ(JournalActionText("value"), QStringLiteral("изменение"));
    EXPECT_EQ(JournalActionText("restore"), QStringLiteral("восстановление"));
    EXPECT_EQ(JournalActionText("migrate"), QStringLiteral("migrate"));
}

}  // namespace
