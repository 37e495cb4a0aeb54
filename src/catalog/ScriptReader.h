#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

#include "fs/FileSystem.h"

struct z_stream_s;

// Reads a script package line by line: a gzip-compressed file is inflated with zlib, any
// other file is read as it is. The file is read through the file layer. A damaged stream, a
// NUL byte or a text beyond MaxTotalBytes ends the reading with an error instead of a wrong,
// endless or memory-eating script.
class ScriptReader {
public:
    static constexpr int MaxLineBytes = 9999;
    // Far beyond any real package (the largest sample is a few hundred kilobytes); a small
    // gzip bomb must not keep the program busy for minutes.
    static constexpr qint64 MaxTotalBytes = qint64(256) << 20;

    explicit ScriptReader(const QString& path, qint64 maxTotalBytes = MaxTotalBytes);
    ~ScriptReader();
    ScriptReader(const ScriptReader&) = delete;
    ScriptReader& operator=(const ScriptReader&) = delete;

    bool IsOpen() const { return file_.isOpen(); }
    // True once a read has met the end of the text, and after a failure.
    bool AtEnd() const;
    // The next line up to its line break, at most MaxLineBytes bytes of it (a longer line comes
    // back in pieces), trimmed of blanks and control characters; empty at the end.
    QString ReadPackageLine();

    bool Failed() const { return !error_.isEmpty(); }
    const QString& Error() const { return error_; }

private:
    void Fail(const QString& error);
    bool Fill();  // more text into text_; false at the end or on failure
    bool ReadRaw();
    bool Inflate();

    fs::File file_;
    quint64 offset_ = 0;            // of the next raw byte in the file
    QByteArray raw_;                // read from the file, not yet inflated
    qsizetype rawUsed_ = 0;
    bool rawEnd_ = false;
    bool gzip_ = false;
    bool streamEnded_ = false;      // the current gzip member is complete
    std::unique_ptr<z_stream_s> zstream_;
    QByteArray text_;               // inflated, not yet handed out
    qsizetype textUsed_ = 0;
    bool textEnd_ = false;
    bool past_ = false;
    qint64 total_ = 0;
    qint64 maxTotal_;
    QString error_;
};
