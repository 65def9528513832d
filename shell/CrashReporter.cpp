#include "shell/CrashReporter.h"

#include "platform/foundation/Paths.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace vantri {

namespace {

// Everything the signal handler reads is prepared here beforehand: in a crash it may not allocate,
// lock or touch streams, only format into fixed buffers and call open, write and the like.

constexpr std::size_t kFolderCapacity = 4096;
constexpr std::size_t kVersionCapacity = 64;
constexpr int kMaxFrames = 64;
constexpr std::size_t kAlternateStackSize = 128 * 1024;

struct ReportTarget {
    char folder[kFolderCapacity];
    char version[kVersionCapacity];
    bool folderUsable; // false when there is no folder or its name does not fit
};

// Two slots: a new folder is written into the one the handler is not reading, then published.
ReportTarget targets[2];
std::atomic<int> currentTarget{0};
std::atomic<bool> installed{false};
std::atomic<pid_t> reportingThread{0};

struct NamedSignal {
    int number;
    const char* name;
};
constexpr NamedSignal kSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"},
    {SIGILL, "SIGILL"},   {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"},
};
constexpr std::array<int, std::size(kSignals)> kSignalNumbers = [] {
    std::array<int, std::size(kSignals)> numbers{};
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        numbers[i] = kSignals[i].number;
    }
    return numbers;
}();
struct sigaction previousActions[std::size(kSignals)];

std::mutex& installMutex() {
    static std::mutex m;
    return m;
}

int signalIndex(int sig) {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (kSignals[i].number == sig) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// --- Async-signal-safe formatting -------------------------------------------------------------

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Text built up in a fixed buffer; what does not fit is cut off.
template <std::size_t Capacity> class FixedText {
public:
    FixedText& text(const char* s) {
        while (*s != '\0' && used_ + 1 < Capacity) {
            buffer_[used_++] = *s++;
        }
        buffer_[used_] = '\0';
        return *this;
    }
    FixedText& number(unsigned long long value, unsigned base = 10, int minDigits = 1) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0 && count < static_cast<int>(sizeof digits));
        while (count < minDigits && count < static_cast<int>(sizeof digits)) {
            digits[count++] = '0';
        }
        char reversed[25];
        for (int i = 0; i < count; ++i) {
            reversed[i] = digits[count - 1 - i];
        }
        reversed[count] = '\0';
        return text(reversed);
    }
    FixedText& signedNumber(long long value) {
        if (value < 0) {
            text("-");
            return number(0ULL - static_cast<unsigned long long>(value));
        }
        return number(static_cast<unsigned long long>(value));
    }
    void clear() {
        used_ = 0;
        buffer_[0] = '\0';
    }
    bool full() const { return used_ + 1 >= Capacity; }
    const char* c_str() const { return buffer_; }
    std::size_t size() const { return used_; }
    void writeTo(int fd) const { writeAll(fd, buffer_, used_); }

private:
    char buffer_[Capacity] = {};
    std::size_t used_ = 0;
};

struct UtcTime {
    long long year;
    unsigned month, day, hour, minute, second;
};

// Seconds since the epoch as a UTC calendar time, without gmtime (which may lock).
UtcTime utcTime(long long seconds) {
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days to civil date in the proleptic Gregorian calendar, counting eras of 400 years from
    // 0000-03-01 so that the leap day falls at the end of each year.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    UtcTime t{};
    t.day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    t.month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    t.year = static_cast<long long>(yearOfEra) + era * 400 + (t.month <= 2 ? 1 : 0);
    t.hour = static_cast<unsigned>(rest / 3600);
    t.minute = static_cast<unsigned>(rest % 3600 / 60);
    t.second = static_cast<unsigned>(rest % 60);
    return t;
}

// 2026-12-12T21:10:32Z, or the compact 20261212T211032Z for file names.
template <std::size_t N> void appendUtc(FixedText<N>& out, const UtcTime& t, bool compact) {
    const char* dateSeparator = compact ? "" : "-";
    const char* timeSeparator = compact ? "" : ":";
    if (t.year >= 0) {
        out.number(static_cast<unsigned long long>(t.year), 10, 4);
    } else {
        out.signedNumber(t.year);
    }
    out.text(dateSeparator).number(t.month, 10, 2).text(dateSeparator);
    out.number(t.day, 10, 2).text("T").number(t.hour, 10, 2).text(timeSeparator);
    out.number(t.minute, 10, 2).text(timeSeparator).number(t.second, 10, 2).text("Z");
}

bool isFault(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
}

// --- The handler --------------------------------------------------------------------------------

void writeReport(int sig, const siginfo_t* info) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const UtcTime utc = utcTime(now.tv_sec);
    const char* signalName = kSignals[signalIndex(sig)].name;
    const ReportTarget& target = targets[currentTarget.load(std::memory_order_acquire)];

    FixedText<kFolderCapacity + 64> path;
    int fd = -1;
    if (target.folderUsable) {
        // Time and pid make the name unique; the counter only covers a pid reused within the
        // same second.
        for (int attempt = 0; attempt < 10 && fd < 0; ++attempt) {
            path.clear();
            path.text(target.folder).text("/crash-");
            appendUtc(path, utc, true);
            path.text("-").number(static_cast<unsigned long long>(::getpid()));
            if (attempt > 0) {
                path.text("-").number(static_cast<unsigned long long>(attempt));
            }
            path.text(".txt");
            if (path.full()) {
                break;
            }
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0 && errno != EEXIST) {
                break;
            }
        }
    }

    FixedText<kFolderCapacity + 160> note;
    note.text("vantri: crashed with ").text(signalName);
    if (fd < 0) {
        note.text("; no crash report could be written in ").text(target.folder).text("\n");
        note.writeTo(STDERR_FILENO);
        return;
    }

    FixedText<1024> head;
    head.text("Vantri crash report\n");
    head.text("signal: ").text(signalName).text(" (").number(static_cast<unsigned>(sig));
    head.text(")\n");
    head.text("version: ").text(target.version).text("\n");
    head.text("time: ");
    appendUtc(head, utc, false);
    head.text(" (").signedNumber(now.tv_sec).text(" seconds since 1970)\n");
    head.text("process: ").number(static_cast<unsigned long long>(::getpid()));
    head.text(", thread ").number(static_cast<unsigned long long>(::gettid())).text("\n");
    if (info->si_code > 0 && isFault(sig)) {
        head.text("fault address: 0x");
        head.number(reinterpret_cast<std::uintptr_t>(info->si_addr), 16).text("\n");
    } else if (info->si_code == SI_USER || info->si_code == SI_TKILL || info->si_code == SI_QUEUE) {
        head.text("sent by process: ").signedNumber(info->si_pid).text("\n");
    }
    head.text("backtrace:\n");
    head.writeTo(fd);

    void* frames[kMaxFrames];
    const int frameCount = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, frameCount, fd);
    ::close(fd);

    note.text("; a report is in ").text(path.c_str()).text("\n");
    note.writeTo(STDERR_FILENO);
}

// Hands the signal to the handler that was there before: a fault that the kernel raised happens
// again when the handler returns, with its true address and context; any other signal is raised
// anew and arrives once the handler returns.
void passOn(int sig, const siginfo_t* info) {
    struct sigaction previous = previousActions[signalIndex(sig)];
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) {
        previous.sa_handler = SIG_DFL; // a crash may not be ignored into running on
    }
    ::sigaction(sig, &previous, nullptr);
    if (info->si_code > 0 && isFault(sig)) {
        return;
    }
    ::raise(sig);
}

void handleFatalSignal(int sig, siginfo_t* info, void* /*context*/) {
    const int savedErrno = errno;
    const pid_t self = ::gettid();
    pid_t owner = 0;
    if (reportingThread.compare_exchange_strong(owner, self)) {
        writeReport(sig, info);
    } else if (owner != self) {
        // Another thread is writing its report and ends the process when done; give it time
        // rather than dying half-way through its report.
        for (int i = 0; i < 100; ++i) {
            timespec pause{0, 50'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
    // A crash within the report itself (owner == self) goes straight on.
    passOn(sig, info);
    errno = savedErrno;
}

// The calling thread's alternate signal stack, unless it has one large enough already; a guard
// page below it turns an overflow of the handler into a plain fault.
void installAlternateStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= kAlternateStackSize) {
        return;
    }
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t wanted =
        std::max(kAlternateStackSize, static_cast<std::size_t>(::sysconf(_SC_SIGSTKSZ)));
    const std::size_t size = (wanted + page - 1) / page * page;
    void* memory = ::mmap(nullptr, size + page, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) {
        return; // the handlers still run, on the crashing stack
    }
    ::mprotect(memory, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(memory) + page;
    stack.ss_size = size;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, size + page);
    }
}

void copyBounded(char* destination, std::size_t capacity, std::string_view source) {
    const std::size_t n = std::min(source.size(), capacity - 1);
    std::memcpy(destination, source.data(), n);
    destination[n] = '\0';
}

// Fills the slot the handler is not reading and publishes it. installMutex() held.
void publishTarget(const std::filesystem::path& folder, std::string_view version) {
    const int next = 1 - currentTarget.load(std::memory_order_relaxed);
    ReportTarget& target = targets[next];
    const std::string folderText = folder.string();
    target.folderUsable = !folderText.empty() && folderText.size() < kFolderCapacity;
    copyBounded(target.folder, kFolderCapacity, target.folderUsable ? folderText : "");
    // One line of plain text, whatever the bundle holds.
    std::string cleanVersion(version.substr(0, kVersionCapacity - 1));
    std::replace_if(
        cleanVersion.begin(), cleanVersion.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
    copyBounded(target.version, kVersionCapacity, cleanVersion);
    currentTarget.store(next, std::memory_order_release);
}

void makeFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec); // a failure shows when a report cannot go
}

bool isReportName(const std::string& name) {
    return name.starts_with("crash-") && name.ends_with(".txt");
}
bool isAnnouncedName(const std::string& name) {
    return isReportName(name) && name.ends_with(".seen.txt");
}
std::filesystem::path announcedPath(const std::filesystem::path& report) {
    const std::string name = report.filename().string();
    return report.parent_path() / (name.substr(0, name.size() - 4) + ".seen.txt");
}

} // namespace

std::array<char, 32> CrashReporter::utcText(long long seconds) {
    FixedText<32> text;
    appendUtc(text, utcTime(seconds), false);
    std::array<char, 32> result{};
    std::memcpy(result.data(), text.c_str(), text.size() + 1);
    return result;
}

std::span<const int> CrashReporter::reportedSignals() {
    return kSignalNumbers;
}

std::filesystem::path CrashReporter::defaultFolder() {
    return stateFolder() / "crashes";
}

void CrashReporter::install(const std::filesystem::path& folder, std::string_view version,
                            bool makeFolderNow) {
    std::lock_guard lock(installMutex());
    if (makeFolderNow) {
        makeFolder(folder);
    }
    publishTarget(folder, version);
    if (installed.load()) {
        return;
    }
    // backtrace() loads the unwinder on first use, which allocates: do that now, not in a crash.
    void* frame[1];
    ::backtrace(frame, 1);
    installAlternateStack();

    struct sigaction action {};
    action.sa_sigaction = handleFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i].number, &action, &previousActions[i]);
    }
    installed.store(true);
}

bool CrashReporter::isInstalled() {
    return installed.load();
}

void CrashReporter::setFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(installMutex());
    makeFolder(folder);
    publishTarget(folder, targets[currentTarget.load()].version);
}

std::filesystem::path CrashReporter::folder() {
    std::lock_guard lock(installMutex());
    return targets[currentTarget.load()].folder;
}

std::vector<std::filesystem::path>
CrashReporter::announceWaitingReports(const std::filesystem::path& folder, std::ostream& out) {
    std::vector<std::filesystem::path> waiting;
    std::vector<std::filesystem::path> announcedBefore;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) {
            continue;
        }
        const std::string name = entry.path().filename().string();
        if (isAnnouncedName(name)) {
            announcedBefore.push_back(entry.path());
        } else if (isReportName(name)) {
            waiting.push_back(entry.path());
        }
    }
    // The names begin with the UTC time, so name order is age order.
    std::sort(waiting.begin(), waiting.end());
    std::sort(announcedBefore.begin(), announcedBefore.end());

    std::vector<std::filesystem::path> announced;
    for (const auto& report : waiting) {
        const auto target = announcedPath(report);
        std::error_code renameError;
        std::filesystem::rename(report, target, renameError);
        if (!renameError) {
            announced.push_back(target);
        } else if (std::filesystem::exists(report, ec)) {
            // It cannot be marked (a read-only folder): better said again next time than lost.
            announced.push_back(report);
        } // else another launch has just announced it
    }

    if (announced.size() == 1) {
        out << "vantri: a crash report from a previous run is waiting in "
            << announced.front().string() << ": please send it to the developers\n";
    } else if (announced.size() > 1) {
        out << "vantri: " << announced.size() << " crash reports from previous runs are waiting in "
            << folder.string() << " (the newest is " << announced.back().filename().string()
            << "): please send them to the developers\n";
    }
    out.flush();

    // Keep the newest announced reports; never one announced just now.
    const std::size_t keptBefore =
        announced.size() >= kKeptReports ? 0 : kKeptReports - announced.size();
    if (announcedBefore.size() > keptBefore) {
        const std::size_t excess = announcedBefore.size() - keptBefore;
        for (std::size_t i = 0; i < excess; ++i) {
            std::error_code removeError;
            std::filesystem::remove(announcedBefore[i], removeError);
        }
    }
    return announced;
}

} // namespace vantri
