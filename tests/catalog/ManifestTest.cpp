/*
 * Tests reading and writing a kind package's manifest. ParseManifestLine applies one "#key=value"
 * line to a name and signature record, and ParseSignature turns a number text into a 32-bit
 * signature or nothing. ManifestReading applies line after line and remembers a refused signature,
 * while ManifestLines splits an entry's raw bytes into lines. DataArchiveManifest writes the
 * two-line CP1251 form without "#". The fixture makes Russian the default locale, with its decimal
 * comma.
 */
#include "../ScopedDefaultLocale.h"
#include "catalog/Manifest.h"

#include <QLocale>

#include <gtest/gtest.h>

#include "CatalogTestFiles.h"

namespace {

class ManifestTest : public ::testing::Test {
protected:
    ScopedDefaultLocale russian_{QLocale(QLocale::Russian, QLocale::Russia)};
};

// A line counts only when it has a "#" and an "=" after it. The key between them is trimmed and
// matched without regard to case, and the value after the first "=" is trimmed.
TEST_F(ManifestTest, LineCountsOnlyWithHashAndEqualsAndTrimsKeyAndValue) {
    struct Case {
        const char* line;
        ManifestLineEffect effect;
        const char* name;  // expected name afterwards; the record starts as ("прежнее", 7)
        int signature;
    };
    // For example, "  #  NAME  =  Общий осмотр \t" gives the key "NAME", which matches name, and
    // the value "Общий осмотр" once the spaces and the tab are trimmed.
    const Case cases[] = {
        {"#name=Осмотр", ManifestLineEffect::Name, "Осмотр", 7},
        {"  #  NAME  =  Общий осмотр \t", ManifestLineEffect::Name, "Общий осмотр", 7},
        {"-- kind: #Name=\tУЗИ\r", ManifestLineEffect::Name, "УЗИ", 7},  // before "#" ignored
        {"#name=a=b", ManifestLineEffect::Name, "a=b", 7},                 // first "=" splits
        {"#name=", ManifestLineEffect::Name, "", 7},
        {"#name=x # y", ManifestLineEffect::Name, "x # y", 7},             // first "#" starts
        {"#name", ManifestLineEffect::Ignored, "прежнее", 7},
        {"name=Осмотр", ManifestLineEffect::Ignored, "прежнее", 7},
        {"a=b #name", ManifestLineEffect::Ignored, "прежнее", 7},          // "=" only before "#"
        {"##name=x", ManifestLineEffect::Ignored, "прежнее", 7},           // key is "#name"
        {"#names=x", ManifestLineEffect::Ignored, "прежнее", 7},
        {"#signature=12", ManifestLineEffect::Signature, "прежнее", 12},
        {"# SIGNATURE = -5 ", ManifestLineEffect::Signature, "прежнее", -5},
        {"#signature=abc", ManifestLineEffect::BadSignature, "прежнее", 7},
        {"#signature=", ManifestLineEffect::BadSignature, "прежнее", 7},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh record, so an ignored line or a bad signature shows as the
        // record left at ("прежнее", 7).
        protocolDescription kind{QStringLiteral("прежнее"), 7};
        EXPECT_EQ(ParseManifestLine(QString::fromUtf8(c.line), kind), c.effect) << c.line;
        EXPECT_EQ(kind.name, QString::fromUtf8(c.name)) << c.line;
        EXPECT_EQ(kind.signature, c.signature) << c.line;
    }
}

TEST_F(ManifestTest, SignatureIsTruncatedTowardZeroAndMustFit32Bits) {
    struct Case {
        const char* value;
        std::optional<int32_t> expected;
    };
    // Fractions are cut toward zero, so "-12,9" gives -12, not -13. "2147483647,9" still fits
    // because it is cut to 2147483647 first, while "2147483648" does not fit. Hex, a grouping
    // space, trailing letters and an empty text are refused.
    const Case cases[] = {
        {"12,9", 12},          // the user's (Russian) format
        {"12.9", 12},          // a package written where "." is the separator
        {"-12,9", -12},        {"0,5", 0},           {"1e3", 1000},
        {"2147483647,9", 2147483647}, {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt}, {"99999999999", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"0x10", std::nullopt},
        {"1 000", std::nullopt}, {"12abc", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseSignature(QString::fromUtf8(c.value)), c.expected) << c.value;
}

TEST_F(ManifestTest, PointIsADecimalSeparatorEvenWhereItGroupsDigits) {
    // Under German the point groups thousands, yet ParseSignature still reads "1.205" as one and a
    // fraction and cuts it to 1.
    const ScopedDefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ParseSignature(u"1.205"), 1);  // not 1205
    EXPECT_EQ(ParseSignature(u"12,9"), 12);
}

TEST_F(ManifestTest, ReadingKeepsTheLastValueAndRemembersARefusedSignature) {
    // Lines that are not manifest lines, such as the insert, change nothing; later name and
    // signature lines replace earlier ones.
    ManifestReading reading;
    for (const char* line : {"#name=Первое", "#signature=1", "insert into t values (1)", "#name=Второе",
                             "#signature=2"})
        reading.Apply(QString::fromUtf8(line));
    EXPECT_EQ(reading.kind.name, QStringLiteral("Второе"));
    EXPECT_EQ(reading.kind.signature, 2);
    EXPECT_TRUE(reading.signatureValid);

    // A later good value does not make a package with a bad one acceptable.
    ManifestReading bad;
    for (const char* line : {"#signature= двенадцать ", "#signature=12"}) bad.Apply(QString::fromUtf8(line));
    EXPECT_FALSE(bad.signatureValid);
    // The refused text is kept trimmed of the spaces around it.
    EXPECT_EQ(bad.badSignature, QStringLiteral("двенадцать"));

    // A reading that saw no manifest line keeps an empty name and the signature 0.
    ManifestReading none;
    none.Apply(u"create table t (code integer)");
    EXPECT_EQ(none.kind.name, QString());
    EXPECT_EQ(none.kind.signature, 0);
}

TEST_F(ManifestTest, ManifestEntrySplitsAtEveryLineBreakAndEndsAtNul) {
    // The text is CP1251 with CRLF, lone LF and lone CR breaks, followed by a NUL and more text;
    // the length 13 counts the NUL, so the array keeps it. Everything from the NUL on is dropped,
    // and the final CRLF adds no empty line.
    const QByteArray bytes = testfiles::Cp1251("#name=Осмотр\r\n#signature=3\nx\ry\r\n") +
                             QByteArray("\0#name=hidden", 13);
    EXPECT_EQ(ManifestLines(bytes),
              (QStringList{QStringLiteral("#name=Осмотр"), QStringLiteral("#signature=3"), QStringLiteral("x"),
                           QStringLiteral("y")}));
    EXPECT_EQ(ManifestLines(QByteArray()), QStringList());
}

TEST_F(ManifestTest, DataArchiveManifestIsTwoCp1251LinesEndedByCrLf) {
    struct Case {
        const char* name;
        int32_t signature;
        const char* text;
    };
    const Case cases[] = {
        {"Общий анализ", 1205, "name=Общий анализ\r\nsignature=1205\r\n"},
        {"", -3, "name=\r\nsignature=-3\r\n"},
        {"50%1 %2", 0, "name=50%1 %2\r\nsignature=0\r\n"},  // placeholders in the name stay
    };
    // Each case must match byte for byte: "name=" and "signature=" lines, each ended by CRLF, in
    // CP1251.
    for (const Case& c : cases) {
        EXPECT_EQ(DataArchiveManifest({QString::fromUtf8(c.name), c.signature}), testfiles::Cp1251(c.text))
            << c.name;
    }
    QString bad;
    // A name with a character that CP1251 cannot encode gives no manifest, and the optional
    // out-parameter receives that character alone.
    EXPECT_FALSE(DataArchiveManifest({QStringLiteral("УЗИ \U0001F600"), 1}, &bad));
    EXPECT_EQ(bad, QStringLiteral("\U0001F600"));
}

}  // namespace
