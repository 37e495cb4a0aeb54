#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <new>
#include <stdexcept>

#include "store/sql/EngineError.h"
#include "UserDialogs.h"

// What the user is told of the exception being handled; call it inside a catch block. The
// engine's errors and the program's own (Russian) texts are shown as they are; a slip of the
// program, memory running out or anything else gets a sentence the user can act on.
inline QString CurrentExceptionMessage() {
    try {
        throw;
    } catch (const EngineError& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Недостаточно памяти: действие не выполнено.");
    } catch (const std::logic_error& e) {
        return QStringLiteral("Внутренняя ошибка программы, действие не выполнено: %1")
            .arg(QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Непредвиденная ошибка программы: действие не выполнено.");
    }
}

// Runs the body of a window's handler. Whatever it throws (the engine's errors, the file
// system's, a failed allocation, anything at all) stops the handler there and is shown to the
// user as a message, and the window goes on; an exception must never unwind through Qt's event
// loop.
inline bool RunGuarded(UserDialogs& dialogs, QWidget* owner, const std::function<void()>& body) {
    QString message;
    try {
        body();
        return true;
    } catch (...) {
        message = CurrentExceptionMessage();
    }
    dialogs.Message(owner, message, UserDialogs::Icon::Error);
    return false;
}
