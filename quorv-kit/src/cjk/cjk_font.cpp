#include "quorv_kit/cjk_font.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/files.hpp"
#include "platform/modules.hpp"
#include "platform/priority.hpp"

// Bounds of the packed face, placed by the build (see cjk_packed.cpp).
extern "C" const std::uint8_t quorv_kit_cjk_packed_begin[];
extern "C" const std::uint8_t quorv_kit_cjk_packed_end[];

namespace quorv_kit {
namespace {

constexpr std::size_t UNPACK_START = std::size_t(16) << 20;
// About a millisecond of decoding.
constexpr std::size_t UNPACK_SLICE = std::size_t(64) << 10;

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

bool looks_like_font(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12) return false;
    static constexpr std::uint8_t SIGNATURES[][4] = {
        {0x00, 0x01, 0x00, 0x00}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}, {'t', 't', 'c', 'f'}};
    return std::any_of(std::begin(SIGNATURES), std::end(SIGNATURES),
                       [&](const std::uint8_t(&s)[4]) { return std::memcmp(bytes.data(), s, 4) == 0; });
}

std::optional<std::vector<std::uint8_t>> unpack_font(std::span<const std::uint8_t> packed, std::stop_token stop) {
    struct Decoder {
        BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        ~Decoder() {
            if (state != nullptr) BrotliDecoderDestroyInstance(state);
        }
    } decoder;
    if (decoder.state == nullptr) return std::nullopt;

    // Room reserved, not written: the decoder's output is appended straight
    // from its ring buffer, and pages past the end are never touched, so a
    // large unused tail costs address space only.
    std::vector<std::uint8_t> out;
    out.reserve(std::min(UNPACK_START, FONT_FILE_CAP));
    // The input goes in by slices, so a stop is seen within a slice's work.
    std::size_t fed = 0;
    std::size_t in_left = 0;
    const std::uint8_t* in = packed.data();
    for (;;) {
        if (stop.stop_requested()) return std::nullopt;
        if (in_left == 0) {
            in = packed.data() + fed;
            in_left = std::min(UNPACK_SLICE, packed.size() - fed);
            fed += in_left;
        }
        std::size_t no_room = 0;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.state, &in_left, &in, &no_room, nullptr, nullptr);
        bool took = false;
        while (BrotliDecoderHasMoreOutput(decoder.state) != BROTLI_FALSE) {
            took = true;
            std::size_t size = 0;  // all there is
            const std::uint8_t* chunk = BrotliDecoderTakeOutput(decoder.state, &size);
            // A stream that would unpack past the cap is refused, not followed.
            if (size > FONT_FILE_CAP - out.size()) return std::nullopt;
            if (size > out.capacity() - out.size()) {
                out.reserve(std::min(std::max(2 * out.capacity(), out.size() + size), FONT_FILE_CAP));
            }
            out.insert(out.end(), chunk, chunk + size);
        }
        if (result == BROTLI_DECODER_RESULT_SUCCESS) break;
        // Truncated: the decoder wants more than there is.
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
            if (fed == packed.size()) return std::nullopt;
            continue;
        }
        // Corrupt, or (never seen) asking for room with nothing to take.
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT || !took) return std::nullopt;
    }
    if (!looks_like_font(out)) return std::nullopt;
    return out;
}

std::optional<std::vector<std::uint8_t>> read_font_file(const std::filesystem::path& path, std::stop_token stop) {
    const auto read = platform::read_regular_file(path, FONT_FILE_CAP);
    if (!read) return std::nullopt;
    if (path.extension() == ".br") return unpack_font(bytes_of(*read), stop);
    const std::span<const std::uint8_t> bytes = bytes_of(*read);
    if (!looks_like_font(bytes)) return std::nullopt;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::filesystem::path> cjk_base_folders(const std::optional<std::filesystem::path>& module_folder,
                                                    const std::optional<std::filesystem::path>& executable_folder) {
    std::vector<std::filesystem::path> bases;
    if (module_folder && !module_folder->empty()) bases.push_back(*module_folder);
    // path equality compares component by component.
    if (executable_folder && !executable_folder->empty() &&
        std::find(bases.begin(), bases.end(), *executable_folder) == bases.end()) {
        bases.push_back(*executable_folder);
    }
    return bases;
}

namespace {

// Another user's file is never parsed: a candidate counts only when it, its
// folders below the searched one and every folder from there down to the
// module's own belong to this user or root and nobody else may write them
// (a parent such as /tmp, where an AppImage is mounted, is writable by all).
using platform::owned_safely;

// The folders of `relative` under `folder`, then the candidate itself.
bool owned_safely_below(const std::filesystem::path& folder, std::string_view relative,
                        const std::filesystem::path& candidate) {
    std::filesystem::path step = folder;
    for (const std::filesystem::path& part : std::filesystem::path(relative)) {
        step /= part;
        if (!owned_safely(step)) return false;
    }
    return owned_safely(candidate);
}

}  // namespace

std::optional<FoundFontFile> find_cjk_font_file(std::span<const std::filesystem::path> bases, std::stop_token stop) {
    for (const std::filesystem::path& base : bases) {
        std::filesystem::path folder = base;
        for (int level = 0; level <= CJK_SEARCH_ANCESTORS; ++level) {
            std::error_code ignored;
            if (!std::filesystem::exists(folder, ignored)) break;
            // Every higher folder's chain runs through this one.
            if (!owned_safely(folder)) break;
            for (const std::string_view relative : CJK_FONT_FOLDERS) {
                for (const std::string_view name : {CJK_PACKED_FONT_FILE, CJK_FONT_FILE}) {
                    std::filesystem::path candidate = folder / relative / name;
                    if (!owned_safely_below(folder, relative, candidate)) continue;
                    if (stop.stop_requested()) return std::nullopt;
                    if (auto bytes = read_font_file(candidate, stop)) return FoundFontFile{std::move(candidate), std::move(*bytes)};
                }
            }
            std::filesystem::path parent = folder.parent_path();
            if (parent == folder || parent.empty()) break;  // the root
            folder = std::move(parent);
        }
    }
    return std::nullopt;
}

std::span<const std::uint8_t> packed_cjk_font() {
    return {quorv_kit_cjk_packed_begin, std::size_t(quorv_kit_cjk_packed_end - quorv_kit_cjk_packed_begin)};
}

CjkFont search_cjk_font(std::span<const std::filesystem::path> bases, std::stop_token stop) {
    const auto shared = [](std::vector<std::uint8_t> bytes) {
        return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    };
    if (auto found = find_cjk_font_file(bases, stop)) return {shared(std::move(found->bytes)), 0};
    if (auto unpacked = unpack_font(packed_cjk_font(), stop)) return {shared(std::move(*unpacked)), 0};
    if (stop.stop_requested()) return {};
    if (auto system = read_font_file(std::filesystem::path(SYSTEM_CJK_COLLECTION), stop)) {
        return {shared(std::move(*system)), SYSTEM_CJK_FACE_INDEX};
    }
    return {};
}

namespace {

// One record, so the worker (declared last) is joined before the cell it
// fills is destroyed. At the end of the process or the module the search is
// stopped first: at background priority on a busy machine it could take
// seconds more, and the end would wait for a face nobody will draw.
struct CjkSearchState {
    ~CjkSearchState() { stop.request_stop(); }

    OnceCell<CjkFont> cell;
    std::mutex searching;  // one caller's own search at a time
    std::stop_source stop;  // the worker's
    std::once_flag worker_started;
    std::jthread worker;
};

CjkSearchState& cjk_search_state() {
    static CjkSearchState state;
    return state;
}

std::vector<std::filesystem::path> search_bases() {
    const auto exe = platform::executable_file();
    return cjk_base_folders(module_dir(), exe ? std::optional(exe->parent_path()) : std::nullopt);
}

}  // namespace

const CjkFont& cjk_font_data() {
    CjkSearchState& state = cjk_search_state();
    if (const CjkFont* found = state.cell.get_if_ready()) return *found;
    // Needed now. Waiting for the worker at background priority took seconds
    // on a busy machine (a first frame in Japanese, 13 s), so the caller
    // searches at its own priority and the worker stops.
    const std::lock_guard lock(state.searching);
    if (const CjkFont* found = state.cell.get_if_ready()) return *found;
    state.stop.request_stop();
    CjkFont found = search_cjk_font(search_bases());
    return state.cell.get_or_init([&] { return std::move(found); });
}

const CjkFont* cjk_font_if_found() { return cjk_search_state().cell.get_if_ready(); }

void start_cjk_font_search() {
    CjkSearchState& state = cjk_search_state();
    std::call_once(state.worker_started, [&] {
        state.worker = std::jthread([&state] {
            (void)platform::lower_to_background_priority();
            CjkFont found = search_cjk_font(search_bases(), state.stop.get_token());
            // A stopped search found nothing; whoever stopped it has the face.
            if (!state.stop.stop_requested()) (void)state.cell.get_or_init([&] { return std::move(found); });
        });
    });
}

}  // namespace quorv_kit
