// `vantri privacy photos ...` as main parses it, against a scratch home.
#include "app/PrivacyCommand.h"

#include "platform/foundation/Paths.h"
#include "platform/services/PrivacySettings.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace vantri {
namespace {

struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

Result run(std::vector<std::string> args) {
    CLI::App app{"test", "vantri"};
    addPrivacyCommand(app);
    std::vector<const char*> argv{"vantri"};
    for (const auto& arg : args) {
        argv.push_back(arg.c_str());
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code = 0;
    try {
        app.parse(int(argv.size()), argv.data());
    } catch (const CLI::RuntimeError& e) {
        code = e.get_exit_code();
    } catch (const CLI::ParseError& e) {
        code = app.exit(e);
    }
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {code, std::move(out), std::move(err)};
}

class PrivacyCommandTest : public ::testing::Test {
protected:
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
        EXPECT_EQ(result.out.rfind(step.says, 0), 0u) << result.out;
        EXPECT_EQ(PrivacySettings::photosAuthorization(), step.stored) << step.args.back();
    }
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".config" / "vantri" / "privacy.json"));
}

TEST_F(PrivacyCommandTest, RefusesUnknownActionsAndReportsAFailedSave) {
    const Result unknown = run({"privacy", "photos", "allow"});
    EXPECT_NE(unknown.exitCode, 0);
    EXPECT_EQ(PrivacySettings::photosAuthorization(), PHAuthorizationStatusNotDetermined);
    EXPECT_NE(run({"privacy"}).exitCode, 0);

    test::TmpfsMount readOnly(home.path() / ".config", "size=64k", true);
    if (!readOnly.mounted()) {
        GTEST_SKIP() << readOnly.error();
    }
    const Result failed = run({"privacy", "photos", "grant"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("could not save"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("Read-only file system"), std::string::npos) << failed.err;
    EXPECT_EQ(PrivacySettings::photosAuthorization(), PHAuthorizationStatusNotDetermined);
}

// A damaged settings file is never read as a grant, and granting moves it aside, not over it.
TEST_F(PrivacyCommandTest, ADamagedFileIsKeptAsideWhenTheAnswerIsStored) {
    const auto file = PrivacySettings::file();
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "{\"photos\": \"authorized\"";
    EXPECT_EQ(PrivacySettings::photosAuthorization(), PHAuthorizationStatusNotDetermined);

    EXPECT_EQ(run({"privacy", "photos", "grant"}).exitCode, 0);
    EXPECT_EQ(PrivacySettings::photosAuthorization(), PHAuthorizationStatusAuthorized);
    const auto entries = test::folderEntries(file.parent_path());
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const std::string& name) {
        return name.starts_with("privacy.json.damaged-");
    }));
}

} // namespace
} // namespace vantri
