// The register window driven as a user drives it: the start sequence, the search as one types,
// the name field's prompt, and the commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>

#include <zip.h>

#include <chrono>
#include <thread>

#include "../QtPrinters.h"
#include "forms/EntryWindow.h"
#include "FormsFixture.h"
#include "store/MainTable.h"
#include "forms/Program.h"
#include "forms/RegisterModel.h"
#include "store/TFolderDB.h"
#include "forms/THelp.h"
#include "forms/TMain.h"
#include "forms/TNewHD.h"
#include "RecordingEntryWindow.h"
#include "ui_THelp.h"
#include "ui_TMain.h"
#include "ui_TNewHD.h"

namespace {

// Codes are not contiguous (4 and 6 are missing, 7 is the highest), so a new protocol gets 8.
// "Иванова" is the whole name of 3 and the start of 1, 2 has "Ивановна" in its name, and 5
// contains an apostrophe for quoting.
const QList<QPair<int, QString>> kProtocols = {
    {1, QStringLiteral("Иванова Анна Петровна")}, {2, QStringLiteral("Петрова Мария Ивановна")},
    {3, QStringLiteral("Иванова")},               {7, QStringLiteral("Сидорова Ольга")},
    {5, QStringLiteral("Д'Арк Жанна")},
};

class RegisterWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // AddKind returns the kind's folder, which tests use to inspect or damage its files.
        folder = data.AddKind(QStringLiteral("Общий осмотр"), 101, StandardFields(), kProtocols);
        emptyFolder = data.AddKind(QStringLiteral("Пустой вид"), 102, StandardFields());
    }

    // The program started and the kind chosen.
    TMain& Start(int kind = 0) {
        program = std::make_unique<Program>(data.env, dialogs, [this](ProgramEnvironment&, UserDialogs&, QWidget*) {
            return std::make_unique<RecordingEntryWindow>(opened);
        });
        // Index of the kind chosen in the dialog: 0 is the kind with protocols, 1 the empty kind,
        // and 2 a kind a test adds itself.
        dialogs.steps.push_back(ChooseKind(kind));
        TMain& main = program->Main();
        main.show();
        return main;
    }

    // Collects column 0 of each grid row as displayed, giving the codes in grid order.
    QStringList Codes() {
        QStringList codes;
        RegisterModel& model = program->Main().GridModel();
        for (int r = 0; r < model.rowCount(); ++r) codes << model.data(model.index(r, 0), Qt::DisplayRole).toString();
        return codes;
    }

    // Waits for the search timer and returns the statements the searches ran.
    QStringList WaitForSearch(TMain& main) {
        // The spy is attached while a search is still pending, so it records every SearchRan from
        // this point on.
        QSignalSpy spy(&main, &TMain::SearchRan);
        EXPECT_TRUE(main.FilterTimer().isActive());
        // wait returns at the first emission or after 2 s; its result is not checked because the
        // timer check below covers both outcomes.
        spy.wait(2000);
        // Searches run only from the timer: once it is idle with no event pending, nothing else
        // can follow.
        QCoreApplication::processEvents();
        EXPECT_FALSE(main.FilterTimer().isActive());
        QStringList statements;
        // The first signal argument is the statement run; an empty string means the search ran no
        // SQL.
        for (const auto& args : spy) statements << args.at(0).toString();
        return statements;
    }

    DataRoot data;
    ScriptedDialogs dialogs;
    std::vector<int> opened;
    std::unique_ptr<Program> program;
    QString folder, emptyFolder;
};

TEST_F(RegisterWindow, CancelAtTheKindDialogEndsTheProgram) {
    // No factory and no queued step: showing the window cancels the kind dialog.
    program = std::make_unique<Program>(data.env, dialogs);
    QSignalSpy terminate(&program->Main(), &TMain::TerminateRequested);
    program->Main().show();  // no step: the kind dialog is cancelled
    EXPECT_EQ(terminate.count(), 1);
    EXPECT_FALSE(program->Main().isVisible());
    // A cancelled start leaves no database open and no kind folder set.
    EXPECT_EQ(data.env.MainDB, nullptr);
    EXPECT_TRUE(data.env.KindSubfolder.isEmpty());
}

TEST_F(RegisterWindow, ChoosingAKindListsItsProtocolsHighestFirst) {
    TMain& main = Start(0);
    ASSERT_TRUE(main.isVisible());
    ASSERT_NE(data.env.MainDB, nullptr);
    EXPECT_EQ(data.env.CurrentKind.name, QStringLiteral("Общий осмотр"));
    EXPECT_EQ(data.env.CurrentKind.signature, 101);
    // Descending order: 7, 5, 3, 2, 1.
    EXPECT_EQ(Codes(), (QStringList{"7", "5", "3", "2", "1"}));
    RegisterModel& model = main.GridModel();
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("№"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Ф.И.О."));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("Сидорова Ольга"));
    EXPECT_EQ(main.Controls().Count_LBL->text(), QStringLiteral("Всего в базе данных 5 протоколов"));
    EXPECT_EQ(main.Controls().History_GRD->verticalHeader()->defaultSectionSize(), 21);
}

TEST_F(RegisterWindow, ChoosingAKindWithoutRecordTableCreatesIt) {
    // The empty kind starts without main.dbf; choosing it must create the file and set
    // MainTableCreated.
    ASSERT_FALSE(QFileInfo::exists(emptyFolder + "/main.dbf"));
    TMain& main = Start(1);
    EXPECT_TRUE(QFileInfo::exists(emptyFolder + "/main.dbf"));
    EXPECT_TRUE(data.env.MainTableCreated);
    EXPECT_TRUE(Codes().isEmpty());
    EXPECT_EQ(main.Controls().Count_LBL->text(), QStringLiteral("Всего в базе данных 0 протоколов"));
}

TEST_F(RegisterWindow, AFailedStartShowsTheEngineMessageAndDisablesTheCommands) {
    // Two catalogue rows with one column name: the record table cannot be made.
    data.AddKind(QStringLiteral("Испорченный"), 103,
                 {{"temp", "double", "Температура", 0, 1, {}}, {"temp", "double", "Еще раз", 0, 1, {}}});
    // Index 2 is the broken kind added just above.
    TMain& main = Start(2);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_FALSE(dialogs.messages[0].text.isEmpty());
    EXPECT_EQ(data.env.MainDB, nullptr);
    EXPECT_TRUE(main.isVisible());
    // Every command that needs the table is disabled, while About stays available.
    EXPECT_FALSE(main.Controls().New_BTN->isEnabled());
    EXPECT_FALSE(main.Controls().Open_BTN->isEnabled());
    EXPECT_FALSE(main.Controls().HDDel_MNU->isEnabled());
    EXPECT_FALSE(main.Controls().ServiceArchive_MNU->isEnabled());
    EXPECT_TRUE(main.Controls().About_MNU->isEnabled());
    main.New_BTNClick();  // a command reached some other way still does nothing
    main.HDDel_MNUClick();
    // Only the kind dialog ran; New opened no dialog and Delete asked no question.
    EXPECT_EQ(dialogs.runs, 1);
    EXPECT_TRUE(dialogs.questions.empty());
}

// A copy cut short leaves main.dbf counting a protocol it no longer holds: the register asks to
// repair it, keeps a copy, and opens the kind; refused, it says why and opens nothing.
TEST_F(RegisterWindow, ADamagedProtocolTableIsOfferedItsRepair) {
    QFile main(folder + QStringLiteral("/main.dbf"));
    ASSERT_TRUE(main.open(QIODevice::ReadWrite));
    const QByteArray bytes = main.readAll();
    // Bytes 10 and 11 of the dBASE header hold the record length as a little-endian 16-bit value.
    const qint64 recordLength = quint8(bytes[10]) | quint8(bytes[11]) << 8;
    // Dropping the end marker and one record leaves a header that still counts 5 records while the
    // file holds 4.
    main.resize(bytes.size() - 1 - recordLength);  // the end marker and the last record
    main.close();

    // The first start answers no to the repair question.
    dialogs.answers = {false};
    TMain& refused = Start(0);
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_TRUE(dialogs.questions[0].startsWith(QStringLiteral("Таблица протоколов повреждена: the header counts 5")))
        << dialogs.questions[0].toStdString();
    EXPECT_TRUE(dialogs.questions[0].endsWith(QStringLiteral("Восстановить?")));
    EXPECT_EQ(data.env.MainDB, nullptr);
    EXPECT_FALSE(refused.Controls().New_BTN->isEnabled());
    // A refused repair writes no backup copy.
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.bak-*")}).isEmpty());

    // The first program is destroyed before the second start, and the script is replaced with a
    // fresh one, so the question and message lists start empty again.
    program.reset();
    dialogs = ScriptedDialogs();
    TMain& repaired = Start(0);
    ASSERT_EQ(dialogs.questions.size(), 1u);
    // Exactly one backup of the old table is expected, named main.dbf.bak- followed by a suffix.
    const QStringList copies = QDir(folder).entryList({QStringLiteral("main.dbf.bak-*")});
    ASSERT_EQ(copies.size(), 1);
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(
        QStringLiteral("Таблица протоколов восстановлена. Копия прежних файлов: %1.").arg(copies[0])))
        << dialogs.messages[0].text.toStdString();
    ASSERT_NE(data.env.MainDB, nullptr);
    // The repaired table holds the 4 records that survived the cut.
    EXPECT_EQ(Codes().size(), 4);
    EXPECT_TRUE(repaired.Controls().New_BTN->isEnabled());
}

TEST_F(RegisterWindow, CharactersTypedWithinTheDelayGiveOneSearch) {
    TMain& main = Start();
    // Three characters typed in one burst must produce a single statement.
    TypeText(*main.Controls().Fam_TXT, QStringLiteral("Ива"));
    EXPECT_EQ(WaitForSearch(main),
              QStringList{"select code, fio from main where fio like '%Ива%' order by code desc"});
    EXPECT_EQ(Codes(), (QStringList{"3", "2", "1"}));  // "Ивановна" too
}

TEST_F(RegisterWindow, ATypedCharacterDoesNotRestartARunningTimer) {
    TMain& main = Start();
    TypeText(*main.Controls().DHNum_TXT, QStringLiteral("1"));
    // Sleeping blocks the thread, so no events run and the timer cannot fire.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // no events: the timer cannot fire
    TypeText(*main.Controls().DHNum_TXT, QStringLiteral("2"));
    ASSERT_TRUE(main.FilterTimer().isActive());
    // Had the second key restarted the timer, the remaining time would be the whole delay again,
    // not what is left after 60 ms.
    EXPECT_LT(main.FilterTimer().remainingTime(), 90);
}

TEST_F(RegisterWindow, NumberBeatsNameAndOnlyDigitsGoIn) {
    TMain& main = Start();
    TypeText(*main.Controls().Fam_TXT, QStringLiteral("Иванова"));
    // The key filter drops "x" and "-"; with a number present the name is ignored and the
    // statement filters on code alone.
    TypeText(*main.Controls().DHNum_TXT, QStringLiteral("2x-"));
    EXPECT_EQ(main.Controls().DHNum_TXT->text(), QStringLiteral("2"));
    EXPECT_EQ(WaitForSearch(main), QStringList{"select code, fio from main where code=2 order by code desc"});
    EXPECT_EQ(Codes(), QStringList{"2"});
}

TEST_F(RegisterWindow, APastedNumberWithOtherCharactersFindsNothingWithoutSql) {
    TMain& main = Start();
    main.Controls().DHNum_TXT->setText(QStringLiteral("1 or 1=1"));  // a paste bypasses the key filter
    // One search ran and returned an empty statement: no SQL was executed, the list is empty and
    // no error was shown.
    EXPECT_EQ(WaitForSearch(main), QStringList{QString()});
    EXPECT_TRUE(Codes().isEmpty());
    EXPECT_TRUE(dialogs.messages.empty());
    // A valid number afterwards searches normally again.
    main.Controls().DHNum_TXT->setText(QStringLiteral("7"));
    WaitForSearch(main);
    EXPECT_EQ(Codes(), QStringList{"7"});
}

TEST_F(RegisterWindow, LatinInAnEmptyNameFieldShowsThePromptUntilRussianIsTyped) {
    TMain& main = Start();
    QLineEdit& name = *main.Controls().Fam_TXT;
    // One Latin letter typed into the empty field replaces its text with the prompt, makes the
    // field read-only and colours it red.
    TypeText(name, QStringLiteral("I"));
    EXPECT_EQ(name.text(), QStringLiteral("По русски пожалуйста"));
    EXPECT_TRUE(name.isReadOnly());
    EXPECT_EQ(name.palette().color(QPalette::Text), QColor(255, 92, 92));
    // The prompt text is not used as a filter, so the search lists everything.
    EXPECT_EQ(WaitForSearch(main), QStringList{"select code, fio from main order by code desc"});
    EXPECT_EQ(Codes().size(), 5);

    TypeText(name, QStringLiteral("vИ"));  // more Latin is dropped; Russian ends the prompt
    EXPECT_EQ(name.text(), QStringLiteral("И"));
    EXPECT_FALSE(name.isReadOnly());
    EXPECT_EQ(name.palette().color(QPalette::Text), QColor(Qt::black));

    TypeText(name, QStringLiteral("в1a"));  // Latin after Russian is dropped without a prompt
    EXPECT_EQ(name.text(), QStringLiteral("Ив"));
}

TEST_F(RegisterWindow, ShowAllEmptiesBothFieldsAndEndsThePrompt) {
    TMain& main = Start();
    // A number is set and a Latin letter starts the prompt, so Show all has both a filter and a
    // prompt to clear.
    TypeText(*main.Controls().DHNum_TXT, QStringLiteral("7"));
    TypeText(*main.Controls().Fam_TXT, QStringLiteral("x"));
    ASSERT_TRUE(main.Controls().Fam_TXT->isReadOnly());
    WaitForSearch(main);
    main.Controls().ShowAll_BTN->click();
    EXPECT_TRUE(main.Controls().DHNum_TXT->text().isEmpty());
    EXPECT_TRUE(main.Controls().Fam_TXT->text().isEmpty());
    EXPECT_FALSE(main.Controls().Fam_TXT->isReadOnly());
    EXPECT_EQ(main.Controls().Fam_TXT->palette().color(QPalette::Text), QColor(Qt::black));
    // After the fields are cleared, the search runs unfiltered and lists all 5 protocols.
    WaitForSearch(main);
    EXPECT_EQ(Codes().size(), 5);
}

TEST_F(RegisterWindow, FragmentOrWholeNameSearch) {
    TMain& main = Start();
    // Lowercase "иванова" matches 3 and 1; "Ивановна" in 2 does not contain it.
    TypeText(*main.Controls().Fam_TXT, QStringLiteral("иванова"));
    WaitForSearch(main);
    EXPECT_EQ(Codes(), (QStringList{"3", "1"}));  // letter case ignored
    // The checkbox starts checked, so the click switches the search from fragment to whole-name
    // equality and starts a new search.
    QTest::mouseClick(main.Controls().Part_CHK, Qt::LeftButton);
    ASSERT_FALSE(main.Controls().Part_CHK->isChecked());
    EXPECT_EQ(WaitForSearch(main),
              QStringList{"select code, fio from main where fio='иванова' order by code desc"});
    // Set directly, as a paste would be; finding 5 without an error message shows the apostrophe
    // does not break the statement.
    main.Controls().Fam_TXT->setText(QStringLiteral("Д'Арк Жанна"));  // pasted, with an apostrophe
    WaitForSearch(main);
    EXPECT_EQ(Codes(), QStringList{"5"});
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(RegisterWindow, ANewProtocolGetsTheNextNumberAndEmptyNumberFields) {
    TMain& main = Start();
    dialogs.steps.push_back([](QDialog& dialog) {
        auto& newHD = dynamic_cast<TNewHD&>(dialog);
        // The proposed number is the highest code plus one (7 + 1 = 8), not the count plus one,
        // which would be 6.
        EXPECT_EQ(newHD.Controls().HDNum_TXT->text(), QStringLiteral("8"));
        TypeText(*newHD.Controls().Fio_TXT, QStringLiteral("Новикова Дарья"));
        newHD.Controls().Ok_BTN->click();
    });
    main.Controls().New_BTN->click();
    EXPECT_EQ(opened, std::vector<int>{8});
    // The count label updates right away, before the search the change starts.
    EXPECT_EQ(main.Controls().Count_LBL->text(), QStringLiteral("Всего в базе данных 6 протоколов"));
    WaitForSearch(main);
    EXPECT_EQ(Codes().first(), QStringLiteral("8"));

    TMyQuerySlot row;
    data.env.MainDB->OpenQuery("select fio, temp, pulse, note from main where code=8", row, false);
    ASSERT_EQ(row->Query->RecordCount(), 1);
    EXPECT_EQ(row->Query->FieldByName("fio").AsString(), QStringLiteral("Новикова Дарья"));
    // Numeric fields of a new protocol hold EmptyNumber, not 0.
    EXPECT_EQ(row->Query->FieldByName("temp").AsInteger(), EmptyNumber);
    EXPECT_EQ(row->Query->FieldByName("pulse").AsInteger(), EmptyNumber);
    EXPECT_TRUE(row->Query->FieldByName("note").AsString().isEmpty());
}

TEST_F(RegisterWindow, CancellingTheNewProtocolDialogChangesNothing) {
    TMain& main = Start();
    dialogs.steps.push_back([](QDialog& dialog) {
        auto& newHD = dynamic_cast<TNewHD&>(dialog);
        TypeText(*newHD.Controls().Fio_TXT, QStringLiteral("Новикова"));
        newHD.Controls().Cancel_BTN->click();
    });
    // The menu action reaches the same dialog as the button.
    main.Controls().HDNew_MNU->trigger();
    EXPECT_TRUE(opened.empty());
    // A cancelled creation starts no search.
    EXPECT_FALSE(main.FilterTimer().isActive());
    EXPECT_EQ(main.Controls().Count_LBL->text(), QStringLiteral("Всего в базе данных 5 протоколов"));
    TMyQuerySlot rows;
    data.env.MainDB->OpenQuery("select code from main", rows, false);
    EXPECT_EQ(rows->Query->RecordCount(), 5);
}

TEST_F(RegisterWindow, OpenShowsTheCurrentRowsProtocolAndKeepsTheRowAfterwards) {
    TMain& main = Start();
    QTableView& grid = *main.Controls().History_GRD;
    // Rows read 7, 5, 3, so row 2 is protocol 3.
    grid.setCurrentIndex(main.GridModel().index(2, 1));  // protocol 3
    main.Controls().Open_BTN->click();
    EXPECT_EQ(opened, std::vector<int>{3});
    EXPECT_EQ(grid.currentIndex().row(), 2);
    // RecNo counts from 1, so grid row 2 matches record 3: the query stays on the opened protocol.
    EXPECT_EQ(main.ListQuery()->RecNo(), 3);
    main.Controls().HDOpen_MNU->trigger();  // Ctrl+O
    EXPECT_EQ(opened, (std::vector<int>{3, 3}));
}

TEST_F(RegisterWindow, OpenAndDeleteOnAnEmptyListDoNothing) {
    TMain& main = Start();
    // No protocol 999 exists, so the list ends up empty.
    TypeText(*main.Controls().DHNum_TXT, QStringLiteral("999"));
    WaitForSearch(main);
    ASSERT_TRUE(Codes().isEmpty());
    main.Controls().Open_BTN->click();
    main.Controls().HDDel_MNU->trigger();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(dialogs.questions.empty());
}

// The commands read the list's fields by name; a list without them is told, never thrown
// through the event loop.
TEST_F(RegisterWindow, CommandsOnAListWithoutTheirFieldsShowTheMessage) {
    TMain& main = Start();
    TDbQuery* list = main.ListQuery();
    ASSERT_NE(list, nullptr);
    // The list is reopened with its columns renamed, so code and fio are no longer found by name.
    list->SQL = QStringList{"select fio as name, code as number from main"};
    list->Open();
    ASSERT_GT(list->RecordCount(), 0);
    const std::pair<const char*, void (TMain::*)()> commands[] = {
        {"open", &TMain::Open_BTNClick},
        {"delete", &TMain::HDDel_MNUClick},
    };
    for (const auto& [what, command] : commands) {
        SCOPED_TRACE(what);
        dialogs.messages.clear();
        // Each command must report the missing field through a message box rather than let an
        // exception reach the caller.
        EXPECT_NO_THROW((main.*command)());
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].icon, UserDialogs::Icon::Error);
        EXPECT_FALSE(dialogs.messages[0].text.isEmpty());
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(dialogs.questions.empty());
    // The total count is untouched by the failed commands.
    EXPECT_EQ(main.LastCount(), 5);
}

TEST_F(RegisterWindow, DeleteAsksAndRemovesOnlyOnYes) {
    TMain& main = Start();
    // Rows read 7, 5, 3, 2, so row 3 is protocol 2.
    main.Controls().History_GRD->setCurrentIndex(main.GridModel().index(3, 0));  // protocol 2
    dialogs.answers = {false, true};
    main.Controls().HDDel_MNU->trigger();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0], QStringLiteral("Вы действительно хотите удалить протокол №2\nпациента Петрова Мария Ивановна"));
    // Answering no starts no search and keeps all 5 rows.
    EXPECT_FALSE(main.FilterTimer().isActive());
    EXPECT_EQ(Codes().size(), 5);

    main.Controls().HDDel_MNU->trigger();
    EXPECT_EQ(dialogs.questions.size(), 2u);
    // Answering yes deletes the protocol and updates the count at once; the list changes after the
    // search.
    EXPECT_EQ(main.Controls().Count_LBL->text(), QStringLiteral("Всего в базе данных 4 протокола"));
    WaitForSearch(main);
    EXPECT_EQ(Codes(), (QStringList{"7", "5", "3", "1"}));
}

// Enter on the real question answers "Нет": the protocol stays.
TEST_F(RegisterWindow, EnterOnTheDeleteQuestionKeepsTheProtocol) {
    TMain& main = Start();
    main.Controls().History_GRD->setCurrentIndex(main.GridModel().index(3, 0));  // protocol 2
    // A real message box is shown instead of a scripted answer.
    dialogs.realQuestions = true;
    QString asked;
    // trigger blocks inside the box's modal loop, so a zero-delay timer is the way to act on the
    // box while it is open.
    QTimer::singleShot(0, [&asked] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        // qt_msgbox_label is the object name Qt gives the text label of a QMessageBox.
        asked = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
        // Return presses the box's default button, which the check below shows is No.
        QTest::keyClick(box, Qt::Key_Return);
    });
    main.Controls().HDDel_MNU->trigger();
    EXPECT_EQ(asked, QStringLiteral("Вы действительно хотите удалить протокол №2\nпациента Петрова Мария Ивановна"));
    ASSERT_EQ(dialogs.defaults, std::vector<UserDialogs::Answer>{UserDialogs::Answer::No});
    EXPECT_FALSE(main.FilterTimer().isActive());
    TMyQuerySlot slot;
    data.env.MainDB->OpenQuery(QStringLiteral("select code from main where code=2"), slot, false);
    EXPECT_EQ(slot->Query->RecordCount(), 1);
}

TEST_F(RegisterWindow, TheCountNamesEveryProtocolWhateverTheListShows) {
    TMain& main = Start();
    TypeText(*main.Controls().Fam_TXT, QStringLiteral("Иванова"));
    WaitForSearch(main);
    ASSERT_EQ(Codes(), (QStringList{"3", "1"}));
    // Row 0 of the filtered list is protocol 3.
    main.Controls().History_GRD->setCurrentIndex(main.GridModel().index(0, 0));
    main.Controls().HDDel_MNU->trigger();
    // After the deletion the label counts the whole table (4), not the 2 rows the filter showed.
    EXPECT_EQ(main.Controls().Count_LBL->text(), QStringLiteral("Всего в базе данных 4 протокола"));
}

TEST_F(RegisterWindow, TheArchiveCommandWritesTheKindFolderAndItsManifest) {
    TMain& main = Start();
    QTemporaryDir out;
    const QString target = out.filePath("осмотр.zip");
    // The scripted save dialog returns this path as the chosen file name.
    dialogs.saveNames = {target};
    main.Controls().ServiceArchive_MNU->trigger();
    // On failure, the messages shown are joined into the assertion output.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.MessageTexts().join("; ").toStdString();

    int error = 0;
    // libzip opens the archive read-only and puts its error code in error.
    zip_t* archive = zip_open(target.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) names << QString::fromUtf8(zip_get_name(archive, i, 0));
    EXPECT_TRUE(names.contains("main.dbf")) << names.join(",").toStdString();
    EXPECT_TRUE(names.contains("dbdescription.dbf"));
    EXPECT_TRUE(names.contains("protocol.desc"));
    zip_close(archive);
    // protocol.desc is written into the archive only; it is not left behind in the kind folder.
    EXPECT_FALSE(QFileInfo::exists(folder + "/protocol.desc"));

    // An empty name stands for a cancelled save dialog; no message is shown.
    dialogs.saveNames = {QString()};  // cancelled: nothing happens
    main.Controls().ServiceArchive_MNU->trigger();
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(RegisterWindow, F1OpensTheHelpContents) {
    TMain& main = Start();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // F1 on the grid opens the help window at the contents page.
    QTest::keyClick(main.Controls().History_GRD, Qt::Key_F1);
    ASSERT_NE(main.HelpWindow(), nullptr);
    EXPECT_TRUE(main.HelpWindow()->isVisible());
    EXPECT_TRUE(main.HelpWindow()->CurrentPage().toString().endsWith("help/main_topic.htm"));
    EXPECT_FALSE(main.HelpWindow()->Controls().Page_TXT->toPlainText().isEmpty());
    // Closing the register window also hides its help window.
    main.close();
    EXPECT_FALSE(main.HelpWindow()->isVisible());
}

}  // namespace
