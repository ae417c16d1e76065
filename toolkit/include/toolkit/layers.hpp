#pragma once
// Layers and their shape lists for the current pass.

#include <cstdint>
#include <vector>

#include "toolkit/id.hpp"
#include "toolkit/shape.hpp"

namespace toolkit {

enum class Order : std::uint8_t { Background, Middle, Foreground, Tooltip, Debug };

struct LayerId {
    Order order = Order::Middle;
    Id id;

    static LayerId background() {
        static constexpr Id ID = Id::from_text("background");  // hashed at build time
        return {Order::Background, ID};
    }
    friend constexpr bool operator==(const LayerId&, const LayerId&) = default;
};

// Index of a shape in its layer's list: a slot reserved with a no-op can be filled later.
struct ShapeIdx {
    std::size_t index = 0;
};

struct PaintList {
    std::vector<ClippedShape> shapes;

    // The shape is moved once more, into its place (a frame adds hundreds).
    ShapeIdx add(Rect clip_rect, Shape shape) {
        shapes.emplace_back(clip_rect, std::move(shape));
        return {shapes.size() - 1};
    }
    void set(ShapeIdx idx, Rect clip_rect, Shape shape) {
        if (idx.index >= shapes.size()) return;
        shapes[idx.index].clip_rect = clip_rect;
        shapes[idx.index].shape = std::move(shape);
    }
};

// All layers of a pass, painted by order, then by first use within an order.
struct GraphicsState {
    struct Layer {
        LayerId id;
        PaintList list;
    };
    std::vector<Layer> layers;

    PaintList& list(LayerId id);
    // Empties every layer; their lists' storage serves the next pass's layers.
    void clear();
    // Shapes of every layer in paint order.
    std::vector<ClippedShape> drain();

private:
    std::vector<std::vector<ClippedShape>> spare_;  // emptied lists, capacity kept
};

}  // namespace toolkit
