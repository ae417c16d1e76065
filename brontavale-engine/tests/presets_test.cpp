/*
 * Checks that a rack survives being saved as preset text and loaded again. from_rack turns a
 * RackState into a PresetDocument, write_preset_document makes the text, and parse_preset_document
 * and to_rack lead back; the tests look at single stages first and then at the full circle. Some
 * of what equals the default is left out on writing, so reading has to fill it in, and
 * out-of-range numbers come back clamped. The factory voices take the same path, next to checks on
 * their names, settings and groups.
 */
#include "bv_engine/presets.hpp"

#include "bv_engine/codec.hpp"
#include "fx_core/numeric.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace bv_engine::presets_test {
namespace {

using K = ModuleKind;

std::vector<std::string> keys_of(const ControlMap& controls) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : controls) keys.push_back(key);
    return keys;
}

// Sends a rack through document, text, document and rack again, under a fixed name that plays no
// part in comparing racks. The checks are EXPECT because the fatal ASSERT forms only compile in a
// function that returns void.
RackState read_back(const RackState& rack) {
    const std::string text = write_preset_document(PresetDocument::from_rack("x", rack));
    auto doc = parse_preset_document(text);
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().text());
    auto back = doc->to_rack();
    EXPECT_TRUE(back.has_value()) << (back ? "" : back.error().text());
    return *back;
}

// Equal in every bit of every value, not only by float comparison.
void expect_same_bits(const RackState& a, const RackState& b, const std::string& what) {
    for (std::size_t k = 0; k < MODULE_KIND_COUNT; ++k) {
        EXPECT_EQ(a.modules[k].enabled, b.modules[k].enabled) << what << " " << MODULE_CATALOG[k].id;
        // Covers the spare entries behind a module's declared controls as well. Comparing bits
        // tells 0.0 from -0.0, which == holds equal, and lets a NaN match the same NaN.
        for (std::size_t i = 0; i < MAX_CONTROLS; ++i) {
            EXPECT_TRUE(fx_core::bits_equal(a.modules[k].values[i], b.modules[k].values[i]))
                << what << " " << MODULE_CATALOG[k].id << " " << i;
        }
    }
    EXPECT_TRUE(fx_core::bits_equal(a.master_level_db, b.master_level_db)) << what;
    EXPECT_TRUE(fx_core::bits_equal(a.guard.ceiling_db, b.guard.ceiling_db)) << what;
    EXPECT_TRUE(fx_core::bits_equal(a.guard.release_ms, b.guard.release_ms)) << what;
    EXPECT_TRUE(fx_core::bits_equal(a.guard.hold_ms, b.guard.hold_ms)) << what;
    EXPECT_TRUE(fx_core::bits_equal(a.guard.auto_release_pct, b.guard.auto_release_pct)) << what;
    EXPECT_EQ(a.guard_mode, b.guard_mode) << what;
    EXPECT_EQ(a.limiter, b.limiter) << what;
    EXPECT_TRUE(a.chain == b.chain) << what;
}

TEST(PresetDocument, DefaultRack) {
    const PresetDocument doc = PresetDocument::from_rack("Mine", RackState::default_rack());
    EXPECT_EQ(doc.schema_version, 1u);
    EXPECT_EQ(doc.name, "Mine");
    EXPECT_EQ(doc.author, "");
    // The running order is the default one, so it is left out; to_rack puts the default chain back
    // when it finds none.
    EXPECT_FALSE(doc.chain);
    // Only the modules of the default chain are stored. The other kinds in the catalog are off,
    // outside the chain and at their default values, so the document omits them.
    ASSERT_EQ(doc.modules.size(), 12u);
    for (const K kind : DEFAULT_CHAIN) {
        const ModuleSpec& spec = module_spec(kind);
        ASSERT_EQ(doc.modules.count(std::string(spec.id)), 1u) << spec.id;
        const ModuleWire& wire = doc.modules.at(std::string(spec.id));
        EXPECT_EQ(wire.enabled, spec.enabled_by_default) << spec.id;
        // Octave and envelope are stored in short form, with 2 and 6 controls while at their
        // defaults; each of the other ten writes its full list from the catalog.
        const std::size_t expected = kind == K::Octave ? 2 : (kind == K::Envelope ? 6 : spec.controls.size());
        EXPECT_EQ(wire.controls.size(), expected) << spec.id;
    }
    EXPECT_EQ(keys_of(doc.modules.at("octave").controls), (std::vector<std::string>{"mix", "range"}));
    EXPECT_EQ(keys_of(doc.modules.at("envelope").controls),
              (std::vector<std::string>{"decay", "mix", "mode", "range", "res", "sens"}));

    const std::string text = write_preset_document(doc);
    EXPECT_EQ(text.find("\"chain\""), std::string::npos);
    EXPECT_EQ(text.find("\"guard\""), std::string::npos);
    // Comparing the end of the text also proves that nothing follows the last brace, not even a
    // newline. A level of 0 is written as 0.0, with its decimal point.
    const std::string master = "  \"master\": {\n    \"level_db\": 0.0,\n    \"limiter\": true\n  }\n}";
    EXPECT_EQ(text.substr(text.size() - master.size()), master);
    EXPECT_NE(text.find("    \"cab\": {\n      \"enabled\": true,\n      \"controls\": {\n        \"level\": 0.85,\n"
                        "        \"voicing\": 0.0\n      }\n    },\n"),
              std::string::npos);
    // Modules appear in id order, whatever the running order.
    std::size_t previous = 0;
    for (const char* id : {"cab", "chorus", "comp", "delay", "drive", "envelope", "eq", "gate", "limiter", "octave",
                           "preamp", "reverb"}) {
        // The brace at the end of the pattern picks out module entries: limiter is also a key
        // under master, but there a plain true follows it.
        const std::size_t at = text.find("    \"" + std::string(id) + "\": {");
        ASSERT_NE(at, std::string::npos) << id;
        EXPECT_GT(at, previous) << id;
        previous = at;
    }
}

TEST(PresetDocument, GuardIsWrittenWhenItDiffers) {
    const std::string ceiling = format_json_float(fx_core::DEFAULT_CEILING_DB);
    RackState true_peak = RackState::default_rack();
    true_peak.guard_mode = GUARD_MODE_TRUE_PEAK;
    // Only the mode has changed here, yet all four numbers are written with it, though each is at
    // its default.
    const std::string tail = "    \"limiter\": true,\n    \"guard\": {\n      \"mode\": \"truePeak\",\n"
                             "      \"ceilingDb\": " + ceiling + ",\n      \"releaseMs\": 60.0,\n"
                             "      \"holdMs\": 0.0,\n      \"adaptivePercent\": 0.0\n    }\n  }\n}";
    const std::string text = write_preset_document(PresetDocument::from_rack("x", true_peak));
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // Any number off its default writes the whole guard, without a live mode.
    RackState hold = RackState::default_rack();
    hold.guard.hold_ms = 0.5f;
    const std::string held = write_preset_document(PresetDocument::from_rack("x", hold));
    const std::string guard = "    \"guard\": {\n      \"ceilingDb\": " + ceiling +
                              ",\n      \"releaseMs\": 60.0,\n      \"holdMs\": 0.5,\n"
                              "      \"adaptivePercent\": 0.0\n    }\n  }\n}";
    EXPECT_EQ(held.substr(held.size() - guard.size()), guard);
}

TEST(PresetDocument, ChainAndModulesOutsideTheDefault) {
    RackState rack = RackState::default_rack();
    rack.insert_module(K::Expander);
    const PresetDocument doc = PresetDocument::from_rack("x", rack);
    ASSERT_TRUE(doc.chain);
    EXPECT_EQ(*doc.chain, (std::vector<std::string>{"gate", "expander", "comp", "octave", "envelope", "drive",
                                                    "preamp", "eq", "chorus", "cab", "delay", "reverb", "limiter"}));
    ASSERT_EQ(doc.modules.count("expander"), 1u);
    EXPECT_TRUE(doc.modules.at("expander").enabled);
    EXPECT_EQ(doc.modules.at("expander").controls.size(), 16u);

    // A reordered chain of the same twelve is no longer the default.
    RackState swapped = RackState::default_rack();
    swapped.chain.swap(K::Gate, K::Comp);
    EXPECT_TRUE(PresetDocument::from_rack("x", swapped).chain);

    // Octave and envelope keep only what left its default, beyond their first few.
    RackState knobs = RackState::default_rack();
    // Each change adds one key: octave goes from 2 to 3, with glide sorted ahead of mix and range,
    // and envelope goes from 6 to 7.
    knobs.set_control(K::Octave, "glide", 40.0f);
    knobs.set_control(K::Envelope, "listen", 1.0f);
    const PresetDocument moved = PresetDocument::from_rack("x", knobs);
    EXPECT_EQ(keys_of(moved.modules.at("octave").controls), (std::vector<std::string>{"glide", "mix", "range"}));
    EXPECT_EQ(moved.modules.at("envelope").controls.size(), 7u);
}

TEST(PresetDocument, ToRack) {
    const auto read = [](std::string_view text) {
        auto doc = parse_preset_document(text);
        EXPECT_TRUE(doc.has_value()) << text;
        return doc->to_rack();
    };
    constexpr std::string_view master = R"("master": {"level_db": 0, "limiter": true})";

    // Without a chain every module keeps the flag it was written with.
    auto plain = read(std::string(R"({"schemaVersion": 1, "name": "n", "modules": {
        "delay": {"enabled": true, "controls": {}}, "comp": {"enabled": false, "controls": {}}}, )") +
                      std::string(master) + "}");
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(plain->chain == RackState::default_rack().chain);
    EXPECT_TRUE(plain->modules[kind_index(K::Delay)].enabled);
    EXPECT_FALSE(plain->modules[kind_index(K::Comp)].enabled);

    // A chain switches off whatever it leaves out, even when written as on.
    auto chained = read(std::string(R"({"schemaVersion": 1, "name": "n", "chain": ["gate", "gate", "comp"],
        "modules": {"delay": {"enabled": true, "controls": {}}, "gate": {"enabled": true, "controls": {}}}, )") +
                        std::string(master) + "}");
    ASSERT_TRUE(chained.has_value());
    EXPECT_EQ(chained->chain.size(), 2u);
    EXPECT_EQ(chained->chain.kinds[0], K::Gate);
    EXPECT_EQ(chained->chain.kinds[1], K::Comp);
    EXPECT_FALSE(chained->modules[kind_index(K::Delay)].enabled);
    // Cab is on by default and the text never mentions it; being left out of the chain is enough
    // to switch it off.
    EXPECT_FALSE(chained->modules[kind_index(K::Cab)].enabled);
    EXPECT_TRUE(chained->modules[kind_index(K::Gate)].enabled);
    // Comp is in the chain but has no entry under modules, so it keeps its default, which is on.
    EXPECT_TRUE(chained->modules[kind_index(K::Comp)].enabled);

    // Numbers outside a control's range are no error: 1e9 for ratio gives the upper bound 10, and
    // a release of 2 gives the lower bound 5. 1e39 is beyond the largest float, about 3.4e38, and
    // still has to give a threshold of 0. The mode is a choice, so 1.6 is rounded to 2.
    auto clamped = read(std::string(R"({"schemaVersion": 1, "name": "n", "modules": {"comp": {"enabled": true,
        "controls": {"ratio": 1e9, "threshold": 1e39}}, "drive": {"enabled": false, "controls": {"mode": 1.6}}},
        "master": {"level_db": 40, "limiter": false, "guard": {"mode": "truePeak", "releaseMs": 2}}})"));
    ASSERT_TRUE(clamped.has_value());
    EXPECT_EQ(clamped->control(K::Comp, "ratio"), 10.0f);
    EXPECT_EQ(clamped->control(K::Comp, "threshold"), 0.0f);
    EXPECT_EQ(clamped->control(K::Drive, "mode"), 2.0f);
    EXPECT_EQ(clamped->master_level_db, 12.0f);
    EXPECT_FALSE(clamped->limiter);
    EXPECT_EQ(clamped->guard_mode, GUARD_MODE_TRUE_PEAK);
    EXPECT_EQ(clamped->guard.release_ms, 5.0f);
}

TEST(PresetDocument, ToRackFailures) {
    struct Case {
        std::string modules;
        // Raw JSON put in right after the name, with its own leading comma; empty means the text
        // has no chain key.
        std::string chain;
        std::uint32_t schema;
        StorageError error;
        std::string text;
    };
    // Each row has a single thing wrong, so its error has one cause. Ids are matched by case,
    // which makes Gate as unknown as wah, and an unknown id in the chain fails the load instead of
    // being skipped.
    const Case cases[] = {
        {"{}", "", 2, StorageError::unsupported_preset_schema(2, 1),
         "rack preset schema version 2 is not supported (expected 1)"},
        {R"({"wah": {"enabled": true, "controls": {}}})", "", 1, StorageError::unknown_module("wah"),
         "unknown rack module `wah`"},
        {R"({"comp": {"enabled": true, "controls": {"bogus": 1}}})", "", 1,
         StorageError::unknown_control("comp", "bogus"), "module `comp` declares no control `bogus`"},
        {R"({"Gate": {"enabled": true, "controls": {}}})", "", 1, StorageError::unknown_module("Gate"),
         "unknown rack module `Gate`"},
        {"{}", R"(, "chain": ["gate", "flanger"])", 1, StorageError::unknown_module("flanger"),
         "unknown rack module `flanger`"},
    };
    for (const Case& c : cases) {
        const std::string text = R"({"schemaVersion": )" + std::to_string(c.schema) + R"(, "name": "n")" + c.chain +
                                 R"(, "modules": )" + c.modules + R"(, "master": {"level_db": 0, "limiter": true}})";
        auto doc = parse_preset_document(text);
        // Parsing has to succeed for every row: schema version, module ids and control keys are
        // judged by to_rack, not by the parser.
        ASSERT_TRUE(doc.has_value()) << text;
        const auto rack = doc->to_rack();
        ASSERT_FALSE(rack.has_value()) << text;
        EXPECT_EQ(rack.error(), c.error);
        EXPECT_EQ(rack.error().text(), c.text);
    }
}

TEST(PresetDocument, RoundTripGivesTheSanitisedRack) {
    std::vector<std::pair<std::string, RackState>> racks;
    racks.emplace_back("default", RackState::default_rack());
    for (const std::string_view name : factory_voice_names()) racks.emplace_back(name, *factory_voice_rack(name));

    RackState edited = RackState::default_rack();
    edited.insert_module(K::StereoImage);
    edited.insert_module(K::AcousticRoom);
    edited.chain.move_to(K::Gate, 10);
    edited.set_control(K::StereoImage, "width", 1.37f);
    edited.set_control(K::Envelope, "key_lp", 1234.5f);
    // Takes seven digits to give back the same bits, so rounding to fewer when writing would fail
    // here.
    edited.set_control(K::Octave, "up", 0.3333333f);
    // Set straight into the array because set_control would clamp it at once. The expander is not
    // in this chain either, so its value reaches the text only because it differs from the
    // default.
    edited.modules[kind_index(K::Expander)].values[2] = 100.0f;  // out of range: reads back clamped
    edited.master_level_db = -7.25f;
    edited.guard = {-3.5f, 250.0f, 12.0f, 40.0f};
    edited.guard_mode = GUARD_MODE_TRUE_PEAK;
    edited.limiter = false;
    racks.emplace_back("edited", edited);

    for (auto& [what, rack] : racks) {
        // Reading clamps, so the match is with a sanitised copy, not with the rack itself. For the
        // factory voices the two are the same.
        RackState expected = rack;
        expected.sanitize();
        expect_same_bits(read_back(rack), expected, what);
    }

    // A module switched on outside a non-default chain reads back off.
    RackState outside = RackState::default_rack();
    // Removing delay makes the order differ from the default, so a chain is written and to_rack
    // switches off what it lacks.
    outside.chain.remove(K::Delay);
    outside.modules[kind_index(K::Delay)].enabled = true;
    RackState expected = outside;
    // Corrected by hand because sanitize leaves the enabled flags alone.
    expected.modules[kind_index(K::Delay)].enabled = false;
    expect_same_bits(read_back(outside), expected, "outside");
}

TEST(FactoryVoices, AllThirtyTwoBuildAndRoundTrip) {
    const auto names = factory_voice_names();
    ASSERT_EQ(names.size(), 32u);
    EXPECT_EQ(names.front(), "Studio DI");
    EXPECT_EQ(names[17], "Neo-Soul Silk");
    EXPECT_EQ(names[18], "Rock Drive");
    EXPECT_EQ(names.back(), "Dub Echo Space");
    // A set drops repeats, so 32 entries left means that no two voices share a name, which lookup
    // by name needs.
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), 32u);

    for (const std::string_view name : names) {
        const auto rack = factory_voice_rack(name);
        ASSERT_TRUE(rack.has_value()) << name;
        EXPECT_TRUE(rack->chain == RackState::default_rack().chain) << name;
        EXPECT_TRUE(rack->limiter) << name;
        EXPECT_EQ(rack->guard_mode, GUARD_MODE_LIVE) << name;
        RackState sanitized = *rack;
        // Sanitising must change no bit; otherwise a voice would come back from a saved preset
        // different from the one that was picked.
        sanitized.sanitize();
        expect_same_bits(sanitized, *rack, std::string(name));

        const PresetDocument doc = PresetDocument::from_rack(name, *rack);
        auto parsed = parse_preset_document(write_preset_document(doc));
        ASSERT_TRUE(parsed.has_value()) << name;
        EXPECT_EQ(*parsed, doc) << name;
        EXPECT_LT(factory_voice_group(name), 6) << name;
    }
}

TEST(FactoryVoices, Recipes) {
    expect_same_bits(*factory_voice_rack("Studio DI"), RackState::default_rack(), "Studio DI");

    const RackState slap = *factory_voice_rack("Slap Bright");
    EXPECT_FALSE(slap.modules[kind_index(K::Cab)].enabled);
    // Switched off but still in the chain: the voice silences cab by its flag and leaves the
    // running order alone.
    EXPECT_TRUE(slap.chain.contains(K::Cab));
    EXPECT_EQ(slap.control(K::Comp, "release"), 90.0f);
    EXPECT_EQ(slap.control(K::Eq, "hpf"), 55.0f);

    const RackState deep = *factory_voice_rack("Deep Sub-2");
    EXPECT_EQ(deep.control(K::Octave, "range"), 1.0f);
    // This is the limiter module in the chain, off by default; the rack's own limiter flag is a
    // separate setting that is on in every voice.
    EXPECT_TRUE(deep.modules[kind_index(K::Limiter)].enabled);
    EXPECT_TRUE(deep.modules[kind_index(K::Octave)].enabled);
    EXPECT_EQ(deep.master_level_db, -1.5f);

    const RackState motown = *factory_voice_rack("Motown Round");
    EXPECT_EQ(motown.master_level_db, 1.5f);
    EXPECT_EQ(motown.control(K::Cab, "level"), 0.6f);

    const RackState metal = *factory_voice_rack("Modern Metal");
    EXPECT_EQ(metal.control(K::Gate, "mode"), 1.0f);
    for (const K on : {K::Gate, K::Drive, K::Limiter, K::Comp, K::Eq, K::Cab, K::Preamp}) {
        EXPECT_TRUE(metal.modules[kind_index(on)].enabled) << int(on);
    }
    EXPECT_FALSE(metal.modules[kind_index(K::Octave)].enabled);
}

TEST(FactoryVoices, LookupByExactName) {
    struct Case {
        std::string_view name;
        bool found;
        std::uint8_t group;
    };
    // Group 5 is a real group and also the answer for an unknown name, so the group alone does not
    // tell whether a voice exists; found does. A wrong case or a space at either end is enough for
    // a miss.
    const Case cases[] = {
        {"Studio DI", true, 0},        {"Motown Round", true, 1},     {"Funk Filter", true, 2},
        {"SVT Crunch", true, 3},       {"Electro Pulse", true, 4},    {"Ambient Sub", true, 5},
        {"Chorus Fretless", true, 5},  {"Dub Echo Space", true, 5},   {"studio di", false, 5},
        {"Studio DI ", false, 5},      {" Studio DI", false, 5},      {"", false, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(factory_voice_rack(c.name).has_value(), c.found) << c.name;
        EXPECT_EQ(factory_voice_group(c.name), c.group) << c.name;
    }
}

// Words are matched exactly: a capital, a trailing space or an empty text gives no kind.
TEST(FactoryVoices, BankKindWords) {
    EXPECT_EQ(parse_bank_kind("factory"), BankKind::Factory);
    EXPECT_EQ(parse_bank_kind("user"), BankKind::User);
    EXPECT_FALSE(parse_bank_kind("Factory"));
    EXPECT_FALSE(parse_bank_kind("user "));
    EXPECT_FALSE(parse_bank_kind(""));
}

}  // namespace
}  // namespace bv_engine::presets_test
