#include "brontavale/storage/settings_worker.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <mutex>

namespace settings_worker_test {

namespace {

using bv_engine::StorageError;
using bv_engine::StoredSettings;
using brontavale::storage::SettingsFields;
using brontavale::storage::SettingsWorker;

StoredSettings numbered(int n) {
    StoredSettings settings;
    settings.last_preset = bv_engine::StoredVoice{"voice " + std::to_string(n), "user"};
    return settings;
}

// A disk that records what it is asked to write and can be held shut.
struct DiskStub {
    std::mutex mutex;
    std::vector<StoredSettings> written;
    std::vector<SettingsFields> fields;
    std::latch entered{1};  // the first write has begun
    std::latch open{1};     // the first write may finish
    bool fail = false;

    SettingsWorker::Write writer() {
        return [this](const StoredSettings& record, SettingsFields changed) -> std::expected<void, StorageError> {
            bool first = false;
            {
                const std::lock_guard lock(mutex);
                first = written.empty();
                written.push_back(record);
                fields.push_back(changed);
            }
            if (first) {
                entered.count_down();
                open.wait();
            }
            if (fail) return std::unexpected(StorageError::io("save", "/data/settings.json", "No space left on device (os error 28)"));
            return {};
        };
    }
};

// While the disk is stuck, requests only overwrite the slot (a request that
// waited would never return here, since the disk opens only after them);
// then the newest one is written, once.
TEST(SettingsWorker, RequestsDuringAStuckWriteEndInOneWriteOfTheNewest) {
    DiskStub stuck;
    SettingsWorker worker(stuck.writer(), StoredSettings{});
    EXPECT_FALSE(worker.send(numbered(0)));
    stuck.entered.wait();
    for (int i = 1; i <= 100; ++i) EXPECT_FALSE(worker.send(numbered(i)));
    stuck.open.count_down();
    worker.close();
    EXPECT_EQ(stuck.written, (std::vector<StoredSettings>{numbered(0), numbered(100)}));
    EXPECT_FALSE(worker.running());
}

// The program starts with blue; while its first write is slow the user picks
// teal, then blue again. Both picks meet in the slot, and the record equals
// the one the run started from, but the accent was touched: the plug-in may
// have written teal in the meantime, so blue must be written.
TEST(SettingsWorker, PicksThatEndWhereTheyStartedStillWriteTheirField) {
    DiskStub stuck;
    StoredSettings blue;
    blue.appearance.accent = "blue";
    SettingsWorker worker(stuck.writer(), blue);
    StoredSettings other = blue;
    other.audio.buffer_frames = 128;
    worker.send(other);
    stuck.entered.wait();
    StoredSettings teal = other;
    teal.appearance.accent = "teal";
    worker.send(teal);
    worker.send(other);
    stuck.open.count_down();
    worker.close();
    ASSERT_EQ(stuck.written.size(), 2u);
    EXPECT_EQ(stuck.written.back(), other);
    EXPECT_EQ(stuck.fields.back() & brontavale::storage::FIELD_ACCENT, brontavale::storage::FIELD_ACCENT);
}

TEST(SettingsWorker, ClosingWritesThePendingRecordAndALaterSendStartsAgain) {
    DiskStub disk;
    disk.open.count_down();
    {
        SettingsWorker worker(disk.writer(), StoredSettings{});
        worker.send(numbered(1));
        worker.close();
        worker.send(numbered(2));
    }  // destroyed at exit with a record just sent
    EXPECT_EQ(disk.written, (std::vector<StoredSettings>{numbered(1), numbered(2)}));
}

// A failed write is reported and its changes are carried into the next one.
TEST(SettingsWorker, FailuresAreHeldUpToEightAndTheirFieldsStayChanged) {
    DiskStub disk;
    disk.open.count_down();
    disk.fail = true;
    SettingsWorker worker(disk.writer(), StoredSettings{});
    StoredSettings settings;
    for (int i = 0; i < 10; ++i) {
        settings = numbered(i);
        if (i == 9) settings.appearance.accent = "teal";
        worker.send(settings);
        worker.close();  // one write per record
    }
    int failures = 0;
    while (auto text = worker.take_failure()) {
        EXPECT_EQ(*text, "could not save `/data/settings.json`: No space left on device (os error 28)");
        ++failures;
    }
    EXPECT_EQ(failures, 8);
    ASSERT_EQ(disk.fields.size(), 10u);
    EXPECT_EQ(disk.fields.back(), brontavale::storage::FIELD_LAST_PRESET | brontavale::storage::FIELD_ACCENT);

    // Once a write succeeds, only what changed after it counts.
    disk.fail = false;
    worker.send(settings);
    worker.close();
    settings.audio.buffer_frames = 128;
    worker.send(settings);
    worker.close();
    EXPECT_EQ(disk.fields.back(), brontavale::storage::FIELD_BUFFER_FRAMES);
    EXPECT_FALSE(worker.take_failure());
}

TEST(SettingsWorker, ADisabledWorkerWritesNothing) {
    SettingsWorker worker;
    EXPECT_FALSE(worker.send(numbered(1)));
    worker.close();
    EXPECT_FALSE(worker.running());
    EXPECT_FALSE(worker.take_failure());
}

}  // namespace

}  // namespace settings_worker_test
