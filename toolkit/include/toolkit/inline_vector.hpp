/*
 * Keeps a sequence in a fixed array plus a count: the first size_ slots are the live elements, and
 * the rest hold default or leftover values. Adding assigns over the next slot and raises the
 * count, and iteration, comparison and at() stop at the count. Storage never moves, so growing the
 * list leaves pointers to earlier elements valid. Callers must keep the count within N and must
 * not take front() or back() of an empty list.
 */
#pragma once
// A vector of at most N elements held inline: for the short lists of a
// known bound that views build every frame (a grid's rows, a card's
// sections), so building them takes nothing from the heap. Exceeding the
// bound is a programming error.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace toolkit {

template <class T, std::size_t N>
class InlineVector {
public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reference = T&;
    using const_reference = const T&;

    InlineVector() = default;
    InlineVector(std::initializer_list<T> items) {
        for (const T& item : items) push_back(item);
    }

    static constexpr std::size_t capacity() { return N; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool full() const { return size_ == N; }

    iterator begin() { return items_.data(); }
    iterator end() { return items_.data() + size_; }
    const_iterator begin() const { return items_.data(); }
    const_iterator end() const { return items_.data() + size_; }
    T* data() { return items_.data(); }
    const T* data() const { return items_.data(); }

    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }
    const T& at(std::size_t i) const {
        if (i >= size_) throw std::out_of_range("InlineVector::at");
        return items_[i];
    }
    T& front() { return items_[0]; }
    const T& front() const { return items_[0]; }
    T& back() { return items_[size_ - 1]; }
    const T& back() const { return items_[size_ - 1]; }

    void push_back(const T& item) {
        assert(size_ < N && "InlineVector: past its bound");
        items_[size_++] = item;
    }
    void push_back(T&& item) {
        assert(size_ < N && "InlineVector: past its bound");
        items_[size_++] = std::move(item);
    }
    // The slot may still hold a value from before clear(), so it is reset to T{} first. After
    // clearing three elements, the next call resets slot 0 and leaves size 1.
    T& emplace_back() {
        assert(size_ < N && "InlineVector: past its bound");
        items_[size_] = T{};
        return items_[size_++];
    }
    // Destroys nothing: old elements keep what they own until overwritten or until the whole
    // vector goes.
    void clear() { size_ = 0; }

    // Leftover slots past size_ don't count, and differing lengths compare unequal.
    friend bool operator==(const InlineVector& a, const InlineVector& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const InlineVector& a, const std::vector<T>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    // All N elements exist from construction, so T must be default-constructible and assignable.
    std::array<T, N> items_{};
    std::size_t size_ = 0;
};

}  // namespace toolkit
