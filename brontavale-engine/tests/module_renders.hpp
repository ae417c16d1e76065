#pragma once
// Module renders that the error test runs twice: once from the shipping build
// and once from the build whose fast approximations are the library calls
// (namespace bv_engine_exact). Only standard types cross, so the two builds
// share no type.
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace bv_engine::error_cases {

// How far the shipping build's output may stray from the library-call build's:
// the largest sample difference and the least signal-to-error ratio. A
// largest of 0 asks for the same bits.
struct Bound {
    double largest;
    double snr_db;
};

std::size_t case_count() noexcept;
std::string_view case_name(std::size_t index) noexcept;
// The approximations the case's path runs, as named in fast_math.hpp.
std::string_view case_approximations(std::size_t index) noexcept;
Bound case_bound(std::size_t index) noexcept;
// The module's output for input on both channels at rate: the left channel,
// then the right.
std::vector<float> render_case(std::size_t index, std::span<const float> input, float rate);

}  // namespace bv_engine::error_cases
