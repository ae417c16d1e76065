#pragma once
// Emptied vectors kept per thread by capacity, for the next frame's lists of
// the same sizes: a frame that repaints what the last one painted takes its
// point lists from here instead of the heap. Per thread, so no lock and no
// sharing between contexts that run on different threads.

#include <array>
#include <bit>
#include <cstddef>
#include <vector>

namespace toolkit::detail {

template <class T>
class SpareVectors {
public:
    // An empty vector with room for at least `capacity` elements.
    static std::vector<T> take(std::size_t capacity) {
        std::vector<T> v;
        const std::size_t k = class_for_request(capacity);
        if (k < CLASSES && !closed()) {
            auto& spares = state().by_class[k];
            if (!spares.empty()) {
                v = std::move(spares.back());
                spares.pop_back();
                return v;
            }
            // A whole class's room, so the vector serves any request of its class.
            capacity = std::size_t(1) << k;
        }
        v.reserve(capacity);
        return v;
    }
    static void give(std::vector<T>&& v) {
        const std::size_t c = v.capacity();
        if (c == 0 || closed()) return;
        const std::size_t k = std::size_t(std::bit_width(c)) - 1;  // the largest class it can serve
        if (k >= CLASSES) return;
        auto& spares = state().by_class[k];
        if (spares.size() >= MAX_PER_CLASS) return;
        v.clear();
        // The spare list's own growth is the only allocation here; once it
        // holds a frame's worth it stays.
        spares.push_back(std::move(v));
    }

private:
    static constexpr std::size_t CLASSES = 17;  // up to 65,536 elements
    static constexpr std::size_t MAX_PER_CLASS = 8192;

    static std::size_t class_for_request(std::size_t n) { return n <= 1 ? 0 : std::size_t(std::bit_width(n - 1)); }

    struct State {
        std::array<std::vector<std::vector<T>>, CLASSES> by_class;
        ~State() { closed() = true; }
    };
    static State& state() {
        thread_local State s;
        return s;
    }
    // Trivially destructible, so it can still be read after State is gone.
    static bool& closed() {
        thread_local bool c = false;
        return c;
    }
};

}  // namespace toolkit::detail
