/*
 * The kind-selection dialog. At construction it makes sure the catalogue exists under the data
 * root and fills the combo box with the installed kinds. OK copies the chosen kind's folder and
 * description into the environment and accepts. Add installs a package file and reloads the list.
 * Errors from the catalogue and from installation go through RunGuarded, so they are shown rather
 * than thrown.
 */
#include "TDBSelect.h"

#include <QDir>

#include "Guard.h"
#include "catalog/Install.h"
#include "ProgramEnvironment.h"
#include "UiLook.h"
#include "ui_TDBSelect.h"

TDBSelect::TDBSelect(ProgramEnvironment& env, UserDialogs& dialogs, QWidget* owner)
    : QDialog(owner), ui(std::make_unique<Ui::TDBSelect>()), env_(env), dialogs_(dialogs) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The dialog keeps the size it was laid out with and cannot be resized.
    setFixedSize(size());
    setFont(UiFont(QStringLiteral("Arial"), 12));
    ui->Label1->setFont(UiFont(QStringLiteral("Arial"), 12, true));
    ui->Add_BTN->setIcon(Glyph(env_, QStringLiteral("glyph_add.png")));
    ui->Ok_BTN->setIcon(Glyph(env_, QStringLiteral("glyph_ok.png")));
    ui->Cancel_BTN->setIcon(Glyph(env_, QStringLiteral("glyph_exit.png")));
    ui->DB_CBX->setPlaceholderText(QStringLiteral("вид протокола не выбран"));
    connect(ui->Ok_BTN, &QPushButton::clicked, this, &TDBSelect::Ok_BTNClick);
    connect(ui->Cancel_BTN, &QPushButton::clicked, this, &TDBSelect::Cancel_BTNClick);
    connect(ui->Add_BTN, &QToolButton::clicked, this, &TDBSelect::Add_BTNClick);
    // A catalogue that cannot be made or read (a damaged file) is told, and the dialog opens
    // without kinds: the user can still leave, or install a package once it is put right.
    RunGuarded(dialogs_, nullptr, [this] {
        EnsureCatalogue(env_.DataRoot);
        LoadKinds();
    });
}

TDBSelect::~TDBSelect() = default;

void TDBSelect::LoadKinds() {
    // Calls the free function LoadKinds, not this member; names, folders and kinds are matched by
    // index.
    kinds_ = ::LoadKinds(env_.DataRoot);
    ui->DB_CBX->clear();
    ui->DB_CBX->addItems(kinds_.names);
    // No selection, so the placeholder text shows until the user picks a kind.
    ui->DB_CBX->setCurrentIndex(-1);
}

void TDBSelect::Ok_BTNClick() {
    const int i = ui->DB_CBX->currentIndex();
    // An index past kinds_ is treated like no choice at all.
    if (i < 0 || i >= kinds_.size()) {
        dialogs_.Message(nullptr, QStringLiteral("Необходимо выбрать протокол исследований"), UserDialogs::Icon::Warning);
        ui->DB_CBX->setFocus();
        return;
    }
    env_.KindSubfolder = kinds_.folders.at(i);
    env_.CurrentKind = kinds_.kinds.at(i);
    accept();
}

void TDBSelect::Cancel_BTNClick() { reject(); }

void TDBSelect::Add_BTNClick() {
    UserDialogs::FileRequest request;
    request.title = QStringLiteral("Установка протокола исследований");
    request.filter = QStringLiteral("Файлы протоколов (*.prt);;Все файлы (*)");
    request.initialPath = QDir::homePath();
    const QString package = dialogs_.OpenFileName(this, request);
    if (package.isEmpty()) return;
    InstallOutcome outcome;
    // A thrown error has already been shown; the dialog stays as it was.
    if (!RunGuarded(dialogs_, this, [&] { outcome = InstallPackage(env_.DataRoot, package); })) return;
    if (!outcome.ok()) {
        // The detail, when there is one, follows the message after a blank line.
        const QString text = outcome.detail.isEmpty() ? outcome.message : outcome.message + QStringLiteral("\n\n") + outcome.detail;
        dialogs_.Message(this, text, UserDialogs::Icon::Error);
        return;
    }
    // The success message is shown only once the list has been reloaded.
    if (!RunGuarded(dialogs_, this, [this] { LoadKinds(); })) return;
    dialogs_.Message(this, outcome.message, UserDialogs::Icon::None);
}
