/*
 * Supports the dbf tests with equality and gtest printing for DbfValue, so EXPECT_EQ can compare
 * values and show them in failure messages. It also gives one-word constructors for each value
 * kind, paths to sample tables and writable copies of them, and errorOf, which turns a thrown
 * DbfError into its message. RawTable assembles a table file byte by byte, from header, field
 * descriptors and records, for layouts the writer under test does not produce. makeFpt lays out a
 * memo file the same way and reports the block where each memo starts, so a test can put those
 * numbers into its records.
 */
#pragma once

// Helpers shared by the codec tests: sample files, value shorthands, raw table bytes.

#include "store/dbf/DbfError.h"
#include "store/dbf/DbfTable.h"
#include "store/dbf/DbfValue.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace dbf {

// The kinds must match first, so Int(3) never equals Real(3). Text and Blob both fall to the
// default branch and compare their bytes. Real uses ==, so a NaN never equals itself.
inline bool operator==(const DbfValue& a, const DbfValue& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case DbfValue::Kind::Null:
            return true;
        case DbfValue::Kind::Integer:
            return a.integer == b.integer;
        case DbfValue::Kind::Real:
            return a.real == b.real;
        default:
            return a.bytes == b.bytes;
    }
}

// gtest finds PrintTo through argument-dependent lookup in namespace dbf and uses it for failure
// messages and PrintToString. Blob bytes print as hex; text bytes print as they are.
inline void PrintTo(const DbfValue& v, std::ostream* os) {
    switch (v.kind) {
        case DbfValue::Kind::Null:
            *os << "NULL";
            break;
        case DbfValue::Kind::Integer:
            *os << "Integer(" << v.integer << ")";
            break;
        case DbfValue::Kind::Real:
            *os << "Real(" << v.real << ")";
            break;
        case DbfValue::Kind::Text:
            *os << "Text(\"" << v.bytes.toStdString() << "\")";
            break;
        case DbfValue::Kind::Blob:
            *os << "Blob(" << v.bytes.toHex().toStdString() << ")";
            break;
    }
}

}  // namespace dbf

namespace dbftest {

using dbf::DbfTable;
using dbf::DbfValue;

inline DbfValue Null() {
    return DbfValue::null();
}
inline DbfValue Int(int64_t v) {
    return DbfValue::fromInteger(v);
}
inline DbfValue Real(double v) {
    return DbfValue::fromReal(v);
}
inline DbfValue Text(const char* utf8) {
    return DbfValue::fromText(QByteArray(utf8));
}
inline DbfValue Blob(const QByteArray& b) {
    return DbfValue::fromBlob(b);
}

inline QString samplesDir() {
    // The macro is joined to the literal suffix at compile time, so it has to expand to a string
    // literal.
    return QStringLiteral(VELMORA_SOURCE_DIR "/tests/store/dbf/samples");
}
inline QString samplePath(const QString& file) {
    return samplesDir() + QLatin1Char('/') + file;
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    // An unopenable file yields an empty array, so a missing file compares equal to empty content
    // rather than failing here.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failing ASSERT in a void helper returns only from this helper; the calling test carries on
    // after the call.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Copies a sample table and its memo file (whatever the extension's case) into dir, writable.
inline QString copySample(const QTemporaryDir& dir, const QString& dbfName) {
    // The wildcard after the stem picks up every file that shares it, such as the table and its
    // memo or index files. completeBaseName keeps everything before the last dot.
    const QString stem = QFileInfo(dbfName).completeBaseName();
    const QStringList files =
        QDir(samplesDir()).entryList({stem + QStringLiteral(".*")}, QDir::Files);
    for (const QString& f : files) {
        const QString to = dir.filePath(f);
        // QFile::copy does not overwrite an existing target, so any earlier copy is removed first.
        QFile::remove(to);
        QFile::copy(samplePath(f), to);
        // The owner gets read and write permission, whatever permissions the copied file had.
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    }
    return dir.filePath(dbfName);
}

// Runs `what` and returns the DbfError message ("" when nothing was thrown).
template <typename F>
std::string errorOf(F&& what) {
    try {
        what();
    } catch (const dbf::DbfError& e) {
        return e.message().toStdString();
    }
    return {};
}

// --- raw table bytes, for files no writer at hand produces ------------------------------

struct RawField {
    std::string name;
    char type;
    int length;
    int decimals = 0;
    int flags = 0;
};

struct RawTable {
    uint8_t version = 0x03;
    std::vector<RawField> fields;
    std::vector<QByteArray> records;  // each with its deletion flag
    uint8_t languageDriver = 0xC9;
    uint8_t tableFlags = 0;
    // A value other than -1 writes a header count that disagrees with the records actually given.
    int count = -1;  // header count; -1 = records.size()
    bool eof = true;

    // These three versions also get the 263-byte zero area after the terminator and a displacement
    // in each field descriptor.
    bool vfp() const { return version == 0x30 || version == 0x31 || version == 0x32; }

    int recordLength() const {
        // The starting 1 is the deletion flag byte in front of every record.
        int n = 1;
        for (const RawField& f : fields) n += f.length;
        return n;
    }

    QByteArray header() const {
        // For one field in a VFP table this gives 32 + 32 + 1 + 263 = 328 bytes.
        const int headerLength = 32 + 32 * int(fields.size()) + 1 + (vfp() ? 263 : 0);
        QByteArray h(headerLength, '\0');
        char* p = h.data();
        p[0] = char(version);
        p[1] = 26;
        p[2] = 12;
        p[3] = 11;
        // Count, header length and record length are copied in host byte order, the same way le32
        // below does it.
        const uint32_t n = count < 0 ? uint32_t(records.size()) : uint32_t(count);
        std::memcpy(p + 4, &n, 4);
        const uint16_t hl = uint16_t(headerLength), rl = uint16_t(recordLength());
        std::memcpy(p + 8, &hl, 2);
        std::memcpy(p + 10, &rl, 2);
        p[28] = char(tableFlags);
        p[29] = char(languageDriver);
        uint32_t at = 1;
        for (size_t i = 0; i < fields.size(); ++i) {
            char* d = p + 32 + 32 * i;
            // Names are cut to 10 bytes. Byte 10 and the rest of the descriptor stay zero from the
            // initial fill.
            std::memcpy(d, fields[i].name.data(), std::min<size_t>(fields[i].name.size(), 10));
            d[11] = fields[i].type;
            // The displacement counts from 1, just after the deletion flag, and grows by each
            // field's length.
            if (vfp()) std::memcpy(d + 12, &at, 4);
            // Length, decimals and flags each get a single byte, so values above 255 wrap.
            d[16] = char(fields[i].length);
            d[17] = char(fields[i].decimals);
            d[18] = char(fields[i].flags);
            at += uint32_t(fields[i].length);
        }
        // The terminator follows the last descriptor. For VFP versions the 263 bytes after it stay
        // zero.
        p[32 + 32 * fields.size()] = '\r';
        return h;
    }

    QByteArray bytes() const {
        QByteArray b = header();
        // Records are appended exactly as given, so each must already start with its deletion flag
        // byte. Setting eof to false leaves off the 0x1A end byte.
        for (const QByteArray& r : records) b += r;
        if (eof) b += '\x1A';
        return b;
    }
};

// le32 and le64 copy the value's bytes in host order.
inline QByteArray le32(uint32_t v) {
    return QByteArray(reinterpret_cast<const char*>(&v), 4);
}

inline QByteArray le64(int64_t v) {
    return QByteArray(reinterpret_cast<const char*>(&v), 8);
}

// The most significant byte comes first, the order the .fpt header and block headers below use.
inline QByteArray be32(uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

// An .fpt with the given block size and memos (type, data) from the first block after the
// 512-byte header; returns the file bytes and the memos' block numbers.
inline QByteArray makeFpt(uint32_t blockSize, const std::vector<QByteArray>& memos,
                          std::vector<uint32_t>* blocks = nullptr) {
    QByteArray f(512, '\0');
    // The first block after the 512-byte header is 512 divided by blockSize, rounded up. For
    // blockSize 64 that is block 8 and the file stays 512 bytes; for blockSize 100 it is block 6
    // and the file is padded to 600 bytes.
    uint32_t next = (512 + blockSize - 1) / blockSize;
    f.resize(qsizetype(next) * blockSize, '\0');
    for (const QByteArray& m : memos) {
        if (blocks) blocks->push_back(next);
        // Every memo gets the type 1 and its data length, both big-endian, in front of its data.
        // It is then padded to whole blocks: with 64-byte blocks, a 20-byte memo makes a 28-byte
        // block and takes one block.
        QByteArray block = be32(1) + be32(uint32_t(m.size())) + m;
        const uint32_t n = (uint32_t(block.size()) + blockSize - 1) / blockSize;
        block.resize(qsizetype(n) * blockSize, '\0');
        f += block;
        next += n;
    }
    // Bytes 0–3 receive the next free block number, and bytes 6–7 receive the block size as a
    // big-endian 16-bit number, so sizes of 65536 and above do not fit.
    const QByteArray head = be32(next);
    std::memcpy(f.data(), head.constData(), 4);
    f[6] = char(blockSize >> 8);
    f[7] = char(blockSize);
    return f;
}

}  // namespace dbftest
