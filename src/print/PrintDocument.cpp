/*
 * Turns a laid-out document into painted pages. PaintDocument asks LayOutDocument for page runs
 * measured on the device itself, paints each run, then adds a footer to every page with the title
 * and the page number out of the total, a total known only once layout is done. WritePdf sets up
 * an A4 PDF writer for PaintDocument and checks the file it leaves. DocumentTitle feeds both the
 * footer and the PDF title.
 */
#include "print/PrintDocument.h"

#include "print/PrintLayout.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace {

// Text of out-of-bounds values is painted in this dark red; rules and the footer use the grey
// below.
const QColor kMarkedColour(170, 0, 0);
const QColor kRuleColour(90, 90, 90);

// Draws one laid-out run. pen is the line width in device units. Text is always top-aligned and
// single-line inside its rect, whatever horizontal alignment the layout chose for it.
void PaintRun(QPainter& painter, const PrintRun& run, const PrintFonts& fonts, double pen) {
    switch (run.kind) {
        case PrintRun::Kind::Text:
            painter.setFont(fonts.font[run.role]);
            painter.setPen(run.marked ? kMarkedColour : QColor(Qt::black));
            painter.drawText(run.rect, int(run.align | Qt::AlignTop) | Qt::TextSingleLine, run.text);
            break;
        case PrintRun::Kind::Rule:
            painter.setPen(QPen(kRuleColour, pen));
            painter.drawLine(QPointF(run.rect.left(), run.rect.bottom()), QPointF(run.rect.right(), run.rect.bottom()));
            break;
        case PrintRun::Kind::Box:
            painter.setPen(QPen(Qt::black, pen));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(run.rect);
            break;
    }
}

}  // namespace

QString DocumentTitle(const PrintedDocument& document) {
    // A blank form has no heading value to show, so it gets a fixed suffix instead.
    if (document.blank) return document.kindName + QStringLiteral(" — бланк протокола");
    return document.kindName + QStringLiteral(" — ") + document.heading;
}

int PaintDocument(const PrintedDocument& document, QPagedPaintDevice& device, QString* error) {
    QPainter painter;
    // When begin fails, 0 pages tells the caller nothing was painted.
    if (!painter.begin(&device)) {
        if (error) *error = QStringLiteral("печать не может начаться");
        return 0;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // Width and height are in device units, the same units the layout and the footer band use.
    const QSizeF page(device.width(), device.height());
    const PrintFonts fonts = PrintFonts::Standard();
    const std::vector<PrintPage> pages = LayOutDocument(document, fonts, page, &device);
    const QRectF footer = FooterBand(page, &device);
    // 0.25 mm in device units: at 300 dpi this is 300 / 25.4 * 0.25 ≈ 2.95.
    const double pen = device.logicalDpiY() / 25.4 * 0.25;
    const QString footerLeft = DocumentTitle(document);
    for (size_t i = 0; i < pages.size(); ++i) {
        // The device already starts on the first page, so only later pages call newPage. A failure
        // stops painting and reports 0 pages.
        if (i > 0 && !device.newPage()) {
            if (error) *error = QStringLiteral("новая страница не начинается");
            painter.end();
            return 0;
        }
        for (const PrintRun& run : pages[i].runs) PaintRun(painter, run, fonts, pen);
        painter.setFont(fonts.font[PrintFonts::Footer]);
        painter.setPen(kRuleColour);
        painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, footerLeft);
        // The right end of the same band holds "page i+1 of total", so page 1 of 3 shows 1 and 3.
        painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                         QStringLiteral("Страница %1 из %2").arg(i + 1).arg(pages.size()));
    }
    // A failing end also counts as no pages painted.
    return painter.end() ? int(pages.size()) : 0;
}

int WritePdf(const PrintedDocument& document, const QString& path, QString* error) {
    int pages = 0;
    QString reason;
    {
        QPdfWriter writer(path);
        // Zero margins make the paint area the whole sheet; the layout places its own margins
        // inside it.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        writer.setResolution(300);
        writer.setTitle(DocumentTitle(document));
        writer.setCreator(QStringLiteral("Velmora"));
        pages = PaintDocument(document, writer, &reason);
    }  // the file is complete only once the writer is gone
    // A zero-byte file counts as a failure even when painting reported pages.
    if (pages > 0 && QFileInfo(path).size() > 0) return pages;
    // Nothing written in part is left at path.
    QFile::remove(path);
    // The reason from PaintDocument is appended after a colon only when there is one.
    if (error) *error = QStringLiteral("не удалось записать %1%2").arg(path, reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    return 0;
}
