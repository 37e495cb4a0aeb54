// The register window's commands: new, open, delete, restore and print a protocol, the data archive,
// the change journal, help and the about box.
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include "catalog/DataArchive.h"
#include "catalog/Export.h"
#include "EntryWindow.h"
#include "ProgramEnvironment.h"
#include "ProgramWindows.h"
#include "catalog/DeleteProtocol.h"
#include "binding/PrintedProtocol.h"
#include "PrintPreview.h"
#include "catalog/RegisterSearch.h"
#include "TAbout.h"
#include "TDeleted.h"
#include "TJournal.h"
#include "THelp.h"
#include "TMain.h"
#include "TNewHD.h"
#include "UserDialogs.h"
#include "ui_TMain.h"

// Runs the register window's commands. Each command starts only when HasSession holds and, for
// commands on a single protocol, only when the list query has a row. Database and file steps run
// inside Guarded, and a false result from it ends the command before any later step. Commands that
// add, delete or restore a protocol finish by calling DHNum_TXTChange and then UpdateCount, so the
// total is read again after each change. The archive and the export report to a window-modal
// QProgressDialog that runs from 0 to 1000.
int TMain::OpenEntryWindow(int number) {
    return windows_.entry ? windows_.entry->OpenProtocol(number) : 0;
}

void TMain::UpdateCount() {
    // The label names every protocol of the kind, whatever the list shows at the moment.
    Guarded([this] {
        lastCount_ = CountProtocols(*env_.MainDB);
        ui->Count_LBL->setText(QStringLiteral("Всего в базе данных ") + CountText(lastCount_));
    });
}

void TMain::New_BTNClick() {
    if (!HasSession() || windows_.newProtocol == nullptr) return;
    if (dialogs_.Run(*windows_.newProtocol) != QDialog::Accepted) return;
    // TNewHD leaves the created protocol's number in Number, so the new protocol opens straight in
    // the entry window; without an entry window, OpenEntryWindow returns 0 and opens nothing.
    OpenEntryWindow(windows_.newProtocol->Number);
    DHNum_TXTChange();
    UpdateCount();
}

void TMain::Open_BTNClick() {
    TDbQuery* query = ListQuery();
    if (!HasSession() || query->RecordCount() == 0) return;
    int number = 0;
    // The number comes from the code field of the current row; if reading it fails, the command
    // ends before any window opens.
    if (!Guarded([&] { number = query->FieldByName(QStringLiteral("code")).AsInteger(); })) return;
    OpenEntryWindow(number);
    // RecNo is saved before the refresh and set back afterwards, so the list returns to the row
    // position it had, for example row 7 stays row 7, and does not keep a moved cursor.
    Guarded([query] {
        const int row = query->RecNo();
        query->Refresh();
        query->SetRecNo(row);
    });
    SetTitles();
}

void TMain::HDDel_MNUClick() {
    TDbQuery* query = ListQuery();
    if (!HasSession() || query->RecordCount() == 0) return;
    QString name;
    int number = 0;
    // The name and the number are read together because the question needs both; if either read
    // fails, nothing is asked or deleted.
    if (!Guarded([&] {
            name = query->FieldByName(QStringLiteral("fio")).AsString();
            number = query->FieldByName(QStringLiteral("code")).AsInteger();
        }))
        return;
    // Enter on the question keeps the protocol: deleting takes a deliberate "Да".
    if (!dialogs_.Ask(this, QStringLiteral("Вы действительно хотите удалить протокол №%1\nпациента %2").arg(number).arg(name),
                      UserDialogs::Answer::No))
        return;
    if (!Guarded([&] { DeleteProtocol(*env_.MainDB, number, env_.Author); }))
        return;
    DHNum_TXTChange();
    UpdateCount();
}

void TMain::HDDeleted_MNUClick() {
    if (!HasSession()) return;
    // The deleted-protocols window lives only for this one showing; Fill loads it first, and if
    // Fill fails the window is never shown.
    TDeleted deleted(*env_.MainDB, env_.Author, dialogs_, this);
    if (!Guarded([&] { deleted.Fill(); })) return;
    dialogs_.Run(deleted);
    // Only a restore changes what the register holds, so closing the window without one skips the
    // list refresh and the count.
    if (!deleted.Restored()) return;
    DHNum_TXTChange();
    UpdateCount();
}

void TMain::HDPrint_MNUClick() {
    TDbQuery* query = ListQuery();
    if (!HasSession() || query->RecordCount() == 0) return;
    std::optional<PrintedDocument> document;
    if (!Guarded([&] {
            const int number = query->FieldByName(QStringLiteral("code")).AsInteger();
            // The printout is built from the kind folder for the row's code and dated today; an
            // empty optional means no protocol was found.
            document = LoadPrintedProtocol(env_.KindFolder(), env_.CurrentKind.name, number, QDate::currentDate());
        }))
        return;
    // The row went away since the list was read: the next search shows that.
    if (!document) return;
    ShowPrintPreview(this, *document, dialogs_);
}

void TMain::ServiceArchive_MNUClick() {
    if (!HasSession()) return;
    UserDialogs::FileRequest request;
    request.title = QStringLiteral("Запись протокола");
    request.filter = QStringLiteral("Файлы архивов данных (*.zip);;Все файлы (*)");
    request.defaultSuffix = QStringLiteral("zip");
    request.initialPath = QDir::home().filePath(ArchiveFileName(env_.CurrentKind.name));
    const QString target = dialogs_.SaveFileName(this, request);
    if (target.isEmpty()) return;

    // Shown only when the archive takes long enough for the user to wonder.
    constexpr int kSteps = 1000;
    // An empty cancel text gives the dialog no Cancel button, so the archive write cannot be
    // stopped from here.
    QProgressDialog progress(QStringLiteral("Запись архива данных..."), QString(), 0, kSteps, this);
    progress.setWindowTitle(kMessageCaption);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setValue(0);
    ArchiveOutcome outcome;
    Guarded([&] {
        outcome = WriteDataArchive(env_.KindFolder(), env_.CurrentKind, target, [&](const ArchiveProgress& p) {
            // The value is scaled to at most kSteps - 1, so the bar stays short of its end until
            // the write returns; for example, 5000000 of 10000000 bytes gives 5000000 * 999 /
            // 10000000 = 499. A total of zero skips the update and avoids dividing by zero.
            if (p.bytesTotal > 0) progress.setValue(static_cast<int>(p.bytesDone * (kSteps - 1) / p.bytesTotal));
        });
    });
    // Setting the maximum closes the dialog, because QProgressDialog hides itself at its maximum
    // by default.
    progress.setValue(kSteps);
    // A failure that comes back with empty error text shows no message.
    if (!outcome.ok && !outcome.error.isEmpty()) dialogs_.Message(this, outcome.error, UserDialogs::Icon::Error);
}

void TMain::ServiceExport_MNUClick() {
    if (!HasSession()) return;
    UserDialogs::FileRequest request;
    request.title = QStringLiteral("Экспорт данных");
    request.filter = QStringLiteral("Таблица CSV с описанием для SPSS и R (*.csv);;Книга Excel (*.xlsx)");
    request.defaultSuffix = QStringLiteral("csv");
    request.initialPath = QDir::home().filePath(ExportFileName(env_.CurrentKind.name, QStringLiteral("csv")));
    const QString target = dialogs_.SaveFileName(this, request);
    if (target.isEmpty()) return;

    // The protocols the register shows; a search that shows none exports none.
    ExportOptions options;
    // When SearchCondition gives no condition, the text "0" is used as the where condition.
    options.where = SearchCondition({ui->DHNum_TXT->text(), ui->Fam_TXT->text(), ui->Part_CHK->isChecked()})
                        .value_or(QStringLiteral("0"));
    constexpr int kSteps = 1000;
    QProgressDialog progress(QStringLiteral("Экспорт данных..."), QStringLiteral("Отмена"), 0, kSteps, this);
    progress.setWindowTitle(kMessageCaption);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setValue(0);
    // Returning false from the callback tells the export to stop once the user presses Отмена.
    const ExportOutcome outcome = ExportProtocols(env_.KindFolder(), target, options, [&](qint64 done, qint64 total) {
        if (total > 0) progress.setValue(static_cast<int>(done * (kSteps - 1) / total));
        return !progress.wasCanceled();
    });
    progress.setValue(kSteps);
    // An outcome that is neither Failed nor ok() ends quietly, with no message.
    if (outcome.kind == ExportOutcome::Kind::Failed)
        dialogs_.Message(this, outcome.message, UserDialogs::Icon::Error);
    else if (outcome.ok())
        dialogs_.Message(this, ExportSummary(outcome), UserDialogs::Icon::Information);
}

void TMain::ServiceJournal_MNUClick() {
    if (!HasSession()) return;
    std::vector<JournalRow> rows;
    // The journal is read before the window is built, so a failed read shows no window at all.
    if (!Guarded([&] { rows = ReadJournal(*env_.MainDB); })) return;
    TJournal journal(this);
    journal.ShowKind(std::move(rows), ReadJournalFieldLabels(env_.KindFolder()));
    dialogs_.Run(journal);
}

void TMain::HelpContent_MNUClick() {
    const QString topic = ProgramFile(env_, QStringLiteral("help/main_topic.htm"));
    if (!QFileInfo::exists(topic)) {
        dialogs_.Message(this, QStringLiteral("Не найден файл справки «%1»").arg(QDir::toNativeSeparators(topic)),
                         UserDialogs::Icon::Error);
        return;
    }
    // The help window is created once, with this window as its parent, and then reused; later
    // calls reopen it on the topic and bring it to the front.
    if (!help_) help_ = new THelp(this);
    help_->OpenTopic(topic);
    help_->show();
    help_->raise();
    help_->activateWindow();
}

void TMain::About_MNUClick() {
    if (windows_.about) dialogs_.Run(*windows_.about);
}
