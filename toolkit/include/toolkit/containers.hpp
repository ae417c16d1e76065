#pragma once
// Frames (margins, fill, stroke, corner radius, shadow) and the screen panels.

#include <optional>

#include "toolkit/ui.hpp"

namespace toolkit {

struct Frame {
    Margin inner_margin;
    Margin outer_margin;
    Color32 fill;
    Stroke stroke;
    CornerRadius corner_radius;
    Shadow shadow;

    static Frame none() { return {}; }
    static Frame group(const Style& s);
    static Frame window(const Style& s);
    static Frame menu(const Style& s);
    static Frame popup(const Style& s);
    static Frame side_top_panel(const Style& s);
    static Frame central_panel(const Style& s);

    // Contents inside the margins; the frame is painted beneath them once their size is known.
    template <class F>
    auto show(Ui& ui, F&& add_contents) const {
        Prepared p = begin(ui);
        using R = decltype(add_contents(p.content));
        if constexpr (std::is_void_v<R>) {
            add_contents(p.content);
            return InnerResponse<void>{end(ui, p)};
        } else {
            R inner = add_contents(p.content);
            return InnerResponse<R>{std::move(inner), end(ui, p)};
        }
    }
    // The painted rect around a content rect.
    Rect widget_rect(Rect content) const { return expand_by(content, inner_margin); }

private:
    struct Prepared {
        Ui content;
        ShapeIdx shadow_slot;
        ShapeIdx frame_slot;
    };
    Prepared begin(Ui& ui) const;
    Response end(Ui& ui, Prepared& p) const;
};

enum class PanelSide : std::uint8_t { Top, Bottom, Left, Right };

// A strip along one edge of the screen room that earlier panels left; the
// central panel takes what remains.
class Panel {
public:
    static Panel top(Id id) { return Panel(id, PanelSide::Top); }
    static Panel bottom(Id id) { return Panel(id, PanelSide::Bottom); }
    static Panel left(Id id) { return Panel(id, PanelSide::Left); }
    static Panel right(Id id) { return Panel(id, PanelSide::Right); }

    // Height (top, bottom) or width (sides) exactly this, whatever the contents use.
    Panel&& exact_size(float size) && { exact_ = size; return std::move(*this); }
    Panel&& exact_height(float h) && { exact_ = h; return std::move(*this); }
    Panel&& exact_width(float w) && { exact_ = w; return std::move(*this); }
    Panel&& default_size(float size) && { default_ = size; return std::move(*this); }
    Panel&& frame(Frame f) && { frame_ = f; return std::move(*this); }

    template <class F>
    auto show(const Context& ctx, F&& add_contents) {
        Ui ui = begin(ctx);
        const bool vertical = side_ == PanelSide::Top || side_ == PanelSide::Bottom;
        auto out = frame_or_default(ui).show(ui, [&](Ui& content) {
            // A panel spans its whole edge, however little its contents use across
            // it, and all of an exact size.
            const Rect m = content.max_rect();
            content.expand_to_include_rect(exact_    ? m
                                           : vertical ? Rect::from_min_max(m.min, {m.max.x, m.min.y})
                                                      : Rect::from_min_max(m.min, {m.min.x, m.max.y}));
            return add_contents(content);
        });
        out.response = end(ctx, ui);
        return out;
    }

private:
    Panel(Id id, PanelSide side) : id_(id), side_(side) {}
    Ui begin(const Context& ctx);
    Response end(const Context& ctx, const Ui& ui);
    Frame frame_or_default(const Ui& ui) const;

    Id id_;
    PanelSide side_;
    std::optional<float> exact_;
    std::optional<float> default_;
    std::optional<Frame> frame_;
    Rect rect_;
};

class CentralPanel {
public:
    CentralPanel&& frame(Frame f) && { frame_ = f; return std::move(*this); }

    template <class F>
    auto show(const Context& ctx, F&& add_contents) {
        Ui ui = begin(ctx);
        const Frame f = frame_.value_or(Frame::central_panel(*ui.style()));
        Rect room = ui.max_rect();
        auto out = f.show(ui, [&](Ui& content) {
            // The central panel fills all that is left, however little its contents use.
            content.expand_to_include_rect(content.max_rect());
            return add_contents(content);
        });
        out.response = ui.interact(room, ui.id(), Sense::hover());
        return out;
    }

private:
    Ui begin(const Context& ctx);
    std::optional<Frame> frame_;
};

// The screen room panels have not taken yet this pass.
Rect available_panel_rect(const Context& ctx);

}  // namespace toolkit
