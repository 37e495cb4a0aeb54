// The Excel writer of an export, on libxlsxwriter.
#include "ExportWriters.h"

#include "PendingFile.h"
#include "XlsxLibrary.h"

namespace {

// Writes the export as one worksheet. Begin loads the library, opens the pending file and writes
// the bold header row of labels. Each Row call writes the next protocol. Commit closes the
// workbook and only then commits the pending file, and without Commit the destructor just closes
// the workbook.
class XlsxWriter final : public ExportWriter {
public:
    XlsxWriter(const QString& target, bool codes) : target_(target), codes_(codes) {}
    ~XlsxWriter() override {
        // An abandoned workbook is still closed (that frees it); the file it leaves is dropped
        // with the pending name.
        if (workbook_) x_->workbook_close(workbook_);
    }

    QString Begin(const ExportLayout& layout) override {
        layout_ = &layout;
        const char* why = nullptr;
        // The library is opened on the first export to Excel; when it is missing, why holds the
        // reason and no file is opened.
        x_ = Xlsx(&why);
        if (!x_) return QStringLiteral("Запись файлов Excel недоступна: %1").arg(QString::fromUtf8(why));
        if (QString error = file_.Open(target_); !error.isEmpty()) return error;
        // Rows go to the file as they come instead of staying in memory.
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        // The workbook is written to the pending file's temporary path, and the target name
        // appears only through CommitWritten.
        workbook_ = x_->workbook_new_opt(file_.TemporaryPath().toUtf8().constData(), &options);
        if (!workbook_) return Failed(QStringLiteral("не удается создать книгу"));
        sheet_ = x_->workbook_add_worksheet(workbook_, "Протоколы");
        lxw_format* bold = x_->workbook_add_format(workbook_);
        if (!sheet_ || !bold) return Failed(QStringLiteral("не удается создать лист"));
        x_->format_set_bold(bold);
        // Row 0 holds the column labels in bold, and data rows follow from row 1.
        for (size_t i = 0; i < layout.size(); ++i)
            if (lxw_error e = x_->worksheet_write_string(sheet_, 0, lxw_col_t(i), layout[i].label.toUtf8().constData(), bold))
                return Failed(e);
        // Freezes the first row, so the labels stay visible while scrolling.
        x_->worksheet_freeze_panes(sheet_, 1, 0);
        return {};
    }

    QString Row(const std::vector<QVariant>& values) override {
        // row_ is raised before writing, so the first protocol lands on row 1, under the header.
        ++row_;
        // A sheet has 1048576 rows, and one of them is the header, so writing stops before the row
        // with index 1048576.
        if (row_ > 1048575) return QStringLiteral("В лист Excel помещается не более 1048575 протоколов");
        const ExportLayout& layout = *layout_;
        // Values beyond the layout are ignored, and a short row leaves its trailing cells empty.
        for (size_t i = 0; i < layout.size() && i < values.size(); ++i) {
            const QString text = ExportCellText(layout[i], values[i], codes_);
            // An empty text leaves the cell blank rather than writing an empty string.
            if (text.isEmpty()) continue;
            lxw_error e = LXW_NO_ERROR;
            bool number = false;
            // A numeric column's text is written as a number only when it parses; otherwise it
            // goes in as a string, and so does every non-numeric column.
            const double value = IsNumericExport(layout[i], codes_) ? text.toDouble(&number) : 0;
            if (number)
                e = x_->worksheet_write_number(sheet_, lxw_row_t(row_), lxw_col_t(i), value, nullptr);
            else
                e = x_->worksheet_write_string(sheet_, lxw_row_t(row_), lxw_col_t(i), text.toUtf8().constData(), nullptr);
            if (e) return Failed(e);
        }
        return {};
    }

    QString Commit() override {
        const lxw_error e = x_->workbook_close(workbook_);
        // Cleared right after the close so the destructor cannot close the workbook a second time,
        // even when the close failed.
        workbook_ = nullptr;
        if (e) return Failed(e);
        // The pending file is committed only after libxlsxwriter has finished writing and closing
        // the workbook.
        return file_.CommitWritten();
    }

    QStringList Files() const override { return {target_}; }

private:
    QString Failed(const QString& why) const {
        return QStringLiteral("Ошибка записи файла «%1»: %2").arg(target_, why);
    }
    QString Failed(lxw_error e) const { return Failed(QString::fromUtf8(x_->lxw_strerror(e))); }

    QString target_;
    bool codes_;
    const XlsxFunctions* x_ = nullptr;
    const ExportLayout* layout_ = nullptr;
    PendingFile file_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    qint64 row_ = 0;
};

}  // namespace

std::unique_ptr<ExportWriter> MakeXlsxWriter(const QString& target, bool codes) {
    return std::make_unique<XlsxWriter>(target, codes);
}
