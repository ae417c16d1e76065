/*
 * Turns toolkit values into SDL ones, keeps the mouse cursor in step with the icon a frame asks
 * for, and plans how changed rectangles reach the window. Cursors are made the first time they are
 * needed and kept in a cache, from SDL's own set or from small pictures packed into bit planes.
 * For changed areas, the same list is joined twice, once for each way of showing it, and an
 * estimated cost picks the way and the list the caller gets back.
 */
#include "window_system.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <variant>

namespace toolkit::shell {

std::optional<MoveResizeRequest> move_resize_request(const ViewportCommand& command, bool window_has_input_focus) {
    if (!window_has_input_focus) return std::nullopt;
    if (std::holds_alternative<viewport_command::StartDrag>(command)) return MoveResizeRequest{};
    if (const auto* resize = std::get_if<viewport_command::BeginResize>(&command)) {
        return MoveResizeRequest{resize->direction};
    }
    return std::nullopt;
}

SDL_HitTestResult sdl_hit_test_result(const HitTest& hit) {
    switch (hit.kind) {
        case HitTest::Kind::Normal: return SDL_HITTEST_NORMAL;
        case HitTest::Kind::Draggable: return SDL_HITTEST_DRAGGABLE;
        case HitTest::Kind::Resize: break;
    }
    // Reached for Kind::Resize alone; the other kinds return above without their direction being
    // read.
    switch (hit.direction) {
        case ResizeDirection::North: return SDL_HITTEST_RESIZE_TOP;
        case ResizeDirection::South: return SDL_HITTEST_RESIZE_BOTTOM;
        case ResizeDirection::East: return SDL_HITTEST_RESIZE_RIGHT;
        case ResizeDirection::West: return SDL_HITTEST_RESIZE_LEFT;
        case ResizeDirection::NorthEast: return SDL_HITTEST_RESIZE_TOPRIGHT;
        case ResizeDirection::SouthEast: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
        case ResizeDirection::NorthWest: return SDL_HITTEST_RESIZE_TOPLEFT;
        case ResizeDirection::SouthWest: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    }
    return SDL_HITTEST_NORMAL;
}

namespace {

// 16 x 16 hands: 'X' black, '.' white, ' ' clear.
constexpr const char* OPEN_HAND[16] = {
    "      XX        ", "   XXX..XXX     ", "  X..X..X..X    ", "  X..X..X..X XX ",
    "   X..X..X..X..X", "   X..X..X..X..X", " XX X.......X..X", "X..XX..........X",
    "X...X.........X ", " X............X ", "  X...........X ", "  X..........X  ",
    "   X.........X  ", "    X.......X   ", "     X......X   ", "     X......X   ",
};
// Rows 10 to 15 equal the open hand's and both share one hot spot, so the palm stays put when one
// replaces the other.
constexpr const char* CLOSED_HAND[16] = {
    "                ", "                ", "                ", "                ",
    "    XX XX XX    ", "   X..X..X..XX  ", "   X..X..X..X.X ", "    X.........X ",
    "   XX.........X ", "  X...........X ", "  X...........X ", "  X..........X  ",
    "   X.........X  ", "    X.......X   ", "     X......X   ", "     X......X   ",
};

// Packs the picture into SDL's two one-bit planes, 2 bytes a row: data and mask both set give
// black, mask alone white, neither clear. The caller owns the cursor, which is null if SDL fails.
SDL_Cursor* drawn_cursor(const char* const (&art)[16]) {
    Uint8 data[32] = {};
    Uint8 mask[32] = {};
    for (int y = 0; y < 16; ++y) {
        const std::string_view row = art[y];
        for (int x = 0; x < 16 && x < int(row.size()); ++x) {
            // The leftmost pixel is the highest bit: x = 10, y = 3 lands in byte 3 * 2 + 1 = 7,
            // bit 0x80 >> 2 = 0x20.
            const int byte = y * 2 + x / 8;
            const Uint8 bit = Uint8(0x80 >> (x % 8));
            if (row[std::size_t(x)] == 'X') {
                data[byte] |= bit;
                mask[byte] |= bit;
            } else if (row[std::size_t(x)] == '.') {
                mask[byte] |= bit;
            }
        }
    }
    return SDL_CreateCursor(data, mask, 16, 16, 8, 8);
}

std::optional<SDL_SystemCursor> system_cursor(CursorIcon icon) {
    switch (icon) {
        case CursorIcon::Default: return SDL_SYSTEM_CURSOR_ARROW;
        case CursorIcon::PointingHand: return SDL_SYSTEM_CURSOR_HAND;
        case CursorIcon::Text: return SDL_SYSTEM_CURSOR_IBEAM;
        case CursorIcon::Crosshair: return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case CursorIcon::Move: return SDL_SYSTEM_CURSOR_SIZEALL;
        case CursorIcon::NotAllowed: return SDL_SYSTEM_CURSOR_NO;
        case CursorIcon::Wait: return SDL_SYSTEM_CURSOR_WAIT;
        // SDL has no one-sided arrows: each edge shows its axis's double arrow.
        case CursorIcon::ResizeHorizontal:
        case CursorIcon::ResizeEast:
        case CursorIcon::ResizeWest:
        case CursorIcon::ResizeColumn: return SDL_SYSTEM_CURSOR_SIZEWE;
        case CursorIcon::ResizeVertical:
        case CursorIcon::ResizeNorth:
        case CursorIcon::ResizeSouth:
        case CursorIcon::ResizeRow: return SDL_SYSTEM_CURSOR_SIZENS;
        case CursorIcon::ResizeNeSw:
        case CursorIcon::ResizeNorthEast:
        case CursorIcon::ResizeSouthWest: return SDL_SYSTEM_CURSOR_SIZENESW;
        case CursorIcon::ResizeNwSe:
        case CursorIcon::ResizeNorthWest:
        case CursorIcon::ResizeSouthEast: return SDL_SYSTEM_CURSOR_SIZENWSE;
        // No system cursor stands for these: set() handles None before it calls make(), and make()
        // draws the two hands itself.
        case CursorIcon::None:
        case CursorIcon::Grab:
        case CursorIcon::Grabbing: return std::nullopt;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

}  // namespace

Cursors::~Cursors() {
    for (SDL_Cursor* c : cache_) {
        if (c != nullptr) SDL_FreeCursor(c);
    }
}

SDL_Cursor* Cursors::make(CursorIcon icon) {
    if (icon == CursorIcon::Grab) return drawn_cursor(OPEN_HAND);
    if (icon == CursorIcon::Grabbing) return drawn_cursor(CLOSED_HAND);
    const auto sys = system_cursor(icon);
    return sys ? SDL_CreateSystemCursor(*sys) : nullptr;
}

void Cursors::set(CursorIcon icon) {
    // current_ starts empty, so the first call goes through whatever the icon.
    if (current_ == icon) return;
    current_ = icon;
    if (icon == CursorIcon::None) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    // Undoes the hiding an earlier None may have left; setting a shape alone would not show the
    // cursor again.
    SDL_ShowCursor(SDL_ENABLE);
    const auto i = std::size_t(icon);
    if (i >= COUNT) return;
    if (cache_[i] == nullptr) cache_[i] = make(icon);
    // If making it failed, the previous shape stays, and the empty slot is tried again the next
    // time the icon changes to this one.
    if (cache_[i] != nullptr) SDL_SetCursor(cache_[i]);
}

void join_close_rects(std::vector<std::array<int, 4>>& rects, long slack) {
    constexpr std::size_t MOST = 64;  // beyond, one box: pairing them up would cost more than it saves
    const auto area = [](const std::array<int, 4>& r) { return long(r[2] - r[0]) * long(r[3] - r[1]); };
    if (rects.size() > MOST) {
        std::array<int, 4> u = rects[0];
        for (const auto& r : rects) u = {std::min(u[0], r[0]), std::min(u[1], r[1]), std::max(u[2], r[2]), std::max(u[3], r[3])};
        rects.assign(1, u);
        return;
    }
    // Starts over after each join, since the grown box may now be close to one already passed
    // over. Every join removes a rectangle, so this ends.
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < rects.size() && !joined; ++i) {
            for (std::size_t j = i + 1; j < rects.size() && !joined; ++j) {
                const std::array<int, 4>& a = rects[i];
                const std::array<int, 4>& b = rects[j];
                const std::array<int, 4> u{std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]),
                                           std::max(a[3], b[3])};
                // Pixels shown in vain, with overlap counted in favour: 10 x 10 boxes at x = 0 and
                // x = 20 in one row span 30 x 10, so 300 - 100 - 100 = 100 is weighed against the
                // slack.
                if (area(u) - area(a) - area(b) > slack) continue;
                rects[i] = u;
                rects.erase(rects.begin() + std::ptrdiff_t(j));
                // Also ends both inner loops, which must not go on with a and b once the erase has
                // shifted the elements.
                joined = true;
            }
        }
    }
}

}  // namespace toolkit::shell

namespace toolkit::shell {

ShowBy cheaper_way(std::vector<std::array<int, 4>>& rects, std::vector<std::array<int, 4>>& scratch) {
    // Nanoseconds a rectangle and a pixel, each way.
    constexpr double READ_RECT = 3000.0, READ_PIXEL = 3.0, COPY_RECT = 20000.0, COPY_PIXEL = 2.2;
    const auto cost = [](const std::vector<std::array<int, 4>>& joined, double per_rect, double per_pixel) {
        double sum = 0.0;
        for (const auto& r : joined) sum += per_rect + per_pixel * double(r[2] - r[0]) * double(r[3] - r[1]);
        return sum;
    };
    // Copied before the first join, which changes rects in place; each way needs the rectangles as
    // given.
    scratch.assign(rects.begin(), rects.end());
    join_close_rects(rects, READ_BACK_SLACK);
    join_close_rects(scratch, SUB_COPY_SLACK);
    // One 100 x 100 rectangle costs 33000 read back and 42000 copied, so it is read back; at 200 x
    // 200 it is 123000 against 108000 and the copy wins. Ties, an empty list among them, go to
    // reading back.
    if (cost(scratch, COPY_RECT, COPY_PIXEL) >= cost(rects, READ_RECT, READ_PIXEL)) return ShowBy::ReadBack;
    // Hands the caller the list joined for copying, while scratch takes the other's storage for
    // reuse.
    rects.swap(scratch);
    return ShowBy::SubBufferCopy;
}

}  // namespace toolkit::shell
