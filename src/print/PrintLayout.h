#pragma once

#include "binding/PrintedDocument.h"

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

class QPaintDevice;

// The fonts of a printed page, by role.
struct PrintFonts {
    enum Role { Title, Heading, Group, Label, Value, Note, Footer, RoleCount };
    QFont font[RoleCount];

    // The document's own look: a sans-serif face with Cyrillic, in point sizes.
    static PrintFonts Standard();
};

// One thing placed on a page, in the device's units from the page's top-left corner.
struct PrintRun {
    enum class Kind {
        Text,   // text in role's font, its baseline box at rect
        Rule,   // a line along rect's bottom edge
        Box,    // an empty square at rect
    };
    Kind kind = Kind::Text;
    QRectF rect;
    PrintFonts::Role role = PrintFonts::Value;
    QString text;
    Qt::Alignment align = Qt::AlignLeft;
    bool marked = false;  // a value outside its bounds
};

struct PrintPage {
    std::vector<PrintRun> runs;
};

// A document laid out on pages of the given size (the whole sheet, device units) with fonts
// measured on device: margins, two columns of label and value, texts wrapped to their column,
// a group's title kept with its first item, an item longer than a page run on over the next.
// The page footers (numbers) are the painter's: they need the page count.
std::vector<PrintPage> LayOutDocument(const PrintedDocument& document, const PrintFonts& fonts,
                                      const QSizeF& page, QPaintDevice* device);

// The bottom margin's band where the footer goes, on a page of that size.
QRectF FooterBand(const QSizeF& page, QPaintDevice* device);
