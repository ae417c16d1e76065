/*
 * Computes a SHA-256 digest piece by piece through an OpenSSL context that the object owns from
 * constructor to destructor.
 */
#include "update_kit/sha256.hpp"

#include <openssl/evp.h>

#include <cstdlib>

namespace update_kit {
namespace {

EVP_MD_CTX* context(void* p) { return static_cast<EVP_MD_CTX*>(p); }

}  // namespace

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    // Only allocation failure can make these fail; there is no sensible
    // way on from that.
    if (!ctx_ || EVP_DigestInit_ex(context(ctx_), EVP_sha256(), nullptr) != 1) std::abort();
}

Sha256::~Sha256() { EVP_MD_CTX_free(context(ctx_)); }

void Sha256::update(std::span<const std::byte> bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(context(ctx_), bytes.data(), bytes.size());
}

// Finalises the context, so call it once, after the last update; OpenSSL accepts no more input
// without a new init.
std::string Sha256::hex_digest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context(ctx_), digest, &length);
    constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: byte 0x4F gives "4", then "f".
        out += HEX[digest[i] >> 4];
        out += HEX[digest[i] & 0xF];
    }
    return out;
}

}  // namespace update_kit
