#include "audio_device/portaudio_backend.hpp"

#include <gtest/gtest.h>

namespace audio_device::portaudio_backend_test {
namespace {

// Runs against whatever the machine has; without sound hardware the list is
// simply empty.
TEST(PortAudioBackend, ListsDevicesWithoutFailing) {
    auto backend = PortAudioBackend::create();
    ASSERT_TRUE(backend.has_value()) << backend.error().text();

    const auto list = list_output_devices(**backend);
    ASSERT_TRUE(list.has_value()) << list.error().text();
    for (const OutputDeviceEntry& entry : *list) {
        SCOPED_TRACE(entry.name);
        const auto device = find_output_device(**backend, entry.name);
        // The default may be listed without offering probed configurations.
        if (!device) continue;
        const auto format = default_output_format(**backend, *device, 48000);
        if (format) {
            EXPECT_GE(format->channels, 1);
            EXPECT_GT(format->sample_rate, 0u);
        }
    }
}

}  // namespace
}  // namespace audio_device::portaudio_backend_test
