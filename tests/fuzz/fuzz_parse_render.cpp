// Any text parses into a well-formed record, and any record renders.
#include <cstdint>
#include <string>

#include "fuzz_check.h"

using namespace tamrix::docstring;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    FunctionDoc doc = parse_function_doc(text);
    FUZZ_CHECK(doc.raw == text);
    // The name must be an exact prefix of the text; an empty name passes.
    FUZZ_CHECK(text.compare(0, doc.name.size(), doc.name) == 0);
    for (ArgDoc& arg : doc.args) {
        check_arg_invariants(arg);
        // Parsing leaves descriptions empty, so they are filled in here, after the invariant check
        // that demands this, to have the renderer handle them too.
        arg.description = "described " + arg.name;
    }
    const std::string rendered = render_docstring(doc);
    FUZZ_CHECK(rendered.compare(0, doc.name.size() + 1, doc.name + "(") == 0);
    // The size test comes first because back() on an empty string is undefined.
    FUZZ_CHECK(rendered.size() >= 14 && rendered.back() == '\n');
    FUZZ_CHECK(rendered.find("\nReturns:\n    " + doc.returns.type + "\n") != std::string::npos);
    return 0;
}
