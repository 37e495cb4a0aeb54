#pragma once

// The entry window driven from the keyboard: keys sent through the application as the
// platform sends them (shortcuts first, then the focus widget), counted as they go.

#include "EntryWindowFixture.h"

#include <QApplication>
#include <QTest>

// Keys pressed on the entry window, each one counted once (a Shift or Ctrl held with a key is
// not a keystroke of its own).
class Keyboard {
public:
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        ++pressed;
        Settle();
    }
    // Each character as the key that types it (the text carries Cyrillic, which QTest's own
    // typing cannot).
    void Type(const QString& text) {
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), KeyOf(c), QString(c), Qt::NoModifier);
            ++typed;
            Settle();
        }
    }

    int Count() const { return typed + pressed; }

    int typed = 0;    // characters
    int pressed = 0;  // other keys: Enter, Tab, Space, arrows, ...

private:
    static void Settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    static Qt::Key KeyOf(QChar c) {
        if (c.isDigit()) return Qt::Key(Qt::Key_0 + c.digitValue());
        switch (c.unicode()) {
            case u' ': return Qt::Key_Space;
            case u'.': return Qt::Key_Period;
            case u',': return Qt::Key_Comma;
            case u'-': return Qt::Key_Minus;
            default: return Qt::Key_unknown;
        }
    }
};

// Counts the mouse presses, and every mouse event at all (presses, releases, moves, the wheel),
// that the application sees while it lives.
class MousePresses : public QObject {
public:
    MousePresses() { QApplication::instance()->installEventFilter(this); }
    ~MousePresses() override { QApplication::instance()->removeEventFilter(this); }
    int count = 0;   // presses, a double click's second press included
    int events = 0;  // of any kind

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: ++count; [[fallthrough]];
            case QEvent::MouseButtonRelease:
            case QEvent::MouseMove:
            case QEvent::Wheel: ++events; break;
            default: break;
        }
        return QObject::eventFilter(watched, event);
    }
};
