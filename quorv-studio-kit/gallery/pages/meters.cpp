// Page "meters": level meters and read-out pairs on the light and the dark
// theme side by side: horizontal meters from silent to clipping, with a hold
// marker and with label columns; vertical meters; 20-point-short meters;
// read-out pairs plain, alarmed, with one tile, and squeezed into 60 points.
#include <optional>
#include <string>

#include "kit_gallery.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/meters.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "themed_frame.hpp"

namespace meters_page {

using namespace toolkit;
namespace qs = quorv_studio_kit;

namespace {

// Lays out level meters and read-out pairs with fixed levels, so that each drawing variant can be
// judged without a running signal. Most meters start from a pair of decibel values turned into a
// LevelMeter, after which single fields such as hold, thickness or direction are changed before
// drawing. Texts and unit values go through the studio catalog, while the small captions above
// each group are plain literals.
void caption(Ui& ui, const char* text) {
    label(ui, RichText(text).with_size(10.0f).with_color(quorv_kit::scoped_theme(ui).text_muted));
}

// Takes the meter by value, so the caller's copy is unchanged. A label_width of 0 lets the label
// take its own width; a fixed one lines up the bars of several meters.
qs::LevelMeter labelled(qs::LevelMeter m, std::string_view text, float label_width = 0.0f) {
    m.label = std::string(text);
    m.label_width = label_width;
    return m;
}

void panel(Ui& ui) {
    const Context& ctx = ui.ctx();
    const std::string_view in = qs::studio_text(ctx, "Input"), out = qs::studio_text(ctx, "Output");
    ui.set_item_spacing({8.0f, 5.0f});
    caption(ui, "horizontal: −60, −30/−6, −12/−3 with hold, −1/0 clipping");
    qs::level_meter(ui, qs::meter_from_db(-60.0f, -60.0f));
    qs::level_meter(ui, qs::meter_from_db(-30.0f, -6.0f));
    qs::LevelMeter held = qs::meter_from_db(-12.0f, -3.0f);
    // The hold marker is set as a position along the bar, not in decibels like the levels above.
    held.hold = 0.95f;
    qs::level_meter(ui, held);
    qs::level_meter(ui, qs::meter_from_db(-1.0f, 0.0f));
    caption(ui, "labelled: own width; label column 90; thickness 8");
    qs::level_meter(ui, labelled(qs::meter_from_db(-18.0f, -9.0f), in));
    qs::level_meter(ui, labelled(qs::meter_from_db(-18.0f, -9.0f), out, 90.0f));
    qs::LevelMeter thin = labelled(qs::meter_from_db(-9.0f, -4.0f), out, 90.0f);
    thin.thickness = 8.0f;
    thin.hold = 0.8f;
    qs::level_meter(ui, thin);
    caption(ui, "vertical, and length 20");
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({12.0f, 0.0f});
        const float levels[][2] = {{-60, -60}, {-40, -20}, {-24, -10}, {-8, -2}, {-2, 0}};
        for (const auto& l : levels) {
            qs::LevelMeter v = qs::meter_from_db(l[0], l[1]);
            v.vertical = true;
            v.length = 110.0f;
            // Turns the second level into a marker position: -20 gives (-20 + 62) / 60 = 0.7. The
            // silent pair at -60 gets no marker at all.
            v.hold = l[1] > -60.0f ? std::optional<float>((l[1] + 62.0f) / 60.0f) : std::nullopt;
            qs::level_meter(row, v);
        }
        qs::LevelMeter tagged = labelled(qs::meter_from_db(-12.0f, -6.0f), "L");
        tagged.vertical = true;
        tagged.length = 110.0f;
        qs::level_meter(row, tagged);
        qs::LevelMeter stub = qs::meter_from_db(-3.0f, 0.0f);
        stub.length = 20.0f;
        qs::level_meter(row, stub);
        // The same meter is drawn again with only its direction changed, so this has to come after
        // the horizontal one.
        stub.vertical = true;
        qs::level_meter(row, stub);
    });
    caption(ui, "read-outs: plain, alarm, one tile, in 60 points");
    const std::string_view level = qs::studio_text(ctx, "Level"), gr = qs::studio_text(ctx, "Gain reduction");
    const qs::Catalog catalog = qs::studio_catalog(ctx);
    // Kept in locals because several pairs below use them. Values needed once are formatted inside
    // the call, where the temporary lives until the call returns.
    const std::string minus12 = qs::format_unit_value(catalog, "-12.5 dB"), three = qs::format_unit_value(catalog, "3.2 dB");
    qs::readout_pair(ui, level, minus12, gr, three, false);
    qs::readout_pair(ui, level, minus12, gr, qs::format_unit_value(catalog, "14.0 dB"), true);
    // With no second label the pair shrinks to one tile.
    qs::readout_pair(ui, qs::studio_text(ctx, "Peak"), qs::format_unit_value(catalog, "-0.3 dB"), std::nullopt, "", false);
    ui.scope([&](Ui& narrow) {
        // The limit is set inside a scope, so it does not reach anything laid out after it.
        narrow.set_max_width(60.0f);
        qs::readout_pair(narrow, in, minus12, out, three, false);
    });
}

void draw(Ui& ui) { kit_gallery::light_and_dark(ui, 680.0f, panel); }

// Constructed during static initialisation, which makes the page known before main runs.
const kit_gallery::PageRegistration page{{"meters", 60, draw}};

}  // namespace

}  // namespace meters_page
