/*
 * Dialog that lists deleted protocols in a four-column table and restores the selected one. The
 * constructor only sets up the table; the rows come from Fill, which reads them from the database.
 * Restoring works by protocol number, sets restored_, and refills the list.
 */
#include "TDeleted.h"

#include <QHeaderView>

#include "Guard.h"
#include "UiLook.h"
#include "UserDialogs.h"
#include "ui_TDeleted.h"

TDeleted::TDeleted(TFolderDB& db, JournalAuthor author, UserDialogs& dialogs, QWidget* owner)
    : QDialog(owner), ui(std::make_unique<Ui::TDeleted>()), db_(db), author_(std::move(author)), dialogs_(dialogs) {
    ui->setupUi(this);
    setFont(UiFont(QStringLiteral("Arial"), 12));
    QHeaderView& header = *ui->Deleted_GRD->horizontalHeader();
    header.setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header.setSectionsClickable(false);
    // The fourth column keeps its default width.
    ui->Deleted_GRD->setColumnWidth(0, 60);
    ui->Deleted_GRD->setColumnWidth(1, 220);
    ui->Deleted_GRD->setColumnWidth(2, 130);
    connect(ui->Restore_BTN, &QPushButton::clicked, this, &TDeleted::Restore_BTNClick);
    connect(ui->Deleted_GRD, &QTableWidget::cellDoubleClicked, this, &TDeleted::Restore_BTNClick);
    connect(ui->Close_BTN, &QPushButton::clicked, this, &QDialog::reject);
}

TDeleted::~TDeleted() = default;

void TDeleted::Fill() {
    deleted_ = ListDeletedProtocols(db_);
    QTableWidget& grid = *ui->Deleted_GRD;
    // Clearing to zero rows first drops the old items before the new rows are made.
    grid.setRowCount(0);
    grid.setRowCount(int(deleted_.size()));
    for (int r = 0; r < int(deleted_.size()); ++r) {
        const DeletedProtocol& p = deleted_[size_t(r)];
        const QString cells[] = {QString::number(p.number), p.name, p.deletedAt, p.deletedBy};
        for (int c = 0; c < 4; ++c) grid.setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    if (!deleted_.empty()) grid.setCurrentCell(0, 0);
    ui->Restore_BTN->setEnabled(!deleted_.empty());
    ui->Count_LBL->setText(deleted_.empty() ? QStringLiteral("Удаленных протоколов нет")
                                            : QStringLiteral("Удаленных протоколов: %1").arg(deleted_.size()));
}

void TDeleted::Restore_BTNClick() {
    const int row = ui->Deleted_GRD->currentRow();
    // With no current row, nothing happens.
    if (row < 0 || row >= int(deleted_.size())) return;
    const int number = deleted_[size_t(row)].number;
    RestoreOutcome outcome;
    // On failure the error is shown, and restored_ and the list stay as they were.
    if (!RunGuarded(dialogs_, this, [&] { outcome = RestoreProtocol(db_, author_, number); })) return;
    restored_ = true;
    // A message is shown only when the restored protocol got a new number.
    if (outcome.renumbered) dialogs_.Message(this, outcome.message, UserDialogs::Icon::Information);
    // Guarded on its own, so a failed re-read still leaves restored_ set.
    RunGuarded(dialogs_, this, [this] { Fill(); });
}
