// The accuracy report: every case of every run against its true value, summed up by profile,
// room, hit kind and distance, with the goals, the repeatability over seeds and what each noise
// source costs; written as report.md, report.json and the plots beside them.
#pragma once

#include "core/MeasurementMode.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantri {

// One case of one run.
struct AccuracyRecord {
    std::string room;
    std::string profile;
    std::string onlyNoise; // empty: all of the profile's noise
    std::uint64_t seed = 0;
    double distance = 0;
    std::string what;
    MeasurementMode kind = MeasurementMode::length;
    double truth = 0;
    std::optional<double> value; // absent: the app measured nothing
    std::string hitKind;

    // |value - truth| in metres or square metres, and as a share of the truth; NaN unmeasured.
    double absoluteError() const;
    double relativeError() const;
};

struct AccuracyFailure {
    std::string run; // "kitchen, depth-phone, seed 3, 1 m"
    std::string why;
};

struct AccuracySkippedCase {
    std::string room;
    double distance = 0;
    std::string what;
    std::string why;
};

struct AccuracyResults {
    std::vector<std::string> rooms, profiles;
    std::vector<double> distances;
    std::size_t seeds = 0;
    bool isolateNoise = false;
    bool quick = false;

    std::size_t runs = 0;         // asked for
    std::size_t runsFinished = 0; // answered
    std::vector<AccuracyFailure> failures;
    // Cases with no standpoint at a distance, once per room and distance (every profile and
    // seed skips them alike).
    std::vector<AccuracySkippedCase> skipped;
    std::vector<AccuracyRecord> records;

    std::size_t jobs = 1;      // worker processes
    double wallSeconds = 0;    // the whole command
    double sessionSeconds = 0; // application time of every finished run
    double sessionsPerMinute() const;
    // Simulated seconds per wall second per worker.
    double realTimeFactor() const;
};

// A goal for the mean relative length error of one profile over every room and seed.
struct AccuracyGoal {
    std::string profile;
    double phoneStudy; // what the phones the profile stands for reached (a share, 0.0064)
    double target;     // where this app means to be
};
const std::vector<AccuracyGoal>& accuracyGoals();

std::string accuracyReportMarkdown(const AccuracyResults& results);
std::string accuracyReportJson(const AccuracyResults& results);

// report.md, report.json and the plots into `folder` (made when missing). Empty when all were
// written; otherwise what could not be.
std::string writeAccuracyReport(const AccuracyResults& results,
                                const std::filesystem::path& folder);

} // namespace vantri
