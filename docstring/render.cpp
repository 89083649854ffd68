/*
 * Turns a FunctionDoc into text in two independent forms. render_docstring writes the full
 * docstring in order: call line, description, arguments, return value, with render_arg handling
 * one argument and render_default_block its multi-line default. text_signature writes a bare
 * header, or an empty string when the arguments do not fit that form. Both only read the
 * FunctionDoc.
 */
#include "docstring.h"

namespace tamrix::docstring {
namespace {

constexpr const char* kIndent = "    ";
constexpr const char* kBlockIndent = "        ";

bool is_self_only(const std::vector<ArgDoc>& args) {
    return args.size() == 1 && args.front().name == "self";
}

// A multi-line default, one cleaned line per line, indented twice. A run of
// lines starting with "-" (a list) is set off from what precedes it by an empty
// line.
void render_default_block(std::string& out, const std::string& block) {
    bool previous_is_item = false;
    for (std::string line : split(block, "\n")) {
        line = normalize_type_name(trim(line, kWhitespace));
        const bool is_item = !line.empty() && line.front() == '-';
        if (is_item && !previous_is_item) out += '\n';
        out.append(kBlockIndent).append(line) += '\n';
        previous_is_item = is_item;
    }
}

// A default goes inline unless default_block holds text, which moves it below the entry: x of type
// int with default 3 gives "x (int, optional, default=3)".
void render_arg(std::string& out, const ArgDoc& arg) {
    out.append(kIndent).append(arg.name).append(" (").append(arg.type);
    if (!arg.default_value.empty()) {
        out += ", optional";
        if (arg.default_block.empty()) out.append(", default=").append(arg.default_value);
    }
    out += ')';
    if (!arg.description.empty()) out.append(": ").append(arg.description);
    if (arg.default_block.empty()) {
        out += '\n';
        return;
    }
    out += " Default value:\n\n";
    render_default_block(out, arg.default_block);
}

// token_length stops at the first character outside ASCII letters, digits and underscore, so only
// a full-length match passes; "*args" matches 0 of 5 characters and fails.
bool is_identifier(const std::string& name) {
    if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
    return token_length(name, 0, "_") == name.size();
}

}  // namespace

std::string text_signature(const FunctionDoc& doc) {
    if (!is_identifier(doc.name)) return {};
    std::string out = doc.name + '(';
    for (std::size_t i = 0; i < doc.args.size(); ++i) {
        const ArgDoc& arg = doc.args[i];
        // One default or unusual name gives up the whole signature, so a partial one is never
        // returned.
        if (!is_identifier(arg.name) || !arg.default_value.empty() || !arg.default_block.empty()) return {};
        if (i > 0) out += ", ";
        // CPython reads "$self" as the bound argument: f with self and x gives "f($self, x)", then
        // the "--" line that ends the signature.
        if (i == 0 && arg.name == "self") out += '$';
        out += arg.name;
    }
    return out + ")\n--\n\n";
}

std::string render_docstring(const FunctionDoc& doc) {
    std::string out = doc.name + '(';
    for (std::size_t i = 0; i < doc.args.size(); ++i) {
        const ArgDoc& arg = doc.args[i];
        if (i > 0) out += ", ";
        out += arg.name;
        if (!arg.default_value.empty()) out.append("=").append(arg.default_value);
    }
    out += ")\n";

    if (!doc.description.empty()) out.append("\n").append(doc.description) += '\n';

    // self stays in the call line but gets no entry here, so a method without other arguments has
    // no empty Args heading.
    if (!doc.args.empty() && !is_self_only(doc.args)) {
        out += "\nArgs:\n";
        for (const ArgDoc& arg : doc.args) {
            if (arg.name != "self") render_arg(out, arg);
        }
    }

    out.append("\nReturns:\n").append(kIndent).append(doc.returns.type);
    if (!doc.returns.description.empty()) out.append(": ").append(doc.returns.description);
    out += '\n';
    return out;
}

}  // namespace tamrix::docstring
