// The editors and presses of the current list: every change of a value ends here in one save.
#include "binding/ProtocolSession.h"

#include "store/sql/EngineError.h"
#include "binding/ValueKinds.h"

#include <algorithm>

namespace {

// Fixed pixel height of the one-line editor.
constexpr int kEditHeight = 24;
// Compared against the char32_t keys in MemoKey, where a memo with no current item treats Tab and
// Enter as moving on.
constexpr char16_t kTab = 9;
constexpr char16_t kEnter = 13;

const QString kValue = QStringLiteral("value");
const QString kDefine = QStringLiteral("define");

InputKindCode InputOf(const TNvDescriptorItem& item) {
    return InputKind(item.GetAttr(QStringLiteral("input")));
}

}  // namespace

// A snapshot of the two attributes a save changes, taken before a change so that Restore can undo
// it.
ProtocolSession::HeldValue ProtocolSession::Held(const TNvDescriptorItem& item) {
    return {item.GetAttr(kValue), item.GetAttr(kDefine)};
}

void ProtocolSession::Restore(TNvDescriptorItem& item, const HeldValue& held) {
    // Only what changed: an attribute the item never had is not made up.
    if (item.GetAttr(kValue) != held.value) item.SetAttr(kValue, held.value);
    if (item.GetAttr(kDefine) != held.define) item.SetAttr(kDefine, held.define);
}

// A linear search by item address. Save keeps at most one entry per item, so the first match is
// the only one.
const UnsavedValue* ProtocolSession::Waiting(const TNvDescriptorItem& item) const {
    const auto at = std::find_if(unsaved_.begin(), unsaved_.end(),
                                 [&](const UnsavedValue& value) { return value.item == &item; });
    return at == unsaved_.end() ? nullptr : &*at;
}

SaveOutcome ProtocolSession::Save(TNvDescriptorItem& item, const HeldValue& held) {
    SaveOutcome outcome = SaveItem(db_, item, number_, author_, locale_);
    // The latest save of an item is what its row holds: a success ends an earlier failure.
    const auto same = [&](const UnsavedValue& value) { return value.item == &item; };
    // Searched before branching: a success erases the entry, and a failure updates it.
    const auto at = std::find_if(unsaved_.begin(), unsaved_.end(), same);
    if (outcome.Ok()) {
        if (at != unsaved_.end()) unsaved_.erase(at);
        RememberChange(item, held, outcome);
        return outcome;
    }
    // The tree goes on showing what the row holds; the value waits to be written.
    const HeldValue wanted = Held(item);
    Restore(item, held);
    // An existing entry is updated in place, so it holds the latest reason and value.
    if (at != unsaved_.end()) {
        at->reason = outcome.message;
        at->value = wanted.value;
        at->define = wanted.define;
    } else {
        unsaved_.push_back({&item, item.Name, outcome.message, wanted.value, wanted.define});
    }
    return outcome;
}

std::vector<UnsavedValue> ProtocolSession::RetryUnsaved() {
    // A copy, because Save erases or changes entries of unsaved_ while the loop runs.
    const std::vector<UnsavedValue> waiting = unsaved_;
    for (const UnsavedValue& value : waiting) {
        // Taken before the waiting value is put back, so a failed retry restores the row's value
        // again.
        const HeldValue held = Held(*value.item);
        value.item->SetAttr(kValue, value.value);
        value.item->SetAttr(kDefine, value.define);
        Save(*value.item, held);
    }
    // Only the values whose retry failed are left.
    return unsaved_;
}

FittedText ProtocolSession::FitInsertion(const QString& text, int cursor) const {
    // With no current item, the text and cursor pass through unchanged.
    if (!curItem_) return {text, cursor, {}};
    return FitToLimit(*curItem_, text, cursor);
}

void ProtocolSession::ReselectCurrent(const QString& rowText) {
    BuildCurrentList();
    // The list is rebuilt first, so the row is found again by its text because its index may have
    // shifted.
    lists_.current.SetSelected(lists_.current.IndexOf(rowText));
}

EditorRequest ProtocolSession::OpenEditorOn(TNvDescriptorItem& item, int row) {
    curItem_ = &item;
    curIndex_ = row;
    const QString rowText = lists_.current.Row(row);
    const int margin = item.GetAttrInt(QStringLiteral("margin"));
    const int level = item.GetAttrInt(QStringLiteral("level"));
    EditorRequest editor;
    editor.nameHeight = NameHeight(metrics_, item);
    // A value the row did not take is offered again rather than lost.
    const UnsavedValue* waiting = Waiting(item);
    // A waiting value is offered in place of the tree's value.
    const HeldValue shown = waiting ? HeldValue{waiting->value, waiting->define} : Held(item);
    editor.waiting = waiting != nullptr;
    keyRowText_ = rowText;
    switch (InputOf(item)) {
        case InputKindCode::Edit:
            editor.kind = EditorRequest::Kind::Edit;
            // An undefined value opens an empty edit.
            editor.text = shown.define == u"1" ? shown.value : QString();
            // indentStep is halved before the multiply: margin 10, indentStep 16 and level 2 give
            // 10 + 8 × 2 = 26.
            editor.indent = margin + metrics_.indentStep / 2 * level;
            editor.height = kEditHeight;
            break;
        case InputKindCode::Memo:
            editor.kind = EditorRequest::Kind::Memo;
            editor.text = shown.value;
            editor.indent = margin;
            // A memo without a size still gets one line: nobody can type into 0 pixels.
            editor.height = std::max(1, item.GetAttrInt(QStringLiteral("inputsize"))) * metrics_.valueLineHeight;
            // Marks the memo as being edited; CancelEditor sets it back to "0".
            item.SetAttr(QStringLiteral("edited"), QStringLiteral("1"));
            break;
        case InputKindCode::Custom:
            // An unregistered type opens nothing; the lists are left as they are either way.
            if (const InputTypeEntry* entry = CustomHandler(registry_, item); entry && entry->input)
                entry->input(item, entry->data);
            // Returns an empty request without recording openEditor_ or reselecting.
            return {};
        default:
            break;
    }
    // While this is not None, Key ignores every key.
    openEditor_ = editor.kind;
    ReselectCurrent(rowText);
    return editor;
}

PressOutcome ProtocolSession::ApplyPressChoice(TNvDescriptorItem& item, int row,
                                               const PressPoint& point) {
    curItem_ = &item;
    curIndex_ = row;
    const QString rowText = lists_.current.Row(row);
    keyRowText_ = rowText;
    PressOutcome outcome;
    switch (InputOf(item)) {
        case InputKindCode::Checkbox:
            outcome = ToggleCheckbox(item);
            break;
        case InputKindCode::Radio:
            // The radio's y is measured from the press rectangle and the check group's from the
            // row top, each less the name's height, so y 0 is the top of the first choice.
            return PickChoice(item, point.y - point.pressRectTop - NameHeight(metrics_, item), false);
        case InputKindCode::CheckGroup:
            return PickChoice(item, point.y - point.rowTop - NameHeight(metrics_, item), true);
        default:
            break;
    }
    ReselectCurrent(rowText);
    return outcome;
}

PressOutcome ProtocolSession::PickChoice(TNvDescriptorItem& item, int y, bool tokens) {
    // A negative y falls on the item's name, so nothing is picked.
    if (y < 0) return {};  // on the item's name
    PressOutcome outcome;
    std::optional<int> choice;
    try {
        // May read the reference table, so an engine error becomes the outcome's error instead of
        // escaping.
        choice = ChoiceAt(metrics_, item.GetAttrInt(QStringLiteral("level")), ReferenceNames(item), y,
                          item.GetAttrInt(QStringLiteral("margin")), tokens);
    } catch (const EngineError& e) {
        outcome.error = e.message();
        return outcome;
    }
    if (!choice) return outcome;  // below the last choice
    return ApplyChoice(item, *choice, tokens);
}

PressOutcome ProtocolSession::ApplyChoice(TNvDescriptorItem& item, int choice, bool tokens) {
    const HeldValue held = Held(item);
    if (tokens) {
        // Adds or removes the choice's token. When no token remains, the item is marked undefined.
        const QString value = ToggleToken(item.GetAttr(kValue), choice);
        item.SetAttr(kValue, value);
        item.SetAttr(kDefine, value.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
    } else {
        item.SetAttr(kValue, QString::number(choice));
        item.SetAttr(kDefine, QStringLiteral("1"));
    }
    PressOutcome outcome;
    // Only a choice asks for its row to be repainted; a checkbox press does not.
    outcome.applied = outcome.repaintRow = true;
    outcome.save = Save(item, held);
    BuildEnteredList();
    return outcome;
}

PressOutcome ProtocolSession::ToggleCheckbox(TNvDescriptorItem& item) {
    const HeldValue held = Held(item);
    // A value of 0 becomes "1" and any other becomes "0"; either way the box now has a value.
    item.SetAttr(kValue, item.GetAttrInt(kValue) == 0 ? QStringLiteral("1") : QStringLiteral("0"));
    item.SetAttr(kDefine, QStringLiteral("1"));
    PressOutcome outcome;
    outcome.applied = true;
    outcome.save = Save(item, held);
    BuildEnteredList();
    return outcome;
}

void ProtocolSession::RebuildAfterCommit() {
    // The entered, next and current lists are rebuilt in that order after every commit.
    BuildEnteredList();
    BuildNextList();
    BuildCurrentList();
}

EditOutcome ProtocolSession::Finish(CommitResult commit, const HeldValue& held) {
    EditOutcome outcome{std::move(commit), {}};
    // Only a commit that changed the value is saved; the lists are rebuilt either way.
    if (outcome.commit.NeedsSave()) outcome.save = Save(*curItem_, held);
    RebuildAfterCommit();
    return outcome;
}

EditOutcome ProtocolSession::CommitEdit(const QString& text) {
    if (!curItem_) return {};
    // Taken before CommitEditValue changes the item, so a failed save can restore it.
    const HeldValue held = Held(*curItem_);
    return Finish(CommitEditValue(*curItem_, text, locale_), held);
}

EditOutcome ProtocolSession::CommitMemo(const QString& text) {
    if (!curItem_) return {};
    const HeldValue held = Held(*curItem_);
    return Finish(CommitMemoValue(*curItem_, text), held);
}

CharDecision ProtocolSession::EditKey(char32_t ch, const QString& before, const QString& after) {
    if (!curItem_) return {};
    const CharDecision decision = AcceptEditChar(*curItem_, before, ch, after, locale_);
    // The key that ends the edit moves on to the next item.
    if (decision.kind == CharDecision::Kind::MoveNext) MoveOn(1);
    return decision;
}

CharDecision ProtocolSession::MemoKey(char32_t ch, const QString& before, const QString& after) {
    CharDecision decision;
    if (curItem_) {
        decision = AcceptMemoChar(*curItem_, before, ch, after);
    } else if (ch == kEnter || ch == kTab) {
        decision.kind = CharDecision::Kind::MoveNext;
    }
    if (decision.kind == CharDecision::Kind::MoveNext) MoveOn(1);
    return decision;
}
