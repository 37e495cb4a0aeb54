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

DbfValue DbfTable::value(const char* record, int field) {
    Impl& t = *d;
    if (field < 0 || size_t(field) >= t.header.fields.size()) {
        fail(QStringLiteral("%1: there is no field number %2").arg(t.name).arg(field));
    }
    const DbfField& f = t.header.fields[size_t(field)];
    const FieldInfo& fi = t.header.info[size_t(field)];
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
            if (block == 0) return fi.memoText ? DbfValue::fromText({}) : DbfValue::fromBlob({});
            if (!t.memo) fail(QStringLiteral("%1: the table has no memo file").arg(t.name));
            const int type = t.memo->read(block, t.memoBytes);
            if (t.memoBytes.isEmpty())
                return fi.memoText ? DbfValue::fromText({}) : DbfValue::fromBlob({});
            if (fi.memoText && type == 1) {
                DbfValue v;
                v.kind = DbfValue::Kind::Text;
                cp.decodeToUtf8(t.memoBytes.constData(), int(t.memoBytes.size()), v.bytes);
                return v;
            }
            return DbfValue::fromBlob(t.memoBytes);
        }
    }
    return DbfValue::null();
}

QByteArray DbfTable::blankRecord() const {
    const Impl& t = *d;
    QByteArray r(t.header.recordLength, ' ');
    char* p = r.data();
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
        t.setBit(p, f.nullBit, true);
    }
    return r;
}

void DbfTable::setValue(QByteArray& record, int field, const DbfValue& v) {
    Impl& t = *d;
    if (field < 0 || size_t(field) >= t.header.fields.size())
        fail(QStringLiteral("%1: there is no field number %2").arg(t.name).arg(field));
    if (record.size() != t.header.recordLength) {
        fail(QStringLiteral("%1: a record of %2 bytes given, the table's records have %3")
                 .arg(t.name)
                 .arg(record.size())
                 .arg(t.header.recordLength));
    }
    const DbfField& f = t.header.fields[size_t(field)];
    const FieldInfo& fi = t.header.info[size_t(field)];
    const CodePage& cp = *t.header.codePage;
    const bool toNull = v.isNull() && f.nullBit >= 0;

    // Build the field's new bytes aside, so a refused value leaves the record untouched.
    char bytes[512];
    char* out = f.length <= sizeof bytes ? bytes : nullptr;
    QByteArray big;
    if (!out) {
        big.resize(f.length);
        out = big.data();
    }
    std::memcpy(out, record.constData() + f.offset, f.length);
    bool varShort = false;
    try {
        switch (fi.kind) {
            case Kind::Char:
                encodeChar(v, out, f.length, cp, t.scratch);
                break;
            case Kind::Varchar:
            case Kind::Varbinary: {
                if (v.kind == DbfValue::Kind::Text && fi.kind == Kind::Varbinary)
                    t.scratch = v.bytes;
                else
                    textBytes(v, cp, t.scratch);
                const qsizetype n = t.scratch.size();
                if (n > f.length) {
                    throw EncodeError{QStringLiteral("a text of %1 characters does not fit in %2")
                                          .arg(n)
                                          .arg(f.length)};
                }
                if (f.varBit < 0) {
                    std::memcpy(out, t.scratch.constData(), size_t(n));
                    std::memset(out + n, ' ', size_t(f.length - n));
                } else {
                    std::memset(out, 0, f.length);
                    std::memcpy(out, t.scratch.constData(), size_t(n));
                    varShort = n < f.length;
                    if (varShort) out[f.length - 1] = char(n);
                }
                break;
            }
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
            case Kind::Memo: {
                int type = 1;
                if (v.kind == DbfValue::Kind::Blob) {
                    t.scratch = v.bytes;
                    type = f.type == 'P' ? 0 : 2;
                } else {
                    textBytes(v, cp, t.scratch);
                    if (!fi.memoText) type = f.type == 'P' ? 0 : 2;
                }
                uint32_t block = 0;
                if (!t.scratch.isEmpty()) {
                    // The same value again costs nothing: no new block, no change.
                    const uint64_t current = memoPointer(out, f.length, fi.binaryPointer);
                    bool same = false;
                    if (current != 0 && t.memo) {
                        try {
                            const int storedType = t.memo->read(current, t.stored);
                            same = t.stored == t.scratch &&
                                   (t.memo->kind() != MemoKind::Fpt || storedType == type);
                        } catch (const DbfError&) {
                            same = false;  // a damaged pointer is simply replaced
                        }
                    }
                    if (same) {
                        block = uint32_t(current);
                    } else {
                        block = t.appendMemo(type, t.scratch);
                    }
                }
                if (toNull) block = 0;
                putMemoPointer(out, f.length, fi.binaryPointer, block);
                break;
            }
        }
    } catch (const EncodeError& e) {
        t.fieldFail(field, e.reason);
    }
    char* r = record.data();
    std::memcpy(r + f.offset, out, f.length);
    t.setBit(r, f.varBit, varShort || (f.varBit >= 0 && toNull));
    t.setBit(r, f.nullBit, toNull);
}

}  // namespace dbf
