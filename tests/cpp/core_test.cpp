/*
 * Checks the greeting, the version string and the scalar multiplications for double, int and
 * std::size_t, partly against values worked out by hand and partly against a plain loop. Typed
 * tests go through Multiply<T>, which picks the library function for the element type, so one test
 * body states the rules the three share; tables of cases then pin down wrapping and IEEE results.
 * The alignment sweep feeds generated inputs to the allocating and the writing kernels at a chosen
 * byte offset, and one helper judges the results of both. The last tests cover the arithmetic of
 * the unaligned head and the variants that fill a caller's vector.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "kernel.h"
#include "tamrix.h"

namespace {

using tamrix::hello;

TEST(Hello, PrefixesTheNameUnchanged) {
    EXPECT_EQ(hello("World"), "Hello World");
    EXPECT_EQ(hello(""), "Hello ");
    // The explicit length keeps the bytes after the embedded NUL; without it the string would end
    // after "a".
    const std::string bytes("a\0\xff\r\n", 5);
    EXPECT_EQ(hello(bytes), "Hello " + bytes);
}

TEST(Version, IsTheProductNameAndTheRelease) {
    EXPECT_EQ(tamrix::get_tamrix_version(), std::string("Tamrix ") + TAMRIX_VERSION);
}

// What every multiply shares: order, an untouched input, an exact allocation.
template <typename T>
struct Multiply;
// The primary template is only declared, so an element type without a specialization fails to
// compile instead of going untested.
template <>
struct Multiply<double> {
    static std::vector<double> call(const std::vector<double>& v, double s) {
        return tamrix::multiply_by_scalar_double(v, s);
    }
};
template <>
struct Multiply<int> {
    static std::vector<int> call(const std::vector<int>& v, int s) {
        return tamrix::multiply_by_scalar_int(v, s);
    }
};
template <>
struct Multiply<std::size_t> {
    static std::vector<std::size_t> call(const std::vector<std::size_t>& v, std::size_t s) {
        return tamrix::multiply_by_scalar_size_t(v, s);
    }
};

template <typename T>
class MultiplyContract : public ::testing::Test {};
using ElementTypes = ::testing::Types<double, int, std::size_t>;
// A type added to this list needs a Multiply specialization and its own branch in
// WritingIntoABufferGivesTheSameProducts, whose final else is for std::size_t.
TYPED_TEST_SUITE(MultiplyContract, ElementTypes);

TYPED_TEST(MultiplyContract, EmptyInputGivesEmptyResult) {
    const auto result = Multiply<TypeParam>::call({}, TypeParam(7));
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(result.capacity(), 0u);
}

TYPED_TEST(MultiplyContract, KeepsOrderLeavesInputAndAllocatesExactly) {
    for (std::size_t n : {1u, 3u, 17u, 1000u, 4099u}) {
        std::vector<TypeParam> input;
        // Values stay within 1 to 97, so the largest product is 291: exact as a double and far
        // from overflowing an int, which lets the check below multiply directly.
        for (std::size_t i = 0; i < n; ++i) input.push_back(TypeParam(i % 97 + 1));
        const std::vector<TypeParam> before = input;
        const auto result = Multiply<TypeParam>::call(input, TypeParam(3));
        EXPECT_EQ(input, before);
        ASSERT_EQ(result.size(), n);
        // Catches a result grown by push_back: with doubling, 17 elements would end up in a
        // capacity of 32.
        EXPECT_EQ(result.capacity(), n);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(result[i], TypeParam(3) * before[i]) << "at " << i;
        }
    }
}

struct IntCase {
    const char* what;
    std::vector<int> vec;
    int scalar;
    std::vector<int> expected;
};
class MultiplyInt : public ::testing::TestWithParam<IntCase> {};
// Expected values are written out because overflowing a signed int in the test would be undefined.
// With a 32-bit int, kMax * 2 is 2^32 - 2, which wraps to -2, and kMax squared is 2^62 - 2^32 + 1,
// which leaves 1.
TEST_P(MultiplyInt, WrapsLikeTwosComplement) {
    EXPECT_EQ(tamrix::multiply_by_scalar_int(GetParam().vec, GetParam().scalar),
              GetParam().expected);
}
constexpr int kMin = std::numeric_limits<int>::min();
constexpr int kMax = std::numeric_limits<int>::max();
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiplyInt,
    ::testing::Values(IntCase{"plain", {1, -2, 3}, 4, {4, -8, 12}},
                      IntCase{"max times two wraps", {kMax}, 2, {-2}},
                      IntCase{"min times minus one", {kMin}, -1, {kMin}},
                      IntCase{"two to the 32 is zero", {65536}, 65536, {0}},
                      IntCase{"max squared", {kMax}, kMax, {1}},
                      IntCase{"by zero", {kMin, kMax}, 0, {0, 0}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and wants them
        // unique, so "by zero" becomes "by_zero"; other punctuation in `what` would be rejected.
        std::string name = info.param.what;
        for (char& c : name) if (c == ' ') c = '_';
        return name;
    });

struct SizeCase {
    std::vector<std::size_t> vec;
    std::size_t scalar;
    std::vector<std::size_t> expected;
};
class MultiplySizeT : public ::testing::TestWithParam<SizeCase> {};
TEST_P(MultiplySizeT, WrapsModuloTwoToThe64) {
    EXPECT_EQ(tamrix::multiply_by_scalar_size_t(GetParam().vec, GetParam().scalar),
              GetParam().expected);
}
// The cases assume a 64-bit std::size_t: 2^63 * 2 leaves 0, and kTop acts as -1, so kTop * kTop
// leaves 1.
constexpr std::size_t kTop = std::numeric_limits<std::size_t>::max();
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiplySizeT,
    ::testing::Values(SizeCase{{9223372036854775808ull}, 2, {0}},
                      SizeCase{{kTop}, 2, {kTop - 1}},
                      SizeCase{{kTop}, kTop, {1}},
                      SizeCase{{0, 1, 2}, 5, {0, 5, 10}}));

TEST(MultiplyDouble, FollowsIeee) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto r = tamrix::multiply_by_scalar_double({-3.0, nan, inf, 1.5, -2.0, 1e308}, 0.0);
    EXPECT_EQ(r[0], 0.0);
    // Needed besides the equality above, since -0.0 == 0.0 holds and would hide a lost sign.
    EXPECT_TRUE(std::signbit(r[0]));  // -3.0 * 0.0 == -0.0
    EXPECT_TRUE(std::isnan(r[1]));
    EXPECT_TRUE(std::isnan(r[2]));  // inf * 0
    EXPECT_EQ(tamrix::multiply_by_scalar_double({1.5, -2.0}, 2.0),
              (std::vector<double>{3.0, -4.0}));
    EXPECT_EQ(tamrix::multiply_by_scalar_double({1e308}, 10.0)[0], inf);
    // Compared with the same double expression, not with 0.3, because 0.1 * 3.0 rounds to a
    // slightly larger double.
    EXPECT_EQ(tamrix::multiply_by_scalar_double({0.1}, 3.0)[0], 0.1 * 3.0);
}

// Every placement of the result relative to a 64-byte boundary (heads of 0 to
// 15 elements for int, 0 to 7 for the 8-byte types) and lengths around the
// vector width, against a plain loop.
template <typename T>
std::vector<T> inputs(std::size_t n) {
    std::vector<T> v;
    // Repeatable, scattered values from -7 to 999995, small enough that an int times -3 cannot
    // overflow. For std::size_t the subtraction wraps: element 0 is 2^64 - 7.
    for (std::size_t i = 0; i < n; ++i) v.push_back(static_cast<T>(i * 2654435761u % 1000003u) - T(7));
    return v;
}

template <typename T, typename Result, typename Scalar>
void expect_plain_loop(const Result& result, const std::vector<T>& input, Scalar scalar,
                       std::size_t offset) {
    // Guards the indexing below. A fatal failure leaves only this helper, so the calling test goes
    // on with its next check.
    ASSERT_EQ(result.size(), input.size());
    EXPECT_EQ(result.capacity(), input.size());
    // An empty vector's data() may be null or any other pointer, so its address says nothing about
    // placement.
    if (!input.empty()) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(result.data()) % 64, offset);
    }
    for (std::size_t i = 0; i < input.size(); ++i) {
        T expected;
        if constexpr (std::is_same_v<T, double>) {
            expected = scalar * input[i];
        } else {
            using U = std::make_unsigned_t<T>;
            // Multiplying as unsigned makes overflow wrap by definition, where the signed product
            // would be undefined.
            expected = static_cast<T>(static_cast<U>(scalar) * static_cast<U>(input[i]));
        }
        ASSERT_EQ(result[i], expected) << "element " << i << " of " << input.size();
    }
}

// The products written by a kernel to a block of the caller's that starts
// `offset` bytes past a boundary.
template <typename T>
std::vector<T, tamrix::detail::OffsetAllocator<T>> written_to(void (*kernel)(const T*, std::size_t, T, T*),
                                                              const std::vector<T>& input, T scalar,
                                                              std::size_t offset) {
    std::vector<T, tamrix::detail::OffsetAllocator<T>> out(input.size(), T(),
                                                           tamrix::detail::OffsetAllocator<T>(offset));
    // Also called for n = 0, when neither pointer may be dereferenced. The output is sized
    // beforehand, as a kernel receives a bare pointer and cannot grow it.
    kernel(input.data(), input.size(), scalar, out.data());
    return out;
}

class AlignedHead : public ::testing::TestWithParam<std::size_t> {};

TEST_P(AlignedHead, EveryHeadAndLengthMatchesAPlainLoop) {
    const std::size_t offset = GetParam();  // bytes past a 64-byte boundary
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 40; ++n) lengths.push_back(n);
    for (std::size_t n : {63u, 64u, 65u, 127u, 128u, 129u, 1000u, 4099u}) lengths.push_back(n);
    for (std::size_t n : lengths) {
        // Failures are reported at a line inside the helper; the trace tells which length and
        // offset led there.
        SCOPED_TRACE("n = " + std::to_string(n) + ", offset = " + std::to_string(offset));
        const auto ints = inputs<int>(n);
        expect_plain_loop(tamrix::detail::multiply_int_at(ints, -3, offset), ints, -3, offset);
        expect_plain_loop(written_to(tamrix::detail::multiply_int_to, ints, -3, offset), ints, -3, offset);
        // Offsets advance by 4 bytes, but the 8-byte types need addresses divisible by 8, so an
        // offset such as 4 or 12 tests int alone.
        if (offset % 8 != 0) continue;
        const auto doubles = inputs<double>(n);
        expect_plain_loop(tamrix::detail::multiply_double_at(doubles, 1.25, offset), doubles, 1.25,
                          offset);
        expect_plain_loop(written_to(tamrix::detail::multiply_double_to, doubles, 1.25, offset), doubles,
                          1.25, offset);
        const auto sizes = inputs<std::size_t>(n);
        // Above 2^63, so multiplying it by anything from 2 up overflows 64 bits and exercises the
        // wrapping.
        const std::size_t golden = 0x9E3779B97F4A7C15u;
        expect_plain_loop(tamrix::detail::multiply_size_t_at(sizes, golden, offset), sizes, golden, offset);
        expect_plain_loop(written_to(tamrix::detail::multiply_size_t_to, sizes, golden, offset), sizes, golden,
                          offset);
    }
}

INSTANTIATE_TEST_SUITE_P(Offsets, AlignedHead, ::testing::Range<std::size_t>(0, 64, 4));

TEST(HeadLength, ReachesTheNextBoundaryWithinTheLength) {
    alignas(64) static int block[64];
    EXPECT_EQ(tamrix::detail::head_length(block, 100), 0u);
    // One int past the boundary leaves 60 bytes to the next, hence 15 ints; with only 4 elements,
    // as below, the length caps the head at 4.
    EXPECT_EQ(tamrix::detail::head_length(block + 1, 100), 15u);
    EXPECT_EQ(tamrix::detail::head_length(block + 15, 100), 1u);
    EXPECT_EQ(tamrix::detail::head_length(block + 1, 4), 4u);
    // Three doubles are 24 bytes, leaving 40 bytes, or 5 doubles.
    EXPECT_EQ(tamrix::detail::head_length(reinterpret_cast<double*>(block) + 3, 100), 5u);
}

// A result shorter than four cache lines is written in one pass, wherever it lies.
TEST(HeadLength, AShortResultHasNoLead) {
    alignas(64) static int block[64];
    // Four lines are 256 bytes, that is 64 ints or 32 doubles: one element fewer gives no lead,
    // and exactly that many gives the full head.
    EXPECT_EQ(tamrix::detail::lead_length(block + 1, 63), 0u);
    EXPECT_EQ(tamrix::detail::lead_length(block + 1, 64), 15u);
    EXPECT_EQ(tamrix::detail::lead_length(reinterpret_cast<double*>(block) + 3, 31), 0u);
    EXPECT_EQ(tamrix::detail::lead_length(reinterpret_cast<double*>(block) + 3, 32), 5u);
}

TYPED_TEST(MultiplyContract, WritingIntoABufferGivesTheSameProducts) {
    const auto input = inputs<TypeParam>(1000);
    const auto fresh = Multiply<TypeParam>::call(input, TypeParam(3));
    // Sized before the call so that it already has one slot per product.
    std::vector<TypeParam> out(input.size());
    // The branches must be resolved at compile time, since each function takes vectors of its own
    // element type and the others would not compile.
    if constexpr (std::is_same_v<TypeParam, double>) {
        tamrix::detail::multiply_double_into(input, 3.0, out);
    } else if constexpr (std::is_same_v<TypeParam, int>) {
        tamrix::detail::multiply_int_into(input, 3, out);
    } else {
        tamrix::detail::multiply_size_t_into(input, 3, out);
    }
    EXPECT_EQ(out, fresh);
}

}  // namespace
