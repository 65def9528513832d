#include "app/AccuracyRun.h"

#include "app/ScriptRunner.h"
#include "backends/sim/SimWorldFile.h"
#include "platform/foundation/NSUserDefaults.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>

namespace vantri {

std::string accuracyJobLine(const AccuracyJob& job) {
    nlohmann::json line = {{"room", job.room}, {"world", job.worldFile},   {"profile", job.profile},
                           {"seed", job.seed}, {"distance", job.distance}, {"case", job.caseIndex}};
    if (!job.onlyNoise.empty()) {
        line["onlyNoise"] = job.onlyNoise;
    }
    return line.dump();
}

std::optional<AccuracyJob> parseAccuracyJob(const std::string& line, std::string* error) {
    try {
        const auto json = nlohmann::json::parse(line);
        AccuracyJob job;
        job.room = json.at("room").get<std::string>();
        job.worldFile = json.at("world").get<std::string>();
        job.profile = json.at("profile").get<std::string>();
        job.onlyNoise = json.value("onlyNoise", std::string());
        if (!json.at("seed").is_number_unsigned()) {
            throw std::invalid_argument("the seed must be a whole number from 0");
        }
        job.seed = json.at("seed").get<std::uint64_t>();
        job.distance = json.at("distance").get<double>();
        if (!json.at("case").is_number_unsigned()) {
            throw std::invalid_argument("the case must be a whole number from 0");
        }
        job.caseIndex = json.at("case").get<std::size_t>();
        if (!(job.distance > 0.0) || !std::isfinite(job.distance)) {
            throw std::invalid_argument("the distance must be a positive number");
        }
        return job;
    } catch (const std::exception& e) {
        if (error) {
            *error = std::string("not a job: ") + e.what();
        }
        return std::nullopt;
    }
}

std::string accuracyAnswerLine(const AccuracyAnswer& answer) {
    if (!answer.error.empty()) {
        return nlohmann::json{{"error", answer.error}}.dump();
    }
    const auto& r = answer.result;
    nlohmann::json line = {{"value", r.value ? nlohmann::json(*r.value) : nullptr},
                           {"sessionSeconds", answer.sessionSeconds}};
    if (!r.hitKind.empty()) {
        line["hitKind"] = r.hitKind;
    }
    return line.dump();
}

std::optional<AccuracyAnswer> parseAccuracyAnswer(const std::string& line, std::string* error) {
    try {
        const auto json = nlohmann::json::parse(line);
        AccuracyAnswer answer;
        if (json.contains("error")) {
            answer.error = json.at("error").get<std::string>();
            return answer;
        }
        if (!json.at("value").is_null()) {
            answer.result.value = json.at("value").get<double>();
        }
        answer.result.hitKind = json.value("hitKind", std::string());
        answer.sessionSeconds = json.at("sessionSeconds").get<double>();
        return answer;
    } catch (const std::exception& e) {
        if (error) {
            *error = std::string("not an answer: ") + e.what();
        }
        return std::nullopt;
    }
}

AccuracyCaseResult matchMeasurement(const AccuracyCase& c,
                                    const std::vector<ScriptMeasurement>& measured) {
    AccuracyCaseResult result;
    for (const auto& m : measured) {
        if (m.stepsRun == 0 || !std::isfinite(m.value)) {
            continue;
        }
        const std::size_t step = m.stepsRun - 1;
        const bool kind = (c.kind == MeasurementMode::area) == (m.kind == "area");
        if (kind && step >= c.firstStep && step <= c.lastStep &&
            std::fabs(m.truth - c.truth) <= 1e-6 * std::max(1.0, c.truth)) {
            result = {m.value, m.hitKind};
        }
    }
    return result;
}

namespace {

// A run starts as a first launch: nothing the last run stored (the unit tip seen, the count of
// launches) carries over.
void forgetSettings() {
    NSUserDefaults& defaults = NSUserDefaults::standardUserDefaults();
    for (const auto& [key, value] : defaults.dictionaryRepresentation()) {
        defaults.removeObjectForKey(key);
    }
    defaults.synchronize();
}

// The plans a worker has made, by world file and distance: each is made once.
using Plans = std::map<std::pair<std::string, double>, AccuracyPlan>;

AccuracyAnswer runJob(const AccuracyJob& job, Plans& plans) {
    AccuracyAnswer answer;
    auto found = plans.find({job.worldFile, job.distance});
    if (found == plans.end()) {
        SimWorldLoad load = loadSimWorld(job.worldFile);
        if (!load.world) {
            answer.error = load.error;
            return answer;
        }
        found = plans
                    .emplace(std::make_pair(job.worldFile, job.distance),
                             planAccuracyRun(*load.world, job.worldFile, job.distance))
                    .first;
    }
    const AccuracyPlan& plan = found->second;
    if (job.caseIndex >= plan.cases.size()) {
        answer.error = job.room + " has " + std::to_string(plan.cases.size()) +
                       " cases at that distance, not " + std::to_string(job.caseIndex + 1);
        return answer;
    }
    const AccuracyCase& c = plan.cases[job.caseIndex];
    ScriptRunOptions options;
    options.script = job.room + ".json";
    options.world = job.worldFile;
    options.seed = job.seed;
    options.profile = job.profile;
    if (!job.onlyNoise.empty()) {
        const auto source = noiseSourceNamed(job.onlyNoise);
        if (!source) {
            answer.error = "no noise source is called \"" + job.onlyNoise + "\"";
            return answer;
        }
        options.onlyNoiseSource = *source;
    }
    std::ostringstream errors;
    options.errors = &errors;
    forgetSettings();
    const ScriptRunResult result = runScript(c.script, options);
    if (result.status != 0) {
        // A run that could not start, or that did not get through its steps.
        answer.error = errors.str().empty() ? "the run failed" : errors.str();
        while (!answer.error.empty() && answer.error.back() == '\n') {
            answer.error.pop_back();
        }
        return answer;
    }
    answer.result = matchMeasurement(c, result.measurements);
    answer.sessionSeconds = result.sessionSeconds;
    return answer;
}

} // namespace

void runAccuracyWorker(std::istream& in, const std::function<void(const std::string&)>& answer) {
    Plans plans;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) {
            continue;
        }
        std::string error;
        const auto job = parseAccuracyJob(line, &error);
        AccuracyAnswer result;
        if (!job) {
            result.error = error;
        } else {
            result = runJob(*job, plans);
        }
        answer(accuracyAnswerLine(result));
    }
}

} // namespace vantri
