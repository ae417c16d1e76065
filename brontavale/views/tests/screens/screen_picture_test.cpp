// Every module screen at a card's width, lit with live meters and unlit,
// painted headless by the CPU renderer: the frame's background and border
// are probed, and with BV_RACK_PICTURES=<folder> each picture is written
// there as PNG to look at.
#include "../picture.hpp"

#include <string>

#include "brontavale/views/palette.hpp"
#include "brontavale/views/screens.hpp"
#include "quorv_kit/fonts.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "test_support/ui_frames.hpp"
#include "toolkit/painter.hpp"

namespace screen_picture_test {

using namespace brontavale;
using toolkit::Color32;
using toolkit::Rect;

namespace {

using views_test::Picture;

// The screen beside a card's controls, and stacked above them in a narrow card.
struct Layout {
    // The size of one screen in points, without the gap and the name above it.
    float width, height;
    int columns;
};
// With 18 tiles, SIDE makes 3 rows in a picture of 1216 by 376, and STACKED makes 6 rows in one of
// 1324 by 676.
constexpr Layout SIDE{184.0f, 84.0f, 6}, STACKED{420.0f, 74.0f, 3};
constexpr float GAP = 16.0f, LABEL = 20.0f;

// One picture: every tile in the same layout, look and language. The lit flag becomes the slots'
// enabled state, and the name is the file name used when pictures are written.
struct Scene {
    Layout layout = SIDE;
    bool dark = true;
    bool lit = true;
    quorv_kit::Language language = quorv_kit::Language::English;
    const char* name = "";
};

// The sixteen kinds, then the octave and envelope once more with the other engine.
struct Tile {
    ModuleKind kind;
    // Selects the engine where the kind has such a control; for the other kinds it has no effect.
    bool studio = false;
};
constexpr Tile TILES[] = {
    {ModuleKind::Gate},    {ModuleKind::Comp},      {ModuleKind::Drive},     {ModuleKind::Eq},
    {ModuleKind::Octave, true}, {ModuleKind::Chorus}, {ModuleKind::Cab},     {ModuleKind::Delay},
    {ModuleKind::Reverb},  {ModuleKind::Envelope, true}, {ModuleKind::Preamp}, {ModuleKind::Limiter},
    {ModuleKind::DynamicEq}, {ModuleKind::Expander}, {ModuleKind::AcousticRoom}, {ModuleKind::StereoImage},
    {ModuleKind::Octave},  {ModuleKind::Envelope},
};

// Rounds up, so a last row that is only partly filled still gets its space: (18 + 6 - 1) / 6 = 3.
int rows(const Layout& l) { return (int(std::size(TILES)) + l.columns - 1) / l.columns; }
int picture_width(const Layout& l) { return int(float(l.columns) * (l.width + GAP)) + 16; }
int picture_height(const Layout& l) { return int(float(rows(l)) * (l.height + GAP + LABEL)) + 16; }

// Places tile i row by row, with a margin of 8 and the name's strip above each screen. In SIDE,
// tile 7 is column 1 of row 1: x = 8 + 200 = 208 and y = 8 + 120 + 20 = 148. Both paint and the
// probes go through here, so they cannot disagree about where a tile is.
Rect tile_rect(const Layout& l, std::size_t i) {
    const float x = 8.0f + float(i % std::size_t(l.columns)) * (l.width + GAP);
    const float y = 8.0f + float(i / std::size_t(l.columns)) * (l.height + GAP + LABEL) + LABEL;
    return Rect::from_min_size({x, y}, {l.width, l.height});
}

// Fixed, finite readings, so a lit screen has something to show and looks the same in each run.
MeterSnapshot live_meters() {
    MeterSnapshot m;
    m.input_db = -14.0f;
    m.output_db = -12.0f;
    m.output_peak_db = -8.0f;
    m.gain_reduction_db = 7.0f;
    m.octave_readout = {41.2f, 0.9f};
    m.envelope_readout = {820.0f, 1250.0f};
    return m;
}

// Differs clearly from the screens' own backgrounds, so a screen that failed to paint would not
// pass the background probe by chance.
Color32 backdrop(bool dark) { return dark ? Color32::from_rgb(0x1a, 0x1c, 0x22) : Color32::from_rgb(0xe9, 0xec, 0xf2); }

// Paints all tiles into one picture over three frames. Renderer, context and picture live across
// the loop, so fonts and textures from the first frame are there for the later ones.
Picture paint(const Scene& scene) {
    toolkit::test::Frames f;
    const int w = picture_width(scene.layout), h = picture_height(scene.layout);
    f.screen = Rect::from_min_size({0, 0}, {float(w), float(h)});
    EXPECT_TRUE(quorv_kit::register_kit_fonts(f.ctx).has_value());
    quorv_kit::Theme theme = scene.dark ? quorv_kit::dark_theme() : quorv_kit::light_theme();
    theme.reduced_motion = true;
    quorv_kit::store_active_language(f.ctx, scene.language);
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    raster_kit::RasterRenderer renderer = raster_kit::new_raster_renderer(false);
    Picture picture(w, h);
    for (int frame = 0; frame < 3; ++frame) {
        const toolkit::FullOutput& out = f.frame([&](const toolkit::Context& ctx) {
            quorv_kit::install_theme(theme, ctx);
            toolkit::layer_painter(ctx, toolkit::LayerId::background()).rect_filled(f.screen, {}, backdrop(scene.dark));
            toolkit::Ui root = toolkit::Ui::root(ctx);
            for (std::size_t i = 0; i < std::size(TILES); ++i) {
                const ModuleKind kind = TILES[i].kind;
                const bv_engine::ModuleSpec& spec = bv_engine::module_spec(kind);
                // A copy, because the octave and the envelope occur twice with different engines
                // and the rack's slot must not carry one tile's settings into the next.
                bv_engine::ModuleSlot slot = rack.modules[bv_engine::kind_index(kind)];
                // Writes the engine in both cases, so the tile does not depend on what the default
                // rack has selected.
                if (const auto engine = spec.control_index("engine")) slot.values[*engine] = TILES[i].studio ? 1.0f : 0.0f;
                slot.enabled = scene.lit;
                const Rect r = tile_rect(scene.layout, i);
                const std::string_view name = quorv_studio_kit::studio_text(ctx, quorv_studio_kit::StaticKey::of_static(spec.name));
                // The name starts 16 above the screen, inside the strip of 20 that LABEL reserves,
                // so it does not touch the tile above.
                quorv_kit::paint_text_layout(root.painter(), r.left(), r.top() - 16.0f,
                                             quorv_kit::layout_single_line(ctx, name, toolkit::FontId{11.0f, toolkit::FontFamily::proportional()}),
                                             theme.text_muted);
                toolkit::Ui cell = root.child_ui(r, toolkit::Layout::top_down());
                // The two flags are live audio and reduced motion: the screens follow the meters,
                // but their phase is held, so the picture does not depend on the frame's time.
                module_screen(cell, std::uint8_t(kind), slot, parse_hex_color(spec.accent), live_meters(), true, true,
                              scene.layout.height, 48000);
            }
        });
        views_test::render_frame(renderer, picture, out, backdrop(scene.dark));
    }
    views_test::write_if_asked(picture, scene.name);
    return picture;
}

// The largest difference in any one colour channel, with alpha ignored: (38, 41, 52) against (45,
// 60, 50) gives 19. A single strongly changed channel is enough to tell two borders apart.
int distance(Color32 a, Color32 b) {
    int d = 0;
    for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return d;
}

TEST(ScreenPicture, EveryScreenLitAndUnlitInEveryLook) {
    const Scene scenes[] = {
        {SIDE, true, true, quorv_kit::Language::English, "screens-dark-lit-en"},
        {SIDE, true, false, quorv_kit::Language::English, "screens-dark-unlit-en"},
        {SIDE, false, true, quorv_kit::Language::English, "screens-light-lit-en"},
        {SIDE, false, false, quorv_kit::Language::English, "screens-light-unlit-en"},
        {SIDE, true, true, quorv_kit::Language::Japanese, "screens-dark-lit-ja"},
        {SIDE, true, true, quorv_kit::Language::Russian, "screens-dark-lit-ru"},
        {SIDE, false, false, quorv_kit::Language::Russian, "screens-light-unlit-ru"},
        {STACKED, true, true, quorv_kit::Language::English, "screens-stacked-dark-lit-en"},
        {STACKED, true, false, quorv_kit::Language::Japanese, "screens-stacked-dark-unlit-ja"},
    };
    for (const Scene& s : scenes) {
        const Picture p = paint(s);
        // The screens stay dark in the light look too, only a little lighter, so both expected
        // colours depend on the look and not on whether the tile is lit.
        const Color32 background = s.dark ? Color32::from_rgb(9, 10, 14) : Color32::from_rgb(16, 18, 25);
        const Color32 grey_border = s.dark ? Color32::from_rgb(38, 41, 52) : Color32::from_rgb(56, 60, 72);
        for (std::size_t i = 0; i < std::size(TILES); ++i) {
            const Rect r = tile_rect(s.layout, i);
            // Inside the border, above the drawing rectangle and clear of the glows.
            EXPECT_EQ(p.at(int(r.left()) + 3, int(r.top()) + 4), background) << s.name << " tile " << i;
            // The last pixel row inside the tile, at its middle, clear of the rounded corners. For
            // tile 0 in SIDE, which spans (8, 28) to (192, 112), this is pixel (100, 111).
            const Color32 border = p.at(int(r.center().x), int(r.bottom()) - 1);
            if (s.lit) {
                EXPECT_GT(distance(border, grey_border), 12) << s.name << " tile " << i << ": an active border";
            } else {
                // Up to 3 per channel is allowed for blending at the edge, well below the 12 that
                // an active border must exceed, so one pixel cannot satisfy both branches.
                EXPECT_LE(distance(border, grey_border), 3) << s.name << " tile " << i << ": the grey border";
            }
        }
    }
}

}  // namespace

}  // namespace screen_picture_test
