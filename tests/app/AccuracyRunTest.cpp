// Accuracy runs between the command and its workers: the job and answer lines, how measurements
// are matched to the cases of a plan, and a real worker whose answers do not depend on what it
// ran before.
#include "app/AccuracyRun.h"
#include "backends/sim/SimWorldFile.h"
#include "tests/support/RunCommand.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vantri {
namespace {

TEST(AccuracyRun, JobsAndAnswersSurviveTheirLines) {
    const AccuracyJob job{"kitchen", "/w/kitchen.json", "depth-phone", "drift", 7, 0.5, 3};
    std::string error;
    const auto back = parseAccuracyJob(accuracyJobLine(job), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->room, job.room);
    EXPECT_EQ(back->worldFile, job.worldFile);
    EXPECT_EQ(back->profile, job.profile);
    EXPECT_EQ(back->onlyNoise, job.onlyNoise);
    EXPECT_EQ(back->seed, job.seed);
    EXPECT_EQ(back->distance, job.distance);
    EXPECT_EQ(back->caseIndex, job.caseIndex);
    for (const char* bad : {"", "{}", "[1]", R"({"room":"a","world":"b","profile":"c","seed":-1,
        "distance":1})",
                            R"({"room":"a","world":"b","profile":"c","seed":1,"distance":0})"}) {
        EXPECT_FALSE(parseAccuracyJob(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }

    for (const AccuracyCaseResult& result :
         {AccuracyCaseResult{1.25, "plane"}, AccuracyCaseResult{std::nullopt, ""}}) {
        const auto read = parseAccuracyAnswer(accuracyAnswerLine({"", result, 12.5}), &error);
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(read->result.value, result.value);
        EXPECT_EQ(read->result.hitKind, result.hitKind);
        EXPECT_EQ(read->sessionSeconds, 12.5);
    }
    const auto failed = parseAccuracyAnswer(accuracyAnswerLine({"no such room", {}, 0}), &error);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error, "no such room");
}

TEST(AccuracyRun, OnlyTheMeasurementTheCaseAimedAtCounts) {
    AccuracyCase c;
    c.kind = MeasurementMode::length;
    c.truth = 1.0;
    c.firstStep = 10;
    c.lastStep = 19;
    const auto measured = [](const char* kind, double value, double truth, std::size_t steps) {
        ScriptMeasurement m;
        m.kind = kind;
        m.value = value;
        m.truth = truth;
        m.hitKind = "plane";
        m.stepsRun = steps;
        return m;
    };
    struct Case {
        ScriptMeasurement m;
        std::optional<double> counted;
        const char* why;
    };
    const Case cases[] = {
        {measured("length", 1.01, 1.0, 15), 1.01, "its own"},
        {measured("length", 0.7, 0.7, 15), std::nullopt, "begun late: between other points"},
        {measured("length", 1.01, 1.0, 5), std::nullopt, "finished before its steps"},
        {measured("length", 1.01, 1.0, 21), std::nullopt, "finished after its steps"},
        {measured("area", 1.01, 1.0, 15), std::nullopt, "not a length"},
        {measured("length", NAN, 1.0, 15), std::nullopt, "no value"},
    };
    for (const auto& one : cases) {
        const AccuracyCaseResult result = matchMeasurement(c, {one.m});
        EXPECT_EQ(result.value, one.counted) << one.why;
        EXPECT_EQ(result.hitKind, one.counted ? "plane" : "") << one.why;
    }
}

TEST(AccuracyRun, AWorkerAnswersTheSameJobAlikeWhateverRanBefore) {
    test::ScratchFolder scratch;
    const auto world = defaultSimWorldPath().parent_path();
    const auto living = loadSimWorld(world / "living-room.json");
    ASSERT_TRUE(living.world);
    const AccuracyPlan plan = planAccuracyRun(*living.world, "living-room.json", 1.0);
    const auto table = std::find_if(plan.cases.begin(), plan.cases.end(), [](const auto& c) {
        return c.what == "table.top corner0 to corner1";
    });
    ASSERT_NE(table, plan.cases.end());
    const auto index = static_cast<std::size_t>(table - plan.cases.begin());
    const std::string first = accuracyJobLine(
        {"living-room", (world / "living-room.json").string(), "depth-phone", "", 2, 1.0, index});
    const std::string other = accuracyJobLine({"living-room", (world / "living-room.json").string(),
                                               "depth-phone", "", 5, 1.0, index + 1});
    std::ofstream(scratch.path() / "jobs") << first << "\n" << other << "\n" << first << "\n";
    // What the app logs goes to standard error; only the answers come out on standard output.
    const auto run = test::runCommand(
        "(" + std::string(VANTRI_EXECUTABLE) + " accuracy-worker --scratch '" +
        scratch.path().string() + "' < '" + (scratch.path() / "jobs").string() + "' 2>/dev/null)");
    ASSERT_EQ(run.status, 0) << run.out;
    std::istringstream lines(run.out);
    std::vector<std::string> answers;
    for (std::string line; std::getline(lines, line);) {
        answers.push_back(line);
    }
    ASSERT_EQ(answers.size(), 3u) << run.out;
    EXPECT_EQ(answers[0], answers[2]);
    std::string error;
    const auto answer = parseAccuracyAnswer(answers[0], &error);
    ASSERT_TRUE(answer) << error;
    EXPECT_TRUE(answer->error.empty()) << answer->error;
    EXPECT_TRUE(answer->result.value);
    EXPECT_GT(answer->sessionSeconds, 2.0);
}

} // namespace
} // namespace vantri
