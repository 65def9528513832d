// One accuracy run (a session measuring one case of a room's plan, with one tracking profile,
// seed and distance), as the command hands it to a worker process and as the worker answers: a
// line of JSON each way. The worker makes the plan itself from the room, so a job names only
// what varies.
#pragma once

#include "app/AccuracyPlan.h"
#include "app/ScriptRunner.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace vantri {

struct AccuracyJob {
    std::string room;      // "kitchen"
    std::string worldFile; // the world file's path
    std::string profile;   // a tracking profile's name
    std::string onlyNoise; // one noise source's name, or empty for all of them
    std::uint64_t seed = 1;
    double distance = 1.0;
    std::size_t caseIndex = 0; // in the room's plan at that distance
};

// What the app measured for one case of the plan; no value when it measured nothing.
struct AccuracyCaseResult {
    std::optional<double> value;
    std::string hitKind; // "plane", "feature" or "mixed"
};

struct AccuracyAnswer {
    // Empty when the run happened; otherwise why it could not (and nothing else is set).
    std::string error;
    AccuracyCaseResult result;
    double sessionSeconds = 0;
};

std::string accuracyJobLine(const AccuracyJob& job);
// Absent, with `error` set, for a line that is not a job.
std::optional<AccuracyJob> parseAccuracyJob(const std::string& line, std::string* error);
std::string accuracyAnswerLine(const AccuracyAnswer& answer);
std::optional<AccuracyAnswer> parseAccuracyAnswer(const std::string& line, std::string* error);

// Runs jobs from `in` until it ends, one answer line (without its newline) to `answer` for each.
// Every
// run starts from fresh settings, as a first launch of the app, so that a run's result does
// not depend on what the same worker ran before.
void runAccuracyWorker(std::istream& in, const std::function<void(const std::string&)>& answer);

// The case's result from what the runner saw: the measurement finished by the case's steps, if it
// measured what the case aimed at (one begun late, after a point found nothing, measures
// something else and does not count).
AccuracyCaseResult matchMeasurement(const AccuracyCase& c,
                                    const std::vector<ScriptMeasurement>& measurements);

} // namespace vantri
