#pragma once
// The side panel: its Voices and Modules tabs, the voice browser (filter
// field, category chips, the user's and the factory voices) and the modules
// rail (a tile per module kind). Like every view they read the frame's
// ShellView and change the application only by queuing actions; the filter,
// the category and the tab are view state and are written in place.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brontavale/views/chrome.hpp"
#include "bv_engine/catalog.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/color.hpp"

namespace brontavale {

inline constexpr std::uint8_t SIDE_TAB_VOICES = 0;
inline constexpr std::uint8_t SIDE_TAB_MODULES = 1;

// --- Side panel --------------------------------------------------------------------

// The panel's frame with the tab control, then the browser or the rail.
void side_panel(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions);

// --- Voice browser -----------------------------------------------------------------

// "Studio" … "Space" for 0..5, "All" for 6 (ALL_CATEGORIES), or their Chinese forms.
std::string_view voice_category_label(std::uint8_t category, bool chinese);

// The filter as matching reads it: trimmed of white space, in lower case.
struct VoiceFilter {
    std::string_view shown;  // trimmed, as typed (the no-match line quotes it)
    std::string needle;      // lower case; empty matches every voice
};
VoiceFilter voice_filter_of(std::string_view filter);

// Whether the entry's lower-cased name holds the filter's needle.
bool voice_matches(const VoiceListEntry& entry, const VoiceFilter& filter);
bool voice_matches(const VoiceListEntry& entry, std::string_view filter);
// The user's voices that match, in index order; no category applies to them.
std::vector<const VoiceListEntry*> user_voices_matching(std::span<const VoiceListEntry> index, const VoiceFilter& filter);
// The factory voices that match and whose group is the category (every one
// for ALL_CATEGORIES), in index order.
std::vector<const VoiceListEntry*> factory_voices_matching(std::span<const VoiceListEntry> index,
                                                           const VoiceFilter& filter, std::uint8_t category);

// The filter field, the category chips and the scrolled list of voices.
void voice_browser(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions);
// The row is the current voice: same name, same bank as its origin.
bool voice_row_selected(const VoiceListEntry& entry, const ShellView& view);
// One voice's row and, for a user voice, its delete button.
void voice_row(Ui& ui, const VoiceListEntry& entry, const ShellView& view, ActionList& actions);
// The identities of a row and of its delete button.
toolkit::Id voice_row_id(const VoiceListEntry& entry);
toolkit::Id voice_delete_id(const VoiceListEntry& entry);
// The identity of a category chip (ALL_CATEGORIES for "All").
toolkit::Id voice_chip_id(std::uint8_t category);

// --- Modules rail --------------------------------------------------------------------

// What a tile shows of its module.
struct TileFacts {
    bool in_chain = false;
    bool enabled = false;
    bool focused = false;
};
// In chain among the first min(length, 16) entries; focused when it is the
// focused module, or the compressor while none is.
TileFacts tile_facts(const bv_engine::RackState& rack, bv_engine::ModuleKind kind, std::uint8_t focused_module);

struct TileLook {
    toolkit::Color32 fill;
    toolkit::Color32 stroke;
    float stroke_width = 1.0f;
};
TileLook tile_look(const quorv_kit::Theme& theme, toolkit::Color32 accent, TileFacts facts, bool hovered);

// Eight rows of two tiles in a scroll area.
void modules_rail(Ui& ui, const ShellView& view, ViewState& state, ActionList& actions);
// One tile, `width` × `height`.
void module_tile(Ui& ui, bv_engine::ModuleKind kind, const ShellView& view, ViewState& state, float width,
                 float height, const quorv_kit::Theme& theme, bool dark, ActionList& actions);
toolkit::Id module_tile_id(bv_engine::ModuleKind kind);

}  // namespace brontavale
