/*
 * Checks LoadRecord, which reads main's row with a given code into a descriptor tree, and the two
 * helpers that turn stored dates and reals into text. For each field item, LoadRecord sets a
 * "value" attribute and, when the value counts as entered, a "define" attribute, both chosen by
 * the item's type word. The fixture's three rows cover a filled row, a row with only its code, and
 * a row holding 99999999 in two number columns. A row that is absent makes LoadRecord return
 * false, and a folder that cannot be read makes it throw EngineError.
 */
#include "KindFixture.h"

#include "binding/LoadRecord.h"
#include "binding/SqlValues.h"

#include <optional>

namespace {

class LoadRecordTest : public KindFixture {
protected:
    // The base SetUp checks the temporary folder before any table is created in it.
    void SetUp() override {
        KindFixture::SetUp();
        exec("create table main (code integer, fio char(100), i integer, r integer, b integer, "
             "f double, c char(50), g char(50), d date, m memo)");
        exec("insert into main (code, fio, i, r, b, f, c, g, d, m) values "
             "(1, 'Иванов', 34, 2, 1, 36.6, 'текст', '3|1|', '2004-03-05', 'длинный текст')");
        // Row 2 gives every case its blank column, since only code is written.
        exec("insert into main (code) values (2)");  // every other column blank
        // 99999999 stands for a number not yet entered: it still loads as the value, but without
        // "define".
        exec("insert into main (code, i, f) values (3, 99999999, 99999999)");
        // The Russian locale makes reals load with a decimal comma, for example "36,6".
        UseLocale(QLocale(QLocale::Russian));
    }
};

// One load case: the item's type and field attributes, the row to load, and the expected "value"
// and "define".
struct LoadCase {
    const char* what;
    QString type;
    QString field;
    int code;
    std::optional<QString> value;  // nothing: no "value" attribute at all
    bool defined;
};

TEST_F(LoadRecordTest, EachTypeTakesItsColumnAsTheTableSays) {
    // Blank columns differ by type: a blank int or float loads "0" as defined, but a blank ref
    // loads "0" with no choice. Words the loader does not know, an empty type and a missing column
    // leave no value at all.
    const LoadCase cases[] = {
        {"integer", "int", "i", 1, "34", true},
        {"blank integer column reads as 0", "int", "i", 2, "0", true},
        {"EmptyNumber is not entered", "int", "i", 3, "99999999", false},
        {"ref position", "ref", "r", 1, "2", true},
        {"ref over a blank column has no choice", "ref", "i", 2, "0", false},
        {"bool", "bool", "b", 1, "1", true},
        {"bool over a blank column is defined", "bool", "b", 2, "0", true},
        {"float with the locale's comma", "float", "f", 1, "36,6", true},
        {"float type word in another case", "Float", "f", 1, "36,6", true},
        {"float EmptyNumber", "float", "f", 3, "99999999", false},
        {"float never set", "float", "f", 2, "0", true},
        {"double is no load word", "double", "f", 1, std::nullopt, false},
        {"null is no load word", "null", "i", 1, std::nullopt, false},
        {"char", "char", "c", 1, "текст", true},
        {"empty char", "char", "c", 2, "", false},
        {"refgroup tokens", "refgroup", "g", 1, "3|1|", true},
        {"text over a memo", "text", "m", 1, "длинный текст", true},
        {"date", "date", "d", 1, "05-03-2004", true},
        {"blank date", "date", "d", 2, "", false},
        {"none needs no column", "none", "", 1, std::nullopt, true},
        {"group word on a field item", "group", "i", 1, std::nullopt, false},
        {"no type", "", "i", 1, std::nullopt, false},
        {"column the row lacks", "int", "zz", 1, std::nullopt, false},
        {"column named in another case", "int", "I", 1, "34", true},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree for each case, so no attribute is carried over from the case before.
        TNvDescriptor tree;
        TNvDescriptorItem& item = tree.AddItem("x");
        // An empty type or field means the attribute is never set, not that it is set to an empty
        // string.
        if (!c.type.isEmpty()) item.SetAttr("type", c.type);
        if (!c.field.isEmpty()) item.SetAttr("field", c.field);
        // Every case loads an existing row, so LoadRecord returns true even when the item itself
        // gets nothing.
        ASSERT_TRUE(LoadRecord(db, tree, c.code));
        const TNvDescriptorItem* value = item.Attributes().Find("value");
        EXPECT_EQ(value ? std::optional<QString>(value->Value) : std::nullopt, c.value);
        EXPECT_EQ(item.GetAttr("define"), c.defined ? "1" : "");  // loading never writes "0"
    }
}

// B sits inside A, "mid" follows B's closing tag, and A is never closed. All three items still
// load, so the whole tree is walked.
TEST_F(LoadRecordTest, NestedGroupsLoadLikeTopLevelItems) {
    auto tree = TreeOf({"<top db=main field=i type=int>", "<!!A>", "<!!B>",
                        "<deep db=main field=c type=char>", "</B>", "<mid db=main field=r type=ref>"});
    ASSERT_TRUE(LoadRecord(db, *tree, 1));
    EXPECT_EQ(Named(*tree, "top")->GetAttr("value"), "34");
    EXPECT_EQ(Named(*tree, "deep")->GetAttr("value"), "текст");
    EXPECT_EQ(Named(*tree, "mid")->GetAttr("value"), "2");
    EXPECT_EQ(Named(*tree, "B")->Attributes().Count(), 0);  // groups are not loaded themselves
}

TEST_F(LoadRecordTest, MissingRowLoadsNothing) {
    auto tree = TreeOf({"<a db=main field=i type=int>", "<n type=none>"});
    // Code 99 matches no row, so the loader returns false and sets no value.
    EXPECT_FALSE(LoadRecord(db, *tree, 99));
    EXPECT_EQ(Named(*tree, "a")->Attributes().Find("value"), nullptr);
}

// The tree is empty, so the throw comes from reaching the folder and not from any item, unlike the
// missing row, which only returns false.
TEST_F(LoadRecordTest, EngineErrorsReachTheCaller) {
    TFolderDB elsewhere(folder() + "/nothere");
    TNvDescriptor tree;
    EXPECT_THROW(LoadRecord(elsewhere, tree, 1), EngineError);
}

// Both the engine's year-first form and the slashed day-first form come out as day-month-year with
// dashes.
TEST(DateValueText, EngineAndDocumentFormsBothBecomeDayMonthYear) {
    EXPECT_EQ(DateValueText("2004-03-05"), "05-03-2004");
    EXPECT_EQ(DateValueText("05/03/2004"), "05-03-2004");
    EXPECT_EQ(DateValueText(""), "");
}

// Whole numbers take a shorter path than other reals; under every locale both must read as a
// real written with 15 significant digits and no group separators does.
TEST(FloatValueText, WholeNumbersReadAsAnyRealDoes) {
    const double values[] = {1, -1, 0, -0.0, 7, 36.6, 99999999, -99999999, 1234567, 1e14,
                             999999999999999, -999999999999999, 1e15, 1e20, 0.1, 2.5e-7,
                             9007199254740993.0, 123456789012.5};
    for (const QLocale& locale : {QLocale(QLocale::Russian), QLocale::c(), QLocale(QLocale::German),
                                  QLocale(QLocale::Swedish), QLocale(QLocale::Arabic, QLocale::Egypt)}) {
        // The expected text keeps the locale's decimal sign but drops group separators, so 1234567
        // must read "1234567" under every locale. With precision 15, 1e15 has 16 digits and so
        // switches to exponent form.
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        for (double v : values)
            EXPECT_EQ(FloatValueText(v, locale), plain.toString(v, 'g', 15))
                << v << " under " << locale.name().toStdString();
    }
}

}  // namespace
