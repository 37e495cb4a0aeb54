/*
 * Exports a kind's protocols to a CSV or XLSX file. ExportProtocols picks the format from the
 * target's suffix, builds the select with ExportStatement, opens the kind's folder, reads the
 * column layout and streams each row to a writer, which puts its files in place only in Commit. An
 * optional progress callback gets a row count up front and is called every kProgressRows rows; a
 * false answer cancels before Commit. Engine and DBF errors become a Failed outcome carrying their
 * message.
 */
#include "Export.h"

#include "ExportLayout.h"
#include "ExportWriters.h"
#include "KindFileName.h"
#include "RegisterSearch.h"
#include "store/TFolderDB.h"
#include "store/dbf/DbfError.h"
#include "store/sql/EngineError.h"
#include "store/sql/SqlText.h"

#include <QFileInfo>

#include <memory>

namespace {

// Progress is told, and a cancel heard, once per this many rows.
constexpr qint64 kProgressRows = 256;

// Counts the rows the export will read, with the same condition, so progress has a total; a blank
// condition counts the whole table.
qint64 CountRows(TFolderDB& db, const QString& where) {
    TMyQuerySlot slot;
    QString sql = QStringLiteral("select count(*) as total from main");
    if (!where.trimmed().isEmpty()) sql += QStringLiteral(" where ") + where;
    db.OpenQuery(sql, slot, false);
    return slot->Query->FieldByName(QStringLiteral("total")).Value().toLongLong();
}

// Builds a Failed outcome whose message replaces the default; rows and files stay empty.
ExportOutcome Failed(const QString& message) {
    ExportOutcome outcome;
    outcome.kind = ExportOutcome::Kind::Failed;
    outcome.message = message;
    return outcome;
}

}  // namespace

std::optional<ExportFormat> ExportFormatOf(const QString& target) {
    const QString suffix = QFileInfo(target).suffix();
    if (suffix.compare(u"csv", Qt::CaseInsensitive) == 0) return ExportFormat::Csv;
    if (suffix.compare(u"xlsx", Qt::CaseInsensitive) == 0) return ExportFormat::Xlsx;
    return std::nullopt;
}

// Only a Symbol token ";" refuses the condition; every other token goes into the statement
// unchanged, as the user wrote it.
std::optional<QString> ExportStatement(const QString& where, QString* error) {
    const QString head = QStringLiteral("select * from main");
    // A blank condition, spaces only, selects all rows without tokenising.
    if (where.trimmed().isEmpty()) return head;
    sqltext::Tokens tokens(where);
    while (!tokens.AtEnd()) {
        const sqltext::Token token = tokens.Take();
        if (token.kind == sqltext::Token::Kind::Symbol && token.text == u";") {
            if (error) *error = QStringLiteral("Условие отбора не может содержать «;»: это одно условие, не запрос");
            return std::nullopt;
        }
    }
    return head + QStringLiteral(" where ") + where;
}

ExportOutcome ExportProtocols(const QString& kindFolder, const QString& target, const ExportOptions& options,
                              const ExportProgress& progress) {
    const std::optional<ExportFormat> format = ExportFormatOf(target);
    if (!format)
        return Failed(QStringLiteral("Формат файла «%1» не поддерживается: выберите файл .csv или .xlsx").arg(target));
    QString error;
    const std::optional<QString> statement = ExportStatement(options.where, &error);
    if (!statement) return Failed(error);

    // Made outside the try block, because Files() is read from it after the block ends.
    std::unique_ptr<ExportWriter> writer = *format == ExportFormat::Csv
                                               ? MakeCsvWriter(target, options.codes, options.encoding)
                                               : MakeXlsxWriter(target, options.codes);
    ExportOutcome outcome;
    try {
        TFolderDB db(kindFolder);
        const ExportLayout layout = ReadExportLayout(db, kindFolder);
        // Without a progress callback, the count query is skipped and total stays 0.
        const qint64 total = progress ? CountRows(db, options.where) : 0;
        // The first call reports 0 done; a cancel here returns before the writer's Begin.
        if (progress && !progress(0, total)) {
            outcome.kind = ExportOutcome::Kind::Cancelled;
            return outcome;
        }
        if (error = writer->Begin(layout); !error.isEmpty()) return Failed(error);
        bool cancelled = false;
        db.ForEachRow(*statement, [&](const std::vector<QVariant>& row) {
            // Returning false stops ForEachRow; a writer's error is kept in error and turned into
            // a Failed outcome after the loop.
            if (error = writer->Row(row); !error.isEmpty()) return false;
            ++outcome.rows;
            // Checked at rows 256, 512 and so on; a false answer stops at that row, and with no
            // Commit the writer puts no file in place.
            if (progress && outcome.rows % kProgressRows == 0 && !progress(outcome.rows, total)) {
                cancelled = true;
                return false;
            }
            return true;
        });
        if (!error.isEmpty()) return Failed(error);
        if (cancelled) {
            outcome.kind = ExportOutcome::Kind::Cancelled;
            return outcome;
        }
        if (error = writer->Commit(); !error.isEmpty()) return Failed(error);
        // A final call reports the full count, since the last batch may be smaller than
        // kProgressRows; its answer no longer matters.
        if (progress) progress(outcome.rows, total);
    } catch (const EngineError& e) {
        return Failed(e.message());
    } catch (const dbf::DbfError& e) {
        return Failed(e.message());
    }
    // Done is set only when the whole try block ran without returning or throwing.
    outcome.kind = ExportOutcome::Kind::Done;
    outcome.files = writer->Files();
    return outcome;
}

// Names the first file, the data file; with no files, the name in the text is empty.
QString ExportSummary(const ExportOutcome& outcome) {
    const QString where = outcome.files.isEmpty() ? QString() : outcome.files.first();
    return QStringLiteral("Записано %1 в файл «%2»").arg(CountText(int(outcome.rows)), where);
}

QString ExportFileName(const QString& kindName, const QString& extension) {
    return KindFileName(kindName, QStringLiteral("протоколы"), extension);
}
