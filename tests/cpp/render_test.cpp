/*
 * Builds FunctionDoc records by hand and compares the text made from them, character for
 * character, with the expected output. Two tables share one row type: the first goes through
 * render_docstring, which writes the sectioned docstring, the second through text_signature, which
 * gives a one-line signature or an empty string. Because the records are mostly built without the
 * parser, a failure in the tables points at the rendering; one further test sends a generated
 * docstring through both parser and renderer.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "docstring/docstring.h"

namespace {

using namespace tamrix::docstring;

// The braces fill ArgDoc by position, so the order here has to match its members. Omitted trailing
// fields stay empty, which the rows use to mean "no default" or "no description".
ArgDoc arg(std::string name, std::string type, std::string default_value = "",
           std::string default_block = "", std::string description = "") {
    return ArgDoc{std::move(name), std::move(type), std::move(default_value),
                  std::move(default_block), std::move(description)};
}

// Leaves raw and the other fields of returns unset, so the expected texts rest on the parsed
// fields alone.
FunctionDoc doc(std::string name, std::vector<ArgDoc> args, std::string return_type,
                std::string description = "") {
    FunctionDoc d;
    d.name = std::move(name);
    d.args = std::move(args);
    d.returns.type = std::move(return_type);
    d.description = std::move(description);
    return d;
}

struct RenderCase {
    const char* what;
    FunctionDoc doc;
    std::string expected;
};
// Found by GoogleTest through argument-dependent lookup, so a failing row is shown by its label.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.what; }

// A case's description as a test name.
std::string case_name(const ::testing::TestParamInfo<RenderCase>& info) {
    std::string name = info.param.what;
    // GoogleTest accepts only letters, digits and underscores here. The cast is needed because
    // isalnum is undefined for negative char values.
    for (char& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class Render : public ::testing::TestWithParam<RenderCase> {};
TEST_P(Render, WritesTheSectionedText) {
    EXPECT_EQ(render_docstring(GetParam().doc), GetParam().expected);
}

// An argument called self stays in the signature line at any position but gets no entry, and the
// Args section disappears when no entry is left. Block lines are trimmed and indented by eight
// blanks, and a blank line goes before a list item unless the line before it is an item too: in
// "a\n- b\n- c\nd\n- e" that puts one before "- b" and "- e" but not before "- c". Line feeds
// inside descriptions pass through without indentation.
INSTANTIATE_TEST_SUITE_P(
    Cases, Render,
    ::testing::Values(
        RenderCase{"hello",
                   doc("hello", {arg("name", "str", "", "", "The name to say hello with")}, "str",
                       "Says hello to name"),
                   "hello(name)\n\nSays hello to name\n\nArgs:\n"
                   "    name (str): The name to say hello with\n\nReturns:\n    str\n"},
        RenderCase{"multiply keeps the trailing blank",
                   doc("multiply_by_scalar_double",
                       {arg("vec", "tamrix_pybind.VectorDouble", "", "",
                            "A list of double numbers "),
                        arg("scalar", "float", "", "", "A scalar number to multiply the list by.")},
                       "tamrix_pybind.VectorDouble", "Multiplies a double vector"),
                   "multiply_by_scalar_double(vec, scalar)\n\nMultiplies a double vector\n\n"
                   "Args:\n    vec (tamrix_pybind.VectorDouble): A list of double numbers \n"
                   "    scalar (float): A scalar number to multiply the list by.\n\n"
                   "Returns:\n    tamrix_pybind.VectorDouble\n"},
        RenderCase{"no arguments, no description", doc("f", {}, "int"),
                   "f()\n\nReturns:\n    int\n"},
        RenderCase{"only self", doc("m", {arg("self", "A")}, "None"),
                   "m(self)\n\nReturns:\n    None\n"},
        RenderCase{"self and another", doc("m", {arg("self", "A"), arg("x", "int")}, "None"),
                   "m(self, x)\n\nArgs:\n    x (int)\n\nReturns:\n    None\n"},
        RenderCase{"self not first is still left out",
                   doc("m", {arg("x", "int"), arg("self", "A")}, "None"),
                   "m(x, self)\n\nArgs:\n    x (int)\n\nReturns:\n    None\n"},
        RenderCase{"single-line default", doc("f", {arg("x", "int", "3")}, "None"),
                   "f(x=3)\n\nArgs:\n    x (int, optional, default=3)\n\nReturns:\n    None\n"},
        RenderCase{"default block after the description",
                   doc("f",
                       {arg("x", "Foo", "(with default value)", "Foo(\n  x=1\n)", "A foo")},
                       "None"),
                   "f(x=(with default value))\n\nArgs:\n"
                   "    x (Foo, optional): A foo Default value:\n\n"
                   "        Foo(\n        x=1\n        )\n\nReturns:\n    None\n"},
        RenderCase{"list items in a block",
                   doc("f", {arg("x", "T", "(with default value)", "a\n- b\n- c\nd\n- e")}, "R"),
                   "f(x=(with default value))\n\nArgs:\n    x (T, optional) Default value:\n\n"
                   "        a\n\n        - b\n        - c\n        d\n\n        - e\n\n"
                   "Returns:\n    R\n"},
        RenderCase{"block opening with an item",
                   doc("f", {arg("x", "T", "v", "- a\n \n- b")}, "R"),
                   "f(x=v)\n\nArgs:\n    x (T, optional) Default value:\n\n\n"
                   "        - a\n        \n\n        - b\n\nReturns:\n    R\n"},
        RenderCase{"block lines are trimmed and normalized",
                   doc("f", {arg("x", "T", "v", "  tamrix::tamrix::Thing  \n")}, "R"),
                   "f(x=v)\n\nArgs:\n    x (T, optional) Default value:\n\n"
                   "        tamrix.Thing\n\nReturns:\n    R\n"},
        RenderCase{"all fields empty", doc("f", {arg("", ""), arg("y", "int")}, ""),
                   "f(, y)\n\nArgs:\n     ()\n    y (int)\n\nReturns:\n    \n"},
        RenderCase{"line feeds in a description are not indented",
                   doc("f", {arg("x", "int", "", "", "one\ntwo")}, "int", "Line\n\nMore"),
                   "f(x)\n\nLine\n\nMore\n\nArgs:\n    x (int): one\ntwo\n\nReturns:\n    int\n"}),
    case_name);

// The parameterized rows are registered under the suite name Cases/Render, so this plain test can
// use the name Render without clashing with their fixture.
TEST(Render, ReturnDescriptionFollowsTheType) {
    FunctionDoc d = doc("f", {}, "int");
    d.returns.description = "the count";
    EXPECT_EQ(render_docstring(d), "f()\n\nReturns:\n    int: the count\n");
}

// The default of b spans three lines, so the signature shows the placeholder and the entry carries
// the block. Trimming removes the two blanks before "x=1", so the rendered block does not keep the
// default's inner indentation.
TEST(Render, ParsedGeneratedDocstringRoundTrips) {
    FunctionDoc d = parse_function_doc("f(a: int, b: Foo = Foo(\n  x=1\n)) -> None\n\nDoc\n");
    EXPECT_EQ(render_docstring(d),
              "f(a, b=(with default value))\n\nDoc\n\nArgs:\n    a (int)\n"
              "    b (Foo, optional) Default value:\n\n        Foo(\n        x=1\n        )\n\n"
              "Returns:\n    None\n");
}

// Cases of the same form: a record, and the text signature it gives.
class TextSignature : public ::testing::TestWithParam<RenderCase> {};
// The closing "\n--\n\n" is the form by which CPython recognizes a signature at the start of a
// built-in's docstring, and "$self" marks the parameter that is already bound on a method. An
// empty result means that there is no signature to add.
TEST_P(TextSignature, NamesTheArgumentsOrGivesNothing) {
    EXPECT_EQ(text_signature(GetParam().doc), GetParam().expected);
}

// The rows with an empty result show what rules a signature out: a default, whether on one line or
// as a block, a starred argument, and a function or argument name that is not a plain identifier.
// One such argument is enough to drop the whole signature rather than just its own part.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextSignature,
    ::testing::Values(
        RenderCase{"two arguments", doc("multiply", {arg("vec", "V"), arg("scalar", "float")}, "V"),
                   "multiply(vec, scalar)\n--\n\n"},
        RenderCase{"none", doc("version", {}, "str"), "version()\n--\n\n"},
        RenderCase{"self first", doc("m", {arg("self", "C"), arg("x", "int")}, "None"), "m($self, x)\n--\n\n"},
        RenderCase{"a default", doc("f", {arg("a", "int", "3")}, "None"), ""},
        RenderCase{"a default block", doc("f", {arg("a", "Foo", "(with default value)", "Foo(\n)")}, "None"), ""},
        RenderCase{"starred", doc("f", {arg("*args", "")}, "None"), ""},
        RenderCase{"no name", doc("", {}, ""), ""},
        RenderCase{"name with a dot", doc("a.b", {}, ""), ""},
        RenderCase{"name starting with a digit", doc("f", {arg("1x", "int")}, "None"), ""}),
    case_name);

}  // namespace
