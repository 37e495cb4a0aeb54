#include "IndexKeys.h"

#include <QByteArray>
#include <bit>
#include <cmath>

namespace index_keys {

namespace {

uint64_t Sortable(double d) {
    if (d == 0.0) d = 0.0;  // one key for -0 and +0
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    // Negative numbers: all bits turned (larger magnitude sorts lower); positive: the sign bit
    // set, so they sort above every negative. 0 stays free for NULL.
    return (bits & (uint64_t(1) << 63)) ? ~bits : bits | (uint64_t(1) << 63);
}

// FNV-1a, then a final mix so that similar names spread over the whole range.
uint64_t Hash(const QByteArray& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (char c : bytes) {
        h ^= uint8_t(c);
        h *= 1099511628211ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

}  // namespace

Kind KindOf(const dbf::DbfField& field) {
    return QByteArray("NFIBYL").contains(field.type) ? Kind::Number : Kind::Text;
}

std::optional<uint64_t> KeyOf(Kind kind, const dbf::DbfValue& v) {
    using K = dbf::DbfValue::Kind;
    if (kind == Kind::Number) {
        if (v.kind == K::Null) return kNullKey;
        if (v.kind == K::Integer) return Sortable(double(v.integer));
        if (v.kind == K::Real) return std::isnan(v.real) ? kNullKey : Sortable(v.real);
        return std::nullopt;
    }
    if (v.kind == K::Text || v.kind == K::Blob) return Hash(v.bytes);
    if (v.kind == K::Null) return kNullKey;
    return std::nullopt;
}

std::optional<uint64_t> QueryKey(Kind kind, const dbf::DbfValue& v) {
    using K = dbf::DbfValue::Kind;
    if (kind == Kind::Number) {
        if (v.kind == K::Integer) return Sortable(double(v.integer));
        if (v.kind == K::Real && !std::isnan(v.real)) return Sortable(v.real);
        return std::nullopt;
    }
    if (v.kind == K::Text) return Hash(v.bytes);
    return std::nullopt;
}

double NumberOf(uint64_t key) {
    const uint64_t bits = (key & (uint64_t(1) << 63)) ? key & ~(uint64_t(1) << 63) : ~key;
    return std::bit_cast<double>(bits);
}

}  // namespace index_keys
