// `vantri privacy photos ...` as main parses it, against a scratch home.
#include "app/PrivacyCommand.h"

#include "platform/foundation/Paths.h"
#include "platform/services/PrivacySettings.h"
#include "tests/support/ManualClockTest.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace vantri {
namespace {

struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

// Builds a fresh CLI11 app with only the privacy command and parses the arguments as main would,
// capturing stdout and stderr. A CLI::RuntimeError carries the command's own exit status. Other
// parse errors go through app.exit, which prints them and returns their code.
Result run(std::vector<std::string> args) {
    CLI::App app{"test", "vantri"};
    addPrivacyCommand(app);
    // argv[0] is the program name, which the parser skips; the c_str pointers stay valid because
    // args outlives the parse.
    std::vector<const char*> argv{"vantri"};
    for (const auto& arg : args) {
        argv.push_back(arg.c_str());
    }
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int code = 0;
    try {
        app.parse(int(argv.size()), argv.data());
    } catch (const CLI::RuntimeError& e) {
        code = e.get_exit_code();
    } catch (const CLI::ParseError& e) {
        code = app.exit(e);
    }
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    return {code, std::move(out), std::move(err)};
}

class PrivacyCommandTest : public ::testing::Test {
protected:
    // Every settings path now resolves under the scratch home.
    void SetUp() override { setHomeOverride(home.path()); }
    void TearDown() override { setHomeOverride({}); }
    test::ScratchFolder home;
};

TEST_F(PrivacyCommandTest, GrantDenyResetAndStatusChangeTheStoredAnswer) {
    struct Step {
        std::vector<std::string> args;
        PHAuthorizationStatus stored;
        const char* says;
    };
    // Steps run in order, each starting from the state the previous one stored; bare "photos"
    // reports without changing anything.
    const Step steps[] = {
        {{"privacy", "photos"}, PHAuthorizationStatusNotDetermined, "photos: not decided"},
        {{"privacy", "photos", "grant"}, PHAuthorizationStatusAuthorized, "photos: granted"},
        {{"privacy", "photos", "status"}, PHAuthorizationStatusAuthorized, "photos: granted"},
        {{"privacy", "photos", "deny"}, PHAuthorizationStatusDenied, "photos: denied"},
        {{"privacy", "photos", "reset"}, PHAuthorizationStatusNotDetermined, "photos: not decided"},
    };
    for (const auto& step : steps) {
        const Result result = run(step.args);
        EXPECT_EQ(result.exitCode, 0) << step.args.back() << ": " << result.err;
        // rfind with position 0 finds only a match at the very start, so this checks that the
        // output begins with the expected text.
        EXPECT_EQ(result.out.rfind(step.says, 0), 0u) << result.out;
        EXPECT_EQ(PrivacySettings::photosAuthorization(), step.stored) << step.args.back();
    }
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".config" / "vantri" / "privacy.json"));
}

TEST_F(PrivacyCommandTest, RefusesUnknownActionsAndReportsAFailedSave) {
    const Result unknown = run({"privacy", "photos", "allow"});
    EXPECT_NE(unknown.exitCode, 0);
    EXPECT_EQ(PrivacySettings::photosAuthorization(), PHAuthorizationStatusNotDetermined);
    // privacy alone, with no subcommand, is also refused.
    EXPECT_NE(run({"privacy"}).exitCode, 0);

    // A read-only disk over .config, so the settings file cannot be written.
    test::TmpfsMount readOnly(home.path() / ".config", "size=64k", true);
    if (!readOnly.mounted()) {
        GTEST_SKIP() << readOnly.error();
    }
    const Result failed = run({"privacy", "photos", "grant"});
    // A failed save exits with 1, which differs from the 2 used when a damaged file was refused.
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("could not save"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("Read-only file system"), std::string::npos) << failed.err;
    // The failed write leaves the stored answer undecided.
    EXPECT_EQ(PrivacySettings::photosAuthorization(), PHAuthorizationStatusNotDetermined);
}

// A damaged settings file is never read as a grant, and granting moves it aside, not over it.
TEST_F(PrivacyCommandTest, ADamagedFileIsKeptAsideWhenTheAnswerIsStored) {
    const auto file = PrivacySettings::file();
    std::filesystem::create_directories(file.parent_path());
    // Valid JSON except for the closing brace.
    std::ofstream(file) << "{\"photos\": \"authorized\"";
    // Broken JSON reads as not decided, even though it names authorized.
    EXPECT_EQ(PrivacySettings::photosAuthorization(), PHAuthorizationStatusNotDetermined);

    // Stored, but the exit status says the old file was refused.
    EXPECT_EQ(run({"privacy", "photos", "grant"}).exitCode, 2);
    EXPECT_EQ(PrivacySettings::photosAuthorization(), PHAuthorizationStatusAuthorized);
    auto entries = test::folderEntries(file.parent_path());
    // With the lock file set aside, what remains is the new settings file and one damaged copy.
    entries.erase("privacy.json.lock");
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const std::string& name) {
        return name.starts_with("privacy.json.damaged-");
    }));
}

// Writers take turns under the same lock as the defaults store's, so leftovers of killed writers
// can go; damaged files dated to the same second never overwrite one another.
TEST_F(PrivacyCommandTest, KilledWritersLeaveNothingAndDamagedFilesAreAllKept) {
    const auto file = PrivacySettings::file();
    std::filesystem::create_directories(file.parent_path());
    // A temporary file as a writer killed before renaming would leave; the exact folder listing
    // below shows it removed.
    std::ofstream(file.parent_path() / ".privacy.json.tmp.4242.17.tmp") << "{\"photos\": ";
    {
        // All three damaged copies get the same timestamp, forcing the -1 and -2 suffixes.
        const testing::ManualWallClock clock(59.0);
        // A truncated object, the wrong top-level type, and a duplicated key: each is refused as
        // damaged.
        for (const char* damaged : {"{", "[]", "{\"photos\": \"denied\", \"photos\": 1}"}) {
            std::ofstream(file) << damaged;
            const Result stored = run({"privacy", "photos", "deny"});
            EXPECT_EQ(stored.exitCode, 2);
            EXPECT_EQ(stored.out, "photos: denied\n");
        }
    }
    const std::string stem = "privacy.json.damaged-20260101-000059";
    EXPECT_EQ(test::folderEntries(file.parent_path()),
              (std::set<std::string>{"privacy.json", "privacy.json.lock", stem, stem + "-1",
                                     stem + "-2"}));
    // The last damaged file written holds the highest suffix, so earlier copies were not
    // overwritten.
    std::ifstream in(file.parent_path() / (stem + "-2"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "{\"photos\": \"denied\", \"photos\": 1}");
}

TEST_F(PrivacyCommandTest, AFileOverTheLimitIsRefusedOnceWithStatusTwo) {
    const auto file = PrivacySettings::file();
    std::filesystem::create_directories(file.parent_path());
    // 65 KiB, just over the 64 KiB limit that the message names.
    std::ofstream(file) << std::string(65 * 1024, '[');
    const Result status = run({"privacy", "photos", "status"});
    EXPECT_EQ(status.exitCode, 2);
    EXPECT_NE(status.err.find(file.string() + ": is 65 KB, larger than the 64 KB limit"),
              std::string::npos)
        << status.err;
    EXPECT_LT(status.err.size(), 400u); // said once, and the brackets are not echoed
}

} // namespace
} // namespace vantri
