/*
 * Fills in the options for three modals: tuner, save voice and settings. app_modal sets what they
 * have in common, and each public function adds its title, subtitle and close label. Nothing is
 * opened or drawn here; the caller gets a ModalOptions by value. The first two take the language
 * as a flag, while settings looks its texts up through the context.
 */
#include "brontavale/views/app_modals.hpp"

#include "quorv_kit/catalog.hpp"
#include "quorv_kit/icons.hpp"
#include "quorv_kit/language.hpp"
#include "quorv_studio_kit/texts.hpp"

namespace brontavale {
namespace {

using quorv_kit::ModalOptions;

// What the three share: a header glyph in the info tone, a close button,
// dismissal by Escape and by the scrim, an entrance, no footer.
ModalOptions app_modal(std::string_view id_text, float width, quorv_kit::Icon icon) {
    ModalOptions o;
    // The id is made from fixed text, so it is the same on every call; the three texts must stay
    // different to keep the modals apart.
    o.id = quorv_kit::modal_id(id_text);
    o.width = width;
    o.icon = icon;
    o.tone = quorv_kit::Tone::Info;
    o.show_close = true;
    o.close_on_scrim = true;
    o.close_on_escape = true;
    o.startup = false;
    return o;
}

}  // namespace

ModalOptions tuner_modal_options(bool chinese) {
    ModalOptions o = app_modal("brontavale-tuner-modal", 360.0f, quorv_kit::icons::TuningFork);
    o.title = chinese ? "调音器" : "Tuner";
    o.subtitle = chinese ? "乐器音高追踪与标准 5 弦贝斯参考定弦"
                         : "Instrument pitch tracking & standard 5-string bass reference";
    o.close_label = chinese ? "关闭" : "Close";
    return o;
}

ModalOptions save_voice_modal_options(VoiceOrigin origin, bool chinese) {
    ModalOptions o = app_modal("brontavale-save-voice", 450.0f, quorv_kit::icons::Save);
    const bool user = origin == VoiceOrigin::UserVoice;
    o.title = user ? (chinese ? "更新音色" : "Update voice") : (chinese ? "保存音色" : "Save voice");
    switch (origin) {
        case VoiceOrigin::FactoryVoice:
            o.subtitle = chinese ? "原厂音色（只读）；请输入新名称保存副本"
                                 : "Factory voice · read-only; enter a name for your copy";
            break;
        case VoiceOrigin::UserVoice:
            o.subtitle = chinese ? "自定义音色 · 可直接覆盖保存或输入新名称另存"
                                 : "Your save · overwrite with Save or enter a new name";
            break;
        // Shares its branch with default, so an origin not listed here reads as not yet saved
        // instead of leaving the subtitle empty.
        case VoiceOrigin::UnsavedRack:
        default:
            o.subtitle = chinese ? "尚未保存 · 命名后点击保存音色" : "Not saved yet · name this voice and press Save voice";
            break;
    }
    o.close_label = chinese ? "取消" : "Cancel";
    return o;
}

ModalOptions settings_modal_options(const toolkit::Context& ctx, bool with_audio) {
    ModalOptions o = app_modal("brontavale-settings", 560.0f, quorv_kit::icons::Settings);
    const quorv_kit::Language language = quorv_kit::active_language(ctx);
    o.title = quorv_kit::kit_catalog_lookup(language, "settings.title");
    o.close_label = quorv_kit::kit_catalog_lookup(language, "window.close");
    // The English sentence is itself the key handed to studio_text, so rewording it here changes
    // the lookup as well.
    o.subtitle = with_audio ? quorv_studio_kit::studio_text(ctx, "Audio interface, clock, buffer latency and appearance")
                            : quorv_studio_kit::studio_text(ctx, "Window appearance, accent and build info");
    return o;
}

}  // namespace brontavale
