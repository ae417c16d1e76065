#include "quorv_kit/language.hpp"

#include <array>
#include <atomic>
#include <charconv>

#include "language_snapshot.hpp"

#include "platform/ascii_case.hpp"
#include "platform/system_language.hpp"
#include "unicode_text.hpp"

namespace quorv_kit {
namespace {

using toolkit::Id;
using toolkit::IdTypeMap;

constexpr std::array<std::string_view, LANGUAGE_COUNT> CODES = {"en", "zh-CN", "zh-Hant", "ja", "ko",
                                                                "de", "fr",    "es",      "pt", "ru"};

const Id SELECTION_ID = Id::from_text("quorv.language.selection");
const Id ACTIVE_ID = Id::from_text("quorv.language.active");

bool is_language(Language l) { return std::uint8_t(l) < LANGUAGE_COUNT; }

// Changes of the active language made so far, by any thread.
std::atomic<std::uint64_t> g_language_changes{0};

// A pass asks for the language a few hundred times: after its first, the
// answer comes from here without the context's lock.
struct LanguageSnapshot {
    std::uint64_t pass_serial = 0;  // no pass has serial 0
    std::uint64_t changes = 0;
    Language language = Language::None;
};
thread_local LanguageSnapshot t_language;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool all_letters(std::string_view s) {
    for (char c : s) {
        if (!is_ascii_letter(c)) return false;
    }
    return true;
}

// After "zh": up to three extended-language subtags, then a script or region decides.
Language chinese(std::span<const std::string_view> rest) {
    std::size_t i = 0;
    while (i < rest.size() && i < 3 && rest[i].size() == 3 && all_letters(rest[i])) ++i;
    if (i == rest.size()) return Language::ChineseSimplified;
    const std::string_view next = rest[i];
    if (next.size() == 4) {
        if (next == "hant") return Language::ChineseTraditional;
        if (next == "hans") return Language::ChineseSimplified;
        return all_letters(next) ? Language::None : Language::ChineseSimplified;
    }
    if (next.size() == 2 && (next == "tw" || next == "hk" || next == "mo")) return Language::ChineseTraditional;
    return Language::ChineseSimplified;
}

// Digits, at least one, from `i`; returns the index after them.
std::size_t skip_digits(std::string_view s, std::size_t i, bool& any) {
    const std::size_t start = i;
    while (i < s.size() && is_ascii_digit(s[i])) ++i;
    any = i > start;
    return i;
}

// A floating-point literal as a number parser reads one: an optional sign,
// digits with at most one point (digits on at least one side), an optional
// exponent. The infinity and NaN words hold no point, so they never reach here.
bool reads_as_number(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool whole = false;
    bool fraction = false;
    i = skip_digits(s, i, whole);
    if (i < s.size() && s[i] == '.') i = skip_digits(s, i + 1, fraction);
    if (!whole && !fraction) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        bool exponent = false;
        i = skip_digits(s, i, exponent);
        if (!exponent) return false;
    }
    return i == s.size();
}

bool writes_decimal_comma(Language l) { return l >= Language::German && l <= Language::Russian; }

}  // namespace

std::string_view language_code(Language language) {
    return is_language(language) ? CODES[std::size_t(language)] : std::string_view{};
}

Language parse_language_tag(std::string_view tag) {
    tag = detail::trim_unicode_whitespace(tag);
    tag = tag.substr(0, tag.find_first_of(".@"));
    tag = detail::trim_unicode_whitespace(tag);
    if (platform::equal_ignoring_ascii_case(tag, "c") || platform::equal_ignoring_ascii_case(tag, "posix")) return Language::English;

    // Every subtag must be valid; only the first five can decide the language.
    std::string lowered(tag);
    std::array<std::string_view, 5> subtags;
    std::size_t count = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= lowered.size(); ++i) {
        if (i < lowered.size() && lowered[i] != '-' && lowered[i] != '_') continue;
        const std::size_t len = i - start;
        if (len < 1 || len > 8) return Language::None;
        for (std::size_t k = start; k < i; ++k) {
            if (!is_ascii_letter(lowered[k]) && !is_ascii_digit(lowered[k])) return Language::None;
            lowered[k] = platform::ascii_lower(lowered[k]);
        }
        if (count < subtags.size()) subtags[count++] = std::string_view(lowered).substr(start, len);
        start = i + 1;
    }

    const std::string_view primary = subtags[0];
    if (primary.size() != 2 || !all_letters(primary)) return Language::None;
    if (primary == "zh") return chinese(std::span(subtags).subspan(1, count - 1));
    for (std::size_t l = 0; l < LANGUAGE_COUNT; ++l) {
        if (CODES[l] == primary) return Language(l);
    }
    return Language::None;
}

Language first_system_language(std::span<const std::string> tags) {
    for (const std::string& tag : tags) {
        const Language l = parse_language_tag(tag);
        if (l != Language::None) return l;
    }
    return Language::None;
}

Language first_system_language() {
    const std::vector<std::string> tags = platform::preferred_ui_languages();
    return first_system_language(tags);
}

Language initial_language(const Context& ctx, std::span<const std::string> system_tags) {
    Language chosen = Language::None;
    if (const std::optional<std::string> saved = read_language_selection(ctx)) chosen = parse_language_tag(*saved);
    if (chosen == Language::None) chosen = first_system_language(system_tags);
    if (chosen == Language::None) chosen = Language::English;
    store_active_language(ctx, chosen);
    return chosen;
}

Language initial_language(const Context& ctx) {
    const std::vector<std::string> tags = platform::preferred_ui_languages();
    return initial_language(ctx, tags);
}

// Release, after the change's write to the store: pairs with the acquire in
// active_language, so a reader that counts this change reads the store after it.
void forget_language_snapshots() noexcept { g_language_changes.fetch_add(1, std::memory_order_release); }

Language active_language(const Context& ctx) {
    const std::uint64_t serial = ctx.pass_serial();
    // Counted before the language is read: a change between the two leaves
    // the snapshot stale for the next call, never this answer wrong.
    const std::uint64_t changes = g_language_changes.load(std::memory_order_acquire);
    LanguageSnapshot& snap = t_language;
    if (snap.pass_serial == serial && snap.changes == changes) return snap.language;
    const std::optional<Language> l = ctx.data([](const IdTypeMap& d) { return d.get_temp<Language>(ACTIVE_ID); });
    const Language language = l && is_language(*l) ? *l : Language::None;
    snap = {serial, changes, language};
    return language;
}

void store_active_language(const Context& ctx, Language language) {
    ctx.data_mut([&](IdTypeMap& d) {
        if (is_language(language)) d.insert_temp(ACTIVE_ID, language);
        else d.remove<Language>(ACTIVE_ID);
    });
    forget_language_snapshots();
}

std::optional<std::string> read_language_selection(const Context& ctx) {
    // Exclusive: the first read decodes the saved text form in place.
    return ctx.data_mut([](IdTypeMap& d) -> std::optional<std::string> {
        const std::optional<LanguageSelection> s = d.get_persisted<LanguageSelection>(SELECTION_ID);
        if (!s) return std::nullopt;
        return s->code;
    });
}

void set_language(const Context& ctx, Language language) {
    if (!is_language(language)) return;
    ctx.data_mut([&](IdTypeMap& d) {
        d.insert_persisted(SELECTION_ID, LanguageSelection{std::string(language_code(language))});
        d.insert_temp(ACTIVE_ID, language);
    });
    forget_language_snapshots();
}

std::string localize_decimal_separator(Language language, std::string_view number) {
    std::string out(number);
    if (!writes_decimal_comma(language)) return out;
    const std::size_t point = number.find('.');
    if (point == std::string_view::npos) return out;
    constexpr std::string_view MINUS_SIGN = "\u2212";
    std::string_view body = number;
    if (body.starts_with(MINUS_SIGN)) body.remove_prefix(MINUS_SIGN.size());
    if (reads_as_number(body)) out[point] = ',';
    return out;
}

std::string format_percent(Language language, std::int64_t whole) {
    char digits[24];
    const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), whole);
    std::string out(digits, end);
    const bool spaced = language == Language::German || language == Language::French ||
                        language == Language::Spanish || language == Language::Russian;
    if (spaced) out += "\u00A0";
    out += '%';
    return out;
}

}  // namespace quorv_kit
