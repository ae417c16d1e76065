// Page "chain": the signal-chain strip on the light and the dark theme side by
// side: empty, one node, twelve nodes, bypassed nodes (one selected), a
// selection with its details, and animated connectors with two dots each at
// the shot's fixed time; then the chain summary, long and short.
#include <array>
#include <vector>

#include "kit_gallery.hpp"
#include "quorv_kit/theme.hpp"
#include "quorv_studio_kit/signal_chain.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "themed_frame.hpp"

namespace chain_page {

using namespace toolkit;
namespace qs = quorv_studio_kit;

namespace {

// Draws signal-chain strips in their various states next to each other, so that a change in their
// look shows up at once. The panel builds each chain from a prefix of one fixed module table,
// alters single nodes or options, and hands it to a strip in a column of fixed size. The panel
// keeps no state of its own between frames: chains and options are built anew on each call.
constexpr float COLUMN = 104.0f;

struct Module {
    qs::StaticKey label;
    qs::StaticKey summary;
    Color32 colour;
};

// The order matters: nodes() takes the first n entries, and the panel picks nodes to bypass or
// select by their index here.
constexpr std::array<Module, 12> MODULES{{
    {"Gate", "Reduces low-level noise and bleed", Color32::from_rgb(0x94, 0xa3, 0xb8)},
    {"Comp", "Parallel bass compression", Color32::from_rgb(0x2d, 0xd4, 0xbf)},
    {"Dynamic EQ", "Level-sensitive resonance shaping", Color32::from_rgb(0x38, 0xbd, 0xf8)},
    {"Drive", "Drive", Color32::from_rgb(0xf9, 0x73, 0x16)},
    {"Octave", "Octave", Color32::from_rgb(0xa7, 0x8b, 0xfa)},
    {"Envelope", "Envelope", Color32::from_rgb(0xe8, 0x79, 0xf9)},
    {"EQ", "EQ", Color32::from_rgb(0x22, 0xc5, 0x5e)},
    {"Cab", "Cab", Color32::from_rgb(0xea, 0xb3, 0x08)},
    {"Chorus", "Chorus Engine", Color32::from_rgb(0x60, 0xa5, 0xfa)},
    {"Delay", "Damped repeats", Color32::from_rgb(0xfb, 0x71, 0x85)},
    {"Reverb", "Plate ambience", Color32::from_rgb(0x81, 0x8c, 0xf8)},
    {"Limiter", "Limiter", Color32::from_rgb(0xef, 0x44, 0x44)},
}};

// n must not exceed the 12 modules, as the index is not checked. The position i also goes into the
// node. Callers adjust enabled and selected on the returned copies, which leaves the table
// untouched.
std::vector<qs::SignalChainNode> nodes(const Context& ctx, std::size_t n) {
    std::vector<qs::SignalChainNode> out;
    for (std::size_t i = 0; i < n; ++i) {
        const Module& m = MODULES[i];
        out.push_back({qs::studio_text(ctx, m.label), qs::studio_text(ctx, m.summary), i, m.colour, true, false});
    }
    return out;
}

void strip(Ui& ui, const char* caption, std::uint64_t id, qs::SignalChainOptions options,
           const std::vector<qs::SignalChainNode>& chain) {
    label(ui, RichText(caption).with_size(10.0f).with_color(quorv_kit::scoped_theme(ui).text_muted));
    // Set after the caller's options arrive, so id and reorderable are overwritten whatever was
    // passed. The number must differ between the strips of one panel, or they would share an
    // identity.
    options.id = Id::from_text("gallery-chain").with_index(id);
    options.reorderable = true;
    qs::signal_chain(ui, options, chain);
}

template <class F>
void column(Ui& ui, F&& f) {
    // The size is the same for a chain of one node and one of twelve, so the columns stay aligned
    // across the row.
    ui.allocate_ui_with_layout({COLUMN, 560.0f}, Layout::top_down(), [&](Ui& col) {
        col.set_item_spacing({0.0f, 4.0f});
        f(col);
    });
}

void panel(Ui& ui) {
    const Context& ctx = ui.ctx();
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({8.0f, 0.0f});
        column(row, [&](Ui& col) {
            strip(col, "empty", 1, {}, {});
            col.add_space(8.0f);
            strip(col, "one node", 2, {}, nodes(ctx, 1));
        });
        column(row, [&](Ui& col) { strip(col, "twelve nodes", 3, {}, nodes(ctx, 12)); });
        column(row, [&](Ui& col) {
            auto chain = nodes(ctx, 5);
            // Node 1 is bypassed only, node 3 is bypassed and selected, so the two looks can be
            // told apart and seen combined.
            chain[1].enabled = false;
            chain[3].enabled = false;
            chain[3].selected = true;
            strip(col, "bypassed", 4, {}, chain);
        });
        column(row, [&](Ui& col) {
            auto chain = nodes(ctx, 5);
            chain[2].selected = true;
            qs::SignalChainOptions o;
            o.show_selection_details = true;
            strip(col, "selected, details", 5, o, chain);
        });
        column(row, [&](Ui& col) {
            auto chain = nodes(ctx, 5);
            // A bypassed node in the middle shows how the moving connectors look on either side of
            // it.
            chain[2].enabled = false;
            qs::SignalChainOptions o;
            o.animate = true;
            o.double_pulse = true;
            o.input_color = Color32::from_rgb(0xf5, 0x9e, 0x0b);
            strip(col, "animated", 6, o, chain);
        });
    });
    ui.add_space(6.0f);
    ui.horizontal([&](Ui& row) {
        row.set_item_spacing({16.0f, 0.0f});
        // Both cells get the same counts, 9 and 12, so the width alone decides between the long
        // and the short wording.
        for (const float width : {200.0f, 80.0f}) {
            row.allocate_ui_with_layout({width, 20.0f}, Layout::top_down(), [&](Ui& cell) { qs::chain_summary_text(cell, 9, 12); });
        }
    });
}

void draw(Ui& ui) { kit_gallery::light_and_dark(ui, 680.0f, panel); }

// Constructed during static initialisation, which is how draw becomes known to the gallery without
// a call from main.
const kit_gallery::PageRegistration page{{"chain", 50, draw}};

}  // namespace

}  // namespace chain_page
