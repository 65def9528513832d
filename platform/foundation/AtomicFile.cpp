#include "platform/foundation/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace vantri {

namespace {

FileError failure(const std::filesystem::path& path, std::string_view what, int code) {
    return {path.string() + ": " + std::string(what) + ": " + std::strerror(code), code};
}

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
    if (!writeAll(fd, contents) || ::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return code;
    }
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return code;
    }
    return temporary;
}

void syncFolder(const std::filesystem::path& folder) {
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

FileError writeFileAtomically(const std::filesystem::path& path, std::string_view contents) {
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const auto written =
        writeTemporaryFile(folder, "." + path.filename().string() + ".tmp.", contents);
    if (const int* code = std::get_if<int>(&written)) {
        return failure(path, "cannot write", *code);
    }
    const auto& temporary = std::get<std::filesystem::path>(written);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return failure(path, "cannot replace", code);
    }
    // The rename is durable only once the folder's entry is on disk.
    syncFolder(folder);
    return {};
}

FileError createDirectories(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return failure(partial, "cannot create folder", errno);
        }
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        return failure(folder, "cannot create folder", errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return failure(folder, "not a folder", ENOTDIR);
    }
    return {};
}

} // namespace vantri
