// The per-user key-value store the app keeps its few values in between launches. Values live in
// one JSON file; every change is written through at once, atomically and durably, under a file
// lock, so that two processes writing at once lose nothing and a crash never leaves a torn file.
#pragma once

#include "platform/foundation/PropertyList.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vantri {

using NSDefaultsValue = NSPropertyValue;
using NSDefaultsOtherValue = NSOtherValue;
using NSDefaultsDictionary = NSPropertyDictionary;

// What a defaults file holds: its values, or the reason it is damaged (`problem` not empty).
struct NSUserDefaultsContents {
    NSDefaultsDictionary values;
    std::string problem;
};

// A defaults file holds a few short values. A larger file, or one nested deeper than
// kMaxPropertyDepth, is refused (and set aside like any damaged file) before it is read whole.
inline constexpr std::uintmax_t kMaxDefaultsFileBytes = 1024 * 1024;

// Refuses text over kMaxDefaultsFileBytes, nesting over kMaxPropertyDepth, a key given twice
// (naming it and its lines) and anything but an object.
NSUserDefaultsContents parseUserDefaults(std::string_view text);

enum class NSUserDefaultsProblem {
    setAside,    // the file was damaged or over its limits: moved aside, the store starts empty
    cannotRead,  // the file exists but cannot be read; what the store holds is kept
    cannotWrite, // a change could not be written; it stays pending in this process
};

class NSUserDefaults {
public:
    // Where every store reports its problems, each once per store and in one line that names the
    // file; by default a warning on stderr. Tools set their own to report in their own words.
    using ProblemHandler = std::function<void(NSUserDefaultsProblem, const std::string& message)>;
    static void setProblemHandler(ProblemHandler handler);

    // The store in `file`. A missing file is an empty store; a damaged one is moved aside under a
    // name dated by the main queue's clock (defaults.json.damaged-20260101T000000, then "-1",
    // "-2"... rather than over an earlier one), the problem is reported and the store starts
    // empty. A file that is a symbolic link stays one: writes replace the file it names.
    explicit NSUserDefaults(std::filesystem::path file);

    // The user's store, $XDG_CONFIG_HOME/vantri/defaults.json, opened on first use.
    static NSUserDefaults& standardUserDefaults();
    // Where standardUserDefaults() reads and writes; call before its first use (tests, --home).
    static void setStandardUserDefaultsFile(std::filesystem::path file);

    const std::filesystem::path& file() const { return file_; }

    std::optional<NSDefaultsValue> objectForKey(std::string_view key) const;
    std::optional<NSDefaultsValue> valueForKey(std::string_view key) const {
        return objectForKey(key);
    }
    // Strings as stored; numbers as their decimal text; anything else absent.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // Booleans as stored; numbers true when not zero; strings true when they start with
    // Y, y, T, t or a digit 1-9; otherwise false.
    bool boolForKey(std::string_view key) const;
    // Integers as stored; reals truncated; booleans 0 or 1; strings by their leading integer.
    std::int64_t integerForKey(std::string_view key) const;

    void setObjectForKey(const NSDefaultsValue& value, std::string_view key);
    void setValuesForKeysWithDictionary(const NSDefaultsDictionary& values);
    void removeObjectForKey(std::string_view key);

    // Writes any change that could not be written before, then picks up what other processes
    // wrote. Answers whether every change of this process is on disk.
    bool synchronize();

    NSDefaultsDictionary dictionaryRepresentation() const;
    // The last write or read problem, for tools that want to report it ("" when none).
    std::string lastError() const;

private:
    // A change by key: a new value, or absent for a removal.
    using Changes = std::map<std::string, std::optional<NSDefaultsValue>, std::less<>>;

    void apply(const Changes& changes);
    bool flush();
    void reload();
    void warn(NSUserDefaultsProblem problem, std::string message);

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    NSDefaultsDictionary values_;
    Changes pending_; // made by this process, not yet on disk
    std::string lastError_;
};

} // namespace vantri
