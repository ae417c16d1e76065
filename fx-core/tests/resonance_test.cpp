/*
 * Tests a resonance suppressor at three levels: the analysis plan and its storage, the peak finder
 * on hand-made spectra, and the complete node fed frame by frame. In the node tests a sine stands
 * for the resonance, and band_at() looks up the notch band that took it, so both the band's state
 * and the output level can be checked. A node carries its analysis and bands from call to call,
 * which is why tests that continue a signal keep counting frames. Tones are mostly placed on exact
 * FFT bins so that expected frequencies and depths are known.
 */
#include "fx_core/resonance.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <vector>

#include "test_support/alloc_counter.hpp"

namespace fx_core::resonance_test {
namespace {

using namespace resonance_param;
using Values = std::array<double, RESONANCE_VALUE_COUNT>;

constexpr float kFs = 48000.0f;
constexpr double kTwoPi = 6.283185307179586;
// Spacing of the bins for a 2048-point analysis at 48 kHz; bin 128 is exactly 3000 Hz.
constexpr double kBin = 48000.0 / 2048.0;  // 23.4375 Hz

Values defaults() {
    Values v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = RESONANCE_DESCRIPTORS[i].default_value;
    return v;
}

// Share of the amplitude a notch removes for a cut in dB, the unit of the bands' depth fields: 0
// dB gives 0 and 10 dB gives 1 − 0.316 = 0.684.
double cut_fraction(double db) { return 1.0 - std::pow(10.0, -db / 20.0); }

// A sine centred on FFT bin `bin` of a 2048-point analysis at 48 kHz, exactly
// periodic so its spectrum has no leakage past the neighbouring bins.
float bin_sine(int bin, double amplitude, std::size_t n) {
    // A whole number of periods fits in 2048 samples, so wrapping n leaves the phase intact and
    // keeps the argument of sin small on long runs.
    return static_cast<float>(amplitude * std::sin(kTwoPi * bin * static_cast<double>(n % 2048) / 2048.0));
}

TEST(Resonance, DescriptorTable) {
    ASSERT_EQ(RESONANCE_VALUE_COUNT, 11u);
    EXPECT_EQ(RESONANCE_DESCRIPTORS[DETECTION_LOW].name, "Detection low");
    EXPECT_EQ(RESONANCE_DESCRIPTORS[DIFFERENCE_LISTEN].name, "Difference listen");
    EXPECT_TRUE(RESONANCE_DESCRIPTORS[DIFFERENCE_LISTEN].discrete);
    EXPECT_EQ(RESONANCE_DESCRIPTORS[PARALLEL_MIX].id, 7);
    // Duplicate ids collapse in the set and make it smaller than the value count.
    std::set<int> ids;
    for (const ParameterDescriptor& d : RESONANCE_DESCRIPTORS) {
        EXPECT_LE(d.min, d.default_value) << d.name;
        EXPECT_LE(d.default_value, d.max) << d.name;
        ids.insert(d.id);
    }
    EXPECT_EQ(ids.size(), RESONANCE_VALUE_COUNT);
}

TEST(Resonance, AnalysisPlanPerSampleRate) {
    struct Case {
        float fs;
        std::uint64_t decimation;
        double analysis_rate;
        std::uint64_t n;
    };
    // The analysis rate is the sample rate divided by the decimation, for example 192000 / 5 =
    // 38400. Together with the FFT size this keeps the bin spacing between about 21.5 Hz (44.1
    // kHz) and 37.5 Hz (192 and 384 kHz) in these cases.
    const Case cases[] = {
        {8000.0f, 1, 8000.0, 256},    {44100.0f, 1, 44100.0, 2048},  {48000.0f, 1, 48000.0, 2048},
        {96000.0f, 2, 48000.0, 2048}, {192000.0f, 5, 38400.0, 1024}, {384000.0f, 10, 38400.0, 1024},
    };
    for (const Case& c : cases) {
        const ResonanceAnalysisPlan plan = resonance_analysis_plan(c.fs);
        EXPECT_EQ(plan.decimation, c.decimation) << c.fs;
        EXPECT_EQ(plan.analysis_rate, c.analysis_rate) << c.fs;
        EXPECT_EQ(plan.fft_size, c.n) << c.fs;
        EXPECT_EQ(plan.sample_rate, c.fs) << c.fs;
    }
}

TEST(Resonance, StorageCountsWhatPrepareAllocates) {
    const ResonanceAnalysisPlan plan = resonance_analysis_plan(kFs);
    const std::uint64_t n = 2048;
    const auto size = resonance_storage(plan);
    ASSERT_TRUE(size.has_value());
    // Reversing the 11 bits of an index below 2048 leaves 64 indices in place, so the other 1984
    // form (2048 − 64) / 2 = 992 swap pairs of 8 bytes each.
    const std::uint64_t tables = 4 * (n - 1) * 2 + 8 * ((n - 64) / 2);
    EXPECT_EQ(size->bytes, sizeof(ResonanceSuppressor) + 16 * n + 12 * n + 8 * (n / 2 + 1) + 8 * (n / 2 + 2) + tables);
    EXPECT_EQ(size->allocations, 10u);
    // The record itself is the caller's block; prepare makes the other nine.
    const Values v = defaults();
    // Compares the plan with the allocations prepare really makes, so a buffer added to one but
    // not to the other fails here.
    EXPECT_EQ(test_support::allocations_in([&] { (void)prepare_resonance(plan, v); }), size->allocations - 1);

    ResonanceAnalysisPlan tiny = plan;
    tiny.fft_size = 2;  // no swap pairs, so no swap list
    EXPECT_EQ(resonance_storage(tiny)->allocations, 9u);

    struct Bad {
        std::uint64_t n;
        HistoryLayoutError error;
    };
    // 2^40 and 2^63 are powers of two but too large, while 3 and 0 are no powers of two and have
    // the wrong shape. The byte count for 2^40 would still fit in 64 bits, so the size limit is
    // lower than integer wrap-around.
    for (const Bad& b : {Bad{std::uint64_t{1} << 40, HistoryLayoutError::CapacityOverflow},
                         Bad{std::uint64_t{1} << 63, HistoryLayoutError::CapacityOverflow},
                         Bad{3, HistoryLayoutError::InvalidShape}, Bad{0, HistoryLayoutError::InvalidShape}}) {
        ResonanceAnalysisPlan p = plan;
        p.fft_size = b.n;
        const auto r = resonance_storage(p);
        ASSERT_FALSE(r.has_value()) << b.n;
        EXPECT_EQ(r.error(), b.error) << b.n;
    }
}

// A flat background with narrow peaks, as an analysis of 2048 points at
// 48 kHz would give: each peak's neighbours 6 dB down, so it sits on its bin.
struct Spectrum {
    // Linear power per bin, 1025 = 2048 / 2 + 1 bins from 0 Hz to half the analysis rate.
    std::vector<double> power;
    // Running sums, one entry longer than power: prefix[k] is the sum of the bins below k, so the
    // sum over bins a to b is prefix[b + 1] − prefix[a].
    std::vector<double> prefix;

    explicit Spectrum(double background_db) : power(1025, std::pow(10.0, background_db / 10.0)) {}
    // Overwrites three bins, so bin must have a neighbour on both sides, and peaks closer than
    // three bins would overwrite parts of each other. Equal neighbours keep the peak's frequency
    // centred on its bin. Returns the object so that peaks can be chained.
    Spectrum& peak(std::size_t bin, double level_db) {
        power[bin] = std::pow(10.0, level_db / 10.0);
        power[bin - 1] = power[bin + 1] = std::pow(10.0, (level_db - 6.0) / 10.0);
        return *this;
    }
    // Rebuilds the sums from the current power on each call; they would be stale after another
    // peak().
    ResonancePeaks find(const ResonanceDetectionSettings& s) {
        prefix.assign(power.size() + 1, 0.0);
        for (std::size_t k = 0; k < power.size(); ++k) prefix[k + 1] = prefix[k] + power[k];
        return find_resonance_peaks(power, prefix, kBin, s);
    }
};

TEST(Resonance, FindsProminentPeaksInTheRange) {
    // In order: lowest and highest frequency in Hz, required prominence in dB, level floor in
    // dBFS, largest cut in dB, and notch Q.
    const ResonanceDetectionSettings settings{1400.0, 5800.0, 9.0, -48.0, 10.0, 14.0};
    const ResonanceDetectionSettings wide_notch{1400.0, 5800.0, 9.0, -48.0, 10.0, 3.0};
    const ResonanceDetectionSettings wide_range{500.0, 12000.0, 9.0, -48.0, 10.0, 14.0};
    struct Expected {
        double frequency;
        double depth;  // negative: any cut
    };
    struct Case {
        const char* name;
        Spectrum spectrum;
        ResonanceDetectionSettings settings;
        std::vector<Expected> peaks;  // non-empty slots, in slot order
    };
    // The 10 dB limit comes before the scaling near the floor: 46 dB of prominence is first
    // limited to 10 dB, then multiplied by 4/12 to give 3.33 dB. Scaling first would give 0.65 ×
    // 37 × 4/12 ≈ 8.0 dB.
    const double deep = 10.0 * (4.0 / 12.0);  // a -44 dBFS peak is 4 dB above the floor
    // The empty results each miss one condition: bin 43 is 1008 Hz, under 1400; bin 250 is 5859
    // Hz, over 5800; −50 dB is under the −48 floor; and −32 over −40 is 8 dB of prominence where 9
    // are needed.
    Case cases[] = {
        // 20 dB above its neighbourhood: min(10, 0.65 * (20 - 9)) dB.
        {"one peak", Spectrum(-40.0).peak(128, -20.0), settings, {{3000.0, 7.15}}},
        {"cut limited", Spectrum(-60.0).peak(128, -20.0), settings, {{3000.0, 10.0}}},
        {"near the floor", Spectrum(-90.0).peak(128, -44.0), settings, {{3000.0, deep}}},
        {"below the range", Spectrum(-40.0).peak(43, -20.0), settings, {}},
        {"above the range", Spectrum(-40.0).peak(250, -20.0), settings, {}},
        {"below the floor", Spectrum(-80.0).peak(128, -50.0), settings, {}},
        {"not prominent", Spectrum(-40.0).peak(128, -32.0), settings, {}},
        // With Q 3 one notch reaches 625 Hz: peaks 469 Hz apart share it.
        {"close peaks keep the deeper", Spectrum(-90.0).peak(128, -20.0).peak(148, -18.0), wide_notch,
         {{148 * kBin, -1.0}}},
        {"close peaks, deeper first", Spectrum(-90.0).peak(128, -18.0).peak(148, -20.0), wide_notch,
         {{3000.0, -1.0}}},
        {"apart with a narrow notch", Spectrum(-90.0).peak(128, -18.0).peak(148, -20.0), settings,
         {{3000.0, -1.0}, {148 * kBin, -1.0}}},
        // Five peaks: the shallowest slot (the earliest of equals) gives way
        // to a deeper fifth.
        {"four slots",
         Spectrum(-90.0).peak(40, -44.0).peak(90, -44.0).peak(160, -44.0).peak(260, -44.0).peak(420, -20.0),
         wide_range,
         {{420 * kBin, 10.0}, {90 * kBin, deep}, {160 * kBin, deep}, {260 * kBin, deep}}},
    };
    for (Case& c : cases) {
        const ResonancePeaks found = c.spectrum.find(c.settings);
        std::vector<ResonancePeak> used;
        for (const ResonancePeak& p : found) {
            // A depth of 0 marks an unused slot. Skipping such slots keeps the rest in slot order,
            // which the expected lists rely on.
            if (p.depth != 0.0) used.push_back(p);
        }
        // Must stop the case on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(used.size(), c.peaks.size()) << c.name;
        for (std::size_t i = 0; i < used.size(); ++i) {
            EXPECT_NEAR(used[i].frequency, c.peaks[i].frequency, 1e-9) << c.name << " " << i;
            if (c.peaks[i].depth >= 0.0) {
                EXPECT_NEAR(used[i].depth, c.peaks[i].depth, 1e-9) << c.name << " " << i;
            }
        }
    }
}

struct Outcome {
    std::vector<float> left;
    std::vector<float> right;
};

// Feeds signal(0) to signal(frames − 1) to the node, with the right channel at half level so that
// swapped channels would show. The signal is called once per frame in rising order, as a stateful
// one needs. The node keeps its state between runs but n restarts at 0, so a caller continuing a
// tone has to add the offset itself.
template <class Signal>
Outcome run(ResonanceSuppressor& node, std::size_t frames, Signal&& signal) {
    Outcome out;
    for (std::size_t n = 0; n < frames; ++n) {
        const float x = signal(n);
        const auto [l, r] = process_resonance(node, x, 0.5f * x);
        out.left.push_back(l);
        out.right.push_back(r);
    }
    return out;
}

// Level from index from to the end, leaving out the settling time before it; from must be below
// x.size().
double rms(const std::vector<float>& x, std::size_t from) {
    double sum = 0.0;
    for (std::size_t n = from; n < x.size(); ++n) sum += static_cast<double>(x[n]) * x[n];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}

// Finds the first band aimed within tolerance of the frequency, or null if there is none. A target
// of 0 marks a band without a peak and is skipped. The pointer refers into the node, so it is
// usable only while the node lives, and later process calls change what it shows.
const NotchBand* band_at(const ResonanceSuppressor& node, double frequency, double tolerance) {
    for (const NotchBand& b : node.bands) {
        if (b.target_frequency != 0.0 && std::fabs(b.target_frequency - frequency) < tolerance) return &b;
    }
    return nullptr;
}

TEST(Resonance, NotchesASteadyResonanceOnceItPersists) {
    ResonanceSuppressor node = prepare_resonance(resonance_analysis_plan(kFs), defaults());
    const auto tone = [](std::size_t n) { return bin_sine(128, 0.25, n); };  // 3000 Hz
    // Set if the band was ever seen holding the peak with its persistence still at 0 and no cut
    // requested. The state is brief, so it has to be looked for after each frame.
    bool taken_without_cut = false;
    for (std::size_t n = 0; n < 48000; ++n) {
        process_resonance(node, tone(n), 0.5f * tone(n));
        const NotchBand* b = band_at(node, 3000.0, 1.0);
        if (b != nullptr && b->persistence == 0.0) taken_without_cut = taken_without_cut || b->target_depth == 0.0;
    }
    // The band waits out "Peak persistence" before it cuts.
    EXPECT_TRUE(taken_without_cut);
    const NotchBand* band = band_at(node, 3000.0, 1.0);
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->tracking);
    EXPECT_NEAR(band->current_frequency, 3000.0, 0.5);
    // A clean sine stands far above its neighbourhood: the full 10 dB.
    EXPECT_NEAR(band->target_depth, cut_fraction(10.0), 1e-9);
    // After one second the smoothed depth has practically reached its target, so the level
    // measured next is the steady one.
    EXPECT_NEAR(band->current_depth, band->target_depth, 1e-6);

    // Continues the tone at frame 48000. That is not a multiple of 2048, so restarting at 0 would
    // make the phase jump and disturb the measurement.
    const Outcome out = run(node, 9600, [&](std::size_t n) { return tone(n + 48000); });
    // A sine of amplitude 0.25 has an RMS of 0.177; a 10 dB cut leaves 10^(−0.5) ≈ 0.316 of it.
    // The first 4800 frames are left out.
    EXPECT_NEAR(rms(out.left, 4800) / (0.25 / std::sqrt(2.0)), std::pow(10.0, -0.5), 0.01);
    EXPECT_NEAR(rms(out.right, 4800) / (0.125 / std::sqrt(2.0)), std::pow(10.0, -0.5), 0.01);
}

TEST(Resonance, PersistenceZeroCutsFromTheFirstAnalysis) {
    Values v = defaults();
    v[PERSISTENCE] = 0.0;
    ResonanceSuppressor node = prepare_resonance(resonance_analysis_plan(kFs), v);
    for (std::size_t n = 0; n < 48000; ++n) {
        process_resonance(node, bin_sine(128, 0.25, n), 0.0f);
        const NotchBand* b = band_at(node, 3000.0, 1.0);
        if (b != nullptr) {
            // On the first frame that shows a band, the full cut must already be requested, unlike
            // in the test above, where the depth is still 0 at that point. Returning here ends the
            // test as passed; leaving the loop means no band ever took the peak.
            EXPECT_NEAR(b->target_depth, cut_fraction(10.0), 1e-9) << n;
            EXPECT_EQ(b->persistence, 0.0);
            return;
        }
    }
    FAIL() << "no band took the peak";
}

TEST(Resonance, DecimatedAnalysisAtTheHighestRate) {
    constexpr float kHigh = 384000.0f;
    const ResonanceAnalysisPlan plan = resonance_analysis_plan(kHigh);
    ASSERT_EQ(plan.decimation, 10u);
    ASSERT_EQ(plan.fft_size, 1024u);
    ResonanceSuppressor node = prepare_resonance(plan, defaults());
    // 3000 Hz is bin 80 of 37.5 Hz bins.
    const Outcome out = run(node, 384000, [&](std::size_t n) {
        // 384000 / 3000 = 128 samples per period, so wrapping n at 128 repeats the sine without a
        // break.
        return static_cast<float>(0.25 * std::sin(kTwoPi * static_cast<double>(n % 128) / 128.0));
    });
    const NotchBand* band = band_at(node, 3000.0, 5.0);
    ASSERT_NE(band, nullptr);
    // Depth is a share of the amplitude, so above 0.5 means a cut of more than 6 dB. The output
    // check below asks for the same drop in level over the last 84000 frames.
    EXPECT_GT(band->current_depth, 0.5);
    EXPECT_LT(rms(out.left, 300000), 0.5 * 0.25 / std::sqrt(2.0));
}

TEST(Resonance, MixAndDifferenceListen) {
    const auto make = [](double mix, double listen) {
        Values v = defaults();
        v[PARALLEL_MIX] = mix;
        v[DIFFERENCE_LISTEN] = listen;
        return prepare_resonance(resonance_analysis_plan(kFs), v);
    };
    std::uint32_t seed = 7;
    const auto signal = [&seed](std::size_t n) {
        // A linear congruential generator that relies on unsigned arithmetic wrapping at 2^32. The
        // upper 24 bits, divided by 2^23 and less 1, give noise from −1 up to just under 1.
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        return bin_sine(128, 0.25, n) + 0.01f * noise;
    };
    // Stored once because signal() advances the seed on each call; the three nodes must receive
    // identical samples for their outputs to be compared.
    std::vector<float> input;
    for (std::size_t n = 0; n < 48000; ++n) input.push_back(signal(n));
    const auto feed = [&input](std::size_t n) { return input[n]; };

    ResonanceSuppressor bypass = make(0.0, 0.0);
    const Outcome dry = run(bypass, input.size(), feed);
    for (std::size_t n = 0; n < input.size(); ++n) {
        // Bits are compared, not values, so even a changed sign of zero would fail.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(dry.left[n]), std::bit_cast<std::uint32_t>(input[n])) << n;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(dry.right[n]), std::bit_cast<std::uint32_t>(0.5f * input[n])) << n;
    }
    // The bands kept working behind the bypass.
    ASSERT_NE(band_at(bypass, 3000.0, 1.0), nullptr);
    EXPECT_GT(band_at(bypass, 3000.0, 1.0)->current_depth, 0.5);

    ResonanceSuppressor notched_node = make(1.0, 0.0);
    ResonanceSuppressor removed_node = make(1.0, 1.0);
    const Outcome notched = run(notched_node, input.size(), feed);
    const Outcome removed = run(removed_node, input.size(), feed);
    for (std::size_t n = 0; n < input.size(); ++n) {
        // The second node plays what the first one removes. Both get the same input and differ
        // only in the listen switch, so their bands move alike and the two outputs add up to the
        // input at each frame, also while the notches are still moving.
        ASSERT_NEAR(notched.left[n] + removed.left[n], input[n], 1e-6) << n;
    }
    // Without this the sum above would also hold for a node that removes nothing. At least half of
    // the tone's level must be in the removed part.
    EXPECT_GT(rms(removed.left, 24000), 0.5 * 0.25 / std::sqrt(2.0));
}

TEST(Resonance, AFifthPeakWaitsForAFreeBand) {
    Values v = defaults();
    // The five tones run from bin 40 (937.5 Hz) to bin 420 (9843.75 Hz), so the range is widened
    // to hold them all.
    v[DETECTION_LOW] = 500.0;
    v[DETECTION_HIGH] = 12000.0;
    ResonanceSuppressor node = prepare_resonance(resonance_analysis_plan(kFs), v);
    constexpr std::array<int, 4> kBins{40, 90, 160, 260};
    constexpr int kFifth = 420;
    const auto four = [&](std::size_t n) {
        float x = 0.0f;
        for (int b : kBins) x += bin_sine(b, 0.01, n);  // -40 dBFS each
        return x;
    };
    run(node, 24000, four);
    for (int b : kBins) {
        const NotchBand* band = band_at(node, b * kBin, 1.0);
        ASSERT_NE(band, nullptr) << b;
        EXPECT_TRUE(band->tracking);
        // 0.0002 is the depth below which a band counts as let go further down, so these four are
        // really cutting.
        EXPECT_GT(band->current_depth, 0.0002);
    }

    // A louder fifth resonance: it takes the slot of one of the four, whose
    // band must first release before the fifth gets a notch.
    std::array<bool, 4> was_released{};
    // The depths just before the latest call. They must be copied first, because the call that
    // hands a band to the fifth peak may change them.
    std::array<double, 4> depth_before{};
    std::size_t taken_at = 0;
    // 4 means no band yet. It also ends the loop at the takeover, which leaves depth_before
    // holding the values of that very frame.
    std::size_t taker = 4;
    for (std::size_t n = 24000; n < 48000 && taker == 4; ++n) {
        for (std::size_t b = 0; b < 4; ++b) {
            // Stays true once set, so a release is remembered even if the flag changes again
            // before the takeover.
            was_released[b] = was_released[b] || node.bands[b].released;
            depth_before[b] = node.bands[b].current_depth;
        }
        const float x = four(n) + bin_sine(kFifth, 0.1, n);
        process_resonance(node, x, x);
        for (std::size_t b = 0; b < 4; ++b) {
            if (std::fabs(node.bands[b].target_frequency - kFifth * kBin) < 1.0) {
                taker = b;
                taken_at = n;
            }
        }
    }
    ASSERT_LT(taker, 4u) << "the fifth peak never got a band";
    EXPECT_TRUE(was_released[taker]);
    // Under 0.0002 the old notch alters the level by less than 0.002 dB, so moving the band to
    // another frequency makes no audible step.
    EXPECT_LT(depth_before[taker], 0.0002);
    EXPECT_GE(taken_at - 24000, 2u * 512u);  // not at the analysis that first saw it
    std::size_t still_tracking = 0;
    // Each band still found adds 1. The fifth peak pushed out one of the four, and the other three
    // must have kept theirs.
    for (int b : kBins) still_tracking += band_at(node, b * kBin, 1.0) != nullptr;
    EXPECT_EQ(still_tracking, 3u);
}

TEST(Resonance, ResetMatchesAFreshNode) {
    // 96 kHz decimates by 2, so the reset has to restore the decimation state too, not just the
    // bands.
    const ResonanceAnalysisPlan plan = resonance_analysis_plan(96000.0f);
    Values v = defaults();
    // Listening to the removed part leaves out the dry signal, so remains of old band or filter
    // state show directly in the output.
    v[DIFFERENCE_LISTEN] = 1.0;
    ResonanceSuppressor used = prepare_resonance(plan, v);
    // Leaves the node tracking a tone other than the one compared below; a band that survived the
    // reset would make the outputs differ.
    run(used, 30000, [](std::size_t n) { return bin_sine(100, 0.3, n); });
    reset_resonance(used);
    ResonanceSuppressor fresh = prepare_resonance(plan, v);
    const auto tone = [](std::size_t n) { return bin_sine(128, 0.25, n); };
    // Both nodes get the same tone from frame 0. Bit equality over 30000 frames requires that
    // reset leaves nothing behind that can affect the output.
    const Outcome a = run(used, 30000, tone);
    const Outcome b = run(fresh, 30000, tone);
    for (std::size_t n = 0; n < a.left.size(); ++n) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a.left[n]), std::bit_cast<std::uint32_t>(b.left[n])) << n;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a.right[n]), std::bit_cast<std::uint32_t>(b.right[n])) << n;
    }
}

TEST(Resonance, ProcessDoesNotAllocate) {
    for (const float fs : {48000.0f, 384000.0f}) {
        Values v = defaults();
        // With no waiting time the bands start cutting early, so the counted calls include active
        // notches.
        v[PERSISTENCE] = 0.0;
        ResonanceSuppressor node = prepare_resonance(resonance_analysis_plan(fs), v);
        // Runs on across blocks and passes, so the sines stay continuous and the analysis sees
        // steady tones.
        std::size_t n = 0;
        float sink = 0.0f;
        for (int pass = 0; pass < 4; ++pass) {
            for (std::size_t block : test_support::kBlockSizes) {
                // Counted per block, so a failure names the rate and block size. The node is
                // prepared outside, where allocating is allowed.
                const std::size_t count = test_support::allocations_in([&] {
                    for (std::size_t i = 0; i < block; ++i, ++n) {
                        const float x = static_cast<float>(
                            0.25 * std::sin(kTwoPi * 3000.0 * static_cast<double>(n) / fs) +
                            0.05 * std::sin(kTwoPi * 1877.0 * static_cast<double>(n) / fs));
                        sink += process_resonance(node, x, -x).first;
                    }
                });
                ASSERT_EQ(count, 0u) << fs << " " << block;
            }
        }
        EXPECT_TRUE(std::isfinite(sink));
        // Shows that the analysis ran and a band took the 3000 Hz tone; otherwise the zero counts
        // would say little about those paths.
        EXPECT_NE(band_at(node, 3000.0, 20.0), nullptr) << fs;
    }
}

}  // namespace
}  // namespace fx_core::resonance_test
