// The standalone program's entry: answer a console command and exit.
#include <cstdio>
#include <string_view>
#include <vector>

#include "shell/command_line.hpp"

namespace {

void write_all(std::FILE* stream, const std::string& text) {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    const brontavale::CommandResult result = brontavale::run_command(brontavale::parse_command_line(arguments));
    write_all(stdout, result.standard_output);
    write_all(stderr, result.standard_error);
    return result.exit_code;
}
