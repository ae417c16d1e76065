// Page "theme": both palettes with every colour and the four accents, each in
// a scoped theme with the toolkit style made from it (the toolkit's own
// widgets restyled), the gallery's installed theme and its controls, and
// nested scoped themes.
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "gallery.hpp"  // the toolkit gallery's push button
#include "kit_gallery.hpp"
#include "quorv_kit/catalog.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/theme.hpp"

namespace theme_page {

using namespace toolkit;

namespace {

// The kit's theme, not the toolkit's dark/light enumeration.
using quorv_kit::Accent;
using quorv_kit::Theme;
using quorv_kit::ThemeChoice;
using quorv_kit::ThemeMode;

constexpr Vec2 SWATCH{44, 20};
// The position in this array is the Accent value: palette_column and choice_buttons both loop over
// it and cast the index with Accent(i). Names must therefore stay in the order of that
// enumeration, and the array's length sets how many accents both loops offer.
constexpr std::array<const char*, 4> ACCENT_NAMES = {"blue", "teal", "amber", "graphite"};

// Pairs a caption with a pointer to member, so one loop can read the same colour out of whichever
// Theme is in scope. Writing t.*f.member with the dark theme gives the dark value, with the light
// theme the light one.
struct Field {
    const char* name;
    Color32 Theme::*member;
};
// The palette rows come from this table alone, in this order. A colour added to Theme stays off
// the page until it gets an entry here.
constexpr Field FIELDS[] = {
    {"background", &Theme::background},   {"surface", &Theme::surface},
    {"surface_raised", &Theme::surface_raised}, {"text", &Theme::text},
    {"text_muted", &Theme::text_muted},   {"border", &Theme::border},
    {"accent", &Theme::accent},           {"accent_strong", &Theme::accent_strong},
    {"on_accent", &Theme::on_accent},     {"accent_soft", &Theme::accent_soft},
    {"fill_subtle", &Theme::fill_subtle}, {"danger", &Theme::danger},
    {"success", &Theme::success},         {"warning", &Theme::warning},
};

// Six digits and the terminator need 7 of the 8 bytes. Zero padding keeps every channel two digits
// wide, so 5, 160, 255 reads 05A0FF. Alpha is not part of the text.
std::string hex(Color32 c) {
    char s[8];
    std::snprintf(s, sizeof s, "%02X%02X%02X", c.r(), c.g(), c.b());
    return s;
}

void swatch(Ui& ui, Color32 colour, Color32 edge) {
    auto [rect, response] = ui.allocate_exact_size(SWATCH, Sense::hover());
    // The stroke lies outside the allocated rectangle, so the whole 44 by 20 area shows the colour
    // and the edge uses a point of the spacing around it. The edge keeps a swatch visible when its
    // colour equals the background behind it.
    ui.painter().rect(rect, CornerRadius::same(3), colour, Stroke{1.0f, edge}, StrokeKind::Outside);
}

void caption(Ui& ui, const std::string& text, const Theme& t) {
    label(ui, RichText(text).make_strong().with_color(t.text));
}

// Runs `content` in an area whose scoped theme is `t`, drawn in a toolkit
// style made from it, on the theme's own background.
template <class F>
void themed_area(Ui& ui, const char* salt, const Theme& t, float width, F&& content) {
    // The style is changed in a copy, so the rest of the page keeps the one it was drawn with. It
    // must be complete before it is moved into the shared const pointer below.
    Style restyled = copy_style(ui.style());
    quorv_kit::apply_theme_visuals(t, restyled);
    auto style = std::make_shared<const Style>(std::move(restyled));
    UiBuilder builder = UiBuilder{}.id_salt(salt).with_layout(Layout::top_down()).with_style(style);
    // The tag gets the same style pointer as the builder, so the scoped theme and the toolkit
    // style of this area belong together. It has to be set before the builder is moved into
    // scope_builder.
    quorv_kit::tag_scoped_theme(builder, t, style);
    ui.scope_builder(std::move(builder), [&](Ui& scoped) {
        Frame f = Frame::group(*scoped.style());
        f.fill = t.background;
        f.stroke = Stroke{1.0f, t.border};
        f.inner_margin = Margin::same(12);
        f.show(scoped, [&](Ui& in) {
            // The 26 points are the 12-point margin and the 1-point stroke on both sides. With a
            // width of 400 the content gets 374 and the framed area comes out at 400 again.
            // Changing the margin or the stroke above means changing this number.
            in.set_width(width - 26.0f);
            content(in);
        });
    });
}

// Serves as the content of both themed areas, so it takes no theme argument and tells the palettes
// apart only through t.dark.
void palette_column(Ui& ui) {
    // Everything below reads its colours through the scoped theme, as kit widgets do.
    const Theme t = quorv_kit::scoped_theme(ui);
    caption(ui, t.dark ? "Dark palette" : "Light palette", t);
    ui.set_item_spacing({8, 4});
    for (const Field& f : FIELDS) {
        ui.horizontal([&](Ui& row) {
            swatch(row, t.*f.member, t.border);
            label(row, RichText(f.name).with_color(t.text));
            label(row, RichText(hex(t.*f.member)).with_family(FontFamily::monospace()).with_color(t.text_muted));
        });
    }
    ui.add_space(6);
    caption(ui, "Accents: accent, accent_strong", t);
    for (std::size_t i = 0; i < ACCENT_NAMES.size(); ++i) {
        // Each accent is applied to the palette in scope, so the light column shows the light
        // variants and the dark column the dark ones. Only the two accent colours are read from
        // the result; edges and names keep the colours of t.
        const Theme a = quorv_kit::theme_with_accent(t, Accent(i));
        ui.horizontal([&](Ui& row) {
            swatch(row, a.accent, t.border);
            swatch(row, a.accent_strong, t.border);
            label(row, RichText(ACCENT_NAMES[i]).with_color(t.text));
        });
    }
    ui.add_space(6);
    caption(ui, "Toolkit widgets in the style made from it", t);
    ui.set_item_spacing(ui.spacing().item_spacing);
    ui.horizontal([&](Ui& row) {
        gallery::push_button(row, "Button");
        gallery::push_button(row, "Selected", true);
        row.add_enabled_ui(false, [](Ui& off) { gallery::push_button(off, "Disabled"); });
    });
    // The field edits its string in place and the page is drawn anew on each pass, so the buffers
    // are static to keep what was typed. There is one per palette, because a shared string would
    // make typing in one column change the other.
    static std::array<std::string, 2> texts = {"Light field", "Dark field"};
    TextEdit::singleline(texts[t.dark ? 1 : 0]).id_salt("field").desired_width(220).show(ui);
    label(ui, RichText("weak text in text_muted").with_color(ui.visuals().weak_text()));
    label(ui, RichText("link colour: accent_strong").with_color(ui.visuals().hyperlink_color));
}

// Edits the caller's choice and only ever sets changed to true, so the caller must start it at
// false. Nothing is applied here; installed_column stores the result. Modes and accents act as
// exclusive choices, while density and reduced motion are toggles.
void choice_buttons(Ui& ui, ThemeChoice& choice, bool& changed) {
    ui.horizontal_wrapped([&](Ui& row) {
        const quorv_kit::Language language = quorv_kit::active_language(row.ctx());
        const std::array<std::string_view, 3> modes = {quorv_kit::kit_catalog_lookup(language, "appearance.system"),
                                                       quorv_kit::kit_catalog_lookup(language, "appearance.light"),
                                                       quorv_kit::kit_catalog_lookup(language, "appearance.dark")};
        // The index is cast to ThemeMode, so the three labels above must stay in the enumeration's
        // order: system, light, dark. Clicking the mode already selected also reports a change,
        // with the same value.
        for (std::size_t i = 0; i < modes.size(); ++i) {
            if (gallery::push_button(row, modes[i], choice.mode == ThemeMode(i)).clicked()) {
                choice.mode = ThemeMode(i);
                changed = true;
            }
        }
    });
    ui.horizontal_wrapped([&](Ui& row) {
        for (std::size_t i = 0; i < ACCENT_NAMES.size(); ++i) {
            if (gallery::push_button(row, ACCENT_NAMES[i], choice.accent == Accent(i)).clicked()) {
                choice.accent = Accent(i);
                changed = true;
            }
        }
    });
    ui.horizontal_wrapped([&](Ui& row) {
        const std::string_view comfortable = quorv_kit::kit_catalog_lookup(quorv_kit::active_language(row.ctx()), "density.comfortable");
        if (gallery::push_button(row, comfortable, choice.comfortable).clicked()) {
            choice.comfortable = !choice.comfortable;
            changed = true;
        }
        if (gallery::push_button(row, "Reduced motion", choice.reduced_motion).clicked()) {
            choice.reduced_motion = !choice.reduced_motion;
            changed = true;
        }
    });
}

void installed_column(Ui& ui) {
    const Context& ctx = ui.ctx();
    const Theme t = quorv_kit::scoped_theme(ui);
    caption(ui, "Installed theme: the gallery's own", t);
    ThemeChoice choice = kit_gallery::appearance(ctx);
    bool changed = false;
    choice_buttons(ui, choice, changed);
    // Storing happens only after a click. By then the buttons and the theme in t were already read
    // for this pass, so another pass is requested to show the new appearance.
    if (changed) {
        kit_gallery::set_appearance(ctx, choice);
        ctx.request_repaint();
    }
    const std::optional<toolkit::Theme> system = system_theme(ctx);
    // The test for an empty optional comes first because the next one dereferences it. The type is
    // spelled toolkit::Theme since plain Theme means the kit's theme in this namespace.
    const char* reported = !system ? "nothing (read as light)" : *system == toolkit::Theme::Dark ? "dark" : "light";
    label(ui, RichText(std::string("The system reports ") + reported + ".").with_color(t.text_muted));
    // Read from the theme and not from the choice, because a choice of "system" does not say by
    // itself whether dark or light is in force.
    label(ui, RichText(std::string("In force: ") + (t.dark ? "dark" : "light") + ", " +
                       (t.comfortable ? "comfortable" : "compact") + (t.reduced_motion ? ", reduced motion" : ""))
                  .with_color(t.text_muted));
    ui.horizontal([&](Ui& row) {
        for (const Color32 c : {t.background, t.surface, t.accent, t.accent_soft, t.text}) swatch(row, c, t.border);
    });

    ui.add_space(10);
    caption(ui, "Nested scopes: the innermost wins", t);
    label(ui, RichText("Each area is filled with the accent_soft its own lookup returns.").with_color(t.text_muted));
    // Neighbouring levels differ in both palette and accent, so a lookup that returned the theme
    // of an outer level would show at once as a wrong fill.
    const Theme outer = quorv_kit::theme_with_accent(quorv_kit::dark_theme(), Accent::Teal);
    const Theme inner = quorv_kit::theme_with_accent(quorv_kit::light_theme(), Accent::Amber);
    const Theme innermost = quorv_kit::theme_with_accent(quorv_kit::dark_theme(), Accent::Graphite);
    // Asks the area for its theme instead of being handed one, which makes the fill a test of the
    // lookup. The deeper content runs inside the frame, so the next scope is nested in this one
    // and not placed beside it.
    const auto level = [](Ui& area, const char* name, auto&& deeper) {
        const Theme here = quorv_kit::scoped_theme(area);
        Frame f = Frame::group(*area.style());
        f.fill = here.accent_soft;
        f.stroke = Stroke{1.0f, here.accent};
        f.inner_margin = Margin::same(10);
        f.show(area, [&](Ui& in) {
            label(in, RichText(name).with_color(here.text));
            deeper(in);
        });
    };
    const float width = ui.available_width();
    // The style passed on is the one already in use, so only the scoped theme changes from level
    // to level. That is why level sets the frame and text colours explicitly.
    quorv_kit::with_scoped_theme(ui, outer, ui.style(), [&](Ui& a) {
        a.set_width(width);
        level(a, "outer: dark, teal", [&](Ui& in_a) {
            quorv_kit::with_scoped_theme(in_a, inner, in_a.style(), [&](Ui& b) {
                level(b, "inner: light, amber", [&](Ui& in_b) {
                    quorv_kit::with_scoped_theme(in_b, innermost, in_b.style(), [&](Ui& c) {
                        level(c, "innermost: dark, graphite", [](Ui&) {});
                    });
                });
            });
        });
    });
}

void draw(Ui& ui) {
    label(ui, RichText("Themes").with_style(TextStyle::Heading));
    // Three columns share the width left by two 12-point gaps: 1224 points available give (1224 -
    // 24) / 3 = 400 each. The 12 must match the horizontal spacing set on the row below.
    const float column = (ui.available_width() - 2.0f * 12.0f) / 3.0f;
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({12, 8});
        themed_area(row, "light", quorv_kit::light_theme(), column, palette_column);
        themed_area(row, "dark", quorv_kit::dark_theme(), column, palette_column);
        row.vertical([&](Ui& col) {
            col.set_width(column);
            installed_column(col);
        });
    });
}

const kit_gallery::PageRegistration page{{"theme", 10, draw}};

}  // namespace

}  // namespace theme_page
