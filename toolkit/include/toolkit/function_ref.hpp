#pragma once
// A callable borrowed for the length of one call: what a widget takes for
// its contents. Unlike std::function it neither copies the caller's lambda
// nor allocates for one with many captures, which a frame would otherwise
// pay for every card, pane and row it draws.
#include <memory>
#include <type_traits>
#include <utility>

namespace toolkit {

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    // Empty: callers test it before calling.
    constexpr FunctionRef() noexcept = default;
    constexpr FunctionRef(std::nullptr_t) noexcept {}  // NOLINT: "no contents"

    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
    FunctionRef(F&& f) noexcept {  // NOLINT: converts from any matching callable
        using Target = std::remove_reference_t<F>;
        if constexpr (std::is_function_v<Target>) {
            target_.function = reinterpret_cast<void (*)()>(&f);
            call_ = +[](Erased t, Args... args) -> R {
                return reinterpret_cast<Target*>(t.function)(std::forward<Args>(args)...);
            };
        } else {
            target_.object = const_cast<void*>(static_cast<const void*>(std::addressof(f)));
            call_ = +[](Erased t, Args... args) -> R {
                return (*static_cast<Target*>(t.object))(std::forward<Args>(args)...);
            };
        }
    }

    R operator()(Args... args) const { return call_(target_, std::forward<Args>(args)...); }
    explicit operator bool() const noexcept { return call_ != nullptr; }

private:
    // A plain function is held by its pointer: it has no object to point at.
    union Erased {
        void* object;
        void (*function)();
    };
    Erased target_{nullptr};
    R (*call_)(Erased, Args...) = nullptr;
};

}  // namespace toolkit
