// Reading the struct-module format that a Python buffer reports for its items.
#pragma once

#include <cstddef>
#include <optional>

namespace tamrix::binding {

// What kind of number an item is.
enum class Kind { Float, Signed, Unsigned };

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The single number that `format` describes: its kind, its size in bytes and
// whether its bytes are in the other order than the machine's; nullopt for
// anything else ("c", "2d", "T{d}", "P", "e", ...). For a double on a
// little-endian machine "d", "@d", "=d" and "<d" are the same item, ">d" the same
// swapped. An integer letter is read by its size and signedness, so "l" (a
// native long) is a 64-bit signed item on LP64 machines. "?" is a one-byte
// unsigned number (0 or 1); a null format means "B", unsigned bytes.
struct ItemFormat {
    Kind kind;
    std::size_t size;
    bool swapped;
};
std::optional<ItemFormat> item_format(const char* format);

}  // namespace tamrix::binding
