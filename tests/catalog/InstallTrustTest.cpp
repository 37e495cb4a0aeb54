// Installations that must not half-succeed: a file cut by a size limit, installations racing
// for one name, installations killed half-way; and script packages that would take the program
// hostage.
#include "catalog/Install.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "CatalogTestFiles.h"
#include "catalog/DataArchive.h"
#include "catalog/DataRoot.h"
#include "catalog/Kinds.h"
#include "catalog/PackageZip.h"
#include "catalog/ScriptReader.h"
#include "fs/FaultPlan.h"
#include "fs/FileSystem.h"

namespace {

using testfiles::Cp1251;
using testfiles::Gzip;
using testfiles::WriteFile;
using testfiles::ZipPackage;

class InstallTrust : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.filePath(QStringLiteral("root/"));
        EnsureCatalogue(root_);
    }
    QString Package(const QByteArray& bytes, const QString& name = QStringLiteral("package.prt")) {
        const QString path = dir_.filePath(name);
        WriteFile(path, bytes);
        return path;
    }
    QString Db() const { return CatalogueFolder(root_); }
    QStringList DbEntries() const {
        return QDir(Db()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir_;
    QString root_;
};

// A file-size limit cuts a file after part of it was written; the buffered writes of before
// never looked at what close said, and the installation reported success over a cut file.
TEST_F(InstallTrust, AFileCutByASizeLimitFailsTheInstallation) {
    const struct {
        qsizetype size;
        rlim_t limit;
    } cases[] = {{12800, 8192}, {1 << 20, 256 * 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const QString path = Package(ZipPackage("#name=Большой\n", {{"main.dbf", QByteArray(c.size, 'x')}}));
        const QStringList before = DbEntries();
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = c.limit;
        ::setrlimit(RLIMIT_FSIZE, &small);
        const InstallOutcome outcome = InstallPackage(root_, path);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(outcome.result, InstallResult::Failed) << outcome.message.toStdString();
        EXPECT_TRUE(outcome.message.contains(QStringLiteral("main.dbf"))) << outcome.message.toStdString();
        EXPECT_EQ(DbEntries(), before);
        EXPECT_EQ(LoadKinds(root_).size(), 0);
    }
}

// Four installations of one package at once: the name check and the new row are one step
// under the catalogue's lock, so exactly one kind comes of it.
TEST_F(InstallTrust, InstallationsRacingForOneNameMakeOneKind) {
    const QString path = Package(Cp1251("#name=Осмотр\ncreate table sex (code integer, name char(20))\n"
                                        "insert into sex (code, name) values (1, 'мужской')\n"));
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const InstallOutcome outcome = InstallPackage(root_, path);
            ::_exit(outcome.ok() ? 0 : outcome.result == InstallResult::AlreadyInstalled ? 3 : 1);
        }
        children.push_back(pid);
    }
    std::map<int, int> exits;
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ++exits[WIFEXITED(status) ? WEXITSTATUS(status) : -1];
    }
    EXPECT_EQ(exits, (std::map<int, int>{{0, 1}, {3, 3}}));
    const KindList kinds = LoadKinds(root_);
    ASSERT_EQ(kinds.names, QStringList{QStringLiteral("Осмотр")});
    // One kind folder beside the catalogue, nothing half-made.
    QStringList folders = QDir(Db()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(folders, QStringList{kinds.folders[0].mid(3)});
    EXPECT_FALSE(QFileInfo::exists(Db() + u'/' + folders.value(0) + u'/' + kInstallMarker));
}

// What killed installations leave is recognised by its marker, which nobody holds any more,
// and goes at the next start; an installation still running holds its marker and is left
// alone; a kind whose row was written keeps its folder.
TEST_F(InstallTrust, LeftoversOfKilledInstallationsGoAtTheNextStart) {
    auto makeFolder = [&](const QString& name, bool marker) {
        QDir(Db()).mkpath(name);
        WriteFile(Db() + u'/' + name + QStringLiteral("/dbdescription.dbf"), "half");
        if (marker) WriteFile(Db() + u'/' + name + u'/' + kInstallMarker, {});
    };
    makeFolder(QStringLiteral("install-0000ABCD.tmp"), true);   // killed while extracting
    makeFolder(QStringLiteral("install-0000ABCE.tmp"), false);  // killed before its marker
    makeFolder(QStringLiteral("1234ABCD"), true);               // killed between rename and row
    makeFolder(QStringLiteral("5678ABCD"), true);               // killed after its row
    AppendKind(root_, {QStringLiteral("Записанный"), 1}, QStringLiteral("5678ABCD"));
    makeFolder(QStringLiteral("install-0000BEEF.tmp"), true);   // still running: its lock is held
    fs::File running;
    ASSERT_FALSE(fs::File::open((Db() + QStringLiteral("/install-0000BEEF.tmp/") + kInstallMarker).toStdString(),
                                fs::OpenMode::ReadWrite, running));
    bool taken = false;
    ASSERT_FALSE(running.tryLock(fs::LockKind::Exclusive, taken));
    ASSERT_TRUE(taken);
    makeFolder(QStringLiteral("9999ABCD"), false);  // a folder of the user's: no marker, no row

    // In another process, as the next start would be (flock is per open file, and this
    // process holds the running installation's marker).
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        EnsureCatalogue(root_);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(DbEntries(), (QStringList{QStringLiteral("5678ABCD"), QStringLiteral("9999ABCD"),
                                        QStringLiteral("install-0000BEEF.tmp"), QStringLiteral("protocols.dbf")}));
    EXPECT_FALSE(QFileInfo::exists(Db() + QStringLiteral("/5678ABCD/") + kInstallMarker));
    EXPECT_TRUE(QFileInfo::exists(Db() + QStringLiteral("/5678ABCD/dbdescription.dbf")));
}

// A relative kind folder was joined to itself: dr/db/K/dr/db/K.
TEST_F(InstallTrust, ARelativeFolderIsNotJoinedTwice) {
    const QString path = Package(ZipPackage("#name=x\n", {{"refs/sex.dbf", "sex"}, {"main.dbf", "main"}}));
    PackageZip zip;
    ASSERT_TRUE(zip.Open(path));
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    QDir().mkpath(QStringLiteral("dr/db/K"));
    const bool extracted = zip.ExtractAll(QStringLiteral("dr/db/K"));
    QDir::setCurrent(saved);
    ASSERT_TRUE(extracted) << zip.Error().toStdString();
    EXPECT_EQ(testfiles::Snapshot(dir_.filePath(QStringLiteral("dr"))),
              (QMap<QString, QByteArray>{{QStringLiteral("db/"), {}},
                                         {QStringLiteral("db/K/"), {}},
                                         {QStringLiteral("db/K/main.dbf"), "main"},
                                         {QStringLiteral("db/K/refs/"), {}},
                                         {QStringLiteral("db/K/refs/sex.dbf"), "sex"}}));
}

// A small gzip can hold an endless text; a script can hold more statements than any kind.
TEST_F(InstallTrust, ScriptsBeyondTheirLimitsAreRefusedBeforeAnythingIsMade) {
    QByteArray statements = Cp1251("#name=Много\ncreate table t (code integer)\n");
    const QByteArray insert = "insert into t (code) values (1)\n";
    statements.reserve(statements.size() + insert.size() * 1000001);
    for (int i = 0; i < 1000000; ++i) statements += insert;
    const QStringList before = DbEntries();
    const InstallOutcome many = InstallPackage(root_, Package(Gzip(statements)));
    EXPECT_EQ(many.result, InstallResult::NotAPackage);
    EXPECT_TRUE(many.detail.contains(QStringLiteral("1000000"))) << many.detail.toStdString();
    EXPECT_EQ(DbEntries(), before);

    // Sixteen MiB of line breaks in 16 KiB: read through at once (before: a decoder per line,
    // 39 s), and beyond a reader's limit refused with its message.
    const QString breaks = Package(Gzip(QByteArray(16 << 20, '\n')), QStringLiteral("breaks.prt"));
    ScriptReader whole(breaks);
    qint64 lines = 0;
    while (!whole.AtEnd()) {
        whole.ReadPackageLine();
        ++lines;
    }
    EXPECT_FALSE(whole.Failed()) << whole.Error().toStdString();
    EXPECT_EQ(lines, (16 << 20) + 1);
    ScriptReader limited(breaks, 1 << 20);
    while (!limited.AtEnd()) limited.ReadPackageLine();
    EXPECT_TRUE(limited.Failed());
    EXPECT_TRUE(limited.Error().startsWith(QStringLiteral("текст протокола длиннее"))) << limited.Error().toStdString();
}

// The names an installation and an archive make survive a power loss: the folders that gained
// them are synced after the rename.
TEST_F(InstallTrust, NewNamesAreMadeDurable) {
    const QString path = Package(ZipPackage("#name=Осмотр\n", {{"main.dbf", "main"}}));
    fs::FaultPlan install;
    {
        fs::ScopedFaultPlan installed(install);
        ASSERT_TRUE(InstallPackage(root_, path).ok());
    }
    auto syncedAfterRename = [](const std::vector<fs::Op>& trace) {
        const auto rename = std::find(trace.begin(), trace.end(), fs::Op::Rename);
        return rename != trace.end() && std::find(rename, trace.end(), fs::Op::SyncFolder) != trace.end();
    };
    EXPECT_TRUE(syncedAfterRename(install.trace()));

    const KindList kinds = LoadKinds(root_);
    fs::FaultPlan archive;
    {
        fs::ScopedFaultPlan installed(archive);
        ASSERT_TRUE(WriteDataArchive(KindFolderPath(root_, kinds.folders[0]), kinds.kinds[0],
                                     dir_.filePath(QStringLiteral("out.zip")))
                        .ok);
    }
    const std::vector<fs::Op> trace = archive.trace();
    EXPECT_TRUE(syncedAfterRename(trace));
    // The archive's bytes are on the disk before it takes the target's name.
    const auto rename = std::find(trace.begin(), trace.end(), fs::Op::Rename);
    EXPECT_NE(std::find(trace.begin(), rename, fs::Op::Sync), rename);
}

}  // namespace
