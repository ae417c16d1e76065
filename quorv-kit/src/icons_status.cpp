// Status icons (131..152) and family B, ids 153..176: commands, code,
// hardware, storage, network, branches and data.
#include "icon_draw.hpp"

namespace quorv_kit {
using namespace icon_draw;

namespace {

constexpr Pos2 WARNING[] = {{10, 2.9}, {17.5, 16.3}, {2.5, 16.3}};
// The points are mirrored about x = 10 (16.2 with 3.8, 14.4 with 5.6), and three icons share them.
// An edit to one side needs the same edit on the other.
constexpr Pos2 SHIELD[] = {{10, 2.8}, {16.2, 5}, {16.2, 10.2}, {14.4, 14.4}, {10, 17.2}, {5.6, 14.4}, {3.8, 10.2}, {3.8, 5}};

// The eye's almond: two circular arcs through (2.2, 10) and (17.8, 10), 4.65 high each.
constexpr float ALMOND_R = 8.8673f, ALMOND_HALF = 1.07454f;
std::vector<Pos2> almond_top() {
    std::vector<Pos2> p;
    // The centre is one radius below the lid's top: y = 10 - 4.65 + 8.8673, about 14.22, so the
    // arc peaks at 5.35. It runs from the left corner to the right one. ALMOND_HALF is the angle
    // whose sine is 7.8 / ALMOND_R, so a new radius or height needs a new angle as well.
    append_arc(p, 10, 10 - 4.65f + ALMOND_R, ALMOND_R, -PI / 2 - ALMOND_HALF, -PI / 2 + ALMOND_HALF, 16);
    return p;
}
std::vector<Pos2> almond_bottom() {
    std::vector<Pos2> p;
    // Mirror of the top lid, but run from right to left. Joined after almond_top, it carries on
    // around the eye in the same direction.
    append_arc(p, 10, 10 + 4.65f - ALMOND_R, ALMOND_R, PI / 2 - ALMOND_HALF, PI / 2 + ALMOND_HALF, 16);
    return p;
}

void lock_body(C c) {
    box(c, 4.5f, 9.2f, 15.5f, 16.8f, 2.0f);
    dot(c, 10, 13, 1.0f);
}

// An arch over (10, cy): a leg up from (cx - r, y_left), the half circle, a leg down to y_right.
std::vector<Pos2> arch(float cy, float r, float y_left, float y_right) {
    // Angles from PI to 2 * PI pass over the top because y grows downward. With cy = 11.4, r =
    // 5.2, y_left = 15.8 and y_right = 13.6 the path climbs from (4.8, 15.8), peaks at (10, 6.2)
    // and ends at (15.2, 13.6).
    std::vector<Pos2> p{{10 - r, y_left}};
    append_arc(p, 10, cy, r, PI, 2 * PI, 12);
    p.push_back({10 + r, y_right});
    return p;
}

void question_mark(C c) {
    std::vector<Pos2> p;
    // The hook sweeps 3.5 radians, about 200 degrees, from the left side over the top to about
    // (12.04, 9.35). The three points after it lead back to the stem at x = 10. The dot below is
    // left to the caller.
    append_arc(p, 10, 7.9f, 2.5f, 3.4f, 6.9f, 18);
    p.push_back({10.6f, 10.1f});
    p.push_back({10, 10.7f});
    p.push_back({10, 11.4f});
    path(c, p, 0.15f);
}

void seal(C c) {
    std::array<Pos2, 16> p;
    for (int k = 0; k < 16; ++k) {
        // Sixteen corners 22.5 degrees apart alternate between radius 7.2 and 5.8, giving eight
        // points. For k = 0 the corner is (17.2, 10) and for k = 1 about (15.36, 12.22). An even
        // count is needed for the alternation to close up.
        const float a = float(k) * PI / 8, r = k % 2 == 0 ? 7.2f : 5.8f;
        p[std::size_t(k)] = {10 + r * std::cos(a), 10 + r * std::sin(a)};
    }
    outline(c, p);
}

// One curled stroke of the three-fold mark, turned by theta about (10, 11.1).
void curl(C c, float theta) {
    std::array<Pos2, 15> p;
    auto place = [&](float u, float v) {
        // Rotates the local point (u, v) by theta about the origin, then moves it to the pivot
        // (10, 11.1). The stroke is thus described once, in unturned coordinates.
        return Pos2{10 + u * std::cos(theta) - v * std::sin(theta), 11.1f + u * std::sin(theta) + v * std::cos(theta)};
    };
    for (int j = 0; j <= 13; ++j) {
        // phi goes from 0.28 down to about -3.927, which is -5 * PI / 4, in 13 steps, so j has to
        // reach 13 to fill the first 14 slots. The circle has radius 2.25 and is centred 5 above
        // the pivot.
        const float phi = 0.28f - float(j) / 13.0f * 4.206991f;
        p[std::size_t(j)] = place(2.25f * std::cos(phi), 2.25f * std::sin(phi) - 5);
    }
    // The straight tail leaves the arc's last point, about (-1.59, -3.41), at 45 degrees. That is
    // the arc's own direction there, so the join is smooth; changing the final angle would put a
    // kink in it.
    p[14] = place(2.73f, 0.92f);
    path(c, p, 0.15f);
}

void git_rings(C c, float third_y) {
    ring(c, 6, 5.2f, 2.0f);
    ring(c, 6, 14.8f, 2.0f);
    ring(c, 14.2f, third_y, 2.0f);
    // The link covers just the gap between the left rings, from 5.2 + 2 to 14.8 - 2, so it does
    // not run into them.
    line(c, 6, 7.2f, 6, 12.8f);
}

}  // namespace

// Returns true when one of the cases below has drawn the icon, and false with nothing painted for
// other ids.
bool paint_status_icons(Icon icon, C c) {
    switch (icon) {
        case icons::Check: path(c, {{4, 10.2}, {8, 14.2}, {16, 6}}); break;
        case icons::Info:
            ring(c, 10, 10, 7.2f);
            dot(c, 10, 6.6f, 0.9f);
            line(c, 10, 9.4f, 10, 14);
            break;
        case icons::Warning:
            outline(c, WARNING, 1.45f);
            line(c, 10, 8.2f, 10, 12.1f);
            dot(c, 10, 14.3f, 0.85f);
            break;
        case icons::AlertCircle:
            ring(c, 10, 10, 7.2f);
            line(c, 10, 6.2f, 10, 11.2f);
            dot(c, 10, 13.8f, 0.9f);
            break;
        case icons::Eye: {
            std::vector<Pos2> p = almond_top();
            const std::vector<Pos2> bottom = almond_bottom();
            // The lids share both corners, so the bottom lid's first and last points are dropped.
            // Keeping them would put doubled points, and so edges of almost no length, into the
            // closed outline.
            p.insert(p.end(), bottom.begin() + 1, bottom.end() - 1);
            outline(c, p);
            ring(c, 10, 10, 2.35f);
            break;
        }
        case icons::EyeOff:
            // The lids go in as two open curves with the flag false, while the iris is a full
            // circle and passes true. The slash itself is drawn afterwards by slash(c).
            broken_by_slash(c, almond_top(), false);
            broken_by_slash(c, almond_bottom(), false);
            broken_by_slash(c, circle_points(10, 10, 2.35f, 24), true);
            slash(c);
            break;
        case icons::Lock:
            lock_body(c);
            // The shackle's half circle ends at (6.7, 7) and (13.3, 7), and the two legs carry it
            // down to the body's top edge at y = 9.2.
            arc(c, 10, 7, 3.3f, PI, 2 * PI, 12);
            line(c, 6.7f, 7, 6.7f, 9.2f);
            line(c, 13.3f, 7, 13.3f, 9.2f);
            break;
        case icons::Unlock:
            lock_body(c);
            // The arc stops at 5.73 radians instead of 2 * PI, near (12.8, 5.3), and the right leg
            // is left out, so the shackle hangs open.
            arc(c, 10, 7, 3.3f, PI, 5.73f, 12);
            line(c, 6.7f, 7, 6.7f, 9.2f);
            break;
        case icons::CheckCircle:
            ring(c, 10, 10, 7.2f);
            path(c, {{6.8, 10.2}, {9, 12.4}, {13.4, 7.8}});
            break;
        case icons::XCircle:
            ring(c, 10, 10, 7.2f);
            line(c, 7.4f, 7.4f, 12.6f, 12.6f);
            line(c, 12.6f, 7.4f, 7.4f, 12.6f);
            break;
        case icons::HelpCircle:
            ring(c, 10, 10, 7.2f);
            question_mark(c);
            dot(c, 10, 14, 0.92f);
            break;
        case icons::MinusCircle:
        case icons::PlusCircle:
            ring(c, 10, 10, 7.2f);
            line(c, 6.8f, 10, 13.2f, 10);
            if (icon == icons::PlusCircle) line(c, 10, 6.8f, 10, 13.2f);
            break;
        case icons::Ban:
            ring(c, 10, 10, 7.2f);
            // The ends lie on the ring: at 45 degrees a radius of 7.2 gives an offset of about
            // 5.1, hence 4.9 and 15.1.
            line(c, 4.9f, 4.9f, 15.1f, 15.1f);
            break;
        case icons::Shield: outline(c, SHIELD, 1.2f); break;
        case icons::ShieldCheck:
            outline(c, SHIELD, 1.2f);
            path(c, {{7.2, 10}, {9.2, 12}, {13, 8}});
            break;
        case icons::ShieldAlert:
            outline(c, SHIELD, 1.2f);
            line(c, 10, 6.6f, 10, 11);
            dot(c, 10, 13.4f, 0.85f);
            break;
        case icons::Key:
            ring(c, 6.4f, 10, 3.2f);
            line(c, 9.6f, 10, 16.8f, 10);
            line(c, 13.6f, 10, 13.6f, 13);
            line(c, 16, 10, 16, 12.2f);
            break;
        case icons::Fingerprint:
            // A cap centred on the top of the circle, since -2.51 and -0.63 lie about 0.94 to
            // either side of -PI / 2.
            arc(c, 10, 10, 6.8f, -2.51f, -0.63f, 14);
            path(c, arch(11.4f, 5.2f, 15.8f, 13.6f), 0.15f);
            path(c, arch(11.4f, 3.2f, 17, 15.4f), 0.15f);
            line(c, 3.3f, 9.4f, 3.3f, 12.6f);
            line(c, 10, 9.8f, 10, 16.6f);
            break;
        case icons::BadgeCheck:
            seal(c);
            path(c, {{7.2, 10.2}, {9.2, 12.2}, {13, 8}});
            break;
        case icons::Loader:
            for (int k = 0; k < 8; ++k) {
                const float a = float(k) * PI / 4, x = std::cos(a), y = std::sin(a);
                // Eight spokes 45 degrees apart, from radius 4 to 7.2. For k = 1 the spoke runs
                // from about (12.83, 12.83) to (15.09, 15.09).
                line(c, 10 + 4 * x, 10 + 4 * y, 10 + 7.2f * x, 10 + 7.2f * y);
            }
            break;
        case icons::Hourglass:
            line(c, 4.8f, 3.2f, 15.2f, 3.2f);
            line(c, 4.8f, 16.8f, 15.2f, 16.8f);
            // Both glass halves pass through (10, 10), which forms the neck, and their open ends
            // rest on the bars at 3.2 and 16.8.
            path(c, {{6.2, 3.2}, {6.2, 6.2}, {10, 10}, {13.8, 6.2}, {13.8, 3.2}}, 0.5f);
            path(c, {{6.2, 16.8}, {6.2, 13.8}, {10, 10}, {13.8, 13.8}, {13.8, 16.8}}, 0.5f);
            break;
        default: return false;
    }
    return true;
}

// Works like paint_status_icons for ids 153..176: true after drawing, false from the default case.
bool paint_icon_family_b(Icon icon, C c) {
    switch (icon) {
        case 153:
            line(c, 7.6f, 5.2f, 7.6f, 14.8f);
            line(c, 12.4f, 5.2f, 12.4f, 14.8f);
            line(c, 5.2f, 7.6f, 14.8f, 7.6f);
            line(c, 5.2f, 12.4f, 14.8f, 12.4f);
            // Each loop is three quarters of a circle that leaves out the quarter facing the
            // centre. Here it starts at (7.6, 5.2), the end of the vertical line, and the negative
            // sweep takes it over the top and left to (5.2, 7.6), where the horizontal line
            // starts. A sweep with the wrong sign would curl inward.
            arc(c, 5.2f, 5.2f, 2.4f, 0, -1.5f * PI, 14);
            arc(c, 14.8f, 5.2f, 2.4f, PI, 2.5f * PI, 14);
            arc(c, 14.8f, 14.8f, 2.4f, PI, -0.5f * PI, 14);
            arc(c, 5.2f, 14.8f, 2.4f, 0, 1.5f * PI, 14);
            break;
        case 154:
            box(c, 2.4f, 3.6f, 17.6f, 16.4f, 2.0f);
            path(c, {{5.8, 7.4}, {8.6, 10}, {5.8, 12.6}});
            line(c, 10, 12.8f, 14, 12.8f);
            break;
        case 155:
            path(c, {{7.2, 6.2}, {3.2, 10}, {7.2, 13.8}});
            path(c, {{12.8, 6.2}, {16.8, 10}, {12.8, 13.8}});
            line(c, 11.2f, 4.8f, 8.8f, 15.2f);
            break;
        case 156:
            path(c, {{7.8, 3.4}, {5.8, 3.4}, {5.8, 8.8}, {3.8, 10}, {5.8, 11.2}, {5.8, 16.6}, {7.8, 16.6}}, 1.2f);
            path(c, {{12.2, 3.4}, {14.2, 3.4}, {14.2, 8.8}, {16.2, 10}, {14.2, 11.2}, {14.2, 16.6}, {12.2, 16.6}}, 1.2f);
            break;
        case 157:
            path(c, {{7.6, 3.4}, {4.8, 3.4}, {4.8, 16.6}, {7.6, 16.6}}, 0.6f);
            path(c, {{12.4, 3.4}, {15.2, 3.4}, {15.2, 16.6}, {12.4, 16.6}}, 0.6f);
            break;
        case 158:
            arc(c, 10, 7.4f, 2.6f, PI, 2 * PI, 12);
            line(c, 8.4f, 5.2f, 7, 3);
            line(c, 11.6f, 5.2f, 13, 3);
            cbox(c, 6.4f, 7.4f, 13.6f, 17, 3.6f);
            line(c, 6.6f, 10.4f, 13.4f, 10.4f);
            line(c, 10, 10.4f, 10, 16.4f);
            line(c, 6.4f, 9.6f, 3.4f, 8.4f);
            line(c, 6.4f, 12.6f, 3.2f, 12.6f);
            line(c, 6.6f, 15.2f, 3.8f, 16.6f);
            line(c, 13.6f, 9.6f, 16.6f, 8.4f);
            line(c, 13.6f, 12.6f, 16.8f, 12.6f);
            line(c, 13.4f, 15.2f, 16.2f, 16.6f);
            break;
        case 159:
            box(c, 5.2f, 5.2f, 14.8f, 14.8f, 1.6f);
            cbox(c, 8, 8, 12, 12, 0.6f);
            // One value of v places a pin on each of the four sides, so the pins stay symmetric.
            // They end on the body's edges at 5.2 and 14.8.
            for (const float v : {7.8f, 12.2f}) {
                line(c, v, 2.8f, v, 5.2f);
                line(c, v, 14.8f, v, 17.2f);
                line(c, 2.8f, v, 5.2f, v);
                line(c, 14.8f, v, 17.2f, v);
            }
            break;
        case 160:
            box(c, 2.6f, 3.4f, 17.4f, 13.4f, 2.0f);
            cbox(c, 5.4f, 6.2f, 8.6f, 9.4f, 0.5f);
            cbox(c, 11.4f, 6.2f, 14.6f, 9.4f, 0.5f);
            for (const float x : {5.6f, 8.6f, 11.4f, 14.4f}) line(c, x, 13.4f, x, 16.6f);
            break;
        case 161:
            outline(c, {{2.6, 10.6}, {5.6, 4.2}, {14.4, 4.2}, {17.4, 10.6}, {17.4, 16.2}, {2.6, 16.2}}, 1.2f);
            line(c, 2.6f, 10.6f, 17.4f, 10.6f);
            dot(c, 6, 13.4f, 0.9f);
            dot(c, 9, 13.4f, 0.9f);
            break;
        case 162:
            ellipse(c, 10, 5, 6.6f, 2.4f, 18);
            line(c, 3.4f, 5, 3.4f, 15);
            line(c, 16.6f, 5, 16.6f, 15);
            // Angles 0 to PI give the lower half of the ellipse, the front rim, so the hidden back
            // edges of the middle and bottom discs are not drawn.
            earc(c, 10, 10, 6.6f, 2.4f, 0, PI, 16);
            earc(c, 10, 15, 6.6f, 2.4f, 0, PI, 16);
            break;
        case 163:
            for (const float y : {3.2f, 10.6f}) {
                // The units are 6.2 high and cover 3.2..9.4 and 10.6..16.8. The dot and line sit
                // at y + 3.1, half way down.
                box(c, 2.8f, y, 17.2f, y + 6.2f, 1.6f);
                dot(c, 6.2f, y + 3.1f, 0.9f);
                line(c, 10.4f, y + 3.1f, 13.8f, y + 3.1f);
            }
            break;
        case 164:
            line(c, 10, 4.6f, 10, 14.2f);
            fill(c, {{10, 2.4}, {12, 5.4}, {8, 5.4}});
            ring(c, 10, 15.8f, 1.6f);
            path(c, {{10, 12}, {6.4, 10}, {6.4, 7.8}}, 0.8f);
            dot(c, 6.4f, 7.2f, 1.25f);
            path(c, {{10, 10.4}, {13.6, 8.4}, {13.6, 6.6}}, 0.8f);
            fbox(c, 12.5f, 4.6f, 14.7f, 6.8f, 0.3f);
            break;
        case 165:
            line(c, 7.6f, 2.8f, 7.6f, 6.2f);
            line(c, 12.4f, 2.8f, 12.4f, 6.2f);
            outline(c, {{4.8, 6.4}, {15.2, 6.4}, {15.2, 10.4}, {12, 13.8}, {8, 13.8}, {4.8, 10.4}}, 1.2f);
            line(c, 10, 13.8f, 10, 17.4f);
            break;
        case 166: {
            cbox(c, 2.8f, 2.8f, 6.8f, 6.8f, 0.8f);
            cbox(c, 13.2f, 13.2f, 17.2f, 17.2f, 0.8f);
            std::vector<Pos2> p{{6.8f, 4.8f}};
            // The first arc leaves the top line at (13.2, 4.8) and comes back to (13.2, 10). The
            // next starts at (6.8, 10) and, turning the other way, ends at (6.8, 15.2). The
            // straight stretches between them arise from joining these points, and the path begins
            // and ends on the edges of the two boxes.
            append_arc(p, 13.2f, 7.4f, 2.6f, -PI / 2, PI / 2, 10);
            append_arc(p, 6.8f, 12.6f, 2.6f, 1.5f * PI, 0.5f * PI, 10);
            p.push_back({13.2f, 15.2f});
            path(c, p, 0.0f);
            break;
        }
        case 167:
        case 168:
            dot(c, 10, 15.8f, 1.1f);
            // The arcs share the dot's centre and spread 0.78 radians, about 45 degrees, to either
            // side of straight up. The largest peaks at y = 15.8 - 10.8 = 5.
            for (const float r : {3.6f, 7.2f, 10.8f}) arc(c, 10, 15.8f, r, -PI / 2 - 0.78f, -PI / 2 + 0.78f, 12);
            if (icon == 168) slash(c);
            break;
        case 169:
            dot(c, 10, 10, 1.4f);
            for (const float r : {3.6f, 6.8f}) {
                arc(c, 10, 10, r, -0.75f, 0.75f, 10);
                // Adding PI to both angles turns the right-hand arc half way round the centre,
                // giving its twin on the left.
                arc(c, 10, 10, r, PI - 0.75f, PI + 0.75f, 10);
            }
            break;
        case 170:
            cbox(c, 7.6f, 2.8f, 12.4f, 7, 0.8f);
            cbox(c, 2.8f, 13, 7.6f, 17.2f, 0.8f);
            cbox(c, 12.4f, 13, 17.2f, 17.2f, 0.8f);
            line(c, 10, 7, 10, 10);
            // The drops at x = 5.2 and 14.8 meet the middle of the lower boxes, as (2.8 + 7.6) / 2
            // = 5.2.
            path(c, {{5.2, 13}, {5.2, 10}, {14.8, 10}, {14.8, 13}}, 0.8f);
            break;
        case 171:
            git_rings(c, 6.6f);
            // The curve starts on the link between the left rings and ends at (14.2, 8.6), the
            // lowest point of the third ring (6.6 + 2). The value given to git_rings and this end
            // point must change together.
            bez(c, 6, 12.2f, 10.8f, 12.2f, 14.2f, 11.4f, 14.2f, 8.6f, 14);
            break;
        case 172:
            ring(c, 10, 10, 2.8f);
            line(c, 2.6f, 10, 7.2f, 10);
            line(c, 12.8f, 10, 17.4f, 10);
            break;
        case 173:
            git_rings(c, 13.4f);
            // With the third ring at y = 13.4 the curve comes in from the side and ends at its
            // left edge, x = 14.2 - 2 = 12.2.
            bez(c, 6, 7.6f, 6, 11.4f, 8.6f, 13.4f, 12.2f, 13.4f, 14);
            break;
        case 174:
            cbox(c, 3.6f, 3, 7.6f, 8.6f, 2.0f);
            path(c, {{12.4, 4}, {13.8, 3}, {13.8, 8.6}});
            line(c, 12.4f, 8.6f, 15.2f, 8.6f);
            path(c, {{4.4, 12.4}, {5.8, 11.4}, {5.8, 17}});
            line(c, 4.4f, 17, 7.2f, 17);
            cbox(c, 12, 11.4f, 16, 17, 2.0f);
            break;
        case 175:
            // Three corner squares, 5 wide with a dot at their middle. The lower right corner is
            // left for the stepped path and the loose dot below.
            for (const Pos2 p : {Pos2{3, 3}, Pos2{12, 3}, Pos2{3, 12}}) {
                cbox(c, p.x, p.y, p.x + 5, p.y + 5, 0.8f);
                dot(c, p.x + 2.5f, p.y + 2.5f, 0.8f);
            }
            path(c, {{12, 17}, {12, 14.5}, {14.5, 14.5}, {14.5, 12}, {17, 12}});
            dot(c, 16.6f, 16.6f, 0.9f);
            break;
        case 176:
            // Turns of 0, 120 and 240 degrees about the same pivot make the three strokes
            // interlock evenly.
            for (int i = 0; i < 3; ++i) curl(c, float(i) * 2 * PI / 3);
            break;
        default: return false;
    }
    return true;
}

}  // namespace quorv_kit
