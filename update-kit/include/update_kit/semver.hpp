#pragma once
// Semantic versions in the strict 2.0 grammar: no leading "v", no leading
// zeros in numeric parts, no empty identifiers. Strictness matters beyond
// comparison: a version that parses holds only [0-9A-Za-z.+-], so names
// built from it never carry a path separator.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace update_kit {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;    // dot-separated identifiers after "-", empty for none
    std::string build;  // dot-separated identifiers after "+", empty for none

    static std::optional<Version> parse(std::string_view text);

    // The text it was parsed from (the grammar has one spelling per version).
    std::string text() const;
    // "major.minor.patch" alone.
    std::string core_text() const;

    bool operator==(const Version&) const = default;
};

// Precedence with build metadata as the last tie-break, so the order is
// total: major, minor, patch numerically; a version without pre-release
// above the same one with it; identifiers one by one (numeric ones by value
// and below alphanumeric ones, alphanumeric ones in ASCII order, a shorter
// list below a longer one it starts); then no build metadata below any, and
// build identifiers compared the same way.
std::strong_ordering compare(const Version& a, const Version& b);

// a ≤ b in that order.
bool version_le(const Version& a, const Version& b);

}  // namespace update_kit
