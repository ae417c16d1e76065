/*
 * Words the confirmation dialogs in English or Chinese and turns the button pressed into an
 * action. A pending confirmation records what is being asked; confirmation_texts picks its words
 * and confirmation_answer maps the answer's number for the same kind. The button texts and the
 * answer numbers run in the same order, so a change to one has to be made in the other. Nothing is
 * carried out here: the result is text or an action for the caller.
 */
#include "brontavale/state/confirmation.hpp"

#include <string_view>
#include <utility>

namespace brontavale {
namespace {

// Fills the one "{}" of a template with the voice name.
std::string fill(std::string_view pattern, std::string_view name) {
    // Only the first "{}" is filled, and the name is not searched, so a voice called "{}" shows as
    // it is. In UTF-8 the opening curly quote takes three bytes, so for the English delete message
    // the mark is at 3 and the rest starts at 5.
    const std::size_t at = pattern.find("{}");
    // The quit messages have no mark and come back whole, which is why they can be given an empty
    // name.
    if (at == std::string_view::npos) return std::string(pattern);
    std::string out(pattern.substr(0, at));
    out += name;
    out += pattern.substr(at + 2);
    return out;
}

// Both languages are views of string literals, which lets the tables below be constants; pick
// copies the chosen one into a string of its own.
struct Words {
    std::string_view en;
    std::string_view zh;
    std::string pick(bool chinese) const { return std::string(chinese ? zh : en); }
};

// One dialog's words; "{}" in the message is the voice name.
struct DialogWords {
    Words title;
    Words message;
    Words confirm;
};

constexpr DialogWords REPLACE{{"Replace this voice?", "覆盖已有音色？"},
                              {"“{}” is already in your bank. Saving replaces it.",
                               "音色库中已存在“{}”。继续保存将覆盖它。"},
                              {"Replace", "覆盖"}};
constexpr DialogWords DELETE{{"Delete this voice?", "删除音色？"},
                             {"“{}” will be removed from your bank. This cannot be undone.",
                              "将从音色库永久删除“{}”，此操作无法撤销。"},
                             {"Delete", "删除"}};
constexpr DialogWords LOAD{{"Discard these edits?", "放弃修改并切换音色？"},
                           {"“{}” replaces the rack you are editing. Those edits are not saved, and loading is not "
                            "undoable.",
                            "加载“{}”将替换当前未保存的修改，且无法撤销。"},
                           {"Load it", "继续加载"}};
constexpr DialogWords QUIT_IN_PLACE{
    {"Quit with unsaved changes?", "保存更改并退出？"},
    {"This voice has edits that are not saved yet. Quitting now loses them.",
     "当前音色有未保存的修改，直接退出将丢失这些更改。"},
    {"Save and quit", "保存并退出"}};
// Takes its title from the table above, which therefore has to stay defined before it.
constexpr DialogWords QUIT_SAVE_FIRST{
    QUIT_IN_PLACE.title,
    {"This voice cannot be saved under its own name. Save it in your bank first, or quit and lose the edits.",
     "原厂音色无法直接覆盖保存。请先另存为自定义音色，或直接退出放弃修改。"},
    {"Save it first", "先另存为"}};

constexpr Words KEEP_IT{"Keep it", "取消"};
constexpr Words QUIT_WITHOUT_SAVING{"Quit without saving", "不保存直接退出"};
constexpr Words KEEP_EDITING{"Keep editing", "继续编辑"};

// The three button texts are for answers 1, 2 and 3. Outside quitting the third is empty and the
// second is the one that backs out.
ConfirmationTexts texts_of(const DialogWords& words, std::string_view name, bool chinese, bool quit) {
    return {words.title.pick(chinese), fill(words.message.pick(chinese), name), words.confirm.pick(chinese),
            (quit ? QUIT_WITHOUT_SAVING : KEEP_IT).pick(chinese), quit ? KEEP_EDITING.pick(chinese) : std::string()};
}

}  // namespace

PendingConfirmation PendingConfirmation::replace(std::string name) {
    return {ConfirmationKind::Replace, std::move(name), false, {}};
}

PendingConfirmation PendingConfirmation::delete_voice(std::string name) {
    return {ConfirmationKind::Delete, std::move(name), false, {}};
}

// Only quitting reads the flag; the other kinds store false. It chooses between the dialog that
// saves at once and the one that asks to save in the bank first.
PendingConfirmation PendingConfirmation::quit(bool can_save_in_place) {
    return {ConfirmationKind::Quit, {}, can_save_in_place, {}};
}

PendingConfirmation PendingConfirmation::load(LoadRequest request) {
    // The name is copied before the request is moved, so that both the dialog's text and the kept
    // request hold it.
    std::string shown = request.name;
    return {ConfirmationKind::Load, std::move(shown), false, std::move(request)};
}

std::optional<ConfirmationTexts> confirmation_texts(const PendingConfirmation& pending, bool chinese) {
    switch (pending.kind) {
        case ConfirmationKind::None: return std::nullopt;
        case ConfirmationKind::Replace: return texts_of(REPLACE, pending.name, chinese, false);
        case ConfirmationKind::Delete: return texts_of(DELETE, pending.name, chinese, false);
        case ConfirmationKind::Load: return texts_of(LOAD, pending.name, chinese, false);
        case ConfirmationKind::Quit:
            // The empty name is harmless because neither quit message has a place for one.
            return texts_of(pending.can_save_in_place ? QUIT_IN_PLACE : QUIT_SAVE_FIRST, {}, chinese, true);
    }
    // Reached only by a kind outside the enumerators, which then shows no dialog, like None.
    return std::nullopt;
}

// Answers count from 1, and their meaning depends on the kind: 2 quits without saving in the quit
// dialog but dismisses a delete, while 3 dismisses only the quit dialog. Other numbers, such as 0,
// give no action.
std::optional<UiAction> confirmation_answer(ConfirmationKind kind, int answer) {
    if (kind == ConfirmationKind::None) return std::nullopt;
    // Answer 1 gives the same action for every kind, so whoever handles it has to look at the
    // pending confirmation to know what was agreed to.
    if (answer == 1) return UiAction::of(UiActionKind::ConfirmPending);
    if (kind == ConfirmationKind::Quit) {
        if (answer == 2) return UiAction::of(UiActionKind::QuitWithoutSaving);
        if (answer == 3) return UiAction::of(UiActionKind::DismissPending);
        return std::nullopt;
    }
    if (answer == 2) return UiAction::of(UiActionKind::DismissPending);
    return std::nullopt;
}

}  // namespace brontavale
