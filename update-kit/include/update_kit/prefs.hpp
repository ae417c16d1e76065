#pragma once
// The update preferences: automatic checks on or off, when the last check was
// claimed, and the version whose installer was handed off and not yet
// confirmed. Several program instances and several threads of one instance
// change the file, so every change is a read-modify-write under an exclusive
// lock on "updates.lock" beside it, written through a temporary that is
// renamed over "updates.json".
#include "json_core/reader.hpp"
#include "update_kit/semver.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace update_kit {

struct Prefs {
    bool automatic = true;
    std::uint64_t last_check = 0;  // whole seconds since 1970-01-01 UTC
    std::optional<std::string> pending;

    bool operator==(const Prefs&) const = default;
};

enum class PrefsErrorKind : std::uint8_t {
    BadLocation,  // the file has no folder or no name
    NoFolder,     // where the preferences live is unknown (no home)
    Folder,       // their folder could not be made
    Lock,         // the lock could not be had in time, or at all
    Read,
    Corrupt,      // the file holds no preferences
    Write,        // the temporary: made, written or renamed over the file
};

// The kind, and for every kind but BadLocation the system's or the
// parser's own text; text() is what the update dialog shows.
struct PrefsError {
    PrefsErrorKind kind = PrefsErrorKind::Read;
    std::string detail;

    std::string text() const;
    bool operator==(const PrefsError&) const = default;
};

// How long an operation may wait for the lock. Neither the UI thread nor a
// job thread may hang behind another instance that never lets go: each waits
// at most this long (its turn comes after the holder's, however quickly the
// holder locks again) and then fails (Lock, with the system's text).
inline constexpr std::chrono::milliseconds PREFS_LOCK_WAIT{2000};

// Where an operation finds the preferences.
struct PrefsTarget {
    std::string_view product;
    std::filesystem::path file;  // empty: prefs_path(product)
    std::chrono::milliseconds lock_wait = PREFS_LOCK_WAIT;
};

// Keys in any order, unknown keys skipped, "pending" null or missing for
// none; or the array [automatic, last_check, pending].
std::expected<Prefs, json_core::CodecError> parse_prefs(std::string_view bytes);

// {"automatic":true,"last_check":0,"pending":null}: compact, keys in this order.
std::string prefs_to_json(const Prefs& prefs);

// The whole file, without the lock; a missing file gives the defaults and
// creates nothing.
std::expected<Prefs, PrefsError> read_prefs(const std::filesystem::path& file);

// Seconds since the epoch, 0 for a clock before 1970.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point time);
std::uint64_t unix_now();

// The scheduling rule, on the record read under the lock. A manual check
// always runs; an automatic one never while automatic checks are off, else
// once 86400 s have passed since `last_check` or when the clock went back.
// Stamps `last_check` when the check may run.
bool claim_slot(Prefs& prefs, bool automatic_check, std::uint64_t now);

struct Claim {
    Prefs prefs;
    bool may_run = false;
};

struct ReconciledPrefs {
    Prefs prefs;
    std::optional<Version> cleared;  // the pending version the running one has reached
};

// Start-up: reads without the lock; clears the pending marker (under the
// lock) once the running version has reached it. UI thread.
std::expected<ReconciledPrefs, PrefsError> load_and_reconcile_prefs(std::string_view product,
                                                                     std::string_view running_version);

// UI thread.
std::expected<Prefs, PrefsError> set_automatic(std::string_view product, bool automatic);

std::expected<Claim, PrefsError> claim_check_slot(const PrefsTarget& target, bool automatic_check,
                                                   std::uint64_t now = unix_now());
std::expected<Prefs, PrefsError> set_pending(const PrefsTarget& target, std::string_view version);
// Removes the marker only when it is `version`, byte for byte.
std::expected<Prefs, PrefsError> clear_pending(const PrefsTarget& target, std::string_view version);

}  // namespace update_kit
