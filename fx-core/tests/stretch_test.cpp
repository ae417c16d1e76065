/*
 * Checks a time-domain pitch shifter that writes its input into a ring buffer of four windows and
 * reads it back at another speed. The sample rate fixes the window, set_shift derives ratio and
 * increment from semitones, and process takes single samples or a block in place. Tests cover
 * those derived numbers, the frequency and delay of the output, and which state a shift change or
 * a reset keeps. Two more hold the output bits fixed, across call styles and across vector widths.
 * Helpers measure spectra and cut a signal into uneven blocks.
 */
#include "fx_core/stretch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

#include "test_support/alloc_counter.hpp"
#include "test_support/digest.hpp"
#include "test_support/signals.hpp"

namespace fx_core::stretch_test {
namespace {

using test_support::sine;

// |DFT| of the signal at one frequency (Hann-windowed so leakage from the
// crossfade modulation stays local).
double magnitude_at(const std::vector<float>& x, double hz, double rate) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double len = static_cast<double>(x.size());
    double re = 0.0, im = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        // The window falls to 0 at both ends, so a tone that does not fit a whole number of cycles
        // spreads little into distant frequencies.
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / len);
        re += window * x[n] * std::cos(w * static_cast<double>(n));
        im -= window * x[n] * std::sin(w * static_cast<double>(n));
    }
    // The sum is not normalised by length, so magnitudes compare only between signals of the same
    // length.
    return std::hypot(re, im);
}

double peak_frequency(const std::vector<float>& x, double rate, double lo, double hi, double step) {
    // Starting below any magnitude makes the first frequency win at once. Later ones must be
    // strictly larger, so a tie keeps the lower frequency, and the answer is no finer than step.
    double best_hz = lo, best = -1.0;
    for (double hz = lo; hz <= hi; hz += step) {
        const double m = magnitude_at(x, hz, rate);
        if (m > best) {
            best = m;
            best_hz = hz;
        }
    }
    return best_hz;
}

std::vector<float> run(PitchShifter& shifter, const std::vector<float>& in) {
    std::vector<float> out(in.size());
    // The shifter keeps its buffer and phase after the call, so a second run on it continues where
    // this one stopped unless it is reset.
    for (std::size_t n = 0; n < in.size(); ++n) out[n] = shifter.process(in[n]);
    return out;
}

// In place through the block call, in blocks of 1 + (k·step mod span) samples.
void process_in_uneven_blocks(PitchShifter& shifter, std::vector<float>& x, std::size_t step, std::size_t span) {
    std::size_t start = 0;
    for (std::size_t k = 0; start < x.size(); ++k) {
        // With step 97 and span 700 the sizes go 1, 98, 195 and so on to 680, then wrap to 77. The
        // last block is cut to what is left.
        const std::size_t n = std::min<std::size_t>(1 + (k * step) % span, x.size() - start);
        shifter.process(std::span(x).subspan(start, n));
        start += n;
    }
}

TEST(PitchShifter, WindowFollowsTheSampleRate) {
    struct Case {
        float rate;
        float used_rate;
        std::uint64_t window;
    };
    // The window is 60 ms, at most 4096 samples: 48000 gives 2880, while 68400 would give 4104 and
    // is capped. Finite rates are held within 8000 to 384000, and NaN or infinity falls back to
    // 48000.
    const Case cases[] = {
        {48000.0f, 48000.0f, 2880},
        {44100.0f, 44100.0f, 2646},
        {8000.0f, 8000.0f, 480},
        {1000.0f, 8000.0f, 480},
        {0.0f, 8000.0f, 480},
        {68000.0f, 68000.0f, 4080},
        {68400.0f, 68400.0f, 4096},
        {96000.0f, 96000.0f, 4096},
        {1e9f, 384000.0f, 4096},
        {std::numeric_limits<float>::quiet_NaN(), 48000.0f, 2880},
        {std::numeric_limits<float>::infinity(), 48000.0f, 2880},
    };
    for (const Case& c : cases) {
        const PitchShifter s(c.rate);
        EXPECT_EQ(s.sample_rate(), c.used_rate) << c.rate;
        EXPECT_EQ(s.window(), c.window) << c.rate;
        EXPECT_EQ(s.buffer_length(), 4 * c.window) << c.rate;
        EXPECT_EQ(s.increment(), 0.0f);
        EXPECT_EQ(s.ratio(), 1.0f);
    }
}

TEST(PitchShifter, SetShiftDerivesRatioAndIncrement) {
    struct Case {
        float semitones;
        float shift;
        float ratio;
        float increment;
    };
    // The ratio is 2^(semitones / 12) and the increment |1 − ratio| / window, so it is positive
    // for both directions: −24 gives 0.25 and 0.75 / 2880. Shifts beyond ±24 are clamped before
    // either is derived.
    const Case cases[] = {
        {-12.0f, -12.0f, 0.5f, 0.5f / 2880.0f},
        {12.0f, 12.0f, 2.0f, 1.0f / 2880.0f},
        {24.0f, 24.0f, 4.0f, 3.0f / 2880.0f},
        {40.0f, 24.0f, 4.0f, 3.0f / 2880.0f},
        {-30.0f, -24.0f, 0.25f, 0.75f / 2880.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        PitchShifter s(48000.0f);
        s.set_shift(7.0f);  // so that a NaN (read as 0) is a change
        s.set_shift(c.semitones);
        EXPECT_EQ(s.shift(), c.shift) << c.semitones;
        EXPECT_EQ(s.ratio(), c.ratio) << c.semitones;
        EXPECT_EQ(s.increment(), c.increment) << c.semitones;
    }
}

TEST(PitchShifter, ZeroShiftPassesClampedInputWithoutDelay) {
    PitchShifter s(48000.0f);
    const float in[] = {0.0f, 0.25f, -0.75f, 1.0f, 1.5f, -3.0f, 1e-30f, -0.0f, 0.999f};
    const float expected[] = {0.0f, 0.25f, -0.75f, 1.0f, 1.0f, -1.0f, 1e-30f, -0.0f, 0.999f};
    for (std::size_t i = 0; i < std::size(in); ++i) {
        const float y = s.process(in[i]);
        // Comparing bits rather than values keeps −0.0 distinct from 0.0, which == would treat as
        // equal.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(expected[i])) << i;
    }

    // Going back to 0 from a shift also returns to the undelayed path.
    s.set_shift(-12.0f);
    for (int i = 0; i < 1000; ++i) s.process(0.3f);
    s.set_shift(0.0f);
    EXPECT_EQ(s.phase(), 0.0f);
    // The buffer has just taken in 1000 samples of 0.3, yet none of them may reach this output.
    EXPECT_EQ(s.process(-0.125f), -0.125f);
}

TEST(PitchShifter, SineComesOutAtTheShiftedFrequency) {
    struct Case {
        float semitones;
        double in_hz;
        double out_hz;
    };
    // The inputs are chosen so that each result, from 50 to 400 Hz, falls inside the 20 to 600 Hz
    // search below.
    const Case cases[] = {
        {-12.0f, 100.0, 50.0},
        {12.0f, 100.0, 200.0},
        {24.0f, 100.0, 400.0},
        {-24.0f, 200.0, 50.0},
    };
    constexpr double rate = 48000.0;
    for (const Case& c : cases) {
        PitchShifter s(static_cast<float>(rate));
        s.set_shift(c.semitones);
        const std::vector<float> out = run(s, sine(c.in_hz, rate, 72000));
        // Skip the first quarter second: the buffer starts empty.
        const std::vector<float> tail(out.begin() + 12000, out.end());
        // The grid step is 0.5 Hz, so the 1 Hz tolerance allows two grid points either way.
        const double found = peak_frequency(tail, rate, 20.0, 600.0, 0.5);
        EXPECT_NEAR(found, c.out_hz, 1.0) << c.semitones;
        // The source tone is gone, not merely joined by the new one.
        EXPECT_LT(magnitude_at(tail, c.in_hz, rate), 0.1 * magnitude_at(tail, c.out_hz, rate)) << c.semitones;
    }
}

TEST(PitchShifter, DownShiftDelayStaysWithinOneWindow) {
    // A click shifted down reappears no later than one window after it went in.
    PitchShifter s(48000.0f);
    s.set_shift(-12.0f);
    for (int i = 0; i < 10000; ++i) s.process(0.0f);
    s.process(1.0f);
    std::size_t last_nonzero = 0;
    // Counting starts at 1 for the frame after the click, so last_nonzero is the delay in frames.
    // Four windows equal the whole buffer, long enough for a late copy to show up.
    for (std::size_t n = 1; n < 4 * s.window(); ++n) {
        if (s.process(0.0f) != 0.0f) last_nonzero = n;
    }
    // Guards against passing on an output that stays silent.
    EXPECT_GT(last_nonzero, 0u);
    EXPECT_LE(last_nonzero, s.window() + 2);
}

TEST(PitchShifter, RepeatedShiftKeepsStateAndNewShiftKeepsBuffer) {
    PitchShifter s(48000.0f);
    s.set_shift(-12.0f);
    for (int i = 0; i < 3000; ++i) s.process(0.5f);
    const float phase = s.phase();
    const float increment = s.increment();
    // A change of 0.0005 semitone counts as the same shift: nothing is recomputed and the stored
    // value stays −12.
    s.set_shift(-12.0005f);
    EXPECT_EQ(s.phase(), phase);
    EXPECT_EQ(s.increment(), increment);
    EXPECT_EQ(s.shift(), -12.0f);

    // A real change keeps the recorded signal: silence in still reads it out.
    s.set_shift(7.0f);
    EXPECT_NE(s.increment(), increment);
    // The phase carries over, so the read position does not start again when the shift changes in
    // the middle of a signal.
    EXPECT_EQ(s.phase(), phase);
    EXPECT_NE(s.process(0.0f), 0.0f);
}

TEST(PitchShifter, InputIsClippedBeforeItIsStored) {
    // A loud click must read back exactly as a full-scale one would.
    PitchShifter loud(48000.0f), unit(48000.0f);
    loud.set_shift(-12.0f);
    unit.set_shift(-12.0f);
    // 6000 samples leave room for both clicks to come out again, since a down shift delays them by
    // at most about one window of 2880.
    std::vector<float> a(6000, 0.0f), b(6000, 0.0f);
    a[100] = 100.0f;
    b[100] = 1.0f;
    a[200] = -7.0f;
    b[200] = -1.0f;
    const std::vector<float> ya = run(loud, a);
    const std::vector<float> yb = run(unit, b);
    for (std::size_t n = 0; n < ya.size(); ++n) ASSERT_EQ(ya[n], yb[n]) << n;
}

TEST(PitchShifter, ResetClearsSignalButKeepsShift) {
    const std::vector<float> signal = sine(100.0, 48000.0, 9000);
    PitchShifter used(48000.0f);
    used.set_shift(-12.0f);
    run(used, signal);
    used.reset();
    EXPECT_EQ(used.write_index(), 0u);
    EXPECT_EQ(used.phase(), 0.0f);
    EXPECT_EQ(used.shift(), -12.0f);
    EXPECT_EQ(used.ratio(), 0.5f);
    EXPECT_EQ(used.increment(), 0.5f / 2880.0f);

    PitchShifter fresh(48000.0f);
    fresh.set_shift(-12.0f);
    // The delayed taps read slots not yet rewritten in this run, so any sample left over from
    // before the reset would show up as a difference from the fresh shifter.
    const std::vector<float> a = run(used, signal);
    const std::vector<float> b = run(fresh, signal);
    for (std::size_t n = 0; n < a.size(); ++n) ASSERT_EQ(a[n], b[n]) << n;
}

// The block call writes a chunk before its taps read; it must give the bits
// of the sample-by-sample call, also where a tap sits on the slot being
// overwritten (silence, signed zeros, clipped peaks) and for every shift sign.
TEST(PitchShifter, BlockCallGivesTheBitsOfSampleCalls) {
    // 12000 samples exceed the buffer of 4 · 2646 = 10584 at this rate, so the write position also
    // wraps during the comparison.
    std::vector<float> signal = test_support::noise(12000, 3, 1.4f);
    for (std::size_t n = 2000; n < 5000; ++n) signal[n] = n % 2 == 0 ? 0.0f : -0.0f;
    // The list has both signs, the two limits, a shift close to zero, and zero itself with its
    // undelayed path.
    for (const float shift : {-24.0f, -12.0f, -0.4f, 0.0f, 7.0f, 24.0f}) {
        PitchShifter single(44100.0f), block(44100.0f);
        single.set_shift(shift);
        block.set_shift(shift);
        std::vector<float> out = signal;
        process_in_uneven_blocks(block, out, 97, 700);
        for (std::size_t n = 0; n < signal.size(); ++n) {
            // The block result was computed first, in place on a copy, so signal still holds the
            // untouched input for the single calls.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(single.process(signal[n])), std::bit_cast<std::uint32_t>(out[n]))
                << "shift " << shift << " sample " << n;
        }
        EXPECT_EQ(single.phase(), block.phase());
        EXPECT_EQ(single.write_index(), block.write_index());
    }
}

// Output bits for each shift sign and size, up shifts reading near the
// writer, down shifts far behind it; any restructuring for speed keeps them,
// and every vector width the machine has gives them.
TEST(PitchShifter, OutputBitsArePinned) {
    struct Case {
        float rate;
        float shift;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {48000.0f, -12.0f, 0x313ecaad9f20e8f5ull},
        {48000.0f, -24.0f, 0x349a5cf04c1701f3ull},
        {44100.0f, -0.4f, 0xfb47eec75692cebeull},
        {44100.0f, 7.0f, 0xfdc28814ac6de1d3ull},
        {48000.0f, 24.0f, 0xb47675e7296b5b2cull},
        {8000.0f, -12.0f, 0x09a127aee7a50684ull},
    };
    std::vector<float> signal = test_support::noise(20000, 5, 1.2f);
    // The silent stretch lets the digests also cover the buffer running empty and filling again.
    for (std::size_t n = 6000; n < 9000; ++n) signal[n] = 0.0f;
    using Width = PitchShifter::VectorWidth;
    // The digests do not depend on the width: each supported one has to reproduce the same table.
    // A deliberate change to the output therefore needs new digests for all cases.
    for (const Width width : {Width::Sse, Width::Avx2, Width::Avx512}) {
        for (const Case& tc : cases) {
            PitchShifter shifter(tc.rate);
            // use_vectors reports whether the width can be used. If not, the break skips the
            // remaining cases for that width only, and the outer loop goes on to the next.
            if (!shifter.use_vectors(width)) break;
            shifter.set_shift(tc.shift);
            std::vector<float> out = signal;
            process_in_uneven_blocks(shifter, out, 211, 600);
            EXPECT_EQ(test_support::bits_digest(out), tc.digest)
                << "rate " << tc.rate << " shift " << tc.shift << " width " << static_cast<int>(width);
        }
    }
}

TEST(PitchShifter, RealTimeCallsDoNotAllocate) {
    PitchShifter s(48000.0f);
    s.set_shift(-12.0f);
    // Allocated before counting starts. Its 1024 entries also limit the block sizes, because n
    // indexes it directly up to size.
    std::vector<float> block(1024);
    float phase_accum = 0.0f;
    const std::size_t allocations = test_support::allocations_in([&] {
        for (int round = 0; round < 4; ++round) {
            for (std::size_t size : test_support::kBlockSizes) {
                for (std::size_t n = 0; n < size; ++n) {
                    phase_accum += 0.013f;
                    block[n] = s.process(0.8f * std::sin(phase_accum));
                }
            }
            // Shift changes and one reset take place inside the counted region, since they are
            // expected to be usable on the audio thread too.
            s.set_shift(round % 2 == 0 ? 12.0f : -12.0f);
            if (round == 2) s.reset();
        }
    });
    EXPECT_EQ(allocations, 0u);
}

}  // namespace
}  // namespace fx_core::stretch_test
