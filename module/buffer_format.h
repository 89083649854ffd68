// Reading the struct-module format that a Python buffer reports for its items.
#pragma once

#include <cstddef>
#include <optional>

namespace tamrix::binding {

// What kind of number an item is.
enum class Kind { Float, Signed, Unsigned, Bool };

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The single number that `format` describes: its kind, its size in bytes and
// whether its bytes are in the other order than the machine's; nullopt for
// anything else ("c", "2d", "T{d}", "P", "g", ...). For a double on a
// little-endian machine "d", "@d", "=d" and "<d" are the same item, ">d" the same
// swapped. An integer letter is read by its size and signedness, so "l" (a
// native long) is a 64-bit signed item on LP64 machines. "e" is a
// half-precision float (2 bytes); "?" is a one-byte truth value (Kind::Bool,
// read as 0 or 1); a null format means "B", unsigned bytes. "g" (a long double)
// is no format of the struct module and is refused.
struct ItemFormat {
    Kind kind;
    std::size_t size;
    bool swapped;
};
std::optional<ItemFormat> item_format(const char* format);

}  // namespace tamrix::binding
