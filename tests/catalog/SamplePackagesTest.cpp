// The sample packages in packages/ are what a clinic installs first; they must install, and
// the kinds they bring must work with the rest of the program.
#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include "CatalogTestFiles.h"
#include "catalog/DataRoot.h"
#include "catalog/Install.h"
#include "catalog/Kinds.h"
#include "store/MainTable.h"
#include "store/TDbQuery.h"
#include "store/FieldCatalogue.h"
#include "store/TFolderDB.h"

namespace {

// VELMORA_SOURCE_DIR is a string literal joined with "/packages" at compile time, so the tests
// read the packages in the source tree rather than an installed copy.
const QString kPackages = QStringLiteral(VELMORA_SOURCE_DIR "/packages");

// One sample package: its file under packages/, the SQL source under packages/src/ it is checked
// against, the kind name and signature the install must report, and whether the package is a zip
// archive, which is recognised by its first two bytes being "PK".
struct Sample {
    const char* file;
    const char* source;
    const char* name;
    int signature;
    bool zip;
};

// Between them the two entries cover both package forms: the first must be a zip archive, the
// second must not, and ScriptPackageIsItsSourceInCp1251 reads the second as a gzip stream.
const Sample kSamples[] = {
    {"general-exam.prt", "general-exam.sql", "Общий осмотр", 101, true},
    {"abdominal-ultrasound.prt", "abdominal-ultrasound.sql", "УЗИ органов брюшной полости", 201, false},
};

// The field names the source's catalogue statements insert, in order.
QStringList SourceFieldNames(const QString& source) {
    // Only lines that begin with exactly "insert into dbdescription" in lower case count, and the
    // capture is the first quoted value after "values (". For "insert into dbdescription (a, b)
    // values ('temp', 'double')" it yields temp.
    static const QRegularExpression insert(QStringLiteral("^insert into dbdescription .* values \\('([^']*)'"));
    QStringList names;
    // Splitting on '\n' alone leaves any '\r' at the end of a line, which does no harm because the
    // pattern stops at the closing quote.
    for (const QString& line : QString::fromUtf8(testfiles::ReadFile(source)).split(u'\n')) {
        const auto match = insert.match(line);
        if (match.hasMatch()) names << match.captured(1);
    }
    return names;
}

class SamplePackagesTest : public ::testing::Test {
protected:
    // Each test starts from a new temporary root whose catalogue EnsureCatalogue has set up.
    void SetUp() override { EnsureCatalogue(root_); }
    QTemporaryDir dir_;
    // Members are initialised in declaration order, so dir_ already exists when root_ takes a path
    // inside it; the trailing slash makes root_ a folder path.
    QString root_ = dir_.filePath(QStringLiteral("root/"));
};

TEST_F(SamplePackagesTest, EachInstallsAWorkingKindThatMatchesItsSource) {
    QSet<QString> typeWords;
    for (const Sample& s : kSamples) {
        const QString package = kPackages + u'/' + QLatin1String(s.file);
        EXPECT_EQ(testfiles::ReadFile(package).startsWith("PK"), s.zip) << s.file;
        const InstallOutcome outcome = InstallPackage(root_, package);
        // ASSERT stops this test at once on a failed install, because every later step reads the
        // installed kind's folder.
        ASSERT_EQ(outcome.result, InstallResult::Installed) << s.file << " " << outcome.detail.toStdString();
        EXPECT_EQ(outcome.kind.name, QString::fromUtf8(s.name));
        EXPECT_EQ(outcome.kind.signature, s.signature);
        const QString kind = CatalogueFolder(root_) + u'/' + outcome.folderName;

        // The catalogue is the one the source describes (a stale .prt would differ).
        FieldCatalogue catalogueFile(kind);
        TDbTable& catalogue = catalogueFile.Table();
        QStringList fields;
        for (catalogue.First(); !catalogue.Eof(); catalogue.Next()) {
            fields << catalogue.FieldByName(QStringLiteral("Fieldname")).AsString();
            // Every field name must be at most 10 characters long.
            EXPECT_LE(fields.last().size(), 10);
            const QString type = catalogue.FieldByName(QStringLiteral("Fieldtype")).AsString();
            // Type words are collected across both samples and compared as one set after the loop.
            typeWords << type;
            if (type != u"enum") continue;
            // Every choice field names a reference table with code and name, and rows.
            const QString table = catalogue.FieldByName(QStringLiteral("FieldFile")).AsString();
            TDbQuery refs(kind);
            // The reference table name is pasted into the statement exactly as the catalogue
            // stores it in FieldFile.
            refs.SQL = QStringList{QStringLiteral("select code, name from ") + table + QStringLiteral(" order by code")};
            ASSERT_NO_THROW(refs.Open()) << s.file << " " << table.toStdString();
            EXPECT_GE(refs.RecordCount(), 2) << table.toStdString();
            // The rows are ordered by code, so the first one must have code 1: reference codes
            // start at 1.
            EXPECT_EQ(refs.FieldByName(QStringLiteral("code")).AsInteger(), 1) << table.toStdString();
        }
        // The lists are compared in order, so a renamed, missing, extra or reordered field fails
        // the test.
        EXPECT_EQ(fields, SourceFieldNames(kPackages + QStringLiteral("/src/") + QLatin1String(s.source))) << s.file;

        // The record table can be made from the catalogue, and every column takes a value.
        bool created = false;
        ASSERT_NO_THROW(CreateMainTable(kind, created)) << s.file;
        TFolderDB db(kind);
        // The record with code 1 must exist so that each update below has a row to change.
        db.Execute(QStringLiteral("insert into main (code, fio) values (1, 'Иванов Иван Иванович')"));
        for (const QString& field : fields) {
            // Setting each column to the literal 1 has to work whatever its type, string columns
            // included.
            EXPECT_NO_THROW(db.Execute(QStringLiteral("update main set ") + field + QStringLiteral("=1 where code=1")))
                << field.toStdString();
        }
    }
    // The two samples together must use exactly these six type words: a type word that appears
    // nowhere here, or one of these that neither sample uses, fails the test.
    EXPECT_EQ(typeWords, (QSet<QString>{QStringLiteral("string"), QStringLiteral("double"), QStringLiteral("numeric"),
                                        QStringLiteral("bool"), QStringLiteral("enum"), QStringLiteral("ordinal")}));
    // Both installs show up as kinds of the root.
    EXPECT_EQ(LoadKinds(root_).size(), 2);
}

TEST_F(SamplePackagesTest, ScriptPackageIsItsSourceInCp1251) {
    const QString package = kPackages + QStringLiteral("/abdominal-ultrasound.prt");
    gzFile file = gzopen(QFile::encodeName(package).constData(), "rb");
    ASSERT_NE(file, nullptr);
    QByteArray text;
    char buffer[4096];
    int got = 0;
    while ((got = gzread(file, buffer, sizeof buffer)) > 0) text.append(buffer, got);
    gzclose(file);
    QByteArray source = testfiles::ReadFile(kPackages + QStringLiteral("/src/abdominal-ultrasound.sql"));
    // The package holds CRLF line ends, so the LF source is converted before it is encoded and
    // compared.
    source.replace("\n", "\r\n");
    // Checks ScriptReader, which hands out a package script one line at a time. Each test except
    // the ScriptReaderDamage ones runs twice, on a plain file and on the same bytes
    // gzip-compressed. A caller reads with ReadPackageLine until AtEnd is true, then asks Failed
    // whether the end came from an error. The cases cover trimming and CP1251 decoding, cutting
    // long lines into 9999-byte pieces, a NUL byte, damaged gzip streams and a missing file; the
    // loops carry guard counts so a reader that never ends fails the test instead of hanging it.
    EXPECT_EQ(text, testfiles::Cp1251(source.constData()));
}

}  // namespace
