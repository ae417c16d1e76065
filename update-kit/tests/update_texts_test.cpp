// The updater's texts: every language's record as the product shows it, and
// the record chosen by the kit's active language.
#include "update_kit/update_texts.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "quorv_kit/language.hpp"

namespace update_kit::update_texts_test {
namespace {

using quorv_kit::Language;

// Each text as the product shows it, field by field across the ten languages
// (en, zh-CN, zh-Hant, ja, ko, de, fr, es, pt, ru).
struct FieldTexts {
    // Only labels failure output, so a failed comparison names the row it came from; the lookup
    // itself goes through member.
    const char* field;
    // A pointer to member lets one loop read a different field of UpdateTexts for each row,
    // instead of one hand-written assertion per field.
    std::string_view UpdateTexts::*member;
    // The index is the numeric value of Language, so the column order must match the enum: index 0
    // is English, 3 Japanese, 9 Russian. The size has to cover LANGUAGE_COUNT, because the loop
    // below indexes with operator[], which does no bounds check.
    std::array<std::string_view, 10> texts;
};

// A field of UpdateTexts is checked only if it has a row here, so a new text needs a new row; row
// order does not matter. Take care with the commas between texts: adjacent string literals join
// into one, which would still compile but shift the later languages down by one index and leave
// the last text empty.
const FieldTexts EXPECTED[] = {
    {"title", &UpdateTexts::title,
     {"Software Update", "软件更新", "軟體更新", "ソフトウェア更新", "소프트웨어 업데이트", "Softwareupdate", "Mises à jour", "Actualizaciones", "Atualizações", "Обновление программы"}},
    {"auto_check_label", &UpdateTexts::auto_check_label,
     {"Automatically check for updates", "自动检查更新", "自動檢查更新", "更新を自動的に確認", "자동으로 업데이트 확인", "Automatisch nach Updates suchen", "Rechercher automatiquement les mises à jour", "Buscar actualizaciones automáticamente", "Verificar atualizações automaticamente", "Автоматически проверять обновления"}},
    {"check_button", &UpdateTexts::check_button,
     {"Check for updates", "检查更新", "檢查更新", "更新を確認", "업데이트 확인", "Nach Updates suchen", "Rechercher une mise à jour", "Buscar actualizaciones", "Verificar atualizações", "Проверить обновления"}},
    {"checking_label", &UpdateTexts::checking_label,
     {"Checking…", "正在检查…", "正在檢查…", "確認中…", "확인 중…", "Suche läuft…", "Recherche en cours…", "Buscando…", "Verificando…", "Проверка…"}},
    {"up_to_date_label", &UpdateTexts::up_to_date_label,
     {"You are up to date", "已是最新版本", "已是最新版本", "最新バージョンです", "최신 버전입니다", "Die Version ist aktuell", "Votre version est à jour", "La versión está actualizada", "A versão está atualizada", "Установлена актуальная версия"}},
    {"new_version_label", &UpdateTexts::new_version_label,
     {"New version", "可更新到", "可更新至", "新しいバージョン", "새 버전", "Neue Version", "Nouvelle version", "Nueva versión", "Nova versão", "Новая версия"}},
    {"download_button", &UpdateTexts::download_button,
     {"Download update", "下载更新", "下載更新", "更新をダウンロード", "업데이트 다운로드", "Update laden", "Télécharger la mise à jour", "Descargar actualización", "Baixar atualização", "Скачать обновление"}},
    {"downloading_label", &UpdateTexts::downloading_label,
     {"Downloading", "正在下载", "正在下載", "ダウンロード中", "다운로드 중", "Download läuft", "Téléchargement", "Descargando", "Baixando", "Загрузка"}},
    {"show_installer_button", &UpdateTexts::show_installer_button,
     {"Show downloaded installer", "显示已下载的安装包", "顯示已下載的安裝程式", "ダウンロード済みのファイルを表示", "다운로드한 설치 파일 보기", "Geladene Installationsdatei anzeigen", "Afficher le programme téléchargé", "Mostrar el instalador descargado", "Mostrar o instalador baixado", "Показать загруженный установщик"}},
    {"install_button", &UpdateTexts::install_button,
     {"Install update", "安装更新", "安裝更新", "更新をインストール", "업데이트 설치", "Update installieren", "Installer la mise à jour", "Instalar actualización", "Instalar atualização", "Установить обновление"}},
    {"preparing_label", &UpdateTexts::preparing_label,
     {"Preparing installation…", "正在准备安装…", "正在準備安裝…", "インストールの準備中…", "설치 준비 중…", "Installation wird vorbereitet…", "Préparation de l’installation…", "Preparando la instalación…", "Preparando a instalação…", "Подготовка к установке…"}},
    {"ready_notice", &UpdateTexts::ready_notice,
     {"Update ready. Save your work, quit the app normally, then reopen it.", "更新已准备好。请保存工作，正常退出应用后再打开。", "更新已準備就緒。請儲存工作，正常結束應用程式後重新開啟。", "更新の準備ができました。作業を保存し、アプリを終了して開き直してください。", "업데이트가 준비되었습니다. 작업을 저장하고 앱을 종료한 후 다시 여세요.", "Update bereit. Arbeit speichern, App beenden und erneut öffnen.", "Mise à jour prête. Enregistrez votre travail, quittez puis rouvrez l’application.", "Actualización lista. Guarda tu trabajo, cierra la aplicación y vuelve a abrirla.", "Atualização pronta. Salve seu trabalho, feche e reabra o aplicativo.", "Обновление готово. Сохраните работу, закройте и снова откройте приложение."}},
    {"incomplete_notice", &UpdateTexts::incomplete_notice,
     {"Update did not complete", "更新未完成", "更新未完成", "更新できませんでした", "업데이트를 완료할 수 없습니다", "Update fehlgeschlagen", "Échec de la mise à jour", "No se pudo actualizar", "Falha na atualização", "Не удалось обновить"}},
};

// Thirteen is the number of rows in EXPECTED. The loops take their bounds from the table and
// LANGUAGE_COUNT, so the number in the name has to be kept in step by hand.
TEST(UpdateTexts, EveryLanguageHasItsOwnThirteenTexts) {
    for (std::size_t lang = 0; lang < quorv_kit::LANGUAGE_COUNT; ++lang) {
        // The cast relies on the languages having the consecutive values 0 to LANGUAGE_COUNT - 1.
        const UpdateTexts texts = update_texts_for(static_cast<Language>(lang));
        for (const FieldTexts& f : EXPECTED) {
            // The member access binds before .*, so this reads texts.*(f.member). With lang 3 and
            // the check_button row it expects "更新を確認". The comparison is exact, so the single
            // character "…" does not match three dots. EXPECT_EQ carries on after a mismatch, so
            // one run reports every wrong text.
            EXPECT_EQ(texts.*f.member, f.texts[lang]) << f.field << " in " << quorv_kit::language_code(Language(lang));
        }
    }
}

TEST(UpdateTexts, NoLanguageIsEnglishAndTheActiveLanguageChooses) {
    // Language::None must give the English record in every field, hence the fixed column 0.
    for (const FieldTexts& f : EXPECTED) EXPECT_EQ(update_texts_for(Language::None).*f.member, f.texts[0]) << f.field;
    // No language has been stored in this context yet, so the next check covers the default, which
    // is also English.
    toolkit::Context ctx;
    EXPECT_EQ(update_texts(ctx).title, "Software Update");
    quorv_kit::store_active_language(ctx, Language::Japanese);
    EXPECT_EQ(update_texts(ctx).title, "ソフトウェア更新");
    // The same context is reused on purpose: the second store has to replace Japanese, not just
    // fill an empty setting.
    quorv_kit::store_active_language(ctx, Language::Russian);
    // Reads a field other than title, showing that the switch applies beyond the heading.
    EXPECT_EQ(update_texts(ctx).check_button, "Проверить обновления");
}

}  // namespace
}  // namespace update_kit::update_texts_test
