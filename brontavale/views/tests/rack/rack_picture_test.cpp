// The rack page painted headless by the CPU renderer: a few pixels the page
// fixes are probed, and with BV_RACK_PICTURES=<folder> every picture is
// written there as PNG to look at.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "brontavale/views/rack.hpp"
#include "quorv_kit/fonts.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/theme.hpp"
#include "raster_kit/renderer.hpp"
#include "test_support/ui_frames.hpp"
#include "toolkit/painter.hpp"

using namespace brontavale;
using toolkit::Color32;
using toolkit::Rect;

namespace {

constexpr int W = 1280, H = 800;

struct Picture {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(std::size_t(W) * H, 0);
    Color32 at(int x, int y) const { return Color32::from_u32(pixels[std::size_t(y) * W + std::size_t(x)]); }
};

struct Scene {
    bool dark = true;
    bool bypass = false;
    quorv_kit::Language language = quorv_kit::Language::English;
    const char* name = "";
};

// The page in the window's middle column, over the backdrop, after a few
// frames so that fonts and animations have settled.
Picture paint(const Scene& scene, bv_engine::RackState rack) {
    toolkit::test::Frames f;
    f.screen = Rect::from_min_size({0, 0}, {float(W), float(H)});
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
    raster_kit::RasterRenderer renderer = raster_kit::new_raster_renderer(false);
    Picture picture;
    const Color32 backdrop = scene.dark ? Color32::from_rgb(0x0d, 0x0e, 0x12) : Color32::from_rgb(0xf1, 0xf3, 0xf7);
    for (int frame = 0; frame < 3; ++frame) {
        ActionList actions;
        const toolkit::FullOutput& out = f.frame([&](const toolkit::Context& ctx) {
            quorv_kit::install_theme(theme, ctx);
            toolkit::layer_painter(ctx, toolkit::LayerId::background()).rect_filled(f.screen, {}, backdrop);
            toolkit::Ui root = toolkit::Ui::root(ctx);
            toolkit::Ui page = root.new_child(toolkit::UiBuilder{}.with_max_rect(Rect::from_min_max({300, 20}, {980, 780})));
            rack_drag_area(page, view, state, false, actions);
        });
        std::fill(picture.pixels.begin(), picture.pixels.end(), backdrop.to_u32());
        const auto surface = raster_kit::new_surface_view(picture.pixels.data(), picture.pixels.size(), W, H);
        EXPECT_TRUE(surface.has_value());
        EXPECT_TRUE(raster_kit::render_primitives(renderer, *surface, out.primitives, out.textures_delta, out.pixels_per_point)
                        .has_value());
    }
    if (const char* folder = std::getenv("BV_RACK_PICTURES")) {
        const std::string path = std::string(folder) + "/" + scene.name + ".png";
        stbi_write_png(path.c_str(), W, H, 4, picture.pixels.data(), W * 4);
    }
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
        const Color32 backdrop = s.dark ? Color32::from_rgb(0x0d, 0x0e, 0x12) : Color32::from_rgb(0xf1, 0xf3, 0xf7);
        EXPECT_EQ(p.at(100, 400), backdrop) << s.name << ": the backdrop beside the page";
        // Some card is drawn in the column: pixels there differ from the backdrop.
        int differing = 0;
        for (int y = 60; y < 700; y += 7) differing += p.at(640, y) != backdrop ? 1 : 0;
        EXPECT_GT(differing, 20) << s.name;
    }
}

TEST(RackPicture, EmptyChainShowsTheBlock) {
    bv_engine::RackState rack = picture_rack();
    rack.chain = {};
    const Picture p = paint({true, false, quorv_kit::Language::English, "rack-empty-en"}, rack);
    int differing = 0;
    for (int y = 60; y < 300; y += 3) differing += p.at(640, y) != Color32::from_rgb(0x0d, 0x0e, 0x12) ? 1 : 0;
    EXPECT_GT(differing, 5);
}

}  // namespace
