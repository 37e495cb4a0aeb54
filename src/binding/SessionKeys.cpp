// The keyboard on the current list: the keyboard row and its moves, opening editors, moving on
// from item to item and group to group, and the keys that pick choices. Every change of a
// value goes through the same operations as a press of the mouse.
#include "binding/ProtocolSession.h"

#include "store/sql/EngineError.h"
#include "binding/ValueKinds.h"

namespace {

InputKindCode InputOf(const TNvDescriptorItem& item) {
    return InputKind(item.GetAttr(QStringLiteral("input")));
}

// The items a click opens something on: the editors, and a custom input type's own.
bool OpensOnClick(const TNvDescriptorItem& item) {
    const InputKindCode input = InputOf(item);
    return input == InputKindCode::Edit || input == InputKindCode::Memo || input == InputKindCode::Custom;
}

bool HasChoices(const TNvDescriptorItem& item) {
    const InputKindCode input = InputOf(item);
    return input == InputKindCode::Radio || input == InputKindCode::CheckGroup;
}

std::optional<RowStep> StepOf(EntryKey key) {
    switch (key) {
        case EntryKey::Up: return RowStep::Up;
        case EntryKey::Down: return RowStep::Down;
        case EntryKey::PageUp: return RowStep::PageUp;
        case EntryKey::PageDown: return RowStep::PageDown;
        case EntryKey::Home: return RowStep::Home;
        case EntryKey::End: return RowStep::End;
        default: return std::nullopt;
    }
}

}  // namespace

void ProtocolSession::ForgetKeys() {
    keyRowText_.clear();
    movingOn_ = false;
    highlightItem_ = typingItem_ = nullptr;
    highlight_ = 0;
    typing_.Reset();
}

int ProtocolSession::KeyRow() const {
    const EntryList& current = lists_.current;
    if (const int selected = current.Selected(); IsKeyRow(current, selected)) return selected;
    if (const int kept = current.IndexOf(keyRowText_); IsKeyRow(current, kept)) return kept;
    return FirstKeyRow(current);
}

int ProtocolSession::ShowKeyRow() {
    const int row = KeyRow();
    if (row < 0) return row;
    keyRowText_ = lists_.current.Row(row);
    if (lists_.current.Selected() != row) lists_.current.SetSelected(row);
    return row;
}

int ProtocolSession::HighlightedChoice(const TNvDescriptorItem& item) const {
    if (!HasChoices(item)) return 0;
    if (&item == highlightItem_) return highlight_;
    const int chosen = item.GetAttrInt(QStringLiteral("value"));
    return InputOf(item) == InputKindCode::Radio && chosen > 0 ? chosen : 1;
}

void ProtocolSession::CancelEditor() {
    if (openEditor_ == EditorRequest::Kind::Memo && curItem_)
        curItem_->SetAttr(QStringLiteral("edited"), QStringLiteral("0"));
    RemoveEditors();
    movingOn_ = false;
    ShowKeyRow();
}

KeyOutcome ProtocolSession::Key(const EntryKeyPress& press) {
    if (!tree_ || openEditor_ != EditorRequest::Kind::None) return {};
    const int row = ShowKeyRow();
    TNvDescriptorItem* item = row < 0 ? nullptr : ItemOfRow(lists_.current.Row(row));
    if (!item) return {};
    if (const std::optional<RowStep> step = StepOf(press.key)) return StepRow(row, *step, press.pageRows);
    KeyOutcome outcome;
    outcome.handled = true;
    switch (press.key) {
        case EntryKey::Enter:
            // Enter opens what a click opens; on any other item it goes on to the next one.
            if (!OpensOnClick(*item)) return MoveOnFrom(row, 1);
            outcome.editor = CurrentListClick();
            return outcome;
        case EntryKey::Edit:
            if (OpensOnClick(*item)) outcome.editor = CurrentListClick();
            return outcome;
        case EntryKey::Tab: return MoveOnFrom(row, 1);
        case EntryKey::Backtab: return MoveOnFrom(row, -1);
        case EntryKey::Space:
        case EntryKey::Left:
        case EntryKey::Right:
        case EntryKey::Character: return ChoiceKey(*item, row, press);
        default: return {};
    }
}

KeyOutcome ProtocolSession::StepRow(int row, RowStep step, int pageRows) {
    KeyOutcome outcome;
    outcome.handled = true;
    const int target = StepKeyRow(lists_.current, row, step, pageRows);
    // Letters typed before the move begin nothing on coming back.
    typing_.Reset();
    typingItem_ = nullptr;
    keyRowText_ = lists_.current.Row(target);
    lists_.current.SetSelected(target);
    return outcome;
}

KeyOutcome ProtocolSession::MoveOnFrom(int row, int direction) {
    KeyOutcome outcome;
    outcome.handled = true;
    curIndex_ = row + direction;
    outcome.editor = Arrive(true);
    return outcome;
}

EditorRequest ProtocolSession::Arrive(bool movingOn) {
    EntryList& current = lists_.current;
    if (IsKeyRow(current, curIndex_)) {
        current.SetSelected(curIndex_);
        keyRowText_ = current.Row(curIndex_);
        return CurrentListClick();
    }
    // Past the group's last item: on to the group the next list offers first, from its top.
    if (movingOn && curIndex_ >= current.RowCount() && lists_.next.RowCount() > 0) {
        lists_.next.SetSelected(0);
        NextListClick();
        current.SetTopIndex(0);
        curIndex_ = FirstKeyRow(current);
        if (curIndex_ >= 0) return Arrive(false);
    }
    ShowKeyRow();
    return {};
}

KeyOutcome ProtocolSession::ChoiceKey(TNvDescriptorItem& item, int row, const EntryKeyPress& press) {
    KeyOutcome outcome;
    outcome.handled = true;
    const bool checkbox = InputOf(item) == InputKindCode::Checkbox;
    if (!checkbox && !HasChoices(item)) return outcome;  // an editor's item: typing opens nothing
    curItem_ = &item;
    curIndex_ = row;
    if (checkbox) {
        // Space sets or clears the box; the keyboard stays on it, as the mouse does.
        if (press.key == EntryKey::Space) {
            outcome.choice = ToggleCheckbox(item);
            outcome.changed = &item;
            ReselectCurrent(lists_.current.Row(row));
        }
        return outcome;
    }
    if (&item != typingItem_) {
        typing_.Reset();
        typingItem_ = &item;
    }
    const bool tokens = InputOf(item) == InputKindCode::CheckGroup;
    QStringList names;
    try {
        names = ReferenceNames(item);
    } catch (const EngineError& e) {
        outcome.choice.error = e.message();
        return outcome;
    }
    const int count = int(names.size());
    const int highlighted = HighlightedChoice(item);
    std::optional<int> choice;
    switch (press.key) {
        case EntryKey::Space:
            typing_.Reset();
            if (highlighted >= 1 && highlighted <= count) choice = highlighted;
            break;
        case EntryKey::Left:
        case EntryKey::Right:
            typing_.Reset();
            highlightItem_ = &item;
            highlight_ = StepChoice(highlighted, press.key == EntryKey::Left ? -1 : 1, count);
            return outcome;
        case EntryKey::Character:
            if (press.ch >= U'0' && press.ch <= U'9') {
                typing_.Reset();
                choice = ChoiceOfDigit(press.ch, count);
            } else {
                const ChoiceTyping::Result typed = typing_.Type(press.ch, names);
                if (typed.highlight) {
                    highlightItem_ = &item;
                    highlight_ = *typed.highlight;
                }
                choice = typed.pick;
            }
            break;
        default: break;
    }
    if (!choice) return outcome;
    highlightItem_ = &item;
    highlight_ = *choice;
    outcome.choice = ApplyChoice(item, *choice, tokens);
    outcome.changed = &item;
    // A radio is answered by its pick: on to the next item. A check group takes more.
    if (!tokens) outcome.editor = MoveOnFrom(row, 1).editor;
    return outcome;
}
