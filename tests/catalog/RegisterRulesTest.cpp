// The register's rules below its window: the search fields' characters, the search statement
// and the count text, a new protocol's name, number and statement, deleting, and the name an
// archive is proposed under.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "../QtPrinters.h"
#include "catalog/DataArchive.h"
#include "catalog/DeleteProtocol.h"
#include "catalog/InputFilters.h"
#include "catalog/NewProtocol.h"
#include "catalog/RegisterSearch.h"
#include "store/TFolderDB.h"

namespace {

const JournalAuthor kAuthor{QStringLiteral("anna"), QStringLiteral("ws-3")};

struct CharCase {
    char16_t c;
    bool name;    // passes the name field
    bool number;  // passes the number field
    const char* what;
};

TEST(InputFilters, NameAndNumberCharacters) {
    const CharCase cases[] = {
        {u'А', true, false, "Cyrillic capital"},     {u'я', true, false, "Cyrillic small"},
        {u'ё', true, false, "yo"},                   {u'Ё', true, false, "capital yo"},
        {u' ', true, false, "space"},                {u'\b', true, true, "backspace"},
        {u'\x16', true, true, "Ctrl+V"},             {u'\t', true, true, "tab"},
        {u'A', false, false, "Latin capital"},       {u'z', false, false, "Latin small"},
        {u'0', false, true, "digit 0"},              {u'9', false, true, "digit 9"},
        {u'!', false, false, "first refused code"},  {u'\'', false, false, "apostrophe"},
        {u'%', false, false, "LIKE wildcard"},       {u'-', false, false, "hyphen"},
        {u'\x7F', false, false, "DEL"},              {u'№', true, false, "numero sign (cp1251 0xB9)"},
        {u'«', true, false, "guillemet (cp1251)"},   {u'é', false, false, "not in cp1251"},
        {u'中', false, false, "not in cp1251"},
    };
    for (const CharCase& c : cases) {
        EXPECT_EQ(NameCharAllowed(QChar(c.c)), c.name) << c.what;
        EXPECT_EQ(NumberCharAllowed(QChar(c.c)), c.number) << c.what;
    }
}

struct SearchCase {
    const char* number;
    const char* name;
    bool fragment;
    const char* statement;  // nullptr: no statement
};

TEST(RegisterSearch, StatementFromTheFields) {
    const SearchCase cases[] = {
        {"", "", true, "select code, fio from main order by code desc"},
        {"12", "", true, "select code, fio from main where code=12 order by code desc"},
        {"12", "Иванова", true, "select code, fio from main where code=12 order by code desc"},
        {"", "Иван", true, "select code, fio from main where fio like '%Иван%' order by code desc"},
        {"", "Иванова", false, "select code, fio from main where fio='Иванова' order by code desc"},
        {"", " Иванова ", false, "select code, fio from main where fio=' Иванова ' order by code desc"},
        {"", "По русски пожалуйста", true, "select code, fio from main order by code desc"},
        {"", "По русски пожалуйста", false, "select code, fio from main order by code desc"},
        {"", "Д'Арк", true, "select code, fio from main where fio like '%Д''Арк%' order by code desc"},
        {"", "x' or '1'='1", false, "select code, fio from main where fio='x'' or ''1''=''1' order by code desc"},
        {"1 or 1=1", "", true, nullptr},
        {"12a", "Иванова", true, nullptr},
        {"-1", "", true, nullptr},
        {"１２", "", true, nullptr},  // full-width digits are not the ASCII digits SQL reads
    };
    for (const SearchCase& c : cases) {
        const auto statement = SearchStatement(
            {QString::fromUtf8(c.number), QString::fromUtf8(c.name), c.fragment});
        if (c.statement == nullptr) {
            EXPECT_FALSE(statement.has_value()) << c.number;
        } else {
            ASSERT_TRUE(statement.has_value()) << c.number << "|" << c.name;
            EXPECT_EQ(*statement, QString::fromUtf8(c.statement));
        }
    }
}

TEST(RegisterSearch, CountText) {
    const std::pair<int, const char*> cases[] = {
        {0, "0 протоколов"},   {1, "1 протокол"},     {2, "2 протокола"},  {4, "4 протокола"},
        {5, "5 протоколов"},   {9, "9 протоколов"},   {11, "11 протоколов"}, {21, "21 протоколов"},
        {22, "22 протоколов"}, {100, "100 протоколов"}, {-1, ""},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(CountText(n), QString::fromUtf8(text)) << n;
}

TEST(NewProtocol, StatementTrimsQuotesAndMarksNumberFieldsEmpty) {
    EXPECT_EQ(NewProtocolStatement(1, QStringLiteral("Иванова"), {}),
              QStringLiteral("insert into main (fio, code) values ('Иванова', 1)"));
    EXPECT_EQ(NewProtocolStatement(8, QStringLiteral(" \tД'Арк  Жанна \r\n"), {QStringLiteral("temp"), QStringLiteral("pulse")}),
              QStringLiteral("insert into main (fio, code, temp, pulse) values ('Д''Арк  Жанна', 8, 99999999, 99999999)"));
}

TEST(NewProtocol, ANameOfBlanksOrLongerThanTheRecordIsRefused) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Иванова"), QString()},
        {QStringLiteral(" \tИванова\r\n"), QString()},
        {QString(100, u'Я'), QString()},
        {QStringLiteral("  ") + QString(100, u'Я') + QStringLiteral(" "), QString()},  // blanks are trimmed
        {QString(), QStringLiteral("Необходимо ввести Ф.И.О. пациентки")},
        {QStringLiteral(" \t "), QStringLiteral("Необходимо ввести Ф.И.О. пациентки")},
        {QString(101, u'Я'), QStringLiteral("Ф.И.О. не должно быть длиннее 100 знаков")},
    };
    for (const auto& [name, problem] : cases) EXPECT_EQ(PatientNameProblem(name), problem) << name.size();
}

TEST(NewProtocol, NumbersFollowTheHighestAndATakenNumberGivesTheNextFree) {
    QTemporaryDir dir;
    TFolderDB db(dir.path());
    db.Execute(QStringLiteral("create table dbdescription (Fieldname char(10), Fieldtype char(10), "
                              "Descript char(100), FieldMin double, FieldMax double, FieldFile char(20))"));
    db.Execute(QStringLiteral("create table main (code integer, fio char(100))"));
    EXPECT_EQ(NextProtocolNumber(db), 1);
    EXPECT_EQ(CreateProtocol(db, 7, QStringLiteral("Иванова"), kAuthor), 7);
    EXPECT_EQ(NextProtocolNumber(db), 8);
    EXPECT_EQ(CreateProtocol(db, 3, QStringLiteral("Петрова"), kAuthor), 3);
    EXPECT_EQ(CreateProtocol(db, 3, QStringLiteral("Сидорова"), kAuthor), 8);  // 3 was taken meanwhile
    EXPECT_EQ(CountProtocols(db), 3);

    EXPECT_TRUE(DeleteProtocol(db, 3, kAuthor));
    EXPECT_FALSE(DeleteProtocol(db, 3, kAuthor));
    EXPECT_FALSE(ProtocolExists(db, 3));
    EXPECT_TRUE(ProtocolExists(db, 8));
    EXPECT_EQ(CountProtocols(db), 2);
}

TEST(DataArchive, ProposedFileNameIsTheKindsNameMadeSafeForAPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"УЗИ органов брюшной полости", "УЗИ органов брюшной полости.zip"},
        {"  Общий осмотр ", "Общий осмотр.zip"},
        {"ЭКГ 1/2: итог\\копия", "ЭКГ 1-2- итог-копия.zip"},
        {"Два\tслова", "Два-слова.zip"},
        {"Вопрос? <да|нет> \"*\"", "Вопрос- -да-нет- ---.zip"},
        {"", "архив.zip"},
        {"   ", "архив.zip"},
    };
    for (const auto& [kind, file] : cases)
        EXPECT_EQ(ArchiveFileName(QString::fromUtf8(kind)), QString::fromUtf8(file)) << kind;
}

}  // namespace
