#pragma once
// The small pieces between the kit's widgets and the toolkit: content run in
// a child scope through a boxed callback, the glue menus use for the
// toolkit's per-menu record and for a submenu's popup, the swallowing of the
// keys that activated a focused widget, and four small painters and rows
// (slider cap, label row, caption row, busy line).
//
// UI thread only.

#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "quorv_kit/icons.hpp"
#include "quorv_kit/theme.hpp"
#include "toolkit/popup.hpp"
#include "toolkit/ui.hpp"

namespace quorv_kit {

using toolkit::Context;
using toolkit::Id;
using toolkit::Response;
using toolkit::Ui;

// --- Boxed content callbacks ----------------------------------------------------

// What a boxed callback's block is and does: release may be null when the
// captures need no destruction; call runs the content once.
template <class R>
struct ContentTable {
    void (*release)(void* block);
    std::size_t size;
    std::size_t align;
    R (*call)(void* block, Ui& ui);
};

// A content callback whose captures live in one heap block, run at most once.
// The block is released after the call, also when the call throws, and when
// the box goes uncalled.
template <class R>
class BoxedContent {
public:
    template <class F>
        requires std::is_invocable_r_v<R, F&, Ui&>
    static BoxedContent box(F content) {
        using Fn = std::decay_t<F>;
        static constexpr ContentTable<R> table{
            std::is_trivially_destructible_v<Fn> ? nullptr : +[](void* b) { static_cast<Fn*>(b)->~Fn(); },
            sizeof(Fn),
            alignof(Fn),
            +[](void* b, Ui& ui) -> R { return (*static_cast<Fn*>(b))(ui); },
        };
        void* block = ::operator new(sizeof(Fn), std::align_val_t(alignof(Fn)));
        try {
            ::new (block) Fn(std::move(content));
        } catch (...) {
            ::operator delete(block, std::align_val_t(alignof(Fn)));
            throw;
        }
        return BoxedContent(block, &table);
    }

    BoxedContent(BoxedContent&& other) noexcept
        : block_(std::exchange(other.block_, nullptr)), table_(other.table_) {}
    BoxedContent& operator=(BoxedContent&& other) noexcept {
        if (this != &other) {
            release();
            block_ = std::exchange(other.block_, nullptr);
            table_ = other.table_;
        }
        return *this;
    }
    BoxedContent(const BoxedContent&) = delete;
    BoxedContent& operator=(const BoxedContent&) = delete;
    ~BoxedContent() { release(); }

    bool empty() const { return block_ == nullptr; }

    // Runs the content with the ui and releases the block whatever happens.
    // Must not be called on an empty box.
    R call(Ui& ui) {
        struct Release {
            BoxedContent* self;
            ~Release() { self->release(); }
        } guard{this};
        return table_->call(block_, ui);
    }

private:
    BoxedContent(void* block, const ContentTable<R>* table) : block_(block), table_(table) {}
    void release() noexcept {
        if (block_ == nullptr) return;
        if (table_->release != nullptr) table_->release(block_);
        // Unsized: clang offers sized deallocation only with -fsized-deallocation.
        ::operator delete(block_, std::align_val_t(table_->align));
        block_ = nullptr;
    }

    void* block_;
    const ContentTable<R>* table_;
};

template <class F>
auto box_content(F content) {
    using R = std::invoke_result_t<F&, Ui&>;
    return BoxedContent<R>::box(std::move(content));
}

template <class R>
struct ChildShown {
    Response response;  // of the rect the child used
    R result;
};
template <>
struct ChildShown<void> {
    Response response;
};

// Builds a child of `parent` from the builder, runs the content in it once,
// advances the parent past what the child used and returns the response of
// that rect with the content's result.
template <class R>
ChildShown<R> child_ui_show(Ui& parent, toolkit::UiBuilder builder, BoxedContent<R> content) {
    Ui child = parent.new_child(std::move(builder));
    if constexpr (std::is_void_v<R>) {
        content.call(child);
        parent.allocate_child(child);
        return {parent.interact(child.min_rect(), child.id(), toolkit::Sense::hover())};
    } else {
        R result = content.call(child);
        parent.allocate_child(child);
        return {parent.interact(child.min_rect(), child.id(), toolkit::Sense::hover()), std::move(result)};
    }
}

// The glue for a plain callback: boxed, then shown in a child scope.
template <class F>
auto show_in_child(Ui& parent, toolkit::UiBuilder builder, F content) {
    return child_ui_show(parent, std::move(builder), box_content(std::move(content)));
}

// --- Menu glue --------------------------------------------------------------------

// A submenu opened from the keyboard: shown in this pass and the open
// submenu of `menu`, so the next pass's lookup keeps it.
void menu_state_for_open(const Context& ctx, Id menu, Id submenu);
// Keeps an ancestor of an open submenu open: shown in this pass.
void menu_state_for_ancestors(const Context& ctx, Id menu);
// Whether the menu enclosing the ui (its nearest menu frame on the ui stack)
// names `submenu` as its open submenu in this pass; false outside any menu.
bool menu_state_lookup(const Ui& ui, Id submenu);

// The popup of a submenu attached to its item: a keyboard activation opens it
// without an anchor and a primary click opens it, both ignoring clicks for
// this frame (so the activating click does not close it again); otherwise an
// open popup is kept open and `close` stays.
toolkit::Popup menu_item_response(const Context& ctx, const Response& item, Id popup,
                                  toolkit::PopupCloseBehavior close);

// --- Activation keys --------------------------------------------------------------

// When the window has input focus and the widget holds keyboard focus and was
// clicked (pointer or keyboard), every Enter and Space press of the frame is
// consumed, so nothing drawn later (a dialog's default action) acts on it.
void swallow_activation_keys(const Context& ctx, const Response& widget);

// --- Small painters and rows ------------------------------------------------------

// The handle of a horizontal slider, 18 x 17 points, centred on `value_x`
// kept 9 points inside the track; hovered and dragged looks from `slider`.
void paint_slider_cap(const toolkit::Painter& painter, const Theme& theme, toolkit::Rect track, float center_y,
                      float value_x, const Response& slider);

// A row 30 points high (comfortable) or 26 with the label at 12.5 points and
// the trailing content from the right edge, and below it, with `divider`, a
// 1-point line in the border colour at 75 %.
void label_row(Ui& ui, std::string_view label, bool divider, BoxedContent<void> trailing);
void label_value_row(Ui& ui, std::string_view label, std::string_view value, toolkit::Color32 value_color,
                     bool divider);

struct CaptionRow {
    std::optional<std::string_view> eyebrow;
    std::optional<std::string_view> description;
    std::string_view title;
    Icon icon = NO_ICON;
    bool divider = false;
    bool quiet = false;
};
// An upper-cased eyebrow, the title row (icon, title, trailing content), the
// description and a divider, each only when asked for.
void caption_row(Ui& ui, const CaptionRow& row, std::optional<BoxedContent<void>> trailing = std::nullopt);

// The information sheet's working line: a 14-point spinner and the status text.
void busy_line(Ui& ui, std::string_view status, toolkit::Color32 spinner_color, toolkit::Color32 text_color);

}  // namespace quorv_kit
