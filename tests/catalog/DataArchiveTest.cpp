/*
 * Tests WriteDataArchive, which writes a kind folder's plain files and a generated protocol.desc
 * manifest into one zip. The result is read back both with libzip (ReadArchive) and with Python's
 * zipfile. The fixture fills a kind folder with four regular files, one of them empty and one
 * read-only. Beside them it places a hidden file, a stale manifest, a sub-folder, a symbolic link
 * and a named pipe, all of which must stay out. The tests check entry order, contents and deflate
 * level 6, the replacement of an old archive, that a failure keeps the old archive and leaves no
 * temporary file, the progress reports and refused inputs.
 */
#include "catalog/DataArchive.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CatalogTestFiles.h"

namespace {

using testfiles::ReadFile;
using testfiles::WriteFile;

// Text that compresses like a real table (about 3:1), so compression levels differ in size.
QByteArray TableLikeBytes(int size) {
    // The words are converted to cp1251 like the tables and picked by a seeded pseudo-random
    // sequence, so the text repeats enough to compress but not so evenly that deflate levels give
    // equal sizes.
    static const char* const words[] = {"Иванов ", "Петрова ", "норма ", "отклонение ", "12,5 ", "печень ",
                                        "без особенностей ", "37 ", "эхогенность ", "контур ровный "};
    QByteArray bytes;
    // A fixed seed makes the same bytes on every run, so compressed sizes can be compared exactly.
    quint32 seed = 12345;
    while (bytes.size() < size) {
        // A linear congruential step; the word index comes from bit 16 upward because the low bits
        // of such a sequence repeat with a short period.
        seed = seed * 1103515245u + 12345u;
        bytes += testfiles::Cp1251(words[(seed >> 16) % 10]);
        // Roughly one word in seven is followed by a number below 100000, which breaks up the
        // repetition.
        if ((seed >> 8) % 7 == 0) bytes += QByteArray::number(seed % 100000);
    }
    // The loop stops only after passing size, possibly by a whole word and number, so the result
    // is cut to exactly size bytes.
    bytes.truncate(size);
    return bytes;
}

// One entry as libzip reports it: method and compressedSize from its stat, data the uncompressed
// content.
struct ZipEntryRead {
    QString name;
    int method = -1;
    quint64 compressedSize = 0;
    quint16 flags = 0;
    QByteArray data;
};

// Reads an archive back with libzip, entry by entry in stored order.
std::vector<ZipEntryRead> ReadArchive(const QString& path) {
    std::vector<ZipEntryRead> entries;
    int error = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency on opening, so a structurally
    // broken archive gives no entries at all and the name comparisons in the tests fail.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        ZipEntryRead entry;
        entry.name = QString::fromUtf8(stat.name);
        entry.method = stat.comp_method;
        entry.compressedSize = stat.comp_size;
        // The buffer is sized to the uncompressed size before reading; if an entry cannot be
        // opened, its data stays zero bytes of that length and will not match.
        entry.data.resize(qsizetype(stat.size));
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (file) {
            zip_fread(file, entry.data.data(), stat.size);
            zip_fclose(file);
        }
        entries.push_back(entry);
    }
    // The archive was opened read-only; zip_discard closes it without writing anything.
    zip_discard(archive);
    return entries;
}

class DataArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Nothing else creates kind_, so WriteFile must create the folders of the paths it writes,
        // including old/ below.
        kind_ = dir_.filePath(QStringLiteral("db/0A1B2C3D"));
        out_ = dir_.filePath(QStringLiteral("backup"));
        QDir().mkpath(out_);
        // QMap keeps its keys sorted, so files_.keys() is in name order, the order the archive
        // must store them after the manifest; empty.dbf checks a zero-length entry.
        files_ = {{QStringLiteral("dbdescription.dbf"), TableLikeBytes(20000)},
                  {QStringLiteral("empty.dbf"), QByteArray()},
                  {QStringLiteral("main.dbf"), TableLikeBytes(300000)},
                  {QStringLiteral("sex.dbf"), testfiles::Cp1251("1 мужской 2 женский")}};
        for (auto it = files_.cbegin(); it != files_.cend(); ++it) WriteFile(kind_ + u'/' + it.key(), it.value());
        ::chmod(QFile::encodeName(kind_ + QStringLiteral("/sex.dbf")).constData(), 0444);  // read-only: taken
        // What stays out: hidden files, the folder's own manifest, sub-folders, links, pipes.
        WriteFile(kind_ + QStringLiteral("/.lock"), "hidden");
        // A stale manifest: the archive must hold the one made from kindName_, not this file's
        // content.
        WriteFile(kind_ + QStringLiteral("/protocol.desc"), "name=stale\r\n");
        WriteFile(kind_ + QStringLiteral("/old/main.dbf"), "old");
        // link.dbf has a .dbf name and points at a real table, yet as a link it must stay out.
        QFile::link(kind_ + QStringLiteral("/main.dbf"), kind_ + QStringLiteral("/link.dbf"));
        ::mkfifo(QFile::encodeName(kind_ + QStringLiteral("/pipe")).constData(), 0644);
    }

    // The expected entry order: the manifest first, then the four plain files by name.
    QStringList ExpectedNames() const { return QStringList{QStringLiteral("protocol.desc")} + files_.keys(); }

    QTemporaryDir dir_;
    QString kind_;
    QString out_;
    QMap<QString, QByteArray> files_;
    // The display name and signature written into the generated manifest.
    const protocolDescription kindName_{QStringLiteral("Общий анализ"), 1205};
};

TEST_F(DataArchiveTest, HoldsThePlainFilesUnderBareNamesAndTheManifestDeflatedAtLevel6) {
    // A snapshot of the kind folder before writing, compared at the end.
    const auto before = testfiles::Snapshot(kind_);
    const QString target = out_ + QStringLiteral("/archive.zip");
    const ArchiveOutcome outcome = WriteDataArchive(kind_, kindName_, target);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    // The count covers the plain files only, not the manifest.
    EXPECT_EQ(outcome.files, 4);

    const auto entries = ReadArchive(target);
    QStringList names;
    for (const auto& e : entries) names << e.name;
    EXPECT_EQ(names, ExpectedNames());
    for (const auto& e : entries) {
        // The manifest is two CRLF-ended lines, name= and signature=, in cp1251.
        const QByteArray expected = e.name == u"protocol.desc" ? testfiles::Cp1251("name=Общий анализ\r\nsignature=1205\r\n")
                                                                : files_.value(e.name);
        EXPECT_EQ(e.data, expected) << e.name.toStdString();
        EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name.toStdString();
        // libzip deflates with zlib at memory level 9: the same level gives the same stream.
        if (!expected.isEmpty()) {
            // A compressed size equal to zlib's at level 6 and memory level 9 shows the level
            // used; empty entries are not compared.
            EXPECT_EQ(e.compressedSize, quint64(testfiles::Deflate(expected, 6, 9).size())) << e.name.toStdString();
        }
    }
    const QByteArray main = files_.value(QStringLiteral("main.dbf"));
    // These two asserts show main.dbf compresses to a different size at levels 1 and 9 than at 6,
    // so the size check above can tell the levels apart.
    ASSERT_NE(testfiles::Deflate(main, 1, 9).size(), testfiles::Deflate(main, 6, 9).size());  // the check can tell
    ASSERT_NE(testfiles::Deflate(main, 9, 9).size(), testfiles::Deflate(main, 6, 9).size());

    EXPECT_EQ(testfiles::Snapshot(kind_), before);  // the kind folder was only read
}

TEST_F(DataArchiveTest, PythonZipfileReadsTheSameArchive) {
    const QString target = out_ + QStringLiteral("/archive.zip");
    ASSERT_TRUE(WriteDataArchive(kind_, kindName_, target).ok);
    // The script checks every CRC with testzip, and the names and their order against the
    // arguments. It also checks deflate as the method with general-purpose flag bits 1 and 2
    // clear, and each content against the kind folder or the expected manifest. Each compressed
    // size must match a raw deflate stream (window bits -15) at level 6, memory level 9.
    static const char* const script = R"(
import sys, zipfile, zlib
path, kind, names = sys.argv[1], sys.argv[2], sys.argv[3:]
with zipfile.ZipFile(path) as z:
    assert z.testzip() is None, "bad CRC"
    infos = z.infolist()
    assert [i.filename for i in infos] == names, [i.filename for i in infos]
    for i in infos:
        assert i.compress_type == zipfile.ZIP_DEFLATED, i.filename
        assert i.flag_bits & 0x6 == 0, "not the normal deflate option"
        data = z.read(i)
        if i.filename == "protocol.desc":
            assert data == "name=Общий анализ\r\nsignature=1205\r\n".encode("cp1251"), data
        else:
            assert data == open(kind + "/" + i.filename, "rb").read(), i.filename
        c = zlib.compressobj(6, zlib.DEFLATED, -15, 9)
        if data:
            assert i.compress_size == len(c.compress(data) + c.flush()), i.filename
print("ok")
)";
    QProcess python;
    // Arguments after the script reach it as sys.argv[1:]: the archive, the kind folder, then the
    // expected names in order.
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral("-c"), QString::fromUtf8(script), target, kind_} + ExpectedNames());
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("ok"));
}

TEST_F(DataArchiveTest, ReplacesAnOldArchiveEntirely) {
    const QString target = out_ + QStringLiteral("/archive.zip");
    // The old archive holds a name that must vanish and a different main.dbf; after writing, only
    // the expected entries remain.
    WriteFile(target, testfiles::Zip({{"stale.dbf", "old"}, {"main.dbf", "old main"}}));
    ASSERT_TRUE(WriteDataArchive(kind_, kindName_, target).ok);
    QStringList names;
    for (const auto& e : ReadArchive(target)) names << e.name;
    EXPECT_EQ(names, ExpectedNames());
}

TEST_F(DataArchiveTest, FailureLeavesTheOldArchiveAndNoTemporaryFile) {
    const QString target = out_ + QStringLiteral("/archive.zip");
    const QByteArray old = testfiles::Zip({{"stale.dbf", "old"}});
    struct Case {
        const char* what;
        std::function<ArchiveOutcome()> write;
    };
    // Each case must fail, report an error, keep the old archive's bytes and leave nothing else in
    // out_.
    const Case cases[] = {
        {"a file disappears while the archive is written",
         [&] {
             bool removed = false;
             // Progress reports try to remove main.dbf until one removal succeeds, so a file
             // present when writing began is gone when its turn comes.
             return WriteDataArchive(kind_, kindName_, target, [&](const ArchiveProgress&) {
                 if (!removed) removed = QFile::remove(kind_ + QStringLiteral("/main.dbf"));
             });
         }},
        {"the disk refuses more bytes",
         [&] {
             // A file size limit works for root too, unlike permissions; half of what the
             // archive needs makes it fail in the middle.
             const QString probe = dir_.filePath(QStringLiteral("probe.zip"));
             // A first archive written elsewhere measures the full size; if even that fails, the
             // case returns a default outcome.
             if (!WriteDataArchive(kind_, kindName_, probe).ok) return ArchiveOutcome{};
             const qint64 needed = QFileInfo(probe).size();
             rlimit saved{};
             ::getrlimit(RLIMIT_FSIZE, &saved);
             // Past the RLIMIT_FSIZE limit the kernel sends SIGXFSZ, whose default action ends the
             // process; ignoring it turns the oversized write into an error return.
             auto previous = std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = saved;
             // Half the full size, e.g. 50000 bytes for a 100000-byte archive, so writing starts
             // and then fails before the end.
             small.rlim_cur = rlim_t(needed / 2);
             ::setrlimit(RLIMIT_FSIZE, &small);
             // The limit and the handler are restored right after this call, before the checks
             // write anything.
             ArchiveOutcome outcome = WriteDataArchive(kind_, kindName_, target);
             ::setrlimit(RLIMIT_FSIZE, &saved);
             std::signal(SIGXFSZ, previous);
             return outcome;
         }},
    };
    for (const Case& c : cases) {
        // Each case starts from the same old archive.
        WriteFile(target, old);
        const ArchiveOutcome outcome = c.write();
        EXPECT_FALSE(outcome.ok) << c.what;
        EXPECT_FALSE(outcome.error.isEmpty()) << c.what;
        EXPECT_EQ(ReadFile(target), old) << c.what;
        // QDir::Hidden lists dot files too, so a leftover temporary file of any name would show
        // here.
        EXPECT_EQ(QDir(out_).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("archive.zip")}) << c.what;
    }
}

TEST_F(DataArchiveTest, UnwritableTargetFolderFailsCleanly) {
    // The target when running as root: root passes permission checks, but /proc takes no new
    // files.
    QString target = QStringLiteral("/proc/velmora-archive.zip");  // nobody writes here, not even root
    // Otherwise the target sits in a folder made read-only that holds an old archive, so the
    // writer can neither replace it nor create a file beside it.
    if (::geteuid() != 0) {
        const QString locked = dir_.filePath(QStringLiteral("locked"));
        QDir().mkpath(locked);
        target = locked + QStringLiteral("/archive.zip");
        WriteFile(target, "old archive");
        ::chmod(QFile::encodeName(locked).constData(), 0555);
    }
    const ArchiveOutcome outcome = WriteDataArchive(kind_, kindName_, target);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.error.isEmpty());
    // Without root, the old archive must be unchanged; the folder then gets write permission back
    // so the temporary directory can be removed.
    if (::geteuid() != 0) {
        EXPECT_EQ(ReadFile(target), QByteArray("old archive"));
        ::chmod(QFile::encodeName(QFileInfo(target).path()).constData(), 0755);
    }
}

TEST_F(DataArchiveTest, ProgressCountsUpToEveryFileAndByte) {
    std::vector<ArchiveProgress> reports;
    const ArchiveOutcome outcome = WriteDataArchive(kind_, kindName_, out_ + QStringLiteral("/archive.zip"),
                                                    [&](const ArchiveProgress& p) { reports.push_back(p); });
    ASSERT_TRUE(outcome.ok);
    ASSERT_FALSE(reports.empty());
    // The byte total of the four plain files; the expected totals leave the manifest out.
    qint64 total = 0;
    for (const QByteArray& bytes : files_) total += bytes.size();
    // Reports never go backwards in bytes or in files.
    for (size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].bytesDone, reports[i - 1].bytesDone);
        EXPECT_GE(reports[i].filesDone, reports[i - 1].filesDone);
    }
    // The last report covers every file and every byte.
    EXPECT_EQ(reports.back().filesDone, 4);
    EXPECT_EQ(reports.back().filesTotal, 4);
    EXPECT_EQ(reports.back().bytesDone, total);
    EXPECT_EQ(reports.back().bytesTotal, total);
}

TEST_F(DataArchiveTest, RefusesWhatItCannotWriteFaithfully) {
    const QString target = out_ + QStringLiteral("/archive.zip");
    // Two refusals: a name with a character that cp1251, the manifest's encoding above, lacks; and
    // a kind folder that does not exist.
    EXPECT_FALSE(WriteDataArchive(kind_, {QStringLiteral("Осмотр ✓"), 1}, target).ok);
    EXPECT_FALSE(WriteDataArchive(dir_.filePath(QStringLiteral("db/missing")), kindName_, target).ok);
    // Neither refusal creates the target.
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(DataArchiveTest, TargetInsideTheKindFolderIsNotArchivedIntoItself) {
    // The target lies in the kind folder itself and already exists; the expected names leave
    // archive.zip out, so it is not stored inside itself.
    const QString target = kind_ + QStringLiteral("/archive.zip");
    WriteFile(target, testfiles::Zip({{"stale.dbf", "old"}}));
    ASSERT_TRUE(WriteDataArchive(kind_, kindName_, target).ok);
    QStringList names;
    for (const auto& e : ReadArchive(target)) names << e.name;
    EXPECT_EQ(names, ExpectedNames());
}

}  // namespace
