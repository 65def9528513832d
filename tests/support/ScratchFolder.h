// Test helpers for file-system cases: a fresh folder removed afterwards, and a small tmpfs mounted
// over a folder so that a disk can really fill up or be read-only (root ignores permission bits,
// so a read-only mount is the honest way to refuse writes).
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace vantri::test {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vantri-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class TmpfsMount {
public:
    // `options` as for mount -o, e.g. "size=64k". The folder is made when missing.
    TmpfsMount(const std::filesystem::path& where, const std::string& options, bool readOnly)
        : where_(where) {
        std::error_code ec;
        std::filesystem::create_directories(where_, ec);
        unsigned long flags = MS_NOSUID | MS_NODEV;
        if (readOnly) {
            flags |= MS_RDONLY;
        }
        if (::mount("tmpfs", where_.c_str(), "tmpfs", flags, options.c_str()) == 0) {
            mounted_ = true;
        } else {
            error_ = std::string("cannot mount a tmpfs on ") + where_.string() + ": " +
                     std::strerror(errno) + " (needs root)";
        }
    }
    ~TmpfsMount() {
        if (mounted_) {
            ::umount2(where_.c_str(), MNT_DETACH);
        }
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::filesystem::path where_;
    bool mounted_ = false;
    std::string error_;
};

// Every entry in a folder, hidden ones included; empty when the folder is missing.
inline std::set<std::string> folderEntries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

} // namespace vantri::test
