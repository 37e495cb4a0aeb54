#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Which choice of a radio or check-group item the keyboard picks. The digits name the first ten
// choices; further ones are picked by typing the start of their text.

// The number a digit key gives: 1 to 9 the first nine choices, 0 the tenth. Nothing for any
// other character or for a choice the item does not have (count choices).
std::optional<int> ChoiceOfDigit(char32_t ch, int count);

// The text shown before a choice while the keyboard is on its item: its digit, for the first ten.
QString ChoiceDigitText(int choice);

// The next highlighted choice after a step of direction (+1 or -1) from highlighted, held
// within 1 and count.
int StepChoice(int highlighted, int direction, int count);

// Letters typed on one choice item, gathered while they still begin more than one choice.
class ChoiceTyping {
public:
    struct Result {
        std::optional<int> pick;       // the only choice whose text begins with what was typed
        std::optional<int> highlight;  // the first of several that begin so: type on, or pick it
    };

    // Adds ch to what was typed. When no choice begins with the whole, ch starts anew on its
    // own. Letters that go on spelling the choice just picked pick nothing more, so typing a
    // whole word picks (or toggles) its choice once. Texts are compared without regard to
    // letter case or their leading blanks.
    Result Type(char32_t ch, const QStringList& names);
    void Reset() {
        typed_.clear();
        picked_ = 0;
    }
    const QString& Typed() const { return typed_; }

private:
    QString typed_;
    int picked_ = 0;  // the choice the letters typed so far picked, 0 before a pick
};
