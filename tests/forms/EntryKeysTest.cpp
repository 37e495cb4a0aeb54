// The entry window's keys, item kind by item kind, sent as the keyboard sends them; and what
// the keyboard row looks like, and does not change, on the screen.
#include "EntryKeysFixture.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "../QtPrinters.h"

namespace {

// Every kind of item, a radio with two choices and one with twelve, and a second group.
const QStringList kKeysDescription{
    "<!!Осмотр>",
    "<Диагноз db=main field=diag type=char input=edit>",
    "<Пульс db=main field=pulse type=int input=edit>",
    "<Дата осмотра db=main field=dt type=date input=edit>",
    "<Жалобы db=main field=compl type=text input=memo inputsize=3>",
    "<Отеки db=main field=edema type=bool input=checkbox>",
    "<Пол db=main field=sex type=ref ref_db=sex input=radio>",
    "<Состояние db=main field=state type=ref ref_db=state input=radio>",
    "<Симптомы db=main field=sympt type=refgroup ref_db=sympt input=checkgroup>",
    "</>",
    "<!!Заключение>",
    "<Вывод db=main field=concl type=char input=edit>",
    "</>",
};

// One key, or the characters of a text typed one key each.
struct Stroke {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;
    QString text;
};
Stroke K(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { return {key, modifiers, {}}; }
Stroke T(const char* text) { return {Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(text)}; }

class EntryKeys : public EntryWindowTest {
protected:
    void MakeKind(const QString& assignments = {}) {
        folder = data.AddKind(QStringLiteral("Клавиши"), 104, {});
        data.env.KindSubfolder = QStringLiteral("db/") + QDir(folder).dirName();
        data.env.MainDB = std::make_unique<TFolderDB>(folder);
        Exec("create table main (code integer, fio char(100), diag char(100), pulse integer, dt date, compl memo, "
             "edema integer, sex integer, state integer, sympt char(100), concl char(100))");
        Exec(QStringLiteral("insert into main (code, fio, pulse, edema, sex, state) values (%1, 'Петрова', 99999999, 0, 0, 0)")
                 .arg(kProtocol));
        Table("sex", {"мужской", "женский"});
        Table("state", {"удовлетворительное", "средней тяжести", "тяжелое", "крайне тяжелое", "агональное",
                        "бессознательное", "возбужденное", "заторможенное", "истощение", "обезвоживание",
                        "лихорадочное", "липкий пот"});
        Table("sympt", {"кашель", "одышка", "слабость", "боль в груди", "головная боль", "тошнота", "рвота", "озноб",
                        "потливость", "сердцебиение", "головокружение"});
        if (!assignments.isEmpty())
            Exec(QStringLiteral("update main set %1 where code=%2").arg(assignments).arg(kProtocol));
        description = kKeysDescription;
    }
    void Table(const QString& name, const QStringList& names) {
        Exec(QStringLiteral("create table %1 (code integer, name char(100))").arg(name));
        for (int i = 0; i < names.size(); ++i)
            Exec(QStringLiteral("insert into %1 values (%2, '%3')").arg(name).arg(i + 1).arg(names[i]));
    }

    void Strike(const std::vector<Stroke>& strokes) {
        for (const Stroke& s : strokes) {
            if (!s.text.isEmpty()) keys.Type(s.text);
            else keys.Press(s.key, s.modifiers);
        }
    }
    // Down until the keyboard row is on the item named name.
    void GoTo(const QString& name) {
        const int row = RowOf(Cur(), name);
        ASSERT_GT(row, 0) << name.toStdString();
        for (int i = 0; i < Cur().RowCount() && Cur().currentRow() < row; ++i) keys.Press(Qt::Key_Down);
        ASSERT_EQ(Cur().currentRow(), row);
    }
    // The item the keyboard row is on, while no editor is open; the editor's item otherwise.
    QString KeyboardItem() {
        const bool editing = view->Editor() || view->Memo();
        const int row = editing ? Cur().Selected() : Cur().currentRow();
        if (!editing && !Cur().hasFocus()) return QStringLiteral("<list without focus>");
        const TNvDescriptorItem* item = row > 0 ? ItemOf(Cur(), row) : nullptr;
        return item ? item->Name : QStringLiteral("<row %1>").arg(row);
    }

    // Grey pixels left of the choices' boxes in a row of the current list: the choice numbers.
    int NumberPixels(const QString& name) {
        const QImage image = Cur().viewport()->grab().toImage();
        const QRect r = Cur().RowRect(RowOf(Cur(), name));
        const int boxLeft = view->Painter().Look().indentStep;  // level 1, no margin
        int grey = 0;
        for (int y = r.top() + view->Painter().Look().nameLineHeight; y <= r.bottom(); ++y)
            for (int x = 0; x < boxLeft - 1; ++x) {
                const QColor c = image.pixel(x, y);
                if (c.red() < 200 && std::abs(c.red() - c.blue()) < 30) ++grey;
            }
        return grey;
    }
    std::vector<int> Heights() {
        std::vector<int> heights;
        for (int row = 0; row < Cur().RowCount(); ++row) heights.push_back(Cur().RowRect(row).height());
        return heights;
    }

    Keyboard keys;
};

// Each case starts on a fresh protocol with the keyboard row moved to its item by Down.
TEST_F(EntryKeys, KeysOfEachItemKind) {
    const struct {
        const char* what;
        const char* preset;  // assignments to the row before it is shown
        const char* start;
        std::vector<Stroke> strokes;
        const char* column;  // the column afterwards
        const char* stored;
        const char* keyboard;  // the item of the keyboard row afterwards (or of the open editor)
        bool editor;           // an editor open on it
    } cases[] = {
        {"edit: Enter opens, Enter writes and opens the next", "", "Диагноз",
         {K(Qt::Key_Return), T("ОРВИ"), K(Qt::Key_Return)}, "diag", "ОРВИ", "Пульс", true},
        {"edit: F2 opens, Tab writes and opens the next", "", "Диагноз",
         {K(Qt::Key_F2), T("ОРВИ"), K(Qt::Key_Tab)}, "diag", "ОРВИ", "Пульс", true},
        {"edit: Escape closes it unwritten", "diag='грипп'", "Диагноз",
         {K(Qt::Key_Return), T("ОРВИ"), K(Qt::Key_Escape)}, "diag", "грипп", "Диагноз", false},
        {"edit: Shift+Tab writes and opens the previous", "", "Пульс",
         {K(Qt::Key_Return), T("72"), K(Qt::Key_Tab, Qt::ShiftModifier)}, "pulse", "72", "Диагноз", true},
        {"edit: Shift+Tab on the first item writes and stays", "", "Диагноз",
         {K(Qt::Key_Return), T("ОРВИ"), K(Qt::Key_Backtab, Qt::ShiftModifier)}, "diag", "ОРВИ", "Диагноз", false},
        {"edit: Tab without an editor moves on and opens the next", "", "Диагноз",
         {K(Qt::Key_Tab)}, "diag", "", "Пульс", true},
        {"date: Enter writes the date checked and opens the memo", "", "Дата осмотра",
         {K(Qt::Key_Return), T("1-2-05"), K(Qt::Key_Return)}, "dt", "2005-02-01", "Жалобы", true},
        {"memo: Enter opens, Tab writes and rests on the check box", "", "Жалобы",
         {K(Qt::Key_Return), T("кашель"), K(Qt::Key_Tab)}, "compl", "кашель", "Отеки", false},
        {"memo: Escape closes it unwritten", "compl='давно'", "Жалобы",
         {K(Qt::Key_F2), T(", часто"), K(Qt::Key_Escape)}, "compl", "давно", "Жалобы", false},
        {"check box: Space sets it and stays", "", "Отеки", {K(Qt::Key_Space)}, "edema", "1", "Отеки", false},
        {"check box: Space again clears it, Enter moves on", "", "Отеки",
         {K(Qt::Key_Space), K(Qt::Key_Space), K(Qt::Key_Return)}, "edema", "0", "Пол", false},
        {"check box: Shift+Tab goes back and opens the memo", "", "Отеки",
         {K(Qt::Key_Backtab, Qt::ShiftModifier)}, "edema", "0", "Жалобы", true},
        {"radio: a digit picks and moves on", "", "Состояние", {T("3")}, "state", "3", "Симптомы", false},
        {"radio: 0 picks the tenth", "", "Состояние", {T("0")}, "state", "10", "Симптомы", false},
        {"radio: letters pick a choice past the tenth", "", "Состояние", {T("лип")}, "state", "12", "Симптомы",
         false},
        {"radio: letters several begin with mark the first, Space picks it", "", "Состояние",
         {T("л"), K(Qt::Key_Space)}, "state", "11", "Симптомы", false},
        {"radio: Left and Right move the mark from the chosen choice", "state=2", "Состояние",
         {K(Qt::Key_Right), K(Qt::Key_Right), K(Qt::Key_Left), K(Qt::Key_Space)}, "state", "3", "Симптомы", false},
        {"radio: a digit without its choice does nothing", "", "Пол", {T("5")}, "sex", "0", "Пол", false},
        {"radio: Enter moves on without a pick", "", "Пол", {K(Qt::Key_Return)}, "sex", "0", "Состояние", false},
        {"check group: digits toggle their choices and stay", "", "Симптомы", {T("313")}, "sympt", "1|",
         "Симптомы", false},
        {"check group: 0 toggles the tenth; Enter past the last item opens the next group", "", "Симптомы",
         {T("0"), K(Qt::Key_Return)}, "sympt", "10|", "Вывод", true},
        {"check group: letters toggle the one choice they begin, a whole word once", "", "Симптомы",
         {T("оз"), T("одышка")}, "sympt", "8|2|", "Симптомы", false},
        {"Up on the first item stays: the heading is no keyboard row", "", "Диагноз", {K(Qt::Key_Up)}, "diag", "",
         "Диагноз", false},
        {"End and Home", "", "Пульс", {K(Qt::Key_End)}, "diag", "", "Симптомы", false},
        {"Home", "", "Симптомы", {K(Qt::Key_Home)}, "diag", "", "Диагноз", false},
        {"PageDown and PageUp go a page at most", "", "Диагноз", {K(Qt::Key_PageDown), K(Qt::Key_PageUp)},
         "diag", "", "Диагноз", false},
        {"Escape without an editor does nothing", "", "Пол", {K(Qt::Key_Escape)}, "sex", "0", "Пол", false},
        {"Ctrl+Enter writes the open editor and closes", "", "Диагноз",
         {K(Qt::Key_Return), T("ОРВИ"), K(Qt::Key_Return, Qt::ControlModifier)}, "diag", "ОРВИ", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        dialogs = ScriptedDialogs();
        MakeKind(QString::fromUtf8(c.preset));
        MousePresses mouse;
        Show();
        GoTo(QString::fromUtf8(c.start));
        Strike(c.strokes);
        EXPECT_EQ(Cell(c.column), QString::fromUtf8(c.stored));
        EXPECT_EQ(mouse.events, 0);
        EXPECT_TRUE(dialogs.messages.empty()) << dialogs.MessageTexts().join(" | ").toStdString();
        if (!c.keyboard) {
            EXPECT_FALSE(view->isVisible());
            continue;
        }
        ASSERT_TRUE(view->isVisible());
        EXPECT_EQ(KeyboardItem(), QString::fromUtf8(c.keyboard));
        EXPECT_EQ(view->Editor() || view->Memo(), c.editor);
    }
}

TEST_F(EntryKeys, TheWindowOpensWithTheKeyboardOnTheFirstItem) {
    MakeKind("diag='ОРВИ', pulse=72");
    Show();
    EXPECT_TRUE(Cur().hasFocus());
    EXPECT_EQ(KeyboardItem(), "Диагноз");
    // A digit on an edit item is no choice; F2 then opens the editor with the value to type over.
    keys.Type("7");
    EXPECT_EQ(view->Editor(), nullptr);
    keys.Press(Qt::Key_F2);
    ASSERT_NE(view->Editor(), nullptr);
    EXPECT_EQ(view->Editor()->text(), "ОРВИ");
    EXPECT_EQ(view->Editor()->selectedText(), "ОРВИ");
}

// Moving on past a group's last item goes where a click on the next list's first row goes,
// and the editor's Down arrow still stops at the end of the list, as it always has.
TEST_F(EntryKeys, MovingOnPastTheLastItemGoesToTheFirstGroupStillToDo) {
    MakeKind("sympt='1|'");
    Show();
    GoTo(QStringLiteral("Симптомы"));
    keys.Press(Qt::Key_Return);
    EXPECT_EQ(Session().CurGroup(), Item("Заключение"));
    EXPECT_EQ(Cur().TopIndex(), 0);
    ASSERT_NE(view->Editor(), nullptr);
    EXPECT_EQ(KeyboardItem(), "Вывод");
    keys.Type("здоров");
    keys.Press(Qt::Key_Down);  // below the last row: written, and no further
    EXPECT_EQ(Cell("concl"), "здоров");
    EXPECT_EQ(view->Editor(), nullptr);
    EXPECT_EQ(KeyboardItem(), "Вывод");
    // "Осмотр" still has items without values: Tab past the last item goes back there.
    keys.Press(Qt::Key_Tab);
    EXPECT_EQ(Session().CurGroup(), Item("Осмотр"));
    ASSERT_NE(view->Editor(), nullptr);
    EXPECT_EQ(KeyboardItem(), "Диагноз");
}

// The numbers show on the keyboard row's choices only, in room the row has anyway, and only
// once the keyboard is in use: a window worked with the mouse looks as it always did.
TEST_F(EntryKeys, ChoiceNumbersShowOnTheKeyboardRowAndChangeNothingElse) {
    MakeKind();
    Show();
    const std::vector<int> heights = Heights();
    const EntryLook& look = view->Painter().Look();
    Click(Cur(), RowOf(Cur(), "Состояние"), look.nameLineHeight + look.valueLineHeight + 3);  // the mouse picks 2
    EXPECT_EQ(Cell("state"), "2");
    EXPECT_EQ(NumberPixels("Состояние"), 0);
    EXPECT_EQ(NumberPixels("Пол"), 0);

    keys.Press(Qt::Key_Up);  // the keyboard: from the clicked row to the one above
    EXPECT_EQ(KeyboardItem(), "Пол");
    EXPECT_GT(NumberPixels("Пол"), 0);
    EXPECT_EQ(NumberPixels("Состояние"), 0);
    EXPECT_EQ(Heights(), heights);
    keys.Press(Qt::Key_Down);
    EXPECT_EQ(NumberPixels("Пол"), 0);
    EXPECT_GT(NumberPixels("Состояние"), 0);
    EXPECT_EQ(Heights(), heights);
    // The highlighted choice starts on the chosen one.
    EXPECT_EQ(Session().HighlightedChoice(*Item("Состояние")), 2);

    // The painter adds the numbers left of the boxes and changes no other pixel of the row;
    // the focus frame is the style's, and the other rows are as the mouse sees them.
    const int row = RowOf(Cur(), "Состояние");
    const QRect rect = Cur().RowRect(row);
    const auto paintRow = [&](bool keyRow) {
        QImage image(rect.size(), QImage::Format_RGB32);
        QPainter painter(&image);
        view->Painter().DrawCurrentItem(Cur(), row, &painter, QRect(QPoint(0, 0), rect.size()), keyRow);
        return image;
    };
    const QImage numbered = paintRow(true), bare = paintRow(false);
    const int boxLeft = look.indentStep;  // level 1, no margin
    int numberPixels = 0, otherPixels = 0;
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x)
            if (numbered.pixel(x, y) != bare.pixel(x, y))
                ++(x < boxLeft && y >= look.nameLineHeight ? numberPixels : otherPixels);
    EXPECT_GT(numberPixels, 0);
    EXPECT_EQ(otherPixels, 0);
    const QImage keyed = Cur().viewport()->grab().toImage();
    view->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage plain = Cur().viewport()->grab().toImage();
    view->setAttribute(Qt::WA_KeyboardFocusChange);
    ASSERT_EQ(keyed.size(), plain.size());
    int outside = 0;
    for (int y = 0; y < keyed.height(); ++y)
        for (int x = 0; x < keyed.width(); ++x)
            outside += !rect.contains(x, y) && keyed.pixel(x, y) != plain.pixel(x, y);
    EXPECT_EQ(outside, 0);
}

// The wheel turned while an editor is open writes it and scrolls the list, which stays where the
// wheel left it even though the row the keyboard was on went out of view.
TEST_F(EntryKeys, TheWheelIsNotUndoneByTheKeyboardRow) {
    MakeKind();
    Show();
    view->resize(760, 220);
    Settle();
    ASSERT_GT(Cur().verticalScrollBar()->maximum(), 1);
    Cur().SetTopIndex(1);
    Settle();
    int last = 1;  // the last row shown whole
    while (last + 1 < Cur().RowCount() && Cur().RowRect(last + 1).bottom() < Cur().viewport()->height()) ++last;
    Click(Cur(), RowOf(Cur(), "Диагноз"));
    ASSERT_NE(view->Editor(), nullptr);
    for (int row = last; row > 1; --row) {  // an edit item low in the list, for its editor to go off
        if (ItemOf(Cur(), row)->GetAttr("input") != "edit") continue;
        QTest::mouseClick(Cur().viewport(), Qt::LeftButton, {}, QPoint(20, Cur().RowRect(row).top() + 2));
        Settle();
        break;
    }
    ASSERT_NE(view->Editor(), nullptr);
    keys.Type("1");
    const QPoint at(20, 20);
    QWheelEvent turn(at, Cur().viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(Cur().viewport(), &turn);
    Settle();
    EXPECT_EQ(view->Editor(), nullptr);
    EXPECT_EQ(Cur().TopIndex(), 0);
    // The keyboard goes on from that row, and brings it back into view.
    const int row = Cur().currentRow();
    ASSERT_GT(row, 0);
    keys.Press(Qt::Key_Down);
    EXPECT_EQ(Cur().currentRow(), row + 1);
    EXPECT_LE(Cur().RowRect(row + 1).bottom(), Cur().viewport()->height());
}

// Escape in a memo shows the item's value again, as a commit would, without writing.
TEST_F(EntryKeys, EscapeInAMemoShowsItsValueAgain) {
    MakeKind("compl='давно'");
    Show();
    GoTo(QStringLiteral("Жалобы"));
    keys.Press(Qt::Key_Return);
    ASSERT_NE(view->Memo(), nullptr);
    EXPECT_EQ(Item("Жалобы")->GetAttr("edited"), "1");
    keys.Type("x");
    keys.Press(Qt::Key_Escape);
    EXPECT_EQ(view->Memo(), nullptr);
    EXPECT_EQ(Item("Жалобы")->GetAttr("edited"), "0");
    EXPECT_EQ(Item("Жалобы")->GetAttr("value"), "давно");
    EXPECT_EQ(Cell("compl"), "давно");
    EXPECT_TRUE(Cur().hasFocus());
}

}  // namespace
