// Runs a shell command line as a person types it, and returns its exit status and everything it
// printed (standard output and error together).
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace vantri::test {

struct CommandRun {
    int status = -1; // the exit status; -1 when it did not exit normally
    std::string out;
};

inline CommandRun runCommand(const std::string& commandLine) {
    CommandRun run;
    FILE* pipe = ::popen((commandLine + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        run.out.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace vantri::test
