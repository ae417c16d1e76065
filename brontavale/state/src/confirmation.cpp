#include "brontavale/state/confirmation.hpp"

#include <string_view>
#include <utility>

namespace brontavale {
namespace {

// Fills the one "{}" of a template with the voice name.
std::string fill(std::string_view pattern, std::string_view name) {
    const std::size_t at = pattern.find("{}");
    if (at == std::string_view::npos) return std::string(pattern);
    std::string out(pattern.substr(0, at));
    out += name;
    out += pattern.substr(at + 2);
    return out;
}

struct Words {
    std::string_view en;
    std::string_view zh;
    std::string_view pick(bool chinese) const { return chinese ? zh : en; }
};

constexpr Words KEEP_IT{"Keep it", "取消"};
constexpr Words QUIT_TITLE{"Quit with unsaved changes?", "保存更改并退出？"};
constexpr Words QUIT_WITHOUT_SAVING{"Quit without saving", "不保存直接退出"};
constexpr Words KEEP_EDITING{"Keep editing", "继续编辑"};

}  // namespace

PendingConfirmation PendingConfirmation::replace(std::string name) {
    return {ConfirmationKind::Replace, std::move(name), false, {}};
}

PendingConfirmation PendingConfirmation::delete_voice(std::string name) {
    return {ConfirmationKind::Delete, std::move(name), false, {}};
}

PendingConfirmation PendingConfirmation::quit(bool can_save_in_place) {
    return {ConfirmationKind::Quit, {}, can_save_in_place, {}};
}

PendingConfirmation PendingConfirmation::load(LoadRequest request) {
    std::string shown = request.name;
    return {ConfirmationKind::Load, std::move(shown), false, std::move(request)};
}

std::optional<ConfirmationTexts> confirmation_texts(const PendingConfirmation& pending, bool chinese) {
    const auto choose = [chinese](const Words& words) { return std::string(words.pick(chinese)); };
    switch (pending.kind) {
        case ConfirmationKind::None: return std::nullopt;
        case ConfirmationKind::Replace:
            return ConfirmationTexts{
                choose({"Replace this voice?", "覆盖已有音色？"}),
                fill(Words{"“{}” is already in your bank. Saving replaces it.",
                           "音色库中已存在“{}”。继续保存将覆盖它。"}
                         .pick(chinese),
                     pending.name),
                choose({"Replace", "覆盖"}), choose(KEEP_IT), {}};
        case ConfirmationKind::Delete:
            return ConfirmationTexts{
                choose({"Delete this voice?", "删除音色？"}),
                fill(Words{"“{}” will be removed from your bank. This cannot be undone.",
                           "将从音色库永久删除“{}”，此操作无法撤销。"}
                         .pick(chinese),
                     pending.name),
                choose({"Delete", "删除"}), choose(KEEP_IT), {}};
        case ConfirmationKind::Load:
            return ConfirmationTexts{
                choose({"Discard these edits?", "放弃修改并切换音色？"}),
                fill(Words{"“{}” replaces the rack you are editing. Those edits are not saved, and loading is "
                           "not undoable.",
                           "加载“{}”将替换当前未保存的修改，且无法撤销。"}
                         .pick(chinese),
                     pending.name),
                choose({"Load it", "继续加载"}), choose(KEEP_IT), {}};
        case ConfirmationKind::Quit:
            if (pending.can_save_in_place) {
                return ConfirmationTexts{choose(QUIT_TITLE),
                                         choose({"This voice has edits that are not saved yet. Quitting now loses "
                                                 "them.",
                                                 "当前音色有未保存的修改，直接退出将丢失这些更改。"}),
                                         choose({"Save and quit", "保存并退出"}), choose(QUIT_WITHOUT_SAVING),
                                         choose(KEEP_EDITING)};
            }
            return ConfirmationTexts{choose(QUIT_TITLE),
                                     choose({"This voice cannot be saved under its own name. Save it in your bank "
                                             "first, or quit and lose the edits.",
                                             "原厂音色无法直接覆盖保存。请先另存为自定义音色，或直接退出放弃修改。"}),
                                     choose({"Save it first", "先另存为"}), choose(QUIT_WITHOUT_SAVING),
                                     choose(KEEP_EDITING)};
    }
    return std::nullopt;
}

std::optional<UiAction> confirmation_answer(ConfirmationKind kind, int answer) {
    if (kind == ConfirmationKind::None) return std::nullopt;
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
