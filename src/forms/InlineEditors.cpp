/*
 * Implements the single-line and multi-line inline editors, which hand every typed character,
 * paste, arrow release, Shift+Tab, Escape and focus loss to the window's hooks. A typed character
 * is judged by the typed hook before the Qt base class sees it. Other changes of the line editor
 * pass through a validator that calls Fit and so the inserted hook, while the memo intercepts
 * insertFromMimeData instead. Both set pending_ on every text change, and once detached they call
 * no hook.
 */
#include "InlineEditors.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextDocument>
#include <QValidator>

#include <algorithm>

#include "binding/SqlValues.h"

namespace {

constexpr char16_t kDelete = 0x7f;  // the Delete key edits, it types nothing

// The character a key press types, as the editors filter it (a surrogate pair whole); 0 for
// keys that type none.
char32_t TypedChar(const QKeyEvent& event) {
    const QString text = event.text();
    // Only the first character of the key's text is judged, even when the text carries more.
    if (text.isEmpty() || text.front() == kDelete) return 0;
    return CharAt(text, 0);
}

// Every change of the line editor's text passes here, a paste included; typed characters have
// been filtered already and always fit.
class InsertionValidator : public QValidator {
public:
    // Parented to the editor, so Qt deletes the validator together with it.
    explicit InsertionValidator(InlineEdit& edit) : QValidator(&edit), edit_(edit) {}

    // Always Acceptable: Fit may shorten or rewrite input and move pos, and the line editor takes
    // the changed text as it comes back.
    State validate(QString& input, int& pos) const override {
        edit_.Fit(input, pos);
        return Acceptable;
    }

private:
    InlineEdit& edit_;
};

bool IsArrow(int key) { return key == Qt::Key_Up || key == Qt::Key_Down; }

bool IsBacktab(const QKeyEvent& event) {
    // Ctrl or Alt with Tab is neither Shift+Tab nor a row move, and is left to the base class.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    return event.key() == Qt::Key_Backtab || (event.key() == Qt::Key_Tab && (event.modifiers() & Qt::ShiftModifier));
}

// Only a move of the focus inside the window leaves the editor.
bool LeavesEditor(const QFocusEvent& event) {
    return event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason;
}

}  // namespace

void InlineEditorState::KeyReleased(const QKeyEvent& event) {
    // A held arrow sends auto-repeated releases, and only the final real one is reported, so
    // holding a key moves the window once.
    if (IsArrow(event.key()) && !event.isAutoRepeat() && !detached_ && hooks_.arrowReleased)
        hooks_.arrowReleased(event.key());
}

bool InlineEditorState::WindowKey(QKeyEvent& event) {
    std::function<void()>* hook = nullptr;
    if (IsBacktab(event)) hook = &hooks_.movedBack;
    else if (event.key() == Qt::Key_Escape && event.modifiers() == Qt::NoModifier) hook = &hooks_.cancelled;
    if (!hook) return false;
    // The key is swallowed even when detached or the hook is empty, so Escape never reaches a
    // dialog's default handling.
    event.accept();
    if (!detached_ && *hook) (*hook)();
    return true;
}

bool InlineEditorState::WindowUndo(QEvent& event, bool undoAvailable) {
    // With something to undo, the editor keeps Ctrl+Z for its own undo; only when it has none does
    // the window's shortcut get it.
    if (event.type() != QEvent::ShortcutOverride || undoAvailable) return false;
    if (!static_cast<QKeyEvent&>(event).matches(QKeySequence::Undo)) return false;
    event.ignore();  // not the editor's: the window's shortcut takes it
    return true;
}

void InlineEditorState::FocusLost(const QFocusEvent& event) {
    if (LeavesEditor(event) && !detached_ && hooks_.exit) hooks_.exit();
}

InlineEdit::InlineEdit(QWidget* window, const QString& text, InlineEditorHooks hooks)
    : QLineEdit(text, window), InlineEditorState(std::move(hooks)) {
    setFrame(false);
    // The whole text starts selected, so the first typed character replaces it.
    selectAll();
    setValidator(new InsertionValidator(*this));
    // Connected after the text is set, so the opening text does not count as pending.
    connect(this, &QLineEdit::textChanged, this, [this] { pending_ = true; });
}

void InlineEdit::Fit(QString& text, int& cursor) const {
    // Detached or without a hook, the text goes in unchanged.
    if (detached_ || !hooks_.inserted) return;
    const FittedText fitted = hooks_.inserted(text, cursor);
    text = fitted.text;
    cursor = fitted.cursor;
}

bool InlineEdit::event(QEvent* event) {
    if (WindowUndo(*event, isUndoAvailable())) return true;
    // Tab and Shift+Tab move to the next or previous row of the list, not to another control.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (WindowKey(*key)) return true;
        // The base handler would turn an unmodified Tab into a focus move; sending it to
        // keyPressEvent lets the typed hook decide about the tab character.
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void InlineEdit::keyPressEvent(QKeyEvent* event) {
    const char32_t ch = TypedChar(*event);
    // Up and Down do nothing on press, so the cursor stays where it is and a held arrow does not
    // repeat.
    if (IsArrow(event->key())) {
        event->accept();  // handled when released
        return;
    }
    // Keys that type nothing (Backspace, Home) and editors without a hook go to QLineEdit
    // unchanged.
    if (ch == 0 || detached_ || !hooks_.typed) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The hook sees the text around the selection: with "abcdefg" and "cde" selected, before is
    // "ab" and after is "fg".
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int end = hasSelectedText() ? selectionEnd() : cursorPosition();
    const CharDecision decision = hooks_.typed(ch, text().left(start), text().mid(end));
    switch (decision.kind) {
        case CharDecision::Kind::Accept: QLineEdit::keyPressEvent(event); return;
        // The replacement is inserted in place of the key's own character.
        case CharDecision::Kind::Replace: insert(QString(decision.replacement)); break;
        // Drop and MoveNext leave the text as it is.
        case CharDecision::Kind::Drop:
        case CharDecision::Kind::MoveNext: break;
    }
    event->accept();
}

void InlineEdit::keyReleaseEvent(QKeyEvent* event) {
    QLineEdit::keyReleaseEvent(event);
    KeyReleased(*event);
}

void InlineEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    FocusLost(*event);
}

InlineMemo::InlineMemo(QWidget* window, const QString& text, InlineEditorHooks hooks)
    : QPlainTextEdit(text, window), InlineEditorState(std::move(hooks)) {
    setFrameShape(QFrame::NoFrame);
    // Tab must reach keyPressEvent as a character rather than move the focus.
    setTabChangesFocus(false);
    // Opening a memo hides its item's value in the list until a commit shows it again.
    pending_ = true;
    connect(this, &QPlainTextEdit::textChanged, this, [this] { pending_ = true; });
}

bool InlineMemo::event(QEvent* event) {
    if (WindowUndo(*event, document()->isUndoAvailable())) return true;
    return QPlainTextEdit::event(event);
}

void InlineMemo::keyPressEvent(QKeyEvent* event) {
    // Unlike the line editor, the memo lets Up and Down move its cursor on press; only their
    // release is reported.
    if (WindowKey(*event)) return;
    const char32_t ch = TypedChar(*event);
    if (ch != 0 && !detached_ && hooks_.typed) {
        const QTextCursor cursor = textCursor();
        const QString text = toPlainText();
        const CharDecision decision =
            hooks_.typed(ch, text.left(cursor.selectionStart()), text.mid(cursor.selectionEnd()));
        // A MoveNext that carries a reason means there is no room left, and the key is swallowed.
        // Accept, Replace and a MoveNext without a reason let the base class type the key itself.
        const bool noRoom =
            decision.kind == CharDecision::Kind::MoveNext && !decision.reason.isEmpty();
        if (decision.kind == CharDecision::Kind::Drop || noRoom) {
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void InlineMemo::insertFromMimeData(const QMimeData* source) {
    if (detached_ || !hooks_.inserted || !source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QTextCursor cursor = textCursor();
    const QString text = toPlainText();
    const int start = cursor.selectionStart();
    const QString pasted = source->text();
    // The hook gets the whole text with the paste in it, the cursor at the paste's end. For "abcd"
    // with "bc" selected and "XYZ" pasted, it sees "aXYZd" with cursor 4; if it returns cursor 3,
    // only "XY" is pasted.
    const FittedText fitted = hooks_.inserted(
        text.left(start) + pasted + text.mid(cursor.selectionEnd()), start + int(pasted.size()));
    QMimeData kept;
    // Only the span from start to the hook's cursor is used; a cursor at or before start pastes
    // nothing.
    kept.setText(fitted.text.mid(start, std::max(0, fitted.cursor - start)));
    QPlainTextEdit::insertFromMimeData(&kept);
}

void InlineMemo::keyReleaseEvent(QKeyEvent* event) {
    QPlainTextEdit::keyReleaseEvent(event);
    KeyReleased(*event);
}

void InlineMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    FocusLost(*event);
}
