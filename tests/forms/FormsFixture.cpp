/*
 * Supplies what the window tests share: dialogs answered from queues the test fills, a data root
 * in a temporary folder whose kinds are written through the engine's SQL, and helpers that type
 * text or choose a kind. A test fills the ScriptedDialogs queues before the window acts, then
 * reads the recorded messages and questions afterwards. DataRoot's constructor prepares the
 * catalogue that each later AddKind appends to.
 */
#include "FormsFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>

#include "catalog/Kinds.h"
#include "store/MainTable.h"
#include "forms/QtUserDialogs.h"
#include "forms/TDBSelect.h"
#include "store/TFolderDB.h"
#include "ui_TDBSelect.h"

// The question and its default are recorded in both modes, even when the real message box answers.
bool ScriptedDialogs::Ask(QWidget* owner, const QString& text, Answer byDefault) {
    questions.push_back(text);
    defaults.push_back(byDefault);
    if (realQuestions) return QtUserDialogs().Ask(owner, text, byDefault);
    // An empty queue answers Yes, so a test queues only the answers it needs.
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

int ScriptedDialogs::Run(QDialog& dialog) {
    ++runs;
    // Starting as Rejected makes a window count as cancelled if its step leaves it open or it is
    // shown with no step.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    if (!steps.empty()) {
        const auto step = steps.front();
        steps.pop_front();
        step(dialog);
    }
    // Read before hiding, because the step's accept or reject sets it.
    const int result = dialog.result();
    dialog.hide();
    return result;
}

QStringList ScriptedDialogs::MessageTexts() const {
    QStringList texts;
    for (const Said& said : messages) texts << said.text;
    return texts;
}

QString ScriptedDialogs::Take(std::deque<QString>& queue) {
    // An empty queue gives an empty name, the same value a cancelled file dialog gives.
    if (queue.empty()) return {};
    QString name = queue.front();
    queue.pop_front();
    return name;
}

DataRoot::DataRoot() {
    root = dir.path() + QStringLiteral("/");
    env.DataRoot = root;
    env.ProgramFolder = QStringLiteral(VELMORA_SOURCE_DIR "/");
    EnsureCatalogue(root);
}

QString DataRoot::AddKind(const QString& name, int signature, const QList<FieldSpec>& fields,
                          const QList<QPair<int, QString>>& protocols, bool withMainTable) {
    // Folder names come from the counter as eight upper-case hex digits: the first kind gets
    // 000000A1, the second 000000A2.
    const QString folderName = QStringLiteral("%1").arg(0xA0 + ++kinds, 8, 16, QLatin1Char('0')).toUpper();
    const QString folder = root + QStringLiteral("db/") + folderName;
    QDir().mkpath(folder);
    TFolderDB db(folder);
    db.Execute(QStringLiteral("create table dbdescription (Fieldname char(10), Fieldtype char(10), Descript char(100), "
                              "FieldMin double, FieldMax double, FieldFile char(20))"));
    for (const FieldSpec& f : fields) {
        db.Execute(QStringLiteral("insert into dbdescription values ('%1', '%2', '%3', %4, %5, '%6')")
                       .arg(f.name, f.type, f.label)
                       .arg(f.min)
                       .arg(f.max)
                       .arg(f.file));
        // A lookup file named by several fields is made only once, with codes 1 and 2.
        if (!f.file.isEmpty() && !QFile::exists(folder + QStringLiteral("/") + f.file + QStringLiteral(".dbf"))) {
            db.Execute(QStringLiteral("create table %1 (code integer, name char(100))").arg(f.file));
            db.Execute(QStringLiteral("insert into %1 values (1, 'первый')").arg(f.file));
            db.Execute(QStringLiteral("insert into %1 values (2, 'второй')").arg(f.file));
        }
    }
    // Protocol rows need main to exist, so protocols create it even when withMainTable is false.
    if (withMainTable || !protocols.isEmpty()) {
        bool created = false;
        CreateMainTable(folder, created);
        for (const auto& [code, fio] : protocols)
            db.Execute(QStringLiteral("insert into main (code, fio) values (%1, '%2')").arg(code).arg(SqlQuoted(fio)));
    }
    AppendKind(root, {name, signature}, folderName);
    return folder;
}

QList<FieldSpec> StandardFields() {
    return {{QStringLiteral("temp"), QStringLiteral("double"), QStringLiteral("Температура"), 34, 43, {}},
            {QStringLiteral("note"), QStringLiteral("string"), QStringLiteral("Примечание"), 0, 0, {}},
            {QStringLiteral("pulse"), QStringLiteral("numeric"), QStringLiteral("Пульс"), 20, 250, {}},
            {QStringLiteral("edema"), QStringLiteral("bool"), QStringLiteral("Отеки"), 0, 0, {}},
            {QStringLiteral("state"), QStringLiteral("enum"), QStringLiteral("Состояние"), 0, 0, QStringLiteral("state")}};
}

void TypeText(QWidget& widget, const QString& text) {
    for (const QChar c : text) {
        // Key_unknown with the character as its text reaches validators and filters as typed
        // input. sendEvent is synchronous, so the widget's text is updated by the time the loop
        // ends.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&widget, &release);
    }
}

std::function<void(QDialog&)> ChooseKind(int i) {
    return [i](QDialog& dialog) {
        // A dialog of another class makes this reference cast throw std::bad_cast.
        auto& select = dynamic_cast<TDBSelect&>(dialog);
        select.Controls().DB_CBX->setCurrentIndex(i);
        select.Controls().Ok_BTN->click();
    };
}
