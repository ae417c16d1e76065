// The voice browser: the filter field, the category chips, and the user's
// and the factory voices as rows that load on a click.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "brontavale/views/access.hpp"
#include "brontavale/views/palette.hpp"
#include "brontavale/views/side.hpp"
#include "bv_engine/presets.hpp"
#include "bv_engine/voice_files.hpp"
#include "quorv_kit/icons.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_kit/search_field.hpp"
#include "quorv_kit/text.hpp"
#include "quorv_studio_kit/color.hpp"
#include "toolkit/cursor.hpp"
#include "toolkit/scroll_area.hpp"
#include "toolkit/widgets.hpp"

namespace brontavale {
namespace {

using quorv_kit::Theme;
using quorv_studio_kit::linear_fade;
using toolkit::Color32;
using toolkit::CornerRadius;
using toolkit::FontFamily;
using toolkit::FontId;
using toolkit::Rect;
using toolkit::Response;
using toolkit::Sense;

// Draws the list of voices and narrows it by a text filter and a category. voice_browser lets the
// search field and the chips change ViewState first, then gathers matching entries into two lists,
// user and factory, and draws a row for each. The lists hold pointers into the view's bank
// listing, so that listing has to stay in place while they are used. The text filter applies to
// both lists, the category to factory voices alone. A row changes nothing itself: loading a voice
// and asking to delete one go out as actions.
constexpr Color32 BROWSER_TEAL = Color32::from_rgb(0x2d, 0xd4, 0xbf);
constexpr float CHIP_FONT = 9.5f;
constexpr float CHIP_HEIGHT = 19.0f;
constexpr float BROWSER_ROW_HEIGHT = 27.0f;
constexpr float DELETE_WIDTH = 22.0f;
constexpr float DELETE_HEIGHT = 26.0f;
constexpr quorv_kit::Icon BROWSER_DELETE_ICON = quorv_kit::icons::Trash;

struct CategoryLabel {
    std::string_view english;
    std::string_view chinese;
};
// A label's position is its category number, so the order has to agree with the numbers
// factory_voice_group returns. "All" stays last, where ALL_CATEGORIES points.
constexpr std::array<CategoryLabel, 7> CATEGORY_LABELS{{{"Studio", "棚录"},
                                                       {"Vintage", "复古"},
                                                       {"Funk", "放克"},
                                                       {"Rock", "摇滚"},
                                                       {"Synth", "合成"},
                                                       {"Space", "氛围"},
                                                       {"All", "全部"}}};

// Gives back a view of one of its arguments, so these have to outlive the result; the callers here
// pass literals or the constant labels.
std::string_view pick_label(bool chinese, std::string_view english, std::string_view zh) { return chinese ? zh : english; }

// One chip of the category row; a click gives the category it asks for.
void category_chip(Ui& ui, std::uint8_t category, std::uint8_t& current, const Theme& theme, bool chinese) {
    const toolkit::Context& ctx = ui.ctx();
    const bool selected = current == category;
    const FontId font{CHIP_FONT, FontFamily::proportional()};
    const quorv_kit::Galley text = quorv_kit::layout_single_line(ctx, voice_category_label(category, chinese), font);
    // Text 40 wide gives a chip of 52, with 6 on each side once the text is centred. Text 10 wide
    // would give 22, so the chip takes the minimum of 28 and stays easy to hit.
    const float width = std::max(text->size().x + 12.0f, 28.0f);
    const Rect rect = ui.allocate_space({width, CHIP_HEIGHT});
    // Registered whether or not the chip is visible, so it can still be clicked and described in a
    // pass that skips the painting.
    const Response r = ui.interact(rect, voice_chip_id(category), Sense::click_only());
    if (ui.is_rect_visible(rect)) {
        Color32 fill, stroke, ink;
        if (selected) {
            fill = linear_fade(BROWSER_TEAL, theme.dark ? 0.24f : 0.16f);
            stroke = BROWSER_TEAL;
            // In the light theme the ink is worked out from the teal and the surface, as white
            // would be hard to read on the pale fill.
            ink = theme.dark ? Color32::WHITE : contrast_text_color(BROWSER_TEAL, theme.surface);
        } else {
            fill = r.hovered ? theme.fill_subtle : theme.background;
            stroke = linear_fade(theme.border, 0.75f);
            ink = theme.text_muted;
        }
        ui.painter().rect(rect, CornerRadius::same(9), fill, toolkit::Stroke{1.0f, stroke}, toolkit::StrokeKind::Inside);
        const toolkit::Vec2 size = text->size();
        quorv_kit::paint_text_layout(ui.painter(), rect.center().x - 0.5f * size.x, rect.center().y - 0.5f * size.y,
                                     text, ink);
    }
    if (r.hovered) toolkit::set_cursor_icon(ctx, toolkit::CursorIcon::PointingHand);
    detail_chip_widget_info(r, ctx, true, selected, voice_category_label(category, chinese));
    // A click on the selected chip clears the category, and so does a click on "All": with
    // category 3 current, clicking 3 goes back to ALL_CATEGORIES. This chip is already painted by
    // now, so its own look follows in the next pass.
    if (r.clicked()) current = category == ALL_CATEGORIES || selected ? ALL_CATEGORIES : category;
}

void group_header(Ui& ui, std::string_view text, const Theme& theme) {
    ui.add_space(2.0f);
    toolkit::label(ui, toolkit::RichText(std::string(text)).with_size(9.5f).make_strong().with_color(theme.text_muted));
    ui.add_space(3.0f);
}

void muted_line(Ui& ui, std::string text, const Theme& theme) {
    toolkit::label(ui, toolkit::RichText(std::move(text)).with_size(11.0f).with_color(theme.text_muted));
}

// For example, "YOURS" and 3 give "YOURS (3)".
std::string counted(std::string_view label, std::size_t n) {
    std::string out(label);
    out += " (";
    out += std::to_string(n);
    out += ')';
    return out;
}

}  // namespace

std::string_view voice_category_label(std::uint8_t category, bool chinese) {
    // A number beyond the table is read as "All" instead of indexing past the end.
    const CategoryLabel& l = CATEGORY_LABELS[std::min<std::size_t>(category, ALL_CATEGORIES)];
    return pick_label(chinese, l.english, l.chinese);
}

// Prepares the typed text once for a whole list: the trimmed form for the message when nothing
// matches, and the search form that names are compared with.
VoiceFilter voice_filter_of(std::string_view filter) {
    return {quorv_kit::trim_white_space(filter), quorv_kit::search_needle(filter)};
}

bool voice_matches(const VoiceListEntry& entry, const VoiceFilter& filter) {
    // No needle means no filter, so each entry passes.
    if (filter.needle.empty()) return true;
    // An entry made without the index's lower-case name folds its own.
    if (entry.lower_name.empty() && !entry.name.empty()) {
        // The name goes through the same folding as the needle; otherwise capitals in the name
        // would keep it from matching.
        return quorv_kit::search_needle(entry.name).find(filter.needle) != std::string::npos;
    }
    // The needle may stand anywhere in the name, so "ock" finds "rock bass".
    return entry.lower_name.find(filter.needle) != std::string::npos;
}

// Prepares the filter on each call. Code that goes through a whole list should prepare it once and
// use the overload above.
bool voice_matches(const VoiceListEntry& entry, std::string_view filter) {
    return voice_matches(entry, voice_filter_of(filter));
}

namespace {

// The lists filled in place, so the browser's kept lists take memory only
// when the bank grows.
void fill_user_voices(std::vector<const VoiceListEntry*>& out, std::span<const VoiceListEntry> index,
                      const VoiceFilter& filter) {
    // Clearing a vector keeps its memory, which is what lets the browser refill its lists each
    // frame without allocating.
    out.clear();
    // The whole index is the most that can match, so the loop below does not have to grow the
    // list.
    out.reserve(index.size());
    for (const VoiceListEntry& e : index) {
        // Stores the address of the entry in the index, not a copy; the list is good only while
        // the index is unchanged. The category plays no part, as user voices have no group here.
        if (e.is_user && voice_matches(e, filter)) out.push_back(&e);
    }
}

void fill_factory_voices(std::vector<const VoiceListEntry*>& out, std::span<const VoiceListEntry> index,
                         const VoiceFilter& filter, std::uint8_t category) {
    out.clear();
    out.reserve(index.size());  // one allocation, not one per doubling
    for (const VoiceListEntry& e : index) {
        if (e.is_user || !voice_matches(e, filter)) continue;
        // The group is looked up only when a category is chosen, and after the cheaper tests have
        // passed. With category 2, a voice whose group is 4 is left out.
        if (category != ALL_CATEGORIES && bv_engine::factory_voice_group(e.name) != category) continue;
        out.push_back(&e);
    }
}

}  // namespace

// Gives a new list each time, in index order. Its pointers lead into the span passed in, so the
// caller has to keep that data alive.
std::vector<const VoiceListEntry*> user_voices_matching(std::span<const VoiceListEntry> index, const VoiceFilter& filter) {
    std::vector<const VoiceListEntry*> out;
    fill_user_voices(out, index, filter);
    return out;
}

std::vector<const VoiceListEntry*> factory_voices_matching(std::span<const VoiceListEntry> index,
                                                           const VoiceFilter& filter, std::uint8_t category) {
    std::vector<const VoiceListEntry*> out;
    fill_factory_voices(out, index, filter, category);
    return out;
}

// The id is made from the bank and the name, not from the position, so a row keeps its identity
// when the filter moves it. A user voice and a factory voice of the same name still get different
// ids.
toolkit::Id voice_row_id(const VoiceListEntry& entry) {
    // Both bases are worked out at compile time, leaving only the name to be mixed in for each
    // row.
    static constexpr toolkit::Id FACTORY = toolkit::Id::from_text("voice-row").with_index(0);
    static constexpr toolkit::Id USER = toolkit::Id::from_text("voice-row").with_index(1);
    return (entry.is_user ? USER : FACTORY).with(entry.name);
}
// Starts from a text of its own, so the bin and the row of the same voice do not share an id.
toolkit::Id voice_delete_id(const VoiceListEntry& entry) {
    return toolkit::Id::from_text("voice-delete").with_index(entry.is_user ? 1 : 0).with(entry.name);
}
toolkit::Id voice_chip_id(std::uint8_t category) { return toolkit::Id::from_text("voice-category").with_index(category); }

// The name alone is not enough, since both banks may hold a "Deep": the bank has to agree with the
// origin of the loaded voice. An unsaved rack belongs to no row, whatever its name.
bool voice_row_selected(const VoiceListEntry& entry, const ShellView& view) {
    if (view.voice_origin == VoiceOrigin::UnsavedRack) return false;
    return entry.name == view.voice_name && entry.is_user == (view.voice_origin == VoiceOrigin::UserVoice);
}

// Draws one voice as two separate click areas side by side, the row that loads it and, for a user
// voice, the bin that asks to delete it. The bin is not laid over the row, so a click on it does
// not also load the voice.
void voice_row(Ui& ui, const VoiceListEntry& entry, const ShellView& view, ActionList& actions) {
    const toolkit::Context& ctx = ui.ctx();
    const Theme theme = quorv_kit::scoped_theme(ui);
    const bool selected = voice_row_selected(entry, view);
    const bool chinese = ui_is_chinese(ctx);
    // One line whatever the file's name holds.
    const std::optional<std::string> visible = bv_engine::visible_voice_name(entry.name);
    // The cleaned-up name is for display only; ids and actions below use entry.name, which is what
    // identifies the voice. The view points into visible, which therefore has to live as long as
    // the row is drawn.
    const std::string_view shown = visible ? std::string_view(*visible) : std::string_view(entry.name);
    ui.horizontal([&](Ui& line) {
        line.set_item_spacing({2.0f, line.item_spacing().y});
        // The 24 taken off for a user voice are the bin's width of 22 and the spacing of 2 set
        // above. A line of 200 gives such a row 176 and a factory row the full 200.
        const float width = std::max(line.available_width() - (entry.is_user ? 24.0f : 0.0f), 60.0f);
        const Rect rect = line.allocate_space({width, BROWSER_ROW_HEIGHT});
        Response row = line.interact(rect, voice_row_id(entry), Sense::click_only());
        Response remove;
        // Stays empty for a factory voice, whose path returns before the rectangle is used.
        Rect remove_rect = Rect::nothing();
        if (entry.is_user) {
            remove_rect = line.allocate_space({DELETE_WIDTH, DELETE_HEIGHT});
            remove = line.interact(remove_rect, voice_delete_id(entry), Sense::click_only());
        }
        const toolkit::Painter& painter = line.painter();
        if (line.is_rect_visible(rect)) {
            if (selected) painter.rect_filled(rect, CornerRadius::same(6), theme.accent_soft);
            else if (row.hovered) painter.rect_filled(rect, CornerRadius::same(6), linear_fade(theme.fill_subtle, 0.75f));
            const FontId font{11.8f, FontFamily::proportional()};
            // The 18 are the inset of 10 on the left and 8 kept free on the right, so a row of 176
            // leaves 158 for the name.
            const quorv_kit::ElidedText name =
                quorv_kit::elide_text(ctx, shown, font, std::max(rect.width() - 18.0f, 24.0f));
            quorv_kit::paint_text_layout(painter.with_clip_rect(rect.intersect(line.clip_rect())), rect.left() + 10.0f,
                                         rect.center().y - 0.5f * name.galley->size().y, name.galley,
                                         selected ? theme.accent_strong : theme.text);
        }
        voice_row_widget_info(row, ctx, selected, entry.name);
        if (row.hovered) {
            toolkit::set_cursor_icon(ctx, toolkit::CursorIcon::PointingHand);
            row = toolkit::on_hover_text(line, row, shown);
        }
        // A click on the voice that is already loaded does nothing, so it cannot replace an edited
        // rack with the stored voice.
        if (row.clicked() && !selected) {
            push_action(actions, UiAction::load_voice(entry.name, entry.is_user ? bv_engine::BankKind::User
                                                                                 : bv_engine::BankKind::Factory));
        }
        // Leaves only the lambda; the gap below the row is still added after it.
        if (!entry.is_user) return;

        if (line.is_rect_visible(remove_rect)) {
            if (remove.hovered) {
                painter.rect_filled(remove_rect, CornerRadius::same(5), linear_fade(theme.danger, 0.18f));
            }
            // The icon stays hidden until the pointer is over the row, so a
            // list of user voices does not read as a column of bins.
            if (row.hovered || remove.hovered) {
                // Muted while the pointer is on the row, and in the danger colour once it is on
                // the bin itself.
                quorv_kit::paint_icon(BROWSER_DELETE_ICON, painter, remove_rect.shrink(5.0f),
                                      remove.hovered ? theme.danger : theme.text_muted);
            }
        }
        delete_voice_widget_info(remove, ctx, quorv_kit::active_language(ctx), entry.name);
        if (remove.hovered) {
            toolkit::set_cursor_icon(ctx, toolkit::CursorIcon::PointingHand);
            remove = toolkit::on_hover_text(line, remove, pick_label(chinese, "Delete voice", "删除音色"));
        }
        // Only asks. The voice stays until the confirmation has been answered.
        if (remove.clicked()) push_action(actions, UiAction::ask_delete_voice(entry.name));
    });
    ui.add_space(2.0f);
}

// The order matters: the field and the chips may change the filter and the category, and the lists
// are filled afterwards, so a keystroke or a click shows its result in the same pass.
void voice_browser(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions) {
    const toolkit::Context& ctx = ui.ctx();
    const Theme theme = quorv_kit::scoped_theme(ui);
    const bool chinese = ui_is_chinese(ctx);

    const std::string_view find = pick_label(chinese, "Find a voice", "搜索贝斯音色");
    const quorv_kit::SearchFieldResponse field = quorv_kit::search_field(
        ui, {.width = std::max(ui.available_width(), 64.0f),
             .id_salt = toolkit::Id::from_text("preset-filter").value,
             .query = state.voice_filter,
             .placeholder = find,
             .clear_label = pick_label(chinese, "Clear", "清除"),
             .label = find});
    // Tells the rest of the application that typing goes to a text field; this code only sets the
    // flag and does not clear it.
    if (field.response.has_focus()) state.text_field_focused = true;
    ui.add_space(6.0f);

    ui.horizontal_wrapped([&](Ui& chips) {
        chips.set_item_spacing({3.0f, 3.0f});
        category_chip(chips, ALL_CATEGORIES, state.voice_category, theme, chinese);
        // ALL_CATEGORIES has had its chip first, so the loop stops just before it.
        for (std::uint8_t c = 0; c < ALL_CATEGORIES; ++c) category_chip(chips, c, state.voice_category, theme, chinese);
    });
    ui.add_space(6.0f);

    // Copied after the field has run, so the filter is built from the text as it now stands and
    // does not depend on the state while the list is drawn.
    const std::string filter_text = state.voice_filter;
    const std::uint8_t category = state.voice_category;
    const VoiceFilter filter = voice_filter_of(filter_text);
    thread_local std::vector<const VoiceListEntry*> users, factory;  // this thread's frames' lists, kept
    // The kept lists still hold the last frame's pointers at this point, which may lead nowhere
    // after the bank has changed. Both have to be refilled before they are read.
    fill_user_voices(users, view.bank_listing, filter);
    fill_factory_voices(factory, view.bank_listing, filter, category);
    // Asks the whole listing, not the filtered list, to tell a user without voices from one whose
    // voices the filter hides.
    const bool any_user = std::any_of(view.bank_listing.begin(), view.bank_listing.end(),
                                      [](const VoiceListEntry& e) { return e.is_user; });

    // In a very short panel the list still takes 100.
    const float height = std::max(ui.available_height(), 100.0f);
    toolkit::ScrollArea::vertical()
        .id_salt("voices-rail-scroll")
        .max_height(height)
        .min_scrolled_height(100.0f)
        .auto_shrink(false, false)
        .show(ui, [&](Ui& list) {
            list.set_min_width(list.available_width());
            const std::string_view yours = pick_label(chinese, "YOURS", "我的音色");
            if (!users.empty()) {
                group_header(list, counted(yours, users.size()), theme);
                for (const VoiceListEntry* e : users) voice_row(list, *e, view, actions);
                list.add_space(8.0f);
            } else if (!any_user && filter.shown.empty() && category == ALL_CATEGORIES) {
                // The empty section appears only when the user has no voices at all and nothing
                // narrows the list. While a filter or a category is active the heading is left
                // out.
                group_header(list, yours, theme);
                muted_line(list, std::string(pick_label(chinese, "none yet", "暂无")), theme);
                list.add_space(8.0f);
            }
            if (!factory.empty()) {
                group_header(list, counted(pick_label(chinese, "FACTORY", "原厂音色"), factory.size()), theme);
                for (const VoiceListEntry* e : factory) voice_row(list, *e, view, actions);
            }
            if (users.empty() && factory.empty()) {
                muted_line(list,
                           quorv_kit::replace_placeholder(
                               pick_label(chinese, "No voice matches “{}”", "未找到匹配“{}”的音色"), "", filter.shown),
                           theme);
            }
        });
}

}  // namespace brontavale
