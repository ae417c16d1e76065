/*
 * Checks which addresses count as web addresses, and that opening anything else fails with an
 * error before a program is started.
 */
#include "platform/web_address.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace web_address_test {

TEST(WebAddress, OnlyAbsoluteHttpAndHttpsWithAHost) {
    struct Case {
        std::string_view address;
        bool web;
    };
    const Case cases[] = {
        {"https://varnok.software/privacy", true},
        {"http://example.org", true},
        {"HTTPS://Example.org/x?y=1", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"-e", false},
        {"--help", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.org", false},
        {"vscode://open", false},
        {"https://", false},
        {"https:///path", false},
        {"https:example.org", false},
        {"//example.org", false},
        {"example.org", false},
        {"https://exa mple.org", false},
        {"https://example.org/\n-x", false},
        {" https://example.org", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::is_web_address(c.address), c.web) << c.address;
}

TEST(WebAddress, OpenRefusesWhatIsNoWebAddressBeforeStartingAnything) {
    for (const std::string_view address : {"", "--help", "file:///etc/passwd"}) {
        const auto opened = platform::open_url(address);
        ASSERT_FALSE(opened.has_value()) << address;
        // The step "address" shows that the refusal came from the address check and not from a
        // failed launch.
        EXPECT_EQ(opened.error().step, "address") << address;
    }
}

}  // namespace web_address_test
