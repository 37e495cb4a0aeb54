/*
 * Checks the editor's input rules case by case: the decision on each typed character, typing and
 * pasting a whole text, and committing an editor's text into an item's value and define
 * attributes. Each case builds a descriptor tree with one item whose type, and at times size,
 * value and define, come from the case, runs the rule, and compares the decision kind, replacement
 * and reason, or the attributes afterwards. The locale decides whether a point or a comma is the
 * decimal separator. Each table's label is printed by SCOPED_TRACE when a case fails.
 */
#include "binding/EditRules.h"

#include <gtest/gtest.h>

namespace {

using Decision = CharDecision::Kind;
using Commit = CommitResult::Kind;

// Passed explicitly so that the expected separators do not depend on the machine's default locale.
const QLocale kRussian(QLocale::Russian);  // decimal comma
const QLocale kEnglish(QLocale::English);  // decimal point

// before and after are the editor's text on either side of the cursor; replacement is compared
// only when the decision is Replace.
struct CharCase {
    const char* what;
    QString type;
    QString before;
    char32_t ch;
    QString after;
    QLocale locale;
    Decision decision;
    QChar replacement = {};
};

TEST(EditRules, CharacterFilters) {
    // A character typed into a number is judged with the text around it: a minus alone is dropped
    // but accepted before "5", and "e" between 1 and 5 is accepted. Code 8 is accepted for any
    // type, 13 and 9 move on; a date takes digits and dashes but no full stop and refuses a day of
    // 32; a character cp1251 lacks is dropped even from a text.
    const CharCase cases[] = {
        {"digit into an int", "int", "1", u'2', "", kRussian, Decision::Accept},
        {"minus into an int", "int", "", u'-', "", kRussian, Decision::Drop},
        {"plus into an int", "null", "", u'+', "", kRussian, Decision::Drop},
        {"blank into an int", "int", "1", u' ', "", kRussian, Decision::Drop},
        {"separator into an int", "int", "1", u',', "", kRussian, Decision::Drop},
        {"control character into an int", "int", "1", 22, "", kRussian, Decision::Drop},
        {"backspace always", "int", "1", 8, "", kRussian, Decision::Accept},
        {"enter moves on", "date", "1", 13, "", kRussian, Decision::MoveNext},
        {"tab moves on", "char", "", 9, "", kRussian, Decision::MoveNext},
        {"point becomes the comma", "float", "1", u'.', "", kRussian, Decision::Replace, u','},
        {"comma stays a comma", "float", "1", u',', "", kRussian, Decision::Accept},
        {"comma becomes the point", "double", "1", u',', "", kEnglish, Decision::Replace, u'.'},
        {"digit after the comma", "float", "1,", u'5', "", kRussian, Decision::Accept},
        {"second separator", "float", "1,5", u'.', "", kRussian, Decision::Drop},
        {"minus alone", "float", "", u'-', "", kRussian, Decision::Drop},
        {"minus before digits", "float", "", u'-', "5", kRussian, Decision::Accept},
        {"letter into a float", "float", "1", u'x', "", kRussian, Decision::Drop},
        {"group separator into a float", "float", "1", 0xA0, "234", kRussian, Decision::Drop},
        {"exponent inside a float", "float", "1", u'e', "5", kRussian, Decision::Accept},
        {"control key leaving a number", "float", "1", 3, "", kRussian, Decision::Accept},
        {"control key leaving nothing", "float", "", 3, "", kRussian, Decision::Drop},
        {"date digit", "date", "1", u'2', "", kRussian, Decision::Accept},
        {"date separator", "date", "12", u'-', "", kRussian, Decision::Accept},
        {"date full stop cannot be typed", "date", "05", u'.', "", kRussian, Decision::Drop},
        {"trailing slash after a year", "date", "12-05-2024", u'/', "", kRussian, Decision::Drop},
        {"day out of range", "date", "32", u'-', "", kRussian, Decision::Drop},
        {"anything into a text", "char", "", u'%', "", kRussian, Decision::Accept},
        {"Cyrillic into a text", "text", "", u'ё', "", kRussian, Decision::Accept},
        {"a character cp1251 lacks", "char", "", 0x3A9, "", kRussian, Decision::Drop},
        {"an emoji into a text", "char", "", 0x1F600, "", kRussian, Decision::Drop},
        {"an emoji into an int", "int", "1", 0x1F600, "", kRussian, Decision::Drop},
    };
    for (const CharCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree for each case, so no attribute of one case is left for the next.
        TNvDescriptor tree;
        TNvDescriptorItem& item = tree.AddItem("x");
        item.SetAttr("type", c.type);
        const CharDecision decision = AcceptEditChar(item, c.before, c.ch, c.after, c.locale);
        EXPECT_EQ(decision.kind, c.decision);
        if (c.decision == Decision::Replace) {
            EXPECT_EQ(decision.replacement, c.replacement);
        }
    }
}

TEST(EditRules, RefusedCharacterOfTheCodePageSaysWhy) {
    TNvDescriptor tree;
    TNvDescriptorItem& item = tree.AddItem("x");
    item.SetAttr("type", "char");
    // No locale is passed here; the reason names the refused character, and an accepted one comes
    // with no reason.
    const CharDecision decision = AcceptEditChar(item, "", 0x3A9, "");
    EXPECT_TRUE(decision.reason.contains("Ω")) << decision.reason.toStdString();
    EXPECT_TRUE(AcceptEditChar(item, "", u'a', "").reason.isEmpty());
}

// A character outside the Basic Multilingual Plane is two UTF-16 units; the refusal names the
// whole character, and half of a pair (which is no character at all) by its code.
TEST(EditRules, ARefusedCharacterIsNamedWhole) {
    struct Case {
        const char* what;
        QString text;
        QString named;  // in the refusal; empty when the text passes
    };
    // The last case passes: Cyrillic, Latin, № and guillemets are all in cp1251.
    const Case cases[] = {
        {"an emoji", QStringLiteral("a😀b"), QStringLiteral("«😀» (U+1F600)")},
        {"an emoji first", QStringLiteral("😀"), QStringLiteral("«😀» (U+1F600)")},
        {"a lone high surrogate", QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b"),
         "U+D83D"},
        {"a lone low surrogate at the end", QStringLiteral("ab") + QChar(0xDE00), "U+DE00"},
        {"Cyrillic, Latin and cp1251 signs", QStringLiteral("Иванов Ivan № «1»"), ""},
    };
    TNvDescriptor tree;
    TNvDescriptorItem& item = tree.AddItem("x");
    item.SetAttr("type", "char");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same text goes through both typing and committing, and both must agree in refusing
        // it.
        const TypedText typed = TypeIntoEditor(item, c.text);
        const CommitResult commit = CommitEditValue(item, c.text);
        if (c.named.isEmpty()) {
            EXPECT_EQ(typed.text, c.text);
            EXPECT_EQ(typed.refusal, "");
            EXPECT_EQ(commit.kind, Commit::Stored);
            continue;
        }
        // Both messages must name the character and hold no U+FFFD, which would show a half pair
        // turned into the replacement character.
        for (const QString& said : {typed.refusal, commit.reason}) {
            EXPECT_TRUE(said.contains(c.named)) << said.toStdString();
            EXPECT_FALSE(said.contains(QChar(0xFFFD))) << said.toStdString();
        }
        EXPECT_EQ(commit.kind, Commit::Refused);
    }
}

// Each call adds another item to the same tree; a null size leaves the attribute unset, which the
// cases use for no limit.
TNvDescriptorItem& SizedItem(TNvDescriptor& tree, const QString& type, const QString& size) {
    TNvDescriptorItem& item = tree.AddItem("x");
    item.SetAttr("type", type);
    if (!size.isNull()) item.SetAttr("size", size);
    return item;
}

// A text item's "size" is its column's length: nothing longer is typed, pasted or committed,
// since the engine would refuse the whole value.
TEST(EditRules, TypingStopsAtTheColumnLength) {
    struct Case {
        const char* what;
        QString type, size, before;
        char32_t ch;
        QString after;
        Decision decision;
        bool told;
    };
    const QString five = QStringLiteral("абвгд");
    // The limit counts the text on both sides of the cursor: "аб" + "е" + "вгд" makes six and is
    // dropped, while over a selection only "аб" and "гд" remain, so the typed character makes
    // five. Control keys pass at the limit, and a missing or non-numeric size sets none.
    const Case cases[] = {
        {"the last character that fits", "char", "5", "абвг", u'д', "", Decision::Accept, false},
        {"one more", "char", "5", five, u'е', "", Decision::Drop, true},
        {"one more in the middle", "text", "5", "аб", u'е', "вгд", Decision::Drop, true},
        {"over a selection it replaces", "char", "5", "аб", u'е', "гд", Decision::Accept, false},
        {"backspace at the limit", "char", "5", five, 8, "", Decision::Accept, false},
        {"enter at the limit", "char", "5", five, 13, "", Decision::MoveNext, false},
        {"no size", "char", QString(), QString(300, u'я'), u'я', "", Decision::Accept, false},
        {"a size that is no number", "char", "много", five, u'е', "", Decision::Accept, false},
    };
    TNvDescriptor tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TNvDescriptorItem& item = SizedItem(tree, c.type, c.size);
        const CharDecision decision = AcceptEditChar(item, c.before, c.ch, c.after);
        EXPECT_EQ(decision.kind, c.decision);
        EXPECT_EQ(decision.reason.contains("5"), c.told) << decision.reason.toStdString();
    }
    // Typing seven characters into five keeps the first five and reports the rest.
    const TypedText typed = TypeIntoEditor(SizedItem(tree, "char", "5"), QStringLiteral("абвгдеж"));
    EXPECT_EQ(typed.text, five);
    EXPECT_FALSE(typed.refusal.isEmpty());  // the command line refuses the text, not cuts it
}

TEST(EditRules, APasteIsCutToTheColumnLength) {
    struct Case {
        const char* what;
        QString size;
        QString text;  // after the paste, which ends at cursor
        int cursor;
        QString kept;
        int keptCursor;
        bool told;
    };
    const QString emoji = QStringLiteral("😀");
    // The paste is cut from its end back: in "абXYZвг" with the cursor after Z, two characters
    // over the limit of 5 leave "абXвг" and the cursor at 3; when none of the paste fits, the
    // cursor goes back to where the paste began. The emoji's two units go together.
    const Case cases[] = {
        {"a paste that fits", "6", "абXYвг", 4, "абXYвг", 4, false},
        {"the paste's end is cut", "5", "абXYZвг", 5, "абXвг", 3, true},
        {"nothing of the paste fits", "4", "абXYвг", 4, "абвг", 2, true},
        {"at the end of the text", "3", "абвгд", 5, "абв", 3, true},
        {"a pair is never split", "3", "абX" + emoji, 5, "абX", 3, true},
        {"no size", QString(), QString(500, u'я'), 500, QString(500, u'я'), 500, false},
    };
    TNvDescriptor tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FittedText fitted = FitToLimit(SizedItem(tree, "char", c.size), c.text, c.cursor);
        EXPECT_EQ(fitted.text, c.kept);
        EXPECT_EQ(fitted.cursor, c.keptCursor);
        EXPECT_EQ(!fitted.notice.isEmpty(), c.told) << fitted.notice.toStdString();
    }
}

TEST(EditRules, TypingAWholeText) {
    TNvDescriptor tree;
    TNvDescriptorItem& item = tree.AddItem("x");
    item.SetAttr("type", "float");
    // The typed point turns into the Russian comma.
    EXPECT_EQ(TypeIntoEditor(item, "1.5", kRussian).text, "1,5");
    EXPECT_EQ(TypeIntoEditor(item, "-1.5", kRussian).text, "1,5");  // "-" alone is no number
    // The backspace removes the 2 before it and the carriage return moves on without adding
    // anything, leaving "13".
    EXPECT_EQ(TypeIntoEditor(item, "12\b3\r", kRussian).text, "13");
    item.SetAttr("type", "int");
    // The blank and the letter are dropped without a refusal, unlike a character cp1251 lacks
    // below.
    EXPECT_EQ(TypeIntoEditor(item, "3 4a5", kRussian).text, "345");
    EXPECT_TRUE(TypeIntoEditor(item, "3 4a5", kRussian).refusal.isEmpty());  // silently dropped
    item.SetAttr("type", "char");
    // Ω is dropped and named in the refusal, while the characters around it stay.
    const TypedText omega = TypeIntoEditor(item, "aΩb", kRussian);
    EXPECT_EQ(omega.text, "ab");
    EXPECT_TRUE(omega.refusal.contains("Ω"));
}

// value and define are the item's attributes before the commit, newValue and newDefine after; an
// empty size sets no size attribute.
struct CommitCase {
    const char* what;
    QString type;
    QString value;   // before the commit
    QString define;  // before the commit
    QString text;    // in the editor
    Commit result;
    QString newValue;
    QString newDefine;
    QString size = {};
};

TEST(EditRules, CommitsOfTheSingleLineEditor) {
    // The cases fix these rules: an int keeps its trimmed text even when it is no number; a float
    // that does not read stores empty with define 0; an emptied text keeps its define; a date is
    // padded to dd-mm-yyyy and may use full stops, a cleared date keeps its value with define 0,
    // and an impossible date changes nothing; bool and ref take nothing from this editor; a
    // refused text leaves both attributes as they were.
    const CommitCase cases[] = {
        {"int", "int", "", "", " 42 ", Commit::Stored, "42", "1"},
        {"int cleared", "int", "42", "1", "", Commit::Stored, "", "0"},
        {"pasted non-digits stay as pasted", "int", "", "", "12abc", Commit::Stored, "12abc", "1"},
        {"float", "float", "", "", "1,5", Commit::Stored, "1,5", "1"},
        {"float that does not read", "float", "2", "1", "1.5", Commit::Stored, "", "0"},
        {"float cleared", "double", "2", "1", "", Commit::Stored, "", "0"},
        {"float infinity does not read", "float", "2", "1", "inf", Commit::Stored, "", "0"},
        {"text trimmed", "char", "", "", "\t Иванов \n", Commit::Stored, "Иванов", "1"},
        {"text emptied keeps define", "text", "было", "1", "  ", Commit::Stored, "", "1"},
        {"text emptied while undefined", "char", "было", "0", "", Commit::Stored, "", "0"},
        {"short date", "date", "", "", "1-2-05", Commit::Stored, "01-02-2005", "1"},
        {"last day of January", "date", "", "", "31-01-2024", Commit::Stored, "31-01-2024", "1"},
        {"leap day", "date", "", "", "29-02-2000", Commit::Stored, "29-02-2000", "1"},
        {"full stops", "date", "", "", "05.03.2024", Commit::Stored, "05-03-2024", "1"},
        {"no leap day in 1900", "date", "01-01-2001", "1", "29-02-1900", Commit::DateInvalid,
         "01-01-2001", "1"},
        {"31 April", "date", "", "", "31-04-2024", Commit::DateInvalid, "", ""},
        {"a year the column cannot hold", "date", "", "", "01-01-10000", Commit::DateInvalid, "", ""},
        {"date cleared keeps its value", "date", "05-03-2004", "1", "", Commit::Stored,
         "05-03-2004", "0"},
        {"bool takes nothing", "bool", "1", "1", "0", Commit::NotStored, "1", "1"},
        {"ref takes nothing", "ref", "2", "1", "3", Commit::NotStored, "2", "1"},
        {"a character cp1251 lacks", "char", "было", "1", "Ωmega", Commit::Refused, "было", "1"},
        {"refused in an int too", "int", "5", "1", "5\U0001F600", Commit::Refused, "5", "1"},
        {"a text longer than its column", "char", "было", "1", "абвгде", Commit::Refused, "было",
         "1", "5"},
        {"blanks around do not count", "char", "", "", "  абвгд \t", Commit::Stored, "абвгд", "1",
         "5"},
    };
    for (const CommitCase& c : cases) {
        SCOPED_TRACE(c.what);
        TNvDescriptor tree;
        TNvDescriptorItem& item = tree.AddItem("x");
        item.SetAttr("type", c.type);
        item.SetAttr("value", c.value);
        item.SetAttr("define", c.define);
        if (!c.size.isEmpty()) item.SetAttr("size", c.size);
        const CommitResult result = CommitEditValue(item, c.text, kRussian);
        EXPECT_EQ(result.kind, c.result);
        // A reason comes only with a refusal.
        EXPECT_EQ(result.reason.isEmpty(), c.result != Commit::Refused);
        EXPECT_EQ(item.GetAttr("value"), c.newValue);
        EXPECT_EQ(item.GetAttr("define"), c.newDefine);
    }
}

TEST(EditRules, MemoCommit) {
    TNvDescriptor tree;
    TNvDescriptorItem& item = tree.AddItem("x");
    item.SetAttr("type", "text");
    item.SetAttr("edited", "1");
    // Leading blanks and the trailing line break are trimmed, the inner line break is kept, define
    // becomes 1 and edited goes back to 0.
    EXPECT_EQ(CommitMemoValue(item, "  строка 1\nстрока 2\n").kind, Commit::Stored);
    EXPECT_EQ(item.GetAttr("value"), "строка 1\nстрока 2");
    EXPECT_EQ(item.GetAttr("define"), "1");
    EXPECT_EQ(item.GetAttr("edited"), "0");

    item.SetAttr("edited", "1");
    EXPECT_EQ(CommitMemoValue(item, "\n").kind, Commit::Stored);
    EXPECT_EQ(item.GetAttr("value"), "");
    EXPECT_EQ(item.GetAttr("define"), "1");  // an empty memo leaves define as it was

    item.SetAttr("edited", "1");
    // The refused memo leaves the earlier value in place.
    EXPECT_EQ(CommitMemoValue(item, "Ω").kind, Commit::Refused);
    EXPECT_EQ(item.GetAttr("value"), "");
    EXPECT_EQ(item.GetAttr("edited"), "0");  // closed: its value is shown again

    item.SetAttr("size", "5");
    // A line break inside counts as a character; the trailing one is trimmed.
    EXPECT_EQ(CommitMemoValue(item, "абв\nг\n").kind, Commit::Stored);
    // With the inner break "абв\nгд" is six characters, over the limit of 5, so it is refused and
    // "абв\nг" stays.
    EXPECT_EQ(CommitMemoValue(item, "абв\nгд").kind, Commit::Refused);
    EXPECT_EQ(item.GetAttr("value"), "абв\nг");
}

TEST(EditRules, TheMemoStopsAtTheColumnLengthToo) {
    TNvDescriptor tree;
    const TNvDescriptorItem& item = SizedItem(tree, "text", "5");
    // At four characters one more fits; at five the next is dropped with a reason.
    EXPECT_EQ(AcceptMemoChar(item, "абвг", u'д', "").kind, Decision::Accept);
    const CharDecision full = AcceptMemoChar(item, "абвгд", u'е', "");
    EXPECT_EQ(full.kind, Decision::Drop);
    EXPECT_FALSE(full.reason.isEmpty());
    // Enter still moves on; its line break goes in only while there is room.
    EXPECT_EQ(AcceptMemoChar(item, "абвг", 13, "").kind, Decision::MoveNext);
    EXPECT_EQ(AcceptMemoChar(item, "абвг", 13, "").reason, "");
    // Here "аб", the break and "вгд" would make six, so the break stays out and the reason says
    // so.
    const CharDecision enter = AcceptMemoChar(item, "аб", 13, "вгд");
    EXPECT_EQ(enter.kind, Decision::MoveNext);
    EXPECT_FALSE(enter.reason.isEmpty());
    // Backspace is accepted at the limit, and with no size even 900 characters take one more.
    EXPECT_EQ(AcceptMemoChar(item, "абвгд", 8, "").kind, Decision::Accept);
    EXPECT_EQ(AcceptMemoChar(SizedItem(tree, "text", QString()), QString(900, u'я'), u'я', "").kind,
              Decision::Accept);
}

}  // namespace
