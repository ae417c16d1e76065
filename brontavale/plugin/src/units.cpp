/*
 * Presents the factory voices and the user's stored voices as one numbered program list, factory
 * voices first, and finds the program that matches a given rack. Racks are compared by their
 * stored chunks, since that is what survives a save. User indices depend on the current voice
 * listing, which can change between calls, so ProgramSelection also remembers a user voice by name
 * and moves its index when the listing changes. Host values between 0 and 1 are mapped to and from
 * program indices here too.
 */
#include "brontavale/plugin/units.hpp"

#include "brontavale/plugin/state_chunk.hpp"
#include "bv_engine/presets.hpp"
#include "fx_core/numeric.hpp"
#include "platform/ascii_case.hpp"

#include <algorithm>
#include <cmath>

namespace brontavale::plugin {
namespace {

constexpr auto FACTORY_COUNT = static_cast<std::int32_t>(bv_engine::FACTORY_VOICE_COUNT);

// The user voice at a program index, or none; the listing it points into is
// held along with it.
struct UserVoice {
    std::shared_ptr<const std::vector<brontavale::storage::BankEntry>> listing;
    const brontavale::storage::BankEntry* entry = nullptr;
};

// Fetches the listing anew on each call, so an index is resolved against the voices present now,
// not those present when it was handed out.
std::optional<UserVoice> user_voice(std::int32_t index) {
    if (index < FACTORY_COUNT) return std::nullopt;
    UserVoice voice{brontavale::storage::list_user_voices()};
    const auto i = static_cast<std::size_t>(index - FACTORY_COUNT);
    if (i >= voice.listing->size()) return std::nullopt;
    voice.entry = &(*voice.listing)[i];
    return voice;
}

// The chunk a rack comes back as from a save and a reload: the form in which
// two racks are the same voice to a host.
std::vector<std::uint8_t> stored_form(const bv_engine::RackState& rack) {
    const auto bytes = write_state_chunk(rack);
    // Writing stores each parameter as a 32-bit position, and reading may settle it to a slightly
    // different value, so the chunk is written a second time from the rack that was read. If
    // reading is refused, the first chunk stands.
    const auto read = read_state_chunk(bytes, rack);
    return read ? write_state_chunk(*read) : bytes;
}

const std::vector<std::vector<std::uint8_t>>& factory_forms() {
    static const std::vector<std::vector<std::uint8_t>> forms = [] {
        std::vector<std::vector<std::uint8_t>> out;
        for (std::int32_t i = 0; i < FACTORY_COUNT; ++i) {
            const auto rack = program_rack(i);
            // An unreadable factory voice keeps its place with an empty form, so positions still
            // equal program indices. It matches no rack, because a written chunk at least contains
            // its tag.
            out.push_back(rack ? stored_form(*rack) : std::vector<std::uint8_t>{});
        }
        return out;
    }();
    return forms;
}

// The stored forms of the user voices of one listing, read once per listing
// (an unreadable voice has none).
struct UserForms {
    std::shared_ptr<const std::vector<brontavale::storage::BankEntry>> listing;
    std::vector<std::optional<std::vector<std::uint8_t>>> forms;
};

std::optional<std::vector<std::uint8_t>> user_form(const brontavale::storage::BankEntry& entry) {
    const auto document = brontavale::storage::read_voice_file(entry.path);
    if (!document) return std::nullopt;
    const auto rack = document->to_rack();
    if (!rack) return std::nullopt;
    return stored_form(*rack);
}

}  // namespace

// Unit 10 sits in the middle of the module units, hence the two offsets: units 1 to 9 are catalog
// entries 0 to 8, and units 11 to 17 are entries 9 to 15.
std::optional<std::string_view> unit_name(std::int32_t unit_id) noexcept {
    if (unit_id == 0) return "Brontavale";
    if (unit_id == 10) return "Master";
    if (unit_id >= 1 && unit_id <= 9) return bv_engine::MODULE_CATALOG[static_cast<std::size_t>(unit_id - 1)].name;
    if (unit_id >= 11 && unit_id <= 17) return bv_engine::MODULE_CATALOG[static_cast<std::size_t>(unit_id - 2)].name;
    return std::nullopt;
}

std::int32_t program_count() {
    return FACTORY_COUNT + static_cast<std::int32_t>(brontavale::storage::list_user_voices()->size());
}

std::optional<std::string> program_name(std::int32_t index) {
    if (index < 0) return std::nullopt;
    if (index < FACTORY_COUNT) return std::string(bv_engine::factory_voice_names()[static_cast<std::size_t>(index)]);
    if (const auto voice = user_voice(index)) return voice->entry->name;
    return std::nullopt;
}

std::optional<std::string> program_category(std::int32_t index) {
    if (index < 0) return std::nullopt;
    if (index < FACTORY_COUNT) {
        const auto group = bv_engine::factory_voice_group(bv_engine::factory_voice_names()[static_cast<std::size_t>(index)]);
        // A group outside the label table falls back to label 5.
        return std::string(bv_engine::FACTORY_GROUP_LABELS[group < bv_engine::FACTORY_GROUP_COUNT ? group : 5]);
    }
    if (user_voice(index)) return std::string("User");
    return std::nullopt;
}

// NoSuchProgram means the index has no entry; Unreadable means the entry exists but its rack could
// not be loaded.
std::expected<bv_engine::RackState, ProgramError> program_rack(std::int32_t index) {
    if (index < 0) return std::unexpected(ProgramError::NoSuchProgram);
    if (index < FACTORY_COUNT) {
        auto rack = bv_engine::factory_voice_rack(bv_engine::factory_voice_names()[static_cast<std::size_t>(index)]);
        if (!rack) return std::unexpected(ProgramError::Unreadable);
        return *rack;
    }
    const auto voice = user_voice(index);
    if (!voice) return std::unexpected(ProgramError::NoSuchProgram);
    const auto document = brontavale::storage::read_voice_file(voice->entry->path);
    if (!document) return std::unexpected(ProgramError::Unreadable);
    auto rack = document->to_rack();
    if (!rack) return std::unexpected(ProgramError::Unreadable);
    return *rack;
}

}  // namespace brontavale::plugin

namespace brontavale::plugin {

// Factory voices are searched first and the lowest index wins, so a user voice identical to a
// factory voice reports the factory index.
std::optional<std::int32_t> program_index_of(const bv_engine::RackState& rack) {
    const auto form = stored_form(rack);
    const auto& factory = factory_forms();
    for (std::size_t i = 0; i < factory.size(); ++i) {
        if (factory[i] == form) return static_cast<std::int32_t>(i);
    }
    static std::mutex mutex;
    static UserForms cache;
    const auto listing = brontavale::storage::list_user_voices();
    const std::lock_guard lock(mutex);
    // A different listing object discards the cached forms. The cache holds its listing, so the
    // old address cannot be reused by a new listing and be mistaken for it.
    if (cache.listing != listing) cache = {listing, std::vector<std::optional<std::vector<std::uint8_t>>>(listing->size())};
    for (std::size_t i = 0; i < listing->size(); ++i) {
        // An unreadable voice is cached as an empty form, which matches nothing and prevents
        // another read until the listing changes.
        if (!cache.forms[i]) cache.forms[i] = user_form((*listing)[i]).value_or(std::vector<std::uint8_t>{});
        if (*cache.forms[i] == form) return FACTORY_COUNT + static_cast<std::int32_t>(i);
    }
    return std::nullopt;
}

// Spreads the indices evenly over 0 to 1: with 5 programs, index 2 gives 2 / 4 = 0.5. Out-of-range
// indices land on the nearest end.
double program_normalized(std::int32_t index, std::int32_t count) noexcept {
    if (count <= 1 || index <= 0) return 0.0;
    return index >= count - 1 ? 1.0 : static_cast<double>(index) / static_cast<double>(count - 1);
}

// Picks the nearest program: with 5 programs, 0.6 * 4 = 2.4 gives index 2. NaN and infinities
// select program 0.
std::int32_t program_from_normalized(double value, std::int32_t count) noexcept {
    if (count <= 1 || !std::isfinite(value)) return 0;
    const double x = fx_core::clamp_keeping_nan(value, 0.0, 1.0);
    return static_cast<std::int32_t>(std::round(x * static_cast<double>(count - 1)));
}

// An exact match anywhere in the list beats an earlier one that differs only in case; otherwise
// the first such loose match is returned.
std::optional<std::int32_t> program_named(std::string_view name) {
    const auto count = program_count();
    std::optional<std::int32_t> loose;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto program = program_name(i);
        // The listing may have shrunk since it was counted.
        if (!program) break;
        if (*program == name) return i;
        if (!loose && platform::equal_ignoring_ascii_case(*program, name)) loose = i;
    }
    return loose;
}

std::int32_t ProgramSelection::index() const {
    const std::lock_guard lock(mutex_);
    return index_;
}

// The name is looked up before the lock is taken, so storage is not accessed while holding it.
// Factory programs leave the name empty, which tells follow_listing to keep their index.
void ProgramSelection::select(std::int32_t index) {
    std::string name;
    if (index >= FACTORY_COUNT) {
        if (const auto voice = user_voice(index)) name = voice->entry->name;
    }
    const std::lock_guard lock(mutex_);
    index_ = index;
    user_name_ = std::move(name);
}

std::optional<std::int32_t> ProgramSelection::shown_count() const {
    const std::lock_guard lock(mutex_);
    return shown_count_;
}

std::int32_t ProgramSelection::show_count(std::int32_t count) {
    const std::lock_guard lock(mutex_);
    shown_count_ = count;
    return count;
}

// Returns true only when the listing's content changed. The first call merely records the listing.
// If the selected voice's name is gone, the index stays as it was.
bool ProgramSelection::follow_listing() {
    const auto listing = brontavale::storage::list_user_voices();
    const std::lock_guard lock(mutex_);
    const auto previous = std::exchange(listing_, listing);
    if (!previous || previous == listing || *previous == *listing) return false;
    if (!user_name_.empty()) {
        const auto found = std::ranges::find(*listing, user_name_, &brontavale::storage::BankEntry::name);
        if (found != listing->end()) index_ = FACTORY_COUNT + static_cast<std::int32_t>(found - listing->begin());
    }
    return true;
}

}  // namespace brontavale::plugin
