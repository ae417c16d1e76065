/*
 * Text helpers for the kit: matching list items against a search, measuring labels, choosing the
 * texts of a save-or-discard dialog, filling placeholders and cutting by characters. A search runs
 * in two steps: search_needle prepares the query once, then matches_search tests each item against
 * it. The dialog texts come from the given DialogTexts table unless the caller or a custom subject
 * supplies its own.
 */
#include "quorv_kit/text.hpp"

#include <cstdint>

#include "quorv_kit/line_layout.hpp"
#include "toolkit/fonts.hpp"
#include "toolkit/ui.hpp"
#include "unicode_text.hpp"

namespace quorv_kit {
namespace {

// Joins several lambdas into one callable for std::visit, which picks the one for the alternative
// held. A subject type without a lambda fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Clang 16 does not deduce aggregates' template arguments by itself.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

bool is_ascii(std::string_view s) {
    for (char c : s) {
        // The cast matters: where char is signed, a byte of a non-ASCII character is negative and
        // would never compare as 0x80 or more.
        if (std::uint8_t(c) >= 0x80) return false;
    }
    return true;
}

// Whether the lower-cased text contains the needle. Most list items are
// ASCII, whose lower case is a byte mapping: compared in place, without
// building the lower-cased copy.
bool lower_contains(std::string_view text, std::string_view needle) {
    // Only the text is lowered here; the needle must be lower case already. A needle with
    // non-ASCII characters can't match in the ASCII path, which is right, as the text has none.
    if (!is_ascii(text)) return detail::unicode_lower(text).find(needle) != std::string::npos;
    if (needle.size() > text.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // Tries each start in turn: "file" is found in "Open File" at i = 5.
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && lower(text[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) { return detail::trim_unicode_whitespace(text); }

// Trims and lowers the query, so "  Open " becomes "open". A query of white space only becomes
// empty and then matches every item.
std::string search_needle(std::string_view query) {
    return detail::unicode_lower(detail::trim_unicode_whitespace(query));
}

// Expects a needle from search_needle: a capital letter left in it would match nothing, since the
// item's texts are compared in lower case.
bool matches_search(std::string_view needle, const SearchItem& item) {
    if (needle.empty()) return true;
    if (lower_contains(item.label, needle)) return true;
    return item.secondary && lower_contains(*item.secondary, needle);
}

float label_width(const toolkit::Ui& ui, std::string_view text, float font_size) {
    return text_width(ui.ctx(), text, toolkit::FontId{font_size, toolkit::FontFamily::proportional()});
}

// Puts together title, message and button labels for the decision. A label passed by the caller is
// used as it is, even an empty one, since only its presence is tested.
DecisionTexts decision_text_args(const DialogTexts& texts, const DecisionSubject& subject, bool edits_message,
                                 bool save_as, std::optional<std::string_view> primary,
                                 std::optional<std::string_view> secondary, std::optional<std::string_view> cancel) {
    DecisionTexts out;
    // Set before the visit, because a custom subject replaces the message as well as the title.
    out.message = texts[edits_message ? DialogText::EditsMessage : DialogText::WorkspaceMessage];
    std::visit(Overloaded{
                   [&](const decision::Closing& s) {
                       out.title = replace_placeholder(texts[DialogText::ClosingTitle], "product", s.product);
                   },
                   [&](const decision::OpeningAnotherFile&) { out.title = texts[DialogText::OpeningTitle]; },
                   [&](const decision::NewDocument&) { out.title = texts[DialogText::NewDocumentTitle]; },
                   [&](const decision::Switching& s) {
                       out.title = replace_placeholder(texts[DialogText::SwitchingTitle], "target", s.target);
                   },
                   [&](const decision::Custom& s) {
                       out.title = s.title;
                       out.message = s.message;
                   },
               },
               subject);
    const bool closing = std::holds_alternative<decision::Closing>(subject);
    // First match wins: the caller's label, then "save as", then the closing label, then the
    // continuing one. Closing a document that needs "save as" thus shows the "save as" label.
    out.primary = primary              ? *primary
                  : save_as            ? texts[DialogText::SaveAs]
                  : closing            ? texts[DialogText::SaveAndClose]
                                       : texts[DialogText::SaveAndContinue];
    out.secondary = secondary ? *secondary : texts[DialogText::DiscardChanges];
    out.cancel = cancel ? *cancel : texts[DialogText::KeepEditing];
    return out;
}

// Replaces each "{name}" in the text: "Close {product}?" with product "Editor" gives "Close
// Editor?". Placeholders with other names stay as they are.
std::string replace_placeholder(std::string_view text, std::string_view name, std::string_view value) {
    std::string pattern;
    pattern.reserve(name.size() + 2);
    pattern += '{';
    pattern += name;
    pattern += '}';
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    for (std::size_t hit = text.find(pattern); hit != std::string_view::npos; hit = text.find(pattern, i)) {
        out.append(text.substr(i, hit - i));
        out.append(value);
        // The search goes on behind the placeholder in the source text, so an inserted value that
        // itself contains "{name}" isn't expanded again and can't make the loop endless.
        i = hit + pattern.size();
    }
    out.append(text.substr(i));
    return out;
}

// Counts code points, not bytes: the first 2 of "héllo" are the 3 bytes of "hé". A text with n or
// fewer comes back whole.
std::string truncate_chars(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < text.size(); ++k) i = detail::next_char(text, i);
    return std::string(text.substr(0, i));
}

namespace detail {

// Returns the offset of the next character; i must lie inside s. The result is at least i + 1 and
// at most s.size(), so loops built on it end on malformed text too.
std::size_t next_char(std::string_view s, std::size_t i) {
    const auto b = std::uint8_t(s[i]);
    // The length the lead byte announces: 0xE3 gives 3. A stray continuation byte or an invalid
    // lead counts as 1. The loop below stops earlier if the continuation bytes run out.
    const std::size_t len = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 1;
    std::size_t j = i + 1;
    while (j < s.size() && j < i + len && (std::uint8_t(s[j]) & 0xC0) == 0x80) ++j;
    return j;
}

}  // namespace detail

}  // namespace quorv_kit
