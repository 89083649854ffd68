/*
 * Reads a format string by taking off at most one prefix character and looking up the single
 * letter left in a constant table. The prefix decides which of the table's two size columns
 * applies and whether the item's bytes have to be reversed. No Python object is touched and no
 * exception set: a refusal is an empty optional, for which buffer_numbers raises its own
 * TypeError.
 */
#include "buffer_format.h"

namespace tamrix::binding {
namespace {

struct FormatLetter {
    char letter;
    Kind kind;
    std::size_t native_size;    // with no prefix or "@"
    std::size_t standard_size;  // with "=", "<", ">" or "!"; 0: not allowed there
};

constexpr FormatLetter kLetters[] = {
    {'b', Kind::Signed, sizeof(signed char), 1},
    {'B', Kind::Unsigned, sizeof(unsigned char), 1},
    {'h', Kind::Signed, sizeof(short), 2},
    {'H', Kind::Unsigned, sizeof(unsigned short), 2},
    {'i', Kind::Signed, sizeof(int), 4},
    {'I', Kind::Unsigned, sizeof(unsigned int), 4},
    {'l', Kind::Signed, sizeof(long), 4},
    {'L', Kind::Unsigned, sizeof(unsigned long), 4},
    {'q', Kind::Signed, sizeof(long long), 8},
    {'Q', Kind::Unsigned, sizeof(unsigned long long), 8},
    {'n', Kind::Signed, sizeof(std::ptrdiff_t), 0},
    {'N', Kind::Unsigned, sizeof(std::size_t), 0},
    {'e', Kind::Float, 2, 2},
    {'f', Kind::Float, sizeof(float), 4},
    {'d', Kind::Float, sizeof(double), 8},
    {'?', Kind::Bool, sizeof(bool), 1},
};

}  // namespace

std::optional<ItemFormat> item_format(const char* format) {
    if (format == nullptr) format = "B";
    bool standard = false;
    bool swapped = false;
    switch (format[0]) {
        case '@':
            ++format;
            break;
        case '=':
            standard = true;
            ++format;
            break;
        case '<':
            standard = true;
            swapped = !kLittleEndian;
            ++format;
            break;
        case '>':
        case '!':
            standard = true;
            swapped = kLittleEndian;
            ++format;
            break;
        default:
            break;
    }
    // Exactly one character must be left, so a lone "<" fails here, and so does "2d".
    if (format[0] == '\0' || format[1] != '\0') return std::nullopt;
    for (const FormatLetter& letter : kLetters) {
        if (letter.letter != format[0]) continue;
        // On an LP64 machine "l" is 8 bytes, but "<l" is 4. "<n" finds size 0 and is refused.
        const std::size_t size = standard ? letter.standard_size : letter.native_size;
        if (size == 0) return std::nullopt;
        // A single byte has no order, so ">b" comes out unswapped, which keeps contiguous items of
        // that kind on converted_buffer's block path.
        return ItemFormat{letter.kind, size, swapped && size > 1};
    }
    return std::nullopt;
}

}  // namespace tamrix::binding
