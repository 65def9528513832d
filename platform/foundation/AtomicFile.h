// Writing a file so that readers only ever see the old or the new contents: a temporary file in
// the same folder, flushed to disk, renamed over the target, and the folder flushed too.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace vantri {

struct FileError {
    std::string message; // names the file and what went wrong, e.g. "No space left on device"
    int code = 0;        // errno
};

// Returns an empty message on success. On failure the target is untouched and no temporary file
// is left behind.
FileError writeFileAtomically(const std::filesystem::path& path, std::string_view contents);

// Writes `contents` to a new hidden file "<prefix><unique>.tmp" in `folder` and flushes it to
// disk. On success returns its path (the caller renames or removes it); on failure errno, and
// nothing is left behind.
std::variant<std::filesystem::path, int> writeTemporaryFile(const std::filesystem::path& folder,
                                                            std::string_view prefix,
                                                            std::string_view contents);

// Flushes a folder's entries (a rename or link in it) to disk; failures are ignored.
void syncFolder(const std::filesystem::path& folder);

// Makes a folder and its parents (mode 0700 for new ones); empty message on success.
FileError createDirectories(const std::filesystem::path& folder);

} // namespace vantri
