// The kind dialog: the catalogue's kinds in append order, the choice, and the installation of a
// package with its messages.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QToolButton>

#include "../QtPrinters.h"
#include "FormsFixture.h"
#include "forms/TDBSelect.h"
#include "ui_TDBSelect.h"

namespace {

// The sample package that the package tests install, found under the source tree.
const QString kSamplePackage = QStringLiteral(VELMORA_SOURCE_DIR "/packages/general-exam.prt");

TEST(KindDialog, AFreshDataRootGetsAnEmptyCatalogueAndConfirmingAsksForAChoice) {
    QTemporaryDir dir;
    ProgramEnvironment env;
    // A data root whose folder does not exist yet, prepared without DataRoot.
    env.DataRoot = dir.path() + "/fresh/";
    ScriptedDialogs dialogs;
    TDBSelect select(env, dialogs);
    // Constructing the dialog alone creates the empty catalogue in the new root.
    EXPECT_TRUE(QFile::exists(env.DataRoot + "db/protocols.dbf"));
    EXPECT_EQ(select.Controls().DB_CBX->count(), 0);
    select.show();
    // Confirming with no kind chosen warns, keeps the dialog open and Rejected, and sets no kind.
    select.Controls().Ok_BTN->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Необходимо выбрать протокол исследований"));
    EXPECT_EQ(dialogs.messages[0].icon, UserDialogs::Icon::Warning);
    EXPECT_TRUE(select.isVisible());
    EXPECT_EQ(select.result(), QDialog::Rejected);
    EXPECT_TRUE(env.KindSubfolder.isEmpty());
}

TEST(KindDialog, KindsInCatalogueOrderAndTheChoiceSetsTheCurrentKind) {
    DataRoot data;
    // The two kinds get folders 000000A1 and 000000A2 from DataRoot's counter, in that order.
    data.AddKind(QStringLiteral("Эхокардиография"), 7, StandardFields());
    // A negative signature is kept as given, as the check below shows.
    data.AddKind(QStringLiteral("Анализ крови"), -3, StandardFields());
    ScriptedDialogs dialogs;
    TDBSelect select(data.env, dialogs);
    QComboBox& list = *select.Controls().DB_CBX;
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.itemText(0), QStringLiteral("Эхокардиография"));  // not sorted
    EXPECT_EQ(list.itemText(1), QStringLiteral("Анализ крови"));
    // No kind is preselected when the dialog opens.
    EXPECT_EQ(list.currentIndex(), -1);
    EXPECT_FALSE(list.isEditable());

    select.show();
    list.setCurrentIndex(1);
    select.Controls().Ok_BTN->click();
    EXPECT_EQ(select.result(), QDialog::Accepted);
    // Index 1 is the second kind added, so its folder 000000A2 becomes the current subfolder.
    EXPECT_EQ(data.env.KindSubfolder, QStringLiteral("db/000000A2"));
    EXPECT_EQ(data.env.CurrentKind.name, QStringLiteral("Анализ крови"));
    EXPECT_EQ(data.env.CurrentKind.signature, -3);
    EXPECT_EQ(data.env.KindFolder(), data.root + "db/000000A2");
}

TEST(KindDialog, ExitAndTheCloseBoxCancel) {
    DataRoot data;
    data.AddKind(QStringLiteral("Осмотр"), 1, StandardFields());
    ScriptedDialogs dialogs;
    TDBSelect select(data.env, dialogs);
    select.show();
    // Even with a kind selected, Cancel leaves the current kind empty, and the close box does the
    // same.
    select.Controls().DB_CBX->setCurrentIndex(0);
    select.Controls().Cancel_BTN->click();
    EXPECT_EQ(select.result(), QDialog::Rejected);
    select.show();
    select.close();
    EXPECT_EQ(select.result(), QDialog::Rejected);
    EXPECT_TRUE(data.env.KindSubfolder.isEmpty());
}

TEST(KindDialog, InstallingAPackageReloadsTheListWithNothingSelected) {
    DataRoot data;
    data.AddKind(QStringLiteral("Осмотр"), 1, StandardFields());
    ScriptedDialogs dialogs;
    TDBSelect select(data.env, dialogs);
    // A selection made before installing, to show that the reload clears it.
    select.Controls().DB_CBX->setCurrentIndex(0);

    // The file dialog's next answer is the package path.
    dialogs.openNames = {kSamplePackage};
    select.Controls().Add_BTN->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Новый протокол успешно добавлен в систему"));
    EXPECT_EQ(dialogs.messages[0].icon, UserDialogs::Icon::None);
    ASSERT_EQ(select.Controls().DB_CBX->count(), 2);
    // The installed kind is appended after the existing one.
    EXPECT_EQ(select.Controls().DB_CBX->itemText(1), QStringLiteral("Общий осмотр"));
    EXPECT_EQ(select.Controls().DB_CBX->currentIndex(), -1);

    // Installing the same package again is refused with an error and leaves the list as it was.
    dialogs.openNames = {kSamplePackage};
    select.Controls().Add_BTN->click();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text, QStringLiteral("Данный протокол уже установлен в системе"));
    EXPECT_EQ(dialogs.messages[1].icon, UserDialogs::Icon::Error);
    EXPECT_EQ(select.Controls().DB_CBX->count(), 2);
}

TEST(KindDialog, ADamagedCatalogueIsToldAndTheDialogStillOpens) {
    DataRoot data;
    data.AddKind(QStringLiteral("Осмотр"), 1, StandardFields());
    QFile catalogue(data.root + "db/protocols.dbf");
    // Overwrites the catalogue with bytes that do not form a table.
    ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly | QIODevice::Truncate));
    catalogue.write(QByteArray(40, '\xff') + "это не таблица" + QByteArray(300, '\x01'));
    catalogue.close();
    ScriptedDialogs dialogs;
    std::unique_ptr<TDBSelect> select;
    // Reading the damaged catalogue must not throw out of the constructor. The failure is reported
    // as one error naming the file.
    EXPECT_NO_THROW(select = std::make_unique<TDBSelect>(data.env, dialogs));
    ASSERT_NE(select, nullptr);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains("protocols"))
        << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(dialogs.messages[0].icon, UserDialogs::Icon::Error);
    // The list stays empty, and Cancel still closes the dialog.
    EXPECT_EQ(select->Controls().DB_CBX->count(), 0);
    select->show();
    select->Controls().Cancel_BTN->click();
    EXPECT_EQ(select->result(), QDialog::Rejected);
}

TEST(KindDialog, RefusedPackagesSayWhyAndAddNothing) {
    DataRoot data;
    ScriptedDialogs dialogs;
    TDBSelect select(data.env, dialogs);
    QTemporaryDir dir;
    QFile broken(dir.filePath("broken.prt"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // A file that starts like an archive but is not a valid package.
    broken.write("PK\x03\x04 not really a zip");
    broken.close();
    // A missing file and a broken one, each paired with the start of the message it must produce.
    const std::pair<QString, QString> cases[] = {
        {dir.filePath("missing.prt"), QStringLiteral("Невозможно открыть файл протокола")},
        {broken.fileName(), QStringLiteral("Указанный файл не является файлом протокола или поврежден")},
    };
    for (const auto& [path, message] : cases) {
        dialogs.messages.clear();
        dialogs.openNames = {path};
        select.Controls().Add_BTN->click();
        ASSERT_EQ(dialogs.messages.size(), 1u) << path.toStdString();
        // startsWith is used because the message may continue with details after the fixed text.
        EXPECT_TRUE(dialogs.messages[0].text.startsWith(message)) << dialogs.messages[0].text.toStdString();
        EXPECT_EQ(dialogs.messages[0].icon, UserDialogs::Icon::Error);
        // A refused package adds no kind.
        EXPECT_EQ(select.Controls().DB_CBX->count(), 0);
    }
    dialogs.messages.clear();
    // An empty name is what a cancelled file dialog returns, so nothing is installed and nothing
    // is said.
    dialogs.openNames = {QString()};  // the file dialog cancelled
    select.Controls().Add_BTN->click();
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
