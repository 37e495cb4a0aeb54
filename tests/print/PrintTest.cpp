// The painter's pages, read back from the PDF it writes: every label and value, page breaks
// that lose nothing, page numbers.
#include "print/PrintDocument.h"

#include "binding/PrintedProtocol.h"
#include "description/ParseDescription.h"

#include "../QtPrinters.h"
#include "PdfText.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// The environment is registered during static initialisation, and gtest runs its SetUp before any
// test, so the QGuiApplication the painter's fonts need already exists.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PrintEnvironment);

// A protocol of count items in groups of 25, every fifth label long enough to wrap, values of
// every kind, some numbers outside their bounds.
PrintedDocument LargeProtocol(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        // Each group of 25 opens a section and closes the one before: i=25 closes "Раздел 1" and
        // opens "Раздел 2", so 300 items give 12 sections.
        if (i % 25 == 0) {
            if (i > 0) lines << QStringLiteral("</Раздел>");
            lines << QStringLiteral("<!!Раздел %1>").arg(i / 25 + 1);
        }
        QString label = QStringLiteral("Показатель %1").arg(i);
        // Every fifth label is too long for the 283-point label column and has to wrap.
        if (i % 5 == 0) label += QStringLiteral(" с длинным пояснением, которое не помещается в одну строку колонки подписей");
        const char* suffix = i % 3 == 0   ? "type=float input=edit minvalue=0 maxvalue=100"
                             : i % 3 == 1 ? "type=bool input=checkbox"
                                          : "type=ref ref_db=choice input=radio";
        lines << QStringLiteral("<%1 db=main field=f%2 %3>").arg(label).arg(i).arg(QLatin1String(suffix));
    }
    TNvDescriptor tree;
    ParseDescription(tree, lines);
    int i = 0;
    // Sections have children and are skipped, so i counts leaves only and, in tree order, i%3
    // picks a value that fits the type chosen for that item above.
    for (TNvDescriptorItem* item = tree.First(); item; item = item->NextInTree()) {
        if (item->Children()) continue;
        // Floats are i%100, inside 0–100, except when i%7==0: i=21 gives 171 and i=0 gives 150,
        // both out of bounds, while i=3 gives 3.
        const QString value = i % 3 == 0 ? QString::number(i % 7 == 0 ? 150 + i : i % 100)
                              : i % 3 == 1 ? QString::number(i % 2)
                                           : QString::number(1 + i % 3);
        item->SetAttr(QStringLiteral("value"), value);
        item->SetAttr(QStringLiteral("define"), i % 11 == 0 ? QStringLiteral("0") : QStringLiteral("1"));
        ++i;
    }
    InputTypeRegistry registry;
    // Every choice item gets the same three choices, and the third is long enough to wrap in the
    // value column; the fixed date keeps the pages independent of today.
    return PrintedProtocol(tree, registry, [](const TNvDescriptorItem&) {
        return QStringList{"норма", "снижен", "повышен с выраженными изменениями по всей поверхности органа"};
    }, QStringLiteral("Большой осмотр"), 42, QDate(2024, 3, 7));
}

// Whether every text appears in text, in this order.
::testing::AssertionResult InOrder(const QString& text, const QStringList& expected) {
    qsizetype from = 0;
    for (const QString& e : expected) {
        const qsizetype at = text.indexOf(Squeezed(e), from);
        if (at < 0) return ::testing::AssertionFailure() << "missing or out of order: " << e.toStdString();
        // The search resumes past each match, so a text found only before the previous one fails
        // as out of order.
        from = at + Squeezed(e).size();
    }
    return ::testing::AssertionSuccess();
}

TEST(PrintPdf, ALargeProtocolRunsOverNumberedPagesWithEveryLabelAndValue) {
    if (!HavePdfToText()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.pdf"));
    const PrintedDocument document = LargeProtocol(300);
    QString error;
    const int pages = WritePdf(document, path, &error);
    ASSERT_GT(pages, 3) << error.toStdString();

    const QString whole = PdfText(path);
    for (int page = 1; page <= pages; ++page)
        EXPECT_TRUE(whole.contains(QStringLiteral("Страница %1 из %2").arg(page).arg(pages))) << page;
    EXPECT_FALSE(whole.contains(QStringLiteral("Страница %1 из").arg(pages + 1)));
    // pdftotext ends each page with a form feed, so their count equals the page count.
    EXPECT_EQ(whole.count(u'\f'), pages);

    QStringList labels, values;
    for (const PrintedGroup& group : document.groups) {
        labels << group.title;
        for (const PrintedLine& line : group.lines) {
            labels << line.label;
            values << line.value;
            // A note is expected only for out-of-bounds values, right after its value in the value
            // column.
            if (line.outOfBounds) values << line.note;
        }
    }
    // Checking each column in order fails if a page break dropped or reordered a label or value.
    EXPECT_TRUE(InOrder(Squeezed(PdfText(path, kLabelBandX, kLabelBandWidth)), labels));
    EXPECT_TRUE(InOrder(Squeezed(PdfText(path, kValueBandX, kValueBandWidth)), values));
}

TEST(PrintPdf, AFileThatCannotBeWrittenIsReportedAndNotLeft) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/out.pdf"));
    QString error;
    // WritePdf reports failure as 0 pages, with the path named in error.
    EXPECT_EQ(WritePdf(LargeProtocol(3), path, &error), 0);
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
