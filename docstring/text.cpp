/*
 * Provides string helpers that keep no state and work byte by byte, whatever the locale.
 * token_length measures a run, trim edits its argument in place and returns it, and split and
 * normalize_type_name build new values. Sets and delimiters are plain strings in which each
 * character counts on its own.
 */
#include "docstring.h"

namespace tamrix::docstring {
namespace {

bool is_ascii_alnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool in_set(const std::string& set, char c) { return set.find(c) != std::string::npos; }

// Replaces every occurrence of `from` (searched left to right, resuming after
// each occurrence) by `to`.
std::string replace_all(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    // `from` must not be empty, or pos would never advance.
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos;
         pos = hit + from.size()) {
        out.append(text, pos, hit - pos).append(to);
    }
    out.append(text, pos, std::string::npos);
    return out;
}

}  // namespace

std::size_t token_length(const std::string& text, std::size_t start, const std::string& extra) {
    // A start at or past the end skips the loop and gives 0.
    std::size_t end = start;
    while (end < text.size() &&
           (is_ascii_alnum(static_cast<unsigned char>(text[end])) || in_set(extra, text[end]))) {
        ++end;
    }
    return end > start ? end - start : 0;
}

std::string& trim(std::string& text, const std::string& set) {
    const std::size_t last = text.find_last_not_of(set);
    if (last == std::string::npos) {
        text.clear();
        return text;
    }
    // The tail goes first, while last still indexes the unshifted text.
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(set));
    return text;
}

std::vector<std::string> split(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t stop = text.find_first_of(delimiters, pos);
        if (stop == std::string::npos) stop = text.size();
        // Adjacent delimiters give no empty piece: "a,,b" split at "," gives "a" and "b".
        if (stop > pos) pieces.emplace_back(text, pos, stop - pos);
        pos = stop + 1;
    }
    return pieces;
}

std::string normalize_type_name(const std::string& text) {
    // The separators change first: "tamrix::tamrix::Vec" becomes "tamrix.tamrix.Vec", which the
    // outer call can then shorten to "tamrix.Vec".
    return replace_all(replace_all(text, "::", "."), "tamrix.tamrix.", "tamrix.");
}

}  // namespace tamrix::docstring
