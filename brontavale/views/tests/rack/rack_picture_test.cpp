// The rack page painted headless by the CPU renderer: a few pixels the page
// fixes are probed, and with BV_RACK_PICTURES=<folder> every picture is
// written there as PNG to look at.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#undef STB_IMAGE_WRITE_IMPLEMENTATION

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "brontavale/views/controls.hpp"
#include "brontavale/views/rack.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/accessibility.hpp"
#include "quorv_kit/fonts.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/theme.hpp"
#include "raster_kit/renderer.hpp"
#include "test_support/ui_frames.hpp"
#include "toolkit/painter.hpp"

namespace rack_picture_test {

using namespace brontavale;
using toolkit::Color32;
using toolkit::Rect;

namespace {

// The default size of a picture. The probes are tied to it and to the page rectangle in Stage: x =
// 100 lies left of the page, which starts at 300, and x = 640 is the page's middle, (300 + 980) /
// 2. Move one and the others have to follow.
constexpr int W = 1280, H = 800;

// A painted page, stored row by row from the top with no padding between rows. The default buffer
// is sized from W and H, not from the two members, so code that sets another width or height has
// to assign the pixels anew, as paint does.
struct Picture {
    int width = W, height = H;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(std::size_t(W) * H, 0);
    // Reads index y * width + x without a bounds check: at(100, 400) in a picture 1280 wide is
    // pixel 512100. A probe must therefore lie inside the picture.
    Color32 at(int x, int y) const { return Color32::from_u32(pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]); }
};

struct Scene {
    bool dark = true;
    bool bypass = false;
    quorv_kit::Language language = quorv_kit::Language::English;
    const char* name = "";
};

// Where and how big the page is painted, and what the test does to the view
// state and the context before each frame.
struct Stage {
    int width = W, height = H;
    Rect page = Rect::from_min_max({300, 20}, {980, 780});
    // Only the last of these frames is drawn into the picture; the ones before it let layout,
    // fonts and requested clicks take effect.
    int frames = 3;
    // Runs once, after paint has set its own defaults, so it can override the focused module as
    // well as the drawers.
    std::function<void(ViewState&)> view_state;
    // Runs outside the frame, just before it begins, so what it reads from the context was left
    // there by the frame before.
    std::function<void(const toolkit::Context&, int frame)> before_frame;
    int tile_height = 0;  // > 0: the picture is also written in tiles this high
};

// Serves both as the fill behind the page and as the colour the probes expect, so an untouched
// pixel compares exactly equal.
Color32 backdrop_of(const Scene& scene) {
    return scene.dark ? Color32::from_rgb(0x0d, 0x0e, 0x12) : Color32::from_rgb(0xf1, 0xf3, 0xf7);
}

// Without the environment variable nothing is written and the test rests on its probes alone. The
// pixels go out as four 8-bit channels, with a row stride of width * 4 bytes.
void write_picture(const Picture& picture, const Stage& stage, const char* name) {
    const char* folder = std::getenv("BV_RACK_PICTURES");
    if (folder == nullptr) return;
    const std::string path = std::string(folder) + "/" + name;
    if (stage.tile_height <= 0) {
        stbi_write_png((path + ".png").c_str(), picture.width, picture.height, 4, picture.pixels.data(), picture.width * 4);
        return;
    }
    // Cuts the picture into numbered strips from top to bottom. A height of 9600 with tiles of
    // 1200 gives the suffixes -0 to -7; a height that does not divide evenly leaves a shorter last
    // strip, which is what the min is for.
    for (int top = 0, n = 0; top < picture.height; top += stage.tile_height, ++n) {
        const int rows = std::min(stage.tile_height, picture.height - top);
        const std::string tile = path + "-" + std::to_string(n) + ".png";
        stbi_write_png(tile.c_str(), picture.width, rows, 4, picture.pixels.data() + std::size_t(top) * std::size_t(picture.width),
                       picture.width * 4);
    }
}

// The page in the window's middle column, over the backdrop, after a few
// frames so that fonts and animations have settled.
Picture paint(const Scene& scene, bv_engine::RackState rack, const Stage& stage = {}) {
    // The rack comes in by value and the view keeps a pointer to that copy, as it does to the
    // local draft, so both must stay alive until the last frame is done.
    toolkit::test::Frames f;
    f.screen = Rect::from_min_size({0, 0}, {float(stage.width), float(stage.height)});
    EXPECT_TRUE(quorv_kit::register_kit_fonts(f.ctx).has_value());
    quorv_kit::Theme theme = quorv_kit::theme_with_accent(scene.dark ? quorv_kit::dark_theme() : quorv_kit::light_theme(),
                                                          quorv_kit::Accent::Teal);
    theme.reduced_motion = true;
    quorv_kit::store_active_language(f.ctx, scene.language);
    bv_engine::StoredAudio draft;
    ShellView view;
    view.rack = &rack;
    view.audio_draft = &draft;
    view.bypass = scene.bypass;
    ViewState state;
    state.focused_module = bv_engine::kind_index(bv_engine::ModuleKind::Eq);
    if (stage.view_state) stage.view_state(state);
    // One renderer serves all frames because texture updates are increments: the font glyphs
    // uploaded in the first frame are still needed when the last one is drawn.
    raster_kit::RasterRenderer renderer = raster_kit::new_raster_renderer(false);
    Picture picture;
    picture.width = stage.width;
    picture.height = stage.height;
    // Sized from the stage, since Picture's own default only fits W by H.
    picture.pixels.assign(std::size_t(stage.width) * std::size_t(stage.height), 0);
    const Color32 backdrop = backdrop_of(scene);
    for (int frame = 0; frame < stage.frames; ++frame) {
        if (stage.before_frame) stage.before_frame(f.ctx, frame);
        // A fresh list each frame, dropped afterwards: what the page asks for through its actions
        // is not applied to the rack.
        ActionList actions;
        const toolkit::FullOutput& out = f.frame([&](const toolkit::Context& ctx) {
            quorv_kit::install_theme(theme, ctx);
            // Painted on the background layer inside the frame, so the cards blend over it as they
            // would in a window.
            toolkit::layer_painter(ctx, toolkit::LayerId::background()).rect_filled(f.screen, {}, backdrop);
            toolkit::Ui root = toolkit::Ui::root(ctx);
            toolkit::Ui page = root.new_child(toolkit::UiBuilder{}.with_max_rect(stage.page));
            rack_drag_area(page, view, state, false, actions);
        });
        std::fill(picture.pixels.begin(), picture.pixels.end(), backdrop.to_u32());
        // The surface is a view onto the picture's own memory, not a copy, so the vector must not
        // be resized while it is in use.
        const auto surface = raster_kit::new_surface_view(picture.pixels.data(), picture.pixels.size(), std::uint32_t(stage.width),
                                                          std::uint32_t(stage.height));
        EXPECT_TRUE(surface.has_value());
        // Earlier frames only hand over their texture updates.
        const bool last = frame + 1 == stage.frames;
        const std::span<const toolkit::ClippedPrimitive> shapes =
            last ? std::span<const toolkit::ClippedPrimitive>(out.primitives) : std::span<const toolkit::ClippedPrimitive>();
        EXPECT_TRUE(raster_kit::render_primitives(renderer, *surface, shapes, out.textures_delta, out.pixels_per_point).has_value());
    }
    write_picture(picture, stage, scene.name);
    return picture;
}

bv_engine::RackState picture_rack() {
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    rack.modules[bv_engine::kind_index(bv_engine::ModuleKind::Cab)].enabled = false;  // one of the default four off
    return rack;
}

TEST(RackPicture, CardsOverTheBackdropInEveryLanguage) {
    const Scene scenes[] = {
        {true, false, quorv_kit::Language::English, "rack-dark-en"},
        {true, true, quorv_kit::Language::English, "rack-dark-bypass-en"},
        {false, false, quorv_kit::Language::English, "rack-light-en"},
        {false, true, quorv_kit::Language::English, "rack-light-bypass-en"},
        {true, false, quorv_kit::Language::Japanese, "rack-dark-ja"},
        {false, false, quorv_kit::Language::Russian, "rack-light-ru"},
        {true, false, quorv_kit::Language::German, "rack-dark-de"},
    };
    for (const Scene& s : scenes) {
        const Picture p = paint(s, picture_rack());
        const Color32 backdrop = backdrop_of(s);
        EXPECT_EQ(p.at(100, 400), backdrop) << s.name << ": the backdrop beside the page";
        // Some card is drawn in the column: pixels there differ from the backdrop.
        int differing = 0;
        // Samples the page's middle column at y = 60, 67 and so on up to 697, which makes 92
        // points. More than 20 must differ from the backdrop, a loose bound that leaves room for
        // gaps between cards and for layout changes.
        for (int y = 60; y < 700; y += 7) differing += p.at(640, y) != backdrop ? 1 : 0;
        EXPECT_GT(differing, 20) << s.name;
    }
}

TEST(RackPicture, EmptyChainShowsTheBlock) {
    bv_engine::RackState rack = picture_rack();
    // Empties only the chain; the module slots stay as they were, so the page has modules to offer
    // but none to show as a card.
    rack.chain = {};
    const Picture p = paint({true, false, quorv_kit::Language::English, "rack-empty-en"}, rack);
    int differing = 0;
    // The 80 samples from y = 60 to 297 are compared with the dark backdrop of backdrop_of,
    // written out here because the scene is a temporary. A page that painted nothing for an empty
    // chain would count 0.
    for (int y = 60; y < 300; y += 3) differing += p.at(640, y) != Color32::from_rgb(0x0d, 0x0e, 0x12) ? 1 : 0;
    EXPECT_GT(differing, 5);
}

}  // namespace

namespace {

// Every module in catalog order and switched on; the octave, chorus and
// envelope on their Studio engines, so that every detail section exists.
bv_engine::RackState every_module_rack() {
    bv_engine::RackState rack = bv_engine::RackState::default_rack();
    std::vector<bv_engine::ModuleKind> kinds;
    // Collects the kinds in catalog order, which becomes the chain order below, and sets up each
    // slot on the way. Kinds without an "engine" control return an empty index and keep their
    // values.
    for (const bv_engine::ModuleSpec& spec : bv_engine::MODULE_CATALOG) {
        kinds.push_back(spec.kind);
        bv_engine::ModuleSlot& slot = rack.modules[bv_engine::kind_index(spec.kind)];
        slot.enabled = true;
        if (const auto engine = spec.control_index("engine")) slot.values[*engine] = 1.0f;
    }
    rack.chain = bv_engine::chain_order_from_kinds(kinds);
    // A few controls switched off, to show greyed-out cells.
    const auto set = [&](bv_engine::ModuleKind k, std::string_view key, float v) {
        rack.modules[bv_engine::kind_index(k)].values[*bv_engine::module_spec(k).control_index(key)] = v;
    };
    set(bv_engine::ModuleKind::Octave, "up", 0.0f);
    set(bv_engine::ModuleKind::AcousticRoom, "duck_db", 0.0f);
    return rack;
}

// Expands every card and, a frame after the tree exists, opens every detail
// section by clicking its header as an assistive technology would.
Stage every_card_stage(const bv_engine::RackState& rack, quorv_kit::Language language, float body_width, int height) {
    Stage stage;
    // The page is the body plus 22, with 20 free on either side: a body of 400 gives a picture 462
    // wide and a page from x = 20 to 442.
    stage.width = int(body_width) + 22 + 40;
    stage.height = height;
    stage.page = Rect::from_min_size({20, 10}, {body_width + 22.0f, float(height) - 20.0f});
    // Frame 0 builds the tree, the clicks are requested before frame 1, and the frames after that
    // leave time for the opened sections to be laid out before the last one is drawn.
    stage.frames = 4;
    stage.tile_height = 1200;
    stage.view_state = [](ViewState& state) { state.module_drawers.fill(DRAWER_EXPANDED); };
    std::vector<std::string> titles;
    const quorv_kit::Catalog catalog = quorv_studio_kit::studio_catalog(language);
    // Gathers the section titles in the language on show, because the buttons are found by their
    // visible label.
    for (const bv_engine::ModuleSpec& spec : bv_engine::MODULE_CATALOG) {
        for (const DetailSection& s : module_detail_plan(spec, rack.modules[bv_engine::kind_index(spec.kind)]).sections) {
            titles.push_back(quorv_studio_kit::studio_text_owned(catalog, s.title));
        }
    }
    // The titles are captured by value: the stage is returned and the hook runs long after this
    // function's locals are gone.
    stage.before_frame = [titles](const toolkit::Context& ctx, int frame) {
        // Accessibility has to be on before frame 0 is built, otherwise there would be no nodes to
        // search before frame 1.
        if (frame == 0) toolkit::enable_accessibility(ctx, true);
        // The clicks are requested once only, so a header is not clicked again in a later frame.
        if (frame != 1) return;
        for (const auto& [id, node] : toolkit::accessibility_output(ctx).nodes) {
            if (node.role == toolkit::Role::Button && node.label &&
                std::find(titles.begin(), titles.end(), *node.label) != titles.end()) {
                toolkit::request_accessibility_click(ctx, id);
            }
        }
    };
    return stage;
}

TEST(RackPicture, EveryCardExpandedAtEachLayoutWidth) {
    const struct {
        float body;
        const char* tag;
    } widths[] = {{400, "400"}, {500, "500"}, {640, "640"}};
    const struct {
        quorv_kit::Language language;
        const char* tag;
        bool dark;
    } languages[] = {{quorv_kit::Language::English, "en", true},
                     {quorv_kit::Language::Japanese, "ja", true},
                     {quorv_kit::Language::Russian, "ru", false},
                     {quorv_kit::Language::German, "de", true}};
    const bv_engine::RackState rack = every_module_rack();
    // The other languages only when the pictures are wanted: each costs a second or two.
    const std::size_t shown = std::getenv("BV_RACK_PICTURES") != nullptr ? std::size(languages) : 1;
    for (const auto& w : widths) {
        for (const auto& l : std::span(languages).first(shown)) {
            // The scene holds only a pointer to the characters, so this string has to outlive the
            // paint call.
            const std::string name = std::string("cards-") + w.tag + "-" + l.tag;
            const Scene scene{l.dark, false, l.language, name.c_str()};
            const Picture p = paint(scene, rack, every_card_stage(rack, l.language, w.body, 9600));
            // The last card ends above the bottom: the page holds all sixteen.
            int drawn_rows = 0;
            // Walks down the middle of the cards in steps of 10, 960 samples for a height of 9600.
            // More than 300 painted ones mean roughly 3000 points of cards, far more than
            // collapsed headers or a single card would give.
            for (int y = 0; y < p.height; y += 10) drawn_rows += p.at(30 + int(w.body) / 2, y) != backdrop_of(scene) ? 1 : 0;
            EXPECT_GT(drawn_rows, 300) << name;
            // Row 9595 lies just below the page rectangle, which ends at 9590. If more modules or
            // taller sections make this fail, raise the height passed to every_card_stage.
            EXPECT_EQ(p.at(p.width / 2, p.height - 5), backdrop_of(scene)) << name << ": the page is taller than the picture";
        }
    }
}

}  // namespace
}  // namespace rack_picture_test
