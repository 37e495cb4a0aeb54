// Printing a protocol of 300 fields to a PDF file (layout, wrapping, page numbers, the file),
// against Qt writing the same texts to a PDF file one line each with no layout of ours, in the
// same run. The user waits for the whole: it must stay under a second.
#include "BenchUtil.h"
#include "binding/PrintedProtocol.h"
#include "description/ParseDescription.h"
#include "print/PrintDocument.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

PrintedDocument Protocol(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        if (i % 30 == 0) {
            if (i > 0) lines << QStringLiteral("</Раздел>");
            lines << QStringLiteral("<!!Раздел %1>").arg(i / 30 + 1);
        }
        const char* suffix = i % 3 == 0   ? "type=float input=edit minvalue=0 maxvalue=100"
                             : i % 3 == 1 ? "type=bool input=checkbox"
                                          : "type=ref ref_db=choice input=radio";
        lines << QStringLiteral("<Показатель %1 с пояснением к нему db=main field=f%1 %2>").arg(i).arg(QLatin1String(suffix));
    }
    TNvDescriptor tree;
    ParseDescription(tree, lines);
    int i = 0;
    for (TNvDescriptorItem* item = tree.First(); item; item = item->NextInTree(), ++i) {
        item->SetAttr(QStringLiteral("value"), QString::number(i % 2 ? 1 : 120));
        item->SetAttr(QStringLiteral("define"), QStringLiteral("1"));
    }
    InputTypeRegistry registry;
    return PrintedProtocol(tree, registry, [](const TNvDescriptorItem&) {
        return QStringList{"норма", "снижен", "повышен"};
    }, QStringLiteral("Осмотр"), 1, QDate(2024, 3, 7));
}

// Every label and value drawn on its own line, new pages as they fill: Qt's PDF output alone.
void PlainPdf(const PrintedDocument& document, const QString& path) {
    QPdfWriter writer(path);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    writer.setResolution(300);
    QPainter painter(&writer);
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(10);
    painter.setFont(font);
    const int step = painter.fontMetrics().lineSpacing();
    int y = 200;
    for (const PrintedGroup& group : document.groups)
        for (const PrintedLine& line : group.lines)
            for (const QString& text : {line.label, line.value}) {
                if (y > writer.height() - 200) {
                    writer.newPage();
                    y = 200;
                }
                painter.drawText(200, y, text);
                y += step;
            }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const PrintedDocument document = Protocol(300);
    const QString ours = dir.filePath(QStringLiteral("ours.pdf"));
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    int pages = 0;
    std::vector<double> oursTimes, plainTimes;
    for (int round = 0; round < 7; ++round) {
        oursTimes.push_back(WallNanos([&] { pages = WritePdf(document, ours); }));
        plainTimes.push_back(WallNanos([&] { PlainPdf(document, plain); }));
    }
    const double oursNanos = Median(oursTimes), plainNanos = Median(plainTimes);
    std::printf("300-field protocol: %d pages\n", pages);
    // The reference neither measures nor wraps: the ratio is the price of the layout, watched
    // for growth; the second figure is the one users feel.
    PrintRatio("print 300 fields to PDF vs Qt's plain PDF text", oursNanos, plainNanos, 20.0);
    std::printf("%-52s %10.1f ms  (target < 1000 ms) %s\n", "print 300 fields to PDF, wall time",
                oursNanos / 1e6, oursNanos < 1e9 ? "ok" : "MISSED");
    return 0;
}
