// Writing a file so that readers only ever see the old or the new contents: a temporary file in
// the same folder, flushed to disk, renamed over the target, and the folder flushed too. Also the
// pieces every store of the app's files shares: the writers' lock, the clean-up of temporaries a
// killed writer left, setting a damaged file aside, and reading a file no larger than a limit.
#pragma once

#include <cstdint>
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
// is left behind. A target that is a symbolic link keeps being one: the file it points to is
// replaced, atomically, in its own folder (as editors do with dotfiles kept elsewhere).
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

// Where a write to `path` lands: `path` itself, or the file its chain of symbolic links names.
std::filesystem::path resolveSymbolicLinks(const std::filesystem::path& path);

// The hidden name prefix of writeFileAtomically's temporaries for `path`.
std::string temporaryPrefix(const std::filesystem::path& path);

// Removes the files in `folder` whose names start with `prefix`: temporaries left by writers
// killed before their rename. Call only while holding the lock every writer of them takes, as
// then none of them is still being written.
void removeStaleTemporaries(const std::filesystem::path& folder, std::string_view prefix);

// Holds an exclusive lock (flock) on `lockFile`, made when missing, for as long as it lives.
// Writers of one file all lock the same lock file, so they take turns across processes. An
// existing folder is locked itself, with nothing made in it.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& lockFile);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Empty when the lock is held.
    const std::string& error() const { return error_; }
    int errorCode() const { return code_; } // errno, 0 when held

private:
    int fd_ = -1;
    std::string error_;
    int code_ = 0;
};

// Moves a damaged `file` aside to "<file>.damaged-<stamp>", or "...-<stamp>-1", "-2", ... when
// that name is taken, never over another file. Returns the new path, or why it could not.
std::variant<std::filesystem::path, FileError> moveAside(const std::filesystem::path& file,
                                                         std::string_view stamp);

// A whole file read into memory, or why not. A file larger than `maxBytes` is refused before
// anything is allocated for it, with a message naming the file and the limit for `kind` ("a
// world file").
struct FileContents {
    std::string text;
    bool missing = false;  // no such file (error is empty)
    bool tooLarge = false; // larger than the limit (error names the file and the limit)
    std::string error;     // empty when `text` holds the file
    int code = 0;          // errno for read errors
};
FileContents readFileWithLimit(const std::filesystem::path& path, std::uintmax_t maxBytes,
                               std::string_view kind = "this file");

// "200 MB", "64 KB", "512 bytes": a size for messages.
std::string describeBytes(std::uintmax_t bytes);

} // namespace vantri
