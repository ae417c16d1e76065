#pragma once
// The stomp switch: a small push button with a built-in LED, like the
// footswitch of a pedal. The LED lights in the caller's colour when `lit`,
// glows more when `armed` and may then breathe. It only draws and senses;
// the caller decides what a click does.
//
// State (temporary): animated values under the switch id + "hover" and
// + "lit", the breathing phase under + "led". UI thread only.

#include <cstdint>
#include <optional>
#include <string_view>

#include "toolkit/color.hpp"
#include "toolkit/geometry.hpp"
#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

namespace quorv_studio_kit {

using toolkit::Color32;
using toolkit::Rect;
using toolkit::Vec2;

struct StatusLed {
    std::optional<Color32> color;  // none: the theme's accent
    std::uint64_t id = 0;           // combined with the enclosing area's id
    std::string_view label;         // accessible name; the hover text unless hover_text is given
    Vec2 size{34.0f, 22.0f};
    Vec2 led_size{16.0f, 4.4f};  // the LED's largest width and height
    std::optional<std::string_view> hover_text;
    float pulse_period = 2.2f;  // seconds per breath
    bool lit = false;
    bool armed = false;  // stronger glow, and the condition for breathing
    bool pulse = true;   // breathing allowed
    std::uint8_t corner_radius = 5;
};

toolkit::Response status_led(toolkit::Ui& ui, const StatusLed& options);

// --- The geometry and light of the LED, for painting and for tests --------------

// Centred in the body: each side body − 8 (− 6 across) but within 4 × 2 and led_size.
Rect led_rect(Rect body, Vec2 led_size);
// 1, or 0.84 + 0.16·sin(2π·phase) while lit, armed and pulsing without reduced motion.
float led_breath(bool lit, bool armed, bool pulse, bool reduced_motion, float phase);
// The halo strength for lamp value × breath t: t × 0.58 armed (0.26 otherwise), within 0..0.68.
float led_glow(float t, bool armed);
// Whether the 1-point top highlight fits: twice max(corner radius, 5) under the body width.
bool has_top_highlight(float body_width, std::uint8_t corner_radius);

}  // namespace quorv_studio_kit
