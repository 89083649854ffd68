// Shared checks of the fuzz targets: a failed check aborts, which the fuzzer
// and the corpus replay both report.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "docstring/docstring.h"

#define FUZZ_CHECK(condition)                                                           \
    do {                                                                                \
        if (!(condition)) {                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,       \
                         #condition);                                                   \
            std::abort();                                                               \
        }                                                                               \
    } while (0)

// What every parsed argument satisfies, whatever the text.
inline void check_arg_invariants(const tamrix::docstring::ArgDoc& arg) {
    FUZZ_CHECK(arg.name.empty() == arg.type.empty());
    FUZZ_CHECK(arg.description.empty());
    FUZZ_CHECK(arg.default_block.empty() || arg.default_value == "(with default value)");
    FUZZ_CHECK(!arg.name.empty() || (arg.default_value.empty() && arg.default_block.empty()));
}

// Texts short enough for the std::regex reference to search safely.
constexpr std::size_t kReferenceLimit = 512;
