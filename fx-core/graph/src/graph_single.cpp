#include "fx_core/graph/graph_single.hpp"

// The guard's AVX2 vectors pass through inline functions only, within
// its AVX2 form.
#pragma GCC diagnostic ignored "-Wpsabi"


#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#include "fx_core/numeric.hpp"
#include "numeric_core/audio_check.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fx_core/cpu_features.hpp"

namespace fx_core {

namespace {

GraphDescription single_effect_description(const NodeKind& kind) {
    GraphDescription d = GraphDescription::create();
    d.version = minimum_version(kind.tag);
    NodeDescription effect;
    effect.kind = kind;
    effect.identity = SINGLE_EFFECT_IDENTITY;
    d.nodes.push_back(std::move(effect).with_input(d.output, 1.0));
    d.output = SINGLE_EFFECT_IDENTITY;
    return d;
}

GraphRuntime compile_single_effect(const NodeKind& kind, float sample_rate) {
    const float rate = clamp_sample_rate(sample_rate);
    auto runtime = compile_runtime(single_effect_description(kind), rate);
    if (runtime) return std::move(*runtime);
    std::fprintf(stderr, "valid single-effect DSP graph: %s\n", debug_text(runtime.error()).c_str());
    // Checking builds stop here. Release builds keep their assertions, and an
    // abort would take a host down with the plug-in, so they carry on with a
    // bare input graph: a pass-through.
    BV_AUDIO_CHECK(false, "valid single-effect DSP graph");
    auto fallback = compile_runtime(GraphDescription::create(), rate);
    if (!fallback) std::abort();
    return std::move(*fallback);
}

template <StudioKind K>
const StudioStateOf<K>* effect_state(const GraphRuntime& runtime) noexcept {
    for (const RuntimeNode& node : runtime.nodes) {
        if (node.identity != SINGLE_EFFECT_IDENTITY) continue;
        if (node.kind != RuntimeNodeKind::Studio) return nullptr;
        const auto* studio = std::get_if<StudioNode>(&node.state);
        return studio != nullptr ? studio->get_if<K>() : nullptr;
    }
    return nullptr;
}

// The effect node of a graph of the shape the build gives (input → one
// studio node on a single uncompensated input), with that input's index and
// gain; a null node for any other graph, which takes the generic frame pass.
struct DirectEffect {
    RuntimeNode* node = nullptr;
    StudioNode* studio = nullptr;
    std::size_t input = 0;
    std::size_t index = 0;
    double gain = 1.0;
};

[[gnu::always_inline]] inline DirectEffect direct_effect(GraphRuntime& runtime) noexcept {
    const std::size_t count = runtime.nodes.size();
    if (runtime.order.size() != 2 || runtime.inputs.size() != count || runtime.frames.size() != count) return {};
    const std::uint64_t input = runtime.order[0];
    const std::uint64_t effect = runtime.order[1];
    if (input >= count || effect >= count || effect != runtime.output) return {};
    RuntimeNode& node = runtime.nodes[effect];
    if (runtime.nodes[input].kind != RuntimeNodeKind::Input || node.kind != RuntimeNodeKind::Studio) return {};
    const std::vector<ResolvedInput>& inputs = runtime.inputs[effect];
    if (inputs.size() != 1 || inputs[0].source != input || !node.compensation.empty()) return {};
    auto* studio = std::get_if<StudioNode>(&node.state);
    if (studio == nullptr) return {};
    return {&node, studio, static_cast<std::size_t>(input), static_cast<std::size_t>(effect), inputs[0].gain};
}

// What the frame pass hands the effect node for one input sample: the
// input node's guarded sample (its second guard changes nothing), summed
// from 0 at the input's gain and guarded again. Inline: the block loops
// call it per sample.
[[gnu::always_inline]] inline float effect_input(float x, double gain) noexcept {
    double sum = 0.0;
    sum += static_cast<double>(guard_graph_signal(static_cast<double>(x))) * gain;
    return guard_graph_signal(sum);
}

#if defined(__SSE2__)
// The lane operations of the guard, two lanes in SSE2 and four in AVX2.
struct Sse2Lanes {
    static constexpr std::size_t N = 2;
    using V = __m128d;
    static V load(const float* p) noexcept {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    static void store(float* p, V x) noexcept {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_cvtpd_ps(x)));
    }
    static V set(double x) noexcept { return _mm_set1_pd(x); }
    static V zero() noexcept { return _mm_setzero_pd(); }
    static V add(V a, V b) noexcept { return _mm_add_pd(a, b); }
    static V mul(V a, V b) noexcept { return _mm_mul_pd(a, b); }
    static V max(V a, V b) noexcept { return _mm_max_pd(a, b); }
    static V min(V a, V b) noexcept { return _mm_min_pd(a, b); }
    static V both(V a, V b) noexcept { return _mm_and_pd(a, b); }
    static V and_not(V a, V b) noexcept { return _mm_andnot_pd(a, b); }
    static V at_most(V a, V b) noexcept { return _mm_cmple_pd(a, b); }
};
#endif

#if defined(__x86_64__) || defined(__i386__)
struct Avx2Lanes {
    static constexpr std::size_t N = 4;
    using V = __m256d;
    [[gnu::target("avx2")]] static V load(const float* p) noexcept {
        return _mm256_cvtps_pd(_mm_loadu_ps(p));
    }
    [[gnu::target("avx2")]] static void store(float* p, V x) noexcept {
        _mm_storeu_ps(p, _mm256_cvtpd_ps(x));
    }
    [[gnu::target("avx2")]] static V set(double x) noexcept { return _mm256_set1_pd(x); }
    [[gnu::target("avx2")]] static V zero() noexcept { return _mm256_setzero_pd(); }
    [[gnu::target("avx2")]] static V add(V a, V b) noexcept { return _mm256_add_pd(a, b); }
    [[gnu::target("avx2")]] static V mul(V a, V b) noexcept { return _mm256_mul_pd(a, b); }
    [[gnu::target("avx2")]] static V max(V a, V b) noexcept { return _mm256_max_pd(a, b); }
    [[gnu::target("avx2")]] static V min(V a, V b) noexcept { return _mm256_min_pd(a, b); }
    [[gnu::target("avx2")]] static V both(V a, V b) noexcept { return _mm256_and_pd(a, b); }
    [[gnu::target("avx2")]] static V and_not(V a, V b) noexcept { return _mm256_andnot_pd(a, b); }
    [[gnu::target("avx2")]] static V at_most(V a, V b) noexcept {
        return _mm256_cmp_pd(a, b, _CMP_LE_OQ);
    }
};
#endif

// guard_graph_signal on a vector's lanes, kept in double: a non-finite lane
// is +0, the rest limited to ±1e6 (max then min give std::clamp's value for
// any number, -0 included).
template <class L>
[[gnu::always_inline]] inline typename L::V guard_lanes(typename L::V x) noexcept {
    const typename L::V magnitude = L::and_not(L::set(-0.0), x);
    const typename L::V finite = L::at_most(magnitude, L::set(std::numeric_limits<double>::max()));
    return L::both(finite, L::min(L::max(x, L::set(-1e6)), L::set(1e6)));
}

// effect_input (Input) or the output guard on the samples from `from` to n.
template <bool Input>
[[gnu::always_inline]] inline void guard_tail(float* x, std::size_t from, std::size_t n, double gain) noexcept {
    for (std::size_t i = from; i < n; ++i) {
        x[i] = Input ? effect_input(x[i], gain) : guard_graph_signal(static_cast<double>(x[i]));
    }
}

// guard_tail over n samples in place, whole vectors first: the guarded
// sample is a float in range, so its double is exact and the narrowing
// between the two guards changes nothing.
template <class L, bool Input>
[[gnu::always_inline]] inline void guard_samples(float* x, std::size_t n, double gain) noexcept {
    std::size_t i = 0;
    const typename L::V g = L::set(gain);
    for (; i + L::N <= n; i += L::N) {
        typename L::V v = guard_lanes<L>(L::load(x + i));
        if constexpr (Input) v = guard_lanes<L>(L::add(L::zero(), L::mul(v, g)));
        L::store(x + i, v);
    }
    guard_tail<Input>(x, i, n, gain);
}

// The output guard, and the input's at gain 1, in float lanes: ±1e6 and
// every finite float are exact in both widths, so the float compares give
// the double guard's values; the input's sum from 0 at gain 1 is the guarded
// sample plus 0, which only turns −0 into +0.
#if defined(__SSE2__)
struct Sse2FloatLanes {
    static constexpr std::size_t N = 4;
    using V = __m128;
    static V load(const float* p) noexcept { return _mm_loadu_ps(p); }
    static void store(float* p, V x) noexcept { _mm_storeu_ps(p, x); }
    static V set(float x) noexcept { return _mm_set1_ps(x); }
    static V add(V a, V b) noexcept { return _mm_add_ps(a, b); }
    static V max(V a, V b) noexcept { return _mm_max_ps(a, b); }
    static V min(V a, V b) noexcept { return _mm_min_ps(a, b); }
    static V both(V a, V b) noexcept { return _mm_and_ps(a, b); }
    static V and_not(V a, V b) noexcept { return _mm_andnot_ps(a, b); }
    static V at_most(V a, V b) noexcept { return _mm_cmple_ps(a, b); }
};
#endif

#if defined(__x86_64__) || defined(__i386__)
struct Avx2FloatLanes {
    static constexpr std::size_t N = 8;
    using V = __m256;
    [[gnu::target("avx2")]] static V load(const float* p) noexcept { return _mm256_loadu_ps(p); }
    [[gnu::target("avx2")]] static void store(float* p, V x) noexcept { _mm256_storeu_ps(p, x); }
    [[gnu::target("avx2")]] static V set(float x) noexcept { return _mm256_set1_ps(x); }
    [[gnu::target("avx2")]] static V add(V a, V b) noexcept { return _mm256_add_ps(a, b); }
    [[gnu::target("avx2")]] static V max(V a, V b) noexcept { return _mm256_max_ps(a, b); }
    [[gnu::target("avx2")]] static V min(V a, V b) noexcept { return _mm256_min_ps(a, b); }
    [[gnu::target("avx2")]] static V both(V a, V b) noexcept { return _mm256_and_ps(a, b); }
    [[gnu::target("avx2")]] static V and_not(V a, V b) noexcept { return _mm256_andnot_ps(a, b); }
    [[gnu::target("avx2")]] static V at_most(V a, V b) noexcept { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
};
#endif

template <class L, bool Input>
[[gnu::always_inline]] inline void guard_floats(float* x, std::size_t n) noexcept {
    std::size_t i = 0;
    for (; i + L::N <= n; i += L::N) {
        const typename L::V v = L::load(x + i);
        const typename L::V finite =
            L::at_most(L::and_not(L::set(-0.0f), v), L::set(std::numeric_limits<float>::max()));
        typename L::V y = L::both(finite, L::min(L::max(v, L::set(-1e6f)), L::set(1e6f)));
        if constexpr (Input) y = L::add(y, L::set(0.0f));
        L::store(x + i, y);
    }
    guard_tail<Input>(x, i, n, 1.0);
}

template <bool Input>
void guard_samples_narrow(float* x, std::size_t n, double gain) noexcept {
#if defined(__SSE2__)
    if (!Input || gain == 1.0) {
        guard_floats<Sse2FloatLanes, Input>(x, n);
    } else {
        guard_samples<Sse2Lanes, Input>(x, n, gain);
    }
#else
    guard_tail<Input>(x, 0, n, gain);
#endif
}

#if defined(__x86_64__) || defined(__i386__)
template <bool Input>
[[gnu::target("avx2"), gnu::flatten]] void guard_samples_avx2(float* x, std::size_t n, double gain) noexcept {
    if (!Input || gain == 1.0) {
        guard_floats<Avx2FloatLanes, Input>(x, n);
    } else {
        guard_samples<Avx2Lanes, Input>(x, n, gain);
    }
}
const bool GUARD_AVX2 = cpu_has_avx2();
#endif

template <bool Input>
void guard_samples_for(float* x, std::size_t n, double gain) noexcept {
#if defined(__x86_64__) || defined(__i386__)
    if (GUARD_AVX2) {
        guard_samples_avx2<Input>(x, n, gain);
        return;
    }
#endif
    guard_samples_narrow<Input>(x, n, gain);
}

void effect_inputs(float* x, std::size_t n, double gain) noexcept { guard_samples_for<true>(x, n, gain); }

// guard_graph_signal over n samples in place.
void guard_outputs(float* x, std::size_t n) noexcept { guard_samples_for<false>(x, n, 1.0); }

// Whether two runs of n samples hold the same bits, as memcmp finds it: in
// AVX2 one pass of vectors, without the library's call and its branches
// for a block's short runs.
bool same_samples_narrow(const float* a, const float* b, std::size_t n) noexcept {
    return std::memcmp(a, b, n * sizeof(float)) == 0;
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] bool same_samples_avx2(const float* a, const float* b, std::size_t n) noexcept {
    __m256i differ = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        differ = _mm256_or_si256(differ, _mm256_xor_si256(x, y));
    }
    std::uint32_t rest = 0;
    for (; i < n; ++i) rest |= std::bit_cast<std::uint32_t>(a[i]) ^ std::bit_cast<std::uint32_t>(b[i]);
    return _mm256_testz_si256(differ, differ) != 0 && rest == 0;
}
#endif

bool same_samples(const float* a, const float* b, std::size_t n) noexcept {
#if defined(__x86_64__) || defined(__i386__)
    if (GUARD_AVX2) return same_samples_avx2(a, b, n);
#endif
    return same_samples_narrow(a, b, n);
}

// The frames the pass leaves behind after its last frame.
void keep_frames(GraphRuntime& runtime, const DirectEffect& effect, RuntimeFrame in, RuntimeFrame out) noexcept {
    runtime.frames[effect.input] = in;
    runtime.frames[effect.index] = out;
}

// A mono run through a node's one-channel form, mirrored after the block,
// its outputs also written to `copy` unless it is null. Once the parameter
// pass finds the node at rest, no later frame of the block can move it, so
// the rest goes to the node's block form whole; at gain 1 to `held` where
// there is one, a block form that takes the guards and the copy into its
// own passes.
template <class Block, class Mirror, class Held = std::nullptr_t>
void run_mono(GraphRuntime& runtime, const DirectEffect& effect, std::span<float> samples, Block block, Mirror mirror,
              float* copy = nullptr, Held held = nullptr) noexcept {
    float in = 0.0f;
    for (std::size_t i = 0; i < samples.size();) {
        // A node at rest stays so: the call would return at once.
        if (!effect.node->parameters_at_rest) apply_node_parameters(*effect.node);
        if constexpr (!std::is_null_pointer_v<Held>) {
            if (effect.node->parameters_at_rest && effect.gain == 1.0) {
                const std::span<float> run = samples.subspan(i);
                in = effect_input(run.back(), 1.0);
                held(run, copy != nullptr ? copy + i : nullptr);
                break;
            }
        }
        const std::span<float> run = effect.node->parameters_at_rest ? samples.subspan(i) : samples.subspan(i, 1);
        effect_inputs(run.data(), run.size(), effect.gain);
        in = run.back();
        block(run);
        guard_outputs(run.data(), run.size());
        if (copy != nullptr) std::copy(run.begin(), run.end(), copy + i);
        i += run.size();
    }
    mirror();
    if (!samples.empty()) keep_frames(runtime, effect, {in, in}, {samples.back(), samples.back()});
}

// run_mono for the octave, whose held block form serves it at rest.
void run_octave_mono(GraphRuntime& runtime, const DirectEffect& effect, Octave& node, std::span<float> samples,
                     float* copy) noexcept {
    run_mono(
        runtime, effect, samples, [&node](std::span<float> run) { process_octave_mono_block(node, run); }, [] {}, copy,
        [&node](std::span<float> run, float* to) { process_octave_held_block(node, run, to); });
}

// Stereo frames, or a mono run on (x, x) when `right` is null.
template <class Process>
void run_stereo(GraphRuntime& runtime, const DirectEffect& effect, bool& mirrored, std::span<float> left,
                float* right, Process process) noexcept {
    RuntimeFrame in{};
    RuntimeFrame out{};
    bool equal = true;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const float l_in = effect_input(left[i], effect.gain);
        in = {l_in, right != nullptr ? effect_input(right[i], effect.gain) : l_in};
        equal = equal && bits_equal(in.left, in.right);
        apply_node_parameters(*effect.node);
        const auto [l, r] = process(in.left, in.right);
        out = {guard_graph_signal(static_cast<double>(l)), guard_graph_signal(static_cast<double>(r))};
        left[i] = out.left;
        if (right != nullptr) right[i] = out.right;
    }
    mirrored = mirrored && equal;
    if (!left.empty()) keep_frames(runtime, effect, in, out);
}

// Stereo frames through a node's block form, run as run_mono runs its
// mono blocks: from the frame where the node is found at rest, the rest of
// the block goes through whole.
template <class Block>
void run_stereo_blocks(GraphRuntime& runtime, const DirectEffect& effect, bool& mirrored, std::span<float> left,
                       std::span<float> right, Block block) noexcept {
    RuntimeFrame in{};
    bool equal = true;
    for (std::size_t i = 0; i < left.size();) {
        apply_node_parameters(*effect.node);
        const std::size_t n = effect.node->parameters_at_rest ? left.size() - i : 1;
        effect_inputs(left.data() + i, n, effect.gain);
        effect_inputs(right.data() + i, n, effect.gain);
        // Only a run of mirrored channels asks whether the inputs stayed equal.
        if (mirrored && equal) equal = same_samples(left.data() + i, right.data() + i, n);
        in = {left[i + n - 1], right[i + n - 1]};
        block(left.data() + i, right.data() + i, n);
        guard_outputs(left.data() + i, n);
        guard_outputs(right.data() + i, n);
        i += n;
    }
    mirrored = mirrored && equal;
    if (!left.empty()) keep_frames(runtime, effect, in, {left.back(), right.back()});
}

// Calls `run` with the node's stereo frame call, resolved once per block.
template <class Run>
void with_stereo_process(StudioNode& studio, double tempo, Run run) noexcept {
    if (Expander* node = studio.get_if<StudioKind::Expander>()) {
        run([node](float l, float r) { return process_expander(*node, l, r); });
    } else if (DynamicEq* node = studio.get_if<StudioKind::DynamicEq>()) {
        run([node](float l, float r) { return process_dynamic_eq(*node, l, r); });
    } else {
        run([&studio, tempo](float l, float r) { return process_studio_node(studio, l, r, tempo); });
    }
}

void single_effect_mono(GraphRuntime& runtime, const DirectEffect& effect, bool mirrored,
                        std::span<float> samples) noexcept {
    if (mirrored) {
        if (Expander* node = effect.studio->get_if<StudioKind::Expander>()) {
            const auto block = [node](std::span<float> run) {
                if (run.size() == 1) {
                    run[0] = process_expander_mono(*node, run[0]);
                } else {
                    process_expander_mono_block(*node, run);
                }
            };
            run_mono(runtime, effect, samples, block, [node] { mirror_expander_channels(*node); });
            return;
        }
        if (DynamicEq* node = effect.studio->get_if<StudioKind::DynamicEq>()) {
            const auto block = [node](std::span<float> run) {
                if (run.size() == 1) {
                    run[0] = process_dynamic_eq_mono(*node, run[0]);
                } else {
                    process_dynamic_eq_mono_block(*node, run);
                }
            };
            run_mono(runtime, effect, samples, block, [node] { mirror_dynamic_eq_channels(*node); });
            return;
        }
        // These block forms set the right channel's state themselves.
        if (EnvelopeFilter* node = effect.studio->get_if<StudioKind::EnvelopeFilter>()) {
            const auto block = [node](std::span<float> run) { process_envelope_filter_mono_block(*node, run); };
            run_mono(runtime, effect, samples, block, [] {});
            return;
        }
        if (Octave* node = effect.studio->get_if<StudioKind::Octave>()) {
            run_octave_mono(runtime, effect, *node, samples, nullptr);
            return;
        }
    }
    if (effect.studio->get_if<StudioKind::Expander>() != nullptr ||
        effect.studio->get_if<StudioKind::DynamicEq>() != nullptr ||
        effect.studio->get_if<StudioKind::EnvelopeFilter>() != nullptr) {
        // Unmirrored channels: the stereo block form on (x, x), a piece at a
        // time through a copy of the input as the right channel.
        constexpr std::size_t PIECE = 256;
        std::array<float, PIECE> right;
        for (std::size_t at = 0; at < samples.size(); at += PIECE) {
            const std::span<float> piece = samples.subspan(at, std::min(PIECE, samples.size() - at));
            std::copy(piece.begin(), piece.end(), right.begin());
            process_single_effect_stereo(runtime, mirrored, piece, std::span<float>(right.data(), piece.size()));
        }
        return;
    }
    with_stereo_process(*effect.studio, runtime.tempo_bpm, [&](auto process) {
        run_stereo(runtime, effect, mirrored, samples, nullptr, process);
    });
}

}  // namespace

void process_single_effect_mono(GraphRuntime& runtime, bool mirrored, std::span<float> samples) noexcept {
    const DirectEffect effect = direct_effect(runtime);
    if (effect.studio == nullptr) {
        for (float& x : samples) x = process_graph_block(runtime, x, x).first;
        return;
    }
    single_effect_mono(runtime, effect, mirrored, samples);
}

void process_single_effect_stereo(GraphRuntime& runtime, bool& mirrored, std::span<float> left,
                                  std::span<float> right) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    const DirectEffect effect = direct_effect(runtime);
    if (effect.studio == nullptr) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto [l, r] = process_graph_block(runtime, left[i], right[i]);
            left[i] = l;
            right[i] = r;
        }
        mirrored = false;
        return;
    }
    Expander* expander = effect.studio->get_if<StudioKind::Expander>();
    DynamicEq* dynamic_eq = expander == nullptr ? effect.studio->get_if<StudioKind::DynamicEq>() : nullptr;
    EnvelopeFilter* envelope = effect.studio->get_if<StudioKind::EnvelopeFilter>();
    Octave* octave = effect.studio->get_if<StudioKind::Octave>();
    // Equal channels into mirrored state give equal outputs, and the
    // channels stay mirrored: one channel is computed and copied.
    if ((expander != nullptr || dynamic_eq != nullptr || envelope != nullptr || octave != nullptr) && mirrored &&
        same_samples(left.data(), right.data(), n)) {
        if (octave != nullptr) {
            run_octave_mono(runtime, effect, *octave, left.first(n), right.data());
            return;
        }
        single_effect_mono(runtime, effect, true, left.first(n));
        std::copy_n(left.begin(), n, right.begin());
        return;
    }
    if (Expander* node = expander) {
        run_stereo_blocks(runtime, effect, mirrored, left.first(n), right.first(n),
                          [node](float* l, float* r, std::size_t frames) { process_expander_block(*node, l, r, frames); });
        return;
    }
    if (EnvelopeFilter* node = envelope) {
        run_stereo_blocks(runtime, effect, mirrored, left.first(n), right.first(n),
                          [node](float* l, float* r, std::size_t frames) {
                              process_envelope_filter_block(*node, l, r, frames);
                          });
        return;
    }
    if (DynamicEq* node = dynamic_eq) {
        run_stereo_blocks(runtime, effect, mirrored, left.first(n), right.first(n),
                          [node](float* l, float* r, std::size_t frames) { process_dynamic_eq_block(*node, l, r, frames); });
        return;
    }
    RoomState* room = effect.studio->get_if<StudioKind::AcousticRoom>();
    if (room == nullptr) room = effect.studio->get_if<StudioKind::Room>();
    if (room != nullptr) {
        run_stereo_blocks(runtime, effect, mirrored, left.first(n), right.first(n),
                          [room](float* l, float* r, std::size_t frames) { process_room_block(*room, l, r, frames); });
        return;
    }
    with_stereo_process(*effect.studio, runtime.tempo_bpm, [&](auto process) {
        run_stereo(runtime, effect, mirrored, left.first(n), right.data(), process);
    });
}

template <std::size_t N>
SingleEffectGraph<N> build_single_effect_graph(float sample_rate, const NodeKind& kind, DescriptorTable descriptors) {
    BV_SETUP_CHECK(descriptors.size() == N, "descriptor table of the node kind");
    return SingleEffectGraph<N>{compile_single_effect(kind, sample_rate), descriptors, default_controls<N>(descriptors)};
}

template SingleEffectGraph<8> build_single_effect_graph<8>(float, const NodeKind&, DescriptorTable);
template SingleEffectGraph<13> build_single_effect_graph<13>(float, const NodeKind&, DescriptorTable);
template SingleEffectGraph<15> build_single_effect_graph<15>(float, const NodeKind&, DescriptorTable);
template SingleEffectGraph<16> build_single_effect_graph<16>(float, const NodeKind&, DescriptorTable);
template SingleEffectGraph<18> build_single_effect_graph<18>(float, const NodeKind&, DescriptorTable);

SingleEffectGraph<16> build_expander_graph(float sample_rate, const NodeKind& kind, DescriptorTable descriptors) {
    return build_single_effect_graph<16>(sample_rate, kind, descriptors);
}
SingleEffectGraph<13> build_dynamic_eq_graph(float sample_rate, const NodeKind& kind, DescriptorTable descriptors) {
    return build_single_effect_graph<13>(sample_rate, kind, descriptors);
}
SingleEffectGraph<15> build_octave_graph(float sample_rate, const NodeKind& kind, DescriptorTable descriptors) {
    return build_single_effect_graph<15>(sample_rate, kind, descriptors);
}
SingleEffectGraph<18> build_envelope_graph(float sample_rate, const NodeKind& kind, DescriptorTable descriptors) {
    return build_single_effect_graph<18>(sample_rate, kind, descriptors);
}

StereoImageGraph build_stereo_image_graph(float sample_rate) {
    StereoImageGraph image{
        build_single_effect_graph<8>(sample_rate, NodeKind::of(NodeKindTag::StereoImage), STEREO_IMAGE_DESCRIPTORS)};
    GraphRuntime& runtime = image.graph.runtime;
    image.node_index = static_cast<std::size_t>(runtime.output);
    if (image.node_index < runtime.nodes.size()) {
        if (auto* state = std::get_if<std::unique_ptr<StereoImager>>(&runtime.nodes[image.node_index].state)) {
            image.imager = state->get();
        }
    }
    BV_SETUP_CHECK(image.imager != nullptr, "internal error: entered unreachable code: prepared stereo image output");
    if (image.imager != nullptr) image.imager->pass_through_permitted = true;
    return image;
}

void process_stereo_image(StereoImageGraph& graph, std::span<float> left, std::span<float> right) noexcept {
    // Without a node (a failed build) the block passes unchanged.
    if (graph.imager == nullptr) return;
    RuntimeNode& node = graph.graph.runtime.nodes[graph.node_index];
    const std::size_t n = std::min(left.size(), right.size());
    // A node whose parameters are at rest stays so while it processes: the
    // per-frame step would do nothing.
    if (node.parameters_at_rest) {
        graph.imager->process_block(left.data(), right.data(), n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        apply_node_parameters(node);
        const auto [l, r] = graph.imager->process(left[i], right[i]);
        left[i] = l;
        right[i] = r;
    }
}

std::pair<float, float> envelope_readout(const GraphRuntime& runtime) noexcept {
    const EnvelopeFilter* filter = effect_state<StudioKind::EnvelopeFilter>(runtime);
    if (filter == nullptr) return {0.0f, 0.0f};
    return {filter->live_cutoff_left, filter->live_cutoff_right};
}

std::pair<float, float> octave_readout(const GraphRuntime& runtime) noexcept {
    const Octave* octave = effect_state<StudioKind::Octave>(runtime);
    if (octave == nullptr) return {0.0f, 0.0f};
    return {octave->tracked_pitch, octave->tracked_clarity};
}

}  // namespace fx_core
