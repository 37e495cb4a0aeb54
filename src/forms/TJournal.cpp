/*
 * A dialog that shows journal rows in an eight-column grid, in one of two modes. ShowKind and
 * ShowProtocol each move the rows and field labels into rows_ and labels_ and then fill the grid.
 * ShowKind resets the filter controls and calls Filter_Change once. Filter_Change builds a
 * JournalFilter from the number field and, when the period box is ticked, from the two dates, then
 * passes rows_ through FilterJournal. ShowProtocol hides the filter panel and the number column
 * and shows every row. Fill rebuilds the grid and the count label, and it compares what it was
 * given with rows_.
 */
#include "TJournal.h"

#include <QHeaderView>
#include <QRegularExpressionValidator>

#include "UiLook.h"
#include "catalog/JournalView.h"
#include "ui_TJournal.h"

namespace {

// The values are grid column indexes, and Fill relies on them: the cells array there is in the
// same order, and kNumber and kField reach specific columns.
enum Column { kTime, kUser, kHost, kNumber, kAction, kField, kOld, kNew };

}  // namespace

TJournal::TJournal(QWidget* owner) : QDialog(owner), ui(std::make_unique<Ui::TJournal>()) {
    ui->setupUi(this);
    setFont(UiFont(QStringLiteral("Arial"), 12));
    // Only digits can be typed. An empty field, or a digit string too long for int, makes toInt in
    // Filter_Change fail, and then no number filter applies.
    ui->Number_TXT->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui->Number_TXT));
    QHeaderView& header = *ui->Journal_GRD->horizontalHeader();
    header.setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header.setSectionsClickable(false);
    // Only seven widths are set here. kNew is left out and keeps whatever width the header gives
    // it.
    for (const auto& [column, width] : {std::pair{kTime, 124}, {kUser, 96}, {kHost, 70}, {kNumber, 40},
                                        {kAction, 100}, {kField, 170}, {kOld, 130}})
        ui->Journal_GRD->setColumnWidth(column, width);
    connect(ui->Number_TXT, &QLineEdit::textChanged, this, &TJournal::Filter_Change);
    // The date editors are usable only while the period is on. Toggling it refilters, because the
    // dates start or stop counting.
    connect(ui->Period_CHK, &QCheckBox::toggled, this, [this](bool on) {
        ui->From_DTE->setEnabled(on);
        ui->To_DTE->setEnabled(on);
        Filter_Change();
    });
    connect(ui->From_DTE, &QDateEdit::dateChanged, this, &TJournal::Filter_Change);
    connect(ui->To_DTE, &QDateEdit::dateChanged, this, &TJournal::Filter_Change);
    connect(ui->Close_BTN, &QPushButton::clicked, this, &QDialog::reject);
}

TJournal::~TJournal() = default;

void TJournal::ShowKind(std::vector<JournalRow> rows, JournalFieldLabels labels) {
    rows_ = std::move(rows);
    labels_ = std::move(labels);
    setWindowTitle(QStringLiteral("Журнал изменений"));
    ui->Filter_PNL->show();
    ui->Journal_GRD->setColumnHidden(kNumber, false);
    // The period starts where the journal does and ends today.
    const QDate today = QDate::currentDate();
    const QDate first = rows_.empty() ? today : QDate::fromString(rows_.front().time.left(10), Qt::ISODate);
    // The blockers keep each reset below from calling Filter_Change through its signal. The one
    // direct call at the end fills the grid once, with the reset state.
    const QSignalBlocker numberBlock(ui->Number_TXT), fromBlock(ui->From_DTE), toBlock(ui->To_DTE),
        periodBlock(ui->Period_CHK);
    ui->Number_TXT->clear();
    ui->Period_CHK->setChecked(false);
    ui->From_DTE->setEnabled(false);
    ui->To_DTE->setEnabled(false);
    // If the oldest row's first ten characters do not parse as an ISO date, first is invalid and
    // the period starts today.
    ui->From_DTE->setDate(first.isValid() ? first : today);
    ui->To_DTE->setDate(today);
    Filter_Change();
}

void TJournal::ShowProtocol(int number, std::vector<JournalRow> rows, JournalFieldLabels labels) {
    rows_ = std::move(rows);
    labels_ = std::move(labels);
    setWindowTitle(QStringLiteral("История изменений протокола №%1").arg(number));
    ui->Filter_PNL->hide();
    // Every row belongs to the one protocol named in the title, so the number column would repeat
    // it.
    ui->Journal_GRD->setColumnHidden(kNumber, true);
    // Fill gets rows_ itself, so the count label takes its plain form with no "из".
    Fill(rows_);
}

void TJournal::Filter_Change() {
    JournalFilter filter;
    bool isNumber = false;
    const int number = ui->Number_TXT->text().toInt(&isNumber);
    if (isNumber) filter.number = number;
    // When the period is off, from and to keep JournalFilter's defaults.
    if (ui->Period_CHK->isChecked()) {
        filter.from = ui->From_DTE->date();
        filter.to = ui->To_DTE->date();
    }
    Fill(FilterJournal(rows_, filter));
}

void TJournal::Fill(const std::vector<JournalRow>& rows) {
    QTableWidget& grid = *ui->Journal_GRD;
    // Setting the count to zero first drops every old item before the grid is sized for the new
    // rows.
    grid.setRowCount(0);
    grid.setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const JournalRow& row = rows[size_t(r)];
        const QString cells[] = {row.time,   row.user,  row.host,     QString::number(row.number),
                                 JournalActionText(row.action), JournalFieldText(labels_, row.field),
                                 row.oldValue, row.newValue};
        // 8 is the number of Column values, one cell for each.
        for (int c = 0; c < 8; ++c) {
            auto* cell = new QTableWidgetItem(cells[c]);
            cell->setToolTip(cells[c]);  // a long value is read in full here
            grid.setItem(r, c, cell);
        }
        // The column's own name, for the one who reads the tables themselves.
        if (!row.field.isEmpty()) grid.item(r, kField)->setToolTip(cells[kField] + QStringLiteral(" (") + row.field + u')');
    }
    // The latest change is in view.
    if (!rows.empty()) grid.scrollToBottom();
    // The total form appears only when the filter removed rows. For example, 12 rows passing out
    // of 40 reads "Записей: 12 из 40", and 40 out of 40 reads "Записей: 40".
    ui->Count_LBL->setText(rows.size() == rows_.size()
                               ? QStringLiteral("Записей: %1").arg(rows.size())
                               : QStringLiteral("Записей: %1 из %2").arg(rows.size()).arg(rows_.size()));
}
