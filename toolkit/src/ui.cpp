/*
 * Places widgets one after another inside a rect and tracks the room they use. For each item
 * next_frame picks a cell at the cursor, justify_and_align sets the item within it, and
 * advance_after moves the cursor and grows the used rect; the allocating calls that return a
 * Response then ask the context for the interaction. A child starts from its parent's style,
 * painter, spacing and flags but has its own cursor, and the parent does not move on until
 * allocate_child. Each ui also holds a stack frame that links to its parent's.
 */
#include "toolkit/ui.hpp"

#include <algorithm>
#include <cmath>

#include "block_recycler.hpp"

namespace toolkit {

UiBuilder::UiBuilder(const UiBuilder&) = default;
UiBuilder::UiBuilder(UiBuilder&&) noexcept = default;
UiBuilder& UiBuilder::operator=(const UiBuilder&) = default;
UiBuilder& UiBuilder::operator=(UiBuilder&&) noexcept = default;
UiBuilder::~UiBuilder() = default;
namespace {

// In 0..100 an item of 20 starts at 0, 40 or 80. An item larger than the range overhangs it: 20 in
// 0..10 starts at -5 when centred and at -10 when aligned to the far edge.
float align_in(Rangef range, float size, Align a) {
    // Room without an end (a scroll area's content) has no centre or far
    // edge: items start at its near edge.
    if (!std::isfinite(range.max - range.min)) return range.min;
    switch (a) {
        case Align::Min: return range.min;
        case Align::Center: return range.center() - 0.5f * size;
        case Align::Max: return range.max - size;
    }
    return range.min;
}

// Every ui makes a stack frame; recycled, a steady frame takes none from the heap.
using StackFrames = detail::BlockList<sizeof(UiStack), alignof(UiStack)>;

}  // namespace

// Built in place in a recycled block, so a frame must end in destroy and never in a plain delete.
UiStack* UiStackRef::make_frame() { return ::new (StackFrames::take()) UiStack(); }

// The destructor runs first, releasing what the frame owns before its block can be taken again.
void UiStackRef::destroy(UiStack* frame) noexcept {
    frame->~UiStack();
    StackFrames::give(frame);
}

// For a ui with no parent: the style comes from the context, read through painter_ because ctx has
// been moved from by then. Its stack frame has no parent link.
Ui::Ui(Context ctx, Id id, LayerId layer, Rect max_rect, Layout layout)
    : id_(id),
      painter_(std::move(ctx), layer, max_rect),
      max_rect_(max_rect),
      layout_(layout) {
    style_ = current_style(painter_.ctx());
    start();
    UiStack* stack = UiStackRef::make_frame();
    stack->id = id;
    stack->layout = layout;
    stack->max_rect = max_rect;
    stack_ = UiStackRef::adopt(stack);
}

// For children: takes the parent's style rather than the context's and leaves stack_ unset, which
// plain_child fills in.
Ui::Ui(Painter painter, Id id, Rect max_rect, Layout layout, ChildOf parent)
    : id_(id),
      painter_(std::move(painter)),
      max_rect_(max_rect),
      layout_(layout) {
    style_ = parent.style;
    start();
}

// Needs style_, layout_ and max_rect_ to be set already. The used rect begins empty at the cursor,
// so in a right-to-left ui it grows from the right edge.
void Ui::start() {
    item_spacing_ = style_->spacing.item_spacing;
    cursor_ = start_cursor();
    row_extent_ = layout_.is_horizontal() ? cursor_.y : cursor_.x;
    min_rect_ = Rect::from_min_size(cursor_, {0, 0});
}

Ui Ui::root(const Context& ctx, Id id) {
    const Rect screen = ctx.input([](const InputState& i) { return i.screen_rect; });
    return Ui(ctx, id, LayerId::background(), screen);
}

// The corner where the first item goes. Just the main axis can start at its far end; the cross
// axis starts at its minimum.
Pos2 Ui::start_cursor() const {
    switch (layout_.main_dir) {
        case Direction::LeftToRight: return max_rect_.min;
        case Direction::RightToLeft: return {max_rect_.max.x, max_rect_.min.y};
        case Direction::TopDown: return max_rect_.min;
        case Direction::BottomUp: return {max_rect_.min.x, max_rect_.max.y};
    }
    return max_rect_.min;
}

// The guard keeps the fade from being applied twice: an alpha of 0.5 would otherwise become 0.25.
// It also covers a child of a disabled ui, whose inherited painter is already faded.
void Ui::disable() {
    if (enabled_) painter_.multiply_opacity(style_->visuals.disabled_alpha);
    enabled_ = false;
}

// Items still take their room, so the layout is the same as when visible.
void Ui::set_invisible() {
    visible_ = false;
    painter_.multiply_opacity(0.0f);
}

// Copies the shared style on the first call, so others holding it see no change, and returns the
// same copy afterwards. Children made later share that copy until they change their own, so
// further edits reach them too. Placement uses item_spacing_, which start read earlier, not the
// edited style.
Style& Ui::style_mut() {
    if (!owned_style_) {
        owned_style_ = shared_style_copy(style_);
        style_ = owned_style_;
    }
    return *owned_style_;
}

// A null style keeps the current one. Dropping the owned copy makes the next style_mut copy the
// new style instead of returning the old one.
void Ui::set_style(std::shared_ptr<const Style> style) {
    if (!style) return;
    style_ = std::move(style);
    owned_style_.reset();
}

// What is left between the cursor and the far edges. Left to right in a room ending at x = 100, a
// cursor at 110 gives an empty width at 110.
Rect Ui::available_rect() const {
    Rect r = max_rect_;
    switch (layout_.main_dir) {
        case Direction::LeftToRight: r.min = cursor_; break;
        case Direction::RightToLeft: r.min.y = cursor_.y; r.max.x = cursor_.x; break;
        case Direction::TopDown: r.min = cursor_; break;
        case Direction::BottomUp: r.min.x = cursor_.x; r.max.y = cursor_.y; break;
    }
    // Never negative: an overfull ui still offers an empty rect at its cursor.
    r.max = r.max.max(r.min);
    return r;
}

// The negated test turns away NaN as well as zero and negative widths. Growth goes away from the
// edge where items start, and may push max_rect_ past its old bounds.
void Ui::set_min_width(float width) {
    if (!(width > 0.0f)) return;
    Rect r = min_rect_;
    if (layout_.prefer_right_to_left()) r.min.x = std::min(r.min.x, max_rect_.max.x - width);
    else r.max.x = std::max(r.max.x, r.min.x + width);
    expand_to_include_rect(r);
}

// Can narrow the room but not widen it. In a room of 0..100 with 0..80 used, a width of 50 first
// cuts the right edge to 50, then the union brings it back to 80.
void Ui::set_max_width(float width) {
    if (layout_.prefer_right_to_left()) max_rect_.min.x = std::max(max_rect_.min.x, max_rect_.max.x - width);
    else max_rect_.max.x = std::min(max_rect_.max.x, max_rect_.min.x + width);
    // Already used room stays.
    max_rect_ = max_rect_.union_with(min_rect_);
}

// As set_min_width, on the other axis; a bottom-up ui grows upwards from its bottom edge.
void Ui::set_min_height(float height) {
    if (!(height > 0.0f)) return;
    Rect r = min_rect_;
    if (layout_.main_dir == Direction::BottomUp) r.min.y = std::min(r.min.y, max_rect_.max.y - height);
    else r.max.y = std::max(r.max.y, r.min.y + height);
    expand_to_include_rect(r);
}

// Narrows just as set_max_width does, holding the bottom edge in a bottom-up ui and the top edge
// otherwise.
void Ui::set_max_height(float height) {
    if (layout_.main_dir == Direction::BottomUp) max_rect_.min.y = std::max(max_rect_.min.y, max_rect_.max.y - height);
    else max_rect_.max.y = std::min(max_rect_.max.y, max_rect_.min.y + height);
    max_rect_ = max_rect_.union_with(min_rect_);
}

// Grows the room along with the used rect and leaves the cursor where it is. advance_after, by
// contrast, grows the used rect alone.
void Ui::expand_to_include_rect(Rect rect) {
    min_rect_ = min_rect_.union_with(rect);
    max_rect_ = max_rect_.union_with(rect);
}

// Moves the cursor by exactly the amount, with no item spacing added. A negative amount moves it
// back without shrinking the used rect.
void Ui::add_space(float amount) {
    switch (layout_.main_dir) {
        case Direction::LeftToRight: cursor_.x += amount; break;
        case Direction::RightToLeft: cursor_.x -= amount; break;
        case Direction::TopDown: cursor_.y += amount; break;
        case Direction::BottomUp: cursor_.y -= amount; break;
    }
    // The space is content: it counts in the used rect, so a scroll area's
    // content (and any parent's size) includes it.
    if (!std::isfinite(amount) || amount <= 0.0f) return;
    // An empty rect at the cursor stretches the used rect along the main axis; reusing its own
    // cross coordinate keeps the other axis unchanged.
    const Pos2 edge = layout_.is_horizontal() ? Pos2{cursor_.x, min_rect_.min.y} : Pos2{min_rect_.min.x, cursor_.y};
    min_rect_ = min_rect_.union_with(Rect::from_min_size(edge, {0, 0}));
}

// Picks the cell for an item and, when wrapping, moves the given cursor to the new row. Both
// references are the caller's, so real placement passes the members and a dry run passes copies.
Rect Ui::next_frame(Vec2 size, Pos2& cursor, float& row_extent) const {
    size = size.max({0, 0});
    const Vec2 sp = item_spacing_;
    if (layout_.main_wrap) {
        // A new row (or column) when the item does not fit and the row holds something.
        switch (layout_.main_dir) {
            case Direction::LeftToRight:
                // In a room of 0..100 with the cursor at 70, an item 40 wide would end at 110, so
                // it starts a new row below row_extent. The second test leaves an item wider than
                // the room on an empty row, where wrapping would gain nothing.
                if (cursor.x + size.x > max_rect_.max.x && cursor.x > max_rect_.min.x) {
                    cursor = {max_rect_.min.x, row_extent + sp.y};
                }
                break;
            case Direction::RightToLeft:
                if (cursor.x - size.x < max_rect_.min.x && cursor.x < max_rect_.max.x) {
                    cursor = {max_rect_.max.x, row_extent + sp.y};
                }
                break;
            case Direction::TopDown:
                if (cursor.y + size.y > max_rect_.max.y && cursor.y > max_rect_.min.y) {
                    // Columns advance to the right in both vertical directions, so row_extent is
                    // an x coordinate here.
                    cursor = {row_extent + sp.x, max_rect_.min.y};
                }
                break;
            case Direction::BottomUp:
                if (cursor.y - size.y < max_rect_.min.y && cursor.y < max_rect_.max.y) {
                    cursor = {row_extent + sp.x, max_rect_.max.y};
                }
                break;
        }
    }
    // Room along the main axis: the item, or all that remains when the item is
    // stretched or aligned within it.
    const bool take_rest = !layout_.main_wrap && (layout_.main_justify || layout_.main_align != Align::Min);
    Rect frame;
    if (layout_.is_horizontal()) {
        const float y0 = cursor.y;
        // A single row owns all the cross room left, which gives justify_and_align space to centre
        // or stretch in. A wrapped row takes the item's height alone, since more rows may follow.
        const float y1 = layout_.main_wrap ? y0 + size.y : std::max(max_rect_.max.y, y0 + size.y);
        if (layout_.main_dir == Direction::LeftToRight) {
            // With take_rest the frame uses up the main axis, so advance_after leaves the cursor
            // beyond the far edge. The max keeps an oversized item at its full width.
            const float x1 = take_rest ? std::max(max_rect_.max.x, cursor.x + size.x) : cursor.x + size.x;
            frame = {{cursor.x, y0}, {x1, y1}};
        } else {
            // Mirrored: the frame ends at the cursor and extends to the left.
            const float x0 = take_rest ? std::min(max_rect_.min.x, cursor.x - size.x) : cursor.x - size.x;
            frame = {{x0, y0}, {cursor.x, y1}};
        }
    } else {
        const float x0 = cursor.x;
        const float x1 = layout_.main_wrap ? x0 + size.x : std::max(max_rect_.max.x, x0 + size.x);
        if (layout_.main_dir == Direction::TopDown) {
            const float y1 = take_rest ? std::max(max_rect_.max.y, cursor.y + size.y) : cursor.y + size.y;
            frame = {{x0, cursor.y}, {x1, y1}};
        } else {
            const float y0 = take_rest ? std::min(max_rect_.min.y, cursor.y - size.y) : cursor.y - size.y;
            frame = {{x0, y0}, {x1, cursor.y}};
        }
    }
    return frame;
}

// Gives the item's final rect within its frame. Top down, an item 40 wide in a frame spanning
// 0..100 lands at 30..70 with a centred cross axis, and fills 0..100 with cross_justify.
Rect Ui::justify_and_align(Rect frame, Vec2 size) const {
    size = size.max({0, 0});
    const bool h = layout_.is_horizontal();
    const bool main_stretch = layout_.main_justify;
    const bool cross_stretch = layout_.cross_justify;
    Vec2 s = size;
    // Stretched only over room that ends.
    const auto stretch = [](float item, float room) { return std::isfinite(room) ? std::max(item, room) : item; };
    if (h) {
        if (main_stretch) s.x = stretch(s.x, frame.width());
        if (cross_stretch) s.y = stretch(s.y, frame.height());
    } else {
        if (main_stretch) s.y = stretch(s.y, frame.height());
        if (cross_stretch) s.x = stretch(s.x, frame.width());
    }
    // A far-aligned main axis is where right-to-left and bottom-up items sit anyway.
    const Align main = layout_.main_align != Align::Min
                           ? layout_.main_align
                           : (layout_.main_dir == Direction::RightToLeft || layout_.main_dir == Direction::BottomUp ? Align::Max
                                                                                                                   : Align::Min);
    // Main and cross alignments become x and y here, swapped for vertical layouts.
    const Align ax = h ? main : layout_.cross_align;
    const Align ay = h ? layout_.cross_align : main;
    return Rect::from_min_size({align_in(frame.x_range(), s.x, ax), align_in(frame.y_range(), s.y, ay)}, s);
}

// A dry run of allocate_space on copies: an allocation of the same size made next gets this rect,
// and nothing moves until then.
Rect Ui::next_widget_position_rect(Vec2 size) const {
    Pos2 cursor = cursor_;
    float extent = row_extent_;
    return justify_and_align(next_frame(size, cursor, extent), size);
}

// The cursor passes the whole frame while the used rect takes in just the item, so blank room left
// by alignment is not counted as content.
void Ui::advance_after(Rect frame, Rect item) {
    min_rect_ = min_rect_.union_with(item);
    const Vec2 sp = item_spacing_;
    switch (layout_.main_dir) {
        case Direction::LeftToRight: cursor_.x = frame.max.x + sp.x; break;
        case Direction::RightToLeft: cursor_.x = frame.min.x - sp.x; break;
        case Direction::TopDown: cursor_.y = frame.max.y + sp.y; break;
        case Direction::BottomUp: cursor_.y = frame.min.y - sp.y; break;
    }
    // The farthest cross edge reached so far, from which a wrapped row or column starts.
    if (layout_.is_horizontal()) row_extent_ = std::max(row_extent_, item.max.y);
    else row_extent_ = std::max(row_extent_, item.max.x);
    // Each allocation uses up one automatic id, whether or not the caller interacts with it.
    ++next_auto_id_;
}

// next_frame may first move cursor_ to a new row, so it must run before advance_after steps past
// the frame.
Rect Ui::allocate_space(Vec2 size) {
    const Rect frame = next_frame(size, cursor_, row_extent_);
    const Rect item = justify_and_align(frame, size);
    advance_after(frame, item);
    return item;
}

// The rect can be larger than asked when the layout justifies. The id is taken before
// allocate_space moves the counter on.
std::pair<Rect, Response> Ui::allocate_at_least(Vec2 size, Sense sense) {
    const Id id = next_auto_id();
    const Rect rect = allocate_space(size);
    return {rect, interact(rect, id, sense)};
}

// Takes the same room as allocate_at_least but returns a rect of the size asked. With 100 of
// stretched room, an item 40 wide comes back at 30..70, and the rest stays taken.
std::pair<Rect, Response> Ui::allocate_exact_size(Vec2 size, Sense sense) {
    const Id id = next_auto_id();
    const Rect room = allocate_space(size);
    // Centred within stretched room, otherwise where the layout aligns it.
    Layout l = layout_;
    Rect rect = room;
    if (room.size() != size.max({0, 0})) {
        const Vec2 s = size.max({0, 0});
        const bool h = l.is_horizontal();
        // An axis that was not stretched has room equal to the item, so its alignment here makes
        // no difference.
        const Align ax = h ? (l.main_justify ? Align::Center : Align::Min) : (l.cross_justify ? Align::Center : l.cross_align);
        const Align ay = h ? (l.cross_justify ? Align::Center : l.cross_align) : (l.main_justify ? Align::Center : Align::Min);
        rect = Rect::from_min_size({align_in(room.x_range(), s.x, ax), align_in(room.y_range(), s.y, ay)}, s);
    }
    return {rect, interact(rect, id, sense)};
}

// For a rect the caller has placed: no wrapping or alignment is applied, and the cursor moves past
// the rect wherever it lies.
Response Ui::allocate_rect(Rect rect, Sense sense) {
    const Id id = next_auto_id();
    advance_after(rect, rect);
    return interact(rect, id, sense);
}

// Takes no room and no automatic id, so one place can be given several ids. A disabled ui passes
// that on for its widgets.
Response Ui::interact(Rect rect, Id id, Sense sense) const {
    return ctx().interact(layer_id(), clip_rect(), rect, id, sense, enabled_);
}

// Makes a child with its own stack frame and leaves this ui's cursor and id counter alone.
// Non-empty tags are moved out of the caller's object.
Ui Ui::plain_child(Id id, Painter painter, Rect max_rect, Layout layout, std::optional<UiKind> kind,
                   UiTags* tags) const {
    Ui child(std::move(painter), id, max_rect, layout, ChildOf{style_});
    // The constructor took the spacing from the style; the parent's current value replaces it.
    child.item_spacing_ = item_spacing_;
    child.enabled_ = enabled_;
    child.visible_ = visible_;
    child.sizing_pass_ = sizing_pass_;
    UiStack* stack = UiStackRef::make_frame();
    stack->id = id;
    stack->kind = kind;
    if (tags != nullptr && tags->size() != 0) stack->tags = std::move(*tags);
    stack->layout = layout;
    stack->max_rect = max_rect;
    // Points to the nearest frame with tags, this one included, or null when there is none up the
    // chain. The tags must be in place before this is worked out.
    stack->tagged = stack->tags.size() != 0 ? stack : stack_ ? stack_->tagged : nullptr;
    stack->parent = stack_;
    child.stack_ = UiStackRef::adopt(stack);
    return child;
}

// A salted id stays the same when siblings before it come or go, and a text salt wins over an
// index. An unsalted id follows the counter, which does not move here, so two such children need
// an allocation between them to get different ids.
Ui Ui::new_child(UiBuilder b) {
    Id id = id_.with_index(next_auto_id_);
    if (b.id_salt_text) id = id_.with(*b.id_salt_text);
    else if (b.id_salt_index) id = id_.with("salt", *b.id_salt_index);
    const Rect max_rect = b.max_rect.value_or(available_rect());
    // The parent's painter (its clip and fade), on the builder's layer.
    Ui child = plain_child(id, b.layer ? painter_.with_layer_id(*b.layer) : painter_, max_rect, b.layout.value_or(layout_),
                           b.kind, &b.tags);
    // The style goes in before disable, which reads its fade from it.
    if (b.style) child.set_style(std::move(b.style));
    // A sizing pass of the parent carries down; the builder can turn it on but not off.
    child.sizing_pass_ = sizing_pass_ || b.sizing_pass;
    if (b.disabled) child.disable();
    if (b.invisible) child.set_invisible();
    return child;
}

// A child with only its room and layout chosen, the commonest, without a
// whole builder made and moved for it.
Ui Ui::child_ui(Rect max_rect, Layout layout) {
    // Gives the id an unsalted new_child would give at this point, so the two can be exchanged
    // without changing it.
    return plain_child(id_.with_index(next_auto_id_), painter_, max_rect, layout, std::nullopt, nullptr);
}

// Call it once the child is filled, because the rect it has used by then is what this ui reserves.
// Room the child was offered but left unused stays free.
void Ui::allocate_child(const Ui& child) { advance_after(child.min_rect(), child.min_rect()); }

}  // namespace toolkit
