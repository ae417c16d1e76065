/*
 * Implements a stereo echo with gliding delay, filtered feedback, optional cross-feed and a wet
 * stage of cut filters and stereo width. A layout is planned first, the engine allocates its two
 * rings from it, and settings become targets that rendering approaches frame by frame. Rendering
 * works in place on chunks: it reads the rings, writes input plus feedback back, runs the wet
 * stage over the echoes and mixes them with the input. The started flags decide whether a new
 * setting jumps or glides, and a reset clears them.
 */
#include "fx_core/delay.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "fx_core/numeric.hpp"
#include "numeric_core/audio_check.hpp"

namespace fx_core {

namespace {

// The wet stage and the echo's offset glide run at no less than 8000 Hz.
double guarded_rate(double rate) {
    // Handled before the lower bound because positive infinity would pass through that bound.
    if (!std::isfinite(rate)) return 48000.0;
    return nan_max(rate, 8000.0);
}

// One-pole coefficient for T ms at rate r, with the product taken in the
// order max(r, 1) × T / 1000.
double smoothing_coefficient(double time_ms, double rate) {
    if (!std::isfinite(rate)) return 1.0;
    const double n = nan_max(rate, 1.0) * time_ms / 1000.0;
    // A time too short to smooth, or a product that is not finite, gives 1, which means jumping
    // straight to the target. For comparison, 15 ms at 48000 Hz gives n = 720 and a coefficient of
    // about 0.0014.
    if (!(n > EPSILON) || !std::isfinite(n)) return 1.0;
    return 1.0 - std::exp(-1.0 / n);
}

double smooth_step(double current, double target, double k) {
    // Returns the target itself, so no rounding error from the subtraction and addition remains.
    if (k == 1.0) return target;
    const double diff = target - current;
    if (std::isfinite(diff)) return current + k * diff;
    // Reached when the difference is not finite, for instance when two huge values of opposite
    // sign overflow it; weighting each value separately avoids that subtraction.
    return target * k + (1.0 - k) * current;
}

// Frames per ring of a capacity, before the 12-frame floor and guard frames.
constexpr std::uint64_t ECHO_FRAME_LIMIT = (std::uint64_t{1} << 61) - 4;

}  // namespace

// ---------------------------------------------------------------- WetStage

WetStage::WetStage(float sample_rate)
    : cuts(guarded_rate(sample_rate)), width(1.0, 12.0, guarded_rate(sample_rate)) {}

// Before the first processed frame the width jumps to its target; afterwards process() moves it
// there. A width that is not finite leaves the previous target in place.
void WetStage::set(double low_cut_hz, double high_cut_hz, double width_value) {
    cuts.set(low_cut_hz, high_cut_hz, started);
    if (std::isfinite(width_value)) {
        width.target = clamp_keeping_nan<double>(width_value, 0.0, 2.0);
        if (!started) width.current = width.target;
    }
}

// Lands the smoothed values on their targets and clears the filter memory. Clearing started makes
// the next set() take effect at once.
void WetStage::reset() {
    for (CutStage* stage : {&cuts.low_cut, &cuts.high_cut}) {
        stage->enable = stage->enable_target;
        if (std::isfinite(stage->coefficient_target)) stage->coefficient = stage->coefficient_target;
        stage->state_left = 0.0;
        stage->state_right = 0.0;
    }
    width.current = width.target;
    started = false;
}

std::pair<double, double> WetStage::process(double left, double right) noexcept {
    started = true;
    const StereoFrame f = cuts.process(StereoFrame{left, right});
    const double w = width.advance();
    if (w == 1.0) return {f.left, f.right};
    if (w == 0.0) {
        const double mid = (f.left + f.right) / 2.0;
        return {mid, mid};
    }
    // Scales the difference between the channels while keeping their sum: left 1, right 0 and
    // width 2 give d = 0.5, so the outputs are 1.5 and -0.5. The two branches above are the exact
    // cases for widths 1 and 0.
    const double d = (w - 1.0) * (f.left - f.right) / 2.0;
    return {f.left + d, f.right - d};
}

std::pair<float, float> WetStage::process_f32(float left, float right) noexcept {
    const auto [a, b] = process(static_cast<double>(left), static_cast<double>(right));
    return {static_cast<float>(a), static_cast<float>(b)};
}

// ---------------------------------------------------------------- layout

std::expected<EchoLayout, HistoryLayoutError> echo_layout(float capacity_ms, float sample_rate) {
    const float rate = nan_max(sample_rate, 1000.0f);
    // Rounds up so that the ring covers the full capacity: 500 ms at 48000 Hz is 24000 frames,
    // hence 24004 per line and 192032 bytes in total.
    const float frames_f = std::ceil(nan_max(capacity_ms, 1.0f) * rate / 1000.0f);
    const std::uint64_t frames = saturating_cast<std::uint64_t>(frames_f);
    // Keeps the byte counts within 64 bits: the largest accepted count, 2^61 - 5, gives a total of
    // 2^64 - 8.
    if (frames >= ECHO_FRAME_LIMIT) return std::unexpected(HistoryLayoutError::CapacityOverflow);
    const std::uint64_t n = std::max<std::uint64_t>(frames, 12);
    EchoLayout layout;
    layout.frames_per_line = n + 4;
    layout.bytes_per_line = 4 * n + 16;
    layout.total_bytes = 8 * n + 32;
    layout.allocations = 2;
    layout.sample_rate = rate;
    return layout;
}

// ---------------------------------------------------------------- EchoEngine

EchoEngine::EchoEngine(const EchoLayout& layout) : wet(layout.sample_rate) {
    // Planned layouts always hold at least 16 frames; a smaller one could not
    // be addressed by the read window (length − 2).
    BV_SETUP_CHECK(layout.frames_per_line >= 16, "echo histories must have an addressable storage layout");
    // Bounded again after the check, so that length - 2 cannot wrap below zero even if the check
    // lets execution continue.
    const std::size_t frames = static_cast<std::size_t>(std::max<std::uint64_t>(layout.frames_per_line, 16));
    sample_rate = static_cast<double>(layout.sample_rate);
    left_ring.assign(frames, 0.0f);
    right_ring.assign(frames, 0.0f);
    feedback_coefficient = smoothing_coefficient(15.0, sample_rate);
    mix_coefficient = smoothing_coefficient(15.0, sample_rate);
    samples_per_ms = guarded_rate(sample_rate) / 1000.0;
    // Depends on samples_per_ms, which must be assigned first. At 48000 Hz the 24 ms time constant
    // is 1152 frames.
    offset_coefficient = 1.0 - std::exp(-1.0 / (24.0 * samples_per_ms));
}

EchoEngine EchoEngine::create(float capacity_ms, float sample_rate) {
    // Clamped so that no caller can ask for an unaddressable layout (a plug-in
    // host must never be taken down by a bad rate).
    const float capacity = nan_min(nan_max(capacity_ms, 1.0f), 5000.0f);
    const float rate = nan_min(nan_max(sample_rate, 1000.0f), 384000.0f);
    auto layout = echo_layout(capacity, rate);
    BV_SETUP_CHECK(layout.has_value(), "echo histories must have an addressable storage layout");
    // Falls back to a small layout, 48 frames plus 4 guard frames, so that the dereference below
    // has a value.
    if (!layout) layout = echo_layout(1.0f, 48000.0f);
    return from_layout(*layout, EchoSettings{});
}

// Applies the settings and then lands feedback, mix and delay on their targets, so a new engine
// begins at its settings instead of gliding towards them.
EchoEngine EchoEngine::from_layout(const EchoLayout& layout, const EchoSettings& settings) {
    EchoEngine engine(layout);
    engine.apply(settings);
    if (std::isfinite(engine.feedback_target)) engine.feedback_current = engine.feedback_target;
    if (std::isfinite(engine.mix_target)) engine.mix_current = engine.mix_target;
    engine.current_delay = engine.target_delay;
    return engine;
}

void EchoEngine::apply(const EchoSettings& s) {
    const double r = sample_rate;
    const double max_delay = static_cast<double>(left_ring.size() - 2);

    double delay_ms = std::isfinite(s.delay_ms) ? s.delay_ms : 350.0;
    if (delay_ms < 0.0) delay_ms = 0.0;
    // At least one frame, because each frame is read before it is written: position 0 would hit
    // the slot about to be overwritten, which holds the oldest data. The upper bound leaves room
    // for the older neighbour used in interpolation.
    target_delay = nan_min(max_delay, nan_max(1.0, delay_ms * r / 1000.0));

    const double time =
        clamp_keeping_nan<double>(std::isfinite(s.time_constant_ms) ? s.time_constant_ms : 80.0, 0.0, 5000.0);
    // A coefficient of 1 makes the delay step in render() return the target directly, bypassing
    // its half-frame limit.
    glide_coefficient = time == 0.0 ? 1.0 : 1.0 - std::exp(-1.0 / (time / 1000.0 * r));

    double f = std::isfinite(s.feedback_lowpass_hz) ? s.feedback_lowpass_hz : 4500.0;
    f = nan_min(0.45 * r, nan_max(200.0, f));
    // One-pole low-pass coefficient: 4500 Hz at 48000 Hz gives about 0.445. The cutoff was held to
    // 0.45 of the rate just above.
    lowpass_coefficient = 1.0 - std::exp(-2.0 * std::numbers::pi * f / r);

    // The ceiling stays below 1 so that repeats lose level on each pass round the loop.
    feedback_target = clamp_keeping_nan<double>(std::isfinite(s.feedback) ? s.feedback : 0.35, 0.0, 0.98);
    mix_target = clamp_keeping_nan<double>(std::isfinite(s.mix) ? s.mix : 0.25, 0.0, 1.0);
    cross_feed = s.cross_feed;

    if (!started) current_delay = target_delay;
}

void EchoEngine::set(const EchoSettingsF32& s) {
    apply(EchoSettings{s.delay_ms, s.feedback, s.mix, s.feedback_lowpass_hz, s.time_constant_ms, s.cross_feed});
}

// Skips the glides of feedback, mix and delay even when rendering has begun. The channel offset
// and the wet stage are not touched.
void EchoEngine::set_immediate(const EchoSettingsF32& s) {
    set(s);
    if (std::isfinite(feedback_target)) feedback_current = feedback_target;
    if (std::isfinite(mix_target)) mix_current = mix_target;
    current_delay = target_delay;
}

// The sign selects the channel that is delayed further: positive moves the right echo later,
// negative the left. At 48000 Hz, 10 ms becomes 480 frames. A value that is not finite keeps the
// old target.
void EchoEngine::set_offset(double offset_ms) {
    if (!std::isfinite(offset_ms)) return;
    target_offset = clamp_keeping_nan<double>(offset_ms, -100.0, 100.0) * samples_per_ms;
    if (!offset_started) current_offset = target_offset;
}

// Returns to silence with the current settings: rings, low-pass memory and wet stage are cleared,
// and the glides land on their targets. With both flags cleared, the next delay or offset change
// jumps.
void EchoEngine::reset() {
    current_offset = target_offset;
    offset_started = false;
    wet.reset();
    std::fill(left_ring.begin(), left_ring.end(), 0.0f);
    std::fill(right_ring.begin(), right_ring.end(), 0.0f);
    write_index = 0;
    lowpass_left = 0.0;
    lowpass_right = 0.0;
    current_delay = target_delay;
    started = false;
    if (std::isfinite(feedback_target)) feedback_current = feedback_target;
    if (std::isfinite(mix_target)) mix_current = mix_target;
}

namespace {

// Linear read p frames before the write index of a ring of length L, with
// 0 ≤ p ≤ L − 2 already ensured.
[[gnu::always_inline]] inline double read_ring(const std::vector<float>& ring, std::uint64_t write_index, double p) {
    const std::uint64_t length = ring.size();
    const auto i = static_cast<std::uint64_t>(p);
    const double t = p - static_cast<double>(i);
    // Wraps by adding the length before subtracting, since the indices are unsigned. With length
    // 16, write index 2 and p = 5.25, i is 5, a is 13 and b is 12, and the result is 0.75 of slot
    // 13 plus 0.25 of slot 12.
    const std::uint64_t a = write_index >= i ? write_index - i : write_index + length - i;
    const std::uint64_t b = a == 0 ? length - 1 : a - 1;
    return (1.0 - t) * static_cast<double>(ring[a]) + t * static_cast<double>(ring[b]);
}

double read_position(double p, double max_position) {
    if (!(p < max_position)) return max_position;  // NaN too
    return p < 0.0 ? 0.0 : p;
}

}  // namespace

// The spans hold the input on entry and the mixed output on return. Only the shorter length is
// processed; extra frames in the longer span stay as they were.
void EchoEngine::render(std::span<float> left, std::span<float> right) {
    started = true;
    const std::size_t frames = std::min(left.size(), right.size());
    const std::uint64_t length = left_ring.size();
    const double max_position = static_cast<double>(length - 2);

    // The rings and their recurrences per chunk, then the wet stage (nothing
    // to do while it passes its input through), then the mix.
    constexpr std::size_t CHUNK = 64;
    for (std::size_t start = 0; start < frames; start += CHUNK) {
        const std::size_t count = std::min(CHUNK, frames - start);
        float* const out_left = left.data() + start;
        float* const out_right = right.data() + start;
        double wet_left[CHUNK], wet_right[CHUNK], mix[CHUNK];

        // Limits the glide to half a frame per frame, so the delay movement alone keeps the read
        // speed between 0.5 and 1.5 times normal. It only computes the step; the caller decides
        // whether to store it.
        const auto delay_step = [&] {
            if (glide_coefficient >= 1.0) return target_delay;
            return current_delay +
                   clamp_keeping_nan<double>(glide_coefficient * (target_delay - current_delay), -0.5, 0.5);
        };
        const auto offset_step = [&] {
            return current_offset +
                   clamp_keeping_nan<double>(offset_coefficient * (target_offset - current_offset), -0.25, 0.25);
        };
        // A glide whose step leaves its bits as they are stays put for the
        // whole chunk, so its step is skipped.
        const auto rests = [](double current, double target, double k) {
            return std::bit_cast<std::uint64_t>(smooth_step(current, target, k)) ==
                   std::bit_cast<std::uint64_t>(current);
        };
        const bool feedback_rests = rests(feedback_current, feedback_target, feedback_coefficient);
        const bool mix_rests = rests(mix_current, mix_target, mix_coefficient);
        // One frame's filtered feedback into the rings, after its reads.
        const auto feed = [&](std::size_t n) __attribute__((always_inline)) {
            // Still the dry input here, because the output buffers are not overwritten until the
            // mix pass at the end of the chunk.
            const double l = out_left[n];
            const double r = out_right[n];
            const double c = lowpass_coefficient;
            // Filters the raw echo before the wet stage runs, so the cuts and width shape what is
            // heard but do not build up in the feedback loop.
            lowpass_left = flush_below(lowpass_left + c * (wet_left[n] - lowpass_left), 1e-24);
            lowpass_right = flush_below(lowpass_right + c * (wet_right[n] - lowpass_right), 1e-24);

            if (!feedback_rests) feedback_current = smooth_step(feedback_current, feedback_target, feedback_coefficient);
            const double g = feedback_current;

            double into_left, into_right;
            if (!cross_feed) {
                into_left = l + g * lowpass_left;
                into_right = r + g * lowpass_right;
            } else {
                // Each ring takes the other side's feedback, so repeats alternate between
                // channels. With summed input the mono sum enters on the left only: l = 1 and r =
                // 0.5 put 0.75 into the left ring and no input into the right.
                into_left = g * lowpass_right + (summed_input ? (l + r) * 0.5 : l);
                into_right = g * lowpass_left + (summed_input ? 0.0 : r);
            }
            left_ring[write_index] = flush_subnormal(static_cast<float>(into_left));
            right_ring[write_index] = flush_subnormal(static_cast<float>(into_right));
            ++write_index;
            if (write_index == length) write_index = 0;

            if (!mix_rests) mix_current = smooth_step(mix_current, mix_target, mix_coefficient);
            // Kept per frame because the mix is applied only after the wet stage has processed the
            // whole chunk.
            mix[n] = mix_current;
        };

        // Delay and offset at rest (a step leaves their bits as they are) fix
        // both read positions for the chunk; when both lie at least a chunk
        // back, no read sees this chunk's writes, so the reads run first as
        // one pass, off the feedback recurrence.
        offset_started = true;
        const double d0 = delay_step();
        const double o0 = offset_step();
        const bool resting = std::bit_cast<std::uint64_t>(d0) == std::bit_cast<std::uint64_t>(current_delay) &&
                             std::bit_cast<std::uint64_t>(o0) == std::bit_cast<std::uint64_t>(current_offset);
        // Only one side gets the extra distance: d0 = 100 and o0 = -20 read 120 frames back on the
        // left and 100 on the right.
        const double p_left = read_position(d0 + nan_max(-o0, 0.0), max_position);
        const double p_right = read_position(d0 + nan_max(o0, 0.0), max_position);
        // A distance of count is enough: even the last read of the chunk then reaches no later
        // than the slot just before the first write.
        if (resting && p_left >= static_cast<double>(count) && p_right >= static_cast<double>(count)) {
            // A local copy, since feed() advances write_index itself in the second loop and must
            // start from the same frame.
            std::uint64_t w = write_index;
            for (std::size_t n = 0; n < count; ++n) {
                wet_left[n] = read_ring(left_ring, w, p_left);
                wet_right[n] = read_ring(right_ring, w, p_right);
                w = w + 1 == length ? 0 : w + 1;
            }
            for (std::size_t n = 0; n < count; ++n) feed(n);
        } else {
            // Reads and writes alternate frame by frame, because a short delay may read what this
            // same chunk has just written, and a moving glide needs a new position each time.
            for (std::size_t n = 0; n < count; ++n) {
                const double d = delay_step();
                current_delay = d;
                const double o = offset_step();
                current_offset = o;

                const double pl = read_position(d + nan_max(-o, 0.0), max_position);
                const double pr = read_position(d + nan_max(o, 0.0), max_position);
                wet_left[n] = read_ring(left_ring, write_index, pl);
                wet_right[n] = read_ring(right_ring, write_index, pr);
                feed(n);
            }
        }

        // Runs after the rings are fed and over frames in order, since its filters and width carry
        // state from one frame to the next.
        wet.process_block(wet_left, wet_right, count);

        for (std::size_t n = 0; n < count; ++n) {
            // Linear crossfade: mix 0.25 with wet 0.4 and dry 0.8 gives 0.1 + 0.6 = 0.7.
            const double m = mix[n];
            out_left[n] = static_cast<float>(wet_left[n] * m + static_cast<double>(out_left[n]) * (1.0 - m));
            out_right[n] = static_cast<float>(wet_right[n] * m + static_cast<double>(out_right[n]) * (1.0 - m));
        }
    }
}

}  // namespace fx_core
