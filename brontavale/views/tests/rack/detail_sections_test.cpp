/*
 * Checks which controls a module's detail view shows and how its folding sections behave. The plan
 * tests build a slot with `slot_with`, pass it to `module_detail_plan` and compare the resulting
 * grids, ranges and titles with the catalog, without drawing anything. The section test draws a
 * real list through `SectionPage` and clicks its headers; open state and markers live in the
 * toolkit context, so the frames of one page must share it. Ids are rebuilt in the test the way
 * the list derives them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brontavale/views/rack.hpp"
#include "brontavale/views/records.hpp"
#include "quorv_studio_kit/state.hpp"
#include "quorv_studio_kit/texts.hpp"
#include "test_support/ui_frames.hpp"

namespace detail_sections_test {

using namespace brontavale;
using bv_engine::ModuleKind;
using bv_engine::ModuleSlot;
using bv_engine::ModuleSpec;
using toolkit::test::Frames;

namespace {

// Starts from the module's slot in the default rack, then applies the given values and the on/off
// state. A key must exist in the spec, because the optional index is dereferenced without a check.
ModuleSlot slot_with(const ModuleSpec& spec, std::initializer_list<std::pair<std::string_view, float>> values,
                     bool enabled = true) {
    ModuleSlot s = bv_engine::RackState::default_rack().modules[bv_engine::kind_index(spec.kind)];
    for (const auto& [key, v] : values) s.values[*spec.control_index(key)] = v;
    s.enabled = enabled;
    return s;
}

// How often each control is shown by the plan.
std::vector<int> coverage(const DetailPlan& plan, std::size_t n) {
    // Main grids list single indices, while the other parts hold ranges that exclude their end;
    // all are counted into one table. `at()` throws on an index past the module's controls instead
    // of writing outside the vector.
    std::vector<int> seen(n, 0);
    for (const auto& grid : plan.main_grids) {
        for (std::size_t i : grid) ++seen.at(i);
    }
    for (const ControlRange& r : plan.before_sections) {
        for (std::size_t i = r.start; i < r.end; ++i) ++seen.at(i);
    }
    for (const DetailSection& s : plan.sections) {
        for (const ControlRange& r : s.grids) {
            // A reversed range would run the loop zero times and merely look like missing
            // controls, so it is reported on its own.
            EXPECT_LE(r.start, r.end);
            for (std::size_t i = r.start; i < r.end; ++i) ++seen.at(i);
        }
    }
    return seen;
}

// Joins the keys of all grids of a section in plan order, so comparing the result checks order and
// completeness together.
std::vector<std::string_view> keys_of(const ModuleSpec& spec, const DetailSection& s) {
    std::vector<std::string_view> keys;
    for (const ControlRange& r : s.grids) {
        for (std::size_t i = r.start; i < r.end; ++i) keys.push_back(spec.controls[i].key);
    }
    return keys;
}

TEST(DetailPlan, EveryControlOfEveryModuleShowsExactlyOnce) {
    for (const ModuleSpec& spec : bv_engine::MODULE_CATALOG) {
        // Engine-switched modules show everything only with the Studio engine.
        const ModuleSlot slot = spec.control_index("engine") ? slot_with(spec, {{"engine", 1.0f}}) : slot_with(spec, {});
        const DetailPlan plan = module_detail_plan(spec, slot);
        const std::vector<int> seen = coverage(plan, spec.controls.size());
        // The chorus has an engine too but is left out here: under Studio it shows all its
        // controls.
        const bool switched = spec.kind == ModuleKind::Octave || spec.kind == ModuleKind::Envelope;
        // In these two modules the Classic controls stand before `engine` in the catalog, so an
        // index below it must be seen 0 times and the rest once. The kind is tested first, so
        // `engine` is not looked up in modules that may lack it.
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // The octave's and envelope's Classic controls hide under Studio.
            if (switched && i < *spec.control_index("engine")) {
                EXPECT_EQ(seen[i], 0) << spec.id << " " << spec.controls[i].key;
                continue;
            }
            EXPECT_EQ(seen[i], 1) << spec.id << " " << spec.controls[i].key;
        }
        // A section without controls would be a header that opens onto nothing.
        for (const DetailSection& s : plan.sections) {
            EXPECT_FALSE(keys_of(spec, s).empty()) << spec.id << " " << s.title;
        }
    }
}

TEST(DetailPlan, FormsAndTitlesPerModule) {
    // Titles are compared in order. `Single` goes with exactly one title and `None` with an empty
    // list.
    const struct {
        ModuleKind kind;
        SectionForm form;
        std::vector<std::string_view> titles;
    } cases[] = {
        {ModuleKind::Comp, SectionForm::List, {"Sidechain", "Envelope & Stereo"}},
        {ModuleKind::Octave, SectionForm::List, {"Voice Tone", "Pitch Tracking", "Voice Envelope"}},
        {ModuleKind::Chorus, SectionForm::List, {"Voice Timing", "Modulation", "Wet Return"}},
        {ModuleKind::Envelope, SectionForm::List, {"Filter Shape", "Envelope & Stereo", "Sidechain"}},
        {ModuleKind::DynamicEq, SectionForm::List, {"Dynamic Response", "Sidechain"}},
        {ModuleKind::Expander, SectionForm::List, {"Timing", "Sidechain", "Parallel Mix"}},
        {ModuleKind::AcousticRoom, SectionForm::List, {"Reflections & Tail", "Modulation", "Decay by Band", "Wet Return"}},
        {ModuleKind::StereoImage, SectionForm::List, {"Bass Filter", "Side Tone", "Monitor & Output"}},
        {ModuleKind::Delay, SectionForm::Single, {"Echo Shaping"}},
        {ModuleKind::Reverb, SectionForm::Single, {"Tail Shaping"}},
        {ModuleKind::Gate, SectionForm::None, {}},
        {ModuleKind::Eq, SectionForm::None, {}},
        {ModuleKind::Limiter, SectionForm::None, {}},
    };
    for (const auto& c : cases) {
        const ModuleSpec& spec = bv_engine::module_spec(c.kind);
        // A braced list has no type of its own, so both arms of the conditional have to spell it
        // out.
        const DetailPlan plan = module_detail_plan(spec, slot_with(spec, spec.control_index("engine") ? std::initializer_list<std::pair<std::string_view, float>>{{"engine", 1.0f}}
                                                                                                        : std::initializer_list<std::pair<std::string_view, float>>{}));
        EXPECT_EQ(plan.form, c.form) << spec.id;
        std::vector<std::string_view> titles;
        for (const DetailSection& s : plan.sections) titles.push_back(s.title);
        EXPECT_EQ(titles, c.titles) << spec.id;
    }
}

TEST(DetailPlan, StereoImageBassFilterHoldsTheCutoffAndSlopeOnly) {
    const ModuleSpec& spec = bv_engine::module_spec(ModuleKind::StereoImage);
    const DetailPlan plan = module_detail_plan(spec, slot_with(spec, {}));
    ASSERT_EQ(plan.main_grids.size(), 1u);
    // Compared as whole lists, so an extra control in the main grid or in a section fails as
    // surely as a missing one.
    EXPECT_EQ(plan.main_grids[0], (std::vector<std::size_t>{*spec.control_index("width"), *spec.control_index("mid_trim")}));
    EXPECT_EQ(keys_of(spec, plan.sections[0]), (std::vector<std::string_view>{"bass_freq", "bass_slope"}));
    EXPECT_EQ(keys_of(spec, plan.sections[1]), (std::vector<std::string_view>{"shelf_freq", "shelf_gain"}));
    EXPECT_EQ(keys_of(spec, plan.sections[2]), (std::vector<std::string_view>{"monitor", "trim"}));
}

TEST(DetailPlan, EngineAndListenChangeWhatShows) {
    const ModuleSpec& octave = bv_engine::module_spec(ModuleKind::Octave);
    // At engine 0 the octave has no sections, just two main grids.
    const DetailPlan classic = module_detail_plan(octave, slot_with(octave, {{"engine", 0.0f}}));
    EXPECT_TRUE(classic.sections.empty());
    ASSERT_EQ(classic.main_grids.size(), 2u);
    EXPECT_EQ(classic.main_grids[1], (std::vector<std::size_t>{0, 1})) << "mix and range";
    // The engine value is a float, and 0.5 already counts as Studio.
    const DetailPlan studio = module_detail_plan(octave, slot_with(octave, {{"engine", 0.5f}}));
    EXPECT_EQ(studio.main_grids[1].size(), 4u) << "dry, −1, −2, +1";
    EXPECT_EQ(studio.sections.size(), 3u);

    const ModuleSpec& chorus = bv_engine::module_spec(ModuleKind::Chorus);
    // Classic chorus keeps three controls in the first grid and has no sections; the single range
    // before the sections still lets the user switch the engine.
    const DetailPlan chorus_classic = module_detail_plan(chorus, slot_with(chorus, {{"engine", 0.0f}}));
    EXPECT_EQ(chorus_classic.main_grids[0].size(), 3u);
    ASSERT_EQ(chorus_classic.before_sections.size(), 1u) << "the engine selector alone";
    EXPECT_TRUE(chorus_classic.sections.empty());

    // The envelope's monitor title needs listen exactly 1 and the module on;
    // the expander's already from 0.5.
    const ModuleSpec& env = bv_engine::module_spec(ModuleKind::Envelope);
    const ModuleSpec& exp = bv_engine::module_spec(ModuleKind::Expander);
    // `at()` makes a missing section throw rather than read past the end. The sidechain is section
    // 2 of the envelope and section 1 of the expander, hence the differing indices below.
    const auto title = [](const ModuleSpec& spec, const ModuleSlot& s, std::size_t i) {
        return module_detail_plan(spec, s).sections.at(i).title;
    };
    EXPECT_EQ(title(env, slot_with(env, {{"engine", 1.0f}, {"listen", 1.0f}}), 2), "Sidechain monitor on");
    // The same values with the module off: `listen` alone doesn't bring up the monitor title.
    EXPECT_EQ(title(env, slot_with(env, {{"engine", 1.0f}, {"listen", 1.0f}}, false), 2), "Sidechain");
    EXPECT_EQ(title(exp, slot_with(exp, {{"listen", 0.5f}}), 1), "Sidechain monitor on");
    EXPECT_EQ(title(exp, slot_with(exp, {{"listen", 0.4f}}), 1), "Sidechain");
    // The expander's sidechain holds two grids.
    EXPECT_EQ(module_detail_plan(exp, slot_with(exp, {})).sections[1].grids.size(), 2u);
}

// A section list of three in a window; `open` sections are clicked open.
struct SectionPage {
    // The context in here remembers which sections are open, so a page has to be kept for the
    // whole test.
    Frames f;
    std::vector<std::string_view> titles{"Voice Tone", "Pitch Tracking", "Voice Envelope"};
    const toolkit::Id salt = module_detail_salt(ModuleKind::Octave);
    std::vector<int> drawn;
    // Id of the ui the list was drawn into, taken again in each frame. The ids below build on it
    // and are meaningful once a frame has run.
    toolkit::Id region;

    void frame() {
        // Cleared first, so `drawn` tells which bodies the latest frame showed, not a history.
        drawn.clear();
        f.frame([&](const toolkit::Context& ctx) {
            toolkit::Ui ui = toolkit::Ui::root(ctx);
            region = ui.id();
            rack_card_section_list(ui, salt, titles, [&](toolkit::Ui& body, std::size_t i) {
                drawn.push_back(int(i));
                // The body claims the full width and 40 points of height, so an open section
                // really pushes the later headers down.
                body.allocate_exact_size({body.available_width(), 40.0f}, toolkit::Sense::hover());
            });
        });
    }
    // Must repeat the steps by which the list makes its ids; with a different path the widget
    // lookup in `click` would find nothing.
    toolkit::Id section(std::size_t i) const { return region.with_index(salt.with_index(i).value); }
    toolkit::Id marker(std::size_t i) const { return region.with_index(salt.with_index(i).with("opened-frame").value); }
    void click(std::size_t i) {
        // Uses the header's place from the previous frame, so `frame()` must have run since the
        // layout last changed. The click is consumed by the frame that follows.
        f.click(f.ctx.previous_widget(section(i))->rect.center());
        frame();
    }
    bool has_marker(std::size_t i) const {
        // Asks whether the marker exists at all, whatever it holds.
        return f.ctx.data([&](const toolkit::IdTypeMap& d) { return d.get_temp<quorv_studio_kit::OpenedFrame>(marker(i)).has_value(); });
    }
};

TEST(SectionList, OpensIndependentlyAndForgetsTheMarkerWhenClosed) {
    SectionPage p;
    p.frame();
    EXPECT_TRUE(p.drawn.empty()) << "all closed at first";
    EXPECT_FALSE(p.f.ctx.data([&](const toolkit::IdTypeMap& d) { return d.get_temp<quorv_studio_kit::SectionOpen>(section_open_id(p.section(0))).has_value(); }))
        << "a header that is not clicked writes nothing";
    // `click` already runs the frame that handles the press; the extra frame shows the list with
    // the new state in force from its start.
    p.click(1);
    p.frame();
    EXPECT_EQ(p.drawn, (std::vector<int>{1}));
    EXPECT_TRUE(p.has_marker(1));
    p.click(0);
    p.frame();
    // Section 0 was opened last but comes first: bodies are drawn in list order, not in click
    // order.
    EXPECT_EQ(p.drawn, (std::vector<int>{0, 1}));
    EXPECT_TRUE(read_section_open(p.f.ctx, section_open_id(p.section(1)))) << "the other stays open";
    p.click(1);
    p.frame();
    EXPECT_EQ(p.drawn, (std::vector<int>{0}));
    // Closing must remove the marker as well as the body, since a marker left behind would make
    // the next opening look like one already handled.
    EXPECT_FALSE(p.has_marker(1)) << "so that reopening scrolls again";
}

}  // namespace

}  // namespace detail_sections_test
