/*
 * Writes a file so that readers see either the old or the new contents whole: the data goes to a
 * uniquely named temporary in the target's folder, is flushed to disk, renamed over the target
 * found by following links, and the folder is then flushed. Beside it are helpers to sweep
 * leftover temporaries by prefix, to hold an exclusive advisory lock for an object's lifetime, to
 * move a damaged file aside without replacing another, to read a file under a size cap and to
 * create a folder path. Failures carry the path, the action and the system's error text.
 */
#include "platform/foundation/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantri {

namespace {

// Messages read "path: action: system text", such as "/d/f: cannot write: Permission denied", with
// the errno kept beside it.
FileError failure(const std::filesystem::path& path, std::string_view what, int code) {
    return {path.string() + ": " + std::string(what) + ": " + std::strerror(code), code};
}

// write may take fewer bytes than asked; the loop advances past what was taken and retries on
// EINTR, leaving errno set on any other failure.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string uniqueSuffix() {
    // One generator per thread, seeded once; with the process id in the name, clashes between
    // threads and processes are unlikely, and O_EXCL refuses any that happen.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return std::to_string(::getpid()) + "." + std::to_string(rng());
}

} // namespace

std::variant<std::filesystem::path, int> writeTemporaryFile(const std::filesystem::path& folder,
                                                            std::string_view prefix,
                                                            std::string_view contents) {
    const std::filesystem::path temporary =
        folder / (std::string(prefix) + uniqueSuffix() + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return errno;
    }
    // The data is flushed before the rename so the new name never points at unwritten contents; on
    // failure the temporary is removed.
    if (!writeAll(fd, contents) || ::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return code;
    }
    // close can report a deferred write error, so it is checked like the writes.
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return code;
    }
    return temporary;
}

void syncFolder(const std::filesystem::path& folder) {
    // Best effort: a folder that cannot be opened or flushed is skipped silently.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

std::filesystem::path resolveSymbolicLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    // As many links as the kernel follows before giving up with ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        // symlink_status does not follow the link; a missing or non-link path stops the walk and
        // is returned as it is.
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec))) {
            break;
        }
        const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
        if (ec) {
            break;
        }
        // A relative target is taken from the link's own folder: /d/a pointing to b becomes /d/b.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
}

std::string temporaryPrefix(const std::filesystem::path& path) {
    // For settings.json this gives ".settings.json.tmp.", a hidden name that the sweep in
    // removeStaleTemporaries can match.
    return "." + path.filename().string() + ".tmp.";
}

FileError writeFileAtomically(const std::filesystem::path& link, std::string_view contents) {
    // Renaming over a symbolic link would replace the link with a file, and the file it pointed
    // to would silently stop being updated.
    const std::filesystem::path path = resolveSymbolicLinks(link);
    // A bare file name lives in the working folder.
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const auto written = writeTemporaryFile(folder, temporaryPrefix(path), contents);
    if (const int* code = std::get_if<int>(&written)) {
        return failure(path, "cannot write", *code);
    }
    const auto& temporary = std::get<std::filesystem::path>(written);
    // The temporary is made in the target's folder, so the rename stays on one file system and
    // replaces the target in a single step.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return failure(path, "cannot replace", code);
    }
    // The rename is durable only once the folder's entry is on disk.
    syncFolder(folder);
    return {};
}

// Errors while listing end the sweep and removal errors are ignored; an empty prefix matches every
// entry.
void removeStaleTemporaries(const std::filesystem::path& folder, std::string_view prefix) {
    std::error_code ec;
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    for (auto it = std::filesystem::directory_iterator(where, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (it->path().filename().string().starts_with(prefix)) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

FileLock::FileLock(const std::filesystem::path& lockFile) {
    // The lock file is created if absent, readable and writable by its owner only.
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0 && errno == EISDIR) {
        // A folder is locked as it is, so that nothing need be added to it.
        fd_ = ::open(lockFile.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd_ < 0) {
        code_ = errno;
        error_ = failure(lockFile, "cannot open lock", code_).message;
        return;
    }
    // Blocks until the exclusive lock is held, retrying on EINTR; any other error leaves the
    // object holding no descriptor, with the code and message recorded.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            code_ = errno;
            error_ = failure(lockFile, "cannot lock", code_).message;
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

FileLock::~FileLock() {
    // Only a lock that was taken is released.
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

std::variant<std::filesystem::path, FileError> moveAside(const std::filesystem::path& file,
                                                         std::string_view stamp) {
    // For f.json and stamp S the names tried are f.json.damaged-S, then f.json.damaged-S-1 up to
    // -999.
    const std::string stem = file.string() + ".damaged-" + std::string(stamp);
    // Names dated to the second repeat; an earlier damaged file must not be overwritten.
    for (int n = 0; n < 1000; ++n) {
        const std::string target = n == 0 ? stem : stem + "-" + std::to_string(n);
        // RENAME_NOREPLACE fails with EEXIST when the name is taken, which moves on to the next
        // suffix.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            syncFolder(file.parent_path());
            return std::filesystem::path(target);
        }
        int code = errno;
        if (code == EINVAL || code == ENOSYS || code == EOPNOTSUPP) {
            // No exclusive rename on this file system: a hard link never replaces either.
            if (::link(file.c_str(), target.c_str()) == 0) {
                ::unlink(file.c_str());
                return std::filesystem::path(target);
            }
            code = errno;
        }
        // Any error other than a taken name stops at once; when all 1000 names are taken the
        // result is EEXIST.
        if (code != EEXIST) {
            return failure(file, "cannot move aside", code);
        }
    }
    return failure(file, "cannot move aside", EEXIST);
}

std::string describeBytes(std::uintmax_t bytes) {
    constexpr std::uintmax_t kKB = 1024, kMB = 1024 * 1024, kGB = 1024 * 1024 * 1024;
    // Whole units, with tenths only where they show.
    const auto in = [bytes](std::uintmax_t unit, const char* name) {
        // Tenths are truncated, not rounded: 1572864 bytes gives 524288 * 10 / 1048576 = 5, so
        // "1.5 MB", while 1048577 gives 0 tenths, so "1 MB".
        const std::uintmax_t tenths = bytes % unit * 10 / unit;
        return std::to_string(bytes / unit) + (tenths ? "." + std::to_string(tenths) : "") + name;
    };
    if (bytes >= kGB) {
        return in(kGB, " GB");
    }
    if (bytes >= kMB) {
        return in(kMB, " MB");
    }
    if (bytes >= kKB) {
        // Kilobytes show whole units only: 1536 bytes reads "1 KB".
        return std::to_string(bytes / kKB) + " KB";
    }
    // 1 reads "1 byte", 0 reads "0 bytes".
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

FileContents readFileWithLimit(const std::filesystem::path& path, std::uintmax_t maxBytes,
                               std::string_view kind) {
    FileContents contents;
    // With a limit of 1048576 and a size of 1048600 both round to "1 MB", so exact byte counts are
    // shown; an unknown size reads "larger than the ... limit".
    const auto tooLarge = [&](std::optional<std::uintmax_t> bytes) {
        contents.tooLarge = true;
        std::string size = bytes ? describeBytes(*bytes) : std::string();
        std::string limit = describeBytes(maxBytes);
        if (bytes && size == limit) {
            // Just over the limit: rounded, the two would read the same.
            size = std::to_string(*bytes) + " bytes";
            limit = std::to_string(maxBytes) + " bytes";
        }
        contents.error = path.string() + ": " +
                         (size.empty() ? "larger" : "is " + size + ", larger") + " than the " +
                         limit + " limit for " + std::string(kind);
        return contents;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        contents.code = errno;
        // A folder on the way that is a file means no such file, too.
        if (errno == ENOENT || errno == ENOTDIR) {
            // A missing file sets only missing and the code, not an error message.
            contents.missing = true;
        } else {
            contents.error = failure(path, "cannot read", contents.code).message;
        }
        return contents;
    }
    struct stat st {};
    // A regular file whose recorded size is already over the cap is refused without reading; if
    // fstat fails, st stays zeroed and the read loop applies the cap instead.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return tooLarge(static_cast<std::uintmax_t>(st.st_size));
    }
    // The size can change under us, and pipes have none: the limit holds for what is read too.
    if (S_ISREG(st.st_mode)) {
        contents.text.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            contents.code = errno;
            contents.error = failure(path, "cannot read", contents.code).message;
            contents.text.clear();
            ::close(fd);
            return contents;
        }
        if (n == 0) {
            break;
        }
        // The cap is checked before appending, so a file of exactly maxBytes is accepted and the
        // text never exceeds the cap.
        if (contents.text.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            contents.text = std::string();
            return tooLarge(std::nullopt);
        }
        contents.text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return contents;
}

FileError createDirectories(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    // Each prefix is created in turn with owner-only access; EEXIST is accepted for every part,
    // including an existing file, which the stat below catches.
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return failure(partial, "cannot create folder", errno);
        }
    }
    struct stat st {};
    // The final check confirms the whole path is a folder; an empty path fails here with ENOENT.
    if (::stat(folder.c_str(), &st) != 0) {
        return failure(folder, "cannot create folder", errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return failure(folder, "not a folder", ENOTDIR);
    }
    return {};
}

} // namespace vantri
