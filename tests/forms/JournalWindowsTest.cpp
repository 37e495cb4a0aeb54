// The change journal and the deleted protocols, as the register window shows them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

#include "FormsFixture.h"
#include "RecordingEntryWindow.h"
#include "forms/Program.h"
#include "forms/RegisterModel.h"
#include "forms/TDeleted.h"
#include "forms/TJournal.h"
#include "forms/TMain.h"
#include "store/TFolderDB.h"
#include "ui_TDeleted.h"
#include "ui_TJournal.h"
#include "ui_TMain.h"

namespace {

// One column of a table widget, top to bottom.
QStringList Column(const QTableWidget& grid, int column) {
    // A missing item gives an empty string, so the list still has one entry per row.
    QStringList cells;
    for (int r = 0; r < grid.rowCount(); ++r) cells << (grid.item(r, column) ? grid.item(r, column)->text() : QString());
    return cells;
}

JournalRow Row(const char* time, int number, const char* field, const char* before, const char* after) {
    return {QString::fromUtf8(time), QStringLiteral("ivanova"), QStringLiteral("ws-3"), number, QStringLiteral("value"),
            QString::fromUtf8(field), QString::fromUtf8(before), QString::fromUtf8(after)};
}

TEST(JournalWindow, FiltersTheKindsRowsByNumberAndByDays) {
    TJournal journal(nullptr);
    // Four rows, two for protocol 3 and two for protocol 12. Only temp has a label in the map
    // passed second.
    journal.ShowKind({Row("2026-03-01 09:00:00", 3, "temp", "", "36,6"), Row("2026-03-02 10:00:00", 12, "pulse", "", "72"),
                      Row("2026-03-05 14:30:00", 3, "temp", "36,6", "37,2"), Row("2026-03-09 08:00:00", 12, "note", "", "кашель")},
                     {{QStringLiteral("temp"), QStringLiteral("Температура")}});
    Ui::TJournal& ui = journal.Controls();
    QTableWidget& grid = *ui.Journal_GRD;
    EXPECT_EQ(grid.horizontalHeaderItem(6)->text(), QStringLiteral("Было"));
    // Columns as these tests read them: 0 the time, 3 the number, 4 the action, 5 the field, 6 the
    // value before, 7 the value after.
    EXPECT_EQ(Column(grid, 3), (QStringList{"3", "12", "3", "12"}));
    EXPECT_EQ(Column(grid, 4).first(), QStringLiteral("изменение"));
    // A field with a label reads by it; one without keeps the column's name.
    EXPECT_EQ(Column(grid, 5), (QStringList{"Температура", "pulse", "Температура", "note"}));
    EXPECT_EQ(grid.item(0, 5)->toolTip(), QStringLiteral("Температура (temp)"));
    EXPECT_FALSE(ui.From_DTE->isEnabled());

    TypeText(*ui.Number_TXT, QStringLiteral("3x"));  // only digits go in
    EXPECT_EQ(ui.Number_TXT->text(), "3");
    // With number 3, the rows left are the first and the third, whose values after are 36,6 and
    // 37,2. The label counts them against all four rows.
    EXPECT_EQ(Column(grid, 7), (QStringList{"36,6", "37,2"}));
    EXPECT_EQ(ui.Count_LBL->text(), QStringLiteral("Записей: 2 из 4"));

    ui.Period_CHK->click();
    ASSERT_TRUE(ui.From_DTE->isEnabled());
    ui.From_DTE->setDate(QDate(2026, 3, 2));
    ui.To_DTE->setDate(QDate(2026, 3, 5));
    // The period covers the days of the second and third rows, and number 3 still filters, so only
    // the third row stays.
    EXPECT_EQ(Column(grid, 0), QStringList{"2026-03-05 14:30:00"});
    ui.Number_TXT->clear();
    // With the number cleared, the same period gives protocol 12's row and then protocol 3's, in
    // time order.
    EXPECT_EQ(Column(grid, 3), (QStringList{"12", "3"}));
    ui.Period_CHK->click();  // the period off: every day again
    EXPECT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(ui.Count_LBL->text(), QStringLiteral("Записей: 4"));
}

class JournalWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // Three protocols, 1, 2 and 7. The register lists them highest first, so row 0 is protocol
        // 7.
        folder = data.AddKind(QStringLiteral("Общий осмотр"), 101, StandardFields(),
                              {{1, QStringLiteral("Иванова Анна")}, {2, QStringLiteral("Петрова Мария")},
                               {7, QStringLiteral("Сидорова Ольга")}});
        // The entry-window factory returns a recorder that appends to opened, so no real entry
        // window is built.
        program = std::make_unique<Program>(data.env, dialogs, [this](ProgramEnvironment&, UserDialogs&, QWidget*) {
            return std::make_unique<RecordingEntryWindow>(opened);
        });
        // Queued before the main window is shown, so the first modal window run, the kind dialog,
        // chooses the only kind.
        dialogs.steps.push_back(ChooseKind(0));
        program->Main().show();
    }

    TMain& Main() { return program->Main(); }
    void Select(int row) { Main().Controls().History_GRD->setCurrentIndex(Main().GridModel().index(row, 0)); }
    QStringList Codes() {
        QTest::qWait(250);  // the search after a change runs from its timer
        QStringList codes;
        RegisterModel& model = Main().GridModel();
        for (int r = 0; r < model.rowCount(); ++r) codes << model.data(model.index(r, 0), Qt::DisplayRole).toString();
        return codes;
    }

    DataRoot data;
    ScriptedDialogs dialogs;
    std::vector<int> opened;
    std::unique_ptr<Program> program;
    QString folder;
};

TEST_F(JournalWindows, TheServiceMenuListsTheKindsJournal) {
    {
        // The change lives in its own block, so it is committed and destroyed before the menus
        // run.
        JournalledChange change(*data.env.MainDB, {QStringLiteral("anna"), QStringLiteral("ws-3")});
        // The field is written as TEMP in upper case, while the catalogue names it temp.
        change.Record(2, JournalAction::Value, QStringLiteral("TEMP"), QStringLiteral("36,6"), QStringLiteral("37,1"));
        change.Commit();
    }
    Select(0);  // protocol 7
    Main().Controls().HDDel_MNU->trigger();
    ASSERT_EQ(Codes(), (QStringList{"2", "1"}));
    QStringList numbers, actions, fields;
    // The step reads the journal and returns without closing it, so Run reports the window as
    // cancelled.
    dialogs.steps.push_back([&](QDialog& dialog) {
        auto& journal = dynamic_cast<TJournal&>(dialog);
        numbers = Column(*journal.Controls().Journal_GRD, 3);
        actions = Column(*journal.Controls().Journal_GRD, 4);
        fields = Column(*journal.Controls().Journal_GRD, 5);
    });
    Main().Controls().ServiceJournal_MNU->trigger();
    // First protocol 2's value change, then protocol 7's deletion as the last row.
    ASSERT_EQ(numbers, (QStringList{"2", "7"}));
    EXPECT_EQ(actions.last(), QStringLiteral("удаление"));
    // The kind's catalogue names the field, whatever the letter case the row wrote it in.
    EXPECT_EQ(fields.first(), QStringLiteral("Температура"));
}

// A deleted protocol whose number went to a new one comes back under the next free number,
// and the user is told; the register lists it at once.
TEST_F(JournalWindows, RestoringUnderAReusedNumberTellsTheUser) {
    Select(0);  // protocol 7, Сидорова
    Main().Controls().HDDel_MNU->trigger();
    ASSERT_EQ(Codes(), (QStringList{"2", "1"}));
    // After the first deletion the register shows 2 and 1, so row 1 is protocol 1.
    Select(1);
    Main().Controls().HDDel_MNU->trigger();
    ASSERT_EQ(Codes(), (QStringList{"2"}));
    // Another workstation gives number 7 to a new protocol; this list has not looked again.
    data.env.MainDB->Execute(QStringLiteral("insert into main (code, fio) values (7, 'Новикова Дарья')"));

    QStringList listed, names;
    // The step reads the list, restores 7, reads what is left, and then closes the window itself.
    dialogs.steps.push_back([&](QDialog& dialog) {
        auto& deleted = dynamic_cast<TDeleted&>(dialog);
        QTableWidget& grid = *deleted.Controls().Deleted_GRD;
        listed = Column(grid, 0);
        names = Column(grid, 1);
        // Number 7 is now taken, so the restore must use the next free number: the highest code is
        // 7, so 8.
        grid.setCurrentCell(listed.indexOf("7"), 0);
        deleted.Controls().Restore_BTN->click();
        listed = Column(grid, 0);  // what is left to restore
        deleted.Controls().Close_BTN->click();
    });
    Main().Controls().HDDeleted_MNU->trigger();
    EXPECT_EQ(listed, QStringList{"1"});
    EXPECT_EQ(names, (QStringList{"Сидорова Ольга", "Иванова Анна"}));
    ASSERT_EQ(dialogs.messages.size(), 1u) << dialogs.MessageTexts().join(" | ").toStdString();
    EXPECT_EQ(dialogs.messages[0].icon, UserDialogs::Icon::Information);
    EXPECT_TRUE(dialogs.messages[0].text.contains("8")) << dialogs.messages[0].text.toStdString();

    // The restored 8 sits above the new 7 and protocol 2, three rows in all.
    EXPECT_EQ(Codes(), (QStringList{"8", "7", "2"}));
    EXPECT_EQ(Main().Controls().Count_LBL->text(), QStringLiteral("Всего в базе данных 3 протокола"));
    TMyQuerySlot slot;
    // The database itself, not only the register, holds the restored name under code 8.
    data.env.MainDB->OpenQuery(QStringLiteral("select fio from main where code=8"), slot, false);
    ASSERT_EQ(slot->Query->RecordCount(), 1);
    EXPECT_EQ(slot->Query->Fields(0).AsString(), QStringLiteral("Сидорова Ольга"));
}

}  // namespace
