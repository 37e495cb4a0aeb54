// The keyboard's rules without a window: which row a key moves to, which choice a digit or
// letters pick, and what the session does with a key on each kind of item.
#include "SessionFixture.h"

#include "binding/ChoiceKeys.h"
#include "binding/KeyRows.h"

namespace {

using Kind = EditorRequest::Kind;

MemoryEntryList ListOf(const QStringList& rows) {
    MemoryEntryList list;
    for (const QString& row : rows) list.AddRow(row);
    return list;
}

TEST(KeyRows, StepsPassOverHeadingsAndStopAtTheEnds) {
    // Headings first and in the middle (a list of the entered kind) and at the end.
    const MemoryEntryList list = ListOf({"+1", "2", "3", "+4", "5", "6", "7", "+8"});
    const struct {
        int from;
        RowStep step;
        int page;
        int to;
    } cases[] = {
        {1, RowStep::Up, 1, 1},
        {2, RowStep::Down, 1, 4},
        {4, RowStep::Up, 1, 2},
        {6, RowStep::Down, 1, 6},
        {1, RowStep::PageDown, 3, 4},
        {1, RowStep::PageDown, 4, 5},
        {1, RowStep::PageDown, 2, 4},   // a heading a page away: the row beyond it
        {2, RowStep::PageDown, 0, 4},   // a page is one row at least
        {1, RowStep::PageDown, 50, 6},  // nothing beyond the last heading: the row before it
        {6, RowStep::PageUp, 1, 5},
        {6, RowStep::PageUp, 3, 2},
        {6, RowStep::PageUp, 50, 1},
        {4, RowStep::Home, 1, 1},
        {1, RowStep::End, 1, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepKeyRow(list, c.from, c.step, c.page), c.to) << c.from << " step " << int(c.step) << " page " << c.page;
    EXPECT_EQ(FirstKeyRow(list), 1);
    EXPECT_EQ(LastKeyRow(list), 6);
    EXPECT_FALSE(IsKeyRow(list, 0));
    EXPECT_FALSE(IsKeyRow(list, 8));
    const MemoryEntryList headingOnly = ListOf({"+1"});
    EXPECT_EQ(FirstKeyRow(headingOnly), -1);
}

TEST(ChoiceKeys, DigitsNameTheFirstTenChoices) {
    const struct {
        char32_t ch;
        int count;
        std::optional<int> choice;
    } cases[] = {
        {U'1', 4, 1}, {U'4', 4, 4}, {U'5', 4, std::nullopt}, {U'9', 12, 9}, {U'0', 12, 10},
        {U'0', 9, std::nullopt}, {U'a', 12, std::nullopt}, {U'ф', 12, std::nullopt}, {U'1', 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ChoiceOfDigit(c.ch, c.count), c.choice) << char(c.ch) << " of " << c.count;
    EXPECT_EQ(ChoiceDigitText(1), "1");
    EXPECT_EQ(ChoiceDigitText(10), "0");
    EXPECT_EQ(ChoiceDigitText(11), "");
    EXPECT_EQ(StepChoice(1, -1, 4), 1);
    EXPECT_EQ(StepChoice(4, 1, 4), 4);
    EXPECT_EQ(StepChoice(2, 1, 4), 3);
}

// Each sequence is typed on a fresh item; after each letter: what it picked or marked.
TEST(ChoiceKeys, LettersPickTheOneChoiceTheyBegin) {
    const QStringList names{"одышка", "озноб", " Обморок", "кашель", "липкий пот", "лихорадка"};
    const struct {
        const char* typed;
        std::vector<const char*> after;  // per letter: "p N" picked, "h N" marked, "-" nothing
    } cases[] = {
        {"к", {"p 4"}},
        {"оз", {"h 1", "p 2"}},
        {"Об", {"h 1", "p 3"}},  // no regard to case or to leading blanks
        {"лип", {"h 5", "h 5", "p 5"}},
        {"лих", {"h 5", "h 5", "p 6"}},
        {"кашель", {"p 4", "-", "-", "-", "-", "-"}},  // a whole word picks once
        {"кк", {"p 4", "p 4"}},        // a second word starts anew
        {"лд", {"h 5", "-"}},          // nothing begins so: the letter alone, which begins nothing
        {"лк", {"h 5", "p 4"}},        // the letter alone begins one
        {"я", {"-"}},
    };
    for (const auto& c : cases) {
        ChoiceTyping typing;
        const QString typed = QString::fromUtf8(c.typed);
        ASSERT_EQ(size_t(typed.size()), c.after.size()) << c.typed;
        for (qsizetype i = 0; i < typed.size(); ++i) {
            const ChoiceTyping::Result r = typing.Type(typed[i].unicode(), names);
            const QString got = r.pick ? QStringLiteral("p %1").arg(*r.pick)
                                : r.highlight ? QStringLiteral("h %1").arg(*r.highlight)
                                              : QStringLiteral("-");
            EXPECT_EQ(got, c.after[i]) << c.typed << " letter " << i;
        }
    }
}

const QStringList kKeyGroups{
    "<!!A>",
    "<a1 db=main field=a1 type=int input=edit>",
    "<a2 db=main field=a2 type=text input=memo inputsize=2>",
    "<a3 db=main field=a3 type=bool input=checkbox>",
    "<a4 db=main field=a4 type=ref ref_db=colour input=radio>",
    "<a5 db=main field=a5 type=refgroup ref_db=colour input=checkgroup>",
    "</A>",
    "<!!B>",
    "<b1 db=main field=b1 type=int input=edit>",
    "<b2 db=main field=b2 type=ref ref_db=colour input=radio>",
    "</B>",
    "<!!C>",
    "<c1 db=main field=c1 type=char input=edit>",
    "</C>",
};

// A session on three groups over in-memory lists; C is complete, A and B are to do.
class KeySession : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        exec("create table main (code integer, fio char(100), a1 integer, a2 memo, a3 integer, a4 integer, "
             "a5 char(100), b1 integer, b2 integer, c1 char(100))");
        exec("insert into main values (5, '', 99999999, '', 0, 0, '', 99999999, 0, 'готово')");
        Reference("colour", {"красный", "зеленый", "синий", "желтый", "белый", "черный", "серый", "розовый",
                             "фиолетовый", "оранжевый", "коричневый", "голубой"});
        session.SetMetrics(TestMetrics());
        ASSERT_TRUE(session.OpenWith(kKeyGroups, 5));
    }

    KeyOutcome Press(EntryKey key, char32_t ch = 0) { return session.Key({key, ch, 3}); }
    QString KeyItem() {
        const int row = session.KeyRow();
        return row < 0 ? QStringLiteral("<none>") : session.ItemOfRow(current.Row(row))->Name;
    }
    void KeyTo(const QString& name) {
        Select(name);
        ASSERT_EQ(KeyItem(), name);
    }
};

TEST_F(KeySession, TheKeyboardRowStartsOnTheFirstItemAndOutlivesRebuilds) {
    EXPECT_EQ(session.CurGroup(), item("A"));
    EXPECT_EQ(KeyItem(), "a1");
    EXPECT_EQ(Press(EntryKey::Down).handled, true);
    EXPECT_EQ(KeyItem(), "a2");
    session.BuildLists();  // takes the selection
    EXPECT_EQ(current.Selected(), -1);
    EXPECT_EQ(KeyItem(), "a2");
    EXPECT_EQ(session.ShowKeyRow(), 2);
    EXPECT_EQ(current.Selected(), 2);
    // A heading selected by a click is no keyboard row: the keyboard stays where it was.
    current.SetSelected(0);
    EXPECT_EQ(KeyItem(), "a2");
    // Nor does a key work while an editor is open: the editor takes its keys.
    KeyTo("a1");
    EXPECT_EQ(Press(EntryKey::Enter).editor.kind, Kind::Edit);
    EXPECT_FALSE(Press(EntryKey::Down).handled);
}

// Each case starts on a fresh session with the keyboard row on its item.
TEST_F(KeySession, KeysOnEachKindOfItem) {
    const struct {
        const char* what;
        const char* on;
        std::vector<std::pair<EntryKey, char32_t>> keys;
        const char* column;
        const char* stored;
        const char* keyboard;  // the keyboard row's item afterwards
        Kind editor;           // open afterwards
    } cases[] = {
        {"Enter on an edit item opens it", "a1", {{EntryKey::Enter, 0}}, "a1", "99999999", "a1", Kind::Edit},
        {"F2 on a memo opens it", "a2", {{EntryKey::Edit, 0}}, "a2", "", "a2", Kind::Memo},
        {"F2 on a choice item does nothing", "a4", {{EntryKey::Edit, 0}}, "a4", "0", "a4", Kind::None},
        {"Tab moves on and opens the memo", "a1", {{EntryKey::Tab, 0}}, "a1", "99999999", "a2", Kind::Memo},
        {"Shift+Tab moves back onto the check box", "a4", {{EntryKey::Backtab, 0}}, "a4", "0", "a3", Kind::None},
        {"Shift+Tab on the first item stays", "a1", {{EntryKey::Backtab, 0}}, "a1", "99999999", "a1", Kind::None},
        {"Space sets a check box and stays", "a3", {{EntryKey::Space, 0}}, "a3", "1", "a3", Kind::None},
        {"Enter on a check box moves on", "a3", {{EntryKey::Enter, 0}}, "a3", "0", "a4", Kind::None},
        {"a digit picks a radio choice and moves on", "a4", {{EntryKey::Character, U'3'}}, "a4", "3", "a5",
         Kind::None},
        {"0 picks the tenth", "a4", {{EntryKey::Character, U'0'}}, "a4", "10", "a5", Kind::None},
        {"a letter only one choice begins with picks it, past the tenth too", "a4", {{EntryKey::Character, U'г'}},
         "a4", "12", "a5", Kind::None},
        {"letters several choices begin with mark the first; Space picks it", "a4",
         {{EntryKey::Character, U'к'}, {EntryKey::Space, 0}}, "a4", "1", "a5", Kind::None},
        {"Right, Right, Left, Space picks the second", "a4",
         {{EntryKey::Right, 0}, {EntryKey::Right, 0}, {EntryKey::Left, 0}, {EntryKey::Space, 0}}, "a4", "2",
         "a5", Kind::None},
        {"Left on the first choice stays there", "a4", {{EntryKey::Left, 0}, {EntryKey::Space, 0}}, "a4", "1",
         "a5", Kind::None},
        {"Enter on a radio moves on without a pick", "a4", {{EntryKey::Enter, 0}}, "a4", "0", "a5", Kind::None},
        {"a letter no choice begins with does nothing", "a4", {{EntryKey::Character, U'я'}}, "a4", "0", "a4",
         Kind::None},
        {"check group: digits toggle and stay", "a5",
         {{EntryKey::Character, U'2'}, {EntryKey::Character, U'0'}, {EntryKey::Character, U'2'}}, "a5", "10|",
         "a5", Kind::None},
        {"check group: Space toggles the highlighted", "a5", {{EntryKey::Right, 0}, {EntryKey::Space, 0}}, "a5",
         "2|", "a5", Kind::None},
        {"check group: letters typed before a move begin nothing after it", "a5",
         {{EntryKey::Character, U'к'}, {EntryKey::Up, 0}, {EntryKey::Down, 0}, {EntryKey::Character, U'о'}}, "a5",
         "10|", "a5", Kind::None},
        {"past the last item: the next group's first item opens", "a5", {{EntryKey::Enter, 0}}, "a5", "", "b1",
         Kind::Edit},
        {"a radio pick on the last item moves on into the next group", "b2", {{EntryKey::Character, U'1'}}, "b2",
         "1", "a1", Kind::Edit},
        {"Down and Up move the keyboard row only", "a1", {{EntryKey::Down, 0}, {EntryKey::Down, 0}, {EntryKey::Up, 0}},
         "a1", "99999999", "a2", Kind::None},
        {"End, then PageUp by three rows", "a1", {{EntryKey::End, 0}, {EntryKey::PageUp, 0}}, "a1", "99999999", "a2",
         Kind::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("update main set a1=99999999, a2='', a3=0, a4=0, a5='', b1=99999999, b2=0 where code=5");
        ASSERT_TRUE(session.OpenWith(kKeyGroups, 5));
        if (QString(c.on).startsWith(u'b')) {
            next.SetSelected(next.IndexOf(QStringLiteral("+%1").arg(item("B")->Id())));
            session.NextListClick();
        }
        KeyTo(c.on);
        for (const auto& [key, ch] : c.keys) EXPECT_TRUE(Press(key, ch).handled);
        EXPECT_EQ(Cell(5, c.column), c.stored);
        EXPECT_EQ(KeyItem(), c.keyboard);
        EXPECT_EQ(session.OpenEditor(), c.editor);
    }
}

TEST_F(KeySession, AChoiceKeyReportsTheItemItChangedAndItsSave) {
    KeyTo("a4");
    const KeyOutcome outcome = Press(EntryKey::Character, U'2');
    EXPECT_TRUE(outcome.choice.applied);
    EXPECT_EQ(outcome.changed, item("a4"));
    EXPECT_EQ(outcome.choice.save.status, SaveOutcome::Status::Written);
    // The keyboard moved on; the changed item is the radio, not the one it moved to.
    EXPECT_EQ(KeyItem(), "a5");
    EXPECT_EQ(item("a4")->GetAttr("define"), "1");
}

// The highlight starts on a radio's chosen value, or on the first choice; it is the item's
// own and starts afresh on another item.
TEST_F(KeySession, TheHighlightStartsOnTheChosenChoice) {
    exec("update main set a4=3 where code=5");
    ASSERT_TRUE(session.OpenWith(kKeyGroups, 5));
    KeyTo("a4");
    EXPECT_EQ(session.HighlightedChoice(*item("a4")), 3);
    Press(EntryKey::Right);
    EXPECT_EQ(session.HighlightedChoice(*item("a4")), 4);
    KeyTo("a5");
    EXPECT_EQ(session.HighlightedChoice(*item("a5")), 1);
    EXPECT_EQ(session.HighlightedChoice(*item("a1")), 0);
}

TEST_F(KeySession, EscapeClosesTheEditorWithoutACommit) {
    exec("update main set a2='старое' where code=5");
    ASSERT_TRUE(session.OpenWith(kKeyGroups, 5));
    KeyTo("a2");
    const EditorRequest memo = Press(EntryKey::Enter).editor;
    EXPECT_EQ(memo.kind, Kind::Memo);
    EXPECT_EQ(item("a2")->GetAttr("edited"), "1");
    session.CancelEditor();
    EXPECT_EQ(session.OpenEditor(), Kind::None);
    EXPECT_EQ(item("a2")->GetAttr("edited"), "0");
    EXPECT_EQ(item("a2")->GetAttr("value"), "старое");
    EXPECT_EQ(Cell(5, "a2"), "старое");
    EXPECT_EQ(KeyItem(), "a2");
    // A commit after it has nothing to commit.
    EXPECT_EQ(session.GotoCurrent("новое").commit.save.status, SaveOutcome::Status::Skipped);
    EXPECT_EQ(Cell(5, "a2"), "старое");
}

// The editors' own moves: Enter and Tab go on past the group's end, the arrows do not.
TEST_F(KeySession, EditorMovesOnlyEnterAndTabLeaveTheGroup) {
    next.SetSelected(next.IndexOf(QStringLiteral("+%1").arg(item("B")->Id())));
    session.NextListClick();
    KeyTo("b1");
    ASSERT_EQ(Press(EntryKey::Enter).editor.kind, Kind::Edit);
    session.MoveBy(1);
    EXPECT_EQ(session.GotoCurrent("7").editor.kind, Kind::None);  // onto the radio b2
    EXPECT_EQ(KeyItem(), "b2");
    KeyTo("b1");
    Press(EntryKey::Enter);
    session.MoveBy(2);  // below the last row by arrow: closes, the group stays
    EXPECT_EQ(session.GotoCurrent("8").editor.kind, Kind::None);
    EXPECT_EQ(session.CurGroup(), item("B"));
    EXPECT_EQ(KeyItem(), "b1");
    Press(EntryKey::Enter);
    EXPECT_EQ(session.EditKey(U'\t', "9", "").kind, CharDecision::Kind::MoveNext);
    session.MoveOn(1);  // and once more past b2: into A, the first group still to do
    EXPECT_EQ(session.GotoCurrent("9").editor.kind, Kind::Edit);
    EXPECT_EQ(session.CurGroup(), item("A"));
    EXPECT_EQ(Cell(5, "b1"), "9");
}

}  // namespace
