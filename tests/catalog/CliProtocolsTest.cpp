// velmora-cli new, delete and find, run as a script runs them, on an installed kind: on a
// folder root, and alike on a server root.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../QtPrinters.h"
#include "CliRunner.h"
#include "../ServerDatabase.h"
#include "store/ServerSession.h"

namespace {

// The display name of the kind that general-exam.prt installs; new, delete and find select the
// kind by it.
const QString kKind = QStringLiteral("Общий осмотр");

// The parameter: whether the data root is a server's.
class CliProtocolsTest : public ::testing::TestWithParam<bool> {
protected:
    // For the server instance, root_ is replaced by the test server's address before anything is
    // installed; without a server the test is skipped. Every test then starts with the package
    // installed in a fresh root.
    void SetUp() override {
        if (GetParam()) {
            if (!server_.Available()) GTEST_SKIP() << "VELMORA_TEST_PG names no test server (./test.sh starts one)";
            root_ = server_.Address();
        }
        const CliRun install = InRoot({QStringLiteral("install"),
                                       QStringLiteral(VELMORA_SOURCE_DIR "/packages/general-exam.prt")});
        ASSERT_EQ(install.code, 0) << install.err.toStdString();
        // The last printed line of install is the kind's folder relative to the root.
        kindFolder_ = install.out.split(u'\n', Qt::SkipEmptyParts).last();
    }
    // A kind nobody has opened yet has no table of protocols.
    void DropMainTable() {
        // On a server the kind is a session named by the last path section of kindFolder_, so
        // "db/XXXXXXXX" gives "XXXXXXXX", and its main table is dropped there. In a folder root,
        // main.dbf is deleted instead.
        if (GetParam()) ServerSession(root_, kindFolder_.section(u'/', -1)).Execute(QStringLiteral("drop table if exists main"));
        else QFile::remove(root_ + u'/' + kindFolder_ + QStringLiteral("/main.dbf"));
    }
    CliRun InRoot(const QStringList& args) {
        return RunCli(QStringList{QStringLiteral("--data-root"), root_} + args);
    }
    // find with the kind name, then the given options.
    CliRun Find(const QStringList& options) {
        return InRoot(QStringList{QStringLiteral("find"), kKind} + options);
    }
    // The protocols a JSON search found, as "number name" lines.
    QStringList FoundJson(const QStringList& options) {
        // Appends --json, collects each entry of "protocols" as "number name" in the order given,
        // and checks that "count" equals the number of entries.
        const CliRun r = Find(options + QStringList{QStringLiteral("--json")});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QStringList found;
        for (const QJsonValue& p : o.value(QStringLiteral("protocols")).toArray())
            found << QString::number(p.toObject().value(QStringLiteral("number")).toInt()) + u' ' +
                         p.toObject().value(QStringLiteral("name")).toString();
        EXPECT_EQ(o.value(QStringLiteral("count")).toInt(), found.size());
        return found;
    }

    ServerDatabase server_;
    QTemporaryDir dir_;
    QString root_ = dir_.filePath(QStringLiteral("root"));
    QString kindFolder_;  // "db/XXXXXXXX"
};

// Runs every test twice, named Folder and Server; the Server run skips in SetUp when no test
// server is named.
INSTANTIATE_TEST_SUITE_P(Roots, CliProtocolsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Server" : "Folder"; });

TEST_P(CliProtocolsTest, ProtocolsAreCreatedFoundAndDeletedByTheRegistersRules) {
    // With no main table, the first "new" must create it.
    DropMainTable();
    const struct {
        QStringList args;
        const char* out;
        const char* err;
    } creations[] = {
        {{QStringLiteral("Иванова Анна")}, "1\n", ""},
        {{QStringLiteral("О'Нил Мария"), QStringLiteral("--number"), QStringLiteral("10")}, "10\n", ""},
        {{QStringLiteral("  Петрова  ")}, "11\n", ""},
        // 10 is taken: the next free number, as when another workstation took it meanwhile.
        {{QStringLiteral("Сидорова"), QStringLiteral("--number"), QStringLiteral("10")}, "12\n",
         "velmora-cli: protocol 10 exists; the new one is 12\n"},
    };
    // Each creation exits 0 and prints only its number. The first protocol gets 1, and an explicit
    // --number 10 is kept. The next one without a number gets 11, one above the highest. Names are
    // trimmed. A taken --number 10 yields 12, with a note on stderr.
    for (const auto& c : creations) {
        const CliRun r = InRoot(QStringList{QStringLiteral("new"), kKind} + c.args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, QString::fromUtf8(c.out));
        EXPECT_EQ(r.err, QString::fromUtf8(c.err));
    }

    // Plain find lists the newest number first, as number, tab, name; "  Петрова  " was stored
    // trimmed.
    EXPECT_EQ(Find({}).out, QStringLiteral("12\tСидорова\n11\tПетрова\n10\tО'Нил Мария\n1\tИванова Анна\n"));
    EXPECT_EQ(FoundJson({QStringLiteral("--number"), QStringLiteral("10")}), QStringList{"10 О'Нил Мария"});
    EXPECT_EQ(FoundJson({QStringLiteral("--name"), QStringLiteral("Петрова")}), QStringList{"11 Петрова"});
    // Without --fragment, "ова" finds nothing, though "Петрова" finds its protocol; with
    // --fragment it finds each name containing the text, in the same descending order.
    EXPECT_EQ(FoundJson({QStringLiteral("--name"), QStringLiteral("ова")}), QStringList{});
    EXPECT_EQ(FoundJson({QStringLiteral("--name"), QStringLiteral("ова"), QStringLiteral("--fragment")}),
              (QStringList{"12 Сидорова", "11 Петрова", "1 Иванова Анна"}));
    // The fragment is found inside a name that holds an apostrophe: "Нил" matches in "О'Нил
    // Мария".
    EXPECT_EQ(FoundJson({QStringLiteral("--name"), QStringLiteral("Нил"), QStringLiteral("--fragment")}),
              QStringList{"10 О'Нил Мария"});
    const CliRun counted = Find({QStringLiteral("--json")});
    // The JSON "text" gives the count with its Russian word, "4 протокола" for 4.
    EXPECT_EQ(QJsonDocument::fromJson(counted.out.toUtf8()).object().value(QStringLiteral("text")).toString(),
              QStringLiteral("4 протокола"));

    // Deleting prints "deleted" and the number; deleting the same number again exits 1 and names
    // the kind.
    CliRun r = InRoot({QStringLiteral("delete"), kKind, QStringLiteral("10")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("deleted 10\n"));
    r = InRoot({QStringLiteral("delete"), kKind, QStringLiteral("10")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, QStringLiteral("velmora-cli: no protocol 10 in \"Общий осмотр\"\n"));
    // After the delete, the remaining three come back in descending order.
    EXPECT_EQ(FoundJson({}), (QStringList{"12 Сидорова", "11 Петрова", "1 Иванова Анна"}));
}

TEST_P(CliProtocolsTest, MisuseAndRefusalsChangeNothingAndHaveTheirExitCodes) {
    // One protocol exists before the refused commands, so the final find shows whether any of them
    // changed the table.
    ASSERT_EQ(InRoot({QStringLiteral("new"), kKind, QStringLiteral("Иванова")}).code, 0);
    const struct {
        QStringList args;
        int code;
        const char* err;  // the start of stderr
    } cases[] = {
        {{QStringLiteral("new"), kKind}, 2, "usage:"},
        {{QStringLiteral("new"), kKind, QStringLiteral("Петрова"), QStringLiteral("--number")}, 2, "usage:"},
        {{QStringLiteral("new"), kKind, QStringLiteral("Петрова"), QStringLiteral("--number"), QStringLiteral("-3")},
         2, "velmora-cli: not a protocol number: -3"},
        {{QStringLiteral("new"), kKind, QStringLiteral(" \t ")}, 1, "Необходимо ввести Ф.И.О. пациентки"},
        {{QStringLiteral("new"), kKind, QString(101, u'Я')}, 1, "Ф.И.О. не должно быть длиннее 100 знаков"},
        {{QStringLiteral("new"), QStringLiteral("Нет такого"), QStringLiteral("Петрова")}, 1,
         "velmora-cli: no installed kind named \"Нет такого\""},
        {{QStringLiteral("delete"), kKind}, 2, "usage:"},
        {{QStringLiteral("delete"), kKind, QStringLiteral("1 or 1=1")}, 2, "velmora-cli: not a protocol number"},
        {{QStringLiteral("find"), kKind, QStringLiteral("--number"), QStringLiteral("1"), QStringLiteral("--name"),
          QStringLiteral("Иванова")}, 2, "usage:"},
        {{QStringLiteral("find"), kKind, QStringLiteral("--fragment")}, 2, "usage:"},
        {{QStringLiteral("find"), kKind, QStringLiteral("--number"), QStringLiteral("1x")}, 2,
         "velmora-cli: not a protocol number: 1x"},
        {{QStringLiteral("find"), kKind, QStringLiteral("--name"), QStringLiteral("Ivanova")}, 2,
         "velmora-cli: the name field takes no \"I\" (U+0049)"},
        {{QStringLiteral("find"), kKind, QStringLiteral("--name"), QStringLiteral("x' or '1'='1")}, 2,
         "velmora-cli: the name field takes no \"x\""},
    };
    // Exit code 2 is for malformed arguments. These are missing arguments, --number with no value
    // or one not made of digits, --number together with --name, and --fragment without --name.
    // They also include a name with a character the field takes no: a Latin "I", reported with its
    // code point, or the first letter of "x' or '1'='1". Exit code 1 is for what the register
    // refuses: a name empty after trimming, one over 100 characters, or an unknown kind.
    for (const auto& c : cases) {
        const CliRun r = InRoot(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.err))) << r.err.toStdString();
        // No refused command prints anything on stdout.
        EXPECT_EQ(r.out, QString()) << c.args.join(u' ').toStdString();
    }
    // Only the protocol made at the start is left.
    EXPECT_EQ(Find({}).out, QStringLiteral("1\tИванова\n"));
}

}  // namespace
