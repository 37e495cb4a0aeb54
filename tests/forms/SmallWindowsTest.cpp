// The full-text viewer, the debug log and the about box.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "../QtPrinters.h"
#include "FormsFixture.h"
#include "forms/TAbout.h"
#include "forms/TDebug.h"
#include "forms/TFullText.h"
#include "ui_TAbout.h"
#include "ui_TDebug.h"
#include "ui_TFullText.h"

namespace {

// The value has one line break and ends with 160 letters. A block count of 2 shows the break
// splits it into two paragraphs. Showing again after Close with a new value checks that the text
// is reloaded on every show.
TEST(FullText, ShowsTheCaptionAndTheWholeValueReadOnlyAndAnewEachTime) {
    ProgramEnvironment env;
    TFullText viewer(env, nullptr);
    viewer.FieldCaption = QStringLiteral("Жалобы");
    viewer.FieldValue = QStringLiteral("первая строка\nвторая строка ") + QString(160, QChar(u'ж'));
    viewer.show();
    EXPECT_EQ(viewer.Controls().FieldName_LBL->text(), QStringLiteral("Жалобы"));
    QPlainTextEdit& text = *viewer.Controls().FieldText_TXT;
    EXPECT_EQ(text.toPlainText(), viewer.FieldValue);
    EXPECT_EQ(text.document()->blockCount(), 2);
    EXPECT_TRUE(text.isReadOnly());
    EXPECT_TRUE(text.textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(viewer.size(), QSize(437, 229));

    // Close ends the dialog with Accepted, which also hides it.
    viewer.Controls().Close_BTN->click();
    EXPECT_EQ(viewer.result(), QDialog::Accepted);
    EXPECT_FALSE(viewer.isVisible());
    viewer.FieldValue = QStringLiteral("короткий");
    viewer.show();
    EXPECT_EQ(text.toPlainText(), QStringLiteral("короткий"));
}

TEST(DebugLog, ClearEmptiesTheMemo) {
    TDebug debug;
    // Until something clears it, the memo holds its designed text "Memo".
    EXPECT_EQ(debug.Controls().Memo->toPlainText(), QStringLiteral("Memo"));
    // Text is appended first so that Clear has more than the designed text to remove.
    debug.Append(QStringLiteral("строка"));
    debug.Controls().Clear_BTN->click();
    EXPECT_TRUE(debug.Controls().Memo->toPlainText().isEmpty());
    EXPECT_EQ(debug.windowTitle(), QStringLiteral("Debug"));
}

TEST(About, LinksOpenTheWebPageAndAMailAndCloseCloses) {
    ProgramEnvironment env;
    // ProgramFolder is set to the source tree before TAbout is constructed, so the logo check
    // below has a folder to read from.
    env.ProgramFolder = QStringLiteral(VELMORA_SOURCE_DIR "/");
    ScriptedDialogs dialogs;
    TAbout about(env, dialogs, nullptr);
    about.show();
    EXPECT_EQ(about.windowTitle(), QStringLiteral("О программе"));
    EXPECT_EQ(about.size(), QSize(499, 285));
    EXPECT_FALSE(about.Controls().Logo_IMG->pixmap().isNull());
    // Each click on the three labels adds one URL to dialogs.urls, in click order, which the
    // checks below compare by index.
    for (QLabel* link : {about.Controls().Label3, about.Controls().Label11, about.Controls().Label12})
        QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(dialogs.urls.size(), 3u);
    EXPECT_EQ(dialogs.urls[0], QUrl("https://example.org"));
    EXPECT_EQ(dialogs.urls[1], QUrl("mailto:support@example.org"));
    EXPECT_EQ(dialogs.urls[2], QUrl("https://example.org"));
    about.Controls().Close_BTN->click();
    EXPECT_FALSE(about.isVisible());
}

}  // namespace

// The help pages promise only what the program does: bounds colour a value, they do not refuse
// it, and a value that could not be written is told, not silently kept or lost.
TEST(HelpPages, SayWhatTheProgramDoes) {
    auto text = [](const char* page) {
        QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/help/") + QLatin1String(page));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << page;
        // simplified() turns every run of whitespace, line breaks included, into one space. A
        // phrase wrapped across lines in the HTML still matches.
        return QString::fromUtf8(file.readAll()).simplified();
    };
    const QString entry = text("entry.htm");
    // These phrases must be absent from the entry page, while the ones in the next loop must be
    // present.
    for (const char* promise : {"ничего не потеряется", "проверяются по допустимым границам"})
        EXPECT_FALSE(entry.contains(QString::fromUtf8(promise))) << promise;
    for (const char* fact : {"все равно записывается как введено", "показано красным", "100 знаков",
                             "красная полоса"})
        EXPECT_TRUE(entry.contains(QString::fromUtf8(fact))) << fact;
}
