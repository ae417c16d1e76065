/*
 * Draws sequences of frames through a caching renderer and compares many of them, byte for byte,
 * with the same frame drawn by a renderer created on the spot, which has no layers to reuse. The
 * helpers split the work: Target owns the pixels, frame() repaints the background and renders over
 * it, and TextureMirror turns a stream of texture deltas into whole uploads. A renderer remembers
 * textures between frames, so its first frame has to carry them. The cache tests read the counters
 * and tile flags left by the last call, before another call on that renderer replaces them. The
 * RenderLayerJob tests bypass the renderer and drive single layers or the bounds calculation.
 */
#include "raster_kit/renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "gallery.hpp"
#include "numeric_core/numeric.hpp"
#include "toolkit/tessellator.hpp"

namespace raster_kit::renderer_test {
namespace {

using toolkit::ClippedPrimitive;
using toolkit::Color32;
using toolkit::Mesh;
using toolkit::Rect;
using toolkit::TextureId;
using toolkit::TexturesDelta;

// The three colour bytes differ and none is zero, so untouched background cannot pass for a
// cleared pixel or for one with its channels exchanged.
constexpr std::uint32_t BACKGROUND = 0xff302010u;
// The hand-built meshes name this texture, so they draw nothing until a delta has uploaded an
// image under this id.
const TextureId WHITE = TextureId::managed(0);

// The caller's side: one target, opaque background painted before each frame.
struct Target {
    // pixels holds width * height entries, row after row without padding; view() and at() both
    // rely on that.
    std::size_t width, height;
    std::vector<std::uint32_t> pixels;
    Target(std::size_t w, std::size_t h) : width(w), height(h), pixels(w * h, 0) {}
    // The view points into pixels, so it must not outlive the Target or a change of the vector's
    // storage. The dereference presumes that the size was accepted.
    SurfaceView view() { return *new_surface_view(pixels.data(), pixels.size(), width, height); }
    void paint_background() { std::fill(pixels.begin(), pixels.end(), BACKGROUND); }
    std::uint32_t at(std::size_t x, std::size_t y) const { return pixels[y * width + x]; }
};

// The image delta has no position, which makes it a whole upload and not a patch. With a single
// white texel, sampling leaves the vertex colours as they are, so tests can expect exactly the
// colour they passed in.
TexturesDelta white_texture() {
    TexturesDelta d;
    d.set.push_back({WHITE, toolkit::ImageDelta{{{1, 1}, {Color32::WHITE}}, {}, std::nullopt}});
    return d;
}

// With the default clip only the rectangle and the frame size bound the drawing; pass a clip to
// test cutting.
ClippedPrimitive rect(Rect r, Color32 c, Rect clip = Rect::everything()) {
    Mesh m;
    m.texture_id = WHITE;
    m.add_colored_rect(r, c);
    return {clip, std::move(m)};
}

// A triangle, so the rectangle kernels are not what is tested.
ClippedPrimitive triangle(float x, float y, float size, Color32 c) {
    Mesh m;
    m.texture_id = WHITE;
    // The right angle is at (x, y) and the long edge runs from upper right to lower left, so tests
    // probe close to (x, y). For the triangle at (200, 130) of size 50, the centre of pixel (210,
    // 140) is 10.5 in on both axes, and 10.5 + 10.5 < 50 puts it inside.
    m.colored_vertex({x, y}, c);
    m.colored_vertex({x + size, y}, c);
    m.colored_vertex({x, y + size}, c);
    m.add_triangle(0, 1, 2);
    return {Rect::everything(), std::move(m)};
}

// The default delta is empty, so a frame drawn with it depends on textures sent earlier to the
// same renderer. A failed ASSERT_TRUE returns from this helper only: the failure is recorded, but
// the calling test runs on.
void frame(RasterRenderer& r, Target& t, const std::vector<ClippedPrimitive>& prims, const TexturesDelta& delta = {},
           float ppp = 1.0f) {
    // The renderer leaves target pixels alone where the frame is transparent, so without this
    // repaint the shapes of the previous frame would remain visible.
    t.paint_background();
    ASSERT_TRUE(render_primitives(r, t.view(), prims, delta, ppp));
}

// The texture images a frame sequence has built up, as whole uploads for a
// renderer that starts at the last frame.
struct TextureMirror {
    // Keyed by kind and value together, since ids of different kinds may share a value. The id is
    // stored beside the image because whole() has to send it again.
    std::map<std::pair<int, std::uint64_t>, std::pair<TextureId, toolkit::ImageDelta>> images;
    // Sets are applied before frees, so an id that is both set and freed in one delta ends up
    // absent.
    void apply(const TexturesDelta& d) {
        for (const auto& [id, delta] : d.set) {
            auto& [stored_id, image] = images[{int(id.kind), id.value}];
            // No position means a whole image: it replaces what was stored, size and options
            // included.
            if (!delta.pos) {
                stored_id = id;
                image = delta;
                continue;
            }
            // A patch goes into an image that must already be stored and large enough, as no
            // bounds are checked. Source rows advance by the patch width and destination rows by
            // the image width: a 2 × 1 patch at (3, 1) in an image 8 wide writes entries 1 * 8 + 3
            // = 11 and 12.
            const auto [x, y] = *delta.pos;
            for (std::size_t r = 0; r < delta.image.size[1]; ++r) {
                for (std::size_t c = 0; c < delta.image.size[0]; ++c) {
                    image.image.pixels[(y + r) * image.image.size[0] + x + c] = delta.image.pixels[r * delta.image.size[0] + c];
                }
            }
            // The latest patch also decides the sampling options, so a later whole upload must
            // carry them.
            image.options = delta.options;
        }
        for (const TextureId& id : d.free) images.erase({int(id.kind), id.value});
    }
    // Patches change only pixels and options of a stored entry, so an entry begun by a whole
    // upload still has no position and goes out as a whole upload again.
    TexturesDelta whole() const {
        TexturesDelta d;
        for (const auto& [key, entry] : images) d.set.push_back(entry);
        return d;
    }
};

// Gallery pages, the pointer wandering over them, two scales: each frame
// drawn incrementally equals the same frame drawn by a renderer that starts
// there.
TEST(RenderPrimitives, IncrementalFramesEqualAFreshRenderersFrame) {
    toolkit::Context ctx;
    ASSERT_TRUE(gallery::load_fonts(ctx));
    // Follows the one context across both scales. The incremental renderer is handed just the
    // frame's delta, while a fresh one gets everything gathered here.
    TextureMirror mirror;
    for (const float ppp : {1.0f, 1.5f}) {
        // 640 × 480 points become 960 × 720 pixels at scale 1.5. The red-blue swap is switched on
        // for that scale only, so the comparison runs with and without it.
        const std::size_t w = std::size_t(640 * ppp), h = std::size_t(480 * ppp);
        RasterRenderer incremental = new_raster_renderer(ppp != 1.0f);
        Target t(w, h);
        double time = 0.0;
        for (const std::size_t page : {0u, 3u, 6u, 4u}) {
            gallery::select_page(ctx, page);
            // The last position lies outside the window, so whatever reacted to the pointer has to
            // disappear again from the incremental picture.
            for (const toolkit::Pos2 pointer : {toolkit::Pos2{60, 300}, {160, 310}, {400, 100}, {-5, -5}}) {
                const toolkit::FullOutput out = gallery::headless_frame(ctx, {640, 480}, ppp, time += 0.25, pointer);
                // Must come before the fresh renderer draws, because whole() has to include the
                // textures that arrived with this very frame.
                mirror.apply(out.textures_delta);
                frame(incremental, t, out.primitives, out.textures_delta, ppp);
                RasterRenderer fresh = new_raster_renderer(ppp != 1.0f);
                Target f(w, h);
                frame(fresh, f, out.primitives, mirror.whole(), ppp);
                ASSERT_EQ(t.pixels, f.pixels) << "page " << page << " at " << pointer.x << "," << pointer.y;
            }
        }
    }
}

// Random scenes changing frame by frame (primitives added, dropped, recoloured,
// moved, reordered), translucent ones overlapping: the incremental frame
// equals a fresh renderer's, byte for byte.
TEST(RenderPrimitives, RandomFrameSequencesEqualFreshFrames) {
    std::mt19937 rng(48);
    // Gives 0 to n - 1. n must be positive, which is why the edits below test the list for
    // emptiness before choosing an entry.
    const auto any = [&](int n) { return int(rng() % unsigned(n)); };
    const auto color = [&] {
        // Premultiplied channels may not exceed alpha, so each is drawn from 0 to a. The sum a + 1
        // is computed as int and reaches 256 for an opaque colour instead of wrapping to 0.
        const auto a = std::uint8_t(any(3) == 0 ? 255 : any(256));
        return Color32::from_rgba_premultiplied(std::uint8_t(any(a + 1)), std::uint8_t(any(a + 1)), std::uint8_t(any(a + 1)), a);
    };
    const auto primitive = [&] {
        // Positions start at -10 and sizes go up to 97, so on the 200 × 150 target shapes can run
        // over each of the four borders.
        const float x = float(any(180)) - 10.0f, y = float(any(140)) - 10.0f, size = float(8 + any(90));
        if (any(2) == 0) return triangle(x, y, size, color());
        // Left is 0 to 99 and right 100 to 199, top 0 to 79 and bottom 80 to 159, so the clip has
        // an area of its own, though it may still miss the rectangle.
        const Rect clip = any(3) == 0 ? Rect{{float(any(100)), float(any(80))}, {float(100 + any(100)), float(80 + any(80))}}
                                      : Rect::everything();
        return rect({{x, y}, {x + size, y + size * 0.6f}}, color(), clip);
    };
    RasterRenderer r = new_raster_renderer(false);
    Target t(200, 150);
    // A target the renderer keeps painting, only where tiles changed.
    RasterRenderer rk = new_raster_renderer(false);
    // This target is not passed to frame(): the kept variant receives the background colour and
    // paints it itself, and the pixels have to survive from one call to the next.
    Target k(200, 150);
    std::vector<ClippedPrimitive> prims;
    for (int i = 0; i < 6; ++i) prims.push_back(primitive());
    frame(r, t, prims, white_texture());
    ASSERT_TRUE(render_primitives_kept(rk, k.view(), BACKGROUND, prims, white_texture(), 1.0f));
    // A copy of the kept target that takes only the tiles' dirty parts.
    std::vector<std::uint32_t> copy = k.pixels;
    // Reads the boxes of the latest kept call, so it has to run after each one. The copy starts
    // equal to the target; if a pixel outside the reported boxes ever changed, the two would
    // differ. Boxes exclude x1 and y1.
    const auto copy_dirty_parts = [&] {
        for (const PixelRect& box : rk.tile_boxes) {
            for (std::uint64_t y = box.y0; y < box.y1; ++y) {
                for (std::uint64_t x = box.x0; x < box.x1; ++x) copy[y * k.width + x] = k.pixels[y * k.width + x];
            }
        }
    };
    for (int n = 0; n < 300; ++n) {
        // Edits accumulate, at most one per frame. The swap needs two entries and may pick index 0
        // itself, which then is another unchanged frame.
        switch (any(5)) {
            case 0: prims.push_back(primitive()); break;
            case 1: if (!prims.empty()) prims.erase(prims.begin() + any(int(prims.size()))); break;
            case 2: if (!prims.empty()) prims[std::size_t(any(int(prims.size())))] = primitive(); break;
            case 3: if (prims.size() > 1) std::swap(prims[0], prims[std::size_t(any(int(prims.size())))]); break;
            default: break;  // unchanged
        }
        frame(r, t, prims);
        ASSERT_TRUE(render_primitives_kept(rk, k.view(), BACKGROUND, prims, {}, 1.0f));
        copy_dirty_parts();
        ASSERT_EQ(copy, k.pixels) << "a pixel changed outside the dirty parts, frame " << n;
        // Drawn from nothing, so it must be given the texture that the two long-lived renderers
        // received before the loop.
        RasterRenderer fresh = new_raster_renderer(false);
        Target f(200, 150);
        frame(fresh, f, prims, white_texture());
        ASSERT_EQ(t.pixels, f.pixels) << "frame " << n;
        ASSERT_EQ(k.pixels, f.pixels) << "kept target, frame " << n;
    }
    // Another background, or a target the renderer did not draw last, is painted whole.
    ASSERT_TRUE(render_primitives_kept(rk, k.view(), 0xff000000u, prims, {}, 1.0f));
    Target other(200, 150);
    ASSERT_TRUE(render_primitives_kept(rk, other.view(), BACKGROUND, prims, {}, 1.0f));
    // At this point k still shows the black background and the renderer has drawn another target
    // since, so repainting only changed tiles would leave black behind. The list has not changed
    // since the loop, which makes the last picture in t the expected result for both targets.
    ASSERT_TRUE(render_primitives_kept(rk, k.view(), BACKGROUND, prims, {}, 1.0f));
    EXPECT_EQ(other.pixels, t.pixels);
    EXPECT_EQ(k.pixels, t.pixels);
}

// One primitive of many shapes (rectangles, translucent gradient triangles)
// whose middle shapes change, come and go from frame to frame: the layer is
// repainted only around the change, and every frame still equals a fresh
// renderer's, byte for byte.
TEST(RenderPrimitives, AChangedRunOfShapesRepaintsOnlyAroundItExactly) {
    std::mt19937 rng(72);
    const auto any = [&](int n) { return int(rng() % unsigned(n)); };
    const auto color = [&] {
        const auto a = std::uint8_t(any(3) == 0 ? 255 : any(256));
        return Color32::from_rgba_premultiplied(std::uint8_t(any(a + 1)), std::uint8_t(any(a + 1)), std::uint8_t(any(a + 1)), a);
    };
    // A rectangle uses colour a alone; a triangle has a at two corners and b at the third, which
    // gives the gradient.
    struct Shape {
        bool rect;
        float x, y, size;
        Color32 a, b;
    };
    const auto shape = [&] {
        // Quarter steps in x and the constant 0.37 in y put most edges off the pixel grid, so a
        // partial repaint has to reproduce coverage at fractional positions too.
        return Shape{any(2) == 0, float(any(560)) - 20.0f + float(any(4)) * 0.25f, float(any(360)) - 20.0f + 0.37f,
                     float(6 + any(40)), color(), color()};
    };
    const auto primitive = [&](const std::vector<Shape>& shapes) {
        Mesh m;
        m.texture_id = WHITE;
        // This backdrop spans the frame, so the layer keeps the same bounds, those of the clip,
        // whichever shapes come and go. Being translucent, it would show a different colour
        // wherever a partial repaint blended it twice.
        m.add_colored_rect({{0, 0}, {600, 400}}, Color32::from_rgba_premultiplied(10, 20, 30, 200));
        for (const Shape& s : shapes) {
            if (s.rect) {
                m.add_colored_rect({{s.x, s.y}, {s.x + s.size, s.y + s.size * 0.7f}}, s.a);
                continue;
            }
            // Indices count from the start of the mesh, so the three new vertices are addressed
            // from the number already there.
            const auto first = std::uint32_t(m.vertices.size());
            m.colored_vertex({s.x, s.y}, s.a);
            m.colored_vertex({s.x + s.size, s.y + 3.0f}, s.b);
            m.colored_vertex({s.x + 2.0f, s.y + s.size}, s.a);
            m.add_triangle(first, first + 1, first + 2);
        }
        // The second primitive does not change and lies over the first layer near its lower right,
        // so recomposited tiles there have to blend both in order.
        return std::vector<ClippedPrimitive>{{Rect{{4, 4}, {590, 396}}, std::move(m)}, triangle(500, 300, 60, Color32::from_rgba_premultiplied(0, 90, 0, 160))};
    };
    std::vector<Shape> shapes;
    for (int i = 0; i < 200; ++i) shapes.push_back(shape());
    RasterRenderer r = new_raster_renderer(false);
    Target t(600, 400);
    frame(r, t, primitive(shapes), white_texture());
    int partial = 0;
    for (int n = 0; n < 120; ++n) {
        // The list cannot run empty: 200 shapes less at most 120 erasures leave 80.
        const auto at = std::size_t(any(int(shapes.size())));
        switch (any(4)) {
            case 0: shapes[at].a = color(); break;
            case 1: shapes[at].x += float(any(9)) - 4.0f; break;
            // Inserting or erasing renumbers the vertices of the shapes that follow without
            // altering their pixels, so the renderer has to recognise them at shifted places in
            // the mesh.
            case 2: shapes.insert(shapes.begin() + std::ptrdiff_t(at), shape()); break;
            default: shapes.erase(shapes.begin() + std::ptrdiff_t(at)); break;
        }
        frame(r, t, primitive(shapes));
        const std::size_t all_tiles = r.tiles_across * r.tiles_down;
        // Counts frames that redrew one layer and composited under half the tiles. With 64-pixel
        // tiles, 600 × 400 gives 10 × 7 = 70, so fewer than 35. A move by zero changes nothing,
        // makes no new layer and is not counted, one reason why the final threshold lies well
        // under 120.
        partial += r.new_layer_count == 1 && r.composited_tile_count < all_tiles / 2 ? 1 : 0;
        RasterRenderer fresh = new_raster_renderer(false);
        Target f(600, 400);
        frame(fresh, f, primitive(shapes), white_texture());
        ASSERT_EQ(t.pixels, f.pixels) << "frame " << n;
    }
    EXPECT_GT(partial, 60) << "most small changes repaint only around themselves";
}

TEST(RenderPrimitives, AnIdenticalFrameRasterisesAndCompositesNothingButStillShows) {
    RasterRenderer r = new_raster_renderer(false);
    Target t(200, 150);
    const std::vector<ClippedPrimitive> prims = {rect({{10, 10}, {90, 60}}, Color32::from_rgb(200, 0, 0)),
                                                 triangle(100, 20, 40, Color32::from_rgba_premultiplied(0, 60, 0, 128))};
    frame(r, t, prims, white_texture());
    EXPECT_TRUE(r.resized);
    EXPECT_EQ(r.new_layer_count, 2u);
    const std::vector<std::uint32_t> first = t.pixels;
    frame(r, t, prims);
    EXPECT_FALSE(r.resized);
    EXPECT_EQ(r.new_layer_count, 0u);
    EXPECT_EQ(r.composited_tile_count, 0u);
    // frame() had wiped the target to the background, so equal pixels show that the stored picture
    // was put over it again although no tile was composited.
    EXPECT_EQ(t.pixels, first);
}

TEST(RenderPrimitives, OneChangedColourRedrawsOneLayerAndOnlyItsTiles) {
    RasterRenderer r = new_raster_renderer(false);
    Target t(300, 200);
    std::vector<ClippedPrimitive> prims = {triangle(5, 5, 40, Color32::from_rgb(1, 2, 3)),
                                           triangle(200, 130, 50, Color32::from_rgb(4, 5, 6))};
    frame(r, t, prims, white_texture());
    // Only the colours are edited in place; positions and indices stay, so the change must be
    // noticed from vertex colour alone.
    auto& second = std::get<Mesh>(prims[1].primitive);
    for (toolkit::Vertex& v : second.vertices) v.color = Color32::from_rgb(9, 9, 9);
    frame(r, t, prims);
    EXPECT_EQ(r.new_layer_count, 1u);
    // The triangle over 200..250 × 130..180 lies in tile columns 3 and (at 250) 3; rows 2.
    std::vector<std::size_t> dirty;
    // Flags are stored row by row and may hold other bits, hence the mask. A width of 300 gives 5
    // tiles across; 200 / 64 is column 3 and 130 / 64 is row 2, so the one expected index is 2 * 5
    // + 3 = 13.
    for (std::size_t i = 0; i < r.tile_flags.size(); ++i) {
        if (r.tile_flags[i] & TILE_DIRTY) dirty.push_back(i);
    }
    EXPECT_EQ(dirty, (std::vector<std::size_t>{2 * r.tiles_across + 3}));
    EXPECT_EQ(r.composited_tile_count, 1u);
    EXPECT_EQ(t.at(210, 140), pack_pixel(9, 9, 9, 255));
    // The other triangle's tile was not composited this time, yet it must still appear over the
    // repainted background.
    EXPECT_EQ(t.at(10, 10), pack_pixel(1, 2, 3, 255));
}

// A layer that leaves the cache hands its bitmap to the next new layer
// instead of it being freed and fresh memory faulted in.
TEST(RenderPrimitives, NewLayersReuseTheBitmapsOfLayersThatLeft) {
    RasterRenderer r = new_raster_renderer(false);
    Target t(300, 200);
    // Expects a single cached layer. The address serves for comparing identity later and is not to
    // be read through, as its layer may be gone by then.
    const auto only_bitmap = [&] {
        EXPECT_EQ(r.layers.size(), 1u);
        return r.layers.begin()->second.bitmap.data();
    };
    frame(r, t, {triangle(5, 5, 150, Color32::from_rgb(1, 1, 1))}, white_texture());
    const std::uint32_t* first = only_bitmap();
    frame(r, t, {triangle(5, 5, 150, Color32::from_rgb(2, 2, 2))});  // the first layer leaves
    // The second layer could not take the first bitmap, which was still held when drawing began;
    // afterwards its 150 * 150 * 4 = 90000 bytes wait among the spares, and the third layer picks
    // them up.
    EXPECT_GE(r.spare_bitmaps->bytes(), 150u * 150u * 4u);
    frame(r, t, {triangle(5, 5, 150, Color32::from_rgb(3, 3, 3))});
    EXPECT_EQ(only_bitmap(), first);
    EXPECT_EQ(t.at(10, 10), pack_pixel(3, 3, 3, 255));
    // The limit is 960000 bytes, four frames' worth of pixels, so spare bitmaps must not pile up.
    EXPECT_LT(renderer_memory(r), 4 * 300 * 200 * 4u);
}

TEST(RenderPrimitives, SwappingTwoPrimitivesRedrawsBothInTheNewOrder) {
    RasterRenderer r = new_raster_renderer(false);
    Target t(100, 100);
    const ClippedPrimitive red = rect({{10, 10}, {60, 60}}, Color32::from_rgb(255, 0, 0));
    const ClippedPrimitive blue = rect({{30, 30}, {80, 80}}, Color32::from_rgb(0, 0, 255));
    frame(r, t, {red, blue}, white_texture());
    EXPECT_EQ(t.at(40, 40), pack_pixel(0, 0, 255, 255));
    // The squares overlap from 30 to 60, where (40, 40) lies, and the later entry wins there.
    // Neither shape changed, but the order did, so both layers count as new.
    frame(r, t, {blue, red});
    EXPECT_EQ(r.new_layer_count, 2u);
    EXPECT_EQ(t.at(40, 40), pack_pixel(255, 0, 0, 255));
}

TEST(RenderPrimitives, AnEmptyListLeavesTheTargetAsItWas) {
    RasterRenderer r = new_raster_renderer(false);
    Target t(100, 100);
    frame(r, t, {rect({{10, 10}, {60, 60}}, Color32::from_rgb(255, 0, 0))}, white_texture());
    const std::vector<std::uint32_t> before = t.pixels;
    // Called directly because frame() would repaint the background and hide whether the old pixels
    // survive. The red square stays visible in the target even though the renderer's own picture
    // is now transparent.
    ASSERT_TRUE(render_primitives(r, t.view(), {}, {}, 1.0f));  // no background this time
    EXPECT_EQ(t.pixels, before);
    EXPECT_TRUE(r.layers.empty());
    EXPECT_EQ(r.new_layer_count, 0u);
    EXPECT_GT(r.composited_tile_count, 0u);  // composited away, to transparent
}

TEST(RenderPrimitives, AResizeEmptiesTheCacheAndRedrawsEveryLayer) {
    RasterRenderer r = new_raster_renderer(false);
    const std::vector<ClippedPrimitive> prims = {rect({{10, 10}, {60, 60}}, Color32::from_rgb(255, 0, 0)),
                                                 triangle(5, 5, 30, Color32::from_rgb(0, 255, 0))};
    Target a(100, 100);
    frame(r, a, prims, white_texture());
    Target b(130, 70);
    // No delta is passed: the resize discards layers but keeps textures, otherwise the meshes
    // could not be drawn here.
    frame(r, b, prims);
    EXPECT_TRUE(r.resized);
    // Partial tiles count as whole ones: 130 pixels need 3 tiles of 64 and 70 need 2, which makes
    // the six flags below.
    EXPECT_EQ(r.tiles_across, 3u);
    EXPECT_EQ(r.tiles_down, 2u);
    EXPECT_EQ(r.tile_flags.size(), 6u);
    EXPECT_EQ(r.new_layer_count, 2u);
    EXPECT_EQ(r.frame_buffer.size(), 130u * 70u);
    EXPECT_EQ(b.at(50, 50), pack_pixel(255, 0, 0, 255));
}

TEST(RenderPrimitives, TheRedBlueSwapReachesTheTarget) {
    for (const bool swap : {false, true}) {
        RasterRenderer r = new_raster_renderer(swap);
        Target t(40, 40);
        TexturesDelta tex;
        // A red texel too: textures are swapped on upload.
        tex.set.push_back({WHITE, toolkit::ImageDelta{{{2, 1}, {Color32::WHITE, Color32::from_rgb(255, 0, 0)}},
                                                      {toolkit::TextureFilter::Nearest}, std::nullopt}});
        Mesh textured;
        textured.texture_id = WHITE;
        // The three corners share one texture coordinate, so the whole triangle samples one texel:
        // 0.75 * 2 = 1.5 falls in texel 1, the red one. Nearest filtering keeps the white
        // neighbour from mixing in.
        for (const toolkit::Pos2 p : {toolkit::Pos2{20, 0}, {40, 0}, {20, 20}}) textured.vertices.push_back({p, {0.75f, 0.5f}, Color32::WHITE});
        textured.add_triangle(0, 1, 2);
        frame(r, t, {rect({{0, 0}, {10, 10}}, Color32::from_rgb(255, 0, 0)), {Rect::everything(), textured}}, tex);
        // Pixel (5, 5) takes its red from vertex colours and (22, 2) from the texture, so a swap
        // applied to just one of the two sources fails here.
        const std::uint32_t red = swap ? pack_pixel(0, 0, 255, 255) : pack_pixel(255, 0, 0, 255);
        EXPECT_EQ(t.at(5, 5), red) << swap;
        EXPECT_EQ(t.at(22, 2), red) << swap;
    }
}

TEST(RenderPrimitives, RefusedFramesChangeNothingAndSayWhy) {
    RasterRenderer r = new_raster_renderer(false);
    Target t(64, 64);
    frame(r, t, {rect({{0, 0}, {32, 32}}, Color32::from_rgb(9, 9, 9))}, white_texture());
    const std::vector<std::uint32_t> before = t.pixels;
    const std::vector<ClippedPrimitive> other = {rect({{0, 0}, {64, 64}}, Color32::from_rgb(1, 1, 1))};

    // The size claims 3 * 3 = 9 texels but one is supplied; these are the two numbers in the
    // expected message.
    TexturesDelta mismatched;
    mismatched.set.push_back({TextureId::user(5), toolkit::ImageDelta{{{3, 3}, {Color32::WHITE}}, {}, std::nullopt}});
    SurfaceView short_view = t.view();
    short_view.length -= 1;
    SurfaceView zero_width = t.view();
    zero_width.width = 0;
    struct Case {
        SurfaceView view;
        float ppp;
        const TexturesDelta* delta;
        const char* text;
    };
    const TexturesDelta none;
    // Messages are compared word for word, line breaks included. NaN is refused by the same test
    // as zero because NaN > 0.0 is false. The short view offers 4095 pixels where 64 * 64 = 4096
    // are needed.
    const Case cases[] = {
        {zero_width, 1.0f, &none, "assertion failed: width > 0"},
        {t.view(), 0.0f, &none, "assertion failed: pixels_per_point > 0.0"},
        {t.view(), std::numeric_limits<float>::quiet_NaN(), &none, "assertion failed: pixels_per_point > 0.0"},
        {short_view, 1.0f, &none, "assertion `left == right` failed\n  left: 4096\n right: 4095"},
        {t.view(), 1.0f, &mismatched, "assertion `left == right` failed\n  left: 9\n right: 1"},
    };
    for (const Case& c : cases) {
        // Each attempt carries a different, full-size rectangle, so a refusal that came after
        // drawing had started would show in the target.
        const auto result = render_primitives(r, c.view, other, *c.delta, c.ppp);
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error().text(), c.text);
        EXPECT_EQ(t.pixels, before);
        EXPECT_EQ(r.layers.size(), 1u);
    }
    // The renderer goes on as before.
    frame(r, t, {rect({{0, 0}, {32, 32}}, Color32::from_rgb(9, 9, 9))});
    // The layer count in the loop could not tell the old layer from a replacement. Zero new layers
    // can: the one from the first frame is still cached.
    EXPECT_EQ(r.new_layer_count, 0u);
}

TEST(RenderPrimitives, ATextureUploadedAndFreedInOneFrameIsUsedThenDropped) {
    RasterRenderer r = new_raster_renderer(false);
    Target t(32, 32);
    TexturesDelta d = white_texture();
    // Frees take effect after the frame is drawn, so the mesh can still sample the texture in this
    // frame.
    d.free.push_back(WHITE);
    frame(r, t, {rect({{0, 0}, {16, 16}}, Color32::from_rgb(7, 7, 7))}, d);
    EXPECT_EQ(t.at(4, 4), pack_pixel(7, 7, 7, 255));
    EXPECT_EQ(r.textures.find(WHITE), nullptr);
    // Generation 0 is what an id without a texture reports, so cached layers can tell that their
    // texture is gone.
    EXPECT_EQ(r.textures.generation(WHITE), 0u);
    // The next frame has no texture for the mesh: the layer goes, the tile shows the background.
    frame(r, t, {rect({{0, 0}, {16, 16}}, Color32::from_rgb(7, 7, 7))});
    EXPECT_EQ(t.at(4, 4), BACKGROUND);
}

// A new generation of a texture redraws the layers that use it.
TEST(RenderPrimitives, ANewTextureGenerationRedrawsItsLayers) {
    RasterRenderer r = new_raster_renderer(false);
    Target t(32, 32);
    const std::vector<ClippedPrimitive> prims = {rect({{0, 0}, {16, 16}}, Color32::WHITE)};
    frame(r, t, prims, white_texture());
    TexturesDelta grey;
    // Sent as a patch at (0, 0), not as a whole upload, so a partial change has to raise the
    // generation as well. The primitives are identical to the first frame's, which leaves the
    // generation as the only reason to redraw.
    grey.set.push_back({WHITE, toolkit::ImageDelta{{{1, 1}, {Color32::from_gray(100)}}, {}, std::array<std::size_t, 2>{0, 0}}});
    frame(r, t, prims, grey);
    EXPECT_EQ(r.new_layer_count, 1u);
    EXPECT_EQ(t.at(4, 4), pack_pixel(100, 100, 100, 255));
}

// A primitive is known again from what its layer was made of only when the
// frame around it is the same: each second frame here repeats the first's
// primitives word for word under what changed, and the next one changes a
// shape; every frame equals a fresh renderer's.
TEST(RenderPrimitives, TheSamePrimitiveUnderAnotherScaleOrClipIsDrawnForThatFrame) {
    const auto scene = [](float clip_right, float x) {
        return std::vector<ClippedPrimitive>{
            rect({{10, 10}, {50, 40}}, Color32::from_rgb(200, 10, 10), Rect{{0, 0}, {clip_right, 100}}),
            triangle(x, 20, 30, Color32::from_rgba_premultiplied(0, 60, 0, 128))};
    };
    struct Case {
        const char* what;
        float ppp_before, ppp_after, clip_before, clip_after;
    };
    // The rectangle ends at x = 50, so moving the clip from 100 to 90 alters no pixel while 30
    // cuts the shape.
    const Case cases[] = {
        {"a new scale", 1.0f, 1.5f, 100.0f, 100.0f},
        {"a clip moved beyond the shapes", 1.0f, 1.0f, 100.0f, 90.0f},
        {"a clip moved into the shapes", 1.0f, 1.0f, 100.0f, 30.0f},
    };
    for (const Case& c : cases) {
        RasterRenderer r = new_raster_renderer(false);
        Target t(150, 150);
        // Frame 1 keeps the meshes and changes only scale or clip, frame 2 moves the triangle by
        // one, and frame 3 repeats frame 2 exactly so that the count after the loop can be zero.
        const std::vector<std::pair<std::vector<ClippedPrimitive>, float>> frames = {
            {scene(c.clip_before, 60), c.ppp_before}, {scene(c.clip_after, 60), c.ppp_after},
            {scene(c.clip_after, 61), c.ppp_after}, {scene(c.clip_after, 61), c.ppp_after}};
        for (std::size_t n = 0; n < frames.size(); ++n) {
            const auto& [prims, ppp] = frames[n];
            frame(r, t, prims, n == 0 ? white_texture() : TexturesDelta{}, ppp);
            RasterRenderer fresh = new_raster_renderer(false);
            Target f(150, 150);
            frame(fresh, f, prims, white_texture(), ppp);
            ASSERT_EQ(t.pixels, f.pixels) << c.what << ", frame " << n;
        }
        EXPECT_EQ(r.new_layer_count, 0u) << c.what << ": the last frame repeats the one before";
    }
}

// Frames from the cached tessellation, their meshes handed back each time as
// a window does, so that meshes left untouched keep their stamps: each frame
// drawn incrementally equals a fresh renderer's, a moved clip over an
// untouched mesh included.
TEST(RenderPrimitives, StampedMeshesDrawAsAFreshRendererDrawsThem) {
    using toolkit::ClippedShape;
    // The lamp circle spans 112 to 128. A clip starting at 100 shows all of it and one starting at
    // 116 cuts off its left 4 pixels, while the circle itself stays the same.
    const auto scene = [](float dot_x, float lamp_clip_x) {
        const Rect all{{0, 0}, {150, 100}};
        return std::vector<ClippedShape>{
            {all, toolkit::rect_filled(Rect{{5, 5}, {90, 50}}, toolkit::CornerRadius::same(6), Color32::from_rgb(40, 44, 52))},
            {Rect{{20, 60}, {120, 95}}, toolkit::shape::CircleShape{{dot_x, 78}, 4.0f, Color32::from_rgb(250, 200, 0), {}}},
            {Rect{{lamp_clip_x, 10}, {lamp_clip_x + 30, 40}},
             toolkit::shape::CircleShape{{120, 25}, 8.0f, Color32::from_rgba_premultiplied(0, 120, 50, 128), {}}},
        };
    };
    // In order: a repeat, the dot moved by a quarter pixel, only the clip moved, both put back,
    // and a repeat of that.
    const std::vector<std::vector<ClippedShape>> frames = {scene(50, 100), scene(50, 100), scene(50.25f, 100),
                                                           scene(50.25f, 116), scene(50, 100), scene(50, 100)};
    toolkit::TessellationCache cache;
    std::vector<ClippedPrimitive> out;
    RasterRenderer r = new_raster_renderer(false);
    Target t(150, 100);
    std::size_t stamps_kept = 0;
    std::vector<std::uint64_t> last;
    for (std::size_t n = 0; n < frames.size(); ++n) {
        // The previous frame's meshes are moved out and handed in before out is assigned again.
        // Passing fresh meshes instead would lose the stamps this test is about.
        out = toolkit::tessellate_shapes(1.0f, {}, frames[n], {1, 1}, toolkit::take_meshes(std::move(out)), &cache);
        std::vector<std::uint64_t> stamps;
        for (const ClippedPrimitive& p : out) {
            const Mesh& m = std::get<Mesh>(p.primitive);
            stamps.push_back(m.stamp.of(m));
            // Counts meshes whose stamp also occurred in the frame before; zero is left out
            // because it does not identify a mesh.
            stamps_kept += std::count(last.begin(), last.end(), stamps.back()) != 0 && stamps.back() != 0 ? 1 : 0;
        }
        last = stamps;
        frame(r, t, out, n == 0 ? white_texture() : TexturesDelta{});
        RasterRenderer fresh = new_raster_renderer(false);
        Target f(150, 100);
        frame(fresh, f, out, white_texture());
        ASSERT_EQ(t.pixels, f.pixels) << "frame " << n;
    }
    // Guards against an empty success: if no stamp were carried over, the pixel comparisons would
    // pass without exercising reuse.
    EXPECT_GT(stamps_kept, 0u);
}

// Only 2 pixels high by default, so that layers thousands of pixels wide remain cheap to draw.
std::vector<ClippedPrimitive> strip(float width, float height = 2.0f) {
    return {rect({{0, 0}, {width, height}}, Color32::from_rgb(1, 1, 1))};
}

TEST(RenderLayerJob, LayerSizesFractionsAndTileLists) {
    TextureStore store;
    const TexturesDelta white = white_texture();
    ASSERT_TRUE(apply_texture_delta(store, white.set));
    const LayerCache cache;
    const auto job = [&](const ClippedPrimitive& p, float frame_width, float frame_height = 200.0f) {
        // Tile counts are rounded up: a width of 300 gives (300 + 63) / 64 = 5. The context refers
        // to the store and the cache by pointer, so both must outlive the call; the cache is
        // empty, leaving nothing to reuse.
        const LayerJobContext ctx{(std::uint64_t(frame_width) + 63) / 64, (std::uint64_t(frame_height) + 63) / 64,
                                  frame_width, frame_height, &store, &cache, nullptr, SimdLevel::Scalar, false, 1.0f, {}};
        return render_layer_job(ctx, 7, p);
    };
    using Kind = LayerJobResult::Kind;
    // The frame is 9000 wide and does not cut either strip, so the layer's own width decides: 8192
    // is still drawn, 8193 is not.
    EXPECT_EQ(job(strip(8193)[0], 9000).kind, Kind::Skipped);
    EXPECT_EQ(job(strip(8192)[0], 9000).kind, Kind::Rasterised);
    EXPECT_EQ(job(rect({{0, 0}, {10, 10}}, Color32::WHITE, Rect{{5, 0}, {5, 10}}), 100).kind, Kind::Skipped);  // zero-width clip
    toolkit::PaintCallback callback;
    EXPECT_EQ(job(ClippedPrimitive{Rect::everything(), callback}, 100).kind, Kind::Skipped);

    // Fractional positions: min x 10.25 → x 10.
    const LayerJobResult frac = job(rect({{10.25f, 3.5f}, {20.75f, 9.0f}}, Color32::WHITE), 100);
    ASSERT_EQ(frac.kind, Kind::Rasterised);
    EXPECT_EQ(frac.record.x, 10u);
    EXPECT_EQ(frac.record.y, 3u);
    // The right edge at 20.75 reaches into column 20, so the layer covers columns 10 to 20, eleven
    // in all.
    EXPECT_EQ(frac.record.width, 11u);
    EXPECT_EQ(frac.record.index, 7u);

    // A layer at x = 70, 100 wide, with pixels only in columns 128-169: tile column 2 only.
    Mesh m;
    m.texture_id = WHITE;
    // The transparent rectangle widens the layer's bounds without leaving a visible pixel. Tiles
    // are counted in frame coordinates: the white one starts at x = 130, in column 2, whereas its
    // offset inside the layer, 60, would point to column 0. Its y of 70 to 80 lies in row 1.
    m.add_colored_rect({{70, 0}, {170, 10}}, Color32::TRANSPARENT);
    m.add_colored_rect({{130, 70}, {160, 80}}, Color32::WHITE);
    const LayerJobResult tiles = job({Rect::everything(), m}, 300);
    ASSERT_EQ(tiles.kind, Kind::Rasterised);
    EXPECT_EQ(tiles.record.x, 70u);
    EXPECT_EQ(tiles.record.tiles, (std::vector<std::uint32_t>{tile_id(2, 1)}));
}

// Past 4096 pixels the set-up snaps to quarter pixels: a layer 4097 wide
// draws a slanted edge as raster_mesh_large does.
TEST(RenderLayerJob, WideLayersTakeTheQuarterPixelSetUp) {
    TextureStore store;
    ASSERT_TRUE(apply_texture_delta(store, white_texture().set));
    const LayerCache cache;
    Mesh m;
    m.texture_id = WHITE;
    const Color32 c = Color32::from_rgb(5, 5, 5);
    // 0.1 and 16.9 lie off the quarter-pixel grid: truncated to quarters, 16.9 becomes 16.75,
    // while at 1/256 it stays near 16.898. The slanted edge therefore differs between the two
    // precisions.
    for (const toolkit::Pos2 p : {toolkit::Pos2{0.1f, 0.0f}, {4097.0f, 0.0f}, {0.1f, 16.9f}}) m.colored_vertex(p, c);
    m.add_triangle(0, 1, 2);
    const LayerJobContext ctx{65, 1, 4097, 17, &store, &cache, nullptr, SimdLevel::Scalar, false, 1.0f, {}};
    const LayerJobResult layer = render_layer_job(ctx, 0, {Rect::everything(), m});
    ASSERT_EQ(layer.kind, LayerJobResult::Kind::Rasterised);
    ASSERT_EQ(layer.record.width, 4097u);
    // The same mesh drawn directly at each precision, over the layer's rectangle.
    const PixelMesh pixels{WHITE, m.indices, m.vertices};
    const auto direct = [&](bool large) {
        toolkit::PixelBuffer bitmap(4097 * 17, 0);
        const SurfaceView view = *new_surface_view(bitmap.data(), bitmap.size(), 4097, 17);
        raster_layer_mesh(large, SimdLevel::Scalar, store.textures, view, ClipRect{0.1f, 0.0f, 4097.0f, 16.9f}, pixels, 0, 0);
        return bitmap;
    };
    EXPECT_EQ(layer.record.bitmap, direct(true));
    // Without this second check the first would prove little, since it would also hold if both
    // precisions gave the same bitmap.
    EXPECT_NE(layer.record.bitmap, direct(false));
}

// The pixel bounds skip NaN positions and keep nan_min's and nan_max's choice
// between equal zeros (the second side), whatever bounds they start from.
TEST(RenderLayerJob, PixelBoundsFollowTheNanIgnoringMinAndMax) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN(), INF = std::numeric_limits<float>::infinity();
    constexpr float BIG = std::numeric_limits<float>::max();
    struct Case {
        std::vector<toolkit::Pos2> points;
        std::array<float, 2> lo, hi;
    };
    // The largest finite values are neutral starting bounds: any smaller or larger number replaces
    // them, and a mesh of NaN alone leaves them as they are. In the case of zeros, lo starts as
    // (0.0, -0.0) and ends as (-0.0, 0.0), because the later of two equal zeros is taken.
    const Case cases[] = {
        {{{3, 4}, {NaN, 9}, {-2, NaN}, {5, -1}}, {BIG, BIG}, {-BIG, -BIG}},
        {{{0.0f, -0.0f}, {-0.0f, 0.0f}}, {0.0f, -0.0f}, {-0.0f, 0.0f}},
        {{{NaN, NaN}}, {BIG, BIG}, {-BIG, -BIG}},
        {{{-INF, 2}, {INF, -INF}}, {BIG, BIG}, {-BIG, -BIG}},
        {{{1, 2}, {NaN, 7}}, {NaN, BIG}, {-BIG, NaN}},  // a bound that starts as NaN takes the first number
    };
    for (const float ppp : {1.0f, 1.5f}) {
        for (const Case& c : cases) {
            Mesh m;
            for (const toolkit::Pos2 p : c.points) m.colored_vertex(p, Color32::WHITE);
            // The bounds are both input and output, so the expected values start from the same
            // numbers and are built up point by point.
            std::array<float, 2> lo = c.lo, hi = c.hi, want_lo = c.lo, want_hi = c.hi;
            for (const toolkit::Pos2 p : c.points) {
                const float x = p.x * ppp, y = p.y * ppp;
                want_lo = {numeric_core::nan_min(want_lo[0], x), numeric_core::nan_min(want_lo[1], y)};
                want_hi = {numeric_core::nan_max(want_hi[0], x), numeric_core::nan_max(want_hi[1], y)};
            }
            (void)primitive_pixel_bounds(m, false, ppp, lo, hi);
            // Compared as bit patterns because float equality would accept 0.0 for -0.0 and would
            // reject a NaN even where both sides hold the same one.
            const auto bits = [](const std::array<float, 2>& v) {
                return std::array{std::bit_cast<std::uint32_t>(v[0]), std::bit_cast<std::uint32_t>(v[1])};
            };
            EXPECT_EQ(bits(lo), bits(want_lo)) << "case " << (&c - cases) << " at " << ppp;
            EXPECT_EQ(bits(hi), bits(want_hi)) << "case " << (&c - cases) << " at " << ppp;
        }
    }
}

}  // namespace
}  // namespace raster_kit::renderer_test
