/*
 * Pins the text codec for presets and stored settings down to exact output bytes and exact error
 * messages. Small helpers parse a text and return either the document or the error text, and
 * others wrap a fragment in an otherwise valid document so that a case changes one member only.
 * Writing is checked against literal text, then read back to show that nothing is lost. Error
 * cases compare the whole message with its line and column, so a change in when the reader notices
 * a problem fails here even if the wording stays the same.
 */
#include "bv_engine/codec.hpp"

#include "fx_core/numeric.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace bv_engine::codec_test {
namespace {

// The smallest document the reader accepts.
constexpr std::string_view kMinimal = R"({"schemaVersion": 1, "name": "n", "modules": {}, "master": {"level_db": 0, "limiter": true}})";

// The default ceiling as every written guard spells it.
const std::string kCeiling = format_json_float(fx_core::DEFAULT_CEILING_DB);

// On failure this records a test error that shows the text and the reader's message, then returns
// a default document so the calling test can go on. Later checks in that test may then fail as a
// consequence.
PresetDocument parse_ok(std::string_view text) {
    auto doc = parse_preset_document(text);
    EXPECT_TRUE(doc.has_value()) << text << "\n" << (doc ? "" : doc.error().text());
    return doc ? *doc : PresetDocument{};
}

// The counterpart of parse_ok. If the text parses after all, it returns an empty string, so the
// caller's comparison with an expected message fails too.
std::string parse_error(std::string_view text) {
    auto doc = parse_preset_document(text);
    EXPECT_FALSE(doc.has_value()) << text;
    return doc ? std::string() : doc.error().text();
}

// kMinimal with one member's value replaced, or a member added to a record.
std::string with_master(std::string_view master) {
    // The fixed prefix is 59 bytes long, so the inserted value starts at column 60. That is how
    // the expected columns come about: in {"level_db": null, ...} the word null ends at column 76,
    // which is the position reported.
    return R"({"schemaVersion": 1, "name": "n", "modules": {}, "master": )" + std::string(master) + "}";
}
// Here the inserted value starts at column 46. For {"gate": [true]} the inner bracket closes at
// column 60, where the length error is reported.
std::string with_modules(std::string_view modules) {
    return R"({"schemaVersion": 1, "name": "n", "modules": )" + std::string(modules) +
           R"(, "master": {"level_db": 0, "limiter": true}})";
}

// The text is the shortest digits that identify the float, in plain or exponent form depending on
// size. A whole number in plain form gets ".0".
TEST(Codec, FloatTextIsShortestWithAPinnedStyle) {
    struct Case {
        float value;
        std::string_view text;
    };
    // The rows pin where the style changes: 0.00001 is still plain and 1e-6 is not, 1e15 is plain
    // and 1e16 is not. The literal 123456789 is stored as 123456792, and eight digits are enough
    // to identify that float, so the text ends in a padding zero. Negative zero keeps its sign.
    // NaN and infinity have no JSON number and become null.
    const Case cases[] = {
        {60.0f, "60.0"},
        {0.4f, "0.4"},
        {-6.0f, "-6.0"},
        {-0.445528f, "-0.445528"},
        {fx_core::DEFAULT_CEILING_DB, "-0.44552788"},  // 20·log10(0.95) rounded to float
        {0.85f, "0.85"},
        {20000.0f, "20000.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {1e-5f, "0.00001"},
        {1.25e-5f, "0.0000125"},
        {1e-6f, "1e-6"},
        {1.5e-7f, "1.5e-7"},
        {1e15f, "1000000000000000.0"},
        {1e16f, "1e16"},
        {123456789.0f, "123456790.0"},
        {std::numeric_limits<float>::max(), "3.4028235e38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_json_float(c.value), c.text) << c.value;
}

// Draws random 32-bit patterns instead of random values, so the whole exponent range and both
// signs are covered evenly, not just everyday sizes.
TEST(Codec, FloatTextReadsBackToTheSameBits) {
    // The fixed seed repeats the same sequence on every run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    for (int i = 0; i < 200000; ++i) {
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        // NaN and infinity are written as null and cannot be read back as numbers.
        if (!std::isfinite(value)) continue;
        const std::string text = format_json_float(value);
        float back = 0.0f;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(result.ec, std::errc{}) << text;
        // The number must use up the whole text; otherwise a valid prefix followed by stray
        // characters would pass.
        ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
        // Compares bits because 0.0 == -0.0 holds and a lost sign would go unseen.
        ASSERT_TRUE(fx_core::bits_equal(back, value)) << text;
    }
}

// Checks the layout byte by byte, then checks that reading the expected text restores the
// document.
TEST(Codec, WritesTheIndentedLayout) {
    PresetDocument doc;
    doc.name = "Tab\there \"q\" é";
    doc.chain = std::vector<std::string>{"gate", "comp"};
    // Modules and controls are added out of alphabetical order on purpose. The expected text has
    // comp before gate and attack before ratio, so maps are written in key order, while the chain
    // list keeps its own order because that order carries meaning.
    doc.modules["gate"] = ModuleWire{false, {}};
    doc.modules["comp"] = ModuleWire{true, {{"ratio", 3.5f}, {"attack", 18.0f}}};
    doc.master.level_db = -6.0f;
    doc.master.limiter = false;
    // The guard differs from its default in this one value, yet the text spells out all four
    // numbers. The mode is left out because it is live; the true-peak document below does write
    // it.
    doc.master.guard.hold_ms = 0.5f;

    const std::string expected = "{\n"
                                 "  \"schemaVersion\": 1,\n"
                                 "  \"name\": \"Tab\\there \\\"q\\\" é\",\n"
                                 "  \"author\": \"\",\n"
                                 "  \"chain\": [\n"
                                 "    \"gate\",\n"
                                 "    \"comp\"\n"
                                 "  ],\n"
                                 "  \"modules\": {\n"
                                 "    \"comp\": {\n"
                                 "      \"enabled\": true,\n"
                                 "      \"controls\": {\n"
                                 "        \"attack\": 18.0,\n"
                                 "        \"ratio\": 3.5\n"
                                 "      }\n"
                                 "    },\n"
                                 "    \"gate\": {\n"
                                 "      \"enabled\": false,\n"
                                 "      \"controls\": {}\n"
                                 "    }\n"
                                 "  },\n"
                                 "  \"master\": {\n"
                                 "    \"level_db\": -6.0,\n"
                                 "    \"limiter\": false,\n"
                                 "    \"guard\": {\n"
                                 "      \"ceilingDb\": " + kCeiling + ",\n"
                                 "      \"releaseMs\": 60.0,\n"
                                 "      \"holdMs\": 0.5,\n"
                                 "      \"adaptivePercent\": 0.0\n"
                                 "    }\n"
                                 "  }\n"
                                 "}";
    EXPECT_EQ(write_preset_document(doc), expected);
    EXPECT_EQ(parse_ok(expected), doc);

    // A chain that is present but empty is written as [], and empty maps stay on one line as {}.
    PresetDocument empty;
    empty.chain = std::vector<std::string>{};
    empty.master.guard.mode = PeakGuardMode::TruePeak;
    EXPECT_EQ(write_preset_document(empty),
              "{\n  \"schemaVersion\": 1,\n  \"name\": \"\",\n  \"author\": \"\",\n  \"chain\": [],\n"
              "  \"modules\": {},\n  \"master\": {\n    \"level_db\": 0.0,\n    \"limiter\": true,\n"
              "    \"guard\": {\n      \"mode\": \"truePeak\",\n      \"ceilingDb\": " + kCeiling + ",\n"
              "      \"releaseMs\": 60.0,\n      \"holdMs\": 0.0,\n      \"adaptivePercent\": 0.0\n    }\n  }\n}");

    // Control characters and a NUL survive the trip.
    PresetDocument odd;
    // The explicit length of 7 is needed because the text contains a NUL, at which construction
    // from a plain literal would stop.
    odd.name = std::string("a\x01\x1f\0b\\/", 7);
    EXPECT_NE(write_preset_document(odd).find(R"("a\u0001\u001f\u0000b\\/")"), std::string::npos);
    EXPECT_EQ(parse_ok(write_preset_document(odd)).name, odd.name);
}

// The author, the chain, the guard and each guard field may be missing. A missing or null chain
// reads as unset, which is not the same as the empty list.
TEST(Codec, ReadsOptionalPartsWithTheirDefaults) {
    const PresetDocument minimal = parse_ok(kMinimal);
    EXPECT_EQ(minimal.author, "");
    EXPECT_FALSE(minimal.chain);
    EXPECT_TRUE(minimal.master.guard.is_default());

    EXPECT_FALSE(parse_ok(R"({"schemaVersion": 1, "name": "n", "chain": null, "modules": {},
                              "master": {"level_db": 0, "limiter": true}})")
                     .chain);
    EXPECT_TRUE(parse_ok(with_master(R"({"level_db": 0, "limiter": true, "guard": {}})")).master.guard.is_default());

    // A guard that names only its mode keeps the defaults for the rest.
    const PeakGuardSettings tp = parse_ok(with_master(R"({"level_db": 0, "limiter": true, "guard": {"mode": "truePeak"}})"))
                                     .master.guard;
    EXPECT_EQ(tp.mode, PeakGuardMode::TruePeak);
    EXPECT_TRUE(fx_core::bits_equal(tp.ceiling_db, fx_core::DEFAULT_CEILING_DB));
    EXPECT_EQ(tp.release_ms, 60.0f);

    // The codec leaves versions, ids and keys to the engine.
    const PresetDocument foreign = parse_ok(R"({"schemaVersion": 7, "name": "n",
        "modules": {"wah": {"enabled": true, "controls": {"x": 1}}}, "master": {"level_db": 0, "limiter": true}})");
    // Version 7 and the module "wah" both come through unchanged, so code that uses a parsed
    // document cannot take a known version or known ids for granted.
    EXPECT_EQ(foreign.schema_version, 7u);
    EXPECT_EQ(foreign.modules.count("wah"), 1u);
}

// Repeated keys are allowed in maps, where the later entry wins, but are an error in records with
// fixed fields. The cases here are module ids and control names, both of which are map keys.
TEST(Codec, NumbersAndRepeatedMapKeys) {
    const PresetDocument doc = parse_ok(with_modules(R"({
        "gate": {"enabled": false, "controls": {}},
        "comp": {"enabled": true, "controls": {"ratio": 4, "attack": 1e1, "release": -0.0, "hold": 2.5E+2,
                                                "range": 1e39, "makeup": -1e400, "blend": 1e-50, "big": 16777217,
                                                "ratio": 5}},
        "gate": {"enabled": true, "controls": {"threshold": -50}}})"));
    // Three entries give two modules because gate occurs twice.
    ASSERT_EQ(doc.modules.size(), 2u);
    EXPECT_TRUE(doc.modules.at("gate").enabled);  // the later entry wins
    const ControlMap& c = doc.modules.at("comp").controls;
    EXPECT_EQ(c.at("ratio"), 5.0f);
    EXPECT_EQ(c.at("attack"), 10.0f);
    EXPECT_TRUE(fx_core::bits_equal(c.at("release"), -0.0f));
    EXPECT_EQ(c.at("hold"), 250.0f);
    // Out of float range reads as the nearest float, never as an infinity.
    EXPECT_EQ(c.at("range"), std::numeric_limits<float>::max());
    // The input -1e400 is beyond double range as well, so clamping has to work without first
    // having a finite double.
    EXPECT_EQ(c.at("makeup"), -std::numeric_limits<float>::max());
    // Too small for the least subnormal float, so it becomes zero rather than an error.
    EXPECT_EQ(c.at("blend"), 0.0f);
    // 16777217 is 2^24 + 1, which a float cannot hold. It lies midway between two floats and
    // rounds to the even one, 16777216.
    EXPECT_EQ(c.at("big"), 16777216.0f);
}

// A record may also be written as an array whose positions follow the field order: version, name,
// author, chain, modules, master. The module, master and guard inside it use the same form here.
TEST(Codec, ReadsRecordsInArrayForm) {
    const PresetDocument doc =
        parse_ok(R"([1, "arr", "me", ["gate"], {"gate": [true, {"threshold": -40}]}, [-3, false, ["truePeak", -1]]])");
    EXPECT_EQ(doc.name, "arr");
    EXPECT_EQ(doc.author, "me");
    EXPECT_EQ(doc.chain, std::vector<std::string>{"gate"});
    EXPECT_TRUE(doc.modules.at("gate").enabled);
    EXPECT_EQ(doc.master.level_db, -3.0f);
    EXPECT_FALSE(doc.master.limiter);
    EXPECT_EQ(doc.master.guard.mode, PeakGuardMode::TruePeak);
    EXPECT_EQ(doc.master.guard.ceiling_db, -1.0f);
    EXPECT_EQ(doc.master.guard.release_ms, 60.0f);  // the guard array may stop anywhere

    // The guard may be missing or empty in the array form of master, but the level and the limiter
    // flag may not: "[0]" is among the error cases.
    EXPECT_TRUE(parse_ok(with_master("[0, true]")).master.guard.is_default());
    EXPECT_TRUE(parse_ok(with_master("[0, true, []]")).master.guard.is_default());
}

// Each row breaks one rule and expects the complete message. Columns count bytes from 1 and start
// again after a newline; an empty input reports column 0.
TEST(Codec, ReaderErrors) {
    struct Case {
        std::string input;
        std::string text;
    };
    // The column is where the reader stood when it noticed the problem. An unknown or duplicate
    // field is reported at the closing quote of its name, a missing field at the brace that closes
    // the record, and a wrong scalar at its last byte. The minimal document is 92 bytes long, so
    // text directly after it fails at column 93. The malformed UTF-8 rows stop at the byte that
    // breaks the sequence: 0xff fails as a first byte at column 11, while an overlong form, a
    // surrogate or a value past the range fails at its second byte, column 12.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   \n  ", "EOF while parsing a value at line 2 column 2"},
        {std::string(kMinimal) + " x", "trailing characters at line 1 column 94"},
        {std::string(kMinimal) + std::string(kMinimal), "trailing characters at line 1 column 93"},
        {R"({"schemaVersion": 1, "Name": "n"})",
         "unknown field `Name`, expected one of `schemaVersion`, `name`, `author`, `chain`, `modules`, `master` "
         "at line 1 column 27"},
        {R"({"schemaVersion": 1, "name": "n", "modules": {}})", "missing field `master` at line 1 column 48"},
        {R"({"schemaVersion": 1, "name": "n", "master": {"level_db": 0, "limiter": true}})",
         "missing field `modules` at line 1 column 77"},
        {"{\"name\": \"a\",\n \"name\": \"b\"}", "duplicate field `name` at line 2 column 7"},
        {with_modules(R"({"gate": {"enabled": true, "controls": {}, "colour": "red"}})"),
         "unknown field `colour`, expected `enabled` or `controls` at line 1 column 96"},
        {with_modules(R"({"gate": {"enabled": true, "enabled": false, "controls": {}}})"),
         "duplicate field `enabled` at line 1 column 81"},
        {with_master(R"({"level_db": 0, "limiter": true, "ceiling": 1})"),
         "unknown field `ceiling`, expected one of `level_db`, `limiter`, `guard` at line 1 column 101"},
        {with_master(R"({"level_db": 0, "limiter": true, "guard": {"hold": 1}})"),
         "unknown field `hold`, expected one of `mode`, `ceilingDb`, `releaseMs`, `holdMs`, `adaptivePercent` "
         "at line 1 column 108"},
        {with_master(R"({"level_db": 0, "limiter": true, "guard": {"mode": "peak"}})"),
         "unknown variant `peak`, expected `live` or `truePeak` at line 1 column 116"},
        {with_master(R"({"level_db": 0, "limiter": true, "guard": null})"),
         "invalid type: null, expected struct PeakGuardSettings at line 1 column 105"},
        {with_master(R"({"level_db": 0, "limiter": 1})"),
         "invalid type: integer `1`, expected a boolean at line 1 column 87"},
        {with_master(R"({"level_db": "4", "limiter": true})"),
         "invalid type: string \"4\", expected f32 at line 1 column 75"},
        {with_master(R"({"level_db": null, "limiter": true})"), "invalid type: null, expected f32 at line 1 column 76"},
        {with_master(R"({"level_db": 0, "limiter": true, "guard": {"mode": 1}})"),
         "invalid type: integer `1`, expected enum PeakGuardMode at line 1 column 111"},
        {R"({"schemaVersion": 1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 21"},
        {R"({"schemaVersion": 1e0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 21"},
        {R"({"schemaVersion": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 20"},
        {R"({"schemaVersion": 4294967296})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
        {R"({"schemaVersion": "1"})", "invalid type: string \"1\", expected u32 at line 1 column 21"},
        {R"({"schemaVersion": 1, "name": "n", "author": null})", "invalid type: null, expected a string at line 1 column 48"},
        {R"({"schemaVersion": 1, "name": "n", "chain": "gate"})",
         "invalid type: string \"gate\", expected a sequence at line 1 column 49"},
        {R"({"schemaVersion": 1, "name": "n", "chain": [["gate"]]})",
         "invalid type: sequence, expected a string at line 1 column 45"},
        {R"({"schemaVersion": 1, "name": "n", "modules": []})", "invalid type: sequence, expected a map at line 1 column 46"},
        {"[]", "invalid length 0, expected struct PresetDocument with 6 elements at line 1 column 2"},
        {R"([1, "n"])", "invalid length 2, expected struct PresetDocument with 6 elements at line 1 column 8"},
        {R"([1, "n", "", null, {}, [0, true], 5])",
         "invalid length 7, expected struct PresetDocument with 6 elements at line 1 column 36"},
        {with_modules(R"({"gate": [true]})"), "invalid length 1, expected struct ModuleWire with 2 elements at line 1 column 60"},
        {with_master("[0]"), "invalid length 1, expected struct MasterWire with 3 elements at line 1 column 62"},
        {"5", "invalid type: integer `5`, expected struct PresetDocument at line 1 column 1"},
        {"\"doc\"", "invalid type: string \"doc\", expected struct PresetDocument at line 1 column 5"},
        {"{\"schemaVersion\": 1,\n\"name\": \"n\",\n\"author\": 7}",
         "invalid type: integer `7`, expected a string at line 3 column 11"},
        {R"({"schemaVersion": 1, "name": "n")", "EOF while parsing an object at line 1 column 32"},
        {R"({"schemaVersion": 1, "name": "n)", "EOF while parsing a string at line 1 column 31"},
        {R"({"schemaVersion": 1,})", "trailing comma at line 1 column 21"},
        {R"({"schemaVersion" 1})", "expected `:` at line 1 column 18"},
        {R"({"schemaVersion": 1 "name": "n"})", "expected `,` or `}` at line 1 column 21"},
        {R"({schemaVersion: 1})", "key must be a string at line 1 column 2"},
        {R"({"schemaVersion": 01})", "invalid number at line 1 column 20"},
        {R"({"schemaVersion": -})", "invalid number at line 1 column 20"},
        {R"({"schemaVersion": 1.})", "invalid number at line 1 column 21"},
        {R"({"schemaVersion": tru})", "expected ident at line 1 column 22"},
        {R"({"schemaVersion": })", "expected value at line 1 column 19"},
        {"{\"name\": \"a\x01\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12"},
        {R"({"name": "a\q"})", "invalid escape at line 1 column 13"},
        {R"({"name": "a\u12G4"})", "invalid escape at line 1 column 16"},
        {R"({"name": "\uD800x"})", "lone leading surrogate in hex escape at line 1 column 17"},
        {R"({"name": "\uDC00"})", "invalid unicode code point at line 1 column 16"},
        {"{\"name\": \"\xff\"}", "invalid unicode code point at line 1 column 11"},
        {"{\"name\": \"\xc3(\"}", "invalid unicode code point at line 1 column 12"},
        {"{\"name\": \"\xe0\x80\xaf\"}", "invalid unicode code point at line 1 column 12"},  // overlong
        {"{\"name\": \"\xed\xa0\x80\"}", "invalid unicode code point at line 1 column 12"},  // a surrogate
        {"{\"name\": \"\xf4\x90\x80\x80\"}", "invalid unicode code point at line 1 column 12"},  // past U+10FFFF
        {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},  // no byte-order mark
    };
    // The input is added to the failure message because the rows carry no names of their own.
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.input), c.text) << c.input;
}

// Pins the category next to the wording, for code that branches on the kind. The order of checks
// shows as well: {"x": 1} lacks its required fields too, but the unknown name is met first and
// decides the kind.
TEST(Codec, ErrorKinds) {
    // Asks for the error without testing for success, so each text passed here has to be one that
    // fails.
    const auto kind_of = [](std::string_view text) { return parse_preset_document(text).error().kind; };
    EXPECT_EQ(kind_of(""), CodecErrorKind::Syntax);
    EXPECT_EQ(kind_of(R"({"x": 1})"), CodecErrorKind::UnknownField);
    EXPECT_EQ(kind_of(R"({"name": "a", "name": "b"})"), CodecErrorKind::DuplicateField);
    EXPECT_EQ(kind_of("{}"), CodecErrorKind::MissingField);
    EXPECT_EQ(kind_of(R"({"name": 1})"), CodecErrorKind::InvalidType);
    // A negative version is a value error and not a type error, since -1 is an integer but out of
    // range for the field.
    EXPECT_EQ(kind_of(R"({"schemaVersion": -1})"), CodecErrorKind::InvalidValue);
    EXPECT_EQ(kind_of("[]"), CodecErrorKind::InvalidLength);
}

TEST(Codec, NestingIsLimited) {
    // Extra values of an array-form record are read through, so depth shows
    // there: 127 levels in all still read, the 128th fails.
    const auto document_with_extra = [](std::size_t levels) {
        // Builds the given number of nested arrays as a seventh element. The outer array is one
        // level itself, so 126 here makes 127 in all.
        return R"([1, "n", "", null, {}, [0, true], )" + std::string(levels, '[') + std::string(levels, ']') + "]";
    };
    // Only the start of the message is compared. What matters is that the extra value was read to
    // its end and the complaint is about the element count, not about depth.
    EXPECT_EQ(parse_error(document_with_extra(126)).substr(0, 15), "invalid length ");
    // The text before the brackets is 34 bytes long, so the 127th opening bracket, which is level
    // 128, stands at column 161. The error comes at that bracket, before any closing one is read.
    EXPECT_EQ(parse_error(document_with_extra(127)), "recursion limit exceeded at line 1 column 161");
    // A far deeper input must end in the same ordinary error, which keeps recursion bounded
    // however long the text is.
    EXPECT_EQ(parse_preset_document(document_with_extra(5000)).error().kind, CodecErrorKind::NestingLimit);
}

// Reading what was written must give an equal document, and writing that again must give the same
// bytes. The input uses its own spacing, the integer 1 for a float, non-ASCII text and a partly
// filled guard, so the first write normalises it and the second must find nothing left to change.
TEST(Codec, RereadingWrittenTextIsStable) {
    const PresetDocument doc = parse_ok(R"({"schemaVersion": 1, "name": "Übung 日本", "author": "a",
        "chain": ["reverb", "gate"], "modules": {"reverb": {"enabled": true, "controls": {"mix": 0.1, "decay": 1}}},
        "master": {"level_db": -1.5, "limiter": false, "guard": {"releaseMs": 250.5}}})");
    const std::string once = write_preset_document(doc);
    const PresetDocument again = parse_ok(once);
    EXPECT_EQ(again, doc);
    EXPECT_EQ(write_preset_document(again), once);
}

// Settings use the same layout as presets, but unset optional values in the audio and appearance
// records are written as null, as is a missing last preset.
TEST(Codec, SettingsRecords) {
    const StoredSettings defaults{};
    const std::string text = write_stored_settings(defaults);
    EXPECT_EQ(text,
              "{\n  \"schemaVersion\": 1,\n  \"audio\": {\n    \"input\": null,\n    \"output\": null,\n"
              "    \"sampleRate\": 48000,\n    \"bufferFrames\": 256\n  },\n  \"lastPreset\": null,\n"
              "  \"appearance\": {\n    \"appearance\": null,\n    \"accent\": null\n  }\n}");
    ASSERT_TRUE(parse_stored_settings(text).has_value());
    EXPECT_EQ(*parse_stored_settings(text), defaults);

    // A bare name reads as a voice without a bank and is written as a record.
    auto bare = parse_stored_settings(
        R"({"schemaVersion": 1, "audio": {"sampleRate": 44000, "bufferFrames": 64}, "lastPreset": "Rock Drive"})");
    ASSERT_TRUE(bare.has_value()) << bare.error().text();
    EXPECT_EQ(bare->audio.sample_rate, 44000u);
    EXPECT_FALSE(bare->audio.input);
    // A fatal check, because the following lines dereference the optional.
    ASSERT_TRUE(bare->last_preset);
    EXPECT_EQ(bare->last_preset->name, "Rock Drive");
    EXPECT_FALSE(bare->last_preset->bank);
    EXPECT_FALSE(bare->appearance.appearance);
    // A voice without a bank is written with no bank member at all. That matters because the
    // reader rejects "bank": null, as the error cases show, so writing null would make the file
    // unreadable.
    EXPECT_NE(write_stored_settings(*bare).find("\"lastPreset\": {\n    \"name\": \"Rock Drive\"\n  },"),
              std::string::npos);

    // Fills the optional members, so the comparison after the round trip covers the written form
    // of each.
    StoredSettings full;
    full.audio.input = "Interface In";
    full.audio.output = "Speakers";
    full.last_preset = StoredVoice{"Mine", "user"};
    full.appearance = StoredAppearance{"dark", "teal"};
    const auto reread = parse_stored_settings(write_stored_settings(full));
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(*reread, full);

    // The voice may also be an array of name and bank, and the audio record an array of input,
    // output, rate and frames, where null leaves a device unset.
    auto array_voice = parse_stored_settings(
        R"({"schemaVersion": 1, "audio": [null, "Out", 48000, 256], "lastPreset": ["Slap Bright", "factory"]})");
    ASSERT_TRUE(array_voice.has_value()) << array_voice.error().text();
    EXPECT_EQ(array_voice->last_preset, (StoredVoice{"Slap Bright", "factory"}));
    EXPECT_EQ(array_voice->audio.output, "Out");
}

// Covers the messages specific to settings. The last preset accepts several shapes, and if none
// fits, a single general message replaces the detailed one a record would give.
TEST(Codec, SettingsErrors) {
    struct Case {
        std::string input;
        std::string text;
    };
    // A valid audio member shared by the rows. It is 51 bytes long and follows a prefix of 21, so
    // a lastPreset value placed right after it starts at column 89.
    const std::string audio = R"("audio": {"sampleRate": 48000, "bufferFrames": 256})";
    // A value that matches no shape is reported at its last byte, so {"bank": "user"} gives column
    // 104 and not the place where the name is missing. The value is read as JSON first, which is
    // why an unclosed record gives the end-of-input error and nesting that is too deep gives the
    // recursion error, both in place of the general message. With the outer object as level 1, the
    // 127th bracket is level 128, at column 215.
    const Case cases[] = {
        {"[]", "invalid length 0, expected struct StoredSettings with 4 elements at line 1 column 2"},
        {R"({"schemaVersion": 1, "audio": {"sampleRate": 48000}})", "missing field `bufferFrames` at line 1 column 51"},
        {R"({"schemaVersion": 1, "audio": {"sampleRate": 48000, "bufferFrames": 256, "device": "x"}})",
         "unknown field `device`, expected one of `input`, `output`, `sampleRate`, `bufferFrames` at line 1 column 81"},
        {"{\"schemaVersion\": 1, " + audio + R"(, "lastPreset": 5})",
         "data did not match any variant of untagged enum Written at line 1 column 89"},
        {"{\"schemaVersion\": 1, " + audio + R"(, "lastPreset": {"bank": "user"}})",
         "data did not match any variant of untagged enum Written at line 1 column 104"},
        {"{\"schemaVersion\": 1, " + audio + R"(, "lastPreset": {"name": "x", "bank": null}})",
         "data did not match any variant of untagged enum Written at line 1 column 115"},
        {"{\"schemaVersion\": 1, " + audio + R"(, "lastPreset": {"name": "x")",
         "EOF while parsing an object at line 1 column 100"},
        {"{\"schemaVersion\": 1, " + audio + R"(, "appearance": null})",
         "invalid type: null, expected struct StoredAppearance at line 1 column 92"},
        {"{\"schemaVersion\": 1, " + audio + R"(, "appearance": {"theme": "dark"}})",
         "unknown field `theme`, expected `appearance` or `accent` at line 1 column 96"},
        {"{\"schemaVersion\": 1, " + audio + R"(, "lastPreset": )" + std::string(127, '[') + std::string(127, ']') + "}",
         "recursion limit exceeded at line 1 column 215"},
    };
    for (const Case& c : cases) {
        const auto result = parse_stored_settings(c.input);
        // A fatal check, because the next line reads the error, which exists only when parsing
        // failed.
        ASSERT_FALSE(result.has_value()) << c.input;
        EXPECT_EQ(result.error().text(), c.text) << c.input;
    }
    // One level less reads through and fails only as a voice.
    const std::string deep =
        "{\"schemaVersion\": 1, " + audio + R"(, "lastPreset": )" + std::string(126, '[') + std::string(126, ']') + "}";
    // With 126 brackets the depth is 127 and allowed, so the kind changes from the nesting limit
    // to a failed match. Together with the last row above, this fixes the limit from both sides.
    EXPECT_EQ(parse_stored_settings(deep).error().kind, CodecErrorKind::NoVariantMatch);
}

}  // namespace
}  // namespace bv_engine::codec_test
