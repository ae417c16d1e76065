#pragma once
// The CJK fallback face: searched for as a file beside the program or the
// plug-in library first, so a packaged installation can ship it plainly; else
// unpacked from the Brotli-packed copy linked into the module; else read from
// the system's Noto collection. Every failing candidate is skipped silently.
//
// This part knows nothing of the toolkit (the kit's font registration turns
// the bytes into a face), so it can be built and tested on its own.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

namespace quorv_kit {

// Candidates are read, and packed ones decoded, to at most this many bytes; a
// larger file or a stream that unpacks past it is skipped.
inline constexpr std::size_t FONT_FILE_CAP = std::size_t(64) << 20;

inline constexpr std::string_view CJK_FONT_FILE = "NotoSansCJKsc-Regular.otf";
inline constexpr std::string_view CJK_PACKED_FONT_FILE = "NotoSansCJKsc-Regular.otf.br";
// The folders under each searched folder that may hold the face, in order.
inline constexpr std::string_view CJK_FONT_FOLDERS[] = {"share/varnok-software/fonts", "Resources/fonts",
                                                        "resources/fonts", "fonts"};
// A base folder and this many of its ancestors are searched.
inline constexpr int CJK_SEARCH_ANCESTORS = 5;
// The last resort: face "Noto Sans CJK SC" of the system's collection.
inline constexpr std::string_view SYSTEM_CJK_COLLECTION = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
inline constexpr std::uint32_t SYSTEM_CJK_FACE_INDEX = 2;

// Font bytes shared by every face made from them, and the face's index in a
// collection (0 for a single font).
struct CjkFont {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // null: nothing found
    std::uint32_t index = 0;

    bool empty() const { return !bytes || bytes->empty(); }
};

// At least 12 bytes starting with a TrueType, CFF OpenType, Apple "true" or
// collection ("ttcf") signature.
bool looks_like_font(std::span<const std::uint8_t> bytes);

// Brotli-decodes into a buffer that starts at 16 MiB and grows to at most
// FONT_FILE_CAP; none on a decoding error, a larger result, one that fails
// the signature test, or a stop requested before it ends.
std::optional<std::vector<std::uint8_t>> unpack_font(std::span<const std::uint8_t> packed, std::stop_token stop = {});

// A regular file of at most FONT_FILE_CAP bytes, opened without blocking
// (FIFOs, devices and links to them are refused); decoded first when its
// extension is ".br"; none unless the result looks like a font.
std::optional<std::vector<std::uint8_t>> read_font_file(const std::filesystem::path& path, std::stop_token stop = {});

// The folder of the module holding the kit's code: the plug-in library's own
// folder when the kit is linked into it, else the program's.
std::optional<std::filesystem::path> module_dir();

// The folders the search starts from: the module folder, then the
// executable's folder unless it is the same one.
std::vector<std::filesystem::path> cjk_base_folders(const std::optional<std::filesystem::path>& module_folder,
                                                    const std::optional<std::filesystem::path>& executable_folder);

struct FoundFontFile {
    std::filesystem::path path;
    std::vector<std::uint8_t> bytes;
};

// The file search alone: for each base folder, it and its ancestors (at most
// CJK_SEARCH_ANCESTORS above it), in each the CJK_FONT_FOLDERS, in each the
// packed file before the plain one; the first that yields a font. A
// candidate counts only when it, its folders and every folder from there down
// to the base are owned by this user or root and writable by nobody else.
std::optional<FoundFontFile> find_cjk_font_file(std::span<const std::filesystem::path> bases, std::stop_token stop = {});

// The whole search, uncached: the files, then the packed copy, then the
// system collection; empty when all fail or once a stop is requested.
CjkFont search_cjk_font(std::span<const std::filesystem::path> bases, std::stop_token stop = {});

// The Brotli-packed face linked into this module.
std::span<const std::uint8_t> packed_cjk_font();

// A value computed once, by the first caller; concurrent first callers wait
// for that one computation and then all see the same value.
template <class T>
class OnceCell {
public:
    template <class F>
    const T& get_or_init(F&& init) {
        std::call_once(flag_, [&] {
            value_.emplace(std::forward<F>(init)());
            ready_.store(true, std::memory_order_release);  // pairs with get_if_ready
        });
        return *value_;
    }
    // The value when it has been computed, without waiting; else null.
    const T* get_if_ready() const {
        return ready_.load(std::memory_order_acquire) ? &*value_ : nullptr;
    }

private:
    std::once_flag flag_;
    std::optional<T> value_;
    std::atomic<bool> ready_{false};
};

// The CJK face of this process, searched for from this module's and the
// executable's folders: by the worker below, or by a caller that comes
// before the worker has found it, at the caller's own priority (the worker
// then stops; one such caller searches at a time, the others wait for it).
// Every call, from any thread, returns the same bytes.
const CjkFont& cjk_font_data();
// The same once the search has ended, without waiting for it; else null.
const CjkFont* cjk_font_if_found();

// Starts that search on a worker thread at background priority, so the
// unpacking (a hundred milliseconds and more of processor time) is done
// beside the start, not before it, even on one processor: the program at
// start, the plug-in when it is set up (never from a library constructor).
// Later calls do nothing. When the module is unloaded or the process ends, a
// search still running is stopped and the worker joined.
void start_cjk_font_search();

}  // namespace quorv_kit
