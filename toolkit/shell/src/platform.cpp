/*
 * Turns the program's arguments into a CommandLine and later lays that over the Options a run
 * starts from. Parsing walks the arguments once, left to right, and stops at the first bad value
 * with a message naming the switch. Number parsing goes through two strict helpers that accept a
 * text only if it is used up to its last character. Arguments it doesn't know are no error: they
 * are kept in order for the caller.
 */
#include "toolkit/shell/shell.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace toolkit::shell {

namespace {

// The largest side a window may have (the display servers' own limit).
constexpr int MAX_WINDOW_SIDE = 16384;

// from_chars stops quietly at the first character it can't use, so the end is compared too: "12x"
// yields 12 but is refused.
bool parse_int(std::string_view s, int& out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// "AxB" or "A,B" with positive finite numbers.
bool parse_pair(std::string_view s, char sep, float& a, float& b) {
    const auto at = s.find(sep);
    if (at == std::string_view::npos) return false;
    const auto first = s.substr(0, at), second = s.substr(at + 1);
    const auto r1 = std::from_chars(first.data(), first.data() + first.size(), a);
    const auto r2 = std::from_chars(second.data(), second.data() + second.size(), b);
    // from_chars also reads "inf" and "nan" as floats, which the finite checks turn away.
    return r1.ec == std::errc() && r1.ptr == first.data() + first.size() && r2.ec == std::errc() &&
           r2.ptr == second.data() + second.size() && std::isfinite(a) && std::isfinite(b);
}

}  // namespace

std::expected<CommandLine, std::string> parse_command_line(int argc, const char* const* argv) {
    CommandLine cl;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Steps the loop's own index, so the value is not read again as a switch. Whatever follows
        // is taken, even a text beginning with "--".
        const auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string_view(argv[++i]);
        };
        if (arg == "--screenshot") {
            const auto v = value();
            if (!v || v->empty()) return std::unexpected("--screenshot needs a file path");
            cl.screenshot_path = std::string(*v);
        } else if (arg == "--frames") {
            const auto v = value();
            int n = 0;
            if (!v || !parse_int(*v, n) || n < 1) return std::unexpected("--frames needs a whole number of at least 1");
            cl.frames = n;
        } else if (arg == "--size") {
            // Whole points within what a window can be: a float would let
            // 3e38 through to a conversion that overflows.
            const auto v = value();
            // Splits at the first x: "800x600x2" leaves "600x2" for the height, which fails to
            // parse.
            const auto at = v ? v->find('x') : std::string_view::npos;
            int w = 0, h = 0;
            if (at == std::string_view::npos || !parse_int(v->substr(0, at), w) || !parse_int(v->substr(at + 1), h) ||
                w < 1 || h < 1 || w > MAX_WINDOW_SIDE || h > MAX_WINDOW_SIDE) {
                return std::unexpected("--size needs WIDTHxHEIGHT, whole numbers from 1 to " +
                                       std::to_string(MAX_WINDOW_SIDE));
            }
            cl.size = Vec2{float(w), float(h)};
        } else if (arg == "--pointer") {
            const auto v = value();
            float x = 0, y = 0;
            if (!v || !parse_pair(*v, ',', x, y)) return std::unexpected("--pointer needs X,Y");
            cl.pointer = Pos2{x, y};
        } else if (arg == "--click") {
            cl.click = true;
        } else if (arg == "--type") {
            const auto v = value();
            // An empty text is accepted here, unlike an empty screenshot path.
            if (!v) return std::unexpected("--type needs a text");
            cl.text = std::string(*v);
        } else {
            cl.rest.emplace_back(arg);
        }
    }
    return cl;
}

void CommandLine::apply(Options& options) const {
    if (screenshot_path) options.screenshot_path = screenshot_path;
    // Frames and text are written over whatever the options held, while path, size and pointer
    // replace it only when given.
    options.screenshot_frames = frames;
    if (size) options.viewport.inner_size = size;
    if (pointer) options.initial_pointer = pointer;
    // A click needs a place, so without a pointer it is dropped.
    options.initial_click = click && pointer.has_value();
    options.initial_text = text;
}

}  // namespace toolkit::shell
