#pragma once
// The About window's pieces and the information sheet's: the centred About
// panel with its copyable diagnostics text, the copy button with its
// confirmation, tone pills, the full-width divider rule, the information
// sheet's header and body, the file-kind icon of file cards, and the footer
// line with its text links.
//
// A link opens only an absolute http or https address, through the toolkit's
// open-address output; anything else (a "file:" or custom scheme, a leading
// "-") opens nothing. The copy button writes through the toolkit's clipboard
// output. Both survive a pass the toolkit redoes.
//
// UI thread only.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorv_kit/icons.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_kit/tone.hpp"
#include "toolkit/response.hpp"
#include "toolkit/ui.hpp"

namespace quorv_kit {

using toolkit::Id;
using toolkit::Response;
using toolkit::Ui;

// --- Diagnostics text -------------------------------------------------------------

struct AboutRow {
    std::string_view label{};
    std::string_view value{};
};

// What the application says about itself.
struct AboutInfo {
    std::string_view product{};
    std::string_view version{};  // shown after "v"
    std::optional<std::string_view> description{};
    std::optional<std::string_view> note{};
    std::span<const AboutRow> extra_rows{};  // in the diagnostics text, after the platform
    std::optional<AboutRow> last_row{};      // in the diagnostics text, last
    Id copy_id{};                            // the copy button's id is this + "copy-info"
    IconTileContent emblem = icons::Info;
};

// The diagnostics text's first row (its value is the panel's build line; an
// empty value there shows the default build label) and the platform's label.
struct AboutLabels {
    AboutRow first{};
    std::string_view platform_label{};
};

// "Linux · " and the machine uname names, read once.
const std::string& platform_text();

// One line each, each ending with a line feed: "<product> v<version>", the
// first row, "<platform label>: <platform>", the extra rows, the last row.
std::string compose_system_info(const AboutInfo& info, const AboutLabels& labels, std::string_view platform);
std::string compose_system_info(const AboutInfo& info, const AboutLabels& labels);

// The About panel, centred: the emblem's 66-point tile, the product name, the
// version pill beside the build line, the description, the note and the copy
// button for the diagnostics text. True in the frame the text was copied.
bool system_info_text(Ui& ui, const Theme& theme, const AboutInfo& info, const AboutLabels& labels);

// --- Copy button ------------------------------------------------------------------

// A kit button that copies `text`: for 1.8 s after a click it shows the Check
// icon and `copied_label`, and for 0.46 s a success-coloured ring grows from
// it (the moment kept under id + "dk-copy-t0"). True in the click's frame.
bool copy_button(Ui& ui, Id id, std::string_view label, std::string_view copied_label, std::string_view text);

// --- Pills and rules --------------------------------------------------------------

struct TonePill {
    std::string_view text{};
    Icon icon = NO_ICON;
    Tone tone = Tone::Neutral;
    bool pulsing = false;
    float phase = 0.0f;  // of the pulsing dot, 0..1
};
// The pill's size: its text at 11 points plus 16 (28 with the dot), 16 more
// with an icon, at least 28 wide; 22 high.
toolkit::Vec2 tone_pill_size(const Ui& ui, const TonePill& pill);
Response tone_pill(Ui& ui, const Theme& theme, const TonePill& pill);

// A 1-point line in the border colour across the whole room.
void divider_rule(Ui& ui, const Theme& theme);

// --- Information sheet ------------------------------------------------------------

struct InfoHeader {
    Icon icon = icons::Info;
    Tone tone = Tone::Info;
    std::string_view title{};
    std::string_view body{};  // under the title when not empty
};
// A 42-point tile and, in a column `text_width` wide, the title at 16.5
// points and the body at 12.5.
void info_sheet_header(Ui& ui, const Theme& theme, const InfoHeader& header, float text_width);

// A file in a card under the header: its kind's icon and cut name, the
// trailing text as a badge, and a caption below.
struct InfoFile {
    std::optional<std::string_view> name{};  // none: the badge alone
    std::string_view trailing{};
    std::optional<std::string_view> caption{};
};
// A line under the card: a 14-point spinner while busy, else an info icon.
struct InfoNote {
    std::string_view text{};
    bool busy = false;
};
struct InfoSheet {
    InfoHeader header{};
    std::optional<InfoFile> file{};
    std::optional<InfoNote> note{};
};
// The header (its texts max(room - 88, 160) wide), the file card 14 points
// below it, the note 12 points further down.
void info_sheet_body(Ui& ui, const Theme& theme, const InfoSheet& sheet);

// The icon of a file card for a file name, by its ending (ASCII case ignored):
// audio 57, score 115, data 56, document 54, anything else 197.
Icon file_kind_icon(std::string_view name);

// --- Links and the About footer ---------------------------------------------------

struct LinkStyle {
    Color32 normal{};
    Color32 hover{};
};
// The label at 11 points, tinted toward the hover colour and underlined while
// hovered or focused; a click or keyboard activation opens the address when
// it is a web address (toolkit::is_web_address).
Response text_link(Ui& ui, const LinkStyle& style, Id state_id, std::string_view label, std::string_view address);

// The homepage of a product known by its slug; none for an unknown slug.
std::optional<std::string_view> product_homepage_address(std::string_view slug);
// The maker's site and privacy page.
std::string_view maker_site_address();
std::string_view privacy_page_address();

struct AboutSettings {
    std::string_view product_slug{};
    bool button_a = false;  // footer button A: notices
    bool button_b = false;  // footer button B: shortcuts
};
struct AboutTexts {
    std::string_view lead{};
    std::string_view web_link{};  // empty: no homepage link
    std::string_view privacy_link{};
    std::string_view button_a{};
    std::string_view button_b{};
};
// The footer line: the lead, "·" and the homepage link, "·" and the privacy
// link, and the shown buttons at the right (above the links when the line
// has no room). Sets `result` to 2 or 3 when button A or B was clicked.
void product_homepage_link(Ui& ui, const AboutSettings& settings, const AboutTexts& texts, Id salt,
                           const LinkStyle& style, std::uint8_t& result);

}  // namespace quorv_kit
