// Factory voices of drive, synth and ambient tones, in bank order.
#include "factory_recipes.hpp"

namespace bv_engine::factory {
namespace {

// clang-format off
constexpr Recipe ROCK_SYNTH[] = {
    // 18
    {"Rock Drive", 3, std::nullopt,
     {{ModuleKind::Drive, true}},
     {
         {ModuleKind::Drive, "drive", 14.0f},
         {ModuleKind::Drive, "tone", 0.62f},
         {ModuleKind::Drive, "blend", 0.72f},
         {ModuleKind::Drive, "mode", 1.0f},
         {ModuleKind::Eq, "low", 2.5f},
         {ModuleKind::Eq, "low_mid", -1.5f},
         {ModuleKind::Eq, "high_mid", 2.0f},
         {ModuleKind::Cab, "level", 0.9f},
     }},
    // 19
    {"SVT Crunch", 3, -1.5f,
     {{ModuleKind::Preamp, true}},
     {
         {ModuleKind::Preamp, "voicing", 2.0f},
         {ModuleKind::Preamp, "gain", 6.5f},
         {ModuleKind::Preamp, "grit", 0.64f},
         {ModuleKind::Preamp, "bass", 3.5f},
         {ModuleKind::Preamp, "mid", 2.5f},
         {ModuleKind::Preamp, "treble", 1.0f},
         {ModuleKind::Cab, "voicing", 2.0f},
         {ModuleKind::Cab, "level", 0.85f},
     }},
    // 20
    {"Dark Split Grit", 3, -2.0f,
     {{ModuleKind::Gate, true}, {ModuleKind::Drive, true}},
     {
         {ModuleKind::Gate, "threshold", -54.0f},
         {ModuleKind::Comp, "threshold", -22.0f},
         {ModuleKind::Comp, "ratio", 5.0f},
         {ModuleKind::Comp, "attack", 6.0f},
         {ModuleKind::Drive, "drive", 19.0f},
         {ModuleKind::Drive, "tone", 0.76f},
         {ModuleKind::Drive, "blend", 0.62f},
         {ModuleKind::Drive, "mode", 2.0f},
         {ModuleKind::Preamp, "voicing", 3.0f},
         {ModuleKind::Preamp, "grit", 0.58f},
         {ModuleKind::Eq, "low", 3.5f},
         {ModuleKind::Eq, "low_mid", -3.0f},
         {ModuleKind::Eq, "high_mid", 4.0f},
         {ModuleKind::Eq, "high", 3.0f},
         {ModuleKind::Cab, "voicing", 2.0f},
     }},
    // 21
    {"Modern Metal", 3, -2.5f,
     {{ModuleKind::Gate, true}, {ModuleKind::Drive, true}, {ModuleKind::Limiter, true}},
     {
         {ModuleKind::Gate, "threshold", -50.0f},
         {ModuleKind::Gate, "mode", 1.0f},
         {ModuleKind::Comp, "threshold", -20.0f},
         {ModuleKind::Comp, "ratio", 6.5f},
         {ModuleKind::Comp, "attack", 4.0f},
         {ModuleKind::Drive, "drive", 22.0f},
         {ModuleKind::Drive, "tone", 0.82f},
         {ModuleKind::Drive, "blend", 0.58f},
         {ModuleKind::Drive, "mode", 2.0f},
         {ModuleKind::Preamp, "voicing", 3.0f},
         {ModuleKind::Preamp, "gain", 6.0f},
         {ModuleKind::Preamp, "grit", 0.72f},
         {ModuleKind::Eq, "low", 4.0f},
         {ModuleKind::Eq, "low_mid", -3.5f},
         {ModuleKind::Eq, "high_mid", 4.5f},
         {ModuleKind::Eq, "high", 3.5f},
         {ModuleKind::Cab, "voicing", 2.0f},
     }},
    // 22
    {"Punk Pick Bite", 3, -1.5f,
     {{ModuleKind::Drive, true}},
     {
         {ModuleKind::Drive, "drive", 15.0f},
         {ModuleKind::Drive, "tone", 0.74f},
         {ModuleKind::Drive, "blend", 0.7f},
         {ModuleKind::Drive, "mode", 1.0f},
         {ModuleKind::Preamp, "voicing", 2.0f},
         {ModuleKind::Preamp, "mid", 3.5f},
         {ModuleKind::Preamp, "treble", 3.0f},
         {ModuleKind::Eq, "low", 1.5f},
         {ModuleKind::Eq, "high_mid", 3.8f},
         {ModuleKind::Eq, "high", 2.8f},
         {ModuleKind::Cab, "voicing", 2.0f},
     }},
    // 23
    {"Stoner Doom", 3, -2.5f,
     {{ModuleKind::Drive, true}},
     {
         {ModuleKind::Drive, "drive", 24.0f},
         {ModuleKind::Drive, "tone", 0.34f},
         {ModuleKind::Drive, "blend", 0.74f},
         {ModuleKind::Drive, "mode", 3.0f},
         {ModuleKind::Preamp, "voicing", 2.0f},
         {ModuleKind::Preamp, "bass", 4.5f},
         {ModuleKind::Preamp, "mid", 2.0f},
         {ModuleKind::Eq, "low", 4.5f},
         {ModuleKind::Eq, "high", -3.5f},
         {ModuleKind::Cab, "voicing", 0.0f},
     }},
    // 24
    {"Fuzz Sub", 4, -2.0f,
     {{ModuleKind::Drive, true}, {ModuleKind::Octave, true}},
     {
         {ModuleKind::Drive, "drive", 22.0f},
         {ModuleKind::Drive, "tone", 0.35f},
         {ModuleKind::Drive, "blend", 0.8f},
         {ModuleKind::Drive, "mode", 3.0f},
         {ModuleKind::Octave, "mix", 0.55f},
         {ModuleKind::Octave, "range", 0.0f},
         {ModuleKind::Eq, "low", 4.0f},
         {ModuleKind::Eq, "high", -4.0f},
         {ModuleKind::Comp, "threshold", -28.0f},
     }},
    // 25
    {"Moog Sub-Octave", 4, -1.5f,
     {{ModuleKind::Octave, true}, {ModuleKind::Envelope, true}},
     {
         {ModuleKind::Octave, "mix", 0.68f},
         {ModuleKind::Octave, "range", 0.0f},
         {ModuleKind::Envelope, "sens", -18.0f},
         {ModuleKind::Envelope, "res", 0.52f},
         {ModuleKind::Envelope, "range", 980.0f},
         {ModuleKind::Envelope, "decay", 340.0f},
         {ModuleKind::Envelope, "mix", 0.65f},
         {ModuleKind::Eq, "low", 4.5f},
         {ModuleKind::Eq, "high", -5.0f},
         {ModuleKind::Cab, "voicing", 1.0f},
     }},
    // 26
    {"Acid Sweep Bass", 4, -2.0f,
     {{ModuleKind::Envelope, true}, {ModuleKind::Drive, true}},
     {
         {ModuleKind::Envelope, "sens", -15.0f},
         {ModuleKind::Envelope, "res", 0.84f},
         {ModuleKind::Envelope, "range", 2400.0f},
         {ModuleKind::Envelope, "decay", 190.0f},
         {ModuleKind::Envelope, "mix", 0.9f},
         {ModuleKind::Drive, "drive", 13.0f},
         {ModuleKind::Drive, "tone", 0.65f},
         {ModuleKind::Drive, "blend", 0.58f},
         {ModuleKind::Drive, "mode", 2.0f},
         {ModuleKind::Cab, "voicing", 1.0f},
     }},
    // 27
    {"Electro Pulse", 4, -1.5f,
     {{ModuleKind::Octave, true}, {ModuleKind::Chorus, true}, {ModuleKind::Drive, true}},
     {
         {ModuleKind::Octave, "mix", 0.48f},
         {ModuleKind::Drive, "drive", 12.0f},
         {ModuleKind::Drive, "blend", 0.54f},
         {ModuleKind::Chorus, "rate", 1.1f},
         {ModuleKind::Chorus, "depth", 0.62f},
         {ModuleKind::Chorus, "mix", 0.36f},
         {ModuleKind::Eq, "low", 3.8f},
         {ModuleKind::Eq, "high", 2.0f},
     }},
    // 28
    {"Deep Sub-2", 4, -1.5f,
     {{ModuleKind::Octave, true}, {ModuleKind::Limiter, true}},
     {
         {ModuleKind::Octave, "mix", 0.6f},
         {ModuleKind::Octave, "range", 1.0f},
         {ModuleKind::Comp, "threshold", -26.0f},
         {ModuleKind::Comp, "ratio", 5.0f},
         {ModuleKind::Eq, "low", 4.5f},
         {ModuleKind::Eq, "high", -5.5f},
         {ModuleKind::Eq, "hpf", 24.0f},
         {ModuleKind::Cab, "voicing", 0.0f},
     }},
    // 29
    {"Ambient Sub", 5, std::nullopt,
     {{ModuleKind::Reverb, true}, {ModuleKind::Delay, true}},
     {
         {ModuleKind::Reverb, "decay", 0.68f},
         {ModuleKind::Reverb, "damping", 0.55f},
         {ModuleKind::Reverb, "predelay", 34.0f},
         {ModuleKind::Reverb, "mix", 0.28f},
         {ModuleKind::Delay, "time", 480.0f},
         {ModuleKind::Delay, "feedback", 0.32f},
         {ModuleKind::Delay, "mix", 0.18f},
         {ModuleKind::Cab, "level", 0.55f},
         {ModuleKind::Eq, "high", -2.0f},
     }},
    // 30
    {"Chorus Fretless", 5, std::nullopt,
     {{ModuleKind::Chorus, true}, {ModuleKind::Reverb, true}},
     {
         {ModuleKind::Chorus, "rate", 0.42f},
         {ModuleKind::Chorus, "depth", 0.65f},
         {ModuleKind::Chorus, "mix", 0.42f},
         {ModuleKind::Reverb, "decay", 0.56f},
         {ModuleKind::Reverb, "damping", 0.52f},
         {ModuleKind::Reverb, "mix", 0.24f},
         {ModuleKind::Eq, "low", 2.0f},
         {ModuleKind::Eq, "high_mid", 2.6f},
         {ModuleKind::Cab, "voicing", 4.0f},
     }},
    // 31
    {"Dub Echo Space", 5, -1.5f,
     {{ModuleKind::Delay, true}, {ModuleKind::Reverb, true}},
     {
         {ModuleKind::Delay, "time", 360.0f},
         {ModuleKind::Delay, "feedback", 0.54f},
         {ModuleKind::Delay, "mix", 0.3f},
         {ModuleKind::Reverb, "decay", 0.72f},
         {ModuleKind::Reverb, "damping", 0.64f},
         {ModuleKind::Reverb, "mix", 0.26f},
         {ModuleKind::Eq, "low", 4.0f},
         {ModuleKind::Eq, "high", -4.5f},
         {ModuleKind::Cab, "voicing", 0.0f},
     }},
};
// clang-format on

static_assert(std::size(ROCK_SYNTH) == 14);
// Evaluated while compiling, so a recipe the check rejects stops the build instead of surfacing
// when a voice is loaded. Control keys are plain strings, whose spelling the type system cannot
// verify. A control entry needs no matching switch: Rock Drive switches on only Drive, yet also
// sets Eq and Cab controls. The count asserted before this guards against a lost or extra entry:
// voices 18 to 31 make 31 - 18 + 1 = 14, so adding a voice means updating that number too.
static_assert(recipes_are_valid(ROCK_SYNTH));

}  // namespace

// Hands out a view of the constant table, not a copy. The table lives as long as the program, so
// the span stays valid and the caller owns nothing. Entries keep the table's order: index i is the
// voice numbered 18 + i, so index 0 is Rock Drive and index 13 is Dub Echo Space, number 31.
// Reordering the table therefore changes which voice a position means. The third field may be
// empty, as in Ambient Sub, so readers must test it before using its value.
std::span<const Recipe> rock_synth_recipes() noexcept { return ROCK_SYNTH; }

}  // namespace bv_engine::factory
