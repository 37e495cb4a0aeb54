// What a window's handler shows when its body fails.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

#include "../QtPrinters.h"
#include "store/sql/EngineError.h"
#include "forms/Guard.h"

namespace {

// Records the messages a guarded handler shows.
class SaidDialogs : public UserDialogs {
public:
    std::vector<QString> said;
    void Message(QWidget*, const QString& text, Icon icon) override {
        said.push_back(text);
        // Every message from a guarded handler is expected to carry the error icon.
        EXPECT_EQ(icon, Icon::Error);
    }
    bool Ask(QWidget*, const QString&, Answer) override { return false; }
    QString SaveFileName(QWidget*, const FileRequest&) override { return {}; }
    QString OpenFileName(QWidget*, const FileRequest&) override { return {}; }
    int Run(QDialog&) override { return 0; }
    void OpenUrl(const QUrl&) override {}
};

// Whatever a handler's body throws ends as one message in Russian, and the handler returns.
TEST(Guard, EveryExceptionBecomesAMessage) {
    struct Case {
        const char* what;
        std::function<void()> body;
        QString says;  // contained in the message
    };
    // The cases cover the engine's own error, a standard runtime error, a std::out_of_range from
    // vector::at on an empty vector, std::bad_alloc, and a thrown int.
    const Case cases[] = {
        {"an engine error", [] { throw EngineError("Нет поля «code»"); }, "Нет поля «code»"},
        {"a runtime error", [] { throw std::runtime_error("Не удалось создать папку «db»"); },
         "Не удалось создать папку «db»"},
        {"an index out of range", [] { (void)std::vector<int>().at(1); }, "Внутренняя ошибка"},
        {"out of memory", [] { throw std::bad_alloc(); }, "памяти"},
        {"not a standard exception", [] { throw 42; }, "Непредвиденная ошибка"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE names the failing case in any assertion message raised inside this
        // iteration.
        SCOPED_TRACE(c.what);
        SaidDialogs dialogs;
        bool returned = false;
        // RunGuarded returns false when the body threw, so returned is true only if the call came
        // back with that result instead of throwing.
        EXPECT_NO_THROW(returned = !RunGuarded(dialogs, nullptr, c.body));
        EXPECT_TRUE(returned);
        // Exactly one message is expected for each failing body.
        ASSERT_EQ(dialogs.said.size(), 1u);
        EXPECT_TRUE(dialogs.said[0].contains(c.says)) << dialogs.said[0].toStdString();
    }
    // A body that does not throw makes RunGuarded return true and show nothing.
    SaidDialogs quiet;
    EXPECT_TRUE(RunGuarded(quiet, nullptr, [] {}));
    EXPECT_TRUE(quiet.said.empty());
}

}  // namespace
