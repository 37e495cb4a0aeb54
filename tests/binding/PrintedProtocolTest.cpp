// What a printed protocol and a blank form say, before any page: values as texts, marks and
// the order of groups, from a tree and from a kind's folder.
#include "binding/PrintedProtocol.h"

#include "../QtPrinters.h"
#include "KindFixture.h"

#include <gtest/gtest.h>

namespace {

// A fixed day, so the printed date can be compared as exact text.
const QDate kDay(2024, 3, 7);

// A ChoiceNames callback that looks up the item's ref_db in the given tables. A table that is not
// in the hash yields an empty list.
ChoiceNames Choices(const QHash<QString, QStringList>& tables) {
    return [tables](const TNvDescriptorItem& item) { return tables.value(item.GetAttr(QStringLiteral("ref_db"))); };
}

// Sets both attributes the way a loaded item has them, but writes "0" for an undefined value.
void Give(TNvDescriptorItem& item, const QString& value, bool defined = true) {
    item.SetAttr(QStringLiteral("value"), value);
    item.SetAttr(QStringLiteral("define"), defined ? QStringLiteral("1") : QStringLiteral("0"));
}

// The first line with this label in any group, or nullptr. The labels in these trees are unique.
const PrintedLine* LineOf(const PrintedDocument& document, const QString& label) {
    for (const PrintedGroup& group : document.groups)
        for (const PrintedLine& line : group.lines)
            if (line.label == label) return &line;
    return nullptr;
}

TEST(PrintedProtocol, EachValueIsPrintedAsTheEntryWindowNamesIt) {
    // Under this locale "36,6" and "43,1" read as numbers, so they can be checked against minvalue
    // and maxvalue.
    ScopedDefaultLocale russian{QLocale(QLocale::Russian)};
    const auto tree = TreeOf({
        "<!!Данные обследования>",
        "<Ф.И.О. db=main field=fio type=char input=edit>",
        "<Температура db=main field=temp type=float input=edit minvalue=34 maxvalue=43>",
        "<Пульс db=main field=pulse type=float input=edit minvalue=20 maxvalue=250>",
        "<Дробный db=main field=frac type=float input=edit minvalue=34 maxvalue=43>",
        "<Отеки db=main field=edema type=bool input=checkbox>",
        "<Хрипы db=main field=wheeze type=bool input=checkbox>",
        "<Не отмечено db=main field=never type=bool input=checkbox>",
        "<Состояние db=main field=state type=ref ref_db=state input=radio>",
        "<Вне списка db=main field=far type=ref ref_db=state input=radio>",
        "<Жалобы db=main field=complaint type=refgroup ref_db=state input=checkgroup>",
        "<Заключение db=main field=concl type=char input=edit>",
        "<Пробелы db=main field=blanks type=char input=edit>",
        "<Печень db=main field=liver type=int input=edit>",
        "<Неизвестный db=main field=odd>",
    });
    Give(*Named(*tree, "Ф.И.О."), "Иванова Анна");
    Give(*Named(*tree, "Температура"), "36,6");
    Give(*Named(*tree, "Пульс"), "300");
    Give(*Named(*tree, "Дробный"), "43,1");
    Give(*Named(*tree, "Отеки"), "1");
    Give(*Named(*tree, "Хрипы"), "0");
    Give(*Named(*tree, "Не отмечено"), "", false);
    Give(*Named(*tree, "Состояние"), "2");
    Give(*Named(*tree, "Вне списка"), "9");
    Give(*Named(*tree, "Жалобы"), "1|3|");
    Give(*Named(*tree, "Пробелы"), "   ");
    Give(*Named(*tree, "Печень"), "", false);
    InputTypeRegistry registry;
    // The number 12 goes into the heading, and the kind name is kept as given.
    const PrintedDocument d = PrintedProtocol(
        *tree, registry, Choices({{"state", {"удовлетворительное", "средней тяжести", "тяжелое"}}}),
        QStringLiteral("Общий осмотр"), 12, kDay);

    EXPECT_EQ(d.kindName, QStringLiteral("Общий осмотр"));
    EXPECT_EQ(d.heading, QStringLiteral("Протокол №12"));
    EXPECT_EQ(d.patient, QStringLiteral("Иванова Анна"));
    EXPECT_EQ(d.printedOn, QStringLiteral("07.03.2024"));
    EXPECT_FALSE(d.blank);
    // The patient heads the document and is not printed again among the items.
    EXPECT_EQ(LineOf(d, "Ф.И.О."), nullptr);

    // Пульс 300 is above its maximum of 250, so it is flagged with a note naming both bounds. A
    // ref of 9 is past the three names and prints a dash. The refgroup "1|3|" names the first and
    // third choices, joined by a comma. Blanks-only text, an undefined item and an item without a
    // type all print a dash.
    const struct {
        const char* label;
        const char* value;
        bool outOfBounds;
        const char* note;
    } cases[] = {
        {"Температура", "36,6", false, ""},
        {"Пульс", "300", true, "вне пределов: мин. 20, макс. 250"},
        {"Дробный", "43,1", true, "вне пределов: мин. 34, макс. 43"},
        {"Отеки", "Да", false, ""},
        {"Хрипы", "Нет", false, ""},
        {"Не отмечено", "—", false, ""},
        {"Состояние", "средней тяжести", false, ""},
        {"Вне списка", "—", false, ""},
        {"Жалобы", "удовлетворительное, тяжелое", false, ""},
        {"Заключение", "—", false, ""},
        {"Пробелы", "—", false, ""},
        {"Печень", "—", false, ""},
        {"Неизвестный", "—", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Labels are taken as UTF-8, because the table holds plain char pointers.
        const PrintedLine* line = LineOf(d, QString::fromUtf8(c.label));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->kind, PrintedLine::Kind::Value);
        EXPECT_EQ(line->value, QString::fromUtf8(c.value));
        EXPECT_EQ(line->outOfBounds, c.outOfBounds);
        EXPECT_EQ(line->note, QString::fromUtf8(c.note));
    }
}

TEST(PrintedProtocol, NestedGroupsBecomeSectionsInReadingOrder) {
    // Живот is nested in Осмотр, Отеки follows Живот's closing tag, Пустая holds no items, and
    // Заключение is never closed.
    const auto tree = TreeOf({
        "<Вне групп db=main field=a type=char input=edit>",
        "<!!Осмотр>",
        "<Кожа db=main field=b type=char input=edit>",
        "<!!Живот>",
        "<Печень db=main field=c type=char input=edit>",
        "</Живот>",
        "<Отеки db=main field=d type=char input=edit>",
        "</Осмотр>",
        "<!!Пустая>",
        "</Пустая>",
        "<!!Заключение>",
        "<Итог db=main field=e type=char input=edit>",
    });
    InputTypeRegistry registry;
    // No reference tables are given, because no item here has a choice list.
    const PrintedDocument d = PrintedProtocol(*tree, registry, Choices({}), "К", 1, kDay);
    QStringList sections;
    for (const PrintedGroup& g : d.groups) {
        QStringList labels;
        // Each line shows its label and depth, and each section its title and depth, so one list
        // compares both order and nesting.
        for (const PrintedLine& line : g.lines) labels << QStringLiteral("%1@%2").arg(line.label).arg(line.depth);
        sections << QStringLiteral("%1@%2: %3").arg(g.title).arg(g.depth).arg(labels.join(", "));
    }
    EXPECT_EQ(sections, (QStringList{
                            "@0: Вне групп@0",
                            "Осмотр@0: Кожа@0",
                            "Живот@1: Печень@1",
                            "@0: Отеки@0",  // the outer group goes on after the nested one
                            "Пустая@0: ",
                            "Заключение@0: Итог@0",
                        }));
    // No patient item: the header says there is no name.
    EXPECT_EQ(d.patient, QStringLiteral("—"));
}

TEST(PrintedProtocol, BlankFormGivesRoomToWriteBoxesAndEveryChoice) {
    // A blank form takes no registry and no protocol number. Of the five items, only the patient's
    // name gets no line.
    const auto tree = TreeOf({
        "<!!Данные обследования>",
        "<Ф.И.О. db=main field=fio type=char input=edit>",
        "<Вес db=main field=ves type=float input=edit minvalue=1 maxvalue=300>",
        "<Отеки db=main field=edema type=bool input=checkbox>",
        "<Пол db=main field=pol type=ref ref_db=sex input=radio>",
        "<Жалобы db=main field=c type=refgroup ref_db=pain input=checkgroup>",
    });
    // Values in the tree do not reach a blank form.
    Give(*Named(*tree, "Вес"), "70");
    // Value items become lines to write on, bool items become boxes, and ref and refgroup items
    // list every choice of their table.
    const PrintedDocument d = BlankForm(*tree, Choices({{"sex", {"мужской", "женский"}}, {"pain", {"голова", "живот", "спина"}}}),
                                        QStringLiteral("Осмотр"), kDay);
    EXPECT_TRUE(d.blank);
    EXPECT_EQ(d.patient, QString());
    ASSERT_EQ(d.groups.size(), 1u);
    const std::vector<PrintedLine>& lines = d.groups[0].lines;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].label, QStringLiteral("Вес"));
    EXPECT_EQ(lines[0].kind, PrintedLine::Kind::Write);
    EXPECT_EQ(lines[0].value, QString());
    EXPECT_EQ(lines[1].kind, PrintedLine::Kind::Box);
    EXPECT_EQ(lines[2].kind, PrintedLine::Kind::Choices);
    EXPECT_EQ(lines[2].choices, (QStringList{"мужской", "женский"}));
    EXPECT_EQ(lines[3].choices, (QStringList{"голова", "живот", "спина"}));
}

class PrintedFromFolder : public KindFixture {};

// The catalogue gives each column its label, type, bounds and reference table. Row 5 holds the
// not-entered number and ref position 2. Row 6 holds 45,5, above the maximum of 43, and ref 0,
// which names no choice.
TEST_F(PrintedFromFolder, ReadsTheRowAndTheReferenceTablesOfTheKind) {
    UseLocale(QLocale(QLocale::Russian));
    Catalogue({{"temp", "double", "Температура", 34, 43, ""},
               {"state", "enum", "Состояние", 0, 0, "state"},
               {"edema", "bool", "Отеки", 0, 0, ""}});
    Reference("state", {"удовлетворительное", "средней тяжести"});
    exec("create table main (code integer, fio char(100), temp double, state integer, edema integer)");
    // 99999999 is a number not yet entered.
    exec("insert into main values (5, 'Петрова Мария', 99999999, 2, 1)");
    exec("insert into main values (6, 'Сидорова', 45.5, 0, 0)");

    const std::optional<PrintedDocument> five = LoadPrintedProtocol(folder(), "Осмотр", 5, kDay);
    ASSERT_TRUE(five);
    EXPECT_EQ(five->patient, QStringLiteral("Петрова Мария"));
    EXPECT_EQ(LineOf(*five, "Температура")->value, QStringLiteral("—"));
    EXPECT_EQ(LineOf(*five, "Состояние")->value, QStringLiteral("средней тяжести"));
    EXPECT_EQ(LineOf(*five, "Отеки")->value, QStringLiteral("Да"));

    const std::optional<PrintedDocument> six = LoadPrintedProtocol(folder(), "Осмотр", 6, kDay);
    ASSERT_TRUE(six);
    EXPECT_EQ(LineOf(*six, "Температура")->value, QStringLiteral("45,5"));
    EXPECT_TRUE(LineOf(*six, "Температура")->outOfBounds);
    EXPECT_EQ(LineOf(*six, "Состояние")->value, QStringLiteral("—"));

    // Code 7 has no row, so the result is an empty optional and not an exception.
    EXPECT_FALSE(LoadPrintedProtocol(folder(), "Осмотр", 7, kDay));

    const PrintedDocument blank = LoadBlankForm(folder(), "Осмотр", kDay);
    EXPECT_EQ(LineOf(blank, "Состояние")->choices, (QStringList{"удовлетворительное", "средней тяжести"}));
}

// The enum names a table that was never created, so both the filled protocol and the blank form
// throw instead of printing a dash.
TEST_F(PrintedFromFolder, AReferenceTableThatCannotBeReadIsAnEngineError) {
    Catalogue({{"state", "enum", "Состояние", 0, 0, "missing"}});
    exec("create table main (code integer, fio char(100), state integer)");
    exec("insert into main values (1, 'Иванова', 1)");
    EXPECT_THROW(LoadPrintedProtocol(folder(), "Осмотр", 1, kDay), EngineError);
    EXPECT_THROW(LoadBlankForm(folder(), "Осмотр", kDay), EngineError);
}

}  // namespace
