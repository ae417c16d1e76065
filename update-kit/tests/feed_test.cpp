/*
 * Checks how a release feed's reply is fetched and judged. The first tests hand JSON text straight
 * to validate_reply; the helpers build it from an accepted reply and a list of edits, so a case
 * spells out just what it changes. Version parsing and ordering, on which that judgement rests,
 * are tested next. The rest calls check_release against a loopback TLS server and covers the
 * request itself, status codes, the size limit, connections that must not be used and time limits.
 * Errors are compared as exact text or as whole values, so a change of wording fails here.
 */
#include "update_kit/feed.hpp"

#include "tls_server.hpp"

#include <gtest/gtest.h>

#include "test_support/no_hang.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace update_kit::feed_test {
namespace {

using update_test::Reply;
using update_test::ServerMode;
using update_test::TlsServer;

// The origin a record's address must have. It is only compared as text: a check reads the record
// but does not download the installer.
constexpr std::string_view DL = "https://dl.example";
// The parentheses matter: they give 64 copies of 'a', while braces would make a string of two
// characters.
const std::string SHA(64, 'a');
const std::string FILE_016 = "brontavale-0.1.6-linux-x64.AppImage";

// A JSON object from raw member texts, in the given order.
struct Member {
    std::string key;
    std::string value;  // raw JSON; empty leaves the member out
};
std::string object(const std::vector<Member>& members) {
    std::string out = "{";
    for (const Member& m : members) {
        // Lets an edit remove a member: giving "arch" an empty value yields a record without that
        // key.
        if (m.value.empty()) continue;
        // Anything longer than the opening brace means a member was already written, so the commas
        // come out right even when the first members are left out.
        if (out.size() > 1) out += ",";
        out += "\"" + m.key + "\":" + m.value;
    }
    return out + "}";
}
// Adds quotes but escapes nothing, so the text must not hold a quote or a backslash.
std::string q(std::string_view s) { return "\"" + std::string(s) + "\""; }

// The value is raw JSON as in Member: text has to go through q(), and an empty value drops the
// key.
struct Edit {
    std::string key;
    std::string value;
};

// The members with each edit's key given its value, or added at the end.
std::string edited(std::vector<Member> m, const std::vector<Edit>& edits) {
    // Edits apply in order, so the last one for a key wins. no_update relies on this: it sets
    // download to null first, and a caller's later edit can still replace or drop it.
    for (const Edit& e : edits) {
        bool found = false;
        for (Member& x : m) {
            if (x.key == e.key) {
                x.value = e.value;
                found = true;
            }
        }
        if (!found) m.push_back({e.key, e.value});
    }
    return object(m);
}

// A record that is accepted for Linux. Version, file name, digest and address repeat one another,
// so a case that changes one of them alone makes the record contradict itself.
std::string download_json(const std::vector<Edit>& edits = {}) {
    std::vector<Member> m = {{"version", q("0.1.6")},
                             {"fileName", q(FILE_016)},
                             {"size", "1234"},
                             {"sha256", q(SHA)},
                             {"url", q(std::string(DL) + "/downloads/brontavale/" + FILE_016)},
                             {"platform", q("linux-x64")},
                             {"arch", q("x86_64")},
                             {"kind", q("appimage")}};
    return edited(std::move(m), edits);
}

// An offer of 0.1.6 to 0.1.5, with edits to the reply's members.
std::string reply_json(const std::vector<Edit>& edits = {}) {
    std::vector<Member> m = {{"product", q("brontavale")},      {"currentVersion", q("0.1.5")},
                             {"latestVersion", q("0.1.6")},     {"channel", q("stable")},
                             {"updateAvailable", "true"},       {"download", download_json()}};
    return edited(std::move(m), edits);
}

// The newer version stays in the reply, but the flag is false and the download null. The caller's
// edits come after these two and so override them.
std::string no_update(const std::vector<Edit>& more = {}) {
    std::vector<Edit> edits = {{"updateAvailable", "false"}, {"download", "null"}};
    edits.insert(edits.end(), more.begin(), more.end());
    return reply_json(edits);
}

// Inconsistent stands for every refusal by validate_reply, which reports the same error whatever
// the reason.
enum class Expect { UpToDate, Available, Inconsistent };

TEST(Feed, RepliesAreJudgedStrictly) {
    // The second form of address, with version and digest in its path. The cases accept it for
    // Linux, refuse it for Windows, and refuse it when the digest in the path is not the record's.
    const std::string repair_url = q(std::string(DL) + "/repairs/brontavale/0.1.6/" + SHA + "/" + FILE_016);
    const std::string win_file = "brontavale-0.1.6-windows-x64-setup.exe";
    // Four members change together to give a valid Windows record; the version, size, digest and
    // arch stay as they are for Linux.
    const std::string win_download = download_json({{"fileName", q(win_file)},
                                                    {"url", q(std::string(DL) + "/downloads/brontavale/" + win_file)},
                                                    {"platform", q("windows-x64")},
                                                    {"kind", q("nsis")}});
    struct Case {
        const char* name;
        std::string body;
        Expect expect;
        // The version the program says it runs. A case that sets another valid one gives the reply
        // the same currentVersion, so that the two agree.
        std::string running = "0.1.5";
        ReleasePlatform platform = ReleasePlatform::LinuxX64;
    };
    // The flag and the record must agree: available without a record is refused, and so is a
    // record without the flag, while a newer version with neither counts as up to date. Sizes run
    // from 1 to 2^32, so 4294967296 passes and 4294967297 does not. A build such as 0.1.6+abc
    // ranks above 0.1.6, which makes that offer no update, whereas 0.1.6-beta.2 ranks below it.
    // The duplicate key is inserted just after the opening brace with the same value as the later
    // one, so only the repetition can be at fault.
    const Case cases[] = {
        {"offer", reply_json(), Expect::Available},
        {"no offer although newer", no_update(), Expect::UpToDate},
        {"download missing means none", no_update({{"download", ""}}), Expect::UpToDate},
        {"offer of the running version", reply_json({{"latestVersion", q("0.1.5")}, {"download", "null"}}), Expect::Inconsistent},
        {"record for the running version", no_update({{"latestVersion", q("0.1.5")}, {"download", download_json({{"version", q("0.1.5")}})}}), Expect::Inconsistent},
        {"newer, available, no record", reply_json({{"download", "null"}}), Expect::Inconsistent},
        {"record but not available", reply_json({{"updateAvailable", "false"}}), Expect::Inconsistent},
        {"latest with pre-release", reply_json({{"latestVersion", q("1.0.0-rc.1")}}), Expect::Inconsistent},
        {"latest with build", no_update({{"latestVersion", q("1.0.0+7")}}), Expect::Inconsistent},
        {"current with leading zero", no_update({{"currentVersion", q("0.1.05")}}), Expect::Inconsistent},
        {"current with v", no_update({{"currentVersion", q("v0.1.5")}}), Expect::Inconsistent},
        {"other channel", no_update({{"channel", q("beta")}}), Expect::Inconsistent},
        {"product in other case", no_update({{"product", q("Brontavale")}}), Expect::Inconsistent},
        {"size 0", reply_json({{"download", download_json({{"size", "0"}})}}), Expect::Inconsistent},
        {"size 2^32+1", reply_json({{"download", download_json({{"size", "4294967297"}})}}), Expect::Inconsistent},
        {"size 2^32", reply_json({{"download", download_json({{"size", "4294967296"}})}}), Expect::Available},
        {"size negative", reply_json({{"download", download_json({{"size", "-1"}})}}), Expect::Inconsistent},
        {"size fractional", reply_json({{"download", download_json({{"size", "12.5"}})}}), Expect::Inconsistent},
        {"size as text", reply_json({{"download", download_json({{"size", q("1234")}})}}), Expect::Inconsistent},
        {"sha 63", reply_json({{"download", download_json({{"sha256", q(SHA.substr(1))}})}}), Expect::Inconsistent},
        {"sha 65", reply_json({{"download", download_json({{"sha256", q(SHA + "a")}})}}), Expect::Inconsistent},
        {"sha upper", reply_json({{"download", download_json({{"sha256", q(std::string(64, 'A'))}})}}), Expect::Inconsistent},
        {"other file name", reply_json({{"download", download_json({{"fileName", q("brontavale-0.1.6-x.AppImage")}})}}), Expect::Inconsistent},
        {"record version differs", reply_json({{"download", download_json({{"version", q("0.1.7")}})}}), Expect::Inconsistent},
        {"other kind", reply_json({{"download", download_json({{"kind", q("deb")}})}}), Expect::Inconsistent},
        {"url elsewhere", reply_json({{"download", download_json({{"url", q("https://evil.example/downloads/brontavale/" + FILE_016)}})}}), Expect::Inconsistent},
        {"repair url on linux", reply_json({{"download", download_json({{"url", repair_url}})}}), Expect::Available},
        {"repair url naming another digest", reply_json({{"download", download_json({{"url", q(std::string(DL) + "/repairs/brontavale/0.1.6/" + std::string(64, 'b') + "/" + FILE_016)}})}}), Expect::Inconsistent},
        {"windows row", reply_json({{"download", win_download}}), Expect::Available, "0.1.5", ReleasePlatform::WindowsX64},
        {"repair url on windows", reply_json({{"download", download_json({{"fileName", q(win_file)}, {"url", q(std::string(DL) + "/repairs/brontavale/0.1.6/" + SHA + "/" + win_file)}, {"platform", q("windows-x64")}, {"kind", q("nsis")}})}}), Expect::Inconsistent, "0.1.5", ReleasePlatform::WindowsX64},
        {"pre-release running is offered its release", reply_json({{"currentVersion", q("0.1.6-beta.2")}}), Expect::Available, "0.1.6-beta.2"},
        {"build running is not offered its core", reply_json({{"currentVersion", q("0.1.6+abc")}}), Expect::Inconsistent, "0.1.6+abc"},
        {"build running, no offer", no_update({{"currentVersion", q("0.1.6+abc")}}), Expect::UpToDate, "0.1.6+abc"},
        // JSON reading.
        {"keys in another order", object({{"download", download_json()}, {"channel", q("stable")}, {"updateAvailable", "true"}, {"latestVersion", q("0.1.6")}, {"currentVersion", q("0.1.5")}, {"product", q("brontavale")}}), Expect::Available},
        {"unknown keys skipped", reply_json({{"notes", R"({"a":[1,2,{"b":null}]})"}, {"download", download_json({{"mirror", q("x")}})}}), Expect::Available},
        {"array form", R"(["brontavale","0.1.5","0.1.6","stable",true,[")" "0.1.6\",\"" + FILE_016 + "\",1234,\"" + SHA + "\",\"" + std::string(DL) + "/downloads/brontavale/" + FILE_016 + R"(","linux-x64","x86_64","appimage"]])", Expect::Available},
        {"array form, no update", R"(["brontavale","0.1.5","0.1.6","stable",false,null])", Expect::UpToDate},
        {"array form too short", R"(["brontavale","0.1.5","0.1.6","stable",false])", Expect::Inconsistent},
        {"download record missing a key", reply_json({{"download", download_json({{"arch", ""}})}}), Expect::Inconsistent},
        {"reply missing a key", no_update({{"channel", ""}}), Expect::Inconsistent},
        {"duplicate key", no_update({{"product", q("brontavale")}}).insert(1, "\"channel\":\"stable\","), Expect::Inconsistent},
        {"trailing text", no_update() + " x", Expect::Inconsistent},
        {"trailing white space", no_update() + " \n\t", Expect::UpToDate},
        {"wrong type", no_update({{"updateAvailable", q("false")}}), Expect::Inconsistent},
        {"empty body", "", Expect::Inconsistent},
        {"html", "<html>Moved</html>", Expect::Inconsistent},
        {"running version not semver", no_update(), Expect::Inconsistent, "0.1"},
    };
    for (const Case& c : cases) {
        const auto result = validate_reply(c.body, "brontavale", c.running, c.platform, DL);
        switch (c.expect) {
            case Expect::UpToDate:
                // ASSERT rather than EXPECT, because the result is dereferenced next and that
                // needs a value.
                ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().text();
                EXPECT_TRUE(std::holds_alternative<UpToDate>(*result)) << c.name;
                break;
            case Expect::Available:
                ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().text();
                ASSERT_TRUE(std::holds_alternative<Download>(*result)) << c.name;
                // Each accepted offer in the table is for 0.1.6, whatever version is running.
                EXPECT_EQ(std::get<Download>(*result).version, "0.1.6") << c.name;
                break;
            case Expect::Inconsistent:
                ASSERT_FALSE(result.has_value()) << c.name;
                // Compares the whole error and not only its kind, so a refusal must not carry
                // details of its own.
                EXPECT_EQ(result.error(), UpdateError::of(UpdateErrorKind::InconsistentRelease)) << c.name;
                break;
        }
    }
}

TEST(Feed, TheRecordIsKeptAsReceived) {
    // A size of 2^32 is the largest accepted and the first that does not fit in 32 bits; if it
    // were narrowed on the way it would come back as 0.
    const auto result = validate_reply(reply_json({{"download", download_json({{"size", "4294967296"}})}}), "brontavale",
                                       "0.1.5", ReleasePlatform::LinuxX64, DL);
    ASSERT_TRUE(result.has_value());
    const Download expected{"0.1.6", FILE_016, 4294967296, SHA, std::string(DL) + "/downloads/brontavale/" + FILE_016,
                            "linux-x64", "x86_64", "appimage"};
    EXPECT_EQ(std::get<Download>(*result), expected);
    // The product the program passes is checked too.
    for (const char* product : {"", "Brontavale", "bronta vale", "bronta/vale"}) {
        // The reply names the very same product, so a mismatch cannot be the cause: the name
        // itself has to be refused for being empty or for its capital, space or slash.
        EXPECT_FALSE(validate_reply(no_update({{"product", q(product)}}), product, "0.1.5", ReleasePlatform::LinuxX64, DL))
            << product;
    }
}

TEST(Feed, VersionsParseStrictlyAndOrderTotally) {
    // Covers a prefix, leading zeros, too few or too many parts, empty identifiers, foreign
    // characters and surrounding spaces. 18446744073709551616 is 2^64, one more than a 64-bit
    // number can hold.
    for (const char* bad : {"v1.0.0", "01.0.0", "1.00.0", "1.0", "1.0.0.0", "1.0.0-", "1.0.0+", "1.0.0-01", "1.0.0-a..b",
                            "1.0.0-a/b", "1.0.0+a/b", " 1.0.0", "1.0.0 ", "18446744073709551616.0.0", "", "1.0.0-a+"}) {
        EXPECT_FALSE(Version::parse(bad).has_value()) << bad;
    }
    // Leading zeros are allowed in build parts such as +001, though not in numeric pre-release
    // parts. A pre-release number may also be longer than 64 bits, while 2^64 - 1 is the largest
    // number for the major version.
    for (const char* good : {"0.0.0", "1.0.0-0", "1.0.0+001", "1.0.0-x-y.7+b.01", "18446744073709551615.0.0",
                             "1.0.0-99999999999999999999999"}) {
        const auto v = Version::parse(good);
        ASSERT_TRUE(v.has_value()) << good;
        // The text must come back unchanged, so +001 keeps its zeros and the long pre-release
        // number all its digits.
        EXPECT_EQ(v->text(), good);
    }
    // Each version ranks strictly below the next.
    const char* ascending[] = {"0.9.99",        "0.10.0",      "1.0.0-alpha", "1.0.0-alpha.1",
                               "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
                               "1.0.0-rc.1",     "1.0.0",       "1.0.0+1",     "1.0.0+2",
                               "1.0.0+10",       "1.0.0+a",     "1.0.0+a.b",   "1.0.1-1",
                               "1.0.1-99999999999999999999999", "1.0.1-a"};
    // Testing neighbours in both directions shows that each step is strict. Numbers compare by
    // value, so beta.2 is below beta.11, and they rank below words. Build parts count as well,
    // unlike in semantic versioning's precedence: 1.0.0 is below 1.0.0+1, and +2 is below +10.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const Version a = *Version::parse(ascending[i]);
        const Version b = *Version::parse(ascending[i + 1]);
        EXPECT_TRUE(version_le(a, b)) << ascending[i] << " <= " << ascending[i + 1];
        EXPECT_FALSE(version_le(b, a)) << ascending[i + 1] << " <= " << ascending[i];
    }
    // Equal versions satisfy the comparison too, so it means "not newer than" rather than "older
    // than".
    EXPECT_TRUE(version_le(*Version::parse("1.2.3"), *Version::parse("1.2.3")));
}

// --- Over loopback HTTPS ---

FeedSettings settings_for(const TlsServer& server, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    FeedSettings s;
    s.update_origin = server.origin();
    // The test replies name this origin in their records, so an offer would be refused if the
    // server's own origin were set here.
    s.download_origin = std::string(DL);
    s.http.ca_file = update_test::test_pki().ca.string();
    s.http.connect_timeout = limit;
    s.http.read_timeout = limit;
    // Above the default 10 s for connecting and reading, so that those limits act first in a
    // stall. TheWholeCheckIsBounded lowers it to test the total limit.
    s.check_timeout = std::chrono::seconds(20);
    return s;
}

// Fits only checks for version 0.1.5 on Linux x64. The order of the query's parameters counts,
// since the address is compared as text inside the error messages.
std::string expected_url(const TlsServer& server) {
    return server.origin() +
           "/api/products/brontavale/updates/latest?currentVersion=0.1.5&platform=linux-x64&arch=x86_64&channel=stable";
}

TEST(FeedOverHttps, AsksWithTheQueryAndNoHeadersOfItsOwn) {
    TlsServer server([](const std::string&) { return update_test::reply(reply_json()); });
    const auto result = check_release(settings_for(server), "brontavale", "0.1.5", ReleasePlatform::LinuxX64);
    ASSERT_TRUE(result.has_value()) << result.error().text();
    EXPECT_TRUE(std::holds_alternative<Download>(*result));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& head = requests[0];
    // The space after "stable" and the protocol behind it fix the end of the request line, so an
    // additional parameter would fail as well.
    EXPECT_TRUE(head.starts_with(
        "GET /api/products/brontavale/updates/latest?currentVersion=0.1.5&platform=linux-x64&arch=x86_64&channel=stable "
        "HTTP/1.1\r\n"))
        << head;
    // The leading line break ties each name to the start of a header line, so the same word inside
    // a value does not match.
    for (const char* header : {"\r\naccept:", "\r\naccept-encoding:", "\r\nuser-agent:"}) {
        std::string lower = head;
        // Header names ignore case, so the search runs on a lower-case copy. The cast to unsigned
        // char is needed because tolower is undefined for negative values other than EOF.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(lower.find(header), std::string::npos) << header << " in\n" << head;
    }
}

TEST(FeedOverHttps, OnlyA200CarriesTheRecord) {
    struct Case {
        std::string status_line;
        std::string body;
        std::string location;
        std::string expected;  // "{url}" stands for the full request address; empty: accepted
    };
    const std::string offer = reply_json();
    // For a code with a standard reason the message uses that one and not the server's: "503 Busy"
    // becomes "503 Service Unavailable", while the unassigned 599 keeps "Odd". Every refused
    // status below 500 is called a client error, even 203 and 302, and those from 500 up,
    // including 600, a server error.
    const Case cases[] = {
        {"HTTP/1.1 200 OK", offer, "", ""},
        {"HTTP/1.1 404 Not Found", "missing", "", "HTTP status client error (404 Not Found) for url ({url})"},
        {"HTTP/1.1 503 Busy", "", "", "HTTP status server error (503 Service Unavailable) for url ({url})"},
        {"HTTP/1.1 599 Odd", "", "", "HTTP status server error (599 Odd) for url ({url})"},
        // A valid offer under any other status is still refused.
        {"HTTP/1.1 302 Found", offer, "https://elsewhere.example/latest",
         "HTTP status client error (302 Found) for url ({url})"},
        {"HTTP/1.1 301 Moved", offer, "/api/products/brontavale/updates/latest?other=1",
         "HTTP status client error (301 Moved Permanently) for url ({url})"},
        {"HTTP/1.1 302 Found", "<html>moved</html>", "/elsewhere", "HTTP status client error (302 Found) for url ({url})"},
        {"HTTP/1.1 203 Non-Authoritative Information", offer, "",
         "HTTP status client error (203 Non-Authoritative Information) for url ({url})"},
        {"HTTP/1.1 206 Partial Content", offer, "", "HTTP status client error (206 Partial Content) for url ({url})"},
        {"HTTP/1.1 399 Odd", offer, "", "HTTP status client error (399 Odd) for url ({url})"},
        {"HTTP/1.1 600 Odd", offer, "", "HTTP status server error (600 Odd) for url ({url})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status_line);
        TlsServer server([&](const std::string&) {
            // The same valid offer is sent under several statuses, so the status alone has to
            // cause the refusal.
            Reply r = update_test::reply(c.body, c.status_line);
            if (!c.location.empty()) r.headers.push_back("Location: " + c.location);
            return r;
        });
        const auto result = check_release(settings_for(server), "brontavale", "0.1.5", ReleasePlatform::LinuxX64);
        EXPECT_EQ(server.connections(), 1) << "a redirect is not followed";
        if (c.expected.empty()) {
            ASSERT_TRUE(result.has_value()) << result.error().text();
            EXPECT_TRUE(std::holds_alternative<Download>(*result));
            continue;
        }
        ASSERT_FALSE(result.has_value());
        std::string expected = c.expected;
        // The address contains the server's origin and is only known once the server runs, so it
        // is put in here; 5 is the length of "{url}".
        if (const auto at = expected.find("{url}"); at != std::string::npos) expected.replace(at, 5, expected_url(server));
        EXPECT_EQ(result.error().text(), expected);
    }
}

TEST(FeedOverHttps, TheBodyIsLimitedTo128KiB) {
    const std::string valid = no_update();
    // With a stated length the excess can be known from the head; a chunked body shows it only as
    // the bytes are counted. Both must give the same result.
    for (const bool chunked : {false, true}) {
        struct Case {
            std::size_t size;
            bool ok;
        };
        // 131072 is 128 * 1024 and still accepted; a single byte more is refused.
        for (const Case c : {Case{131072, true}, Case{131073, false}}) {
            // Pads with spaces, which are allowed after the reply, so the longer body is still
            // valid JSON and only its size can be the reason for a refusal.
            std::string body = valid + std::string(c.size - valid.size(), ' ');
            TlsServer server([&](const std::string&) {
                Reply r = update_test::reply(body);
                r.chunked = chunked;
                return r;
            });
            const auto result = check_release(settings_for(server), "brontavale", "0.1.5", ReleasePlatform::LinuxX64);
            if (c.ok) {
                EXPECT_TRUE(result.has_value()) << c.size << (result ? "" : result.error().text());
            } else {
                ASSERT_FALSE(result.has_value()) << c.size;
                // An oversized body has an error of its own, apart from the one for a reply that
                // was read and found inconsistent.
                EXPECT_EQ(result.error(), UpdateError::of(UpdateErrorKind::ReplyTooLarge));
            }
        }
    }
}

TEST(FeedOverHttps, UntrustedPeersAndOtherSchemesSendNothing) {
    {
        // Connections are not counted here, because the peer can only be judged after connecting.
        // What matters is that the server has no request on record.
        TlsServer server([](const std::string&) { return update_test::reply(no_update()); }, ServerMode::ForeignTls);
        const auto result = check_release(settings_for(server), "brontavale", "0.1.5", ReleasePlatform::LinuxX64);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().text(), "error sending request for url (" + expected_url(server) + ")");
        EXPECT_TRUE(server.requests().empty());
    }
    {
        TlsServer server([](const std::string&) { return update_test::reply(no_update()); });
        FeedSettings s = settings_for(server);
        // Cuts off the five letters of "https" and puts "http" in front, so host and port stay the
        // same and only the scheme differs.
        s.update_origin = "http" + server.origin().substr(5);
        const auto result = check_release(s, "brontavale", "0.1.5", ReleasePlatform::LinuxX64);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().text(), "builder error for url (" + s.update_origin +
                                      "/api/products/brontavale/updates/latest?currentVersion=0.1.5&platform=linux-x64&"
                                      "arch=x86_64&channel=stable)");
        // Unlike with the untrusted peer above, the refusal comes before any connection is opened.
        EXPECT_EQ(server.connections(), 0);
    }
}

TEST(FeedOverHttps, StallsTimeOut) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        ServerMode mode;
        std::optional<std::size_t> stall_after;
        bool stall_head;
        // Decides which message is expected: once the head has arrived a time-out counts as a
        // failure to read the body, before that as a failure to send the request.
        bool head_sent;
    };
    // The three places where a server can fall silent: after 10 bytes of a longer body, before it
    // answers the request, and before the TLS handshake. The last one has to be ended by a limit
    // too, although no request was sent yet.
    const Case cases[] = {
        {"in the body", ServerMode::Tls, 10, false, true},
        {"before the head", ServerMode::Tls, std::nullopt, true, false},
        {"in the handshake", ServerMode::NoHandshake, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        TlsServer server(
            [&](const std::string&) {
                Reply r = update_test::reply(no_update());
                r.stall_after = c.stall_after;
                r.stall_head = c.stall_head;
                return r;
            },
            c.mode);
        const test_support::HangWatch watch(1s);
        // The 1 s limit covers both connecting and reading, so whichever of the two a stall runs
        // into ends it after the same time.
        const auto result = check_release(settings_for(server, 1s), "brontavale", "0.1.5", ReleasePlatform::LinuxX64);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().text(), c.head_sent ? "error decoding response body"
                                              : "error sending request for url (" + expected_url(server) + ")")
            << c.name;
        // Ended by the injected limit, far below the defaults of 10 s and 45 s.
        EXPECT_TRUE(watch.lasted_at_least(900ms)) << c.name;
        EXPECT_TRUE(watch.returned()) << c.name;
    }
}

TEST(FeedOverHttps, TheWholeCheckIsBounded) {
    using namespace std::chrono_literals;
    // Data keeps arriving, so only the check's own limit ends it.
    TlsServer server([&](const std::string&) {
        // The 100,000 spaces keep the body below the limit of 131,072 bytes, so its size cannot
        // end the check. Sent as 100 bytes each 20 ms, it needs at least 1,000 pieces.
        Reply r = update_test::reply(no_update() + std::string(100000, ' '));
        r.piece = 100;
        r.pace = 20ms;
        return r;
    });
    // The 5 s read limit is never reached with gaps of 20 ms, which leaves the total limit of 1 s
    // set next.
    FeedSettings s = settings_for(server, 5s);
    s.check_timeout = 1s;
    // The reply would take 20 s to arrive.
    const test_support::HangWatch watch(s.check_timeout);
    const auto result = check_release(s, "brontavale", "0.1.5", ReleasePlatform::LinuxX64);
    EXPECT_TRUE(watch.returned());
    ASSERT_FALSE(result.has_value());
    // The head had arrived, so running out of total time reads just like a stall in the body.
    EXPECT_EQ(result.error().text(), "error decoding response body");
}

}  // namespace
}  // namespace update_kit::feed_test
