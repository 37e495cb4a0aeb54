/*
 * Serves the history window of a kind. FilterJournal keeps the journal rows that match a protocol
 * number and an inclusive day range, and JournalActionText turns an action word into the text the
 * user reads. ReadJournalFieldLabels maps columns to their catalogue descriptions, and
 * JournalFieldText looks a column up there. Both key on case-folded, trimmed names, so the two
 * must fold the same way. A catalogue that cannot be read is passed over, so the history still
 * opens with the two built-in labels.
 */
#include "catalog/JournalView.h"

#include "store/FieldCatalogue.h"
#include "store/sql/EngineError.h"

#include <algorithm>
#include <iterator>

namespace {

// The day of a journal time "yyyy-MM-dd HH:mm:ss".
QDate DayOf(const QString& time) {
    // Only the first ten characters carry the date; a time of another shape gives an invalid
    // QDate, which Passes treats as no day.
    return QDate::fromString(time.left(10), QStringLiteral("yyyy-MM-dd"));
}

bool Passes(const JournalRow& row, const JournalFilter& filter) {
    if (filter.number && row.number != *filter.number) return false;
    // With no day bound the time is never parsed, so a row with an unreadable time still passes;
    // e.g. a filter of number 5 alone keeps every row of protocol 5.
    if (!filter.from.isValid() && !filter.to.isValid()) return true;
    const QDate day = DayOf(row.time);
    // Once either bound is set, a row with no readable day is dropped, even when only the other
    // side is bounded.
    if (!day.isValid()) return false;
    if (filter.from.isValid() && day < filter.from) return false;
    if (filter.to.isValid() && day > filter.to) return false;
    return true;
}

}  // namespace

std::vector<JournalRow> FilterJournal(const std::vector<JournalRow>& rows, const JournalFilter& filter) {
    std::vector<JournalRow> kept;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(kept),
                 [&](const JournalRow& row) { return Passes(row, filter); });
    return kept;
}

QString JournalActionText(const QString& word) {
    // The words JournalActionWord writes into the journal.
    static const struct {
        const char16_t* word;
        const char16_t* text;
    } kTexts[] = {
        {u"new", u"создание"},         {u"value", u"изменение"},   {u"delete", u"удаление"},
        {u"restore", u"восстановление"}, {u"repair", u"исправление"},
    };
    // The comparison is exact, so "New" with a capital matches nothing and is returned as it is.
    for (const auto& entry : kTexts)
        if (word == QStringView(entry.word)) return QString::fromUtf16(entry.text);
    return word;
}

JournalFieldLabels ReadJournalFieldLabels(const QString& kindFolder) {
    // The defaults go in first, so a catalogue row for code or fio with a non-blank Descript
    // replaces them through insert.
    JournalFieldLabels labels{{QStringLiteral("code"), QStringLiteral("№")},
                              {QStringLiteral("fio"), QStringLiteral("Ф.И.О.")}};
    try {
        FieldCatalogue fields(kindFolder);
        TDbTable& catalogue = fields.Table();
        TDbField& name = catalogue.FieldByName(QStringLiteral("Fieldname"));
        TDbField& label = catalogue.FieldByName(QStringLiteral("Descript"));
        for (catalogue.First(); !catalogue.Eof(); catalogue.Next()) {
            const QString text = label.AsString().trimmed();
            // A blank description adds nothing; a later row with the same folded name overwrites
            // an earlier one.
            if (!text.isEmpty()) labels.insert(name.AsString().trimmed().toCaseFolded(), text);
        }
    } catch (const EngineError&) {
        // The rows are what matters; their fields then read as the columns' names.
    }
    return labels;
}

QString JournalFieldText(const JournalFieldLabels& labels, const QString& field) {
    // On no match the field is returned untrimmed, as the row gave it.
    return labels.value(field.trimmed().toCaseFolded(), field);
}
