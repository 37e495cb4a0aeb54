/*
 * Checks the catalogue of kinds kept in a data root. EnsureCatalogue creates protocols.dbf once
 * and leaves an existing one, in any letter case, with its rows. AppendKind adds rows that
 * LoadKinds returns in append order as parallel names, folders and kinds, and LoadKinds throws
 * EngineError while the catalogue is missing. The file's field layout is checked straight from the
 * raw DBF header bytes.
 */
#include "catalog/Kinds.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CatalogTestFiles.h"
#include "catalog/DataRoot.h"
#include "store/sql/EngineError.h"

namespace {

// One field as a DBF header describes it: its name, its type letter and its length.
struct FieldDescriptor {
    QByteArray name;
    char type;
    int length;
};

// The field descriptors of a DBF header, read byte by byte so that the check does not depend
// on our own reader.
std::vector<FieldDescriptor> DbfFields(const QByteArray& bytes) {
    std::vector<FieldDescriptor> fields;
    // Descriptors are 32-byte entries that start after the 32-byte file header and end at a '\r'
    // terminator; the loop also stops when fewer than 32 bytes remain, so a cut-off header cannot
    // be read past its end.
    for (qsizetype at = 32; at + 32 <= bytes.size() && bytes[at] != '\r'; at += 32) {
        const QByteArray name = bytes.mid(at, 11);
        // The name takes 11 zero-padded bytes and is cut at its first NUL; a name that fills all
        // 11 has no NUL, indexOf gives -1 and left keeps the whole name. Byte 11 is the type and
        // byte 16 the length, read unsigned so that lengths up to 255 stay positive.
        fields.push_back({name.left(name.indexOf('\0')), bytes[at + 11], int(quint8(bytes[at + 16]))});
    }
    return fields;
}

class KindsTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    // The root lies inside the temporary folder but is not created here. The trailing slash lets
    // root_ + "db/..." form a path directly, as the expected value in the order test does.
    QString root_ = dir_.filePath(QStringLiteral("root/"));
};

TEST_F(KindsTest, FreshDataRootGetsAnEmptyCatalogueOnce) {
    // True means the catalogue was just created; the call below returns false once it exists.
    EXPECT_TRUE(EnsureCatalogue(root_));
    const QString file = CatalogueFolder(root_) + QStringLiteral("/protocols.dbf");
    const auto fields = DbfFields(testfiles::ReadFile(file));
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].name.toLower(), QByteArray("proidnum"));
    EXPECT_EQ(fields[0].type, 'I');
    EXPECT_EQ(fields[1].name.toLower(), QByteArray("proname"));
    EXPECT_EQ(fields[1].type, 'C');
    EXPECT_EQ(fields[1].length, 100);
    EXPECT_EQ(fields[2].name.toLower(), QByteArray("procatalog"));
    EXPECT_EQ(fields[2].type, 'C');
    EXPECT_EQ(fields[2].length, 20);
    EXPECT_EQ(LoadKinds(root_).size(), 0);

    AppendKind(root_, {QStringLiteral("Осмотр"), 12}, QStringLiteral("0A1B2C3D"));
    EXPECT_FALSE(EnsureCatalogue(root_));  // an existing catalogue keeps its rows
    EXPECT_EQ(LoadKinds(root_).size(), 1);
}

TEST_F(KindsTest, CatalogueInAnyLetterCaseIsKept) {
    EXPECT_TRUE(EnsureCatalogue(root_));
    const QDir db(CatalogueFolder(root_));
    // With the file renamed to upper case, EnsureCatalogue must find it and not add a second,
    // lower-case file; the entry list checks that only the renamed file remains.
    ASSERT_TRUE(QFile::rename(db.filePath(QStringLiteral("protocols.dbf")), db.filePath(QStringLiteral("PROTOCOLS.DBF"))));
    AppendKind(root_, {QStringLiteral("Осмотр"), 1}, QStringLiteral("0A1B2C3D"));
    EXPECT_FALSE(EnsureCatalogue(root_));
    EXPECT_EQ(db.entryList(QDir::Files), QStringList{QStringLiteral("PROTOCOLS.DBF")});
    EXPECT_EQ(LoadKinds(root_).names, QStringList{QStringLiteral("Осмотр")});
}

TEST_F(KindsTest, KindsComeInAppendOrderAsThreeParallelSequences) {
    EnsureCatalogue(root_);
    // Signatures here are negative or above 255, and they come back unchanged; each folder is
    // "db/" followed by the third argument.
    AppendKind(root_, {QStringLiteral("УЗИ брюшной полости"), 30}, QStringLiteral("CCCCCCCC"));
    AppendKind(root_, {QStringLiteral("Анализ крови"), -2}, QStringLiteral("AAAAAAAA"));
    AppendKind(root_, {QStringLiteral("Общий осмотр"), 1205}, QStringLiteral("BBBBBBBB"));
    const KindList list = LoadKinds(root_);
    EXPECT_EQ(list.names, (QStringList{QStringLiteral("УЗИ брюшной полости"), QStringLiteral("Анализ крови"),
                                       QStringLiteral("Общий осмотр")}));
    EXPECT_EQ(list.folders, (QStringList{QStringLiteral("db/CCCCCCCC"), QStringLiteral("db/AAAAAAAA"),
                                         QStringLiteral("db/BBBBBBBB")}));
    ASSERT_EQ(list.kinds.size(), 3);
    EXPECT_EQ(list.kinds[1].name, QStringLiteral("Анализ крови"));
    EXPECT_EQ(list.kinds[1].signature, -2);
    EXPECT_EQ(list.kinds[2].signature, 1205);
    EXPECT_EQ(list.IndexOf(QStringLiteral("Анализ крови")), 1);
    EXPECT_EQ(list.IndexOf(QStringLiteral("анализ крови")), -1);  // names match exactly
    // KindFolderPath joins the root and the folder and returns the cleaned path.
    EXPECT_EQ(KindFolderPath(root_, list.folders[0]), QDir::cleanPath(root_ + QStringLiteral("db/CCCCCCCC")));
}

TEST_F(KindsTest, MissingCatalogueIsAnEngineError) {
    EXPECT_THROW(LoadKinds(root_), EngineError);
    // Even with the catalogue's folder in place, a folder without the file still throws.
    QDir().mkpath(CatalogueFolder(root_));
    EXPECT_THROW(LoadKinds(root_), EngineError);
}

}  // namespace
