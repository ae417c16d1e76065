/*
 * Checks the audio filter code with GoogleTest: biquad design, the EQ band, the state-variable
 * filter, crossovers, cut filters, smoothed values and the windowed-sinc table. There are two
 * routes to a frequency response: biquad_db evaluates coefficients directly, while filters that
 * run sample by sample go through impulse_response and then dft. Limits are pinned by passing
 * out-of-range or non-finite input and comparing with the result for the limited value. Many of
 * these comparisons are exact, so reordering floating-point operations in the filters can fail a
 * test just as a changed limit can. The last test runs the processors together and counts heap
 * allocations while they work.
 */
#include "fx_core/filters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <string_view>
#include <thread>
#include <vector>

#include "test_support/alloc_counter.hpp"

namespace fx_core::filters_test {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = std::numbers::pi;

// Deterministic noise in [-1, 1).
struct Noise {
    // The start value is fixed, so a freshly made Noise repeats the same sequence and a failing
    // frame number can be reproduced.
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    double next() {
        // Unsigned arithmetic wraps modulo 2^64, which this recurrence relies on.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // The shift keeps the top 53 bits, as many as a double holds exactly. Scaling by 2/2^53
        // gives [0, 2) and subtracting 1 gives [-1, 1): an s of 0 maps to -1, and the largest
        // value stays just below 1.
        return static_cast<double>(s >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
};

// |H(e^jw)| of a normalised biquad, in dB.
double biquad_db(const BiquadCoefficients& c, double frequency_hz, double rate) {
    // z1 is a delay of one sample, e^(-jw), and its square below is a delay of two. At 0 Hz z1 is
    // 1; at half the rate it is -1.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * frequency_hz / rate);
    const std::complex<double> z2 = z1 * z1;
    // The leading 1.0 is the normalised a0. The feedback terms are added here, so the matching
    // recurrence subtracts them, as the expected second output sample in the EqBand process test
    // does.
    const auto h = (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
    return 20.0 * std::log10(std::abs(h));
}

// Plain DFT of a real signal at bins 0..N/2. Twiddles come from one table
// indexed modulo N so that the error stays near rounding level.
std::vector<std::complex<double>> dft(const std::vector<double>& x) {
    // The cost grows with n squared, which is acceptable for the 4096 and 8192 samples used here.
    // Bin k lies at k × rate / n Hz, and an even n puts the last bin at half the rate.
    const std::size_t n = x.size();
    std::vector<std::complex<double>> twiddle(n);
    for (std::size_t i = 0; i < n; ++i) twiddle[i] = std::polar(1.0, -2.0 * kPi * double(i) / double(n));
    std::vector<std::complex<double>> out(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        std::complex<double> acc = 0.0;
        // The twiddles repeat every n steps, so k·t can be reduced modulo n. With n = 4096, k =
        // 100 and t = 50 the product 5000 reads entry 904.
        for (std::size_t t = 0; t < n; ++t) acc += x[t] * twiddle[(k * t) % n];
        out[k] = acc;
    }
    return out;
}

// Impulse response of a one-in one-out process.
std::vector<double> impulse_response(std::size_t n, const std::function<double(double)>& f) {
    // f is called once per sample in time order and normally carries filter state, so the filter
    // behind it must start from cleared state. The tail beyond n samples is lost; n has to be long
    // enough for the response to die away before dft reads the result as a spectrum.
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) y[i] = f(i == 0 ? 1.0 : 0.0);
    return y;
}

// ---------------------------------------------------------------------------
// Biquad design

TEST(BiquadDesign, NonFiniteInputGivesIdentity) {
    // Any single non-finite argument must give the identity filter, whichever position it is in.
    // The gain designers take frequency, gain, rate, Q; the low-pass and high-pass take frequency,
    // rate, Q.
    struct Case {
        std::string_view what;
        BiquadCoefficients c;
    };
    const Case cases[] = {
        {"peaking gain NaN", design_peaking(1000, kNan, 48000, 1)},
        {"peaking gain +inf", design_peaking(1000, kInf, 48000, 1)},
        {"peaking Q +inf", design_peaking(1000, 6, 48000, kInf)},
        {"peaking rate NaN", design_peaking(1000, 6, kNan, 1)},
        {"peaking frequency -inf", design_peaking(-kInf, 6, 48000, 1)},
        {"low shelf gain NaN", design_low_shelf(100, kNan, 48000, 0.7)},
        {"low shelf rate +inf", design_low_shelf(100, 6, kInf, 0.7)},
        {"high shelf Q NaN", design_high_shelf(8000, 6, 48000, kNan)},
        {"high shelf gain -inf", design_high_shelf(8000, -kInf, 48000, 0.7)},
        {"low-pass frequency NaN", design_low_pass(kNan, 48000, 0.7)},
        {"low-pass Q +inf", design_low_pass(1000, 48000, kInf)},
        {"high-pass rate NaN", design_high_pass(1000, kNan, 0.7)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.c, BIQUAD_IDENTITY) << c.what;
        // Negative zero compares equal to zero, so the equality check above would accept it. The
        // sign bit is tested separately to require positive zeros.
        EXPECT_FALSE(std::signbit(c.c.b1) || std::signbit(c.c.b2) || std::signbit(c.c.a1) || std::signbit(c.c.a2))
            << c.what;
    }
}

TEST(BiquadDesign, GainIsLimitedTo120dB) {
    using Designer = BiquadCoefficients (*)(double, double, double, double);
    // These three share one signature, so a single loop covers them. The low-pass and high-pass
    // designers take no gain.
    const Designer designers[] = {design_peaking, design_low_shelf, design_high_shelf};
    for (Designer d : designers) {
        EXPECT_EQ(d(1000, 200, 48000, 0.7), d(1000, 120, 48000, 0.7));
        EXPECT_EQ(d(1000, -200, 48000, 0.7), d(1000, -120, 48000, 0.7));
        // Proves that the limit is not already in force at 119 dB; without this line a lower limit
        // would pass the two checks above.
        EXPECT_NE(d(1000, 119, 48000, 0.7), d(1000, 120, 48000, 0.7));
    }
}

TEST(BiquadDesign, FrequencyAndQAreLimited) {
    // 30 kHz at 48 kHz designs at 0.499 × 48000 = 23952 Hz.
    const BiquadCoefficients lp = design_low_pass(30000, 48000, 0.707);
    EXPECT_EQ(lp, design_low_pass(0.499 * 48000, 48000, 0.707));
    // The expected coefficients are worked out by hand from the limited frequency, so the check
    // does not merely compare the designer with itself. Dividing by 1 + alpha is the normalisation
    // that makes a0 equal to 1.
    const double w0 = 2.0 * kPi * 23952.0 / 48000.0;
    const double alpha = std::sin(w0) / (2.0 * 0.707), c = std::cos(w0);
    EXPECT_NEAR(lp.b0, (1.0 - c) / 2.0 / (1.0 + alpha), 1e-12);
    EXPECT_NEAR(lp.a1, -2.0 * c / (1.0 + alpha), 1e-12);
    EXPECT_NEAR(lp.a2, (1.0 - alpha) / (1.0 + alpha), 1e-12);

    // The floor is max(1e-6·fs, 1e-4) Hz; a rate below 1 Hz is read as 1 Hz.
    EXPECT_EQ(design_high_pass(-5, 48000, 0.7), design_high_pass(0.048, 48000, 0.7));
    // At 48 kHz the relative floor wins: 1e-6 × 48000 = 0.048 Hz. At 10 Hz it would be 1e-5 Hz, so
    // the absolute floor of 1e-4 Hz applies instead.
    EXPECT_EQ(design_high_pass(0, 10, 0.7), design_high_pass(1e-4, 10, 0.7));
    EXPECT_EQ(design_low_pass(0.2, 0, 0.7), design_low_pass(0.2, 1, 0.7));
    // Q is held between 1e-4 and 1e4; a finite Q outside that range is limited, whereas an
    // infinite one gives the identity filter.
    EXPECT_EQ(design_peaking(1000, 6, 48000, 0), design_peaking(1000, 6, 48000, 1e-4));
    EXPECT_EQ(design_peaking(1000, 6, 48000, 1e9), design_peaking(1000, 6, 48000, 1e4));
}

TEST(BiquadDesign, PeakingAtZeroGainIsFlat) {
    const double freqs[] = {20, 1000, 15000, 23000};
    const double qs[] = {0.1, 0.707, 10};
    for (double f : freqs) {
        for (double q : qs) {
            const BiquadCoefficients c = design_peaking(f, 0.0, 48000, q);
            // With b0 = 1, b1 = a1 and b2 = a2 the numerator equals the denominator, so the
            // response is exactly 1 at every frequency. The coefficients need not be those of the
            // identity filter.
            EXPECT_EQ(c.b0, 1.0);
            EXPECT_EQ(c.b1, c.a1);
            EXPECT_EQ(c.b2, c.a2);
        }
    }
}

TEST(BiquadDesign, ResponseAtKeyFrequencies) {
    constexpr double fs = 48000;
    struct Case {
        FilterShape shape;
        double f0, gain, q;
        double at_hz;
        double expected_db;
    };
    // The level of a second-order low-pass or high-pass at its corner equals Q, so a Q of 0.5
    // gives 20·log10(0.5), about -6.02 dB.
    const double q_db = 20.0 * std::log10(0.5);
    const Case cases[] = {
        {FilterShape::Peaking, 1000, 12, 1, 1000, 12},
        {FilterShape::Peaking, 1000, -9, 4, 1000, -9},
        {FilterShape::Peaking, 1000, 12, 1, 0, 0},
        {FilterShape::Peaking, 1000, 12, 1, 24000, 0},
        {FilterShape::LowShelf, 200, 6, 0.707, 0, 6},
        {FilterShape::LowShelf, 200, 6, 0.707, 200, 3},  // half the gain at the corner
        {FilterShape::LowShelf, 200, -10, 0.707, 24000, 0},
        {FilterShape::HighShelf, 5000, 6, 0.707, 0, 0},
        {FilterShape::HighShelf, 5000, 6, 0.707, 5000, 3},
        {FilterShape::HighShelf, 5000, -10, 0.707, 24000, -10},
        {FilterShape::LowPass, 1000, 99, 0.5, 0, 0},  // gain ignored
        {FilterShape::LowPass, 1000, 0, 0.5, 1000, q_db},
        {FilterShape::HighPass, 1000, 0, 0.5, 24000, 0},
        {FilterShape::HighPass, 1000, -99, 0.5, 1000, q_db},
    };
    for (const Case& c : cases) {
        // The spec is initialised by position: frequency, gain, Q, shape. Changing the field order
        // of the struct would silently swap the numbers here.
        const BiquadCoefficients k = design_biquad({c.f0, c.gain, c.q, c.shape}, fs);
        EXPECT_NEAR(biquad_db(k, c.at_hz, fs), c.expected_db, 1e-9)
            << "shape " << int(c.shape) << " f0 " << c.f0 << " at " << c.at_hz;
    }
    // Low-pass and high-pass stop at the far end.
    EXPECT_LT(biquad_db(design_low_pass(1000, fs, 0.707), 23999, fs), -120);
    // The slope is 12 dB per octave, or 40 dB per decade. 1 Hz is three decades below the 1000 Hz
    // corner, so the level is near -120 dB and the bound leaves some room.
    EXPECT_LT(biquad_db(design_high_pass(1000, fs, 0.707), 1, fs), -100);
}

TEST(BiquadDesign, DispatchOnShape) {
    const double f = 700, g = 5, q = 1.3, fs = 44100;
    EXPECT_EQ(design_biquad({f, g, q, FilterShape::Peaking}, fs), design_peaking(f, g, fs, q));
    EXPECT_EQ(design_biquad({f, g, q, FilterShape::LowShelf}, fs), design_low_shelf(f, g, fs, q));
    EXPECT_EQ(design_biquad({f, g, q, FilterShape::HighShelf}, fs), design_high_shelf(f, g, fs, q));
    EXPECT_EQ(design_biquad({f, g, q, FilterShape::LowPass}, fs), design_low_pass(f, fs, q));
    EXPECT_EQ(design_biquad({f, g, q, FilterShape::HighPass}, fs), design_high_pass(f, fs, q));
    // A shape value outside the named ones falls back to peaking instead of failing.
    EXPECT_EQ(design_biquad({f, g, q, static_cast<FilterShape>(9)}, fs), design_peaking(f, g, fs, q));
}

TEST(BiquadDesign, F32FormsNarrowTheF64Design) {
    using F32 = BiquadCoefficientsF32 (*)(float, float, float, float);
    using F64 = BiquadCoefficients (*)(double, double, double, double);
    // Each single-precision form is paired with its double-precision counterpart; both take
    // frequency, gain, rate, Q in the same order.
    const std::pair<F32, F64> forms[] = {{biquad_f32_peaking, design_peaking},
                                         {biquad_f32_low_shelf, design_low_shelf},
                                         {biquad_f32_high_shelf, design_high_shelf}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [f32, f64] : forms) {
        const float f = 123.4f, g = -7.3f, fs = 44100.0f, q = 0.61f;
        // The float arguments widen to double without change, so both forms start from the same
        // numbers. The design must run in double and round once per coefficient at the end;
        // computing in float would miss this exact match.
        const BiquadCoefficients d = f64(f, g, fs, q);
        const BiquadCoefficientsF32 want{float(d.b0), float(d.b1), float(d.b2), float(d.a1), float(d.a2)};
        EXPECT_EQ(f32(f, g, fs, q), want);
        EXPECT_EQ(f32(f, nan, fs, q), BiquadCoefficientsF32{});
    }
}

// ---------------------------------------------------------------------------
// EQ band

TEST(EqBand, SampleRateGuard) {
    // Finite rates are limited to 8000..384000 Hz, while NaN and infinity become 48000 Hz.
    // Infinity therefore does not end up at the upper limit.
    const std::pair<float, double> cases[] = {
        {0.0f, 8000}, {-1.0f, 8000}, {44100.0f, 44100}, {1e6f, 384000},
        {std::numeric_limits<float>::quiet_NaN(), 48000}, {std::numeric_limits<float>::infinity(), 48000}};
    for (const auto& [rate, want] : cases) {
        const EqBand band(rate, {});
        EXPECT_EQ(band.sample_rate, want) << rate;
        // The band must design its filter with the guarded rate, not with the rate it was given.
        EXPECT_EQ(band.coefficients, design_biquad(band.spec, want));
    }
}

TEST(EqBand, SpecIsClamped) {
    constexpr double fs = 48000;
    struct Case {
        EqBandSpec in, want;
    };
    // A finite value is moved to the nearest limit: 20 Hz to 0.45 × rate, ±24 dB, Q 0.1 to 24. A
    // non-finite value is replaced by a default instead: 1000 Hz, 0 dB, 0.707. So a gain of -inf
    // becomes 0 dB and not -24. An unknown shape is stored as given.
    const Case cases[] = {
        {{kNan, 3, 1, FilterShape::Peaking}, {1000, 3, 1, FilterShape::Peaking}},
        {{500, 3, 0, FilterShape::LowShelf}, {500, 3, 0.1, FilterShape::LowShelf}},
        {{500, 100, kNan, FilterShape::HighShelf}, {500, 24, 0.707, FilterShape::HighShelf}},
        {{5, -kInf, 1000, FilterShape::LowPass}, {20, 0, 24, FilterShape::LowPass}},
        {{1e9, -30, 2, FilterShape::HighPass}, {0.45 * fs, -24, 2, FilterShape::HighPass}},
        {{kInf, 1, 1, static_cast<FilterShape>(200)}, {1000, 1, 1, static_cast<FilterShape>(200)}},
    };
    for (const Case& c : cases) {
        const EqBand fresh(float(fs), c.in);
        EXPECT_EQ(fresh.spec, c.want);
        EXPECT_EQ(fresh.coefficients, design_biquad(c.want, fs));

        // The constructor and update must apply the same limits, so every case goes through both
        // routes.
        EqBand updated(float(fs), {});
        updated.update(c.in);
        EXPECT_EQ(updated.spec, c.want);
        EXPECT_EQ(updated.coefficients, design_biquad(c.want, fs));
    }
}

TEST(EqBand, RedesignsOnlyWhenTheClampedSpecChanges) {
    EqBand band(48000.0f, {1e9, 30, 50, FilterShape::Peaking});
    // Values that no design would leave in place serve as a marker: if they survive update, no
    // redesign took place.
    const BiquadCoefficients sentinel{0.5, 0.25, 0.125, 0.0625, 0.03125};
    band.coefficients = sentinel;
    // Both specs end up as 21600 Hz, 24 dB and Q 24, although no raw number matches the earlier
    // one. The comparison therefore has to be made after clamping.
    band.update({5e8, 99, 25, FilterShape::Peaking});  // clamps to the same spec
    EXPECT_EQ(band.coefficients, sentinel);

    // Only the shape differs now, and that alone must trigger a new design with the clamped
    // values.
    band.update({5e8, 99, 25, FilterShape::HighShelf});
    EXPECT_EQ(band.coefficients, design_high_shelf(21600, 24, 48000, 24));
}

TEST(EqBand, ProcessRunsEachChannelAndKeepsStateOnUpdate) {
    EqBand band(48000.0f, {1000, 12, 1, FilterShape::Peaking});
    const BiquadCoefficients c = band.coefficients;
    // An impulse goes to the left channel and silence to the right. Exact zeros on the right show
    // that the channels do not share state.
    const auto [y0, r0] = band.process(1.0, 0.0);
    const auto [y1, r1] = band.process(0.0, 0.0);
    EXPECT_EQ(y0, c.b0);
    // The second output sample of the impulse response: the delayed input gives b1 and the
    // fed-back first output b0 takes away a1 × b0.
    EXPECT_EQ(y1, c.b1 - c.a1 * c.b0);
    EXPECT_EQ(r0, 0.0);
    EXPECT_EQ(r1, 0.0);

    // The state is nonzero after the impulse, so clearing it in update would be noticed. Keeping
    // it avoids a jump in the output when a parameter moves.
    const std::array<double, 8> before = band.state;
    band.update({2000, -6, 1, FilterShape::Peaking});
    EXPECT_EQ(band.state, before);

    // A steady 2 kHz sine comes out 6 dB down on both channels.
    EqBand fresh(48000.0f, {2000, -6, 1, FilterShape::Peaking});
    double peak_l = 0, peak_r = 0;
    for (int i = 0; i < 48000; ++i) {
        // At 2 kHz a cycle is exactly 24 samples, so the sixth step lands on the crest. The filter
        // is centred on this frequency, adds no phase shift there, and the sampled peak is the
        // true peak.
        const double x = std::sin(2.0 * kPi * 2000.0 * i / 48000.0);
        const auto [l, r] = fresh.process(x, -x);
        // The first 40000 samples are skipped so that the start-up transient does not count
        // towards the peak.
        if (i > 40000) {
            peak_l = std::max(peak_l, std::abs(l));
            peak_r = std::max(peak_r, std::abs(r));
        }
    }
    EXPECT_NEAR(20.0 * std::log10(peak_l), -6.0, 1e-3);
    EXPECT_NEAR(20.0 * std::log10(peak_r), -6.0, 1e-3);
}

TEST(EqBand, DescriptorsByShape) {
    // Reduces a table to names and ids in order, so a reordered table fails as well as one with a
    // wrong entry.
    const auto names = [](DescriptorTable t) {
        std::vector<std::pair<std::string_view, int>> out;
        for (const ParameterDescriptor& d : t) out.emplace_back(d.name, d.id);
        return out;
    };
    const std::vector<std::pair<std::string_view, int>> all{{"Frequency", 2}, {"Gain", 3}, {"Q", 4}};
    const std::vector<std::pair<std::string_view, int>> pass{{"Frequency", 2}, {"Q", 4}};
    EXPECT_EQ(names(eq_band_descriptors(FilterShape::Peaking)), all);
    EXPECT_EQ(names(eq_band_descriptors(FilterShape::LowShelf)), all);
    EXPECT_EQ(names(eq_band_descriptors(FilterShape::HighShelf)), all);
    // An unknown shape gets the full table, in line with design_biquad, which treats it as
    // peaking. The pass shapes leave out Gain but keep the ids 2 and 4, so an id must not be taken
    // for a table index.
    EXPECT_EQ(names(eq_band_descriptors(static_cast<FilterShape>(7))), all);
    EXPECT_EQ(names(eq_band_descriptors(FilterShape::LowPass)), pass);
    EXPECT_EQ(names(eq_band_descriptors(FilterShape::HighPass)), pass);
    const ParameterDescriptor& q = eq_band_descriptors(FilterShape::LowPass)[1];
    EXPECT_EQ(q.min, 0.1);
    EXPECT_EQ(q.max, 24.0);
    EXPECT_EQ(q.default_value, 0.707);
    // The shared table states the limit for the highest rate a band accepts, 172800 Hz. A band at
    // a lower rate still clamps to 0.45 × its own rate.
    EXPECT_EQ(EQ_BAND_DESCRIPTORS[0].max, 0.45 * 384000);
}

// ---------------------------------------------------------------------------
// State-variable filter

TEST(StateVariableFilter, SampleRateGuard) {
    // The lower limit is 8000 Hz as for the EQ band, but 1 MHz passes through unchanged.
    // Non-finite rates, including -inf, become 48000 Hz.
    const std::pair<float, double> cases[] = {{0.0f, 8000},
                                              {4000.0f, 8000},
                                              {std::numeric_limits<float>::quiet_NaN(), 48000},
                                              {-std::numeric_limits<float>::infinity(), 48000},
                                              {1e6f, 1e6}};
    for (const auto& [rate, want] : cases) {
        const StateVariableFilter f(rate);
        EXPECT_EQ(f.sample_rate, want) << rate;
        EXPECT_EQ(f.cutoff, 1000.0);
        EXPECT_EQ(f.k, 1.0);
        // The starting coefficient must come from the guarded rate. The equality is exact, so the
        // code has to evaluate the tangent of the same expression.
        EXPECT_EQ(f.g, std::tan(kPi * 1000.0 / want));
        EXPECT_EQ(f.ic1, 0.0);
        EXPECT_EQ(f.ic2, 0.0);
    }
}

TEST(StateVariableFilter, SetClampsCutoffAndQ) {
    struct Case {
        double cutoff, q;
        double want_cutoff, want_k;
    };
    // k is 1/Q with Q held to 0.25..32, so 100 gives 1/32 and 0.1 gives 4. A non-finite Q reads as
    // 1 and a non-finite cutoff as 1000 Hz; finite cutoffs stay within 20 Hz and 0.45 × rate.
    const Case cases[] = {
        {500, 100, 500, 1.0 / 32},  {500, 0.1, 500, 4},     {500, kNan, 500, 1},
        {5, 2, 20, 0.5},            {1e9, 2, 21600, 0.5},   {kNan, 2, 1000, 0.5},
        {-kInf, -kInf, 1000, 1},
    };
    for (const Case& c : cases) {
        StateVariableFilter f(48000.0f);
        f.set(c.cutoff, c.q);
        EXPECT_EQ(f.cutoff, c.want_cutoff) << c.cutoff;
        EXPECT_EQ(f.k, c.want_k) << c.q;
        EXPECT_EQ(f.g, std::tan(kPi * c.want_cutoff / 48000.0));
        // The three gains are derived from g and k, each building on the one before. They must be
        // recomputed whenever g or k changes.
        EXPECT_EQ(f.a1, 1.0 / (1.0 + f.g * (f.g + f.k)));
        EXPECT_EQ(f.a2, f.g * f.a1);
        EXPECT_EQ(f.a3, f.g * f.a2);
    }
}

TEST(StateVariableFilter, SetEvaluatesTanOnlyForANewCutoff) {
    StateVariableFilter f(48000.0f);
    f.set(500, 1);
    // A stand-in g shows whether tan ran again.
    f.g = 0.125;
    // Only Q changes, so the planted g must stay while k and the derived gains are refreshed from
    // it: 0.125 appears in the expected a1 below.
    f.set(500, 2);
    EXPECT_EQ(f.g, 0.125);
    EXPECT_EQ(f.k, 0.5);
    EXPECT_EQ(f.a1, 1.0 / (1.0 + 0.125 * (0.125 + 0.5)));

    // Nothing changed: the coefficients are left alone.
    f.a1 = 42.0;
    f.set(500, 2);
    EXPECT_EQ(f.a1, 42.0);

    // A new cutoff must replace the planted g with a real tangent.
    f.set(600, 2);
    EXPECT_EQ(f.g, std::tan(kPi * 600.0 / 48000.0));

    // set keeps the running state.
    f.ic1 = 0.25;
    f.ic2 = -0.5;
    f.set(700, 3);
    EXPECT_EQ(f.ic1, 0.25);
    EXPECT_EQ(f.ic2, -0.5);
}

TEST(StateVariableFilter, SetBell) {
    StateVariableFilter f(48000.0f);
    // set_bell returns the mix factor that the caller later hands to bell. It is 10^(gain/20) - 1,
    // so 0 dB gives 0.
    EXPECT_EQ(f.set_bell(1000, 2, 0), 0.0);
    EXPECT_EQ(f.k, 0.5);

    // 48 dB is the limit: 48/20 = 2.4, so the mix is 10^2.4 - 1, about 250.19.
    const double mix48 = f.set_bell(1000, 2, 48);
    const double k48 = f.k;
    EXPECT_NEAR(mix48, std::pow(10.0, 2.4) - 1.0, 1e-9);
    EXPECT_EQ(f.set_bell(1000, 2, 60), mix48);  // also returned when nothing changed
    EXPECT_EQ(f.k, k48);
    // A NaN gain counts as 0 dB, and gains below -48 dB are limited like those above 48.
    EXPECT_EQ(f.set_bell(1000, 2, kNan), 0.0);
    EXPECT_EQ(f.set_bell(1000, 2, -100), f.set_bell(1000, 2, -48));
}

TEST(StateVariableFilter, OutputsAtDc) {
    StateVariableFilter f(48000.0f);
    f.set(300, 0.9);
    double low = 0, band = 0, high = 0, ap = 0;
    for (int i = 0; i < 20000; ++i) {
        // One tick per sample yields low and band; high and allpass are then derived from the same
        // input and that same output. Passing an output from another sample would mix two moments
        // in time.
        const StateVariableFilter::Output o = f.tick(1.0);
        low = o.low;
        band = o.band;
        high = f.high(1.0, o);
        ap = f.allpass(1.0, o);
    }
    // Once a constant input has settled, the low-pass passes it whole, band-pass and high-pass
    // reject it, and the allpass returns it with its sign unchanged.
    EXPECT_NEAR(low, 1.0, 1e-12);
    EXPECT_NEAR(band, 0.0, 1e-12);
    EXPECT_NEAR(high, 0.0, 1e-12);
    EXPECT_NEAR(ap, 1.0, 1e-12);
}

TEST(StateVariableFilter, AllpassIsFlat) {
    StateVariableFilter f(48000.0f);
    f.set(2500, 3);
    // The argument f.tick(x) is evaluated before allpass is entered, so the state advances once
    // per sample. A magnitude of 1 in every bin then shows that only the phase is altered.
    const auto spectrum = dft(impulse_response(4096, [&f](double x) { return f.allpass(x, f.tick(x)); }));
    for (std::size_t k = 0; k < spectrum.size(); ++k) ASSERT_NEAR(std::abs(spectrum[k]), 1.0, 1e-9) << "bin " << k;
}

TEST(StateVariableFilter, BellMatchesItsResponseCurve) {
    struct Case {
        float rate;
        double cutoff, q, gain;
    };
    const Case cases[] = {{48000, 1000, 2, 9}, {48000, 150, 0.7, -12}, {44100, 8000, 5, 20}, {96000, 400, 1, -30}};
    constexpr std::size_t N = 8192;
    for (const Case& c : cases) {
        StateVariableFilter f(c.rate);
        // The mix belongs to the settings just made and has to be passed to bell for every sample.
        const double mix = f.set_bell(c.cutoff, c.q, c.gain);
        const auto spectrum = dft(impulse_response(N, [&](double x) { return f.bell(x, f.tick(x), mix); }));
        // Bins 0 and N/2 are left out because bell_response_db returns 0 dB there by rule. A step
        // of 37 keeps the number of comparisons small while still covering the band.
        for (std::size_t k = 1; k < N / 2; k += 37) {
            const double hz = double(k) * c.rate / double(N);
            ASSERT_NEAR(20.0 * std::log10(std::abs(spectrum[k])), bell_response_db(c.rate, c.cutoff, c.q, c.gain, hz),
                        1e-6)
                << "cutoff " << c.cutoff << " bin " << k;
        }
    }
}

TEST(StateVariableFilter, FlushDenormalsZeroesOnlySubnormals) {
    StateVariableFilter f(48000.0f);
    // 1e-310 and denorm_min lie below the smallest normal double, about 2.2e-308, and must become
    // zero whatever their sign.
    f.ic1 = 1e-310;
    f.ic2 = -std::numeric_limits<double>::denorm_min();
    f.flush_denormals();
    EXPECT_EQ(f.ic1, 0.0);
    EXPECT_EQ(f.ic2, 0.0);
    // The smallest normal value is the boundary and must survive untouched, as must -1e-300, which
    // is tiny but still normal.
    f.ic1 = std::numeric_limits<double>::min();
    f.ic2 = -1e-300;
    f.flush_denormals();
    EXPECT_EQ(f.ic1, std::numeric_limits<double>::min());
    EXPECT_EQ(f.ic2, -1e-300);
}

TEST(BellResponse, EdgeCases) {
    struct Case {
        float rate;
        double cutoff, q, gain, f;
        double want;
    };
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    // Frequencies at or below 0, at or above half the rate, or non-finite read as 0 dB. At the
    // cutoff the curve equals the limited gain, so 60 dB reads 48. In the last row the rate
    // becomes 48000 and the cutoff 21600, which is why the peak is found at 0.45 × 48000.
    const Case cases[] = {
        {48000, 1000, 1, 12, 0, 0},         {48000, 1000, 1, 12, -50, 0},
        {48000, 1000, 1, 12, kNan, 0},      {48000, 1000, 1, 12, kInf, 0},
        {48000, 1000, 1, 12, 24000, 0},     {0, 1000, 1, 12, 4000, 0},  // rate raised to 8000
        {48000, 1000, 1, 12, 1000, 12},     {48000, 1000, 1, 60, 1000, 48},
        {48000, kNan, 1, -7, 1000, -7},     {48000, 1000, 1, kNan, 1000, 0},
        {48000, 5, 1, 6, 20, 6},            {nanf, 1e9, kNan, 6, 0.45 * 48000, 6},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(bell_response_db(c.rate, c.cutoff, c.q, c.gain, c.f), c.want, 1e-9)
            << "rate " << c.rate << " cutoff " << c.cutoff << " f " << c.f;
    }
}

// ---------------------------------------------------------------------------
// Crossovers

TEST(Crossover, LowPlusHighIsAnAllpass) {
    const std::pair<float, double> cases[] = {{48000, 100}, {48000, 2000}, {44100, 12000}, {8000, 3000}};
    for (const auto& [rate, hz] : cases) {
        Crossover x(rate);
        x.set(hz);
        // The low and high outputs of one split call are added. Magnitude 1 everywhere requires
        // the two bands to be in phase with each other; the sum may still be delayed against the
        // input.
        const auto spectrum = dft(impulse_response(4096, [&x](double in) {
            const auto [low, high] = x.split(in);
            return low + high;
        }));
        for (std::size_t k = 0; k < spectrum.size(); ++k)
            ASSERT_NEAR(std::abs(spectrum[k]), 1.0, 1e-9) << "rate " << rate << " at " << hz << " bin " << k;
    }
}

TEST(Crossover, BandsAreLinkwitzRiley) {
    // 1171.875 Hz is bin 100 of a 4096-point DFT at 48 kHz.
    constexpr double hz = 1171.875;
    Crossover x(48000.0f);
    x.set(hz);
    std::vector<double> low, high;
    for (int i = 0; i < 4096; ++i) {
        const auto [l, h] = x.split(i == 0 ? 1.0 : 0.0);
        low.push_back(l);
        high.push_back(h);
    }
    const auto lo = dft(low), hi = dft(high);
    EXPECT_NEAR(std::abs(lo[100]), 0.5, 1e-9);  // each band −6 dB at the split
    EXPECT_NEAR(std::abs(hi[100]), 0.5, 1e-9);
    // Bin 0 is DC and bin 2048 is half the rate, 24 kHz. Each band must pass one end whole and
    // reject the other.
    EXPECT_NEAR(std::abs(lo[0]), 1.0, 1e-9);
    EXPECT_NEAR(std::abs(hi[0]), 0.0, 1e-9);
    EXPECT_NEAR(std::abs(lo[2048]), 0.0, 1e-9);
    EXPECT_NEAR(std::abs(hi[2048]), 1.0, 1e-9);
    // Fourth order: a decade above the split the low band is over 80 dB down.
    EXPECT_LT(20.0 * std::log10(std::abs(lo[1000])), -80.0);
    // The lower bound rejects a steeper filter. Measured through tan(pi·f/fs), bin 1000 lies about
    // 12.5 times above the split rather than 10, and 12.5 to the fourth power is roughly 88 dB,
    // inside both bounds.
    EXPECT_GT(20.0 * std::log10(std::abs(lo[1000])), -100.0);
}

TEST(Crossover, StatesDecayToExactZero) {
    Crossover x(48000.0f);
    x.set(1000);
    ThreeBandSplit s(48000.0f, 200, 3000);
    x.split(1.0);
    s.split(1.0);
    // At 200 Hz, the lowest split here, the state shrinks by a factor e in about 54 samples and
    // needs some 38000 to fall below the normal range. 100000 samples leave room for that, and no
    // flush is called here: split itself has to bring the states to exact zero.
    for (int i = 0; i < 100000; ++i) {
        x.split(0.0);
        s.split(0.0);
    }
    for (const StateVariableFilter* f : {&x.stage1, &x.stage2, &s.a.stage1, &s.a.stage2, &s.b.stage1, &s.b.stage2, &s.c}) {
        EXPECT_EQ(f->ic1, 0.0);
        EXPECT_EQ(f->ic2, 0.0);
    }
}

TEST(ThreeBandSplit, SetsItsFilters) {
    ThreeBandSplit s(48000.0f, 250, 4000);
    // k is the inverse of Q, so these filters all run at the Butterworth Q that a Linkwitz-Riley
    // pair is built from.
    const double k = 1.0 / BUTTERWORTH_Q;
    for (const StateVariableFilter* f : {&s.a.stage1, &s.a.stage2}) {
        EXPECT_EQ(f->cutoff, 250.0);
        EXPECT_EQ(f->k, k);
    }
    for (const StateVariableFilter* f : {&s.b.stage1, &s.b.stage2, &s.c}) {
        EXPECT_EQ(f->cutoff, 4000.0);
        EXPECT_EQ(f->k, k);
    }
    // set limits a frequency only to 0.45 × rate, here 21600 Hz. The tighter 20000 Hz ceiling
    // belongs to crossover_frequencies.
    s.set(100, 30000);
    EXPECT_EQ(s.a.stage2.cutoff, 100.0);
    EXPECT_EQ(s.c.cutoff, 0.45 * 48000);
}

TEST(ThreeBandSplit, BandsSumToAnAllpass) {
    const std::pair<double, double> cases[] = {{180, 2800}, {60, 400}, {1000, 12000}};
    for (const auto& [lo_hz, hi_hz] : cases) {
        ThreeBandSplit s(48000.0f, lo_hz, hi_hz);
        std::vector<double> low, sum;
        for (int i = 0; i < 4096; ++i) {
            const ThreeBand b = s.split(i == 0 ? 1.0 : 0.0);
            low.push_back(b.low);
            sum.push_back(b.low + b.mid + b.high);
        }
        // The three bands must share their phase as well as their levels; otherwise the sum would
        // dip or rise around one of the split frequencies.
        const auto spectrum = dft(sum);
        for (std::size_t k = 0; k < spectrum.size(); ++k)
            ASSERT_NEAR(std::abs(spectrum[k]), 1.0, 1e-9) << lo_hz << "/" << hi_hz << " bin " << k;
        EXPECT_NEAR(std::abs(dft(low)[0]), 1.0, 1e-6);  // the 60 Hz tail is cut by the window
    }
}

TEST(CrossoverFrequencies, Clamps) {
    struct Case {
        float rate;
        double low, high;
        double want_low, want_high;
    };
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    // Non-finite values become 180 and 2800 Hz. The high split is held between 80 Hz and the
    // smaller of 20000 Hz and 0.45 × rate, the low split at 30 Hz or more. Low must also stay
    // below high by the factor 1.1225, and it is low that gives way: 5000 against 3000 becomes
    // about 2672.7.
    const Case cases[] = {
        {48000, kNan, kNan, 180, 2800},
        {48000, 5000, 3000, 3000 / 1.122462048309373, 3000},
        {48000, 10, 10, 30, 80},
        {48000, 200, 30000, 200, 20000},
        {8000, 100, 5000, 100, 3600},
        {1000, kInf, -kInf, 180, 2800},  // rate raised to 8000: top 3600
        {nanf, 100, 30000, 100, 20000},
        {384000, 19000, 1e6, 20000 / 1.122462048309373, 20000},
    };
    for (const Case& c : cases) {
        const auto [low, high] = crossover_frequencies(c.rate, c.low, c.high);
        EXPECT_EQ(low, c.want_low) << c.rate << " " << c.low << " " << c.high;
        EXPECT_EQ(high, c.want_high) << c.rate << " " << c.low << " " << c.high;
    }
}

// ---------------------------------------------------------------------------
// Cut filters

TEST(CutFilterPair, GlideRates) {
    // The time constant is 12 ms, which is 576 frames at 48 kHz. A rate that is not finite gives a
    // step of 1, so the glide reaches its target at once. New stages start switched off.
    const std::pair<double, double> cases[] = {{48000, 1.0 - std::exp(-1.0 / 576.0)}, {kNan, 1.0}, {kInf, 1.0}};
    for (const auto& [rate, want] : cases) {
        const CutFilterPair p(rate);
        for (const CutStage* s : {&p.low_cut, &p.high_cut}) {
            EXPECT_NEAR(s->coefficient_rate, want, 1e-15) << rate;
            EXPECT_EQ(s->enable_rate, s->coefficient_rate);
            EXPECT_EQ(s->enable, 0.0);
            EXPECT_EQ(s->enable_target, 0.0);
            EXPECT_EQ(s->coefficient, 0.0);
        }
    }
}

TEST(CutFilterPair, OffStagesPassAudioExactly) {
    // A cutoff of zero, a negative one or a non-finite one turns its stage off.
    const std::pair<double, double> offs[] = {{0, 0}, {-10, kNan}, {kInf, -kInf}};
    for (const auto& [lo, hi] : offs) {
        CutFilterPair p(48000);
        p.set(200, 5000, false);
        Noise n;
        // Running with both stages on fills their state first. Switching off without smoothing
        // must then leave no trace of it, so the output has to equal the input bit for bit.
        for (int i = 0; i < 100; ++i) p.process({n.next(), n.next()});
        p.set(lo, hi, false);
        for (int i = 0; i < 1000; ++i) {
            const StereoFrame in{n.next(), n.next()};
            const StereoFrame out = p.process(in);
            ASSERT_EQ(out.left, in.left);
            ASSERT_EQ(out.right, in.right);
        }
    }
}

TEST(CutFilterPair, SnapSetsCoefficientAndClearsState) {
    CutFilterPair p(48000);
    Noise n;
    p.set(100, 2000, false);
    for (int i = 0; i < 100; ++i) p.process({n.next(), n.next()});
    p.set(1, 1e9, false);  // cutoffs limited to 10 Hz and 0.45·fs
    // A stage coefficient is t / (1 + t) with t = tan(pi·f/fs), evaluated at the limited cutoffs.
    const double t_lo = std::tan(kPi * 10.0 / 48000.0), t_hi = std::tan(kPi * 21600.0 / 48000.0);
    EXPECT_EQ(p.low_cut.coefficient, t_lo / (1.0 + t_lo));
    EXPECT_EQ(p.high_cut.coefficient, t_hi / (1.0 + t_hi));
    for (const CutStage* s : {&p.low_cut, &p.high_cut}) {
        EXPECT_EQ(s->enable, 1.0);
        EXPECT_EQ(s->coefficient, s->coefficient_target);
        EXPECT_EQ(s->state_left, 0.0);
        EXPECT_EQ(s->state_right, 0.0);
    }
    // A stage switched off keeps its coefficient target.
    p.set(kNan, 0, true);
    EXPECT_EQ(p.low_cut.coefficient_target, t_lo / (1.0 + t_lo));
    EXPECT_EQ(p.low_cut.enable_target, 0.0);
}

TEST(CutFilterPair, LowCutRemovesDcAndHighCutRemovesNyquist) {
    CutFilterPair lo(48000), hi(48000);
    lo.set(100, 0, false);
    hi.set(0, 1000, false);
    StereoFrame dc_lo{}, dc_hi{}, ny_hi{};
    CutFilterPair hi_ny(48000);
    hi_ny.set(0, 1000, false);
    for (int i = 0; i < 48000; ++i) {
        // Opposite signs on the two channels would cancel if the channels were mixed, so both have
        // to keep their own state. A second of audio lets the stages settle.
        dc_lo = lo.process({1.0, -1.0});
        dc_hi = hi.process({1.0, -1.0});
        // The left channel alternates sign every frame, which is half the sample rate, while the
        // right holds a constant 0.5. The high cut must remove one and pass the other in the same
        // run.
        ny_hi = hi_ny.process({i % 2 ? 1.0 : -1.0, 0.5});
    }
    EXPECT_NEAR(dc_lo.left, 0.0, 1e-9);
    EXPECT_NEAR(dc_lo.right, 0.0, 1e-9);
    EXPECT_NEAR(dc_hi.left, 1.0, 1e-9);
    EXPECT_NEAR(dc_hi.right, -1.0, 1e-9);
    EXPECT_NEAR(ny_hi.left, 0.0, 1e-9);
    EXPECT_NEAR(ny_hi.right, 0.5, 1e-9);
}

TEST(CutFilterPair, SmoothSetFadesInOverTwelveMilliseconds) {
    CutFilterPair p(48000);
    p.set(0, 0, false);
    p.set(100, 0, true);
    EXPECT_EQ(p.low_cut.enable, 0.0);  // smooth sets only targets
    // After 576 frames, one time constant, the enable has covered 1 - 1/e of the way, about 0.632.
    // The high cut was not asked for and must stay at 0.
    for (int i = 0; i < 576; ++i) p.process({1.0, 1.0});
    EXPECT_NEAR(p.low_cut.enable, 1.0 - std::exp(-1.0), 1e-9);
    EXPECT_EQ(p.high_cut.enable, 0.0);
    // 40 more time constants leave e^-41 of the distance, about 1.6e-18, far below the tolerance.
    // What remains comes from rounding.
    for (int i = 0; i < 576 * 40; ++i) p.process({1.0, 1.0});
    // The glide stalls a few ulps short of its target once each step rounds away.
    EXPECT_NEAR(p.low_cut.enable, 1.0, 1e-12);
    EXPECT_NEAR(p.low_cut.coefficient, p.low_cut.coefficient_target, 1e-12);
}

TEST(CutFilterPair, SwitchingOffFadesThenBypassesExactly) {
    // The fade lasts until the enable falls to 1e-10: ln(1e10) × 576 ≈ 13263 frames.
    for (const bool low_stage : {true, false}) {
        CutFilterPair p(48000);
        if (low_stage) {
            p.set(300, 0, false);
        } else {
            p.set(0, 300, false);
        }
        Noise n;
        for (int i = 0; i < 1000; ++i) p.process({n.next(), n.next()});
        p.set(0, 0, true);
        const CutStage& s = low_stage ? p.low_cut : p.high_cut;
        // Holds the first frame whose output equals the input, or -1 while none has. A stage that
        // never bypasses leaves -1 and fails the lower bound after the loop.
        int bypass_at = -1;
        for (int i = 0; i < 20000; ++i) {
            const StereoFrame in{n.next(), n.next()};
            const StereoFrame out = p.process(in);
            const bool exact = out.left == in.left && out.right == in.right;
            if (bypass_at < 0 && exact) {
                bypass_at = i;
                // The frame that first passes exactly must also have reset the stage, so that
                // switching it on later does not start from old state.
                EXPECT_EQ(s.state_left, 0.0);
                EXPECT_EQ(s.state_right, 0.0);
                EXPECT_EQ(s.enable, 0.0);
            }
            // Once bypassed, the stage must stay bypassed; a single altered frame afterwards
            // fails.
            if (bypass_at >= 0) {
                ASSERT_TRUE(exact) << i;
            }
        }
        EXPECT_GE(bypass_at, 13200) << low_stage;
        EXPECT_LE(bypass_at, 13330) << low_stage;
    }
}

// ---------------------------------------------------------------------------
// Smoothing

TEST(SmoothedValue, Construction) {
    struct Case {
        double initial, time_ms, rate;
        double want_current, want_coefficient;
    };
    // A non-finite start value becomes 0. A time that is zero, negative or non-finite, or a NaN
    // rate, gives coefficient 1, which means no smoothing. 10 ms at 48 kHz is 480 samples, hence
    // exp(-1/480).
    const Case cases[] = {
        {0.5, 0, 48000, 0.5, 1},
        {kNan, 10, 48000, 0, 1.0 - std::exp(-1.0 / 480.0)},
        {-kInf, 10, 48000, 0, 1.0 - std::exp(-1.0 / 480.0)},
        {1, kNan, 48000, 1, 1},
        {1, 10, kNan, 1, 1},
        {1, -5, 48000, 1, 1},
        {1, kInf, 48000, 1, 1},
    };
    for (const Case& c : cases) {
        const SmoothedValue v(c.initial, c.time_ms, c.rate);
        EXPECT_EQ(v.current, c.want_current);
        EXPECT_EQ(v.target, c.want_current);
        EXPECT_NEAR(v.coefficient, c.want_coefficient, 1e-15) << c.time_ms << " " << c.rate;
    }
}

TEST(SmoothedValue, Advance) {
    SmoothedValue jump(0, 0, 48000);
    jump.target = 3.5;
    // With coefficient 1 a single step lands exactly on the target.
    EXPECT_EQ(jump.advance(), 3.5);

    SmoothedValue glide(0, 10, 48000);
    glide.target = 1.0;
    double v = 0;
    // 480 steps are one time constant, so the value reaches about 0.632 of the way. advance
    // returns the value it has just stored in current.
    for (int i = 0; i < 480; ++i) v = glide.advance();
    EXPECT_NEAR(v, 1.0 - std::exp(-1.0), 1e-9);
    EXPECT_EQ(v, glide.current);

    // An infinite difference takes the weighted form: no inf − inf.
    SmoothedValue inf(0, 10, 48000);
    inf.current = kInf;
    inf.target = kInf;
    EXPECT_EQ(inf.advance(), kInf);
}

// ---------------------------------------------------------------------------
// Windowed sinc

TEST(SincTable, PhasesAndUnityGain) {
    const auto table = sinc_phase_table();
    for (std::size_t k = 0; k < SINC_TAPS; ++k) {
        // The table is laid out tap by tap with the phases side by side, so phase p of tap k is at
        // k × SINC_PHASES + p. Phase 0 is a pure pass-through: 1 at tap 64 and positive zero
        // elsewhere.
        const float v = table[k * SINC_PHASES];
        EXPECT_EQ(v, k == 64 ? 1.0f : 0.0f) << k;
        EXPECT_FALSE(std::signbit(v));
    }
    for (std::size_t p = 1; p < SINC_PHASES; ++p) {
        double sum = 0;
        // The taps of a phase add up to its gain for a constant signal. Summing in double keeps
        // rounding out of the check, and the tolerance covers the float entries.
        for (std::size_t k = 0; k < SINC_TAPS; ++k) sum += table[k * SINC_PHASES + p];
        EXPECT_NEAR(sum, 1.0, 1e-6) << "phase " << p;
    }
}

TEST(SincTable, PhaseInterpolatesFractionalPositions) {
    // Phase p rebuilds the signal p/8 of a sample after the centre sample.
    const auto table = sinc_phase_table();
    const double w = 2.0 * kPi * 1000.0 / 48000.0;
    const auto s = [w](double t) { return std::sin(w * t + 0.3); };
    for (std::size_t p = 1; p < SINC_PHASES; ++p) {
        for (int n = 200; n < 210; ++n) {
            double y = 0;
            // Tap 64 reads the sample at n and higher taps read earlier ones. The cast to int
            // matters: k is unsigned, and k - 64 would wrap for the taps below 64.
            for (std::size_t k = 0; k < SINC_TAPS; ++k) y += table[k * SINC_PHASES + p] * s(n - (int(k) - 64));
            // Phase 4, for example, must give the value at n + 0.5, halfway to the next sample.
            EXPECT_NEAR(y, s(n + double(p) / 8.0), 2e-3) << "phase " << p;
        }
    }
}

TEST(SincTable, OneSharedTable) {
    const float* first = sinc_phase_table().data();
    // The vector has its full size before the threads start, so the references to its slots stay
    // valid. Each thread writes only its own slot, and the slots are read after the joins, so no
    // lock is needed.
    std::vector<const float*> seen(4);
    std::vector<std::thread> threads;
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = sinc_phase_table().data(); });
    for (auto& t : threads) t.join();
    for (const float* p : seen) EXPECT_EQ(p, first);
}

// ---------------------------------------------------------------------------
// Real time

TEST(FiltersRealTime, NoAllocationsWhileProcessing) {
    // Construction happens outside the counted section, so allocations made there would not count.
    // Only parameter changes and per-sample work must be free of them.
    EqBand band(48000.0f, {1000, 6, 1, FilterShape::Peaking});
    CutFilterPair cut(48000);
    cut.set(80, 8000, false);
    Crossover x(48000.0f);
    x.set(500);
    ThreeBandSplit three(48000.0f, 180, 2800);
    StateVariableFilter svf(48000.0f);
    SmoothedValue smooth(0, 20, 48000);
    Noise n;
    double sink = 0;
    const std::size_t allocations = test_support::allocations_in([&] {
        for (int round = 0; round < 3; ++round) {
            for (std::size_t block : test_support::kBlockSizes) {
                // Parameter changes at block rate, as the owners make them.
                const double v = double(block);
                band.update({200 + v, 3, 1, FilterShape::LowShelf});
                cut.set(20 + v, 9000 - v, true);
                three.set(100 + v * 0.1, 3000 + v);
                x.set(300 + v);
                const double mix = svf.set_bell(400 + v, 2, 6);
                smooth.target = v;
                for (std::size_t i = 0; i < block; ++i) {
                    const double a = n.next(), b = n.next();
                    const auto [l, r] = band.process(a, b);
                    const StereoFrame c = cut.process({l, r});
                    const auto [lo, hi] = x.split(c.left);
                    const ThreeBand t = three.split(c.right);
                    const StateVariableFilter::Output o = svf.tick(a);
                    // Adding up the outputs keeps the results in use, and a NaN or infinity from
                    // any of them would carry through to the final check.
                    sink += lo + hi + t.low + t.mid + t.high + svf.bell(a, o, mix) + smooth.advance();
                }
            }
        }
    });
    // The assertions stand outside the lambda, so whatever GoogleTest allocates is not counted.
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::filters_test
