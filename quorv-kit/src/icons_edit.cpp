// Editing (74..99) and media (100..130) icons.
#include "icon_draw.hpp"

namespace quorv_kit {
using namespace icon_draw;

namespace {

void edit_plus(C c, float cx, float cy, float half) {
    line(c, cx - half, cy, cx + half, cy);
    line(c, cx, cy - half, cx, cy + half);
}

// The frame shared by the split, merge and panel icons, centred on (10, 10), so their inner
// strokes can be placed about that point.
void split_box(C c) { box(c, 2.4f, 4.2f, 17.6f, 15.8f, 1.4f); }

// Copy's back square, open where the front box (from `front` on both axes) covers it.
void copy_back(C c, float front) {
    // The back square runs from 3.4 to far, and the path's ends sit on the front box's top and
    // left edges. With front 7, far is 12.8: the path starts at (12.8, 7), goes round the upper
    // left and stops at (7, 12.8). Pass the same value as the front box's corner, or the ends come
    // loose from it.
    const float far = front + 5.8f;
    path(c, {{far, front}, {far, 3.4}, {3.4, 3.4}, {3.4, far}, {front, far}}, 1.6f);
}

constexpr Pos2 SPEAKER[] = {{3.5, 8}, {6.8, 8}, {11, 4.5}, {11, 15.5}, {6.8, 12}, {3.5, 12}};

// The capsule of the microphone as a closed polyline, for the broken drawing.
std::vector<Pos2> mic_capsule() {
    std::vector<Pos2> p;
    append_arc(p, 10, 5.4f, 2.6f, PI, 2 * PI, 10);
    append_arc(p, 10, 8.2f, 2.6f, 0, PI, 10);
    return p;
}

void mic_stand(C c) {
    // Starts at y 14, the lowest point of the holder arc that both microphone icons draw: 9.2 +
    // 4.8.
    line(c, 10, 14, 10, 17);
    line(c, 6.8f, 17, 13.2f, 17);
}

// Triangles of the transport controls: tip and the back edge's x, on y 5.4..14.6.
void transport_triangle(C c, float tip, float back, float corner) {
    outline(c, {{tip, 10}, {back, 5.4}, {back, 14.6}}, corner);
}

// Two halves, each a bent line with an arrowhead at its end. The lower half is the upper one
// turned half a turn about (10, 10), so (3.4, 9.2) becomes (16.6, 10.8). The middle stays free for
// the figure that RepeatOnce adds.
void repeat_loop(C c) {
    path(c, {{3.4, 9.2}, {3.4, 5.6}, {16.6, 5.6}}, 1.6f);
    path(c, {{13.8, 2.8}, {16.6, 5.6}, {13.8, 8.4}});
    path(c, {{16.6, 10.8}, {16.6, 14.4}, {3.4, 14.4}}, 1.6f);
    path(c, {{6.2, 11.6}, {3.4, 14.4}, {6.2, 17.2}});
}

// A palette: a disc with a notch bitten out of its lower right.
void palette(C c) {
    constexpr float R = 7.2f;
    // Adding 2 * PI makes the sweep go the long way round, leaving out just the part between 0.25
    // and 1.15 radians.
    const float a_from = 1.15f, a_to = 0.25f + 2 * PI;  // the disc, clockwise from the notch's lower end
    std::vector<Pos2> p = toolkit::point_buffer(40);
    append_arc(p, 10, 10, R, a_from, a_to, 30);
    // The notch: an arc bulging in toward the centre, between the disc's two cut points.
    const Pos2 e1 = p.back(), e2 = p.front();
    const Pos2 mid = e1.lerp(e2, 0.5f);
    const toolkit::Vec2 outward = (mid - Pos2{10, 10}).normalized();
    // The radius r must not be less than half_chord, or the square root below gets a negative
    // number and the centre becomes NaN. The chord is 14.4 * sin(0.45), about 6.26, so half of it
    // is 3.13 against 3.6. Widening the cut needs a larger r.
    const float half_chord = e1.distance(e2) / 2.0f, r = 3.6f;
    // Places the notch's circle outside the chord by the remaining side of the right triangle,
    // about 1.78. The centre is then about 8.26 from the disc's centre, and the notch reaches in
    // to 8.26 - 3.6 = 4.66.
    const Pos2 centre = mid + outward * std::sqrt(r * r - half_chord * half_chord);
    float b0 = std::atan2(e1.y - centre.y, e1.x - centre.x);
    float b1 = std::atan2(e2.y - centre.y, e2.x - centre.x);
    // With these values b0 is about -1.39 and b1 about 2.79. Subtracting a full turn gives -3.50,
    // so the sweep is 2.11 radians through the inward side. Without it the arc would go 4.17
    // radians round the outside and form a bump.
    if (b1 > b0) b1 -= 2 * PI;  // the short way round, through the side facing the centre
    append_arc(p, centre.x, centre.y, r, b0, b1, 8, 1);
    // The notch's last point falls on e2, which is already the first point of the list. Closing
    // the outline returns there, so the copy is dropped.
    p.pop_back();
    outline(c, p, 0.15f);
    // The buffer is handed over here, so this must come after the last use of p.
    toolkit::recycle_points(std::move(p));
}

void droplet(C c) {
    std::vector<Pos2> p{{10, 2.6f}};
    // The tip is 9.6 above the circle's centre, twice the radius of 4.8. Tangents from such a
    // point touch the circle at -30 and 210 degrees, which are the arc's limits, so the straight
    // sides run into the round part without a kink. A new tip height or radius needs new angles.
    append_arc(p, 10, 12.2f, 4.8f, -PI / 6, 7 * PI / 6, 20);
    outline(c, p, 0.45f);
}

}  // namespace

// Returns true once the icon is drawn and false, with nothing drawn, for an icon outside this
// group. The media painter below works the same way.
bool paint_edit_icons(Icon icon, C c) {
    switch (icon) {
        case icons::Plus: edit_plus(c, 10, 10, 6); break;
        case icons::Minus: line(c, 4, 10, 16, 10); break;
        case icons::Close:
            line(c, 5, 5, 15, 15);
            line(c, 15, 5, 5, 15);
            break;
        case icons::Undo:
            path(c, {{6.6, 4.6}, {3.2, 8}, {6.6, 11.4}});
            line(c, 3.2f, 8, 12, 8);
            arc(c, 12, 12, 4, -PI / 2, PI / 2, 14);
            line(c, 12, 16, 8.5f, 16);
            break;
        case icons::Redo:
            path(c, {{13.4, 4.6}, {16.8, 8}, {13.4, 11.4}});
            line(c, 16.8f, 8, 8, 8);
            // Redo mirrors Undo with x becoming 20 - x. The arc starts at 3 * PI / 2 and falls to
            // PI / 2 so that it passes through PI and bulges left; starting at -PI / 2, as Undo
            // does, would bulge right.
            arc(c, 8, 12, 4, 3 * PI / 2, PI / 2, 14);
            line(c, 8, 16, 11.5f, 16);
            break;
        case icons::Copy:
            box(c, 7, 7, 16.6f, 16.8f, 2.0f);
            copy_back(c, 7);
            break;
        case icons::Duplicate:
            box(c, 6.8f, 6.8f, 16.8f, 16.8f, 2.0f);
            copy_back(c, 6.8f);
            edit_plus(c, 11.8f, 11.8f, 2.2f);
            break;
        case icons::Trash:
            line(c, 3.5f, 5.5f, 16.5f, 5.5f);
            path(c, {{7.6, 5.5}, {7.6, 3.4}, {12.4, 3.4}, {12.4, 5.5}}, 0.8f);
            path(c, {{5, 5.5}, {5.8, 16.8}, {14.2, 16.8}, {15, 5.5}}, 1.2f);
            line(c, 8.4f, 8.6f, 8.4f, 13.6f);
            line(c, 11.6f, 8.6f, 11.6f, 13.6f);
            break;
        case icons::Pencil:
            outline(c, {{12.8, 3.4}, {16.6, 7.2}, {7.4, 16.4}, {3.4, 16.6}, {3.6, 12.6}}, 0.6f);
            // The band is parallel to the pencil's blunt end, moved 2 left and 2 down, so both its
            // ends lie on the long edges.
            line(c, 10.8f, 5.4f, 14.6f, 9.2f);
            break;
        case icons::Scissors:
            ring(c, 5.6f, 5.8f, 2.2f);
            ring(c, 5.6f, 14.2f, 2.2f);
            // The blades begin just outside the handle rings, about 2.3 from each centre against a
            // radius of 2.2, so no line enters a ring. The two blades mirror each other about y
            // 10.
            line(c, 7.4f, 7.27f, 16.4f, 14.6f);
            line(c, 7.4f, 12.73f, 16.4f, 5.4f);
            break;
        case icons::Eraser:
            outline(c, {{11.6, 3.4}, {16.8, 8.6}, {9.8, 15.6}, {6.4, 15.6}, {3, 12.2}}, 1.0f);
            line(c, 7.4f, 7.6f, 12.6f, 12.8f);
            line(c, 9.8f, 15.6f, 16.8f, 15.6f);
            break;
        case icons::Wand:
            line(c, 3.4f, 16.6f, 13.6f, 6.4f);
            line(c, 11.4f, 6.2f, 13.8f, 8.6f);
            edit_plus(c, 15.8f, 3.6f, 1.3f);
            edit_plus(c, 16.8f, 11, 1.3f);
            edit_plus(c, 7.6f, 4.2f, 1.3f);
            break;
        case icons::Dice:
            box(c, 3.2f, 3.2f, 16.8f, 16.8f, 2.5f);
            for (const Pos2 p : {Pos2{6.8f, 6.8f}, Pos2{13.2f, 6.8f}, Pos2{10, 10}, Pos2{6.8f, 13.2f}, Pos2{13.2f, 13.2f}}) {
                dot(c, p.x, p.y, 1.05f);
            }
            break;
        case icons::SplitDashed:
            split_box(c);
            line(c, 10, 2.6f, 10, 5.6f);
            line(c, 10, 8.5f, 10, 11.5f);
            line(c, 10, 14.4f, 10, 17.4f);
            break;
        case icons::MergeInward:
            split_box(c);
            line(c, 10, 4.6f, 10, 15.4f);
            path(c, {{5.4, 7.8}, {7.6, 10}, {5.4, 12.2}});
            path(c, {{14.6, 7.8}, {12.4, 10}, {14.6, 12.2}});
            break;
        case icons::PanelAdd:
        // PanelRemove shares the whole drawing up to the minus sign. PanelAdd then adds an upright
        // stroke of the same 5.6 length through its middle, (11.6, 10).
        case icons::PanelRemove:
            split_box(c);
            line(c, 5.6f, 4.6f, 5.6f, 15.4f);
            line(c, 8.8f, 10, 14.4f, 10);
            if (icon == icons::PanelAdd) line(c, 11.6f, 7.2f, 11.6f, 12.8f);
            break;
        case icons::Filter:
            outline(c, {{3, 4}, {17, 4}, {11.6, 10.2}, {11.6, 16.2}, {8.4, 14.6}, {8.4, 10.2}});
            break;
        case icons::ArrowUpDown:
            line(c, 6.5f, 16, 6.5f, 4);
            path(c, {{3.5, 7}, {6.5, 4}, {9.5, 7}});
            line(c, 13.5f, 4, 13.5f, 16);
            path(c, {{10.5, 13}, {13.5, 16}, {16.5, 13}});
            break;
        case icons::Refresh:
            // Leaves a gap at the right. The arc ends at about (15.2, 6.3), next to the
            // arrowhead's corner at (15.3, 6.4).
            arc(c, 10, 10, 6.4f, 0.52f, 5.66f, 20);
            path(c, {{15.3, 2.6}, {15.3, 6.4}, {11.5, 6.4}});
            break;
        case icons::AlignLeft:
        case icons::AlignCenter:
        case icons::AlignRight: {
            static constexpr float ROWS[] = {4.6f, 8.2f, 11.8f, 15.4f};
            static constexpr float WIDTHS[3][4] = {
                {13.2f, 9.0f, 13.2f, 7.8f}, {13.2f, 8.8f, 13.2f, 7.6f}, {13.2f, 9.0f, 13.2f, 7.8f}};
            // The icon's offset picks the row of widths and the alignment below, so the three
            // values must stay consecutive in the order left, centre, right. Another order would
            // pick the wrong row or index outside the table.
            const int k = icon - icons::AlignLeft;
            for (int i = 0; i < 4; ++i) {
                const float w = WIDTHS[k][i];
                // Left fixes the start at 3.4, centre balances the line about 10, and right fixes
                // the end at 16.6. The second row gives 3.4 to 12.4, 5.6 to 14.4 and 7.6 to 16.6.
                // The 13.2 wide rows span 3.4 to 16.6 in each case.
                const float x0 = k == 0 ? 3.4f : k == 1 ? 10 - w / 2 : 16.6f - w;
                line(c, x0, ROWS[i], x0 + w, ROWS[i]);
            }
            break;
        }
        case icons::TypeLetter:
            path(c, {{4.2, 6.4}, {4.2, 4}, {15.8, 4}, {15.8, 6.4}});
            line(c, 10, 4, 10, 16.2f);
            line(c, 7.2f, 16.2f, 12.8f, 16.2f);
            break;
        case icons::Palette:
            palette(c);
            dot(c, 6.6f, 9.4f, 1.05f);
            dot(c, 8.6f, 6.1f, 1.05f);
            dot(c, 12.2f, 5.9f, 1.05f);
            dot(c, 14.5f, 8.6f, 1.05f);
            break;
        case icons::Droplet: droplet(c); break;
        default: return false;
    }
    return true;
}

bool paint_media_icons(Icon icon, C c) {
    switch (icon) {
        case icons::SlidersVertical:
        case icons::SlidersHorizontal: {
            // Tracks broken by their knobs (3.8 square, centred on the track).
            static constexpr float TRACKS[2][3] = {{5, 10, 15}, {5.2f, 10, 14.8f}};
            // Knob positions along each track, in the same order as TRACKS; row 0 is for vertical
            // and row 1 for horizontal. Keep them between 4.9 and 15.1, or a piece of track beside
            // the knob would run backwards.
            static constexpr float KNOBS[2][3] = {{7, 13, 6.2f}, {7.4f, 13.2f, 6.4f}};
            const bool vertical = icon == icons::SlidersVertical;
            for (int i = 0; i < 3; ++i) {
                const float t = TRACKS[vertical ? 0 : 1][i], k = KNOBS[vertical ? 0 : 1][i];
                auto seg = [&](float a, float b) {
                    if (vertical) line(c, t, a, t, b);
                    else line(c, a, t, b, t);
                };
                // The track stops at the knob's edges so that no line shows inside it. For the
                // first vertical slider, k is 7 and the pieces run from 3 to 5.1 and from 8.9 to
                // 17.
                seg(3, k - 1.9f);
                seg(k + 1.9f, 17);
                if (vertical) cbox(c, t - 1.9f, k - 1.9f, t + 1.9f, k + 1.9f, 0.9f);
                else cbox(c, k - 1.9f, t - 1.9f, k + 1.9f, t + 1.9f, 0.9f);
            }
            break;
        }
        case icons::Waveform: {
            static constexpr float X[] = {3, 6.5f, 10, 13.5f, 17}, H[] = {2.2f, 5.2f, 7.6f, 4.2f, 2.2f};
            // H holds half heights about y 10, so the middle bar runs from 2.4 to 17.6.
            for (int i = 0; i < 5; ++i) line(c, X[i], 10 - H[i], X[i], 10 + H[i]);
            break;
        }
        case icons::LevelBars: {
            static constexpr float X[] = {4, 7, 10, 13, 16}, TOP[] = {10.6f, 5.8f, 8.2f, 3.8f, 7.2f};
            // TOP is a y position, not a height, so a smaller value gives a taller bar: 3.8 makes
            // the tallest, 12.6 up from the foot at 16.4.
            for (int i = 0; i < 5; ++i) line(c, X[i], 16.4f, X[i], TOP[i], 1.75f);
            break;
        }
        case icons::Play: fill(c, {{6, 3.9}, {16.2, 10}, {6, 16.1}}, 1.15f); break;
        case icons::Pause:
            fbox(c, 5.5f, 4.5f, 8.5f, 15.5f, 1.2f);
            fbox(c, 11.5f, 4.5f, 14.5f, 15.5f, 1.2f);
            break;
        case icons::Stop: fbox(c, 5, 5, 15, 15, 2.2f); break;
        case icons::Record:
            dot(c, 10, 10, 4.6f);
            ring(c, 10, 10, 7.2f);
            break;
        case icons::SkipBack:
            line(c, 4.6f, 4.6f, 4.6f, 15.4f, 1.6f);
            outline(c, {{15.4, 4.6}, {15.4, 15.4}, {7.4, 10}}, 0.85f);
            break;
        case icons::SkipForward:
            outline(c, {{4.6, 4.6}, {4.6, 15.4}, {12.6, 10}}, 0.85f);
            line(c, 15.4f, 4.6f, 15.4f, 15.4f, 1.6f);
            break;
        case icons::Rewind:
            transport_triangle(c, 3.4f, 9.8f, 0.8f);
            // Its tip has the same x as the back of the first triangle, 9.8, so the two touch.
            // FastForward is the mirror image about x 10.
            transport_triangle(c, 9.8f, 16.4f, 0.8f);
            break;
        case icons::FastForward:
            transport_triangle(c, 16.6f, 10.2f, 0.8f);
            transport_triangle(c, 10.2f, 3.6f, 0.8f);
            break;
        case icons::Repeat: repeat_loop(c); break;
        case icons::RepeatOnce:
            repeat_loop(c);
            path(c, {{9.1, 8.8}, {10.3, 7.9}, {10.3, 12.1}});
            break;
        case icons::Shuffle:
            path(c, {{3.4, 13.8}, {5.6, 13.8}, {11.4, 6.2}, {16.6, 6.2}}, 1.4f);
            path(c, {{14, 3.6}, {16.6, 6.2}, {14, 8.8}});
            // The other arrow passes under the first: a gap where they cross.
            path(c, {{3.4, 6.2}, {5.6, 6.2}, {7.35, 8.49}}, 1.4f);
            // Both cut points lie on the straight line from (5.6, 6.2) to (11.4, 13.8), equally
            // far from the crossing at (8.5, 10). Moving either arrow means finding them again.
            path(c, {{9.65, 11.51}, {11.4, 13.8}, {16.6, 13.8}}, 1.4f);
            path(c, {{14, 11.2}, {16.6, 13.8}, {14, 16.4}});
            break;
        case icons::Music:
            dot(c, 5.6f, 14.5f, 2.3f);
            dot(c, 13.6f, 13.5f, 2.3f);
            // The stems touch the right side of the note heads: 5.6 + 2.3 is 7.9, and 13.6 + 2.3
            // is 15.9.
            line(c, 7.9f, 14.5f, 7.9f, 5.2f);
            line(c, 15.9f, 13.5f, 15.9f, 4.2f);
            line(c, 7.9f, 5.2f, 15.9f, 4.2f);
            line(c, 7.9f, 8, 15.9f, 7);
            break;
        case icons::VolumeHigh:
        case icons::VolumeMute:
            outline(c, SPEAKER);
            if (icon == icons::VolumeHigh) {
                arc(c, 11.5f, 10, 3, -0.8f, 0.8f, 10);
                arc(c, 11.5f, 10, 5.3f, -0.8f, 0.8f, 14);
            } else {
                line(c, 13.5f, 7.8f, 17.2f, 12.2f);
                line(c, 17.2f, 7.8f, 13.5f, 12.2f);
            }
            break;
        case icons::VolumeLow:
            // The SPEAKER shape moved right by 0.7, with the arc's centre moved by the same
            // amount. A change to the table does not reach this copy.
            outline(c, {{4.2, 8}, {7.5, 8}, {11.7, 4.5}, {11.7, 15.5}, {7.5, 12}, {4.2, 12}});
            arc(c, 12.2f, 10, 3.2f, -0.85f, 0.85f, 10);
            break;
        case icons::Microphone:
            cbox(c, 7.4f, 2.8f, 12.6f, 10.8f, 2.6f);
            arc(c, 10, 9.2f, 4.8f, 0, PI, 16);
            mic_stand(c);
            break;
        case icons::MicrophoneOff: {
            broken_by_slash(c, mic_capsule(), true);
            std::vector<Pos2> holder;
            // The same holder arc as in Microphone, built as points because broken_by_slash works
            // on a polyline.
            append_arc(holder, 10, 9.2f, 4.8f, 0, PI, 16);
            broken_by_slash(c, holder, false);
            mic_stand(c);
            slash(c);
            break;
        }
        case icons::Headphones:
            arc(c, 10, 10.2f, 6.6f, PI, 2 * PI, 18);
            line(c, 3.4f, 10.2f, 3.4f, 12.4f);
            line(c, 16.6f, 10.2f, 16.6f, 12.4f);
            cbox(c, 3.4f, 11.6f, 6.4f, 16.8f, 1.4f);
            cbox(c, 13.6f, 11.6f, 16.6f, 16.8f, 1.4f);
            break;
        case icons::Speaker:
            box(c, 4.6f, 2.6f, 15.4f, 17.4f, 2.0f);
            dot(c, 10, 6, 1.0f);
            ring(c, 10, 12.2f, 3.0f);
            dot(c, 10, 12.2f, 0.85f);
            break;
        case icons::Piano:
            box(c, 2.4f, 4.2f, 17.6f, 15.8f, 1.6f);
            for (const float x : {6.2f, 10.0f, 13.8f}) {
                line(c, x, 10.4f, x, 15.2f);
                // The dark keys are centred on the dividing lines and end at 10.6, just past the
                // lines' start at 10.4, so no gap shows between them. The dividers are 3.8 apart,
                // a quarter of the case's width.
                fbox(c, x - 1.1f, 4.6f, x + 1.1f, 10.6f, 0.4f);
            }
            break;
        case icons::Metronome:
            outline(c, {{3.6, 16.6}, {6.8, 3.2}, {13.2, 3.2}, {16.4, 16.6}}, 1.0f);
            line(c, 4.6f, 13.4f, 15.4f, 13.4f);
            line(c, 10, 13.4f, 14.8f, 5.2f);
            // The weight sits on the pendulum line, 55 percent of the way up: 10 + 0.55 * 4.8 is
            // 12.64 and 13.4 - 0.55 * 8.2 is 8.89. If the line moves, work this out again.
            dot(c, 12.64f, 8.89f, 1.35f);
            break;
        case icons::AddToSelection:
            path(c, {{14.4, 8}, {14.4, 3.4}, {3.4, 3.4}, {3.4, 14.6}, {9.2, 14.6}}, 1.8f);
            path(c, {{7.4, 12.8}, {9.2, 14.6}, {7.4, 16.4}});
            edit_plus(c, 14.6f, 13.8f, 2.6f);
            break;
        case icons::TuningFork:
            line(c, 7.2f, 3.2f, 7.2f, 8.6f);
            line(c, 12.8f, 3.2f, 12.8f, 8.6f);
            // Falling from PI to 0 goes through the bottom and gives the U shape; rising to 2 * PI
            // would arch over the top. Its lowest point, 8.6 + 2.8 = 11.4, is where the handle
            // begins.
            arc(c, 10, 8.6f, 2.8f, PI, 0, 12);
            line(c, 10, 11.4f, 10, 16.6f);
            dot(c, 10, 16.6f, 1.05f);
            break;
        case icons::MidiPort:
            ring(c, 10, 10, 7.2f);
            for (int k = 0; k < 5; ++k) {
                // Five pins at 45 degree steps from the left over the top to the right, leaving
                // the lower half to the key slot.
                const float a = PI + float(k) * PI / 4;
                dot(c, 10 + 4.2f * std::cos(a), 10 + 4.2f * std::sin(a), 0.95f);
            }
            cbox(c, 8.6f, 15.2f, 11.4f, 17, 0.5f);
            break;
        case icons::Cable:
            line(c, 3.2f, 16.8f, 5.8f, 14.2f);
            // The plug's parts are centred on the diagonal where x + y is 20, as with this body's
            // middle at (7.2, 12.8). Keep to that line when moving a part, or the cable bends.
            outline(c, {{7.2, 10.2}, {9.8, 12.8}, {7.2, 15.4}, {4.6, 12.8}}, 0.6f);
            line(c, 8.6f, 9.4f, 10.6f, 11.4f);
            line(c, 10.2f, 9.8f, 16.2f, 3.8f, 1.8f);
            break;
        case icons::Video:
            box(c, 2.6f, 5.2f, 12.8f, 14.8f, 2.0f);
            outline(c, {{12.8, 8.4}, {17.4, 5.8}, {17.4, 14.2}, {12.8, 11.6}});
            break;
        case icons::Camera:
            outline(c, {{2.6, 6.4}, {6.4, 6.4}, {7.4, 4.2}, {12.6, 4.2}, {13.6, 6.4}, {17.4, 6.4}, {17.4, 16}, {2.6, 16}}, 1.2f);
            ring(c, 10, 11, 3);
            break;
        default: return false;
    }
    return true;
}

}  // namespace quorv_kit
