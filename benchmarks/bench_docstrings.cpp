// Time of the docstring pipeline that runs at import: parse_function_doc and
// render_docstring over the module's four generated docstrings.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "docstring/docstring.h"

using namespace tamrix::docstring;

// Builds the docstrings and the descriptions once, outside the timed regions, then runs one lambda
// over them that parses each text, fills in its argument descriptions and renders it. The first
// run is timed alone and the next 20000 are averaged, and both figures go into one printed line.
int main() {
    const std::vector<std::string> docstrings = {
        "hello(name: str) -> str\n\nSays hello to name\n",
        "multiply_by_scalar_double(vec: tamrix_pybind.VectorDouble, scalar: float) -> "
        "tamrix_pybind.VectorDouble\n\nMultiplies a double vector\n",
        "multiply_by_scalar_int(vec: tamrix_pybind.VectorInt, scalar: int) -> "
        "tamrix_pybind.VectorInt\n\nMultiplies an int vector\n",
        "multiply_by_scalar_size_t(vec: tamrix_pybind.VectorULongInt, scalar: int) -> "
        "tamrix_pybind.VectorULongInt\n\nMultiplies a size_t vector\n",
    };
    const ArgDocMap descriptions = {{"name", "The name to say hello with"},
                                    {"vec", "A list of numbers "},
                                    {"scalar", "A scalar number to multiply the list by."}};

    // The first pass is what an import pays: nothing is cached between calls.
    std::size_t sink = 0;
    auto pipeline = [&] {
        for (const std::string& text : docstrings) {
            FunctionDoc doc = parse_function_doc(text);
            // at() throws std::out_of_range for a name the map lacks, so a docstring added above
            // needs all its argument names in `descriptions`.
            for (ArgDoc& arg : doc.args) arg.description = descriptions.at(arg.name);
            // Summing the sizes gives the rendered text a use, so the optimiser has no unused
            // result to drop.
            sink += render_docstring(doc).size();
        }
    };
    using clock = std::chrono::steady_clock;
    const auto first_start = clock::now();
    pipeline();
    const std::chrono::duration<double, std::micro> first = clock::now() - first_start;

    constexpr int kRounds = 20000;
    const auto start = clock::now();
    for (int i = 0; i < kRounds; ++i) pipeline();
    // One round covers all four docstrings: a total of 100000 us would print as 5.00 us per run.
    const std::chrono::duration<double, std::micro> total = clock::now() - start;

    std::printf("parse + render of the 4 module docstrings: first run %.1f us, "
                "then %.2f us per run (%d runs)\n",
                first.count(), total.count() / kRounds, kRounds);
    // Exit status 0 when some text was rendered, 1 when the sum is zero.
    return sink == 0;
}
