// velmora-cli describe / show / set, run as administrators and scripts run them.
#include "KindFixture.h"

#include "store/MainTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// One run of the command line tool: its exit code, and what it wrote to standard output and
// standard error, read as UTF-8.
struct CliRun {
    int code = -1;
    QString out;
    QString err;
};

class CliTest : public KindFixture {
protected:
    // Each test starts from a catalogue of three fields, one over a two-entry reference, and a
    // main table holding record 3 with ves 99999999, pol 2 and imya empty.
    void SetUp() override {
        KindFixture::SetUp();
        Reference("sex", {"мужской", "женский"});
        Catalogue({
            {"ves", "double", "Вес", 1, 300, ""},
            {"pol", "enum", "Пол", 0, 0, "sex"},
            {"imya", "string", "Имя", 0, 0, ""},
        });
        bool created = false;
        CreateMainTable(folder(), created);
        exec("insert into main values (3, 'Иванов', 99999999, 2, '')");
    }

    CliRun Cli(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The tool then shows numbers with a decimal comma, so the tests expect "36,6" where the
        // table holds "36.6".
        env.insert("LC_ALL", "ru_RU.UTF-8");  // a decimal comma
        p.setProcessEnvironment(env);
        p.start(VELMORA_CLI, args);
        // A run that takes longer than 30 seconds fails the test without stopping it; whatever was
        // read is still returned.
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Output that is no JSON object gives an empty object, so the field checks fail instead of
    // crashing.
    QJsonObject Json(const CliRun& run) { return QJsonDocument::fromJson(run.out.toUtf8()).object(); }

    static QStringList Texts(const QJsonValue& array) {
        QStringList texts;
        for (const QJsonValue& v : array.toArray()) texts << v.toString();
        return texts;
    }
};

TEST_F(CliTest, DescribePrintsTheGeneratedLines) {
    const CliRun run = Cli({"describe", folder()});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // The section header comes first, then Ф.И.О., then the catalogue's fields in order; imya
    // comes out with size=100.
    EXPECT_EQ(run.out.split('\n', Qt::SkipEmptyParts),
              (QStringList{"<!!Данные обследования>",
                           "<Ф.И.О. db=main field=fio type=char input=edit>",
                           "<Вес db=main field=ves type=float input=edit minvalue=1 maxvalue=300>",
                           "<Пол db=main field=pol type=ref ref_db=sex input=radio>",
                           "<Имя db=main field=imya type=char size=100 input=edit>"}));
    // A folder that does not exist gives a nonzero exit code.
    EXPECT_NE(Cli({"describe", folder() + "/nothere"}).code, 0);
}

TEST_F(CliTest, ShowGivesTheItemsAndTheOpenedLists) {
    const CliRun run = Cli({"show", "--json", folder(), "3"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QJsonObject o = Json(run);
    // Items follow the description's order: 0 the header, 1 Ф.И.О., 2 Вес, 3 Пол, 4 Имя.
    const QJsonArray items = o["items"].toArray();
    ASSERT_EQ(items.size(), 5);
    const QJsonObject pol = items[3].toObject();
    EXPECT_EQ(pol["name"].toString(), "Пол");
    EXPECT_EQ(pol["field"].toString(), "pol");
    EXPECT_EQ(pol["type"].toString(), "ref");
    EXPECT_EQ(pol["input"].toString(), "radio");
    EXPECT_EQ(pol["level"].toString(), "1");
    EXPECT_EQ(pol["value"].toString(), "2");
    EXPECT_EQ(pol["define"].toString(), "1");
    EXPECT_EQ(pol["display"].toString(), "2");
    EXPECT_EQ(items[2].toObject()["define"].toString(), "");  // Вес holds 99999999
    // Вес, whose define is empty, and the empty Имя are left out of entered but listed in current.
    EXPECT_EQ(Texts(o["entered"]), (QStringList{"+Данные обследования", "Ф.И.О.", "Пол"}));
    EXPECT_EQ(Texts(o["current"]),
              (QStringList{"+Данные обследования", "Ф.И.О.", "Вес", "Пол", "Имя"}));
    EXPECT_EQ(Texts(o["next"]), QStringList{});

    // Record 4 is not in the table: exit code 1 and a message on standard error.
    const CliRun missing = Cli({"show", "--json", folder(), "4"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_FALSE(missing.err.isEmpty());
}

TEST_F(CliTest, SetTypesCommitsAndSaves) {
    // The point becomes the Russian comma, so the reply shows "36,6" while the table holds "36.6".
    CliRun run = Cli({"set", folder(), "3", "ves", "3a6.6"});  // the letter is filtered out
    EXPECT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(Json(run)["value"].toString(), "36,6");
    EXPECT_EQ(Json(run)["outcome"].toString(), "written");
    EXPECT_EQ(Cell(3, "ves"), "36.6");

    // The field name matches regardless of case, and the apostrophe is stored as given.
    EXPECT_EQ(Cli({"set", folder(), "3", "IMYA", "Мар'яна"}).code, 0);
    EXPECT_EQ(Cell(3, "imya"), "Мар'яна");
    // show reads both new values back from the table.
    const QJsonArray items = Json(Cli({"show", "--json", folder(), "3"}))["items"].toArray();
    EXPECT_EQ(items[2].toObject()["value"].toString(), "36,6");
    EXPECT_EQ(items[4].toObject()["value"].toString(), "Мар'яна");
}

TEST_F(CliTest, SetRefusesWhatTheEditorWouldNotStore) {
    // Ω is not in cp1251: the outcome is refused, the exit code 1, the message names the
    // character, and the cell keeps its empty value.
    const CliRun omega = Cli({"set", folder(), "3", "imya", "Ωmega"});
    EXPECT_EQ(omega.code, 1);
    EXPECT_EQ(Json(omega)["outcome"].toString(), "refused");
    EXPECT_TRUE(Json(omega)["message"].toString().contains("Ω"));
    EXPECT_EQ(Cell(3, "imya"), "");

    // A character of two UTF-16 units is named as the one character it is.
    const CliRun emoji = Cli({"set", folder(), "3", "imya", "a😀b"});
    EXPECT_EQ(emoji.code, 1);
    EXPECT_TRUE(Json(emoji)["message"].toString().contains("«😀» (U+1F600)"))
        << emoji.out.toStdString();

    // The column holds 100 characters: the text is refused, not cut.
    const CliRun tooLong = Cli({"set", folder(), "3", "imya", QString(101, u'я')});
    EXPECT_EQ(tooLong.code, 1);
    EXPECT_EQ(Json(tooLong)["outcome"].toString(), "refused");
    EXPECT_EQ(Cell(3, "imya"), "");
    // Exactly 100 characters fit and are stored whole.
    EXPECT_EQ(Cli({"set", folder(), "3", "imya", QString(100, u'я')}).code, 0);
    EXPECT_EQ(Cell(3, "imya"), QString(100, u'я'));

    EXPECT_EQ(Cli({"set", folder(), "3", "pol", "1"}).code, 1);  // a radio item
    // The refused set leaves pol as it was.
    EXPECT_EQ(Cell(3, "pol"), "2");
    EXPECT_EQ(Cli({"set", folder(), "3", "nothere", "1"}).code, 1);
    EXPECT_EQ(Cli({"set", folder(), "7", "ves", "1"}).code, 1);
    // A record argument that is no number exits with 2, apart from the 1 of the refused sets
    // above.
    EXPECT_EQ(Cli({"set", folder(), "x", "ves", "1"}).code, 2);
}

// Another program narrowed the column (a table re-saved with N(10,1) for a double): 37.25 would
// be stored as 37.3 while the command said 37.25. It is refused; what the column can hold is
// written; and the value reported is always the one reading back gives.
TEST_F(CliTest, SetReportsWhatReadingBackGives) {
    // Recreates main with ves as numeric(10,1), one digit after the point, so a value with two
    // cannot be stored as given.
    exec("drop table main");
    exec("create table main (code integer, fio char(100), ves numeric(10,1), pol integer, imya char(100))");
    exec("insert into main values (3, 'Иванов', 36.6, 2, '')");

    // 37,25 needs two decimals: the outcome is failed rather than refused, and value reports 36,6,
    // the number the table still holds.
    const CliRun refused = Cli({"set", folder(), "3", "ves", "37,25"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(Json(refused)["outcome"].toString(), "failed");
    EXPECT_TRUE(Json(refused)["message"].toString().contains("digits after the decimal point"))
        << refused.out.toStdString();
    EXPECT_EQ(Json(refused)["value"].toString(), "36,6");
    EXPECT_EQ(Cell(3, "ves"), "36.6");

    // One decimal fits, and the reply and the cell agree.
    const CliRun written = Cli({"set", folder(), "3", "ves", "37,3"});
    EXPECT_EQ(written.code, 0) << written.out.toStdString();
    EXPECT_EQ(Json(written)["value"].toString(), "37,3");
    EXPECT_EQ(Cell(3, "ves"), "37.3");
}

}  // namespace
