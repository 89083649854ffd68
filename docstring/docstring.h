// Docstring toolkit: parses the typed signature docstrings that pybind11
// generates and renders them as sectioned ("Args:", "Returns:") docstrings.
//
// Texts are byte strings; nothing is decoded, positions count bytes. The parsers
// are lenient: any text gives a well-formed record, and what they do not find
// stays empty. Matching runs in time linear in the text and without recursion,
// so texts of any length and content are safe.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace tamrix::docstring {

// The whitespace set used wherever the toolkit trims. Carriage return is not in it.
inline constexpr const char* kWhitespace = " \t\n";

// The bytes besides ASCII letters and digits that a type name in a signature may
// hold ("Tuple[int, str]", "tamrix_pybind.VectorDouble"): where a return type ends.
inline constexpr const char* kTypeChars = "._:,[]() ";

// ---------------------------------------------------------------------------
// Text utilities

// Returns how many bytes from `start` are ASCII letters, ASCII digits or bytes of
// `extra`; 0 when `start` is at or past the end.
//   token_length("str\nmore", 0, kTypeChars) == 3
std::size_t token_length(const std::string& text, std::size_t start, const std::string& extra);

// Removes the bytes of `set` from both ends of `text`, in place, and returns it.
//   trim(" \t a b\n\n", " \t\n") == "a b"
//   trim("a \r", " \t\n") == "a \r"
std::string& trim(std::string& text, const std::string& set);

// Cuts `text` at every byte of `delimiters`; delimiters and empty pieces are dropped.
//   split("a\n\nb\n", "\n") == {"a", "b"}
std::vector<std::string> split(const std::string& text, const std::string& delimiters);

// Rewrites "::" as "." (left to right, no overlaps), then "tamrix.tamrix." as
// "tamrix." in one pass.
//   normalize_type_name("tamrix::tamrix::Thing") == "tamrix.Thing"
//   normalize_type_name(":::") == ".:"
std::string normalize_type_name(const std::string& text);

// ---------------------------------------------------------------------------
// Records

// One argument (or the return value) of a function.
struct ArgDoc {
    std::string name;
    std::string type;           // normalized type text
    std::string default_value;  // "(with default value)" when default_block is set
    std::string default_block;  // a default that spans lines, to the end of its piece
    std::string description;
};

// One function's docstring, parsed.
struct FunctionDoc {
    std::string name;
    std::vector<ArgDoc> args;
    ArgDoc returns;
    std::string description;
    std::string raw;
};

// Argument name -> description, handed over per function.
using ArgDocMap = std::unordered_map<std::string, std::string>;

// ---------------------------------------------------------------------------
// Argument parsing

// Returns one piece per argument of the signature in `text`, each starting with
// the argument's name and running to the ", " before the next one (the last to
// the final ") -> "). Empty when there is no "(" or no ") -> ".
//   split_arg_list("f(a: int, b: str = 'x') -> None") == {"a: int", "b: str = 'x'"}
std::vector<std::string> split_arg_list(const std::string& text);

// Parses "name: type" or "name: type = default" found anywhere in `piece`.
//   parse_arg_doc("b: str = 'x'") == {"b", "str", "'x'", "", ""}
//   parse_arg_doc("a:int") is all empty
ArgDoc parse_arg_doc(const std::string& piece);

// ---------------------------------------------------------------------------
// Signature parsing

// Parses a generated docstring: the name before the first "(", the arguments,
// the return type after the last " -> " and the text after it as description.
//   parse_function_doc("hello(name: str) -> str\n\nSays hello to name\n")
//     gives name "hello", one argument name: str, returns.type "str",
//     description "Says hello to name".
FunctionDoc parse_function_doc(const std::string& docstring);

// The three steps of parse_function_doc; each reads `raw` and sets one member.
void parse_description(FunctionDoc& doc);
void parse_args(FunctionDoc& doc);
void parse_return_type(FunctionDoc& doc);

// ---------------------------------------------------------------------------
// Rendering

// Renders the sectioned docstring: the signature line without types, the
// description, "Args:" (leaving out "self") and "Returns:". Every line ends in "\n".
//   hello(name)\n\nSays hello to name\n\nArgs:\n    name (str): ...\n\nReturns:\n    str\n
std::string render_docstring(const FunctionDoc& doc);

// The text signature that CPython reads from the start of a built-in's
// docstring (inspect.signature answers from it) and leaves out of its __doc__:
// "name(a, b)\n--\n\n", a first argument "self" written "$self". Empty when the
// name or an argument's name is not an identifier, or an argument has a default
// (its text need not be a Python literal): no signature rather than a wrong one.
//   text_signature of "hello(name: str) -> str" == "hello(name)\n--\n\n"
std::string text_signature(const FunctionDoc& doc);

}  // namespace tamrix::docstring
