#pragma once

// The keys of the engine's column indexes: one unsigned 64-bit number per value, so that
// entries are small (a key and a record number) and compare with one instruction.
// - Number columns (N F I B Y L): the value as a double whose bits are turned so that their
//   unsigned order is the numbers' order; NULL is 0, below every number. The key is exact, so
//   a number index also gives the column's order (ORDER BY, max, min).
// - Other columns: a 64-bit hash of the value's UTF-8 text; the index answers equality only,
//   and SQLite compares the value again (two texts may share a hash).

#include "store/dbf/DbfField.h"
#include "store/dbf/DbfValue.h"

#include <cstdint>
#include <optional>

namespace index_keys {

enum class Kind : uint8_t { Number = 1, Text = 2 };

Kind KindOf(const dbf::DbfField& field);

// The key of a stored value; nothing when a value of that kind cannot be in such an index.
std::optional<uint64_t> KeyOf(Kind kind, const dbf::DbfValue& value);
// The key of a value a query compares with: nothing when the index cannot answer exactly as
// SQLite compares (a text against a number column, a number against a text column).
std::optional<uint64_t> QueryKey(Kind kind, const dbf::DbfValue& value);

// A number key as the double it came from (NULL keys aside).
double NumberOf(uint64_t key);
constexpr uint64_t kNullKey = 0;

}  // namespace index_keys
