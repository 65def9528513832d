// One picture of a run's key moments side by side: each snapshot scaled down, in the order they
// were taken, with its file name beneath it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantri {

// Writes the sheet as a PNG file, atomically; an empty message on success.
std::string writeContactSheet(const std::vector<std::filesystem::path>& pictures,
                              const std::filesystem::path& sheet);

} // namespace vantri
