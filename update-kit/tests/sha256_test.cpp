/*
 * Compares the SHA-256 implementation with known digests, feeding each message once as a whole and
 * once in uneven pieces. Both ways must agree, because the digest may depend only on the bytes and
 * not on how they were split.
 */
#include "update_kit/sha256.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace sha256_test {

namespace {

// The published SHA-256 test vectors (FIPS 180-2 examples and the NIST
// short and long messages).
TEST(Sha256, KnownAnswers) {
    const struct {
        std::string message;
        std::string_view digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // Names a failing case by its length, as printing a message of a million bytes would swamp
        // the output.
        SCOPED_TRACE(c.message.size());
        update_kit::Sha256 whole;
        whole.update(c.message);
        EXPECT_EQ(whole.hex_digest(), c.digest);

        // A download arrives in pieces of any size, empty ones included.
        update_kit::Sha256 pieces;
        std::string_view rest = c.message;
        // Piece sizes run 0, 13, 104, 741, then 5200 % 4099 = 1101, and stay below 4099, so pieces
        // end at many different offsets within the hash's 64-byte blocks. substr shortens the last
        // piece to what is left. The empty message skips the loop and is finished without any
        // update.
        for (std::size_t n = 0; !rest.empty(); n = (n * 7 + 13) % 4099) {
            const std::string_view piece = rest.substr(0, n);
            pieces.update(piece);
            rest.remove_prefix(piece.size());
        }
        EXPECT_EQ(pieces.hex_digest(), c.digest);
    }
}

}  // namespace

}  // namespace sha256_test
