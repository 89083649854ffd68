/*
 * Checks which buffer format strings describe one item that can be copied without conversion into
 * a vector of a given element type. Each row names a format with the kind and size wanted, and
 * format_matches asks item_format for its reading and compares kind, size and byte order. The rows
 * are grouped by element type, and expectations that depend on the platform are computed from its
 * byte order and type sizes, not written as constants.
 */
#include <cstddef>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "buffer_format.h"

namespace {

using tamrix::binding::item_format;
using tamrix::binding::Kind;
using tamrix::binding::kLittleEndian;

// True if `format` is a single item of `kind` and `size` bytes in the machine's
// byte order: what a vector copies as it is.
bool format_matches(const char* format, Kind kind, std::size_t size) {
    // The result may be empty, as for a format that is not a single item, so it is tested before
    // its fields are read.
    const auto item = item_format(format);
    return item && item->kind == kind && item->size == size && !item->swapped;
}

// kind and size describe the vector's element, not the format: "f" with size 8 is a 4-byte float
// offered to a vector of doubles, which must be refused.
struct FormatCase {
    const char* format;  // null: the exporter gave none
    Kind kind;
    std::size_t size;
    // Rows with an explicit byte order use kLittleEndian here: on a little-endian machine "<d"
    // matches and ">d" does not, and on a big-endian one it is the reverse.
    bool matches;
};

// GoogleTest prints a failing row with this. A null format is replaced because streaming a null
// char pointer is undefined, and the quotes make an empty format visible.
std::ostream& operator<<(std::ostream& out, const FormatCase& c) {
    return out << '"' << (c.format ? c.format : "(null)") << "\" size " << c.size;
}

class FormatMatches : public testing::TestWithParam<FormatCase> {};

// The rows have no name generator, so GoogleTest numbers them; the printed format and size tell
// which one failed.
TEST_P(FormatMatches, AcceptsOnlyNativeSingleItemsOfTheKindAndSize) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(format_matches(c.format, c.kind, c.size), c.matches);
}

// The three element types of the module: double, 32-bit int, 64-bit size_t.
INSTANTIATE_TEST_SUITE_P(
    Double, FormatMatches,
    testing::Values(FormatCase{"d", Kind::Float, 8, true}, FormatCase{"@d", Kind::Float, 8, true},
                    FormatCase{"=d", Kind::Float, 8, true},
                    FormatCase{"<d", Kind::Float, 8, kLittleEndian},
                    FormatCase{">d", Kind::Float, 8, !kLittleEndian},
                    FormatCase{"!d", Kind::Float, 8, !kLittleEndian},
                    FormatCase{"f", Kind::Float, 8, false}, FormatCase{"q", Kind::Float, 8, false},
                    FormatCase{"2d", Kind::Float, 8, false}, FormatCase{"dd", Kind::Float, 8, false},
                    FormatCase{"T{d}", Kind::Float, 8, false}, FormatCase{"", Kind::Float, 8, false},
                    FormatCase{"@", Kind::Float, 8, false}, FormatCase{"<", Kind::Float, 8, false},
                    FormatCase{nullptr, Kind::Float, 8, false}));

// Kind and size are refused independently: "I" has the right 4 bytes but is unsigned, while "h"
// and "q" are signed but 2 and 8 bytes wide.
INSTANTIATE_TEST_SUITE_P(
    Int32, FormatMatches,
    testing::Values(FormatCase{"i", Kind::Signed, 4, true}, FormatCase{"@i", Kind::Signed, 4, true},
                    FormatCase{"=i", Kind::Signed, 4, true},
                    FormatCase{"<i", Kind::Signed, 4, kLittleEndian},
                    FormatCase{"=l", Kind::Signed, 4, true},  // standard long: 4 bytes
                    FormatCase{"I", Kind::Signed, 4, false}, FormatCase{"h", Kind::Signed, 4, false},
                    FormatCase{"q", Kind::Signed, 4, false}, FormatCase{"f", Kind::Signed, 4, false},
                    FormatCase{"?", Kind::Signed, 4, false}));

// Without a prefix or with "@" the sizes are the compiler's own, with "=" the standard ones. So
// "L" matches only where unsigned long has 8 bytes, and "=L" nowhere. A null format stands for
// unsigned bytes in the buffer protocol, which is why the last row matches at size 1 while the
// same null is refused for doubles.
INSTANTIATE_TEST_SUITE_P(
    UInt64, FormatMatches,
    testing::Values(FormatCase{"Q", Kind::Unsigned, 8, true},
                    FormatCase{"@Q", Kind::Unsigned, 8, true},
                    FormatCase{"=Q", Kind::Unsigned, 8, true},
                    FormatCase{"<Q", Kind::Unsigned, 8, kLittleEndian},
                    FormatCase{"L", Kind::Unsigned, 8, sizeof(unsigned long) == 8},  // numpy's uint64
                    FormatCase{"N", Kind::Unsigned, 8, sizeof(std::size_t) == 8},
                    FormatCase{"=L", Kind::Unsigned, 8, false},  // standard long: 4 bytes
                    FormatCase{"=N", Kind::Unsigned, 8, false},  // no standard size
                    FormatCase{"q", Kind::Unsigned, 8, false},
                    FormatCase{"d", Kind::Unsigned, 8, false}, FormatCase{nullptr, Kind::Unsigned, 1, true}));

// Half-precision floats and truth values are numbers of their own kind.
INSTANTIATE_TEST_SUITE_P(
    OtherNumbers, FormatMatches,
    testing::Values(FormatCase{"e", Kind::Float, 2, true}, FormatCase{"<e", Kind::Float, 2, kLittleEndian},
                    FormatCase{"?", Kind::Bool, 1, true}, FormatCase{"?", Kind::Unsigned, 1, false},
                    FormatCase{"g", Kind::Float, 16, false}, FormatCase{"Zd", Kind::Float, 16, false}));

}  // namespace
