#pragma once
// The one pending confirmation: saving over a voice, deleting one, loading
// over unsaved edits, quitting with them. A dialog asks every frame and the
// answer comes back as a dispatcher action.
#include "brontavale/state/actions.hpp"
#include "bv_engine/presets.hpp"

#include <optional>
#include <string>

namespace brontavale {

enum class ConfirmationKind : std::uint8_t { None, Replace, Delete, Quit, Load };

struct LoadRequest {
    std::string name;
    bv_engine::BankKind bank = bv_engine::BankKind::Factory;
    bool operator==(const LoadRequest&) const = default;
};

struct PendingConfirmation {
    ConfirmationKind kind = ConfirmationKind::None;
    std::string name;                // Replace, Delete: the voice; Load: the name the message shows
    bool can_save_in_place = false;  // Quit
    LoadRequest request;             // Load

    static PendingConfirmation replace(std::string name);
    static PendingConfirmation delete_voice(std::string name);
    static PendingConfirmation quit(bool can_save_in_place);
    static PendingConfirmation load(LoadRequest request);

    bool operator==(const PendingConfirmation&) const = default;
};

// The dialog's words. `keep_editing` is the quit dialog's third button and
// empty for the others.
struct ConfirmationTexts {
    std::string title;
    std::string message;
    std::string confirm;
    std::string other;
    std::string keep_editing;
};

// English, or the Chinese forms when the interface language is Chinese of
// either script. Nothing for no confirmation.
std::optional<ConfirmationTexts> confirmation_texts(const PendingConfirmation& pending, bool chinese);

// The action a dialog answer queues: 1 the confirm button, 2 the second
// choice, 3 keep editing or leaving the quit dialog; none for no answer.
std::optional<UiAction> confirmation_answer(ConfirmationKind kind, int answer);

}  // namespace brontavale
