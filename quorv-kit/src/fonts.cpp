/*
 * Builds font definitions that put the linked-in Inter, at three weights, ahead of the default
 * faces, with an optional CJK face last, and gives them to a toolkit context. The text styles are
 * rewritten only after set_fonts has succeeded, because they then name families that the new
 * definitions create. At start the CJK face is included if it is already on hand or the language
 * calls for it; complete_kit_fonts adds it later when that changes.
 */
#include "quorv_kit/fonts.hpp"

#include <atomic>
#include <memory>
#include <string_view>
#include <string>
#include <utility>

#include "quorv_kit/language.hpp"

// Bounds of Inter as linked in by the build (see inter_font.cpp).
extern "C" const std::uint8_t quorv_kit_inter_begin[];
extern "C" const std::uint8_t quorv_kit_inter_end[];

namespace quorv_kit {
namespace {

using toolkit::FontData;
using toolkit::FontDefinitions;
using toolkit::FontFamily;

constexpr float OPTICAL_SIZE = 14.0f;

// The linked bytes are copied into a vector once, on the first call. Later calls return the same
// shared pointer, so all three weights are built from one buffer.
const std::shared_ptr<const std::vector<std::uint8_t>>& inter_bytes() {
    static const auto bytes =
        std::make_shared<const std::vector<std::uint8_t>>(quorv_kit_inter_begin, quorv_kit_inter_end);
    return bytes;
}

void add_face(FontDefinitions& defs, std::string_view name, FontData data) {
    defs.font_data.insert_or_assign(std::string(name), std::move(data));
}
void prepend(FontDefinitions& defs, const FontFamily& family, std::string_view face) {
    auto& list = defs.families[family];
    list.insert(list.begin(), std::string(face));
}
void append(FontDefinitions& defs, const FontFamily& family, std::string_view face) {
    defs.families[family].emplace_back(face);
}

}  // namespace

std::vector<toolkit::VariationAxis> build_font_axes(AxisSetting first, AxisSetting second) {
    return {{first.tag.value(), first.value}, {second.tag.value(), second.value}};
}

FontData font_with_axes(float weight) {
    return FontData{inter_bytes(), 0, build_font_axes({"wght", weight}, {"opsz", OPTICAL_SIZE}), {}};
}

// With defaults A and B, and no button or emphasis family beforehand, proportional ends as
// regular, A, B, CJK, and button as its own face, prefixed A, prefixed B, CJK. Monospace gains
// only the CJK face.
FontDefinitions kit_font_definitions(FontDefinitions defs, const CjkFont& cjk) {
    const FontFamily emphasis = FontFamily::named(std::string(FAMILY_EMPHASIS));
    const FontFamily button = FontFamily::named(std::string(FAMILY_BUTTON));
    // Copied before the first prepend, so the regular face does not end up among the fallbacks of
    // the button and emphasis families.
    const std::vector<std::string> defaults = defs.families[FontFamily::proportional()];

    add_face(defs, FACE_REGULAR, font_with_axes(WEIGHT_REGULAR));
    prepend(defs, FontFamily::proportional(), FACE_REGULAR);
    add_face(defs, FACE_EMPHASIS, font_with_axes(WEIGHT_EMPHASIS));
    prepend(defs, emphasis, FACE_EMPHASIS);
    add_face(defs, FACE_BUTTON, font_with_axes(WEIGHT_BUTTON));
    prepend(defs, button, FACE_BUTTON);

    // The copies share the default faces' bytes and keep their tweaks.
    for (const std::string& name : defaults) {
        const auto it = defs.font_data.find(name);
        // A family can list a face that has no data; skipping it keeps the new families from
        // naming a copy that does not exist.
        if (it == defs.font_data.end()) continue;
        const std::string copy = std::string(FALLBACK_FACE_PREFIX) + name;
        // The data is passed by value, so it is copied before the insert can invalidate the
        // iterator.
        add_face(defs, copy, it->second);
        append(defs, button, copy);
        append(defs, emphasis, copy);
    }

    if (!cjk.empty()) {
        add_face(defs, FACE_CJK, FontData{cjk.bytes, cjk.index, {}, {}});
        for (const FontFamily& family : {FontFamily::proportional(), FontFamily::monospace(), button, emphasis}) {
            append(defs, family, FACE_CJK);
        }
    }
    return defs;
}

void register_button_font(toolkit::Style& style) {
    const auto set = [&](toolkit::TextStyle ts, std::string_view family) {
        const auto it = style.text_styles.find(ts);
        // Only the family changes; the style keeps its size, and a text style missing from the map
        // is not added.
        if (it != style.text_styles.end()) it->second.family = FontFamily::named(std::string(family));
    };
    set(toolkit::TextStyle::Button, FAMILY_BUTTON);
    set(toolkit::TextStyle::Heading, FAMILY_EMPHASIS);
}

void install_kit_fonts(const toolkit::Context& ctx) {
    const auto changed = [](const std::shared_ptr<const toolkit::Style>& preset) {
        toolkit::Style style = toolkit::copy_style(preset);
        register_button_font(style);
        return std::make_shared<const toolkit::Style>(std::move(style));
    };
    // The replaced presets are released after the lock: painters may hold them.
    std::pair<std::shared_ptr<const toolkit::Style>, std::shared_ptr<const toolkit::Style>> old =
        ctx.write([&](toolkit::ContextState& s) {
            // The new preset is built from the old one before the exchange. The old object is
            // const and stays as it was for whoever still holds it.
            auto dark = std::exchange(s.memory.dark_style, changed(s.memory.dark_style));
            auto light = std::exchange(s.memory.light_style, changed(s.memory.light_style));
            return std::pair(std::move(dark), std::move(light));
        });
}

std::expected<void, toolkit::FontError> register_kit_fonts(const toolkit::Context& ctx) {
    return register_kit_fonts(ctx, cjk_font_data());
}

namespace {

bool has_cjk_face(const toolkit::Context& ctx) {
    return ctx.fonts([](const toolkit::Fonts& fonts) {
        for (std::uint32_t face = 0;; ++face) {
            const std::string_view name = fonts.face_name(face);
            if (name.empty()) return false;
            if (name == FACE_CJK) return true;
        }
    });
}

bool needs_cjk_face(const toolkit::Context& ctx) {
    switch (active_language(ctx)) {
        case Language::ChineseSimplified:
        case Language::ChineseTraditional:
        case Language::Japanese:
        case Language::Korean: return true;
        default: return false;
    }
}

}  // namespace

std::expected<void, toolkit::FontError> register_kit_fonts_at_start(const toolkit::Context& ctx) {
    // A null pointer means no search result is on hand yet, while an empty font means the search
    // ended without one.
    if (const CjkFont* found = cjk_font_if_found()) return register_kit_fonts(ctx, *found);
    if (needs_cjk_face(ctx)) return register_kit_fonts(ctx);
    return register_kit_fonts(ctx, CjkFont{});
}

bool complete_kit_fonts(const toolkit::Context& ctx) {
    // The process's face either opens or never does: one failed attempt is enough.
    static std::atomic<bool> unusable{false};
    const CjkFont* found = cjk_font_if_found();
    // A search that found nothing leaves nothing to add, frame after frame.
    if (unusable.load(std::memory_order_relaxed) || (found != nullptr && found->empty())) return false;
    if (found == nullptr && !needs_cjk_face(ctx)) return false;
    if (has_cjk_face(ctx)) return false;
    if (!register_kit_fonts(ctx, found != nullptr ? *found : cjk_font_data())) return false;
    // Registration can succeed without the face, through the retry with an empty font. A face
    // still absent here is given up for the whole process, whichever context asks next.
    if (!has_cjk_face(ctx)) unusable.store(true, std::memory_order_relaxed);
    return true;
}

std::expected<void, toolkit::FontError> register_kit_fonts(const toolkit::Context& ctx, const CjkFont& cjk) {
    // Starting from the system defaults each time keeps a second registration from stacking the
    // kit's faces twice.
    auto fonts = ctx.set_fonts(kit_font_definitions(FontDefinitions::system_default(), cjk));
    // A CJK face that cannot be used must not cost the user the kit's own faces, so the second try
    // leaves it out.
    if (!fonts && !cjk.empty()) fonts = ctx.set_fonts(kit_font_definitions(FontDefinitions::system_default(), {}));
    if (!fonts) return fonts;
    install_kit_fonts(ctx);
    return {};
}

}  // namespace quorv_kit
