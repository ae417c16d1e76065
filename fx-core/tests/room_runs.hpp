// Digest runners shared by the room and acoustic-room tests: the two rooms
// run through the same frame and block entry points and differ only in
// their settings and how a change reaches the state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "fx_core/room.hpp"
#include "test_support/alloc_counter.hpp"
#include "test_support/digest.hpp"
#include "test_support/signals.hpp"

namespace fx_core::room_runs {

// A setting that changes before the frame (or block) of the given index.
struct Change {
    std::size_t at;
    std::size_t slot;
    double value;
};

struct Input {
    std::vector<float> left;
    std::vector<float> right;
};

inline Input noise_pair(std::size_t frames, unsigned seed) {
    return {test_support::noise(frames, seed, 0.6f), test_support::noise(frames, seed + 1, 0.6f)};
}

// 9000 frames, one at a time, the input followed by silence; update(state,
// values) applies the values after each change.
template <class Values, class Update>
std::uint64_t frame_digest(RoomState& s, Values v, std::span<const Change> changes, const Input& in, Update update) {
    test_support::BitsDigest digest;
    std::size_t next = 0;
    for (std::size_t n = 0; n < 9000; ++n) {
        while (next < changes.size() && changes[next].at == n) {
            v[changes[next].slot] = changes[next].value;
            update(s, v);
            ++next;
        }
        const float l = n < in.left.size() ? in.left[n] : 0.0f;
        const float r = n < in.right.size() ? in.right[n] : 0.0f;
        const auto [a, b] = process_room(s, l, r);
        digest.add(a);
        digest.add(b);
    }
    return digest.value();
}

// Two rounds of every test block size; every fourth block frame by frame,
// the rest through the block form.
template <class Values, class Update>
std::uint64_t block_digest(RoomState& s, Values v, std::span<const Change> changes, const Input& in, Update update) {
    test_support::BitsDigest digest;
    std::vector<float> l, r;
    std::size_t at = 0, next = 0;
    for (std::size_t b = 0; b < 2 * std::size(test_support::kBlockSizes); ++b) {
        while (next < changes.size() && changes[next].at == b) {
            v[changes[next].slot] = changes[next].value;
            update(s, v);
            ++next;
        }
        const std::size_t n = test_support::kBlockSizes[b % std::size(test_support::kBlockSizes)];
        l.assign(n, 0.0f);
        r.assign(n, 0.0f);
        for (std::size_t j = 0; j < n && at + j < in.left.size(); ++j) {
            l[j] = in.left[at + j];
            r[j] = in.right[at + j];
        }
        if (b % 4 == 3) {
            for (std::size_t j = 0; j < n; ++j) std::tie(l[j], r[j]) = process_room(s, l[j], r[j]);
        } else {
            process_room_block(s, l.data(), r.data(), n);
        }
        digest.add(l);
        digest.add(r);
        at += n;
    }
    return digest.value();
}

}  // namespace fx_core::room_runs
