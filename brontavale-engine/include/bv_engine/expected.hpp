#pragma once
// The result type of the engine's fallible operations: std::expected. Clang
// before 16 (the fuzzing build's compiler) cannot destroy a std::expected
// whose error type owns a string, for want of conditionally trivial
// destructors, so there it gets a small stand-in with the same surface.
#include <expected>

#if defined(__clang__) && __clang_major__ < 16
#include <optional>
#include <type_traits>
#include <utility>

namespace bv_engine {

template <class T, class E>
class Expected {
public:
    using value_type = T;
    using error_type = E;

    template <class U = T>
        requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, Expected>)
    Expected(U&& value) : value_(std::forward<U>(value)) {}
    template <class G>
    Expected(std::unexpected<G> u) : error_(std::move(u.error())) {}

    bool has_value() const noexcept { return value_.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }

    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T&& operator*() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

    E& error() & { return *error_; }
    const E& error() const& { return *error_; }

private:
    // Two optionals rather than a variant: libstdc++'s variant has the same
    // destructor problem on these compilers.
    std::optional<T> value_;
    std::optional<E> error_;
};

template <class E>
class Expected<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Expected() = default;
    template <class G>
    Expected(std::unexpected<G> u) : error_(std::move(u.error())) {}

    bool has_value() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }
    void operator*() const noexcept {}

    E& error() & { return *error_; }
    const E& error() const& { return *error_; }

private:
    std::optional<E> error_;
};

}  // namespace bv_engine

#else

namespace bv_engine {

template <class T, class E>
using Expected = std::expected<T, E>;

}  // namespace bv_engine

#endif
