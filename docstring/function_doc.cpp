/*
 * Splits a generated docstring around its last " -> ": the type characters after it give the
 * return type, and the rest becomes the description. parse_function_doc fills `raw` first, because
 * the three steps read only that; each sets a different member, so they may run in any order.
 */
#include "docstring.h"

#include <string_view>

namespace tamrix::docstring {
namespace {

constexpr std::string_view kReturnMarker = " -> ";

// Where the return type lies in `raw`: it starts right after the last " -> "
// and runs over type characters.
struct ReturnSpan {
    bool found = false;
    std::size_t begin = 0;
    std::size_t length = 0;
};

ReturnSpan locate_return_type(const std::string& raw) {
    const std::size_t marker = raw.rfind(kReturnMarker);
    if (marker == std::string::npos) return {};
    const std::size_t begin = marker + kReturnMarker.size();
    // For "f() -> str\n\nText" begin is 7 and the newline ends the run at length 3.
    return {true, begin, token_length(raw, begin, kTypeChars)};
}

}  // namespace

void parse_description(FunctionDoc& doc) {
    const ReturnSpan span = locate_return_type(doc.raw);
    const std::size_t end = span.begin + span.length;
    // Without a marker `end` is 0, and the whole docstring would become the description.
    if (!span.found || end == doc.raw.size()) return;
    std::string text = doc.raw.substr(end);
    doc.description = normalize_type_name(trim(text, kWhitespace));
}

void parse_args(FunctionDoc& doc) {
    std::vector<std::string> pieces = split_arg_list(doc.raw);
    // Clearing first makes a repeated call replace the arguments instead of appending to them.
    doc.args.clear();
    doc.args.reserve(pieces.size());
    for (const std::string& piece : pieces) {
        doc.args.push_back(parse_arg_doc(piece));
    }
}

void parse_return_type(FunctionDoc& doc) {
    const ReturnSpan span = locate_return_type(doc.raw);
    if (!span.found) return;
    std::string type = doc.raw.substr(span.begin, span.length);
    doc.returns.type = normalize_type_name(trim(type, kWhitespace));
}

FunctionDoc parse_function_doc(const std::string& docstring) {
    FunctionDoc doc;
    doc.raw = docstring;
    const std::size_t open = docstring.find('(');
    if (open != std::string::npos) doc.name = docstring.substr(0, open);
    parse_description(doc);
    parse_args(doc);
    parse_return_type(doc);
    return doc;
}

}  // namespace tamrix::docstring
