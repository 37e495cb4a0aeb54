// Opening a protocol and moving through its lists.
#include "binding/ProtocolSession.h"

#include "binding/EntryLists.h"
#include "binding/LoadRecord.h"
#include "binding/RowText.h"
#include "description/BuildDescription.h"
#include "description/ParseDescription.h"

#include <utility>

namespace {

// Values longer than this are shown in full in a window of their own.
constexpr qsizetype kFullTextLength = 150;

// The record table made from a kind's catalogue holds the patient's name in char(100), as it
// holds every text field; unlike theirs, the generated line of the name gives no "size".
constexpr int kNameColumnLength = 100;

// Sets size 100 only on name items (field fio, any case) that have no size yet; a size already
// given stays, and other items are untouched.
void GiveTheNameItsLength(TNvDescriptor& tree) {
    const QString size = QStringLiteral("size");
    for (TNvDescriptorItem* item = tree.First(); item; item = item->NextInTree())
        if (!item->Children() && item->GetAttr(size).isEmpty() &&
            item->GetAttr(QStringLiteral("field")).compare(u"fio", Qt::CaseInsensitive) == 0)
            item->SetAttr(size, QString::number(kNameColumnLength));
}

}  // namespace

ProtocolSession::ProtocolSession(TFolderDB& db, const InputTypeRegistry& registry,
                                 EntryLists lists, QLocale locale)
    : db_(db), registry_(registry), lists_(lists), locale_(std::move(locale)), references_(db) {}

// Only Open gives the name item its length; OpenWith parses and loads the given description as it
// stands.
bool ProtocolSession::Open(int number) {
    QStringList lines;
    BuildDescription(db_.Folder, lines);
    Parse(lines, number);
    GiveTheNameItsLength(*tree_);
    return Load();
}

bool ProtocolSession::OpenWith(const QStringList& description, int number) {
    Parse(description, number);
    return Load();
}

// Every per-showing state is reset before parsing. curGroup_, curItem_, the unsaved values and the
// undo steps all point into the previous tree, which make_unique has just freed.
void ProtocolSession::Parse(const QStringList& description, int number) {
    tree_ = std::make_unique<TNvDescriptor>();
    references_.Clear();
    number_ = number;
    curGroup_ = curItem_ = nullptr;
    curIndex_ = 0;
    openEditor_ = EditorRequest::Kind::None;
    unsaved_.clear();
    undo_.clear();
    ForgetKeys();
    ParseDescription(*tree_, description);
}

// Reference counts are read before the record and the lists are built after it. The lists are
// built and the first rows clicked even when the row is missing; only the return value reports
// that.
bool ProtocolSession::Load() {
    LoadReferences(db_, *tree_, references_);
    const bool found = LoadRecord(db_, *tree_, number_, locale_);
    BuildLists();
    lists_.next.SetSelected(0);
    NextListClick();
    lists_.entered.SetSelected(0);
    EnteredListClick();  // the entered list starts with headings only: nothing to show in full
    return found;
}

// The open editor is committed before the tree is released, since a commit writes into the current
// item; with no editor open the outcome is empty.
EditOutcome ProtocolSession::Close(const QString& editorText) {
    EditOutcome outcome;
    if (openEditor_ == EditorRequest::Kind::Memo)
        outcome = CommitMemo(editorText);
    else if (openEditor_ == EditorRequest::Kind::Edit)
        outcome = CommitEdit(editorText);
    RemoveEditors();
    curGroup_ = curItem_ = nullptr;
    unsaved_.clear();
    undo_.clear();
    ForgetKeys();
    tree_.reset();
    references_.Clear();
    return outcome;
}

TNvDescriptorItem* ProtocolSession::ItemOfRow(const QString& text) const {
    return tree_ ? ::ItemOfRow(*tree_, text) : nullptr;
}

const QStringList& ProtocolSession::ReferenceNames(const TNvDescriptorItem& item) {
    return references_.Names(item.GetAttr(QStringLiteral("ref_db")));
}

void ProtocolSession::BuildEnteredList() {
    if (tree_) ::BuildEnteredList(registry_, *tree_, lists_.entered);
}

void ProtocolSession::BuildCurrentList() {
    ::BuildCurrentList(curGroup_, lists_.current);
}

void ProtocolSession::BuildNextList() {
    if (tree_) ::BuildNextList(registry_, *tree_, curGroup_, lists_.next, lists_.nextFrame);
}

void ProtocolSession::BuildLists() {
    BuildEnteredList();
    BuildCurrentList();
    BuildNextList();
}

// With an empty next list the current group falls back to the tree's first top-level item.
// Rebuilding the next list before the current one lets the current list show the group just
// chosen.
void ProtocolSession::NextListClick() {
    RemoveEditors();
    if (!tree_) return;
    const int selected = lists_.next.Selected();
    if (lists_.next.RowCount() == 0) {
        curGroup_ = tree_->First();
    } else if (selected >= 0) {  // without a selected row the current group stays
        if (TNvDescriptorItem* group = ItemOfRow(lists_.next.Row(selected))) curGroup_ = group;
    }
    BuildNextList();
    BuildCurrentList();
}

// A value row asks to be shown in full only when its text exceeds 150 characters: 150 characters
// stay in the list, 151 open the window.
FullTextRequest ProtocolSession::EnteredListClick() {
    RemoveEditors();
    const int selected = lists_.entered.Selected();
    if (selected < 0 || !tree_) return {};
    const QString text = lists_.entered.Row(selected);
    TNvDescriptorItem* item = ItemOfRow(text);
    if (!item) return {};
    if (!IsHeadingRow(text)) {
        const QString value = DisplayText(registry_, *item);
        return {value.size() > kFullTextLength, item->Name, value};
    }
    // Expand exactly this group: fold every other one that was ever expanded.
    tree_->ForEachItem(ResetVisible, 0);
    if (TNvDescriptor* children = item->Children())
        for (TNvDescriptorItem* child = children->First(); child; child = child->Next())
            child->SetAttr(QStringLiteral("visible"), QStringLiteral("1"));
    BuildEnteredList();
    BuildNextList();
    BuildCurrentList();
    // The rebuild changes row positions, so the clicked heading is selected again by its text.
    lists_.entered.SetSelected(lists_.entered.IndexOf(text));
    return {};
}

// Walks up from the selected row to the nearest heading (the row itself when it is one) and makes
// that group current; with no heading above, nothing changes.
void ProtocolSession::EnteredListDblClick() {
    for (int row = lists_.entered.Selected(); row >= 0; --row) {
        const QString text = lists_.entered.Row(row);
        if (!IsHeadingRow(text)) continue;
        TNvDescriptorItem* group = ItemOfRow(text);
        if (!group) return;
        curGroup_ = group;
        BuildEnteredList();
        BuildNextList();
        BuildCurrentList();
        lists_.current.SetTopIndex(0);
        return;
    }
}

// Row 0 of the current list is the group's heading, so it opens no editor, the same as having no
// selection.
EditorRequest ProtocolSession::CurrentListClick() {
    RemoveEditors();
    const int selected = lists_.current.Selected();
    if (selected <= 0) return {};  // no row, or the group's heading
    TNvDescriptorItem* item = ItemOfRow(lists_.current.Row(selected));
    return item ? OpenEditorOn(*item, selected) : EditorRequest{};
}

PressOutcome ProtocolSession::CurrentListPress(const PressPoint& point) {
    RemoveEditors();
    const int selected = lists_.current.Selected();
    if (selected <= 0) return {};
    TNvDescriptorItem* item = ItemOfRow(lists_.current.Row(selected));
    return item ? ApplyPressChoice(*item, selected, point) : PressOutcome{};
}

// The open editor is committed before moving. std::exchange reads movingOn_ and clears it, so a
// later GotoCurrent without MoveOn counts as a plain move.
GotoOutcome ProtocolSession::GotoCurrent(const QString& editorText) {
    GotoOutcome outcome;
    if (openEditor_ == EditorRequest::Kind::Edit)
        outcome.commit = CommitEdit(editorText);
    else if (openEditor_ == EditorRequest::Kind::Memo)
        outcome.commit = CommitMemo(editorText);
    RemoveEditors();
    outcome.editor = Arrive(std::exchange(movingOn_, false));
    return outcome;
}
