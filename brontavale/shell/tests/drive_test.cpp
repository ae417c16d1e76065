// The program as a user drives it: started under the test's virtual X server
// (CTest runs it under xvfb-run) with a private JACK server and a scratch
// data folder, then worked through X input (XTEST, by xdotool): a power
// switch, a knob drag, undo and redo, saving a voice under a new name, the
// language and the theme in the settings, and quitting. Afterwards the files
// it left are read back. Each step's screen is written to the shots folder
// (BV_DRIVE_SHOTS, else beside the test program) to look at.
//
// The points clicked are the window's own (the window's place on the screen
// is added), as the program lays out its 1180 × 760 window from the fixture
// data folder: the first factory voice, dark amber, English.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bv_engine/presets.hpp"
#include "brontavale/storage/settings.hpp"
#include "brontavale/storage/voice_bank.hpp"
#include "scratch.hpp"
#include "brontavale/shell/ui_state.hpp"
#include "brontavale/shell/window.hpp"
#include "test_support/jack_server.hpp"
#include "test_support/screenshot.hpp"
#include "toolkit/id.hpp"
#include "window_facts.hpp"
#include "test_support/tree_paths.hpp"

extern char** environ;

namespace brontavale::drive_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::string_view NEW_VOICE_NAME = "Night Drive";

struct Point {
    int x, y;
};
// In the window as it opens (dark amber, English, the first factory voice);
// with the compressor off its card folds and the preamp's moves up.
constexpr Point COMP_POWER{297, 204};
constexpr Point PREAMP_GAIN_AFTER{495, 478};
constexpr Point CLOSE_BUTTON{1161, 22};
constexpr Point SAVE_BUTTON{283, 64};
// The quit prompt's first choice.
// In the settings window (Ctrl+Comma) over it, English and then Japanese.
constexpr Point LANGUAGE_SELECT{710, 597};
// The list opens above the select, where it fits; English is the first row.
constexpr Point JAPANESE_OPTION{622, 422};
constexpr Point LIGHT_SEGMENT_JA{720, 493};

std::string shots_folder() {
    if (const char* asked = std::getenv("BV_DRIVE_SHOTS")) return asked;
    return test_support::in_tree(BV_DRIVE_SHOTS_DEFAULT);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return test_support::run_and_wait(args);
}

// Where the window stands on the screen; the points below are the window's.
Point origin{0, 0};

Point on_screen(Point p) { return {origin.x + p.x, origin.y + p.y}; }

void click(Point at) {
    const Point p = on_screen(at);
    EXPECT_EQ(xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)}), 0);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(xdotool({"click", "1"}), 0);
}

void key(const std::string& keys) { EXPECT_EQ(xdotool({"key", keys}), 0); }

// A press, a move in steps and a release, as a hand drags.
void drag(Point from_window, Point to_window) {
    const Point from = on_screen(from_window), to = on_screen(to_window);
    EXPECT_EQ(xdotool({"mousemove", std::to_string(from.x), std::to_string(from.y)}), 0);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(xdotool({"mousedown", "1"}), 0);
    for (int step = 1; step <= 8; ++step) {
        const int x = from.x + (to.x - from.x) * step / 8;
        const int y = from.y + (to.y - from.y) * step / 8;
        EXPECT_EQ(xdotool({"mousemove", std::to_string(x), std::to_string(y)}), 0);
        std::this_thread::sleep_for(40ms);
    }
    EXPECT_EQ(xdotool({"mouseup", "1"}), 0);
}

// Pixels of the window's rect [x0, x1) × [y0, y1) that differ between two shots.
int differing(const test_support::Image& a, const test_support::Image& b, Point from, Point to) {
    int n = 0;
    for (int y = origin.y + from.y; y < origin.y + to.y; ++y) {
        for (int x = origin.x + from.x; x < origin.x + to.x; ++x) n += a.rgb(x, y) != b.rgb(x, y) ? 1 : 0;
    }
    return n;
}

class Program {
public:
    Program(const fs::path& home) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
        env.push_back("BRONTAVALE_DATA_HOME=" + home.string());
        env.push_back("LANGUAGE=en");
        env.push_back("LC_ALL=C.UTF-8");
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = test_support::in_tree(BRONTAVALE_PATH);
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
    }
    ~Program() {
        if (pid_ > 0 && !exited(0ms)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0; }
    // Whether it ended within `wait`; its exit status then in `status()`.
    bool exited(std::chrono::milliseconds wait) {
        if (status_) return true;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        do {
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = raw;
                return true;
            }
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
    std::optional<int> status() const { return status_; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class ProgramDrive : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (CTest runs it under xvfb-run)";
        if (!test_support::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
        const std::string jack_error = jack_.start();
        ASSERT_TRUE(jack_error.empty()) << jack_error;
        // Also points the program, started with this environment, at it.
        auto backend = test_support::connect_jack_backend(jack_);
        ASSERT_TRUE(backend.has_value()) << backend.error();
        backend->reset();
        fs::create_directories(shots_folder());
    }
    fs::path data() const { return home_ / "Varnok Software" / "Brontavale"; }
    // The screen after the program had time to draw what the input changed.
    test_support::Image shot(const std::string& name) {
        std::this_thread::sleep_for(1000ms);
        const std::string png = shots_folder() + "/" + name + ".png";
        EXPECT_TRUE(grab_screen_png(png)) << name;
        return test_support::load_png(png);
    }

    test_support::JackServer jack_;
    bv_test::ScratchDir home_;
};

TEST_F(ProgramDrive, ASessionFromThePowerSwitchToQuitting) {
    // A factory voice on the rack at start.
    const std::string voice(bv_engine::factory_voice_names()[0]);
    fs::create_directories(data());
    std::ofstream(data() / "settings.json") << R"({"schemaVersion": 1,
  "audio": {"input": null, "output": null, "sampleRate": 48000, "bufferFrames": 256},
  "lastPreset": {"name": ")" << voice << R"(", "bank": "factory"},
  "appearance": {"appearance": "dark", "accent": "amber"}})";
    Program program(home_.path());
    ASSERT_TRUE(program.started());
    // The program opens its display before the test asks the server about
    // it: a connection of ours in the same moment can fail its start.
    std::this_thread::sleep_for(1500ms);
    WindowFacts window;
    for (int i = 0; i < 60 && !window.found && !program.exited(0ms); ++i) {
        window = read_window_facts(std::string(APP_ID));
        if (!window.found) std::this_thread::sleep_for(250ms);
    }
    ASSERT_TRUE(window.found) << "the window did not appear";
    ASSERT_EQ(window.width, 1180);
    origin = {window.x, window.y};
    const test_support::Image opened = shot("01-opened");

    click(COMP_POWER);
    const test_support::Image off = shot("02-comp-switched-off");
    // The compressor's card folds: its knobs' row is gone.
    EXPECT_GT(differing(opened, off, {460, 240}, {900, 330}), 500);
    drag(PREAMP_GAIN_AFTER, {PREAMP_GAIN_AFTER.x, PREAMP_GAIN_AFTER.y - 60});
    const test_support::Image dragged = shot("03-preamp-gain-dragged");
    const Point knob_from{PREAMP_GAIN_AFTER.x - 30, PREAMP_GAIN_AFTER.y - 25};
    const Point knob_to{PREAMP_GAIN_AFTER.x + 30, PREAMP_GAIN_AFTER.y + 40};
    EXPECT_GT(differing(off, dragged, knob_from, knob_to), 50) << "the knob and its value moved";
    key("ctrl+z");
    const test_support::Image undone = shot("04-undone");
    key("ctrl+shift+z");
    const test_support::Image redone = shot("05-redone");
    // The value text under the knob (inside its focus ring): back by the
    // undo, the dragged one again after the redo.
    const Point value_from{PREAMP_GAIN_AFTER.x - 20, PREAMP_GAIN_AFTER.y + 26};
    const Point value_to{PREAMP_GAIN_AFTER.x + 20, PREAMP_GAIN_AFTER.y + 37};
    EXPECT_GT(differing(dragged, undone, value_from, value_to), 10);
    EXPECT_EQ(differing(dragged, redone, value_from, value_to), 0);

    // The save sheet opens with its name field focused; Enter saves.
    click(SAVE_BUTTON);
    std::this_thread::sleep_for(800ms);
    shot("06-save-sheet");
    EXPECT_EQ(xdotool({"type", "--delay", "40", std::string(NEW_VOICE_NAME)}), 0);
    shot("07-name-typed");
    key("Return");
    shot("08-saved");

    key("ctrl+comma");
    // The window measures itself and settles before it takes clicks.
    std::this_thread::sleep_for(800ms);
    const test_support::Image settings_shown = shot("09-settings");
    click(LANGUAGE_SELECT);
    // The list opens over the rows above its select, its Japanese row among
    // them. On a loaded machine the first click can come while the window is
    // still settling; a second one is given when nothing opened there.
    const Point list_from{JAPANESE_OPTION.x - 60, JAPANESE_OPTION.y - 8};
    const Point list_to{JAPANESE_OPTION.x + 60, JAPANESE_OPTION.y + 8};
    test_support::Image listed = shot("10-language-list");
    if (differing(settings_shown, listed, list_from, list_to) == 0) {
        click(LANGUAGE_SELECT);
        listed = shot("10-language-list");
    }
    EXPECT_GT(differing(settings_shown, listed, list_from, list_to), 0) << "the language list did not open";
    click(JAPANESE_OPTION);
    shot("11-japanese");
    click(LIGHT_SEGMENT_JA);
    const test_support::Image light = shot("12-light");
    // The side panel's backdrop beside the settings, dark before and light now.
    EXPECT_LT(opened.rgb(origin.x + 100, origin.y + 400) & 0xff, 0x40u);
    EXPECT_GT(light.rgb(origin.x + 100, origin.y + 400) & 0xff, 0xc0u);
    key("Escape");
    shot("13-settings-closed");

    // The voice is saved; the compare slot B still holds the factory voice
    // as it was loaded, which loses nothing: the close needs no prompt.
    click(CLOSE_BUTTON);
    ASSERT_TRUE(program.exited(15s)) << "the program did not quit";
    ASSERT_TRUE(program.status().has_value());
    EXPECT_TRUE(WIFEXITED(*program.status()) && WEXITSTATUS(*program.status()) == 0) << *program.status();

    // The saved voice holds the edits as they stood after the redo.
    const auto document = brontavale::storage::read_voice_file(brontavale::storage::voice_file_path(data(), NEW_VOICE_NAME));
    ASSERT_TRUE(document.has_value()) << document.error().text();
    EXPECT_EQ(document->name, NEW_VOICE_NAME);
    const auto rack = document->to_rack();
    ASSERT_TRUE(rack.has_value());
    const auto factory = bv_engine::factory_voice_rack(voice);
    ASSERT_TRUE(factory.has_value());
    EXPECT_FALSE(rack->modules[bv_engine::kind_index(bv_engine::ModuleKind::Comp)].enabled);
    const std::size_t preamp = bv_engine::kind_index(bv_engine::ModuleKind::Preamp);
    EXPECT_GT(rack->modules[preamp].values[0], factory->modules[preamp].values[0]) << "the dragged gain";

    // The theme in the settings file, the language in the toolkit's saved state.
    const brontavale::storage::SettingsRead settings = brontavale::storage::read_settings_file(data());
    ASSERT_EQ(settings.state, brontavale::storage::SettingsFileState::Valid) << read_file(data() / "settings.json");
    EXPECT_EQ(settings.settings.appearance.appearance, std::optional<std::string>("light"));
    EXPECT_EQ(settings.settings.appearance.accent, std::optional<std::string>("amber"));
    ASSERT_TRUE(settings.settings.last_preset.has_value());
    EXPECT_EQ(settings.settings.last_preset->name, NEW_VOICE_NAME);
    const std::vector<UiStateEntry> saved = decode_ui_state(read_file(data() / UI_STATE_FILE));
    const toolkit::Id selection = toolkit::Id::from_text("quorv.language.selection");
    const auto language = std::find_if(saved.begin(), saved.end(), [&](const UiStateEntry& e) { return e.id == selection; });
    ASSERT_NE(language, saved.end()) << read_file(data() / UI_STATE_FILE);
    EXPECT_EQ(language->text, "ja");
}

}  // namespace
}  // namespace brontavale::drive_test
