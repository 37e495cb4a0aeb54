// velmora_screenshots DATA_ROOT OUT_DIR: pictures of every window of the program on a data root
// (the demo data), written as PNG files for people to compare with the intended layout.
#include <QApplication>
#include <algorithm>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextStream>

#include "FormsFixture.h"
#include "binding/Journal.h"
#include "catalog/DataRoot.h"
#include "catalog/JournalView.h"
#include "forms/Program.h"
#include "forms/TAbout.h"
#include "forms/TDBSelect.h"
#include "forms/TDebug.h"
#include "forms/TFullText.h"
#include "forms/THelp.h"
#include "forms/RegisterModel.h"
#include "forms/TMain.h"
#include "forms/TNewHD.h"
#include "ui_TDBSelect.h"
#include "ui_TMain.h"
#include "ui_TNewHD.h"

namespace {

QString outDir;

void Save(QWidget& widget, const QString& name) {
    QApplication::processEvents();
    widget.grab().save(QDir(outDir).filePath(name + QStringLiteral(".png")));
}

}  // namespace

int main(int argc, char* argv[]) {
    // The offscreen platform lets the program run without a display, but a platform already set in
    // the environment is kept. This must happen before QApplication is constructed, because that
    // is when the platform is chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    // arguments() includes the program name, so three entries mean exactly DATA_ROOT and OUT_DIR.
    // Any other count exits with status 2.
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: velmora_screenshots DATA_ROOT OUT_DIR\n";
        return 2;
    }
    outDir = args.at(2);
    // mkpath also makes missing parent folders, and it succeeds when the folder already exists.
    QDir().mkpath(outDir);
    ProgramEnvironment env;
    env.DataRoot = ResolveDataRoot(args.at(1), QProcessEnvironment::systemEnvironment());  // a folder or a server
    env.ProgramFolder = QStringLiteral(VELMORA_SOURCE_DIR "/");
    env.Author = {QStringLiteral("ivanova"), QStringLiteral("reg-1")};  // who the journal names
    ScriptedDialogs dialogs;
    Program program(env, dialogs);
    TMain& main = program.Main();

    // Each step is queued before the action expected to open its dialog, and it receives that
    // dialog. The dynamic_cast to a reference throws std::bad_cast if a dialog of another type
    // arrives, which ends the program.
    dialogs.steps.push_back([](QDialog& dialog) {
        auto& select = dynamic_cast<TDBSelect&>(dialog);
        Save(select, QStringLiteral("kind_dialog_empty_choice"));
        // Choosing index 0 makes the second picture show a made choice, and Ok then closes the
        // dialog.
        select.Controls().DB_CBX->setCurrentIndex(0);
        Save(select, QStringLiteral("kind_dialog"));
        select.Controls().Ok_BTN->click();
    });
    main.show();
    Save(main, QStringLiteral("register"));

    // qWait keeps processing events for 200 ms, so the register's response to the typed text is in
    // the picture.
    TypeText(*main.Controls().Fam_TXT, QStringLiteral("ова"));
    QTest::qWait(200);
    Save(main, QStringLiteral("register_search"));
    // ShowAll is clicked after each search so the next search, and later the menus, start from the
    // full list.
    main.Controls().ShowAll_BTN->click();
    TypeText(*main.Controls().Fam_TXT, QStringLiteral("x"));
    QTest::qWait(200);
    Save(main, QStringLiteral("register_prompt"));
    main.Controls().ShowAll_BTN->click();
    QTest::qWait(200);

    // Each menu pops up 20 pixels below the main window's top-left corner. Its file name is the
    // part of objectName before the first underscore, lowercased: Protocols_MNU gives
    // menu_protocols.
    for (QMenu* menu : {main.Controls().Protocols_MNU, main.Controls().Service_MNU, main.Controls().Help_MNU}) {
        menu->popup(main.mapToGlobal(QPoint(0, 20)));
        Save(*menu, QStringLiteral("menu_") + menu->objectName().section(u'_', 0, 0).toLower());
        // Hiding each menu before the next one pops up keeps one menu per picture.
        menu->hide();
    }

    dialogs.steps.push_back([](QDialog& dialog) {
        auto& newHD = dynamic_cast<TNewHD&>(dialog);
        TypeText(*newHD.Controls().Fio_TXT, QStringLiteral("Новикова Дарья Сергеевна"));
        Save(newHD, QStringLiteral("new_protocol"));
        newHD.Controls().Cancel_BTN->click();
    });
    // The step cancels, so photographing the new-protocol window creates no protocol.
    main.Controls().New_BTN->click();

    dialogs.steps.push_back([](QDialog& dialog) { Save(dialog, QStringLiteral("entry_window")); });
    main.Controls().Open_BTN->click();

    // The print preview of the list's first protocol, pages drawn as they print.
    dialogs.steps.push_back([](QDialog& dialog) {
        // The step shows the preview itself and waits 300 ms so that its pages are drawn before
        // the grab.
        dialog.show();
        QTest::qWait(300);
        Save(dialog, QStringLiteral("print_preview"));
        dialog.hide();
    });
    main.HDPrint_MNUClick();

    // The change journal after a value change and a delete, and the deleted protocol waiting
    // to be restored.
    const JournalFieldLabels labels = ReadJournalFieldLabels(env.KindFolder());
    // This finds the first journal field that is neither code nor fio. If the labels hold only
    // those two, no value change is recorded and the journal shows only the delete.
    const auto field = std::find_if(labels.keyBegin(), labels.keyEnd(),
                                    [](const QString& f) { return f != u"code" && f != u"fio"; });
    if (field != labels.keyEnd()) {
        JournalledChange change(*env.MainDB, env.Author);
        // The protocol changed is the one whose column 0 in grid row 0 reads as an integer.
        change.Record(main.GridModel().data(main.GridModel().index(0, 0), Qt::DisplayRole).toInt(), JournalAction::Value, *field,
                      QStringLiteral("прежнее"), QStringLiteral("новое"));
        change.Commit();
    }
    // Selecting row 1 makes the delete remove the second protocol, not the one just given a
    // journalled change.
    main.Controls().History_GRD->setCurrentIndex(main.GridModel().index(1, 0));
    main.HDDel_MNUClick();  // the scripted question answers "Да"
    QTest::qWait(200);
    dialogs.steps.push_back([](QDialog& dialog) { Save(dialog, QStringLiteral("journal")); });
    main.ServiceJournal_MNUClick();
    dialogs.steps.push_back([](QDialog& dialog) { Save(dialog, QStringLiteral("deleted_protocols")); });
    main.HDDeleted_MNUClick();

    dialogs.steps.push_back([](QDialog& dialog) { Save(dialog, QStringLiteral("about")); });
    main.About_MNUClick();

    // The full-text viewer is filled and shown directly rather than through a dialog step. Its
    // caption and value are set before show().
    TFullText& viewer = *program.Windows().fullText;
    viewer.FieldCaption = QStringLiteral("Жалобы");
    viewer.FieldValue = QStringLiteral(
        "Жалобы на слабость, головокружение и головную боль в течение трех дней, усиливающуюся к вечеру.\n"
        "Температура до 37,8 °C, снижение аппетита. Принимала парацетамол с кратковременным эффектом.");
    viewer.show();
    Save(viewer, QStringLiteral("full_text"));
    viewer.hide();

    TDebug& debug = *program.Windows().debug;
    debug.resize(218, 400);  // its designed height does not fit a picture
    debug.show();
    Save(debug, QStringLiteral("debug"));
    debug.hide();

    // When HelpWindow() gives null after the click, no help picture is written.
    main.HelpContent_MNUClick();
    if (THelp* help = main.HelpWindow()) {
        Save(*help, QStringLiteral("help"));
        help->close();
    }
    main.close();
    return 0;
}
