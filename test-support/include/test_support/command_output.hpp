#pragma once
// A shell command's output, read on a thread of its own while the caller
// keeps its event loop going: a command that talks to the caller (another X
// client asking for the caller's selection) waits for the caller to answer.
// Header-only.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace test_support {

// Calls `step` (one turn of the caller's loop, a few milliseconds long)
// until the command has ended, at most `steps` times.
template <class Step>
std::string command_output_while(const std::string& command, Step&& step, int steps = 1000) {
    std::string out;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
            ::pclose(pipe);
        }
        done.store(true);
    });
    for (int i = 0; i < steps && !done.load(); ++i) step();
    reader.join();
    return out;
}

}  // namespace test_support
