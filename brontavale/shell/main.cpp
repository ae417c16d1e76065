// The standalone program's entry: answer a console command and exit.
#include <cstdio>
#include <string_view>
#include <vector>

#include "shell/command_line.hpp"

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    const brontavale::CommandResult result = brontavale::run_command(brontavale::parse_command_line(arguments));
    return brontavale::write_command_result(result, stdout, stderr);
}
