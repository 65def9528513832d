#include "app/AccuracyReport.h"

#include "app/AccuracyChart.h"
#include "app/AccuracyStatistics.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace vantri {

double AccuracyRecord::absoluteError() const {
    return value ? std::fabs(*value - truth) : NAN;
}

double AccuracyRecord::relativeError() const {
    return value && truth > 0 ? std::fabs(*value - truth) / truth : NAN;
}

double AccuracyResults::sessionsPerMinute() const {
    return wallSeconds > 0 ? static_cast<double>(runsFinished) * 60.0 / wallSeconds : 0.0;
}

double AccuracyResults::realTimeFactor() const {
    return wallSeconds > 0 ? sessionSeconds / (wallSeconds * static_cast<double>(jobs)) : 0.0;
}

const std::vector<AccuracyGoal>& accuracyGoals() {
    // The phones measured 10 to 100 cm lengths from 1 and 2 m: 99.36% accurate on average with a
    // depth sensor, 89.42% with the camera alone.
    static const std::vector<AccuracyGoal> goals{{"depth-phone", 0.0064, 0.005},
                                                 {"camera-phone", 0.1058, 0.02}};
    return goals;
}

namespace {

using Records = std::vector<const AccuracyRecord*>;

struct Row {
    std::size_t measured = 0, unmeasured = 0;
    ErrorSummary absolute, relative;
};

Row summarize(const Records& records) {
    Row row;
    std::vector<double> absolute, relative;
    for (const auto* r : records) {
        if (r->value) {
            ++row.measured;
            absolute.push_back(r->absoluteError());
            relative.push_back(r->relativeError());
        } else {
            ++row.unmeasured;
        }
    }
    row.absolute = summarizeErrors(absolute);
    row.relative = summarizeErrors(relative);
    return row;
}

std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) {
        return "–";
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}
std::string percent(double share) {
    return std::isfinite(share) ? fixed(share * 100, 2) + "%" : "–";
}
std::string kindName(MeasurementMode kind) {
    return kind == MeasurementMode::area ? "area" : "length";
}
// Millimetres for a length, square centimetres for an area.
double shown(double error, MeasurementMode kind) {
    return kind == MeasurementMode::area ? error * 1e4 : error * 1e3;
}
std::string unit(MeasurementMode kind) {
    return kind == MeasurementMode::area ? "cm²" : "mm";
}
std::string metres(double d) {
    std::ostringstream out;
    out << d;
    return out.str();
}

// The records with all of their profile's noise, the ones the tables are about.
Records mainRecords(const AccuracyResults& results, std::optional<MeasurementMode> kind = {}) {
    Records out;
    for (const auto& r : results.records) {
        if (r.onlyNoise.empty() && (!kind || r.kind == *kind)) {
            out.push_back(&r);
        }
    }
    return out;
}

template <typename Key>
std::map<Key, Records> groupBy(const Records& records,
                               const std::function<Key(const AccuracyRecord&)>& key) {
    std::map<Key, Records> groups;
    for (const auto* r : records) {
        groups[key(*r)].push_back(r);
    }
    return groups;
}

double meanRelative(const Records& records) {
    return summarize(records).relative.mean;
}

// Standard deviations over seeds of each case measured at least twice, per profile.
std::map<std::string, std::vector<std::pair<double, double>>>
spreadOverSeeds(const AccuracyResults& results, MeasurementMode kind) {
    std::map<std::tuple<std::string, std::string, std::string, double>, std::vector<double>> same;
    std::map<std::tuple<std::string, std::string, std::string, double>, double> truth;
    for (const auto* r : mainRecords(results, kind)) {
        if (r->value) {
            const auto key = std::make_tuple(r->profile, r->room, r->what, r->distance);
            same[key].push_back(*r->value);
            truth[key] = r->truth;
        }
    }
    std::map<std::string, std::vector<std::pair<double, double>>> spreads; // (absolute, share)
    for (const auto& [key, values] : same) {
        const double sd = sampleStandardDeviation(values);
        if (std::isfinite(sd)) {
            spreads[std::get<0>(key)].push_back({sd, sd / truth[key]});
        }
    }
    return spreads;
}

void table(std::ostringstream& md, const std::vector<std::string>& head,
           const std::vector<std::vector<std::string>>& rows) {
    md << "|";
    for (const auto& h : head) {
        md << " " << h << " |";
    }
    md << "\n|";
    for (std::size_t i = 0; i < head.size(); ++i) {
        md << (i == 0 ? "---|" : "--:|");
    }
    md << "\n";
    for (const auto& row : rows) {
        md << "|";
        for (const auto& cell : row) {
            md << " " << cell << " |";
        }
        md << "\n";
    }
    md << "\n";
}

std::vector<std::string> errorCells(const Row& row, MeasurementMode kind) {
    return {std::to_string(row.measured),
            std::to_string(row.unmeasured),
            fixed(shown(row.absolute.mean, kind), 2),
            fixed(shown(row.absolute.median, kind), 2),
            fixed(shown(row.absolute.p95, kind), 2),
            percent(row.relative.mean),
            percent(row.relative.median),
            percent(row.relative.p95)};
}

std::vector<std::string> errorHead(const std::vector<std::string>& first, MeasurementMode kind) {
    std::vector<std::string> head = first;
    for (const std::string& h : std::vector<std::string>{
             "measured", "no measurement", "mean (" + unit(kind) + ")",
             "median (" + unit(kind) + ")", "p95 (" + unit(kind) + ")", "mean", "median", "p95"}) {
        head.push_back(h);
    }
    return head;
}

std::vector<double> signedRelativeErrors(const Records& records) {
    std::vector<double> out;
    for (const auto* r : records) {
        if (r->value && r->truth > 0) {
            out.push_back((*r->value - r->truth) / r->truth * 100.0);
        }
    }
    return out;
}

std::string histogramFile(const std::string& profile) {
    return "histogram-" + profile + ".png";
}

std::string drawPlots(const AccuracyResults& results, const std::filesystem::path& folder) {
    const Records lengths = mainRecords(results, MeasurementMode::length);
    const auto byProfile = groupBy<std::string>(lengths, [](const auto& r) { return r.profile; });

    AccuracyChart distance("Length error against distance", "distance from the camera (m)",
                           "mean relative error (%)");
    AccuracyChart length("Length error against length", "true length (m)", "relative error (%)");
    for (const auto& profile : results.profiles) {
        const auto found = byProfile.find(profile);
        const Records none;
        const Records& records = found == byProfile.end() ? none : found->second;
        AccuracyChart::Series d{profile, {}, AccuracyChart::Style::lines};
        const auto byDistance = groupBy<double>(records, [](const auto& r) { return r.distance; });
        for (const auto& [at, group] : byDistance) {
            d.points.push_back({at, meanRelative(group) * 100.0});
        }
        distance.addSeries(d);
        AccuracyChart::Series l{profile, {}, AccuracyChart::Style::points};
        for (const auto* r : records) {
            l.points.push_back({r->truth, r->relativeError() * 100.0});
        }
        length.addSeries(l);
    }
    std::string error = distance.writePng(folder / "error-vs-distance.png");
    if (error.empty()) {
        error = length.writePng(folder / "error-vs-length.png");
    }
    for (const auto& profile : results.profiles) {
        if (!error.empty()) {
            break;
        }
        const auto found = byProfile.find(profile);
        const std::vector<double> errors =
            found == byProfile.end() ? std::vector<double>{} : signedRelativeErrors(found->second);
        AccuracyChart histogram("Length errors with " + profile, "relative error (%)",
                                "measurements");
        if (!errors.empty()) {
            // The middle 98% spread over the bins; the rest counts in the end bins.
            double low = percentile(errors, 1), high = percentile(errors, 99);
            if (high - low < 1e-9) {
                low -= 0.01, high += 0.01;
            }
            constexpr int kBins = 30;
            std::vector<double> edges, counts(kBins, 0.0);
            for (int i = 0; i <= kBins; ++i) {
                edges.push_back(low + (high - low) * i / kBins);
            }
            for (const double e : errors) {
                const int bin = std::clamp(
                    static_cast<int>(std::floor((e - low) / (high - low) * kBins)), 0, kBins - 1);
                counts[static_cast<std::size_t>(bin)] += 1;
            }
            histogram.setBars(edges, counts);
        }
        error = histogram.writePng(folder / histogramFile(profile));
    }
    return error;
}

} // namespace

std::string accuracyReportMarkdown(const AccuracyResults& results) {
    std::ostringstream md;
    md << "# Accuracy report\n\n";
    std::size_t measured = 0, unmeasured = 0;
    for (const auto& r : results.records) {
        (r.value ? measured : unmeasured)++;
    }
    md << (results.quick ? "A quick run (`--quick`): a first look, not the full picture.\n\n" : "");
    md << "- Rooms: " <<
        [&] {
            std::string s;
            for (const auto& r : results.rooms)
                s += (s.empty() ? "" : ", ") + r;
            return s;
        }()
       << "\n- Profiles: " <<
        [&] {
            std::string s;
            for (const auto& p : results.profiles)
                s += (s.empty() ? "" : ", ") + p;
            return s;
        }()
       << "\n- Seeds: " << results.seeds << "\n- Distances: " <<
        [&] {
            std::string s;
            for (const auto d : results.distances)
                s += (s.empty() ? "" : ", ") + metres(d) + " m";
            return s;
        }()
       << "\n";
    md << "- Runs: " << results.runs << " sessions, " << results.runsFinished << " finished, "
       << results.failures.size() << " failed\n";
    md << "- Cases: " << measured + unmeasured << " measurements asked for, " << measured
       << " measured, " << unmeasured << " with no measurement; " << results.skipped.size()
       << " cases skipped for want of a standpoint (per room and distance)\n";
    md << "- Throughput: " << fixed(results.sessionsPerMinute(), 1) << " sessions per minute on "
       << results.jobs << " workers; " << fixed(results.realTimeFactor(), 1)
       << "× real time per worker (" << fixed(results.sessionSeconds, 0) << " s of sessions in "
       << fixed(results.wallSeconds, 1) << " s)\n\n";

    const Records lengths = mainRecords(results, MeasurementMode::length);
    const auto lengthsByProfile =
        groupBy<std::string>(lengths, [](const auto& r) { return r.profile; });

    md << "## Goals\n\nMean relative length error over every room and seed. The first goal is "
          "the phones the profile stands for (lengths of 10 to 100 cm from 1 m and 2 m: 99.36% "
          "accurate with a depth sensor, 89.42% with the camera alone); the second is where "
          "this app means to be.\n\n";
    {
        std::vector<std::vector<std::string>> rows;
        for (const auto& profile : results.profiles) {
            const auto found = lengthsByProfile.find(profile);
            const double mean = found == lengthsByProfile.end() ? NAN : meanRelative(found->second);
            const auto goal = std::find_if(accuracyGoals().begin(), accuracyGoals().end(),
                                           [&](const auto& g) { return g.profile == profile; });
            const auto verdict = [&](double limit) {
                if (!std::isfinite(mean)) {
                    return std::string("no measurement");
                }
                return std::string(mean < limit ? "met" : "missed") + " (under " + percent(limit) +
                       ")";
            };
            rows.push_back({profile, percent(mean),
                            goal == accuracyGoals().end() ? "–" : verdict(goal->phoneStudy),
                            goal == accuracyGoals().end() ? "–" : verdict(goal->target)});
        }
        table(md, {"profile", "mean relative error", "as good as the phones", "goal"}, rows);
    }

    for (const MeasurementMode kind : {MeasurementMode::length, MeasurementMode::area}) {
        const Records records = mainRecords(results, kind);
        const std::string title = kind == MeasurementMode::area ? "Areas" : "Lengths";
        md << "## " << title << "\n\nAbsolute error in " << unit(kind)
           << ", then relative error; a run where the app could not measure counts under \"no "
              "measurement\", not as an error.\n\n### By profile\n\n";
        std::vector<std::vector<std::string>> rows;
        for (const auto& [profile, group] :
             groupBy<std::string>(records, [](const auto& r) { return r.profile; })) {
            auto row = errorCells(summarize(group), kind);
            row.insert(row.begin(), profile);
            rows.push_back(row);
        }
        table(md, errorHead({"profile"}, kind), rows);
        md << "### By profile and room\n\n";
        rows.clear();
        for (const auto& [key, group] : groupBy<std::pair<std::string, std::string>>(
                 records, [](const auto& r) { return std::make_pair(r.profile, r.room); })) {
            auto row = errorCells(summarize(group), kind);
            row.insert(row.begin(), {key.first, key.second});
            rows.push_back(row);
        }
        table(md, errorHead({"profile", "room"}, kind), rows);
        md << "### By profile and hit kind\n\nWhat the measured points stood on: a detected "
              "plane, raw feature points, or some of each (mixed).\n\n";
        rows.clear();
        for (const auto& [key, group] :
             groupBy<std::pair<std::string, std::string>>(records, [](const auto& r) {
                 return std::make_pair(r.profile, r.value ? r.hitKind : "(none)");
             })) {
            auto row = errorCells(summarize(group), kind);
            row.insert(row.begin(), {key.first, key.second});
            rows.push_back(row);
        }
        table(md, errorHead({"profile", "hit kind"}, kind), rows);
        md << "### By profile and distance\n\n";
        rows.clear();
        for (const auto& [key, group] : groupBy<std::pair<std::string, double>>(
                 records, [](const auto& r) { return std::make_pair(r.profile, r.distance); })) {
            auto row = errorCells(summarize(group), kind);
            row.insert(row.begin(), {key.first, metres(key.second) + " m"});
            rows.push_back(row);
        }
        table(md, errorHead({"profile", "distance"}, kind), rows);
    }

    md << "## Repeatability\n\nThe spread over seeds of the same measurement (same room, case "
          "and distance): the standard deviation of what the app measured, summed up over the "
          "cases measured at least twice.\n\n";
    for (const MeasurementMode kind : {MeasurementMode::length, MeasurementMode::area}) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& [profile, spreads] : spreadOverSeeds(results, kind)) {
            std::vector<double> absolute, share;
            for (const auto& [a, s] : spreads) {
                absolute.push_back(shown(a, kind));
                share.push_back(s);
            }
            const ErrorSummary a = summarizeErrors(absolute), s = summarizeErrors(share);
            rows.push_back({profile, kindName(kind), std::to_string(a.count), fixed(a.mean, 2),
                            fixed(a.median, 2), fixed(a.p95, 2), percent(s.mean),
                            percent(s.median)});
        }
        table(md,
              {"profile", "kind", "cases", "mean sd (" + unit(kind) + ")",
               "median sd (" + unit(kind) + ")", "p95 sd (" + unit(kind) + ")", "mean sd / true",
               "median sd / true"},
              rows);
    }

    md << "## What the tracker's noise costs\n\nThe same runs with the `ideal` profile leave "
          "only the app's own error (hit testing, the smoothing over the last eight positions, "
          "the plane fit); each profile's full noise, and"
       << (results.isolateNoise ? "" : " (with `--isolate-noise`)")
       << " each noise source alone, show what the tracker adds. Mean relative length "
          "error.\n\n";
    {
        const auto ideal = lengthsByProfile.find("ideal");
        const double own = ideal == lengthsByProfile.end() ? NAN : meanRelative(ideal->second);
        std::vector<std::vector<std::string>> rows;
        rows.push_back({"ideal", "none (the app's own error)", percent(own), "–"});
        std::map<std::pair<std::string, std::string>, Records> isolated;
        for (const auto& r : results.records) {
            if (!r.onlyNoise.empty() && r.kind == MeasurementMode::length) {
                isolated[{r.profile, r.onlyNoise}].push_back(&r);
            }
        }
        for (const auto& profile : results.profiles) {
            if (profile == "ideal") {
                continue;
            }
            const auto full = lengthsByProfile.find(profile);
            const double all = full == lengthsByProfile.end() ? NAN : meanRelative(full->second);
            rows.push_back({profile, "all", percent(all), percent(all - own)});
            for (const auto& [key, group] : isolated) {
                if (key.first == profile) {
                    const double one = meanRelative(group);
                    rows.push_back(
                        {profile, key.second + " only", percent(one), percent(one - own)});
                }
            }
        }
        table(md, {"profile", "noise", "mean relative error", "above the app's own"}, rows);
    }

    md << "## Plots\n\n![Error against distance](error-vs-distance.png)\n\n"
          "![Error against length](error-vs-length.png)\n\n";
    for (const auto& profile : results.profiles) {
        md << "![Length errors with " << profile << "](" << histogramFile(profile) << ")\n\n";
    }

    if (!results.skipped.empty()) {
        md << "## Skipped cases\n\nNo standpoint at that distance from which a person could "
              "see every point (inside the room, over its floor, clear of walls and boxes, "
              "nothing in the way).\n\n";
        std::vector<std::vector<std::string>> rows;
        for (const auto& s : results.skipped) {
            rows.push_back({s.room, metres(s.distance) + " m", s.what, s.why});
        }
        table(md, {"room", "distance", "case", "why"}, rows);
    }
    if (!results.failures.empty()) {
        md << "## Failed runs\n\n";
        for (const auto& f : results.failures) {
            md << "- " << f.run << ": " << f.why << "\n";
        }
        md << "\n";
    }
    return md.str();
}

std::string accuracyReportJson(const AccuracyResults& results) {
    using Json = nlohmann::json;
    const auto summary = [](const ErrorSummary& s) {
        return Json{{"count", s.count}, {"mean", s.mean}, {"median", s.median}, {"p95", s.p95}};
    };
    const auto rowJson = [&](const Row& row) {
        return Json{{"measured", row.measured},
                    {"noMeasurement", row.unmeasured},
                    {"absolute", summary(row.absolute)},
                    {"relative", summary(row.relative)}};
    };
    Json summaries = Json::array();
    for (const MeasurementMode kind : {MeasurementMode::length, MeasurementMode::area}) {
        const Records records = mainRecords(results, kind);
        const auto add = [&](const std::string& by,
                             const std::function<Json(const AccuracyRecord&)>& key) {
            std::map<std::string, std::pair<Json, Records>> groups;
            for (const auto* r : records) {
                const Json k = key(*r);
                auto& g = groups[k.dump()];
                g.first = k;
                g.second.push_back(r);
            }
            for (const auto& [text, group] : groups) {
                Json row = rowJson(summarize(group.second));
                row["kind"] = kindName(kind);
                row["by"] = by;
                row.update(group.first);
                summaries.push_back(row);
            }
        };
        add("profile", [](const auto& r) { return Json{{"profile", r.profile}}; });
        add("room", [](const auto& r) { return Json{{"profile", r.profile}, {"room", r.room}}; });
        add("hitKind", [](const auto& r) {
            return Json{{"profile", r.profile}, {"hitKind", r.value ? r.hitKind : "(none)"}};
        });
        add("distance", [](const auto& r) {
            return Json{{"profile", r.profile}, {"distance", r.distance}};
        });
    }
    Json goals = Json::array();
    const Records lengths = mainRecords(results, MeasurementMode::length);
    const auto byProfile = groupBy<std::string>(lengths, [](const auto& r) { return r.profile; });
    for (const auto& g : accuracyGoals()) {
        const auto found = byProfile.find(g.profile);
        const double mean = found == byProfile.end() ? NAN : meanRelative(found->second);
        goals.push_back({{"profile", g.profile},
                         {"meanRelativeLengthError", mean},
                         {"phoneStudy", g.phoneStudy},
                         {"phoneStudyMet", std::isfinite(mean) && mean < g.phoneStudy},
                         {"goal", g.target},
                         {"goalMet", std::isfinite(mean) && mean < g.target}});
    }
    Json repeatability = Json::array();
    for (const MeasurementMode kind : {MeasurementMode::length, MeasurementMode::area}) {
        for (const auto& [profile, spreads] : spreadOverSeeds(results, kind)) {
            std::vector<double> absolute, share;
            for (const auto& [a, s] : spreads) {
                absolute.push_back(a);
                share.push_back(s);
            }
            repeatability.push_back(
                {{"profile", profile},
                 {"kind", kindName(kind)},
                 {"standardDeviation", summary(summarizeErrors(absolute))},
                 {"relativeStandardDeviation", summary(summarizeErrors(share))}});
        }
    }
    Json records = Json::array();
    for (const auto& r : results.records) {
        Json one = {{"room", r.room},      {"profile", r.profile},
                    {"seed", r.seed},      {"distance", r.distance},
                    {"case", r.what},      {"kind", kindName(r.kind)},
                    {"true", r.truth},     {"value", r.value ? Json(*r.value) : Json()},
                    {"hitKind", r.hitKind}};
        if (!r.onlyNoise.empty()) {
            one["onlyNoise"] = r.onlyNoise;
        }
        records.push_back(one);
    }
    Json failures = Json::array();
    for (const auto& f : results.failures) {
        failures.push_back({{"run", f.run}, {"why", f.why}});
    }
    Json skipped = Json::array();
    for (const auto& s : results.skipped) {
        skipped.push_back(
            {{"room", s.room}, {"distance", s.distance}, {"case", s.what}, {"why", s.why}});
    }
    const Json report = {{"config",
                          {{"rooms", results.rooms},
                           {"profiles", results.profiles},
                           {"seeds", results.seeds},
                           {"distances", results.distances},
                           {"isolateNoise", results.isolateNoise},
                           {"quick", results.quick}}},
                         {"runs",
                          {{"total", results.runs},
                           {"finished", results.runsFinished},
                           {"failed", results.failures.size()},
                           {"failures", failures}}},
                         {"throughput",
                          {{"jobs", results.jobs},
                           {"wallSeconds", results.wallSeconds},
                           {"sessionSeconds", results.sessionSeconds},
                           {"sessionsPerMinute", results.sessionsPerMinute()},
                           {"realTimeFactorPerWorker", results.realTimeFactor()}}},
                         {"goals", goals},
                         {"summaries", summaries},
                         {"repeatability", repeatability},
                         {"skipped", skipped},
                         {"records", records}};
    return report.dump(1) + "\n";
}

std::string writeAccuracyReport(const AccuracyResults& results,
                                const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
        return folder.string() + ": the report folder cannot be made" +
               (ec ? ": " + ec.message() : std::string());
    }
    for (const auto& [name, text] :
         {std::pair<std::string, std::string>{"report.md", accuracyReportMarkdown(results)},
          {"report.json", accuracyReportJson(results)}}) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            return (folder / name).string() + ": cannot be written";
        }
    }
    return drawPlots(results, folder);
}

} // namespace vantri
