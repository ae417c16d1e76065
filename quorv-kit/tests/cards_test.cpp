// Card frames, the tinted caption card and the card bodies, drawn headless.
#include "quorv_kit/cards.hpp"

#include <gtest/gtest.h>

#include <string>

#include "quorv_kit/color.hpp"
#include "quorv_kit/line_layout.hpp"
#include "support/shapes_of.hpp"

namespace cards_test {

using namespace quorv_kit;
using kit_test::only;
using kit_test::painted;
using kit_test::shapes_of;
using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::test::Frames;
namespace shape = toolkit::shape;

TEST(CardFrame, FillFollowsTheThemeAndTheCardIsAtLeast180Wide) {
    for (const Theme& th : {kit_test::still(light_theme()), kit_test::still(dark_theme())}) {
        const auto shapes = shapes_of(
            [&](Ui& ui) {
                // Narrower than the minimum on purpose. The content still gets 180 points and the
                // frame adds 28 for its two sides, so the card is 208 wide and runs past the 150
                // it was offered.
                ui.set_max_width(150.0f);
                const Response r = card_frame_b(ui, th, box_content([](Ui& inner) {
                                                    card_body(inner, box_content([](Ui& body) { body.add_space(10.0f); }));
                                                }));
                EXPECT_EQ(r.rect.width(), 180.0f + 28.0f);
            },
            th);
        const auto rects = only<shape::RectShape>(shapes);
        // The first rect is the plate and the last the border, so there must be two for them to be
        // different shapes.
        ASSERT_GE(rects.size(), 2u);
        EXPECT_EQ(rects[0].fill, th.dark ? th.surface : th.background);
        EXPECT_EQ(rects[0].corner_radius, toolkit::CornerRadius::same(9));
        EXPECT_EQ(rects.back().stroke, (toolkit::Stroke{1.0f, th.border})) << "the border goes over the content";
        // Being painted last, the border would hide the content if it had a fill.
        EXPECT_TRUE(rects.back().fill.is_transparent());
    }
}

TEST(FileCard, NameIsCutToItsRoomAndTheIconIs14) {
    const auto shapes = shapes_of([](Ui& ui) {
        ui.set_max_width(300.0f);
        file_card_body(ui, {.name = "A very long voice name that will not fit in the card.bvpreset.json",
                            .trailing = "12 KB",
                            .icon = icons::Music,
                            .icon_color = Color32::WHITE,
                            .name_color = Color32::WHITE});
    });
    // The width check runs only for a shortened text, so without this flag a name that was never
    // cut would pass unnoticed.
    bool cut = false;
    for (const auto& t : only<shape::TextShape>(shapes)) {
        if (t.galley->text.ends_with("…")) {
            cut = true;
            // The name has 300 - 26 = 274 points of room, plus half a point for rounding. The
            // ellipsis counts towards that width.
            EXPECT_LE(t.galley->rect.width(), 300.0f - 26.0f + 0.5f);
        }
    }
    EXPECT_TRUE(cut);
}

TEST(ToneCaptionCard, TintedByTheToneWithAMonospaceCaption) {
    const Theme th = kit_test::still(dark_theme());
    const auto shapes = shapes_of(
        [&](Ui& ui) {
            ui.set_max_width(120.0f);
            const Response r = tone_caption_card(ui, th, Tone::Warning, "DELETE");
            EXPECT_EQ(r.rect.width(), 180.0f + 28.0f) << "at least 180 inside";
        },
        th);
    const auto rects = only<shape::RectShape>(shapes);
    ASSERT_FALSE(rects.empty());
    // 14 % of the warning colour mixed into the surface; a card without a tone has the plain
    // surface here in the dark theme.
    EXPECT_EQ(rects[0].fill, mix_color(th.surface, th.warning, 0.14f));
    bool caption = false;
    for (const auto& t : only<shape::TextShape>(shapes)) {
        if (t.galley->text != "DELETE") continue;
        caption = true;
        EXPECT_EQ(t.galley->font, (FontId{12.5f, FontFamily::monospace()}));
        EXPECT_EQ(t.galley->color, th.text);
    }
    EXPECT_TRUE(caption);
}

TEST(FramedCardBody, TextColumnByToneAndCloseButton) {
    struct Case {
        std::optional<Tone> tone;
        bool closable;
        // Out of 300 points the plain card leaves 300 - 36 = 264 for the text. A tone takes 60
        // more, which gives 204, and the close button another 38, which gives 166.
        float column;
    };
    for (const Case c : {Case{std::nullopt, false, 264}, Case{Tone::Warning, false, 204}, Case{Tone::Danger, true, 166}}) {
        float seen = 0.0f;
        // Starts as true, so the final check also proves that the body returned false; nothing is
        // clicked, not even where a close button is shown.
        bool closed = true;
        shapes_of([&](Ui& ui) {
            ui.set_max_width(300.0f);
            closed = framed_card_body(ui, scoped_theme(ui), {.tone = c.tone, .closable = c.closable, .close_label = "Close"},
                                      box_content([&](Ui& text) { seen = text.available_width(); }));
        });
        EXPECT_EQ(seen, c.column);
        EXPECT_FALSE(closed);
    }
}

}  // namespace cards_test
