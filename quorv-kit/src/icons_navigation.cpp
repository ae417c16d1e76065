// Navigation (0..29) and layout (30..49) icons.
#include "icon_draw.hpp"

namespace quorv_kit {
using namespace icon_draw;

namespace {
// The window box several layout icons share.
void window(C c) { box(c, 2.4f, 3.2f, 17.6f, 16.8f, 2.0f); }
}  // namespace

// Returns true after drawing one icon and false when the id has no case here, before any painting.
// Coordinates are centred on (10, 10) with y growing downward, so a smaller y is higher up.
bool paint_navigation_icons(Icon icon, C c) {
    switch (icon) {
        case icons::Home:
            // The roof is a path of its own and overhangs the walls by 2 units on both sides. The
            // walls start at y = 8, just under the roof line, which passes x = 5 at about y = 7.4.
            path(c, {{3, 9.2}, {10, 3}, {17, 9.2}});
            // Walls and doorway are one open stroke: down the left wall, up and over the door
            // between x = 8.6 and 11.4, then up the right wall.
            path(c, {{5, 8}, {5, 16.8}, {8.6, 16.8}, {8.6, 12}, {11.4, 12}, {11.4, 16.8}, {15, 16.8}, {15, 8}});
            break;
        case icons::Search:
            ring(c, 8.6f, 8.6f, 5.1f);
            // The handle starts just outside the lens. At 45 degrees the ring's edge is at 8.6 +
            // 5.1 * 0.707, about 12.2, and the line begins at 12.3.
            line(c, 12.3f, 12.3f, 17, 17);
            break;
        // Left and right are mirror images about x = 10, with x becoming 20 - x: 12.2 and 7.2 here
        // turn into 7.8 and 12.8 below. Change them as a pair to keep them matched.
        case icons::ChevronLeft: path(c, {{12.2, 5}, {7.2, 10}, {12.2, 15}}); break;
        case icons::ChevronRight: path(c, {{7.8, 5}, {12.8, 10}, {7.8, 15}}); break;
        case icons::ChevronUp: path(c, {{5, 12.2}, {10, 7.2}, {15, 12.2}}); break;
        case icons::ChevronDown: path(c, {{5, 7.8}, {10, 12.8}, {15, 7.8}}); break;
        case icons::ChevronsLeft:
            // The second chevron is the same shape moved right by 4.2.
            path(c, {{10.6, 5}, {5.8, 10}, {10.6, 15}});
            path(c, {{14.8, 5}, {10, 10}, {14.8, 15}});
            break;
        case icons::ChevronsRight:
            path(c, {{9.4, 5}, {14.2, 10}, {9.4, 15}});
            path(c, {{5.2, 5}, {10, 10}, {5.2, 15}});
            break;
        case icons::ChevronsUpDown:
            path(c, {{6.5, 7.5}, {10, 4}, {13.5, 7.5}});
            path(c, {{6.5, 12.5}, {10, 16}, {13.5, 12.5}});
            break;
        case icons::ArrowLeft:
            // The shaft ends exactly at the tip of the head, (3.8, 10), so moving one means moving
            // the other. The other straight arrows follow the same rule.
            line(c, 16.5f, 10, 3.8f, 10);
            path(c, {{8.6, 5.2}, {3.8, 10}, {8.6, 14.8}});
            break;
        case icons::ArrowRight:
            line(c, 3.5f, 10, 16.2f, 10);
            path(c, {{11.4, 5.2}, {16.2, 10}, {11.4, 14.8}});
            break;
        case icons::ArrowUp:
            line(c, 10, 16.5f, 10, 3.8f);
            path(c, {{5.2, 8.6}, {10, 3.8}, {14.8, 8.6}});
            break;
        case icons::ArrowDown:
            line(c, 10, 3.5f, 10, 16.2f);
            path(c, {{5.2, 11.4}, {10, 16.2}, {14.8, 11.4}});
            break;
        case icons::ArrowUpRight:
            line(c, 4.8f, 15.2f, 15.2f, 4.8f);
            path(c, {{8.2, 4.8}, {15.2, 4.8}, {15.2, 11.8}});
            break;
        case icons::ArrowDownLeft:
            line(c, 15.2f, 4.8f, 4.8f, 15.2f);
            path(c, {{4.8, 8.2}, {4.8, 15.2}, {11.8, 15.2}});
            break;
        case icons::CornerDownRight:
            // The bent shaft must finish at (15.8, 11.5), which is also the middle point of the
            // arrowhead path.
            path(c, {{4.5, 4}, {4.5, 11.5}, {15.8, 11.5}}, 3.0f);
            path(c, {{12, 7.7}, {15.8, 11.5}, {12, 15.3}});
            break;
        case icons::CornerUpLeft:
            path(c, {{15.5, 16}, {15.5, 8.5}, {4.2, 8.5}}, 3.0f);
            path(c, {{8, 4.7}, {4.2, 8.5}, {8, 12.3}});
            break;
        case icons::ExternalLink:
            // The frame is left open at its upper right, between (9.2, 4.6) and (15.4, 10.8), to
            // make room for the arrow that leaves through that corner.
            path(c, {{9.2, 4.6}, {4.6, 4.6}, {4.6, 15.4}, {15.4, 15.4}, {15.4, 10.8}}, 1.6f);
            path(c, {{11.6, 3.4}, {16.6, 3.4}, {16.6, 8.4}});
            line(c, 9.6f, 10.4f, 16.4f, 3.6f);
            break;
        case icons::MoreHorizontal:
            for (const float x : {5.0f, 10.0f, 15.0f}) dot(c, x, 10, 1.25f);
            break;
        case icons::MoreVertical:
            for (const float y : {5.0f, 10.0f, 15.0f}) dot(c, 10, y, 1.25f);
            break;
        case icons::Move:
            line(c, 3, 10, 17, 10);
            line(c, 10, 3, 10, 17);
            // Four heads follow, one for each end of the cross, with their tips on the line ends
            // at 3 and 17.
            path(c, {{5.2, 7.8}, {3, 10}, {5.2, 12.2}});
            path(c, {{14.8, 7.8}, {17, 10}, {14.8, 12.2}});
            path(c, {{7.8, 5.2}, {10, 3}, {12.2, 5.2}});
            path(c, {{7.8, 14.8}, {10, 17}, {12.2, 14.8}});
            break;
        case icons::GripVertical:
            // Two columns of three dots. The columns are 2.4 to either side of x = 10, and
            // GripHorizontal swaps the roles of x and y for the same grid turned on its side.
            for (const float x : {7.6f, 12.4f}) {
                for (const float y : {5.0f, 10.0f, 15.0f}) dot(c, x, y, 1.05f);
            }
            break;
        case icons::GripHorizontal:
            for (const float x : {5.0f, 10.0f, 15.0f}) {
                for (const float y : {7.6f, 12.4f}) dot(c, x, y, 1.05f);
            }
            break;
        case icons::Expand:
            // The heads sit on the outer ends of the two diagonals, so the arrows point away from
            // the centre. Shrink puts them on the inner ends instead, at (12.2, 7.8) and (7.8,
            // 12.2).
            line(c, 11.5f, 8.5f, 16.5f, 3.5f);
            path(c, {{11.5, 3.5}, {16.5, 3.5}, {16.5, 8.5}});
            line(c, 8.5f, 11.5f, 3.5f, 16.5f);
            path(c, {{3.5, 11.5}, {3.5, 16.5}, {8.5, 16.5}});
            break;
        case icons::Shrink:
            line(c, 16.8f, 3.2f, 12.2f, 7.8f);
            path(c, {{12.2, 3.6}, {12.2, 7.8}, {16.4, 7.8}});
            line(c, 3.2f, 16.8f, 7.8f, 12.2f);
            path(c, {{3.6, 12.2}, {7.8, 12.2}, {7.8, 16.4}});
            break;
        case icons::Fullscreen:
            // Four corner brackets with arms 4 units long. Between 7.2 and 12.8 the sides stay
            // empty, a gap of 5.6.
            path(c, {{3.2, 7.2}, {3.2, 3.2}, {7.2, 3.2}}, 0.8f);
            path(c, {{12.8, 3.2}, {16.8, 3.2}, {16.8, 7.2}}, 0.8f);
            path(c, {{16.8, 12.8}, {16.8, 16.8}, {12.8, 16.8}}, 0.8f);
            path(c, {{7.2, 16.8}, {3.2, 16.8}, {3.2, 12.8}}, 0.8f);
            break;
        case icons::Restore:
            box(c, 3.2f, 6.6f, 13.4f, 16.8f, 1.5f);
            // The rear window is an open path that starts on the front box's top edge at (7.3,
            // 6.6) and ends on its right edge at (13.4, 12.7). The hidden part is therefore not
            // drawn, and the two points must follow the front box if it moves.
            path(c, {{7.3, 6.6}, {7.3, 3.9}, {16.1, 3.9}, {16.1, 12.7}, {13.4, 12.7}}, 1.5f);
            break;
        case icons::SignIn:
            path(c, {{11, 3.2}, {16.2, 3.2}, {16.2, 16.8}, {11, 16.8}}, 1.6f);
            // The arrow comes from outside on the left and stops at x = 12.6, short of the
            // bracket's wall at 16.2. In SignOut it starts inside the bracket at 7.6 and runs out
            // past the open side.
            line(c, 3.2f, 10, 12.6f, 10);
            path(c, {{9, 6.4}, {12.6, 10}, {9, 13.6}});
            break;
        case icons::SignOut:
            path(c, {{9.2, 3.2}, {3.8, 3.2}, {3.8, 16.8}, {9.2, 16.8}}, 1.6f);
            line(c, 7.6f, 10, 16.8f, 10);
            path(c, {{13.2, 6.4}, {16.8, 10}, {13.2, 13.6}});
            break;
        case icons::Compass:
            ring(c, 10, 10, 7.2f);
            // The needle is symmetric about the centre: opposite corners such as (13.4, 6.6) and
            // (6.6, 13.4) average to (10, 10). Its far tips are about 4.8 from the centre, well
            // inside the ring's 7.2.
            outline(c, {{13.4, 6.6}, {11.4, 11.4}, {6.6, 13.4}, {8.6, 8.6}});
            break;
        default: return false;
    }
    return true;
}

// Same contract as paint_navigation_icons: true when a case has drawn, false with nothing painted
// for other ids.
bool paint_layout_icons(Icon icon, C c) {
    switch (icon) {
        case icons::LayoutGrid:
            for (const float x : {3.0f, 11.0f}) {
                // Each cell is 6 wide, so the cells cover 3..9 and 11..17, with a gap of 2 centred
                // on 10.
                for (const float y : {3.0f, 11.0f}) box(c, x, y, x + 6, y + 6, 1.2f);
            }
            break;
        case icons::SidebarLeft:
            window(c);
            // The divider runs from 3.6 to 16.4, stopping 0.4 inside the window's edges at 3.2 and
            // 16.8. Horizontal dividers in the cases below keep to 3..17 for the same reason.
            line(c, 7.4f, 3.6f, 7.4f, 16.4f);
            line(c, 4.5f, 7, 5.3f, 7);
            line(c, 4.5f, 9.6f, 5.3f, 9.6f);
            break;
        case icons::SidebarRight:
            window(c);
            // Mirror of SidebarLeft about x = 10: the divider at 7.4 becomes 20 - 7.4 = 12.6, and
            // the two ticks move likewise.
            line(c, 12.6f, 3.6f, 12.6f, 16.4f);
            line(c, 14.7f, 7, 15.5f, 7);
            line(c, 14.7f, 9.6f, 15.5f, 9.6f);
            break;
        case icons::PanelTop:
            window(c);
            line(c, 3, 7.6f, 17, 7.6f);
            break;
        case icons::PanelBottom:
            window(c);
            line(c, 3, 12.4f, 17, 12.4f);
            break;
        case icons::ResizeHorizontal:
            window(c);
            line(c, 10, 3.6f, 10, 16.4f);
            path(c, {{6.6, 7.6}, {4.8, 10}, {6.6, 12.4}});
            path(c, {{13.4, 7.6}, {15.2, 10}, {13.4, 12.4}});
            break;
        case icons::ResizeVertical:
            window(c);
            line(c, 3, 10, 17, 10);
            path(c, {{7.8, 7.4}, {10, 5.6}, {12.2, 7.4}});
            path(c, {{7.8, 12.6}, {10, 14.4}, {12.2, 12.6}});
            break;
        case icons::Columns:
            window(c);
            // Dividers at 7.5 and 12.5 split the width 2.4..17.6 into 5.1, 5 and 5.1, so the
            // columns look even.
            line(c, 7.5f, 3.6f, 7.5f, 16.4f);
            line(c, 12.5f, 3.6f, 12.5f, 16.4f);
            break;
        case icons::Rows:
            window(c);
            line(c, 3, 7.7f, 17, 7.7f);
            line(c, 3, 12.3f, 17, 12.3f);
            break;
        case icons::List:
            for (const float y : {5.5f, 10.0f, 14.5f}) {
                dot(c, 4.2f, y, 0.95f);
                line(c, 7.4f, y, 16.6f, y);
            }
            break;
        case icons::ListTree:
            line(c, 3.5f, 4.8f, 11.5f, 4.8f);
            // One stroke makes the trunk and the lowest branch. The middle branch at y = 9.8 is a
            // separate line starting on the trunk at x = 5.
            path(c, {{5, 4.8}, {5, 14.8}, {8.6, 14.8}}, 1.2f);
            line(c, 5, 9.8f, 8.6f, 9.8f);
            line(c, 10.6f, 9.8f, 16.6f, 9.8f);
            line(c, 10.6f, 14.8f, 16.6f, 14.8f);
            break;
        case icons::Kanban:
            box(c, 2.5f, 3.2f, 17.5f, 16.8f, 2.0f);
            // The three bars share the top y = 6.4 and are 3.5 apart; their lengths of 7, 4.2 and
            // 7.6 differ to suggest uneven columns.
            line(c, 6.5f, 6.4f, 6.5f, 13.4f, 1.95f);
            line(c, 10, 6.4f, 10, 10.6f, 1.95f);
            line(c, 13.5f, 6.4f, 13.5f, 14, 1.95f);
            break;
        case icons::Table:
            window(c);
            line(c, 3, 7.5f, 17, 7.5f);
            line(c, 3, 12, 17, 12);
            line(c, 8, 7.5f, 8, 16.4f);
            break;
        case icons::Layers:
            outline(c, {{10, 3.2}, {17, 7}, {10, 10.8}, {3, 7}});
            // The lower two sheets show just their front edges, since the sheet above covers the
            // rest. That is why they are open paths and not outlines.
            path(c, {{3, 10.4}, {10, 14.2}, {17, 10.4}});
            path(c, {{3, 13.6}, {10, 17.2}, {17, 13.6}});
            break;
        case icons::ZoomIn:
        case icons::ZoomOut:
            ring(c, 8.6f, 8.6f, 5.2f);
            line(c, 12.4f, 12.4f, 17, 17);
            line(c, 6.2f, 8.6f, 11, 8.6f);
            // The two icons share the lens, handle and horizontal bar, and the vertical bar turns
            // the minus into a plus.
            if (icon == icons::ZoomIn) line(c, 8.6f, 6.2f, 8.6f, 11);
            break;
        case icons::Crosshair:
            ring(c, 10, 10, 6.5f);
            // The four ticks cross the ring, which reaches from 3.5 to 16.5, and stop at 6.2 and
            // 13.8 to leave the centre clear.
            line(c, 10, 2.5f, 10, 6.2f);
            line(c, 10, 13.8f, 10, 17.5f);
            line(c, 2.5f, 10, 6.2f, 10);
            line(c, 13.8f, 10, 17.5f, 10);
            break;
        case icons::Pin:
        case icons::PinOff:
            outline(c, {{7, 3.2}, {13, 3.2}, {12.4, 7.2}, {15, 10.8}, {5, 10.8}, {7.6, 7.2}});
            line(c, 10, 10.8f, 10, 16.8f);
            // The slash goes on last, over the finished pin, so both icons keep the same drawing
            // underneath.
            if (icon == icons::PinOff) slash(c);
            break;
        case icons::AppWindow:
            // Its own box instead of window(), 0.2 shorter at the top and bottom, so a change to
            // window() does not reach this icon.
            box(c, 2.4f, 3.4f, 17.6f, 16.6f, 2.0f);
            line(c, 3, 7.4f, 17, 7.4f);
            for (const float x : {5.0f, 7.4f, 9.8f}) dot(c, x, 5.6f, 0.75f);
            break;
        default: return false;
    }
    return true;
}

}  // namespace quorv_kit
