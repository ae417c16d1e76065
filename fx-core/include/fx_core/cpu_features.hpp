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
// AVX-512's double-word and 128/256-bit forms (classification, narrow masked
// lanes), which every AVX-512 processor but the first Xeon Phis has.
inline bool cpu_has_avx512dq_vl() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
}
#else
inline bool cpu_has_avx() noexcept { return false; }
inline bool cpu_has_avx2() noexcept { return false; }
inline bool cpu_has_avx512f() noexcept { return false; }
inline bool cpu_has_avx512dq_vl() noexcept { return false; }
#endif

// Whether the processor runs a block path of this many float lanes: 4 (the
// baseline's SSE), 8 (AVX2) or 16 (AVX-512).
inline bool cpu_runs_float_lanes(unsigned lanes) noexcept {
    if (lanes == 16) return cpu_has_avx512f();
    if (lanes == 8) return cpu_has_avx2();
    return lanes == 4;
}

}  // namespace fx_core
