// The new-protocol dialog and what it writes: the proposed number, the name as stored, the empty
// number fields, and no second row after a failed attempt.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "../QtPrinters.h"
#include "FormsFixture.h"
#include "store/MainTable.h"
#include "catalog/NewProtocol.h"
#include "store/TFolderDB.h"
#include "forms/TNewHD.h"
#include "ui_TNewHD.h"

namespace {

class NewProtocolDialog : public ::testing::Test {
protected:
    // withMainTable is true so that main exists even with no protocols. MainDB points at the kind
    // folder before the dialog is built, since the dialog's proposed number comes from that table.
    void Open(const QList<FieldSpec>& fields, const QList<QPair<int, QString>>& protocols) {
        folder = data.AddKind(QStringLiteral("Осмотр"), 1, fields, protocols, true);
        data.env.MainDB = std::make_unique<TFolderDB>(folder);
        dialog = std::make_unique<TNewHD>(data.env, dialogs, nullptr);
        dialog->show();
    }

    // Every value of the chosen columns, with rows ordered by code, for exact comparisons.
    QList<QList<QVariant>> Rows(const QString& columns) {
        TMyQuerySlot slot;
        data.env.MainDB->OpenQuery("select " + columns + " from main order by code", slot, false);
        QList<QList<QVariant>> rows;
        for (int r = 0; r < slot->Query->RecordCount(); ++r) {
            QList<QVariant> row;
            for (int c = 0; c < slot->Query->FieldCount(); ++c) row << slot->Query->ValueAt(r, c);
            rows << row;
        }
        return rows;
    }

    DataRoot data;
    ScriptedDialogs dialogs;
    std::unique_ptr<TNewHD> dialog;
    QString folder;
};

TEST_F(NewProtocolDialog, ProposesTheHighestNumberPlusOne) {
    // The proposal is the highest code plus one, not the row count: an empty table gives 1, and
    // codes 1, 2 and 7 give 8.
    const std::pair<QList<QPair<int, QString>>, int> cases[] = {
        {{}, 1},
        {{{1, "А"}, {2, "Б"}, {7, "В"}}, 8},
    };
    for (const auto& [protocols, expected] : cases) {
        DataRoot fresh;
        const QString kind = fresh.AddKind("Осмотр", 1, StandardFields(), protocols, true);
        TFolderDB db(kind);
        EXPECT_EQ(NextProtocolNumber(db), expected);
    }
    Open(StandardFields(), {{1, "А"}, {2, "Б"}, {7, "В"}});
    EXPECT_EQ(dialog->Number, 8);
    EXPECT_EQ(dialog->Controls().HDNum_TXT->text(), QStringLiteral("8"));
    // The proposed number is shown in bold.
    EXPECT_TRUE(dialog->Controls().HDNum_TXT->font().bold());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Новый протокол"));
}

TEST_F(NewProtocolDialog, AnEmptyNameIsRefusedAndNothingIsWritten) {
    Open(StandardFields(), {});
    // With the name empty, Ok refuses with an error, keeps the dialog open and writes no row.
    dialog->Controls().Ok_BTN->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Необходимо ввести Ф.И.О. пациентки"));
    EXPECT_EQ(dialogs.messages[0].icon, UserDialogs::Icon::Error);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(Rows("code").isEmpty());
}

TEST_F(NewProtocolDialog, TheNameIsStoredTrimmedWithItsApostrophesAndAtMost100Characters) {
    Open(StandardFields(), {});
    QLineEdit& name = *dialog->Controls().Fio_TXT;
    // The leading and trailing spaces and the tab are dropped, while the apostrophe and the inner
    // double space are kept.
    name.setText(QStringLiteral("  Д'Арк  Жанна\t "));
    dialog->Controls().Ok_BTN->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(dialogs.messages.empty());

    // Showing the dialog again proposes the next number, 2 after the first row, and clears the
    // name.
    dialog->show();  // shown again: a fresh number and an empty field
    EXPECT_EQ(dialog->Number, 2);
    EXPECT_TRUE(name.text().isEmpty());
    name.setText(QString(150, QChar(u'Ж')));  // a paste longer than the column
    // The field holds at most 100 characters, so the paste is cut to that length.
    EXPECT_EQ(name.text().size(), 100);
    dialog->Controls().Ok_BTN->click();
    const auto rows = Rows("code, fio, temp, pulse, edema");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("Д'Арк  Жанна"));
    // The double and numeric fields start as EmptyNumber, while the bool field edema starts at 0.
    EXPECT_EQ(rows[0][2].toLongLong(), EmptyNumber);
    EXPECT_EQ(rows[0][3].toLongLong(), EmptyNumber);
    EXPECT_EQ(rows[0][4].toLongLong(), 0);
    EXPECT_EQ(rows[1][1].toString(), QString(100, QChar(u'Ж')));
}

TEST_F(NewProtocolDialog, ACatalogueWithoutNumberFieldsGivesTheRowAlone) {
    // "Double" differs in case from the lower-case "double" of StandardFields, and the test
    // expects no number field here, so the row has only code and fio.
    Open({{"note", "string", "Примечание", 0, 0, {}}, {"kind", "Double", "не число: регистр", 0, 0, {}}}, {});
    dialog->Controls().Fio_TXT->setText("Иванова");
    dialog->Controls().Ok_BTN->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Rows("code, fio"), (QList<QList<QVariant>>{{1, "Иванова"}}));
}

TEST_F(NewProtocolDialog, AFailedWriteLeavesNoRowAndTryingAgainMakesOne) {
    Open(StandardFields(), {{4, "Г"}});
    dialog->Controls().Fio_TXT->setText(QStringLiteral("Ли 李"));  // a character cp1251 cannot hold
    // The write fails on that character, so there is one message, the dialog stays Rejected, and
    // main keeps its one row.
    dialog->Controls().Ok_BTN->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(Rows("code").size(), 1);

    dialog->Controls().Fio_TXT->setText(QStringLiteral("Ли"));
    dialog->Controls().Ok_BTN->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The retry takes 5, which is the highest code, 4, plus one.
    EXPECT_EQ(Rows("code, fio"), (QList<QList<QVariant>>{{4, "Г"}, {5, "Ли"}}));
}

TEST_F(NewProtocolDialog, ANumberTakenMeanwhileIsNotUsedTwice) {
    Open(StandardFields(), {{1, "А"}});
    ASSERT_EQ(dialog->Number, 2);
    // Another writer takes 2 after the dialog has proposed it.
    data.env.MainDB->Execute("insert into main (code, fio) values (2, 'Другая')");
    dialog->Controls().Fio_TXT->setText(QStringLiteral("Новая"));
    dialog->Controls().Ok_BTN->click();
    // On Ok the number is taken from the table again, so the new row gets 3.
    EXPECT_EQ(dialog->Number, 3);
    EXPECT_EQ(Rows("code, fio"), (QList<QList<QVariant>>{{1, "А"}, {2, "Другая"}, {3, "Новая"}}));
}

}  // namespace
