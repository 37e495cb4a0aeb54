#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>

#include "binding/EditRules.h"

// What an inline editor hands to its window: the characters typed (the window asks the model
// what to do with each), text put in at once (a paste, a drop: the window says what of it
// stays), the Up and Down arrows released, Shift+Tab and Escape, and the editor left for
// another control of the window (its exit). A window that merely loses activation does not
// count as an exit, so a message box or another program never commits a half-typed value.
struct InlineEditorHooks {
    // ch is a whole character: an emoji is one, though two UTF-16 units.
    std::function<CharDecision(char32_t ch, const QString& before, const QString& after)> typed;
    // The editor's whole text with the insertion in it, ending at cursor.
    std::function<FittedText(const QString& text, int cursor)> inserted;
    std::function<void(int key)> arrowReleased;
    std::function<void()> movedBack;  // Shift+Tab: back to the previous item
    std::function<void()> cancelled;  // Escape: closed without a commit
    std::function<void()> exit;
};

// State both editors share: their hooks, and whether the text holds something not yet
// committed. A value is committed when the editor is left, moved from, or closed; one that is
// already committed is not committed again (a date message is not shown twice, an unchanged
// value not rewritten).
class InlineEditorState {
public:
    explicit InlineEditorState(InlineEditorHooks hooks) : hooks_(std::move(hooks)) {}

    bool Pending() const { return pending_ && !detached_; }
    void SetPending(bool pending) { pending_ = pending; }
    // The editor is being removed: from now on it reports nothing.
    void Detach() { detached_ = true; }
    bool Detached() const { return detached_; }

protected:
    // What both editors tell the window of a key released and of the focus going.
    void KeyReleased(const QKeyEvent& event);
    void FocusLost(const QFocusEvent& event);
    // Shift+Tab and Escape, told to the window instead of handled by the editor; true when the
    // key was one of them.
    bool WindowKey(QKeyEvent& event);
    // Ctrl+Z with nothing typed to take back is the window's (the last value written); true when
    // event is that key, left to the window.
    static bool WindowUndo(QEvent& event, bool undoAvailable);

    InlineEditorHooks hooks_;
    bool pending_ = false;
    bool detached_ = false;
};

// The single-line editor over a row of the current list: flat, in the window's font. Every
// typed character goes through the model's filter, and every other change of the text (a
// paste, a drop) through the inserted hook; Tab stays in the window's hands.
class InlineEdit : public QLineEdit, public InlineEditorState {
    Q_OBJECT
public:
    InlineEdit(QWidget* window, const QString& text, InlineEditorHooks hooks);

    // What the inserted hook keeps of text, the cursor at its insertion's end.
    void Fit(QString& text, int& cursor) const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// The multi-line editor over a row of the current list. It takes the characters the model's
// filter lets in (all of them, but for the column's length); Enter and Tab, after going in,
// move on to the next row. Pastes and drops go through the inserted hook.
class InlineMemo : public QPlainTextEdit, public InlineEditorState {
    Q_OBJECT
public:
    InlineMemo(QWidget* window, const QString& text, InlineEditorHooks hooks);

protected:
    bool event(QEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
