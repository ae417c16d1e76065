#pragma once
// What the toolkit remembers between passes and frames besides the id store:
// keyboard focus, layer order and areas, popups, modal layers. Lives inside the
// context state, so it is only touched under the context lock.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "toolkit/accessibility.hpp"
#include "toolkit/geometry.hpp"
#include "toolkit/id.hpp"
#include "toolkit/layers.hpp"
#include "toolkit/style.hpp"

namespace toolkit {

// Which keys the focused widget keeps for itself instead of letting them move
// or drop focus.
struct FocusFilter {
    bool tab = false;
    bool horizontal_arrows = false;
    bool vertical_arrows = false;
    bool escape = false;
    friend constexpr bool operator==(const FocusFilter&, const FocusFilter&) = default;
};

enum class FocusDirection : std::uint8_t { None, Next, Previous, Up, Down, Left, Right };

struct FocusCandidate {
    Id id;
    Rect rect;
};

// Focus set aside while a layer above its widget takes the keyboard (a
// modal, a popup, a popover); it comes back when nothing covers it any more.
struct ParkedFocus {
    Id id;
    LayerId layer;
};

struct Focus {
    Id focused;
    FocusFilter filter;
    std::optional<LayerId> focused_layer;  // where the focused widget last registered; none until it has

    void request(Id id) {
        if (focused != id) {
            filter = {};
            focused_layer.reset();
        }
        focused = id;
        id_next_frame.reset();
    }
    void surrender(Id id) {
        if (focused == id) focused = Id::null();
        if (id_next_frame == id) id_next_frame.reset();
    }
    void lock_filter(Id id, FocusFilter f) {
        if (focused == id) filter = f;
    }
    bool had_focus_last_frame(Id id) const { return id_previous_frame == id; }

    Id id_previous_frame;  // focused when this frame began
    std::optional<Id> id_next_frame;  // a keyboard move, applied when the next frame begins
    FocusDirection direction = FocusDirection::None;  // pending move of this pass
    bool focus_visible = false;  // focus last moved by keyboard: widgets show a ring
    std::vector<FocusCandidate> candidates;  // focusable enabled widgets of this pass, in order
    std::vector<ParkedFocus> parked;  // oldest first; one per covered layer at most in practice
};

// A floating layer's remembered placement.
struct AreaState {
    Pos2 pivot_pos;  // left-top after anchoring
    std::optional<Vec2> size;  // none until it was laid out once
    bool interactable = true;
    std::uint64_t last_became_visible_at = 0;  // cumulative pass number
};

// Layers an area pass saw, by key: a sorted vector, so each pass refills the
// storage of the one before it instead of making a set's nodes.
struct LayerKeySet {
    using Key = std::pair<Order, std::uint64_t>;
    std::vector<Key> keys;

    void insert(Key k) {
        const auto it = std::lower_bound(keys.begin(), keys.end(), k);
        if (it == keys.end() || *it != k) keys.insert(it, k);
    }
    bool contains(Key k) const { return std::binary_search(keys.begin(), keys.end(), k); }
    void clear() { keys.clear(); }
};

struct Areas {
    std::unordered_map<Id, AreaState> states;
    // Back to front, per order; layers not listed paint before listed ones of their order.
    std::vector<LayerId> order;
    LayerKeySet visible_last_pass;
    LayerKeySet visible_this_pass;
    std::vector<LayerId> wants_to_be_on_top;
    // Child layers painted directly above a parent layer.
    std::map<std::pair<Order, std::uint64_t>, LayerId> sublayer_parent;
};

enum class PopupCloseBehavior : std::uint8_t { CloseOnClick = 0, CloseOnClickOutside = 1, IgnoreClicks = 2 };

struct OpenPopup {
    Id id;
    std::optional<Pos2> anchor;
    bool open_this_frame = true;  // kept open during this frame
    std::uint64_t opened_at_pass = 0;  // cumulative pass number of the opening
};

// A request to bring a range into the view of the enclosing scroll area.
struct ScrollTarget {
    Rangef range;
    std::optional<std::uint8_t> align;  // Align as a byte: 0 min, 1 centre, 2 max; none: just into view
    // Seconds the move takes (from the style's scroll animation); 0 jumps.
    Rangef duration{0.0f, 0.0f};
    float points_per_second = 0.0f;
};

struct Memory {
    Focus focus;
    Areas areas;
    std::optional<OpenPopup> popup;  // one per viewport; the toolkit has one viewport
    // Modal layers declared this pass and the top-most of the previous pass.
    std::vector<LayerId> modal_layers_this_pass;
    std::optional<LayerId> top_modal_layer;
    std::optional<LayerId> top_modal_layer_this_pass;
    // Layers that take the keyboard and the wheel while shown (popovers,
    // popup lists), declared this pass; and the top-most of these and the
    // modal layers at the end of the previous pass: nothing below it gets
    // keys or the wheel.
    std::vector<LayerId> input_layers_this_pass;
    std::optional<LayerId> input_barrier;
    // Ids registered per layer this pass.
    std::map<std::pair<Order, std::uint64_t>, std::set<Id>> layer_ids;
    // Rectangles remembered per id across frames.
    std::unordered_map<Id, Rect> id_rects;
    // Screen room left for panels this pass.
    std::optional<Rect> panel_available;
    std::array<std::optional<ScrollTarget>, 2> scroll_target;  // x, y; taken by the innermost area
    double pointer_last_moved = 0.0;  // input time of the last pointer movement
    std::uint64_t frame_first_pass = 0;  // cumulative pass number of this frame's first pass
    AccessibilityState access;
    std::vector<Id> access_clicks_this_frame;
    // Style presets per theme and the preference between them.
    std::shared_ptr<const Style> dark_style = default_style(Theme::Dark);
    std::shared_ptr<const Style> light_style = default_style(Theme::Light);
    ThemePreference theme_preference = ThemePreference::System;
    Theme fallback_theme = Theme::Dark;
    std::optional<Theme> system_theme;
};

}  // namespace toolkit
