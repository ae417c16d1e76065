#pragma once
// The standalone program's audio-thread side of the engine: the rack hand-off
// from the user interface, the demo-riff player, the meter wake-up throttle
// and the block renderer the output callback runs. Everything the audio
// thread calls here takes no lock, allocates nothing and frees nothing; the
// user interface frees every rack box.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "audio_device/capture.hpp"
#include "bv_engine/chain.hpp"
#include "bv_engine/rack.hpp"
#include "platform/wake.hpp"
#include "sync_core/spsc_ring.hpp"

namespace bv_engine {

using audio_device::CapturedFrame;
using audio_device::CaptureRing;
using TunerRing = sync_core::SpscRing<float>;

// A rack crosses between the threads boxed, as one pointer. The box belongs
// to whichever thread last took it out of the pending slot or the return ring.
using ConfigBox = RackState*;
using ReturnRing = sync_core::SpscRing<ConfigBox>;

// The pending slot holds only the newest rack: publishing over a rack the
// audio thread has not taken yet frees the older one. The audio thread sends
// every box it took back through the return ring, so it never frees one.
class ConfigHandoff {
public:
    static constexpr std::size_t RETURN_CAPACITY = 8;
    static constexpr std::size_t MIN_RETURN_CAPACITY = 4;

    explicit ConfigHandoff(std::size_t return_capacity = RETURN_CAPACITY);
    static std::shared_ptr<ConfigHandoff> create(std::size_t return_capacity = RETURN_CAPACITY);
    // Frees the pending box and every returned box.
    ~ConfigHandoff();
    ConfigHandoff(const ConfigHandoff&) = delete;
    ConfigHandoff& operator=(const ConfigHandoff&) = delete;

    // User-interface thread.
    void publish_config(std::unique_ptr<RackState> box);
    // Frees the boxes the audio thread has sent back; returns how many.
    std::size_t collect_returned();

    // Audio thread.
    ConfigBox take_pending() noexcept;
    // False when the return ring is full; the box stays the caller's.
    bool return_box(ConfigBox box) noexcept;
    void set_parked(bool parked) noexcept;

    // Whether the audio thread holds a box it could not return yet.
    bool parked() const noexcept;
    std::size_t return_capacity() const noexcept { return returned_.capacity(); }

private:
    ReturnRing returned_;
    std::atomic<ConfigBox> pending_{nullptr};
    std::atomic<bool> parked_{false};
};

// Replaces the live input by one of the pre-rendered demo riffs, faded in and
// out over 18 ms with a raised cosine. The loop restarts from its beginning
// after a complete fade-out or a change of variant.
class RiffPlayer {
public:
    static constexpr std::size_t VARIANT_COUNT = 3;

    // Renders all variants at the rate; allocates, so never on the audio thread.
    explicit RiffPlayer(std::uint32_t sample_rate);
    // Plays the given loops (an empty loop is never mixed).
    RiffPlayer(std::array<std::vector<float>, VARIANT_COUNT> riffs, std::uint32_t sample_rate);

    // Audio thread: mixes over the frames in place.
    void mix(std::span<CapturedFrame> frames, bool on, std::uint64_t variant) noexcept;

    std::uint64_t variant() const noexcept { return variant_; }
    std::size_t position() const noexcept { return position_; }
    double fade() const noexcept { return fade_; }
    double fade_step() const noexcept { return fade_step_; }
    std::span<const float> riff(std::size_t variant) const noexcept { return riffs_[variant]; }

private:
    std::array<std::vector<float>, VARIANT_COUNT> riffs_;
    std::uint64_t variant_ = 0;
    std::size_t position_ = 0;
    // Kept in double so an 18 ms fade takes exactly 0.018·rate frames at the
    // usual rates instead of one frame more from float rounding.
    double fade_ = 0.0;
    double fade_step_;
};

// The snapshot in the steps the user interface can show (half-dB levels and
// coarse read-outs), so a change too small to see does not count as movement.
using QuantisedMeters = std::array<std::int32_t, 9>;
QuantisedMeters quantise_meters(const ChainMeterValues& meters) noexcept;

// Decides when the audio thread wakes the user interface: at most every
// 33 ms while the meters move, every 250 ms while they stand still.
class MeterThrottle {
public:
    explicit MeterThrottle(std::uint32_t sample_rate) noexcept;

    // Counts the frames just rendered; true when the listener should be woken.
    bool update(const ChainMeterValues& meters, std::uint32_t frames) noexcept;

    std::uint32_t changed_interval() const noexcept { return changed_interval_; }
    std::uint32_t unchanged_interval() const noexcept { return unchanged_interval_; }

private:
    bool present_ = false;
    QuantisedMeters published_{};
    std::uint32_t changed_interval_;
    std::uint32_t unchanged_interval_;
    std::uint32_t frames_ = 0;
};

// Wakes the user interface from the audio thread. notify() only sets an
// atomic flag and, when one was opened, writes to an eventfd the UI loop can
// poll: it never calls into UI code, which may take locks.
class RepaintSignal {
public:
    // with_event_fd: also open a non-blocking eventfd (the flag alone is
    // kept when the system refuses one).
    explicit RepaintSignal(bool with_event_fd = false);
    static std::shared_ptr<RepaintSignal> create(bool with_event_fd = false);
    ~RepaintSignal();
    RepaintSignal(const RepaintSignal&) = delete;
    RepaintSignal& operator=(const RepaintSignal&) = delete;

    // Audio thread.
    void notify() noexcept;

    // User-interface thread: whether a wake-up came since the last call;
    // also empties the eventfd.
    bool take() noexcept;
    // The eventfd to poll for reading, or −1.
    int event_fd() const noexcept { return wake_.valid() ? wake_.fd() : -1; }

private:
    std::atomic<bool> pending_{false};
    platform::WakeFd wake_;
};

// How the captured input keeps up with the output, for the application's
// status. Input and output devices may run on clocks that drift apart: the
// renderer skips ahead when the input backlog stands too long (an overrun)
// and holds the input back after it ran dry until a backlog has built up
// again (an underrun). Written by the audio thread, read by any.
struct CaptureHealth {
    std::atomic<std::uint64_t> overruns{0};
    std::atomic<std::uint64_t> underruns{0};
    // Captured frames waiting when the last output block started.
    std::atomic<std::uint32_t> queued_frames{0};
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free);

// A backlog that stays above CAPTURE_SKIP_BACKLOG frames for a quarter of a
// second (the least seen over that time, so a bursty input does not count)
// is cut to CAPTURE_KEEP_BACKLOG, the margin that absorbs the devices'
// jitter; the jump is crossfaded over CAPTURE_CROSSFADE_FRAMES.
inline constexpr std::size_t CAPTURE_SKIP_BACKLOG = 1024;
inline constexpr std::size_t CAPTURE_KEEP_BACKLOG = 256;
inline constexpr std::size_t CAPTURE_CROSSFADE_FRAMES = 64;

using SharedFlag = std::shared_ptr<std::atomic<bool>>;
using SharedVariant = std::shared_ptr<std::atomic<std::uint64_t>>;

// What the output callback runs for every device buffer: takes the newest
// rack from the hand-off, pops captured frames, feeds the tuner, mixes the
// demo riff, runs the prepared chain and wakes the user interface at a
// limited rate. Built where the output stream prepares its engine; only
// render_block runs on the audio thread.
class EngineRenderer {
public:
    static constexpr std::size_t CHUNK_FRAMES = CHAIN_MAX_BLOCK;

    // parked_box: a box an earlier renderer could not return yet, or null.
    // Absent rings mean no input and no tuner; absent flags read as off; an
    // absent hand-off never delivers a rack.
    EngineRenderer(std::uint32_t sample_rate, const RackState& config, std::shared_ptr<ConfigHandoff> handoff,
                   std::unique_ptr<RackState> parked_box, std::shared_ptr<CaptureRing> capture,
                   std::shared_ptr<TunerRing> tuner, std::shared_ptr<RepaintSignal> meter_callback,
                   SharedFlag bypass, SharedFlag riff_on, SharedVariant riff_variant);
    // Hands a parked box back through the return ring, or frees it when the
    // ring is full; either way the parked flag is cleared.
    ~EngineRenderer();
    EngineRenderer(const EngineRenderer&) = delete;
    EngineRenderer& operator=(const EngineRenderer&) = delete;

    // Audio thread. Fills both blocks; past the shorter one's length the
    // longer one is zeroed.
    void render_block(std::span<float> left, std::span<float> right) noexcept;

    const PreparedChain& chain() const noexcept { return chain_; }
    const std::shared_ptr<ChainMeters>& meters() const noexcept { return chain_.meters(); }
    const RiffPlayer& riff_player() const noexcept { return riff_; }
    const std::shared_ptr<CaptureHealth>& capture_health() const noexcept { return capture_health_; }

private:
    void take_configs() noexcept;
    void apply(const RackState& config) noexcept;
    // Before a block of n frames; true while the input is held back.
    bool watch_capture(std::size_t n) noexcept;
    void skip_capture(std::size_t frames) noexcept;
    void crossfade(std::span<CapturedFrame> frames) noexcept;

    PreparedChain chain_;
    std::vector<CapturedFrame> work_;
    RiffPlayer riff_;
    std::shared_ptr<ConfigHandoff> handoff_;
    ConfigBox parked_ = nullptr;
    std::shared_ptr<CaptureRing> capture_;
    std::shared_ptr<TunerRing> tuner_;
    SharedFlag bypass_;
    SharedFlag riff_on_;
    SharedVariant riff_variant_;
    std::shared_ptr<RepaintSignal> meter_callback_;
    MeterThrottle throttle_;
    bool stereo_start_ = false;

    std::shared_ptr<CaptureHealth> capture_health_;
    std::array<CapturedFrame, CAPTURE_CROSSFADE_FRAMES> fade_from_{};
    std::array<float, CAPTURE_CROSSFADE_FRAMES> fade_curve_{};
    std::size_t fade_position_ = CAPTURE_CROSSFADE_FRAMES;  // at the end: no crossfade running
    std::size_t watch_frames_;
    std::size_t watched_ = 0;
    std::size_t least_backlog_ = SIZE_MAX;
    bool input_seen_ = false;
    bool refilling_ = false;
};

}  // namespace bv_engine
