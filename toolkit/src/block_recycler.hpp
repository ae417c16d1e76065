#pragma once
// An allocator for objects a frame makes and drops by the hundred (the ui
// stack's frames): a freed block goes on its thread's list for the next one
// instead of back to the heap, so a steady frame allocates nothing. The list
// is per thread, so no lock and nothing shared: a block freed on another
// thread than the one that took it simply joins that thread's list.

#include <cstddef>
#include <new>

namespace toolkit::detail {

template <std::size_t Size, std::size_t Align>
class BlockList {
public:
    static void* take() {
        State& s = state();
        if (Node* n = s.head) {
            s.head = n->next;
            --s.count;
            return n;
        }
        return ::operator new(Size, std::align_val_t(Align));
    }
    static void give(void* p) noexcept {
        // Past the thread's end (a block freed by a later thread-local's
        // destructor), or beyond what a frame needs: back to the heap.
        if (closed() || state().count >= MAX_KEPT) {
            ::operator delete(p, std::align_val_t(Align));
            return;
        }
        State& s = state();
        s.head = new (p) Node{s.head};
        ++s.count;
    }

private:
    static_assert(Size >= sizeof(void*) && Align >= alignof(void*));
    static constexpr std::size_t MAX_KEPT = 4096;
    struct Node {
        Node* next;
    };
    struct State {
        Node* head = nullptr;
        std::size_t count = 0;
        ~State() {
            closed() = true;
            while (Node* n = head) {
                head = n->next;
                ::operator delete(n, std::align_val_t(Align));
            }
        }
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

// For std::allocate_shared: single objects come from the thread's list.
template <class T>
struct RecyclingAllocator {
    using value_type = T;
    RecyclingAllocator() = default;
    template <class U>
    RecyclingAllocator(const RecyclingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
        return static_cast<T*>(List::take());
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n != 1) {
            ::operator delete(p, std::align_val_t(alignof(T)));
            return;
        }
        List::give(p);
    }
    friend bool operator==(const RecyclingAllocator&, const RecyclingAllocator&) = default;

private:
    using List = BlockList<sizeof(T) < sizeof(void*) ? sizeof(void*) : sizeof(T),
                           alignof(T) < alignof(void*) ? alignof(void*) : alignof(T)>;
};

}  // namespace toolkit::detail
