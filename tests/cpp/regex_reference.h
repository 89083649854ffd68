// The argument and normalization searches written with std::regex, as
// ECMAScript patterns: the reference that the toolkit's scanners are checked
// against. libstdc++'s matcher recurses once per character, so keep the texts
// given to it short (a few kilobytes at most).
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "docstring/docstring.h"

namespace tamrix::docstring::reference {

inline const std::regex& split_pattern() {
    static const std::regex re(R"((, [A-Za-z_][A-Za-z\d_]*:))");
    return re;
}
// The type's character class has no "=", so the first " = " after it ends the type: "x: int = a =
// b" gives "int" and "a = b".
inline const std::regex& default_pattern() {
    static const std::regex re(
        R"(([A-Za-z_][A-Za-z\d_]*): ([A-Za-z_][A-Za-z\d_:\.\[\]\(\) ,]*) = (.*))");
    return re;
}
inline const std::regex& plain_pattern() {
    static const std::regex re(R"(([A-Za-z_][A-Za-z\d_]*): ([A-Za-z_][A-Za-z\d_:\.\[\]\(\) ,]*))");
    return re;
}

// Scopes go first, so that "tamrix::tamrix::Thing" becomes "tamrix.tamrix.Thing" and then
// "tamrix.Thing". The second replacement is a single pass: a tripled prefix comes out doubled.
inline std::string normalize_type_name(const std::string& text) {
    static const std::regex scope("::");
    static const std::regex doubled(R"(tamrix\.tamrix\.)");
    return std::regex_replace(std::regex_replace(text, scope, "."), doubled, "tamrix.");
}

// The inserted ", " lets the first argument match like the others. "f(a: int, b: str) -> R"
// becomes "f(, a: int, b: str) -> R" with starts 4 and 12; the pieces end at 10, before the next
// comma, and at 18, the closing parenthesis.
inline std::vector<std::string> split_arg_list(const std::string& text) {
    const std::size_t open = text.find('(');
    if (open == std::string::npos) return {};
    std::string s = text;
    s.insert(open + 1, ", ");
    std::vector<std::size_t> starts;
    std::smatch m;
    for (auto it = s.cbegin(); std::regex_search(it, s.cend(), m, split_pattern());
         it = m[0].second) {
        // Measured from the start of s, since m.position() would count from the current `it`.
        starts.push_back(static_cast<std::size_t>(m[0].first - s.cbegin()) + 2);
    }
    const std::size_t close = s.rfind(") -> ");
    if (close == std::string::npos) return {};
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] - 2 : close;
        pieces.push_back(s.substr(starts[i], end - starts[i]));
    }
    return pieces;
}

inline ArgDoc parse_arg_doc(const std::string& piece) {
    ArgDoc arg;
    std::smatch m;
    // Tried first because the plain pattern also matches a piece that has a default.
    if (std::regex_search(piece, m, default_pattern())) {
        arg.name = m[1];
        arg.type = normalize_type_name(m[2]);
        arg.default_value = m[3];
        const std::size_t off = static_cast<std::size_t>(m.position(3));
        // The match ends at a line break, so text left over means a default of several lines. For
        // "x: Foo = Foo(\n  x=1\n)" the default starts at 9 and the match ends at 13 of 21
        // characters, so everything from 9 on becomes the block.
        if (off + m.length(3) < piece.size()) {
            arg.default_block = piece.substr(off);
            arg.default_value = "(with default value)";
        }
    } else if (std::regex_search(piece, m, plain_pattern())) {
        arg.name = m[1];
        arg.type = normalize_type_name(m[2]);
    }
    return arg;
}

}  // namespace tamrix::docstring::reference
