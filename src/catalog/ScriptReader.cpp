/*
 * Reads a script package in 64 KiB chunks through the file layer and hands it out line by line.
 * The constructor reads the first chunk and checks its first two bytes. With the gzip signature,
 * Fill gets its text through Inflate, which feeds raw_ to zlib one member after another; otherwise
 * the raw bytes pass straight into text_. ReadPackageLine cuts lines from text_, refilling as
 * needed, trims them and decodes them from cp1251. raw_ and text_ each keep an offset of bytes
 * used, which are dropped only before the next refill, and the first error stops all further
 * reading.
 */
#include "ScriptReader.h"

#include <QLocale>

#include <cstring>
#include <zlib.h>

#include "Cp1251.h"
#include "proc/NativePath.h"

namespace {

// The size of each file read and the output room given to each inflate call.
constexpr qsizetype kChunk = 64 * 1024;

bool GzipMagic(const QByteArray& bytes) {
    return bytes.size() >= 2 && uint8_t(bytes[0]) == 0x1F && uint8_t(bytes[1]) == 0x8B;
}

}  // namespace

ScriptReader::ScriptReader(const QString& path, qint64 maxTotalBytes) : maxTotal_(maxTotalBytes) {
    if (fs::File::open(NativePath(path), fs::OpenMode::Read, file_)) return;
    if (!ReadRaw()) return;
    // The first chunk stays in raw_ as data, so the check costs no extra read.
    gzip_ = GzipMagic(raw_);
    if (!gzip_) return;
    zstream_ = std::make_unique<z_stream_s>();
    // Zero-filled so that zalloc, zfree and opaque are null and zlib uses its default allocator,
    // as inflateInit2 expects.
    std::memset(zstream_.get(), 0, sizeof(z_stream_s));
    // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
    if (inflateInit2(zstream_.get(), 16 + MAX_WBITS) != Z_OK) {
        // With no stream the destructor skips inflateEnd, and the failure makes AtEnd true before
        // Inflate could use the null stream.
        zstream_.reset();
        Fail(QStringLiteral("не удалось начать распаковку"));
    }
}

ScriptReader::~ScriptReader() {
    if (zstream_) inflateEnd(zstream_.get());
}

bool ScriptReader::AtEnd() const { return !IsOpen() || Failed() || past_; }

void ScriptReader::Fail(const QString& error) {
    // Only the first error is kept; the ones that follow from it are dropped.
    if (error_.isEmpty()) error_ = error;
}

// Appends the next piece of the file to raw_; false at its end or on a read error.
bool ScriptReader::ReadRaw() {
    if (rawEnd_) return false;
    // Consumed bytes are dropped before the append, so raw_ holds only unread data plus the new
    // chunk.
    if (rawUsed_ > 0) {
        raw_.remove(0, rawUsed_);
        rawUsed_ = 0;
    }
    const qsizetype before = raw_.size();
    raw_.resize(before + kChunk);
    size_t got = 0;
    if (fs::Error e = file_.readAt(raw_.data() + before, size_t(kChunk), offset_, got)) {
        raw_.resize(before);
        Fail(QStringLiteral("ошибка чтения файла протокола: %1").arg(QString::fromLocal8Bit(e.reason().c_str())));
        return false;
    }
    raw_.resize(before + qsizetype(got));
    offset_ += got;
    // A short read is taken as the end of the file, and no further read is attempted.
    if (got < size_t(kChunk)) rawEnd_ = true;
    return got > 0;
}

bool ScriptReader::Inflate() {
    z_stream_s& z = *zstream_;
    for (;;) {
        if (rawUsed_ == raw_.size() && !ReadRaw()) {
            if (Failed()) return false;
            // The input ended: fine between members, damage inside one.
            if (!streamEnded_) Fail(QStringLiteral("поврежденный сжатый поток: неожиданный конец файла"));
            return false;
        }
        if (streamEnded_) {
            // Another gzip member may follow; anything else after a member is ignored, as
            // zlib's own reader does.
            if (raw_.size() - rawUsed_ < 2 && !rawEnd_ && ReadRaw()) continue;
            if (!GzipMagic(raw_.mid(rawUsed_, 2))) {
                // Trailing bytes that are not gzip are consumed and the input is marked ended;
                // streamEnded_ stays true, so the next call ends without an error.
                rawUsed_ = raw_.size();
                rawEnd_ = true;
                return false;
            }
            // inflateReset keeps the settings given to inflateInit2, so the next member is read
            // with its own gzip header.
            inflateReset(&z);
            streamEnded_ = false;
        }
        const qsizetype before = text_.size();
        text_.resize(before + kChunk);
        z.next_in = reinterpret_cast<Bytef*>(raw_.data() + rawUsed_);
        z.avail_in = uInt(raw_.size() - rawUsed_);
        z.next_out = reinterpret_cast<Bytef*>(text_.data() + before);
        z.avail_out = uInt(kChunk);
        const int rc = inflate(&z, Z_NO_FLUSH);
        // Input zlib did not take stays in raw_ for the next round; text_ is cut back to the bytes
        // actually produced.
        rawUsed_ = raw_.size() - qsizetype(z.avail_in);
        text_.resize(before + (kChunk - qsizetype(z.avail_out)));
        if (rc == Z_STREAM_END) {
            streamEnded_ = true;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            Fail(QStringLiteral("поврежденный сжатый поток: %1").arg(QString::fromLatin1(z.msg ? z.msg : "")));
            return false;
        }
        // Loops until some text comes out, since a call can consume header or trailer bytes
        // without producing any.
        if (text_.size() > before) return true;
    }
}

bool ScriptReader::Fill() {
    if (textEnd_ || Failed()) return false;
    if (textUsed_ > 0) {
        text_.remove(0, textUsed_);
        textUsed_ = 0;
    }
    const qsizetype before = text_.size();
    bool more;
    if (gzip_) {
        more = Inflate();
    } else {
        // Only the first chunk is already in raw_ from the constructor; a read error here is
        // recorded by ReadRaw and reported through Failed.
        if (rawUsed_ == raw_.size()) ReadRaw();
        text_.append(raw_.constData() + rawUsed_, raw_.size() - rawUsed_);
        rawUsed_ = raw_.size();
        more = text_.size() > before;
    }
    if (!more) textEnd_ = true;
    // total_ counts every byte moved into text_, so for a gzip file the limit caps the inflated
    // size; with the default 256 MiB, the fill that takes the total past 268435456 bytes fails.
    total_ += text_.size() - before;
    if (total_ > maxTotal_) {
        Fail(QStringLiteral("текст протокола длиннее %1 байт").arg(QLocale(QLocale::Russian).toString(maxTotal_)));
        return false;
    }
    return more;
}

QString ScriptReader::ReadPackageLine() {
    if (AtEnd()) return {};
    qsizetype end = -1;
    for (;;) {
        const qsizetype available = text_.size() - textUsed_;
        // The line break is looked for only within MaxLineBytes, so a 12000-byte line comes back
        // as 9999 bytes, then the remaining 2001.
        const qsizetype window = qMin<qsizetype>(available, MaxLineBytes);
        const char* start = text_.constData() + textUsed_;
        if (const void* nl = std::memchr(start, '\n', size_t(window))) {
            end = static_cast<const char*>(nl) - start + 1;
            break;
        }
        if (available >= MaxLineBytes) {
            end = MaxLineBytes;
            break;
        }
        if (!Fill()) {
            if (Failed()) return {};
            // Fill ended without an error: what is left is the last line, and past_ makes AtEnd
            // true afterwards.
            end = text_.size() - textUsed_;  // the last line, without a line break
            past_ = true;
            break;
        }
    }
    const QByteArrayView line(text_.constData() + textUsed_, end);
    textUsed_ += end;
    // The NUL check runs on the untrimmed piece, so a NUL byte fails the read even at the edge of
    // a line.
    if (line.contains('\0')) {
        Fail(QStringLiteral("файл содержит нулевой байт, это не текст"));
        return {};
    }
    // Blanks and control characters are the bytes up to 32 in cp1251 as in Unicode, so the
    // line is trimmed before it is decoded: most lines of a long script are empty.
    qsizetype first = 0, last = line.size();
    while (first < last && uint8_t(line[first]) <= 32) ++first;
    while (last > first && uint8_t(line[last - 1]) <= 32) --last;
    // A blank line comes back empty, just as the end does; the two are told apart by AtEnd.
    if (first == last) return {};
    return DecodeCp1251(line.sliced(first, last - first));
}
