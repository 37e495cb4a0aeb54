/*
 * Maps keyboard input onto the numbered choices of a radio or check-group item. Choices are
 * numbered from 1; 0 means none, both in StepChoice's result and in picked_. ChoiceTyping::Type
 * calls Beginning with the gathered letters plus the new one, and starts over with the new letter
 * alone once a pick was made or nothing matches.
 */
#include "binding/ChoiceKeys.h"

#include <algorithm>
#include <vector>

namespace {

// Ten digits for ten choices: 1 ... 9, then 0 for the tenth.
constexpr int kDigitChoices = 10;

std::vector<int> Beginning(const QString& typed, const QStringList& names) {
    std::vector<int> found;
    for (int i = 0; i < names.size(); ++i) {
        const QString text = names[i];
        // Leading characters with code 32 or below are skipped, so "  Да" is found by typing "д".
        const qsizetype start = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 32; }) -
                                text.cbegin();
        if (QStringView(text).mid(start).startsWith(typed, Qt::CaseInsensitive)) found.push_back(i + 1);
    }
    return found;
}

}  // namespace

std::optional<int> ChoiceOfDigit(char32_t ch, int count) {
    if (ch < U'0' || ch > U'9') return std::nullopt;
    // '0' gives 10 and '3' gives 3; with count 2, '3' gives nothing.
    const int choice = ch == U'0' ? kDigitChoices : int(ch - U'0');
    if (choice > count) return std::nullopt;
    return choice;
}

QString ChoiceDigitText(int choice) {
    if (choice < 1 || choice > kDigitChoices) return {};
    // 10 % 10 shows the tenth choice as "0".
    return QString::number(choice % kDigitChoices);
}

int StepChoice(int highlighted, int direction, int count) {
    if (count <= 0) return 0;
    return std::clamp(highlighted + direction, 1, count);
}

ChoiceTyping::Result ChoiceTyping::Type(char32_t ch, const QStringList& names) {
    const QString letter = QString::fromUcs4(&ch, 1);
    std::vector<int> found = Beginning(typed_ + letter, names);
    // Still spelling the choice already picked: the letter is kept, but nothing is picked again,
    // so the choice is not toggled twice.
    if (picked_ && found.size() == 1 && found.front() == picked_) {
        typed_ += letter;
        return {};
    }
    // After a pick, or on a letter that ends every match, the letter starts a new search on its
    // own.
    if (picked_ || found.empty()) {
        Reset();
        found = Beginning(letter, names);
    }
    if (found.empty()) return {};
    typed_ += letter;
    Result result;
    if (found.size() == 1) {
        picked_ = found.front();
        result.pick = picked_;
    } else {
        result.highlight = found.front();
    }
    return result;
}
