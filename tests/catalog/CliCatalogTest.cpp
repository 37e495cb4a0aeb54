// velmora-cli's catalogue commands, run as a user runs them.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CliRunner.h"

namespace {

class CliCatalogTest : public ::testing::Test {
protected:
    // Runs the tool with an environment the test controls. VELMORA_DATA_ROOT is removed from the
    // inherited environment and set again only when environmentRoot is given, and XDG_DATA_HOME
    // always points into dir_. So neither the caller's shell nor their home folder can supply or
    // receive a data root.
    CliRun Cli(const QStringList& args, const QString& environmentRoot = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("VELMORA_DATA_ROOT"));
        if (!environmentRoot.isEmpty()) environment.insert(QStringLiteral("VELMORA_DATA_ROOT"), environmentRoot);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("xdg")));
        return RunCli(args, environment);
    }
    // Puts --data-root root_ before the arguments, so these calls name their root by the option
    // alone.
    CliRun InRoot(QStringList args) { return Cli(QStringList{QStringLiteral("--data-root"), root_} + args); }

    QTemporaryDir dir_;
    // Built from dir_, which is declared first and so already exists; the "root" folder itself is
    // not created here, and the first command run must make it.
    QString root_ = dir_.filePath(QStringLiteral("root"));
    const QString package_ = QStringLiteral(VELMORA_SOURCE_DIR "/packages/general-exam.prt");
};

TEST_F(CliCatalogTest, InstallListAndArchiveAKind) {
    // The very first command runs on a root that does not exist yet; an empty kinds list and a
    // catalogue table afterwards show the command creates what it needs.
    CliRun r = InRoot({QStringLiteral("kinds"), QStringLiteral("--json")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("{\"kinds\":[]}"));
    EXPECT_TRUE(QFile::exists(root_ + QStringLiteral("/db/protocols.dbf")));  // a fresh root works

    r = InRoot({QStringLiteral("install"), package_});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // A successful install prints two lines: the message, then the new folder relative to the
    // root. SkipEmptyParts drops the empty piece after the final newline.
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Новый протокол успешно добавлен в систему"));
    EXPECT_TRUE(QFileInfo(root_ + u'/' + lines[1]).isDir());

    // Installing the same package twice is refused with exit code 1 and the message on stderr.
    r = InRoot({QStringLiteral("install"), package_});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Данный протокол уже установлен в системе"));

    r = InRoot({QStringLiteral("kinds"), QStringLiteral("--json")});
    const QJsonArray kinds = QJsonDocument::fromJson(r.out.toUtf8()).object().value(QStringLiteral("kinds")).toArray();
    ASSERT_EQ(kinds.size(), 1);
    EXPECT_EQ(kinds[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Общий осмотр"));
    EXPECT_EQ(kinds[0].toObject().value(QStringLiteral("signature")).toInt(), 101);
    // The JSON "folder" is the same relative path that install printed.
    EXPECT_EQ(kinds[0].toObject().value(QStringLiteral("folder")).toString(), lines[1]);
    r = InRoot({QStringLiteral("kinds")});
    // Without --json each kind is one line: signature, name and folder, separated by tabs.
    EXPECT_EQ(r.out, QStringLiteral("101\tОбщий осмотр\t") + lines[1] + u'\n');

    const QString archive = dir_.filePath(QStringLiteral("backup.zip"));
    // archive names the kind by its display name and writes the zip to the given path.
    r = InRoot({QStringLiteral("archive"), QStringLiteral("Общий осмотр"), archive});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(archive).size() > 0);
}

TEST_F(CliCatalogTest, FailuresAndMisuseHaveTheirExitCodes) {
    struct Case {
        QStringList args;
        int code;
        const char* err;  // the start of stderr
    };
    // Exit code 1 is for an operation that failed (a missing package file, an unknown kind), 2 for
    // a wrong argument count, whose stderr starts with "usage:".
    const Case cases[] = {
        {{QStringLiteral("install"), dir_.filePath(QStringLiteral("missing.prt"))}, 1, "Невозможно открыть файл протокола"},
        {{QStringLiteral("archive"), QStringLiteral("Нет такого"), dir_.filePath(QStringLiteral("a.zip"))}, 1, "velmora-cli:"},
        {{QStringLiteral("install")}, 2, "usage:"},
        {{QStringLiteral("archive"), QStringLiteral("x")}, 2, "usage:"},
        {{QStringLiteral("kinds"), QStringLiteral("extra")}, 2, "usage:"},
    };
    for (const Case& c : cases) {
        const CliRun r = InRoot(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.err))) << r.err.toStdString();
    }
    // Archiving an unknown kind leaves no a.zip behind.
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("a.zip"))));
}

// The root comes from --data-root first, then VELMORA_DATA_ROOT, then a folder under
// XDG_DATA_HOME; each step is shown by where the command creates protocols.dbf.
TEST_F(CliCatalogTest, DataRootComesFromTheOptionThenTheEnvironment) {
    const QString fromEnvironment = dir_.filePath(QStringLiteral("env-root"));
    EXPECT_EQ(Cli({QStringLiteral("kinds")}, fromEnvironment).code, 0);
    EXPECT_TRUE(QFile::exists(fromEnvironment + QStringLiteral("/db/protocols.dbf")));
    // With both set, the option wins and root_ gets the catalogue.
    EXPECT_EQ(Cli({QStringLiteral("--data-root"), root_, QStringLiteral("kinds")}, fromEnvironment).code, 0);
    EXPECT_TRUE(QFile::exists(root_ + QStringLiteral("/db/protocols.dbf")));
    // With neither set, Cli still points XDG_DATA_HOME at dir_/xdg, so the default root lands
    // inside the temporary directory.
    EXPECT_EQ(Cli({QStringLiteral("kinds")}).code, 0);
    EXPECT_TRUE(QFile::exists(dir_.filePath(QStringLiteral("xdg/DuradodadeZiraduzo/db/protocols.dbf"))));
}

}  // namespace
