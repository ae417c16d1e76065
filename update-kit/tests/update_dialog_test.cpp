// The update dialog headless: the footer of every state, what the body
// offers, the order of the returned actions, and the download figures.
#include "update_kit/update_dialog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit_frames.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/accessibility.hpp"

namespace update_kit::update_dialog_test {
namespace {

namespace us = update_state;
namespace ua = update_action;
using toolkit::AccessNode;
using toolkit::test::Frames;

// The same value goes into the states and the expected actions, which are compared by content.
Download release() {
    return {"0.2.0", "brontavale-0.2.0-linux-x64.AppImage", 48'300'000, std::string(64, 'a'), "", "linux-x64", "x86_64", "appimage"};
}

// Frames of the dialog, settled, with accessibility on; the last result kept.
struct DialogFrames {
    Frames f;
    // Overwritten by each pass, so a test reads it right after the frame that handled its input.
    UpdateDialogResult last;
    std::vector<std::string> texts;  // painted in the last pass
    DialogFrames() {
        f.screen = toolkit::Rect::from_min_size({0, 0}, {900, 800});
        toolkit::enable_accessibility(f.ctx, true);
    }
    // State and switch are passed in anew for each frame and nothing is fed back: a click shows
    // only in the returned actions, and the next frame draws whatever the caller passes.
    void frame(const UpdateState& state, bool automatic = true) {
        if (f.ctx.frame_nr() == 0) (void)f.ctx.set_fonts(toolkit::FontDefinitions::system_default());
        f.frame([&](const toolkit::Context& ctx) {
            quorv_kit::install_theme(kit_test::still(quorv_kit::light_theme()), ctx);
            last = update_dialog(ctx, toolkit::Id::from_text(UPDATE_DIALOG_SALT), "0.1.5", automatic, state,
                                 update_texts_for(quorv_kit::Language::English));
            // Cleared in each pass, so that figures from an earlier pass cannot satisfy a search.
            texts.clear();
            for (const auto& t : kit_test::only<toolkit::shape::TextShape>(kit_test::painted(ctx))) texts.push_back(t.galley->text);
        });
    }
    // Buttons of the last pass, left to right and top to bottom.
    std::vector<AccessNode> buttons() const {
        std::vector<AccessNode> out;
        for (const auto& [id, node] : toolkit::accessibility_output(f.ctx).nodes) {
            // Nodes without a label are left out, which lets button_labels() dereference each
            // label.
            if (node.role == toolkit::Role::Button && node.label) out.push_back(node);
        }
        std::sort(out.begin(), out.end(), [](const AccessNode& a, const AccessNode& b) {
            // Rows are told apart by exact top edges, so buttons count as one row only if their
            // tops are equal. Tops of 20, 600 and 600 give the one at 20 first, then the other two
            // by their left edges.
            return a.bounds.min.y != b.bounds.min.y ? a.bounds.min.y < b.bounds.min.y : a.bounds.min.x < b.bounds.min.x;
        });
        return out;
    }
    std::vector<std::string> button_labels() const {
        std::vector<std::string> out;
        for (const AccessNode& n : buttons()) out.push_back(*n.label);
        return out;
    }
    const AccessNode* node(std::string_view label, toolkit::Role role) const {
        // The pointer refers to this one shared copy, which the next successful call overwrites,
        // even on another DialogFrames. Take what is needed from it before calling again.
        static AccessNode found;
        for (const auto& [id, n] : toolkit::accessibility_output(f.ctx).nodes) {
            if (n.role == role && n.label == label) {
                found = n;
                return &found;
            }
        }
        return nullptr;
    }
};

TEST(UpdateDialog, EachStateOffersItsFooterButton) {
    const Download d = release();
    struct Case {
        UpdateState state;
        std::vector<std::string> buttons;  // besides the header's close control
    };
    // The expected labels are in screen order. The Downloaded row carries an error and still
    // offers the install, so a failed attempt can be repeated.
    const Case cases[] = {
        {us::Idle{}, {"Close", "Check for updates"}},
        {us::Checking{}, {"Close"}},
        {us::UpToDate{}, {"Close", "Check for updates"}},
        {us::Available{d}, {"Close", "Download update"}},
        {us::Downloading{1, 2}, {"Close"}},
        {us::Downloaded{d, "/tmp/i", std::string("boom")}, {"Show downloaded installer", "Close", "Install update"}},
        {us::Installing{}, {"Close"}},
        {us::AwaitingRestart{}, {"Close"}},
        {us::Failed{"no network"}, {"Close", "Check for updates"}},
        {us::Incomplete{}, {"Close", "Check for updates"}},
    };
    for (const Case& c : cases) {
        DialogFrames d;
        // A fresh dialog for each state, drawn three times so that positions have settled before
        // they are read.
        for (int i = 0; i < 3; ++i) d.frame(c.state);
        std::vector<std::string> labels = d.button_labels();
        // The header's close control comes first, at the top.
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels.front(), "Close") << c.state.index();
        // Only the first Close is removed; the footer's own stays in the list and is part of what
        // is compared.
        labels.erase(labels.begin());
        EXPECT_EQ(labels, c.buttons) << "state " << c.state.index();
    }
}

TEST(UpdateDialog, FooterButtonsGiveTheirActionAndCloseTheDialog) {
    const Download d = release();
    struct Case {
        UpdateState state;
        const char* button;
        std::optional<UpdateAction> action;
    };
    // An empty action marks the case where the button should only close the dialog.
    const Case cases[] = {
        {us::Idle{}, "Check for updates", ua::Check{}},
        {us::Available{d}, "Download update", ua::Download{d}},
        {us::Downloaded{d, "/tmp/i", std::nullopt}, "Install update", ua::Install{d, "/tmp/i"}},
        {us::Downloaded{d, "/tmp/i", std::nullopt}, "Show downloaded installer", ua::ShowInstaller{"/tmp/i"}},
        {us::Checking{}, "Close", std::nullopt},
    };
    for (const Case& c : cases) {
        DialogFrames f;
        for (int i = 0; i < 3; ++i) f.frame(c.state);
        const auto buttons = f.buttons();
        // The last button of that name: the footer's "Close", not the header's.
        const auto it = std::find_if(buttons.rbegin(), buttons.rend(), [&](const AccessNode& n) { return n.label == c.button; });
        ASSERT_NE(it, buttons.rend()) << c.button;
        // The position comes from the settled frames, and the next frame, drawn with the same
        // state, handles the click.
        f.f.click(it->bounds.center());
        f.frame(c.state);
        if (c.action) {
            ASSERT_EQ(f.last.actions.size(), 1u) << c.button;
            EXPECT_EQ(f.last.actions[0], *c.action) << c.button;
            // A footer action leaves the dialog open; only Close, in the other branch, sets the
            // flag, and it returns no action.
            EXPECT_FALSE(f.last.close);
        } else {
            EXPECT_TRUE(f.last.actions.empty());
            EXPECT_TRUE(f.last.close);
        }
    }
}

TEST(UpdateDialog, EscapeCloses) {
    DialogFrames f;
    for (int i = 0; i < 3; ++i) f.frame(us::Idle{});
    // The key is handled by the frame after it, so the result is read only then.
    f.f.key(toolkit::Key::Escape);
    f.frame(us::Idle{});
    EXPECT_TRUE(f.last.close);
}

TEST(UpdateDialog, TheToggleComesBeforeAFooterActionOfTheSameFrame) {
    DialogFrames f;
    // The switch is drawn as off, which is why the expected action below asks for true.
    for (int i = 0; i < 3; ++i) f.frame(us::Failed{"offline"}, false);
    const AccessNode* toggle = f.node("Automatically check for updates", toolkit::Role::CheckBox);
    ASSERT_NE(toggle, nullptr);
    // Copies the centre out, since the node pointer refers to storage that a later node() call
    // reuses.
    const toolkit::Pos2 toggle_at = toggle->bounds.center();
    const auto buttons = f.buttons();
    const auto check = std::find_if(buttons.begin(), buttons.end(), [](const AccessNode& n) { return n.label == "Check for updates"; });
    ASSERT_NE(check, buttons.end());
    // The footer's button is clicked first; the body's switch still leads.
    f.f.click(check->bounds.center());
    // Both clicks are queued before a single frame is drawn, so both actions land in one result
    // and their order can be compared.
    f.f.click(toggle_at);
    f.frame(us::Failed{"offline"}, false);
    ASSERT_EQ(f.last.actions.size(), 2u);
    EXPECT_EQ(f.last.actions[0], UpdateAction(ua::ToggleAutomatic{true}));
    EXPECT_EQ(f.last.actions[1], UpdateAction(ua::Check{}));
}

TEST(UpdateDialog, DownloadFigures) {
    struct Case {
        std::uint64_t received, total;
        const char* text;
    };
    // A megabyte is 1,000,000 bytes here, with one decimal: 1,234,567 bytes give 1.2. A total of
    // zero is shown as 0.0, and a received count above the total is shown as it is, 50.0 of 48.3,
    // not cut down to the total.
    const Case cases[] = {
        {0, 0, "0.0 / 0.0 MB"},
        {1'234'567, 48'300'000, "1.2 / 48.3 MB"},
        {50'000'000, 48'300'000, "50.0 / 48.3 MB"},
    };
    for (const Case& c : cases) {
        DialogFrames f;
        for (int i = 0; i < 3; ++i) f.frame(us::Downloading{c.received, c.total});
        const auto& texts = f.texts;
        // Looks for a painted text equal to the whole string, so both figures and the unit must be
        // drawn as one piece.
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.text), texts.end()) << c.text;
    }
    EXPECT_EQ(megabytes_text(1'234'567), "1.2 MB");
}

}  // namespace
}  // namespace update_kit::update_dialog_test
