// Argument parsing accepts any text and finds what the ECMAScript searches find.
#include <cstdint>
#include <string>

#include "../cpp/regex_reference.h"
#include "fuzz_check.h"

using namespace tamrix::docstring;

namespace {

// Leaves out description, which check_arg_invariants already requires to be empty.
bool same_arg(const ArgDoc& a, const ArgDoc& b) {
    return a.name == b.name && a.type == b.type && a.default_value == b.default_value &&
           a.default_block == b.default_block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto pieces = split_arg_list(text);
    // Longer inputs still go through the parser and the invariant checks; only the comparison with
    // the reference is skipped.
    const bool compare = size <= kReferenceLimit;
    if (compare) FUZZ_CHECK(pieces == reference::split_arg_list(text));
    for (const std::string& piece : pieces) {
        const ArgDoc arg = parse_arg_doc(piece);
        check_arg_invariants(arg);
        if (compare) FUZZ_CHECK(same_arg(arg, reference::parse_arg_doc(piece)));
    }
    // The unsplit text is parsed as well, so the parser also meets input that split_arg_list would
    // have cut into several pieces.
    const ArgDoc whole = parse_arg_doc(text);
    check_arg_invariants(whole);
    if (compare) FUZZ_CHECK(same_arg(whole, reference::parse_arg_doc(text)));
    return 0;
}
