// Notice banners and the content of toast cards.
#include "quorv_kit/notice.hpp"

#include <gtest/gtest.h>

#include <string>

#include "quorv_kit/buttons.hpp"
#include "support/kit_frames.hpp"

namespace notice_test {

using namespace quorv_kit;
using kit_test::only;
using kit_test::painted;
using toolkit::Pos2;
using toolkit::test::Frames;
namespace shape = toolkit::shape;

namespace {

// The rect of the last widget whose id an earlier frame saw under `pointer`
// is hard to know ahead; these tests find their buttons by their fills.
std::vector<Rect> filled_rects(const std::vector<toolkit::Shape>& shapes, Color32 fill) {
    std::vector<Rect> out;
    for (const auto& r : only<shape::RectShape>(shapes)) {
        if (r.fill == fill && r.blur_width == 0.0f) out.push_back(r.rect);
    }
    return out;
}

}  // namespace

TEST(ToastContent, MessageLines) {
    struct Case {
        const char* message;
        std::vector<std::string_view> lines;
    };
    const Case cases[] = {
        {"First line\r\n\r\nSecond line\r\n", {"First line", "Second line"}},
        {"one", {"one"}},
        {"", {}},
        {"a\nb\r", {"a", "b\r"}},  // a lone carriage return at the end is text
        {"\n\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(toast_message_lines(c.message), c.lines) << c.message;
}

TEST(ToastContent, LinesActionAndCross) {
    const Theme th = kit_test::still(light_theme());
    Toast toast;
    toast.title = "Audio device lost";
    toast.message = "The interface was unplugged.\r\n\r\nPlug it in again.\r\n";
    toast.action_label = "Retry";
    toast.tone = Tone::Warning;
    toast.dismissible = true;

    struct Case {
        const char* name;
        bool click_action, click_cross;
        std::vector<ToastEvent> events;
    };
    const Case cases[] = {
        {"nothing", false, false, {}},
        {"action", true, false, {{ToastEventKind::Action, 3}}},
        {"cross", false, true, {{ToastEventKind::Dismiss, 3}}},
    };
    for (const Case& c : cases) {
        Frames f;
        std::vector<ToastEvent> events;
        std::vector<toolkit::Shape> shapes;
        for (int i = 0; i < 3; ++i) {
            if (i == 2 && !shapes.empty()) {
                const auto action = filled_rects(shapes, button_colors(th, ButtonVariant::Secondary, false).fill);
                ASSERT_EQ(action.size(), 1u) << c.name;
                // The cross sits at the row's right edge, top-aligned: 24 x 24 at the right end.
                if (c.click_action) f.click(action[0].center());
                if (c.click_cross) f.click({10 + 360 - 24 - 12, 10 + 12});
            }
            events.clear();
            kit_test::draw_frame(f, th, [&](Ui& ui) {
                toast_row(ui, toast, 3, "Dismiss", 360, events);
                shapes = painted(ui.ctx());
            });
        }
        EXPECT_EQ(events, c.events) << c.name;
        // Title, two message lines (no carriage returns) and the action's label.
        const auto texts = only<shape::TextShape>(shapes);
        ASSERT_EQ(texts.size(), 4u) << c.name;
        EXPECT_EQ(texts[0].galley->text, "Audio device lost");
        EXPECT_EQ(texts[1].galley->text, "The interface was unplugged.");
        EXPECT_EQ(texts[2].galley->text, "Plug it in again.");
    }
}

TEST(ToastContent, NotDismissibleUsesTheWholeWidth) {
    Toast toast;
    toast.title = "Saved";
    Frames f;
    std::vector<toolkit::Shape> shapes;
    std::vector<ToastEvent> events;
    kit_test::draw_frame(f, light_theme(), [&](Ui& ui) {
        toast_row(ui, toast, 0, "Dismiss", 300, events);
        shapes = painted(ui.ctx());
    });
    // The badge, its icon and the title: no cross drawn.
    EXPECT_EQ(only<shape::TextShape>(shapes).size(), 1u);
    EXPECT_EQ(only<shape::RectShape>(shapes).size(), 2u);
}

TEST(NoticeBanner, ColoursIconsAndFlags) {
    const Theme th = kit_test::still(light_theme());
    NoticeBanner n;
    n.title = "Update ready";
    n.body = "Restart to install.";
    n.dismiss_label = "Dismiss";
    n.dismissible = true;
    n.action_label = "Restart";

    // Neutral: the plain surface with a border 35 % toward `border`.
    for (const Tone tone : {Tone::Neutral, Tone::Danger}) {
        n.tone = tone;
        Frames f;
        std::vector<toolkit::Shape> shapes;
        kit_test::draw_frame(f, th, [&](Ui& ui) {
            ui.set_max_width(520);
            notice_banner(ui, n);
            shapes = painted(ui.ctx());
        });
        const auto rects = only<shape::RectShape>(shapes);
        ASSERT_FALSE(rects.empty());
        const Color32 c = tone_color(th, tone);
        const Color32 fill = tone == Tone::Neutral ? th.surface : mix_color(th.surface_raised, c, 0.055f);
        const Color32 border = tone == Tone::Neutral ? mix_color(th.surface, th.border, 0.35f) : mix_color(fill, c, 0.14f);
        EXPECT_EQ(rects[0].fill, fill) << int(tone);
        EXPECT_EQ(rects[0].stroke.color, border) << int(tone);
        const auto texts = only<shape::TextShape>(shapes);
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts[0].galley->text, "Update ready");
        EXPECT_EQ(texts[1].galley->text, "Restart to install.");
        // The action button: DangerSoft for danger, Secondary otherwise.
        const ButtonVariant v = tone == Tone::Danger ? ButtonVariant::DangerSoft : ButtonVariant::Secondary;
        EXPECT_EQ(filled_rects(shapes, button_colors(th, v, false).fill).size(), 1u) << int(tone);
    }

    // The dismiss cross reports on the frame of the click only.
    n.tone = Tone::Success;
    Frames f;
    std::vector<bool> dismissed;
    Rect frame;
    for (int i = 0; i < 4; ++i) {
        if (i == 2) f.click({frame.right() - 13 - 12, frame.top() + 10 + 12});
        kit_test::draw_frame(f, th, [&](Ui& ui) {
            ui.set_max_width(520);
            const NoticeOutcome out = notice_banner(ui, n);
            frame = out.response.rect;
            dismissed.push_back(out.dismissed);
            EXPECT_FALSE(out.action_pressed);
        });
    }
    EXPECT_EQ(dismissed, (std::vector<bool>{false, false, true, false}));
}

TEST(NoticeBanner, MetricsAndNarrowRoom) {
    NoticeBanner n;
    n.title = "A";
    n.action_label = "Go";
    n.dismissible = true;
    Frames f;
    kit_test::draw_frame(f, light_theme(), [&](Ui& ui) {
        const NoticeMetrics wide = notice_metrics(ui, n, 500);
        EXPECT_EQ(wide.action_width, 76.0f);  // a short label gets the minimum
        EXPECT_EQ(wide.dismiss_width, 30.0f);
        EXPECT_TRUE(wide.has_action);
        EXPECT_GT(wide.icon_slot_width, 0.0f);
        const NoticeMetrics narrow = notice_metrics(ui, n, 200);
        EXPECT_FALSE(narrow.has_action);  // the action goes below the text
        EXPECT_EQ(notice_metrics(ui, n, 150).icon_slot_width, 0.0f);
        // No action label: no action, whatever the width.
        NoticeBanner plain = n;
        plain.action_label.reset();
        EXPECT_FALSE(notice_metrics(ui, plain, 500).has_action);
        EXPECT_EQ(notice_metrics(ui, plain, 500).action_width, 0.0f);
        // A notice with no room still lays itself out.
        ui.set_max_width(1);
        notice_banner(ui, n);
    });
}

}  // namespace notice_test
