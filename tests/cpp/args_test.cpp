/*
 * Checks how the argument list in a signature docstring is cut into pieces, and how each piece is
 * read as a name, a type and a default. Each table row gives a whole docstring to split_arg_list,
 * then hands the pieces it really returned to parse_arg_doc and compares the fields. The rows fix
 * the results of plain text matching too, such as a quoted default cut in two. Separate tests call
 * parse_arg_doc directly on single pieces.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "docstring/docstring.h"

namespace {

using namespace tamrix::docstring;

// The expected fields of one parsed argument (description is always empty).
struct Arg {
    // Fields left out stay empty, so {{}} in a row means one piece that is cut but yields no name,
    // type or default, as "a:int" does.
    std::string name, type, default_value = {}, default_block = {};
};

// The two lists run in parallel: args[i] is what pieces[i] must parse to, so a row needs as many
// of one as of the other.
struct ArgsCase {
    // Also becomes the test's name, so it must stay unique once spaces and punctuation have turned
    // into underscores.
    const char* what;
    std::string docstring;
    std::vector<std::string> pieces;
    std::vector<Arg> args;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ArgsCase; a failure then shows the label instead of raw bytes.
void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.what; }

class ArgParsing : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(ArgParsing, CutsPiecesAndParsesEach) {
    const auto& c = GetParam();
    const std::vector<std::string> pieces = split_arg_list(c.docstring);
    EXPECT_EQ(pieces, c.pieces);
    // A different count ends the test here, because the loop would index args past its end.
    ASSERT_EQ(pieces.size(), c.args.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const ArgDoc arg = parse_arg_doc(pieces[i]);
        EXPECT_EQ(arg.name, c.args[i].name) << "argument " << i;
        EXPECT_EQ(arg.type, c.args[i].type) << "argument " << i;
        EXPECT_EQ(arg.default_value, c.args[i].default_value) << "argument " << i;
        EXPECT_EQ(arg.default_block, c.args[i].default_block) << "argument " << i;
        EXPECT_EQ(arg.description, "");
    }
}

// Expected as default_value when the default's text holds a line break, with the text itself in
// default_block: "5\r" gives this marker and the block "5\r".
const std::string kWithDefault = "(with default value)";

// A comma cuts only where a name, a colon and a space follow. "Dict[str, int]" therefore stays
// whole and "x: int, *args" is one piece, while 'p, q: r' is cut inside its quotes. The search
// does not stop at the signature's end, so "Note, other: text" in a description is cut as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgParsing,
    ::testing::Values(
        ArgsCase{"hello", "hello(name: str) -> str\n\nSays hello to name\n", {"name: str"},
                 {{"name", "str"}}},
        ArgsCase{"multiply",
                 "multiply_by_scalar_double(vec: tamrix_pybind.VectorDouble, scalar: float) -> "
                 "tamrix_pybind.VectorDouble\n\nMultiplies a double vector\n",
                 {"vec: tamrix_pybind.VectorDouble", "scalar: float"},
                 {{"vec", "tamrix_pybind.VectorDouble"}, {"scalar", "float"}}},
        ArgsCase{"simple default", "f(a: int, b: str = 'x') -> None", {"a: int", "b: str = 'x'"},
                 {{"a", "int"}, {"b", "str", "'x'"}}},
        ArgsCase{"multi-line default", "f(a: Foo = Foo(\n  x=1\n), b: int) -> None",
                 {"a: Foo = Foo(\n  x=1\n)", "b: int"},
                 {{"a", "Foo", kWithDefault, "Foo(\n  x=1\n)"}, {"b", "int"}}},
        ArgsCase{"empty text", "", {}, {}},
        ArgsCase{"no parenthesis", "no arguments -> here", {}, {}},
        ArgsCase{"no arguments", "f() -> None", {}, {}},
        ArgsCase{"no closing marker", "f(x: int)", {}, {}},
        ArgsCase{"arrow without space", "f(a: int) ->None", {}, {}},
        ArgsCase{"self first", "f(self: tamrix_pybind.VectorDouble) -> None",
                 {"self: tamrix_pybind.VectorDouble"},
                 {{"self", "tamrix_pybind.VectorDouble"}}},
        ArgsCase{"star args after", "f(x: int, *args) -> None", {"x: int, *args"},
                 {{"x", "int, "}}},
        ArgsCase{"star args before", "f(*args, x: int) -> None", {"x: int"}, {{"x", "int"}}},
        ArgsCase{"only star args", "f(*args, **kwargs) -> None", {}, {}},
        ArgsCase{"no space after colon", "f(a:int) -> None", {"a:int"}, {{}}},
        ArgsCase{"quoted type", "f(x: 'quoted') -> None", {"x: 'quoted'"}, {{}}},
        ArgsCase{"default with commas and colons",
                 "f(a: Dict[str, int] = {'k': 1}, b: int = 2) -> None",
                 {"a: Dict[str, int] = {'k': 1}", "b: int = 2"},
                 {{"a", "Dict[str, int]", "{'k': 1}"}, {"b", "int", "2"}}},
        ArgsCase{"default cut at an identifier and colon", "f(a: str = 'p, q: r') -> None",
                 {"a: str = 'p", "q: r'"}, {{"a", "str", "'p"}, {"q", "r"}}},
        ArgsCase{"carriage return in default", "f(x: int = 5\r) -> None", {"x: int = 5\r"},
                 {{"x", "int", kWithDefault, "5\r"}}},
        ArgsCase{"empty default", "f(a: int, b: int = ) -> None", {"a: int", "b: int = "},
                 {{"a", "int"}, {"b", "int"}}},
        ArgsCase{"split match in the description", "f(x: int) -> int\n\nNote, other: text\n",
                 {"x: int) -> int\n\nNote", "other: text\n"},
                 {{"x", "int) "}, {"other", "text"}}},
        ArgsCase{"marker in the description", "f(x: int) -> int\n\nSee g(y) -> z for details\n",
                 {"x: int) -> int\n\nSee g(y"}, {{"x", "int) "}}},
        ArgsCase{"only the type is normalized",
                 "f(x: tamrix::tamrix::Thing = tamrix::Thing()) -> None",
                 {"x: tamrix::tamrix::Thing = tamrix::Thing()"},
                 {{"x", "tamrix.Thing", "tamrix::Thing()"}}},
        ArgsCase{"default cut by a line feed right away", "f(x: int = \ny) -> None",
                 {"x: int = \ny"}, {{"x", "int", kWithDefault, "\ny"}}},
        ArgsCase{"name starting after digits", "f(9ab: int) -> None", {}, {}}),
    [](const auto& info) {
        std::string name = info.param.what;
        // GoogleTest accepts only letters, digits and underscores in a name. The cast matters
        // because isalnum is undefined for a negative char.
        for (char& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// The name is taken from the run just before the colon, without its leading digits: "x 9ab" gives
// "ab", not "x".
TEST(ParseArgDoc, NameSkipsLeadingDigitsOfItsRun) {
    const ArgDoc arg = parse_arg_doc("x 9ab: int");
    EXPECT_EQ(arg.name, "ab");
    EXPECT_EQ(arg.type, "int");
}

// Only the line feed is left out of the type; the space, comma and space before it remain.
TEST(ParseArgDoc, PlainTypeKeepsTrailingSpacesAndCommas) {
    EXPECT_EQ(parse_arg_doc("a: List[int] , \n").type, "List[int] , ");
}

TEST(ParseArgDoc, TypeDefaultSeparatorNeedsBothSpaces) {
    // "int =5" has no " = ", so only the plain form matches.
    const ArgDoc arg = parse_arg_doc("a: int =5");
    // The type ends before the equals sign and keeps the space in front of it, and the 5 is not
    // reported as a default.
    EXPECT_EQ(arg.type, "int ");
    EXPECT_EQ(arg.default_value, "");
}

}  // namespace
