#pragma once
// The built-in demo riff: a two-bar bass line in one of three variants,
// synthesised as one seamless mono loop and normalised to a fixed peak, so
// voices can be auditioned without an instrument. Rendering allocates; the
// riff player renders all variants when a stream is set up, never on the
// audio thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bv_engine {

inline constexpr std::uint8_t ARTICULATION_FINGER = 0;
inline constexpr std::uint8_t ARTICULATION_GHOST = 1;
inline constexpr std::uint8_t ARTICULATION_THUMB = 2;
inline constexpr std::uint8_t ARTICULATION_POP = 3;
inline constexpr std::uint8_t ARTICULATION_PICK = 4;

struct RiffNote {
    bool slide = false;
    float slide_from_hz = 0.0f;  // only read when slide is set
    float start_beats = 0.0f;
    float length_beats = 0.0f;
    float frequency_hz = 0.0f;
    float gain = 0.0f;
    std::uint8_t articulation = ARTICULATION_FINGER;  // 0..4
};

struct RiffVariant {
    float tempo_bpm = 0.0f;
    // −2π·tone cut-off in Hz, used as exp(constant / rate).
    float tone_constant = 0.0f;
    std::span<const RiffNote> notes;
};

// Finger-style line with two ghost notes and two slides, 90 bpm, 3200 Hz tone.
inline constexpr RiffNote RIFF_NOTES_0[] = {
    {false, 0.0f, 0.025f, 0.72f, 41.203f, 0.94f, ARTICULATION_FINGER},    // E1
    {false, 0.0f, 0.8f, 0.17f, 61.735f, 0.3f, ARTICULATION_GHOST},        // B1
    {false, 0.0f, 1.015f, 0.42f, 61.735f, 0.78f, ARTICULATION_FINGER},    // B1
    {true, 65.406f, 1.525f, 0.88f, 73.416f, 0.92f, ARTICULATION_FINGER},  // C2 → D2
    {false, 0.0f, 2.53f, 0.41f, 61.735f, 0.8f, ARTICULATION_FINGER},      // B1
    {false, 0.0f, 3.015f, 0.42f, 55.0f, 0.76f, ARTICULATION_FINGER},      // A1
    {false, 0.0f, 3.525f, 0.39f, 49.0f, 0.83f, ARTICULATION_FINGER},      // G1
    {false, 0.0f, 4.015f, 0.74f, 65.406f, 0.9f, ARTICULATION_FINGER},     // C2
    {false, 0.0f, 4.805f, 0.17f, 65.406f, 0.28f, ARTICULATION_GHOST},     // C2
    {false, 0.0f, 5.02f, 0.41f, 82.407f, 0.86f, ARTICULATION_FINGER},     // E2
    {false, 0.0f, 5.53f, 0.4f, 73.416f, 0.78f, ARTICULATION_FINGER},      // D2
    {false, 0.0f, 6.02f, 0.43f, 61.735f, 0.81f, ARTICULATION_FINGER},     // B1
    {false, 0.0f, 6.535f, 0.38f, 55.0f, 0.74f, ARTICULATION_FINGER},      // A1
    {false, 0.0f, 7.02f, 0.42f, 49.0f, 0.77f, ARTICULATION_FINGER},       // G1
    {true, 46.249f, 7.52f, 0.34f, 43.654f, 0.71f, ARTICULATION_FINGER},   // F#1 → F1
};

// Thumb and pop line, 108 bpm, 5600 Hz tone.
inline constexpr RiffNote RIFF_NOTES_1[] = {
    {false, 0.0f, 0.0f, 0.42f, 41.203f, 0.98f, ARTICULATION_THUMB},  // E1
    {false, 0.0f, 0.5f, 0.17f, 41.203f, 0.34f, ARTICULATION_GHOST},  // E1
    {false, 0.0f, 0.75f, 0.36f, 164.814f, 0.88f, ARTICULATION_POP},  // E3
    {false, 0.0f, 1.25f, 0.32f, 41.203f, 0.84f, ARTICULATION_THUMB}, // E1
    {false, 0.0f, 1.5f, 0.36f, 49.0f, 0.9f, ARTICULATION_THUMB},     // G1
    {false, 0.0f, 2.0f, 0.44f, 146.832f, 0.92f, ARTICULATION_POP},   // D3
    {false, 0.0f, 2.5f, 0.17f, 55.0f, 0.32f, ARTICULATION_GHOST},    // A1
    {false, 0.0f, 2.75f, 0.35f, 55.0f, 0.88f, ARTICULATION_THUMB},   // A1
    {false, 0.0f, 3.25f, 0.34f, 196.0f, 0.85f, ARTICULATION_POP},    // G3
    {false, 0.0f, 3.75f, 0.24f, 49.0f, 0.78f, ARTICULATION_THUMB},   // G1
    {false, 0.0f, 4.0f, 0.44f, 41.203f, 0.96f, ARTICULATION_THUMB},  // E1
    {false, 0.0f, 4.5f, 0.17f, 41.203f, 0.35f, ARTICULATION_GHOST},  // E1
    {false, 0.0f, 4.75f, 0.36f, 164.814f, 0.9f, ARTICULATION_POP},   // E3
    {false, 0.0f, 5.25f, 0.36f, 61.735f, 0.86f, ARTICULATION_THUMB}, // B1
    {false, 0.0f, 5.75f, 0.32f, 220.0f, 0.84f, ARTICULATION_POP},    // A3
    {false, 0.0f, 6.25f, 0.34f, 55.0f, 0.88f, ARTICULATION_THUMB},   // A1
    {false, 0.0f, 6.75f, 0.34f, 49.0f, 0.86f, ARTICULATION_THUMB},   // G1
    {false, 0.0f, 7.25f, 0.3f, 146.832f, 0.82f, ARTICULATION_POP},   // D3
    {false, 0.0f, 7.6f, 0.28f, 46.249f, 0.8f, ARTICULATION_THUMB},   // F#1
};

// Picked eighth-note line, 132 bpm, 4900 Hz tone.
inline constexpr RiffNote RIFF_NOTES_2[] = {
    {false, 0.0f, 0.0f, 0.42f, 36.708f, 0.98f, ARTICULATION_PICK},  // D1
    {false, 0.0f, 0.5f, 0.22f, 36.708f, 0.82f, ARTICULATION_PICK},  // D1
    {false, 0.0f, 0.75f, 0.22f, 36.708f, 0.86f, ARTICULATION_PICK}, // D1
    {false, 0.0f, 1.0f, 0.44f, 43.654f, 0.92f, ARTICULATION_PICK},  // F1
    {false, 0.0f, 1.5f, 0.44f, 49.0f, 0.9f, ARTICULATION_PICK},     // G1
    {false, 0.0f, 2.0f, 0.42f, 36.708f, 0.96f, ARTICULATION_PICK},  // D1
    {false, 0.0f, 2.5f, 0.22f, 36.708f, 0.82f, ARTICULATION_PICK},  // D1
    {false, 0.0f, 2.75f, 0.22f, 36.708f, 0.86f, ARTICULATION_PICK}, // D1
    {false, 0.0f, 3.0f, 0.44f, 55.0f, 0.94f, ARTICULATION_PICK},    // A1
    {false, 0.0f, 3.5f, 0.4f, 49.0f, 0.88f, ARTICULATION_PICK},     // G1
    {false, 0.0f, 4.0f, 0.42f, 36.708f, 0.98f, ARTICULATION_PICK},  // D1
    {false, 0.0f, 4.5f, 0.22f, 36.708f, 0.84f, ARTICULATION_PICK},  // D1
    {false, 0.0f, 4.75f, 0.22f, 36.708f, 0.86f, ARTICULATION_PICK}, // D1
    {false, 0.0f, 5.0f, 0.44f, 65.406f, 0.92f, ARTICULATION_PICK},  // C2
    {false, 0.0f, 5.5f, 0.44f, 58.27f, 0.9f, ARTICULATION_PICK},    // A#1
    {false, 0.0f, 6.0f, 0.44f, 55.0f, 0.94f, ARTICULATION_PICK},    // A1
    {false, 0.0f, 6.5f, 0.44f, 49.0f, 0.9f, ARTICULATION_PICK},     // G1
    {false, 0.0f, 7.0f, 0.44f, 43.654f, 0.92f, ARTICULATION_PICK},  // F1
    {false, 0.0f, 7.5f, 0.36f, 41.203f, 0.86f, ARTICULATION_PICK},  // E1
};

inline constexpr RiffVariant RIFF_VARIANTS[] = {
    {90.0f, -20106.193f, RIFF_NOTES_0},
    {108.0f, -35185.840f, RIFF_NOTES_1},
    {132.0f, -30787.609f, RIFF_NOTES_2},
};

// One loop of the given variant at sample_rate (below 8000 Hz renders as
// 8000): zero mean, peak magnitude 0.3. Variants past the last render the
// last, as the riff player reads them.
std::vector<float> render_riff(std::uint32_t sample_rate, std::uint64_t variant);

// The same synthesis over any note list; render_riff picks from RIFF_VARIANTS.
std::vector<float> render_riff_variant(std::uint32_t sample_rate, const RiffVariant& variant);

}  // namespace bv_engine
