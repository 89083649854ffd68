// The multiply kernel in C++, without Python: nanoseconds per element for a fresh
// result (the public function: allocation, page faults and the products) and for
// the same products written over an existing, already faulted-in buffer (the
// memory-bandwidth floor), for each size given on the command line (the sizes
// of benchmarks/bench_multiply.py, which runs it). Prints JSON:
//   {"double": {"10": [fresh, floor], ...}, "int": {...}, "size_t": {...}}
// Usage: bench_kernel N [N ...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kernel.h"
#include "tamrix.h"

namespace {

// Median seconds of one call of `run` over enough calls to fill about 0.2 s.
template <typename Run>
double median_seconds(Run run, std::size_t n) {
    using clock = std::chrono::steady_clock;
    const std::size_t calls = std::max<std::size_t>(5, std::min<std::size_t>(20000, 20000000 / (n + 100)));
    std::vector<double> times;
    run();  // warm up
    for (std::size_t i = 0; i < calls; ++i) {
        const auto start = clock::now();
        run();
        times.push_back(std::chrono::duration<double>(clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

template <typename T, typename Fresh, typename Into>
void measure(const char* label, Fresh fresh, Into into, const std::vector<std::size_t>& sizes,
             bool last) {
    std::printf("  \"%s\": {", label);
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const std::size_t n = sizes[k];
        std::vector<T> input(n);
        for (std::size_t i = 0; i < n; ++i) input[i] = static_cast<T>(i % 1000);
        std::vector<T> out(n);
        volatile T sink = 0;
        const double fresh_s = median_seconds([&] { sink = fresh(input, T(3)).back(); }, n);
        const double floor_s = median_seconds([&] { into(input, T(3), out); sink = out.back(); }, n);
        std::printf("\"%zu\": [%.4g, %.4g]%s", n, fresh_s * 1e9 / n, floor_s * 1e9 / n,
                    k + 1 < sizes.size() ? ", " : "");
    }
    std::printf("}%s\n", last ? "" : ",");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    if (sizes.empty() || std::find(sizes.begin(), sizes.end(), 0) != sizes.end()) {
        std::fprintf(stderr, "usage: bench_kernel N [N ...] (sizes above 0)\n");
        return 2;
    }
    std::printf("{\n");
    measure<double>("double", tamrix::multiply_by_scalar_double,
                    tamrix::detail::multiply_double_into, sizes, false);
    measure<int>("int", tamrix::multiply_by_scalar_int, tamrix::detail::multiply_int_into, sizes,
                 false);
    measure<std::size_t>("size_t", tamrix::multiply_by_scalar_size_t,
                         tamrix::detail::multiply_size_t_into, sizes, true);
    std::printf("}\n");
}
