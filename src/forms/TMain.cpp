// The register window: construction, the start sequence, the search as the user types and the
// two search fields' character filters. The commands are in TMainCommands.cpp.
#include "TMain.h"

#include "catalog/MainTableRepair.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QTimer>

#include "Guard.h"
#include "catalog/InputFilters.h"
#include "store/MainTable.h"
#include "ProgramEnvironment.h"
#include "ProgramWindows.h"
#include "RegisterModel.h"
#include "catalog/RegisterSearch.h"
#include "TDBSelect.h"
#include "THelp.h"
#include "UiLook.h"
#include "UserDialogs.h"
#include "proc/Text.h"
#include "ui_TMain.h"

namespace {

// The wait between the first change in a search field and the search. Later changes within it do
// not restart the timer.
constexpr int kSearchDelayMs = 100;
// Applied to column 0 after every model reset that leaves more than one column.
constexpr int kNumberColumnWidth = 72;

}  // namespace

TMain::TMain(ProgramEnvironment& env, ProgramWindows& windows, UserDialogs& dialogs)
    : ui(std::make_unique<Ui::TMain>()), env_(env), windows_(windows), dialogs_(dialogs) {
    ui->setupUi(this);
    // A title bar with a system menu, minimize and close, and no maximize hint.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The window takes its layout's size and cannot be resized by the user.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setAutoFillBackground(true);

    // Pixel sizes: the .ui format knows only points, which vary with the screen's resolution.
    setFont(UiFont(QStringLiteral("Arial"), 12));
    ui->Count_LBL->setFont(UiFont(QStringLiteral("Arial"), 11, false, true));
    SetTextColour(*ui->Count_LBL, kCountColour);
    ui->New_BTN->setFont(UiFont(QStringLiteral("Arial"), 12, true));
    ui->History_GRD->setFont(UiFont(QStringLiteral("Tahoma"), 12));
    ui->Fam_TXT->setMaxLength(100);

    ui->ShowAll_BTN->setIcon(Glyph(env_, QStringLiteral("glyph_showall.png")));
    ui->Open_BTN->setIcon(Glyph(env_, QStringLiteral("glyph_open.png")));
    ui->New_BTN->setIcon(Glyph(env_, QStringLiteral("glyph_new.png")));
    ui->HDNew_MNU->setIcon(ui->New_BTN->icon());
    ui->HDOpen_MNU->setIcon(ui->Open_BTN->icon());
    ui->HDDel_MNU->setIcon(Glyph(env_, QStringLiteral("glyph_delete.png")));
    ui->ServiceArchive_MNU->setIcon(Glyph(env_, QStringLiteral("glyph_archive.png")));
    ui->HelpContent_MNU->setIcon(Glyph(env_, QStringLiteral("glyph_help.png")));

    // A single-shot timer, started by DHNum_TXTChange and handled by Filter_TMRTimer.
    Filter_TMR = new QTimer(this);
    Filter_TMR->setObjectName(QStringLiteral("Filter_TMR"));
    Filter_TMR->setSingleShot(true);
    Filter_TMR->setInterval(kSearchDelayMs);
    connect(Filter_TMR, &QTimer::timeout, this, &TMain::Filter_TMRTimer);

    model_ = new RegisterModel(this);
    RegisterGrid* grid = ui->History_GRD;
    grid->setModel(model_);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setSectionsClickable(false);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(model_, &QAbstractItemModel::modelReset, this, [grid] {
        if (grid->model()->columnCount() > 1) grid->setColumnWidth(0, kNumberColumnWidth);
    });
    // The grid's current row drives the model's cursor.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) model_->MoveCursor(current.row());
            });
    connect(model_, &RegisterModel::CursorMoved, this, [grid, this](int row) {
        // The row comparison stops a loop. Without it, setCurrentIndex would fire
        // currentRowChanged, which calls MoveCursor, which emits CursorMoved again.
        if (grid->currentIndex().row() != row) grid->setCurrentIndex(model_->index(row, 0));
    });
    connect(grid, &QAbstractItemView::doubleClicked, this, &TMain::Open_BTNClick);
    // Grid key presses go to GridKey through eventFilter.
    grid->installEventFilter(this);
    // Insert as well as Ctrl+N: the key of the keyboard's editing block that adds.
    ui->HDNew_MNU->setShortcuts({ui->HDNew_MNU->shortcut(), QKeySequence(Qt::Key_Insert)});

    // All three search inputs share one handler, so any of them schedules the same delayed search.
    connect(ui->DHNum_TXT, &QLineEdit::textChanged, this, &TMain::DHNum_TXTChange);
    connect(ui->Fam_TXT, &QLineEdit::textChanged, this, &TMain::DHNum_TXTChange);
    connect(ui->Part_CHK, &QCheckBox::clicked, this, &TMain::DHNum_TXTChange);
    // The filter refuses characters and sends Down into the grid.
    ui->DHNum_TXT->installEventFilter(this);
    ui->Fam_TXT->installEventFilter(this);

    connect(ui->ShowAll_BTN, &QPushButton::clicked, this, &TMain::ShowAll_BTNClick);
    connect(ui->Open_BTN, &QPushButton::clicked, this, &TMain::Open_BTNClick);
    connect(ui->New_BTN, &QPushButton::clicked, this, &TMain::New_BTNClick);
    connect(ui->HDNew_MNU, &QAction::triggered, this, &TMain::New_BTNClick);
    connect(ui->HDOpen_MNU, &QAction::triggered, this, &TMain::Open_BTNClick);
    connect(ui->HDDel_MNU, &QAction::triggered, this, &TMain::HDDel_MNUClick);
    connect(ui->HDDeleted_MNU, &QAction::triggered, this, &TMain::HDDeleted_MNUClick);
    connect(ui->HDPrint_MNU, &QAction::triggered, this, &TMain::HDPrint_MNUClick);
    connect(ui->ServiceArchive_MNU, &QAction::triggered, this, &TMain::ServiceArchive_MNUClick);
    connect(ui->ServiceExport_MNU, &QAction::triggered, this, &TMain::ServiceExport_MNUClick);
    connect(ui->ServiceJournal_MNU, &QAction::triggered, this, &TMain::ServiceJournal_MNUClick);
    connect(ui->HelpContent_MNU, &QAction::triggered, this, &TMain::HelpContent_MNUClick);
    connect(ui->About_MNU, &QAction::triggered, this, &TMain::About_MNUClick);

    // Commands stay disabled until OpenKind succeeds and enables them.
    EnableCommands(false);
    FormCreate();
}

TMain::~TMain() {
    // The result set first, then the session (the grid stops listening before either goes).
    model_->Unbind();
    // The result set was opened through MainDB, so it is released before MainDB.
    listQuery_.reset();
    env_.MainDB.reset();
}

void TMain::FormCreate() {
    const QPixmap picture(ProgramFile(env_, QStringLiteral("data/main_gbg.jpg")));
    ui->History_GRD->SetBackgroundPicture(picture);
}

// Only the first request to show runs the start sequence. started_ is set first, so a later show
// does not rerun it. The window is sized and centred on the primary screen, and if FormShow fails
// it never becomes visible and TerminateRequested asks for the program to end.
void TMain::setVisible(bool visible) {
    if (visible && !started_) {
        started_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            adjustSize();
            move(screen->availableGeometry().center() - rect().center());
        }
        if (!FormShow()) {
            emit TerminateRequested();
            return;
        }
    }
    QMainWindow::setVisible(visible);
}

bool TMain::FormShow() {
    // Without a kind dialog there is nothing to choose, which is treated as a cancel.
    if (windows_.kindSelect == nullptr) return false;
    if (dialogs_.Run(*windows_.kindSelect) != QDialog::Accepted) return false;
    OpenKind();
    return true;
}

bool TMain::StartOnKind(QString& failure) {
    // Every step can throw. Any exception ends the start here, with its message in failure and
    // nothing shown, leaving the caller to decide what the user sees.
    try {
        CreateMainTable(env_.KindFolder(), env_.MainTableCreated);
        env_.MainDB = std::make_unique<TFolderDB>(env_.KindFolder());
        // A search scheduled earlier would otherwise run against the session opened here.
        Filter_TMR->stop();
        // The empty search fields select the whole list, and its record count becomes the total in
        // the count label.
        env_.MainDB->OpenQuery(*SearchStatement({}), listQuery_, true);
        model_->Bind(*listQuery_->Source);
        SetTitles();
        lastCount_ = listQuery_->Query->RecordCount();
        ui->Count_LBL->setText(QStringLiteral("Всего в базе данных ") + CountText(lastCount_));
        return true;
    } catch (...) {
        failure = CurrentExceptionMessage();
        return false;
    }
}

bool TMain::OpenKind() {
    QString failure;
    bool ok = StartOnKind(failure);
    // A damaged protocol table is offered its repair (after a copy of its files) instead of
    // leaving the kind closed.
    const QString damage = ok ? QString() : MainTableDamage(env_.KindFolder());
    if (!damage.isEmpty() && dialogs_.Ask(this, MainTableRepairQuestion(damage))) {
        const MainTableRepairOutcome repair = RepairMainTable(env_.KindFolder(), env_.Author);
        dialogs_.Message(this, repair.message,
                         repair.ok ? UserDialogs::Icon::Information : UserDialogs::Icon::Error);
        // After a successful repair the start is tried once more. If that fails too, its message
        // follows the repair report.
        if (repair.ok) ok = StartOnKind(failure);
        if (!ok) dialogs_.Message(this, failure, UserDialogs::Icon::Error);
    } else if (!ok) {
        dialogs_.Message(this, failure, UserDialogs::Icon::Error);
    }
    // The teardown follows the destructor's order, so HasSession turns false and ListQuery returns
    // null.
    if (!ok) {
        // Without a session no command can work: they are disabled instead of failing.
        model_->Unbind();
        listQuery_.reset();
        env_.MainDB.reset();
        ui->Count_LBL->clear();
    }
    EnableCommands(ok);
    return ok;
}

// Both the session and the result set are needed. Either alone is no session.
bool TMain::HasSession() const { return env_.MainDB != nullptr && listQuery_ != nullptr; }

TDbQuery* TMain::ListQuery() const { return listQuery_ ? listQuery_->Query.get() : nullptr; }

void TMain::EnableCommands(bool enabled) {
    for (QWidget* w : {static_cast<QWidget*>(ui->DHNum_TXT), static_cast<QWidget*>(ui->Fam_TXT),
                       static_cast<QWidget*>(ui->ShowAll_BTN), static_cast<QWidget*>(ui->Part_CHK),
                       static_cast<QWidget*>(ui->History_GRD), static_cast<QWidget*>(ui->Open_BTN),
                       static_cast<QWidget*>(ui->New_BTN)})
        w->setEnabled(enabled);
    // Help and About are not in either list, so they stay usable without a session.
    for (QAction* a : {ui->HDNew_MNU, ui->HDOpen_MNU, ui->HDDel_MNU, ui->HDDeleted_MNU, ui->HDPrint_MNU, ui->ServiceArchive_MNU, ui->ServiceExport_MNU,
                       ui->ServiceJournal_MNU})
        a->setEnabled(enabled);
}

void TMain::DHNum_TXTChange() {
    // Starting a running timer would restart its 100 ms: the search runs 100 ms after the
    // first change, with whatever the fields hold then.
    if (!Filter_TMR->isActive()) Filter_TMR->start();
}

void TMain::Filter_TMRTimer() {
    // Guarded's result is ignored further down, so SetTitles and SearchRan follow even when the
    // open threw and its message was shown.
    Filter_TMR->stop();
    if (!HasSession()) return;
    const std::optional<QString> statement =
        SearchStatement({ui->DHNum_TXT->text(), ui->Fam_TXT->text(), ui->Part_CHK->isChecked()});
    if (!statement) {
        // A pasted number that is not all digits names no protocol.
        listQuery_->Query->Close();
        emit SearchRan(QString());
        return;
    }
    Guarded([&] { env_.MainDB->OpenQuery(*statement, listQuery_, true); });
    SetTitles();
    emit SearchRan(*statement);
}

void TMain::SetTitles() {
    TDbQuery* query = ListQuery();
    // With fewer than two fields the titles stay as they are.
    if (query == nullptr || query->FieldCount() < 2) return;
    query->Fields(0).DisplayLabel = QStringLiteral("№");
    query->Fields(1).DisplayLabel = QStringLiteral("Ф.И.О.");
    model_->TitlesChanged();
}

void TMain::ShowAll_BTNClick() {
    ui->DHNum_TXT->clear();
    // Dropping the prompt first makes the name field writable and black again before it is
    // cleared.
    ShowPrompt(false);
    ui->Fam_TXT->clear();
    DHNum_TXTChange();
}

void TMain::ShowPrompt(bool on) {
    QLineEdit& field = *ui->Fam_TXT;
    // Turning the prompt on fills the field, colours it and makes it read-only. Turning it off
    // clears the field only while it still holds the prompt, so typed text survives.
    if (on) field.setText(kRussianPrompt);
    else if (field.text() == kRussianPrompt) field.clear();
    SetTextColour(field, on ? kPromptColour : QColor(Qt::black));
    field.setReadOnly(on);
}

bool TMain::DHNum_TXTKeyPress(QChar c) { return NumberCharAllowed(c); }

bool TMain::Fam_TXTKeyPress(QChar c) {
    QLineEdit& field = *ui->Fam_TXT;
    if (!NameCharAllowed(c)) {
        // A refused character in a field that is empty after trimming brings the prompt back.
        if (TrimControl(field.text()).isEmpty()) ShowPrompt(true);
        return false;
    }
    // The filter sees the key before the field does, so the prompt is gone and the field writable
    // before an accepted character arrives.
    if (field.text() == kRussianPrompt) ShowPrompt(false);
    return true;
}

bool TMain::eventFilter(QObject* watched, QEvent* event) {
    const auto* key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
    if (watched == ui->History_GRD) return key && GridKey(*key);
    const bool number = watched == ui->DHNum_TXT;
    if (!number && watched != ui->Fam_TXT) return QMainWindow::eventFilter(watched, event);
    // The keypad bit is ignored, so the Down key on the keypad also enters the grid. Any other
    // modifier leaves Down to the field.
    if (key && key->key() == Qt::Key_Down && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        EnterGrid();
        return true;
    }
    QString typed;
    if (event->type() == QEvent::KeyPress) typed = static_cast<QKeyEvent*>(event)->text();
    else if (event->type() == QEvent::InputMethod) typed = static_cast<QInputMethodEvent*>(event)->commitString();
    bool pass = true;
    // Each character is checked even after a refusal, because the call comes before && pass. One
    // refused character drops the whole event: for example, an input-method commit of "12a" into
    // the number field inserts none of the three.
    for (const QChar c : typed) pass = (number ? DHNum_TXTKeyPress(c) : Fam_TXTKeyPress(c)) && pass;
    return !pass;  // a refused character is dropped
}

bool TMain::GridKey(const QKeyEvent& key) {
    // Enter and Delete act only without modifiers, the keypad bit aside, so the keypad's Enter
    // opens too. Every other key goes on to the grid.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier) return false;
    switch (key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: Open_BTNClick(); return true;
        case Qt::Key_Delete: HDDel_MNUClick(); return true;
        default: return false;
    }
}

void TMain::EnterGrid() {
    RegisterGrid& grid = *ui->History_GRD;
    // Focus stays in the search field while the grid is disabled, which it is without a session.
    if (!grid.isEnabled()) return;
    grid.setFocus(Qt::OtherFocusReason);
    // The first row becomes current only when there is none yet, so a row chosen earlier is kept.
    if (!grid.currentIndex().isValid() && model_->rowCount() > 0) grid.setCurrentIndex(model_->index(0, 0));
}

void TMain::closeEvent(QCloseEvent* event) {
    // The help window is a child made on the first F1, and it is closed together with this window.
    if (help_) help_->close();
    QMainWindow::closeEvent(event);
}

bool TMain::Guarded(const std::function<void()>& body) { return RunGuarded(dialogs_, this, body); }
