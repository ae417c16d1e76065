#pragma once
// Copies the plug-in bundle that ships beside the program into a folder the
// user picks, so a workstation that scans that folder finds it. The copy is
// made under the bundle's install lock into a staging folder, then swapped
// in with two adjacent renames, so the destination always holds one complete
// "Contents"; a copy another installer made (no marker of ours) is never
// touched.
#include "platform/files.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace brontavale::storage {

inline constexpr std::string_view VST3_RECORD_SCHEMA = "varnok.vst3-bundle.v1";
inline constexpr std::string_view VST3_RECORD_PLATFORM = "linux";
inline constexpr std::string_view VST3_BINARY_FOLDER = "x86_64-linux";
inline constexpr std::string_view VST3_OWNERSHIP_MARKER = ".varnok-store-install";

inline constexpr std::string_view VST3_INVALID_NAME_TEXT = "Invalid packaged instrument name.";
inline constexpr std::string_view VST3_NO_PACKAGE_TEXT = "Could not locate the installed Store package.";
inline constexpr std::string_view VST3_INCOMPLETE_TEXT = "The packaged VST3 bundle is incomplete.";
inline constexpr std::string_view VST3_REDIRECTED_TEXT = "The VST3 installation path is redirected.";
inline constexpr std::string_view VST3_FOREIGN_TEXT =
    "Another installation owns this VST3 folder. Remove the existing plug-in with its installer and reopen the "
    "Store app.";
inline constexpr std::string_view VST3_NON_REGULAR_TEXT = "Unexpected non-regular VST3 bundle entry.";
inline constexpr std::string_view VST3_BUSY_TEXT = "another export is running";
inline constexpr std::string_view VST3_INSIDE_PACKAGE_TEXT = "The chosen folder is inside the packaged VST3 bundle.";

enum class Vst3ExportErrorKind : std::uint8_t {
    InvalidName,    // the bundle name is not plain ASCII letters and digits
    NoPackage,      // the program's folder holds no packaged bundle
    NoProgramPath,  // the program's own path cannot be read
    Incomplete,     // the packaged bundle lacks its record or its binary
    BadRecord,      // the packaged build record is no JSON
    InsidePackage,  // the chosen folder lies inside the packaged bundle
    Redirected,     // a link where the bundle, its contents or its lock should be
    Foreign,        // contents another installer owns
    NonRegular,     // the package holds something that is no file or folder
    Busy,           // another export holds the install lock
    System,         // a file-system call failed
};

// The kind, and the system's or the parser's text where the kind carries
// one (NoProgramPath, BadRecord, System); text() is what the notice shows.
struct Vst3ExportError {
    Vst3ExportErrorKind kind = Vst3ExportErrorKind::System;
    std::string detail;

    std::string text() const;
    bool operator==(const Vst3ExportError&) const = default;
};

// "varnok-software." followed by the product identifier.
std::string vst3_product_string(std::string_view product_id);

// The chosen folder itself when its last component is "<bundle name>.vst3"
// in any mix of ASCII case, else that name inside the chosen folder.
std::filesystem::path vst3_destination_bundle(const std::filesystem::path& chosen, std::string_view bundle_name);

// "plugins/<bundle name>.vst3" beside the program file `program`; for an
// installed program in ".../bin/" without one, "../lib/vst3/<bundle
// name>.vst3" when that folder is there.
std::filesystem::path packaged_vst3_bundle_of(const std::filesystem::path& program, std::string_view bundle_name);
// That bundle of the running program.
std::expected<std::filesystem::path, Vst3ExportError> packaged_vst3_bundle(std::string_view bundle_name);

// The renames of the swap, replaceable so that a test can make one fail.
using BundleRename = std::expected<void, platform::OsError> (*)(const platform::DirFd& bundle, const std::string& from,
                                                                const std::string& to);

struct Vst3ExportOptions {
    BundleRename rename = &platform::rename_at;
    // The wait for another export's install lock; longer would freeze the
    // window that waits.
    std::chrono::milliseconds lock_wait{2000};
};

// Exports the program's own packaged bundle; gives the destination bundle.
std::expected<std::filesystem::path, Vst3ExportError> export_vst3_bundle(std::string_view product_id,
                                                                         std::string_view bundle_name,
                                                                         const std::filesystem::path& chosen);

// Exports the bundle at `packaged_bundle` (the folder "<bundle name>.vst3").
std::expected<std::filesystem::path, Vst3ExportError> export_vst3_bundle_from(
    const std::filesystem::path& packaged_bundle, std::string_view product_id, std::string_view bundle_name,
    const std::filesystem::path& chosen, const Vst3ExportOptions& options = {});

}  // namespace brontavale::storage
