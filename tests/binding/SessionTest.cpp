/*
 * Tests ProtocolSession, which opens one protocol row into a descriptor tree and shows it through
 * three lists. The entered list shows values already entered, grouped under headings. The current
 * list shows the current group's items to edit, and the next list offers the groups still to fill.
 * The fixture's Select sets the current list's selection before each click, as a real click does.
 * The click, key and commit methods then return editor requests and save outcomes, while the tree
 * and the row are checked directly. Saves that fail are kept by the session and written later by
 * RetryUnsaved.
 */
#include "SessionFixture.h"

namespace {

using Kind = EditorRequest::Kind;

// The generated kind has a single group, so the layout has two columns and the next list stays
// empty and hidden. Only Вес and Курит have values in the row, so only they appear under the
// expanded heading of the entered list. Пол, an enum over a two-entry reference, gets inputsize 2.
TEST_F(SessionFixture, GeneratedKindOpensOnItsOneGroup) {
    MakeKind("kur=1, ves=72.5");
    Open();
    TNvDescriptorItem* group = session.Tree()->First();
    EXPECT_EQ(session.CurGroup(), group);
    EXPECT_FALSE(session.ThreeColumns());
    EXPECT_EQ(Rows(current), (QStringList{"+Данные обследования", "Ф.И.О.", "Вес", "Пол", "Курит",
                                          "Пульс", "Примечание"}));
    EXPECT_EQ(Rows(next), QStringList{});
    EXPECT_FALSE(next.IsShown());
    EXPECT_FALSE(frame.IsShown());
    // The entered list's first heading has been clicked, so its values are shown.
    EXPECT_EQ(Rows(entered), (QStringList{"+Данные обследования", "Вес", "Курит"}));
    EXPECT_EQ(entered.Selected(), 0);
    EXPECT_EQ(item("Вес")->GetAttr("inputsize"), "");
    EXPECT_EQ(item("Пол")->GetAttr("inputsize"), "2");
}

// Texts of the generated kind go into char(100) columns, the patient's name included.
TEST_F(SessionFixture, GeneratedTextsStopAtTheirColumnLength) {
    // Both texts are char(100): a 100th character is accepted, a 101st key is dropped, and
    // committing 101 characters is refused. Примечание therefore stays empty in the row.
    MakeKind();
    Open();
    for (const char* name : {"Ф.И.О.", "Примечание"}) {
        SCOPED_TRACE(name);
        Select(name);
        session.CurrentListClick();
        EXPECT_EQ(session.EditKey(u'я', QString(99, u'я'), "").kind, CharDecision::Kind::Accept);
        EXPECT_EQ(session.EditKey(u'я', QString(100, u'я'), "").kind, CharDecision::Kind::Drop);
        EXPECT_EQ(session.CommitEdit(QString(101, u'я')).commit.kind, CommitResult::Kind::Refused);
    }
    EXPECT_EQ(Cell(5, "prim"), "");
}

// Three groups in descriptor source form. b1 has a margin of 4, b2 is a memo three lines high, and
// b3 is a check box.
const QStringList kGroups{
    "<!!A>",
    "<a1 db=main field=a1 type=int input=edit>",
    "<a2 db=main field=a2 type=char input=edit>",
    "</A>",
    "<!!B>",
    "<b1 db=main field=b1 type=int input=edit margin=4>",
    "<b2 db=main field=b2 type=text input=memo inputsize=3>",
    "<b3 db=main field=b3 type=bool input=checkbox>",
    "</B>",
    "<!!C>",
    "<c1 db=main field=c1 type=date input=edit>",
    "</C>",
};

// In row 5, A's items (a1, a2) and C's item (c1) hold values, while B's b1 holds 99999999 and b2
// is empty. B is therefore the only group with something left to enter.
class GroupsSession : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        exec("create table main (code integer, fio char(100), a1 integer, a2 char(200), "
             "b1 integer, b2 memo, b3 integer, c1 date)");
        exec("insert into main values (5, '', 1, 'x', 99999999, '', 0, '2024-01-31')");
        session.SetMetrics(TestMetrics());
        ASSERT_TRUE(session.OpenWith(kGroups, 5));
    }

    void ClickEntered(const QString& name) {
        entered.SetSelected(entered.IndexOf(RowOf(name)));
        session.EnteredListClick();
    }
    // List rows are keyed by the item's Id, and a heading's key carries a leading "+". The entered
    // list is looked up by this key.
    QString RowOf(const QString& name) {
        TNvDescriptorItem* i = item(name);
        return (i->Children() ? "+" : "") + QString::number(i->Id());
    }
};

// More than one group gives the three-column layout. A was expanded in the entered list when the
// session opened.
TEST_F(GroupsSession, OpensOnTheFirstGroupWithSomethingToEnter) {
    EXPECT_TRUE(session.ThreeColumns());
    EXPECT_EQ(session.CurGroup(), item("B"));  // A and C are complete
    EXPECT_EQ(Rows(current), (QStringList{"+B", "b1", "b2", "b3"}));
    EXPECT_EQ(Rows(next), QStringList{});
    EXPECT_EQ(Rows(entered), (QStringList{"+A", "a1", "a2", "+B", "+C"}));
}

// A click expands only the clicked group and collapses the others. Clicking an already open
// heading leaves it open instead of toggling it. Under B, only b3 counts as entered.
TEST_F(GroupsSession, ClickingAHeadingExpandsExactlyThatGroup) {
    ClickEntered("C");
    EXPECT_EQ(Rows(entered), (QStringList{"+A", "+B", "+C", "c1"}));
    EXPECT_EQ(entered.Selected(), 2);
    ClickEntered("C");
    EXPECT_EQ(Rows(entered), (QStringList{"+A", "+B", "+C", "c1"}));
    ClickEntered("B");
    EXPECT_EQ(Rows(entered), (QStringList{"+A", "+B", "b3", "+C"}));
}

// The full text is offered only when the value is longer than 150 characters: 151 characters show
// it and 150 do not.
TEST_F(GroupsSession, LongEnteredValuesAreShownInFull) {
    item("a2")->SetAttr("value", QString(151, u'я'));
    entered.SetSelected(entered.IndexOf(RowOf("a2")));  // A is expanded since the opening
    FullTextRequest shown = session.EnteredListClick();
    EXPECT_TRUE(shown.show);
    EXPECT_EQ(shown.caption, "a2");
    EXPECT_EQ(shown.text.size(), 151);
    item("a2")->SetAttr("value", QString(150, u'я'));
    EXPECT_FALSE(session.EnteredListClick().show);
}

// Double-clicking a2 makes its group A current, scrolls the current list back to the top, and
// offers B, the only incomplete group, in the next list. A double-click with nothing selected
// keeps the current group.
TEST_F(GroupsSession, DoubleClickMakesTheEnclosingGroupCurrent) {
    current.SetTopIndex(2);
    entered.SetSelected(entered.IndexOf(RowOf("a2")));
    session.EnteredListDblClick();
    EXPECT_EQ(session.CurGroup(), item("A"));
    EXPECT_EQ(Rows(current), (QStringList{"+A", "a1", "a2"}));
    EXPECT_EQ(current.TopIndex(), 0);
    EXPECT_EQ(Rows(next), (QStringList{"+B"}));
    entered.SetSelected(-1);
    session.EnteredListDblClick();
    EXPECT_EQ(session.CurGroup(), item("A"));
}

TEST_F(GroupsSession, NextListClickChoosesTheGroup) {
    entered.SetSelected(entered.IndexOf(RowOf("a1")));
    session.EnteredListDblClick();
    next.SetSelected(next.IndexOf(RowOf("B")));
    session.NextListClick();
    EXPECT_EQ(session.CurGroup(), item("B"));
    EXPECT_EQ(Rows(current).first(), "+B");
}

// b1's 77 is not defined, so the editor opens empty. The indent adds 8 per level to the margin of
// 4.
TEST_F(GroupsSession, EditorsOpenWithTheirTextAndPlace) {
    item("b1")->SetAttr("value", "77");  // a value that is not defined is not offered
    Select("b1");
    EditorRequest edit = session.CurrentListClick();
    EXPECT_EQ(edit.kind, Kind::Edit);
    EXPECT_EQ(edit.text, "");
    EXPECT_EQ(edit.indent, 4 + 8);  // margin + half an indent step per level
    EXPECT_EQ(edit.nameHeight, 14);
    EXPECT_EQ(edit.height, 24);
    EXPECT_EQ(session.CurIndex(), 1);
    EXPECT_EQ(current.Selected(), 1);  // still selected after the rebuild

    item("b2")->SetAttr("value", "старое");
    Select("b2");
    EditorRequest memo = session.CurrentListClick();
    EXPECT_EQ(memo.kind, Kind::Memo);
    EXPECT_EQ(memo.text, "старое");  // whatever define says
    // A memo's height is its inputsize times the value line height (3 × 12); an empty or zero size
    // gives one line of 12.
    EXPECT_EQ(memo.height, 3 * 12);
    EXPECT_EQ(item("b2")->GetAttr("edited"), "1");
    // A memo without a size (or a size of 0) still opens one line high.
    for (const char* size : {"", "0"}) {
        item("b2")->SetAttr("inputsize", size);
        Select("b2");
        EXPECT_EQ(session.CurrentListClick().height, 12) << "inputsize '" << size << "'";
    }

    // Row 0 is the group heading, which opens no editor, so OpenEditor has nothing to open either.
    current.SetSelected(0);
    EXPECT_EQ(session.CurrentListClick().kind, Kind::None);
    EXPECT_EQ(session.OpenEditor(), Kind::None);
}

// Enter asks to move on, and GotoCurrent then commits the text and opens the next row's editor.
// The memo's text is trimmed before it is written, and committing resets edited to 0.
TEST_F(GroupsSession, EnterCommitsAndMovesDownTheCurrentList) {
    Select("b1");
    session.CurrentListClick();
    EXPECT_EQ(session.EditKey(u'\r', "42", "").kind, CharDecision::Kind::MoveNext);
    GotoOutcome moved = session.GotoCurrent("42");
    EXPECT_EQ(moved.commit.save.status, SaveOutcome::Status::Written);
    EXPECT_EQ(Cell(5, "b1"), "42");
    EXPECT_EQ(moved.editor.kind, Kind::Memo);  // b2

    session.MemoKey(u'\t');
    moved = session.GotoCurrent("  заметка ");
    EXPECT_EQ(Cell(5, "b2"), "заметка");
    EXPECT_EQ(item("b2")->GetAttr("edited"), "0");
    // b3 is a check box: the row is selected, but no editor opens and the chain stops.
    EXPECT_EQ(moved.editor.kind, Kind::None);
    EXPECT_EQ(current.Selected(), 3);
    // Moving past row 3, the last row, gives no editor.
    session.MoveBy(1);
    EXPECT_EQ(session.GotoCurrent("").editor.kind, Kind::None);  // below the last row
}

// The row above b1 is the heading, so moving up commits "5" and then opens nothing.
TEST_F(GroupsSession, UpFromTheFirstItemCommitsAndOpensNothing) {
    Select("b1");
    session.CurrentListClick();
    session.MoveBy(-1);
    const GotoOutcome moved = session.GotoCurrent("5");
    EXPECT_EQ(Cell(5, "b1"), "5");
    EXPECT_EQ(moved.editor.kind, Kind::None);
    EXPECT_EQ(session.OpenEditor(), Kind::None);
}

// C has to be made current first: expand it in the entered list, then double-click c1. An April
// 31st is rejected and the old day-month-year value is kept. The editor accepts "1-2-05" with a
// one-digit day and month and a two-digit year, a form that SaveItem on its own refuses.
TEST_F(GroupsSession, AWrongDateIsReportedAndTheOldValueKept) {
    ClickEntered("C");
    entered.SetSelected(entered.IndexOf(RowOf("c1")));
    session.EnteredListDblClick();
    Select("c1");
    session.CurrentListClick();
    const EditOutcome wrong = session.CommitEdit("31-04-2024");
    EXPECT_EQ(wrong.commit.kind, CommitResult::Kind::DateInvalid);
    EXPECT_EQ(item("c1")->GetAttr("value"), "31-01-2024");
    EXPECT_EQ(Cell(5, "c1"), "2024-01-31");
    EXPECT_EQ(session.CommitEdit("1-2-05").save.status, SaveOutcome::Status::Written);
    EXPECT_EQ(Cell(5, "c1"), "2005-02-01");
}

// The Ω value is refused before any write. After the row is deleted, the save fails and the tree
// keeps the value the row last held.
TEST_F(GroupsSession, RefusedAndFailedSavesAreReported) {
    entered.SetSelected(entered.IndexOf(RowOf("a1")));
    session.EnteredListDblClick();
    Select("a2");
    session.CurrentListClick();
    const EditOutcome refused = session.CommitEdit("Ωmega");
    EXPECT_EQ(refused.commit.kind, CommitResult::Kind::Refused);
    EXPECT_EQ(item("a2")->GetAttr("value"), "x");
    EXPECT_EQ(Cell(5, "a2"), "x");

    exec("delete from main where code=5");
    const EditOutcome failed = session.CommitEdit("Мар'яна");
    EXPECT_EQ(failed.save.status, SaveOutcome::Status::Failed);
    EXPECT_EQ(item("a2")->GetAttr("value"), "x");  // the tree holds what the row holds
}

// A value that did not reach the row is not shown as entered; it waits, and is written by the
// next try that can.
TEST_F(GroupsSession, AValueNotWrittenIsNotEnteredButWaits) {
    // Two ways of changing a value in group B: committing text into b1, and pressing the check box
    // b3. Each should fail while the row is missing, wait, and then be written by RetryUnsaved.
    struct Way {
        const char* what;
        const char* item;
        std::function<SaveOutcome()> change;
        const char* written;  // the cell once the row is back
    };
    const Way ways[] = {
        {"typed", "b1",
         [&] {
             Select("b1");
             session.CurrentListClick();
             return session.CommitEdit("42").save;
         },
         "42"},
        {"pressed", "b3",
         [&] {
             Select("b3");
             return session.CurrentListPress({}).save;
         },
         "1"},
    };
    // Each pass deletes row 5 and the previous pass restores it. While the row is missing, the
    // changed item's value and the entered list must stay as they were, and the retry must report
    // exactly one waiting value.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        TNvDescriptorItem* changed = item(way.item);
        const QString before = changed->GetAttr("value");
        ClickEntered("B");
        const QStringList enteredBefore = Rows(entered);
        exec("delete from main where code=5");  // another user deleted the protocol meanwhile
        EXPECT_EQ(way.change().status, SaveOutcome::Status::Failed);
        EXPECT_EQ(changed->GetAttr("value"), before);
        EXPECT_EQ(Rows(entered), enteredBefore);
        const std::vector<UnsavedValue> waiting = session.RetryUnsaved();
        ASSERT_EQ(waiting.size(), 1u);
        EXPECT_EQ(waiting[0].item, changed);
        EXPECT_EQ(changed->GetAttr("value"), before);

        // Once the row is back, the retry writes the waiting value, returns nothing left, sets the
        // value and define on the item, and the rebuilt entered list shows the item.
        exec("insert into main values (5, '', 1, 'x', 99999999, '', 0, '2024-01-31')");
        EXPECT_TRUE(session.RetryUnsaved().empty());
        EXPECT_EQ(Cell(5, way.item), way.written);
        EXPECT_EQ(changed->GetAttr("value"), way.written);
        EXPECT_EQ(changed->GetAttr("define"), "1");
        session.BuildEnteredList();
        EXPECT_TRUE(Rows(entered).contains(way.item)) << Rows(entered).join(' ').toStdString();
    }
}

// With the row gone, the commit of 42 fails. Reopening b1's editor still shows the waiting 42,
// although the item is not marked defined.
TEST_F(GroupsSession, AnEditorOpensAgainOnTheValueThatWaits) {
    exec("delete from main where code=5");
    Select("b1");
    session.CurrentListClick();
    session.CommitEdit("42");
    Select("b1");
    EXPECT_EQ(session.CurrentListClick().text, "42");
    EXPECT_NE(item("b1")->GetAttr("define"), "1");
}

// Close commits the text of the open editor, then drops the tree.
TEST_F(GroupsSession, ClosingCommitsTheOpenEditor) {
    Select("b1");
    session.CurrentListClick();
    EXPECT_EQ(session.Close("17").save.status, SaveOutcome::Status::Written);
    EXPECT_EQ(Cell(5, "b1"), "17");
    EXPECT_EQ(session.Tree(), nullptr);
}

// The editor is registered as "шкала" and the descriptor asks for "Шкала", so a match ignoring
// case is expected. The callback receives the item and the registered number 3. An input type with
// no registration calls nothing.
TEST_F(SessionFixture, CustomInputCallsOnlyARegisteredEditor) {
    exec("create table main (code integer, fio char(100))");
    exec("insert into main (code) values (5)");
    int calls = 0;
    int data = 0;
    registry.Register("шкала", {{}, {}, [&](TNvDescriptorItem& i, int d) {
                                   ++calls;
                                   data = d;
                                   i.SetAttr("value", "set");
                               }, 3});
    session.SetMetrics(TestMetrics());
    ASSERT_TRUE(session.OpenWith({"<!!Г>", "<Своё type=custom input=custom inputtype=Шкала>",
                                  "<Чужое type=custom input=custom inputtype=нет>"}, 5));
    Select("Своё");
    EXPECT_EQ(session.CurrentListClick().kind, Kind::None);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(data, 3);
    EXPECT_EQ(item("Своё")->GetAttr("value"), "set");
    Select("Чужое");
    EXPECT_EQ(session.CurrentListClick().kind, Kind::None);
    EXPECT_EQ(calls, 1);
}

// Every group is complete, so the session opens on "loose", a top-level item outside any group,
// and offers no next groups.
TEST_F(SessionFixture, CompleteProtocolOpensOnTheFirstTopLevelItem) {
    exec("create table main (code integer, fio char(100), a integer)");
    exec("insert into main values (5, '', 1)");
    session.SetMetrics(TestMetrics());
    ASSERT_TRUE(session.OpenWith({"<loose db=main field=a type=int>", "<!!A>",
                                  "<a db=main field=a type=int>"}, 5));
    EXPECT_EQ(Rows(next), QStringList{});
    EXPECT_EQ(session.CurGroup(), item("loose"));
    EXPECT_EQ(Rows(current), (QStringList{"+loose"}));
}

// Protocol 6 has no row, so Open fails and items are left without define.
TEST_F(SessionFixture, AProtocolWithoutARowOpensEmpty) {
    MakeKind();
    session.SetMetrics(TestMetrics());
    EXPECT_FALSE(session.Open(6));
    EXPECT_EQ(item("Курит")->GetAttr("define"), "");
}

}  // namespace
