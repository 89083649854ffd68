// Reading the struct-module format that a Python buffer reports for its items.
#pragma once

#include <cstddef>

namespace tamrix::binding {

// What kind of number an item is.
enum class Kind { Float, Signed, Unsigned };

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// True if `format` describes single items of `kind` and `size` bytes in the
// machine's byte order. For a double on a little-endian machine "d", "@d", "=d"
// and "<d" all do; ">d", "f", "2d" and "T{d}" do not. An integer letter matches
// by its size and signedness, so "l" (a native long) is a 64-bit signed item on
// LP64 machines. A null format means "B", unsigned bytes.
bool format_matches(const char* format, Kind kind, std::size_t size);

}  // namespace tamrix::binding
