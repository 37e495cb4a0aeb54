#pragma once

#include "store/TFolderDB.h"
#include "binding/ChoiceKeys.h"
#include "binding/EditRules.h"
#include "binding/EntryKeys.h"
#include "binding/EntryList.h"
#include "binding/InputTypes.h"
#include "binding/KeyRows.h"
#include "binding/PressLayout.h"
#include "binding/References.h"
#include "binding/Journal.h"
#include "binding/SaveItem.h"
#include "description/NvDescriptor.h"

#include <QLocale>
#include <QStringList>

#include <memory>
#include <vector>

// The editor a click opens over a row of the current list; the window creates and places it.
struct EditorRequest {
    enum class Kind { None, Edit, Memo };
    Kind kind = Kind::None;
    QString text;        // what the editor starts with
    int indent = 0;      // from the list's left edge, and taken off its client width
    int nameHeight = 0;  // from the row's top to the editor's top
    int height = 0;      // 24 for an edit box, "inputsize" value lines for a memo
    // The text is a value the protocol's row does not hold yet (its save failed): leaving the
    // editor writes it, even unchanged.
    bool waiting = false;
};

// The full text of an entered value, shown when it is too long for the list.
struct FullTextRequest {
    bool show = false;
    QString caption;
    QString text;
};

// A commit of an editor's text: what it did to the item and to the protocol's row.
struct EditOutcome {
    CommitResult commit;
    SaveOutcome save;
};

// Where the current list was pressed, in its client coordinates: the cursor's y, the top of
// the row the press hook recorded, and the top of the selected row.
struct PressPoint {
    int y = 0;
    int pressRectTop = 0;
    int rowTop = 0;
};

struct PressOutcome {
    bool applied = false;     // a value changed
    bool repaintRow = false;  // the pressed row must be painted again
    SaveOutcome save;
    QString error;            // the reference table could not be read
};

// A value given to an item that the protocol's row does not hold, and why. The tree keeps what
// the row holds, so the lists never show it as entered; value and define wait here to be
// written. The name is a copy, good after the tree is gone.
struct UnsavedValue {
    TNvDescriptorItem* item = nullptr;
    QString name;
    QString reason;
    QString value;
    QString define;
};

// What a key on the keyboard row did.
struct KeyOutcome {
    bool handled = false;    // false: no keyboard row, an editor open, or no key of the row
    EditorRequest editor;    // opened by the key (on the keyboard row, or where it moved on to)
    PressOutcome choice;     // a choice picked or toggled, a check box set
    const TNvDescriptorItem* changed = nullptr;  // the item whose value the choice changed
};

// What an undo did: the item put back and its save; nothing when there was nothing to undo.
struct UndoOutcome {
    bool undone = false;
    const TNvDescriptorItem* item = nullptr;
    SaveOutcome save;
};

struct GotoOutcome {
    EditOutcome commit;    // of the editor that was open, if any
    EditorRequest editor;  // opened on the new row, if any
};

// The working model of one protocol in the entry window, for one showing: the tree, the
// current group, row and item, the reference choices read for this showing, and the three
// lists. Every user action on a value goes through here and ends in at most one UPDATE.
class ProtocolSession {
public:
    ProtocolSession(TFolderDB& db, const InputTypeRegistry& registry, EntryLists lists,
                    QLocale locale = QLocale());

    // Generates the kind's description from the catalogue of db's folder and opens the
    // protocol with it (OpenWith). Throws EngineError when the catalogue cannot be read.
    bool Open(int number);
    // The opening sequence on the given description: parse, reference counts, record, lists,
    // then the first rows of the next and entered lists clicked. Returns whether the protocol's
    // row exists (without it no value is loaded). Throws EngineError when a reference table
    // or the record table cannot be read.
    bool OpenWith(const QStringList& description, int number);
    // Commits the open editor's text, then releases the tree.
    EditOutcome Close(const QString& editorText = {});

    void SetMetrics(const EntryMetrics& metrics) { metrics_ = metrics; }
    // Whom the journal names for every value this session writes.
    void SetJournalAuthor(JournalAuthor author) { author_ = std::move(author); }

    TNvDescriptor* Tree() const { return tree_.get(); }
    int Number() const { return number_; }
    TNvDescriptorItem* CurGroup() const { return curGroup_; }
    TNvDescriptorItem* CurItem() const { return curItem_; }
    int CurIndex() const { return curIndex_; }
    EditorRequest::Kind OpenEditor() const { return openEditor_; }
    // The next list is worth a column when the tree has more than one top-level item.
    bool ThreeColumns() const { return tree_ && tree_->Count() > 1; }
    TNvDescriptorItem* ItemOfRow(const QString& text) const;

    // The choices of a reference item, read once per showing. Throws EngineError.
    const QStringList& ReferenceNames(const TNvDescriptorItem& item);

    // Clicks and presses on the lists.
    void NextListClick();
    FullTextRequest EnteredListClick();
    void EnteredListDblClick();
    EditorRequest CurrentListClick();
    PressOutcome CurrentListPress(const PressPoint& point);
    // The window has destroyed its editors; removing does not commit.
    void RemoveEditors() { openEditor_ = EditorRequest::Kind::None; }

    // Commits of the open editor's text into the current item.
    EditOutcome CommitEdit(const QString& text);
    EditOutcome CommitMemo(const QString& text);

    // Keys in the editors, ch typed between before and after. Enter and Tab (and the arrows on
    // release) move the current row; the window then posts itself the move, which ends in
    // GotoCurrent.
    CharDecision EditKey(char32_t ch, const QString& before, const QString& after);
    CharDecision MemoKey(char32_t ch, const QString& before = {}, const QString& after = {});
    // An editor's text after a paste or a drop (ending at cursor), cut to what the current
    // item's column holds.
    FittedText FitInsertion(const QString& text, int cursor) const;
    // The arrows released in an editor: to the row above or below, and no further.
    void MoveBy(int delta) {
        curIndex_ += delta;
        movingOn_ = false;
    }
    // Enter and Tab (direction 1) or Shift+Tab (-1) in an editor: on to the next or previous
    // item, and past the group's last item into the first group still to be filled in.
    void MoveOn(int direction) {
        curIndex_ += direction;
        movingOn_ = true;
    }
    // Commits the open editor, removes it and opens the editor of row CurIndex when that is
    // an item row of the current list (after a move on past the last row, of the first item
    // of the next group). Without an item row there, the keyboard row stays where it was.
    GotoOutcome GotoCurrent(const QString& editorText);
    // Escape in the open editor: it closes without a commit, and the item stays as it was before
    // the editor opened (a memo's value is shown again).
    void CancelEditor();

    // The keyboard row of the current list: its selected row when that is an item row, else the
    // row the keys or presses last worked on, else the first item row; -1 for a group without
    // items. Headings never are.
    int KeyRow() const;
    // Selects the keyboard row again (rebuilds take the selection) and returns it.
    int ShowKeyRow();
    // The choice of a radio or check group that the keyboard points at, counted from 1: the one
    // Space picks. Where the last choice key on this item put it, else a radio's chosen value,
    // else the first choice; 0 for an item without choices. Painting asks it: it reads no list.
    int HighlightedChoice(const TNvDescriptorItem& item) const;
    // A key on the keyboard row while no editor is open.
    KeyOutcome Key(const EntryKeyPress& press);

    // Writes once more every value whose last save did not reach the row (the engine refused
    // it, the row was gone); returns those that still did not, in the order they first failed.
    // A value written now is given to its item.
    std::vector<UnsavedValue> RetryUnsaved();

    // Puts back the value that the item changed last in this showing had before, written to the
    // row as a change of its own; repeated, back to the protocol as it was opened. With nothing
    // left to undo nothing happens. The lists are rebuilt as after a commit.
    UndoOutcome Undo();
    bool CanUndo() const { return !undo_.empty(); }

    void BuildEnteredList();
    void BuildCurrentList();
    void BuildNextList();
    void BuildLists();

private:
    // The two halves of OpenWith: a fresh tree from the description, then the reference
    // counts, the record, the lists and the first clicks.
    void Parse(const QStringList& description, int number);
    bool Load();
    EditorRequest OpenEditorOn(TNvDescriptorItem& item, int row);
    PressOutcome ApplyPressChoice(TNvDescriptorItem& item, int row, const PressPoint& point);
    PressOutcome PickChoice(TNvDescriptorItem& item, int y, bool tokens);
    // The value changes a press or a key makes on a choice item or a check box.
    PressOutcome ApplyChoice(TNvDescriptorItem& item, int choice, bool tokens);
    PressOutcome ToggleCheckbox(TNvDescriptorItem& item);
    // The keyboard: moves of the keyboard row, moving on from it, and the choice keys.
    KeyOutcome StepRow(int row, RowStep step, int pageRows);
    KeyOutcome MoveOnFrom(int row, int direction);
    KeyOutcome ChoiceKey(TNvDescriptorItem& item, int row, const EntryKeyPress& press);
    // Arrives at row CurIndex as a click on it does; past the last row, when moving on, at the
    // next group's first item; elsewhere the keyboard row stays.
    EditorRequest Arrive(bool movingOn);
    void ForgetKeys();
    // An item's "value" and "define".
    struct HeldValue {
        QString value;
        QString define;
    };
    static HeldValue Held(const TNvDescriptorItem& item);
    static void Restore(TNvDescriptorItem& item, const HeldValue& held);
    const UnsavedValue* Waiting(const TNvDescriptorItem& item) const;
    // After a save reached the row: the item's value before it, for Undo (SessionUndo.cpp).
    void RememberChange(TNvDescriptorItem& item, const HeldValue& before, const SaveOutcome& save);

    EditOutcome Finish(CommitResult commit, const HeldValue& held);
    // Writes item, whose value was held before it changed. When the row does not take the
    // value, the item gets held back and the value waits in unsaved_.
    SaveOutcome Save(TNvDescriptorItem& item, const HeldValue& held);
    void RebuildAfterCommit();
    void ReselectCurrent(const QString& rowText);

    TFolderDB& db_;
    const InputTypeRegistry& registry_;
    EntryLists lists_;
    QLocale locale_;
    JournalAuthor author_;
    EntryMetrics metrics_;
    ReferenceCache references_;

    std::unique_ptr<TNvDescriptor> tree_;
    int number_ = 0;
    TNvDescriptorItem* curGroup_ = nullptr;
    TNvDescriptorItem* curItem_ = nullptr;
    int curIndex_ = 0;
    EditorRequest::Kind openEditor_ = EditorRequest::Kind::None;
    std::vector<UnsavedValue> unsaved_;  // by Save, for RetryUnsaved
    struct UndoStep {
        TNvDescriptorItem* item = nullptr;
        HeldValue before;
    };
    std::vector<UndoStep> undo_;  // the changes written this showing, the latest last
    bool undoing_ = false;        // an undo's own save is not a change to undo

    // The keyboard's state, kept by row text and item across the rebuilds of the lists.
    QString keyRowText_;
    bool movingOn_ = false;
    const TNvDescriptorItem* highlightItem_ = nullptr;
    int highlight_ = 0;
    const TNvDescriptorItem* typingItem_ = nullptr;
    ChoiceTyping typing_;
};
