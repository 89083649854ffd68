/*
 * Feeds literal docstrings in the form pybind11 generates to parse_function_doc and compares the
 * resulting record with hand-written expectations. One table drives most of the checks: each row
 * holds an input text, the expected name, return type and description, and the number of
 * arguments. Two separate tests then call the single parsing steps on a FunctionDoc directly, to
 * show that a step can be repeated and that it fills its own member while leaving others empty.
 */
#include <string>

#include <gtest/gtest.h>

#include "docstring/docstring.h"

namespace {

using namespace tamrix::docstring;

struct DocCase {
    const char* what;
    std::string docstring;
    std::string name;
    std::string return_type;
    std::string description;
    std::size_t arg_count;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the label for a parameter
// instead of a dump of the struct's bytes.
void PrintTo(const DocCase& c, std::ostream* os) { *os << c.what; }

class ParseFunctionDoc : public ::testing::TestWithParam<DocCase> {};

// The last three expectations are the same for every row: of the returns record, parsing fills the
// type alone. The raw text must come back byte for byte, carriage returns included.
TEST_P(ParseFunctionDoc, FindsNameReturnTypeAndDescription) {
    const auto& c = GetParam();
    const FunctionDoc doc = parse_function_doc(c.docstring);
    EXPECT_EQ(doc.raw, c.docstring);
    EXPECT_EQ(doc.name, c.name);
    EXPECT_EQ(doc.returns.type, c.return_type);
    EXPECT_EQ(doc.description, c.description);
    EXPECT_EQ(doc.args.size(), c.arg_count);
    EXPECT_EQ(doc.returns.name, "");
    EXPECT_EQ(doc.returns.description, "");
    EXPECT_EQ(doc.returns.default_value, "");
}

// Two rows worth tracing: in "f(x: int) -> int\n\nMaps a -> b\n" the last " -> " decides, so the
// type is "b" and no text is left for the description. In "f() -> std::vector<double>" the type
// stops at "<", so the description begins with "<double>", and "::" has become "." in the type.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseFunctionDoc,
    ::testing::Values(
        DocCase{"hello", "hello(name: str) -> str\n\nSays hello to name\n", "hello", "str",
                "Says hello to name", 1},
        DocCase{"multiply double",
                "multiply_by_scalar_double(vec: tamrix_pybind.VectorDouble, scalar: float) -> "
                "tamrix_pybind.VectorDouble\n\nMultiplies a double vector\n",
                "multiply_by_scalar_double", "tamrix_pybind.VectorDouble",
                "Multiplies a double vector", 2},
        DocCase{"multiply int",
                "multiply_by_scalar_int(vec: tamrix_pybind.VectorInt, scalar: int) -> "
                "tamrix_pybind.VectorInt\n\nMultiplies an int vector\n",
                "multiply_by_scalar_int", "tamrix_pybind.VectorInt", "Multiplies an int vector", 2},
        DocCase{"multiply size_t",
                "multiply_by_scalar_size_t(vec: tamrix_pybind.VectorULongInt, scalar: int) -> "
                "tamrix_pybind.VectorULongInt\n\nMultiplies a size_t vector\n",
                "multiply_by_scalar_size_t", "tamrix_pybind.VectorULongInt",
                "Multiplies a size_t vector", 2},
        DocCase{"empty", "", "", "", "", 0},
        DocCase{"too short for a marker", "abc", "", "", "", 0},
        DocCase{"no parenthesis", "text -> int", "", "int", "", 0},
        DocCase{"name keeps leading spaces", "  f(x: int) -> int\n", "  f", "int", "", 1},
        DocCase{"parenthesis first", "(x: int) -> int", "", "int", "", 1},
        DocCase{"no final line feed", "f() -> int", "f", "int", "", 0},
        DocCase{"nothing after the marker", "f() -> ", "f", "", "", 0},
        DocCase{"arrow without spaces", "f()->int\n\nDoc\n", "f", "", "", 0},
        DocCase{"last marker wins", "f(x: int) -> int\n\nMaps a -> b\n", "f", "b", "", 1},
        DocCase{"bracketed type", "f() -> Tuple[int, str]\n\nPair\n", "f", "Tuple[int, str]",
                "Pair", 0},
        DocCase{"trailing spaces trimmed", "f() -> int  \n", "f", "int", "", 0},
        DocCase{"angle bracket ends the type", "f() -> std::vector<double>\n\nText\n", "f",
                "std.vector", "<double>\n\nText", 0},
        DocCase{"tab ends the type at once", "f() -> \t int\n\nDoc\n", "f", "", "int\n\nDoc", 0},
        DocCase{"carriage returns survive", "f(x: int) -> int\r\n\r\nDoc\r\n", "f", "int",
                "\r\n\r\nDoc\r", 1},
        DocCase{"only the ends are trimmed",
                "f() -> int\n\nFirst line.\n\n  Second paragraph.  \n\n", "f", "int",
                "First line.\n\n  Second paragraph.", 0},
        DocCase{"prose is normalized too", "f() -> None\n\nWraps std::sort\n", "f", "None",
                "Wraps std.sort", 0},
        DocCase{"overloaded function",
                "f(*args, **kwargs)\nOverloaded function.\n\n1. f(x: int) -> int\n\n"
                "2. f(x: str) -> str\n",
                "f", "str", "", 0}),
    [](const auto& info) {
        // Parameterized test names may hold only letters, digits and underscores, and must differ
        // within the suite, so two labels must not become equal once their other characters are
        // replaced.
        std::string name = info.param.what;
        for (char& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// The record already has its arguments from parse_function_doc, so a step that appended without
// clearing would end with six entries instead of two.
TEST(ParseArgs, RunningTwiceKeepsOneEntryPerArgument) {
    FunctionDoc doc = parse_function_doc("f(a: int, b: str = 'x') -> None");
    parse_args(doc);
    parse_args(doc);
    // This is an ASSERT because the lines below index into the vector.
    ASSERT_EQ(doc.args.size(), 2u);
    EXPECT_EQ(doc.args[0].name, "a");
    EXPECT_EQ(doc.args[1].default_value, "'x'");
}

TEST(ParseSteps, EachStepWritesOnlyItsMember) {
    FunctionDoc doc;
    // The steps read from raw, so setting it by hand is all the preparation they need.
    doc.raw = "g(x: int) -> int\n\nDoc\n";
    parse_return_type(doc);
    EXPECT_EQ(doc.returns.type, "int");
    EXPECT_TRUE(doc.description.empty());
    EXPECT_TRUE(doc.args.empty());
    EXPECT_TRUE(doc.name.empty());
    parse_description(doc);
    EXPECT_EQ(doc.description, "Doc");
    EXPECT_TRUE(doc.args.empty());
}

}  // namespace
