/*
 * Keeps the update settings in a small JSON file: whether checks run automatically, when the last
 * one was claimed and which version is pending. Plain reads take no lock. Each change goes through
 * locked_update, which takes the lock, reads the record anew, applies a callback and replaces the
 * file, so a callback can test what other processes wrote meanwhile. A missing file counts as
 * default settings, while an unreadable or corrupt one is an error.
 */
#include "update_kit/prefs.hpp"

#include "json_core/records.hpp"
#include "platform/files.hpp"
#include "update_kit/folders.hpp"
#include "update_kit/temp_file.hpp"

#include <cerrno>
#include <functional>

namespace update_kit {
namespace {

using json_core::Decoder;
using json_core::RecordShape;

// The position of a key ties three places together: this list, the flags in PREFS_REQUIRED and the
// cases in read_prefs_record. Change them together, along with the names written by prefs_to_json.
constexpr std::string_view PREFS_KEYS[] = {"automatic", "last_check", "pending"};
constexpr bool PREFS_REQUIRED[] = {true, true, false};
constexpr RecordShape PREFS_SHAPE{"struct Prefs", PREFS_KEYS, PREFS_REQUIRED, true, true};

// In seconds, like last_check: 24 hours between automatic checks.
constexpr std::uint64_t CHECK_INTERVAL = 86400;

constexpr std::chrono::milliseconds LOCK_RETRY{50};

bool read_prefs_record(Decoder& d, Prefs& out) {
    return d.record(PREFS_SHAPE, [&](std::size_t field) {
        switch (field) {
            case 0: return d.boolean(out.automatic);
            case 1: return d.u64(out.last_check);
            default: return d.optional_text(out.pending);
        }
    });
}

std::unexpected<PrefsError> failed(PrefsErrorKind kind, std::string detail) {
    return std::unexpected(PrefsError{kind, std::move(detail)});
}

std::expected<std::filesystem::path, PrefsError> located(std::string_view product) {
    auto file = prefs_path(product);
    if (!file) return failed(PrefsErrorKind::NoFolder, file.error().text());
    return std::move(*file);
}

// A file named in the target wins, and its product is then not looked at.
std::expected<std::filesystem::path, PrefsError> resolve(const PrefsTarget& target) {
    if (!target.file.empty()) return target.file;
    return located(target.product);
}

// Read, change and replace the file while holding the lock. The change is
// applied to the record read under the lock, never to a caller's copy, so
// what other instances wrote in between is kept.
std::expected<Prefs, PrefsError> locked_update(const std::filesystem::path& file, std::chrono::milliseconds lock_wait,
                                                const std::function<void(Prefs&)>& change) {
    const std::filesystem::path dir = file.parent_path();
    // A bare name has no parent folder and a path ending in a slash has no file name; both are
    // refused before anything is created.
    if (dir.empty() || !file.has_filename()) return failed(PrefsErrorKind::BadLocation, {});
    if (auto made = platform::ensure_dir(dir, PRIVATE_DIR_MODE); !made) {
        return failed(PrefsErrorKind::Folder, made.error().text());
    }
    // The lock has a file of its own, because the settings file is replaced on each update and a
    // lock on it would go with the old one. It must be held until persist is done.
    auto lock = platform::lock_file(dir / "updates.lock", lock_wait, LOCK_RETRY);
    if (!lock) return failed(PrefsErrorKind::Lock, lock.error().text());

    auto prefs = read_prefs(file);
    // A corrupt or unreadable file ends the update before anything is written, so defaults never
    // replace it.
    if (!prefs) return prefs;
    change(*prefs);

    auto temp = temp_file_for(file);
    if (!temp) return failed(PrefsErrorKind::Write, temp.error().text());
    const std::string bytes = prefs_to_json(*prefs);
    if (auto written = temp->write(std::as_bytes(std::span(bytes.data(), bytes.size()))); !written) {
        return failed(PrefsErrorKind::Write, written.error().text());
    }
    // Reached only when the whole record was written to the temporary file.
    if (auto persisted = temp->persist(); !persisted) return failed(PrefsErrorKind::Write, persisted.error().text());
    return prefs;
}

}  // namespace

std::string PrefsError::text() const {
    switch (kind) {
        case PrefsErrorKind::BadLocation: return "Invalid update settings directory";
        case PrefsErrorKind::NoFolder:
        case PrefsErrorKind::Folder:
        case PrefsErrorKind::Lock:
        case PrefsErrorKind::Read:
        case PrefsErrorKind::Corrupt:
        case PrefsErrorKind::Write: return detail;
    }
    return detail;
}

std::expected<Prefs, json_core::CodecError> parse_prefs(std::string_view bytes) {
    return json_core::parse_whole<Prefs>(bytes, read_prefs_record);
}

// Gives, for example, {"automatic":true,"last_check":0,"pending":null}. Only pending is free text
// and needs escaping.
std::string prefs_to_json(const Prefs& prefs) {
    std::string out = "{\"automatic\":";
    out += prefs.automatic ? "true" : "false";
    out += ",\"last_check\":";
    out += std::to_string(prefs.last_check);
    out += ",\"pending\":";
    if (prefs.pending) {
        json_core::append_string(out, *prefs.pending);
    } else {
        out += "null";
    }
    out += '}';
    return out;
}

std::expected<Prefs, PrefsError> read_prefs(const std::filesystem::path& file) {
    auto bytes = platform::read_regular_file(file, platform::SMALL_RECORD_CAP);
    if (!bytes) {
        const platform::ReadError& e = bytes.error();
        // A missing folder on the way (or a file where one should be) is a
        // missing file too.
        if (e.kind == platform::ReadErrorKind::NotFound || (e.kind == platform::ReadErrorKind::Os && e.os.code == ENOTDIR)) {
            return Prefs{};
        }
        return failed(PrefsErrorKind::Read, e.text());
    }
    auto prefs = parse_prefs(*bytes);
    if (!prefs) return failed(PrefsErrorKind::Corrupt, prefs.error().text());
    return *prefs;
}

// Times before 1970 become 0; cast as they are, they would wrap to huge values.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point time) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::uint64_t unix_now() { return unix_seconds(std::chrono::system_clock::now()); }

// Decides and records in one step, so it belongs inside locked_update. A manual check may always
// run. An automatic one needs the setting on and a full interval: with last_check at 1000, 87399
// is refused and 87400 runs. A refusal leaves last_check alone.
bool claim_slot(Prefs& prefs, bool automatic_check, std::uint64_t now) {
    bool may_run = true;
    if (automatic_check) {
        if (!prefs.automatic) return false;
        // A last_check in the future, as after a clock was set back, counts as due; otherwise
        // checks would stall until that time. Testing it first also keeps the unsigned subtraction
        // from wrapping.
        may_run = now < prefs.last_check || now - prefs.last_check >= CHECK_INTERVAL;
    }
    if (may_run) prefs.last_check = now;
    return may_run;
}

// Clears the pending marker once the running version has reached it: with "1.4.0" pending, "1.4.1"
// clears it and "1.3.9" does not.
std::expected<ReconciledPrefs, PrefsError> load_and_reconcile_prefs(std::string_view product,
                                                                     std::string_view running_version) {
    const auto file = located(product);
    if (!file) return std::unexpected(file.error());
    auto prefs = read_prefs(*file);
    if (!prefs) return std::unexpected(prefs.error());
    if (!prefs->pending) return ReconciledPrefs{*prefs, std::nullopt};

    const auto pending = Version::parse(*prefs->pending);
    const auto running = Version::parse(running_version);
    // A marker that is no version is kept: it is the user's to see, not ours
    // to guess at.
    if (!pending || !running || compare(*running, *pending) < 0) return ReconciledPrefs{*prefs, std::nullopt};

    const std::string seen = *prefs->pending;
    bool cleared = false;
    auto written = locked_update(*file, PREFS_LOCK_WAIT, [&](Prefs& fresh) {
        // The first read took no lock, so the marker may have changed since; only the one compared
        // above is cleared.
        if (fresh.pending == seen) {
            fresh.pending.reset();
            cleared = true;
        }
    });
    if (!written) return std::unexpected(written.error());
    // The version is reported only by the process that cleared the marker, not by one that came
    // second.
    return ReconciledPrefs{*written, cleared ? pending : std::nullopt};
}

std::expected<Prefs, PrefsError> set_automatic(std::string_view product, bool automatic) {
    const auto file = located(product);
    if (!file) return std::unexpected(file.error());
    return locked_update(*file, PREFS_LOCK_WAIT, [&](Prefs& prefs) { prefs.automatic = automatic; });
}

std::expected<Claim, PrefsError> claim_check_slot(const PrefsTarget& target, bool automatic_check, std::uint64_t now) {
    const auto file = resolve(target);
    if (!file) return std::unexpected(file.error());
    bool may_run = false;
    // A refused claim rewrites the record too. If writing fails the caller gets the error, so no
    // check is granted without being recorded.
    auto written = locked_update(
        *file, target.lock_wait, [&](Prefs& prefs) { may_run = claim_slot(prefs, automatic_check, now); });
    if (!written) return std::unexpected(written.error());
    return Claim{*written, may_run};
}

// The text is stored unchecked; load_and_reconcile_prefs copes with a marker that does not parse.
std::expected<Prefs, PrefsError> set_pending(const PrefsTarget& target, std::string_view version) {
    const auto file = resolve(target);
    if (!file) return std::unexpected(file.error());
    return locked_update(
        *file, target.lock_wait, [&](Prefs& prefs) { prefs.pending = std::string(version); });
}

std::expected<Prefs, PrefsError> clear_pending(const PrefsTarget& target, std::string_view version) {
    const auto file = resolve(target);
    if (!file) return std::unexpected(file.error());
    return locked_update(
        *file, target.lock_wait,
        [&](Prefs& prefs) {
            // A marker for another version, set in the meantime, stays.
            if (prefs.pending == version) prefs.pending.reset();
        });
}

}  // namespace update_kit
