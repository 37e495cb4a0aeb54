#pragma once

#include "CsvText.h"
#include "ExportLayout.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

// One exported file (and what goes beside it), written row by row under temporary names and
// put in place by Commit; a writer destroyed before Commit leaves no file. Each call returns
// the reason of a failure for the user, empty when it succeeded.
class ExportWriter {
public:
    virtual ~ExportWriter() = default;
    virtual QString Begin(const ExportLayout& layout) = 0;
    // The values of one row of "select * from main", in the layout's order.
    virtual QString Row(const std::vector<QVariant>& values) = 0;
    virtual QString Commit() = 0;
    // The files Commit puts in place, the target first.
    virtual QStringList Files() const = 0;
};

// A CSV file headed by the column names, with an SPSS syntax file (.sps) and an R script (.R)
// of the same base name beside it.
std::unique_ptr<ExportWriter> MakeCsvWriter(const QString& target, bool codes, ExportEncoding encoding);

// An Excel workbook of one sheet headed by the columns' labels; numbers as numbers.
std::unique_ptr<ExportWriter> MakeXlsxWriter(const QString& target, bool codes);
