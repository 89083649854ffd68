// Argument parsing. The argument texts are located by small hand-written
// scanners that find exactly what these ECMAScript searches find:
//
//   split:   (, [A-Za-z_][A-Za-z\d_]*:)
//   default: ([A-Za-z_][A-Za-z\d_]*): ([A-Za-z_][A-Za-z\d_:\.\[\]\(\) ,]*) = (.*)
//   plain:   ([A-Za-z_][A-Za-z\d_]*): ([A-Za-z_][A-Za-z\d_:\.\[\]\(\) ,]*)
//
// A backtracking regex engine recurses per character and overflows the stack on
// long defaults; the scanners use constant stack and linear time.
#include "docstring.h"

namespace tamrix::docstring {
namespace {

constexpr const char* kWithDefaultValue = "(with default value)";

bool is_ident_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool is_ident(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_type_char(char c) {
    switch (c) {
        case ':': case '.': case '[': case ']': case '(': case ')': case ' ': case ',':
            return true;
        default:
            return is_ident(c);
    }
}

// Where a "name: type[ = default]" match lies in a text; offsets are bytes.
struct ArgMatch {
    bool found = false;
    bool has_default = false;
    std::size_t name_begin = 0, name_end = 0;
    std::size_t type_begin = 0, type_end = 0;
    std::size_t default_begin = 0, default_end = 0;
};

// The leftmost match of the plain pattern, or of the default pattern when
// `with_default` is set. A match is anchored by its colon: the name is the
// identifier run ending there (from its first non-digit), and the outcome
// depends on the colon alone, so trying colons left to right finds the leftmost
// match. The type run after a colon is greedy; with a default it must give back
// exactly one byte, the space of " = ".
ArgMatch find_arg(const std::string& s, bool with_default) {
    const std::size_t n = s.size();
    // The last type run measured; every byte in [run_from, run_end) is a type
    // character, so any start inside it ends at run_end.
    std::size_t run_from = 0, run_end = 0;
    for (std::size_t c = s.find(':'); c != std::string::npos; c = s.find(':', c + 1)) {
        if (c + 2 >= n || s[c + 1] != ' ' || !is_ident_start(s[c + 2])) continue;
        std::size_t begin = c;
        while (begin > 0 && is_ident(s[begin - 1])) --begin;
        while (begin < c && !is_ident_start(s[begin])) ++begin;
        if (begin == c) continue;

        const std::size_t t = c + 2;
        if (!(t >= run_from && t < run_end)) {
            run_from = t;
            run_end = t;
            while (run_end < n && is_type_char(s[run_end])) ++run_end;
        }
        ArgMatch m;
        m.name_begin = begin;
        m.name_end = c;
        m.type_begin = t;
        if (!with_default) {
            m.found = true;
            m.type_end = run_end;
            return m;
        }
        const std::size_t r = run_end;
        if (r - t >= 2 && s[r - 1] == ' ' && r + 1 < n && s[r] == '=' && s[r + 1] == ' ') {
            m.found = m.has_default = true;
            m.type_end = r - 1;
            m.default_begin = r + 2;
            m.default_end = s.find_first_of("\n\r", m.default_begin);
            if (m.default_end == std::string::npos) m.default_end = n;
            return m;
        }
    }
    return {};
}

// The first ", identifier:" at or after `from`; returns the index of its comma
// and sets `end` past its colon, or npos.
std::size_t find_split(const std::string& s, std::size_t from, std::size_t& end) {
    for (std::size_t k = s.find(", ", from); k != std::string::npos; k = s.find(", ", k + 1)) {
        std::size_t i = k + 2;
        if (i >= s.size() || !is_ident_start(s[i])) continue;
        while (i < s.size() && is_ident(s[i])) ++i;
        if (i < s.size() && s[i] == ':') {
            end = i + 1;
            return k;
        }
    }
    return std::string::npos;
}

std::string slice(const std::string& s, std::size_t begin, std::size_t end) {
    return s.substr(begin, end - begin);
}

}  // namespace

std::vector<std::string> split_arg_list(const std::string& text) {
    const std::size_t open = text.find('(');
    if (open == std::string::npos) return {};
    std::string s = text;
    s.insert(open + 1, ", ");

    std::vector<std::size_t> starts;
    std::size_t end = 0;
    for (std::size_t k = find_split(s, 0, end); k != std::string::npos;
         k = find_split(s, end, end)) {
        starts.push_back(k + 2);
    }
    const std::size_t close = s.rfind(") -> ");
    if (close == std::string::npos) return {};

    std::vector<std::string> pieces;
    pieces.reserve(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t stop = i + 1 < starts.size() ? starts[i + 1] - 2 : close;
        // Unsigned on purpose: a last start past `close` takes the rest of the text.
        pieces.push_back(s.substr(starts[i], stop - starts[i]));
    }
    return pieces;
}

ArgDoc parse_arg_doc(const std::string& piece) {
    ArgDoc arg;
    ArgMatch m = find_arg(piece, true);
    if (!m.found) m = find_arg(piece, false);
    if (!m.found) return arg;

    arg.name = slice(piece, m.name_begin, m.name_end);
    arg.type = normalize_type_name(slice(piece, m.type_begin, m.type_end));
    if (m.has_default) {
        if (m.default_end < piece.size()) {
            arg.default_block = piece.substr(m.default_begin);
            arg.default_value = kWithDefaultValue;
        } else {
            arg.default_value = slice(piece, m.default_begin, m.default_end);
        }
    }
    return arg;
}

}  // namespace tamrix::docstring
