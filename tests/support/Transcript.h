// Reading what a run of the program left behind: a whole file, and a transcript's JSON lines.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vantri::test {

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each line of `out`/transcript.jsonl, parsed.
inline std::vector<nlohmann::json> transcript(const std::filesystem::path& out) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(readFile(out / "transcript.jsonl"));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

} // namespace vantri::test
