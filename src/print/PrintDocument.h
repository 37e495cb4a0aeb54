#pragma once

#include "binding/PrintedDocument.h"

#include <QString>

class QPagedPaintDevice;

// Paints a printed protocol or blank form on a printer or PDF device, set up for A4 with the
// whole sheet as its paint area: pages in order, each with its number and the page count in
// the footer. Returns the number of pages; 0, with the reason in error, when the device cannot
// be painted on.
int PaintDocument(const PrintedDocument& document, QPagedPaintDevice& device, QString* error = nullptr);

// The document as a PDF file at path (A4, 300 dpi); returns its number of pages. 0, with the
// reason, when the file cannot be written; nothing is left at path then.
int WritePdf(const PrintedDocument& document, const QString& path, QString* error = nullptr);

// A short name of the document for window titles, PDF titles and file names.
QString DocumentTitle(const PrintedDocument& document);
