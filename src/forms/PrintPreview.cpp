/*
 * Shows a printed document in a modal print preview on A4 portrait pages and adds a save-to-PDF
 * action to the preview's tool bar. Each repaint of the preview calls PaintDocument. The PDF
 * action asks for a file name through UserDialogs and writes it with WritePdf, reporting its error
 * text.
 */
#include "PrintPreview.h"

#include <QAction>
#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>

#include "UserDialogs.h"
#include "print/PrintDocument.h"

namespace {

// A file name from the document's title, without the characters file systems refuse.
QString PdfFileName(const PrintedDocument& document) {
    QString name = DocumentTitle(document);
    for (QChar& c : name)
        if (QStringLiteral("\\/:*?\"<>|").contains(c)) c = QLatin1Char('_');
    return name + QStringLiteral(".pdf");
}

void SavePdf(QWidget* owner, const PrintedDocument& document, UserDialogs& dialogs) {
    UserDialogs::FileRequest request;
    request.title = QStringLiteral("Сохранить протокол в PDF");
    request.filter = QStringLiteral("Документы PDF (*.pdf);;Все файлы (*)");
    request.defaultSuffix = QStringLiteral("pdf");
    request.initialPath = QDir::home().filePath(PdfFileName(document));
    const QString target = dialogs.SaveFileName(owner, request);
    // An empty name means the user cancelled.
    if (target.isEmpty()) return;
    QString error;
    // WritePdf returns 0 on failure and fills error.
    if (WritePdf(document, target, &error) == 0) dialogs.Message(owner, error, UserDialogs::Icon::Error);
}

}  // namespace

void ShowPrintPreview(QWidget* owner, const PrintedDocument& document, UserDialogs& dialogs) {
    QPrinter printer(QPrinter::HighResolution);
    // Zero printer margins together with a full page leave the placement on the sheet to the
    // document's own layout.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    // The layout keeps its own margins on the whole sheet.
    printer.setFullPage(true);
    printer.setDocName(DocumentTitle(document));
    QPrintPreviewDialog preview(&printer, owner);
    preview.setWindowTitle(QStringLiteral("Печать: ") + DocumentTitle(document));
    preview.resize(900, 1000);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&document](QPrinter* target) { PaintDocument(document, *target); });
    // If the preview has no tool bar, it opens without the PDF action.
    if (QToolBar* tools = preview.findChild<QToolBar*>()) {
        tools->addSeparator();
        QAction* save = tools->addAction(QStringLiteral("Сохранить в PDF..."));
        save->setObjectName(QStringLiteral("SavePdf_MNU"));
        QObject::connect(save, &QAction::triggered, &preview,
                         [&preview, &document, &dialogs] { SavePdf(&preview, document, dialogs); });
    }
    dialogs.Run(preview);
}
