/*
 * Gives the dispatcher tests services that keep their state in plain public members, so a test
 * sets up answers and failures before a pass and reads the records after it. Harness owns one of
 * each, binds them into AppServices and passes lists of actions to the dispatcher. The racks,
 * drafts and requests are recorded as copies, so later edits do not alter what was captured. An
 * optional error member, once set, makes its call report that error until the test clears it.
 */
#pragma once
// In-memory stand-ins for the services, recording what the dispatcher asked.
#include "brontavale/state/dispatcher.hpp"
#include "bv_engine/voice_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace brontavale::testing {

// Starts at the zero instant and stands still until a test moves it, so the time between two
// passes is exact and no test has to sleep.
class FakeClock final : public MonotonicClock {
public:
    Instant t{};
    Instant now() override { return t; }
    void advance(std::chrono::nanoseconds d) { t += d; }
};

inline std::string lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values other than EOF, and a plain char can be negative
    // for non-ASCII bytes, hence the cast first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A bank held as name → rack, with the case rules of the real one for ASCII.
class FakeStore final : public VoiceStore {
public:
    std::map<std::string, bv_engine::RackState> bank;
    std::optional<bv_engine::StorageError> fail_save;
    std::optional<bv_engine::StorageError> fail_delete;
    // An import fails until a test puts a voice here.
    std::expected<ImportedVoice, bv_engine::StorageError> import_result =
        std::unexpected(bv_engine::StorageError::io("read", "x", "missing"));
    std::optional<bv_engine::StorageError> fail_export;
    std::optional<bv_engine::StorageError> fail_open_folder;
    std::vector<std::string> saved_names;
    struct Export {
        std::filesystem::path path;
        std::string name;
        bv_engine::RackState rack;
    };
    std::vector<Export> exports;
    int folder_opened = 0;

    std::vector<std::string> list_bank() override {
        std::vector<std::string> names;
        // The map is ordered by its keys, so the names come out sorted by byte value, with
        // capitals before small letters.
        for (const auto& [name, rack] : bank) names.push_back(name);
        return names;
    }

    std::expected<std::string, bv_engine::StorageError> bank_save(std::string_view name,
                                                                  const bv_engine::RackState& rack) override {
        // A forced failure returns before the bank or the saved names are touched.
        if (fail_save) return std::unexpected(*fail_save);
        std::string saved = bv_engine::clean_voice_name(name);
        // A name that differs only in case takes over the existing entry and its spelling: with
        // "Deep" in the bank, saving "deep" replaces that rack and returns "Deep". Callers should
        // go on with the returned name, not the one they passed.
        for (const auto& [existing, ignored] : bank) {
            if (lower(existing) == lower(saved)) saved = existing;
        }
        bank[saved] = rack;
        saved_names.push_back(saved);
        return saved;
    }

    std::optional<std::string> find_existing_voice(std::string_view name) override {
        const std::string wanted = lower(bv_engine::clean_voice_name(name));
        for (const auto& [existing, ignored] : bank) {
            if (lower(existing) == wanted) return existing;
        }
        return std::nullopt;
    }

    std::expected<ResolvedVoice, std::string> resolve_voice(std::string_view name, bv_engine::BankKind bank_kind) override {
        if (bank_kind == bv_engine::BankKind::Factory) {
            if (auto rack = bv_engine::factory_voice_rack(name)) return ResolvedVoice{*rack, std::string(name)};
            return std::unexpected("No factory voice named " + std::string(name));
        }
        // This lookup is exact, unlike find_existing_voice, so the name must have the bank's own
        // spelling. A missing name gives the error text for a file that has gone.
        const auto found = bank.find(std::string(name));
        if (found == bank.end()) {
            return std::unexpected("The file for " + std::string(name) + " is no longer in the folder");
        }
        return ResolvedVoice{found->second, found->first};
    }

    std::expected<bool, bv_engine::StorageError> delete_voice(std::string_view name) override {
        if (fail_delete) return std::unexpected(*fail_delete);
        // An absent name is not an error: erase removes nothing and the result is false.
        return bank.erase(std::string(name)) == 1;
    }

    std::expected<ImportedVoice, bv_engine::StorageError> import_voice_file(const std::filesystem::path&) override {
        // The path is ignored. A successful import overwrites a bank entry of the same name, and a
        // failed one leaves the bank as it was.
        if (import_result) bank[import_result->name] = import_result->rack;
        return import_result;
    }

    std::expected<void, bv_engine::StorageError> export_voice_file(const std::filesystem::path& path,
                                                                   std::string_view voice_name,
                                                                   const bv_engine::RackState& rack) override {
        if (fail_export) return std::unexpected(*fail_export);
        exports.push_back({path, std::string(voice_name), rack});
        return {};
    }

    std::expected<void, bv_engine::StorageError> open_voice_folder() override {
        if (fail_open_folder) return std::unexpected(*fail_open_folder);
        ++folder_opened;
        return {};
    }
};

class FakeSettings final : public SettingsSink {
public:
    std::vector<bv_engine::StoredSettings> requests;
    std::optional<std::string> failure;
    std::optional<std::string> request_settings_save(const bv_engine::StoredSettings& settings) override {
        // The request is recorded even when a failure is reported, so the number of requests
        // counts attempts. An empty failure means the save was accepted.
        requests.push_back(settings);
        return failure;
    }
};

class FakeAudio final : public AudioSink {
public:
    std::vector<bv_engine::RackState> published;
    std::vector<bool> bypass;
    bool active = true;
    int riff_toggles = 0;
    std::vector<std::uint8_t> riffs;
    std::vector<bv_engine::StoredAudio> applies;
    int device_queries = 0;
    bv_engine::StoredAudio draft;

    void publish_rack(const bv_engine::RackState& rack) override { published.push_back(rack); }
    void set_bypass(bool on) override { bypass.push_back(on); }
    bool audio_active() override { return active; }
    void toggle_demo_riff() override { ++riff_toggles; }
    void select_demo_riff(std::uint8_t index) override { riffs.push_back(index); }
    // Hands out a reference, so the dispatcher edits this draft in place and tests can read the
    // result even when no apply followed.
    bv_engine::StoredAudio& audio_draft() override { return draft; }
    // Notes the draft as it stood at this moment and leaves the app state untouched; no device is
    // opened.
    void start_audio_apply(AppState&) override { applies.push_back(draft); }
    void start_device_query() override { ++device_queries; }
};

class FakeDialogs final : public FileDialogs {
public:
    std::vector<FileDialogRequest> opened;
    std::optional<std::string> failure;
    std::expected<void, std::string> open_file_dialog(const FileDialogRequest& request) override {
        // A refused dialog is not recorded, so opened holds just the requests that succeeded. No
        // answer ever comes from here.
        if (failure) return std::unexpected(*failure);
        opened.push_back(request);
        return {};
    }
};

class FakeBundle final : public BundleExporter {
public:
    std::expected<std::string, brontavale::storage::Vst3ExportError> result = std::string("/music/VST3/Brontavale.vst3");
    std::vector<std::string> calls;
    std::expected<std::string, brontavale::storage::Vst3ExportError> export_vst3_bundle(
        std::string_view product_id, std::string_view bundle_name, const std::filesystem::path& folder) override {
        // The three arguments are joined with bars so that a test can compare one string. The
        // returned path is the preset result and does not depend on the folder.
        calls.push_back(std::string(product_id) + "|" + std::string(bundle_name) + "|" + folder.string());
        return result;
    }
};

// The application record with every service faked.
struct Harness {
    FakeClock clock;
    FakeStore store;
    FakeSettings settings;
    FakeAudio audio;
    FakeDialogs dialogs;
    FakeBundle bundle;
    AppFileJobs files{FileJobMode::Inline};
    // The services refer to the fakes above, so they are declared after them and the tests see
    // what a pass did by reading those members.
    AppServices services{clock, store, settings, audio, dialogs, bundle, files};
    AppState app;

    Harness() { app.voice_session.voice_index = build_voice_index({}); }

    void apply(std::initializer_list<UiAction> actions) {
        // The actions go through push_action and form one pass. A test that needs its list taken
        // over exactly as written fills ActionList itself.
        ActionList list;
        for (const UiAction& action : actions) push_action(list, action);
        apply_action(app, services, list);
    }

    // A user voice in the bank, loaded and unedited.
    void load_user_voice(const std::string& name, const bv_engine::RackState& rack) {
        // The voice enters the bank first and the index is rebuilt from it, so both know the name
        // before the load. A failed ASSERT leaves only this function, and the calling test carries
        // on.
        store.bank[name] = rack;
        app.voice_session.voice_index = build_voice_index(store.list_bank());
        ASSERT_TRUE(load_voice(app, services, {name, bv_engine::BankKind::User}));
    }

    std::string notice_text() const { return app.notice ? app.notice->text : std::string(); }
    // Without a notice the kind reads as Info, so the text has to be checked as well to tell the
    // two apart.
    NoticeKind notice_kind() const { return app.notice ? app.notice->kind : NoticeKind::Info; }
    // This is a reference to the shown slot, which edits, swaps and undo change. A test that wants
    // to compare with an earlier state must copy it first.
    const bv_engine::RackState& rack() const { return app.voice_session.current; }
};

}  // namespace brontavale::testing
