/*
 * Draws one gallery page per call of show_page, which picks a page function by its index in PAGES
 * and runs it inside a central panel. The page functions rebuild their widgets on each frame, and
 * their buttons go through push_button, so hover, press and focus look alike across the pages.
 * What has to outlast a frame sits in two places: function-local statics hold the edited texts,
 * while the Context holds focus, popup state and the first-show marks. Those marks let the focus,
 * popups and text pages set up an interesting state once and then leave the user in control.
 */
#include "pages.hpp"

#include <array>
#include <cstdio>
#include <string>

namespace gallery {

using namespace toolkit;

namespace {

// The position of a name is its page index, and the switch in show_page is written against these
// positions: "focus" is 1 and "window" is 8. Inserting a name in the middle shifts the later ones,
// so the switch has to change with it. show_page also looks up "containers" by its text.
constexpr std::array<std::string_view, 9> PAGES = {"shapes", "focus",  "layouts", "containers", "popups",
                                                   "scroll", "text",   "style",   "window"};

// Ids of the widgets a page puts in front for its first frame (the screenshot shows them).
template <class T>
T first_show(const Context& ctx, std::string_view page, T value_first, T value_after) {
    // The page name is mixed into the id, so each page has its own mark and opening one does not
    // use up another's first frame.
    const Id id = Id::from_text("gallery-first-show").with(page);
    // The mark is read and set in one data_mut call. It lives in the Context rather than in a
    // static, so a test that creates a fresh Context gets the first-frame state again.
    const bool first = ctx.data_mut([&](IdTypeMap& d) {
        // Tests whether a value is stored, not whether it is true: the slot is empty until the
        // insert below, so f is true on the first call for this page and false afterwards.
        const bool f = !d.get_temp<bool>(id);
        d.insert_temp<bool>(id, true);
        return f;
    });
    return first ? value_first : value_after;
}

Response heading(Ui& ui, const std::string& text) {
    return label(ui, RichText(text).with_style(TextStyle::Heading));
}

// The colour comes from the Ui's own visuals, so inside a scope with another style, as on the
// style page, the text takes that preset's weak colour.
Response weak(Ui& ui, const std::string& text) {
    return label(ui, RichText(text).with_color(ui.visuals().weak_text()));
}

// A titled group frame taking `width` (and at least `height`) of a row.
template <class F>
void group(Ui& ui, const std::string& title, Vec2 size, F&& add_contents) {
    // The frame gets a column of its own, so the title and contents stack downwards even when the
    // group is one item of a horizontal row.
    ui.allocate_ui_with_layout(size, Layout::top_down(), [&](Ui& col) {
        Frame::group(*col.style()).show(col, [&](Ui& inner) {
            // The contents are made 16 points smaller than the requested size in both directions
            // to leave room for the frame around them: a group of height 110 asks for at least 94
            // inside. Height is a minimum, so taller contents can still grow the group.
            inner.set_width(size.x - 2.0f * 8.0f);
            inner.set_min_height(size.y - 2.0f * 8.0f);
            label(inner, RichText(title).make_strong());
            add_contents(inner);
        });
    });
}

// A small numbered badge at a widget's top-left corner: the Tab order.
void badge(const Ui& ui, Rect at, int n) {
    // Painted straight onto the Ui without allocating room, so the badge does not move the layout.
    // Callers draw it after the widget so that it lies on top of the widget's corner.
    const Painter& p = ui.painter();
    const Pos2 c = at.left_top() + Vec2{-2, -2};
    p.circle_filled(c, 8.0f, ui.visuals().selection.bg_fill);
    const auto g = ui.ctx().layout_text(std::to_string(n), FontId{10.0f, FontFamily::proportional()},
                                        ui.visuals().selection.stroke.color);
    // A galley is placed by its top-left corner, so half its size is subtracted to centre the
    // digit on the circle.
    p.galley(c - g->size() * 0.5f, g);
}

void focus_page(Ui& ui) {
    const Context& ctx = ui.ctx();
    heading(ui, "Focus");
    weak(ui, "Tab and Shift+Tab walk the widgets in the numbered order; arrow keys move to the nearest one; "
             "Escape drops focus. The ring shows while focus was moved by the keyboard.");
    ui.add_space(10);
    static std::string name = "Brontavale", search;
    // Counts the widgets in the order they are added, which gives 1 to 3 for the first row, 4 and
    // 5 for the text fields, and 6 and 7 for Cancel and Save. A widget added in between must also
    // take a ++order, or the badges stop matching the Tab order.
    int order = 0;
    // Filled in by the loop below and used after it: second is where the first frame puts focus,
    // third is what the status line recognises.
    Id second, third;
    ui.horizontal([&](Ui& row) {
        for (const char* text : {"First", "Second", "Third"}) {
            const Response r = push_button(row, text);
            badge(row, r.rect, ++order);
            if (order == 2) second = r.id;
            if (order == 3) third = r.id;
        }
    });
    ui.add_space(8);
    const Response edit = TextEdit::singleline(name).id_salt("focus-name").desired_width(220).show(ui).response;
    badge(ui, edit.rect, ++order);
    ui.add_space(8);
    const Response edit2 = TextEdit::singleline(search).id_salt("focus-search").hint_text("Search presets").desired_width(220).show(ui).response;
    badge(ui, edit2.rect, ++order);
    ui.add_space(8);
    ui.horizontal([&](Ui& row) {
        for (const char* text : {"Cancel", "Save"}) badge(row, push_button(row, text).rect, ++order);
    });
    // The screenshot shows the ring on the third widget: focus starts on the
    // second, and this pass moves it on as a Tab press would.
    if (first_show(ctx, "focus", true, false)) {
        request_focus(ctx, second);
        set_focus_direction(ctx, FocusDirection::Next);
    }

    ui.add_space(14);
    separator(ui);
    const Id f = focused_id(ctx);
    char buf[160];
    // A null id means that nothing has focus. Of the real ids just the third button is told apart
    // by name; the others share one wording.
    std::snprintf(buf, sizeof buf, "focused: %s   focus visible: %s   window focused: %s",
                  f.is_null() ? "nothing" : f == third ? "Third" : "another widget", focus_visible(ctx) ? "yes" : "no",
                  window_focused(ctx) ? "yes" : "no");
    weak(ui, buf);
}

void layouts_page(Ui& ui) {
    heading(ui, "Layouts");
    // Two groups share the row with 12 points held back for the gap between them: 812 points
    // available give two groups of 400.
    const float w = (ui.available_width() - 12.0f) * 0.5f;
    ui.horizontal([&](Ui& row) {
        group(row, "Right to left", {w, 110}, [](Ui& g) {
            weak(g, "Items start at the right edge.");
            g.scope_with_layout(Layout::right_to_left(), [](Ui& r) {
                for (const char* t : {"One", "Two", "Three"}) push_button(r, t);
            });
        });
        group(row, "Wrapping", {w, 110}, [](Ui& g) {
            g.horizontal_wrapped([](Ui& r) {
                for (const char* t : {"attack", "decay", "sustain", "release", "drive", "tone", "level", "blend",
                                      "mix", "gate", "octave", "chorus"}) {
                    push_button(r, t);
                }
            });
        });
    });
    ui.add_space(10);
    ui.horizontal([&](Ui& row) {
        group(row, "Centred", {w, 150}, [](Ui& g) {
            g.vertical_centered([](Ui& c) {
                label(c, "Each row centred");
                push_button(c, "A button");
                push_button(c, "A wider button in the middle");
            });
        });
        group(row, "Justified", {w, 150}, [](Ui& g) {
            g.scope_with_layout(Layout::top_down().with_cross_justify(true), [](Ui& c) {
                push_button(c, "Stretched across");
                push_button(c, "the whole width");
            });
            g.allocate_ui_with_layout({g.available_width(), 40}, Layout::centered_and_justified(Direction::LeftToRight),
                                      [](Ui& c) { push_button(c, "Centred and justified"); });
        });
    });
    ui.add_space(10);
    ui.horizontal([&](Ui& row) {
        group(row, "Disabled scope", {w, 80}, [](Ui& g) {
            // The enabled flag belongs to the scope, so the buttons inside need no argument of
            // their own; push_button sees it through r.enabled and picks the noninteractive
            // visuals.
            g.add_enabled_ui(false, [](Ui& d) {
                d.horizontal([](Ui& r) {
                    push_button(r, "Greyed");
                    push_button(r, "out");
                });
            });
        });
        group(row, "Opacity", {w, 80}, [](Ui& g) {
            g.horizontal([](Ui& r) {
                for (const float o : {1.0f, 0.6f, 0.3f}) {
                    // Opacity multiplies into what the Ui already has, so each button gets a scope
                    // of its own. In a shared Ui the third button would end at 0.6 * 0.3 = 0.18
                    // instead of 0.3.
                    r.scope([&](Ui& s) {
                        s.multiply_opacity(o);
                        push_button(s, std::to_string(int(o * 100)) + " %");
                    });
                }
            });
        });
    });
}

void containers_page(Ui& ui) {
    const Context& ctx = ui.ctx();
    heading(ui, "Containers");
    ui.horizontal([&](Ui& row) {
        row.vertical([&](Ui& col) {
        // Frame::group is just the starting point; the fields changed below belong to this local
        // frame and leave the style untouched.
        Frame f = Frame::group(*col.style());
        f.inner_margin = Margin::same(12);
        f.fill = col.visuals().extreme_bg_color;
        f.corner_radius = CornerRadius{0, 12, 0, 12};
        f.shadow = col.visuals().popup_shadow;
        f.show(col, [](Ui& in) {
            label(in, RichText("A frame").make_strong());
            label(in, "margins, fill, stroke,");
            label(in, "corner radii and a shadow");
        });
        });
        row.add_space(16);
        row.vertical([](Ui& col) {
        Frame::window(*col.style()).show(col, [](Ui& in) {
            label(in, RichText("Window frame").make_strong());
            label(in, RichText("rich text: large").with_size(20));
            label(in, RichText("monospace 0123").with_family(FontFamily::monospace()));
            label(in, RichText("coloured").with_color(in.visuals().warn_fg_color));
        });
        });
    });
    ui.add_space(8);
    separator(ui);
    // A fixed height of 28 with centred cross alignment keeps the label, the spinner and the
    // buttons on one middle line although their heights differ.
    ui.allocate_ui_with_layout({ui.available_width(), 28}, Layout::left_to_right(Align::Center), [&](Ui& row) {
        label(row, "A spinner:");
        spinner(row, 20);
        separator(row);
        const Response hover = push_button(row, "Hover for a tooltip");
        // The tooltip exists just in the frames that ask for it. Once the pointer leaves the
        // button this call is skipped and nothing has to be closed.
        if (hover.hovered) {
            show_tooltip_at_pointer(ctx, hover.id, [](Ui& tip) {
                Frame::popup(*tip.style()).show(tip, [](Ui& in) {
                    label(in, RichText("Tooltip").make_strong());
                    label(in, "On its own layer, above everything, beside the pointer.");
                });
            });
        }
        on_hover_text(row, push_button(row, "Delayed tooltip"), "Shown once the pointer rests for the style's delay.");
    });
    ui.add_space(8);
    label(ui, RichText("A wrapped label fills the width it is given and breaks between words, so long "
                       "explanations stay inside the central panel whatever the window size.")
                  .with_wrap(true));
}

void popups_page(Ui& ui) {
    const Context& ctx = ui.ctx();
    heading(ui, "Areas and popups");
    weak(ui, "A menu is a popup toggled by its button; hovering a row with an arrow opens its submenu beside it.");
    ui.add_space(6);
    const Id menu_id = ui.make_persistent_id("menu");
    // Derived from menu_id, so it is the same in each frame. The same id must reach both
    // open_submenu and submenu_popup, or the first frame would mark a submenu that is not the one
    // drawn.
    const Id sub_id = menu_id.with("export");
    const Response file = push_button(ui, "File \u25BE");
    // Has to come before Popup::menu below, so that the popup is already marked open when it is
    // shown in this same frame.
    if (first_show(ctx, "popups", true, false)) {
        // The screenshot shows the menu open with its submenu.
        open_popup(ctx, menu_id);
        update_menu_state(ctx, menu_id, [&](MenuState& m) { m.open_submenu = sub_id; });
    }
    Popup::menu(file, menu_id).width(180).show(ctx, [&](Ui& menu) {
        menu.set_width(180);
        menu.scope_with_layout(Layout::top_down().with_cross_justify(true), [&](Ui& col) {
            push_button(col, "New voice");
            push_button(col, "Open\u2026");
            const Response row = push_button(col, "Export          \u25B8");
            submenu_popup(ctx, menu_id, row, sub_id, [](Ui& sub) {
                sub.set_width(150);
                sub.scope_with_layout(Layout::top_down().with_cross_justify(true), [](Ui& c) {
                    push_button(c, "As preset file");
                    push_button(c, "As plain text");
                    push_button(c, "To clipboard");
                });
            });
            separator(col);
            push_button(col, "Quit");
        });
    });

    // A movable area remembers where it was put; this one sits at a fixed anchor.
    const Rect screen = ctx.input([](const InputState& i) { return i.screen_rect; });
    // The anchor ties the area's bottom-right corner to that of the screen, and the negative
    // offsets move it inwards: on a 1024 by 720 screen the corner lands at 1000, 672.
    Area(Id::from_text("gallery-anchored-area"))
        .order(Order::Middle)
        .anchor(Align2{Align::Max, Align::Max}, {-24, -48})
        .constrain_to(screen)
        .show(ctx, [](Ui& a) {
            Frame::window(*a.style()).show(a, [](Ui& in) {
                label(in, RichText("Anchored area").make_strong());
                label(in, RichText("bottom-right, 24 and 48 points in").with_wrap(false));
            });
        });
    // Asked after the menu has been shown, so the line reflects what the menu did in this frame.
    const bool open = any_popup_open(ctx);
    ui.add_space(160);
    weak(ui, open ? "a popup is open (Escape or a click closes it)" : "no popup open");
}

void scroll_page(Ui& ui) {
    heading(ui, "Scroll area");
    weak(ui, "The wheel scrolls; the bar's handle drags, a press on its track jumps there.");
    // The row to bring into view, or -1 for no request; -1 matches no row because i runs from 0 to
    // 59.
    static int target = -1;
    ui.horizontal([&](Ui& row) {
        if (push_button(row, "Scroll to row 40").clicked()) target = 40;
        if (push_button(row, "Back to the top").clicked()) target = 0;
    });
    ui.add_space(6);
    Frame::group(*ui.style()).show(ui, [&](Ui& in) {
        in.set_width(360);
        // The width keeps its full 360 points while the height may shrink to the rows, up to 300
        // points.
        ScrollArea::vertical().max_height(300).id_salt("gallery-rows").auto_shrink(false, true).show(in, [&](Ui& list) {
            for (int i = 0; i < 60; ++i) {
                const Response r = label(list, "Row " + std::to_string(i) + (i % 7 == 0 ? "  \u2014 every seventh row" : ""));
                // The row's rectangle is known only once its label has been laid out, so the
                // request is made from inside the loop. Align::Min brings the row to the top of
                // the view.
                if (i == target) scroll_to_rect(list, r.rect, Align::Min);
            }
        });
    });
    // Drops the request after one pass. If it stayed, the list would be pulled back to the row on
    // each frame and the wheel could not move it.
    target = -1;
}

void text_page(Ui& ui) {
    heading(ui, "Text edit");
    static std::string name = "Fretless growl", secret = "hunter2", empty, frameless = "no frame around me";
    // Draws one captioned line of the form. The caption sits in a cell at least 120 points wide,
    // so the fields start at the same x however short the caption is; edit then adds the field to
    // the same row.
    const auto row = [&](const char* caption, auto&& edit) {
        ui.horizontal([&](Ui& r) {
            r.allocate_ui_with_layout({120, 24}, Layout::left_to_right(), [&](Ui& c) {
                c.set_min_width(120);
                label(c, caption);
            });
            edit(r);
        });
        ui.add_space(6);
    };
    // Carries the first field's output out of the row callback, because its id is needed for the
    // focus and selection below.
    TextEditOutput name_out;
    row("Voice name", [&](Ui& r) { name_out = TextEdit::singleline(name).id_salt("text-name").show(r); });
    row("Hint", [&](Ui& r) { TextEdit::singleline(empty).id_salt("text-hint").hint_text("Type to search voices").show(r); });
    row("Password", [&](Ui& r) { TextEdit::singleline(secret).id_salt("text-password").password(true).show(r); });
    row("No frame", [&](Ui& r) { TextEdit::singleline(frameless).id_salt("text-frameless").frame(false).show(r); });
    row("Wide margins", [&](Ui& r) {
        // Edits the same string as the first field under a different id: typing in either changes
        // both, while cursor and focus stay separate.
        TextEdit::singleline(name).id_salt("text-margins").margin(Margin::symmetric(12, 8)).show(r);
    });
    const Id name_id = name_out.response.id;
    if (first_show(ui.ctx(), "text", true, false)) {
        // Focused with a selection: the screenshot shows cursor and highlight.
        request_focus(ui.ctx(), name_id);
        // A field without stored state yields an empty optional, in which case a default state is
        // used. Only the cursor is replaced, and the state takes effect by being stored again
        // under the same id.
        TextEditState st = TextEditState::load(ui.ctx(), name_id).value_or(TextEditState{});
        // Selects between character positions 7 and 0, which in the initial text covers "Fretles".
        st.cursor = CCursorRange{7, 0};
        st.store(ui.ctx(), name_id);
    }
    separator(ui);
    weak(ui, "Double click selects a word, triple click the line; Ctrl+Z and Ctrl+Y undo and redo.");
}

// Drawn twice per frame by style_page, once in each preset. It names no theme itself: the colours
// come from the Ui it is given. The static text is shared, so an edit in one frame shows in the
// other.
void theme_sample(Ui& ui, const char* title) {
    label(ui, RichText(title).make_strong());
    label(ui, "Text in the preset's colours");
    weak(ui, "weak text");
    ui.horizontal([](Ui& r) {
        push_button(r, "Button");
        push_button(r, "Selected", true);
    });
    static std::string s = "editable";
    TextEdit::singleline(s).id_salt("sample").desired_width(200).show(ui);
    separator(ui);
    label(ui, RichText("hyperlink colour").with_color(ui.visuals().hyperlink_color));
}

void style_page(Ui& ui) {
    const Context& ctx = ui.ctx();
    heading(ui, "Style");
    // Read before the buttons below are handled, so in the frame of a click the line still
    // describes the theme that was in effect when the frame began.
    const Theme theme = current_theme(ctx);
    ui.horizontal([&](Ui& row) {
        label(row, "Theme:");
        const ThemePreference pref = theme_preference(ctx);
        if (push_button(row, "Dark", pref == ThemePreference::Dark).clicked()) set_theme_preference(ctx, ThemePreference::Dark);
        if (push_button(row, "Light", pref == ThemePreference::Light).clicked()) set_theme_preference(ctx, ThemePreference::Light);
        if (push_button(row, "Follow system", theme_preference(ctx) == ThemePreference::System).clicked()) {
            set_theme_preference(ctx, ThemePreference::System);
        }
    });
    weak(ui, std::string("In effect: ") + (theme == Theme::Dark ? "dark. " : "light. ") + "The switch restyles the whole gallery below the title bar; the two frames show both shared presets.");
    ui.add_space(8);
    const float w = (ui.available_width() - 12.0f) * 0.5f;
    ui.horizontal([&](Ui& row) {
        for (const Theme t : {Theme::Dark, Theme::Light}) {
            const std::shared_ptr<const Style> preset = style_of(ctx, t);
            // The salt differs per preset so that the two samples, which use the same widget salts
            // inside, do not end up with equal ids. The style is attached to the scope, so both
            // presets are shown whichever theme is in effect.
            const auto scope = UiBuilder{}.id_salt(t == Theme::Dark ? "dark" : "light").with_layout(Layout::top_down()).with_style(preset);
            row.scope_builder(std::move(scope), [&](Ui& scoped) {
                Frame f = Frame::group(*preset);
                f.fill = preset->visuals.panel_fill;
                f.inner_margin = Margin::same(12);
                f.show(scoped, [&](Ui& in) {
                    // The two 12-point margins set above account for 24 of the 26 points taken off
                    // the half width.
                    in.set_width(w - 26.0f);
                    theme_sample(in, t == Theme::Dark ? "Dark preset" : "Light preset");
                });
            });
        }
    });
}

void window_page(Ui& ui) {
    heading(ui, "Window commands");
    label(ui, "The title bar above is the gallery's own: the dots minimise, maximise (or restore) and close the "
              "window, a drag on the bar moves it and a double click maximises. Started with --borderless, the window "
              "has no system frame and its edges and corners resize it through the window system's hit test.");
    ui.add_space(8);
    const Context& ctx = ui.ctx();
    // The viewport values are optional; one that has not been reported counts as false and is
    // shown as "no".
    const auto [maximized, fullscreen, focused] = ctx.input([](const InputState& i) {
        return std::tuple{i.viewport.maximized.value_or(false), i.viewport.fullscreen.value_or(false),
                          i.viewport.focused.value_or(false)};
    });
    char buf[128];
    std::snprintf(buf, sizeof buf, "maximised: %s   full screen: %s   focused: %s", maximized ? "yes" : "no",
                  fullscreen ? "yes" : "no", focused ? "yes" : "no");
    weak(ui, buf);
    ui.add_space(8);
    ui.horizontal([&](Ui& row) {
        if (push_button(row, "Set the title").clicked()) send_viewport_cmd(ctx, viewport_command::Title{"toolkit gallery (renamed)"});
        if (push_button(row, "Minimise").clicked()) send_viewport_cmd(ctx, viewport_command::Minimized{true});
        if (push_button(row, maximized ? "Restore" : "Maximise").clicked()) {
            // Sends the opposite of the state read at the top of the page, in step with the
            // button's caption.
            send_viewport_cmd(ctx, viewport_command::Maximized{!maximized});
        }
    });
    ui.add_space(8);
    weak(ui, "Cursor icons (hover each):");
    ui.horizontal_wrapped([&](Ui& row) {
        const std::pair<const char*, CursorIcon> icons[] = {
            {"grab", CursorIcon::Grab},           {"grabbing", CursorIcon::Grabbing}, {"text", CursorIcon::Text},
            {"resize east", CursorIcon::ResizeEast}, {"resize north-west", CursorIcon::ResizeNorthWest},
            {"not allowed", CursorIcon::NotAllowed}, {"wait", CursorIcon::Wait},
        };
        for (const auto& [name, icon] : icons) {
            if (push_button(row, name).hovered) {
                // push_button has already asked for the pointing hand by the time it returns. This
                // write comes later in the frame and replaces it, so the order of the two matters.
                ctx.write([icon](ContextState& s) { s.platform_output.cursor_icon = icon; });
            }
        }
    });
}

}  // namespace

// The span points into a constant with static storage, so callers may keep it for the life of the
// program.
std::span<const std::string_view> page_names() { return PAGES; }

// Lays out the text, reserves room, reports the widget, then paints it by state. The Response is
// returned whether or not the button was painted, so callers can use its id, rect and click in
// either case.
Response push_button(Ui& ui, std::string_view text, bool selected) {
    const Context& ctx = ui.ctx();
    const Style& st = *ui.style();
    const auto galley = ctx.layout_text(std::string(text), st.font(TextStyle::Button), st.visuals.text_color());
    const Vec2 pad = st.spacing.button_padding + Vec2{6, 3};
    // Padding counts on both sides, and interact_size is the lower limit. With a button_padding of
    // 4 by 1 the pad is 10 by 4, so a text of 40 by 14 asks for 60 by 22 before that limit is
    // applied.
    const Vec2 size = (galley->size() + pad * 2.0f).max(st.spacing.interact_size);
    auto [rect, r] = ui.allocate_at_least(size, Sense::click_only());
    // Reported before the visibility check, so a button scrolled out of view is still described.
    widget_info(ctx, r, WidgetInfo::selected_state(WidgetType::Button, r.enabled, selected, std::string(text)));
    if (!ui.is_rect_visible(rect)) return r;
    const Widgets& w = st.visuals.widgets;
    // The order decides: a disabled button stays noninteractive under the pointer, and a held
    // button, which is usually hovered as well, shows as active.
    const WidgetVisuals& v = !r.enabled                   ? w.noninteractive
                             : r.is_pointer_button_down_on ? w.active
                             : r.hovered                   ? w.hovered
                                                           : w.inactive;
    const Painter& p = ui.painter();
    // The expansion changes just what is painted. The allocated rect, and with it the layout and
    // the hit area, stays the same, so neighbours do not shift on hover.
    const Rect painted = rect.expand(v.expansion);
    // Being selected overrides the fill and the text colour; border, corner radius and expansion
    // still follow the pointer state.
    p.rect(painted, v.corner_radius, selected ? st.visuals.selection.bg_fill : v.bg_fill, v.bg_stroke, StrokeKind::Inside);
    const Color32 text_color = selected ? st.visuals.selection.stroke.color : v.fg_stroke.color;
    // The text is centred in the room actually granted, which a justified layout can make wider
    // than requested: a 40-point text in a 100-point button starts 30 points in.
    const Vec2 room = rect.size() - galley->size();
    p.galley({rect.min.x + room.x * 0.5f, rect.min.y + room.y * 0.5f}, galley, text_color);
    if (r.has_focus() && focus_visible(ctx)) {
        p.rect_stroke(painted.expand(2.0f), v.corner_radius, st.visuals.focus_stroke, StrokeKind::Outside);
    }
    if (r.hovered && r.enabled) ctx.write([](ContextState& s) { s.platform_output.cursor_icon = CursorIcon::PointingHand; });
    return r;
}

// The index must be below the number of names, since the array access does not check it. Index 0
// gets an empty central panel here, as the switch has no case for it.
void show_page(const Context& ctx, std::size_t index) {
    if (PAGES[index] == "containers") {
        // Panels take their room before the central panel gets what is left.
        Panel::left(Id::from_text("gallery-side")).exact_width(190).show(ctx, [](Ui& side) {
            label(side, RichText("Side panel").make_strong());
            weak(side, "190 points wide, exactly; the central panel gets the rest.");
            side.add_space(6);
            for (const char* t : {"Amp", "Cabinet", "Effects", "Tuner"}) push_button(side, t);
        });
        Panel::bottom(Id::from_text("gallery-bottom")).exact_height(36).show(ctx, [](Ui& bottom) {
            bottom.horizontal([](Ui& r) {
                label(r, RichText("Bottom panel, exactly 36 points high").make_strong());
                spinner(r);
            });
        });
    }
    Frame page = Frame::central_panel(*current_style(ctx));
    page.inner_margin = Margin::same(16);
    CentralPanel().frame(page).show(ctx, [&](Ui& ui) {
        switch (index) {
            case 1: focus_page(ui); break;
            case 2: layouts_page(ui); break;
            case 3: containers_page(ui); break;
            case 4: popups_page(ui); break;
            case 5: scroll_page(ui); break;
            case 6: text_page(ui); break;
            case 7: style_page(ui); break;
            case 8: window_page(ui); break;
            default: break;
        }
    });
}

}  // namespace gallery
