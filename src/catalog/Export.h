#pragma once

#include "CsvText.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

// Labelled export of a kind's protocols to a CSV file (with SPSS and R scripts beside it) or
// an Excel workbook, the format chosen by the target's extension.

enum class ExportFormat { Csv, Xlsx };

// ".csv" or ".xlsx", letter case ignored; nothing for any other name.
std::optional<ExportFormat> ExportFormatOf(const QString& target);

struct ExportOptions {
    bool codes = false;  // choices as their rows' codes, with value labels, instead of names
    ExportEncoding encoding = ExportEncoding::Utf8;  // of a CSV file
    // An SQL condition on "main" choosing the protocols, empty for all. It is the user's own
    // SQL and goes into the statement as given; it can only narrow this one select (the
    // engine lets no statement out of the kind's folder).
    QString where;
};

// The statement an export reads its rows with, or nothing when the condition holds a
// statement separator (the reason then goes to *error). Rows come in the table's own order,
// the order protocols were made in.
std::optional<QString> ExportStatement(const QString& where, QString* error = nullptr);

// Told how many rows are written of how many; returns false to cancel the export.
using ExportProgress = std::function<bool(qint64 done, qint64 total)>;

struct ExportOutcome {
    enum class Kind { Done, Cancelled, Failed };
    Kind kind = Kind::Failed;
    QString message;  // for the user: why it failed
    qint64 rows = 0;
    QStringList files;  // written, the data file first

    bool ok() const { return kind == Kind::Done; }
};

// Exports the protocols of the kind in kindFolder to target. The files are written under
// temporary names and take their names only when complete: a cancelled or failed export
// leaves no file of its own and any earlier file of that name as it was. Engine errors become
// a failed outcome as well.
ExportOutcome ExportProtocols(const QString& kindFolder, const QString& target, const ExportOptions& options,
                              const ExportProgress& progress = {});

// What a finished export tells the user: how many protocols went to which file.
QString ExportSummary(const ExportOutcome& outcome);

// The file name proposed for an export of a kind: its name, with the characters a path cannot
// hold replaced by "-", and the extension.
QString ExportFileName(const QString& kindName, const QString& extension);
