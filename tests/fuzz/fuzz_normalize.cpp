// Normalisation accepts any text and rewrites it as the regex replacements do.
#include <cstdint>
#include <string>

#include "../cpp/regex_reference.h"
#include "fuzz_check.h"

using namespace tamrix::docstring;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string normalized = normalize_type_name(text);
    FUZZ_CHECK(normalized.size() <= text.size());
    FUZZ_CHECK(normalized.find("::") == std::string::npos);
    if (size <= kReferenceLimit) FUZZ_CHECK(normalized == reference::normalize_type_name(text));
    return 0;
}
