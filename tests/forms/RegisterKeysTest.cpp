// The register window and its dialogs from the keyboard alone: the protocols are opened,
// created and deleted, and the dialogs confirmed and cancelled, without the mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "../QtPrinters.h"
#include "forms/EntryWindow.h"
#include "FormsFixture.h"
#include "forms/Program.h"
#include "forms/RegisterModel.h"
#include "forms/TDBSelect.h"
#include "store/TFolderDB.h"
#include "forms/TMain.h"
#include "forms/TNewHD.h"
#include "RecordingEntryWindow.h"
#include "ui_TDBSelect.h"
#include "ui_TMain.h"
#include "ui_TNewHD.h"

namespace {

// Sends one key press and release to the widget, then handles the events that press posted, so
// focus changes and queued slots have run before the test checks anything.
void Press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(widget, key, modifiers);
    QApplication::processEvents();
}

// A step for the new-protocol dialog: the name typed, then Enter or Escape.
std::function<void(QDialog&)> NewProtocolKeys(const QString& name, Qt::Key key) {
    // Captures the name and key by value because the step runs later, when the dialog is shown,
    // after this call has returned.
    return [name, key](QDialog& dialog) {
        // A dynamic_cast to a reference throws std::bad_cast if the dialog being shown is not a
        // TNewHD, so a step queued for the wrong dialog fails the test instead of typing somewhere
        // else.
        QLineEdit& field = *dynamic_cast<TNewHD&>(dialog).Controls().Fio_TXT;
        EXPECT_EQ(dialog.focusWidget(), &field);  // the name is typed at once
        TypeText(field, name);
        // The closing key goes to the name field itself, so the dialog must pass Enter or Escape
        // from a line edit on to accept or reject.
        Press(&field, key);
    };
}

// Fixture with one kind holding protocols 1, 2 and 3; each test starts the program through Start
// and then uses only keys.
class RegisterKeys : public ::testing::Test {
protected:
    void SetUp() override {
        // The grid lists protocols highest first, so row 0 holds 3 and row 1 holds 2; the row
        // numbers in the tests below rely on this order.
        data.AddKind(QStringLiteral("Общий осмотр"), 101, StandardFields(),
                     {{1, QStringLiteral("Иванова")}, {2, QStringLiteral("Петрова")}, {3, QStringLiteral("Сидорова")}});
    }

    TMain& Start() {
        // The factory puts a RecordingEntryWindow in place of the entry window, so opening a
        // protocol appends its number to opened and shows nothing.
        program = std::make_unique<Program>(data.env, dialogs, [this](ProgramEnvironment&, UserDialogs&, QWidget*) {
            return std::make_unique<RecordingEntryWindow>(opened);
        });
        // The kind choice is queued before the window is shown because showing it runs the kind
        // dialog, which takes this step.
        dialogs.steps.push_back(ChooseKind(0));
        TMain& main = program->Main();
        main.show();
        // Key presses reach only the focused widget of the active window, so the test waits for
        // activation before it presses anything.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
        // Each test begins with focus in the number search field.
        main.Controls().DHNum_TXT->setFocus();
        return main;
    }
    // The register window active again after a dialog, as when a modal dialog closes.
    static void Activate(QWidget& window) {
        window.activateWindow();
        // Activation can arrive later than the call, so this polls up to 100 times at 10 ms, about
        // one second, before the assertion below decides.
        for (int i = 0; i < 100 && QApplication::activeWindow() != &window; ++i) QTest::qWait(10);
        ASSERT_EQ(QApplication::activeWindow(), &window);
    }
    // Counts the rows in the stored table by its own query, so the grid's current filter has no
    // effect on the result.
    int Rows() {
        TMyQuerySlot rows;
        data.env.MainDB->OpenQuery("select code from main", rows, false);
        return rows->Query->RecordCount();
    }

    DataRoot data;
    ScriptedDialogs dialogs;
    std::vector<int> opened;
    std::unique_ptr<Program> program;
};

TEST_F(RegisterKeys, DownFromASearchFieldThenEnterOpensTheProtocol) {
    TMain& main = Start();
    QTableView& grid = *main.Controls().History_GRD;
    // Down from either search field must move focus to the grid without typing anything into the
    // field.
    for (QLineEdit* field : {main.Controls().DHNum_TXT, main.Controls().Fam_TXT}) {
        field->setFocus();
        Press(field, Qt::Key_Down);
        EXPECT_TRUE(grid.hasFocus());
        EXPECT_TRUE(field->text().isEmpty());
    }
    EXPECT_EQ(grid.currentIndex().row(), 0);  // protocol 3, the highest
    // From row 0 (protocol 3), Down reaches row 1, so Return opens protocol 2.
    Press(&grid, Qt::Key_Down);
    Press(&grid, Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<int>{2});
    // Keypad Enter carries KeypadModifier, which makes it a different key event from Return; it
    // must open the same protocol, so 2 is recorded twice.
    Press(&grid, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(opened, (std::vector<int>{2, 2}));
}

TEST_F(RegisterKeys, InsertAndCtrlNCreateAProtocolAndTheDialogTakesEnterAndEscape) {
    TMain& main = Start();
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Qt::Key inDialog;
        std::vector<int> opened;
    } cases[] = {
        {"Insert, Enter confirms", Qt::Key_Insert, Qt::NoModifier, Qt::Key_Return, {4}},
        {"Ctrl+N, Escape cancels", Qt::Key_N, Qt::ControlModifier, Qt::Key_Escape, {}},
        {"Ctrl+N, Enter confirms", Qt::Key_N, Qt::ControlModifier, Qt::Key_Return, {5}},
    };
    // Each case reactivates the register, because the previous modal dialog may have left another
    // window active, and then presses its key in the name search field. Expected numbers: Insert
    // creates 4, Escape creates nothing, and the next confirmed case gets 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that each case compares only the protocols it opened.
        opened.clear();
        dialogs.steps.push_back(NewProtocolKeys(QStringLiteral("Новикова"), c.inDialog));
        Activate(main);
        Press(main.Controls().Fam_TXT, c.key, c.modifiers);
        EXPECT_EQ(opened, c.opened);
        EXPECT_TRUE(dialogs.steps.empty());  // the dialog was shown
    }
    // Three protocols at the start plus the two confirmed cases gives 5; the Escape case added no
    // row.
    EXPECT_EQ(Rows(), 5);
    // Enter on a button the keyboard is on presses that button.
    dialogs.steps.push_back([](QDialog& dialog) {
        Ui::TNewHD& c = dynamic_cast<TNewHD&>(dialog).Controls();
        TypeText(*c.Fio_TXT, QStringLiteral("Новикова"));
        // A name is typed first, so the test shows that the focused Cancel button wins over the
        // filled field.
        c.Cancel_BTN->setFocus();
        Press(c.Cancel_BTN, Qt::Key_Return);
    });
    opened.clear();
    Activate(main);
    // Insert is pressed on the grid this time, showing that the key works there as well as in a
    // search field.
    Press(main.Controls().History_GRD, Qt::Key_Insert);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(Rows(), 5);
    // An empty name is refused by Enter as by the button: the dialog stays.
    dialogs.steps.push_back([](QDialog& dialog) {
        Press(dynamic_cast<TNewHD&>(dialog).Controls().Fio_TXT, Qt::Key_Return);
        // result() still holds QDialog::Rejected, which is the value a dialog has before it is
        // accepted, so this confirms that Enter did not accept the dialog.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    });
    Activate(main);
    Press(main.Controls().History_GRD, Qt::Key_Insert);
    // The refusal is reported exactly once through the scripted message list.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Необходимо ввести Ф.И.О. пациентки"));
    EXPECT_EQ(Rows(), 5);
}

TEST_F(RegisterKeys, DeleteOnTheGridAsksAsTheMenuCommandDoes) {
    TMain& main = Start();
    QTableView& grid = *main.Controls().History_GRD;
    // Down from the number field focuses the grid on row 0; the next Down reaches row 1.
    Press(main.Controls().DHNum_TXT, Qt::Key_Down);
    Press(&grid, Qt::Key_Down);  // protocol 2
    // Answers are used in order: the first Delete is answered no, so 3 rows stay, and the second
    // is answered yes, which leaves 2.
    dialogs.answers = {false, true};
    Press(&grid, Qt::Key_Delete);
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0], QStringLiteral("Вы действительно хотите удалить протокол №2\nпациента Петрова"));
    EXPECT_EQ(Rows(), 3);
    Press(&grid, Qt::Key_Delete);
    EXPECT_EQ(dialogs.questions.size(), 2u);
    EXPECT_EQ(Rows(), 2);
    // In a search field Delete edits the text.
    QLineEdit& number = *main.Controls().DHNum_TXT;
    number.setFocus();
    TypeText(number, QStringLiteral("12"));
    // Home puts the cursor before the "1" of "12", so Delete removes that character; no question
    // is added because the key stays in the field.
    Press(&number, Qt::Key_Home);
    Press(&number, Qt::Key_Delete);
    EXPECT_EQ(number.text(), QStringLiteral("2"));
    EXPECT_EQ(dialogs.questions.size(), 2u);
}

TEST(KindDialogKeys, ArrowsChooseEnterConfirmsEscapeCancels) {
    DataRoot data;
    data.AddKind(QStringLiteral("Эхокардиография"), 7, StandardFields());
    data.AddKind(QStringLiteral("Анализ крови"), 8, StandardFields());
    ScriptedDialogs dialogs;
    TDBSelect select(data.env, dialogs);
    QComboBox& list = *select.Controls().DB_CBX;
    select.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&select));
    list.setFocus();
    Press(&list, Qt::Key_Return);  // nothing chosen yet: asked to choose, the dialog stays
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Необходимо выбрать протокол исследований"));
    EXPECT_TRUE(select.isVisible());
    // The list starts with nothing chosen, so the first Down selects index 0 and the second
    // selects index 1, the second kind added.
    Press(&list, Qt::Key_Down);
    Press(&list, Qt::Key_Down);
    EXPECT_EQ(list.currentIndex(), 1);
    Press(&list, Qt::Key_Return);
    EXPECT_EQ(select.result(), QDialog::Accepted);
    // Accepting the dialog stores the chosen kind in the environment.
    EXPECT_EQ(data.env.CurrentKind.name, QStringLiteral("Анализ крови"));

    // The same dialog object is shown again; Escape goes to whichever widget holds focus at that
    // moment.
    select.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&select));
    Press(select.focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(select.result(), QDialog::Rejected);
    EXPECT_FALSE(select.isVisible());
    // Enter on "Выйти" leaves, whatever is chosen.
    select.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&select));
    select.Controls().Cancel_BTN->setFocus();
    Press(select.Controls().Cancel_BTN, Qt::Key_Return);
    EXPECT_EQ(select.result(), QDialog::Rejected);
    EXPECT_FALSE(select.isVisible());
}

}  // namespace

namespace {

// The keyboard page is where users look the keys up: it names every one of them, and the
// contents lead to it.
TEST(HelpPages, TheKeyboardPageNamesEveryKey) {
    auto text = [](const char* page) {
        // Help pages are read from the source tree, not from an installed copy.
        QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/help/") + QLatin1String(page));
        // A failed open is reported with the page name but does not stop the test; readAll then
        // returns nothing and the checks that follow fail.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << page;
        // simplified() collapses every run of whitespace, line breaks included, into one space, so
        // a phrase wrapped across lines in the HTML still matches.
        return QString::fromUtf8(file.readAll()).simplified();
    };
    const QString keys = text("keyboard.htm");
    EXPECT_TRUE(keys.contains(QStringLiteral("<h1>Работа с клавиатуры</h1>")));
    // Each phrase is checked on its own so that a failure names the missing key.
    for (const char* key : {"Ctrl+N или Insert", "Ctrl+O", "Delete", "стрелка вниз", "F1", "Enter или F2", "Tab, Shift+Tab",
                            "PageUp, PageDown", "Home, End", "Ctrl+Enter", "Escape", "1 … 9, 0", "буквы",
                            "стрелки влево и вправо", "Пробел", "Shift+Tab", "Ctrl+Z", "F7"})
        EXPECT_TRUE(keys.contains(QString::fromUtf8(key))) << key;
    // Both the contents page and the entry page must link to the keyboard page.
    EXPECT_TRUE(text("main_topic.htm").contains(QStringLiteral("href=\"keyboard.htm\"")));
    EXPECT_TRUE(text("entry.htm").contains(QStringLiteral("href=\"keyboard.htm\"")));
}

}  // namespace
