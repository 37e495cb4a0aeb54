// The entry window's keyboard: the keys on the current list's keyboard row (the model decides
// what each does), Escape and Shift+Tab in the editors, Ctrl+Enter, which writes and closes
// as "Записать и выйти" does, Ctrl+Z, which takes the last change back, and F7, the protocol's
// history of changes.
#include "THDView.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QShortcut>

#include "EntryListWidget.h"
#include "InlineEditors.h"
#include "binding/SqlValues.h"
#include "ui_THDView.h"

namespace {

constexpr char16_t kDelete = 0x7f;

EntryKey NamedKey(int key, bool shift) {
    switch (key) {
        case Qt::Key_Up: return EntryKey::Up;
        case Qt::Key_Down: return EntryKey::Down;
        case Qt::Key_PageUp: return EntryKey::PageUp;
        case Qt::Key_PageDown: return EntryKey::PageDown;
        case Qt::Key_Home: return EntryKey::Home;
        case Qt::Key_End: return EntryKey::End;
        case Qt::Key_Return:
        case Qt::Key_Enter: return EntryKey::Enter;
        case Qt::Key_F2: return EntryKey::Edit;
        case Qt::Key_Tab: return shift ? EntryKey::Backtab : EntryKey::Tab;
        case Qt::Key_Backtab: return EntryKey::Backtab;
        case Qt::Key_Space: return EntryKey::Space;
        case Qt::Key_Left: return EntryKey::Left;
        case Qt::Key_Right: return EntryKey::Right;
        default: return EntryKey::None;
    }
}

// The model's key for a key pressed on the current list; None for a key that means nothing
// there (with Ctrl or Alt, Escape, a function key other than F2).
EntryKeyPress KeyOf(const QKeyEvent& event, int pageRows) {
    EntryKeyPress press;
    press.pageRows = pageRows;
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return press;
    press.key = NamedKey(event.key(), event.modifiers() & Qt::ShiftModifier);
    const QString text = event.text();
    if (press.key == EntryKey::None && !text.isEmpty() && text.front() > u' ' && text.front() != kDelete) {
        press.key = EntryKey::Character;
        press.ch = CharAt(text, 0);
    }
    return press;
}

}  // namespace

void THDView::SetUpKeys() {
    // Ctrl+Enter wherever the focus is, an open editor included: a shortcut comes before the
    // editor's own Enter.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &THDView::Ok_BTNClick);
    }
    auto* print = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    print->setContext(Qt::WindowShortcut);
    connect(print, &QShortcut::activated, this, &THDView::PrintProtocol);
    // In an open editor the editor's own Ctrl+Z (its typing) comes first.
    auto* undo = new QShortcut(QKeySequence::Undo, this);
    undo->setContext(Qt::WindowShortcut);
    connect(undo, &QShortcut::activated, this, &THDView::UndoLastChange);
    auto* history = new QShortcut(QKeySequence(Qt::Key_F7), this);
    history->setContext(Qt::WindowShortcut);
    connect(history, &QShortcut::activated, this, &THDView::ShowHistory);
    ui->Cur_LST->installEventFilter(this);
}

bool THDView::CurrentListEvent(QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // Coming back to the list finds the keyboard row where it was, wherever the list is
        // scrolled (the wheel or the scroll bar may have just moved it); a press of the mouse
        // chooses its own row.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) ShowKeyboardRow(false);
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    // Every key stops here: the list's own keys would move its selection by rules of its own.
    CurrentListKey(*static_cast<QKeyEvent*>(event));
    return true;
}

void THDView::CurrentListKey(const QKeyEvent& event) {
    if (!session_ || !session_->Tree()) return;
    const EntryKeyPress press = KeyOf(event, PageRows());
    if (press.key == EntryKey::None) return;
    KeyboardUsed();
    KeyOutcome outcome;
    Guarded([&] { outcome = session_->Key(press); });
    if (!outcome.choice.error.isEmpty())
        Notice(QStringLiteral("ref:") + outcome.choice.error,
               QStringLiteral("Справочник не прочитан: ") + outcome.choice.error);
    if (outcome.choice.applied) {
        ShowSave(outcome.choice.save, outcome.changed);
        ui->Cur_LST->viewport()->update();  // the box of the choice, wherever the keyboard went on
    }
    OpenEditor(outcome.editor);
    ShowKeyboardRow();
}

void THDView::ShowKeyboardRow(bool reveal) {
    if (!session_ || !session_->Tree() || edit_ || memo_ || !isVisible()) return;
    EntryListWidget& list = *ui->Cur_LST;
    const int row = session_->ShowKeyRow();
    if (row < 0 || !reveal) return;
    list.EnsureLayout();
    list.scrollToItem(list.item(row));
    // The numbers and the highlighted choice of a choice item are drawn with the row.
    list.viewport()->update(list.RowRect(row));
    if (!list.hasFocus()) list.setFocus(Qt::OtherFocusReason);
}

void THDView::KeyboardUsed() {
    // The focus frame that marks the keyboard row shows once the keyboard is in use, as the
    // platform shows focus marks.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

int THDView::PageRows() const {
    // As many rows as the list shows whole from its top row, less one that stays in view.
    const EntryListWidget& list = *ui->Cur_LST;
    const int height = list.viewport()->height();
    int rows = 0;
    for (int row = list.TopIndex(); row < list.RowCount() && list.RowRect(row).bottom() < height; ++row) ++rows;
    return std::max(1, rows - 1);
}

void THDView::CancelInlineEditor() {
    if (!session_ || !session_->Tree()) return;
    KeyboardUsed();
    session_->CancelEditor();
    // Detached before the focus leaves them, the editors commit nothing on the way out.
    DestroyEditors();
    ShowKeyboardRow();
}

void THDView::UndoLastChange() {
    if (!session_ || !session_->Tree()) return;
    KeyboardUsed();
    RemoveInlineEditors();
    UndoOutcome outcome;
    Guarded([&] { outcome = session_->Undo(); });
    if (!outcome.undone) return;
    ShowSave(outcome.save, outcome.item);
    RepaintLists();
    ShowKeyboardRow();
}
