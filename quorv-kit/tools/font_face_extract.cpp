// font-face-extract COLLECTION INDEX OUTPUT: writes face INDEX of an OpenType
// collection (.ttc) as a standalone font file. The build packs the kit's CJK
// fallback face this way; the collection itself holds five regional faces and
// is too large to carry whole.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
std::uint16_t be16(const std::vector<std::uint8_t>& b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

// The sum of big-endian 32-bit words, the last one zero-padded.
std::uint32_t checksum(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < length ? b[at + i + k] : 0u);
        sum += word;
    }
    return sum;
}

int fail(const char* what) {
    std::fprintf(stderr, "font-face-extract: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage: font-face-extract COLLECTION INDEX OUTPUT");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return fail("cannot read the collection");
    const std::vector<std::uint8_t> ttc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char* end = nullptr;
    const unsigned long index = std::strtoul(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0') return fail("the index is not a number");

    if (ttc.size() < 12 || std::memcmp(ttc.data(), "ttcf", 4) != 0) return fail("not a font collection");
    const std::uint32_t faces = be32(ttc, 8);
    if (index >= faces || 12 + 4 * std::size_t(faces) > ttc.size()) return fail("no such face in the collection");
    const std::size_t dir = be32(ttc, 12 + 4 * index);
    if (dir + 12 > ttc.size()) return fail("face directory out of range");
    const std::uint16_t tables = be16(ttc, dir + 4);
    if (dir + 12 + 16 * std::size_t(tables) > ttc.size()) return fail("table records out of range");

    // Offset table and records as in the collection, then every table
    // 4-byte aligned in record order, with the records pointing at the copies.
    const std::size_t header = 12 + 16 * std::size_t(tables);
    std::vector<std::uint8_t> out(ttc.begin() + std::ptrdiff_t(dir), ttc.begin() + std::ptrdiff_t(dir + header));
    std::size_t head_at = 0;
    for (std::size_t t = 0; t < tables; ++t) {
        const std::size_t record = 12 + 16 * t;
        const std::uint32_t offset = be32(out, record + 8);
        const std::uint32_t length = be32(out, record + 12);
        if (std::size_t(offset) + length > ttc.size()) return fail("table out of range");
        put32(out, record + 8, std::uint32_t(out.size()));
        if (std::memcmp(&out[record], "head", 4) == 0) head_at = out.size();
        out.insert(out.end(), ttc.begin() + offset, ttc.begin() + offset + length);
        out.resize((out.size() + 3) & ~std::size_t(3), 0);
    }
    // The whole-file checksum in 'head' covers the new layout.
    if (head_at != 0 && head_at + 12 <= out.size()) {
        put32(out, head_at + 8, 0);
        put32(out, head_at + 8, 0xB1B0AFBAu - checksum(out, 0, out.size()));
    }

    std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    file.close();
    if (!file) return fail("cannot write the output");
    return 0;
}
