#pragma once
// The rack page: the column of module cards in chain order, each with its
// header row (grip, power switch, title, reset, remove), status line and
// body, reordered by dragging a card's grip; and the detail sections that
// group a module's further controls.
//
// The views change nothing themselves: every gesture becomes a UiAction on
// the frame's list. What they write is the view state's drawer and reveal
// bytes and their own records in the toolkit's store (records.hpp).
// UI thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brontavale/state/actions.hpp"
#include "brontavale/state/app_state.hpp"
#include "brontavale/views/shell_view.hpp"
#include "bv_engine/catalog.hpp"
#include "bv_engine/rack.hpp"
#include "quorv_kit/icons.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/function_ref.hpp"
#include "toolkit/geometry.hpp"
#include "toolkit/id.hpp"
#include "toolkit/inline_vector.hpp"
#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

namespace brontavale {

using bv_engine::ModuleKind;

// --- Ids --------------------------------------------------------------------------

// The page's own id; the drag source lives under it + "rack-card-drag".
toolkit::Id rack_page_id();
// "bv-module-card" with the kind; the expand animation under it + "expand".
toolkit::Id module_card_id(ModuleKind kind);
// The card frame's tile ("quorv-rack-card", "bv-card", kind); its hover flag under it + "hover".
toolkit::Id module_card_tile_id(ModuleKind kind);

// --- Page -------------------------------------------------------------------------

// One drawn card, in chain order.
struct CardSlot {
    std::uint64_t position = 0;
    std::uint8_t kind = 0;
    toolkit::Rect rect;
};

struct DropTarget {
    bool valid = false;  // a line is shown: the card would move
    float y = 0.0f;      // the indicator line
    std::uint64_t index = 0;
    float left_x = 0.0f, right_x = 0.0f;
};

// Where a card dragged from chain position `dragged` lands for a pointer at
// `pointer_y`: before the first card whose middle lies below the pointer,
// else at the end. Dropping on its own place (or the upper half of the card
// below) keeps the index and shows no line.
DropTarget drop_target(std::span<const CardSlot> slots, std::uint64_t dragged, float pointer_y);

// The rack page in the room `ui` gives it: the toolbar row, then the cards in
// a vertical scroll area. `inline_panels`: no master column stands beside
// the rack, so the page is to show the master and tuner panels first.
void rack_drag_area(toolkit::Ui& ui, const ShellView& view, ViewState& view_state, bool inline_panels,
                    ActionList& actions);

// The scroll area's content: the cards, the drop indicator and ghost while a
// card is dragged, and the move on release.
void rack_page_body(toolkit::Ui& ui, const ShellView& view, ViewState& view_state, bool inline_panels, bool live,
                    ActionList& actions);

// The cards (or the empty-chain block) at `card_opacity`; what each card
// covered, in chain order (held inline: a chain is short).
using CardSlots = toolkit::InlineVector<CardSlot, bv_engine::MAX_CHAIN>;
CardSlots rack_card_list(toolkit::Ui& ui, const ShellView& view, ViewState& view_state, float card_opacity, bool live,
                         ActionList& actions);

// The dragged card's name tag beside the pointer, above every other layer.
void rack_drag_ghost(const toolkit::Context& ctx, ModuleKind kind, toolkit::Pos2 pointer);

// 1, or while bypass is on the muted-text weight of the theme (0.4 dark).
float rack_card_opacity(const quorv_kit::Theme& theme, bool bypass);
// The view state's rate, else the running session's, else the draft's; at least 8000.
std::uint32_t card_sample_rate(const ShellView& view, const ViewState& view_state);
// The power switches may glow: bypass off, audio running and no audio message.
bool rack_live(const ShellView& view);

// --- Toolbar ----------------------------------------------------------------------

// The 24-point row above the cards, 4 points between items: global bypass
// (not embedded), Add FX with its popover (or the greyed "All 16 loaded"),
// reset, expand or collapse all drawers, and the chain count at the right.
// The drawer bytes are written in place, as view state; the rest is queued.
void rack_toolbar(toolkit::Ui& ui, const ShellView& view, ViewState& state, ActionList& actions);

// The kinds 0..15, in order, that are not in the rack's chain.
using AddableModules = toolkit::InlineVector<ModuleKind, bv_engine::MODULE_KIND_COUNT>;
AddableModules addable_modules(const bv_engine::RackState& rack);
// Whether a module of the chain shows its drawer open: byte 1, or byte 2
// while the module is enabled.
bool any_drawer_open(const bv_engine::RackState& rack,
                     const std::array<std::uint8_t, bv_engine::MODULE_KIND_COUNT>& drawers);
// The kit icon an add-effect row shows for a module kind.
quorv_kit::Icon module_list_icon(ModuleKind kind);
// The popover's rows, one per addable kind, inside a scroll region at most
// 340 high; a clicked row's kind goes into `chosen` (left alone otherwise).
void add_fx_list(toolkit::Ui& ui, std::span<const ModuleKind> addable, std::uint8_t& chosen);

// --- Module card ------------------------------------------------------------------

struct ModuleCardInput {
    ModuleKind kind = ModuleKind::Gate;
    const bv_engine::ModuleSpec* spec = nullptr;
    const bv_engine::ModuleSlot* slot = nullptr;
    bool selected = false;
    bool expanded = false;
    MeterSnapshot meters{};
    std::uint32_t sample_rate = 48000;
    bool live = false;
};

struct ModuleCardResult {
    toolkit::Response card;
    toolkit::Rect rect;  // the whole frame, also where the view clips it
    toolkit::Response grip;
    bool expand_toggled = false;  // the title area was clicked
};

// Draws what an expanded card holds below its header: the rack page passes
// the module detail of the card's kind (controls.hpp).
using CardBody = toolkit::FunctionRef<void(toolkit::Ui&, const ModuleCardInput&, ActionList&)>;

ModuleCardResult module_card(toolkit::Ui& ui, const ModuleCardInput& input, ActionList& actions,
                             CardBody body = {});

// The English text of the card's status line, none when it shows none.
std::optional<std::string_view> card_status_text(ModuleKind kind, const bv_engine::ModuleSlot& slot, bool expanded);
// The body's opacity factor for an expand animation value (0.7 to 1).
float card_body_fade(float expand);
// The frame's 1-point stroke: the border mixed toward the accent.
toolkit::Color32 card_stroke_color(const quorv_kit::Theme& theme, toolkit::Color32 accent, bool enabled,
                                   bool selected, float hover);

// --- Card header row ----------------------------------------------------------------

// What the card hands its header row; the row writes the grip result and
// the clicked flag back.
struct CardHeaderEnv {
    toolkit::Color32 text;
    toolkit::Color32 muted;
    toolkit::Color32 subtle_fill;
    toolkit::Color32 danger;
    std::optional<toolkit::Response> grip;  // replaced every frame
    ModuleKind kind = ModuleKind::Gate;
    const bv_engine::ModuleSlot* slot = nullptr;
    bool pulse = true;
    bool live = false;
    toolkit::Color32 module_colour;
    std::string_view switch_label;  // "{effect} power"
    ActionList* actions = nullptr;
    bool expanded = false;
    std::string_view effect;  // the module's name in the active language
    std::string_view description;
    bool header_clicked = false;
};

// Grip, power switch, title area, reset and remove, 6 points apart, in the
// horizontal `ui`.
void card_header_row(CardHeaderEnv& env, toolkit::Ui& ui);
// The title area's width for the room left after grip and switch: what the
// two buttons leave, never below 70.
float card_title_width(float available);

// --- Detail sections ------------------------------------------------------------------

// A half-open range of control indices.
struct ControlRange {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const ControlRange&, const ControlRange&) = default;
};

// One section: its title (an English catalog key) and the grids it holds.
struct DetailSection {
    std::string_view title;
    toolkit::InlineVector<ControlRange, 2> grids;  // drawn 4 points apart
};

enum class SectionForm : std::uint8_t { None, Single, List };

// Which controls an expanded card shows where: the main grids, the grids
// between them and the sections (the chorus's engine), and the sections.
struct DetailPlan {
    toolkit::InlineVector<toolkit::InlineVector<std::size_t, bv_engine::MAX_CONTROLS>, 2> main_grids;  // control indices, each grid in order
    toolkit::InlineVector<ControlRange, 1> before_sections;
    SectionForm form = SectionForm::None;
    toolkit::InlineVector<DetailSection, 4> sections;
};

// The plan for a module with the slot's values (engine choice, listen flags).
DetailPlan module_detail_plan(const bv_engine::ModuleSpec& spec, const bv_engine::ModuleSlot& slot);

// The salt of a module's sections: "module-detail" with the kind.
toolkit::Id module_detail_salt(ModuleKind kind);

// Draws the grid of one range of controls, at the width it is given.
using SectionGrid = toolkit::FunctionRef<void(toolkit::Ui&, ControlRange)>;

// One collapsible section: header, and while open a divider and the content.
void rack_card_section_header(toolkit::Ui& ui, toolkit::Id salt, std::string_view title,
                              toolkit::FunctionRef<void(toolkit::Ui&)> content);
// Headers side by side in a wrapping row; below them every open section, its
// divider titled when two or more are open. `content` draws section i at
// exactly the width it is given.
void rack_card_section_list(toolkit::Ui& ui, toolkit::Id salt, std::span<const std::string_view> titles,
                            toolkit::FunctionRef<void(toolkit::Ui&, std::size_t)> content);
// The plan's sections in their form, each grid drawn by `grid`.
void module_detail_sections(toolkit::Ui& ui, ModuleKind kind, const DetailPlan& plan, SectionGrid grid);

// --- Accessibility of the card header -----------------------------------------------

void expand_effect_widget_info(const toolkit::Response& response, const toolkit::Ui& ui, bool expanded,
                               std::string_view effect);
void reset_effect_widget_info(const toolkit::Response& response, const toolkit::Ui& ui, std::string_view effect);
void remove_effect_widget_info(const toolkit::Response& response, const toolkit::Ui& ui, std::string_view effect);

}  // namespace brontavale
