// A shared library with the kit's module lookup linked in, as the plug-in
// library has it: the test loads it and asks which folder it sees.
#include <cstring>
#include <string>

#include "quorv_kit/cjk_font.hpp"

extern "C" __attribute__((visibility("default"))) bool probe_module_dir(char* out, std::size_t size) {
    const auto dir = quorv_kit::module_dir();
    if (!dir) return false;
    const std::string text = dir->string();
    if (text.size() + 1 > size) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}
