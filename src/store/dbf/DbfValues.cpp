// The values of a table's records: decoding a field, a blank record, storing a value into a
// record by the field's type. The file mechanics are in DbfTable.cpp.
#include "DbfTable.h"

#include "DbfError.h"
#include "DbfTableImpl.h"
#include "FieldCodec.h"
#include "MemoFile.h"

#include <cstring>

namespace dbf {

using namespace detail;

namespace {

// A field's new bytes, built aside so that a refused value leaves the record untouched. They
// start as the field's current bytes: a memo finds its stored pointer there.
class FieldBytes {
  public:
    // Fields up to 512 bytes use the inline array and longer ones a QByteArray, with bytes_
    // pointing at whichever holds them; the current field bytes are copied in so that an encoder
    // can read what it overwrites.
    FieldBytes(const char* current, uint16_t length) {
        if (length > sizeof small_) {
            big_.resize(length);
            bytes_ = big_.data();
        }
        std::memcpy(bytes_, current, length);
    }
    // Copying is refused because a copy's bytes_ would still point into the source's small_ array.
    FieldBytes(const FieldBytes&) = delete;
    FieldBytes& operator=(const FieldBytes&) = delete;
    char* data() { return bytes_; }

  private:
    char small_[512];
    QByteArray big_;
    char* bytes_ = small_;
};

// V and Q: the value's bytes from the start of the field. With a varlength bit, zeros follow
// them and a shorter value keeps its length in the field's last byte (the return says so);
// without one the field is padded with blanks, as C is.
bool encodeVariable(const DbfValue& v, const DbfField& f, const FieldInfo& fi, const CodePage& cp,
                    QByteArray& bytes, char* out) {
    // Text going into a Varbinary field keeps its bytes as they are; every other case goes through
    // textBytes and the code page.
    if (v.kind == DbfValue::Kind::Text && fi.kind == Kind::Varbinary)
        bytes = v.bytes;
    else
        textBytes(v, cp, bytes);
    const qsizetype n = bytes.size();
    // n is the byte count after encoding, so a code page with multi-byte characters fills the
    // field sooner than the character count suggests.
    if (n > f.length) {
        throw EncodeError{
            QStringLiteral("a text of %1 characters does not fit in %2").arg(n).arg(f.length)};
    }
    // Without a varlength bit the field holds exactly its length, blank-padded, and no length byte
    // is kept.
    if (f.varBit < 0) {
        std::memcpy(out, bytes.constData(), size_t(n));
        std::memset(out + n, ' ', size_t(f.length - n));
        return false;
    }
    // Example: a field of length 10 and value "abc" gives 'a' 'b' 'c', six zeros, then byte 9 = 3,
    // and returns true so setValue sets the varlength bit; a value of exactly 10 bytes fills the
    // field and returns false.
    std::memset(out, 0, f.length);
    std::memcpy(out, bytes.constData(), size_t(n));
    const bool varShort = n < f.length;
    if (varShort) out[f.length - 1] = char(n);
    return varShort;
}

// The bytes a memo value is stored as, and the block type they get: 1 text, 2 binary, 0 a
// picture (P).
int memoBlockOf(const DbfValue& v, const DbfField& f, const FieldInfo& fi, const CodePage& cp,
                QByteArray& bytes) {
    // A blob is stored unconverted: block type 0 for P, 2 for any other memo type.
    if (v.kind == DbfValue::Kind::Blob) {
        bytes = v.bytes;
        return f.type == 'P' ? 0 : 2;
    }
    textBytes(v, cp, bytes);
    // Text into a memo that is not a text memo is stored as encoded bytes under the binary or
    // picture type.
    if (!fi.memoText) return f.type == 'P' ? 0 : 2;
    return 1;
}

}  // namespace

DbfValue DbfTable::value(const char* record, int field) {
    Impl& t = *d;
    t.requireField(field);
    const DbfField& f = t.header.fields[size_t(field)];
    const FieldInfo& fi = t.header.info[size_t(field)];
    // Fields that cannot be NULL have nullBit -1, which nullBitSet treats as never set.
    if (t.nullBitSet(record, f.nullBit)) return DbfValue::null();
    const char* p = record + f.offset;
    const int length = f.length;
    const CodePage& cp = *t.header.codePage;
    switch (fi.kind) {
        case Kind::Char:
            return decodeChar(p, length, cp);
        case Kind::Varchar:
        case Kind::Varbinary: {
            int used = length;
            // With the varlength bit set, the last byte holds the used length, clamped to length -
            // 1 so the length byte itself is never part of the value: a length byte of 200 in a
            // 10-byte field gives 9 bytes. With the bit clear, all length bytes are the value.
            if (f.varBit >= 0) {
                if (t.nullBitSet(record, f.varBit))
                    used = std::min<int>(uint8_t(p[length - 1]), length - 1);
            } else if (fi.kind == Kind::Varchar) {
                return decodeChar(p, length, cp);  // no _NullFlags: padded like C
            }
            if (fi.kind == Kind::Varbinary) return DbfValue::fromBlob(QByteArray(p, used));
            DbfValue v;
            v.kind = DbfValue::Kind::Text;
            cp.decodeToUtf8(p, used, v.bytes);
            return v;
        }
        case Kind::Numeric:
            return decodeNumeric(p, length, f.decimals);
        case Kind::Date:
            return decodeDate(p);
        case Kind::Logical:
            return decodeLogical(*p);
        case Kind::Integer:
            return decodeInteger(p, length);
        case Kind::Double:
            return decodeDouble(p);
        case Kind::Currency:
            return decodeCurrency(p);
        case Kind::DateTime:
            return decodeDateTime(p);
        case Kind::Memo: {
            const uint64_t block = memoPointer(p, length, fi.binaryPointer);
            // Block 0 means no memo: an empty text or empty blob, depending on whether the field
            // is a text memo.
            if (block == 0) return fi.memoText ? DbfValue::fromText({}) : DbfValue::fromBlob({});
            if (!t.memo) fail(QStringLiteral("%1: the table has no memo file").arg(t.name));
            const int type = t.memo->read(block, t.memoBytes);
            if (t.memoBytes.isEmpty())
                return fi.memoText ? DbfValue::fromText({}) : DbfValue::fromBlob({});
            // Only a type-1 block of a text memo is decoded through the code page; any other block
            // comes back as raw bytes.
            if (fi.memoText && type == 1) {
                DbfValue v;
                v.kind = DbfValue::Kind::Text;
                cp.decodeToUtf8(t.memoBytes.constData(), int(t.memoBytes.size()), v.bytes);
                return v;
            }
            return DbfValue::fromBlob(t.memoBytes);
        }
    }
    // Reached only for a kind the switch does not list.
    return DbfValue::null();
}

QByteArray DbfTable::blankRecord() const {
    const Impl& t = *d;
    // Spaces are already the blank for C, N, F, D, L and 10-byte memo pointers, so the loop only
    // overwrites the other kinds.
    QByteArray r(t.header.recordLength, ' ');
    char* p = r.data();
    // All null flags start clear; each field then sets its own NULL bit, and V/Q fields their
    // varlength bit.
    if (t.header.nullFlagsOffset >= 0)
        std::memset(p + t.header.nullFlagsOffset, 0, size_t(t.header.nullFlagsLength));
    for (size_t i = 0; i < t.header.fields.size(); ++i) {
        const DbfField& f = t.header.fields[i];
        const FieldInfo& fi = t.header.info[i];
        char* q = p + f.offset;
        switch (fi.kind) {
            case Kind::Integer:
            case Kind::Double:
            case Kind::Currency:
            case Kind::DateTime:
                std::memset(q, 0, f.length);
                break;
            case Kind::Memo:
                // A 4-byte binary memo pointer is blank as zeros; a text pointer stays spaces.
                if (fi.binaryPointer) std::memset(q, 0, f.length);
                break;
            case Kind::Varchar:
            case Kind::Varbinary:
                if (f.varBit >= 0) {
                    std::memset(q, 0, f.length);  // empty: varlength bit set, length byte 0
                    t.setBit(p, f.varBit, true);
                }
                break;
            default:
                break;
        }
        // setBit ignores a negative bit, so fields that cannot be NULL are left as they are.
        t.setBit(p, f.nullBit, true);
    }
    return r;
}

void DbfTable::setValue(QByteArray& record, int field, const DbfValue& v) {
    Impl& t = *d;
    t.requireField(field);
    t.requireRecordLength(record.size());
    const DbfField& f = t.header.fields[size_t(field)];
    // Only a nullable field becomes NULL; NULL into any other field is handed to the encoders,
    // which give its blank.
    const bool toNull = v.isNull() && f.nullBit >= 0;
    // Encoding goes into a copy, so a refused value leaves the caller's record unchanged.
    FieldBytes out(record.constData() + f.offset, f.length);
    bool varShort = false;
    try {
        varShort = t.encodeField(field, v, out.data(), toNull);
    } catch (const EncodeError& e) {
        // fieldFail never returns: it rethrows the reason as a DbfError naming the file and the
        // field.
        t.fieldFail(field, e.reason);
    }
    char* r = record.data();
    std::memcpy(r + f.offset, out.data(), f.length);
    // The varlength bit marks a short V/Q value or one becoming NULL and is cleared otherwise, for
    // example after a value that fills the field.
    t.setBit(r, f.varBit, varShort || (f.varBit >= 0 && toNull));
    t.setBit(r, f.nullBit, toNull);
}

void DbfTable::Impl::requireField(int field) const {
    if (field < 0 || size_t(field) >= header.fields.size())
        fail(QStringLiteral("%1: there is no field number %2").arg(name).arg(field));
}

// Returns true only from encodeVariable for a V/Q value shorter than its field.
bool DbfTable::Impl::encodeField(int field, const DbfValue& v, char* out, bool toNull) {
    const DbfField& f = header.fields[size_t(field)];
    const FieldInfo& fi = header.info[size_t(field)];
    switch (fi.kind) {
        case Kind::Char:
            encodeChar(v, out, f.length, *header.codePage, scratch);
            break;
        case Kind::Varchar:
        case Kind::Varbinary:
            return encodeVariable(v, f, fi, *header.codePage, scratch, out);
        case Kind::Numeric:
            encodeNumeric(v, out, f.length, f.decimals);
            break;
        case Kind::Date:
            encodeDate(v, out);
            break;
        case Kind::Logical:
            encodeLogical(v, out);
            break;
        case Kind::Integer:
            encodeInteger(v, out, f.length);
            break;
        case Kind::Double:
            encodeDouble(v, out);
            break;
        case Kind::Currency:
            encodeCurrency(v, out);
            break;
        case Kind::DateTime:
            encodeDateTime(v, out);
            break;
        case Kind::Memo:
            encodeMemo(f, fi, v, out, toNull);
            break;
    }
    return false;
}

void DbfTable::Impl::encodeMemo(const DbfField& f, const FieldInfo& fi, const DbfValue& v,
                                char* out, bool toNull) {
    const int type = memoBlockOf(v, f, fi, *header.codePage, scratch);
    uint32_t block = 0;
    // An empty value writes no block and stores pointer 0.
    if (!scratch.isEmpty()) {
        // The same value again costs nothing: no new block, no change.
        const uint64_t current = memoPointer(out, f.length, fi.binaryPointer);
        // Reusing the current block when it already holds these bytes keeps rewrites of an
        // unchanged memo from growing the memo file.
        if (current != 0 && memoHolds(current, type))
            block = uint32_t(current);
        else
            block = appendMemo(type, scratch);
    }
    // A field becoming NULL stores pointer 0 whatever block was chosen above.
    if (toNull) block = 0;
    putMemoPointer(out, f.length, fi.binaryPointer, block);
}

// The stored block is read into stored and compared with scratch; only FPT memo files also need
// the block type to match.
bool DbfTable::Impl::memoHolds(uint64_t block, int type) {
    if (!memo) return false;
    try {
        const int storedType = memo->read(block, stored);
        return stored == scratch && (memo->kind() != MemoKind::Fpt || storedType == type);
    } catch (const DbfError&) {
        // A read failure counts as no match, so encodeMemo appends a new block instead.
        return false;  // a damaged pointer is simply replaced
    }
}

}  // namespace dbf
