// The dialog of the one pending confirmation. Replace, delete and load ask
// with the kit's confirmation (nothing to type); quitting with the kit's
// three-choice decision. The answer goes back as a dispatcher action.
#include "brontavale/views/chrome.hpp"
#include "brontavale/views/sheets.hpp"
#include "quorv_kit/confirm.hpp"

namespace brontavale {
namespace {

constexpr std::uint8_t LOAD_KIND = 3;
constexpr std::uint8_t DELETE_KIND = 5;
constexpr std::uint8_t REPLACE_KIND = 6;

std::uint8_t confirm_kind(ConfirmationKind kind) {
    switch (kind) {
        case ConfirmationKind::Replace: return REPLACE_KIND;
        case ConfirmationKind::Delete: return DELETE_KIND;
        default: return LOAD_KIND;
    }
}

}  // namespace

void confirmation_dialog(const toolkit::Context& ctx, const PendingConfirmation& pending, ActionList& actions) {
    const std::optional<ConfirmationTexts> texts = confirmation_texts(pending, ui_is_chinese(ctx));
    if (!texts) return;
    const toolkit::Id id = toolkit::Id::from_text("brontavale-confirm");
    int answer = 0;
    if (pending.kind == ConfirmationKind::Quit) {
        quorv_kit::DecisionRequest request;
        request.reason = quorv_kit::decision::Custom{texts->title, texts->message};
        request.id = id;
        request.primary_label = texts->confirm;
        request.discard_label = texts->other;
        request.cancel_label = texts->keep_editing;
        request.save_as = !pending.can_save_in_place;
        answer = int(quorv_kit::confirm_dialog(request, ctx));
    } else {
        quorv_kit::ConfirmRequest request;
        request.title = texts->title;
        request.message = texts->message;
        request.confirm_label = texts->confirm;
        request.cancel_label = texts->other;
        request.id = id;
        request.kind = confirm_kind(pending.kind);
        answer = int(quorv_kit::confirm_dialog_typed(request, ctx));
    }
    if (const auto action = confirmation_answer(pending.kind, answer)) push_action(actions, *action);
}

}  // namespace brontavale
