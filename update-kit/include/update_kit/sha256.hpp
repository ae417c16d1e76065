#pragma once
// SHA-256 fed piece by piece, so a download is hashed while it arrives.
#include <cstddef>
#include <span>
#include <string>

namespace update_kit {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::byte> bytes);
    void update(std::string_view bytes) { update(std::as_bytes(std::span(bytes.data(), bytes.size()))); }
    // The digest as 64 lower-case hexadecimal digits; the state is spent.
    std::string hex_digest();

private:
    void* ctx_;  // EVP_MD_CTX, kept out of this header
};

}  // namespace update_kit
