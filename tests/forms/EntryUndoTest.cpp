// Ctrl+Z in the entry window: the changes of this showing taken back, each written to the row.
#include "EntryWindowFixture.h"

#include "forms/TJournal.h"
#include "ui_TJournal.h"

#include <QFile>
#include <QTableWidget>
#include <QtEndian>

namespace {

// The records of main.dbf as they lie in the file, the header's date of last change left out.
QByteArray RecordBytes(const QString& folder) {
    QFile file(folder + QStringLiteral("/main.dbf"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    const auto* header = reinterpret_cast<const uchar*>(bytes.constData());
    const quint32 count = qFromLittleEndian<quint32>(header + 4);
    const quint16 headerLength = qFromLittleEndian<quint16>(header + 8);
    const quint16 recordLength = qFromLittleEndian<quint16>(header + 10);
    return bytes.mid(headerLength, qsizetype(count) * recordLength);
}

class EntryUndo : public EntryWindowTest {
protected:
    static void PressUndo() {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        Settle();
    }
};

TEST_F(EntryUndo, UndoingEveryChangeLeavesTheRowByteForByteAsOpened) {
    MakeGeneratedKind(QStringLiteral("temp=36.6, state=1"));
    const QByteArray opened = RecordBytes(folder);
    ASSERT_FALSE(opened.isEmpty());
    Show();
    Click(Cur(), QStringLiteral("Температура"));
    Type("37.2");
    Key(Qt::Key_Return);  // on to the note, whose editor opens
    Type("без жалоб");
    Key(Qt::Key_Return);
    Type("72");
    Key(Qt::Key_Return);
    const int box = RowOf(Cur(), "Отеки");
    Click(Cur(), box, Cur().RowRect(box).height() - 4);
    Click(Cur(), QStringLiteral("Ф.И.О."));
    Key(Qt::Key_End);
    Type(" Петровна");
    Click(Cur(), box, Cur().RowRect(box).height() - 4);  // leaving the name writes it
    ASSERT_EQ(Cell("fio"), "Иванова Петровна");
    ASSERT_EQ(Cell("edema"), "0");
    ASSERT_NE(RecordBytes(folder), opened);

    // Ctrl+Z goes on from wherever the keyboard is, an editor just opened included.
    Click(Cur(), QStringLiteral("Пульс"));
    ASSERT_NE(view->Editor(), nullptr);
    int presses = 0;
    while (Session().CanUndo() && presses < 20) {
        PressUndo();
        ++presses;
    }
    EXPECT_EQ(presses, 6);
    EXPECT_EQ(RecordBytes(folder), opened);
    EXPECT_EQ(Item("Температура")->GetAttr("value"), "36,6");
    EXPECT_EQ(RowOf(Entered(), "Пульс"), -1);  // the lists show the protocol as it was
    PressUndo();                               // nothing left: nothing happens
    EXPECT_EQ(RecordBytes(folder), opened);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.MessageTexts().join(" | ").toStdString();
}

TEST_F(EntryUndo, CtrlZInAnEditorTakesBackTheTypingFirst) {
    MakeGeneratedKind();
    Show();
    Click(Cur(), QStringLiteral("Примечание"));
    Type("кашель");
    PressUndo();
    EXPECT_EQ(EditorText(), "");
    EXPECT_FALSE(Session().CanUndo());
    Type("одышка");
    Key(Qt::Key_Return);
    ASSERT_EQ(Cell("note"), "одышка");
    PressUndo();
    EXPECT_EQ(Cell("note"), "");
}

// The undo is a change of its own: the history shows the value and its taking back.
TEST_F(EntryUndo, F7ShowsTheProtocolsChangesTheUndoIncluded) {
    MakeGeneratedKind();
    Show();
    Click(Cur(), QStringLiteral("Пульс"));
    Type("72");
    Key(Qt::Key_Return);
    PressUndo();
    ASSERT_EQ(Cell("pulse"), "99999999");
    QString title;
    QStringList fields, before, after;
    dialogs.steps.push_back([&](QDialog& dialog) {
        title = dialog.windowTitle();
        const QTableWidget& grid = *dynamic_cast<TJournal&>(dialog).Controls().Journal_GRD;
        EXPECT_TRUE(grid.isColumnHidden(3));  // one protocol: its number is in the title
        for (int r = 0; r < grid.rowCount(); ++r) {
            fields << grid.item(r, 5)->text();
            before << grid.item(r, 6)->text();
            after << grid.item(r, 7)->text();
        }
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F7);
    Settle();
    EXPECT_EQ(title, QStringLiteral("История изменений протокола №5"));
    ASSERT_EQ(fields, (QStringList{"Пульс", "Пульс"}));  // by the label the user knows
    EXPECT_EQ(after[0], "72");
    EXPECT_EQ(before[1].toDouble(), 72.0);  // as the row held it
    EXPECT_EQ(after[1], before[0]) << after[1].toStdString();
}

}  // namespace
