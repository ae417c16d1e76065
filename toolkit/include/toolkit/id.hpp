#pragma once
// 64-bit widget ids: hashed from text, or derived from a parent plus a salt or index.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

namespace toolkit {

namespace detail {
constexpr std::uint64_t fnv1a(std::string_view text, std::uint64_t h = 0xcbf29ce484222325ull) {
    for (char c : text) {
        h ^= std::uint8_t(c);
        h *= 0x100000001b3ull;
    }
    return h;
}
// For caches' keys, which need no stable value, only speed: eight bytes a
// step (FNV's one a step made hashing a frame's texts cost more than
// finding them).
inline std::uint64_t fast_text_hash(std::string_view text, std::uint64_t h) {
    constexpr std::uint64_t K = 0x9e3779b97f4a7c15ull;
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * K;
        h ^= h >> 29;
    }
    std::uint64_t w = 0;
    if (n > 0) std::memcpy(&w, p, n);
    h = (h ^ w ^ (std::uint64_t(text.size()) << 56)) * K;
    return h ^ (h >> 32);
}
// splitmix64 finaliser: spreads FNV's weak low bits across the whole word.
constexpr std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
}  // namespace detail

struct Id {
    std::uint64_t value = 0;

    static constexpr Id null() { return Id{0}; }
    static constexpr Id from_text(std::string_view text) { return Id{non_null(detail::mix(detail::fnv1a(text)))}; }
    static constexpr Id from_u64(std::uint64_t v) { return Id{v}; }

    // Child of this id: the salt is hashed together with the parent's value.
    constexpr Id with(std::string_view salt) const {
        return Id{non_null(detail::mix(detail::fnv1a(salt, value ^ 0x9e3779b97f4a7c15ull)))};
    }
    constexpr Id with_index(std::uint64_t index) const {
        return Id{non_null(detail::mix(value ^ detail::mix(index + 0x632be59bd9b4e019ull)))};
    }
    // Child keyed by a salt text and an index, e.g. ("seg", 3).
    constexpr Id with(std::string_view salt, std::uint64_t index) const { return with(salt).with_index(index); }

    constexpr bool is_null() const { return value == 0; }
    friend constexpr bool operator==(Id, Id) = default;
    friend constexpr auto operator<=>(Id, Id) = default;

private:
    // 0 is reserved for "no id".
    static constexpr std::uint64_t non_null(std::uint64_t v) { return v == 0 ? 1 : v; }
};

}  // namespace toolkit

template <>
struct std::hash<toolkit::Id> {
    std::size_t operator()(toolkit::Id id) const noexcept { return std::size_t(id.value); }
};
