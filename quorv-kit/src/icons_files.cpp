// Family A, ids 50..73: files, folders, documents, transfer, save, archive,
// clipboard, attachment, links and bookmark.
#include "icon_draw.hpp"

namespace quorv_kit {
using namespace icon_draw;

namespace {

constexpr Pos2 FOLDER[] = {{2.8, 4.2}, {8, 4.2}, {9.8, 6.2}, {17.2, 6.2}, {17.2, 16.2}, {2.8, 16.2}};
// The edge from (11.8, 2.8) to (15.5, 6.5) cuts off the top right corner. FOLD has to move with
// it: its two ends sit 0.2 left of and 0.2 below the ends of that cut.
constexpr Pos2 PAGE[] = {{4.5, 2.8}, {11.8, 2.8}, {15.5, 6.5}, {15.5, 17.2}, {4.5, 17.2}};
constexpr Pos2 FOLD[] = {{11.6, 3}, {11.6, 6.7}, {15.3, 6.7}};

void page(C c) {
    outline(c, PAGE, 1.3f);
    path(c, FOLD, 0.8f);
}

void tray(C c) { path(c, {{3.2, 13.2}, {3.2, 16.8}, {16.8, 16.8}, {16.8, 13.2}}); }

void clipboard(C c) {
    path(c, {{6.6, 4.2}, {4.4, 4.2}, {4.4, 17.4}, {15.6, 17.4}, {15.6, 4.2}, {13.4, 4.2}}, 1.3f);
    cbox(c, 7, 2.6f, 13, 5.8f, 0.8f);
}

// The two rounded ends of a chain link, opening toward the middle.
void chain_ends(C c) {
    // The half circle goes from angle PI / 2 through PI, its leftmost point, to 3 * PI / 2, so it
    // ends at (6.6, 13.4) and (6.6, 6.6), where the two straight sides take over. The sides stop
    // at x = 9.2 and the other half starts at 10.8, which leaves a gap of 1.6.
    arc(c, 6.6f, 10, 3.4f, PI / 2, 3 * PI / 2, 10);
    line(c, 6.6f, 6.6f, 9.2f, 6.6f);
    line(c, 6.6f, 13.4f, 9.2f, 13.4f);
    arc(c, 13.4f, 10, 3.4f, -PI / 2, PI / 2, 10);
    line(c, 10.8f, 6.6f, 13.4f, 6.6f);
    line(c, 10.8f, 13.4f, 13.4f, 13.4f);
}

void paper_clip(C c) {
    std::vector<Pos2> p;
    // 26 is the start point, 13 and 11 arc points (steps plus one) and the end point. It only
    // saves reallocations, so it does not limit the path.
    p.reserve(26);
    p.push_back({5.3463f, 10.4889f});
    // The half turn begins at about (11.0, 4.83), up a 45 degree line from the first point, so the
    // straight wire meets the bend without a kink.
    append_arc(p, 12.7355f, 6.5645f, 2.45f, -3 * PI / 4, -3 * PI / 4 + 12 * PI / 12, 12);
    // The smaller bend turns the wire back up, parallel to the first stretch. Its radius of 1.225
    // is half of 2.45, which puts the last stretch inside the outer loop.
    append_arc(p, 6.5307f, 14.5017f, 1.225f, PI / 4, PI / 4 + 10 * PI / 10, 10);
    p.push_back({12.1698f, 7.1302f});
    path(c, p, 0.2f);
}

}  // namespace

// Returns true once the icon is drawn and false for an id outside 50..73, in which case nothing
// has been painted.
bool paint_icon_family_a(Icon icon, C c) {
    switch (icon) {
        case 50: outline(c, FOLDER, 1.4f); break;
        case 51:
            // The back of the folder stops at (15.4, 9), on the top edge of the front flap drawn
            // next, so the part behind the flap stays out.
            path(c, {{2.8, 16.2}, {2.8, 4.2}, {8, 4.2}, {9.8, 6.2}, {15.4, 6.2}, {15.4, 9}}, 1.3f);
            outline(c, {{5.4, 9}, {18.2, 9}, {15.4, 16.2}, {2.8, 16.2}}, 1.0f);
            break;
        case 52:
            outline(c, FOLDER, 1.4f);
            line(c, 10, 8.8f, 10, 13.6f);
            line(c, 7.6f, 11.2f, 12.4f, 11.2f);
            break;
        case 53: page(c); break;
        case 54:
            page(c);
            line(c, 7.2f, 9.6f, 12.8f, 9.6f);
            line(c, 7.2f, 12.2f, 12.8f, 12.2f);
            line(c, 7.2f, 14.8f, 10.6f, 14.8f);
            break;
        case 55:
            page(c);
            line(c, 10, 9.3f, 10, 14.3f);
            line(c, 7.5f, 11.8f, 12.5f, 11.8f);
            break;
        case 56:
            page(c);
            path(c, {{8.4, 9.2}, {6.4, 11.6}, {8.4, 14}});
            path(c, {{11.6, 9.2}, {13.6, 11.6}, {11.6, 14}});
            break;
        case 57:
            page(c);
            path(c, {{11.2, 14}, {11.2, 8.2}, {13.6, 9.6}});
            dot(c, 9.7f, 14.1f, 1.55f);
            break;
        case 58:
            page(c);
            dot(c, 8, 9.4f, 1.1f);
            path(c, {{4.8, 15.4}, {8.4, 11.8}, {11, 14.4}, {12.6, 12.9}, {15.2, 15.4}});
            break;
        case 59:
            page(c);
            line(c, 8.8f, 5.2f, 10, 5.2f);
            line(c, 10, 7, 11.2f, 7);
            line(c, 8.8f, 8.8f, 10, 8.8f);
            line(c, 10, 10.6f, 11.2f, 10.6f);
            cbox(c, 8.8f, 12.4f, 11.2f, 15.2f, 0.6f);
            break;
        case 60:
            page(c);
            path(c, {{7, 12}, {9.2, 14.2}, {13, 10.2}});
            break;
        case 61:
            line(c, 10, 3, 10, 13);
            path(c, {{6, 9.2}, {10, 13.2}, {14, 9.2}});
            tray(c);
            break;
        case 62:
            line(c, 10, 13.2f, 10, 3.2f);
            path(c, {{6, 7}, {10, 3}, {14, 7}});
            tray(c);
            break;
        case 63:
            // The left side is open from y = 6.6 to 13.4 so that the arrow at y = 10 can enter
            // without crossing an edge.
            path(c, {{7.2, 6.6}, {7.2, 2.8}, {13.6, 2.8}, {16.4, 5.6}, {16.4, 17.2}, {7.2, 17.2}, {7.2, 13.4}}, 1.3f);
            line(c, 2.6f, 10, 11.2f, 10);
            path(c, {{8.2, 7}, {11.2, 10}, {8.2, 13}});
            break;
        case 64:
            path(c, {{13.2, 6.6}, {13.2, 5.6}, {10.4, 2.8}, {3.6, 2.8}, {3.6, 17.2}, {13.2, 17.2}, {13.2, 13.4}}, 1.3f);
            line(c, 8.8f, 10, 17.4f, 10);
            path(c, {{14.4, 7}, {17.4, 10}, {14.4, 13}});
            break;
        case 65:
            outline(c, {{3.2, 3.2}, {13.6, 3.2}, {16.8, 6.4}, {16.8, 16.8}, {3.2, 16.8}}, 1.3f);
            path(c, {{6.6, 3.2}, {6.6, 6.8}, {12.4, 6.8}}, 0.5f);
            path(c, {{6, 16.8}, {6, 11.2}, {14, 11.2}, {14, 16.8}}, 0.5f);
            break;
        case 66:
            box(c, 2.6f, 3.4f, 17.4f, 7.4f, 1.0f);
            path(c, {{3.8, 7.4}, {3.8, 16.8}, {16.2, 16.8}, {16.2, 7.4}}, 1.3f);
            line(c, 8.2f, 10.6f, 11.8f, 10.6f);
            break;
        case 67:
            outline(c, {{2.6, 10.8}, {5.6, 4}, {14.4, 4}, {17.4, 10.8}, {17.4, 16.4}, {2.6, 16.4}}, 1.2f);
            path(c, {{2.6, 10.8}, {6.8, 10.8}, {8.2, 13}, {11.8, 13}, {13.2, 10.8}, {17.4, 10.8}});
            break;
        case 68: clipboard(c); break;
        case 69:
            clipboard(c);
            path(c, {{7.2, 11.4}, {9.2, 13.4}, {12.8, 9.6}});
            break;
        case 70: paper_clip(c); break;
        case 71:
            chain_ends(c);
            line(c, 7.4f, 10, 12.6f, 10);
            break;
        case 72:
            chain_ends(c);
            // Drawn from lower left to upper right with its own line instead of the slash helper.
            line(c, 7, 15.6f, 13, 4.4f);
            break;
        case 73: outline(c, {{5.2, 2.8}, {14.8, 2.8}, {14.8, 17.2}, {10, 13.6}, {5.2, 17.2}}, 1.2f); break;
        default: return false;
    }
    return true;
}

}  // namespace quorv_kit
