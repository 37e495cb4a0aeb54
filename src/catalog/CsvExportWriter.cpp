// The CSV writer of an export and its two scripts.
#include "ExportWriters.h"

#include "PendingFile.h"
#include "StatsScripts.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Rows are gathered as text up to this size, then encoded and handed to the file at once.
constexpr qsizetype kChunkChars = 256 * 1024;

// Writes the CSV file and its .sps and .R scripts through three PendingFiles. The calls must come
// as Begin, then Row for each record, then Commit. layout_ points to Begin's layout, which must
// outlive the Row calls.
class CsvWriter final : public ExportWriter {
public:
    CsvWriter(const QString& target, bool codes, ExportEncoding encoding)
        : target_(target), codes_(codes), encoding_(encoding) {
        const QFileInfo info(target);
        // The scripts sit beside the target with only its last suffix replaced: "a.b.csv" gives
        // "a.b.sps" and "a.b.R".
        const QString base = info.dir().filePath(info.completeBaseName());
        spsPath_ = base + QStringLiteral(".sps");
        rPath_ = base + QStringLiteral(".R");
    }

    QString Begin(const ExportLayout& layout) override {
        layout_ = &layout;
        for (auto [file, path] : {std::pair{&csv_, target_}, {&sps_, spsPath_}, {&r_, rPath_}})
            if (QString error = file->Open(path); !error.isEmpty()) return error;
        const QString csvName = QFileInfo(target_).fileName();
        // Scripts are UTF-8 whatever the data's encoding: both programs read their labels so.
        if (QString e = sps_.Append(kUtf8Bom + SpssSyntax(layout, csvName, encoding_, codes_).toUtf8()); !e.isEmpty())
            return e;
        if (QString e = r_.Append(RScript(layout, csvName, encoding_, codes_).toUtf8()); !e.isEmpty()) return e;
        if (encoding_ == ExportEncoding::Utf8)
            if (QString e = csv_.Append(kUtf8Bom); !e.isEmpty()) return e;
        // The headroom means the row that crosses kChunkChars usually fits without growing the
        // buffer.
        chunk_.reserve(kChunkChars + 4096);
        for (size_t i = 0; i < layout.size(); ++i) {
            if (i > 0) chunk_ += u',';
            AppendCsvField(chunk_, layout[i].name);
        }
        chunk_ += kCsvLineEnd;
        return {};
    }

    QString Row(const std::vector<QVariant>& values) override {
        const ExportLayout& layout = *layout_;
        for (size_t i = 0; i < layout.size(); ++i) {
            if (i > 0) chunk_ += u',';
            // A record shorter than the layout leaves its last fields empty but still writes every
            // comma.
            if (i < values.size()) AppendCsvField(chunk_, ExportCellText(layout[i], values[i], codes_));
        }
        chunk_ += kCsvLineEnd;
        // Text is handed on in encoded chunks, so the text held stays near kChunkChars however
        // many rows come.
        return chunk_.size() >= kChunkChars ? Flush() : QString();
    }

    QString Commit() override {
        // The tail that Row left in chunk_ is written before any file is committed.
        if (QString error = Flush(); !error.isEmpty()) return error;
        // The data file last: whoever sees it finds its scripts already there.
        for (PendingFile* file : {&sps_, &r_, &csv_})
            if (QString error = file->Commit(); !error.isEmpty()) return error;
        return {};
    }

    QStringList Files() const override { return {target_, spsPath_, rPath_}; }

private:
    QString Flush() {
        QString bad;
        const std::optional<QByteArray> bytes = EncodeText(chunk_, encoding_, &bad);
        // On failure chunk_ is kept and none of it reaches the file; the message names the first
        // character that cp1251 lacks.
        if (!bytes)
            return QStringLiteral("Символ «%1» не может быть записан в кодировке cp1251").arg(bad);
        chunk_.clear();
        return csv_.Append(*bytes);
    }

    QString target_, spsPath_, rPath_;
    bool codes_;
    ExportEncoding encoding_;
    const ExportLayout* layout_ = nullptr;
    PendingFile csv_, sps_, r_;
    QString chunk_;
};

}  // namespace

std::unique_ptr<ExportWriter> MakeCsvWriter(const QString& target, bool codes, ExportEncoding encoding) {
    return std::make_unique<CsvWriter>(target, codes, encoding);
}
