// The output column (master panel and chain strip) silent, at −6 dB and
// clipping, and the tuner panel with no input, listening, in tune, 14 cents
// flat and in a narrow column, painted headless by the CPU renderer: a few
// pixels are probed, and with BV_RACK_PICTURES=<folder> each picture is
// written there as PNG to look at.
#include "../picture.hpp"

#include <functional>
#include <string>

#include "brontavale/views/palette.hpp"
#include "brontavale/views/panels.hpp"
#include "brontavale/views/rack.hpp"
#include "quorv_kit/fonts.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/theme.hpp"
#include "test_support/ui_frames.hpp"
#include "toolkit/painter.hpp"

namespace brontavale::panel_picture_test {
namespace {

using toolkit::Color32;
using toolkit::Rect;
using views_test::Picture;

constexpr float COLUMN_WIDTH = 212.0f;  // the master column's default, less its margins
constexpr float TUNER_WIDTH = 196.0f;
constexpr float NARROW_WIDTH = 90.0f;
constexpr float GAP = 24.0f, TOP = 34.0f, MASTER_HEIGHT = 620.0f;
// The width fits the tuner row exactly: four tiles of 196 with gaps of 24 make 880, and the narrow
// tile with a gap on both sides adds 138, giving 1018. The height is 34 + 620 + 34 + 200 = 888.
// Adding a tile means widening this.
constexpr int W = 4 * int(TUNER_WIDTH + GAP) + int(NARROW_WIDTH + 2.0f * GAP), H = int(TOP + MASTER_HEIGHT + TOP + 200.0f);

struct Scene {
    bool dark = true;
    quorv_kit::Language language = quorv_kit::Language::English;
    // Used as the picture's name when it is written and as the label in failure messages, so it
    // should differ between scenes.
    const char* name = "";
};

// Takes four plain floats in the order output, output peak, input and reduction. The compiler
// cannot notice two of them swapped.
MeterSnapshot meters(float out_db, float peak_db, float in_db, float reduction_db, bool clip) {
    MeterSnapshot m;
    m.output_db = out_db;
    m.output_peak_db = peak_db;
    m.input_db = in_db;
    m.gain_reduction_db = reduction_db;
    m.clip_hold = clip;
    return m;
}

struct MasterTile {
    const char* caption;
    MeterSnapshot meters;
    std::uint8_t guard_mode;
    // On by default, so only the silent tile has to switch it off.
    bool audio = true;
};
// The order matters: paint() chooses the master level and the focused module by index, with 1 for
// the -6 dB tile and 2 for the clipping one.
const MasterTile MASTER_TILES[] = {
    {"silent", meters(-60.0f, -60.0f, -60.0f, 0.0f, false), bv_engine::GUARD_MODE_LIVE, false},
    {"-6 dB", meters(-6.0f, -4.5f, -9.0f, 1.2f, false), bv_engine::GUARD_MODE_LIVE},
    {"clipping", meters(-0.05f, 0.3f, -0.02f, 6.5f, true), bv_engine::GUARD_MODE_TRUE_PEAK},
};

struct TunerTile {
    const char* caption;
    bv_engine::TunerReading reading;
    bool listening;
    float width;
};
// Readings are filled in by hand, so the panel is drawn from fixed numbers without audio. The two
// empty readings differ only in the listening flag.
const TunerTile TUNER_TILES[] = {
    {"no input", {}, false, TUNER_WIDTH},
    {"listening", {}, true, TUNER_WIDTH},
    {"in tune", {.present = true, .frequency = 41.25f, .cents = 1.6f, .confidence = 0.9f, .note = 28}, true, TUNER_WIDTH},
    {"-14", {.present = true, .frequency = 68.74f, .cents = -14.0f, .confidence = 0.9f, .note = 37}, true, TUNER_WIDTH},
    {"narrow", {.present = true, .frequency = 41.25f, .cents = 1.6f, .confidence = 0.9f, .note = 28}, true, NARROW_WIDTH},
};

Rect master_rect(std::size_t i) {
    return Rect::from_min_size({GAP + float(i) * (COLUMN_WIDTH + GAP), TOP}, {COLUMN_WIDTH, MASTER_HEIGHT});
}
Rect tuner_rect(std::size_t i) {
    // Widths are added up one by one because the last tile is narrower, so a fixed stride would
    // not hold. The tiles start at 24, 244, 464, 684 and 904.
    float x = GAP;
    for (std::size_t k = 0; k < i; ++k) x += TUNER_TILES[k].width + GAP;
    return Rect::from_min_size({x, TOP + MASTER_HEIGHT + TOP}, {TUNER_TILES[i].width, 190.0f});
}

Picture paint(const Scene& scene) {
    toolkit::test::Frames f;
    f.screen = Rect::from_min_size({0, 0}, {float(W), float(H)});
    EXPECT_TRUE(quorv_kit::register_kit_fonts(f.ctx).has_value());
    quorv_kit::Theme theme = app_theme(quorv_kit::theme_with_accent(scene.dark ? quorv_kit::dark_theme() : quorv_kit::light_theme(),
                                                                    quorv_kit::Accent::Teal),
                                         brontavale::storage::Accent::Teal);
    theme.reduced_motion = true;
    quorv_kit::store_active_language(f.ctx, scene.language);
    const Color32 backdrop = window_backdrop_color(scene.dark);
    // The card behind each tile uses a different theme colour in each mode: the surface in dark,
    // the page background in light.
    const Color32 card = scene.dark ? theme.surface : theme.background;
    raster_kit::RasterRenderer renderer = raster_kit::new_raster_renderer(false);
    Picture picture(W, H);
    // One rack for each master tile, made before the frames and never resized, so the pointers
    // that the views take to its elements stay valid.
    std::vector<bv_engine::RackState> racks(std::size(MASTER_TILES), bv_engine::RackState::default_rack());
    for (std::size_t i = 0; i < racks.size(); ++i) {
        racks[i].guard_mode = MASTER_TILES[i].guard_mode;
        // Follows the tile order: -6 dB for index 1, 4.5 dB for index 2 and 0 dB for the silent
        // tile.
        racks[i].master_level_db = i == 1 ? -6.0f : i == 2 ? 4.5f : 0.0f;
        // Gives the chain strip a module that is switched off, so the picture holds both states.
        racks[i].modules[bv_engine::kind_index(bv_engine::ModuleKind::Cab)].enabled = false;
    }
    bv_engine::StoredAudio draft;
    // Four frames of the same content run through one context and one renderer, so what the first
    // ones set up is there for the later ones. The returned picture is the state after the fourth.
    for (int frame = 0; frame < 4; ++frame) {
        const toolkit::FullOutput& out = f.frame([&](const toolkit::Context& ctx) {
            quorv_kit::install_theme(theme, ctx);
            // Painted on the background layer before the rest, so that the captions and cards lie
            // on top of it.
            toolkit::layer_painter(ctx, toolkit::LayerId::background()).rect_filled(f.screen, {}, backdrop);
            toolkit::Ui root = toolkit::Ui::root(ctx);
            const auto caption = [&](Rect r, std::string_view text) {
                // The caption starts 22 points above the tile, at y = 12 for the top row, which is
                // why TOP leaves 34 points free.
                quorv_kit::paint_text_layout(root.painter(), r.left(), r.top() - 22.0f,
                                             quorv_kit::layout_single_line(ctx, text, toolkit::FontId{11.0f, toolkit::FontFamily::proportional()}),
                                             theme.text_muted);
                // The card reaches 8 points past the tile on each side, so tiles 24 apart keep 8
                // points of backdrop between them.
                root.painter().rect_filled(r.expand(8.0f), toolkit::CornerRadius::same(9), card);
            };
            for (std::size_t i = 0; i < std::size(MASTER_TILES); ++i) {
                const Rect r = master_rect(i);
                caption(r, MASTER_TILES[i].caption);
                ShellView view;
                view.rack = &racks[i];
                view.audio_draft = &draft;
                view.meters = MASTER_TILES[i].meters;
                view.audio_running = MASTER_TILES[i].audio;
                // The view state and the actions are made anew for each tile and frame, so nothing
                // queued or remembered in one tile can change another.
                ViewState state;
                state.focused_module = i == 2 ? bv_engine::kind_index(bv_engine::ModuleKind::Drive) : NO_MODULE;
                ActionList actions;
                // The same panel is added several times under one root, so each needs its own salt
                // to keep the widget ids apart.
                toolkit::Ui cell = root.new_child(toolkit::UiBuilder{}.id_salt("master-" + std::to_string(i)).with_max_rect(r).with_layout(
                    toolkit::Layout::top_down()));
                output_column(cell, view, state, actions, theme.border);
            }
            for (std::size_t i = 0; i < std::size(TUNER_TILES); ++i) {
                const Rect r = tuner_rect(i);
                caption(r, TUNER_TILES[i].caption);
                toolkit::Ui cell = root.new_child(toolkit::UiBuilder{}.id_salt("tuner-" + std::to_string(i)).with_max_rect(r).with_layout(
                    toolkit::Layout::top_down()));
                tuner_panel(cell, TUNER_TILES[i].reading, TUNER_TILES[i].listening);
            }
        });
        views_test::render_frame(renderer, picture, out, backdrop);
    }
    views_test::write_if_asked(picture, scene.name);
    return picture;
}

TEST(PanelPicture, MasterAndTunerInEveryLook) {
    const Scene scenes[] = {
        {true, quorv_kit::Language::English, "panels-dark-en"},
        {false, quorv_kit::Language::English, "panels-light-en"},
        {true, quorv_kit::Language::Japanese, "panels-dark-ja"},
        {false, quorv_kit::Language::Japanese, "panels-light-ja"},
        {true, quorv_kit::Language::Russian, "panels-dark-ru"},
        {false, quorv_kit::Language::Russian, "panels-light-ru"},
    };
    for (const Scene& s : scenes) {
        const Picture p = paint(s);
        // The tuner face is dark in both themes, just inside its left edge at mid height.
        for (std::size_t i = 0; i < std::size(TUNER_TILES); ++i) {
            const Rect r = tuner_rect(i);
            const Color32 face = p.at(int(r.min.x) + 4, int(r.min.y) + 10);
            // The sum must stay under 144, an average of 48 per channel. A dark face such as
            // 0x15171e sums to 74 and passes, while a light one such as 0xf5f6f9 sums to 740 and
            // fails.
            EXPECT_LT(int(face.r()) + int(face.g()) + int(face.b()), 3 * 0x30) << s.name << " tuner " << i;
        }
        // The first card starts at x = 16, so x = 4 is bare backdrop. This shows that the fill was
        // painted and that no panel spills over to the left edge.
        EXPECT_EQ(p.at(4, H / 2), window_backdrop_color(s.dark)) << s.name;
    }
}


// The rack page in a window without a master column: the Output and Input
// headings with the two panels lead the cards.
Picture paint_page(const Scene& scene) {
    constexpr int PW = 720, PH = 760;
    toolkit::test::Frames f;
    f.screen = Rect::from_min_size({0, 0}, {float(PW), float(PH)});
    EXPECT_TRUE(quorv_kit::register_kit_fonts(f.ctx).has_value());
    quorv_kit::Theme theme = app_theme(quorv_kit::theme_with_accent(scene.dark ? quorv_kit::dark_theme() : quorv_kit::light_theme(),
                                                                    quorv_kit::Accent::Teal),
                                         brontavale::storage::Accent::Teal);
    theme.reduced_motion = true;
    quorv_kit::store_active_language(f.ctx, scene.language);
    const Color32 backdrop = window_backdrop_color(scene.dark);
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    bv_engine::StoredAudio draft;
    ShellView view;
    view.rack = &rack;
    view.audio_draft = &draft;
    view.audio_running = true;
    // Set together with a tuner reading and running audio, so that the page has live values to
    // show in both panels.
    view.input_available = true;
    view.meters = meters(-9.0f, -6.0f, -12.0f, 2.5f, false);
    view.tuner = {.present = true, .frequency = 41.25f, .cents = 1.6f, .confidence = 0.9f, .note = 28};
    // Kept outside the loop, unlike the action list, so the page's view state carries over from
    // frame to frame while queued actions are dropped.
    ViewState state;
    raster_kit::RasterRenderer renderer = raster_kit::new_raster_renderer(false);
    Picture picture(PW, PH);
    for (int frame = 0; frame < 4; ++frame) {
        ActionList actions;
        const toolkit::FullOutput& out = f.frame([&](const toolkit::Context& ctx) {
            quorv_kit::install_theme(theme, ctx);
            toolkit::layer_painter(ctx, toolkit::LayerId::background()).rect_filled(f.screen, {}, backdrop);
            toolkit::Ui root = toolkit::Ui::root(ctx);
            toolkit::Ui page = root.new_child(toolkit::UiBuilder{}.with_max_rect(Rect::from_min_max({12, 10}, {float(PW) - 12.0f, float(PH) - 10.0f})));
            rack_drag_area(page, view, state, true, actions);
        });
        views_test::render_frame(renderer, picture, out, backdrop);
    }
    views_test::write_if_asked(picture, scene.name);
    return picture;
}

TEST(PanelPicture, TheRackPageLeadsWithThePanelsWithoutAMasterColumn) {
    const Scene scenes[] = {
        {true, quorv_kit::Language::English, "page-inline-dark-en"},
        {false, quorv_kit::Language::English, "page-inline-light-en"},
        {true, quorv_kit::Language::Japanese, "page-inline-dark-ja"},
        {false, quorv_kit::Language::Russian, "page-inline-light-ru"},
    };
    for (const Scene& s : scenes) {
        const Picture p = paint_page(s);
        int differing = 0;
        // Looks at 65 pixels down the column x = 200, from y = 40 to 296, and counts those that
        // are not backdrop. An empty page would give 0, and at least 11 are needed. The low bar
        // leaves room for gaps and for text of different lengths in each language.
        for (int y = 40; y < 300; y += 4) differing += p.at(200, y) != window_backdrop_color(s.dark) ? 1 : 0;
        EXPECT_GT(differing, 10) << s.name;
    }
}

}  // namespace
}  // namespace brontavale::panel_picture_test
