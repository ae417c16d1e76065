/*
 * Exports a small packaged VST3 bundle into scratch folders and compares the files, marker, inodes
 * and error texts that result. Tree supplies a package and a destination, and a table of rows
 * feeds set-up, chosen path and expected outcome through one loop, with a fresh Tree for each row.
 * Separate tests cover finding the package beside the program, refusing a damaged package, and
 * contention for the install lock. The lock tests fork real processes and use pipes to fix the
 * order of events, so their close calls are part of the logic.
 */
#include "brontavale/storage/vst3_export.hpp"

#include "scratch.hpp"

#include <gtest/gtest.h>

#include "test_support/no_hang.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <map>

namespace vst3_export_test {

namespace {

using brontavale::storage::Vst3ExportOptions;
using bv_test::ScratchDir;
namespace fs = std::filesystem;

// This text has two uses that must agree: the product field of the build record and the whole
// content of the marker file that shows an installed bundle is ours.
constexpr std::string_view PRODUCT = "varnok-software.brontavale";

// The sha256 field simply holds the version word, such as "v1". Rows that expect success therefore
// depend on the export accepting a value that is no digest of the binary.
std::string record_text(std::string_view version, std::string_view platform = "linux",
                        std::string_view product = PRODUCT) {
    return "{\n  \"schema\": \"varnok.vst3-bundle.v1\",\n  \"product\": \"" + std::string(product) +
           "\",\n  \"platform\": \"" + std::string(platform) + "\",\n  \"sha256\": \"" + std::string(version) + "\"\n}\n";
}

// lstat looks at the entry itself and does not follow a link. An unchanged number across an export
// shows that the entry was left alone or renamed, not written anew; 0 means the path could not be
// examined.
ino_t inode(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Operating system errors and the fixed refusal texts both carry this prefix. The invalid name
// error does not, so its test compares the bare text.
std::string failure(std::string_view message) { return "VST3 export failed: " + std::string(message); }

// A packaged bundle as a build with this binary leaves it.
void write_package(const fs::path& package, std::string_view version) {
    // The version goes into both the binary and the record, so contents mixed from two builds
    // would show up as a mismatch. Calling this again on the same folder overwrites both files,
    // which is how a row turns v1 into v2.
    fs::create_directories(package / "Contents" / "x86_64-linux");
    fs::create_directories(package / "Contents" / "Resources");
    bv_test::write_text(package / "Contents" / "x86_64-linux" / "Brontavale.so", "binary " + std::string(version));
    bv_test::write_text(package / "Contents" / "Resources" / "build.json", record_text(version));
}

// A program folder with its packaged bundle, and a home with a VST3 folder.
struct Tree {
    // The scratch folder must stay the first member: the paths below are initialised from it in
    // declaration order, and bundle in turn from vst3.
    ScratchDir dir;
    fs::path package = dir / "app" / "plugins" / "Brontavale.vst3";
    fs::path vst3 = dir / "home" / ".vst3";
    fs::path bundle = vst3 / "Brontavale.vst3";
    std::map<std::string, ino_t> inodes;  // noted by a row's set-up

    Tree() {
        // Only the .vst3 folder is made here. Rows that need something at the bundle path before
        // the export create it themselves.
        fs::create_directories(vst3);
        package_version("v1");
    }

    void package_version(std::string_view version) { write_package(package, version); }

    std::expected<fs::path, brontavale::storage::Vst3ExportError> export_to(const fs::path& chosen,
                                                                   const Vst3ExportOptions& options = {}) const {
        return brontavale::storage::export_vst3_bundle_from(package, "brontavale", "Brontavale", chosen, options);
    }

    // The destination holds exactly one complete copy of the package.
    void expect_complete(const fs::path& at, std::string_view version) const {
        EXPECT_EQ(bv_test::read_text(at / "Contents" / "x86_64-linux" / "Brontavale.so"), "binary " + std::string(version));
        EXPECT_EQ(bv_test::read_text(at / "Contents" / "Resources" / "build.json"), record_text(version));
        EXPECT_EQ(bv_test::read_text(at / "Contents" / ".varnok-store-install"), PRODUCT);
        // The listing is exact, so a staging folder or a .previous-contents that survived the
        // export fails here. The lock file is expected to remain after a finished export.
        EXPECT_EQ(bv_test::folder_names(at), (std::vector<std::string>{".install.lock", "Contents"}));
    }
};

// Fails the rename that would put the staged contents in place.
std::expected<void, platform::OsError> failing_swap(const platform::DirFd& bundle, const std::string& from,
                                                    const std::string& to) {
    // Moving the old Contents aside and moving it back do not match this condition and reach the
    // real rename. The export is thus stopped exactly between its two renames, with the old
    // contents already out of the way.
    if (from.starts_with(".store-") && to == "Contents") return std::unexpected(platform::OsError{"rename", EIO});
    return platform::rename_at(bundle, from, to);
}

// ASSERT_TRUE returns only from this helper, so the caller continues; the table loop looks for the
// fatal failure after the set-up.
void exported(Tree& t) { ASSERT_TRUE(t.export_to(t.vst3).has_value()); }

TEST(Vst3Export, OverATemporaryTree) {
    // Paths are functions because each row gets its own Tree. A null setup means nothing to
    // prepare, and destination may be null in rows that expect an error, since it is called only
    // after a success. The options come last with a default so that a row can leave them out.
    struct Row {
        const char* name;
        std::function<void(Tree&)> setup;
        std::function<fs::path(const Tree&)> chosen;
        std::string error;  // empty: exported into `destination`
        std::function<fs::path(const Tree&)> destination;
        std::function<void(const Tree&)> check;
        Vst3ExportOptions options{};
    };
    const auto vst3 = [](const Tree& t) { return t.vst3; };
    const auto bundle = [](const Tree& t) { return t.bundle; };
    const auto complete_v1 = [](const Tree& t) { t.expect_complete(t.bundle, "v1"); };
    const auto complete_v2 = [](const Tree& t) { t.expect_complete(t.bundle, "v2"); };
    // The lock file is listed although plant_foreign never makes one: the export takes the lock
    // first and judges whose contents these are while holding it.
    const auto untouched_foreign = [](const Tree& t) {
        EXPECT_EQ(bv_test::read_text(t.bundle / "Contents" / "x86_64-linux" / "Brontavale.so"), "theirs");
        EXPECT_EQ(bv_test::folder_names(t.bundle), (std::vector<std::string>{".install.lock", "Contents"}));
    };
    // The binary lies at the very path an export would write, but there is neither a marker nor a
    // build record beside it.
    const auto plant_foreign = [](Tree& t) {
        fs::create_directories(t.bundle / "Contents" / "x86_64-linux");
        bv_test::write_text(t.bundle / "Contents" / "x86_64-linux" / "Brontavale.so", "theirs");
    };
    // A chosen folder gets Brontavale.vst3 appended, while a chosen path that already ends in the
    // bundle's name, compared without case, is used as it is. So daw/brontavale.VST3/ yields
    // daw/brontavale.VST3, without the trailing slash and without a second bundle folder inside
    // it.
    const Row rows[] = {
        {"a new folder", nullptr, [](const Tree& t) { return t.dir / "new" / "VST3"; }, "",
         [](const Tree& t) { return t.dir / "new" / "VST3" / "Brontavale.vst3"; },
         [](const Tree& t) { t.expect_complete(t.dir / "new" / "VST3" / "Brontavale.vst3", "v1"); }},
        {"the bundle folder itself, in any case", nullptr, [](const Tree& t) { return t.dir / "daw" / "brontavale.VST3/"; },
         "", [](const Tree& t) { return t.dir / "daw" / "brontavale.VST3"; },
         [](const Tree& t) { t.expect_complete(t.dir / "daw" / "brontavale.VST3", "v1"); }},
        {"a second export copies nothing",
         [](Tree& t) {
             exported(t);
             // The numbers are taken after the first export. If the second one staged and swapped
             // a fresh copy, the texts would still match but these inodes would differ.
             t.inodes["contents"] = inode(t.bundle / "Contents");
             t.inodes["binary"] = inode(t.bundle / "Contents" / "x86_64-linux" / "Brontavale.so");
         },
         vst3, "", bundle,
         [](const Tree& t) {
             t.expect_complete(t.bundle, "v1");
             EXPECT_EQ(inode(t.bundle / "Contents"), t.inodes.at("contents"));
             EXPECT_EQ(inode(t.bundle / "Contents" / "x86_64-linux" / "Brontavale.so"), t.inodes.at("binary"));
         }},
        {"a new build replaces the contents",
         [](Tree& t) {
             // Order matters: v1 has to be installed before the package becomes v2, or the export
             // would be a first installation and not a replacement.
             exported(t);
             t.package_version("v2");
         },
         vst3, "", bundle, complete_v2},
        {"foreign contents", plant_foreign, vst3, failure(brontavale::storage::VST3_FOREIGN_TEXT), nullptr, untouched_foreign},
        {"foreign contents with another marker",
         [&](Tree& t) {
             // A marker is present but names another product, so ownership has to rest on the
             // marker's text and not on its existence.
             plant_foreign(t);
             bv_test::write_text(t.bundle / "Contents" / ".varnok-store-install", "varnok-software.other");
         },
         vst3, failure(brontavale::storage::VST3_FOREIGN_TEXT), nullptr,
         [](const Tree& t) { EXPECT_EQ(bv_test::read_text(t.bundle / "Contents" / "x86_64-linux" / "Brontavale.so"), "theirs"); }},
        {"a file where the contents go",
         [](Tree& t) {
             // Contents is a plain file here, so there is no folder to look for a marker in, and
             // the file must survive with its text.
             fs::create_directories(t.bundle);
             bv_test::write_text(t.bundle / "Contents", "theirs");
         },
         vst3, failure(brontavale::storage::VST3_FOREIGN_TEXT), nullptr,
         [](const Tree& t) { EXPECT_EQ(bv_test::read_text(t.bundle / "Contents"), "theirs"); }},
        {"a symlinked bundle",
         [](Tree& t) {
             // The link leads to a real, writable folder, so following it would work. That the
             // folder stays empty shows that not even the lock file was created through the link.
             fs::create_directories(t.dir / "elsewhere");
             fs::create_directory_symlink(t.dir / "elsewhere", t.bundle);
         },
         vst3, failure(brontavale::storage::VST3_REDIRECTED_TEXT), nullptr,
         [](const Tree& t) { EXPECT_TRUE(fs::is_empty(t.dir / "elsewhere")); }},
        {"a symlinked bundle chosen itself",
         [](Tree& t) {
             // Here the user's choice itself ends in the bundle's name and is used directly, so
             // the link check must cover this route as well as the appended name.
             fs::create_directories(t.dir / "elsewhere");
             fs::create_directory_symlink(t.dir / "elsewhere", t.dir / "Brontavale.vst3");
         },
         [](const Tree& t) { return t.dir / "Brontavale.vst3"; }, failure(brontavale::storage::VST3_REDIRECTED_TEXT), nullptr,
         [](const Tree& t) { EXPECT_TRUE(fs::is_empty(t.dir / "elsewhere")); }},
        {"a symlinked marker",
         [](Tree& t) {
             // The link points to a marker with the right text, so the only thing wrong is that it
             // is a link. The package moves on to v2 to give the export something to replace;
             // finding "binary v1" afterwards shows that nothing was swapped.
             exported(t);
             bv_test::write_text(t.dir / "marker", std::string(PRODUCT));
             fs::remove(t.bundle / "Contents" / ".varnok-store-install");
             fs::create_symlink(t.dir / "marker", t.bundle / "Contents" / ".varnok-store-install");
             t.package_version("v2");
         },
         vst3, failure(brontavale::storage::VST3_REDIRECTED_TEXT), nullptr,
         [](const Tree& t) {
             EXPECT_EQ(bv_test::read_text(t.bundle / "Contents" / "x86_64-linux" / "Brontavale.so"), "binary v1");
         }},
        {"symlinked contents",
         [](Tree& t) {
             // The folder behind the link carries a valid marker. Reading it through the link
             // would make the contents look like ours, and the replacement would then act on a
             // redirected path.
             fs::create_directories(t.bundle);
             fs::create_directories(t.dir / "elsewhere");
             bv_test::write_text(t.dir / "elsewhere" / ".varnok-store-install", std::string(PRODUCT));
             fs::create_directory_symlink(t.dir / "elsewhere", t.bundle / "Contents");
         },
         vst3, failure(brontavale::storage::VST3_REDIRECTED_TEXT), nullptr,
         [](const Tree& t) { EXPECT_EQ(bv_test::folder_names(t.dir / "elsewhere"), std::vector<std::string>{".varnok-store-install"}); }},
        {"a symlinked install lock",
         [](Tree& t) {
             // The link dangles on purpose: opening it with creation allowed and links followed
             // would make lock-target, and the check looks for exactly that file.
             fs::create_directories(t.bundle);
             fs::create_symlink(t.dir / "lock-target", t.bundle / ".install.lock");
         },
         vst3, failure(brontavale::storage::VST3_REDIRECTED_TEXT), nullptr,
         [](const Tree& t) { EXPECT_FALSE(fs::exists(t.dir / "lock-target")); }},
        {"a lone previous contents is repaired",
         [](Tree& t) {
             // This is the state an export leaves when it ends after moving the old contents aside
             // and before the new ones are in place. The package is still v1, so renaming the
             // folder back is all the repair needed.
             exported(t);
             fs::rename(t.bundle / "Contents", t.bundle / ".previous-contents");
             t.inodes["previous"] = inode(t.bundle / ".previous-contents");
         },
         vst3, "", bundle,
         [](const Tree& t) {
             t.expect_complete(t.bundle, "v1");
             EXPECT_EQ(inode(t.bundle / "Contents"), t.inodes.at("previous")) << "renamed back, not copied again";
         }},
        {"leftovers of earlier exports are removed",
         [](Tree& t) {
             // One leftover of each kind: old contents with our marker, and a staging folder whose
             // build record was cut short. The exact listing in expect_complete requires both to
             // be gone.
             exported(t);
             fs::create_directories(t.bundle / ".previous-contents" / "x86_64-linux");
             bv_test::write_text(t.bundle / ".previous-contents" / ".varnok-store-install", std::string(PRODUCT));
             fs::create_directories(t.bundle / ".store-Cr4shed0ne" / "Resources");
             bv_test::write_text(t.bundle / ".store-Cr4shed0ne" / "Resources" / "build.json", "{");
         },
         vst3, "", bundle, complete_v1},
        {"a foreign bundle keeps every file, whatever its names",
         [&](Tree& t) {
             // The .store- prefix resembles a staging folder, but the contents are not ours.
             // Clean-up therefore has to come after the ownership check, or the refusal would
             // already have cost a file.
             plant_foreign(t);
             fs::create_directories(t.bundle / ".store-config");
             bv_test::write_text(t.bundle / ".store-config" / "licence.key", "secret");
         },
         vst3, failure(brontavale::storage::VST3_FOREIGN_TEXT), nullptr,
         [](const Tree& t) { EXPECT_EQ(bv_test::read_text(t.bundle / ".store-config" / "licence.key"), "secret"); }},
        {"another store's folder in our bundle is not a staging folder",
         [](Tree& t) {
             // The prefix alone does not make a staging folder: .store-Cr4shed0ne is removed in an
             // earlier row, while .store-config must stay even when the bundle is ours and is
             // being updated. The check reads the binary directly because expect_complete would
             // reject the extra folder.
             exported(t);
             fs::create_directories(t.bundle / ".store-config");
             t.package_version("v2");
         },
         vst3, "", bundle,
         [](const Tree& t) {
             EXPECT_EQ(bv_test::read_text(t.bundle / "Contents" / "x86_64-linux" / "Brontavale.so"), "binary v2");
             EXPECT_TRUE(fs::is_directory(t.bundle / ".store-config"));
         }},
        // What a kill between the marker's removal and the folder's leaves.
        {"an empty previous contents beside ours is our leftover",
         [](Tree& t) {
             exported(t);
             // The empty folder has no marker to show whose it is; the marked Contents beside it
             // settles that. The next row has the same folder without such contents and must be
             // refused.
             fs::create_directories(t.bundle / ".previous-contents");
         },
         vst3, "", bundle, complete_v1},
        {"an empty previous contents without ours is not ours",
         [](Tree& t) { fs::create_directories(t.bundle / ".previous-contents"); }, vst3,
         failure(brontavale::storage::VST3_FOREIGN_TEXT), nullptr,
         [](const Tree& t) { EXPECT_TRUE(fs::is_directory(t.bundle / ".previous-contents")); }},
        {"a damaged installed binary is repaired",
         [](Tree& t) {
             // The record and marker still say v1, so comparing those alone would find nothing to
             // do. The binary itself has to be compared with the package for the damage to be
             // noticed.
             exported(t);
             bv_test::write_text(t.bundle / "Contents" / "x86_64-linux" / "Brontavale.so", "bin");
         },
         vst3, "", bundle, complete_v1},
        {"a file added to the installed contents is removed",
         [](Tree& t) {
             // Each packaged file is still present and correct here, so the export must also
             // notice files that the package does not have.
             exported(t);
             bv_test::write_text(t.bundle / "Contents" / "Resources" / "stray", "x");
         },
         vst3, "", bundle,
         [](const Tree& t) {
             t.expect_complete(t.bundle, "v1");
             EXPECT_FALSE(fs::exists(t.bundle / "Contents" / "Resources" / "stray"));
         }},
        {"a destination that is the package", nullptr, [](const Tree& t) { return t.package.parent_path(); },
         failure(brontavale::storage::VST3_INSIDE_PACKAGE_TEXT), nullptr,
         [](const Tree& t) {
             // Choosing the parent folder resolves to the package's own path once the bundle name
             // is appended. The listing shows that no lock file was left in the package by the
             // refused attempt.
             EXPECT_EQ(bv_test::folder_names(t.package), std::vector<std::string>{"Contents"});
         }},
        {"a destination inside the package", nullptr, [](const Tree& t) { return t.package / "Contents" / "x86_64-linux"; },
         failure(brontavale::storage::VST3_INSIDE_PACKAGE_TEXT), nullptr,
         [](const Tree& t) {
             EXPECT_EQ(bv_test::folder_names(t.package / "Contents" / "x86_64-linux"), std::vector<std::string>{"Brontavale.so"});
         }},
        {"a destination inside the package through a link",
         [](Tree& t) { fs::create_directory_symlink(t.package / "Contents", t.dir / "alias"); },
         [](const Tree& t) { return t.dir / "alias" / "deeper"; }, failure(brontavale::storage::VST3_INSIDE_PACKAGE_TEXT), nullptr,
         [](const Tree& t) { EXPECT_FALSE(fs::exists(t.package / "Contents" / "deeper")); }},
        {"an installed build record that is a FIFO",
         [](Tree& t) {
             // Opening a FIFO for reading normally blocks until a writer appears. The export has
             // to see that this is no regular file, count the installed copy as damaged and
             // replace it.
             exported(t);
             fs::remove(t.bundle / "Contents" / "Resources" / "build.json");
             ASSERT_EQ(::mkfifo((t.bundle / "Contents" / "Resources" / "build.json").c_str(), 0644), 0);
         },
         vst3, "", bundle, complete_v1},
        {"a failed second rename restores the contents",
         [](Tree& t) {
             // The inode is noted before the update to v2 is attempted. Finding the same number
             // and the v1 files afterwards proves that the original folder was renamed back, not
             // rebuilt; EIO from failing_swap supplies the expected error text.
             exported(t);
             t.inodes["contents"] = inode(t.bundle / "Contents");
             t.package_version("v2");
         },
         vst3, failure("Input/output error (os error 5)"), nullptr,
         [](const Tree& t) {
             t.expect_complete(t.bundle, "v1");
             EXPECT_EQ(inode(t.bundle / "Contents"), t.inodes.at("contents"));
         },
         Vst3ExportOptions{&failing_swap}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tree t;
        if (row.setup) row.setup(t);
        // A failed ASSERT in a set-up lambda leaves only that lambda. Without this return the
        // export would run on a half-built tree; with it, the remaining rows are skipped too.
        if (::testing::Test::HasFatalFailure()) return;
        const auto result = t.export_to(row.chosen(t), row.options);
        if (row.error.empty()) {
            ASSERT_TRUE(result.has_value()) << result.error().text();
            EXPECT_EQ(*result, row.destination(t));
        } else {
            ASSERT_FALSE(result.has_value()) << *result;
            EXPECT_EQ(result.error().text(), row.error);
        }
        // This runs for refused exports as well, where it verifies that the existing files were
        // left as they were.
        if (row.check) row.check(t);
    }
}

// The build and the shipped folder keep the bundle in "plugins" beside the
// program; the install step puts the program in bin/ and the bundle in lib/vst3.
TEST(Vst3Export, ThePackagedBundleBesideTheProgramOrInTheInstalledPrefix) {
    ScratchDir dir;
    // Neither program file is ever created. The answer has to come from the path and the folders
    // around it.
    const fs::path shipped = dir / "shipped" / "brontavale";
    const fs::path installed = dir / "usr" / "bin" / "brontavale";
    fs::create_directories(dir / "shipped" / "plugins" / "Brontavale.vst3");
    fs::create_directories(dir / "usr" / "bin");
    EXPECT_EQ(brontavale::storage::packaged_vst3_bundle_of(shipped, "Brontavale"), dir / "shipped" / "plugins" / "Brontavale.vst3");
    // No bundle installed yet: the usual place, whose absence the export reports.
    EXPECT_EQ(brontavale::storage::packaged_vst3_bundle_of(installed, "Brontavale"), dir / "usr" / "bin" / "plugins" / "Brontavale.vst3");
    // The same program path is asked about again after the folder appears, so the result must
    // follow the disk at the time of the call.
    fs::create_directories(dir / "usr" / "lib" / "vst3" / "Brontavale.vst3");
    EXPECT_EQ(brontavale::storage::packaged_vst3_bundle_of(installed, "Brontavale"), dir / "usr" / "lib" / "vst3" / "Brontavale.vst3");
    // Only a program in a bin folder is an installed one.
    fs::create_directories(dir / "usr" / "games");
    // usr/games sits beside the same usr/lib/vst3 that was just filled, so the installed bundle is
    // within reach and only the name of the program's folder decides against it.
    EXPECT_EQ(brontavale::storage::packaged_vst3_bundle_of(dir / "usr" / "games" / "brontavale", "Brontavale"),
              dir / "usr" / "games" / "plugins" / "Brontavale.vst3");
}

// The package is checked before anything is made at the destination.
TEST(Vst3Export, RefusesAnIncompletePackage) {
    // Each damage function receives the Contents folder of a complete package, so a row's error
    // comes from that one defect.
    struct Row {
        const char* name;
        std::function<void(const fs::path& contents)> damage;
        std::string error;
    };
    // The column in the JSON error counts the characters read: the cut-off record, with its
    // trailing space, is 11 characters long. Changing that text means changing the expected
    // column.
    const Row rows[] = {
        {"no build record", [](const fs::path& c) { fs::remove(c / "Resources" / "build.json"); },
         failure("No such file or directory (os error 2)")},
        {"not JSON", [](const fs::path& c) { bv_test::write_text(c / "Resources" / "build.json", "{\"schema\": "); },
         failure("EOF while parsing a value at line 1 column 11")},
        {"another platform",
         [](const fs::path& c) { bv_test::write_text(c / "Resources" / "build.json", record_text("v1", "windows")); },
         failure(brontavale::storage::VST3_INCOMPLETE_TEXT)},
        {"another product",
         [](const fs::path& c) {
             bv_test::write_text(c / "Resources" / "build.json", record_text("v1", "linux", "varnok-software.other"));
         },
         failure(brontavale::storage::VST3_INCOMPLETE_TEXT)},
        {"a schema of another type",
         [](const fs::path& c) { bv_test::write_text(c / "Resources" / "build.json", "{\"schema\": 1}"); },
         failure(brontavale::storage::VST3_INCOMPLETE_TEXT)},
        {"no binary", [](const fs::path& c) { fs::remove(c / "x86_64-linux" / "Brontavale.so"); },
         failure(brontavale::storage::VST3_INCOMPLETE_TEXT)},
        {"a FIFO build record",
         [](const fs::path& c) {
             // The record is replaced by a FIFO that nobody writes to, so an export that opened it
             // in the ordinary blocking way would never come back.
             fs::remove(c / "Resources" / "build.json");
             ASSERT_EQ(::mkfifo((c / "Resources" / "build.json").c_str(), 0644), 0);
         },
         failure("not a regular file")},
        {"a link in the contents",
         [](const fs::path& c) { fs::create_symlink("/etc/hostname", c / "Resources" / "hostname"); },
         failure(brontavale::storage::VST3_NON_REGULAR_TEXT)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tree t;
        row.damage(t.package / "Contents");
        // The watch is created before the call so that its time covers the whole export, which
        // matters for the FIFO row.
        const test_support::HangWatch watch;
        const auto result = t.export_to(t.vst3);
        EXPECT_TRUE(watch.returned());
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().text(), row.error);
        // Nothing of a failed copy stays behind.
        const auto left = fs::exists(t.bundle) ? bv_test::folder_names(t.bundle) : std::vector<std::string>{};
        // Some defects may be found only after the bundle folder and its lock exist, so those two
        // are accepted. A staging folder or a Contents is not.
        EXPECT_TRUE(left.empty() || left == std::vector<std::string>{".install.lock"});
    }

    // The package is intact here, so the refusal depends on the name alone: one with a hyphen and
    // an empty one.
    Tree t;
    for (const std::string_view name : {"Bronta-vale", ""}) {
        const auto refused = brontavale::storage::export_vst3_bundle_from(t.package, "brontavale", name, t.vst3);
        EXPECT_EQ(refused.error().kind, brontavale::storage::Vst3ExportErrorKind::InvalidName);
        EXPECT_EQ(refused.error().text(), brontavale::storage::VST3_INVALID_NAME_TEXT);
    }
}

// A program that holds the lock and never lets go makes the wait end at its
// bound instead of freezing the window.
TEST(Vst3Export, AHeldInstallLockIsAnotherExportRunning) {
    Tree t;
    // The child opens the lock file before any export has run, so the bundle folder has to exist
    // already.
    fs::create_directories(t.bundle);
    // The pipe ready carries the child's one-byte verdict to the parent. Nothing is written to
    // release; the child's read on it ends when the parent closes the write end.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        // The child opens the file itself after the fork because a flock belongs to the open file
        // description. The lock lasts until the descriptor is closed, here by the child's exit.
        const int fd = ::open((t.bundle / ".install.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        char ignored;
        (void)!::read(release[0], &ignored, 1);  // until the parent closes its end
        // _Exit skips destructors and exit handlers, so the scratch tree and the test report stay
        // with the parent.
        std::_Exit(0);
    }
    ASSERT_GT(holder, 0);
    ::close(ready[1]);
    ::close(release[0]);
    char held = 0;
    // Waiting for the byte guarantees that the lock is held before the export starts. The parent
    // has closed its own write end, so a child that died early gives a read of 0 and a failure,
    // not an endless wait.
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');

    Vst3ExportOptions options;
    // A short bound keeps the test quick, and the watch is given the same value to allow for the
    // wait that is expected here.
    options.lock_wait = std::chrono::milliseconds(200);
    const test_support::HangWatch watch(options.lock_wait);
    const auto busy = t.export_to(t.vst3, options);
    EXPECT_TRUE(watch.returned());
    ASSERT_FALSE(busy.has_value());
    EXPECT_EQ(busy.error().kind, brontavale::storage::Vst3ExportErrorKind::Busy);
    EXPECT_EQ(busy.error().text(), failure(brontavale::storage::VST3_BUSY_TEXT));
    EXPECT_FALSE(fs::exists(t.bundle / "Contents"));

    ::close(release[1]);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    // The holder has been reaped, so its lock is gone although the lock file remains. Success
    // shows that the file's existence alone does not mean busy.
    ASSERT_TRUE(t.export_to(t.vst3).has_value());
    t.expect_complete(t.bundle, "v1");
}

// Two programs exporting different builds into one folder at once: the lock
// serializes them, and the folder ends with one complete copy.
TEST(Vst3Export, TwoExportingProcessesLeaveOneCompleteContents) {
    Tree t;
    const fs::path other = t.dir / "app2" / "plugins" / "Brontavale.vst3";
    write_package(other, "v2");
    // A starting gate: both children block on the read end, and closing the last write end
    // releases them together. Each child must close its inherited write end, or its own read would
    // never finish.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[2] = {-1, -1};
    const fs::path packages[2] = {t.package, other};
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        if (children[i] == 0) {
            ::close(start[1]);
            char ignored;
            (void)!::read(start[0], &ignored, 1);  // both begin when the parent closes its end
            Vst3ExportOptions patient;
            // Waiting for the rival is normal here, so the bound is generous; a Busy result would
            // end the child with status 3 and fail the test.
            patient.lock_wait = std::chrono::seconds(20);
            // An export of the build already installed copies nothing, so replacements happen when
            // the two processes alternate. Repeating gives them many chances to do so.
            for (int round = 0; round < 20; ++round) {
                const auto result =
                    brontavale::storage::export_vst3_bundle_from(packages[i], "brontavale", "Brontavale", t.vst3, patient);
                if (!result) std::_Exit(3);
            }
            std::_Exit(0);
        }
        ASSERT_GT(children[i], 0);
    }
    ::close(start[0]);
    ::close(start[1]);
    // Both children must have ended before the folder is read, since a running one could still
    // swap the contents.
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string binary = bv_test::read_text(t.bundle / "Contents" / "x86_64-linux" / "Brontavale.so");
    // Either build may finish last, so both are accepted. The text "binary " has 7 characters, so
    // substr(7) turns "binary v2" into "v2", and the record must then be of that same version.
    ASSERT_TRUE(binary == "binary v1" || binary == "binary v2") << binary;
    t.expect_complete(t.bundle, binary.substr(7));
}

}  // namespace

}  // namespace vst3_export_test
