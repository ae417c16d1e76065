#pragma once
// A 64-bit FNV-1a digest of float bit patterns, so a test can pin thousands
// of output samples bit for bit (0.0 and −0.0 differ, every NaN payload
// counts) with one constant.
#include <bit>
#include <cstdint>
#include <span>

namespace test_support {

class BitsDigest {
public:
    void add(float x) noexcept {
        const auto bits = std::bit_cast<std::uint32_t>(x);
        for (int i = 0; i < 4; ++i) {
            state_ ^= (bits >> (8 * i)) & 0xffu;
            state_ *= 0x100000001b3ull;
        }
    }
    void add(std::span<const float> xs) noexcept {
        for (const float x : xs) add(x);
    }
    std::uint64_t value() const noexcept { return state_; }

private:
    std::uint64_t state_ = 0xcbf29ce484222325ull;
};

inline std::uint64_t bits_digest(std::span<const float> xs) noexcept {
    BitsDigest d;
    d.add(xs);
    return d.value();
}

}  // namespace test_support
