// The JACK backend against a private JACK server with the dummy driver.
#include "audio_device/jack_backend.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "test_support/jack_server.hpp"

namespace audio_device::jack_backend_test {
namespace {

using namespace std::chrono_literals;

TEST(JackBackend, TheServersClientsAreTheDevicesAndOursIsNamedForTheProgram) {
    test_support::JackServer server(128);
    ASSERT_TRUE(server.start().empty());
    auto backend = test_support::connect_jack_backend(server);
    ASSERT_TRUE(backend.has_value()) << backend.error();
    JackBackend& jack = **backend;
    EXPECT_EQ(jack.client_name(), JACK_CLIENT_NAME);

    const auto list = list_output_devices(jack);
    ASSERT_TRUE(list.has_value()) << list.error().text();
    ASSERT_EQ(list->size(), 1u);  // our own client is never a device
    EXPECT_EQ(list->front(), (OutputDeviceEntry{"system", true}));
    const auto input = jack.default_input_device();
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(jack.device_name(*input).value_or(""), "system");
    const auto format = default_output_format(jack, *find_output_device(jack, std::nullopt), 44100);
    ASSERT_TRUE(format.has_value());
    // The server's rate is the only one.
    EXPECT_EQ(*format, (OutputFormat{std::nullopt, 48000, 2, SampleFormat::F32}));
    const auto other_rate = jack.build_output_stream(*input, StreamConfig{2, 44100, std::nullopt}, SampleFormat::F32,
                                                     [](void*, std::size_t) noexcept {},
                                                     [](StreamErrorKind, std::string_view) noexcept {});
    ASSERT_FALSE(other_rate.has_value());
    EXPECT_EQ(other_rate.error().kind, BackendErrorKind::ServerRate);
    EXPECT_EQ(other_rate.error().text(), "the JACK server runs at 48000 Hz");
}

// Started output first, as a session starts them, the input is still served
// first in every cycle: each output callback sees the capture of its own cycle.
TEST(JackBackend, EachCycleServesTheInputBeforeTheOutputAtTheServersPeriod) {
    test_support::JackServer server(64);
    ASSERT_TRUE(server.start().empty());
    auto backend = test_support::connect_jack_backend(server);
    ASSERT_TRUE(backend.has_value()) << backend.error();
    JackBackend& jack = **backend;
    const Device system = *jack.default_output_device();

    // Both callbacks of a cycle run back to back; the cycles are a period
    // (1.3 ms) apart. An output whose input ran more than a quarter period
    // before it got the capture of the cycle before.
    const auto now_ns = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    constexpr std::int64_t QUARTER_PERIOD_NS = 64 * 1'000'000'000LL / 48000 / 4;
    std::atomic<std::int64_t> input_at{0};
    std::atomic<std::uint64_t> outputs_with_input{0};
    std::atomic<std::uint64_t> late{0};
    std::atomic<std::size_t> output_samples{0};
    auto output = jack.build_output_stream(
        system, StreamConfig{2, 48000, 256}, SampleFormat::F32,
        [&](void*, std::size_t count) noexcept {
            output_samples.store(count);
            const std::int64_t at = input_at.load();
            if (at == 0) return;
            outputs_with_input.fetch_add(1);
            if (now_ns() - at > QUARTER_PERIOD_NS) late.fetch_add(1);
        },
        [](StreamErrorKind, std::string_view) noexcept {});
    ASSERT_TRUE(output.has_value()) << output.error().text();
    ASSERT_TRUE((*output)->play().has_value());
    std::this_thread::sleep_for(50ms);
    auto input = jack.build_input_stream(
        system, StreamConfig{2, 48000, std::nullopt}, SampleFormat::F32,
        [&](const void*, std::size_t) noexcept { input_at.store(now_ns()); },
        [](StreamErrorKind, std::string_view) noexcept {});
    ASSERT_TRUE(input.has_value()) << input.error().text();
    ASSERT_TRUE((*input)->play().has_value());
    EXPECT_EQ(jack.open_streams(), 2u);

    std::this_thread::sleep_for(300ms);
    const std::uint64_t late_while_both_ran = late.load();
    const std::uint64_t served = outputs_with_input.load();
    input->reset();
    output->reset();
    EXPECT_EQ(jack.open_streams(), 0u);
    EXPECT_GT(served, 50u);
    // Served in the wrong order every output is late; a thread preempted
    // between the two callbacks of a cycle on a loaded machine makes a few.
    EXPECT_LT(late_while_both_ran * 10, served) << late_while_both_ran << " of " << served;
    EXPECT_EQ(output_samples.load(), 64u * 2);  // the period, interleaved, never the 256 asked for
}

// A server that goes away is reported to the running streams; once it is
// back, the next query connects anew while the old stream is still held.
TEST(JackBackend, AServerGoneIsReportedAndABackOneServedByANewClient) {
    test_support::JackServer server;
    ASSERT_TRUE(server.start().empty());
    auto backend = test_support::connect_jack_backend(server);
    ASSERT_TRUE(backend.has_value()) << backend.error();
    JackBackend& jack = **backend;

    std::atomic<bool> lost{false};
    auto output = jack.build_output_stream(
        *jack.default_output_device(), StreamConfig{2, 48000, std::nullopt}, SampleFormat::F32,
        [](void*, std::size_t) noexcept {},
        [&](StreamErrorKind kind, std::string_view) noexcept { lost = kind == StreamErrorKind::DeviceNotAvailable; });
    ASSERT_TRUE(output.has_value()) << output.error().text();
    ASSERT_TRUE((*output)->play().has_value());

    server.stop();
    for (int i = 0; i < 200 && !lost; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(lost);
    const auto gone = jack.devices();
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().kind, BackendErrorKind::NoServer);

    ASSERT_TRUE(server.start().empty());
    std::optional<Device> device;
    for (int i = 0; i < 100 && !device; ++i) {
        std::this_thread::sleep_for(50ms);
        device = jack.default_output_device();
    }
    ASSERT_TRUE(device.has_value());
    auto again = jack.build_output_stream(*device, StreamConfig{2, 48000, std::nullopt}, SampleFormat::F32,
                                          [](void*, std::size_t) noexcept {},
                                          [](StreamErrorKind, std::string_view) noexcept {});
    ASSERT_TRUE(again.has_value()) << again.error().text();
    EXPECT_TRUE((*again)->play().has_value());
    EXPECT_EQ(jack.client_name(), JACK_CLIENT_NAME);
    again->reset();
    output->reset();  // the old client's stream closes without its server
    server.stop();
}

// Instances of the program started together on one machine, each opening
// its client on its own server or on a shared one: every one connects.
TEST(JackBackend, ProcessesOpeningOurClientAtOnceAllConnect) {
    test_support::JackServer first, second;
    ASSERT_TRUE(first.start().empty());
    ASSERT_TRUE(second.start().empty());
    for (test_support::JackServer* server : {&second, &first}) {
        auto probe = test_support::connect_jack_backend(*server);
        ASSERT_TRUE(probe.has_value()) << probe.error();
    }

    constexpr int ROUNDS = 5;
    constexpr int PROCESSES = 4;
    int failed = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        // Each child spins to the same instant, then opens.
        const auto at = std::chrono::steady_clock::now() + 100ms;
        std::vector<pid_t> children;
        for (int p = 0; p < PROCESSES; ++p) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                setenv("JACK_DEFAULT_SERVER", (p % 2 ? first : second).name().c_str(), 1);
                while (std::chrono::steady_clock::now() < at) {
                }
                auto opened = JackBackend::create();
                _exit(opened && (*opened)->default_output_device() ? 0 : 1);
            }
            children.push_back(child);
        }
        for (const pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
        }
    }
    EXPECT_EQ(failed, 0) << "of " << ROUNDS * PROCESSES << " opens";
}

}  // namespace
}  // namespace audio_device::jack_backend_test
