// No wrapped text on any page of the studio gallery, in any of the ten languages,
// breaks a word across two lines.
#include <gtest/gtest.h>

#include "kit_gallery.hpp"
#include "word_breaks.hpp"

namespace word_breaks_test {

TEST(StudioGallery, NoPageBreaksAWordInAnyLanguage) {
    kit_gallery::WordBreakProbe probe;
    ASSERT_TRUE(probe.load());
    for (std::size_t l = 0; l < quorv_kit::LANGUAGE_COUNT; ++l) {
        const auto language = quorv_kit::Language(l);
        for (std::size_t page = 0; page < kit_gallery::pages().size(); ++page) {
            EXPECT_EQ(probe.split_words(page, language, {1180, 1500}), "")
                << kit_gallery::pages()[page].name << " in " << quorv_kit::language_code(language);
        }
    }
}

}  // namespace word_breaks_test
