/*
 * Checks cabinet impulse-response design by measuring results rather than by comparing stored
 * waveforms. The tests follow the path of a response: a voicing and a rate give per-channel taps,
 * normalisation sets their level, mixing averages them to mono, and the shared form hands one mono
 * result to several callers. Level checks go through a small Fourier sum written here, so they
 * don't depend on the library's own spectrum code. Comparisons are by bits where a result must be
 * reproduced exactly and by tolerance where a gain is computed.
 */
#include "fx_core/cabinet.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace fx_core::cabinet_test {
namespace {

// |X| at 257 evenly spaced points from 0 to Nyquist.
std::vector<double> response_magnitudes(const std::vector<float>& x) {
    // 257 points make point e lie at e/256 of Nyquist, so point 0 is DC and point 256 is Nyquist
    // itself. The band edges used in the normalisation tests are indices into this grid.
    std::vector<double> out(257);
    for (std::size_t e = 0; e < out.size(); ++e) {
        const double w = std::numbers::pi * static_cast<double>(e) / 256.0;
        std::complex<double> sum = 0.0;
        for (std::size_t n = 0; n < x.size(); ++n) sum += static_cast<double>(x[n]) * std::polar(1.0, -w * static_cast<double>(n));
        out[e] = std::abs(sum);
    }
    return out;
}

std::vector<float> designed(std::uint8_t voicing, std::uint32_t rate) {
    const CabinetResponse r = design_cabinet(CabinetVoicing{voicing}, rate);
    EXPECT_EQ(r.channels.size(), 1u);
    // EXPECT_EQ doesn't stop the test, so an empty design is returned as an empty vector instead
    // of calling front() on nothing.
    return r.channels.empty() ? std::vector<float>{} : r.channels.front();
}

TEST(CabinetDesign, LengthsFollowTheVoicingAndRate) {
    // Both tables hold the same durations: voicing 0 lasts 45 ms, which is 2160 taps at 48000 Hz
    // and 360 at 8000 Hz. They are indexed by voicing, so a new voicing needs an entry in each.
    const std::size_t at_48k[] = {2160, 2400, 2640, 1920, 2400, 2880, 1200, 960};
    const std::size_t at_8k[] = {360, 400, 440, 320, 400, 480, 200, 160};
    for (std::uint8_t v = 0; v < CABINET_VOICING_COUNT; ++v) {
        const CabinetResponse r48 = design_cabinet(CabinetVoicing{v}, 48000);
        EXPECT_EQ(r48.sample_rate, 48000u);
        ASSERT_EQ(r48.channels.size(), 1u);
        EXPECT_EQ(r48.channels[0].size(), at_48k[v]) << int(v);
        EXPECT_TRUE(std::all_of(r48.channels[0].begin(), r48.channels[0].end(), [](float s) { return std::isfinite(s); }));
        EXPECT_EQ(designed(v, 8000).size(), at_8k[v]) << int(v);
    }
}

TEST(CabinetDesign, LowRatesDesignAt8000AndUnknownVoicingIsVoicingZero) {
    const CabinetResponse at_zero = design_cabinet(CabinetVoicing{3}, 0);
    EXPECT_EQ(at_zero.sample_rate, 8000u);
    const std::vector<float> reference = designed(3, 8000);
    ASSERT_EQ(at_zero.channels.at(0).size(), reference.size());
    // Comparing bits is stricter than comparing floats, which would let 0.0 match -0.0.
    for (std::size_t i = 0; i < reference.size(); ++i) ASSERT_TRUE(std::bit_cast<std::uint32_t>(at_zero.channels[0][i]) == std::bit_cast<std::uint32_t>(reference[i])) << i;

    EXPECT_EQ(designed(200, 48000), designed(0, 48000));
    // Guards the line above: if voicings were ignored altogether, the fallback comparison would
    // pass as well.
    EXPECT_NE(designed(1, 48000), designed(0, 48000));
}

TEST(CabinetDesign, EveryVoicingIsNormalised) {
    // Band edges of the level measurement per rate, worked out by hand:
    // round(150/nyq·256) and round(4000/nyq·256), the lower edge at least 1.
    struct Rate {
        std::uint32_t rate;
        std::size_t lo, end;
    };
    // For 48000 Hz, Nyquist is 24000, so 150 Hz falls at 1.6 and rounds to 2, and 4000 Hz falls at
    // 42.67 and rounds to 43. At 96000 Hz the lower edge is 0.8 and rounds to 1.
    const Rate rates[] = {{8000, 10, 256}, {44100, 2, 46}, {48000, 2, 43}, {96000, 1, 21}};
    for (const Rate& r : rates) {
        for (std::uint8_t v = 0; v < CABINET_VOICING_COUNT; ++v) {
            const std::vector<double> mag = response_magnitudes(designed(v, r.rate));
            const double peak = *std::max_element(mag.begin(), mag.end());
            // The upper edge belongs to the band, hence the + 1: at 48000 Hz points 2 to 43 give
            // 42 values.
            std::vector<double> band(mag.begin() + static_cast<std::ptrdiff_t>(r.lo), mag.begin() + static_cast<std::ptrdiff_t>(r.end) + 1);
            std::sort(band.begin(), band.end());
            // With an even count this takes the upper of the two middle values, index 21 of 42,
            // without averaging them.
            const double median = band[band.size() / 2];
            // One of two conditions must set the gain: the band median reaches 1, or the peak
            // reaches 3.5 first. The bounds below then make sure that neither limit is exceeded,
            // whichever one applied.
            const bool median_at_unity = std::fabs(median - 1.0) < 1e-5;
            const bool peak_at_limit = std::fabs(peak - 3.5) < 3.5e-5;
            EXPECT_TRUE(median_at_unity || peak_at_limit) << "voicing " << int(v) << " at " << r.rate << ": median " << median << ", peak " << peak;
            EXPECT_LE(peak, 3.5 + 3.5e-5);
            EXPECT_LE(median, 1.0 + 1e-5);
        }
    }
}

TEST(NormalizeResponse, LevelsByBandMedianOrHoldsThePeak) {
    std::vector<float> empty;
    normalize_response(empty, 48000);
    EXPECT_TRUE(empty.empty());

    // Near-silence is not blown up.
    for (std::vector<float> quiet : {std::vector<float>{0.0f, 0.0f, 0.0f}, std::vector<float>{1e-8f, 0.0f}}) {
        // The loop variable is a copy, so the original must be kept here before normalising in
        // place.
        const std::vector<float> before = quiet;
        normalize_response(quiet, 48000);
        EXPECT_EQ(quiet, before);
    }

    // A flat response is scaled to exactly 0 dB.
    std::vector<float> impulse = {0.25f, 0.0f, 0.0f};
    // The magnitude is 0.25 at each frequency, so the median is 0.25 and the gain is 4.
    normalize_response(impulse, 48000);
    EXPECT_EQ(impulse, (std::vector<float>{1.0f, 0.0f, 0.0f}));

    // A strong low-pass: reaching 0 dB in the band would push DC far past
    // 3.5, so the peak is held there instead.
    std::vector<float> boxcar(64, 1.0f);
    // DC is the sum of the 64 ones, so the peak starts at 64 and the gain comes out as 3.5 / 64.
    // Point 0 of the measurement hits that peak exactly.
    normalize_response(boxcar, 48000);
    const std::vector<double> mag = response_magnitudes(boxcar);
    EXPECT_NEAR(*std::max_element(mag.begin(), mag.end()), 3.5, 1e-5);
}

TEST(NormalizeResponse, VeryHighRateMeasuresTwoPointsAndTakesTheUpperMedian) {
    // At 4 MHz both band edges round to point 1, so points 1 and 2 are used;
    // the upper of the two magnitudes (point 1's) sets the gain.
    std::vector<float> x = {1.0f, 0.5f};
    normalize_response(x, 4000000);
    const double m1 = std::abs(1.0 + 0.5 * std::polar(1.0, -std::numbers::pi / 256.0));
    const double m2 = std::abs(1.0 + 0.5 * std::polar(1.0, -2.0 * std::numbers::pi / 256.0));
    // The two candidate gains differ by about 3e-5, well above the 1e-6 tolerance below, so
    // choosing the wrong point would fail the test.
    ASSERT_GT(std::fabs(1.0 / m1 - 1.0 / m2), 1e-5);
    EXPECT_NEAR(x[0], 1.0 / m1, 1e-6);
    EXPECT_NEAR(x[1], 0.5 / m1, 1e-6);
}

TEST(CabinetResponseMix, AveragesChannels) {
    struct Case {
        std::vector<std::vector<float>> channels;
        std::vector<float> expected;
    };
    // The result takes its length from the first channel, so an empty first channel gives an empty
    // mix. A single channel keeps its bits, including the sign of -0.0. With four channels the
    // second sample is (1 + 1 + 1 - 3) / 4 = 0.
    const Case cases[] = {
        {{}, {}},
        {{{}, {1.0f}}, {}},
        {{{1.0f, -0.0f, 0.5f, -3.25f}}, {1.0f, -0.0f, 0.5f, -3.25f}},
        {{{1.0f, 2.0f}, {3.0f, 4.0f}}, {2.0f, 3.0f}},
        {{{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -3.0f}}, {1.0f, 0.0f}},
        // A short channel counts as silence past its end.
        {{{2.0f, 2.0f}, {2.0f}}, {2.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        const std::vector<float> mono = cabinet_response(CabinetResponse{c.channels, 48000});
        ASSERT_EQ(mono.size(), c.expected.size());
        for (std::size_t i = 0; i < mono.size(); ++i) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(mono[i]), std::bit_cast<std::uint32_t>(c.expected[i])) << i;
        }
    }
}

// Shared designs are the designs, bit for bit, made once per voicing and
// design rate however many threads ask at once.
TEST(SharedCabinetResponse, OneDesignPerVoicingAndRateForEveryCaller) {
    // Sized before the threads start, so each thread writes its own slot and the vector never
    // reallocates under them.
    std::vector<std::shared_ptr<const std::vector<float>>> got(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < got.size(); ++t) {
        threads.emplace_back([&got, t] { got[t] = shared_cabinet_response(CabinetVoicing{3}, 44100); });
    }
    // Joining comes before the assertions, because a failed ASSERT returns early and destroying a
    // joinable thread ends the program.
    for (std::thread& t : threads) t.join();
    const std::vector<float> fresh = cabinet_response(design_cabinet(CabinetVoicing{3}, 44100));
    ASSERT_TRUE(got[0]);
    ASSERT_EQ(got[0]->size(), fresh.size());
    EXPECT_EQ(std::memcmp(got[0]->data(), fresh.data(), fresh.size() * sizeof(float)), 0);
    // This compares pointers, not contents: the callers must hold the same object.
    for (const auto& g : got) EXPECT_EQ(g, got[0]);

    // The same design under another name: a rate below the floor, an unknown voicing.
    EXPECT_EQ(shared_cabinet_response(CabinetVoicing{1}, 4000), shared_cabinet_response(CabinetVoicing{1}, 8000));
    EXPECT_EQ(shared_cabinet_response(CabinetVoicing{200}, 48000), shared_cabinet_response(CabinetVoicing{0}, 48000));
    EXPECT_NE(shared_cabinet_response(CabinetVoicing{3}, 48000), got[0]);
    EXPECT_NE(shared_cabinet_response(CabinetVoicing{4}, 44100), got[0]);
}

}  // namespace
}  // namespace fx_core::cabinet_test
