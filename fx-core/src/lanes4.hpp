#pragma once
// Private helper of the block forms that take four frames side by side with
// the scalar code's operations lane by lane (selects as bit masks), so that
// either form gives the same bits.
#include <cstdint>
#include <cstring>

namespace fx_core::detail {

using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline F4 load4(const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void store4(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline F4 select4(I4 keep, F4 a, F4 b) { return (F4)(((I4)a & keep) | ((I4)b & ~keep)); }
[[gnu::always_inline]] inline F4 abs4(F4 v) { return (F4)((I4)v & 0x7fffffff); }

}  // namespace fx_core::detail
