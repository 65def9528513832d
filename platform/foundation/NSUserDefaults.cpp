#include "platform/foundation/NSUserDefaults.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/JsonFields.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyListJson.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>

namespace vantri {

namespace {

using Json = nlohmann::json;

// Dated by the app's clock, so that a headless run names the file the same way every time.
std::string timestamp() {
    return localTimeText(MainQueue::main().clock().wallTime(), "%Y%m%dT%H%M%S");
}

enum class ReadStatus { ok, missing, damaged, unreadable };

struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    NSDefaultsDictionary values;
    std::string problem;
};

ReadResult readStore(const std::filesystem::path& file) {
    ReadResult result;
    FileContents read = readFileWithLimit(file, kMaxDefaultsFileBytes);
    if (read.missing) {
        return result;
    }
    if (read.tooLarge) {
        result.status = ReadStatus::damaged;
        result.problem = "larger than the " + describeBytes(kMaxDefaultsFileBytes) +
                         " limit for a defaults file";
        return result;
    }
    if (!read.error.empty()) {
        result.status = ReadStatus::unreadable;
        result.problem = std::strerror(read.code);
        return result;
    }
    NSUserDefaultsContents contents = parseUserDefaults(read.text);
    if (!contents.problem.empty()) {
        result.status = ReadStatus::damaged;
        result.problem = std::move(contents.problem);
        return result;
    }
    result.values = std::move(contents.values);
    result.status = ReadStatus::ok;
    return result;
}

// Moves a damaged store out of the way under a name that says when, never over another file. A
// store that is a symbolic link keeps its link: the file it names is what is damaged.
std::string setAside(const std::filesystem::path& file, const std::string& problem) {
    const auto moved = moveAside(resolveSymbolicLinks(file), timestamp());
    if (const auto* error = std::get_if<FileError>(&moved)) {
        return file.string() + ": " + problem + "; could not move it aside (" + error->message +
               "); starting from defaults";
    }
    return file.string() + ": " + problem + "; moved it to " +
           std::get<std::filesystem::path>(moved).string() + " and started from defaults";
}

// A writer killed between creating its temporary file and renaming it leaves the file behind.
// Every writer of the store holds the lock, so under the lock any such file is stale.
void removeStaleStoreTemporaries(const std::filesystem::path& file) {
    const std::filesystem::path target = resolveSymbolicLinks(file);
    removeStaleTemporaries(target.parent_path(), temporaryPrefix(target));
}

std::mutex& problemHandlerMutex() {
    static std::mutex m;
    return m;
}

NSUserDefaults::ProblemHandler& problemHandler() {
    static NSUserDefaults::ProblemHandler handler;
    return handler;
}

std::mutex& standardMutex() {
    static std::mutex m;
    return m;
}

std::filesystem::path& standardFile() {
    static std::filesystem::path file;
    return file;
}

std::unique_ptr<NSUserDefaults>& standardInstance() {
    static std::unique_ptr<NSUserDefaults> instance;
    return instance;
}

} // namespace

NSUserDefaultsContents parseUserDefaults(std::string_view text) {
    NSUserDefaultsContents contents;
    if (text.size() > kMaxDefaultsFileBytes) {
        contents.problem = "larger than the " + describeBytes(kMaxDefaultsFileBytes) +
                           " limit for a defaults file";
        return contents;
    }
    JsonParse parsed = parseJson(text, kMaxPropertyDepth);
    if (!parsed.value) {
        contents.problem = std::move(parsed.error);
        return contents;
    }
    const Json& doc = *parsed.value;
    if (!doc.is_object()) {
        contents.problem =
            std::string("expected an object of key to value, found ") + doc.type_name();
        return contents;
    }
    for (const auto& [key, value] : doc.items()) {
        contents.values.emplace(key, propertyFromJson(value));
    }
    return contents;
}

NSUserDefaults::NSUserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    std::lock_guard lock(mutex_);
    reload();
}

NSUserDefaults& NSUserDefaults::standardUserDefaults() {
    std::lock_guard lock(standardMutex());
    auto& instance = standardInstance();
    if (!instance) {
        std::filesystem::path file = standardFile();
        if (file.empty()) {
            file = configFolder() / "defaults.json";
        }
        instance = std::make_unique<NSUserDefaults>(file);
    }
    return *instance;
}

void NSUserDefaults::setStandardUserDefaultsFile(std::filesystem::path file) {
    std::lock_guard lock(standardMutex());
    standardFile() = std::move(file);
    standardInstance().reset();
}

void NSUserDefaults::setProblemHandler(ProblemHandler handler) {
    std::lock_guard lock(problemHandlerMutex());
    problemHandler() = std::move(handler);
}

void NSUserDefaults::warn(NSUserDefaultsProblem problem, std::string message) {
    // A change that keeps failing fails for the same reason at every retry: say it once.
    if (message == lastError_) {
        return;
    }
    lastError_ = std::move(message);
    std::lock_guard lock(problemHandlerMutex());
    if (problemHandler()) {
        problemHandler()(problem, lastError_);
    } else {
        std::cerr << "vantri: warning: " << lastError_ << '\n';
    }
}

namespace {

template <typename Map, typename ChangeMap> void overlay(Map& values, const ChangeMap& changes) {
    for (const auto& [key, change] : changes) {
        if (change) {
            values.insert_or_assign(key, *change);
        } else {
            values.erase(key);
        }
    }
}

} // namespace

// Called with mutex_ held. Reads the file again and lays this process's unwritten changes over it.
void NSUserDefaults::reload() {
    ReadResult read = readStore(file_);
    if (read.status == ReadStatus::damaged) {
        // Decide under the store lock, so that a writer replacing the file right now is not
        // mistaken for damage and its work moved away.
        FileLock storeLock(file_.string() + ".lock");
        read = readStore(file_);
        if (read.status == ReadStatus::damaged) {
            warn(NSUserDefaultsProblem::setAside, setAside(file_, read.problem));
            read.values.clear();
        }
    } else if (read.status == ReadStatus::unreadable) {
        warn(NSUserDefaultsProblem::cannotRead, file_.string() + ": cannot read: " + read.problem);
        return; // keep what we have rather than forgetting it
    }
    values_ = std::move(read.values);
    overlay(values_, pending_);
}

// Called with mutex_ held. Writes the pending changes merged into what is on disk now, so keys
// other processes stored meanwhile survive. Answers whether everything is on disk.
bool NSUserDefaults::flush() {
    if (pending_.empty()) {
        return true;
    }
    if (const FileError made = createDirectories(file_.parent_path()); !made.message.empty()) {
        warn(NSUserDefaultsProblem::cannotWrite, made.message);
        return false;
    }
    FileLock storeLock(file_.string() + ".lock");
    if (!storeLock.error().empty()) {
        warn(NSUserDefaultsProblem::cannotWrite, storeLock.error());
        return false;
    }
    removeStaleStoreTemporaries(file_);

    ReadResult current = readStore(file_);
    if (current.status == ReadStatus::damaged) {
        warn(NSUserDefaultsProblem::setAside, setAside(file_, current.problem));
        current.values.clear();
    } else if (current.status == ReadStatus::unreadable) {
        // Never replace a store we could not read: that would lose what it holds.
        warn(NSUserDefaultsProblem::cannotWrite,
             file_.string() + ": cannot read: " + current.problem);
        return false;
    }
    overlay(current.values, pending_);

    if (const FileError written = writeFileAtomically(file_, propertiesToJsonText(current.values));
        !written.message.empty()) {
        warn(NSUserDefaultsProblem::cannotWrite, written.message);
        return false;
    }
    pending_.clear();
    values_ = std::move(current.values);
    lastError_.clear();
    return true;
}

void NSUserDefaults::apply(const Changes& changes) {
    std::lock_guard lock(mutex_);
    // The change counts for this process at once, whatever happens on disk.
    for (const auto& [key, change] : changes) {
        pending_.insert_or_assign(key, change); // a removal stays pending as an absent value
    }
    overlay(values_, changes);
    flush();
}

std::optional<NSDefaultsValue> NSUserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (auto it = values_.find(key); it != values_.end()) {
        return it->second;
    }
    return std::nullopt;
}

std::optional<std::string> NSUserDefaults::stringForKey(std::string_view key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return std::nullopt;
    }
    if (const auto* s = std::get_if<std::string>(&*value)) {
        return *s;
    }
    if (const auto* i = std::get_if<std::int64_t>(&*value)) {
        return std::to_string(*i);
    }
    if (const auto* d = std::get_if<double>(&*value)) {
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << *d;
        return text.str();
    }
    return std::nullopt;
}

bool NSUserDefaults::boolForKey(std::string_view key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return false;
    }
    if (const auto* b = std::get_if<bool>(&*value)) {
        return *b;
    }
    if (const auto* i = std::get_if<std::int64_t>(&*value)) {
        return *i != 0;
    }
    if (const auto* d = std::get_if<double>(&*value)) {
        return *d != 0.0;
    }
    if (const auto* s = std::get_if<std::string>(&*value)) {
        const auto start = s->find_first_not_of(" \t\n");
        if (start == std::string::npos) {
            return false;
        }
        const char c = (*s)[start];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

std::int64_t NSUserDefaults::integerForKey(std::string_view key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return 0;
    }
    if (const auto* i = std::get_if<std::int64_t>(&*value)) {
        return *i;
    }
    if (const auto* b = std::get_if<bool>(&*value)) {
        return *b ? 1 : 0;
    }
    if (const auto* d = std::get_if<double>(&*value)) {
        // Out-of-range and NaN reals read as 0 rather than invoking undefined behaviour.
        if (*d > -9.2e18 && *d < 9.2e18) {
            return static_cast<std::int64_t>(*d);
        }
        return 0;
    }
    if (const auto* s = std::get_if<std::string>(&*value)) {
        const auto start = s->find_first_not_of(" \t\n");
        if (start == std::string::npos) {
            return 0;
        }
        const char* first = s->data() + start;
        if (*first == '+') {
            ++first;
        }
        std::int64_t n = 0;
        const auto [ptr, ec] = std::from_chars(first, s->data() + s->size(), n);
        (void)ptr;
        return ec == std::errc() ? n : 0;
    }
    return 0;
}

void NSUserDefaults::setObjectForKey(const NSDefaultsValue& value, std::string_view key) {
    apply({{std::string(key), value}});
}

void NSUserDefaults::setValuesForKeysWithDictionary(const NSDefaultsDictionary& values) {
    Changes changes;
    for (const auto& [key, value] : values) {
        changes.emplace(key, value);
    }
    apply(changes);
}

void NSUserDefaults::removeObjectForKey(std::string_view key) {
    apply({{std::string(key), std::nullopt}});
}

bool NSUserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    const bool written = flush();
    reload();
    return written;
}

NSDefaultsDictionary NSUserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    return values_;
}

std::string NSUserDefaults::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

} // namespace vantri
