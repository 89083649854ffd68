// The toolkit's scanners must find exactly what the ECMAScript searches they
// replace find, with std::regex as the reference.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "docstring/docstring.h"
#include "regex_reference.h"

namespace {

using namespace tamrix::docstring;


// Returns a reference into `items`, which must therefore outlive its use and must not be empty:
// size() - 1 would wrap around. The callers pass static lists.
template <typename T>
const T& pick(std::mt19937& rng, const std::vector<T>& items) {
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng)];
}

// A run of fragments that decide a match, with a few arbitrary bytes mixed in.
std::string fragment_soup(std::mt19937& rng, std::size_t max_length) {
    // Whole markers stand beside their parts, so that near misses come up as often as matches. The
    // NUL byte needs the counted constructor, because a plain literal would end at it.
    static const std::vector<std::string> fragments = {
        "f(", "(", ")", ") -> ", " -> ", ", ", ": ", ":", "::", " = ", "=", " ", "\n", "\r",
        "\t", "x", "ab", "_y1", "9", "int", "str", "tamrix", "tamrix.", "tamrix::", "Dict[str, int]",
        "[", "]", ",", ".", "'", "*args", "-", "\xc3\xa9", std::string(1, '\0'), "self"};
    // Drawn as int and cast later, because the standard does not allow char types for
    // uniform_int_distribution.
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> coin(0, 9);
    std::string text;
    // The limit counts fragments, not bytes, and the length is drawn once, before the first round.
    for (std::size_t i = 0, n = std::uniform_int_distribution<std::size_t>(0, max_length)(rng);
         i < n; ++i) {
        // One draw in ten adds an arbitrary byte.
        text += coin(rng) == 0 ? std::string(1, static_cast<char>(byte(rng))) : pick(rng, fragments);
    }
    return text;
}

// A signature docstring with random names, types and defaults, some of them
// spoiled by fragments of the soup.
std::string signature_text(std::mt19937& rng) {
    // "9z", "*args" and the empty name cannot start a piece in the split, which wants a letter or
    // underscore right after ", ". The later search may still match inside them, as with "z" in
    // "9z".
    static const std::vector<std::string> names = {"x", "vec", "self", "_a9", "9z", "*args", ""};
    static const std::vector<std::string> types = {
        "int", "tamrix::tamrix::Thing", "Dict[str, int]", "tamrix_pybind.VectorDouble", "'q'",
        "List[int] , ", "a b", ""};
    // The well-formed separator is listed twice, so half of the draws take it.
    static const std::vector<std::string> separators = {": ", ": ", ":", " : "};
    // The line feeds and the carriage return matter because "." in an ECMAScript pattern stops at
    // both.
    static const std::vector<std::string> defaults = {
        "", " = 1", " = ", " = 'p, q: r'", " = Foo(\n  x=1\n)", " = 5\r", " =5", " = {'k': 1}"};
    std::uniform_int_distribution<int> coin(0, 3);
    std::string text = "f(";
    for (int i = 0, n = std::uniform_int_distribution<int>(0, 3)(rng); i < n; ++i) {
        if (i > 0) text += ", ";
        text += pick(rng, names) + pick(rng, separators) + pick(rng, types) + pick(rng, defaults);
        if (coin(rng) == 0) text += fragment_soup(rng, 2);
    }
    // About one text in four gets an arrow without blanks, which does not count as the closing
    // marker.
    text += coin(rng) == 0 ? ")->" : ") -> ";
    text += pick(rng, types);
    if (coin(rng) != 0) text += "\n\n" + fragment_soup(rng, 6);
    return text;
}

std::string random_text(std::mt19937& rng) {
    return std::bernoulli_distribution(0.5)(rng) ? signature_text(rng) : fragment_soup(rng, 14);
}

void expect_same_arg(const ArgDoc& got, const ArgDoc& want, const std::string& piece) {
    // PrintToString escapes control bytes, so a failing text can be read and copied into a test.
    EXPECT_EQ(got.name, want.name) << testing::PrintToString(piece);
    EXPECT_EQ(got.type, want.type) << testing::PrintToString(piece);
    EXPECT_EQ(got.default_value, want.default_value) << testing::PrintToString(piece);
    EXPECT_EQ(got.default_block, want.default_block) << testing::PrintToString(piece);
}

TEST(MatchingEquivalence, ScannersAgreeWithStdRegexOnRandomTexts) {
    // The fixed seed repeats the same sequence in every run with the same standard library.
    std::mt19937 rng(20261215);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = random_text(rng);
        ASSERT_EQ(normalize_type_name(text), reference::normalize_type_name(text))
            << testing::PrintToString(text);
        const auto pieces = split_arg_list(text);
        ASSERT_EQ(pieces, reference::split_arg_list(text)) << testing::PrintToString(text);
        for (const std::string& piece : pieces) {
            expect_same_arg(parse_arg_doc(piece), reference::parse_arg_doc(piece), piece);
        }
        // Parse the text as a piece too: most random texts are not cut by the split.
        expect_same_arg(parse_arg_doc(text), reference::parse_arg_doc(text), text);
        // The EXPECT checks in the helper do not leave this loop, so it stops here after the first
        // text that differs.
        if (HasFailure()) return;
    }
}

}  // namespace
