/*
 * Checks how a long thread name is shortened for the kernel, first on the truncation function
 * alone and then on a live thread that reads its own kernel name back while the handle keeps the
 * full one.
 */
#include "audio_device/thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

namespace audio_device::thread_test {
namespace {

TEST(ThreadName, KernelGetsAByteTruncationOnACharacterBoundary) {
    struct Case {
        const char* name;
        const char* kernel;
    };
    const Case cases[] = {
        {"audio-core output worker", "audio-core outp"},
        {"brontavale capture", "brontavale capt"},
        {"exactly 15 byte", "exactly 15 byte"},
        {"short", "short"},
        {"", ""},
        // "ü" is two bytes; it would straddle byte 15, so it is dropped whole.
        {"abcdefghijklmn\xC3\xBCx", "abcdefghijklmn"},
    };
    for (const Case& c : cases) EXPECT_EQ(truncate_thread_name(c.name), c.kernel) << c.name;
}

TEST(NamedThread, KeepsTheFullNameAndSetsTheKernelName) {
    char seen[32] = {};
    auto thread = NamedThread::spawn("audio-core output worker",
                                     [&] { pthread_getname_np(pthread_self(), seen, sizeof seen); });
    ASSERT_TRUE(thread.has_value()) << thread.error();
    EXPECT_EQ(thread->name(), "audio-core output worker");
    // The thread writes seen through a reference, so the join has to come before the buffer is
    // compared.
    thread->join();
    EXPECT_FALSE(thread->joinable());
    EXPECT_STREQ(seen, "audio-core outp");
}

}  // namespace
}  // namespace audio_device::thread_test
