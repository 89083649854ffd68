// Texts far larger than any generated docstring parse and render; none of the
// matching recurses per character.
#include <string>

#include <gtest/gtest.h>

#include "docstring/docstring.h"

namespace {

using namespace tamrix::docstring;

constexpr std::size_t kMiB = 1 << 20;

// Appends whole units until the text has at least `total` bytes, so it can overshoot by less than
// one unit, which the reserve allows for. For example, "a: b " with 1048576 gives 209716 units, or
// 1048580 bytes. The unit must not be empty, or the loop would not end.
std::string repeat(const std::string& unit, std::size_t total) {
    std::string text;
    text.reserve(total + unit.size());
    while (text.size() < total) text += unit;
    return text;
}

TEST(LargeInput, LongSingleLineDefault) {
    const std::string text = "f(x: int = " + std::string(kMiB, '7') + ") -> int\n\nDoc\n";
    const FunctionDoc doc = parse_function_doc(text);
    // An ASSERT, since args[0] is read next.
    ASSERT_EQ(doc.args.size(), 1u);
    EXPECT_EQ(doc.args[0].default_value.size(), kMiB);
    EXPECT_EQ(doc.returns.type, "int");
    EXPECT_GT(render_docstring(doc).size(), 2 * kMiB);  // in the signature and the entry
}

TEST(LargeInput, LongTypeRunWithoutDefault) {
    // Every colon starts a candidate argument whose type runs to the end.
    const std::string text = "f(" + repeat("a: b ", kMiB) + ") -> int\n";
    const FunctionDoc doc = parse_function_doc(text);
    ASSERT_EQ(doc.args.size(), 1u);
    EXPECT_EQ(doc.args[0].name, "a");
    // The argument text is 1048580 bytes; without the leading "a: " the type has 1048577, so the
    // bound leaves a few bytes of room for trimming.
    EXPECT_GE(doc.args[0].type.size(), kMiB - 5);
    EXPECT_EQ(doc.returns.type, "int");
    const std::string rendered = render_docstring(doc);
    EXPECT_EQ(rendered.substr(0, 17), "f(a)\n\nArgs:\n    a");
    // The text before the entry, "f(a)\n\nArgs:\n", is 12 characters long.
    EXPECT_EQ(rendered.find("    a (" + doc.args[0].type + ")\n"), 12u);
    EXPECT_EQ(rendered.substr(rendered.size() - 18), "\nReturns:\n    int\n");
}

TEST(LargeInput, ManyLinesInADefaultBlock) {
    const std::string text = "f(x: T = " + repeat("- item::x\n", kMiB) + ") -> T\n";
    const FunctionDoc doc = parse_function_doc(text);
    ASSERT_EQ(doc.args.size(), 1u);
    // A default that spans lines is replaced by this placeholder, and its full text is kept as the
    // block that the rendering below shows.
    EXPECT_EQ(doc.args[0].default_value, "(with default value)");
    const std::string rendered = render_docstring(doc);
    EXPECT_NE(rendered.find("        - item.x\n        - item.x\n"), std::string::npos);
}

TEST(LargeInput, ManyArguments) {
    const std::string args = repeat(", a_long_name: tamrix::tamrix::Thing = 1", kMiB);
    const std::string text = "f(self" + args + ") -> None\n\n" + repeat("x::y ", kMiB);
    const FunctionDoc doc = parse_function_doc(text);
    // The division is exact, as args consists of whole copies of the 40-byte unit: 26215 of them.
    // The leading "self" has no colon and therefore does not count as an argument.
    const std::size_t expected = args.size() / std::string(", a_long_name: tamrix::tamrix::Thing = 1").size();
    ASSERT_EQ(doc.args.size(), expected);
    EXPECT_EQ(doc.args.back().type, "tamrix.Thing");
    EXPECT_EQ(doc.args.back().default_value, "1");
    EXPECT_EQ(doc.description.substr(0, 8), "x.y x.y ");
    EXPECT_GT(render_docstring(doc).size(), kMiB);
}

TEST(LargeInput, ArbitraryBytes) {
    std::string text(kMiB, '\0');
    // Since 131 is odd, the formula passes through all 256 byte values in each run of 256
    // positions: 7, 138, 13 and so on.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>((i * 131 + 7) % 256);
    const FunctionDoc doc = parse_function_doc(text);
    EXPECT_EQ(doc.raw, text);
    // Whatever was found, the rendered text has its fixed frame around it.
    const std::string rendered = render_docstring(doc);
    EXPECT_EQ(rendered.substr(0, doc.name.size() + 1), doc.name + "(");
    const std::string returns = "\nReturns:\n    " + doc.returns.type;
    EXPECT_NE(rendered.rfind(returns), std::string::npos);
    EXPECT_EQ(rendered.back(), '\n');
    // Normalizing replaces "::" by "." and a doubled prefix by a single one, so it can only
    // shorten a text.
    EXPECT_LE(normalize_type_name(text).size(), kMiB);
}

}  // namespace
