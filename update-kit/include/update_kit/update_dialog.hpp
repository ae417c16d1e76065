#pragma once
// The update dialog: the kit's modal showing one copy of the update state,
// the automatic-check switch and the footer button that fits the state. It
// changes nothing itself: it returns the actions chosen in this frame (body
// first, then footer, each in drawing order) and whether the user closed it.
// UI thread only.
#include <string>
#include <string_view>
#include <vector>

#include "quorv_kit/dialogs.hpp"
#include "update_kit/update_state.hpp"
#include "update_kit/update_texts.hpp"

namespace update_kit {

inline constexpr std::string_view UPDATE_DIALOG_SALT = "varnok.website.update";
inline constexpr float UPDATE_DIALOG_WIDTH = 420.0f;

struct UpdateDialogResult {
    std::vector<UpdateAction> actions;
    bool close = false;
};

UpdateDialogResult update_dialog(const toolkit::Context& ctx, toolkit::Id id, std::string_view app_version,
                                 bool automatic, const UpdateState& state, const UpdateTexts& texts);

// The state section of the body (nothing for Idle); appends what its controls chose.
void draw_update_state(toolkit::Ui& ui, std::string_view app_version, const UpdateState& state,
                       const UpdateTexts& texts, std::vector<UpdateAction>& actions);

// The pieces update_dialog hands the modal, for a caller that places the
// modal's surface itself (the gallery's stages).
std::string version_text(std::string_view version);  // "v0.1.5"
// The options view `subtitle` and `close_label`, which must outlive them.
quorv_kit::ModalOptions update_modal_options(toolkit::Id id, std::string_view subtitle, std::string_view close_label,
                                             const UpdateState& state, const UpdateTexts& texts);
void update_dialog_body(toolkit::Ui& ui, std::string_view app_version, bool automatic, const UpdateState& state,
                        const UpdateTexts& texts, std::vector<UpdateAction>& actions);
// True when the close button was activated.
bool update_dialog_footer(toolkit::Ui& ui, std::string_view close_label, const UpdateState& state,
                          const UpdateTexts& texts, std::vector<UpdateAction>& actions);

// "12.3 MB": bytes / 1 000 000 with one decimal.
std::string megabytes_text(std::uint64_t bytes);

}  // namespace update_kit
