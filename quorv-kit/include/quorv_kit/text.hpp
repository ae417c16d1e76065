#pragma once
// The kit's small text services: the search match rule of its searchable
// lists, the width of a one-line label, the texts of the unsaved-changes
// decision dialog, placeholder filling and cutting a text to n characters.
// Languages, catalogs and the dialog texts come with this header.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "quorv_kit/catalog.hpp"
#include "quorv_kit/dialog_texts.hpp"
#include "quorv_kit/language.hpp"

namespace toolkit {
class Ui;
}

namespace quorv_kit {

// --- Search ---------------------------------------------------------------------

// What the match rule reads of a list item.
struct SearchItem {
    std::optional<std::string_view> secondary;  // the option's description
    std::string_view label;
};

// The query as matches_search wants it, prepared once per frame: Unicode
// white space trimmed from both ends, Unicode lower case.
std::string search_needle(std::string_view query);
// The query without Unicode white space at either end, as the needle reads it.
std::string_view trim_white_space(std::string_view text);
// An empty needle matches every item; otherwise the lower-cased label, or
// failing that the lower-cased secondary text, must contain it.
bool matches_search(std::string_view needle, const SearchItem& item);

// --- Measuring ------------------------------------------------------------------

// Width in points of the text laid out on one line in the proportional
// family at `font_size`, with the ui's fonts; 0 for an empty text.
float label_width(const toolkit::Ui& ui, std::string_view text, float font_size);

// --- Decision dialog texts ------------------------------------------------------

// What the unsaved changes are about to be lost for (variant index = tag).
namespace decision {
struct Closing {
    std::string_view product;
};
struct OpeningAnotherFile {};
struct NewDocument {};
struct Switching {
    std::string_view target;
};
struct Custom {
    std::string_view title;
    std::string_view message;
};
}  // namespace decision
using DecisionSubject = std::variant<decision::Closing, decision::OpeningAnotherFile, decision::NewDocument,
                                     decision::Switching, decision::Custom>;

struct DecisionTexts {
    std::string title;
    std::string_view message;
    std::string_view primary;
    std::string_view secondary;
    std::string_view cancel;
};

// The dialog's texts from a language's record: the edits or the workspace
// message (a custom subject brings its own title and message), the title
// filled with the product or target name, and the buttons: a given text
// wins, else "Save As…" when `save_as`, else "Save & Close" for closing and
// "Save & Continue" for everything else; "Discard Changes"; "Keep Editing".
// The views point into `texts`, the subject or the given texts.
DecisionTexts decision_text_args(const DialogTexts& texts, const DecisionSubject& subject, bool edits_message,
                                 bool save_as, std::optional<std::string_view> primary = std::nullopt,
                                 std::optional<std::string_view> secondary = std::nullopt,
                                 std::optional<std::string_view> cancel = std::nullopt);

// --- Small utilities ------------------------------------------------------------

// Every "{name}" replaced by the value, left to right without overlaps; the
// inserted value is not scanned again.
std::string replace_placeholder(std::string_view text, std::string_view name, std::string_view value);
// The first n characters (Unicode scalar values, not bytes); the whole text
// when it is shorter. A malformed byte counts as one character.
std::string truncate_chars(std::string_view text, std::size_t n);

}  // namespace quorv_kit
