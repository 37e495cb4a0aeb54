#pragma once

#include "CsvText.h"
#include "ExportLayout.h"

#include <QString>

// Scripts that read an exported CSV file into a statistics program with the kind's labels:
// csvName is the file's name as the script names it (beside the script), the encoding and
// codes those it was written with.

// SPSS syntax (also run by PSPP): GET DATA for the file, VARIABLE LABELS from the catalogue's
// labels and, with codes, VALUE LABELS of every choice.
QString SpssSyntax(const ExportLayout& layout, const QString& csvName, ExportEncoding encoding, bool codes);

// An R script: read.csv with each column's class, choices as factors whose levels are the
// choices in table order, and each column's label as its "label" attribute.
QString RScript(const ExportLayout& layout, const QString& csvName, ExportEncoding encoding, bool codes);
