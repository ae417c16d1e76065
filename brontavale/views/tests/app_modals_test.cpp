/*
 * Checks the options built for the tuner, save-voice and settings dialogs, in English and Chinese.
 * One helper holds what the dialogs have in common, so the tests spell out just the texts that
 * differ. The tuner and save-voice builders take the language as a flag, while the settings
 * builder reads it from the context and therefore needs a frame to run in.
 */
#include "brontavale/views/app_modals.hpp"

#include <gtest/gtest.h>

#include <string>

#include "quorv_kit/language.hpp"
#include "test_support/ui_frames.hpp"

namespace brontavale::app_modals_test {
namespace {

using quorv_kit::ModalOptions;

// id_text serves twice: it yields the expected id and it labels a failure with the dialog
// concerned.
void expect_shared(const ModalOptions& o, std::string_view id_text, float width, quorv_kit::Icon icon) {
    EXPECT_EQ(o.id, toolkit::Id::from_text(id_text)) << id_text;
    EXPECT_EQ(o.width, width) << id_text;
    EXPECT_EQ(o.icon, icon) << id_text;
    EXPECT_EQ(o.tone, quorv_kit::Tone::Info) << id_text;
    EXPECT_FALSE(o.max_height.has_value()) << id_text;
    EXPECT_TRUE(o.show_close && o.close_on_scrim && o.close_on_escape) << id_text;
    EXPECT_FALSE(o.startup) << id_text;
}

TEST(AppModals, TunerAndSaveVoiceInEnglishAndChinese) {
    expect_shared(tuner_modal_options(false), "brontavale-tuner-modal", 360, 126);
    EXPECT_EQ(tuner_modal_options(false).title, "Tuner");
    EXPECT_EQ(tuner_modal_options(true).title, "调音器");
    EXPECT_EQ(tuner_modal_options(true).close_label, "关闭");
    EXPECT_EQ(tuner_modal_options(false).subtitle, "Instrument pitch tracking & standard 5-string bass reference");

    struct Case {
        VoiceOrigin origin;
        bool chinese;
        std::string_view title;
        std::string_view subtitle;
    };
    // The origin changes title and subtitle, while id, width and icon stay the same for all three.
    // A user voice alone gets the update wording, since it alone can be overwritten.
    const Case cases[] = {
        {VoiceOrigin::FactoryVoice, false, "Save voice", "Factory voice · read-only; enter a name for your copy"},
        {VoiceOrigin::UnsavedRack, false, "Save voice", "Not saved yet · name this voice and press Save voice"},
        {VoiceOrigin::UserVoice, false, "Update voice", "Your save · overwrite with Save or enter a new name"},
        {VoiceOrigin::FactoryVoice, true, "保存音色", "原厂音色（只读）；请输入新名称保存副本"},
        {VoiceOrigin::UnsavedRack, true, "保存音色", "尚未保存 · 命名后点击保存音色"},
        {VoiceOrigin::UserVoice, true, "更新音色", "自定义音色 · 可直接覆盖保存或输入新名称另存"},
    };
    for (const Case& c : cases) {
        const ModalOptions o = save_voice_modal_options(c.origin, c.chinese);
        expect_shared(o, "brontavale-save-voice", 450, 65);
        EXPECT_EQ(o.title, c.title);
        EXPECT_EQ(o.subtitle, c.subtitle);
        EXPECT_EQ(o.close_label, c.chinese ? "取消" : "Cancel");
    }
}

TEST(AppModals, SettingsFollowTheActiveLanguage) {
    toolkit::test::Frames f;
    f.frame([](const toolkit::Context& ctx) {
        const ModalOptions en = settings_modal_options(ctx, true);
        expect_shared(en, "brontavale-settings", 560, 195);
        EXPECT_EQ(en.title, "Settings");
        EXPECT_EQ(en.close_label, "Close");
        EXPECT_EQ(en.subtitle, "Audio interface, clock, buffer latency and appearance");
        // With the flag false the subtitle no longer mentions the audio settings.
        EXPECT_EQ(settings_modal_options(ctx, false).subtitle, "Window appearance, accent and build info");
        // Must follow the English checks: the switch takes effect at once, so the next call in
        // this same frame returns Chinese.
        quorv_kit::set_language(ctx, quorv_kit::Language::ChineseSimplified);
        const ModalOptions zh = settings_modal_options(ctx, false);
        EXPECT_EQ(zh.title, "设置");
        EXPECT_EQ(zh.close_label, "关闭");
        EXPECT_EQ(zh.subtitle, "窗口外观、强调色与版本信息");
    });
}

}  // namespace
}  // namespace brontavale::app_modals_test
