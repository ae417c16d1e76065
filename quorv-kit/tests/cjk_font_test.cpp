/*
 * Exercises the lookup of a CJK font step by step: recognising a font by its first bytes,
 * unpacking Brotli within a size cap, reading one file, choosing base folders, and climbing from
 * them until a candidate is usable. Small fake faces, told apart by their fill byte, are written
 * into scratch folders, and the tests check which one comes back. Reads that meet a FIFO or an
 * endless device run in a child process under an alarm, so that a hang becomes a failed case.
 * Tests of find_cjk_font_file concern files alone; search_cjk_font can also fall back on the
 * packed copy linked into the program.
 */
#include "quorv_kit/cjk_font.hpp"

#include <gtest/gtest.h>

#include <brotli/encode.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/modules.hpp"
#include "scratch.hpp"
#include "test_support/tree_paths.hpp"

namespace cjk_font_test {

using namespace quorv_kit;
namespace fs = std::filesystem;
using bv_test::ScratchDir;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A stand-in face: the CFF signature and a body that tells two apart.
Bytes fake_font(char mark, std::size_t size = 64) {
    // The size must be at least 4, because the signature is copied over the first bytes without a
    // check. The default of 64 also clears the 12-byte minimum that SignatureTest shows.
    Bytes b(size, std::uint8_t(mark));
    std::copy_n("OTTO", 4, b.begin());
    return b;
}

// On entry to the encoder `size` is the room in `out`, on return the number of bytes written. The
// buffer is cut to that length, or unused zeros would trail the stream.
Bytes pack(const Bytes& raw) {
    Bytes out(BrotliEncoderMaxCompressedSize(raw.size()));
    std::size_t size = out.size();
    // Quality 1 is plenty for test data and fast on the large bombs.
    EXPECT_TRUE(BrotliEncoderCompress(1, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(), raw.data(), &size,
                                      out.data()));
    out.resize(size);
    return out;
}

// Missing parent folders are created and an existing file is truncated, so a test can replace a
// candidate under the same name. The stream closes on return, before anything reads the path.
void write(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A sparse file of `size` bytes that starts like a font.
void write_sparse_font(const fs::path& path, std::uintmax_t size) {
    // Only 16 bytes are really written; the file is then extended with zeros. The signature is
    // therefore valid and the size alone is left as the ground for refusing it.
    write(path, fake_font('s', 16));
    fs::resize_file(path, size);
}

// Takes exactly the characters of the view, without a terminating zero, so the 11-byte and 12-byte
// signature cases have the lengths they show.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A Brotli stream that unpacks to a font signature followed by `size` - 4
// zeros, made a block at a time so the test never holds the unpacked size.
Bytes bomb(std::size_t size) {
    BrotliEncoderState* encoder = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    BrotliEncoderSetParameter(encoder, BROTLI_PARAM_QUALITY, 1);
    Bytes block(std::size_t(1) << 20, 0);
    std::copy_n("OTTO", 4, block.begin());
    Bytes out;
    std::uint8_t chunk[4096];
    for (std::size_t left = size;;) {
        // Feeds at most 1 MiB a round. A size of 2.5 MiB goes in as 1, 1 and 0.5 MiB, and since
        // `left` is reduced before the operation is chosen, the last of these rounds is the one
        // that finishes the stream.
        const std::size_t n = std::min(left, block.size());
        left -= n;
        std::size_t in_left = n;
        const std::uint8_t* in = block.data();
        const BrotliEncoderOperation op = left == 0 ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS;
        // One call may fill the 4096-byte chunk before it has taken all input or given out all
        // output. The same operation is repeated until the input is used up, nothing is pending
        // and, in the last round, the encoder reports the end; stopping earlier would leave a
        // truncated stream.
        do {
            std::size_t out_left = sizeof chunk;
            std::uint8_t* next = chunk;
            EXPECT_TRUE(BrotliEncoderCompressStream(encoder, op, &in_left, &in, &out_left, &next, nullptr));
            // The encoder has moved `next` past the bytes it wrote, which may be none, so this
            // appends just the new output.
            out.insert(out.end(), chunk, next);
        } while (in_left > 0 || BrotliEncoderHasMoreOutput(encoder) || (op == BROTLI_OPERATION_FINISH && !BrotliEncoderIsFinished(encoder)));
        std::fill_n(block.begin(), 4, 0);  // the signature only once
        if (left == 0) break;
    }
    BrotliEncoderDestroyInstance(encoder);
    return out;
}

// The one bomb past the cap the tests share.
const Bytes& big_bomb() {
    // Built at the first call and kept until the process ends, so the cost of compressing more
    // than the cap is paid once.
    static const Bytes b = bomb(FONT_FILE_CAP + 4096);
    return b;
}

// Both names are appended to folders with `/`, so they must be relative: an absolute right-hand
// path would replace the folder and lead out of the scratch area.
const fs::path PLAIN = fs::path(CJK_FONT_FILE);
const fs::path PACKED = fs::path(CJK_PACKED_FONT_FILE);

}  // namespace

TEST(CjkFont, SignatureTest) {
    struct Case {
        Bytes bytes;
        bool font;
    };
    // A font needs at least 12 bytes and one of four openings: 00 01 00 00, OTTO, true or ttcf.
    // The OTTO row with 11 bytes fails on length alone, and the empty row checks that no byte is
    // read from nothing.
    const Case cases[] = {
        {{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {bytes_of("OTTO--------"), true},
        {bytes_of("true--------"), true},
        {bytes_of("ttcf--------"), true},
        {bytes_of("OTTO-------"), false},  // 11 bytes
        {bytes_of("wOFF--------"), false},
        {bytes_of("plain text, not a font"), false},
        {{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(looks_like_font(c.bytes), c.font) << std::string(c.bytes.begin(), c.bytes.end());
}

TEST(CjkFont, UnpacksFontsWithinTheCapOnly) {
    const Bytes font = fake_font('a', 5000);
    EXPECT_EQ(unpack_font(pack(font)), font);
    // Noise packs to about its own size: a stream of many input slices.
    Bytes noise = fake_font('n', 300000);
    // The fixed seed gives the same noise on each run. Filling starts at index 4 to keep the
    // signature, without which the unpacked bytes would not count as a font.
    std::minstd_rand random(7);
    for (std::size_t i = 4; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(random());
    EXPECT_EQ(unpack_font(pack(noise)), noise);
    Bytes truncated = pack(font);
    // Half a stream starts validly but never reaches its end, so unpacking must return nothing
    // rather than the part decoded so far.
    truncated.resize(truncated.size() / 2);
    const Bytes exact = bomb(FONT_FILE_CAP);
    struct Case {
        const char* name;
        Bytes packed;
        std::optional<std::size_t> size;
    };
    // The cap is inclusive: a stream that unpacks to FONT_FILE_CAP bytes is accepted and one byte
    // more is refused. An empty `size` marks a row that must give no result, be it for its length,
    // its content or a broken stream.
    const Case cases[] = {
        {"a packed font", pack(font), font.size()},
        {"packed text", pack(bytes_of("no font signature here")), std::nullopt},
        {"not a Brotli stream", font, std::nullopt},
        {"a truncated stream", truncated, std::nullopt},
        {"nothing", {}, std::nullopt},
        {"exactly the cap", exact, FONT_FILE_CAP},
        {"one byte past the cap", bomb(FONT_FILE_CAP + 1), std::nullopt},
        {"far past the cap", big_bomb(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto unpacked = unpack_font(c.packed);
        // Comparing presence first ends the test on a mismatch, so `*c.size` is read only when
        // both sides hold a value.
        ASSERT_EQ(unpacked.has_value(), c.size.has_value());
        if (unpacked) {
            EXPECT_EQ(unpacked->size(), *c.size);
        }
    }
}

TEST(CjkFont, ReadsRegularFontFilesOnlyAndNeverBlocks) {
    ScratchDir dir;
    const Bytes font = fake_font('r');
    write(dir / "plain.otf", font);
    write(dir / "packed.otf.br", pack(font));
    // An uncompressed font under a .br name is refused: such a file has to unpack, and its content
    // is not taken as it stands.
    write(dir / "packed-but-plain.otf.br", font);
    write(dir / "text.otf", bytes_of("a text file named like a font"));
    write(dir / "bomb.otf.br", big_bomb());
    write_sparse_font(dir / "oversized.otf", FONT_FILE_CAP + 1);
    // The link leads to a device that yields zeros without end, so reading until end of file would
    // never return.
    fs::create_symlink("/dev/zero", dir / "zero.otf");
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(::mkfifo((dir / "fifo.otf.br").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.otf");

    struct Case {
        const char* name;
        bool font;
    };
    const Case cases[] = {
        {"plain.otf", true},   {"packed.otf.br", true}, {"packed-but-plain.otf.br", false},
        {"text.otf", false},   {"bomb.otf.br", false},  {"oversized.otf", false},
        {"zero.otf", false},   {"fifo.otf.br", false},  {"folder.otf", false},
        {"absent.otf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In a child with an alarm: a read that blocks or never ends fails the case.
        const int result = bv_test::run_in_child(
            [&] {
                // The child answers with a number: 0 is as expected, 1 means bytes came back for a
                // file that should be refused, and 2 means the font is missing or altered. An
                // empty optional never equals `font`, so a failed read also gives 2.
                const auto read = read_font_file(dir / c.name);
                if (!c.font) return read ? 1 : 0;
                return read == font ? 0 : 2;
            },
            10);
        EXPECT_EQ(result, 0);
    }
}

TEST(CjkFont, BaseFoldersAreTheModuleThenADifferentExecutableFolder) {
    using Folders = std::vector<fs::path>;
    struct Case {
        std::optional<fs::path> module, executable;
        Folders expected;
    };
    // An unknown folder drops out, and an executable folder equal to the module's is listed once,
    // so the same ancestors are not searched twice. With neither known the list is empty.
    const Case cases[] = {
        {"/opt/a", "/opt/b", {"/opt/a", "/opt/b"}},
        {"/opt/a", "/opt/a", {"/opt/a"}},
        {"/opt/a", "/opt//a", {"/opt/a"}},  // equal component by component
        {std::nullopt, "/opt/b", {"/opt/b"}},
        {"/opt/a", std::nullopt, {"/opt/a"}},
        {std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(cjk_base_folders(c.module, c.executable), c.expected);
}

TEST(CjkFont, ModuleDirIsTheFolderOfTheModuleHoldingTheKit) {
    const auto exe = platform::executable_file();
    ASSERT_TRUE(exe);
    // Module and executable lie in the same folder here, so this check alone could not tell the
    // two lookups apart; the library loaded below can.
    EXPECT_EQ(module_dir(), exe->parent_path());

    // Linked into a shared library elsewhere (as the plug-in is), it names
    // the library's folder, not the loading program's.
    ScratchDir dir;
    // The copy lies in the scratch folder, away from the test program, so the two possible answers
    // differ.
    const fs::path copy = dir / "probe.so";
    fs::copy_file(test_support::in_tree(QUORV_KIT_MODULE_PROBE), copy);
    // RTLD_NOW resolves symbols during loading, so an unresolved function fails here with a
    // message and not later inside the probe. RTLD_LOCAL keeps the library's symbols from serving
    // libraries loaded later.
    void* library = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    using Probe = bool (*)(char*, std::size_t);
    const auto probe = reinterpret_cast<Probe>(::dlsym(library, "probe_module_dir"));
    ASSERT_NE(probe, nullptr);
    char seen[4096] = {};
    ASSERT_TRUE(probe(seen, sizeof seen));
    // The reported folder has its links resolved, so the scratch path must be resolved too; it may
    // run through a linked temporary folder.
    EXPECT_EQ(fs::path(seen), fs::canonical(dir.path()));
    ::dlclose(library);
}

// The folder `up` levels above `base`.
fs::path ancestor(fs::path base, int up) {
    // Each step cuts the last component from the text without touching the disk. Zero steps return
    // the base itself, and a trailing slash would use up one step.
    for (int i = 0; i < up; ++i) base = base.parent_path();
    return base;
}

TEST(CjkFontSearch, PackedBeatsPlainAndUnreadableCandidatesAreSkipped) {
    ScratchDir dir;
    const fs::path base = dir / "a/b/c";
    fs::create_directories(base);
    const Bytes packed_font = fake_font('p');
    const Bytes plain_font = fake_font('o');

    // Both in one folder: the packed file wins.
    write(base / "fonts" / PACKED, pack(packed_font));
    write(base / "fonts" / PLAIN, plain_font);
    const fs::path bases[] = {base};
    auto found = find_cjk_font_file(bases);
    ASSERT_TRUE(found);
    // The path names the compressed file, while the bytes next to it are already unpacked.
    EXPECT_EQ(found->path, base / "fonts" / PACKED);
    EXPECT_EQ(found->bytes, packed_font);

    // A text file named like the font is skipped; the search goes on upwards.
    fs::remove(base / "fonts" / PACKED);
    write(base / "fonts" / PLAIN, bytes_of("not a font at all, only text"));
    write(ancestor(base, 1) / "fonts" / PLAIN, plain_font);
    found = find_cjk_font_file(bases);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, ancestor(base, 1) / "fonts" / PLAIN);
}

TEST(CjkFontSearch, FifoOversizedFileAndBombAreSkippedWithoutBlocking) {
    ScratchDir dir;
    const fs::path base = dir / "a/b/c";
    fs::create_directories(base / "fonts");
    // Four unusable candidates lie in sub-folders of the base and the only good font lies one
    // level up, so a correct result can come only from there.
    ASSERT_EQ(::mkfifo((base / "fonts" / PACKED).c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", base / "fonts" / PLAIN);
    write_sparse_font(base / "resources/fonts" / PLAIN, FONT_FILE_CAP + 1);
    write(base / "Resources/fonts" / PACKED, big_bomb());
    const Bytes font = fake_font('f');
    write(ancestor(base, 1) / "fonts" / PLAIN, font);

    const int result = bv_test::run_in_child(
        [&] {
            const fs::path bases[] = {base};
            const auto found = find_cjk_font_file(bases);
            // The conditional binds last, so the whole chain of tests chooses between 0 and 1.
            // `found` comes first because the other two dereference it.
            return found && found->path == ancestor(base, 1) / "fonts" / PLAIN && found->bytes == font ? 0 : 1;
        },
        20);
    EXPECT_EQ(result, 0);
}

TEST(CjkFontSearch, ReachesFiveAncestorsAndNoFurther) {
    struct Case {
        int up;
        std::string_view folder;
        bool found;
    };
    // The base counts as 0 up, so a search covers at most six folders for each base. The limit is
    // the same whichever sub-folder holds the font.
    const Case cases[] = {
        {0, "fonts", true},
        {0, "share/varnok-software/fonts", true},
        {3, "Resources/fonts", true},
        {5, "resources/fonts", true},
        {5, "fonts", true},
        {6, "fonts", false},
        {6, "share/varnok-software/fonts", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.up) + " up in " + std::string(c.folder));
        // A new folder for each case keeps a font from an earlier row from being found in a later
        // one.
        ScratchDir dir;
        // Each folder is named after its distance: l1 is the parent of the base, l5 the last one
        // searched and l6 the first beyond the limit.
        const fs::path base = dir / "l6/l5/l4/l3/l2/l1/base";
        fs::create_directories(base);
        write(ancestor(base, c.up) / c.folder / PLAIN, fake_font('d'));
        const fs::path bases[] = {base};
        EXPECT_EQ(find_cjk_font_file(bases).has_value(), c.found);
    }
}

TEST(CjkFontSearch, BasesInOrderAndEarlierFoldersFirst) {
    ScratchDir dir;
    const fs::path module = dir / "module/lib";
    const fs::path program = dir / "program/bin";
    fs::create_directories(module);
    fs::create_directories(program);
    // The first base does not exist. It must be passed over without ending the search, as must the
    // module, which has no font yet.
    const fs::path bases[] = {dir / "absent", module, program};

    // Only beside the program: found through the second base.
    write(program / "fonts" / PLAIN, fake_font('x'));
    auto found = find_cjk_font_file(bases);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, program / "fonts" / PLAIN);

    // An ancestor of the module comes before the program's own folder.
    write(ancestor(module, 1) / "fonts" / PLAIN, fake_font('y'));
    found = find_cjk_font_file(bases);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, ancestor(module, 1) / "fonts" / PLAIN);

    // Within one folder the relative folders keep their order.
    write(module / "resources/fonts" / PLAIN, fake_font('r'));
    write(module / "Resources/fonts" / PLAIN, fake_font('R'));
    found = find_cjk_font_file(bases);
    ASSERT_TRUE(found);
    // This also beats the fonts folder one level up, still filled from the step before: a nearer
    // folder goes first even when the font lies in a later sub-folder.
    EXPECT_EQ(found->path, module / "Resources/fonts" / PLAIN);
}

TEST(CjkFontSearch, WithoutFilesThePackedCopyIsUnpacked) {
    ScratchDir dir;
    // The search climbs past the scratch folder, so the test relies on no usable font lying in the
    // searched sub-folders of its next five ancestors.
    const fs::path nothing[] = {dir.path()};
    const CjkFont packed = search_cjk_font(nothing);
    ASSERT_FALSE(packed.empty());
    EXPECT_EQ(packed.index, 0u);
    EXPECT_EQ(*packed.bytes, unpack_font(packed_cjk_font()));
    // The extracted "Noto Sans CJK SC": a single CFF-flavoured font, not the collection.
    EXPECT_TRUE(std::equal(packed.bytes->begin(), packed.bytes->begin() + 4, "OTTO"));
    // The shift gives 10,485,760 bytes, so a stub or a small subset linked in place of the packed
    // font fails here.
    EXPECT_GT(packed_cjk_font().size(), std::size_t(10) << 20);

    const Bytes font = fake_font('z');
    write(dir / "fonts" / PLAIN, font);
    // The same base now holds a file, and it wins over the linked copy. The earlier answer must
    // therefore not be remembered.
    const CjkFont file = search_cjk_font(nothing);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(*file.bytes, font);
}

// The end of the process stops a search still running instead of waiting
// for it: a stopped search yields nothing, whatever it would have found.
TEST(CjkFontSearch, AStoppedSearchEndsWithoutAFace) {
    std::stop_source stop;
    stop.request_stop();
    // The stop is requested before the call, so even a small, valid stream must give nothing.
    EXPECT_EQ(unpack_font(pack(fake_font('s', 5000)), stop.get_token()), std::nullopt);
    EXPECT_EQ(unpack_font(packed_cjk_font(), stop.get_token()), std::nullopt);
    ScratchDir dir;
    write(dir / "fonts" / PLAIN, fake_font('p'));
    const fs::path bases[] = {dir.path()};
    // A stopped search must not fall back on the linked copy either. The next line repeats it
    // without a token, showing that the font itself was usable.
    EXPECT_TRUE(search_cjk_font(bases, stop.get_token()).empty());
    EXPECT_FALSE(search_cjk_font(bases).empty());
}

TEST(CjkFontSearch, OnlyFilesNoOtherUserCanReplaceAreRead) {
    using fs::perms;
    constexpr ::uid_t OTHER_USER = 65534;  // nobody
    struct Case {
        const char* name;
        int up;                      // where the font lies: this many folders above the base
        std::string_view folder;     // in which of the searched sub-folders
        std::string_view weakened;   // relative to the base; "{font}" is the font file
        perms add = perms::none;     // permissions added to it
        bool other_owner = false;    // given to another user instead
        bool found;
    };
    // What counts is the file, the folders of its sub-path, the searched folder and those from
    // there down to the base. With the base at a/b/c/base, 2 up searches a/b, and `..` is a/b/c,
    // which lies between. In the last row 1 up searches a/b/c, while `../../..` is a, above it,
    // and does not matter. The sticky bit does not make a folder open to all acceptable.
    const Case cases[] = {
        {"all safe", 2, "share/varnok-software/fonts", "", perms::none, false, true},
        {"the file group-writable", 0, "fonts", "fonts/{font}", perms::group_write, false, false},
        {"the file writable by others", 0, "fonts", "fonts/{font}", perms::others_write, false, false},
        {"its folder group-writable", 0, "fonts", "fonts", perms::group_write, false, false},
        {"a folder of the sub-path writable by others", 1, "share/varnok-software/fonts", "../share",
         perms::others_write, false, false},
        {"a folder between it and the base group-writable", 2, "fonts", "..", perms::group_write, false, false},
        {"the searched folder open to all, as /tmp", 2, "fonts", "../..",
         perms::all | perms::sticky_bit, false, false},
        {"the base itself group-writable", 0, "fonts", ".", perms::group_write, false, false},
        {"the file another user's", 0, "fonts", "fonts/{font}", perms::none, true, false},
        {"a folder another user's", 1, "fonts", "../fonts", perms::none, true, false},
        {"a folder above the searched one writable by others", 1, "fonts", "../../..", perms::others_write, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.other_owner && ::geteuid() != 0) continue;  // only root can give a file away
        ScratchDir dir;
        const fs::path base = dir / "a/b/c/base";
        fs::create_directories(base);
        const fs::path font = ancestor(base, c.up) / c.folder / PLAIN;
        write(font, fake_font('t'));
        // Sets exactly mode 0644 whatever the umask left, so that the row's own change is the only
        // weakness of the file.
        fs::permissions(font, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
        if (!c.weakened.empty()) {
            // The `fonts/{font}` entry is compared as a whole and stands for the file. Other
            // entries are resolved from the base: `../share` from a/b/c/base becomes a/b/c/share.
            const fs::path target = c.weakened == "fonts/{font}" ? font : fs::weakly_canonical(base / c.weakened);
            if (c.other_owner) {
                ASSERT_EQ(::chown(target.c_str(), OTHER_USER, OTHER_USER), 0);
            } else {
                // Adding keeps the owner's own access; replacing the mode would make the target
                // unreadable for a reason that is not under test.
                fs::permissions(target, c.add, fs::perm_options::add);
            }
        }
        const fs::path bases[] = {base};
        const auto found = find_cjk_font_file(bases);
        EXPECT_EQ(found.has_value(), c.found);
        if (found) {
            EXPECT_EQ(found->path, font);
        }
    }
}

TEST(CjkFontSearch, ARefusedFileLeavesTheSearchToTheNextCandidateAndTheLinkedCopy) {
    ScratchDir dir;
    const fs::path base = dir / "app/bin";
    fs::create_directories(base);
    // A face planted in a group-writable folder is never read.
    write(base / "fonts" / PLAIN, fake_font('p'));
    // Only the folder is opened to the group, not the font: whoever can write to a folder can swap
    // the files in it.
    fs::permissions(base / "fonts", fs::perms::group_write, fs::perm_options::add);
    const fs::path bases[] = {base};
    const CjkFont fallback = search_cjk_font(bases);
    ASSERT_FALSE(fallback.empty());
    EXPECT_EQ(*fallback.bytes, unpack_font(packed_cjk_font()));

    // A safe one further up is still found.
    const Bytes safe = fake_font('s');
    write(ancestor(base, 1) / "Resources/fonts" / PLAIN, safe);
    // The refused face is still in place, so the search has to pass it and climb from app/bin to
    // app.
    const auto found = find_cjk_font_file(bases);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->bytes, safe);
}

}  // namespace cjk_font_test
