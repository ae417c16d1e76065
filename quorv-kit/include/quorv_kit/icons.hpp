#pragma once
// Vector icons: 230 drawings on a 20 x 20 unit grid (x right, y down, angles
// in radians clockwise from +x), fitted into any rectangle and drawn in one
// colour with a 1.42-unit stroke. Ten families each draw one range of ids;
// paint_icon asks them in turn. The primitives and path painters are public
// so that families, tests and callers with a drawing of their own share them.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "quorv_kit/theme.hpp"
#include "toolkit/painter.hpp"
#include "toolkit/response.hpp"

namespace toolkit {
class Ui;
}

namespace quorv_kit {

using toolkit::Painter;
using toolkit::Pos2;
using toolkit::Rect;

// One byte naming an icon, 0..229; 230 is "no icon" where an icon is optional,
// and no value above 229 draws anything.
using Icon = std::uint8_t;
inline constexpr Icon NO_ICON = 230;
inline constexpr int ICON_COUNT = 230;

// The named icons (families A and B, 50..73 and 153..176, go by number but
// for the save icon, which the dialogs and the program's deck share).
namespace icons {
inline constexpr Icon Home = 0, Search = 1, ChevronLeft = 2, ChevronRight = 3, ChevronUp = 4, ChevronDown = 5,
                      ChevronsLeft = 6, ChevronsRight = 7, ChevronsUpDown = 8, ArrowLeft = 9, ArrowRight = 10,
                      ArrowUp = 11, ArrowDown = 12, ArrowUpRight = 13, ArrowDownLeft = 14, CornerDownRight = 15,
                      CornerUpLeft = 16, ExternalLink = 17, MoreHorizontal = 18, MoreVertical = 19, Move = 20,
                      GripVertical = 21, GripHorizontal = 22, Expand = 23, Shrink = 24, Fullscreen = 25,
                      Restore = 26, SignIn = 27, SignOut = 28, Compass = 29;
inline constexpr Icon LayoutGrid = 30, SidebarLeft = 31, SidebarRight = 32, PanelTop = 33, PanelBottom = 34,
                      ResizeHorizontal = 35, ResizeVertical = 36, Columns = 37, Rows = 38, List = 39, ListTree = 40,
                      Kanban = 41, Table = 42, Layers = 43, ZoomIn = 44, ZoomOut = 45, Crosshair = 46, Pin = 47,
                      PinOff = 48, AppWindow = 49;
inline constexpr Icon Save = 65;  // a floppy disk
inline constexpr Icon Plus = 74, Minus = 75, Close = 76, Undo = 77, Redo = 78, Copy = 79, Duplicate = 80, Trash = 81,
                      Pencil = 82, Scissors = 83, Eraser = 84, Wand = 85, Dice = 86, SplitDashed = 87,
                      MergeInward = 88, PanelAdd = 89, PanelRemove = 90, Filter = 91, ArrowUpDown = 92, Refresh = 93,
                      AlignLeft = 94, AlignCenter = 95, AlignRight = 96, TypeLetter = 97, Palette = 98, Droplet = 99;
inline constexpr Icon SlidersVertical = 100, SlidersHorizontal = 101, Waveform = 102, LevelBars = 103, Play = 104,
                      Pause = 105, Stop = 106, Record = 107, SkipBack = 108, SkipForward = 109, Rewind = 110,
                      FastForward = 111, Repeat = 112, RepeatOnce = 113, Shuffle = 114, Music = 115, VolumeHigh = 116,
                      VolumeLow = 117, VolumeMute = 118, Microphone = 119, MicrophoneOff = 120, Headphones = 121,
                      Speaker = 122, Piano = 123, Metronome = 124, AddToSelection = 125, TuningFork = 126,
                      MidiPort = 127, Cable = 128, Video = 129, Camera = 130;
inline constexpr Icon Check = 131, Info = 132, Warning = 133, AlertCircle = 134, Eye = 135, EyeOff = 136, Lock = 137,
                      Unlock = 138, CheckCircle = 139, XCircle = 140, HelpCircle = 141, MinusCircle = 142,
                      PlusCircle = 143, Ban = 144, Shield = 145, ShieldCheck = 146, ShieldAlert = 147, Key = 148,
                      Fingerprint = 149, BadgeCheck = 150, Loader = 151, Hourglass = 152;
inline constexpr Icon Activity = 177, TrendingUp = 178, TrendingDown = 179, BarChart = 180, LineChart = 181,
                      PieChart = 182, Gauge = 183, Percent = 184, Dollar = 185, Coins = 186, CreditCard = 187,
                      Receipt = 188, Wallet = 189, Calculator = 190, Scale = 191, Briefcase = 192, Package = 193,
                      ShoppingBag = 194;
inline constexpr Icon Settings = 195, Globe = 196, Clock = 197, Timer = 198, Calendar = 199, Sun = 200, Moon = 201,
                      Monitor = 202, Laptop = 203, Smartphone = 204, Keyboard = 205, Printer = 206, Cloud = 207,
                      CloudUpload = 208, CloudDownload = 209, Zap = 210, Power = 211, Battery = 212;
inline constexpr Icon Bell = 213, BellOff = 214, Tag = 215, Hash = 216, SparklePlus = 217, Star = 218, Heart = 219,
                      User = 220, Users = 221, UserPlus = 222, Mail = 223, Send = 224, Message = 225, Flag = 226,
                      Award = 227, Flame = 228, Lightbulb = 229;
}  // namespace icons

// The grid of one icon on the screen: grid point (x, y) lands on
// origin + (x, y) * unit.
struct IconCanvas {
    Painter painter;
    Pos2 origin;
    toolkit::Stroke stroke;  // 1.42 units wide, in the icon colour
    float unit = 0.0f;       // points per grid unit
    Color32 color;           // fills, dots and round caps
    // When set, shapes are gathered here and handed to the painter in one go
    // (paint_icon does so: one lock for the icon, not one per shape).
    std::vector<toolkit::Shape>* batch = nullptr;

    Pos2 map(Pos2 grid) const { return {origin.x + grid.x * unit, origin.y + grid.y * unit}; }
    void add(toolkit::Shape shape) const {
        if (batch != nullptr) batch->push_back(std::move(shape));
        else painter.add(std::move(shape));
    }
};

// The largest square centred in `rect`; none unless its side (a NaN width
// gives the height) is positive and finite and its centre finite.
std::optional<IconCanvas> icon_canvas(const Painter& painter, Rect rect, Color32 color);

// Paints the icon fitted into `rect`; false (nothing drawn) for an id no family
// draws or a rect that gives no square.
bool paint_icon(Icon icon, const Painter& painter, Rect rect, Color32 color);

// --- Path painters (points in grid units) ----------------------------------------

// Replaces each corner by six points on an arc of `radius` (made smaller so it
// cuts at most 45 % into either edge); the ends of an open path, corners next
// to edges under 0.0001, nearly straight or folded corners (|cos| > 0.996) and
// tiny arcs stay sharp, as does everything with 2 points or fewer or a radius
// of at most 0.02.
std::vector<Pos2> round_icon_corners(std::span<const Pos2> points, float radius, bool closed);
// Open path with the canvas stroke and, in an opaque colour, round end caps.
void icon_stroke_path(const IconCanvas& canvas, std::span<const Pos2> points, float radius);
// Closed outline with the canvas stroke, no fill; nothing under 3 points.
void icon_outline_path(const IconCanvas& canvas, std::span<const Pos2> points, float radius);
// Closed path filled with the canvas colour, no stroke; nothing under 3 points.
// A polygon that is not convex gets the toolkit's triangulated fill.
void icon_fill_path(const IconCanvas& canvas, std::span<const Pos2> points, float radius);
// Screen points as an open stroked path with caps; nothing under 2 points.
void icon_path_shape(const IconCanvas& canvas, std::vector<Pos2> screen_points);

// --- Primitives (grid units; segment counts are minimums) ------------------------

// A thick line with round ends as one filled polygon; half-width at least 0.45 points.
void icon_capsule(const IconCanvas& canvas, float x0, float y0, float x1, float y1, float width);
void icon_arc(const IconCanvas& canvas, float cx, float cy, float r, float a0, float a1, int segments);
void icon_ellipse_arc(const IconCanvas& canvas, float cx, float cy, float rx, float ry, float a0, float a1,
                      int segments);
void icon_bezier(const IconCanvas& canvas, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                 float y3, int segments);
// Closed stroked ellipse, no fill.
void icon_ellipse(const IconCanvas& canvas, float cx, float cy, float rx, float ry, int segments);
// Rounded rectangles; the corner radius becomes whole points, 0..127.
void icon_fill_rect(const IconCanvas& canvas, float x0, float y0, float x1, float y1, float radius);
void icon_stroke_rect(const IconCanvas& canvas, float x0, float y0, float x1, float y1, float radius);
void icon_stroke_rect_centered(const IconCanvas& canvas, float x0, float y0, float x1, float y1, float radius);
// A filled circle of radius max(r * unit, 0.75 points), and a stroked one that scales without a floor.
void icon_dot(const IconCanvas& canvas, float cx, float cy, float r);
void icon_ring(const IconCanvas& canvas, float cx, float cy, float r);

// --- Families: true after drawing an id of their range, else false and nothing drawn

bool paint_navigation_icons(Icon icon, const IconCanvas& canvas);  // 0..29
bool paint_layout_icons(Icon icon, const IconCanvas& canvas);      // 30..49
bool paint_icon_family_a(Icon icon, const IconCanvas& canvas);     // 50..73: files and data
bool paint_edit_icons(Icon icon, const IconCanvas& canvas);        // 74..99
bool paint_media_icons(Icon icon, const IconCanvas& canvas);       // 100..130
bool paint_status_icons(Icon icon, const IconCanvas& canvas);      // 131..152
bool paint_icon_family_b(Icon icon, const IconCanvas& canvas);     // 153..176: developer and system
bool paint_chart_icons(Icon icon, const IconCanvas& canvas);       // 177..194
bool paint_device_icons(Icon icon, const IconCanvas& canvas);      // 195..212
bool paint_social_icons(Icon icon, const IconCanvas& canvas);      // 213..229

// --- Window controls -------------------------------------------------------------

enum class WindowControl : std::uint8_t { Close = 0, Minimize = 1, Maximize = 2 };

// One round title-bar button centred in `rect`: its dot (darker and translucent
// while pressed), ring, keyboard-focus circle, and its glyph while hovered,
// focused or while `show_glyph` (the pointer is over the group).
void paint_window_control_glyph(const toolkit::Ui& ui, const Theme& theme, Rect rect, WindowControl kind,
                                bool maximized, bool colored, bool show_glyph, const toolkit::Response& response);

}  // namespace quorv_kit
