#pragma once
// Probes over a laid-out frame: do any two widgets' rectangles overlap, and
// does a cut text end in "…" where it was cut. Header-only: only programs
// that link the toolkit include it.

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/accessibility.hpp"
#include "toolkit/context.hpp"

namespace test_support {

struct Placed {
    std::string name;
    toolkit::Rect rect;
};

// The widgets the last pass described (accessibility on), with a name and
// a rectangle that is not empty; only the given roles when any are given. A
// label's name is its text, which it carries as its value.
inline std::vector<Placed> placed_widgets(const toolkit::Context& ctx, std::initializer_list<toolkit::Role> roles = {}) {
    std::vector<Placed> out;
    for (const auto& [id, node] : toolkit::accessibility_output(ctx).nodes) {
        const std::optional<std::string>& name = node.role == toolkit::Role::Label && !node.label ? node.value : node.label;
        if (!name || node.bounds.width() <= 0.0f || node.bounds.height() <= 0.0f) continue;
        bool wanted = roles.size() == 0;
        for (const toolkit::Role r : roles) wanted = wanted || node.role == r;
        if (wanted) out.push_back({*name, node.bounds});
    }
    return out;
}

// Succeeds when no two rectangles share more than `tolerance` points on both
// axes; otherwise names every overlapping pair.
inline ::testing::AssertionResult none_overlap(std::span<const Placed> placed, float tolerance = 0.5f) {
    std::string pairs;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            const toolkit::Rect& a = placed[i].rect;
            const toolkit::Rect& b = placed[j].rect;
            const float x = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
            const float y = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
            if (x > tolerance && y > tolerance) pairs += "\"" + placed[i].name + "\" over \"" + placed[j].name + "\"; ";
        }
    }
    if (pairs.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "overlapping: " << pairs;
}

// Succeeds when `shown` is `head` + `tail` whole, a start of `head` followed
// by "…" and then the whole `tail`, or the whole `tail` alone (the tail is
// what is kept; with an empty tail this is the ordinary ellipsis at the end).
inline ::testing::AssertionResult cut_with_ellipsis(std::string_view shown, std::string_view head, std::string_view tail = {}) {
    constexpr std::string_view ELLIPSIS = "…";
    if (std::string(head) + std::string(tail) == shown || (!tail.empty() && shown == tail)) {
        return ::testing::AssertionSuccess();
    }
    const bool keeps_tail = shown.size() >= tail.size() && shown.substr(shown.size() - tail.size()) == tail;
    const std::string_view cut = keeps_tail ? shown.substr(0, shown.size() - tail.size()) : std::string_view{};
    const bool ends_in_ellipsis = cut.size() >= ELLIPSIS.size() && cut.substr(cut.size() - ELLIPSIS.size()) == ELLIPSIS;
    const std::string_view kept = ends_in_ellipsis ? cut.substr(0, cut.size() - ELLIPSIS.size()) : std::string_view{};
    if (keeps_tail && ends_in_ellipsis && head.substr(0, kept.size()) == kept) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << shown << "\" is not \"" << head << "\" cut with \"…\" before \"" << tail
                                         << "\"";
}

}  // namespace test_support
