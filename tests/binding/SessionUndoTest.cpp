// Undo in a protocol's session: changes taken back latest first, each written to the row.
#include "SessionFixture.h"

namespace {

// Opens protocol 5 of the generated kind with ves set to 72.5, so undoing every change must bring
// ves back to 72.5.
class UndoSession : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        MakeKind("ves=72.5");
        Open();
    }

    // Opens the item's editor through a click before committing, as a user would.
    EditOutcome Commit(const QString& name, const QString& text) {
        Select(name);
        session.CurrentListClick();
        return session.CommitEdit(text);
    }
    // The three columns that the undo tests change, as row 5 holds them.
    QStringList Cells() { return {Cell(5, "ves"), Cell(5, "kur"), Cell(5, "prim")}; }
};

// Four changes are recorded: two commits from Вес's one editor, a press on Курит, and a commit on
// Примечание. Each undo takes back the latest remaining change, writes it, and reports its item.
// After the last undo the entered list matches the opening again, and a further undo writes
// nothing.
TEST_F(UndoSession, TakesBackEachChangeLatestFirstDownToTheOpenedProtocol) {
    const QStringList opened = Cells();
    const QStringList enteredAtOpening = Rows(entered);
    Commit("Вес", "80");
    session.CommitEdit("81");  // the same editor committed twice: two changes
    Select("Курит");
    session.CurrentListPress({});
    Commit("Примечание", "кашель");
    ASSERT_EQ(Cells(), (QStringList{"81", "1", "кашель"}));

    struct Step {
        const char* item;
        QStringList cells;
    };
    const Step steps[] = {
        {"Примечание", {"81", "1", ""}},
        {"Курит", {"81", "0", ""}},
        {"Вес", {"80", "0", ""}},
        {"Вес", opened},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.item);
        const UndoOutcome undone = session.Undo();
        ASSERT_TRUE(undone.undone);
        EXPECT_EQ(undone.item, item(step.item));
        EXPECT_EQ(undone.save.status, SaveOutcome::Status::Written);
        EXPECT_EQ(Cells(), step.cells);
    }
    EXPECT_EQ(item("Вес")->GetAttr("value"), "72.5");
    EXPECT_EQ(Rows(entered), enteredAtOpening);

    EXPECT_FALSE(session.CanUndo());
    const UndoOutcome nothing = session.Undo();
    EXPECT_FALSE(nothing.undone);
    EXPECT_EQ(nothing.save.statement, "");
    EXPECT_EQ(Cells(), opened);
}

// Committing the value the item already holds records no change. Reopening starts with nothing to
// undo, but the row keeps the 90 written before.
TEST_F(UndoSession, OnlyChangesWrittenInThisShowingAreTakenBack) {
    Commit("Вес", "72.5");  // the value it had: nothing changed
    EXPECT_FALSE(session.CanUndo());
    Commit("Вес", "90");
    ASSERT_TRUE(session.CanUndo());
    Open();  // a new showing starts with nothing to undo
    EXPECT_FALSE(session.CanUndo());
    EXPECT_EQ(Cell(5, "ves"), "90");
}

// An undo that fails because the row is missing keeps 90 in the tree and stays available. After
// the row is restored, the same undo writes 72.5 and uses up the history.
TEST_F(UndoSession, AnUndoTheRowDidNotTakeCanBeTriedAgain) {
    Commit("Вес", "90");
    exec("delete from main where code=5");
    const UndoOutcome failed = session.Undo();
    EXPECT_EQ(failed.save.status, SaveOutcome::Status::Failed);
    EXPECT_EQ(item("Вес")->GetAttr("value"), "90");  // the tree shows what the row holds
    ASSERT_TRUE(session.CanUndo());

    exec("insert into main (code, fio, ves, pol, kur, puls, prim) values (5, '', 90, 0, 0, 99999999, '')");
    EXPECT_EQ(session.Undo().save.status, SaveOutcome::Status::Written);
    EXPECT_EQ(Cell(5, "ves"), "72.5");
    EXPECT_FALSE(session.CanUndo());
}

}  // namespace
