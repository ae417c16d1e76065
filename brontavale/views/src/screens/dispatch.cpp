// The screen frame, the choice of painter by kind and the three entries: the
// card's screen, the rail's screen and the dispatcher.
#include <array>
#include <cmath>

#include "quorv_kit/animation.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "screen_paint.hpp"
#include "toolkit/accessibility.hpp"

namespace brontavale {

using namespace screens;

namespace {

// The position in this table is the only link between a colour and its kind:
// screen_secondary_colour indexes it with bv_engine::kind_index, so the rows must stay in that
// index's order. The trailing names are only there for the reader.
constexpr std::array<Color32, bv_engine::MODULE_KIND_COUNT> SECONDARY = {
    Color32::from_rgb(0x7d, 0xd3, 0xfc),  // gate
    Color32::from_rgb(0x38, 0xbd, 0xf8),  // comp
    Color32::from_rgb(0xfb, 0x71, 0x85),  // drive
    Color32::from_rgb(0x2d, 0xd4, 0xbf),  // eq
    Color32::from_rgb(0xc0, 0x84, 0xfc),  // octave
    Color32::from_rgb(0x34, 0xd3, 0x99),  // chorus
    Color32::from_rgb(0xfd, 0xe0, 0x47),  // cab
    Color32::from_rgb(0xa7, 0x8b, 0xfa),  // delay
    Color32::from_rgb(0x38, 0xbd, 0xf8),  // reverb
    Color32::from_rgb(0x38, 0xbd, 0xf8),  // envelope
    Color32::from_rgb(0xfd, 0xe0, 0x47),  // preamp
    Color32::from_rgb(0xfb, 0x71, 0x85),  // limiter
    Color32::from_rgb(0x60, 0xa5, 0xfa),  // dynamic-eq
    Color32::from_rgb(0xc4, 0xb5, 0xfd),  // expander
    Color32::from_rgb(0x67, 0xe8, 0xf9),  // acoustic-room
    Color32::from_rgb(0xc4, 0xb5, 0xfd),  // stereo-image
};

// Compares exactly with 1.0, so every other stored value also counts as Classic. The caption, the
// card and the rail all ask this one test, which keeps the words and the picture on the same
// engine.
bool screen_studio_engine(ModuleKind kind, const ModuleSlot& slot) {
    // A missing key reads as the Classic engine.
    return control(kind, slot, "engine", 0.0f) == 1.0f;
}

float finite_or_zero(float x) { return fx_core::finite_or(x, 0.0f); }

// What a screen with a text catalog is handed: the studio catalog in the
// active language, English when none is set.
quorv_kit::Catalog screen_catalog(const toolkit::Context& ctx) {
    const quorv_kit::Language language = quorv_kit::active_language(ctx);
    return quorv_studio_kit::studio_catalog(language == quorv_kit::Language::None ? quorv_kit::Language::English : language);
}

}  // namespace

// An index past the table falls back to the first colour. Both entries call this before they have
// checked the kind, so it must accept an invalid one.
Color32 screen_secondary_colour(ModuleKind kind) {
    const std::size_t k = bv_engine::kind_index(kind);
    return k < SECONDARY.size() ? SECONDARY[k] : SECONDARY[0];
}

// Octave and Envelope have a caption only on the Studio engine; the other captions do not depend
// on the slot, and kinds that reach the default have none. The returned views point at string
// literals, and module_screen passes them on as static keys, so a new caption must be a literal
// too, not text built at run time.
std::optional<std::string_view> screen_caption(ModuleKind kind, const ModuleSlot& slot) {
    switch (kind) {
        case ModuleKind::Octave:
            if (screen_studio_engine(kind, slot)) return "Monophonic pitch and lock confidence";
            return std::nullopt;
        case ModuleKind::Envelope:
            if (screen_studio_engine(kind, slot)) return "Configured sweep limits and live cutoff";
            return std::nullopt;
        case ModuleKind::DynamicEq: return "Static and maximum dynamic EQ response";
        case ModuleKind::Expander: return "Opening and closing attenuation in dB against the sidechain level in dBFS.";
        case ModuleKind::AcousticRoom: return "Low, middle and high decay targets";
        case ModuleKind::StereoImage: return "Frequency response of the filters on the side signal.";
        default: return std::nullopt;
    }
}

// Copies the snapshot and then replaces non-finite readings with 0 in the fields named here.
// Anything else in the snapshot passes through unchanged, so a new reading that a painter uses
// needs its own line.
MeterSnapshot finite_meters(const MeterSnapshot& m) {
    MeterSnapshot out = m;
    out.input_db = finite_or_zero(m.input_db);
    out.output_db = finite_or_zero(m.output_db);
    out.output_peak_db = finite_or_zero(m.output_peak_db);
    out.gain_reduction_db = finite_or_zero(m.gain_reduction_db);
    for (float& v : out.octave_readout) v = finite_or_zero(v);
    for (float& v : out.envelope_readout) v = finite_or_zero(v);
    return out;
}

// The second colour comes in only when the caller passes the canvas's own primary and the canvas
// is lit; otherwise both ends get the same colour. The test is by value, so passing c.primary is
// how a painter asks for the two-colour trace. Painters that want one colour even when lit call
// paint_screen_glow_pair directly.
void paint_screen_trace(const ScreenContext& canvas, std::span<const Pos2> points, Color32 colour, float width,
                        float strength) {
    const Color32 end = colour == canvas.primary && canvas.lit ? canvas.secondary : colour;
    quorv_studio_kit::paint_screen_glow_pair(canvas, points, colour, end, width, strength);
}

// Paints from back to front: background, glow, border, sheen, grid, then the content, so moving a
// step changes what covers what. The content callback runs at most once and before this function
// returns, which is why the callers can hand over lambdas that capture their locals by reference.
void paint_screen_frame(const ScreenOptions& o, const toolkit::Painter& painter, Rect rect, bool dark,
                        ScreenContent content) {
    // The radius ends up in eight bits, and converting a float outside that range is undefined, so
    // it is clamped first. The finite test has to come before the clamp because std::clamp lets a
    // NaN through. A radius of 7.6 becomes 8 and one of 300 becomes 255.
    const float corner = std::clamp(fx_core::finite_or(std::round(o.corner_radius), 0.0f), 0.0f, 255.0f);
    const toolkit::CornerRadius radius = toolkit::CornerRadius::same(std::uint8_t(corner));
    const Color32 secondary = o.secondary.value_or(o.trace);
    painter.rect_filled(rect, radius, dark ? Color32::from_rgb(9, 10, 14) : Color32::from_rgb(16, 18, 25));

    const float w = rect.width(), h = rect.height();
    if (o.active && o.glow) {
        // The glow is held one pixel inside the frame, the width of the border that is stroked
        // along the inner edge afterwards.
        const toolkit::Painter glow = painter.with_clip_rect(rect.shrink(1.0f));
        // A strength of 0 still leaves 0.24 and a strength of 1 gives 0.52; the disc at the top
        // right gets 0.65 of that, about 0.34 at full strength.
        const float s = o.glow_strength * 0.28f + 0.24f;
        quorv_studio_kit::paint_glow_disc(glow, o.trace, s, {rect.left() + 0.24f * w, rect.bottom()}, 0.95f * h);
        quorv_studio_kit::paint_glow_disc(glow, secondary, 0.65f * s, {rect.right() - 0.22f * w, rect.top()}, 0.78f * h);
    }
    const Color32 border = o.active ? linear_fade(o.trace, dark ? 0.44f : 0.5f)
                                    : (dark ? Color32::from_rgb(38, 41, 52) : Color32::from_rgb(56, 60, 72));
    painter.rect_stroke(rect, radius, Stroke{1.0f, border}, toolkit::StrokeKind::Inside);
    if (o.sheen) {
        quorv_studio_kit::paint_fade_line(painter, rect, o.active ? o.trace : Color32::WHITE, o.active ? 0.45f : 0.08f);
    }

    const Rect inner = Rect::from_min_max({rect.left() + o.inset_x, rect.top() + o.inset_y},
                                          {rect.right() - o.inset_x, rect.bottom() - o.inset_y});
    // Written as negated comparisons so that a NaN size also returns here. Insets larger than the
    // frame give a negative size and end the same way: the frame is already painted, but grid and
    // content are left out.
    if (!(inner.width() > 2.0f) || !(inner.height() > 2.0f)) return;
    if (o.grid) {
        // Only the inner dividers are drawn, as the frame already closes the outer edges. Four
        // rows give lines at 1/4, 1/2 and 3/4 of the height; a count of 0 or 1 gives none, so the
        // division never sees a zero.
        const Stroke grid{0.75f, white_alpha(o.active ? 9 : 5)};
        for (int k = 1; k < int(o.grid_rows); ++k) {
            const float y = inner.top() + float(k) / float(o.grid_rows) * inner.height();
            painter.line_segment({inner.left(), y}, {inner.right(), y}, grid);
        }
        for (int k = 1; k < int(o.grid_columns); ++k) {
            const float x = inner.left() + float(k) / float(o.grid_columns) * inner.width();
            painter.line_segment({x, inner.top()}, {x, inner.bottom()}, grid);
        }
    }
    if (!content) return;
    // This is where a switched-off module turns grey: both colours are replaced and lit is false.
    // Painters therefore use the canvas colours and test lit, and do not look at the slot's
    // enabled flag themselves.
    const ScreenContext canvas{painter.with_clip_rect(inner), inner, o.active ? o.trace : SCREEN_GREY_TRACE,
                               o.active ? secondary : SCREEN_GREY_SECONDARY, o.active};
    content(canvas);
}

// The space is allocated before the visibility test, so a screen scrolled out of view keeps its
// place in the layout and still returns a usable response. Only the painting, including the
// content callback, is skipped.
toolkit::Response show_screen(const ScreenOptions& o, toolkit::Ui& ui, ScreenContent content) {
    const float width = o.width ? *o.width : std::max(ui.available_width(), 120.0f);
    const auto [rect, response] = ui.allocate_exact_size({width, o.height}, toolkit::Sense::hover());
    if (!ui.is_rect_visible(rect)) return response;
    const bool dark = quorv_kit::scoped_theme(ui).dark;
    paint_screen_frame(o, ui.painter().with_clip_rect(rect), rect, dark, content);
    return response;
}

// Octave and Envelope go to their Classic painters here, so a caller has to pick the Studio
// variants before it gets this far. The switch has no default: a value outside the enum paints
// nothing, and a compiler can warn when a new kind has no case.
void dispatch_screen(ModuleKind kind, const ScreenContext& canvas, const ModuleSlot& slot, const ScreenLive& live,
                     std::uint32_t sample_rate) {
    switch (kind) {
        case ModuleKind::Gate: gate_screen(canvas, slot, live); break;
        case ModuleKind::Comp: comp_screen(canvas, slot, live); break;
        case ModuleKind::Drive: drive_screen(canvas, slot, live); break;
        case ModuleKind::Eq: eq_screen(canvas, slot, live); break;
        case ModuleKind::Octave: octave_classic_screen(canvas, slot, live); break;
        case ModuleKind::Chorus: chorus_screen(canvas, slot, live); break;
        case ModuleKind::Cab: cab_screen(canvas, slot, live); break;
        case ModuleKind::Delay: delay_screen(canvas, slot, live); break;
        case ModuleKind::Reverb: reverb_screen(canvas, slot, live); break;
        case ModuleKind::Envelope: envelope_classic_screen(canvas, slot, live); break;
        case ModuleKind::Preamp: preamp_screen(canvas, slot, live); break;
        case ModuleKind::Limiter: limiter_screen(canvas, slot, live); break;
        case ModuleKind::DynamicEq:
            dynamic_eq_screen(canvas, sample_rate, control(kind, slot, "freq", 20.0f), slot);
            break;
        case ModuleKind::Expander: expander_screen(canvas, control(kind, slot, "range", 0.0f), slot); break;
        case ModuleKind::AcousticRoom: {
            // The bass and treble controls are multipliers on the middle decay, not decays of
            // their own. A middle of 2.0 with ratios 1.5 and 0.5 gives 3.0, 2.0 and 1.0, handed
            // over in the order low, middle, high.
            const double mid = control(kind, slot, "mid_decay", 1.0f);
            const double bass = mid * double(control(kind, slot, "bass_ratio", 1.0f));
            const double treble = mid * double(control(kind, slot, "treble_ratio", 1.0f));
            quorv_studio_kit::acoustic_screen(canvas, {float(bass), float(mid), float(treble)});
            break;
        }
        // Without a catalog the image is drawn bare. The rail arrives here; the card calls
        // image_screen itself so that it can pass its catalog.
        case ModuleKind::StereoImage: image_screen(canvas, slot, sample_rate, nullptr); break;
    }
}

// Cleans the meters, derives the animation values and options, lets show_screen lay out and paint,
// then attaches the caption to the response. An invalid kind byte is tolerated: the frame still
// appears, but content and caption are left out.
toolkit::Response module_screen(toolkit::Ui& ui, std::uint8_t kind_byte, const ModuleSlot& slot, Color32 trace,
                                const MeterSnapshot& raw_meters, bool live, bool reduced_motion, float height,
                                std::uint32_t sample_rate) {
    const toolkit::Context& ctx = ui.ctx();
    const auto kind = ModuleKind(kind_byte);
    const bool known = bv_engine::is_valid_kind(kind);
    const MeterSnapshot meters = finite_meters(raw_meters);
    const bool studio_octave = kind == ModuleKind::Octave && screen_studio_engine(kind, slot);
    const bool studio_envelope = kind == ModuleKind::Envelope && screen_studio_engine(kind, slot);
    const bool image = kind == ModuleKind::StereoImage;
    // The Studio screens and the stereo image draw from read-outs and settings and take no phase,
    // so they count as not animated even while audio is live.
    const bool animated = live && slot.enabled && !studio_octave && !studio_envelope && !image;
    const float phase = quorv_kit::cycle_phase(10.0f, ctx, toolkit::Id::from_text("bv-screen-cycle").with_index(bv_engine::kind_index(kind)),
                                               reduced_motion, animated);
    ScreenLive values;
    values.phase = phase;
    // With no animation, the angle rests at a fixed value so that the painters still have a pose
    // to draw. A running phase of 0.25 becomes a quarter turn.
    values.phase_angle = animated ? phase * TAU : 0.85f;
    values.running = animated && !reduced_motion;
    if (animated) {
        // Maps an input of -58 dB to 0 and -6 dB to 1, so -32 dB gives 0.5. On the next line a
        // reduction of 9 dB also gives 0.5, 18 dB or more gives 1, and negative readings count as
        // none.
        values.drive = fx_core::clamp_nan_to_low((meters.input_db + 58.0f) / 52.0f, 0.0f, 1.0f);
        values.reduction = fx_core::clamp_nan_to_low(std::max(meters.gain_reduction_db, 0.0f) / 18.0f, 0.0f, 1.0f);
    }

    ScreenOptions o;
    // An infinite height means no limit was given and takes 84. Otherwise 58 is the floor, so 40
    // becomes 58 while 200 stays.
    o.height = std::isinf(height) ? 84.0f : fx_core::nan_max(height, 58.0f);
    o.trace = trace;
    o.secondary = screen_secondary_colour(kind);
    // Drive is assigned above only when the screen is animated; in the other cases the member's
    // default decides the glow, and 0.25 replaces it if that is not finite.
    o.glow_strength = std::isfinite(values.drive) ? values.drive : 0.25f;
    o.active = slot.enabled;
    // The stereo image draws guides at its own frequencies and level, which an evenly spaced grid
    // would not match.
    o.grid = !image;

    // Read-outs only while the module runs and audio is live.
    const bool readouts = slot.enabled && live;
    // Runs inside show_screen, so the captured locals are still alive and the catalog is fetched
    // only for a visible screen. The catalog is a local here too, and its address is good only for
    // the painter call. Without live read-outs the Studio painters get zeros, which they show as
    // no signal.
    const auto content = [&](const ScreenContext& canvas) {
        if (!known) return;
        const quorv_kit::Catalog catalog = screen_catalog(ctx);
        if (studio_octave) {
            octave_screen(canvas, slot, readouts ? meters.octave_readout[0] : 0.0f,
                          readouts ? meters.octave_readout[1] : 0.0f, &catalog);
        } else if (studio_envelope) {
            envelope_screen(canvas, slot, readouts ? meters.envelope_readout[0] : 0.0f,
                            readouts ? meters.envelope_readout[1] : 0.0f, sample_rate, &catalog);
        } else if (image) {
            image_screen(canvas, slot, sample_rate, &catalog);
        } else {
            dispatch_screen(kind, canvas, slot, values, sample_rate);
        }
    };
    toolkit::Response response = show_screen(o, ui, content);
    if (const auto caption = known ? screen_caption(kind, slot) : std::nullopt) {
        const std::string_view shown = quorv_studio_kit::studio_text(ctx, quorv_studio_kit::StaticKey::of_static(*caption));
        response.hover_text = shown;  // a catalog text: static
        if (toolkit::accessibility_enabled(ctx)) {
            toolkit::widget_info(ctx, response,
                                 toolkit::WidgetInfo::labeled(toolkit::WidgetType::Other, slot.enabled, std::string(shown)));
        }
    }
    return response;
}

// The rail's screen is a still: no meters, fixed phases and levels, so the same slot, colours and
// rectangle give the same values on each call. Small insets and no grid leave more room for the
// drawing. The null catalog makes the Studio painters leave out their text, and the zero read-outs
// leave out their dots.
void module_rail_screen(const toolkit::Painter& painter, Rect rect, ModuleKind kind, const ModuleSlot& slot,
                        Color32 trace, bool dark, std::uint32_t sample_rate) {
    ScreenOptions o;
    o.inset_x = 4.0f;
    o.inset_y = 3.0f;
    o.trace = trace;
    o.secondary = screen_secondary_colour(kind);
    o.glow_strength = 0.32f;
    o.active = slot.enabled;
    o.grid = false;
    ScreenLive still;
    still.phase_angle = 0.75f;
    still.phase = 0.25f;
    still.drive = slot.enabled ? 0.48f : 0.0f;
    still.reduction = slot.enabled ? 0.22f : 0.0f;
    paint_screen_frame(o, painter.with_clip_rect(rect), rect, dark, [&](const ScreenContext& canvas) {
        // Checked inside the callback, so an invalid kind still gets its frame, as on the card.
        if (!bv_engine::is_valid_kind(kind)) return;
        if (kind == ModuleKind::Octave && screen_studio_engine(kind, slot)) {
            octave_screen(canvas, slot, 0.0f, 0.0f, nullptr);
        } else if (kind == ModuleKind::Envelope && screen_studio_engine(kind, slot)) {
            envelope_screen(canvas, slot, 0.0f, 0.0f, sample_rate, nullptr);
        } else {
            dispatch_screen(kind, canvas, slot, still, sample_rate);
        }
    });
}

}  // namespace brontavale
