// The About panel's diagnostics and copy button, tone pills, file kinds, text
// links and the About footer, drawn headless under an installed theme.
#include "quorv_kit/about.hpp"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <string>

#include "quorv_kit/color.hpp"
#include "quorv_kit/dialog_texts.hpp"
#include "quorv_kit/text.hpp"
#include "support/kit_frames.hpp"
#include "toolkit/focus.hpp"

namespace about_test {

using namespace quorv_kit;
using kit_test::only;
using kit_test::painted;
using toolkit::Key;
using toolkit::Pos2;
using toolkit::test::Frames;
namespace shape = toolkit::shape;

namespace {

// Compares whole texts, so a label that is only part of a longer text does not count.
bool shows(const std::vector<toolkit::Shape>& shapes, std::string_view text) {
    for (const auto& t : only<shape::TextShape>(shapes)) {
        if (t.galley->text == text) return true;
    }
    return false;
}

// The pair is the label and value of the build line; the last string labels the platform line.
const AboutLabels LABELS{{"Build", "Official Direct Release"}, "Platform"};

}  // namespace

TEST(SystemInfo, TheDiagnosticsTextHasALineEachAndThePlatformFromUname) {
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    // The expected machine name is read from uname here as well, so the test holds on any Linux
    // architecture.
    EXPECT_EQ(platform_text(), std::string("Linux \u00b7 ") + names.machine);

    AboutInfo info;
    info.product = "Brontavale";
    info.version = "1.4.0";
    // The platform text is passed in, which keeps the expected string independent of the machine
    // running the test. Every line ends with a newline, the last one included.
    EXPECT_EQ(compose_system_info(info, LABELS, "Linux \u00b7 x86_64"),
              "Brontavale v1.4.0\nBuild: Official Direct Release\nPlatform: Linux \u00b7 x86_64\n");

    const AboutRow extra[] = {{"Sample rate", "48000 Hz"}, {"Buffer", "256"}};
    info.extra_rows = extra;
    // The last row comes after all extra rows, which keep their array order behind the build and
    // platform lines.
    info.last_row = AboutRow{"Data folder", "~/.local/share/brontavale"};
    EXPECT_EQ(compose_system_info(info, LABELS, "Linux \u00b7 aarch64"),
              "Brontavale v1.4.0\nBuild: Official Direct Release\nPlatform: Linux \u00b7 aarch64\n"
              "Sample rate: 48000 Hz\nBuffer: 256\nData folder: ~/.local/share/brontavale\n");
}

// The click is handled at 2.0, and both the ring and the label count from there. The ring must end
// at 2.46 and the label at 3.80, so the frames at 2.40 and 2.47, then 3.79 and 3.81, sit on either
// side of each limit.
TEST(CopyButton, CopiesOnClickAndConfirmsFor1_8sWithARingFor0_46s) {
    Frames f;
    const Theme theme = light_theme();  // motion on: the ring runs
    const Id id = Id::from_text("copy");
    Response button;
    std::vector<toolkit::Shape> shapes;
    bool copied = false;
    // Runs one whole frame at time t and keeps what it returned and painted. The area starts at
    // (20, 20), which is why the click at (30, 30) lands on the button.
    const auto frame = [&](double t) {
        f.frame_at(t, [&](const toolkit::Context& ctx) {
            install_theme(theme, ctx);
            Ui root = Ui::root(ctx);
            Ui ui = root.child_ui(toolkit::Rect::from_min_max({20, 20}, {780, 580}), toolkit::Layout::top_down());
            copied = copy_button(ui, id, "Copy Info", "Copied", "the text");
            shapes = painted(ctx);
        });
    };
    (void)f.ctx.set_fonts(toolkit::FontDefinitions::system_default());
    frame(1.0);
    EXPECT_TRUE(shows(shapes, "Copy Info"));
    // Knows the ring by its stroke width and corner radius. A ring with alpha 0 counts as gone, so
    // a fully faded one that is still painted would not be found.
    const auto ring = [&] {
        for (const auto& r : only<shape::RectShape>(shapes)) {
            if (r.stroke.width == 1.5f && r.corner_radius == toolkit::CornerRadius::same(8) && r.stroke.color.a() > 0) return true;
        }
        return false;
    };
    f.click({30, 30});
    frame(2.0);
    EXPECT_TRUE(copied);
    EXPECT_EQ(f.last.platform_output.copied_text, "the text");

    // The return value and the copied text belong to the click's frame alone; a later frame that
    // still reports them would copy again.
    frame(2.02);
    EXPECT_FALSE(copied);
    EXPECT_TRUE(f.last.platform_output.copied_text.empty());
    EXPECT_TRUE(shows(shapes, "Copied"));
    EXPECT_TRUE(ring());
    frame(2.40);  // faint by now: alpha (1 - e) 140 with e near 1
    EXPECT_TRUE(ring());
    // The ring is over after 0.47 s while the label stays, so the two run out separately.
    frame(2.47);
    EXPECT_FALSE(ring());
    EXPECT_TRUE(shows(shapes, "Copied"));
    frame(3.79);
    EXPECT_TRUE(shows(shapes, "Copied"));
    frame(3.81);
    EXPECT_TRUE(shows(shapes, "Copy Info"));
}

TEST(SystemInfo, ThePanelShowsTheBuildLineAndCopiesTheDiagnostics) {
    Frames f;
    AboutInfo info;
    info.product = "Brontavale";
    info.version = "1.4.0";
    info.copy_id = Id::from_text("about");
    std::vector<toolkit::Shape> shapes;
    kit_test::draw_frame(f, kit_test::still(dark_theme()), [&](Ui& ui) {
        // No click is made before this frame, so the panel has to return false. The empty build
        // value is what selects the default text checked below.
        EXPECT_FALSE(system_info_text(ui, scoped_theme(ui), info, {{"Build", ""}, "Platform"}));
        shapes = painted(ui.ctx());
    });
    EXPECT_TRUE(shows(shapes, "Brontavale"));
    EXPECT_TRUE(shows(shapes, "v1.4.0"));
    // Without a build label of its own the panel shows the default one.
    EXPECT_TRUE(shows(shapes, std::string(dialog_texts_for(Language::English)[DialogText::OfficialDirectRelease]) +
                                  " \u00b7 " + platform_text()));
}

TEST(TonePill, IsAtLeast28WideAndGrowsWithIconAndDot) {
    Frames f;
    kit_test::draw_frame(f, light_theme(), [&](Ui& ui) {
        const Theme th = scoped_theme(ui);
        // A short text: 16 points of padding would give less than 28.
        const float text = label_width(ui, "i", 11.0f);
        // Guards the test itself: if the font made this text 12 points or wider, the minimum width
        // would not come into play and the next check would prove nothing.
        ASSERT_LT(text + 16.0f, 28.0f);
        EXPECT_FLOAT_EQ(tone_pill(ui, th, {"i"}).rect.width(), 28.0f);
        EXPECT_FLOAT_EQ(tone_pill(ui, th, {"i"}).rect.height(), 22.0f);
        const float word = label_width(ui, "Connected", 11.0f);
        EXPECT_FLOAT_EQ(tone_pill_size(ui, {"Connected"}).x, word + 16.0f);
        // The icon adds 16 points to the plain pill (32 - 16) and the dot in the next line adds 13
        // (29 - 16).
        EXPECT_FLOAT_EQ(tone_pill_size(ui, {"Connected", icons::Check}).x, word + 32.0f);
        EXPECT_FLOAT_EQ(tone_pill_size(ui, {"Connected", NO_ICON, Tone::Success, true, 0.3f}).x, word + 29.0f);
    });
}

TEST(FileKindIcon, ByTheNamesEnding) {
    struct Case {
        const char* name;
        Icon icon;
    };
    // Case does not matter, and the ending needs its dot: "wav" alone gets the fallback 197, while
    // ".md" with nothing before the dot still counts. Endings are matched whole, so
    // "notes.markdown" does not pass as "md".
    const Case cases[] = {
        {"riff.wav", 57},   {"RIFF.WAV", 57},   {"take.aiff", 57},   {"a.mp3", 57},        {"a.flac", 57},
        {"a.m4a", 57},      {"a.ogg", 57},      {"song.mid", 115},   {"song.MIDI", 115},   {"score.mxl", 115},
        {"s.musicxml", 115}, {"bass.json", 56}, {"cap.pcap", 56},    {"cap.pcapng", 56},   {"x.md", 54},
        {"manual.pdf", 54}, {"notes.txt", 54},  {"notes.markdown", 197}, {"", 197},        {"wav", 197},
        {"archive.zip", 197}, {".md", 54},
    };
    for (const Case& c : cases) EXPECT_EQ(file_kind_icon(c.name), c.icon) << c.name;
}

namespace {

// A link at the top of the room; `keys` before the frame.
struct LinkFrames {
    Frames f;
    // Response of the latest frame; the tests take the link's id and click state from it.
    Response link;
    std::vector<toolkit::Shape> shapes;
    // Draws the same link under the same id each time, so that input queued on f between two calls
    // reaches the link drawn before.
    void frame(std::string_view address, const Theme& theme = kit_test::still(light_theme())) {
        kit_test::draw_frame(f, theme, [&](Ui& ui) {
            link = text_link(ui, {theme.accent_strong, theme.text}, Id::from_text("link"), "Privacy Policy", address);
            shapes = painted(ui.ctx());
        });
    }
};

}  // namespace

// The click is reported for every address, and only the opening depends on it. A local file, an
// option-like text, an application's own scheme and an empty address must all leave the open
// request unset.
TEST(TextLink, OpensOnlyWebAddressesOnClick) {
    struct Case {
        const char* address;
        bool opens;
    };
    const Case cases[] = {
        {"https://varnok.software/privacy", true},
        {"file:///home/ana/.ssh/id_rsa", false},
        {"-e", false},
        {"brontavale://reset", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // A new set of frames for each case, so no focus, pointer state or output carries over
        // from the one before.
        LinkFrames l;
        // The link has to be drawn once before the click, so that there is something at (15, 18)
        // to hit; the second frame then handles the click.
        l.frame(c.address);
        l.f.click({15, 18});
        l.frame(c.address);
        EXPECT_TRUE(l.link.clicked()) << c.address;
        EXPECT_EQ(l.f.last.platform_output.open_url.has_value(), c.opens) << c.address;
        if (c.opens) {
            EXPECT_EQ(*l.f.last.platform_output.open_url, c.address);
        }
    }
}

TEST(TextLink, KeyboardActivationOpensItToo) {
    LinkFrames l;
    l.frame("https://varnok.software/privacy");
    // The id is taken from the response, so a frame must have been drawn before focus can be
    // requested. Another frame then runs with the focus in place before Enter is pressed.
    toolkit::request_focus(l.f.ctx, l.link.id);
    l.frame("https://varnok.software/privacy");
    l.f.key(Key::Enter);
    l.frame("https://varnok.software/privacy");
    ASSERT_TRUE(l.f.last.platform_output.open_url.has_value());
}

TEST(TextLink, TheUnderlineFadesInOncePast0_05) {
    const Theme theme = light_theme();  // motion on
    LinkFrames l;
    l.frame("https://varnok.software/", theme);
    l.f.move({15, 18});
    // Takes back all but 2 ms of the usual step of 1/60 s, about 14.7 of 16.7 ms. A full step
    // would carry the amount past the 0.05 limit and the underline would already show.
    l.f.time -= 1.0 / 60.0 - 0.002;  // 2 ms later: hovered, the amount about 0.035
    l.frame("https://varnok.software/", theme);
    // Any line segment counts as the underline, which works because the link is the only thing
    // drawn.
    const auto underline = [&] { return !only<shape::LineSegment>(l.shapes).empty(); };
    EXPECT_FALSE(underline());
    // The cursor changes at once, without waiting for the fade.
    EXPECT_EQ(l.f.last.platform_output.cursor_icon, toolkit::CursorIcon::PointingHand);
    // Thirty frames at 1/60 s are half a second, enough for the underline to appear.
    for (int i = 0; i < 30; ++i) l.frame("https://varnok.software/", theme);
    EXPECT_TRUE(underline());
}

TEST(AboutFooter, LinksButtonsAndTheirLayout) {
    const AboutTexts texts{"\u00a9 Varnok Software", "Website", "Privacy Policy", "Notices", "Shortcuts"};
    const LinkStyle style{};
    struct Drawn {
        std::vector<toolkit::Shape> shapes;
        std::uint8_t result = 0;
    };
    // Each call draws into new frames, so the footers compared below share no state.
    const auto draw = [&](const AboutSettings& settings, const AboutTexts& t, float width) {
        Frames f;
        Drawn d;
        kit_test::draw_frame(f, light_theme(), [&](Ui& ui) {
            ui.set_max_width(width);
            product_homepage_link(ui, settings, t, Id::from_text("footer"), style, d.result);
            d.shapes = painted(ui.ctx());
        });
        return d;
    };
    // Counts the separators, which are painted as texts of their own.
    const auto dots = [](const Drawn& d) {
        std::size_t n = 0;
        for (const auto& t : only<shape::TextShape>(d.shapes)) n += t.galley->text == "\u00b7";
        return n;
    };
    // An unknown product keeps both links. Lead, Website and Privacy Policy are three parts with
    // two dots between them.
    const Drawn plain = draw({"no-such-product"}, texts, 600.0f);
    EXPECT_TRUE(shows(plain.shapes, "Website"));
    EXPECT_EQ(dots(plain), 2u);
    AboutTexts no_web = texts;
    // An empty link text removes the link together with its separator, leaving one dot between the
    // lead and Privacy Policy.
    no_web.web_link = "";
    const Drawn privacy_only = draw({"brontavale"}, no_web, 600.0f);
    EXPECT_FALSE(shows(privacy_only.shapes, "Website"));
    EXPECT_TRUE(shows(privacy_only.shapes, "Privacy Policy"));
    EXPECT_EQ(dots(privacy_only), 1u);

    // Too narrow for one line: the buttons go above the links.
    const Drawn stacked = draw({"brontavale", true, true}, texts, 260.0f);
    // Both start at 0, so if neither text is found the strict comparison below fails instead of
    // passing by accident.
    float button_y = 0.0f, link_y = 0.0f;
    for (const auto& t : only<shape::TextShape>(stacked.shapes)) {
        if (t.galley->text == "Notices") button_y = t.pos.y;
        if (t.galley->text == "Privacy Policy") link_y = t.pos.y;
    }
    EXPECT_LT(button_y, link_y);
    const Drawn row = draw({"brontavale", true, true}, texts, 760.0f);
    for (const auto& t : only<shape::TextShape>(row.shapes)) {
        if (t.galley->text == "Notices") button_y = t.pos.y;
        if (t.galley->text == "Privacy Policy") link_y = t.pos.y;
    }
    // Button and link texts need not start at exactly the same height on a shared line, so a few
    // points of difference are allowed.
    EXPECT_NEAR(button_y, link_y, 6.0f);
}

// The address lookup finds nothing for this slug, yet the Website link is still drawn and falls
// back to the maker's address.
TEST(AboutFooter, AnUnknownSlugStillOpensTheMakersSite) {
    EXPECT_EQ(product_homepage_address("no-such-product"), std::nullopt);
    ASSERT_TRUE(product_homepage_address("brontavale").has_value());
    const AboutTexts texts{"lead", "Website", "Privacy Policy", "", ""};
    Frames f;
    std::uint8_t result = 0;
    const auto frame = [&] {
        kit_test::draw_frame(f, kit_test::still(light_theme()), [&](Ui& ui) {
            product_homepage_link(ui, {"no-such-product"}, texts, Id::from_text("footer"), {}, result);
        });
    };
    frame();
    // The homepage link is the second text after the lead and a dot.
    std::optional<Pos2> at;
    kit_test::draw_frame(f, kit_test::still(light_theme()), [&](Ui& ui) {
        product_homepage_link(ui, {"no-such-product"}, texts, Id::from_text("footer"), {}, result);
        for (const auto& t : only<shape::TextShape>(painted(ui.ctx()))) {
            // The text position is its top left corner; 4 points further in both directions the
            // click falls inside the word.
            if (t.galley->text == "Website") at = t.pos + toolkit::Vec2{4.0f, 4.0f};
        }
    });
    ASSERT_TRUE(at.has_value());
    f.click(*at);
    frame();
    ASSERT_TRUE(f.last.platform_output.open_url.has_value());
    EXPECT_EQ(*f.last.platform_output.open_url, maker_site_address());
    // The link opens its address itself and reports nothing through result.
    EXPECT_EQ(result, 0u);
}

}  // namespace about_test
