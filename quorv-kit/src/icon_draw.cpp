// The helpers of the family files that are more than a forwarding call.
#include "icon_draw.hpp"

#include <algorithm>

namespace quorv_kit::icon_draw {

void broken_by_slash(C c, std::span<const Pos2> points, bool closed) {
    // Half the cut, from the slash's centre line: the slash's own half-width
    // plus a clear gap of about half a stroke.
    constexpr float GAP = 1.75f;
    const float root2 = std::numbers::sqrt2_v<float>;
    auto side = [&](Pos2 p) { return (p.x - p.y) / root2; };  // signed distance from the line y = x
    auto out_of_band = [&](Pos2 p) { return std::fabs(side(p)) >= GAP; };

    const std::size_t n = points.size();
    if (n < 2) return;
    std::size_t start = 0;
    if (closed) {
        while (start < n && !out_of_band(points[start])) ++start;
        if (start == n) return;
    }
    std::vector<std::vector<Pos2>> pieces;
    std::vector<Pos2> piece;
    auto at = [&](std::size_t i) { return points[(start + i) % n]; };
    if (out_of_band(at(0))) piece.push_back(at(0));
    const std::size_t segments = closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const Pos2 a = at(i), b = at(i + 1);
        const float sa = side(a), sb = side(b);
        float cuts[2];
        int count = 0;
        for (const float edge : {-GAP, GAP}) {
            if (sa != sb) {
                const float t = (edge - sa) / (sb - sa);
                if (t > 0.0f && t < 1.0f) cuts[count++] = t;
            }
        }
        if (count == 2 && cuts[0] > cuts[1]) std::swap(cuts[0], cuts[1]);
        float t0 = 0.0f;
        for (int k = 0; k <= count; ++k) {
            const float t1 = k < count ? cuts[k] : 1.0f;
            const Pos2 mid = a.lerp(b, 0.5f * (t0 + t1));
            const Pos2 end = a.lerp(b, t1);
            if (out_of_band(mid)) {
                if (piece.empty()) piece.push_back(a.lerp(b, t0));
                piece.push_back(end);
            } else if (!piece.empty()) {
                pieces.push_back(std::move(piece));
                piece.clear();
            }
            t0 = t1;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (closed && pieces.size() == 1 && pieces[0].size() == n + 1) {
        pieces[0].pop_back();  // never cut: the whole ring
        icon_outline_path(c, pieces[0], 0.0f);
        return;
    }
    // Closed and starting outside the band: the last piece runs on into the first.
    if (closed && pieces.size() > 1 && pieces.back().back() == pieces.front().front()) {
        pieces.back().insert(pieces.back().end(), pieces.front().begin() + 1, pieces.front().end());
        pieces.erase(pieces.begin());
    }
    for (const std::vector<Pos2>& p : pieces) icon_stroke_path(c, p, 0.0f);
}

std::vector<Pos2> circle_points(float cx, float cy, float r, int n) {
    std::vector<Pos2> out;
    out.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const float a = 2.0f * PI * float(i) / float(n);
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return out;
}

}  // namespace quorv_kit::icon_draw
