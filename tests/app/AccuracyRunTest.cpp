// Accuracy runs between the command and its workers: the job and answer lines, how measurements
// are matched to the cases of a plan, and a real worker whose answers do not depend on what it
// ran before.
#include "app/AccuracyRun.h"
#include "backends/sim/SimWorldFile.h"
#include "tests/support/RunCommand.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vantri {
namespace {

TEST(AccuracyRun, JobsAndAnswersSurviveTheirLines) {
    const AccuracyJob job{"kitchen", "/w/kitchen.json", "depth-phone", "drift", 7, 0.5};
    std::string error;
    const auto back = parseAccuracyJob(accuracyJobLine(job), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->room, job.room);
    EXPECT_EQ(back->worldFile, job.worldFile);
    EXPECT_EQ(back->profile, job.profile);
    EXPECT_EQ(back->onlyNoise, job.onlyNoise);
    EXPECT_EQ(back->seed, job.seed);
    EXPECT_EQ(back->distance, job.distance);
    for (const char* bad : {"", "{}", "[1]", R"({"room":"a","world":"b","profile":"c","seed":-1,
        "distance":1})",
                            R"({"room":"a","world":"b","profile":"c","seed":1,"distance":0})"}) {
        EXPECT_FALSE(parseAccuracyJob(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }

    AccuracyAnswer answer;
    answer.cases = {{1.25, "plane"}, {std::nullopt, ""}};
    answer.sessionSeconds = 12.5;
    const auto read = parseAccuracyAnswer(accuracyAnswerLine(answer), &error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->cases.size(), 2u);
    EXPECT_EQ(read->cases[0].value, 1.25);
    EXPECT_EQ(read->cases[0].hitKind, "plane");
    EXPECT_FALSE(read->cases[1].value);
    EXPECT_EQ(read->sessionSeconds, 12.5);
    const auto failed = parseAccuracyAnswer(accuracyAnswerLine({"no such room", {}, 0}), &error);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error, "no such room");
}

TEST(AccuracyRun, MeasurementsGoToTheCaseWhoseStepsFinishedThem) {
    AccuracyPlan plan;
    plan.cases.resize(3);
    plan.cases[0] = {"a", "s", MeasurementMode::length, {}, 0, {}, {}, 1.0, 1, 9};
    plan.cases[1] = {"b", "s", MeasurementMode::length, {}, 0, {}, {}, 0.5, 10, 19};
    plan.cases[2] = {"c", "s", MeasurementMode::area, {}, 0, {}, {}, 2.0, 20, 29};
    const auto measured = [](const char* kind, double value, double truth, std::size_t steps) {
        ScriptMeasurement m;
        m.kind = kind;
        m.value = value;
        m.truth = truth;
        m.hitKind = "plane";
        m.stepsRun = steps;
        return m;
    };
    const auto results = matchMeasurements(
        plan, {measured("length", 1.01, 1.0, 8),
               // begun late: it measured from the case's second point to the next case's first
               measured("length", 0.7, 0.7, 12), measured("area", 2.1, 2.0, 30),
               measured("length", NAN, 1.0, 5)});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].value, 1.01);
    EXPECT_EQ(results[0].hitKind, "plane");
    EXPECT_FALSE(results[1].value);
    EXPECT_EQ(results[2].value, 2.1);
}

TEST(AccuracyRun, AWorkerAnswersTheSameJobAlikeWhateverRanBefore) {
    test::ScratchFolder scratch;
    const auto world = defaultSimWorldPath().parent_path();
    const std::string first = accuracyJobLine(
        {"living-room", (world / "living-room.json").string(), "ideal", "", 2, 4.0});
    const std::string other = accuracyJobLine(
        {"living-room", (world / "living-room.json").string(), "ideal", "", 5, 0.5});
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
    EXPECT_FALSE(answer->cases.empty());
    EXPECT_GT(answer->sessionSeconds, 5.0);
}

} // namespace
} // namespace vantri
