#pragma once
// Blocking message channels between the threads that start, own and stop
// devices. They take a lock, so they are for worker threads only; the audio
// callbacks talk through the lock-free rings instead.
//
// A channel has one sender and one receiver. Dropping either end closes it:
// a receiver then sees `Closed` once the queue is empty, and a sender's
// `send` returns false. Capacity 0 is a rendezvous: `send` returns only when
// the receiver has taken the message (or is gone), so a sender learns at its
// next send that nobody listens any more.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace audio_device {

inline constexpr std::size_t UNBOUNDED = std::numeric_limits<std::size_t>::max();

enum class RecvStatus : std::uint8_t { Received, TimedOut, Closed };

namespace detail {

template <class T>
struct ChannelState {
    explicit ChannelState(std::size_t cap) : capacity(cap) {}

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<T> queue;
    const std::size_t capacity;
    std::uint64_t sent = 0;   // messages ever queued
    std::uint64_t taken = 0;  // messages ever received
    bool sender_alive = true;
    bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Sender() { close(); }

    // False when the receiver is gone (the message is dropped).
    bool send(T value) {
        if (!state_) return false;
        auto& s = *state_;
        std::unique_lock lock(s.mutex);
        const std::size_t room = s.capacity == 0 ? 1 : s.capacity;
        s.changed.wait(lock, [&] { return !s.receiver_alive || s.queue.size() < room; });
        if (!s.receiver_alive) return false;
        s.queue.push_back(std::move(value));
        const std::uint64_t mine = ++s.sent;
        s.changed.notify_all();
        if (s.capacity != 0) return true;
        s.changed.wait(lock, [&] { return !s.receiver_alive || s.taken >= mine; });
        return s.taken >= mine;
    }

    // Closes the channel from this side; the receiver still gets what was queued.
    void close() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->sender_alive = false;
        }
        state_->changed.notify_all();
        state_.reset();
    }

private:
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Receiver() { close(); }

    // Waits without a limit; none when the channel closed empty.
    std::optional<T> recv() {
        if (!state_) return std::nullopt;
        auto& s = *state_;
        std::unique_lock lock(s.mutex);
        s.changed.wait(lock, [&] { return !s.queue.empty() || !s.sender_alive; });
        return take(lock);
    }

    // Waits at most `limit`; `value` is set only for Received.
    template <class Rep, class Period>
    RecvStatus recv_for(std::chrono::duration<Rep, Period> limit, std::optional<T>& value) {
        value.reset();
        if (!state_) return RecvStatus::Closed;
        auto& s = *state_;
        std::unique_lock lock(s.mutex);
        const bool ready = s.changed.wait_for(lock, limit, [&] { return !s.queue.empty() || !s.sender_alive; });
        if (!ready) return RecvStatus::TimedOut;
        value = take(lock);
        return value ? RecvStatus::Received : RecvStatus::Closed;
    }

    // Never waits: what is queued, else Closed or TimedOut at once. For
    // callers polling once per frame, without the timed wait's system call.
    RecvStatus try_recv(std::optional<T>& value) {
        value.reset();
        if (!state_) return RecvStatus::Closed;
        std::unique_lock lock(state_->mutex);
        if (state_->queue.empty()) return state_->sender_alive ? RecvStatus::TimedOut : RecvStatus::Closed;
        value = take(lock);
        return RecvStatus::Received;
    }

    // Drops anything queued and lets a waiting sender go.
    void close() {
        if (!state_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->queue);
        }
        state_->changed.notify_all();
        state_.reset();
        // Messages are destroyed outside the lock: they may own threads or streams.
    }

private:
    std::optional<T> take(std::unique_lock<std::mutex>&) {
        auto& s = *state_;
        if (s.queue.empty()) return std::nullopt;
        std::optional<T> out(std::move(s.queue.front()));
        s.queue.pop_front();
        ++s.taken;
        s.changed.notify_all();
        return out;
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
    auto state = std::make_shared<detail::ChannelState<T>>(capacity);
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace audio_device
