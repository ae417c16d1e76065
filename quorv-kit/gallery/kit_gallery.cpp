/*
 * Keeps the list of gallery pages and draws one window frame from it: a strip of tabs, then the
 * chosen page in a scroll area. PageRegistration constructors fill the list, which the whole
 * process shares. The chosen index and the appearance sit in the Context as temporary values under
 * two ids, so each Context has its own. A frame installs the theme first, because the strip and
 * the page are drawn in it.
 */
#include "kit_gallery.hpp"

#include <algorithm>
#include <vector>

#include "gallery.hpp"  // the toolkit gallery: its button and headless frames
#include "quorv_kit/fonts.hpp"
#include "quorv_kit/theme.hpp"

using namespace toolkit;

namespace kit_gallery {
namespace {

const Id PAGE_ID = Id::from_text("kit-gallery-page");
const Id APPEARANCE_ID = Id::from_text("kit-gallery-appearance");
constexpr float TAB_STRIP_HEIGHT = 38.0f;

// A function-local static is built on first use, so a registration in another file can run before
// this file's own statics are initialised.
std::vector<Page>& registry() {
    static std::vector<Page> pages;
    return pages;
}

std::size_t selected_page(const Context& ctx) {
    const std::size_t page = ctx.data([](const IdTypeMap& d) { return d.get_temp<std::size_t>(PAGE_ID).value_or(0); });
    // select_page stores an index unchecked, so it is clamped here: with 3 pages a stored 7
    // becomes 2. An empty list gives 0, as size() - 1 would wrap round.
    return std::min(page, pages().empty() ? 0 : pages().size() - 1);
}

}  // namespace

PageRegistration::PageRegistration(Page page) {
    auto& all = registry();
    all.push_back(page);
    // Registration runs at static initialisation in link order; the tab order is the pages' own.
    std::stable_sort(all.begin(), all.end(), [](const Page& a, const Page& b) { return a.order < b.order; });
}

std::span<const Page> pages() { return registry(); }

std::optional<std::size_t> page_index(std::string_view name) {
    const auto all = pages();
    const auto it = std::find_if(all.begin(), all.end(), [&](const Page& p) { return p.name == name; });
    if (it == all.end()) return std::nullopt;
    return std::size_t(it - all.begin());
}

void select_page(const Context& ctx, std::size_t page) {
    ctx.data_mut([&](IdTypeMap& d) { d.insert_temp<std::size_t>(PAGE_ID, page); });
}

quorv_kit::ThemeChoice appearance(const Context& ctx) {
    return ctx.data([](const IdTypeMap& d) { return d.get_temp<quorv_kit::ThemeChoice>(APPEARANCE_ID); })
        .value_or(quorv_kit::ThemeChoice{});
}

void set_appearance(const Context& ctx, quorv_kit::ThemeChoice choice) {
    ctx.data_mut([&](IdTypeMap& d) { d.insert_temp(APPEARANCE_ID, choice); });
}

void draw_kit_gallery(const Context& ctx) {
    // As the application does: every frame, at the cost of one comparison when nothing changed.
    quorv_kit::install_theme(quorv_kit::theme_from_choice(appearance(ctx), ctx), ctx);
    // Read once before the strip, so a clicked tab shows in the following frame; the repaint
    // request below brings that frame on.
    const std::size_t page = selected_page(ctx);
    Panel::top(Id::from_text("kit-gallery-tabs")).exact_height(TAB_STRIP_HEIGHT).show(ctx, [&](Ui& ui) {
        ui.horizontal([&](Ui& row) {
            row.set_item_spacing({4, 0});
            const auto all = pages();
            for (std::size_t i = 0; i < all.size(); ++i) {
                if (gallery::push_button(row, all[i].name, i == page).clicked()) {
                    select_page(ctx, i);
                    ctx.request_repaint();
                }
            }
        });
    });
    CentralPanel{}.show(ctx, [&](Ui& ui) {
        if (pages().empty()) return;
        const Page& shown = pages()[page];
        // Salting with the name gives each page a scroll area id of its own.
        ScrollArea::vertical().id_salt(std::string(shown.name)).auto_shrink(false, false).show(ui, [&](Ui& inner) {
            shown.draw(inner);
        });
    });
}

std::expected<void, std::string> load_fonts(const Context& ctx) {
    if (auto fonts = quorv_kit::register_kit_fonts(ctx); !fonts) return std::unexpected(std::string(toolkit::text(fonts.error())));
    return {};
}

FullOutput headless_frame(Context& ctx, Vec2 size, float pixels_per_point, double time, std::optional<Pos2> pointer) {
    return gallery::headless_frame_of(ctx, size, pixels_per_point, time, pointer, draw_kit_gallery);
}

}  // namespace kit_gallery
