/*
 * Tests voice files on a real file system, then the rules for voice names and the wording of
 * storage errors. The file tests each work in their own TempDir, write a PresetDocument, and look
 * at the bytes, the directory entries, the mode bits or the returned error. Errors are checked by
 * kind, by the step that failed or by their full text, so a change of wording shows up here. The
 * name tests are tables that run from single characters up to whole cleaned names and the note
 * that explains the cleaning.
 */
#include "bv_engine/voice_files.hpp"

#include "bv_engine/codec.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "scratch.hpp"
#include "test_support/voices.hpp"

namespace bv_engine::voice_files_test {
namespace {

namespace fs = std::filesystem;

// Owns a fresh directory for the length of one test and deletes it with its contents at scope end.
// Since nothing else writes there, tests can count entries or require the directory to be empty.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string, and it holds the real path only after the call.
        std::string pattern = (fs::temp_directory_path() / "bv_voice_files_XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        // The ASSERT macros return from the function and cannot be used in a constructor, hence
        // EXPECT.
        EXPECT_NE(made, nullptr);
        path_ = pattern;
    }
    ~TempDir() {
        // With the error_code overload a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Reads in binary so that the comparison is on exact bytes. A file that cannot be opened gives an
// empty string, not an error.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(VoiceFiles, WriteThenRead) {
    TempDir dir;
    // Neither bank nor deeper exists yet, so the write has to create both levels of parent folder.
    const fs::path file = dir.path() / "bank" / "deeper" / ("Dub Echo Space" + std::string(VOICE_FILE_EXTENSION));
    PresetDocument doc = PresetDocument::from_rack("Dub Echo Space", *factory_voice_rack("Dub Echo Space"));

    ASSERT_TRUE(write_voice_file(file, doc).has_value());
    const std::string text = slurp(file);
    EXPECT_EQ(text, write_preset_document(doc));
    EXPECT_EQ(text.back(), '}');  // no newline after the closing brace

    auto back = read_voice_file(file);
    // The streamed error() is evaluated only when the assertion fails, that is, when there is an
    // error to read.
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(*back, doc);

    // Overwriting replaces the whole file and leaves no temporary behind.
    doc.name = "Shorter";
    // Without its modules the document encodes to less text than before, so a tail of the old
    // content left in the file would break the next comparison.
    doc.modules.clear();
    ASSERT_TRUE(write_voice_file(file, doc).has_value());
    EXPECT_EQ(slurp(file), write_preset_document(doc));
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        EXPECT_EQ(entry.path(), file);
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST(VoiceFiles, Failures) {
    TempDir dir;
    const fs::path missing = dir.path() / "missing.bvpreset.json";
    auto not_there = read_voice_file(missing);
    ASSERT_FALSE(not_there.has_value());
    EXPECT_EQ(not_there.error().kind, StorageErrorKind::Io);
    // The text is made of the failed step, the path in backquotes and the system's message with
    // its error number.
    EXPECT_EQ(not_there.error().text(), "could not read `" + missing.string() + "`: No such file or directory (os error 2)");

    const fs::path broken = dir.path() / "broken.bvpreset.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read. On the second line the 5 stands after two blanks, the six characters
    // of the quoted key, a colon and a blank, hence column 11.
    std::ofstream(broken) << "{\"schemaVersion\": 1,\n  \"name\": 5}";
    auto invalid = read_voice_file(broken);
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error().kind, StorageErrorKind::InvalidJson);
    EXPECT_EQ(invalid.error().text(), "the file is not valid rack JSON: `" + broken.string() +
                                          "`: invalid type: integer `5`, expected a string at line 2 column 11");

    // A parent that is a file cannot become a folder.
    const fs::path blocked = broken / "voice.bvpreset.json";
    auto refused = write_voice_file(blocked, PresetDocument{});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, StorageErrorKind::Io);
    // first names the step that failed. Here it is making the parent folder, so the write never
    // gets as far as the voice itself.
    EXPECT_EQ(refused.error().first, "create");

    const fs::path folder = dir.path() / "folder.bvpreset.json";
    fs::create_directory(folder);
    // The parent exists this time, so the failure comes from putting the file in place, and the
    // folder must survive it.
    auto onto_folder = write_voice_file(folder, PresetDocument{});
    ASSERT_FALSE(onto_folder.has_value());
    EXPECT_EQ(onto_folder.error().first, "save");
    EXPECT_TRUE(fs::is_directory(folder));
    auto read_folder = read_voice_file(folder);
    ASSERT_FALSE(read_folder.has_value());
    EXPECT_EQ(read_folder.error().first, "read");
}

TEST(VoiceFiles, OnlyBoundedRegularFilesAreRead) {
    TempDir dir;
    const fs::path fifo = dir.path() / "fifo.bvpreset.json";
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zero = dir.path() / "zero.bvpreset.json";
    // An endless device behind a link: the kind of file has to be judged by the link's target, and
    // a size limit alone would not give the expected message.
    fs::create_symlink("/dev/zero", zero);
    const fs::path huge = dir.path() / "huge.bvpreset.json";
    // One byte over the limit of 1048576, filled with blanks, so the size is reported before any
    // JSON error could be.
    std::ofstream(huge, std::ios::binary) << std::string(1024 * 1024 + 1, ' ');
    const fs::path link = dir.path() / "link.bvpreset.json";
    const fs::path real = dir.path() / "real.json";
    ASSERT_TRUE(write_voice_file(real, PresetDocument::from_rack("Real", RackState::default_rack())));
    fs::create_symlink(real, link);

    struct Case {
        fs::path path;
        std::string message;  // empty: read
    };
    const Case cases[] = {
        {fifo, "not a regular file"},
        {zero, "not a regular file"},
        {huge, "the file is larger than 1048576 bytes"},
        {link, ""},
    };
    for (const Case& c : cases) {
        // In a child with an alarm: a read that blocks fails instead of hanging.
        const int code = bv_test::run_in_child([&] {
            // The verdict goes back as the exit code, 0 for the expected outcome and 1 for
            // anything else. An empty message in the table means the read must succeed and give
            // the name Real, which proves that links to regular files are followed.
            const auto read = read_voice_file(c.path);
            if (c.message.empty()) return read.has_value() && read->name == "Real" ? 0 : 1;
            return !read.has_value() && read.error().text() == "could not read `" + c.path.string() + "`: " + c.message ? 0 : 1;
        });
        EXPECT_EQ(code, 0) << c.path;
    }
}

TEST(VoiceFiles, DocumentsTheReaderWouldRefuseAreNotWritten) {
    TempDir dir;
    const fs::path file = dir.path() / "voice.bvpreset.json";
    const PresetDocument good = PresetDocument::from_rack("Good", RackState::default_rack());
    // Copies the good document and applies one change, so each case has a single problem and the
    // message can only refer to that one.
    const auto with = [&](auto change) {
        PresetDocument d = good;
        change(d);
        return d;
    };
    struct Case {
        PresetDocument document;
        std::string problem;
    };
    // The byte strings cover different ways to break UTF-8: a byte that can never occur, an
    // encoded surrogate, an overlong form of the slash and a lone continuation byte. NaN and
    // infinity are refused because JSON has no number for them.
    const Case cases[] = {
        {with([](PresetDocument& d) { d.name = "bad\xff"; }), "the name is not valid UTF-8"},
        {with([](PresetDocument& d) { d.author = "\xed\xa0\x80"; }), "the author is not valid UTF-8"},  // a surrogate
        {with([](PresetDocument& d) { d.chain = std::vector<std::string>{"comp", "\xc0\xaf"}; }),
         "a chain entry is not valid UTF-8"},
        {with([](PresetDocument& d) { d.modules["\xfe"] = {}; }), "a module id is not valid UTF-8"},
        {with([](PresetDocument& d) { d.modules["comp"].controls["\x80"] = 1.0f; }),
         "a control key of module `comp` is not valid UTF-8"},
        {with([](PresetDocument& d) { d.modules["comp"].controls["ratio"] = NAN; }),
         "control `ratio` of module `comp` is not a finite number"},
        {with([](PresetDocument& d) { d.master.level_db = INFINITY; }), "the master level is not a finite number"},
        {with([](PresetDocument& d) { d.master.guard.release_ms = NAN; }), "a peak guard setting is not a finite number"},
    };
    for (const Case& c : cases) {
        const auto written = write_voice_file(file, c.document);
        ASSERT_FALSE(written.has_value()) << c.problem;
        EXPECT_EQ(written.error().text(), "could not encode `" + file.string() + "`: " + c.problem);
        EXPECT_FALSE(fs::exists(file)) << c.problem;
        // An empty directory shows that no temporary file was left either. The cases share one
        // path, so a file written by one would also upset the next.
        EXPECT_TRUE(fs::is_empty(dir.path())) << c.problem;
    }
    // A rack holding a NaN, as from_rack hands it over.
    RackState nan_rack = RackState::default_rack();
    nan_rack.modules[1].values[0] = NAN;
    const auto refused = write_voice_file(file, PresetDocument::from_rack("NaN", nan_rack));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().first, "encode");
    // Only the end of the message is compared, since this test picks the module and value by index
    // and does not name them.
    EXPECT_NE(refused.error().third.find("is not a finite number"), std::string::npos) << refused.error().text();
    EXPECT_FALSE(fs::exists(file));
}

TEST(VoiceFiles, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
    TempDir dir;
    const PresetDocument doc = PresetDocument::from_rack("Mode", RackState::default_rack());
    // lstat looks at a link itself, not at its target. The mask drops the file type bits and keeps
    // the permissions with the set-id and sticky bits.
    const auto mode_of = [](const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0);
        return st.st_mode & 07777;
    };
    // The umask belongs to the whole process, so the old one is kept and put back once the modes
    // have been checked.
    const mode_t old_mask = ::umask(027);
    const fs::path fresh = dir.path() / "fresh.bvpreset.json";
    ASSERT_TRUE(write_voice_file(fresh, doc).has_value());
    // The usual 0666 for new files with the bits of 027 taken away leaves 0640.
    EXPECT_EQ(mode_of(fresh), 0640u);

    const fs::path secret = dir.path() / "secret.bvpreset.json";
    std::ofstream(secret) << "{}";
    ::chmod(secret.c_str(), 0600);
    ::umask(0);
    // With a umask of 0 a newly created file could come out as 0666, so 0600 can only have been
    // carried over from the file being replaced.
    ASSERT_TRUE(write_voice_file(secret, doc).has_value());
    EXPECT_EQ(mode_of(secret), 0600u);  // never widened
    ::umask(old_mask);

    // A link at the target is replaced by the voice, its target left alone.
    const fs::path elsewhere = dir.path() / "elsewhere.txt";
    std::ofstream(elsewhere) << "keep";
    const fs::path linked = dir.path() / "linked.bvpreset.json";
    fs::create_symlink(elsewhere, linked);
    ASSERT_TRUE(write_voice_file(linked, doc).has_value());
    EXPECT_FALSE(fs::is_symlink(linked));
    // Writing through the link would have overwritten this text.
    EXPECT_EQ(slurp(elsewhere), "keep");
    EXPECT_EQ(slurp(linked), write_preset_document(doc));
}

TEST(VoiceNames, NameCharacters) {
    struct Case {
        char32_t c;
        bool ok;
    };
    // Letters and numbers of any script pass, including fractions and Roman numeral characters,
    // along with blank, hyphen, dot and underscore. The wide blank U+3000 is refused although the
    // plain one is allowed, and 0x110000 lies just past the last code point.
    const Case cases[] = {
        {U'a', true},   {U'Z', true},  {U'7', true},  {U' ', true},  {U'-', true},     {U'.', true},
        {U'_', true},   {U'é', true},  {U'Ж', true},  {U'日', true}, {U'٣', true},     {U'½', true},
        {U'Ⅻ', true},   {U'/', false}, {U'#', false}, {U'\t', false}, {U'\u3000', false}, {U'😀', false},
        {U'\0', false}, {0x110000, false},
    };
    // Cast to an integer because streams do not print a char32_t as text.
    for (const Case& c : cases) EXPECT_EQ(is_name_char(c.c), c.ok) << static_cast<std::uint32_t>(c.c);
}

TEST(VoiceNames, ReplaceAndClean) {
    struct Case {
        std::string_view in;
        std::string_view replaced;
        std::string_view cleaned;
    };
    // Replacement works per character, so the four-byte emoji becomes one hyphen, while each
    // invalid byte becomes its own. Cleaning also trims, and falls back to Untitled only when
    // nothing is left: three slashes turn into hyphens and stay.
    const Case cases[] = {
        {"Bass-1.2_x y", "Bass-1.2_x y", "Bass-1.2_x y"},
        {"Басс 日本語 ١٢", "Басс 日本語 ١٢", "Басс 日本語 ١٢"},
        {"a/b#c", "a-b-c", "a-b-c"},
        {"x😀y", "x-y", "x-y"},
        {"tab\there", "tab-here", "tab-here"},
        {"bad\xff\xfe", "bad--", "bad--"},
        {"  Padded  ", "  Padded  ", "Padded"},
        {"", "", "Untitled"},
        {"    ", "    ", "Untitled"},
        {"///", "---", "---"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replace_invalid_name_chars(c.in), c.replaced) << c.in;
        EXPECT_EQ(clean_voice_name(c.in), c.cleaned) << c.in;
    }

    // At most 96 characters (not bytes), counted after the leading blanks.
    std::string long_name = "  ";
    for (int i = 0; i < 120; ++i) long_name += "é";
    std::string expected;
    for (int i = 0; i < 96; ++i) expected += "é";
    // 96 of these two-byte characters take 192 bytes, below the byte limit, so here the character
    // count decides.
    EXPECT_EQ(clean_voice_name(long_name), expected);

    // A blank that ends up last after the cut is dropped too.
    const std::string cut = std::string(95, 'a') + "  tail";
    // The first 96 characters are the 95 letters and one blank, which shows that trimming must
    // also follow the cut.
    EXPECT_EQ(clean_voice_name(cut), std::string(95, 'a'));

    // File names take 255 bytes: at most 230 of them, cut between characters
    // (96 CJK characters would be 288 bytes).
    using test_support::repeated;
    // Each character takes 3 bytes: 76 make 228, and a 77th would reach 231.
    EXPECT_EQ(clean_voice_name(repeated("低", 96)), repeated("低", 76));
    // 228 bytes and a blank make 229; the next character would exceed 230, and the blank left at
    // the end is then trimmed.
    EXPECT_EQ(clean_voice_name(repeated("低", 76) + " 低"), repeated("低", 76));
    // This is exactly 230 bytes but 229 characters, so the limit of 96 characters applies instead.
    EXPECT_EQ(clean_voice_name(std::string(228, 'a') + "é"), std::string(96, 'a'));
    EXPECT_EQ(clean_voice_name(repeated("é", 90) + std::string(50, 'b')), repeated("é", 90) + std::string(6, 'b'));
    EXPECT_EQ(clean_voice_name(repeated("低", 75) + "ab低"), repeated("低", 75) + "ab低");  // exactly 230
    // 225 + 3 + 3 is 231 bytes, one too many, so the last character goes as a whole and is not
    // split.
    EXPECT_EQ(clean_voice_name(repeated("低", 75) + "abc低"), repeated("低", 75) + "abc");
}

// Unlike clean_voice_name, trimming leaves an empty string empty. It also takes off tabs, line
// ends and U+3000, but keeps blanks inside the text.
TEST(VoiceNames, TrimWhiteSpace) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"  Bass  ", "Bass"}, {"\t\u3000Deep Sub\n", "Deep Sub"}, {"   ", ""}, {"", ""}, {"a b", "a b"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(trim_white_space(in), out) << in;
}

// No value means that the name can be shown as it is. Otherwise control characters, line and
// paragraph separators, direction overrides and invalid bytes are each swapped for U+FFFD, so a
// carriage return with a line feed gives two marks.
TEST(VoiceNames, ShownOnOneLineWithHiddenCharactersMarked) {
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"Deep Sub", std::nullopt},
        {"Émile 低音", std::nullopt},
        {"", std::nullopt},
        {"Good\n0", "Good\uFFFD0"},
        {"\r\n", "\uFFFD\uFFFD"},
        {"a\tb\x7f", "a\uFFFDb\uFFFD"},
        {"c1\u0085", "c1\uFFFD"},
        {"line\u2028para\u2029", "line\uFFFDpara\uFFFD"},
        {"\u202Eevil", "\uFFFDevil"},
        {"bad\xff", "bad\uFFFD"},
    };
    for (const auto& [name, shown] : cases) {
        const std::optional<std::string> visible = visible_voice_name(name);
        EXPECT_EQ(visible.has_value(), shown.has_value()) << name;
        // Both are dereferenced below, so a mismatch is reported above and skipped here.
        if (visible && shown) {
            EXPECT_EQ(*visible, *shown) << name;
        }
    }
}

TEST(VoiceNames, CleanupNote) {
    struct Case {
        std::string in;
        std::string_view note;
    };
    // A note gives one reason only: replacement before shortening, and shortening before trimming.
    // Replaced characters are listed once, in order of first appearance, and two different bad
    // bytes share one U+FFFD. The name with 97 characters has 95 after trimming, so it does not
    // count as shortened.
    const Case cases[] = {
        {"Deep Sub", ""},
        {"A/B", "with / replaced by \"-\""},
        {"a/b:c/", "with /: replaced by \"-\""},
        {"x😀y/😀", "with 😀/ replaced by \"-\""},
        {"bad\xff\xfe", "with \uFFFD replaced by \"-\""},
        {std::string(120, 'a'), "shortened to 96 characters"},
        // The note tells how many characters the byte limit kept.
        {test_support::repeated("低", 96), "shortened to 76 characters"},
        // Blanks alone are trimmed, even where the text has 97 characters.
        {"  " + std::string(95, 'a'), "without the spaces at either end"},
        // Replacement is named first even when the name was also cut.
        {std::string(100, 'a') + "#", "with # replaced by \"-\""},
        {" Riff ", "without the spaces at either end"},
    };
    for (const Case& c : cases) EXPECT_EQ(name_cleanup_note(c.in), c.note) << c.in;
}

TEST(StorageErrors, Texts) {
    struct Case {
        StorageError error;
        std::string_view text;
    };
    const Case cases[] = {
        {StorageError::unknown_module("wah"), "unknown rack module `wah`"},
        {StorageError::unknown_control("comp", "x"), "module `comp` declares no control `x`"},
        {StorageError::unsupported_preset_schema(3, 1), "rack preset schema version 3 is not supported (expected 1)"},
        {StorageError::invalid_json("a.json", "trailing characters at line 1 column 3"),
         "the file is not valid rack JSON: `a.json`: trailing characters at line 1 column 3"},
        {StorageError::io("save", "/x/y", "Permission denied"), "could not save `/x/y`: Permission denied"},
        {StorageError::unsupported_settings_schema(2, 1), "settings schema version 2 is not supported (expected 1)"},
        {StorageError::factory_name_taken(), "Choose a name other than a factory preset name."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

TEST(StorageErrors, ShortTexts) {
    struct Case {
        StorageError error;
        std::string_view text;
    };
    // Compared with text(), the short form drops the path and the step from I/O errors and the
    // path from JSON errors. The other kinds tested here read the same in both.
    const Case cases[] = {
        {StorageError::io("save", "/x/y", "Permission denied"), "Permission denied"},
        {StorageError::invalid_json("a.json", "syntax error at line 2"), "not valid preset JSON: syntax error at line 2"},
        {StorageError::unknown_module("wah"), "unknown rack module `wah`"},
        {StorageError::unsupported_preset_schema(3, 1), "rack preset schema version 3 is not supported (expected 1)"},
    };
    for (const Case& c : cases) EXPECT_EQ(preset_error_text(c.error), c.text);
}

}  // namespace
}  // namespace bv_engine::voice_files_test
