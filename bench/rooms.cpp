// Per-frame cost of the room and the acoustic room at 48 kHz with their
// default settings and with size changes in progress, frame by frame and
// through the block form (second argument: the block size, 0 for frames).
// Items are stereo frames, so ns per frame is 1e9 / items_per_second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "fx_core/acoustic_room.hpp"
#include "fx_core/room.hpp"

namespace {

using namespace fx_core;

constexpr std::size_t BLOCK = 256;

std::array<float, BLOCK> make_input(std::uint64_t seed) {
    std::array<float, BLOCK> in{};
    std::uint64_t s = seed;
    for (float& v : in) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        v = static_cast<float>(static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0) - 0.5);
    }
    return in;
}

// The bench block through the room in blocks of `block` frames, or frame by frame.
void run_block(RoomState& room, const std::array<float, BLOCK>& in_l, const std::array<float, BLOCK>& in_r,
               std::size_t block) {
    if (block == 0) {
        for (std::size_t i = 0; i < BLOCK; ++i) benchmark::DoNotOptimize(process_room(room, in_l[i], in_r[i]));
        return;
    }
    std::array<float, BLOCK> l = in_l, r = in_r;
    for (std::size_t i = 0; i < BLOCK; i += block) process_room_block(room, l.data() + i, r.data() + i, std::min(block, BLOCK - i));
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
}

std::array<double, 13> room_defaults() {
    std::array<double, 13> v{};
    for (std::size_t i = 0; i < 13; ++i) v[i] = ROOM_DESCRIPTORS[i].default_value;
    return v;
}

void BM_RoomProcess(benchmark::State& state) {
    auto v = room_defaults();
    v[0] = 0.4;
    RoomState room = prepare_room(*room_storage(48000.0), v);
    const bool gliding = state.range(0) != 0;
    const auto in_l = make_input(1), in_r = make_input(2);
    std::uint64_t blocks = 0;
    for (auto _ : state) {
        if (gliding && blocks++ % 64 == 0) {
            // Keep the size moving so the decay gains are derived at every check.
            v[3] = v[3] > 1.5 ? 0.7 : 1.9;
            update_room(room, v);
        }
        run_block(room, in_l, in_r, static_cast<std::size_t>(state.range(1)));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_RoomProcess)->ArgsProduct({{0, 1}, {0, 64, 256}});

void BM_AcousticRoomProcess(benchmark::State& state) {
    std::array<double, 18> v{};
    for (std::size_t i = 0; i < 18; ++i) v[i] = ACOUSTIC_ROOM_DESCRIPTORS[i].default_value;
    v[0] = 0.4;
    RoomState room = prepare_acoustic_room(*room_storage(48000.0), v);
    const bool crossfading = state.range(0) != 0;
    const auto in_l = make_input(3), in_r = make_input(4);
    std::uint64_t blocks = 0;
    for (auto _ : state) {
        if (crossfading && blocks++ % 4 == 0) {
            // A new size every 1024 frames keeps both tank positions read.
            v[3] = v[3] > 1.5 ? 0.7 : 1.9;
            update_acoustic_room(room, v);
        }
        run_block(room, in_l, in_r, static_cast<std::size_t>(state.range(1)));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BLOCK));
}
BENCHMARK(BM_AcousticRoomProcess)->ArgsProduct({{0, 1}, {0, 64, 256}});

}  // namespace

BENCHMARK_MAIN();
