#pragma once
// Width-generic float lanes over GCC's vector extensions: the block forms
// write their lane code once over Lanes<W>, and each width's entry point
// (compiled for SSE, AVX2 or AVX-512 by its target attribute) inlines it.
// Every operation is the scalar code's, lane by lane, and selects are bit
// masks, so each width gives the scalar form's bits.
//
// A vector wider than 16 bytes returned by value from a function that is not
// compiled for its width changes the calling convention (GCC warns with
// -Wpsabi, even where the call is always inlined): the forms that return a
// vector serve four lanes; every width has a form that gives its result
// through a reference.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace numeric_core {

// One specialisation per width: GCC drops a vector_size that depends on a
// template argument.
template <std::size_t W>
struct Lanes;
template <>
struct Lanes<4> {
    using F = float __attribute__((vector_size(16)));
    using I = std::int32_t __attribute__((vector_size(16)));
    using U = std::uint32_t __attribute__((vector_size(16)));
    using Bytes = std::int8_t __attribute__((vector_size(4)));
};
template <>
struct Lanes<8> {
    using F = float __attribute__((vector_size(32)));
    using I = std::int32_t __attribute__((vector_size(32)));
    using U = std::uint32_t __attribute__((vector_size(32)));
    using Bytes = std::int8_t __attribute__((vector_size(8)));
};
template <>
struct Lanes<16> {
    using F = float __attribute__((vector_size(64)));
    using I = std::int32_t __attribute__((vector_size(64)));
    using U = std::uint32_t __attribute__((vector_size(64)));
    using Bytes = std::int8_t __attribute__((vector_size(16)));
};

// The lane count of a float or integer vector type.
template <class V>
inline constexpr std::size_t LANE_COUNT = sizeof(V) / sizeof(float);

// Unaligned loads and stores (memcpy: no alignment or aliasing assumption).
// The returning load serves four lanes.
template <class V>
[[gnu::always_inline]] inline V load_lanes(const float* p) noexcept {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// The load into an out parameter, for code that is not always inlined.
template <class V>
[[gnu::always_inline]] inline void load_lanes(const float* p, V& v) noexcept {
    std::memcpy(&v, p, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void store_lanes(float* p, const V& v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

// a where keep's lane is all ones, else b (four lanes; take_lanes at any width).
template <class V, class M>
[[gnu::always_inline]] inline V select_lanes(const M& keep, const V& a, const V& b) noexcept {
    using I = typename Lanes<LANE_COUNT<V>>::I;
    return (V)(((I)a & (I)keep) | ((I)b & ~(I)keep));
}

// into takes from's lanes where keep's lane is all ones, in place.
template <class V, class M>
[[gnu::always_inline]] inline void take_lanes(const M& keep, const V& from, V& into) noexcept {
    using I = typename Lanes<LANE_COUNT<V>>::I;
    into = (V)(((I)from & (I)keep) | ((I)into & ~(I)keep));
}

// |v| by clearing the sign bit: exact, and NaN stays NaN (four lanes).
template <class V>
[[gnu::always_inline]] inline V abs_lanes(const V& v) noexcept {
    using I = typename Lanes<LANE_COUNT<V>>::I;
    return (V)((I)v & 0x7fffffff);
}

// Whether any lane of a mask (each lane 0 or all ones) is set: the lanes
// narrowed to bytes and tested as one or two words, so that a stop check's
// branch waits on little.
template <class M>
[[gnu::always_inline]] inline bool any_lane(const M& v) noexcept {
    constexpr std::size_t COUNT = LANE_COUNT<M>;
    using Bytes = typename Lanes<COUNT>::Bytes;
    const Bytes narrow = __builtin_convertvector(v, Bytes);
    if constexpr (COUNT == 16) {
        std::uint64_t words[2];
        std::memcpy(words, &narrow, sizeof words);
        return (words[0] | words[1]) != 0;
    } else {
        using Word = std::conditional_t<COUNT == 8, std::uint64_t, std::uint32_t>;
        Word word;
        std::memcpy(&word, &narrow, sizeof word);
        return word != 0;
    }
}

// Lane i of `out` is lane (i + S) mod W of v, in a form both GCC and clang take.
template <std::size_t S, class V, std::size_t... K>
[[gnu::always_inline]] inline void rotate_lanes(const V& v, V& out, std::index_sequence<K...>) noexcept {
    out = __builtin_shufflevector(v, v, static_cast<int>((K + S) % sizeof...(K))...);
}

// The smallest lane of values that are never NaN: a halving tree, where a
// loop over the lanes would wait on each lane in turn.
template <class V, std::size_t S = LANE_COUNT<V> / 2>
[[gnu::always_inline]] inline float lanes_min(V v) noexcept {
    using I = typename Lanes<LANE_COUNT<V>>::I;
    V shifted;
    rotate_lanes<S>(v, shifted, std::make_index_sequence<LANE_COUNT<V>>{});
    const I smaller = shifted < v;
    take_lanes(smaller, shifted, v);
    if constexpr (S > 1) {
        return lanes_min<V, S / 2>(v);
    } else {
        return v[0];
    }
}

}  // namespace numeric_core
