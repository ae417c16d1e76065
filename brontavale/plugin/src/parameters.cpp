/*
 * Defines the fixed table that ties parameter ids to module toggles, module controls and master
 * settings, and converts their values between normalized positions, plain units, rack fields and
 * text. The table is built at compile time, and nearly every function first resolves an id to an
 * address and then switches on its kind. Writes go into a rack through set_param_in_rack and come
 * back through param_normalized_from_rack, while text entry ends in a normalized position that
 * still has to be set. There is no mutable shared state, so results depend on the arguments and
 * the constant tables alone.
 */
#include "brontavale/plugin/parameters.hpp"

#include <array>
#include <charconv>
#include <cfloat>
#include <cmath>

#include "fx_core/numeric.hpp"
#include "platform/ascii_case.hpp"

namespace brontavale::plugin {
namespace {

using bv_engine::ControlKind;
using bv_engine::ControlSpec;
using bv_engine::ControlUnit;
using bv_engine::MODULE_CATALOG;
using bv_engine::ModuleKind;
using bv_engine::RackState;
using fx_core::OutputControl;

// For kinds 0 to 10 this is how many controls sit right behind the module's toggle in the first
// run of ids; the remainder come further on. Kinds 12 to 15 are laid out whole, and there the
// count just marks where extension controls begin. The default takes in the full control list, so
// later_controls adds nothing for such a kind.
constexpr std::size_t legacy_count(std::size_t kind) {
    switch (kind) {
        case 1: return 6;    // comp
        case 4: return 2;    // octave
        case 5: return 3;    // chorus
        case 7: return 3;    // delay
        case 8: return 4;    // reverb
        case 9: return 6;    // envelope
        case 12: return 4;   // dynamic-eq
        case 13: return 4;   // expander
        case 14: return 4;   // acoustic-room
        case 15: return 4;   // stereo-image
        default: return MODULE_CATALOG[kind].controls.size();
    }
}

constexpr ParamAddress toggle(std::size_t k) { return {ParamKind::ModuleToggle, static_cast<std::uint8_t>(k), 0}; }
constexpr ParamAddress control(std::size_t k, std::size_t i) {
    return {ParamKind::ModuleControl, static_cast<std::uint8_t>(k), i};
}

// Filled during constant evaluation, so a push beyond PARAM_COUNT stops the build instead of
// writing past the array.
struct ParamList {
    std::array<ParamAddress, PARAM_COUNT> entries{};
    std::size_t size = 0;
    constexpr void push(ParamAddress a) { entries[size++] = a; }
    constexpr void module_all(std::size_t k) {
        push(toggle(k));
        for (std::size_t i = 0; i < MODULE_CATALOG[k].controls.size(); ++i) push(control(k, i));
    }
    constexpr void later_controls(std::size_t k) {
        for (std::size_t i = legacy_count(k); i < MODULE_CATALOG[k].controls.size(); ++i) push(control(k, i));
    }
};

// The order of the pushes is the numbering: an entry's position is its id. Inserting or moving one
// shifts the ids behind it, and with them what saved host automation points at. New entries
// therefore belong at the end, with PARAM_COUNT raised to match.
constexpr ParamList build_list() {
    ParamList list;
    for (std::size_t k = 0; k <= 10; ++k) {
        list.push(toggle(k));
        for (std::size_t i = 0; i < legacy_count(k); ++i) list.push(control(k, i));
    }
    list.push({ParamKind::MasterLevel, 0, 0});
    list.push({ParamKind::MasterLimiter, 0, 0});
    list.module_all(11);
    // Controls beyond the legacy count follow here in this exact module order, not in ascending
    // order. For module 1 that means controls from index 6 on, since 0 to 5 already stand behind
    // its toggle.
    for (std::size_t k : {7, 8, 1, 5}) list.later_controls(k);
    for (std::uint8_t g = 0; g < 4; ++g) list.push({ParamKind::GuardControl, g, 0});
    for (std::size_t k : {12, 13, 14}) list.module_all(k);
    list.later_controls(4);
    list.later_controls(9);
    list.module_all(15);
    return list;
}

constexpr ParamList PARAM_LIST = build_list();
// These checks pin the length and four landmarks of the numbering. The four guard entries take 98
// to 101, which is why module 12 has to begin at 102; a catalogue change that shifts an earlier
// block fails here.
static_assert(PARAM_LIST.size == PARAM_COUNT);
static_assert(PARAM_LIST.entries[56].kind == ParamKind::MasterLevel);
static_assert(PARAM_LIST.entries[98].kind == ParamKind::GuardControl);
static_assert(PARAM_LIST.entries[102] == toggle(12));
static_assert(PARAM_LIST.entries[187] == toggle(15));

// Null means that the address is not a module control or lies outside the catalogue, so callers
// test the result before using it.
const ControlSpec* control_spec(const ParamAddress& a) noexcept {
    if (a.kind != ParamKind::ModuleControl || a.module >= MODULE_CATALOG.size()) return nullptr;
    const auto& controls = MODULE_CATALOG[a.module].controls;
    return a.index < controls.size() ? &controls[a.index] : nullptr;
}

// Guard entries carry their control number in the module field. The mask keeps it within 0 to 3,
// so it can index the spec table.
OutputControl guard_control(const ParamAddress& a) noexcept { return static_cast<OutputControl>(a.module & 3); }

// Ceiling is served by the default branch.
float guard_value(const fx_core::OutputControls& g, OutputControl c) noexcept {
    switch (c) {
        case OutputControl::Release: return g.release_ms;
        case OutputControl::Hold: return g.hold_ms;
        case OutputControl::AutoRelease: return g.auto_release_pct;
        default: return g.ceiling_db;
    }
}

std::string_view unit_text(ControlUnit unit) noexcept {
    switch (unit) {
        case ControlUnit::Decibels: return "dB";
        case ControlUnit::DecibelsFullScale: return "dBFS";
        case ControlUnit::Hertz: return "Hz";
        case ControlUnit::Milliseconds: return "ms";
        case ControlUnit::Seconds: return "s";
        case ControlUnit::Percent: return "%";
        case ControlUnit::Ratio: return ":1";
        case ControlUnit::Semitones: return "st";
        case ControlUnit::Octaves: return "oct";
        case ControlUnit::Degrees: return "°";
        default: return "";
    }
}

bool is_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view trim(std::string_view s) noexcept {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// The whole text as one decimal number (an optional sign, digits, one
// point); partial reads fail.
std::optional<float> parse_f32(std::string_view s) noexcept {
    // from_chars does not accept a leading plus, so one is removed. A second sign behind it is
    // left in place to fail; otherwise "+-3" would read as -3.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    float value = 0.0f;
    // The general format also reads exponents, "inf" and "nan", which is why callers test the
    // result with isfinite.
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

std::string fixed_text(float value, int decimals) {
    // With one decimal, the longest finite float needs 42 characters: a sign, 39 digits, the point
    // and the decimal.
    char digits[64];
    const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    return std::string(digits, r.ptr);
}

}  // namespace

// The float knob law of the guard does not map every value back to itself:
// many release positions read as a value whose own position reads as another
// (the float log and pow roundings do not cancel). Such a value is
// carried along those save-and-reload steps until it stays put, so a value
// set by the host, its automation or a chunk saves as a chunk that reloads
// bit for bit. Every f32 position settles within five steps; the bound only
// keeps the loop finite, and the default is a value that stays put.
float settled_guard_value(fx_core::OutputControl control, float position) noexcept {
    float value = fx_core::output_control_from_position(control, position);
    for (int step = 0; step < 16; ++step) {
        const float again =
            fx_core::output_control_from_position(control, fx_core::output_control_to_position(control, value));
        // The comparison is on bits, not within a tolerance, because the aim is an exact reload.
        if (fx_core::bits_equal(again, value)) return value;
        value = again;
    }
    return fx_core::OUTPUT_CONTROL_SPECS[static_cast<std::size_t>(control)].default_value;
}


// Casting a double beyond float's range is undefined in C++, so such values become infinities
// explicitly. NaN fails both comparisons and stays NaN; functions further on handle non-finite
// input by kind.
float host_value_to_f32(double v) noexcept {
    if (v > static_cast<double>(FLT_MAX)) return INFINITY;
    if (v < -static_cast<double>(FLT_MAX)) return -INFINITY;
    return static_cast<float>(v);
}

std::size_t module_legacy_param_count(ModuleKind kind) noexcept {
    const auto k = bv_engine::kind_index(kind);
    return k < MODULE_CATALOG.size() ? legacy_count(k) : 0;
}

// An id outside the table gives a default-constructed address instead of an out-of-range read.
ParamAddress resolve_param_address(std::uint32_t id) noexcept {
    return id < PARAM_COUNT ? PARAM_LIST.entries[id] : ParamAddress{};
}

// A linear search, the reverse of resolve_param_address; an address that is not in the table gives
// nullopt.
std::optional<std::uint32_t> param_index_of(const ParamAddress& address) noexcept {
    for (std::uint32_t id = 0; id < PARAM_COUNT; ++id) {
        if (PARAM_LIST.entries[id] == address) return id;
    }
    return std::nullopt;
}

// Guard controls count as extensions, as do module controls from the legacy count upwards: for
// module 1, index 5 is not one and index 6 is. Toggles and the two master settings are never
// extensions.
bool is_extension_param(std::uint32_t id) noexcept {
    const ParamAddress a = resolve_param_address(id);
    if (a.kind == ParamKind::GuardControl) return true;
    return a.kind == ParamKind::ModuleControl && a.index >= legacy_count(a.module);
}

// PARAM_COUNT stands for "not found", and the id checks in ParamStore reject it.
std::uint32_t module_toggle_param(ModuleKind kind) noexcept {
    return param_index_of(toggle(bv_engine::kind_index(kind))).value_or(PARAM_COUNT);
}

// The range test must come before legacy_count, whose default branch indexes the catalogue. When a
// module has no controls beyond its legacy ones, the address looked up does not exist and the
// result is PARAM_COUNT. Module 12 has its toggle at 102 and control 0 at 103, so its extension
// controls start at 107 if it has more than four.
std::uint32_t module_extension_param_start(ModuleKind kind) noexcept {
    const auto k = bv_engine::kind_index(kind);
    if (k >= MODULE_CATALOG.size()) return PARAM_COUNT;
    return param_index_of(control(k, legacy_count(k))).value_or(PARAM_COUNT);
}

std::string param_title(std::uint32_t id) {
    const ParamAddress a = resolve_param_address(id);
    switch (a.kind) {
        case ParamKind::ModuleToggle: return std::string(MODULE_CATALOG[a.module].name) + " / Enabled";
        case ParamKind::ModuleControl: {
            const ControlSpec* c = control_spec(a);
            return std::string(MODULE_CATALOG[a.module].name) + " / " + (c ? std::string(c->label) : "?");
        }
        case ParamKind::MasterLevel: return "Master / Level";
        case ParamKind::MasterLimiter: return "Master / Limiter";
        case ParamKind::GuardControl:
            return "Master / Peak Guard / " +
                   std::string(fx_core::OUTPUT_CONTROL_SPECS[static_cast<std::size_t>(guard_control(a))].label);
        default: return "—";
    }
}

// Leaves out the module or master prefix where a label can stand alone, and falls back to the full
// title otherwise.
std::string param_short_title(std::uint32_t id) {
    const ParamAddress a = resolve_param_address(id);
    switch (a.kind) {
        case ParamKind::ModuleToggle: return std::string(MODULE_CATALOG[a.module].name) + " on";
        case ParamKind::ModuleControl:
            if (const ControlSpec* c = control_spec(a)) return std::string(c->label);
            return param_title(id);
        case ParamKind::GuardControl:
            return std::string(fx_core::OUTPUT_CONTROL_SPECS[static_cast<std::size_t>(guard_control(a))].label);
        default: return param_title(id);
    }
}

std::string param_units(std::uint32_t id) {
    const ParamAddress a = resolve_param_address(id);
    switch (a.kind) {
        case ParamKind::ModuleControl: {
            const ControlSpec* c = control_spec(a);
            // A choice shows its label as the value, so a unit behind it would make no sense.
            if (!c || c->kind == ControlKind::Choice) return "";
            return std::string(unit_text(c->unit));
        }
        case ParamKind::MasterLevel: return "dB";
        case ParamKind::GuardControl:
            // The ceiling's unit is fixed as plain dB here instead of coming from the spec table;
            // parse_output_control accepts dB for it too.
            return guard_control(a) == OutputControl::Ceiling
                       ? "dB"
                       : std::string(fx_core::OUTPUT_CONTROL_SPECS[static_cast<std::size_t>(guard_control(a))].unit);
        default: return "";
    }
}

// Counts the steps between values, not the values: a choice with four labels gives 3 and an on/off
// switch gives 1. In VST3 a count of 0 means a continuous parameter.
std::int32_t param_step_count(std::uint32_t id) noexcept {
    const ParamAddress a = resolve_param_address(id);
    switch (a.kind) {
        case ParamKind::ModuleToggle:
        case ParamKind::MasterLimiter: return 1;
        case ParamKind::ModuleControl: {
            const ControlSpec* c = control_spec(a);
            if (c && c->kind == ControlKind::Choice && !c->labels.empty()) {
                return static_cast<std::int32_t>(c->labels.size() - 1);
            }
            return 0;
        }
        default: return 0;
    }
}

float param_default_normalized(std::uint32_t id) noexcept {
    const ParamAddress a = resolve_param_address(id);
    switch (a.kind) {
        case ParamKind::ModuleToggle: return MODULE_CATALOG[a.module].enabled_by_default ? 1.0f : 0.0f;
        case ParamKind::ModuleControl: {
            const ControlSpec* c = control_spec(a);
            return c ? c->to_position(c->default_value) : 0.0f;
        }
        // This is 0 dB on the master scale: 36 * 2/3 - 24 = 0.
        case ParamKind::MasterLevel: return 2.0f / 3.0f;
        case ParamKind::MasterLimiter: return 1.0f;
        case ParamKind::GuardControl: {
            const OutputControl g = guard_control(a);
            return fx_core::output_control_to_position(
                g, fx_core::OUTPUT_CONTROL_SPECS[static_cast<std::size_t>(g)].default_value);
        }
        default: return 0.0f;
    }
}

// Unit 10 belongs to the master and guard parameters, so module numbers step over it: module 8 is
// unit 9 and module 9 is unit 11.
std::int32_t param_unit_id(std::uint32_t id) noexcept {
    const ParamAddress a = resolve_param_address(id);
    if (a.kind == ParamKind::ModuleToggle || a.kind == ParamKind::ModuleControl) {
        return a.module <= 8 ? a.module + 1 : a.module + 2;
    }
    return 10;
}

// Master level spans -24 to 12 dB, so 0.5 gives -6; NaN counts as 0 and gives -24. Switches pass
// through unchanged, without rounding to on or off.
double normalized_param_to_plain(std::uint32_t id, double n) noexcept {
    const ParamAddress a = resolve_param_address(id);
    switch (a.kind) {
        case ParamKind::ModuleControl:
            if (const ControlSpec* c = control_spec(a)) return c->from_position(host_value_to_f32(n));
            return n;
        case ParamKind::MasterLevel: {
            const double x = std::isnan(n) ? 0.0 : (n < 0.0 ? 0.0 : (n > 1.0 ? 1.0 : n));
            return 36.0 * x - 24.0;
        }
        case ParamKind::GuardControl:
            return fx_core::output_control_from_position(guard_control(a), host_value_to_f32(n));
        default: return n;
    }
}

// The inverse of normalized_param_to_plain: for the master level, -6 dB gives 18 / 36 = 0.5, and
// values outside the scale stop at 0 or 1.
double plain_param_to_normalized(std::uint32_t id, double p) noexcept {
    const ParamAddress a = resolve_param_address(id);
    switch (a.kind) {
        case ParamKind::ModuleControl:
            if (const ControlSpec* c = control_spec(a)) return c->to_position(host_value_to_f32(p));
            return p;
        case ParamKind::MasterLevel: {
            const double x = (p + 24.0) / 36.0;
            return std::isnan(x) ? 0.0 : (x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x));
        }
        case ParamKind::GuardControl:
            return fx_core::output_control_to_position(guard_control(a), host_value_to_f32(p));
        default: return p;
    }
}

// Works from an address, so no id is needed. Unlike plain_param_to_normalized, it turns switches
// into exactly 0 or 1, with 0.5 counting as on.
float plain_to_normalized_by_address(const ParamAddress& a, float p) noexcept {
    float n = 0.0f;
    switch (a.kind) {
        case ParamKind::ModuleToggle:
        case ParamKind::MasterLimiter: n = p >= 0.5f ? 1.0f : 0.0f; break;
        case ParamKind::ModuleControl:
            if (const ControlSpec* c = control_spec(a)) {
                n = c->to_position(p);
            } else {
                n = p;
            }
            break;
        case ParamKind::MasterLevel: n = (p + 24.0f) / 36.0f; break;
        case ParamKind::GuardControl: n = fx_core::output_control_to_position(guard_control(a), p); break;
        default: n = p; break;
    }
    // A non-finite result becomes 0 before clamping can see it, so a master level of +infinity
    // gives 0 here, not 1.
    return std::isfinite(n) ? fx_core::clamp_keeping_nan<float>(n, 0.0f, 1.0f) : 0.0f;
}

// Brings a host value to what a slot may hold. Module controls travel to the plain value, through
// the control's clamp and back, so the stored position belongs to a value the control accepts.
// Switches become exactly 0 or 1.
float normalize_param_value(std::uint32_t id, float value) noexcept {
    const bool finite = std::isfinite(value);
    const float x = finite ? fx_core::clamp_keeping_nan<float>(value, 0.0f, 1.0f) : 0.0f;
    const ParamAddress a = resolve_param_address(id);
    switch (a.kind) {
        case ParamKind::ModuleControl:
            if (const ControlSpec* c = control_spec(a)) return c->to_position(c->clamp(c->from_position(x)));
            return x;
        case ParamKind::MasterLevel: return x;
        // Zero is a real guard position, so non-finite input takes the default instead. Settling
        // to a value that reloads exactly is left to set_param_in_rack.
        case ParamKind::GuardControl: return finite ? x : param_default_normalized(id);
        case ParamKind::ModuleToggle:
        case ParamKind::MasterLimiter: return x >= 0.5f ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

// Nothing is clamped here, so the rack should be sanitized beforehand, as replace_rack_state does.
// An unsanitized master level of 48 dB would come out as 2.
float param_normalized_from_rack(std::uint32_t id, const RackState& rack) noexcept {
    const ParamAddress a = resolve_param_address(id);
    switch (a.kind) {
        case ParamKind::ModuleControl:
            if (const ControlSpec* c = control_spec(a)) return c->to_position(rack.modules[a.module].values[a.index]);
            return 0.0f;
        case ParamKind::MasterLevel: return (rack.master_level_db + 24.0f) / 36.0f;
        case ParamKind::MasterLimiter: return rack.limiter ? 1.0f : 0.0f;
        case ParamKind::GuardControl:
            return fx_core::output_control_to_position(guard_control(a), guard_value(rack.guard, guard_control(a)));
        case ParamKind::ModuleToggle: return rack.modules[a.module].enabled ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

// Takes a normalized value, clamps it to 0 to 1 and writes the matching rack field. The rack alone
// changes: the caller has to reapply it to the engine, and does so once after a batch of edits.
void set_param_in_rack(std::uint32_t id, RackState& rack, float value) noexcept {
    const ParamAddress a = resolve_param_address(id);
    // Handled before x is computed, because x would turn NaN into position 0 and so into an actual
    // guard setting.
    if (!std::isfinite(value) && a.kind == ParamKind::GuardControl) {
        const OutputControl g = guard_control(a);
        fx_core::set_output_control(rack.guard, g, fx_core::OUTPUT_CONTROL_SPECS[static_cast<std::size_t>(g)].default_value);
        return;
    }
    const float x = std::isfinite(value) ? fx_core::clamp_keeping_nan<float>(value, 0.0f, 1.0f) : 0.0f;
    switch (a.kind) {
        case ParamKind::ModuleControl:
            if (const ControlSpec* c = control_spec(a)) {
                rack.modules[a.module].values[a.index] = c->from_position(x);
                rack.sanitize();
            }
            break;
        case ParamKind::MasterLevel: {
            rack.master_level_db = 36.0f * x - 24.0f;
            fx_core::sanitize_output_controls(rack.guard);
            const float level = rack.master_level_db;
            rack.master_level_db = std::isfinite(level) ? (level < -24.0f ? -24.0f : (level > 12.0f ? 12.0f : level)) : 0.0f;
            break;
        }
        case ParamKind::MasterLimiter: rack.limiter = x >= 0.5f; break;
        case ParamKind::GuardControl:
            // The settled value's position leads back to the same value, so reading it with
            // param_normalized_from_rack and setting it again changes nothing.
            fx_core::set_output_control(rack.guard, guard_control(a), settled_guard_value(guard_control(a), x));
            break;
        case ParamKind::ModuleToggle: rack.modules[a.module].enabled = x >= 0.5f; break;
        default: break;
    }
}

std::string format_param_value(std::uint32_t id, const RackState& rack) {
    const ParamAddress a = resolve_param_address(id);
    switch (a.kind) {
        case ParamKind::ModuleControl:
            if (const ControlSpec* c = control_spec(a)) return c->value_text(rack.modules[a.module].values[a.index]);
            return "—";
        case ParamKind::MasterLevel: {
            std::string text = fixed_text(rack.master_level_db, 1);
            // Zero gets a plus as well, so 0 shows as "+0.0 dB" and 3 as "+3.0 dB".
            if (text.front() != '-') text.insert(text.begin(), '+');
            return text + " dB";
        }
        case ParamKind::MasterLimiter: return rack.limiter ? "On" : "Off";
        case ParamKind::ModuleToggle: return rack.modules[a.module].enabled ? "On" : "Off";
        case ParamKind::GuardControl:
            // The guard mode is passed along because the formatter takes true-peak operation into
            // account.
            return fx_core::format_output_control(guard_control(a), guard_value(rack.guard, guard_control(a)),
                                                  rack.guard_mode == bv_engine::GUARD_MODE_TRUE_PEAK);
        default: return "—";
    }
}

// Returns a plain value in the control's own range, not a position; param_value_from_text does
// that last conversion. Text that yields no finite number gives nullopt, so a typing error does
// not become a setting.
std::optional<float> control_value_from_text(const ControlSpec& c, std::string_view text) {
    text = trim(text);
    if (text.empty()) return std::nullopt;
    if (c.off_at_default && platform::equal_ignoring_ascii_case(text, "off")) return c.default_value;
    // A choice matches by label, ignoring ASCII case, and its value is the label's index. A typed
    // number fails unless it is itself a label.
    if (c.kind == ControlKind::Choice) {
        for (std::size_t i = 0; i < c.labels.size(); ++i) {
            if (platform::equal_ignoring_ascii_case(text, c.labels[i])) return static_cast<float>(i);
        }
        return std::nullopt;
    }
    std::string number;
    // Collects the leading number and drops whatever follows without checking it, so "250 ms"
    // gives 250. A comma counts as the decimal point: "1,5" gives 1.5, whereas "1,234.5" becomes
    // "1.234.5" and is refused by parse_f32.
    for (const char ch : text) {
        if ((ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.') {
            number.push_back(ch);
        } else if (ch == ',') {
            number.push_back('.');
        } else {
            break;
        }
    }
    const auto parsed = parse_f32(number);
    if (!parsed || !std::isfinite(*parsed)) return std::nullopt;
    float v = *parsed;
    // Percent controls hold fractions, so a typed 45 becomes 0.45 before the clamp.
    if (c.unit == ControlUnit::Percent) v /= 100.0f;
    return c.clamp(v);
}

// Splits trailing letters and percent signs off as the unit, then parses what stands before them:
// "-1.0 dBTP" gives the unit "dBTP" and the number -1.0. The number is returned as typed, without
// clamping.
std::optional<float> parse_output_control(OutputControl control, std::string_view text) {
    text = trim(text);
    std::size_t unit_start = text.size();
    while (unit_start > 0 && (is_letter(text[unit_start - 1]) || text[unit_start - 1] == '%')) --unit_start;
    const std::string_view unit = text.substr(unit_start);
    const std::string_view expected = fx_core::OUTPUT_CONTROL_SPECS[static_cast<std::size_t>(control) & 3].unit;
    // Stricter than the module controls: a wrong unit rejects the whole entry. A missing unit is
    // accepted, and the ceiling takes both dB and dBTP besides the unit in its spec.
    const bool unit_ok = unit.empty() || platform::equal_ignoring_ascii_case(unit, expected) ||
                         (control == OutputControl::Ceiling &&
                          (platform::equal_ignoring_ascii_case(unit, "dB") || platform::equal_ignoring_ascii_case(unit, "dBTP")));
    if (!unit_ok) return std::nullopt;
    const auto v = parse_f32(trim(text.substr(0, unit_start)));
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return *v;
}

// The result is a normalized position, or nullopt when the text is empty or cannot be read for
// that kind of parameter.
std::optional<float> param_value_from_text(std::uint32_t id, std::string_view text) {
    text = trim(text);
    if (text.empty()) return std::nullopt;
    const ParamAddress a = resolve_param_address(id);
    switch (a.kind) {
        case ParamKind::ModuleToggle:
        case ParamKind::MasterLimiter: {
            std::string word(text);
            for (char& ch : word) ch = platform::ascii_lower(ch);
            // Any other word means off and is not an error, so "yes" gives 0.
            return (word == "1" || word == "true" || word == "on") ? 1.0f : 0.0f;
        }
        case ParamKind::ModuleControl: {
            const ControlSpec* c = control_spec(a);
            if (!c) return std::nullopt;
            const auto v = control_value_from_text(*c, text);
            if (!v) return std::nullopt;
            return c->to_position(*v);
        }
        case ParamKind::MasterLevel: {
            // Trailing letters are removed without checking which unit they spell, so "-6 dB" and
            // "-6" both give 0.5.
            std::string_view s = text;
            while (!s.empty() && is_letter(s.back())) s.remove_suffix(1);
            const auto v = parse_f32(trim(s));
            if (!v || !std::isfinite(*v)) return std::nullopt;
            // A level beyond the scale is held at its end: 24 dB would be 48 / 36 and becomes 1.
            return fx_core::clamp_keeping_nan<float>((*v + 24.0f) / 36.0f, 0.0f, 1.0f);
        }
        case ParamKind::GuardControl: {
            const auto v = parse_output_control(guard_control(a), text);
            if (!v) return std::nullopt;
            return fx_core::output_control_to_position(guard_control(a), *v);
        }
        default: return std::nullopt;
    }
}

}  // namespace brontavale::plugin
