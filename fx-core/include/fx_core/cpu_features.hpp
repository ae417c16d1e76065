// What the processor runs, for the paths chosen at run time. Each path gives
// the baseline's bits; these only pick the fastest. The init call makes the
// answer right even from a static initialiser that runs before the runtime's.
#pragma once

namespace fx_core {

#if defined(__x86_64__) || defined(__i386__)
inline bool cpu_has_avx() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}
inline bool cpu_has_avx2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
inline bool cpu_has_avx512f() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}
#else
inline bool cpu_has_avx() noexcept { return false; }
inline bool cpu_has_avx2() noexcept { return false; }
inline bool cpu_has_avx512f() noexcept { return false; }
#endif

// Whether the processor runs a block path of this many float lanes: 4 (the
// baseline's SSE), 8 (AVX2) or 16 (AVX-512).
inline bool cpu_runs_float_lanes(unsigned lanes) noexcept {
    if (lanes == 16) return cpu_has_avx512f();
    if (lanes == 8) return cpu_has_avx2();
    return lanes == 4;
}

}  // namespace fx_core
