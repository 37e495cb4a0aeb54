#include "catalog/ScriptReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CatalogTestFiles.h"

namespace {

using testfiles::Gzip;
using testfiles::WriteFile;

class ScriptReaderTest : public ::testing::TestWithParam<bool> {
protected:
    // The same text as a plain file or gzip-compressed, by the test parameter.
    QString Script(const QByteArray& text) {
        const QString path = dir_.filePath(QStringLiteral("script.prt"));
        // The parameter is true for the gzip run and false for the plain run.
        WriteFile(path, GetParam() ? Gzip(text) : text);
        return path;
    }

    static QStringList ReadAll(ScriptReader& reader) {
        QStringList lines;
        // The 100000-line guard turns a reader that never reaches AtEnd into a failed comparison
        // rather than a hung test.
        for (int guard = 0; !reader.AtEnd() && guard < 100000; ++guard) lines << reader.ReadPackageLine();
        return lines;
    }

    QTemporaryDir dir_;
};

TEST_P(ScriptReaderTest, LinesComeTrimmedAndDecodedInOrder) {
    // The input mixes a CRLF end, leading spaces, a trailing tab, an empty line and a 0x01 byte
    // before "last". All of these are stripped, but the empty line still comes out as an empty
    // string.
    ScriptReader reader(Script(testfiles::Cp1251("#name=Осмотр\r\n  create table t (a integer)\t\n\n\x01last")));
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(ReadAll(reader), (QStringList{QStringLiteral("#name=Осмотр"), QStringLiteral("create table t (a integer)"),
                                            QString(), QStringLiteral("last")}));
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(reader.ReadPackageLine(), QString());  // at the end: empty
}

TEST_P(ScriptReaderTest, LongLinesArriveIn9999BytePieces) {
    struct Case {
        int length;
        QList<int> pieces;
    };
    // A line of exactly 9999 bytes fills the buffer, so its line break comes as an empty piece.
    const Case cases[] = {
        {9998, {9998}},
        {9999, {9999, 0}},
        {10000, {9999, 1}},
        {25000, {9999, 9999, 5002}},
    };
    for (const Case& c : cases) {
        // The long line is followed by "next", which must arrive whole right after the pieces.
        ScriptReader reader(Script(QByteArray(c.length, 'x') + "\nnext\n"));
        QList<int> sizes;
        QStringList lines = ReadAll(reader);
        // Without this check, indexing into lines below could run past the end of the list.
        ASSERT_GE(lines.size(), c.pieces.size() + 1) << c.length;
        for (qsizetype i = 0; i < c.pieces.size(); ++i) sizes << int(lines[i].size());
        // For example, 25000 bytes come out as 9999, 9999 and the remaining 5002.
        EXPECT_EQ(sizes, c.pieces) << c.length;
        EXPECT_EQ(lines[c.pieces.size()], QStringLiteral("next")) << c.length;
    }
}

TEST_P(ScriptReaderTest, NulByteEndsReadingWithAnError) {
    // The string literal contains a NUL in the middle, and passing an explicit length keeps that
    // NUL and everything after it in the QByteArray.
    static const char text[] = "create table t (a integer)\ninsert\0 into t values (1)\nmore\n";
    ScriptReader reader(Script(QByteArray(text, sizeof text - 1)));
    const QStringList lines = ReadAll(reader);
    EXPECT_TRUE(reader.Failed());
    EXPECT_TRUE(reader.AtEnd());
    // Nothing after the NUL is delivered, so the later "more" line never shows up.
    EXPECT_FALSE(lines.contains(QStringLiteral("more")));
}

// The lambda gives the two runs the suffixes plain and gzip in place of 0 and 1.
INSTANTIATE_TEST_SUITE_P(PlainAndGzip, ScriptReaderTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "gzip" : "plain"; });

TEST(ScriptReaderDamage, DamagedStreamEndsWithAnErrorInsteadOfLoopingForever) {
    QTemporaryDir dir;
    QByteArray text;
    // 2000 statements make the compressed stream long enough that both cutting it in half and
    // altering bytes 20 to 59 fall inside the compressed data.
    for (int i = 0; i < 2000; ++i) text += "insert into t (a) values (" + QByteArray::number(i) + ")\n";
    const QByteArray packed = Gzip(text);
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray flipped = packed;
    // XOR with 0x5A changes every byte from 20 through 59, which all lie after the 10-byte gzip
    // header.
    for (qsizetype i = 20; i < 60; ++i) flipped[i] = char(flipped[i] ^ 0x5A);
    const Case cases[] = {
        {"truncated", packed.left(packed.size() / 2)},
        {"corrupted", flipped},
        {"crc", packed.left(packed.size() - 8) + QByteArray(8, '\x7f')},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.what));
        WriteFile(path, c.bytes);
        ScriptReader reader(path);
        int reads = 0;
        // The same 100000 limit as ReadAll; the check below shows the reader stopped well before
        // it.
        while (!reader.AtEnd() && reads < 100000) {
            reader.ReadPackageLine();
            ++reads;
        }
        EXPECT_TRUE(reader.Failed()) << c.what;
        EXPECT_LT(reads, 100000) << c.what;
    }
}

TEST(ScriptReaderDamage, MissingFileDoesNotOpen) {
    // A path that cannot exist: the reader must neither open, nor report pending input, nor return
    // anything but an empty string.
    ScriptReader reader(QStringLiteral("/nonexistent/velmora/script.prt"));
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.ReadPackageLine(), QString());
}

}  // namespace
