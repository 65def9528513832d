/*
 * Tests a defaults store kept as a JSON object in one file. Values set through it reach the file
 * and come back with their kinds in a new instance. Reads convert between kinds, and values the
 * app never writes are kept. A damaged or over-limit file is moved aside under a timestamped name,
 * and the store starts empty. Later cases cover writing through a symbolic link, a write that
 * cannot reach disk, several processes writing at once, and writers killed mid-write.
 */
#include "platform/foundation/NSUserDefaults.h"

#include "platform/foundation/PropertyListJson.h"
#include "tests/support/ManualClockTest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vantri {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class DefaultsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // A random number in the folder name keeps separate runs from sharing files. TearDown
        // removes the whole tree, damaged copies and lock file included.
        dir_ = fs::temp_directory_path() /
               ("vantri-defaults-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        // The config folder is not created here, so a test starts with neither the file nor its
        // folder unless it writes them.
        file_ = dir_ / "config" / "defaults.json";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode returns the bytes exactly as stored, so set-aside copies can be compared byte
    // for byte with what was written.
    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Creates missing parent folders first, then writes the text unchanged in binary mode,
    // including bytes that are not valid JSON text.
    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // Returns bare file names, sorted, so expectations can compare whole vectors whatever order
    // the directory lists them in.
    std::vector<fs::path> filesIn(const fs::path& folder) const {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(folder)) {
            files.push_back(e.path().filename());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    fs::path dir_;
    fs::path file_;
};

// The inner scope destroys the first store before the second opens the file, so values must come
// back from disk rather than memory.
TEST_F(DefaultsFile, ValuesSurviveANewProcessWithTheirTypes) {
    {
        NSUserDefaults defaults(file_);
        // A key never set gives no value at all, not a default of some kind.
        EXPECT_EQ(defaults.objectForKey("numberOfRuns"), std::nullopt);
        defaults.setValuesForKeysWithDictionary({{"numberOfRuns", std::int64_t{3}}});
        defaults.setObjectForKey(true, "isUnitChangePopShown");
        defaults.setObjectForKey(std::string("1.2"), "lastVersionPromptedForReview");
        defaults.setObjectForKey(0.25, "ratio");
        defaults.setObjectForKey(std::string("gone"), "temporary");
        defaults.removeObjectForKey("temporary");
        EXPECT_TRUE(defaults.synchronize());
    }
    const NSUserDefaults reopened(file_);
    EXPECT_EQ(reopened.integerForKey("numberOfRuns"), 3);
    EXPECT_EQ(reopened.objectForKey("numberOfRuns"), NSDefaultsValue(std::int64_t{3}));
    EXPECT_EQ(reopened.objectForKey("isUnitChangePopShown"), NSDefaultsValue(true));
    EXPECT_EQ(reopened.stringForKey("lastVersionPromptedForReview"), "1.2");
    EXPECT_EQ(reopened.objectForKey("ratio"), NSDefaultsValue(0.25));
    EXPECT_EQ(reopened.objectForKey("temporary"), std::nullopt);
    // Four keys on disk: the removed temporary key leaves nothing behind.
    EXPECT_EQ(json::parse(read(file_)).size(), 4u);
}

// Each row gives what the string, bool and integer readers return for one stored value. Numbers
// read as strings in their text form, and " 42abc" reads as 42 and true. The real 2.9 reads as 2,
// and 1e300 reads as 0 yet still as true. A boolean gives 1 but no string, and lists, null and
// missing keys give nothing.
TEST_F(DefaultsFile, ReadsConvertBetweenKindsAsTheToolkitDoes) {
    write(file_, R"({"s": "inch", "yes": "YES", "t": "true", "n": "no", "digits": " 42abc",
                     "zero": 0, "seven": 7, "real": 2.9, "huge": 1e300, "bool": true,
                     "list": [1, 2], "null": null})");
    const NSUserDefaults d(file_);
    struct Row {
        const char* key;
        std::optional<std::string> string;
        bool boolean;
        std::int64_t integer;
    };
    const Row rows[] = {
        {"s", "inch", false, 0},
        {"yes", "YES", true, 0},
        {"t", "true", true, 0},
        {"n", "no", false, 0},
        {"digits", " 42abc", true, 42},
        {"zero", "0", false, 0},
        {"seven", "7", true, 7},
        {"real", "2.9", true, 2},
        {"huge", "1e+300", true, 0},
        {"bool", std::nullopt, true, 1},
        {"list", std::nullopt, false, 0},
        {"null", std::nullopt, false, 0},
        {"missing", std::nullopt, false, 0},
    };
    // SCOPED_TRACE puts the row's key in any failure message, since one loop checks every row.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        EXPECT_EQ(d.stringForKey(r.key), r.string);
        EXPECT_EQ(d.boolForKey(r.key), r.boolean);
        EXPECT_EQ(d.integerForKey(r.key), r.integer);
    }
    // Present, even though of a kind the app never writes.
    EXPECT_TRUE(d.objectForKey("null").has_value());
    EXPECT_TRUE(d.objectForKey("list").has_value());
}

// Setting one key rewrites the file at once, without synchronize. The list, the null and the
// largest unsigned 64-bit integer must come back exactly as they were.
TEST_F(DefaultsFile, ValuesOfOtherKindsAreWrittenBackUntouched) {
    write(file_, R"({"list": [1, {"a": "b"}], "nothing": null, "big": 18446744073709551615})");
    NSUserDefaults d(file_);
    d.setObjectForKey(std::int64_t{1}, "numberOfRuns");
    const json stored = json::parse(read(file_));
    EXPECT_EQ(stored["list"], json::parse(R"([1, {"a": "b"}])"));
    EXPECT_TRUE(stored.contains("nothing") && stored["nothing"].is_null());
    // This value is above the signed 64-bit range, so it survives only if kept as an unsigned
    // integer.
    EXPECT_EQ(stored["big"].get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_EQ(stored["numberOfRuns"], 1);
}

// Four kinds of damage are tried in turn: an object cut off mid-key, a top-level array, bytes that
// are not JSON text, and a number too large for a double.
TEST_F(DefaultsFile, ADamagedFileIsMovedAsideAndTheStoreStartsEmpty) {
    const std::string damaged = "{\"numberOfRuns\": 4, \"isUnit";
    for (const std::string& text : {damaged, std::string("[1, 2, 3]"), std::string("\xff\xfe"),
                                    std::string(R"({"numberOfRuns": 4, "real": 2.5e99999})")}) {
        SCOPED_TRACE(text);
        write(file_, text);
        NSUserDefaults d(file_);
        EXPECT_EQ(d.objectForKey("numberOfRuns"), std::nullopt);
        EXPECT_NE(d.lastError().find("damaged"), std::string::npos) << d.lastError();
        EXPECT_FALSE(fs::exists(file_));

        // The damaged bytes are kept next to it under a dated name, nothing lost.
        std::vector<fs::path> aside;
        for (const auto& name : filesIn(file_.parent_path())) {
            if (name.string().starts_with("defaults.json.damaged-")) {
                aside.push_back(name);
            }
        }
        // ASSERT ends this case before aside[0] is read if no copy, or more than one, was made.
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(read(file_.parent_path() / aside[0]), text);
        // The copy is removed so the next case again finds exactly one.
        fs::remove(file_.parent_path() / aside[0]);

        // After setting the damaged file aside, the store writes a new file at the same path, and
        // a fresh instance reads it back.
        d.setObjectForKey(std::int64_t{1}, "numberOfRuns");
        EXPECT_EQ(NSUserDefaults(file_).integerForKey("numberOfRuns"), 1);
        fs::remove(file_);
    }
}

// Hostile files are damaged files too: refused before they are read whole or walked
// recursively, moved aside, and the store starts empty, every time.
TEST_F(DefaultsFile, FilesOverTheLimitsAreSetAsideNamingTheLimit) {
    // 17 characters come before the first bracket, which sits at column 18, so the 32nd bracket
    // sits at column 49. With the enclosing object that is the 33rd level, the first one over the
    // limit the message names.
    const std::string deep =
        "{\"numberOfRuns\": " + std::string(70'000, '[') + std::string(70'000, ']') + "}";
    struct Case {
        std::function<void()> make;
        std::string says;
    };
    // The duplicate key reports two lines because a newline separates the entries. 1e400 is beyond
    // a double's range and is reported at column 18, where the number starts.
    const Case cases[] = {
        {[&] { write(file_, deep); }, "nested more than 32 deep at line 1, column 49"},
        {[&] {
             write(file_, "{}");
             // Grows the file to one byte over the limit with zero bytes, so only its size can be
             // the reason for refusal.
             fs::resize_file(file_, kMaxDefaultsFileBytes + 1);
         },
         "larger than the 1 MB limit for a defaults file"},
        {[&] { write(file_, "{\"numberOfRuns\": 1,\n \"numberOfRuns\": 2}"); },
         "numberOfRuns: given twice, on line 1 and on line 2"},
        {[&] { write(file_, "{\"numberOfRuns\": 1e400}"); },
         "numberOfRuns: a number too large to hold at line 1, column 18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        c.make();
        // The size is taken before the store opens the file, to show the set-aside copy keeps
        // every byte, even of the oversized file.
        const auto size = fs::file_size(file_);
        NSUserDefaults d(file_);
        EXPECT_TRUE(d.dictionaryRepresentation().empty());
        // The message begins with the file's path and a colon, then names the limit broken.
        EXPECT_NE(d.lastError().find(file_.string() + ": " + c.says), std::string::npos)
            << d.lastError();
        EXPECT_FALSE(fs::exists(file_));
        for (const auto& name : filesIn(file_.parent_path())) {
            if (name.string().starts_with("defaults.json.damaged-")) {
                EXPECT_EQ(fs::file_size(file_.parent_path() / name), size);
                fs::remove(file_.parent_path() / name);
            }
        }
        // And the store works again at once.
        d.setObjectForKey(std::int64_t{2}, "numberOfRuns");
        EXPECT_EQ(NSUserDefaults(file_).integerForKey("numberOfRuns"), 2);
        fs::remove(file_);
    }
}

// An NSOtherValue built from JSON text must be written as that structure. Its written size may
// exceed the value's own text by under 32 characters: room for the key and braces, not for
// indentation.
TEST_F(DefaultsFile, WrittenTextGrowsWithTheValuesNotWithTheirDepth) {
    // 31 levels holding 2,000 numbers: indentation by depth would write some 60 spaces for each.
    std::string value = "[";
    for (int i = 0; i < 2000; ++i) {
        value += (i ? "," : "") + std::to_string(i);
    }
    value += "]";
    // With the opening bracket above, these 30 wraps give 31 levels. Inside the stored object that
    // makes 32, the most the nesting limit allows.
    for (int depth = 1; depth < 31; ++depth) {
        value = "[" + value + "]";
    }
    NSUserDefaults d(file_);
    d.setObjectForKey(NSOtherValue{value}, "deep");
    const std::string text = read(file_);
    EXPECT_LT(text.size(), value.size() + 32);
    EXPECT_EQ(json::parse(text)["deep"], json::parse(value));
    EXPECT_EQ(NSUserDefaults(file_).objectForKey("deep"), NSDefaultsValue(NSOtherValue{value}));
}

TEST_F(DefaultsFile, ASymbolicLinkIsWrittenThroughToItsTarget) {
    // A dotfiles folder elsewhere, linked into the config folder.
    const fs::path target = dir_ / "dotfiles" / "vantri-defaults.json";
    write(target, R"({"numberOfRuns": 1})");
    fs::create_directories(file_.parent_path());
    // A relative link, resolved from the config folder to the dotfiles folder beside it.
    fs::create_symlink("../dotfiles/vantri-defaults.json", file_);

    NSUserDefaults d(file_);
    EXPECT_EQ(d.integerForKey("numberOfRuns"), 1);
    d.setObjectForKey(std::int64_t{2}, "numberOfRuns");
    // The link itself stays a link: the write replaced its target, not the link.
    ASSERT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(json::parse(read(target))["numberOfRuns"], 2);
    // The temporary file went to the target's folder and was renamed there.
    EXPECT_EQ(filesIn(target.parent_path()), std::vector<fs::path>{"vantri-defaults.json"});
    EXPECT_EQ(NSUserDefaults(file_).integerForKey("numberOfRuns"), 2);
}

// Three damaged files are opened in the same clock second. The first copy takes the plain
// timestamped name, and the later ones get -1 and -2 rather than overwriting it.
TEST_F(DefaultsFile, DamagedFilesAreNamedByTheAppsClockAndNeverOverwriteEachOther) {
    {
        const testing::ManualWallClock clock(3661.0); // 01:01:01 on the manual epoch's day
        for (int i = 0; i < 3; ++i) {
            write(file_, "{\"damaged\": " + std::to_string(i));
            // Opening the store is enough to move the damaged file aside; nothing is set.
            NSUserDefaults d(file_);
        }
    }

    // The lock file stays beside the copies, and there is no defaults.json because nothing was
    // written after the last move.
    const std::string stem = "defaults.json.damaged-20260101T010101";
    EXPECT_EQ(filesIn(file_.parent_path()),
              (std::vector<fs::path>{stem, stem + "-1", stem + "-2", "defaults.json.lock"}));
    EXPECT_EQ(read(file_.parent_path() / stem), "{\"damaged\": 0");
    EXPECT_EQ(read(file_.parent_path() / (stem + "-2")), "{\"damaged\": 2");
}

// A regular file stands where the store's folder must go, so no write can reach disk.
TEST_F(DefaultsFile, AFailedWriteKeepsTheValueForThisProcessAndReportsIt) {
    write(dir_ / "blocker", "a file where the folder should be");
    NSUserDefaults d(dir_ / "blocker" / "defaults.json");
    d.setObjectForKey(true, "isUnitChangePopShown");
    EXPECT_TRUE(d.boolForKey("isUnitChangePopShown"));
    EXPECT_FALSE(d.lastError().empty());
    // synchronize returns false because the file still cannot be written.
    EXPECT_FALSE(d.synchronize());
    EXPECT_TRUE(d.boolForKey("isUnitChangePopShown")); // not forgotten by the reload
}

// Four forked children each set 25 keys of their own, one write per key. All 100 must be in the
// file afterwards, so no process's write may drop keys another process wrote before it.
TEST_F(DefaultsFile, ConcurrentWritersInSeveralProcessesLoseNothing) {
    constexpr int kWriters = 4;
    constexpr int kKeysEach = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Each child opens its own store after the fork. It leaves by _exit, which skips the
            // exit handlers and stdio flushing of the copied test process. Its status is 1 if any
            // write failed.
            NSUserDefaults d(file_);
            for (int k = 0; k < kKeysEach; ++k) {
                d.setObjectForKey(std::int64_t{k},
                                  "writer" + std::to_string(w) + "." + std::to_string(k));
            }
            ::_exit(d.lastError().empty() ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const NSUserDefaults d(file_);
    EXPECT_EQ(d.dictionaryRepresentation().size(), static_cast<std::size_t>(kWriters * kKeysEach));
    EXPECT_EQ(d.integerForKey("writer3.24"), 24);
}

// Each round forks a child that rewrites the file without end and kills it after a random delay of
// up to 15 ms. Wherever the kill lands, the file must parse and hold one whole payload.
TEST_F(DefaultsFile, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    // Large values make a torn write easy to see: every version is one long run of one letter.
    auto payload = [](int version) {
        return std::string(256 * 1024, static_cast<char>('a' + version % 26));
    };
    {
        NSUserDefaults seed(file_);
        seed.setObjectForKey(payload(0), "payload");
    }
    // A fixed seed gives the same delays on every run, so a failing round can be repeated.
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> delayMicros(0, 15000);
    for (int round = 0; round < 200; ++round) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            NSUserDefaults d(file_);
            // The loop never ends: SIGKILL stops the child, so no destructor runs in it.
            for (int version = 1;; ++version) {
                d.setObjectForKey(payload(version), "payload");
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(rng)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);

        const json stored = json::parse(read(file_)); // throws, and fails the test, if torn
        const std::string value = stored.at("payload").get<std::string>();
        ASSERT_EQ(value.size(), payload(0).size()) << "round " << round;
        // A full-length run of one letter proves the payload came from a single version, not a
        // mix.
        ASSERT_EQ(value.find_first_not_of(value[0]), std::string::npos) << "round " << round;
    }
    // Whatever temporary file the last kill left behind goes with the next write.
    NSUserDefaults d(file_);
    d.setObjectForKey(std::int64_t{1}, "numberOfRuns");
    // After this write, only the data file and its lock remain.
    EXPECT_EQ(filesIn(file_.parent_path()),
              (std::vector<fs::path>{"defaults.json", "defaults.json.lock"}));
}

} // namespace
} // namespace vantri
