#pragma once
// A region of the screen that places widgets one after another.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/context.hpp"
#include "toolkit/painter.hpp"
#include "toolkit/response.hpp"
#include "toolkit/style.hpp"

namespace toolkit {

enum class Direction : std::uint8_t { LeftToRight, TopDown, RightToLeft, BottomUp };
enum class Align : std::uint8_t { Min, Center, Max };

// Where the next item goes: along the main direction, optionally wrapping into
// a new row (or column), aligned or stretched on both axes.
struct Layout {
    Direction main_dir = Direction::TopDown;
    bool main_wrap = false;
    Align main_align = Align::Min;  // within the remaining room; centred or far layouts hold one item
    bool main_justify = false;      // stretch items over the remaining room
    Align cross_align = Align::Min;
    bool cross_justify = false;     // stretch items over the whole cross extent

    static constexpr Layout top_down(Align cross = Align::Min) { return {Direction::TopDown, false, Align::Min, false, cross, false}; }
    static constexpr Layout bottom_up(Align cross = Align::Min) { return {Direction::BottomUp, false, Align::Min, false, cross, false}; }
    static constexpr Layout left_to_right(Align cross = Align::Min) { return {Direction::LeftToRight, false, Align::Min, false, cross, false}; }
    static constexpr Layout right_to_left(Align cross = Align::Min) { return {Direction::RightToLeft, false, Align::Min, false, cross, false}; }
    // One item, centred and stretched over the whole region.
    static constexpr Layout centered_and_justified(Direction dir) { return {dir, false, Align::Center, true, Align::Center, true}; }

    constexpr Layout with_main_wrap(bool on) const { Layout l = *this; l.main_wrap = on; return l; }
    constexpr Layout with_main_align(Align a) const { Layout l = *this; l.main_align = a; return l; }
    constexpr Layout with_main_justify(bool on) const { Layout l = *this; l.main_justify = on; return l; }
    constexpr Layout with_cross_align(Align a) const { Layout l = *this; l.cross_align = a; return l; }
    constexpr Layout with_cross_justify(bool on) const { Layout l = *this; l.cross_justify = on; return l; }

    constexpr bool is_horizontal() const { return main_dir == Direction::LeftToRight || main_dir == Direction::RightToLeft; }
    constexpr bool is_vertical() const { return !is_horizontal(); }
    // Items hug the right edge: right-to-left rows, right-aligned columns.
    constexpr bool prefer_right_to_left() const {
        return main_dir == Direction::RightToLeft || (is_vertical() && cross_align == Align::Max);
    }
    friend constexpr bool operator==(const Layout&, const Layout&) = default;
};

// What a ui is, for code that walks the ui stack.
enum class UiKind : std::uint8_t {
    Window, CentralPanel, LeftPanel, RightPanel, TopPanel, BottomPanel, Frame, ScrollArea, Resize, Menu, Popup,
    Tooltip, Picker, TableCell, GenericArea,
};

// A value of any copyable type, as std::any holds one, but held inline up to
// N bytes where std::any would take it to the heap: uis carry tags (a scoped
// theme, a menu configuration) every frame.
template <std::size_t N>
class InlineAny {
public:
    // Empty: the buffer is left as it is (zeroing it would cost more than
    // the rest of making a ui).
    InlineAny() noexcept {}
    template <class T, class D = std::decay_t<T>>
        requires(!std::is_same_v<D, InlineAny>)
    InlineAny(T&& value) {  // NOLINT: converts like std::any
        if constexpr (fits<D>) {
            ::new (static_cast<void*>(buf_)) D(std::forward<T>(value));
        } else {
            *reinterpret_cast<D**>(buf_) = new D(std::forward<T>(value));
        }
        ops_ = &OPS<D>;
    }
    InlineAny(const InlineAny& o) {
        if (o.ops_) o.ops_->copy(o, *this);
    }
    InlineAny(InlineAny&& o) noexcept {
        if (o.ops_) o.ops_->move(o, *this);
    }
    InlineAny& operator=(const InlineAny& o) {
        if (this != &o) {
            InlineAny copy(o);
            *this = std::move(copy);
        }
        return *this;
    }
    InlineAny& operator=(InlineAny&& o) noexcept {
        if (this != &o) {
            reset();
            if (o.ops_) o.ops_->move(o, *this);
        }
        return *this;
    }
    ~InlineAny() { reset(); }

    bool has_value() const { return ops_ != nullptr; }
    // The value when it is a T, else null.
    template <class T>
    const T* get() const {
        if (ops_ != &OPS<T>) return nullptr;
        if constexpr (fits<T>) return std::launder(reinterpret_cast<const T*>(buf_));
        else return *reinterpret_cast<T* const*>(buf_);
    }

private:
        template <class T>
    static constexpr bool fits = sizeof(T) <= N && alignof(T) <= alignof(std::max_align_t) &&
                                 std::is_nothrow_move_constructible_v<T>;
    struct Ops {
        void (*copy)(const InlineAny& from, InlineAny& to);
        void (*move)(InlineAny& from, InlineAny& to) noexcept;  // leaves `from` empty
        void (*destroy)(InlineAny& v) noexcept;
    };
    template <class T>
    static T* inline_ptr(InlineAny& v) { return std::launder(reinterpret_cast<T*>(v.buf_)); }
    template <class T>
    static void copy_value(const InlineAny& from, InlineAny& to) {
        if constexpr (fits<T>) ::new (static_cast<void*>(to.buf_)) T(*from.get<T>());
        else *reinterpret_cast<T**>(to.buf_) = new T(*from.get<T>());
        to.ops_ = &OPS<T>;
    }
    template <class T>
    static void move_value(InlineAny& from, InlineAny& to) noexcept {
        if constexpr (fits<T>) {
            ::new (static_cast<void*>(to.buf_)) T(std::move(*inline_ptr<T>(from)));
            inline_ptr<T>(from)->~T();
        } else {
            *reinterpret_cast<T**>(to.buf_) = *reinterpret_cast<T**>(from.buf_);
        }
        to.ops_ = &OPS<T>;
        from.ops_ = nullptr;
    }
    template <class T>
    static void destroy_value(InlineAny& v) noexcept {
        if constexpr (fits<T>) inline_ptr<T>(v)->~T();
        else delete *reinterpret_cast<T**>(v.buf_);
        v.ops_ = nullptr;
    }
    template <class T>
    static constexpr Ops OPS{&copy_value<T>, &move_value<T>, &destroy_value<T>};
    void reset() noexcept {
        if (ops_) ops_->destroy(*this);
    }

    alignas(std::max_align_t) unsigned char buf_[N];
    const Ops* ops_ = nullptr;
};

// Tags hold a theme with its style, or a menu configuration, inline.
using TagValue = InlineAny<128>;

// Named values a ui carries for its descendants (a menu's configuration, a
// scoped theme). Names are constants the tagging code owns (string literals,
// constexpr views): they are kept as views. A few tags are held inline.
class UiTags {
public:
    struct Entry {
        std::string_view name;
        TagValue value;
    };

    // Provided, so that a value-initialised UiTags is not zeroed first.
    UiTags() noexcept {}

    UiTags& insert(std::string_view name, TagValue value = {}) {
        for (Entry& e : *this) {
            if (e.name == name) {
                e.value = std::move(value);
                return *this;
            }
        }
        if (count_ < inline_.size()) inline_[count_++] = Entry{name, std::move(value)};
        else more_.push_back(Entry{name, std::move(value)});
        return *this;
    }
    bool contains(std::string_view name) const { return get(name) != nullptr; }
    const TagValue* get(std::string_view name) const {
        for (const Entry& e : *this) {
            if (e.name == name) return &e.value;
        }
        return nullptr;
    }
    template <class T>
    const T* get_as(std::string_view name) const {
        const TagValue* v = get(name);
        return v ? v->get<T>() : nullptr;
    }

    // The entries in insertion order: the inline ones, then the rest.
    template <bool Const>
    class Iter {
    public:
        using Tags = std::conditional_t<Const, const UiTags, UiTags>;
        using Ref = std::conditional_t<Const, const Entry&, Entry&>;
        Iter(Tags* tags, std::size_t i) : tags_(tags), i_(i) {}
        Ref operator*() const { return i_ < tags_->count_ ? tags_->inline_[i_] : tags_->more_[i_ - tags_->count_]; }
        Iter& operator++() {
            ++i_;
            return *this;
        }
        friend bool operator==(const Iter&, const Iter&) = default;

    private:
        Tags* tags_;
        std::size_t i_;
    };
    Iter<false> begin() { return {this, 0}; }
    Iter<false> end() { return {this, size()}; }
    Iter<true> begin() const { return {this, 0}; }
    Iter<true> end() const { return {this, size()}; }
    std::size_t size() const { return count_ + more_.size(); }

private:
    std::array<Entry, 2> inline_;  // each entry empty by its own constructors
    std::size_t count_ = 0;
    std::vector<Entry> more_;
};

struct UiStack;

// An owner of a ui stack frame. Frames are made, shared and let go only by
// the thread that builds the uis, so their count is a plain integer, not the
// atomic one a shared_ptr pays for at every child.
class UiStackRef {
public:
    UiStackRef() noexcept = default;
    UiStackRef(std::nullptr_t) noexcept {}
    UiStackRef(const UiStackRef& o) noexcept;
    UiStackRef(UiStackRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    UiStackRef& operator=(UiStackRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~UiStackRef();

    // Takes the first owner's share of a frame made by make_frame.
    static UiStackRef adopt(UiStack* made) noexcept {
        UiStackRef r;
        r.p_ = made;
        return r;
    }
    // A new frame, from this thread's recycled blocks.
    static UiStack* make_frame();

    const UiStack* get() const noexcept { return p_; }
    const UiStack& operator*() const noexcept { return *p_; }
    const UiStack* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    friend bool operator==(const UiStackRef& r, std::nullptr_t) noexcept { return r.p_ == nullptr; }

private:
    static void destroy(UiStack* frame) noexcept;
    UiStack* p_ = nullptr;
};

// One frame of the ui stack: shared, so descendants can walk up after the
// parent ui object is gone.
struct UiStack {
    // Provided, so that a made frame is not zeroed first: every field has
    // its own initialiser.
    UiStack() noexcept {}
    UiStack(const UiStack&) = delete;  // its owners count is its own
    UiStack& operator=(const UiStack&) = delete;

    Id id;
    std::optional<UiKind> kind;
    UiTags tags;
    Layout layout;
    Rect max_rect;
    UiStackRef parent;
    // This frame when it carries tags, else its nearest ancestor that does
    // (none: null). A tag search skips the untagged frames between.
    const UiStack* tagged = nullptr;
    mutable std::uint32_t owners = 1;  // UiStackRefs holding it

    bool is_root() const { return parent == nullptr; }
    // The nearest frame (this one first) for which `pred` holds.
    template <class P>
    const UiStack* find(P&& pred) const {
        for (const UiStack* s = this; s != nullptr; s = s->parent.get()) {
            if (pred(*s)) return s;
        }
        return nullptr;
    }
    bool contains_kind(UiKind k) const {
        return find([&](const UiStack& s) { return s.kind == k; }) != nullptr;
    }
};

inline UiStackRef::UiStackRef(const UiStackRef& o) noexcept : p_(o.p_) {
    if (p_ != nullptr) ++p_->owners;
}
inline UiStackRef::~UiStackRef() {
    if (p_ != nullptr && --p_->owners == 0) destroy(p_);
}

// How to build a child ui.
struct UiBuilder {
    std::optional<std::string> id_salt_text;
    std::optional<std::uint64_t> id_salt_index;
    std::optional<Rect> max_rect;
    std::optional<Layout> layout;
    std::optional<LayerId> layer;
    bool disabled = false;
    bool invisible = false;
    bool sizing_pass = false;
    std::optional<UiKind> kind;
    UiTags tags;
    std::shared_ptr<const Style> style;

    // Made, moved and dropped out of line: a builder is made for every
    // child, and its members' moves and clean-up written out at each place
    // would be code a frame runs once per place.
    UiBuilder() noexcept {}  // provided: a value-initialised builder is not zeroed first
    UiBuilder(const UiBuilder&);
    UiBuilder(UiBuilder&&) noexcept;
    UiBuilder& operator=(const UiBuilder&);
    UiBuilder& operator=(UiBuilder&&) noexcept;
    ~UiBuilder();

    UiBuilder&& id_salt(std::string_view s) && { id_salt_text = std::string(s); return std::move(*this); }
    UiBuilder&& id_salt(std::uint64_t i) && { id_salt_index = i; return std::move(*this); }
    UiBuilder&& with_max_rect(Rect r) && { max_rect = r; return std::move(*this); }
    UiBuilder&& with_layout(Layout l) && { layout = l; return std::move(*this); }
    UiBuilder&& with_layer(LayerId l) && { layer = l; return std::move(*this); }
    UiBuilder&& disable() && { disabled = true; return std::move(*this); }
    UiBuilder&& make_invisible() && { invisible = true; return std::move(*this); }
    // Laid out once to learn its size: invisible, and widgets may size themselves freely.
    UiBuilder&& make_sizing_pass() && { sizing_pass = true; invisible = true; return std::move(*this); }
    UiBuilder&& with_kind(UiKind k) && { kind = k; return std::move(*this); }
    UiBuilder&& with_tag(std::string_view name, TagValue value = {}) && { tags.insert(name, std::move(value)); return std::move(*this); }
    UiBuilder&& with_style(std::shared_ptr<const Style> s) && { style = std::move(s); return std::move(*this); }
};

template <class R>
struct InnerResponse {
    R inner;
    Response response;
};
template <>
struct InnerResponse<void> {
    Response response;
};

class Ui {
public:
    Ui(Context ctx, Id id, LayerId layer, Rect max_rect, Layout layout = Layout::top_down());
    // The whole screen on the background layer.
    static Ui root(const Context& ctx, Id id = Id::from_text("root"));

    const Context& ctx() const { return painter_.ctx(); }
    const Painter& painter() const { return painter_; }
    Painter& painter_mut() { return painter_; }
    Id id() const { return id_; }
    LayerId layer_id() const { return painter_.layer_id(); }
    Rect max_rect() const { return max_rect_; }
    Rect min_rect() const { return min_rect_; }  // what the placed items cover
    Pos2 cursor() const { return cursor_; }
    Layout layout() const { return layout_; }
    Rect clip_rect() const { return painter_.clip_rect(); }
    void set_clip_rect(Rect rect) { painter_.set_clip_rect(rect); }
    bool is_enabled() const { return enabled_; }
    void set_enabled(bool enabled) {
        if (!enabled) disable();
    }
    // Disables this ui and its children for the rest of its life and fades it.
    void disable();
    bool is_visible() const { return visible_; }
    void set_invisible();
    bool is_sizing_pass() const { return sizing_pass_; }
    float opacity() const { return painter_.opacity(); }
    void multiply_opacity(float opacity) { painter_.multiply_opacity(opacity); }
    Vec2 item_spacing() const { return item_spacing_; }
    void set_item_spacing(Vec2 spacing) { item_spacing_ = spacing; }

    const std::shared_ptr<const Style>& style() const { return style_; }
    const Visuals& visuals() const { return style_->visuals; }
    const Spacing& spacing() const { return style_->spacing; }
    // This ui's own copy of its style, to change for itself and its children.
    Style& style_mut();
    void set_style(std::shared_ptr<const Style> style);

    const UiStackRef& stack() const { return stack_; }

    // Room from the cursor to the far edge of max_rect in the layout's direction.
    Rect available_rect() const;
    Vec2 available_size() const { return available_rect().size(); }
    float available_width() const { return available_size().x; }
    float available_height() const { return available_size().y; }
    bool is_rect_visible(Rect rect) const { return visible_ && clip_rect().intersects(rect); }

    // Width and height bounds of this ui: the min ones grow the used rect (and
    // the max rect with it), the max ones shrink the max rect.
    void set_min_width(float width);
    void set_max_width(float width);
    void set_width(float width) { set_min_width(width); set_max_width(width); }
    void set_min_height(float height);
    void set_max_height(float height);
    void set_height(float height) { set_min_height(height); set_max_height(height); }
    void expand_to_include_rect(Rect rect);

    // Ids for widgets without a name of their own: stable while the order of
    // widgets in this ui does not change.
    Id next_auto_id() const { return id_.with_index(next_auto_id_); }
    void skip_ahead_auto_ids(std::uint64_t count) { next_auto_id_ += count; }
    Id make_persistent_id(std::string_view salt) const { return id_.with(salt); }

    void add_space(float amount);
    // The room for an item of `size` where the layout puts it (stretched when the
    // layout justifies), advancing past it.
    Rect allocate_space(Vec2 size);
    // As allocate_space, but the rect is exactly `size`, aligned within that room.
    std::pair<Rect, Response> allocate_exact_size(Vec2 size, Sense sense);
    std::pair<Rect, Response> allocate_at_least(Vec2 size, Sense sense);
    // Takes `rect` as placed (wherever it is) and advances the cursor past it.
    Response allocate_rect(Rect rect, Sense sense);
    Response interact(Rect rect, Id id, Sense sense) const;
    // Where an item of `size` would go, without taking it.
    Rect next_widget_position_rect(Vec2 size) const;

    // A child ui from `builder` (defaults: the available rect, this layout, the
    // next automatic id), not yet allocated in this one.
    Ui new_child(UiBuilder builder);
    Ui child_ui(Rect max_rect, Layout layout);
    // Runs add_contents in a child built from `builder`, then advances past what it used.
    template <class F>
    auto scope_builder(UiBuilder builder, F&& add_contents) {
        Ui child = new_child(std::move(builder));
        return finish_scope(child, std::forward<F>(add_contents));
    }
    template <class F>
    auto scope(F&& add_contents) { return scope_builder(UiBuilder{}, std::forward<F>(add_contents)); }
    // A child of `desired` size placed by this layout, laid out with `layout`.
    template <class F>
    auto allocate_ui_with_layout(Vec2 desired, Layout layout, F&& add_contents) {
        const Rect frame = next_widget_position_rect(desired);
        Ui child = new_child(UiBuilder{}.with_max_rect(frame).with_layout(layout));
        return finish_scope(child, std::forward<F>(add_contents));
    }
    // A child in the available room; its used rect is allocated here.
    template <class F>
    auto scope_with_layout(Layout layout, F&& add_contents) {
        Ui child = child_ui(available_rect(), layout);
        if constexpr (std::is_void_v<decltype(add_contents(child))>) {
            add_contents(child);
            allocate_child(child);
        } else {
            auto result = add_contents(child);
            allocate_child(child);
            return result;
        }
    }
    template <class F>
    auto horizontal(F&& f) { return scope_with_layout(Layout::left_to_right(), std::forward<F>(f)); }
    template <class F>
    auto horizontal_wrapped(F&& f) { return scope_with_layout(Layout::left_to_right().with_main_wrap(true), std::forward<F>(f)); }
    template <class F>
    auto vertical(F&& f) { return scope_with_layout(Layout::top_down(), std::forward<F>(f)); }
    template <class F>
    auto vertical_centered(F&& f) { return scope_with_layout(Layout::top_down(Align::Center), std::forward<F>(f)); }
    // A child that is disabled (and faded) when `enabled` is false.
    template <class F>
    auto add_enabled_ui(bool enabled, F&& f) {
        UiBuilder b;
        b.disabled = !enabled;
        return scope_builder(std::move(b), std::forward<F>(f));
    }

    // Advances past a child built with new_child.
    void allocate_child(const Ui& child);

private:
    // A child's start: its style and stack frame come from the parent
    // (new_child), so none is looked up or made here.
    struct ChildOf {
        const std::shared_ptr<const Style>& style;
    };
    Ui(Painter painter, Id id, Rect max_rect, Layout layout, ChildOf parent);
    void start();
    // A child with this ui's settings and a stack frame of its own; what a
    // builder asks beyond that its caller sets.
    Ui plain_child(Id id, Painter painter, Rect max_rect, Layout layout, std::optional<UiKind> kind, UiTags* tags) const;

    template <class F>
    auto finish_scope(Ui& child, F&& add_contents) {
        using R = decltype(add_contents(child));
        if constexpr (std::is_void_v<R>) {
            add_contents(child);
            allocate_child(child);
            return InnerResponse<void>{interact(child.min_rect(), child.id(), Sense::hover())};
        } else {
            R inner = add_contents(child);
            allocate_child(child);
            return InnerResponse<R>{std::move(inner), interact(child.min_rect(), child.id(), Sense::hover())};
        }
    }
    Pos2 start_cursor() const;
    // The room the next item of `size` takes, after wrapping.
    Rect next_frame(Vec2 size, Pos2& cursor, float& row_extent) const;
    Rect justify_and_align(Rect frame, Vec2 size) const;
    void advance_after(Rect frame, Rect item);

    Id id_;
    Painter painter_;
    Rect max_rect_;
    Rect min_rect_;
    Pos2 cursor_;
    float row_extent_ = 0.0f;  // far cross edge of the current row (wrapping layouts)
    Layout layout_;
    Vec2 item_spacing_{8.0f, 3.0f};
    std::uint64_t next_auto_id_ = 1;
    bool enabled_ = true;
    bool visible_ = true;
    bool sizing_pass_ = false;
    std::shared_ptr<const Style> style_;
    std::shared_ptr<Style> owned_style_;  // set once style_mut made a private copy
    UiStackRef stack_;
};

}  // namespace toolkit
