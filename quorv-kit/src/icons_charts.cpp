// Chart (177..194), device (195..212) and social (213..229) icons.
#include "icon_draw.hpp"

namespace quorv_kit {
using namespace icon_draw;

namespace {

void chart_plus(C c, float cx, float cy, float half) {
    line(c, cx - half, cy, cx + half, cy);
    line(c, cx, cy - half, cx, cy + half);
}

// Draws count strokes at equal angles around (10, 10), each from radius r0 out to r1. The first
// points right at angle 0. Sun passes 8, 5.4 and 7.4, so the strokes are 45 degrees apart and
// start 1.8 units outside its ring of radius 3.6. A count of zero skips the loop and with it the
// division by count.
void rays(C c, int count, float r0, float r1) {
    for (int k = 0; k < count; ++k) {
        const float a = float(k) * 2 * PI / float(count), x = std::cos(a), y = std::sin(a);
        line(c, 10 + r0 * x, 10 + r0 * y, 10 + r1 * x, 10 + r1 * y);
    }
}

// The y axis points down, so growing angles turn clockwise. The body sweeps from 0 through the
// bottom and left to 1.5 PI at the top, leaving out the upper right quarter. The slice fills that
// quarter from -PI / 2 to 0. The two centres sit 0.6 either side of (10, 10) on each axis, which
// makes a gap 1.2 wide between the facing straight edges. Each shape lists its centre first, so
// closing the outline adds the second straight edge.
void pie(C c) {
    std::vector<Pos2> p{{9.4f, 10.6f}};
    append_arc(p, 9.4f, 10.6f, 6.6f, 0, 1.5f * PI, 17);
    outline(c, p, 0.35f);
    std::vector<Pos2> slice{{10.6f, 9.4f}};
    append_arc(slice, 10.6f, 9.4f, 6.6f, -PI / 2, 0, 8);
    outline(c, slice, 0.35f);
}

// Two stacks in which the left one overlaps the right. Hidden parts are left out by hand because
// nothing here erases what lies behind.
void coins(C c) {
    ellipse(c, 12.6f, 5, 4.4f, 1.85f, 18);
    // The left side ends at 7.2 while the right side runs on to 9.4, since the front stack stands
    // before the rear one's lower left.
    line(c, 8.2f, 5, 8.2f, 7.2f);
    line(c, 17, 5, 17, 9.4f);
    earc(c, 12.6f, 7.2f, 4.4f, 1.85f, 0, PI, 16);
    // The lowest rim stops at angle 1.2, where x is about 14.2, well clear of the front stack's
    // right edge at 11.8. A full half ellipse would run into that stack.
    earc(c, 12.6f, 9.4f, 4.4f, 1.85f, 0, 1.2f, 8);
    ellipse(c, 7.4f, 11, 4.4f, 1.85f, 18);
    line(c, 3, 11, 3, 15.2f);
    line(c, 11.8f, 11, 11.8f, 15.2f);
    earc(c, 7.4f, 13.1f, 4.4f, 1.85f, 0, PI, 16);
    earc(c, 7.4f, 15.2f, 4.4f, 1.85f, 0, PI, 16);
}

// The lower edge is torn paper: y alternates between 17.2 and 15.8 while x moves left by about
// 1.87 a step, a sixth of the 11.2 wide sheet.
void receipt(C c) {
    outline(c, {{4.4, 2.8}, {15.6, 2.8}, {15.6, 17.2}, {13.73, 15.8}, {11.87, 17.2}, {10, 15.8}, {8.13, 17.2},
                {6.27, 15.8}, {4.4, 17.2}});
    line(c, 7, 6.8f, 13, 6.8f);
    line(c, 7, 9.8f, 13, 9.8f);
    line(c, 7, 12.6f, 11, 12.6f);
}

// The triangle hangs from the beam at y 6 and the half circle closes the pan below it. Both are
// 4.8 wide, so the arc's ends land on the triangle's lower corners; keep 2.4 the same in both.
// With cx 5 the pan spans 2.6 to 7.4.
void scale_pan(C c, float cx) {
    outline(c, {{cx, 6}, {cx + 2.4f, 11.4}, {cx - 2.4f, 11.4}});
    arc(c, cx, 11.4f, 2.4f, 0, PI, 12);
}

// Builds eight teeth of four points each, ordered root, tip, tip, root by rising angle so that the
// polygon does not cross itself. Roots lie at radius 5.45 and tips at 7.35. A tooth takes 0.43 of
// the 0.785 radians between tooth centres, and the straight edge to the next tooth spans the
// remaining 0.355.
void gear(C c) {
    std::array<Pos2, 32> p;
    for (int m = 0; m < 8; ++m) {
        const float phi = float(m) * PI / 4;
        const float angles[4] = {phi - 0.215f, phi - 0.145f, phi + 0.145f, phi + 0.215f};
        const float radii[4] = {5.45f, 7.35f, 7.35f, 5.45f};
        for (int k = 0; k < 4; ++k) {
            // The highest index is 4 * 7 + 3 = 31, which just fills the array. A different tooth
            // count needs a new array size, loop limit and angle step together.
            p[std::size_t(4 * m + k)] = {10 + radii[k] * std::cos(angles[k]), 10 + radii[k] * std::sin(angles[k])};
        }
    }
    outline(c, p, 0.42f);
    ring(c, 10, 10, 2.4f);
}

// The cloud: left, top and right lobes over a flat base at b + 3.2; open
// clouds leave the base's middle free for an arrow.
void cloud_outline(C c, float b, bool open) {
    std::vector<Pos2> p;
    // Three lobes give 12 + 14 + 11 = 37 points, and the open form adds one at each end.
    p.reserve(39);
    if (open) p.push_back({6.6f, b + 3.2f});
    for (int j = 0; j <= 11; ++j) {
        // The left lobe starts at its lowest point, (5.8, b + 3.2), and turns clockwise to about
        // (6.04, b - 3.19), where it meets the top lobe. The long angle constants are these
        // meeting points, so moving a centre or changing a radius means working them out again.
        const float a = PI / 2 + float(j) / 11 * 3.2170033f;
        p.push_back({5.8f + 3.2f * std::cos(a), b + 3.2f * std::sin(a)});
    }
    // Counting from 1 leaves out the lobe's first point, which coincides with the last point of
    // the lobe before. The right lobe below does the same. A repeated point would make a segment
    // of almost no length at the joint.
    for (int k = 1; k <= 14; ++k) {
        const float a = 3.2795f + float(k) / 14 * 3.0036855f;
        p.push_back({10.3f + 4.3f * std::cos(a), b - 2.6f + 4.3f * std::sin(a)});
    }
    for (int l = 1; l <= 11; ++l) {
        // The sweep ends at PI / 2, the lobe's lowest point, (14.5, b + 3.2). That is level with
        // the left lobe's start, so closing the shape draws a flat base.
        const float a = -1.5363f + float(l) / 11 * 3.1070962f;
        p.push_back({14.5f + 2.9f * std::cos(a), b + 0.3f + 2.9f * std::sin(a)});
    }
    if (open) {
        // Together with the first point this turns both ends inward along the base, leaving it
        // open from x 6.6 to 13.4. The arrowheads drawn there span 7.4 to 12.6 and fit in the gap.
        p.push_back({13.4f, b + 3.2f});
        path(c, p, 0.35f);
    } else {
        outline(c, p, 0.35f);
    }
}

// Splits the bell in two so that callers can round the sides' corners and leave the dome's points
// alone. Both parts begin at (5.5, 8.5) and end at (14.5, 8.5), so they join when drawn. The dome
// is appended to while the sides are replaced, so pass an empty dome.
void bell_dome_and_sides(std::vector<Pos2>& dome, std::vector<Pos2>& sides) {
    append_arc(dome, 10, 8.5f, 4.5f, PI, 2 * PI, 14);
    sides = {{5.5f, 8.5f}, {5.5f, 11.6f}, {3.8f, 14.5f}, {16.2f, 14.5f}, {14.5f, 11.6f}, {14.5f, 8.5f}};
}

void star_outline(C c, Pos2 centre, float reach, float waist) {
    outline(c, {{centre.x, centre.y - reach}, {centre.x + waist, centre.y - waist}, {centre.x + reach, centre.y},
                {centre.x + waist, centre.y + waist}, {centre.x, centre.y + reach}, {centre.x - waist, centre.y + waist},
                {centre.x - reach, centre.y}, {centre.x - waist, centre.y - waist}});
}

// Traces the outer flame clockwise from the tip: down the right side, around the bottom on an arc,
// and up the left.
void flame(C c) {
    std::vector<Pos2> p{{10.8f, 2.5f}, {11.9f, 3.9f}, {12.9f, 5.4f}, {13.8f, 7.0f}, {14.4f, 8.6f}, {14.6f, 9.8f}};
    // The arc runs a little past the half circle at both ends, from about (14.46, 10.62) to (5.62,
    // 10.44), to meet the hand-placed points on either side.
    append_arc(p, 10, 12.4f, 4.8f, -0.38f, PI + 0.42f, 24);
    // The dip from (6.9, 6.8) to (7.7, 8.0) and back up to (8.2, 6.6) forms the small side tongue,
    // so the order of these points matters.
    for (const Pos2 q : {Pos2{5.8f, 9.0f}, Pos2{6.2f, 7.8f}, Pos2{6.9f, 6.8f}, Pos2{7.7f, 8.0f}, Pos2{8.2f, 6.6f},
                         Pos2{8.8f, 5.0f}, Pos2{9.6f, 3.6f}, Pos2{10.2f, 2.9f}}) {
        p.push_back(q);
    }
    outline(c, p);
    outline(c, {{10.2, 10.6}, {12.1, 13.3}, {11.2, 14.9}, {9.2, 14.9}, {8.3, 13.3}});
}

void lightbulb(C c) {
    std::vector<Pos2> p{{7.8f, 13.4f}};
    // Adding 2 * PI keeps the angle rising, from 2.25 at the lower left over the top to the lower
    // right. Ending at plain 0.89 would sweep back through the bottom instead.
    append_arc(p, 10, 7.6f, 5, 2.25f, 2 * PI + 0.89f, 17);
    p.push_back({12.2f, 13.4f});
    outline(c, p, 0.5f);
    line(c, 8, 15.3f, 12, 15.3f);
    line(c, 8.8f, 17, 11.2f, 17);
}

// The shoulders are the upper half of a circle centred on shoulder_y, left open below. Their top
// is shoulder_y - shoulder_r and must stay below head_y + head_r to keep the neck gap: User has
// 10.6 against 9.6, a gap of 1.
void person(C c, float x, float head_y, float head_r, float shoulder_y, float shoulder_r) {
    ring(c, x, head_y, head_r);
    arc(c, x, shoulder_y, shoulder_r, PI, 2 * PI, 16);
}

}  // namespace

// Draws the icon and returns true if it belongs to this group; otherwise it draws nothing and
// returns false. A new icon needs its own case, or it falls to the default. The device and social
// painters follow the same rule.
bool paint_chart_icons(Icon icon, C c) {
    switch (icon) {
        case icons::Activity: path(c, {{2.5, 10}, {6, 10}, {8.2, 4.2}, {11.8, 15.8}, {14, 10}, {17.5, 10}}); break;
        case icons::TrendingUp:
            path(c, {{2.8, 14.4}, {7.8, 9.4}, {11.2, 12.6}, {17, 6.2}});
            path(c, {{12.6, 6.2}, {17, 6.2}, {17, 10.6}});
            break;
        // TrendingUp mirrored top to bottom about y 10, each y becoming 20 - y. Change the two
        // together.
        case icons::TrendingDown:
            path(c, {{2.8, 5.6}, {7.8, 10.6}, {11.2, 7.4}, {17, 13.8}});
            path(c, {{12.6, 13.8}, {17, 13.8}, {17, 9.4}});
            break;
        case icons::BarChart:
            path(c, {{3.2, 3.4}, {3.2, 16.6}, {16.8, 16.6}});
            // The bars share a foot at y 14, clear of the axis at 16.6, and differ in their top:
            // heights 4, 8.4 and 5.6.
            line(c, 7, 14, 7, 10, 1.95f);
            line(c, 10.8f, 14, 10.8f, 5.6f, 1.95f);
            line(c, 14.6f, 14, 14.6f, 8.4f, 1.95f);
            break;
        case icons::LineChart:
            path(c, {{3.4, 3.4}, {3.4, 16.6}, {16.8, 16.6}});
            path(c, {{5.8, 13.2}, {9, 8.8}, {12, 11.2}, {16, 5.4}});
            break;
        case icons::PieChart: pie(c); break;
        case icons::Gauge:
            arc(c, 10, 13.2f, 6.8f, PI, 2 * PI, 18);
            dot(c, 10, 13.2f, 1.3f);
            line(c, 10, 13.2f, 14.2f, 8.2f);
            // Tick marks at 210, 270 and 330 degrees, on the upper half because y points down.
            // They span radii 4.2 to 5.2, inside the dial's 6.8.
            for (const float a : {7 * PI / 6, 3 * PI / 2, 11 * PI / 6}) {
                line(c, 10 + 4.2f * std::cos(a), 13.2f + 4.2f * std::sin(a), 10 + 5.2f * std::cos(a),
                     13.2f + 5.2f * std::sin(a));
            }
            break;
        case icons::Percent:
            line(c, 15.4f, 4.6f, 4.6f, 15.4f);
            ring(c, 6.2f, 6.2f, 2);
            ring(c, 13.8f, 13.8f, 2);
            break;
        case icons::Dollar:
            line(c, 10, 2.6f, 10, 17.4f);
            // The falling angle takes this bowl from the top through the left to the bottom, while
            // the lower bowl bulges right. They meet the bar at y 9.9, since 7.4 + 2.5 and 12.5 -
            // 2.6 are both 9.9.
            arc(c, 9.4f, 7.4f, 2.5f, -PI / 2, -1.5f * PI, 12);
            arc(c, 10.6f, 12.5f, 2.6f, -PI / 2, PI / 2, 12);
            line(c, 9.4f, 4.9f, 13.6f, 4.9f);
            line(c, 9.4f, 9.9f, 10.6f, 9.9f);
            line(c, 10.6f, 15.1f, 6.2f, 15.1f);
            break;
        case icons::Coins: coins(c); break;
        case icons::CreditCard:
            box(c, 2.4f, 4.4f, 17.6f, 15.6f, 2.0f);
            line(c, 3, 8.2f, 17, 8.2f);
            line(c, 5.2f, 12.4f, 7.6f, 12.4f);
            line(c, 9.4f, 12.4f, 11, 12.4f);
            break;
        case icons::Receipt: receipt(c); break;
        case icons::Wallet:
            box(c, 2.8f, 5.4f, 17, 16.2f, 2.0f);
            path(c, {{4.2, 5.4}, {14.4, 3.2}, {15.2, 5.4}});
            cbox(c, 12.4f, 9.4f, 17, 12.4f, 1.0f);
            dot(c, 14.4f, 10.9f, 0.75f);
            break;
        case icons::Calculator:
            box(c, 4.2f, 2.8f, 15.8f, 17.2f, 2.0f);
            cbox(c, 6.4f, 5, 13.6f, 8, 0.6f);
            for (const float y : {11.2f, 14.4f}) {
                for (const float x : {7.2f, 10.0f, 12.8f}) dot(c, x, y, 0.85f);
            }
            break;
        case icons::Scale:
            line(c, 10, 3.2f, 10, 16.8f);
            line(c, 6.8f, 16.8f, 13.2f, 16.8f);
            line(c, 4.2f, 6, 15.8f, 6);
            scale_pan(c, 5);
            scale_pan(c, 15);
            break;
        case icons::Briefcase:
            box(c, 2.6f, 6.4f, 17.4f, 16.4f, 2.0f);
            path(c, {{7.4, 6.4}, {7.4, 3.8}, {12.6, 3.8}, {12.6, 6.4}}, 0.8f);
            line(c, 3.2f, 10.8f, 16.8f, 10.8f);
            dot(c, 10, 10.8f, 1.0f);
            break;
        case icons::Package:
            outline(c, {{10, 2.6}, {16.4, 6.2}, {16.4, 13.8}, {10, 17.4}, {3.6, 13.8}, {3.6, 6.2}});
            path(c, {{3.6, 6.2}, {10, 9.8}, {16.4, 6.2}});
            line(c, 10, 9.8f, 10, 17.4f);
            // The tape across the top face joins the midpoints of two opposite edges: (6.8, 4.4)
            // lies halfway between (3.6, 6.2) and (10, 2.6).
            line(c, 6.8f, 4.4f, 13.2f, 8);
            break;
        case icons::ShoppingBag:
            outline(c, {{4.4, 6.6}, {15.6, 6.6}, {16.4, 16.8}, {3.6, 16.8}}, 0.8f);
            arc(c, 10, 6.6f, 2.8f, PI, 2 * PI, 12);
            break;
        default: return false;
    }
    return true;
}

bool paint_device_icons(Icon icon, C c) {
    switch (icon) {
        case icons::Settings: gear(c); break;
        case icons::Globe:
            ring(c, 10, 10, 7.2f);
            line(c, 2.8f, 10, 17.2f, 10);
            ellipse(c, 10, 10, 3.4f, 7.2f, 18);
            break;
        case icons::Clock:
            ring(c, 10, 10, 7.2f);
            path(c, {{10, 5.8}, {10, 10.2}, {13.2, 12}});
            break;
        case icons::Timer:
            ring(c, 10, 11, 6.2f);
            line(c, 7.6f, 2.8f, 12.4f, 2.8f);
            line(c, 10, 2.8f, 10, 4.8f);
            line(c, 14.6f, 5.4f, 16, 4);
            line(c, 10, 11, 12.6f, 8.4f);
            break;
        case icons::Calendar:
            box(c, 3, 4.4f, 17, 16.8f, 2.0f);
            line(c, 6.6f, 2.6f, 6.6f, 5.8f);
            line(c, 13.4f, 2.6f, 13.4f, 5.8f);
            line(c, 3.6f, 8.4f, 16.4f, 8.4f);
            for (const Pos2 p : {Pos2{6.6f, 11.2f}, Pos2{10, 11.2f}, Pos2{13.4f, 11.2f}, Pos2{6.6f, 14}, Pos2{10, 14}}) {
                dot(c, p.x, p.y, 0.8f);
            }
            break;
        case icons::Sun:
            ring(c, 10, 10, 3.6f);
            rays(c, 8, 5.4f, 7.4f);
            break;
        case icons::Moon:
            // The outer and inner edges share their end points, near (16.7, 11.1) and (9.1, 3.5).
            // The angles follow from where the two circles cross, so a new centre or radius needs
            // new angles for both arcs.
            arc(c, 10.2f, 10, 6.6f, 0.16f, 4.55f, 20);
            arc(c, 13.4f, 6.8f, 5.4f, 0.91f, 3.8f, 14);
            break;
        case icons::Monitor:
            box(c, 2.4f, 3.4f, 17.6f, 13.6f, 1.8f);
            line(c, 10, 13.6f, 10, 16.8f);
            line(c, 6.4f, 16.8f, 13.6f, 16.8f);
            break;
        case icons::Laptop:
            box(c, 3.8f, 4.2f, 16.2f, 13.4f, 1.4f);
            outline(c, {{2.2, 13.4}, {17.8, 13.4}, {16.6, 16}, {3.4, 16}});
            break;
        case icons::Smartphone:
            box(c, 5.4f, 2.6f, 14.6f, 17.4f, 2.0f);
            dot(c, 10, 14.8f, 0.85f);
            break;
        case icons::Keyboard:
            box(c, 2.2f, 5, 17.8f, 15.4f, 1.8f);
            for (const float y : {8.2f, 10.6f}) {
                for (const float x : {5.6f, 8.5f, 11.5f, 14.4f}) dot(c, x, y, 0.75f);
            }
            line(c, 6.8f, 13, 13.2f, 13);
            break;
        case icons::Printer:
            path(c, {{5.8, 6.6}, {5.8, 3.2}, {14.2, 3.2}, {14.2, 6.6}});
            // The body is open at the bottom between x 5.8 and 14.2, the width of the paper box
            // drawn next.
            path(c, {{5.8, 13.8}, {3, 13.8}, {3, 6.6}, {17, 6.6}, {17, 13.8}, {14.2, 13.8}}, 1.4f);
            cbox(c, 5.8f, 11.4f, 14.2f, 16.8f, 0.6f);
            dot(c, 14.4f, 9.2f, 0.8f);
            break;
        case icons::Cloud: cloud_outline(c, 12, false); break;
        case icons::CloudUpload:
            cloud_outline(c, 11, true);
            line(c, 10, 17.2f, 10, 10.2f);
            path(c, {{7.4, 12.8}, {10, 10.2}, {12.6, 12.8}});
            break;
        case icons::CloudDownload:
            cloud_outline(c, 11, true);
            line(c, 10, 10, 10, 17);
            path(c, {{7.4, 14.4}, {10, 17}, {12.6, 14.4}});
            break;
        case icons::Zap: outline(c, {{11.2, 2.5}, {4, 11}, {10, 11}, {8.8, 17.5}, {16, 9}, {10, 9}}, 0.65f); break;
        case icons::Power:
            line(c, 10, 2.8f, 10, 10.2f);
            // 4.14 is close to PI + 1, so the gap is centred on the top, where the vertical stroke
            // passes through.
            arc(c, 10, 10.6f, 6.4f, -1, 4.14f, 20);
            break;
        case icons::Battery:
            box(c, 2.4f, 5.8f, 15.6f, 14.2f, 1.8f);
            line(c, 17.2f, 8.6f, 17.2f, 11.4f, 1.6f);
            fbox(c, 4.8f, 8, 11.4f, 12, 0.4f);
            break;
        default: return false;
    }
    return true;
}

bool paint_social_icons(Icon icon, C c) {
    switch (icon) {
        case icons::Bell: {
            std::vector<Pos2> dome, sides;
            bell_dome_and_sides(dome, sides);
            path(c, dome, 0.0f);
            path(c, sides, 0.8f);
            arc(c, 10, 14.6f, 1.8f, 0, PI, 10);
            break;
        }
        case icons::BellOff: {
            std::vector<Pos2> dome, sides;
            bell_dome_and_sides(dome, sides);
            broken_by_slash(c, dome, false);
            // Rounding comes before breaking, with the same 0.8 as in Bell, so both icons keep the
            // same corners. The last argument is false for an open line; the closed microphone
            // capsule passes true.
            broken_by_slash(c, round_icon_corners(sides, 0.8f, false), false);
            arc(c, 10, 14.6f, 1.8f, 0, PI, 10);
            slash(c);
            break;
        }
        case icons::Tag:
            outline(c, {{3.5, 9.8}, {3.5, 3.5}, {9.8, 3.5}, {16.8, 10.5}, {10.5, 16.8}});
            dot(c, 6.8f, 6.8f, 1.0f);
            break;
        case icons::Hash:
            line(c, 7.6f, 3.4f, 6, 16.6f);
            line(c, 13.6f, 3.4f, 12, 16.6f);
            line(c, 3.6f, 7.6f, 16.6f, 7.6f);
            line(c, 3.4f, 12.4f, 16.4f, 12.4f);
            break;
        case icons::SparklePlus:
            star_outline(c, {9.2f, 9}, 6, 1.4f);
            chart_plus(c, 15.2f, 15.2f, 2);
            break;
        case icons::Star:
            outline(c, {{10, 2.7}, {12.2, 7.4}, {17.3, 8.1}, {13.6, 11.6}, {14.5, 16.7}, {10, 14.2}, {5.5, 16.7},
                        {6.4, 11.6}, {2.7, 8.1}, {7.8, 7.4}},
                    0.55f);
            break;
        case icons::Heart:
            // Each half is two curves meeting at the widest point, x 3.4 or 16.6, where the
            // handles on both sides share that x and keep the join smooth. The right half mirrors
            // the left with x becoming 20 - x.
            bez(c, 10, 6.3f, 8.4f, 3.2f, 3.4f, 3.4f, 3.4f, 9.2f, 14);
            bez(c, 3.4f, 9.2f, 3.4f, 12.2f, 7.6f, 14.4f, 10, 16.3f, 12);
            bez(c, 10, 6.3f, 11.6f, 3.2f, 16.6f, 3.4f, 16.6f, 9.2f, 14);
            bez(c, 16.6f, 9.2f, 16.6f, 12.2f, 12.4f, 14.4f, 10, 16.3f, 12);
            break;
        case icons::User: person(c, 10, 6.4f, 3.2f, 16.8f, 6.2f); break;
        case icons::Users:
            person(c, 7.4f, 6.6f, 2.8f, 16.6f, 5);
            // The second person is reduced to the right part of the head and one shoulder. The
            // arcs begin at about x 13 and 14.3, to the right of the front person's head and
            // shoulders.
            arc(c, 12.4f, 6.6f, 2.8f, -1.35f, 1.35f, 10);
            arc(c, 12.6f, 16.6f, 4.8f, -1.2f, 0, 8);
            break;
        case icons::UserPlus:
            person(c, 7.8f, 6.6f, 3, 16.8f, 5.2f);
            chart_plus(c, 15, 10, 2.4f);
            break;
        case icons::Mail:
            box(c, 2.4f, 4.4f, 17.6f, 15.6f, 1.8f);
            path(c, {{3, 5.2}, {10, 10.8}, {17, 5.2}});
            break;
        case icons::Send:
            outline(c, {{16.8, 3.2}, {12, 16.8}, {9.2, 10.8}, {3.2, 8}}, 0.9f);
            line(c, 9.2f, 10.8f, 16.4f, 3.6f);
            break;
        case icons::Message: outline(c, {{3, 3.6}, {17, 3.6}, {17, 13.4}, {8.2, 13.4}, {3.2, 16.8}}, 1.2f); break;
        case icons::Flag:
            line(c, 4.2f, 3, 4.2f, 17.2f);
            bez(c, 4.2f, 3.8f, 8.2f, 1.6f, 12.2f, 6, 16.2f, 3.8f, 14);
            // The lower edge is the upper curve moved down by 7.6, which keeps the cloth the same
            // height along its length.
            bez(c, 4.2f, 11.4f, 8.2f, 9.2f, 12.2f, 13.6f, 16.2f, 11.4f, 14);
            line(c, 16.2f, 3.8f, 16.2f, 11.4f);
            break;
        case icons::Award:
            ring(c, 10, 7.8f, 4.6f);
            path(c, {{7.6, 11.8}, {6.4, 17}, {10, 15}, {13.6, 17}, {12.4, 11.8}}, 0.6f);
            break;
        case icons::Flame: flame(c); break;
        case icons::Lightbulb: lightbulb(c); break;
        default: return false;
    }
    return true;
}

}  // namespace quorv_kit
