/*
 * Parses, prints and orders semantic versions. Version::parse cuts the text from the back, build
 * metadata first, then the pre-release, then the three core numbers, and gives nullopt when a part
 * breaks the rules. compare goes through the parts in order of weight and ends with the build
 * metadata, which SemVer leaves out of precedence, so parsed versions are equal only when their
 * texts are.
 */
#include "update_kit/semver.hpp"

#include <charconv>

namespace update_kit {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// True for an empty string, which parse_number and valid_identifiers turn away before they ask.
bool all_digits(std::string_view s) {
    for (const char c : s) {
        if (!is_digit(c)) return false;
    }
    return true;
}

// A numeric core part: digits, no leading zero unless it is "0", fits 64 bits.
bool parse_number(std::string_view s, std::uint64_t& out) {
    if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
    // Catches values beyond 64 bits: 18446744073709551616 is one too many and fails.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc{} && r.ptr == s.data() + s.size();
}

// Dot-separated non-empty identifiers; in a pre-release a numeric one has
// no leading zero.
bool valid_identifiers(std::string_view s, bool pre_release) {
    // Called only after a '+' or '-' was found, so "1.2.3-" is refused here.
    if (s.empty()) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = s.find('.', start);
        const std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (id.empty()) return false;
        for (const char c : id) {
            if (!is_identifier_char(c)) return false;
        }
        if (pre_release && id.size() > 1 && id[0] == '0' && all_digits(id)) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// Numeric identifiers may exceed 64 bits; comparing them as digit strings
// (length first, after dropping leading zeros) needs no bound.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
    const auto strip = [](std::string_view s) {
        while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
        return s;
    };
    const std::string_view x = strip(a);
    const std::string_view y = strip(b);
    // Without leading zeros the longer number is the larger: 10 ranks above 9, though as text it
    // would sort below.
    if (x.size() != y.size()) return x.size() <=> y.size();
    if (const auto c = x.compare(y); c != 0) return c <=> 0;
    // Equal values spelled differently (build metadata allows "01"): fewer
    // zeros first, so the order stays total.
    return a.size() <=> b.size();
}

// Walks both lists in step, and the first pair that differs decides. Numbers compare by value and
// rank below words, so "alpha" < "alpha.2" < "alpha.10" < "alpha.beta".
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        // One past the size marks a finished list, set at the end of the loop. Two empty lists
        // therefore pass through once as equal and then finish together.
        const bool a_done = i > a.size();
        const bool b_done = j > b.size();
        if (a_done || b_done) return b_done <=> a_done;  // a shorter list ranks below
        const std::size_t ai = a.find('.', i);
        const std::size_t bj = b.find('.', j);
        const std::string_view x = a.substr(i, ai == std::string_view::npos ? std::string_view::npos : ai - i);
        const std::string_view y = b.substr(j, bj == std::string_view::npos ? std::string_view::npos : bj - j);
        const bool xn = all_digits(x);
        const bool yn = all_digits(y);
        std::strong_ordering c = std::strong_ordering::equal;
        if (xn && yn) {
            c = compare_numeric(x, y);
        } else if (xn != yn) {
            c = xn ? std::strong_ordering::less : std::strong_ordering::greater;
        } else {
            c = x.compare(y) <=> 0;
        }
        if (c != 0) return c;
        i = ai == std::string_view::npos ? a.size() + 1 : ai + 1;
        j = bj == std::string_view::npos ? b.size() + 1 : bj + 1;
    }
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
    Version v;
    // The '+' has to be split off before the '-' is sought, as build metadata may hold hyphens:
    // "1.0.0+a-b" has no pre-release.
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        v.build = std::string(text.substr(plus + 1));
        if (!valid_identifiers(v.build, false)) return std::nullopt;
        text = text.substr(0, plus);
    }
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        v.pre = std::string(text.substr(dash + 1));
        if (!valid_identifiers(v.pre, true)) return std::nullopt;
        text = text.substr(0, dash);
    }
    const std::size_t d1 = text.find('.');
    if (d1 == std::string_view::npos) return std::nullopt;
    const std::size_t d2 = text.find('.', d1 + 1);
    if (d2 == std::string_view::npos) return std::nullopt;
    if (!parse_number(text.substr(0, d1), v.major) || !parse_number(text.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
        !parse_number(text.substr(d2 + 1), v.patch)) {
        return std::nullopt;
    }
    return v;
}

std::string Version::core_text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// Gives back exactly the text that parse accepted, since the core numbers allow no leading zeros.
std::string Version::text() const {
    std::string out = core_text();
    if (!pre.empty()) out += "-" + pre;
    if (!build.empty()) out += "+" + build;
    return out;
}

std::strong_ordering compare(const Version& a, const Version& b) {
    if (const auto c = a.major <=> b.major; c != 0) return c;
    if (const auto c = a.minor <=> b.minor; c != 0) return c;
    if (const auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above its pre-releases: 1.0.0-rc.1 < 1.0.0. This must come before
    // compare_identifiers, which would rank the empty label lower.
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (const auto c = compare_identifiers(a.pre, b.pre); c != 0) return c;
    // The other way round for build metadata: 1.0.0 < 1.0.0+1.
    if (a.build.empty() != b.build.empty()) return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    return compare_identifiers(a.build, b.build);
}

bool version_le(const Version& a, const Version& b) { return compare(a, b) <= 0; }

}  // namespace update_kit
