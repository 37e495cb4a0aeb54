#pragma once

#include <QString>
#include <QVariant>

#include <vector>

class TFolderDB;

// How a kind's protocols read as a table: code, fio, then one column per catalogue field that
// has a column in "main" (catalogue order), and the text of each value.
enum class ExportKind {
    Code,     // the protocol number
    Text,     // "string" and fio
    Number,   // "double", "numeric": EmptyNumber until entered
    Whole,    // "ordinal"
    Check,    // "bool": 1 or 0
    Choice,   // "enum": the position (from 1) of a row of its reference table, 0 for none
};

struct ExportChoice {
    QString code;  // the row's own "code" (its position when the row has none)
    QString name;
};

struct ExportColumn {
    QString name;   // the column of "main"
    QString label;  // what the user reads: the catalogue's Descript
    ExportKind kind = ExportKind::Text;
    std::vector<ExportChoice> choices;  // of a Choice, in the order positions count them
};

using ExportLayout = std::vector<ExportColumn>;

// The columns of the kind in kindFolder, with the rows of every choice's reference table (an
// empty FieldFile names "reference", as in the entry window). Type words outside the
// catalogue's list have no column and are left out. Throws EngineError when the catalogue or
// a reference table cannot be read.
ExportLayout ReadExportLayout(TFolderDB& db, const QString& kindFolder);

// The text of one value of a column, empty for a value never set: NULL, EmptyNumber, a choice
// of 0, an empty text. Numbers are written with "." and as few digits as read back the same;
// a check box as 1 or 0; a choice as its row's name, or with codes as its row's code. A
// choice position beyond the table's rows keeps its number, so that nothing is lost.
QString ExportCellText(const ExportColumn& column, const QVariant& value, bool codes);

// Whether a column's values are numbers in the exported data (with codes, choices are).
bool IsNumericExport(const ExportColumn& column, bool codes);
