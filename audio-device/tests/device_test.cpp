/*
 * Exercises output device listing, lookup by name, choice of output format, input detection and
 * the texts shown for errors and stream health. The device tests fill a FakeBackend with rows and
 * call the functions under test on it; a missing optional in a row stands for something the device
 * could not report. Row positions serve as device ids, so expected devices can be written as
 * indexes. Error texts are compared in full, which makes their wording part of the contract.
 */
#include "audio_device/device.hpp"

#include <gtest/gtest.h>

#include "audio_device/fake_backend.hpp"

namespace audio_device::device_test {
namespace {

using testing::FakeBackend;
using testing::FakeDevice;
using testing::stereo_range;

std::vector<OutputDeviceEntry> listed(FakeBackend& backend) {
    auto list = list_output_devices(backend);
    EXPECT_TRUE(list.has_value()) << (list ? "" : list.error().text());
    // Falls back to an empty list so that a failed listing shows as a test failure without reading
    // a value that is not there.
    return list.value_or(std::vector<OutputDeviceEntry>{});
}

// The default comes first although it was added third, and the two devices named "A" collapse into
// one entry.
TEST(OutputDeviceList, DefaultFirstThenByteOrderWithoutDuplicates) {
    FakeBackend backend;
    backend.add_named("B");
    backend.add_named("A");
    backend.default_output = backend.add_named("Speakers");
    backend.add_named("A");
    const std::vector<OutputDeviceEntry> expected = {{"Speakers", true}, {"A", false}, {"B", false}};
    EXPECT_EQ(listed(backend), expected);
}

// The order follows raw bytes, not a locale: "B" is 0x42, "O" 0x4F, "a" 0x61 and the accented
// letter starts with 0xC3. "Out" is a prefix of "Out 2" and so comes before it.
TEST(OutputDeviceList, OrdersByBytesWithPrefixFirst) {
    FakeBackend backend;
    for (const char* name : {"\xC3\x84ra", "a", "Out 2", "Out", "B"}) backend.add_named(name);
    const std::vector<OutputDeviceEntry> expected = {
        {"B", false}, {"Out", false}, {"Out 2", false}, {"a", false}, {"\xC3\x84ra", false}};
    EXPECT_EQ(listed(backend), expected);
}

TEST(OutputDeviceList, SkipsUnusableDevicesAndBlankNames) {
    FakeBackend backend;
    backend.add_named("Kept");
    backend.add(FakeDevice{std::nullopt});                                   // name unreadable
    backend.add(FakeDevice{"No outputs", std::vector<ConfigRange>{}});       // input-only
    backend.add(FakeDevice{"Configs unreadable", std::nullopt});
    backend.add_named("  \t");
    // Blank by Unicode white space: no-break space and ideographic space.
    backend.default_output = backend.add_named("\xC2\xA0\xE3\x80\x80");
    // The default device is dropped as well because its name is blank, so no entry is marked as
    // default.
    const std::vector<OutputDeviceEntry> expected = {{"Kept", false}};
    EXPECT_EQ(listed(backend), expected);
}

// Unreadable output configs would normally drop a device; being the default overrides that.
TEST(OutputDeviceList, DefaultIsListedEvenWithoutOutputConfigs) {
    FakeBackend backend;
    backend.add_named("Z");
    backend.default_output = backend.add(FakeDevice{"Speakers", std::nullopt});
    const std::vector<OutputDeviceEntry> expected = {{"Speakers", true}, {"Z", false}};
    EXPECT_EQ(listed(backend), expected);
}

// The default cannot be matched by name here, so the list goes on without a marked entry and
// without an error.
TEST(OutputDeviceList, DefaultWithUnreadableNameMarksNothing) {
    FakeBackend backend;
    backend.add_named("A");
    backend.default_output = backend.add(FakeDevice{std::nullopt});
    const std::vector<OutputDeviceEntry> expected = {{"A", false}};
    EXPECT_EQ(listed(backend), expected);
}

TEST(OutputDeviceList, EnumerationFailureIsADeviceError) {
    FakeBackend backend;
    backend.enumeration_error = "host gone";
    const auto list = list_output_devices(backend);
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error().kind, AudioDeviceErrorKind::Device);
    EXPECT_EQ(list.error().text(), "audio device error: could not enumerate output devices: host gone");
}

TEST(FindOutputDevice, WithoutNameGivesTheSystemDefault) {
    FakeBackend backend;
    backend.add_named("A");
    const auto missing = find_output_device(backend, std::nullopt);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text(), "audio device error: no default output device available");

    backend.default_output = backend.add_named("B");
    // "A" took id 0, so the default "B" is id 1.
    EXPECT_EQ(find_output_device(backend, std::nullopt), Device{1});
}

TEST(FindOutputDevice, FirstExactMatchAmongOutputDevices) {
    FakeBackend backend;
    backend.add(FakeDevice{"Card", std::vector<ConfigRange>{}});  // same name, but no output
    backend.add(FakeDevice{std::nullopt});
    backend.add_named("card");
    const std::size_t first = backend.add_named("Card");
    backend.add_named("Card");
    // Row 0 has the name but no outputs, row 1 has no readable name and row 2 differs in case, so
    // row 3 is the first match; row 4 repeats the name too late.
    EXPECT_EQ(find_output_device(backend, "Card"), Device{static_cast<std::int64_t>(first)});
}

// Of twelve devices D2 has lost its name. The eight places go to D0, D1 and D3 to D8, and D9
// onward is cut off without a hint in the text.
TEST(FindOutputDevice, NotFoundListsAtMostEightOthers) {
    FakeBackend backend;
    for (int i = 0; i < 12; ++i) backend.add_named("D" + std::to_string(i));
    backend.rows[2].name.reset();  // skipped, not listed
    const auto found = find_output_device(backend, "Studio");
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error().text(),
              "audio device error: output device not found: Studio; available output devices: "
              "D0, D1, D3, D4, D5, D6, D7, D8");
}

// An input-only device is no useful suggestion, so the message ends after the wanted name and
// leaves out the list of alternatives.
TEST(FindOutputDevice, NotFoundWithNothingElseToOffer) {
    FakeBackend backend;
    backend.add(FakeDevice{"Mic", std::vector<ConfigRange>{}});
    const auto found = find_output_device(backend, "Studio");
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error().text(), "audio device error: output device not found: Studio");

    // A failed enumeration has its own message and is not reported as a device that was not found.
    backend.enumeration_error = "no host";
    EXPECT_EQ(find_output_device(backend, "Studio").error().text(),
              "audio device error: could not enumerate output devices: no host");
}

TEST(DefaultOutputFormat, ChoosesARangeForTheRequestedRate) {
    const OutputFormat device_default{FrameRange{64, 4096}, 48000, 2, SampleFormat::F32};
    const FrameRange small{32, 1024};
    const FrameRange large{16, 8192};
    // Holds both 48000 and 96000, so the cases that expect the device default despite this range
    // show that the ranges were not consulted.
    const ConfigRange mono_f32{44100, 192000, 1, SampleFormat::F32, small};
    struct Case {
        const char* what;
        std::optional<std::vector<ConfigRange>> ranges;
        std::optional<std::uint32_t> rate;
        OutputFormat expected;
    };
    // The first range holding the rate is kept as a fall-back, and a later one replaces it only if
    // both channels and format equal the default's. In the second case the mono range holds 96000
    // first, yet the stereo F32 range wins and brings its own buffer limits. In the third neither
    // range matches both, so the earlier stereo I32 stays.
    const Case cases[] = {
        {"first range holding the rate is the fall-back",
         std::vector{stereo_range(44100, 48000, SampleFormat::F32), stereo_range(44100, 192000, SampleFormat::I16, large)},
         96000, {large, 96000, 2, SampleFormat::I16}},
        {"a later range with the default's channels and format wins",
         std::vector{mono_f32, stereo_range(88200, 96000, SampleFormat::F32, small)},
         96000, {small, 96000, 2, SampleFormat::F32}},
        {"same channels but another format is only a fall-back",
         std::vector{stereo_range(96000, 96000, SampleFormat::I32), mono_f32},
         96000, {std::nullopt, 96000, 2, SampleFormat::I32}},
        {"range bounds are inclusive",
         std::vector{stereo_range(96000, 96000, SampleFormat::F32)}, 96000, {std::nullopt, 96000, 2, SampleFormat::F32}},
        {"no range holds the rate", std::vector{stereo_range(44100, 48000, SampleFormat::F32)}, 96000, device_default},
        {"ranges unreadable", std::nullopt, 96000, device_default},
        {"no rate requested", std::vector{mono_f32}, std::nullopt, device_default},
        {"default already at the rate", std::vector{mono_f32}, 48000, device_default},
    };
    for (const Case& c : cases) {
        FakeBackend backend;
        backend.add(FakeDevice{"Out", c.ranges, {}, device_default});
        const auto format = default_output_format(backend, Device{0}, c.rate);
        ASSERT_TRUE(format.has_value()) << c.what;
        EXPECT_EQ(*format, c.expected) << c.what;
    }
}

// The range would cover 48000, but without a readable default there is nothing to compare with or
// fall back to, so the call fails.
TEST(DefaultOutputFormat, UnreadableDefaultIsADeviceError) {
    FakeBackend backend;
    backend.add(FakeDevice{"Out", std::vector{stereo_range(8000, 192000, SampleFormat::F32)}, {}, std::nullopt});
    const auto format = default_output_format(backend, Device{0}, 48000);
    ASSERT_FALSE(format.has_value());
    EXPECT_EQ(format.error().text(), "audio device error: could not read the default output format: device busy");
}

// An empty list and an unreadable one both count as no input.
TEST(DeviceOffersInput, NeedsReadableNonEmptyInputConfigs) {
    FakeBackend backend;
    backend.add(FakeDevice{"Line in", {}, std::vector{stereo_range(48000, 48000, SampleFormat::I16)}});
    backend.add(FakeDevice{"Empty", {}, std::vector<ConfigRange>{}});
    backend.add(FakeDevice{"Unreadable", {}, std::nullopt});
    EXPECT_TRUE(device_offers_input(backend, Device{0}));
    EXPECT_FALSE(device_offers_input(backend, Device{1}));
    EXPECT_FALSE(device_offers_input(backend, Device{2}));
}

TEST(AudioDeviceError, DisplayTexts) {
    EXPECT_EQ(AudioDeviceError::device("x").text(), "audio device error: x");
    EXPECT_EQ(AudioDeviceError::stream("y").text(), "audio stream error: y");
    EXPECT_EQ(AudioDeviceError::start_timed_out(5000).text(), "audio stream start timed out after 5000 ms");
    // The largest unsigned 64-bit value shows that the number is printed without turning negative
    // or being cut.
    EXPECT_EQ(AudioDeviceError::start_timed_out(18446744073709551615u).text(),
              "audio stream start timed out after 18446744073709551615 ms");
}

TEST(BlankName, UnicodeWhiteSpaceOnly) {
    struct Case {
        const char* name;
        bool blank;
    };
    // Malformed UTF-8 counts as visible text, so such names are not blank. The bytes C0 A0 would
    // decode to 0x20, a space, if the overlong form were accepted. An empty name is blank because
    // it holds no visible character.
    const Case cases[] = {
        {"", true},
        {" \t\r\n\v\f", true},
        {"\xE2\x80\x83\xE2\x80\xA8\xC2\x85", true},  // em space, line separator, next line
        {" a ", false},
        {"\xE2\x80\x8B", false},  // zero-width space is not white space
        {"\xC2", false},          // truncated sequence
        {"\xC0\xA0", false},      // overlong encoding of a space
    };
    for (const Case& c : cases) EXPECT_EQ(is_blank_name(c.name), c.blank) << '"' << c.name << '"';
}

// The message follows the current state and is not latched: setting the health back to Running
// removes it again.
TEST(StreamStatus, HealthMessages) {
    StreamStatus status;
    EXPECT_EQ(status.health(), StreamHealth::Running);
    EXPECT_EQ(output_health_message(status), std::nullopt);
    status.set_health(StreamHealth::DeviceLost);
    EXPECT_EQ(output_health_message(status), "audio output device is no longer available");
    status.set_health(StreamHealth::BackendError);
    EXPECT_EQ(output_health_message(status), "audio output backend reported a stream error");
    status.set_health(StreamHealth::Running);
    EXPECT_EQ(output_health_message(status), std::nullopt);
}

}  // namespace
}  // namespace audio_device::device_test
