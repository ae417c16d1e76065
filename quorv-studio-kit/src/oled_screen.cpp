/*
 * Paints the contents of a small lit display as meshes and simple shapes: soft-edged traces,
 * filled curves, markers, glows, a tube and a decay chart. Traces and fills are built point by
 * point into a mesh and kept per thread, so that a call with the same inputs in the next pass
 * reuses its triangles; the other painters draw afresh each time. Soft edges come from vertices
 * that fade to transparent, not from blurring. Many numeric inputs are clamped or replaced when
 * not finite before they reach a colour or a vertex.
 */
#include "quorv_studio_kit/oled_screen.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "numeric_core/numeric.hpp"
#include "quorv_kit/color.hpp"
#include "quorv_kit/line_layout.hpp"
#include "quorv_studio_kit/color.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "toolkit/mesh.hpp"
#include "toolkit/shape.hpp"

namespace quorv_studio_kit {
namespace {

using toolkit::CornerRadius;
using toolkit::Mesh;
using toolkit::Stroke;
using toolkit::Vec2;

// Below this a trace or glow is skipped altogether, before any mesh is built.
constexpr float MIN_STRENGTH = 0.002f;
// At a sharp corner the true miter length grows without bound. The smallest dot keeps the division
// finite, and the limit then holds the result at 1.65 times the half width.
constexpr float MITER_LIMIT = 1.65f;
constexpr float MITER_MIN_DOT = 0.45f;
constexpr float SHORT_SEGMENT = 0.0001f;

Vec2 segment_normal(Pos2 from, Pos2 to) {
    const Vec2 d = to - from;
    const float len = d.length();
    // Too short to have a direction: point the line's width straight up.
    if (!(len >= SHORT_SEGMENT)) return {0.0f, -1.0f};
    // The segment's direction turned by a quarter turn and scaled to length 1.
    return Vec2{-d.y, d.x} / len;
}

// The normal where a segment along `in` meets one along `out`.
Vec2 joint_normal(Vec2 in, Vec2 out) {
    const Vec2 sum = in + out;
    const float len = sum.length();
    // A full reversal: the normals cancel and there is no miter to take.
    if (!(len > 1e-6f)) return in;
    const Vec2 miter = sum / len;
    const float dot = std::fabs(in.x * miter.x + in.y * miter.y);
    // Lengthens the normal so that the line keeps its width through the corner. Normals (1, 0) and
    // (0, 1) meet at a right angle: the dot is 0.707, the factor 1.414, and the result (1, 1).
    return miter * std::min(1.0f / std::max(dot, MITER_MIN_DOT), MITER_LIMIT);
}

// Position from 0 at the first point to 1 at the last, for mixing two colours along a line. It
// needs n of 2 or more, or it divides by zero; the callers return early below that.
float along(std::size_t i, std::size_t n) { return float(i) / float(n - 1); }

// Each point's normal, every segment's normal found once.
class PointNormals {
public:
    // Reads the first two points at once, so the span must hold at least two. It keeps the span
    // without copying, so the points must outlive this object.
    explicit PointNormals(std::span<const Pos2> p) : p_(p), out_(segment_normal(p[0], p[1])) {}
    // Asked in order, i = 0, 1, …
    Vec2 next(std::size_t i) {
        if (i == 0) return out_;
        const Vec2 in = out_;
        if (i + 1 == p_.size()) return in;
        out_ = segment_normal(p_[i], p_[i + 1]);
        return joint_normal(in, out_);
    }

private:
    std::span<const Pos2> p_;
    Vec2 out_;  // of the segment from the last point asked for
};

// A mesh's room for `vertices` more vertices and `indices` more indices,
// written in place: a vertex pushed through a call went through the stack
// and stalled its own reload.
struct MeshWriter {
    MeshWriter(Mesh& mesh, std::size_t vertices, std::size_t indices) {
        mesh.stamp.reset();
        const std::size_t v0 = mesh.vertices.size(), i0 = mesh.indices.size();
        // Callers number their vertices from 0, and this offset is added to each index, so a mesh
        // that already holds vertices can be extended.
        base = std::uint32_t(v0);
        mesh.vertices.resize(v0 + vertices);
        mesh.indices.resize(i0 + indices);
        v = mesh.vertices.data() + v0;
        i = mesh.indices.data() + i0;
    }
    void vertex(Pos2 pos, Color32 color) {
        v->pos = pos;
        v->uv = toolkit::WHITE_UV;
        v->color = color;
        ++v;
    }
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        i[0] = base + a;
        i[1] = base + b;
        i[2] = base + c;
        i += 3;
    }
    // As add_quad.
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        triangle(a, b, c);
        triangle(b, d, c);
    }

    std::uint32_t base = 0;
    toolkit::Vertex* v = nullptr;
    std::uint32_t* i = nullptr;
};

void add_quad(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    m.add_triangle(a, b, c);
    m.add_triangle(b, d, c);
}

void add_mesh(const Painter& painter, std::shared_ptr<Mesh> mesh) {
    if (mesh->indices.empty()) return;
    painter.add(toolkit::shape::MeshShape{std::move(mesh)});
}

// A screen's traces mostly come out as they did the pass before (a held
// level, a still curve), and writing their triangles again is most of what
// a screen costs a frame: the mesh a call made is kept with its inputs, and
// the same call of the next pass (by its place among this thread's calls)
// hands it out again when its inputs are the same bits. Nothing writes a
// mesh once it is painted, so a kept one is shared as it is.
using Params = std::array<std::uint32_t, 8>;

struct KeptMesh {
    std::vector<Pos2> points;
    Params params{};
    std::shared_ptr<Mesh> mesh;  // none until the call has made one
};

struct KeptMeshes {
    std::uint64_t pass = 0;
    std::size_t next = 0;  // this pass's calls so far
    std::vector<KeptMesh> calls;
};

// One per thread, so no lock is needed and the call order of one thread does not disturb
// another's.
thread_local KeptMeshes t_kept;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
std::uint32_t bits(Color32 c) { return c.to_u32(); }

KeptMesh& next_kept(const Painter& painter) {
    KeptMeshes& k = t_kept;
    const std::uint64_t pass = painter.ctx().pass_serial();
    // A new pass starts counting from the first slot again, while the slots keep last pass's
    // meshes for comparison.
    if (pass != k.pass) k.pass = pass, k.next = 0;
    // The list grows to the largest number of calls seen in a pass. Growing may move the entries,
    // so the returned reference holds only until the next call of this function.
    if (k.next == k.calls.size()) k.calls.emplace_back();
    return k.calls[k.next++];
}

bool same_inputs(const KeptMesh& kept, std::span<const Pos2> points, const Params& params) {
    // Bitwise, so 0 and -0 count as different and merely cause a rebuild, while equal bits that
    // are not a number still match. The empty test comes first because memcmp must not be given
    // null pointers.
    return kept.mesh && kept.params == params && kept.points.size() == points.size() &&
           (points.empty() || std::memcmp(kept.points.data(), points.data(), points.size() * sizeof(Pos2)) == 0);
}

void keep(KeptMesh& kept, std::span<const Pos2> points, const Params& params, const std::shared_ptr<Mesh>& mesh) {
    // Copies the points, since the caller's span may be gone or changed by the next pass. The mesh
    // itself is shared with the painter, not copied.
    kept.points.assign(points.begin(), points.end());
    kept.params = params;
    kept.mesh = mesh;
}

Stroke stroke(float width, Color32 colour) { return Stroke{width, colour}; }

CornerRadius radius(float r) {
    // The value must be finite and within 0 to 255 before the cast, which is undefined outside
    // that range: 6.6 becomes 7, 300 becomes 255, and a value that is not a number becomes 0.
    return CornerRadius::same(std::uint8_t(std::clamp(numeric_core::finite_or(std::round(r), 0.0f), 0.0f, 255.0f)));
}

}  // namespace

void paint_trace(const Painter& painter, std::span<const Pos2> points, Color32 a, Color32 b, float half_width,
                 float feather, float strength) {
    const std::size_t n = points.size();
    // Returns before a slot is taken. When a trace drops out this way, the calls after it move up
    // one slot and are usually rebuilt once.
    if (n < 2 || !(strength > MIN_STRENGTH)) return;
    // Clamped before the inputs are packed, so strengths of 1.0 and 1.5 compare equal and share
    // one kept mesh.
    strength = std::min(strength, 1.0f);
    KeptMesh& kept = next_kept(painter);
    const Params params{1, bits(a), bits(b), bits(half_width), bits(feather), bits(strength)};
    if (same_inputs(kept, points, params)) return add_mesh(painter, kept.mesh);
    const std::shared_ptr<Mesh> held = toolkit::mesh_buffer();
    // Four vertices per point and three quads of six indices per segment: three points take 12
    // vertices and 36 indices. These must stay in step with the loop below.
    MeshWriter w(*held, 4 * n, 18 * (n - 1));
    PointNormals normals(points);
    // Neighbouring points mostly mix to the same bytes, each mix faded once;
    // ends of one colour need no mix (a byte mixed with itself comes back).
    Color32 mixed = a, c = linear_fade(a, strength);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 normal = normals.next(i);
        if (a != b) {
            const Color32 m = quorv_kit::mix_color(a, b, along(i, n));
            if (m != mixed) {
                mixed = m;
                c = linear_fade(m, strength);
            }
        }
        const Pos2 p = points[i];
        // Across the line the vertices run transparent, coloured, coloured, transparent. The inner
        // pair bounds the solid core and the outer pair lies one feather further out, where the
        // colour has faded away.
        w.vertex(p + normal * (half_width + feather), Color32::TRANSPARENT);
        w.vertex(p + normal * half_width, c);
        w.vertex(p - normal * half_width, c);
        w.vertex(p - normal * (half_width + feather), Color32::TRANSPARENT);
        // The first point has no predecessor to join to. From the second on, three strips connect
        // to the previous point: feather, core, feather. Point 2 joins vertices 4 to 7 with
        // vertices 8 to 11.
        if (i == 0) continue;
        const auto prev = std::uint32_t(4 * (i - 1));
        const auto cur = std::uint32_t(4 * i);
        for (std::uint32_t k = 0; k < 3; ++k) w.quad(prev + k, prev + k + 1, cur + k, cur + k + 1);
    }
    // Stored only now that the mesh is fully written, because from here on it may be handed out
    // again as it is.
    keep(kept, points, params, held);
    add_mesh(painter, held);
}

void paint_screen_glow_pair(const ScreenContext& screen, std::span<const Pos2> points, Color32 a, Color32 b,
                            float width, float strength) {
    if (points.size() < 2) return;
    const float h = std::max(0.42f * width, 0.45f);
    // The wide, faint halo goes first so that the sharp line lies on top. For a width of 2, h is
    // 0.84: the halo has a half width of 0.588 and a feather of 4.4, the line a half width of 0.84
    // and a feather of 0.9. Each call takes its own slot among the kept meshes.
    paint_trace(screen.painter, points, a, b, 0.7f * h, 2.2f * width, 0.24f * strength);
    paint_trace(screen.painter, points, a, b, h, 0.9f, strength);
}

// Fills the area between the points and a horizontal baseline, fading from the top strength at the
// curve to the bottom strength at the baseline. It draws no outline.
void paint_screen_polyline(const Painter& painter, std::span<const Pos2> points, Color32 a, Color32 b,
                           float top_strength, float bottom_strength, float baseline_y) {
    const std::size_t n = points.size();
    if (n < 2) return;
    // Made finite first, since clamp alone would let a value that is not a number through to the
    // colours.
    top_strength = std::clamp(numeric_core::finite_or(top_strength, 0.0f), 0.0f, 1.0f);
    bottom_strength = std::clamp(numeric_core::finite_or(bottom_strength, 0.0f), 0.0f, 1.0f);
    KeptMesh& kept = next_kept(painter);
    const Params params{2, bits(a), bits(b), bits(top_strength), bits(bottom_strength), bits(baseline_y)};
    if (same_inputs(kept, points, params)) return add_mesh(painter, kept.mesh);
    const std::shared_ptr<Mesh> held = toolkit::mesh_buffer();
    // Two vertices per point, one on the curve and one straight below or above it on the baseline,
    // and one quad per segment: three points take 6 vertices and 12 indices.
    MeshWriter w(*held, 2 * n, 6 * (n - 1));
    // As in paint_trace: each distinct mix faded once.
    Color32 mixed = a, top = linear_fade(a, top_strength), bottom = linear_fade(a, bottom_strength);
    for (std::size_t i = 0; i < n; ++i) {
        if (a != b) {
            const Color32 m = quorv_kit::mix_color(a, b, along(i, n));
            if (m != mixed) {
                mixed = m;
                top = linear_fade(m, top_strength);
                bottom = linear_fade(m, bottom_strength);
            }
        }
        w.vertex(points[i], top);
        w.vertex({points[i].x, baseline_y}, bottom);
        if (i == 0) continue;
        const auto prev = std::uint32_t(2 * (i - 1));
        // The previous pair and the current pair are neighbours in the mesh, so four consecutive
        // indices form the quad.
        w.quad(prev, prev + 1, prev + 2, prev + 3);
    }
    keep(kept, points, params, held);
    add_mesh(painter, held);
}

void paint_screen_marker(const ScreenContext& screen, Pos2 centre, float size, Color32 colour) {
    const Painter& p = screen.painter;
    // An unlit screen gets a single faded disc, smaller than the lit one and without the halo or
    // white core.
    if (!screen.lit) {
        p.circle_filled(centre, 0.8f * size, linear_fade(colour, 0.5f));
        return;
    }
    p.circle_filled(centre, 2.4f * size, linear_fade(colour, 0.16f));
    p.circle_filled(centre, 1.4f * size, linear_fade(colour, 0.42f));
    p.circle_filled(centre, size, Color32::WHITE);
}

void paint_glow_disc(const Painter& painter, Color32 colour, float strength, Pos2 centre, float radius) {
    // Also returns for a radius or strength that is not a number, as the negated tests fail for
    // it.
    if (!(radius > 1.0f) || !(strength > MIN_STRENGTH)) return;
    strength = std::min(strength, 1.0f);
    constexpr std::uint32_t SEGMENTS = 28;
    const Color32 inner = linear_fade(colour, 0.16f * strength);
    static const std::array<Vec2, SEGMENTS> DIRECTIONS = [] {
        std::array<Vec2, SEGMENTS> d{};
        for (std::uint32_t k = 0; k < SEGMENTS; ++k) {
            const float angle = 2.0f * std::numbers::pi_v<float> * float(k) / float(SEGMENTS);
            d[k] = Vec2{std::cos(angle), std::sin(angle)};
        }
        return d;
    }();
    const std::shared_ptr<Mesh> held = toolkit::mesh_buffer();
    // One centre vertex and two rings of 28 make 57 vertices. Each segment takes one triangle and
    // one quad, 9 indices, so 252 in all.
    MeshWriter w(*held, 1 + 2 * SEGMENTS, 9 * SEGMENTS);
    // The fade runs from 0.44 of the strength at the centre through 0.16 at 52 percent of the
    // radius to nothing at the rim, so the disc has no visible edge.
    w.vertex(centre, linear_fade(colour, 0.44f * strength));
    // Vertex 1 + 2k is the inner ring's k-th, 2 + 2k the outer ring's.
    for (const Vec2 dir : DIRECTIONS) {
        w.vertex(centre + dir * (0.52f * radius), inner);
        w.vertex(centre + dir * radius, Color32::TRANSPARENT);
    }
    for (std::uint32_t k = 0; k < SEGMENTS; ++k) {
        // The remainder closes the ring: for the last segment, k = 27, i0 is 55 and i1 wraps round
        // to 1.
        const std::uint32_t i0 = 1 + 2 * k, i1 = 1 + 2 * ((k + 1) % SEGMENTS);
        w.triangle(0, i0, i1);
        w.quad(i0, i0 + 1, i1, i1 + 1);
    }
    add_mesh(painter, held);
}

void paint_fade_line(const Painter& painter, Rect rect, Color32 colour, float strength) {
    if (!(strength > MIN_STRENGTH)) return;
    const float width = rect.width();
    // Eight percent of the width, within limits: 200 wide gives 16 on each side, 100 wide gives
    // the minimum of 8.
    const float inset = std::clamp(0.08f * width, 8.0f, 18.0f);
    // The line must keep more than 4 points between its insets, so a rectangle 20 wide or less
    // gets none. A width that is not a number ends here too.
    if (!(2.0f * inset + 4.0f < width)) return;
    const float x0 = rect.left() + inset, x1 = rect.right() - inset, xm = 0.5f * (x0 + x1);
    // A strip 1.1 high, centred 1 below the rectangle's top edge.
    const float y0 = rect.top() + 1.0f - 0.55f, y1 = rect.top() + 1.0f + 0.55f;
    const Color32 mid = linear_fade(colour, std::min(strength, 1.0f));
    const std::shared_ptr<Mesh> held = toolkit::mesh_buffer();
    Mesh& mesh = *held;
    mesh.colored_vertex({x0, y0}, Color32::TRANSPARENT);
    mesh.colored_vertex({x0, y1}, Color32::TRANSPARENT);
    mesh.colored_vertex({xm, y0}, mid);
    mesh.colored_vertex({xm, y1}, mid);
    mesh.colored_vertex({x1, y0}, Color32::TRANSPARENT);
    mesh.colored_vertex({x1, y1}, Color32::TRANSPARENT);
    // Two quads share the coloured middle pair, so the line fades out towards both ends.
    add_quad(mesh, 0, 1, 2, 3);
    add_quad(mesh, 2, 3, 4, 5);
    add_mesh(painter, held);
}

void paint_tube(const Painter& painter, float centre_x, float base_y, float width, float height, float warmth,
                bool lit) {
    const float t = std::clamp(numeric_core::finite_or(warmth, 0.0f), 0.0f, 1.0f);
    // Heights are measured upwards from base_y. The glass ends 3.5 above it and the socket begins
    // at 4, so the glass, painted later, overlaps the socket by 0.5 and no gap shows.
    const Rect glass = Rect::from_min_max({centre_x - 0.5f * width, base_y - height}, {centre_x + 0.5f * width, base_y - 3.5f});
    const Rect socket = Rect::from_min_max({centre_x - 0.42f * width, base_y - 4.0f}, {centre_x + 0.42f * width, base_y});
    if (lit) {
        const Color32 glow = quorv_kit::mix_color(Color32::from_rgb(0xea, 0x58, 0x0c), Color32::from_rgb(0xfd, 0xe0, 0x47), 0.65f * t);
        // Painted before the tube so that it lies behind the glass. Warmth brightens and widens
        // it: at a width of 20 the radius grows from 27 at warmth 0 to 40 at 1.
        paint_glow_disc(painter, glow, 0.55f * t + 0.42f, {centre_x, glass.center().y + 0.06f * height},
                        (0.65f * t + 1.35f) * width);
    }
    painter.rect(socket, CornerRadius::same(2), Color32::from_rgb(0x2c, 0x30, 0x3c),
                 stroke(0.7f, Color32::from_white_alpha(36)), toolkit::StrokeKind::Inside);
    const CornerRadius glass_radius = radius(0.46f * width);
    painter.rect_filled(glass, glass_radius, Color32::from_srgba_unmultiplied(0x0f, 0x11, 0x1a, 220));
    // Takes a quarter of the width off each side, so the plate is half as wide as the glass.
    const Rect plate = Rect::from_min_max({glass.left() + 0.25f * width, glass.top() + 0.22f * height},
                                          {glass.right() - 0.25f * width, glass.bottom() - 0.22f * height});
    painter.rect_filled(plate, CornerRadius::same(2), Color32::from_rgb(0x1e, 0x22, 0x2e));
    if (lit) {
        const Color32 filament = quorv_kit::mix_color(Color32::from_rgb(0xf9, 0x73, 0x16), Color32::from_rgb(0xfe, 0xf0, 0x8a), t);
        const float d = 0.34f * plate.width();
        const float x = glass.center().x;
        const Pos2 ends[] = {{x, plate.top() + 1.5f}, {x, plate.bottom() - 1.5f}};
        // Each end gets a glow, a bar across it and a shorter white streak on top. The thin line
        // joining the two ends follows after the loop.
        for (const Pos2 c : ends) {
            painter.circle_filled(c, 2.0f * t + 3.2f, linear_fade(filament, 0.32f * t + 0.28f));
            painter.line_segment({c.x - d, c.y}, {c.x + d, c.y}, stroke(0.6f * t + 1.6f, filament));
            painter.line_segment({c.x - 0.48f * d, c.y}, {c.x + 0.48f * d, c.y},
                                 stroke(0.9f, linear_fade(Color32::WHITE, 0.38f * t + 0.55f)));
        }
        painter.line_segment(ends[0], ends[1], stroke(0.9f, linear_fade(filament, 0.4f * t + 0.42f)));
    }
    // The outline and the reflection come last, so that they lie over the plate and the filament
    // like the surface of the glass.
    painter.rect_stroke(glass, glass_radius, stroke(0.85f, Color32::from_white_alpha(lit ? 70 : 32)),
                        toolkit::StrokeKind::Inside);
    painter.line_segment({plate.left(), glass.top() + 0.16f * height}, {plate.left(), glass.bottom() - 0.24f * height},
                         stroke(1.0f, Color32::from_white_alpha(lit ? 64 : 26)));
}

void acoustic_screen(const ScreenContext& screen, const std::array<float, 3>& decay_seconds) {
    // The order must match that of decay_seconds and of the band colours below, since one index
    // selects from all three.
    static constexpr StaticKey BANDS[] = {"Bass", "Mid", "Treble"};
    // ln(32 / 0.03): the scale's full range.
    constexpr double LOG_RANGE = 6.972293800119708;
    const Rect r = screen.rect;
    const Painter& p = screen.painter;
    const toolkit::Context& ctx = p.ctx();
    const float h = r.height();
    const bool labelled = h >= 52.0f;

    float start = r.left() + 8.0f, end = r.right() - 8.0f;
    quorv_kit::Galley labels[3], values[3];
    // The galleys are filled in only when there is room for text; the drawing loop skips them
    // under the same condition, because they are empty otherwise.
    if (labelled) {
        const Catalog catalog = studio_catalog(ctx);
        const toolkit::FontId label_font{9.0f, toolkit::FontFamily::proportional()};
        const toolkit::FontId value_font{9.0f, toolkit::FontFamily::monospace()};
        float label_w = 0.0f, value_w = 0.0f;
        for (std::size_t i = 0; i < 3; ++i) {
            labels[i] = quorv_kit::layout_single_line(ctx, studio_text(ctx, BANDS[i]), label_font);
            values[i] = quorv_kit::layout_single_line(ctx, format_seconds_text(catalog, decay_seconds[i]), value_font);
            label_w = std::max(label_w, labels[i]->size().x);
            value_w = std::max(value_w, values[i]->size().x);
        }
        // The widest of the three texts sets the column, so all bars share one start and one end
        // and their lengths can be compared.
        start += label_w + 6.0f;
        end -= value_w + 6.0f;
    }
    // Wide texts on a narrow screen could make the room negative; the bars then shrink to a point
    // instead of running backwards.
    const float w = std::max(end - start, 0.0f);

    const float k = screen.lit ? 0.94f : 0.52f;
    const Color32 bands[] = {gamma_fade(screen.secondary, k), gamma_fade(screen.primary, k),
                             gamma_fade(gamma_fade(screen.primary, 0.72f), k)};
    const float dot = std::clamp(0.046f * h, 1.6f, 3.7f);
    for (std::size_t i = 0; i < 3; ++i) {
        // Rows sit at one sixth, one half and five sixths of the height.
        const float y = r.top() + (float(i) + 0.5f) / 3.0f * h;
        // Kept within the scale so that the logarithm is defined and the bar stays on its line;
        // zero or a value that is not finite goes to the left end. The printed text is formatted
        // from the value as given.
        const double v = std::clamp(double(numeric_core::finite_or(decay_seconds[i], 0.0f)), 0.03, 32.0);
        // Logarithmic, so equal ratios take equal lengths: 0.03 seconds gives 0, 32 gives 1, and 1
        // second lies at about 0.503.
        const auto q = float(std::log(v / 0.03) / LOG_RANGE);
        const Color32 c = bands[i];
        p.line_segment({start, y}, {start + w, y}, stroke(0.75f, gamma_fade(c, 0.28f)));
        const Pos2 tip{start + q * w, y};
        p.line_segment({start, y}, tip, stroke(1.8f, c));
        p.circle_filled(tip, dot, c);
        if (!labelled) continue;
        const Color32 ink = screen.lit ? quorv_kit::mix_color(c, Color32::WHITE, 0.24f) : Color32::from_gray(0xa6);
        quorv_kit::paint_text_layout(p, r.left() + 8.0f, y - 0.5f * labels[i]->size().y, labels[i], ink);
        quorv_kit::paint_text_layout(p, r.right() - 8.0f - values[i]->size().x, y - 0.5f * values[i]->size().y,
                                     values[i], ink);
    }
}

}  // namespace quorv_studio_kit
