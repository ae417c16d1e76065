// Arbitrary jobs (any float bits, any colours, any texture) through every
// span kernel and the row blend at each SIMD level this processor has: the
// bytes must equal the scalar level's.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster_kit/kernels.hpp"

namespace {

using namespace raster_kit;

// Hands out the fuzz input front to back as plain values. Once it runs short, the bytes that are
// left fill the start of the value and the rest stays zero, so an input of any length describes a
// complete job.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    template <class T>
    T take() {
        T v{};
        const std::size_t n = std::min(sizeof(T), size);
        std::memcpy(&v, data, n);
        data += n;
        size -= n;
        return v;
    }
};

constexpr std::size_t MAX_SIDE = 72;

}  // namespace

// The order of the take() calls is the input format: adding, dropping or moving one gives every
// saved input another meaning.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    // 0 to 5 index the fill kernels in `run`, 6 and 7 are the textured ones, 8 is the row blend.
    const auto kind = in.take<std::uint8_t>() % 9;
    const std::int64_t scale = in.take<std::uint8_t>() % 2 ? SCALE_LARGE : SCALE_FINE;
    const std::size_t width = 1 + in.take<std::uint8_t>() % MAX_SIDE, height = 1 + in.take<std::uint8_t>() % 24;

    TriangleJob j;
    // Keeps the box inside the target, as the kernels require. With width 10 and x_min 7 the
    // extent is taken modulo 4, so x_max is 7 to 10; an empty box is possible.
    j.x_min = in.take<std::uint8_t>() % (width + 1);
    j.y_min = in.take<std::uint8_t>() % (height + 1);
    j.x_max = j.x_min + in.take<std::uint8_t>() % (width + 1 - std::size_t(j.x_min));
    j.y_max = j.y_min + in.take<std::uint8_t>() % (height + 1 - std::size_t(j.y_min));
    // Raw bits, so NaN, infinities and denormals occur, and the bounds need not match the
    // positions.
    for (Point2* p : {&j.p0, &j.p1, &j.p2, &j.uv0, &j.uv1, &j.uv2, &j.bounds_min, &j.bounds_max}) {
        p->x = in.take<float>();
        p->y = in.take<float>();
    }
    for (Float4* c : {&j.c0, &j.c1, &j.c2}) {
        for (float& v : *c) v = in.take<float>();
    }
    j.texel = in.take<std::uint32_t>();
    j.color = in.take<std::uint32_t>();
    j.solid_color = in.take<std::uint32_t>();

    StoredTexture tex;
    tex.width = 1 + in.take<std::uint8_t>() % 8;
    tex.height = 1 + in.take<std::uint8_t>() % 8;
    tex.width_f = float(tex.width);
    tex.height_f = float(tex.height);
    tex.width_m1 = std::int32_t(tex.width - 1);
    tex.height_m1 = std::int32_t(tex.height - 1);
    const auto options = in.take<std::uint8_t>();
    tex.options.magnification = options & 1 ? toolkit::TextureFilter::Linear : toolkit::TextureFilter::Nearest;
    // Bit 0 chose the filter, the bits above it choose the wrap mode: options 5 gives Linear and
    // mode 2.
    tex.options.wrap_mode = toolkit::TextureWrapMode((options >> 1) % 3);
    for (std::uint64_t i = 0; i < tex.width * tex.height; ++i) tex.texels.push_back(in.take<std::uint32_t>());
    tex.first_texel = tex.texels[0];

    std::vector<std::uint32_t> below(width * height);
    // Pixels past the end of the input are opaque black, not the transparent zeros take() would
    // give.
    for (std::uint32_t& p : below) p = in.size ? in.take<std::uint32_t>() : 0xff000000u;

    const SimdLevel best = detect_simd_level();
    std::vector<std::uint32_t> want = below;
    const SurfaceView want_view = *new_surface_view(want.data(), want.size(), width, height);
    const auto run = [&](SimdLevel level, const SurfaceView& view, std::vector<std::uint32_t>& pixels) {
        const SpanKernels& k = span_kernels(level, scale);
        const FillKernel fills[] = {k.fill_triangle_solid, k.blend_triangle_solid, k.fill_triangle_gradient,
                                    k.blend_triangle_gradient, k.fill_rect_solid, k.blend_rect_solid};
        // The row blend reads `below` and writes its copy; x_min, at most width, shortens the
        // count to vary the leftover pixels after the last full SIMD step.
        if (kind < 6) fills[kind](view, j);
        else if (kind == 6) k.blend_triangle_textured(view, tex, j);
        else if (kind == 7) k.blend_triangle_textured_gradient(view, tex, j);
        else blend_row(level, below.data(), pixels.data(), pixels.size() - std::size_t(j.x_min));
    };
    run(SimdLevel::Scalar, want_view, want);
    for (const SimdLevel level : {SimdLevel::Sse41, SimdLevel::Avx2}) {
        // Running a level above the processor's would execute instructions it lacks.
        if (level > best) continue;
        // Blending changes pixels in place, so each level starts from its own copy of `below`.
        std::vector<std::uint32_t> got = below;
        run(level, *new_surface_view(got.data(), got.size(), width, height), got);
        // Compares the whole target, so a stray write outside the clip box shows too; the trap
        // makes the fuzzer keep the input.
        if (got != want) __builtin_trap();
    }
    return 0;
}
