// The damage of frames whose meshes carry their tessellator's stamps equals
// the damage found by comparing every mesh with the kept copy.
#include "raster_kit/damage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "toolkit/tessellator.hpp"

namespace raster_kit::damage_test {
namespace {

using namespace toolkit;

constexpr std::uint64_t WIDTH = 200, HEIGHT = 120;
const TextureId PICTURE = TextureId::user(7);

// A panel, a dot and a lamp under clips of their own, and a picture.
struct Scene {
    float dot_x = 60.0f;
    Rect lamp_clip = Rect::from_min_size({120, 10}, {40, 40});
    bool with_picture = true;

    std::vector<ClippedShape> shapes() const {
        const Rect all = Rect::from_min_size({0, 0}, {200, 120});
        const Rect dots = Rect::from_min_size({40, 60}, {80, 40});
        auto picture = std::make_shared<Mesh>();
        picture->add_colored_rect(Rect::from_min_size({10, 90}, {20, 20}), Color32::WHITE);
        picture->texture_id = PICTURE;
        std::vector<ClippedShape> s = {
            {all, rect_filled(Rect::from_min_size({5, 5}, {100, 50}), CornerRadius::same(6), Color32::from_rgb(40, 44, 52))},
            {all, shape::CircleShape{{30, 30}, 9.0f, Color32::from_rgb(90, 160, 255), {1.5f, Color32::WHITE}}},
            {dots, shape::CircleShape{{dot_x, 80}, 4.0f, Color32::from_rgb(250, 200, 0), {}}},
            {lamp_clip, shape::CircleShape{{140, 30}, 8.0f, Color32::from_rgb(0, 250, 100), {}}},
        };
        if (with_picture) s.push_back({all, shape::MeshShape{picture}});
        return s;
    }
};

// One frame: what is drawn, the picture's texture generation, what the
// caller does to the pool handed back, and whether the renderers see it.
struct Frame {
    Scene scene;
    std::uint64_t picture_generation = 1;
    std::function<void(std::vector<Mesh>&)> recycle;
    bool painted = true;
};

std::set<std::uint64_t> stamps_of(const std::vector<ClippedPrimitive>& primitives) {
    std::set<std::uint64_t> stamps;
    for (const ClippedPrimitive& p : primitives) {
        if (const auto* m = std::get_if<Mesh>(&p.primitive); m != nullptr && m->stamp.of(*m) != 0) stamps.insert(m->stamp.of(*m));
    }
    return stamps;
}

TEST(FrameDamage, StampedMeshesGiveTheDamageComparingFinds) {
    const auto same = [](std::vector<Mesh>&) {};
    const Scene base;
    Scene moved_dot = base;
    moved_dot.dot_x += 0.25f;
    Scene moved_clip = base;
    moved_clip.lamp_clip = moved_clip.lamp_clip.translate({16, 0});
    Scene shorter = base;
    shorter.with_picture = false;
    struct Case {
        const char* what;
        std::vector<Frame> frames;  // after a first frame of `base`
        // The caller's write to the last frame's output before it is painted.
        std::function<void(std::vector<ClippedPrimitive>&)> write = [](std::vector<ClippedPrimitive>&) {};
        bool untouched_meshes = true;  // some mesh is left as the frame before gave it
    };
    const auto no_write = [](std::vector<ClippedPrimitive>&) {};
    const std::vector<Case> cases = {
        {"the same meshes", {{base, 1, same}}},
        {"a changed vertex", {{moved_dot, 1, same}}},
        {"a moved clip", {{moved_clip, 1, same}}},
        {"a new texture generation", {{base, 2, same}}},
        {"a shorter frame", {{shorter, 1, same}, {base, 1, same}}},
        {"a recycled pool in another order",
         {{base, 1, [](std::vector<Mesh>& pool) { std::reverse(pool.begin(), pool.end()); }}},
         no_write,
         false},
        {"a skipped frame", {{moved_dot, 1, same, false}, {base, 1, same}}},
        {"a skipped frame that changed", {{base, 1, same, false}, {moved_dot, 1, same}}},
        {"the caller's own write",
         {{base, 1, same}},
         [](std::vector<ClippedPrimitive>& out) {
             Mesh& m = std::get<Mesh>(out[0].primitive);
             m.clear();
             m.add_colored_rect(Rect::from_min_size({50, 5}, {20, 20}), Color32::WHITE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TessellationCache cache;
        FrameDamage stamped{16}, compared{16};
        std::vector<ClippedPrimitive> out;
        std::set<std::uint64_t> last_painted;
        std::size_t stamps_seen_again = 0;
        std::vector<Frame> frames{{base, 1, same}};
        frames.insert(frames.end(), c.frames.begin(), c.frames.end());
        for (std::size_t f = 0; f < frames.size(); ++f) {
            SCOPED_TRACE(f);
            std::vector<Mesh> pool = take_meshes(std::move(out));
            frames[f].recycle(pool);
            out = tessellate_shapes(1.0f, {}, frames[f].scene.shapes(), {1, 1}, std::move(pool), &cache);
            if (f + 1 == frames.size()) c.write(out);
            if (!frames[f].painted) continue;
            const GenerationMap generations{{PICTURE, frames[f].picture_generation}};
            const std::vector<ClippedPrimitive> unstamped = out;  // a copy keeps no stamps
            ASSERT_TRUE(stamps_of(unstamped).empty());
            stamped.update(out, 1.0f, WIDTH, HEIGHT, generations, f == 0);
            compared.update(unstamped, 1.0f, WIDTH, HEIGHT, generations, f == 0);
            EXPECT_EQ(stamped.dirty(), compared.dirty());
            EXPECT_EQ(stamped.placed(), compared.placed());
            EXPECT_EQ(stamped.dirty_tile_count(), compared.dirty_tile_count());
            const std::set<std::uint64_t> now = stamps_of(out);
            stamps_seen_again += std::size_t(std::count_if(now.begin(), now.end(), [&](std::uint64_t s) { return last_painted.contains(s); }));
            last_painted = now;
        }
        // Where meshes came through untouched, their stamps did the work.
        EXPECT_EQ(stamps_seen_again > 0, c.untouched_meshes);
    }
}

}  // namespace
}  // namespace raster_kit::damage_test
