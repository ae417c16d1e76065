/*
 * Renders audio blocks and carries racks, meters and wake-ups between the audio thread and the
 * others. render_block first applies newly published racks, then works in chunks: pop captured
 * frames, give their mono sum to the tuner, mix in the riff, run the chain, update the meter
 * throttle. ConfigHandoff passes racks as owning raw pointers, out through one atomic slot and
 * back through a ring, so rendering never has to free one. The capture watch keeps latency steady
 * by skipping a lasting backlog and by refilling in silence after the input runs dry.
 */
#include "bv_engine/session/engine_render.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "bv_engine/riff.hpp"
#include "fx_core/numeric.hpp"

namespace bv_engine {

// ---------------------------------------------------------------- hand-off

ConfigHandoff::ConfigHandoff(std::size_t return_capacity)
    : returned_(std::max(return_capacity, MIN_RETURN_CAPACITY)) {}

std::shared_ptr<ConfigHandoff> ConfigHandoff::create(std::size_t return_capacity) {
    return std::make_shared<ConfigHandoff>(return_capacity);
}

ConfigHandoff::~ConfigHandoff() {
    // Frees a rack nobody took and those waiting in the ring. A parked rack is not among them: it
    // belongs to the EngineRenderer that holds it.
    delete pending_.exchange(nullptr);
    collect_returned();
}

void ConfigHandoff::publish_config(std::unique_ptr<RackState> box) {
    // Collecting first makes room in the ring for the racks the audio thread has yet to send back.
    collect_returned();
    // Only the newest rack matters: an older one the audio thread never took
    // is freed here, on this thread.
    delete pending_.exchange(box.release());
}

std::size_t ConfigHandoff::collect_returned() {
    std::size_t freed = 0;
    ConfigBox box = nullptr;
    while (returned_.pop(std::span<ConfigBox>(&box, 1)) == 1) {
        delete box;
        ++freed;
    }
    return freed;
}

// Swapping in null hands each rack out at most once. Null means nothing new; otherwise the caller
// now owns the box.
ConfigBox ConfigHandoff::take_pending() noexcept { return pending_.exchange(nullptr); }

// False means the ring is full and the caller still owns the box.
bool ConfigHandoff::return_box(ConfigBox box) noexcept {
    return returned_.push(std::span<const ConfigBox>(&box, 1)) == 1;
}

void ConfigHandoff::set_parked(bool parked) noexcept { parked_.store(parked); }

bool ConfigHandoff::parked() const noexcept { return parked_.load(); }

// ---------------------------------------------------------------- riff player

namespace {

// All variants are rendered up front, so that mix only has to read samples.
std::array<std::vector<float>, RiffPlayer::VARIANT_COUNT> render_all_riffs(std::uint32_t sample_rate) {
    std::array<std::vector<float>, RiffPlayer::VARIANT_COUNT> riffs;
    for (std::size_t v = 0; v < riffs.size(); ++v) riffs[v] = render_riff(sample_rate, v);
    return riffs;
}

constexpr double RIFF_FADE_SECONDS = 0.018;

}  // namespace

RiffPlayer::RiffPlayer(std::uint32_t sample_rate) : RiffPlayer(render_all_riffs(sample_rate), sample_rate) {}

// The fade position moves linearly by this step for each frame: at 48000 Hz, 0.018 s is 864
// frames, so the step is 1/864. The floor of 8000 Hz also avoids dividing by zero.
RiffPlayer::RiffPlayer(std::array<std::vector<float>, VARIANT_COUNT> riffs, std::uint32_t sample_rate)
    : riffs_(std::move(riffs)),
      fade_step_(1.0 / (RIFF_FADE_SECONDS * static_cast<double>(std::max<std::uint32_t>(sample_rate, 8000)))) {}

void RiffPlayer::mix(std::span<CapturedFrame> frames, bool on, std::uint64_t variant) noexcept {
    const std::uint64_t v = std::min<std::uint64_t>(variant, VARIANT_COUNT - 1);
    // A new variant starts from its top at once, with the fade left where it is. Keeping the old
    // position could index past the end of a shorter riff.
    if (v != variant_) {
        variant_ = v;
        position_ = 0;
    }
    const std::vector<float>& riff = riffs_[variant_];
    // With the riff off and fully faded the frames pass unchanged. The empty check also protects
    // the read at position 0 below.
    if ((!on && fade_ == 0.0) || riff.empty() || frames.empty()) return;

    for (CapturedFrame& frame : frames) {
        if (on) {
            fade_ = std::min(fade_ + fade_step_, 1.0);
        } else {
            fade_ = std::max(fade_ - fade_step_, 0.0);
            if (fade_ == 0.0) {
                // Faded out: the next fade-in starts the loop from its top.
                position_ = 0;
                return;
            }
        }
        // Turns the linear fade into a raised cosine: 0.25 gives a weight of about 0.146, 0.5
        // gives 0.5. The riff replaces the input and is not added to it, so at weight 1 only the
        // riff is heard.
        const auto w = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * fade_));
        const float r = riff[position_];
        frame.left = frame.left + (r - frame.left) * w;
        frame.right = frame.right + (r - frame.right) * w;
        if (++position_ >= riff.size()) position_ = 0;
    }
}

// ---------------------------------------------------------------- meter throttle

namespace {

std::int32_t quantise(float x) noexcept {
    return fx_core::saturating_cast<std::int32_t>(fx_core::round_half_away(x));
}

}  // namespace

// Scales each reading so that one integer step is the smallest change worth a repaint: 0.5 dB for
// levels, 0.1 and 0.05 for the octave pair, 5 for the envelope pair. For example, -12.3 dB and
// -12.4 dB both become -25 and count as equal.
QuantisedMeters quantise_meters(const ChainMeterValues& m) noexcept {
    return {
        quantise(2.0f * m.input_db),       quantise(2.0f * m.output_db),      quantise(2.0f * m.peak_db),
        quantise(2.0f * m.reduction_db),   quantise(10.0f * m.octave.first),  quantise(20.0f * m.octave.second),
        quantise(m.envelope.first / 5.0f), quantise(m.envelope.second / 5.0f), m.clip ? 1 : 0,
    };
}

// At 48000 Hz the intervals are 1584 and 12000 frames, that is 33 ms and 250 ms. The second
// initializer reads changed_interval_, so that member must be declared before unchanged_interval_.
MeterThrottle::MeterThrottle(std::uint32_t sample_rate) noexcept
    : changed_interval_(std::max<std::uint32_t>(sample_rate / 1000 * 33, 1)),
      unchanged_interval_(std::max(sample_rate / 1000 * 250, changed_interval_)) {}

bool MeterThrottle::update(const ChainMeterValues& meters, std::uint32_t frames) noexcept {
    // Saturates on overflow, since a wrapped count would restart the wait.
    frames_ = frames > UINT32_MAX - frames_ ? UINT32_MAX : frames_ + frames;
    const QuantisedMeters now = quantise_meters(meters);
    // Compares with the last published values, not the last seen, so a slow drift still adds up to
    // a change. Before the first publication the shorter interval applies.
    const std::uint32_t threshold = present_ && now == published_ ? unchanged_interval_ : changed_interval_;
    if (frames_ < threshold) return false;
    published_ = now;
    present_ = true;
    frames_ = 0;
    return true;
}

// ---------------------------------------------------------------- repaint signal

RepaintSignal::RepaintSignal(bool with_event_fd) {
    if (!with_event_fd) return;
    // If no descriptor can be made, wake_ keeps its default state and the pending flag still
    // serves callers that poll take.
    if (auto made = platform::WakeFd::create()) wake_ = std::move(*made);
}

std::shared_ptr<RepaintSignal> RepaintSignal::create(bool with_event_fd) {
    return std::make_shared<RepaintSignal>(with_event_fd);
}

RepaintSignal::~RepaintSignal() = default;

void RepaintSignal::notify() noexcept {
    // A wake-up already waiting covers this one; skip the system call.
    if (pending_.exchange(true, std::memory_order_acq_rel)) return;
    wake_.notify();
}

bool RepaintSignal::take() noexcept {
    // Drain before clearing the flag. In the other order, a notify between the two steps would
    // have its wake-up drained while pending_ stayed true, and later notifies would then skip the
    // call. This way the worst case is one spare wake-up.
    wake_.drain();
    return pending_.exchange(false, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------- renderer

namespace {

// Replaces a missing handle with a private one holding T{}, so render_block can load it without a
// null check.
template <class T>
std::shared_ptr<std::atomic<T>> or_fresh(std::shared_ptr<std::atomic<T>> shared) {
    return shared ? std::move(shared) : std::make_shared<std::atomic<T>>(T{});
}

// A rack with a StereoImage module keeps the input's two channels; for others render_block feeds
// the mono sum to both sides.
bool starts_stereo(const RackState& config) noexcept { return config.chain.contains(ModuleKind::StereoImage); }

}  // namespace

// Capture, tuner and meter_callback may be null: the input is then silent, or the tuner or meter
// step is skipped. parked_box is a rack still owed to the hand-off, and take_configs returns it
// before taking a new one. The capture watch window is a quarter of a second, 12000 frames at
// 48000 Hz.
EngineRenderer::EngineRenderer(std::uint32_t sample_rate, const RackState& config,
                               std::shared_ptr<ConfigHandoff> handoff, std::unique_ptr<RackState> parked_box,
                               std::shared_ptr<CaptureRing> capture, std::shared_ptr<TunerRing> tuner,
                               std::shared_ptr<RepaintSignal> meter_callback, SharedFlag bypass, SharedFlag riff_on,
                               SharedVariant riff_variant)
    : chain_(sample_rate, config),
      work_(CHUNK_FRAMES),
      riff_(sample_rate),
      handoff_(handoff ? std::move(handoff) : ConfigHandoff::create()),
      parked_(parked_box.release()),
      capture_(std::move(capture)),
      tuner_(std::move(tuner)),
      bypass_(or_fresh(std::move(bypass))),
      riff_on_(or_fresh(std::move(riff_on))),
      riff_variant_(or_fresh(std::move(riff_variant))),
      meter_callback_(std::move(meter_callback)),
      throttle_(sample_rate),
      stereo_start_(starts_stereo(config)),
      capture_health_(std::make_shared<CaptureHealth>()),
      watch_frames_(std::max<std::uint32_t>(sample_rate, 8000) / 4) {
    if (parked_ != nullptr) handoff_->set_parked(true);
    for (std::size_t i = 0; i < CAPTURE_CROSSFADE_FRAMES; ++i) {
        // Sampling at half-frame offsets makes the curve symmetric; four frames would give about
        // 0.038, 0.309, 0.691 and 0.962.
        const double x = (static_cast<double>(i) + 0.5) / static_cast<double>(CAPTURE_CROSSFADE_FRAMES);
        fade_curve_[i] = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * x));
    }
}

EngineRenderer::~EngineRenderer() {
    // If the ring has no room, the rack is deleted here, as no one else holds the pointer.
    if (parked_ != nullptr && !handoff_->return_box(parked_)) delete parked_;
    parked_ = nullptr;
    handoff_->set_parked(false);
}

void EngineRenderer::apply(const RackState& config) noexcept {
    chain_.apply_config(config);
    // Must change together with the chain, or render_block would choose mono or stereo input by
    // the old rack.
    stereo_start_ = starts_stereo(config);
}

void EngineRenderer::take_configs() noexcept {
    for (;;) {
        if (parked_ != nullptr) {
            // While a box waits to go back, newer racks stay in the slot.
            if (!handoff_->return_box(parked_)) return;
            parked_ = nullptr;
            handoff_->set_parked(false);
        }
        const ConfigBox box = handoff_->take_pending();
        if (box == nullptr) return;
        apply(*box);
        // With a full ring the box is parked. The next pass tries once more and, if that fails
        // too, leaves until the next block.
        if (!handoff_->return_box(box)) {
            parked_ = box;
            handoff_->set_parked(true);
        }
    }
}

// Returns true when the coming block of n frames must treat the input as silence.
bool EngineRenderer::watch_capture(std::size_t n) noexcept {
    const std::size_t queued = capture_->readable();
    capture_health_->queued_frames.store(static_cast<std::uint32_t>(std::min<std::size_t>(queued, UINT32_MAX)),
                                         std::memory_order_relaxed);
    if (refilling_) {
        // Waiting for the block plus the reserve means that CAPTURE_KEEP_BACKLOG frames remain
        // once the block has been popped.
        if (queued < n + CAPTURE_KEEP_BACKLOG) return true;
        // Back in from silence.
        refilling_ = false;
        fade_from_.fill(CapturedFrame{});
        fade_position_ = 0;
        watched_ = 0;
        least_backlog_ = SIZE_MAX;
        return false;
    }
    // Tracks the smallest backlog left after a block in this window: 700 queued and 256 needed
    // leaves 444, while 100 queued counts as 0.
    least_backlog_ = std::min(least_backlog_, queued - std::min(queued, n));
    watched_ += n;
    if (watched_ < watch_frames_) return false;
    // The minimum is used because a burst raises the queue only briefly; frames that stayed queued
    // all through the window are pure delay. The subtraction is unsigned, so CAPTURE_SKIP_BACKLOG
    // must not be below CAPTURE_KEEP_BACKLOG.
    if (least_backlog_ > CAPTURE_SKIP_BACKLOG) skip_capture(least_backlog_ - CAPTURE_KEEP_BACKLOG);
    watched_ = 0;
    least_backlog_ = SIZE_MAX;
    return false;
}

// The frames popped for the fade count towards the skip: to skip 500 with 128 held, 372 more are
// discarded.
void EngineRenderer::skip_capture(std::size_t frames) noexcept {
    // The frames the old timeline would have played next fade into the ones
    // `frames` later.
    const std::size_t held = capture_->pop(fade_from_);
    (void)capture_->discard(frames - std::min(frames, held));
    std::fill(fade_from_.begin() + static_cast<std::ptrdiff_t>(held), fade_from_.end(), CapturedFrame{});
    fade_position_ = 0;
    capture_health_->overruns.fetch_add(1, std::memory_order_relaxed);
}

void EngineRenderer::crossfade(std::span<CapturedFrame> frames) noexcept {
    // fade_position_ outlives the call, so a fade can run on across chunks and blocks; once it
    // reaches the end this does nothing.
    for (std::size_t i = 0; i < frames.size() && fade_position_ < CAPTURE_CROSSFADE_FRAMES; ++i, ++fade_position_) {
        const float w = fade_curve_[fade_position_];
        const CapturedFrame& from = fade_from_[fade_position_];
        frames[i].left = from.left + (frames[i].left - from.left) * w;
        frames[i].right = from.right + (frames[i].right - from.right) * w;
    }
}

void EngineRenderer::render_block(std::span<float> left, std::span<float> right) noexcept {
    take_configs();

    // The switches are read once, so all chunks of a block agree on them.
    const bool bypass = bypass_->load();
    chain_.set_bypass(bypass);
    const bool mono_input = !bypass && !stereo_start_;
    const bool riff_on = riff_on_->load();
    const std::uint64_t riff_variant = riff_variant_->load();

    const std::size_t n = std::min(left.size(), right.size());
    bool hold_input = capture_ ? watch_capture(n) : true;
    for (std::size_t s = 0; s < n; s += CHUNK_FRAMES) {
        const std::size_t k = std::min(CHUNK_FRAMES, n - s);
        const std::span<CapturedFrame> frames(work_.data(), k);
        const std::span<float> out_left = left.subspan(s, k);
        const std::span<float> out_right = right.subspan(s, k);

        std::size_t got = 0;
        if (!hold_input) {
            got = capture_->pop(frames);
            if (got < k && (got > 0 || input_seen_)) {
                // The input ran dry (or is only starting): rather than a gap
                // in every block from now on, one silence while a backlog
                // builds up. Only a flowing input that stops counts.
                if (input_seen_) capture_health_->underruns.fetch_add(1, std::memory_order_relaxed);
                refilling_ = true;
                hold_input = true;
            }
            input_seen_ = input_seen_ || got > 0;
            // Only real frames advance the fade; the silence filled in below does not use it up.
            crossfade(frames.first(got));
        }
        // work_ still holds the previous chunk, so whatever was not popped must be cleared.
        std::fill(frames.begin() + static_cast<std::ptrdiff_t>(got), frames.end(), CapturedFrame{});

        // out_left briefly serves as scratch for the mono sum, which has to reach the tuner before
        // the riff is mixed and the outputs are overwritten. With mono input, a frame of 0.2 and
        // 0.6 becomes 0.4 on both sides.
        for (std::size_t i = 0; i < k; ++i) {
            CapturedFrame& f = frames[i];
            const float m = (f.left + f.right) * 0.5f;
            out_left[i] = m;
            if (mono_input) f = {m, m};
        }
        // The tuner hears the player, never the riff; a full ring drops the rest.
        if (tuner_) tuner_->push(out_left);

        riff_.mix(frames, riff_on, riff_variant);

        for (std::size_t i = 0; i < k; ++i) {
            out_left[i] = frames[i].left;
            out_right[i] = frames[i].right;
        }
        chain_.process(out_left, out_right);

        if (meter_callback_ && throttle_.update(chain_.meters()->load(), static_cast<std::uint32_t>(k))) {
            meter_callback_->notify();
        }
    }
    // If one side is longer than the other, its tail is silenced so that no stale samples are
    // played.
    std::fill(left.begin() + static_cast<std::ptrdiff_t>(n), left.end(), 0.0f);
    std::fill(right.begin() + static_cast<std::ptrdiff_t>(n), right.end(), 0.0f);
}

}  // namespace bv_engine
