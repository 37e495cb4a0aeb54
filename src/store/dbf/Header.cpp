/*
 * Parses a table file's header into a Header, and builds the header bytes of a new table.
 * readHeader runs a fixed chain: the 32-byte prefix, a refusal of dBase 7, a bound check of the
 * header length, one read of the whole header, the descriptors up to 0x0D, a layout pass that
 * settles each field's length and offset against the record length, and finally the visible fields
 * with their decoders and VFP bit numbers. Every step reports through fail() with the file name,
 * so a header either passes all checks or throws. validateNewFields must run before buildHeader;
 * both take sizes from StoredSize, so the record length each computes agrees.
 */
#include "Header.h"

#include "FileIo.h"

#include <QDate>

#include <algorithm>
#include <cstring>

namespace dbf::detail {

namespace {

// Each byte goes through uint8_t first, so a byte above 0x7F cannot sign-extend into the high
// bits; bytes 0x08 0x01 give 0x0108 = 264.
uint16_t le16(const char* p) {
    return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8);
}

uint32_t le32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

// Writes the low byte first; char() keeps only the low 8 bits of each shift.
void putLe16(char* p, uint16_t v) {
    p[0] = char(v);
    p[1] = char(v >> 8);
}

void putLe32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = char(v >> (8 * i));
}

// One descriptor as stored, before lengths are reconciled with the record length; flags is read
// only for VFP and is zero otherwise.
struct RawField {
    QByteArray name;
    char type;
    uint32_t displacement;
    uint8_t length;
    uint8_t decimals;
    uint8_t flags;
};

FieldInfo infoFor(char type, int length) {
    FieldInfo fi;
    switch (type) {
        case 'C':
            fi.kind = Kind::Char;
            break;
        case 'V':
            fi.kind = Kind::Varchar;
            break;
        case 'Q':
            fi.kind = Kind::Varbinary;
            break;
        case 'N':
        case 'F':
            fi.kind = Kind::Numeric;
            break;
        case 'D':
            fi.kind = length == 8 ? Kind::Date : Kind::Char;
            break;
        case 'L':
            fi.kind = Kind::Logical;
            break;
        case 'I':
            fi.kind = length <= 8 ? Kind::Integer : Kind::Char;
            break;
        case 'Y':
            fi.kind = length == 8 ? Kind::Currency : Kind::Char;
            break;
        case 'T':
            fi.kind = length == 8 ? Kind::DateTime : Kind::Char;
            break;
        case 'B':
            // VFP double when 8 bytes; dBase IV/5 keep a binary memo pointer in 10 bytes.
            if (length == 8) {
                fi.kind = Kind::Double;
            } else {
                fi.kind = Kind::Memo;
                fi.binaryPointer = length == 4;
            }
            break;
        case 'M':
            fi.kind = Kind::Memo;
            fi.binaryPointer = length == 4;
            // Only M sets memoText; G, P, W and a B that is not 8 bytes leave it false.
            fi.memoText = true;
            break;
        case 'G':  // OLE data; writers tag it as text (type 1) too, so the type cannot tell
        case 'P':
        case 'W':
            fi.kind = Kind::Memo;
            fi.binaryPointer = length == 4;
            break;
        default:
            fi.kind = Kind::Char;
            break;
    }
    return fi;
}

// Used in error messages; the raw name bytes are shown as Latin-1, not through the table's code
// page.
QString fieldLabel(const RawField& f) {
    return QString::fromLatin1(f.name);
}

// The bytes a field of a new table takes in a record, and the decimals its descriptor holds;
// the type is one validateNewFields accepts.
struct StoredFieldSize {
    int length = 0;
    int decimals = 0;
};

StoredFieldSize StoredSize(const FieldSpec& f) {
    switch (f.type) {
        case 'C': return {f.length, 0};
        case 'N':
        case 'F': return {f.length, f.decimals};
        case 'B': return {8, f.decimals};
        case 'L': return {1, 0};
        case 'M':
        case 'I': return {4, 0};
        default: return {8, 0};  // D Y T
    }
}

// --- the steps of readHeader ------------------------------------------------------------

// The fixed 32 bytes at the start of every table.
Header readPrefix(fs::File& fd, uint64_t fileSize, const QString& name) {
    // An empty file gets its own message, apart from one that is merely too short.
    if (fileSize == 0) fail(QStringLiteral("%1: the file is empty").arg(name));
    if (fileSize < kHeaderPrefix) {
        fail(QStringLiteral("%1: the file is too short for a table header (%2 bytes)")
                 .arg(name)
                 .arg(fileSize));
    }
    // A short read is refused as well, in case the file holds fewer bytes than fileSize says.
    char prefix[kHeaderPrefix];
    if (readAt(fd, prefix, kHeaderPrefix, 0, name) != size_t(kHeaderPrefix))
        fail(QStringLiteral("%1: the file is too short for a table header").arg(name));

    Header h;
    h.version = uint8_t(prefix[0]);
    h.year = uint8_t(prefix[1]);
    h.month = uint8_t(prefix[2]);
    h.day = uint8_t(prefix[3]);
    // Prefix offsets: 4 record count (32-bit), 8 header length, 10 record length (16-bit), 28
    // table flags, 29 language driver.
    h.headerCount = le32(prefix + 4);
    h.headerLength = le16(prefix + 8);
    h.recordLength = le16(prefix + 10);
    h.tableFlags = uint8_t(prefix[28]);
    h.languageDriver = uint8_t(prefix[29]);
    // Only 0x30..0x32 get VFP's displacements, field flags and _NullFlags; 0xF5 and 0xFB count as
    // FoxPro for the memo format only.
    h.vfp = h.version == 0x30 || h.version == 0x31 || h.version == 0x32;
    // Chosen here so addFields can decode the field names.
    h.codePage = &CodePage::forLanguageDriver(h.languageDriver);
    return h;
}

// dBase 7 has format level 4 in the low bits and a different header layout.
void refuseDbase7(const Header& h, const QString& name) {
    // Low bits 4 mark format level 4; 0x04 is refused, while 0x84, which memoKindFor reads as a
    // dBase IV table with memo, passes.
    if ((h.version & 0x07) == 0x04 && h.version != 0x84 && !isFoxProVersion(h.version)) {
        fail(
            QStringLiteral("%1: dBase 7 tables (version byte 0x%2) are not supported")
                .arg(name)
                .arg(QString::number(h.version, 16).toUpper().rightJustified(2, QLatin1Char('0'))));
    }
}

// Room for the prefix, one descriptor and the terminator, within the file.
void checkHeaderLength(const Header& h, uint64_t fileSize, const QString& name) {
    // 32 + 32 + 1 = 65 bytes, the smallest header that can hold one field.
    constexpr int minimum = kHeaderPrefix + kDescriptorSize + 1;
    if (h.headerLength < minimum) {
        fail(QStringLiteral("%1: header length %2 is too short for a table header (at least %3)")
                 .arg(name)
                 .arg(h.headerLength)
                 .arg(minimum));
    }
    // Only the header is checked against the file here; record data is not.
    if (h.headerLength > fileSize) {
        fail(QStringLiteral("%1: header length %2 is beyond the end of the file (%3 bytes)")
                 .arg(name)
                 .arg(h.headerLength)
                 .arg(fileSize));
    }
}

QByteArray readWholeHeader(fs::File& fd, const Header& h, const QString& name) {
    // Left uninitialised because readAt fills it, and a short read fails before any byte is used.
    QByteArray bytes(h.headerLength, Qt::Uninitialized);
    if (readAt(fd, bytes.data(), size_t(bytes.size()), 0, name) != size_t(bytes.size()))
        fail(QStringLiteral("%1: the header is cut short").arg(name));
    return bytes;
}

// The 32-byte field descriptors up to the 0x0D terminator, which must lie inside the header.
std::vector<RawField> readDescriptors(const QByteArray& bytes, const Header& h,
                                      const QString& name) {
    const char* data = bytes.constData();
    std::vector<RawField> raw;
    int pos = kHeaderPrefix;
    // At each position the byte must lie inside the header, and anything but the terminator needs
    // a full 32-byte descriptor before the header length. With headerLength 65, a descriptor fits
    // at 32 (32 + 32 = 64) and byte 64 must be 0x0D.
    for (;;) {
        if (pos >= h.headerLength ||
            (data[pos] != '\r' && pos + kDescriptorSize > h.headerLength)) {
            fail(QStringLiteral("%1: the field descriptors have no terminator (0x0D) within the "
                                "header length %2")
                     .arg(name)
                     .arg(h.headerLength));
        }
        if (data[pos] == '\r') break;
        const char* d = data + pos;
        RawField f;
        // The name takes up to 11 bytes and stops at the first NUL.
        f.name = QByteArray(d, int(qstrnlen(d, 11)));
        f.type = d[11];
        f.displacement = le32(d + 12);
        f.length = uint8_t(d[16]);
        f.decimals = uint8_t(d[17]);
        f.flags = h.vfp ? uint8_t(d[18]) : 0;
        raw.push_back(f);
        pos += kDescriptorSize;
    }
    // A header whose terminator comes straight after the prefix has no fields and is refused.
    if (raw.empty()) fail(QStringLiteral("%1: the table has no fields").arg(name));
    return raw;
}

// Where each field lies in the record, the hidden _NullFlags included.
struct FieldLayout {
    bool extendedChar = false;  // C lengths take their high byte from the decimals byte
    std::vector<uint32_t> lengths, offsets;
};

// FoxPro and Clipper keep the high byte of a long C field in the decimals byte; take
// that reading only when it is the one that matches the record length.
bool usesExtendedCharLengths(const std::vector<RawField>& raw, const Header& h,
                             const QString& name) {
    // Both sums start at 1 for the deletion flag byte. A single C field with length byte 44 and
    // decimals 1 gives plain 45 and extended 1 + 44 + 256 = 301: a record length of 301 selects
    // the extended reading, 45 the plain one, anything else fails quoting 45. Without a C field
    // that has decimals the two sums are equal and the plain reading is kept.
    uint64_t plain = 1, extended = 1;
    for (const RawField& f : raw) {
        plain += f.length;
        extended += f.type == 'C' ? f.length + 256u * f.decimals : f.length;
    }
    const bool useExtended = extended != plain && extended == h.recordLength;
    if (!useExtended && plain != h.recordLength) {
        fail(QStringLiteral("%1: record length %2 does not match the fields (%3 bytes)")
                 .arg(name)
                 .arg(h.recordLength)
                 .arg(plain));
    }
    return useExtended;
}

std::vector<uint32_t> fieldLengths(const std::vector<RawField>& raw, bool useExtended,
                                   const QString& name) {
    std::vector<uint32_t> lengths(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const RawField& f = raw[i];
        lengths[i] = useExtended && f.type == 'C' ? f.length + 256u * f.decimals : f.length;
        // A zero length would give a field with no bytes and is refused.
        if (lengths[i] == 0) {
            fail(QStringLiteral("%1: field %2 has length 0").arg(name, fieldLabel(f)));
        }
    }
    return lengths;
}

// VFP's stored displacements as offsets, refused unless every field fits in the record and
// none overlaps the next.
void takeDisplacements(const std::vector<RawField>& raw, const Header& h, FieldLayout& layout,
                       const QString& name) {
    // Byte 0 of a record is the deletion flag, so a displacement below 1 is refused; start is
    // 64-bit, so adding the length cannot wrap.
    std::vector<uint32_t>& offsets = layout.offsets;
    const std::vector<uint32_t>& lengths = layout.lengths;
    std::vector<size_t> order(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const uint64_t start = raw[i].displacement;
        if (start < 1 || start + lengths[i] > h.recordLength) {
            fail(QStringLiteral("%1: field %2 lies beyond the end of the record")
                     .arg(name, fieldLabel(raw[i])));
        }
        offsets[i] = raw[i].displacement;
        order[i] = i;
    }
    // Sorting indices by offset lets each field be checked only against the next; A at 1 with
    // length 10 and B at 8 overlap since 1 + 10 > 8. Gaps between fields are allowed.
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return offsets[a] < offsets[b]; });
    for (size_t k = 1; k < order.size(); ++k) {
        const size_t a = order[k - 1], b = order[k];
        if (offsets[a] + lengths[a] > offsets[b]) {
            fail(QStringLiteral("%1: fields %2 and %3 overlap")
                     .arg(name, fieldLabel(raw[a]), fieldLabel(raw[b])));
        }
    }
}

// Offsets by summing lengths; VFP also stores displacements, which win when they are
// set and differ, as long as they describe fields that fit and do not overlap.
FieldLayout layOutFields(const std::vector<RawField>& raw, const Header& h, const QString& name) {
    // Offsets are first packed from byte 1 in descriptor order. Stored displacements replace them
    // only for VFP when at least one is nonzero and at least one differs from the packed offset;
    // all-zero displacements, or ones equal to the packing (lengths 5 and 3 at 1 and 6), keep the
    // packed layout.
    FieldLayout layout;
    layout.extendedChar = usesExtendedCharLengths(raw, h, name);
    layout.lengths = fieldLengths(raw, layout.extendedChar, name);
    layout.offsets.resize(raw.size());
    uint32_t at = 1;
    bool displacementsDiffer = false, anyDisplacement = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        layout.offsets[i] = at;
        at += layout.lengths[i];
        anyDisplacement |= raw[i].displacement != 0;
        displacementsDiffer |= raw[i].displacement != layout.offsets[i];
    }
    if (h.vfp && anyDisplacement && displacementsDiffer) takeDisplacements(raw, h, layout, name);
    return layout;
}

// The visible fields with their decoded names and kinds; the first _NullFlags field gives
// where the null and varlength bits are.
void addFields(Header& h, const std::vector<RawField>& raw, const FieldLayout& layout) {
    // Type '0' is VFP's _NullFlags; only the first one found is recorded, and every one is left
    // out of fields.
    for (size_t i = 0; i < raw.size(); ++i) {
        const RawField& f = raw[i];
        if (f.type == '0') {
            // VFP's _NullFlags: hidden, the first one holds the bits.
            if (h.nullFlagsOffset < 0) {
                h.nullFlagsOffset = int(layout.offsets[i]);
                h.nullFlagsLength = int(layout.lengths[i]);
            }
            continue;
        }
        DbfField df;
        df.rawName = f.name;
        // The decoded name is trimmed and lowercased for lookup, while rawName keeps the stored
        // bytes.
        df.name = h.codePage->decode(f.name.constData(), int(f.name.size())).trimmed().toLower();
        df.type = f.type;
        df.offset = layout.offsets[i];
        df.length = uint16_t(layout.lengths[i]);
        // When the extended reading was taken, a C field's decimals byte held the high byte of its
        // length, so no decimals are reported.
        df.decimals = f.type == 'C' && layout.extendedChar ? 0 : f.decimals;
        df.flags = f.flags;
        h.fields.push_back(df);
        // fields and info are pushed together so their indexes stay parallel.
        h.info.push_back(infoFor(f.type, int(layout.lengths[i])));
        if (h.info.back().kind == Kind::Memo) h.hasMemoFields = true;
    }
}

// VFP's bit rule: in field order, a varlength bit for each V/Q field, then a null bit
// for each nullable field (right after its varlength bit). A bit the _NullFlags field has
// no room for is none.
void assignNullFlagBits(Header& h) {
    // Bits are numbered over the visible fields in order; for fields V, nullable N and nullable Q,
    // V gets varBit 0, N nullBit 1, Q varBit 2 and nullBit 3. Non-VFP tables get no bits assigned
    // here.
    int nextBit = 0;
    if (h.vfp) {
        for (DbfField& df : h.fields) {
            if (df.type == 'V' || df.type == 'Q') df.varBit = nextBit++;
            if (df.flags & 0x02) df.nullBit = nextBit++;
        }
    }
    // A 1-byte _NullFlags gives 8 usable bits; without one there are 0, so every bit assigned
    // above is dropped to -1.
    const int bits = h.nullFlagsOffset >= 0 ? h.nullFlagsLength * 8 : 0;
    for (DbfField& df : h.fields) {
        if (df.varBit >= bits) df.varBit = -1;
        if (df.nullBit >= bits) df.nullBit = -1;
    }
}

}  // namespace

bool isFoxProVersion(uint8_t version) {
    return version == 0x30 || version == 0x31 || version == 0x32 || version == 0xF5 ||
           version == 0xFB;
}

// FoxPro versions use .fpt; for dBase, 0x8B has bit 3 set and maps to Dbt4, while 0x83 does not
// and maps to Dbt3.
MemoKind memoKindFor(uint8_t version) {
    if (isFoxProVersion(version)) return MemoKind::Fpt;
    // dBase: bit 3 marks dBase IV memo blocks; Perl's XBase writes 0x84 for them.
    if (version == 0x84 || (version & 0x08) != 0) return MemoKind::Dbt4;
    return MemoKind::Dbt3;
}

// The order matters: the header length is known only from the prefix, layout needs the
// descriptors, and the null-flag bits walk h.fields and need the _NullFlags offset that addFields
// records.
Header readHeader(fs::File& fd, uint64_t fileSize, const QString& name) {
    Header h = readPrefix(fd, fileSize, name);
    refuseDbase7(h, name);
    checkHeaderLength(h, fileSize, name);
    const QByteArray bytes = readWholeHeader(fd, h, name);
    const std::vector<RawField> raw = readDescriptors(bytes, h, name);
    const FieldLayout layout = layOutFields(raw, h, name);
    addFields(h, raw, layout);
    assignNullFlagBits(h);
    return h;
}

void validateNewFields(const std::vector<FieldSpec>& fields, const QString& name) {
    if (fields.empty()) fail(QStringLiteral("%1: a table needs at least one field").arg(name));
    if (fields.size() > 255) {
        fail(QStringLiteral("%1: a table can have at most 255 fields (%2 given)")
                 .arg(name)
                 .arg(fields.size()));
    }
    // Starts at 1 for the deletion flag and adds the same StoredSize lengths buildHeader writes,
    // so the limit checked here is the record length that will be stored.
    uint32_t recordLength = 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldSpec& f = fields[i];
        const QString label = QStringLiteral("%1: field \"%2\"").arg(name, f.name);
        if (f.name.isEmpty() || f.name.size() > 10)
            fail(label + QStringLiteral(": a field name has 1 to 10 characters"));
        // The first character must be a letter or '_', digits are allowed after it, and anything
        // outside ASCII is refused, so toLatin1 in buildHeader loses nothing.
        for (qsizetype k = 0; k < f.name.size(); ++k) {
            const char16_t c = f.name[k].unicode();
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
            const bool digit = c >= '0' && c <= '9';
            if (!letter && !(digit && k > 0)) {
                fail(label + QStringLiteral(": a field name is ASCII letters, digits and '_', "
                                            "starting with a letter or '_'"));
            }
        }
        // Compared ignoring case because buildHeader uppercases every name, so names that differ
        // only in case would collide.
        for (size_t j = 0; j < i; ++j) {
            if (fields[j].name.compare(f.name, Qt::CaseInsensitive) == 0)
                fail(label + QStringLiteral(": the name is used twice"));
        }
        switch (f.type) {
            case 'C':
                if (f.length < 1 || f.length > 254)
                    fail(label + QStringLiteral(": C length must be 1..254, not %1").arg(f.length));
                break;
            case 'N':
            case 'F':
                if (f.length < 1 || f.length > 20)
                    fail(label + QStringLiteral(": %1 length must be 1..20, not %2")
                                     .arg(QChar(f.type))
                                     .arg(f.length));
                // Decimals above 0 must leave at least two characters of the width: width 5 allows
                // up to 3 decimals. Zero decimals are accepted at any width, even 1.
                if (f.decimals < 0 || (f.decimals > 0 && f.decimals > f.length - 2))
                    fail(label + QStringLiteral(": %1 decimals for a width of %2")
                                     .arg(f.decimals)
                                     .arg(f.length));
                break;
            case 'B':
                if (f.decimals < 0 || f.decimals > 18)
                    fail(label +
                         QStringLiteral(": B decimals must be 0..18, not %1").arg(f.decimals));
                break;
            case 'D':
            case 'Y':
            case 'T':
            case 'L':
            case 'M':
            case 'I':
                break;
            default:
                fail(label + QStringLiteral(": type '%1' cannot be created (C N F D L M I B Y T)")
                                 .arg(QChar(f.type)));
        }
        recordLength += uint32_t(StoredSize(f).length);
    }
    // The record length is stored in 16 bits by buildHeader, hence the limit.
    if (recordLength > 65535)
        fail(QStringLiteral("%1: the record would be %2 bytes long (at most 65535)")
                 .arg(name)
                 .arg(recordLength));
}

QByteArray buildHeader(const std::vector<FieldSpec>& fields, bool withMemo) {
    const int n = int(fields.size());
    // Prefix, descriptors, terminator and the 263-byte area; three fields give 32 + 96 + 1 + 263 =
    // 392 bytes. The record count at bytes 4..7 stays zero.
    const int headerLength = kHeaderPrefix + kDescriptorSize * n + 1 + kBacklinkSize;
    QByteArray h(headerLength, '\0');
    char* p = h.data();
    const QDate today = QDate::currentDate();
    p[0] = char(0x30);
    // FoxPro convention: the year byte is the year mod 100.
    p[1] = char(today.year() % 100);
    p[2] = char(today.month());
    p[3] = char(today.day());
    putLe16(p + 8, uint16_t(headerLength));
    // The table flag byte gets 0x02 only when the table has a memo file.
    p[28] = withMemo ? char(0x02) : char(0);
    p[29] = char(0xC9);
    uint32_t offset = 1;
    for (int i = 0; i < n; ++i) {
        const FieldSpec& f = fields[size_t(i)];
        char* d = p + kHeaderPrefix + kDescriptorSize * i;
        // After validation the name is at most 10 ASCII bytes, so byte 10 of the zeroed descriptor
        // stays NUL and ends it.
        const QByteArray upper = f.name.toUpper().toLatin1();
        std::memcpy(d, upper.constData(), size_t(upper.size()));
        d[11] = f.type;
        // Displacements are written packed from byte 1, so on reading layOutFields finds them
        // equal to its own offsets and keeps them.
        putLe32(d + 12, offset);
        const auto [length, decimals] = StoredSize(f);
        d[16] = char(length);
        d[17] = char(decimals);
        offset += uint32_t(length);
    }
    // The running offset ends at one past the last field, which is the record length.
    putLe16(p + 10, uint16_t(offset));
    // The terminator follows the last descriptor; the 263 bytes after it stay zero.
    p[kHeaderPrefix + kDescriptorSize * n] = '\r';
    return h;
}

// FoxPro tables always take year mod 100; a dBase table whose stored byte is under 100 is taken to
// use the same two-digit form. Otherwise the year counts from 1900, clamped to a byte: for 2024, a
// stored 124 gives 124 and a stored 99 gives 24.
uint8_t yearByte(uint8_t version, uint8_t storedYear, int year) {
    if (isFoxProVersion(version) || storedYear < 100) return uint8_t(year % 100);
    return uint8_t(std::clamp(year - 1900, 0, 255));
}

}  // namespace dbf::detail
