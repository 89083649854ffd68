/*
 * Checks four string helpers against tables of inputs and expected results: measuring a token,
 * trimming, splitting and normalising type names. For each helper a case struct feeds a
 * parameterised fixture, whose single test body runs once per row, so a new edge case is a new
 * row. The expected values record exact byte behaviour, including what happens on empty input and
 * at carriage returns.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "docstring/docstring.h"

namespace {

using namespace tamrix::docstring;

struct TokenCase {
    std::string text;
    std::size_t start;
    std::string extra;
    std::size_t expected;
};
class TokenLength : public ::testing::TestWithParam<TokenCase> {};
// The result is a count from start, not an end position: "09azAZ_" from 2 gives 5, the bytes
// "azAZ_". A start at or past the end must give 0 rather than read out of range.
TEST_P(TokenLength, CountsTokenBytes) {
    const auto& c = GetParam();
    EXPECT_EQ(token_length(c.text, c.start, c.extra), c.expected) << c.text;
}
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenLength,
    ::testing::Values(TokenCase{"str\nmore", 0, kTypeChars, 3},         // stops at a line feed
                      TokenCase{"abc", 3, kTypeChars, 0},               // start at the end
                      TokenCase{"abc", 10, kTypeChars, 0},              // start past the end
                      TokenCase{"a-b", 1, kTypeChars, 0},               // start on a non-member
                      TokenCase{"Tuple[int, str]\n", 0, kTypeChars, 15},
                      TokenCase{"x.y", 0, "", 1},                       // empty extra set
                      TokenCase{"ab\xc3\xa9", 0, kTypeChars, 2},        // UTF-8 is not a letter
                      TokenCase{"in\tt", 0, kTypeChars, 2},
                      TokenCase{"09azAZ_", 2, kTypeChars, 5}));

struct TrimCase {
    std::string text;
    std::string set;
    std::string expected;
};
class Trim : public ::testing::TestWithParam<TrimCase> {};
TEST_P(Trim, StripsBothEndsInPlace) {
    // GetParam() is const and trim edits its argument, so the test works on a copy.
    std::string text = GetParam().text;
    std::string& result = trim(text, GetParam().set);
    // Comparing addresses proves that trim returns its own argument; an equal copy would pass a
    // comparison of values.
    EXPECT_EQ(&result, &text);
    EXPECT_EQ(text, GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Trim,
    ::testing::Values(TrimCase{" \t a b\n\n", kWhitespace, "a b"},
                      TrimCase{" \n \n", kWhitespace, ""},
                      TrimCase{"", kWhitespace, ""},
                      TrimCase{"a \r", kWhitespace, "a \r"},  // carriage return stops it
                      TrimCase{"\r a", kWhitespace, "\r a"},
                      TrimCase{"  x  ", "", "  x  "},         // empty set changes nothing
                      TrimCase{"xxaxx", "x", "a"}));

struct SplitCase {
    std::string text;
    std::vector<std::string> expected;
};
class Split : public ::testing::TestWithParam<SplitCase> {};
TEST_P(Split, DropsDelimitersAndEmptyPieces) {
    // Pieces are not trimmed: with "\n" as the set, "a\r\nb" keeps its carriage return and gives
    // "a\r" and "b".
    EXPECT_EQ(split(GetParam().text, "\n"), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Split,
    ::testing::Values(SplitCase{"a\n\nb\n", {"a", "b"}}, SplitCase{"", {}},
                      SplitCase{"whole", {"whole"}}, SplitCase{"\n\n\n", {}},
                      SplitCase{"\nx", {"x"}}, SplitCase{"  \n y ", {"  ", " y "}},
                      SplitCase{"a\r\nb", {"a\r", "b"}}));

TEST(Split, AnyByteOfTheSetCuts) {
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(split("a,b;c", ",;"), (std::vector<std::string>{"a", "b", "c"}));
}

struct NormalizeCase {
    std::string text;
    std::string expected;
};
class Normalize : public ::testing::TestWithParam<NormalizeCase> {};
// Scopes turn into dots before the doubled prefix is folded: "tamrix::tamrix::Vector" becomes
// "tamrix.tamrix.Vector", then "tamrix.Vector". Pairs of colons are taken from the left, so
// "a:::b" leaves its third colon behind the dot.
TEST_P(Normalize, RewritesScopesAndTheDoubledPrefix) {
    EXPECT_EQ(normalize_type_name(GetParam().text), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Normalize,
    ::testing::Values(NormalizeCase{"tamrix::tamrix::Vector", "tamrix.Vector"},
                      NormalizeCase{"a:::b", "a.:b"},                 // three colons
                      NormalizeCase{"a::::b", "a..b"},                // four colons
                      NormalizeCase{"tamrix.tamrix.tamrix.X", "tamrix.tamrix.X"},  // one pass
                      NormalizeCase{"Tamrix.Tamrix.X", "Tamrix.Tamrix.X"},         // case matters
                      NormalizeCase{"mytamrix.tamrix.x", "mytamrix.x"},            // unanchored
                      NormalizeCase{"std::vector<double>", "std.vector<double>"},
                      NormalizeCase{"plain text", "plain text"},
                      NormalizeCase{"", ""}));

}  // namespace
