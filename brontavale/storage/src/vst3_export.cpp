#include "brontavale/storage/vst3_export.hpp"

#include "json_core/records.hpp"
#include "platform/ascii_case.hpp"
#include "platform/dir_tree.hpp"
#include "platform/folders.hpp"
#include "platform/modules.hpp"

#include <cerrno>

namespace brontavale::storage {
namespace {

using platform::DirFd;
using platform::EntryKind;

constexpr std::string_view CONTENTS = "Contents";
constexpr std::string_view PREVIOUS_CONTENTS = ".previous-contents";
constexpr std::string_view INSTALL_LOCK = ".install.lock";
constexpr std::string_view STAGING_PREFIX = ".store-";
constexpr std::size_t STAGING_RANDOM_CHARS = 10;
constexpr std::string_view RESOURCES = "Resources";
constexpr std::string_view BUILD_RECORD = "build.json";
constexpr std::size_t MARKER_CAP = 4096;

using Kind = Vst3ExportErrorKind;
using Failure = std::unexpected<Vst3ExportError>;

Failure failed(Kind kind, std::string detail = {}) { return Failure(Vst3ExportError{kind, std::move(detail)}); }
Failure failed(const platform::OsError& error) { return failed(Kind::System, error.text()); }

std::string name_of(std::string_view text) { return std::string(text); }

bool valid_bundle_name(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

struct BuildRecord {
    std::string schema;
    std::string product;
    std::string platform;
};

constexpr std::string_view RECORD_KEYS[] = {"schema", "product", "platform"};
constexpr bool RECORD_REQUIRED[] = {false, false, false};
constexpr json_core::RecordShape RECORD_SHAPE{"struct BuildRecord", RECORD_KEYS, RECORD_REQUIRED, true, false};

// BadRecord for text that is not JSON; a member of another type reads as
// empty, so it fails the check as a wrong value would.
std::expected<BuildRecord, Vst3ExportError> parse_build_record(std::string_view text) {
    auto record = json_core::parse_whole<BuildRecord>(text, [](json_core::Decoder& d, BuildRecord& out) {
        if (d.reader().peek() != '{') return d.reader().skip_value();
        return d.record(RECORD_SHAPE, [&](std::size_t field) {
            std::string& member = field == 0 ? out.schema : field == 1 ? out.product : out.platform;
            if (d.reader().peek() != '"') return d.reader().skip_value();
            return d.text(member);
        });
    });
    if (!record) return failed(Kind::BadRecord, record.error().text());
    return *record;
}

// The packaged bundle, checked: its open "Contents" and its build record.
struct Package {
    DirFd contents;
    std::string record;
};

std::expected<Package, Vst3ExportError> open_package(const std::filesystem::path& bundle, std::string_view bundle_name,
                                                 std::string_view product) {
    auto contents = platform::open_dir(bundle / CONTENTS);
    if (!contents) return failed(contents.error());
    auto resources = platform::open_dir_at(*contents, name_of(RESOURCES));
    if (!resources) return failed(resources.error());
    auto record = platform::read_regular_file_at(*resources, name_of(BUILD_RECORD), platform::SMALL_RECORD_CAP, false);
    if (!record) return failed(Kind::System, record.error().text());
    const auto parsed = parse_build_record(*record);
    if (!parsed) return std::unexpected(parsed.error());
    if (parsed->schema != VST3_RECORD_SCHEMA || parsed->product != product || parsed->platform != VST3_RECORD_PLATFORM) {
        return failed(Kind::Incomplete);
    }
    auto binaries = platform::open_dir_at(*contents, name_of(VST3_BINARY_FOLDER));
    const auto binary = binaries ? platform::entry_kind_at(*binaries, std::string(bundle_name) + ".so")
                                 : std::expected<EntryKind, platform::OsError>(EntryKind::Missing);
    if (!binary || *binary != EntryKind::Regular) return failed(Kind::Incomplete);
    return Package{std::move(*contents), std::move(*record)};
}

// Whether `inner` is `outer` or lies inside it, both canonical.
bool within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

// Opens the destination bundle, creating it and its missing parents. The
// folder is opened once, refusing a link, and everything after this is done
// relative to it.
std::expected<DirFd, Vst3ExportError> open_destination(const std::filesystem::path& destination) {
    const std::filesystem::path parent = destination.parent_path();
    const std::string name = destination.filename().string();
    if (auto made = platform::ensure_dir(parent); !made) return failed(made.error());
    auto parent_dir = platform::open_dir(parent);
    if (!parent_dir) return failed(parent_dir.error());
    if (auto made = platform::make_dir_at(*parent_dir, name); !made && made.error().code != EEXIST) {
        return failed(made.error());
    }
    auto bundle = platform::open_dir_at(*parent_dir, name);
    if (bundle) return std::move(*bundle);
    const auto kind = platform::entry_kind_at(*parent_dir, name);
    if (kind && *kind == EntryKind::Link) return failed(Kind::Redirected);
    return failed(bundle.error());
}

// EmptyLeftover: a folder without the marker and with nothing in it, which
// is what a removal of our parked contents leaves when it is cut short
// between the marker and the folder itself.
enum class Presence : std::uint8_t { Absent, Ours, EmptyLeftover };

// A contents folder of the destination: absent, or ours by its marker; a
// link at it or at its marker is a redirection, anything else is another
// installer's.
std::expected<Presence, Vst3ExportError> contents_owner(const DirFd& bundle, std::string_view name,
                                                    const std::string& product) {
    const auto kind = platform::entry_kind_at(bundle, name_of(name));
    if (!kind) return failed(kind.error());
    if (*kind == EntryKind::Missing) return Presence::Absent;
    if (*kind == EntryKind::Link) return failed(Kind::Redirected);
    if (*kind != EntryKind::Folder) return failed(Kind::Foreign);
    auto folder = platform::open_dir_at(bundle, name_of(name));
    if (!folder) return failed(folder.error());
    const std::string marker_name(VST3_OWNERSHIP_MARKER);
    const auto marker = platform::entry_kind_at(*folder, marker_name);
    if (!marker) return failed(marker.error());
    if (*marker == EntryKind::Link) return failed(Kind::Redirected);
    if (*marker == EntryKind::Missing) {
        const auto names = platform::list_dir(*folder);
        if (names && names->empty()) return Presence::EmptyLeftover;
    }
    const auto text = platform::read_regular_file_at(*folder, marker_name, MARKER_CAP, false);
    if (!text || *text != product) return failed(Kind::Foreign);
    return Presence::Ours;
}

// The largest file a bundle may hold for the comparison with the package.
constexpr std::size_t BUNDLE_FILE_CAP = 256 * 1024 * 1024;

// Whether the installed contents are the package's, file for file: the same
// build record is not enough, since a damaged binary keeps its record.
bool up_to_date(const DirFd& bundle, const Package& package) {
    auto contents = platform::open_dir_at(bundle, name_of(CONTENTS));
    if (!contents) return false;
    auto resources = platform::open_dir_at(*contents, name_of(RESOURCES));
    if (!resources) return false;
    const auto installed = platform::read_regular_file_at(*resources, name_of(BUILD_RECORD),
                                                          platform::SMALL_RECORD_CAP, false);
    if (!installed || *installed != package.record) return false;
    return platform::same_tree(package.contents, *contents, name_of(VST3_OWNERSHIP_MARKER), BUNDLE_FILE_CAP);
}

// Staging folders of exports that stopped part-way (a crash, a power cut):
// only names of the shape this export makes, so another store's folder that
// happens to share the prefix is left alone.
bool staging_name(std::string_view name) {
    if (!name.starts_with(STAGING_PREFIX) || name.size() != STAGING_PREFIX.size() + STAGING_RANDOM_CHARS) return false;
    for (const char c : name.substr(STAGING_PREFIX.size())) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

std::expected<void, Vst3ExportError> remove_stale_staging(const DirFd& bundle) {
    auto names = platform::list_dir(bundle);
    if (!names) return failed(names.error());
    for (const std::string& name : *names) {
        if (!staging_name(name)) continue;
        if (auto removed = platform::remove_tree_at(bundle, name); !removed) return failed(removed.error());
    }
    return {};
}

// A new staging folder, removed again unless the swap takes it.
class Staging {
public:
    explicit Staging(const DirFd& bundle) : bundle_(&bundle) {}
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    ~Staging() {
        if (!name_.empty()) (void)platform::remove_tree_at(*bundle_, name_);
    }

    std::expected<DirFd, platform::OsError> create() {
        constexpr int ATTEMPTS = 100;
        platform::OsError error{"mkdir", EEXIST};
        for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
            const std::string name = std::string(STAGING_PREFIX) + platform::random_name_chars(STAGING_RANDOM_CHARS);
            auto made = platform::make_dir_at(*bundle_, name);
            if (made) {
                name_ = name;
                return platform::open_dir_at(*bundle_, name_);
            }
            error = made.error();
            if (error.code != EEXIST) break;
        }
        return std::unexpected(error);
    }
    const std::string& name() const { return name_; }
    void taken() { name_.clear(); }

private:
    const DirFd* bundle_;
    std::string name_;
};

}  // namespace

std::string Vst3ExportError::text() const {
    const auto export_failed = [](std::string_view why) { return "VST3 export failed: " + std::string(why); };
    switch (kind) {
        case Kind::InvalidName: return std::string(VST3_INVALID_NAME_TEXT);
        case Kind::NoPackage: return std::string(VST3_NO_PACKAGE_TEXT);
        case Kind::NoProgramPath: return detail;
        case Kind::Incomplete: return export_failed(VST3_INCOMPLETE_TEXT);
        case Kind::InsidePackage: return export_failed(VST3_INSIDE_PACKAGE_TEXT);
        case Kind::Redirected: return export_failed(VST3_REDIRECTED_TEXT);
        case Kind::Foreign: return export_failed(VST3_FOREIGN_TEXT);
        case Kind::NonRegular: return export_failed(VST3_NON_REGULAR_TEXT);
        case Kind::Busy: return export_failed(VST3_BUSY_TEXT);
        case Kind::BadRecord:
        case Kind::System: return export_failed(detail);
    }
    return export_failed(detail);
}

std::string vst3_product_string(std::string_view product_id) { return "varnok-software." + std::string(product_id); }

std::filesystem::path vst3_destination_bundle(const std::filesystem::path& chosen, std::string_view bundle_name) {
    std::filesystem::path folder = chosen;
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();  // "a/b/" -> "a/b"
    const std::string bundle = std::string(bundle_name) + ".vst3";
    if (platform::equal_ignoring_ascii_case(folder.filename().string(), bundle)) return folder;
    return folder / bundle;
}

std::filesystem::path packaged_vst3_bundle_of(const std::filesystem::path& program, std::string_view bundle_name) {
    const std::filesystem::path folder = program.parent_path();
    const std::string bundle = std::string(bundle_name) + ".vst3";
    // Beside the program in the build and the shipped folder; where the
    // install step put the program into bin/, in the prefix's lib/vst3.
    const std::filesystem::path beside = folder / "plugins" / bundle;
    const std::filesystem::path installed = folder.parent_path() / "lib" / "vst3" / bundle;
    std::error_code error;
    if (!std::filesystem::exists(beside, error) && folder.filename() == "bin" &&
        std::filesystem::is_directory(installed, error)) {
        return installed;
    }
    return beside;
}

std::expected<std::filesystem::path, Vst3ExportError> packaged_vst3_bundle(std::string_view bundle_name) {
    auto program = platform::executable_file();
    if (!program) return failed(Kind::NoProgramPath, program.error().text());
    const std::filesystem::path folder = program->parent_path();
    if (folder.empty() || folder == *program) return failed(Kind::NoPackage);
    return packaged_vst3_bundle_of(*program, bundle_name);
}

std::expected<std::filesystem::path, Vst3ExportError> export_vst3_bundle(std::string_view product_id,
                                                                         std::string_view bundle_name,
                                                                         const std::filesystem::path& chosen) {
    if (!valid_bundle_name(bundle_name)) return failed(Kind::InvalidName);
    auto packaged = packaged_vst3_bundle(bundle_name);
    if (!packaged) return std::unexpected(packaged.error());
    return export_vst3_bundle_from(*packaged, product_id, bundle_name, chosen);
}

std::expected<std::filesystem::path, Vst3ExportError> export_vst3_bundle_from(
    const std::filesystem::path& packaged_bundle, std::string_view product_id, std::string_view bundle_name,
    const std::filesystem::path& chosen, const Vst3ExportOptions& options) {
    if (!valid_bundle_name(bundle_name)) return failed(Kind::InvalidName);
    const std::string product = vst3_product_string(product_id);
    auto package = open_package(packaged_bundle, bundle_name, product);
    if (!package) return std::unexpected(package.error());

    // A destination in the package would copy the package into itself.
    std::error_code error;
    const std::filesystem::path destination = std::filesystem::absolute(vst3_destination_bundle(chosen, bundle_name), error);
    if (error) return failed(platform::OsError{"stat", error.value()});
    const std::filesystem::path package_path = std::filesystem::canonical(packaged_bundle, error);
    if (error) return failed(platform::OsError{"stat", error.value()});
    const std::filesystem::path destination_path = std::filesystem::weakly_canonical(destination, error);
    if (error) return failed(platform::OsError{"stat", error.value()});
    if (within(destination_path, package_path)) return failed(Kind::InsidePackage);

    auto bundle = open_destination(destination);
    if (!bundle) return std::unexpected(bundle.error());

    const std::string lock_name(INSTALL_LOCK);
    if (auto kind = platform::entry_kind_at(*bundle, lock_name); kind && *kind == EntryKind::Link) {
        return failed(Kind::Redirected);
    }
    auto lock = platform::lock_file_at(*bundle, lock_name, options.lock_wait);
    if (!lock) {
        if (lock.error().code == ELOOP) return failed(Kind::Redirected);
        if (lock.error().step == "lock" && lock.error().code == EWOULDBLOCK) return failed(Kind::Busy);
        return failed(lock.error());
    }

    // Ownership first: nothing in a folder that another installer owns is touched.
    const std::string contents(CONTENTS);
    const std::string previous(PREVIOUS_CONTENTS);
    const std::string marker(VST3_OWNERSHIP_MARKER);
    auto had_previous = contents_owner(*bundle, previous, product);
    if (!had_previous) return std::unexpected(had_previous.error());
    auto had_installed = contents_owner(*bundle, contents, product);
    if (!had_installed) return std::unexpected(had_installed.error());
    if (*had_installed == Presence::EmptyLeftover) return failed(Kind::Foreign);
    if (*had_previous == Presence::EmptyLeftover) {
        // Only the cut-short removal of our own parked contents leaves this
        // beside contents that are ours; anywhere else it is not ours to take.
        if (*had_installed != Presence::Ours) return failed(Kind::Foreign);
        if (auto removed = platform::remove_tree_at(*bundle, previous); !removed) return failed(removed.error());
        had_previous = Presence::Absent;
    }
    if (auto removed = remove_stale_staging(*bundle); !removed) return std::unexpected(removed.error());
    bool has_previous = *had_previous == Presence::Ours;
    bool has_installed = *had_installed == Presence::Ours;

    // An export that stopped between its two renames left only the old
    // contents, under their parked name.
    if (has_previous && !has_installed) {
        if (auto restored = options.rename(*bundle, previous, contents); !restored) return failed(restored.error());
        if (auto synced = platform::sync_dir(*bundle); !synced) return failed(synced.error());
        has_previous = false;
        has_installed = true;
    }
    // Old contents whose removal failed after an earlier swap.
    if (has_previous) {
        if (auto removed = platform::remove_tree_at(*bundle, previous, marker); !removed) return failed(removed.error());
    }
    if (has_installed && up_to_date(*bundle, *package)) return destination;

    Staging staging(*bundle);
    auto staged = staging.create();
    if (!staged) return failed(staged.error());
    if (auto copied = platform::copy_tree(package->contents, *staged); !copied) {
        if (copied.error().kind == platform::CopyErrorKind::NotRegular) return failed(Kind::NonRegular);
        return failed(copied.error().os);
    }
    if (auto written = platform::write_new_file_at(*staged, marker, product); !written) return failed(written.error());
    if (auto synced = platform::sync_dir(*staged); !synced) return failed(synced.error());
    if (auto synced = platform::sync_dir(*bundle); !synced) return failed(synced.error());

    // The two renames, adjacent; the old contents go back when the second
    // one fails.
    if (has_installed) {
        if (auto parked = options.rename(*bundle, contents, previous); !parked) return failed(parked.error());
    }
    if (auto swapped = options.rename(*bundle, staging.name(), contents); !swapped) {
        if (has_installed) (void)options.rename(*bundle, previous, contents);
        return failed(swapped.error());
    }
    staging.taken();
    if (auto synced = platform::sync_dir(*bundle); !synced) return failed(synced.error());

    // The new contents are in place; old ones that cannot be removed now
    // are removed by the next export.
    if (has_installed) (void)platform::remove_tree_at(*bundle, previous, marker);
    return destination;
}

}  // namespace brontavale::storage
