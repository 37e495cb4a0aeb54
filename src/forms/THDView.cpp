// The entry window: its controls, its showing and closing, and the placement of its lists.
#include "THDView.h"

#include <QCloseEvent>
#include <QDate>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include "EntryDelegates.h"
#include "EntryListWidget.h"
#include "Guard.h"
#include "InlineEditors.h"
#include "PressFilter.h"
#include "PrintPreview.h"
#include "ProgramEnvironment.h"
#include "TFullText.h"
#include "TJournal.h"
#include "UiLook.h"
#include "UserDialogs.h"
#include "ui_THDView.h"
#include "binding/PrintedProtocol.h"

namespace {

// Every showing starts at this size. FormShow centres it by these numbers: on a 1920×1080 screen
// the window goes to (1920−760)/2 = 580 and (1080−550)/2 = 265.
constexpr int kShowWidth = 760;
constexpr int kShowHeight = 550;
// The red strip's height. PlaceControls lays it over the bottom of the lists, at 22 + listHeight −
// 18.
constexpr int kNoticeHeight = 18;

const QColor kNoticeColour(176, 0, 0);
// Heading of the lost-value list that ConfirmClose asks about and FormClose reports.
const QString kNotWritten = QStringLiteral("Не записаны в протокол:\n");

// Applied to all three lists in the constructor, so they share one font and one background colour.
void SetListLook(EntryListWidget& list) {
    list.setFont(UiFont(QStringLiteral("Arial"), 13));
    QPalette palette = list.palette();
    palette.setColor(QPalette::Base, kListColour);
    list.setPalette(palette);
}

}  // namespace

THDView::THDView(ProgramEnvironment& env, UserDialogs& dialogs, QWidget* owner, TFullText* fullText)
    : QDialog(owner),
      ui(std::make_unique<Ui::THDView>()),
      env_(env),
      dialogs_(dialogs),
      fullText_(fullText),
      pictures_(EntryPictures::Load(env)),
      painter_(pictures_, env.InputTypes) {
    ui->setupUi(this);
    // Only the system menu and the close box: the window is sized by FormShow and by hand.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(UiFont(QStringLiteral("Arial"), 11));
    ui->Cancel_BTN->setVisible(false);  // "Выйти без записи": every value is already written
    ui->Notice_LBL->setVisible(false);
    for (QLabel* title : {ui->Title1_LBL, ui->Title2_LBL, ui->Title3_LBL}) SetBackground(*title, kWindowColour);
    ui->Notice_LBL->setFont(UiFont(QStringLiteral("Arial"), 12, true));
    SetBackground(*ui->Notice_LBL, kNoticeColour);
    SetTextColour(*ui->Notice_LBL, Qt::white);
    // The click that hides the strip is caught in eventFilter.
    ui->Notice_LBL->installEventFilter(this);
    ui->Ok_BTN->setIcon(Glyph(env_, QStringLiteral("glyph_ok.png")));
    ui->Cancel_BTN->setIcon(Glyph(env_, QStringLiteral("glyph_cancel.png")));

    for (EntryListWidget* list : {ui->Entered_LST, ui->Cur_LST, ui->Next_LST}) SetListLook(*list);
    // The border the list takes beyond its contents. FormShow hands it to EntryLook::Measure along
    // with the scroll bar width.
    listFrameWidth_ = ui->Cur_LST->width() - ui->Cur_LST->contentsRect().width();
    // The entered and next lists draw Side rows and the current list draws Current rows. All three
    // delegates share painter_, so a new look or session reaches every list at once.
    enteredRows_ = new EntryRowDelegate(painter_, EntryRowDelegate::Rows::Side, *ui->Entered_LST);
    currentRows_ = new EntryRowDelegate(painter_, EntryRowDelegate::Rows::Current, *ui->Cur_LST);
    nextRows_ = new EntryRowDelegate(painter_, EntryRowDelegate::Rows::Side, *ui->Next_LST);
    ui->Entered_LST->setItemDelegate(enteredRows_);
    ui->Cur_LST->setItemDelegate(currentRows_);
    ui->Next_LST->setItemDelegate(nextRows_);
    ui->Cur_LST->SetOneLineWheel(true);
    nextFrame_ = std::make_unique<WidgetShown>(ui->Next_BVL);
    // Reference read failures use the key "ref:" plus the message, the same key as
    // Cur_LSTMouseDown. Each distinct message is therefore shown once per showing.
    painter_.SetErrorSink([this](const QString& message) {
        Notice(QStringLiteral("ref:") + message, QStringLiteral("Справочник не прочитан: ") + message);
    });

    // Watches presses on the current list. It is installed in FormShow only after a protocol
    // opened, and removed in FormHide and the destructor.
    pressFilter_ = new PressFilter(*ui->Cur_LST, this);
    // A press on any list's scroll bar commits and removes the editors, through ScrollBarPress,
    // before the list moves.
    scrollBarFilter_ = new ScrollBarPressFilter([this] { ScrollBarPress(); }, this);
    for (EntryListWidget* list : {ui->Entered_LST, ui->Cur_LST, ui->Next_LST})
        scrollBarFilter_->Watch(list->verticalScrollBar());

    connect(ui->Cur_LST, &QAbstractItemView::pressed, this, &THDView::Cur_LSTMouseDown);
    connect(ui->Cur_LST, &QAbstractItemView::clicked, this, &THDView::Cur_LSTClick);
    connect(ui->Cur_LST, &EntryListWidget::WheelScrolled, this, &THDView::RemoveInlineEditors);
    connect(ui->Next_LST, &QAbstractItemView::clicked, this, &THDView::Next_LSTClick);
    connect(ui->Entered_LST, &QAbstractItemView::clicked, this, &THDView::Entered_LSTClick);
    connect(ui->Entered_LST, &EntryListWidget::DoubleClicked, this, &THDView::Entered_LSTDblClick);
    connect(ui->Ok_BTN, &QPushButton::clicked, this, &THDView::Ok_BTNClick);
    connect(ui->Cancel_BTN, &QPushButton::clicked, this, &THDView::Cancel_BTNClick);

    SetUpKeys();

    // From here on fullText_ is never null. The window's own viewer lives as long as ownFullText_.
    if (!fullText_) {
        ownFullText_ = std::make_unique<TFullText>(env_, this);
        fullText_ = ownFullText_.get();
    }
}

THDView::~THDView() {
    // session_ is declared after painter_ and so is destroyed first. The painter's pointer to it
    // is cleared here, before either member goes.
    pressFilter_->Remove();
    painter_.SetSession(nullptr);
}

int THDView::OpenProtocol(int number) {
    // FormShow reads ProtocolNumber for the title and for opening, so it must be set before Run
    // shows the window.
    ProtocolNumber = number;
    return dialogs_.Run(*this);
}

QRect THDView::PressRect() const { return pressFilter_->PressRect(); }

QString THDView::NoticeText() const {
    // The label keeps its last text after being hidden, so visibility decides, not the text.
    return ui->Notice_LBL->isHidden() ? QString() : ui->Notice_LBL->text();
}

// Any exception type is caught and turned into text. An exception whose message is empty shows no
// box, but the lists are synced either way.
void THDView::Guarded(const std::function<void()>& body) {
    QString error;
    try {
        body();
    } catch (...) {
        error = CurrentExceptionMessage();
    }
    // The lists show what was built before a message box lets them paint.
    SyncLists();
    if (!error.isEmpty()) dialogs_.Message(this, error, UserDialogs::Icon::Error);
}

void THDView::SyncLists() {
    for (EntryListWidget* list : {ui->Entered_LST, ui->Cur_LST, ui->Next_LST}) list->Sync();
}

int THDView::ScrollBarWidth() const {
    // A positive width from the environment wins; zero or less falls back to the style's scroll
    // bar extent for the current list.
    if (env_.ScrollBarWidth > 0) return env_.ScrollBarWidth;
    return ui->Cur_LST->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ui->Cur_LST);
}

// ---- showing and closing ----------------------------------------------------------------

void THDView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only shows the program asks for run FormShow, not spontaneous ones coming from the window
    // system.
    if (!event->spontaneous()) FormShow();
}

void THDView::FormShow() {
    // Every showing starts at the same size, centred on the whole screen, whatever the user
    // made of the last one.
    resize(kShowWidth, kShowHeight);
    // Without a screen the rectangle equals the window, which puts it at (0, 0).
    const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, kShowWidth, kShowHeight);
    move(screen.left() + (screen.width() - kShowWidth) / 2, screen.top() + (screen.height() - kShowHeight) / 2);
    FormResize(QSize(kShowWidth, kShowHeight));

    // Notice state is per showing: keys told during the last one may be told again.
    noticed_.clear();
    noticeKey_.clear();
    lossTold_ = false;
    ui->Notice_LBL->hide();
    setWindowTitle(QStringLiteral("Протокол №%1").arg(ProtocolNumber));
    // Measured anew; the heights of rows measured in the same look stay good for this showing.
    const EntryLook look = EntryLook::Measure(listFrameWidth_, ScrollBarWidth());
    // Cached row heights are dropped only when the new measures differ from those the painter
    // already holds.
    if (!look.SameMeasures(painter_.Look()))
        for (EntryRowDelegate* rows : {enteredRows_, currentRows_, nextRows_}) rows->ClearHeights();
    painter_.SetLook(look);
    // The reject is queued, so it runs once control is back in the event loop, after this show has
    // finished.
    if (!Open()) {
        // Nothing can be entered into a protocol that did not open; the user has been told.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    pressFilter_->Install();
    // The keyboard starts on the first item of the current list.
    ui->Cur_LST->setFocus(Qt::OtherFocusReason);
}

bool THDView::Open() {
    if (!env_.MainDB) {
        dialogs_.Message(this, QStringLiteral("Вид протоколов не выбран"), UserDialogs::Icon::Error);
        return false;
    }
    // Each showing gets a new session, replacing the last one. The painter is pointed at it before
    // opening so rows drawn during the open use it.
    session_ = std::make_unique<ProtocolSession>(
        *env_.MainDB, env_.InputTypes,
        EntryLists{*ui->Entered_LST, *ui->Cur_LST, *ui->Next_LST, nextFrame_.get()});
    painter_.SetSession(session_.get());
    session_->SetJournalAuthor(env_.Author);
    session_->SetMetrics(painter_.Metrics(*ui->Cur_LST));
    bool found = false;
    QString error;
    try {
        // With a description source set, the protocol opens on its lines; otherwise the session
        // builds the description itself.
        found = descriptionSource_ ? session_->OpenWith(descriptionSource_(), ProtocolNumber)
                                   : session_->Open(ProtocolNumber);
    } catch (...) {
        error = CurrentExceptionMessage();
    }
    // The close is guarded too, so a second failure while closing shows its own box before this
    // one.
    if (!error.isEmpty()) {
        Guarded([this] { session_->Close(); });
        SyncLists();
        dialogs_.Message(this, error, UserDialogs::Icon::Error);
        return false;
    }
    if (!found) {
        session_->Close();
        SyncLists();
        dialogs_.Message(this, QStringLiteral("Протокол №%1 не найден в базе данных").arg(ProtocolNumber),
                         UserDialogs::Icon::Error);
        return false;
    }
    ui->Title3_LBL->setVisible(session_->ThreeColumns());
    // The columns follow this protocol's description from the start, not the last one's.
    if (PlaceControls(placed_.width(), placed_.height(), session_->ThreeColumns())) Remeasure();
    SyncLists();
    return true;
}

void THDView::done(int result) {
    if (!ConfirmClose()) return;  // the user stays to put right what was not written
    // FormClose runs before QDialog::done hides the window, and hideEvent then calls it again.
    FormClose();
    QDialog::done(result);
}

void THDView::hideEvent(QHideEvent* event) {
    // However the window went away, the open editor's text is not lost.
    FormClose();
    FormHide();
    QDialog::hideEvent(event);
}

QStringList THDView::WriteOutstanding() {
    QStringList lost;
    if (!session_ || !session_->Tree()) return lost;
    // The item is taken before the commit, because the editor's value belongs to this item.
    const TNvDescriptorItem* item = session_->CurItem();
    // A commit with a problem records it as the editor's line, replacing any older one.
    if (const std::optional<EditOutcome> outcome = CommitOpenEditor(); outcome && item) {
        if (const QString why = Problem(*outcome); !why.isEmpty()) editorProblem_ = LostLine(item->Name, why);
    }
    if (!editorProblem_.isEmpty()) {
        lost << editorProblem_;
        ++dateMessageTicket_;  // told here, not again by a message still on its way
    }
    std::vector<UnsavedValue> unsaved;
    // Values the row did not take are written again. Those still refused come back with the item's
    // name and reason.
    Guarded([&] { unsaved = session_->RetryUnsaved(); });
    for (const UnsavedValue& value : unsaved)
        if (value.item != item || lost.isEmpty()) lost << LostLine(value.name, value.reason);
    return lost;
}

QString THDView::LostLine(const QString& name, const QString& why) {
    return QStringLiteral("«%1»: %2").arg(name, why);
}

bool THDView::ConfirmClose() {
    const QStringList lost = WriteOutstanding();
    if (lost.isEmpty()) return true;
    const bool close = dialogs_.Ask(
        this, kNotWritten + lost.join(u'\n') + QStringLiteral("\n\nЗакрыть протокол без них?"));
    // Remembered so that the FormClose which follows does not show the same list a second time.
    lossTold_ = close;
    return close;
}

void THDView::FormClose() {
    // Without an open protocol there is nothing to write or to close.
    if (!session_ || !session_->Tree()) return;
    // Closed without the chance to ask (the program is ending): at least nobody is misled.
    if (!lossTold_)
        if (const QStringList lost = WriteOutstanding(); !lost.isEmpty())
            dialogs_.Message(this, kNotWritten + lost.join(u'\n'), UserDialogs::Icon::Error);
    // Reset so that the next close asks again.
    lossTold_ = false;
    // Editors go before the session closes, so their widgets and the session's hold on them end
    // together.
    DestroyEditors();
    session_->RemoveEditors();
    Guarded([&] { session_->Close(); });
}

void THDView::FormHide() { pressFilter_->Remove(); }

// close() goes through the dialog's close handling to done, so ConfirmClose runs for both buttons.
void THDView::Ok_BTNClick() { close(); }

void THDView::Cancel_BTNClick() { close(); }

void THDView::PrintProtocol() {
    if (!session_ || !session_->Tree()) return;
    // The open editor is committed first, so the print shows the value just typed.
    CommitAndShow();
    std::optional<PrintedDocument> document;
    Guarded([&] {
        // Reference items print as names, via the session. The kind's name, the protocol number
        // and today's date go on the page. If building throws, document stays empty and no preview
        // opens.
        document = PrintedProtocol(*session_->Tree(), env_.InputTypes,
                                   [this](const TNvDescriptorItem& item) { return session_->ReferenceNames(item); },
                                   env_.CurrentKind.name, session_->Number(), QDate::currentDate());
    });
    if (document) ShowPrintPreview(this, *document, dialogs_);
}

void THDView::ShowHistory() {
    if (!session_ || !session_->Tree() || !env_.MainDB) return;
    CommitAndShow();
    std::vector<JournalRow> rows;
    // A failed journal read has been shown by RunGuarded, and the history window is not opened.
    if (!RunGuarded(dialogs_, this, [&] { rows = ReadJournal(*env_.MainDB, session_->Number()); })) return;
    TJournal journal(this);
    journal.ShowProtocol(session_->Number(), std::move(rows), ReadJournalFieldLabels(env_.KindFolder()));
    dialogs_.Run(journal);
}

// ---- placement --------------------------------------------------------------------------

bool THDView::ThreeColumns() const {
    // With a protocol open the session decides. Otherwise the next list's visibility tells what
    // was placed last.
    if (session_ && session_->Tree()) return session_->ThreeColumns();
    return !ui->Next_LST->isHidden();
}

void THDView::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize(event->size());
}

void THDView::FormResize(const QSize& client) {
    if (client == placed_) return;  // the columns move only when the size changes
    const bool moved = PlaceControls(client.width(), client.height(), ThreeColumns());
    if (moved && session_ && session_->Tree()) {
        // An editor left floating where its row no longer is would mislead.
        RemoveInlineEditors();
        Remeasure();
    }
}

// Worked numbers for 760×550: the lists are 550 − 56 = 494 high. Three columns give w = 740/3 =
// 246, with lists at x 6, 256 and 506. Two columns give w = 370, with the current list at x 384.
// The strip sits at y 498, and the Ok button at y 523 with width 750.
bool THDView::PlaceControls(int CW, int CH, bool threeColumns) {
    placed_ = QSize(CW, CH);
    Ui::THDView& c = *ui;
    // Geometries taken before placing, so the caller learns whether rows must be measured again.
    const QRect before = c.Cur_LST->geometry();
    const QRect enteredBefore = c.Entered_LST->geometry();
    const int listHeight = CH - 56;
    if (threeColumns) {
        const int w = (CW - 20) / 3;
        c.Entered_LST->setGeometry(6, 22, w, listHeight);
        c.Bevel1->setGeometry(8, 12, w - 8, c.Bevel1->height());
        c.Cur_LST->setGeometry(w + 10, 22, w, listHeight);
        c.Title2_LBL->move(c.Cur_LST->x() + 10, c.Title2_LBL->y());
        c.Bevel2->setGeometry(c.Cur_LST->x() + 4, 12, w - 8, c.Bevel2->height());
        c.Next_LST->setGeometry(2 * w + 14, 22, w, listHeight);
        c.Title3_LBL->move(c.Next_LST->x() + 10, c.Title3_LBL->y());
        c.Next_BVL->setGeometry(c.Next_LST->x() + 4, 12, w - 8, c.Next_BVL->height());
    } else {
        const int w = (CW - 20) / 2;
        c.Entered_LST->setGeometry(6, 22, w, listHeight);
        c.Bevel1->setGeometry(8, 12, w - 8, c.Bevel1->height());
        c.Cur_LST->setGeometry(w + 14, 22, w, listHeight);
        c.Title2_LBL->move(c.Cur_LST->x() + 14, c.Title2_LBL->y());
        c.Bevel2->setGeometry(c.Cur_LST->x() + 8, 12, w - 8, c.Bevel2->height());
    }
    c.Cancel_BTN->move(c.Cancel_BTN->x(), CH - 27);
    c.Ok_BTN->setGeometry(c.Ok_BTN->x(), CH - 27, CW - 10, c.Ok_BTN->height());
    c.Notice_LBL->setGeometry(6, 22 + listHeight - kNoticeHeight, CW - 12, kNoticeHeight);
    return c.Cur_LST->geometry() != before || c.Entered_LST->geometry() != enteredBefore;
}

void THDView::Remeasure() {
    // The lists' widths are part of every row's height: the rows are built and measured again.
    session_->SetMetrics(painter_.Metrics(*ui->Cur_LST));
    session_->BuildLists();
    SyncLists();
}

// ---- window messages --------------------------------------------------------------------

void THDView::RepaintLists() {
    // Lists are repainted when the window moves or its activation changes.
    for (EntryListWidget* list : {ui->Entered_LST, ui->Cur_LST, ui->Next_LST}) list->viewport()->update();
}

void THDView::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    RepaintLists();
}

void THDView::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) RepaintLists();
}

void THDView::keyPressEvent(QKeyEvent* event) {
    // Escape does not close the window and Enter presses no button: both are typed in the
    // editors all day long. Ctrl+Enter is the window's shortcut for closing.
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter: event->accept(); return;
        default: QDialog::keyPressEvent(event);
    }
}

void THDView::mousePressEvent(QMouseEvent* event) {
    QDialog::mousePressEvent(event);
    // A click on the window outside the lists commits and removes the editors.
    FormClick();
}

void THDView::FormClick() { RemoveInlineEditors(); }

bool THDView::eventFilter(QObject* watched, QEvent* event) {
    // Clicking the strip only hides it. Its key stays in noticed_, so the same failure is not
    // shown again until Unnotice.
    if (watched == ui->Notice_LBL && event->type() == QEvent::MouseButtonPress) {
        ui->Notice_LBL->hide();
        return true;
    }
    // The current list's keys and focus are handled by CurrentListEvent before the dialog sees
    // them.
    if (watched == ui->Cur_LST && CurrentListEvent(event)) return true;
    return QDialog::eventFilter(watched, event);
}

// ---- the entered and next lists ---------------------------------------------------------

void THDView::Entered_LSTClick() {
    // Editors are committed and removed first, keeping the row just clicked selected.
    KeepSelection(*ui->Entered_LST, [this] { RemoveInlineEditors(); });
    if (!session_ || !session_->Tree()) return;
    FullTextRequest request;
    Guarded([&] { request = session_->EnteredListClick(); });
    // The session decides whether the clicked value needs the full-text viewer. Caption and text
    // are set on the viewer before it runs.
    if (!request.show) return;
    fullText_->FieldCaption = request.caption;
    fullText_->FieldValue = request.text;
    dialogs_.Run(*fullText_);
}

void THDView::Entered_LSTDblClick() {
    if (!session_ || !session_->Tree()) return;
    Guarded([&] { session_->EnteredListDblClick(); });
}

void THDView::Next_LSTClick() {
    KeepSelection(*ui->Next_LST, [this] { RemoveInlineEditors(); });
    if (!session_ || !session_->Tree()) return;
    Guarded([&] { session_->NextListClick(); });
}

// ---- notices ----------------------------------------------------------------------------

void THDView::Notice(const QString& key, const QString& text) {
    // Once per item (or table) and showing: a failure repeated at every keystroke would only
    // bury the work; the first one stays until clicked away.
    if (!key.isEmpty() && noticed_.contains(key)) return;
    if (!key.isEmpty()) noticed_.insert(key);
    // The key of the text now in the strip. Unnotice of any other key leaves this text in place.
    noticeKey_ = key;
    ui->Notice_LBL->setText(QStringLiteral("  ") + text);
    ui->Notice_LBL->show();
    // Raised because the strip overlaps the bottom of the lists.
    ui->Notice_LBL->raise();
}

void THDView::Unnotice(const QString& key) {
    // The key is forgotten even when another text is shown, so its failure may be told again.
    noticed_.remove(key);
    if (noticeKey_ != key) return;
    noticeKey_.clear();
    ui->Notice_LBL->hide();
}
