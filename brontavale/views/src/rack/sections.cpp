// Which controls an expanded card shows in its main grids and which in its
// detail sections, and the two forms the sections are drawn in.
#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "brontavale/views/rack.hpp"
#include "brontavale/views/records.hpp"
#include "quorv_studio_kit/rack_section.hpp"
#include "quorv_studio_kit/texts.hpp"

namespace brontavale {
namespace {

using bv_engine::ModuleSlot;
using bv_engine::ModuleSpec;
using toolkit::Id;
using toolkit::Rect;
using toolkit::Ui;

// The result is used as a bound of half-open index ranges, so it is as often the end of one group
// as the start of the next.
std::size_t index_of(const ModuleSpec& spec, std::string_view key) {
    // Every key named here is in the catalog; a missing one ends the range
    // at the module's end rather than reaching past it.
    return spec.control_index(key).value_or(spec.controls.size());
}

// Gives 0 both for a key the module lacks and for a slot that holds fewer values than the spec has
// controls. Flags read through here therefore count as off in either case.
float section_value_of(const ModuleSpec& spec, const ModuleSlot& slot, std::string_view key) {
    const auto i = spec.control_index(key);
    return i && *i < slot.values.size() ? slot.values[*i] : 0.0f;
}

bool has_control(const ModuleSpec& spec, std::string_view key) { return spec.control_index(key).has_value(); }

// Octave, chorus and envelope switch between their Classic and Studio engines.
bool section_studio_engine(const ModuleSpec& spec, const ModuleSlot& slot) {
    // The engine choice is stored as a float, so it is split at the midpoint: 0.4 reads as
    // Classic, 0.5 as Studio. A module without an engine control gives false.
    return has_control(spec, "engine") && section_value_of(spec, slot, "engine") >= 0.5f;
}

// Counts the controls at the front of the catalog order that stay in the main grid; the result is
// also the index where the detail area begins. The default returns the full count, which leaves
// nothing for the detail area, so such modules get no sections. For Octave and Envelope the number
// only feeds that emptiness check, because their grids and sections are cut by key.
std::size_t main_control_count(ModuleKind kind, std::size_t all) {
    switch (kind) {
        case ModuleKind::Comp: return 6;
        case ModuleKind::Octave: return 2;
        case ModuleKind::Chorus: return 3;
        case ModuleKind::Delay: return 3;
        case ModuleKind::Reverb: return 4;
        case ModuleKind::Envelope: return 6;
        case ModuleKind::DynamicEq: return 4;
        case ModuleKind::Expander: return 4;
        case ModuleKind::AcousticRoom: return 4;
        case ModuleKind::StereoImage: return 4;
        default: return all;
    }
}

// The end is left out: indices(2, 5) gives 2, 3, 4. A start at or past the end gives an empty
// list.
toolkit::InlineVector<std::size_t, bv_engine::MAX_CONTROLS> indices(std::size_t start, std::size_t end) {
    toolkit::InlineVector<std::size_t, bv_engine::MAX_CONTROLS> out;
    for (std::size_t i = start; i < end; ++i) out.push_back(i);
    return out;
}

// The title is kept as a view and later looked up as a static text key, so pass string literals
// here.
DetailSection section(std::string_view title, toolkit::InlineVector<ControlRange, 2> grids) { return {title, grids}; }

// The sections of a module that shows some controls outside its main grid.
toolkit::InlineVector<DetailSection, 4> sections_of(const ModuleSpec& spec, const ModuleSlot& slot, std::size_t start,
                                       SectionForm& form) {
    // Ranges are half-open and neighbouring sections share a boundary key: where one ends, the
    // next begins, so no control between them is dropped or drawn twice. This relies on the
    // catalog order of the controls. Moving a boundary key in the catalog moves controls from one
    // section to another.
    const std::size_t end = spec.controls.size();
    const auto at = [&](std::string_view key) { return index_of(spec, key); };
    form = SectionForm::List;
    switch (spec.kind) {
        case ModuleKind::Comp:
            // Cut by position, not by key: with the main grid holding 6 controls, Sidechain takes
            // indices 6 to 10 and the second section takes 11 onward. Adding a control before
            // index 11 shifts this split.
            return {section("Sidechain", {{start, start + 5}}), section("Envelope & Stereo", {{start + 5, end}})};
        case ModuleKind::Octave:
            return {section("Voice Tone", {{at("sub_color"), at("track_low")}}),
                    section("Pitch Tracking", {{at("track_low"), at("attack")}}),
                    section("Voice Envelope", {{at("attack"), end}})};
        case ModuleKind::Chorus:
            // Starts one past the main grid because the plan places the control at start above the
            // sections. With start at 3, control 3 goes there and this section begins at 4.
            return {section("Voice Timing", {{start + 1, at("phase")}}),
                    section("Modulation", {{at("phase"), at("lowcut")}}),
                    section("Wet Return", {{at("lowcut"), end}})};
        case ModuleKind::Envelope: {
            // A disabled module keeps the plain title even when its listen control is on, so the
            // title does not announce a monitor for a module that is switched off.
            const bool monitor = slot.enabled && section_value_of(spec, slot, "listen") == 1.0f;
            return {section("Filter Shape", {{at("morph"), at("sensitivity")}}),
                    section("Envelope & Stereo", {{at("sensitivity"), at("key_hp")}}),
                    section(monitor ? "Sidechain monitor on" : "Sidechain", {{at("key_hp"), end}})};
        }
        case ModuleKind::DynamicEq:
            return {section("Dynamic Response", {{start, at("rms_mix")}}), section("Sidechain", {{at("rms_mix"), end}})};
        case ModuleKind::Expander: {
            const bool monitor = slot.enabled && section_value_of(spec, slot, "listen") >= 0.5f;
            // The sidechain controls are split into two grids at key_hp; module_detail_sections
            // puts a small gap between them under the one header.
            return {section("Timing", {{start, at("peak_decay")}}),
                    section(monitor ? "Sidechain monitor on" : "Sidechain",
                            {{at("peak_decay"), at("key_hp")}, {at("key_hp"), at("mix")}}),
                    section("Parallel Mix", {{at("mix"), end}})};
        }
        case ModuleKind::AcousticRoom:
            return {section("Reflections & Tail", {{start, at("mod_rate")}}),
                    section("Modulation", {{at("mod_rate"), at("bass_ratio")}}),
                    section("Decay by Band", {{at("bass_ratio"), at("lowcut")}}),
                    section("Wet Return", {{at("lowcut"), end}})};
        case ModuleKind::StereoImage:
            // Mid Trim stays in the main grid beside Width: the filter holds
            // the mono cutoff and its slope only.
            return {section("Bass Filter", {{at("bass_freq"), at("mid_trim")}}),
                    section("Side Tone", {{at("shelf_freq"), at("monitor")}}),
                    section("Monitor & Output", {{at("monitor"), end}})};
        // The form is an out parameter and is changed from List before the return, so the caller
        // receives it together with the sections.
        case ModuleKind::Delay: form = SectionForm::Single; return {section("Echo Shaping", {{start, end}})};
        case ModuleKind::Reverb: form = SectionForm::Single; return {section("Tail Shaping", {{start, end}})};
        default: form = SectionForm::Single; return {section("Shaping", {{start, end}})};
    }
}

}  // namespace

// The kind is mixed into the id, so the sections of two different modules do not share their open
// state even when drawn under the same parent.
Id module_detail_salt(ModuleKind kind) { return Id::from_text("module-detail").with_index(bv_engine::kind_index(kind)); }

// Fills the plan in order: first the main grids, then the start of the detail area, then the
// sections if there are controls left for them and the engine allows them. It draws nothing;
// module_detail_sections later turns the sections and the form into widgets.
DetailPlan module_detail_plan(const ModuleSpec& spec, const ModuleSlot& slot) {
    DetailPlan plan;
    const std::size_t all = spec.controls.size();
    const bool studio = section_studio_engine(spec, slot);
    // The first control the detail area shows; where the sections start.
    std::size_t start = std::min(main_control_count(spec.kind, all), all);
    // Set for the kinds whose sections belong to the Studio engine. With Classic chosen, their
    // plan keeps its main grids but has no sections.
    bool gated_by_engine = false;
    switch (spec.kind) {
        case ModuleKind::Octave:
        case ModuleKind::Envelope: {
            const std::size_t engine = index_of(spec, "engine");
            const std::size_t first_section = index_of(spec, spec.kind == ModuleKind::Octave ? "sub_color" : "morph");
            plan.main_grids.push_back({engine});
            // The engine selector has a grid of its own, so it stays in place when the engine
            // changes. The second grid holds the controls of the chosen engine: those before the
            // selector for Classic, those after it for Studio. With engine at index 2 and the
            // first section at 5, Classic shows 0 and 1, Studio shows 3 and 4.
            plan.main_grids.push_back(studio ? indices(engine + 1, first_section) : indices(0, engine));
            gated_by_engine = true;
            break;
        }
        case ModuleKind::StereoImage:
            // Picked by key because these two need not be the leading controls. The start is then
            // moved to bass_freq for the check below; the section bounds themselves come from
            // keys.
            plan.main_grids.push_back({index_of(spec, "width"), index_of(spec, "mid_trim")});
            start = index_of(spec, "bass_freq");
            break;
        case ModuleKind::Chorus:
            plan.main_grids.push_back(indices(0, start));
            // Added before the engine check, so this single control is in the plan for Classic as
            // well as Studio.
            plan.before_sections.push_back({start, start + 1});
            gated_by_engine = true;
            break;
        default: plan.main_grids.push_back(indices(0, start)); break;
    }
    // Returning here leaves the section list empty, and module_detail_sections then draws no
    // header for either form.
    if (start >= all || (gated_by_engine && !studio)) return plan;
    plan.sections = sections_of(spec, slot, start, plan.form);
    return plan;
}

// Draws one collapsible section: the header toggle first, then, if open, a divider and the body
// filled by content. The content callback runs before this returns, so it may refer to the
// caller's locals.
void rack_card_section_header(Ui& ui, Id salt, std::string_view title, toolkit::FunctionRef<void(Ui&)> content) {
    const toolkit::Context& ctx = ui.ctx();
    const Id section = ui.id().with_index(salt.value);
    const Id open_id = section_open_id(section);
    const Id marker = ui.id().with_index(salt.with("opened-frame").value);
    // The toggle updates this local, and the rest of the function uses it, so a click shows or
    // hides the body in the same frame.
    bool open = read_section_open(ctx, open_id);
    const toolkit::Response header = quorv_studio_kit::rack_section_toggle(
        ui, section, quorv_studio_kit::studio_text(ctx, quorv_studio_kit::StaticKey::of_static(title)), open);
    if (header.changed()) store_section_open(ctx, open_id, open);
    if (!open) {
        // Dropped on each frame the section is closed, so a later opening does not find the marker
        // of an earlier one.
        clear_section_opened_marker(ctx, marker);
        return;
    }
    const quorv_kit::Theme theme = quorv_kit::scoped_theme(ui);
    ui.add_space(5.0f);
    quorv_studio_kit::rack_section_divider(ui, theme);
    ui.add_space(4.0f);
    Ui body = ui.new_child(toolkit::UiBuilder{}.id_salt(salt.value).with_layout(toolkit::Layout::top_down()));
    body.set_width(ui.available_width());
    content(body);
    // Comes after content, as does min_rect below, because the body's extent is known only once
    // its controls have been drawn.
    ui.allocate_child(body);
    quorv_studio_kit::scroll_section_into_view(ui, marker, header.rect, body.min_rect());
}

// Works in two passes: all headers go into wrapped rows at the top, then the open bodies follow
// below in title order. The entries carry each header's rectangle and open state from the first
// pass to the second. The content callback gets the index of the title it has to fill.
void rack_card_section_list(Ui& ui, Id salt, std::span<const std::string_view> titles,
                            toolkit::FunctionRef<void(Ui&, std::size_t)> content) {
    const toolkit::Context& ctx = ui.ctx();
    const std::size_t n = titles.size();
    struct Entry {
        Id section;
        Rect header;
        bool open = false;
    };
    // A card has at most four sections: room for twice that inline, the heap beyond.
    std::array<Entry, 8> inline_entries{};
    std::vector<Entry> more;
    if (n > inline_entries.size()) more.resize(n);
    // The span points into whichever storage was chosen, so the vector must not be resized after
    // this line. Nine titles use the vector, eight still use the array.
    const std::span<Entry> entries = n > inline_entries.size() ? std::span<Entry>(more) : std::span<Entry>(inline_entries).first(n);
    // Ids come from the position, not the title, so a section stays open when its title changes,
    // as the sidechain ones do with their monitor. Reordering the titles would hand the open state
    // to a different section.
    for (std::size_t i = 0; i < n; ++i) entries[i].section = ui.id().with_index(salt.with_index(i).value);

    // Headers that do not fit beside the ones before them start a new line
    // rather than shrink their titles.
    const float room = ui.available_width();
    // Shared by the outer loop and the row callback: each row takes up at the header where the
    // last one stopped.
    std::size_t next = 0;
    ui.scope([&](Ui& lines) {
        lines.set_item_spacing({6.0f, 4.0f});
        while (next < n) {
            lines.horizontal([&](Ui& row) {
                row.set_item_spacing({6.0f, 4.0f});
                float used = 0.0f;
                for (; next < n; ++next) {
                    const std::string_view title =
                        quorv_studio_kit::studio_text(ctx, quorv_studio_kit::StaticKey::of_static(titles[next]));
                    const float width = quorv_studio_kit::rack_section_toggle_width(ctx, title);
                    // With room 200 and widths 90, 80 and 60, the second header fits at 176 and
                    // the third would need 242, so it starts a new line. The first header of a row
                    // is drawn even if it is wider than the room; otherwise the outer loop would
                    // never advance. The 6 must match the row's item spacing.
                    if (used > 0.0f && used + 6.0f + width > room) break;
                    used += (used > 0.0f ? 6.0f : 0.0f) + width;
                    const Id open_id = section_open_id(entries[next].section);
                    bool is_open = read_section_open(ctx, open_id);
                    const toolkit::Response header = quorv_studio_kit::rack_section_toggle(row, entries[next].section, title, is_open);
                    if (header.changed()) store_section_open(ctx, open_id, is_open);
                    entries[next].header = header.rect;
                    entries[next].open = is_open;
                }
            });
        }
    });

    // With two or more bodies open, each divider repeats its section's title, since the headers
    // are all together above; a lone body gets a plain divider.
    const std::size_t open_count = std::size_t(std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.open; }));
    const quorv_kit::Theme theme = quorv_kit::scoped_theme(ui);
    for (std::size_t i = 0; i < n; ++i) {
        const Id marker = ui.id().with_index(salt.with_index(i).with("opened-frame").value);
        if (!entries[i].open) {
            clear_section_opened_marker(ctx, marker);
            continue;
        }
        ui.add_space(5.0f);
        if (open_count >= 2) {
            quorv_studio_kit::rack_section_divider(
                ui, theme, quorv_studio_kit::studio_text(ctx, quorv_studio_kit::StaticKey::of_static(titles[i])));
        } else {
            quorv_studio_kit::rack_section_divider(ui, theme);
        }
        ui.add_space(4.0f);
        Ui body = ui.new_child(toolkit::UiBuilder{}.id_salt(salt.with_index(i).value).with_layout(toolkit::Layout::top_down()));
        body.set_width(ui.available_width());
        content(body, i);
        ui.allocate_child(body);
        quorv_studio_kit::scroll_section_into_view(ui, marker, entries[i].header, body.min_rect());
    }
}

// Draws the sections of a finished plan through the caller's grid callback, once for each control
// range. Single uses only the first section, under an id of its own; List passes the section index
// back to find its grids.
void module_detail_sections(Ui& ui, ModuleKind kind, const DetailPlan& plan, SectionGrid grid) {
    const auto draw_grids = [&](Ui& body, const DetailSection& s) {
        for (std::size_t g = 0; g < s.grids.size(); ++g) {
            if (g > 0) body.add_space(4.0f);
            grid(body, s.grids[g]);
        }
    };
    const Id salt = module_detail_salt(kind);
    if (plan.form == SectionForm::Single && !plan.sections.empty()) {
        const DetailSection& s = plan.sections.front();
        rack_card_section_header(ui, salt.with("single"), s.title, [&](Ui& body) { draw_grids(body, s); });
    } else if (plan.form == SectionForm::List) {
        // Takes its capacity from the plan's section list, so the titles fit however many sections
        // a plan can hold.
        toolkit::InlineVector<std::string_view, decltype(plan.sections)::capacity()> titles;
        for (const DetailSection& s : plan.sections) titles.push_back(s.title);
        rack_card_section_list(ui, salt, titles, [&](Ui& body, std::size_t i) { draw_grids(body, plan.sections[i]); });
    }
}

}  // namespace brontavale
