#include "brontavale/views/title_caption.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorv_kit/fonts.hpp"
#include "quorv_kit/line_layout.hpp"
#include "test_support/ui_frames.hpp"
#include "toolkit/containers.hpp"
#include "toolkit/widgets.hpp"

namespace brontavale::title_caption_test {
namespace {

using toolkit::test::Frames;

toolkit::Response brand(toolkit::Ui& ui) {
    return ui.allocate_exact_size({20, 20}, toolkit::Sense::click_only()).second;
}

// The texts painted in this pass, in paint order.
std::vector<std::string> painted_texts(const toolkit::Context& ctx) {
    return ctx.read([](const toolkit::ContextState& s) {
        std::vector<std::string> out;
        for (const auto& layer : s.graphics.layers) {
            for (const auto& clipped : layer.list.shapes) {
                if (const auto* t = std::get_if<toolkit::shape::TextShape>(&clipped.shape)) out.push_back(t->galley->text);
            }
        }
        return out;
    });
}

struct Caption {
    std::vector<std::string> texts;
    bool clicked = false;
};

// One frame of the caption in a title bar row `width` points wide and as high
// as the window buttons.
Caption draw(Frames& f, float width, std::string_view name, bool unsaved, float keep_free = 60.0f) {
    Caption c;
    f.screen = toolkit::Rect::from_min_size({0, 0}, {width, 200});
    f.frame([&](const toolkit::Context& ctx) {
        toolkit::Panel::top(toolkit::Id::from_text("title")).exact_height(26).frame(toolkit::Frame::none()).show(ctx, [&](toolkit::Ui& ui) {
            c.clicked = title_caption(ui, name, unsaved, keep_free, brand);
        });
        c.texts = painted_texts(ctx);
    });
    return c;
}

Frames frames_with_fonts() {
    Frames f;
    EXPECT_TRUE(quorv_kit::register_kit_fonts(f.ctx));
    return f;
}

TEST(TitleCaption, NameAndMarkWhenThereIsRoom) {
    Frames f = frames_with_fonts();
    const Caption wide = draw(f, 900, "Deep Dub", true);
    EXPECT_EQ(wide.texts, (std::vector<std::string>{"Brontavale", "·", "Deep Dub", " \u2022"}));
    EXPECT_FALSE(wide.clicked);
    // No voice name: the product name alone.
    EXPECT_EQ(draw(f, 900, "", true).texts, (std::vector<std::string>{"Brontavale"}));
}

TEST(TitleCaption, ANarrowBarCutsTheNameAndShowsItInFullOnHover) {
    Frames f = frames_with_fonts();
    const std::string name = "Sunday Morning Fretless Ballad";
    const Caption narrow = draw(f, 260, name, true);
    ASSERT_EQ(narrow.texts.size(), 4u);
    EXPECT_EQ(narrow.texts[0], "Brontavale");
    EXPECT_EQ(narrow.texts[1], "·");
    EXPECT_TRUE(narrow.texts[2].ends_with("…")) << narrow.texts[2];
    EXPECT_LT(narrow.texts[2].size(), name.size());
    EXPECT_EQ(narrow.texts[3], " \u2022");
    // Resting on the cut name shows the bulleted full name.
    f.move({140, 10});  // on the cut name, past the product name and the separator
    draw(f, 260, name, true);
    f.time += 2.0;
    const Caption hovered = draw(f, 260, name, true);
    EXPECT_NE(std::find(hovered.texts.begin(), hovered.texts.end(), "\u2022 " + name), hovered.texts.end());

}

TEST(TitleCaption, StopsAfterTheProductNameUnder32Points) {
    Frames f = frames_with_fonts();
    toolkit::FontId font = toolkit::current_style(f.ctx)->font(toolkit::TextStyle::Body);
    font.size = 13.0f;
    const float product = quorv_kit::text_width(f.ctx, "Brontavale", font);
    // The brand mark (20) and the product name, each followed by the item
    // spacing (8), then the spacing before the room and the 32 points of room.
    const float first_with_name = 20 + 8 + product + 8 + 8 + 32;
    for (float width = 120; width < 240; width += 0.5f) {
        const Caption c = draw(f, width, "Deep Dub", false, 0.0f);
        if (width < first_with_name - 0.5f) {
            EXPECT_EQ(c.texts, (std::vector<std::string>{"Brontavale"})) << width;
        } else if (width > first_with_name + 0.5f) {
            EXPECT_EQ(c.texts.size(), 3u) << width;
        }
    }
    // The width kept free at the right counts against the room.
    EXPECT_EQ(draw(f, first_with_name + 10, "Deep Dub", false, 20.0f).texts.size(), 1u);
}

TEST(TitleCaption, TheBrandMarkClickIsTheResult) {
    Frames f = frames_with_fonts();
    draw(f, 900, "Deep Dub", false);
    f.click({10, 10});
    EXPECT_TRUE(draw(f, 900, "Deep Dub", false).clicked);
    EXPECT_FALSE(draw(f, 900, "Deep Dub", false).clicked);
}

}  // namespace
}  // namespace brontavale::title_caption_test
