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
    nlohmann::json line = {{"room", job.room},
                           {"world", job.worldFile},
                           {"profile", job.profile},
                           {"seed", job.seed},
                           {"distance", job.distance}};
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
    nlohmann::json cases = nlohmann::json::array();
    for (const auto& c : answer.cases) {
        nlohmann::json one = {{"value", c.value ? nlohmann::json(*c.value) : nullptr}};
        if (!c.hitKind.empty()) {
            one["hitKind"] = c.hitKind;
        }
        cases.push_back(one);
    }
    return nlohmann::json{{"cases", cases}, {"sessionSeconds", answer.sessionSeconds}}.dump();
}

std::optional<AccuracyAnswer> parseAccuracyAnswer(const std::string& line, std::string* error) {
    try {
        const auto json = nlohmann::json::parse(line);
        AccuracyAnswer answer;
        if (json.contains("error")) {
            answer.error = json.at("error").get<std::string>();
            return answer;
        }
        for (const auto& c : json.at("cases")) {
            AccuracyCaseResult result;
            if (!c.at("value").is_null()) {
                result.value = c.at("value").get<double>();
            }
            result.hitKind = c.value("hitKind", std::string());
            answer.cases.push_back(result);
        }
        answer.sessionSeconds = json.at("sessionSeconds").get<double>();
        return answer;
    } catch (const std::exception& e) {
        if (error) {
            *error = std::string("not an answer: ") + e.what();
        }
        return std::nullopt;
    }
}

std::vector<AccuracyCaseResult> matchMeasurements(const AccuracyPlan& plan,
                                                  const std::vector<ScriptMeasurement>& measured) {
    std::vector<AccuracyCaseResult> results(plan.cases.size());
    for (const auto& m : measured) {
        if (m.stepsRun == 0 || !std::isfinite(m.value)) {
            continue;
        }
        const std::size_t step = m.stepsRun - 1;
        for (std::size_t i = 0; i < plan.cases.size(); ++i) {
            const AccuracyCase& c = plan.cases[i];
            const bool kind = (c.kind == MeasurementMode::area) == (m.kind == "area");
            if (step < c.firstStep || step > c.lastStep || !kind) {
                continue;
            }
            if (std::fabs(m.truth - c.truth) <= 1e-6 * std::max(1.0, c.truth)) {
                results[i] = {m.value, m.hitKind};
            }
        }
    }
    return results;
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

AccuracyAnswer runJob(const AccuracyJob& job,
                      std::map<std::string, std::shared_ptr<const SimWorld>>& worlds) {
    AccuracyAnswer answer;
    auto& world = worlds[job.worldFile];
    if (!world) {
        SimWorldLoad load = loadSimWorld(job.worldFile);
        if (!load.world) {
            answer.error = load.error;
            return answer;
        }
        world = std::make_shared<const SimWorld>(std::move(*load.world));
    }
    AccuracyPlan plan = planAccuracyRun(*world, job.worldFile, job.distance);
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
    const ScriptRunResult result = runScript(std::move(plan.script), options);
    if (result.status != 0) {
        // A run that could not start, or that did not get through its steps.
        answer.error = errors.str().empty() ? "the run failed" : errors.str();
        while (!answer.error.empty() && answer.error.back() == '\n') {
            answer.error.pop_back();
        }
        return answer;
    }
    answer.cases = matchMeasurements(plan, result.measurements);
    answer.sessionSeconds = result.sessionSeconds;
    return answer;
}

} // namespace

void runAccuracyWorker(std::istream& in, const std::function<void(const std::string&)>& answer) {
    std::map<std::string, std::shared_ptr<const SimWorld>> worlds;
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
            result = runJob(*job, worlds);
        }
        answer(accuracyAnswerLine(result));
    }
}

} // namespace vantri
