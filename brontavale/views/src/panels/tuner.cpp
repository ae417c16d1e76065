// The tuner panel: the instrument face with its needle over five zones, the
// note, the deviation with the frequency, and the five open strings.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "brontavale/views/palette.hpp"
#include "brontavale/views/panels.hpp"
#include "quorv_kit/animation.hpp"
#include "quorv_kit/buttons.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/text_fit.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/shape.hpp"
#include "toolkit/widgets.hpp"

namespace brontavale {
namespace {

using quorv_kit::Tone;
using toolkit::Color32;
using toolkit::Pos2;
using toolkit::Rect;

// The limit is inclusive and applies to both signs: 3.0 cents is in tune, 3.1 is not.
constexpr float IN_TUNE_CENTS = 3.0f;
constexpr float FULL_SCALE_CENTS = 50.0f;
constexpr float FULL_SCALE_ANGLE = 1.3823009f;  // 0.44·π either side of straight up
constexpr float GAUGE_MIN_WIDTH = 110.0f;
constexpr float GAUGE_HEIGHT = 48.0f;
constexpr float NEEDLE_TIME = 0.12f;

constexpr Color32 GREEN = Color32::from_rgb(0x52, 0xd4, 0x98);
constexpr Color32 AMBER = Color32::from_rgb(0xe2, 0xa3, 0x3c);
constexpr Color32 RED = Color32::from_rgb(0xe8, 0x5c, 0x6c);
constexpr Color32 IN_TUNE_INK = Color32::from_rgb(0x2d, 0xd4, 0xbf);

// A coloured stretch of the scale. Its ends are fractions of full scale, so 0.1 is 5 cents and
// 0.35 is 17.5.
struct Zone {
    float from, to;
    Color32 colour;
};
// Runs from flat to sharp, each zone starting where the one before it ends, so the arc has no
// gaps. The code that lights the zones reads their starts, so moving a border can change which
// ones light.
constexpr std::array<Zone, 5> ZONES{{{-1.0f, -0.35f, RED},
                                     {-0.35f, -0.1f, AMBER},
                                     {-0.1f, 0.1f, GREEN},
                                     {0.1f, 0.35f, AMBER},
                                     {0.35f, 1.0f, RED}}};

// Open strings of a five-string bass in standard tuning, low to high.
constexpr std::array<std::uint8_t, 5> OPEN_STRINGS{23, 28, 33, 38, 43};
// Paired with OPEN_STRINGS by index: a match at position 2 there selects "A" here.
constexpr std::array<std::string_view, 5> STRING_LABELS{"B", "E", "A", "D", "G"};

// The buffer holds any finite float at the precisions used here: the largest has 39 digits, and a
// sign, a point and one decimal make 42 of the 48. Callers replace NaN and infinities first.
std::string fixed(double v, int decimals) {
    char digits[48];
    const auto end = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, decimals).ptr;
    return std::string(digits, end);
}

// The cents with their sign always written; the sign is the whole number's,
// so a reading that rounds to zero reads +0, never a negative zero.
std::string signed_cents(float cents) {
    // −12.6 gives -13¢ and −0.4 gives +0¢. A reading that is not finite also gives +0¢.
    const double whole = std::round(std::fabs(double(std::isfinite(cents) ? cents : 0.0f)));
    return (cents < 0.0f && whole != 0.0 ? "-" : "+") + fixed(whole, 0) + "¢";
}

Pos2 on_arc(Pos2 pivot, float radius, float fraction) {
    const float theta = fraction * FULL_SCALE_ANGLE;
    return {pivot.x + radius * std::sin(theta), pivot.y - radius * std::cos(theta)};
}

Color32 note_colour(const quorv_kit::Theme& theme, Tone tone) {
    switch (tone) {
        // The two coloured inks are shifted against the surface, since a fixed colour that reads
        // on a dark theme can be too pale on a light one.
        case Tone::Success: return contrast_text_color(IN_TUNE_INK, theme.surface);
        case Tone::Warning: return contrast_text_color(AMBER, theme.surface);
        default: return theme.text_muted;
    }
}

}  // namespace

// Without a reading, waiting for a note is neutral, but not listening at all is a warning. Cents
// that are NaN fail the comparison and so warn too.
Tone tuner_tone(const bv_engine::TunerReading& reading, bool listening) {
    if (!reading.present) return listening ? Tone::Neutral : Tone::Warning;
    return std::fabs(reading.cents) <= IN_TUNE_CENTS ? Tone::Success : Tone::Warning;
}

// The needle rests in the middle when there is no usable reading and stops at the end of the scale
// otherwise: 80 cents gives 50.
float tuner_needle_target(const bv_engine::TunerReading& reading) {
    if (!reading.present || !std::isfinite(reading.cents)) return 0.0f;
    return std::clamp(reading.cents, -FULL_SCALE_CENTS, FULL_SCALE_CENTS);
}

// The starts measure 1, 0.35, 0.1, 0.1 and 0.35. Success therefore lights the green zone and the
// amber one to its right, and Warning lights all but the leftmost. Other tones leave the five dim.
std::array<float, 5> tuner_zone_opacities(Tone tone) {
    std::array<float, 5> out{};
    for (std::size_t i = 0; i < ZONES.size(); ++i) {
        // The zone's start decides, so the warning lights the sharp red zone too.
        const float start = std::fabs(ZONES[i].from);
        if (tone == Tone::Success && start < 0.15f) out[i] = 0.95f;
        else if (tone == Tone::Warning && start < 0.4f) out[i] = 0.85f;
        else out[i] = 0.28f;
    }
    return out;
}

// Matches the exact note of an open string, not its letter: note 28 selects "E", but 40, an octave
// higher, selects nothing.
std::optional<std::size_t> tuner_string_index(const bv_engine::TunerReading& reading) {
    if (!reading.present) return std::nullopt;
    for (std::size_t i = 0; i < OPEN_STRINGS.size(); ++i) {
        if (OPEN_STRINGS[i] == reading.note) return i;
    }
    return std::nullopt;
}

TunerTexts tuner_readout_text(const quorv_kit::Catalog& catalog, const bv_engine::TunerReading& reading, bool listening) {
    TunerTexts t;
    if (!reading.present) {
        t.note = "--";
        t.detail = quorv_studio_kit::studio_text_owned(catalog, listening ? "listening for a bass note" : "no input device");
        return t;
    }
    t.note = midi_note_name(reading.note);
    const double hz = std::isfinite(reading.frequency) ? double(reading.frequency) : 0.0;
    // The text must begin with the signed cents, because tuner_panel cuts off exactly that prefix
    // to keep it whole when the line is shortened.
    t.detail = signed_cents(reading.cents) + " · " + fixed(hz, 1) + " Hz";
    // The longer form is set just for readings in tune; the panel falls back to the plain detail
    // when it is absent or too wide.
    if (std::fabs(reading.cents) <= IN_TUNE_CENTS) {
        t.long_detail = t.detail + " · " + quorv_studio_kit::studio_text_owned(catalog, "in tune");
    }
    return t;
}

void paint_tuner_gauge(const toolkit::Painter& p, Rect rect, bool present, Tone tone, float shown_cents, bool dark) {
    const toolkit::CornerRadius corner = toolkit::CornerRadius::same(7);
    // The face stays dark under both themes: it is the instrument's own.
    p.rect_filled(rect, corner, dark ? Color32::from_rgb(0x0a, 0x0c, 0x11) : Color32::from_rgb(0x14, 0x17, 0x1e));
    p.rect_stroke(rect, corner, {1.0f, dark ? Color32::from_rgb(0x24, 0x28, 0x32) : Color32::from_rgb(0x30, 0x34, 0x3e)},
                  toolkit::StrokeKind::Inside);

    const Pos2 pivot{(rect.min.x + rect.max.x) / 2.0f, rect.max.y - 8.0f};
    const float r = std::min(0.38f * std::max(rect.width(), GAUGE_MIN_WIDTH), 34.0f);

    // Ticks at 0, 25 and 50 cents to either side, drawn outside the arc. The middle one is longer
    // and turns green when the note is in tune.
    for (const float f : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) {
        const bool centre = f == 0.0f;
        const Color32 colour = centre ? (tone == Tone::Success ? GREEN : Color32::from_rgba_premultiplied(0x6e, 0x6e, 0x6e, 0x6e))
                                      : Color32::from_rgba_premultiplied(0x2d, 0x2d, 0x2d, 0x2d);
        p.line_segment(on_arc(pivot, r + 3.5f, f), on_arc(pivot, r + (centre ? 7.5f : 5.5f), f),
                       {centre ? 1.4f : 1.0f, colour});
    }

    const std::array<float, 5> opacity = tuner_zone_opacities(tone);
    for (std::size_t i = 0; i < ZONES.size(); ++i) {
        std::vector<Pos2> points;
        // Eight points make seven straight pieces per zone. The first and the last lie on the
        // zone's borders, so neighbours meet.
        for (int k = 0; k < 8; ++k) {
            points.push_back(on_arc(pivot, r, ZONES[i].from + (ZONES[i].to - ZONES[i].from) * float(k) / 7.0f));
        }
        p.add(toolkit::shape::PathShape{std::move(points), false, Color32::TRANSPARENT,
                                        {3.2f, ZONES[i].colour.linear_multiply(opacity[i])}, false});
    }

    // Checked again although the panel passes a limited target, so the needle stays on the scale
    // whatever a caller hands in.
    const float shown = std::isfinite(shown_cents) ? std::clamp(shown_cents, -FULL_SCALE_CENTS, FULL_SCALE_CENTS) : 0.0f;
    const Pos2 tip = on_arc(pivot, r - 2.0f, shown / FULL_SCALE_CENTS);
    const Color32 needle = tone == Tone::Success ? GREEN : tone == Tone::Warning ? AMBER : RED;
    const Color32 drawn = present ? needle : Color32::from_rgb(0x82, 0x8a, 0x9a);
    // A wide, faint line goes under the needle as a glow, so it has to be drawn first. Without a
    // reading there is no glow and the needle is grey.
    if (present) p.line_segment(pivot, tip, {4.5f, needle.linear_multiply(0.24f)});
    p.line_segment(pivot, tip, {2.0f, drawn});
    p.circle_filled(pivot, 3.6f, drawn);
}

void tuner_string_strip(Ui& ui, const bv_engine::TunerReading& reading) {
    const std::optional<std::size_t> selected = tuner_string_index(reading);
    // A column too narrow for the five wraps them below rather than past its edge.
    ui.horizontal_wrapped([&](Ui& row) {
        row.set_item_spacing({4.0f, 4.0f});
        for (std::size_t i = 0; i < STRING_LABELS.size(); ++i) {
            quorv_kit::Chip chip;
            chip.label = STRING_LABELS[i];
            // An empty selection equals no index, so all five chips stay unselected when no open
            // string matches.
            chip.selected = selected == i;
            chip.read_only = true;
            (void)quorv_kit::removable_chip(row, chip);
        }
    });
}

void tuner_panel(Ui& ui, const bv_engine::TunerReading& reading, bool listening) {
    const toolkit::Context& ctx = ui.ctx();
    const quorv_kit::Theme theme = quorv_kit::scoped_theme(ui);
    const quorv_kit::Catalog catalog = quorv_studio_kit::studio_catalog(ctx);
    const Tone tone = tuner_tone(reading, listening);
    const float target = tuner_needle_target(reading);
    // Taken from the outer Ui, so the needle's transition finds its earlier value under the same
    // id in the next frame.
    const toolkit::Id panel_id = ui.id().with("tuner-panel");

    ui.vertical([&](Ui& col) {
        const float available = col.available_width();
        // The gauge keeps its minimum width even in a narrower column, while the texts below use
        // the width that is really there.
        const float width = std::max(available, GAUGE_MIN_WIDTH);
        const auto [rect, response] = col.allocate_exact_size({width, GAUGE_HEIGHT}, toolkit::Sense::hover());
        (void)response;
        // Runs even when the gauge is out of view, so the needle is in step when it returns. Just
        // the position is eased: the tone comes from the current reading, so the colour can change
        // before the needle arrives.
        const float shown = quorv_kit::transition_value(NEEDLE_TIME, quorv_kit::Easing::Linear, ctx,
                                                        panel_id.with("tuner-needle-cents"), target,
                                                        theme.reduced_motion, false);
        if (col.is_rect_visible(rect)) paint_tuner_gauge(col.painter(), rect, reading.present, tone, shown, theme.dark);
        col.add_space(4.0f);

        const TunerTexts texts = tuner_readout_text(catalog, reading, listening);
        const toolkit::FontId note_font{22.0f, toolkit::FontFamily::proportional()};
        const auto note = quorv_kit::layout_single_line(ctx, texts.note, note_font);
        const auto [note_rect, note_response] = col.allocate_exact_size({available, note->size().y}, toolkit::Sense::hover());
        (void)note_response;
        quorv_kit::paint_text_layout(col.painter(), note_rect.min.x, note_rect.min.y, note, note_colour(theme, tone));
        col.add_space(6.0f);

        const toolkit::FontId detail_font{11.0f, toolkit::FontFamily::proportional()};
        const float room = std::max(available, 20.0f);
        const bool long_fits = texts.long_detail && quorv_kit::text_width(ctx, *texts.long_detail, detail_font) <= room;
        // Refers to a string inside texts and makes no copy. With a reading both forms start with
        // the signed cents, so the cut by their byte length below fits either one.
        const std::string& shown_detail = long_fits ? *texts.long_detail : texts.detail;
        // Cut rather than wrapped; with a reading the cents stay whole the longest.
        const quorv_kit::ElidedLine line =
            reading.present ? quorv_kit::elide_tail_keep_head(ctx, signed_cents(reading.cents),
                                                              std::string_view(shown_detail).substr(signed_cents(reading.cents).size()),
                                                              detail_font, room)
                            : quorv_kit::elide_tail_keep_head(ctx, "", shown_detail, detail_font, room);
        const auto [detail_rect, detail_response] =
            col.allocate_exact_size({available, line.galley->size().y}, toolkit::Sense::hover());
        // The full text is offered on hover just when the line had to be cut.
        if (line.elided) (void)toolkit::on_hover_text(col, detail_response, shown_detail);
        quorv_kit::paint_text_layout(col.painter(), detail_rect.min.x, detail_rect.min.y, line.galley, theme.text_muted);
        col.add_space(4.0f);

        tuner_string_strip(col, reading);
    });
}

}  // namespace brontavale
