/*
 * Carries two host facts, dark mode and language, through the toolkit context's temporary store to
 * the editor, and keeps the editor's theme choice. The write functions put a fact in; the sync
 * functions read it back and act when it differs from the last one noted in EditorSync. The theme
 * starts from the stored settings, which remember_stored_theme_choice can load once per process
 * ahead of the first sync. A later change of the host's mode overrides the mode alone, while a
 * theme passed to store_theme_choice is installed and saved at once.
 */
#include "brontavale/plugin/editor/editor_state.hpp"
#include "brontavale/views/records.hpp"
#include "brontavale/storage/settings.hpp"
#include "brontavale/storage/theme_words.hpp"
#include "quorv_kit/theme.hpp"

#include <atomic>
#include <mutex>

namespace brontavale::plugin {
namespace {

// The store's records: their own types, so no other bool or number under
// the same id is ever read as a host fact.
struct HostDark {
    bool dark = false;
};
struct HostLanguage {
    std::uint32_t language = 0;
};

const toolkit::Id HOST_DARK_ID = toolkit::Id::from_text(HOST_DARK_KEY);
const toolkit::Id HOST_LANGUAGE_ID = toolkit::Id::from_text(HOST_LANGUAGE_KEY);

// Shared across the process: stored_choice is written inside call_once and read after stored_known
// is seen true. The release store and the acquire load make the complete choice visible to a
// reader on another thread.
std::once_flag stored_once;
std::atomic<bool> stored_known{false};
ThemeChoice stored_choice;

void install_choice(const toolkit::Context& ctx, ThemeChoice choice) {
    quorv_kit::install_theme(quorv_kit::theme_from_choice(choice, ctx), ctx);
}

bool chinese(quorv_kit::Language language) { return quorv_kit::language_code(language).starts_with("zh"); }

}  // namespace

void write_host_dark(const toolkit::Context& ctx, bool dark) {
    ctx.data_mut([&](toolkit::IdTypeMap& d) { d.insert_temp(HOST_DARK_ID, HostDark{dark}); });
}

void write_host_language(const toolkit::Context& ctx, std::uint32_t language) {
    ctx.data_mut([&](toolkit::IdTypeMap& d) { d.insert_temp(HOST_LANGUAGE_ID, HostLanguage{language}); });
}

std::optional<bool> read_host_dark(const toolkit::Context& ctx) {
    const auto v = ctx.data([](const toolkit::IdTypeMap& d) { return d.get_temp<HostDark>(HOST_DARK_ID); });
    return v ? std::optional<bool>(v->dark) : std::nullopt;
}

std::optional<std::uint32_t> read_host_language(const toolkit::Context& ctx) {
    const auto v = ctx.data([](const toolkit::IdTypeMap& d) { return d.get_temp<HostLanguage>(HOST_LANGUAGE_ID); });
    return v ? std::optional<std::uint32_t>(v->language) : std::nullopt;
}

ThemeChoice default_editor_theme() { return ThemeChoice{true, false, ThemeMode::Dark, Accent::Amber}; }

ThemeChoice read_stored_theme_choice(const std::filesystem::path& data_dir) {
    const auto settings = brontavale::storage::load_settings(data_dir);
    if (!settings) return default_editor_theme();
    ThemeChoice choice = brontavale::storage::theme_choice_from_appearance(settings->appearance);
    // These two are fixed in the editor, whatever the settings file says.
    choice.comfortable = true;
    choice.reduced_motion = false;
    return choice;
}

void remember_stored_theme_choice(const std::filesystem::path& data_dir) {
    // The first call that completes decides; a later one, even with another directory, reads
    // nothing.
    std::call_once(stored_once, [&] {
        stored_choice = read_stored_theme_choice(data_dir);
        stored_known.store(true, std::memory_order_release);
    });
}

std::optional<ThemeChoice> stored_theme_choice() {
    if (!stored_known.load(std::memory_order_acquire)) return std::nullopt;
    return stored_choice;
}

void sync_host_language(EditorSync& sync, const toolkit::Context& ctx, std::string& caption) {
    if (!sync.language_set_up) {
        quorv_kit::initial_language(ctx);
        sync.language_set_up = true;
    }
    const auto host = read_host_language(ctx);
    if (!host) return;
    // A number at or past LANGUAGE_COUNT falls back to English instead of being cast to a language
    // that does not exist.
    const auto language = *host < quorv_kit::LANGUAGE_COUNT ? quorv_kit::Language(*host) : quorv_kit::Language::English;
    // Stops here while the host's language is unchanged, so the stored language and the caption
    // are not rewritten in each frame.
    if (language == sync.last_host_language) return;
    sync.last_host_language = language;
    quorv_kit::store_active_language(ctx, language);
    store_host_language_locked(ctx);
    // Just the standing caption is translated; another message stays as it is.
    if (caption == HOSTED_CAPTION || caption == HOSTED_CAPTION_ZH) {
        caption = chinese(language) ? HOSTED_CAPTION_ZH : HOSTED_CAPTION;
    }
}

void sync_host_dark(EditorSync& sync, const toolkit::Context& ctx, const std::filesystem::path& data_dir) {
    const std::optional<bool> host = read_host_dark(ctx);
    if (!sync.choice) {
        const std::optional<ThemeChoice> stored = stored_theme_choice();
        ThemeChoice choice = stored ? *stored : read_stored_theme_choice(data_dir);
        // The host's mode wins over the stored one, while the accent stays as stored.
        if (host) {
            choice.mode = *host ? ThemeMode::Dark : ThemeMode::Light;
            sync.last_host_dark = *host;
        }
        install_choice(ctx, choice);
        sync.choice = choice;
        return;
    }
    // Compares with the host's last value, not with the current mode, so a user's pick survives.
    // If the host says dark and the user picks light, light stays until the host reports a change.
    if (!host || host == sync.last_host_dark) return;
    sync.last_host_dark = *host;
    sync.choice->mode = *host ? ThemeMode::Dark : ThemeMode::Light;
    install_choice(ctx, *sync.choice);
}

void store_theme_choice(EditorSync& sync, const toolkit::Context& ctx, ThemeChoice choice,
                        const std::filesystem::path& data_dir) {
    // Set and installed before the save, whose result is dropped, so the choice holds in this
    // editor even if the file cannot be written.
    sync.choice = choice;
    install_choice(ctx, choice);
    bv_engine::StoredSettings values;
    brontavale::storage::apply_theme_to_settings(values, choice);
    // Only the appearance is the plug-in's: the locked writer re-reads the
    // file and replaces these two fields, and leaves an unreadable file alone.
    (void)brontavale::storage::save_settings(data_dir, values, brontavale::storage::APPEARANCE_FIELDS);
    ctx.request_repaint();
}

}  // namespace brontavale::plugin
