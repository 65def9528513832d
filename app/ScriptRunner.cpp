#include "app/ScriptRunner.h"

#include "app/AppDelegate.h"
#include "app/ContactSheet.h"
#include "app/Script.h"
#include "app/ScriptTargets.h"
#include "app/ScriptTruth.h"
#include "app/TrackingChoice.h"
#include "backends/headless/HeadlessApplicationBackend.h"
#include "backends/headless/HeadlessRenderer.h"
#include "backends/sim/SimAimedCamera.h"
#include "backends/sim/SimTrackingSource.h"
#include "backends/sim/SimWorldFile.h"
#include "platform/foundation/JsonFields.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/PropertyListJson.h"
#include "platform/services/DeviceEventLog.h"
#include "platform/services/PHPhotoLibrary.h"
#include "platform/ui/PhotoLibraryAuthorizationPrompt.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"
#include "screen/VantriViewController.h"
#include "shell/AnalyticsManager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace vantri {

namespace {

constexpr double kFrameInterval = 1.0 / 60.0;
// How long a finger rests on the glass in a scripted tap.
constexpr double kTapHold = 0.05;
// After a tap lifts, what it set off (a bounce, a sound, a label) has a few frames to happen.
constexpr double kTapSettle = 4 * kFrameInterval;
// How long a run may wait for the screen to appear before a step that needs it gives up.
constexpr double kScreenWait = 5.0;

std::string fixed(double value, int decimals) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

// Numbers in the transcript: enough digits to compare, the same text on every machine.
nlohmann::json rounded(double value, int decimals = 6) {
    if (!std::isfinite(value)) {
        return nullptr;
    }
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

std::string describeTarget(const ScriptTarget& target) {
    if (const auto* name = std::get_if<std::string>(&target)) {
        return *name;
    }
    const auto& p = std::get<SCNVector3>(target);
    return "[" + fixed(p.x, 3) + ", " + fixed(p.y, 3) + ", " + fixed(p.z, 3) + "]";
}

// "table.top corner0 to corner1" for two corners of one surface, else both names in full.
std::string describePair(const std::string& a, const std::string& b) {
    const auto dotA = a.rfind('.');
    const auto dotB = b.rfind('.');
    if (dotA != std::string::npos && dotB != std::string::npos &&
        a.compare(0, dotA, b, 0, dotB) == 0) {
        return a + " to " + b.substr(dotB + 1);
    }
    return a + " to " + b;
}

// "plane" or "feature" when every point stood on one kind, "mixed" otherwise; empty for none.
std::string describeHitKinds(const std::vector<WorldHitKind>& kinds) {
    if (kinds.empty()) {
        return "";
    }
    const bool allPlane = std::all_of(kinds.begin(), kinds.end(),
                                      [](WorldHitKind k) { return k == WorldHitKind::plane; });
    const bool allFeature = std::all_of(
        kinds.begin(), kinds.end(), [](WorldHitKind k) { return k == WorldHitKind::featurePoint; });
    return allPlane ? "plane" : allFeature ? "feature" : "mixed";
}

std::shared_ptr<UIViewController> topmost(std::shared_ptr<UIViewController> controller) {
    while (controller && controller->presentedViewController()) {
        controller = controller->presentedViewController();
    }
    return controller;
}

// What the runner follows of one measurement in progress: the targets its points were aimed at.
struct Aimed {
    SCNVector3 point;
    std::string name;
};

class Runner {
public:
    Runner(const ScriptRunOptions& options, Script script, std::shared_ptr<const SimWorld> world,
           std::shared_ptr<TrackingSetup> tracking, std::shared_ptr<SimAimedCamera> camera)
        : options_(options), script_(std::move(script)), world_(std::move(world)),
          tracking_(std::move(tracking)), camera_(std::move(camera)) {}

    int run();
    ScriptRunResult result;
    // A replay: no steps; the recorded frames and touches run at their recorded times, and each
    // placed point's truth is the room's surface under the screen's centre.
    bool replaying = false;

private:
    void onFrame(double now);
    bool executeStep(const ScriptStep& step, double now);
    bool tap(const TapStep& step, double now);
    void check(const ExpectStep& step);
    void snapshot(const SnapshotStep& step);
    void observe();
    void record(ScriptMeasurement m);
    void observeOtherAlerts();
    void collectSavedPhotos();
    void write(nlohmann::json event);
    void fail(const std::string& what);
    std::shared_ptr<VantriViewController> screen() const;
    void showProgress(bool done);
    std::optional<Aimed> centreAim() const;
    HeadlessApplicationBackend::FrameSchedule
    replaySchedule(double& launch, HeadlessApplicationBackend::Options& options) const;
    bool replayDone();

    const ScriptRunOptions& options_;
    Script script_;
    std::shared_ptr<const SimWorld> world_;
    std::shared_ptr<TrackingSetup> tracking_;
    std::shared_ptr<SimAimedCamera> camera_;
    std::shared_ptr<HeadlessApplicationBackend> backend_;
    std::ofstream transcript_;

    std::size_t next_ = 0;   // the step to run next
    double busyUntil_ = 0.0; // clock time the current step takes until
    bool waitingForPicture_ = false;
    double launch_ = 0.0;
    double now_ = 0.0;
    std::size_t frame_ = 0;
    std::optional<double> screenMissingSince_;

    std::optional<Aimed> aim_;       // where the picture's centre was last aimed
    std::optional<Aimed> tappedAim_; // the aim when place was last tapped
    // What the screen showed at the last frame, to notice changes.
    std::string label_;
    std::optional<std::string> message_;
    bool hadLine_ = false;
    std::size_t linesDone_ = 0, areasDone_ = 0, areaCorners_ = 0;
    std::optional<Aimed> lineStart_;
    std::vector<Aimed> corners_;
    std::optional<ScriptMeasurement> last_;
    // What the screen's measuring point last stood on, as seen at this frame and the one before:
    // a start is taken by a place in the frame before it is seen, an end by the stretch of the
    // frame before the tap.
    std::optional<WorldHitKind> hitKindNow_, hitKindBefore_;
    std::vector<WorldHitKind> lineKinds_, cornerKinds_;
    // Alerts on screen other than the screen's messages (the photo-access prompt), by title.
    std::vector<std::pair<std::weak_ptr<UIAlertController>, std::string>> otherAlerts_;
    // The device event log's sequence number at the launch, and how many photos were saved since.
    std::uint64_t photosSeenUpTo_ = 0;
    std::size_t photosSaved_ = 0;
    std::size_t settleFrames_ = 0; // frames run since a replay had nothing left to play
};

std::shared_ptr<VantriViewController> Runner::screen() const {
    const auto window = UIApplication::sharedApplication().keyWindow();
    return window ? std::dynamic_pointer_cast<VantriViewController>(window->rootViewController())
                  : nullptr;
}

void Runner::write(nlohmann::json event) {
    if (!transcript_.is_open()) {
        return; // a run without an output folder
    }
    nlohmann::json line = {{"t", rounded(now_ - launch_, 4)}, {"frame", frame_}};
    line.update(event);
    transcript_ << line.dump() << '\n';
}

void Runner::fail(const std::string& what) {
    ++result.failedChecks;
    if (options_.errors) {
        *options_.errors << "vantri: " << what << '\n';
    }
}

void Runner::record(ScriptMeasurement m) {
    m.stepsRun = next_;
    last_ = m;
    result.measurements.push_back(m);
    write({{"event", "measurement"},
           {"kind", m.kind},
           {"what", m.what},
           {"value", rounded(m.value)},
           {"true", rounded(m.truth)},
           {"error", rounded(m.value - m.truth)},
           {"hitKind", m.hitKind},
           {"label", m.label}});
}

void Runner::observe() {
    const auto screen = this->screen();
    if (!screen || !screen->isViewLoaded()) {
        return;
    }
    if (replaying) {
        // What a script knows from its aims, a replay learns from the room under the centre.
        aim_ = tappedAim_ = centreAim();
    }
    const std::string label = screen->resultLabel()->text();
    if (label != label_) {
        label_ = label;
        write({{"event", "label"}, {"text", label}});
    }
    const auto message = VantriViewController::currentMessageTitleKey();
    if (message != message_) {
        if (message_) {
            write({{"event", "alert dismissed"}, {"title", *message_}});
        }
        if (message) {
            write({{"event", "alert shown"}, {"title", *message}});
        }
        message_ = message;
    }
    observeOtherAlerts();
    collectSavedPhotos();

    // Lengths: a line appears when its start is placed, and joins the finished list at the
    // second tap.
    hitKindBefore_ = hitKindNow_;
    hitKindNow_ = screen->measuredHitKind();
    const bool hasLine = screen->line() != nullptr;
    if (hasLine && !hadLine_) {
        lineStart_ = tappedAim_;
        lineKinds_.clear();
        if (hitKindNow_) {
            lineKinds_.push_back(*hitKindNow_);
        }
    }
    hadLine_ = hasLine;
    // A delete empties the finished lists; counting starts again from there.
    linesDone_ = std::min(linesDone_, screen->lines().size());
    areasDone_ = std::min(areasDone_, screen->lineSets().size());
    if (screen->lines().size() > linesDone_) {
        linesDone_ = screen->lines().size();
        ScriptMeasurement m;
        m.kind = "length";
        m.value = screen->measureValue() ? screen->measureValue()->rawValue : NAN;
        m.label = label;
        if (hitKindBefore_) {
            lineKinds_.push_back(*hitKindBefore_);
        }
        m.hitKind = describeHitKinds(lineKinds_);
        lineKinds_.clear();
        if (lineStart_ && tappedAim_) {
            m.truth = trueLength(lineStart_->point, tappedAim_->point);
            m.what = describePair(lineStart_->name, tappedAim_->name);
        } else {
            m.truth = NAN;
            m.what = replaying ? "a length" : "a length not aimed by the script";
        }
        record(m);
        lineStart_.reset();
    }
    // Areas: the first tap makes the area, each later tap adds a corner, finish closes it
    // through where the picture's centre is aimed.
    const LineSetNode* area = screen->lineSet();
    // The last edge is the one being stretched: one corner placed for each edge.
    const std::size_t corners = area ? area->lines().size() : 0;
    if (area && corners > areaCorners_) {
        for (std::size_t i = areaCorners_; i < corners; ++i) {
            if (tappedAim_) {
                corners_.push_back(*tappedAim_);
            }
            // The first corner is where the place found it; later ones where the stretch left
            // the edge before the tap.
            const auto kind = i == 0 ? hitKindNow_ : hitKindBefore_;
            if (kind) {
                cornerKinds_.push_back(*kind);
            }
        }
    }
    areaCorners_ = corners;
    if (screen->lineSets().size() > areasDone_) {
        areasDone_ = screen->lineSets().size();
        ScriptMeasurement m;
        m.kind = "area";
        m.value = screen->measureValue() ? screen->measureValue()->rawValue : NAN;
        m.label = label;
        std::vector<SCNVector3> points;
        std::string what;
        std::vector<Aimed> through = corners_;
        if (aim_) {
            through.push_back(*aim_); // the polygon closes through where the centre is aimed
        }
        std::string previous;
        for (const auto& c : through) {
            points.push_back(c.point);
            // "rug.corner0, corner1, ...": a surface named once while the corners stay on it.
            const auto dot = c.name.rfind('.');
            const std::string surface = dot == std::string::npos ? "" : c.name.substr(0, dot);
            const bool same = !what.empty() && !surface.empty() && surface == previous;
            what += (what.empty() ? "" : ", ") + (same ? c.name.substr(dot + 1) : c.name);
            previous = surface;
        }
        m.truth = points.size() >= 3 ? trueArea(points) : NAN;
        m.what = what;
        if (hitKindBefore_) {
            cornerKinds_.push_back(*hitKindBefore_); // the corner it closes through
        }
        m.hitKind = describeHitKinds(cornerKinds_);
        record(m);
        corners_.clear();
        cornerKinds_.clear();
        areaCorners_ = 0;
    }
    if (!area && screen->lineSets().size() == areasDone_ && corners == 0) {
        corners_.clear(); // deleted, or never begun
        cornerKinds_.clear();
    }
}

void Runner::observeOtherAlerts() {
    std::vector<std::shared_ptr<UIAlertController>> up;
    const auto window = UIApplication::sharedApplication().keyWindow();
    const auto message = VantriViewController::currentMessage();
    for (auto c = window ? window->rootViewController() : nullptr; c;
         c = c->presentedViewController()) {
        if (auto alert = std::dynamic_pointer_cast<UIAlertController>(c);
            alert && alert != message) {
            up.push_back(std::move(alert));
        }
    }
    const auto isUp = [&up](const std::shared_ptr<UIAlertController>& alert) {
        return alert && std::find(up.begin(), up.end(), alert) != up.end();
    };
    for (auto it = otherAlerts_.begin(); it != otherAlerts_.end();) {
        if (!isUp(it->first.lock())) {
            write({{"event", "alert dismissed"}, {"title", it->second}});
            it = otherAlerts_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& alert : up) {
        const bool known =
            std::any_of(otherAlerts_.begin(), otherAlerts_.end(),
                        [&](const auto& seen) { return seen.first.lock() == alert; });
        if (!known) {
            const std::string title = alert->title().value_or("");
            otherAlerts_.emplace_back(alert, title);
            write({{"event", "alert shown"}, {"title", title}});
        }
    }
}

// A photo the app saved joins the run's pictures as photos/photo-N.png: its own name carries
// the wall-clock time, which would make two runs differ.
void Runner::collectSavedPhotos() {
    for (const auto& event : DeviceEventLog::shared().events()) {
        if (event.sequence <= photosSeenUpTo_) {
            continue;
        }
        photosSeenUpTo_ = event.sequence;
        if (event.kind != DeviceEventKind::photoSaved) {
            continue;
        }
        if (options_.out.empty()) {
            continue; // nowhere to copy it to
        }
        const std::string name = "photos/photo-" + std::to_string(++photosSaved_) + ".png";
        const std::filesystem::path copy = options_.out / name;
        std::error_code ec;
        std::filesystem::create_directories(copy.parent_path(), ec);
        if (!ec) {
            std::filesystem::copy_file(event.detail, copy,
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
        if (ec) {
            fail(copy.string() + ": the saved photo cannot be copied: " + ec.message());
            write({{"event", "photo saved"}, {"file", name}, {"error", ec.message()}});
            continue;
        }
        result.pictures.push_back(copy);
        write({{"event", "photo saved"}, {"file", name}});
    }
}

bool Runner::tap(const TapStep& step, double now) {
    const auto screen = this->screen();
    CGPoint point{};
    std::string what;
    if (const auto* control = std::get_if<ScriptControl>(&step.target)) {
        what = std::string(scriptControlName(*control));
        const auto view = screen ? screen->controlNamed(what) : nullptr;
        if (!view) {
            fail(scriptStepPlace(script_, next_) + ": the screen has no control \"" + what + "\"");
            write({{"event", "tap"}, {"control", what}, {"error", "no such control on screen"}});
            return true;
        }
        point = VantriViewController::windowCenterOf(*view);
    } else if (const auto* button = std::get_if<AlertButton>(&step.target)) {
        what = button->title;
        const auto window = UIApplication::sharedApplication().keyWindow();
        const auto alert = std::dynamic_pointer_cast<UIAlertController>(
            topmost(window ? window->rootViewController() : nullptr));
        std::shared_ptr<UIButton> found;
        if (alert) {
            for (const auto& action : alert->actions()) {
                if (action->title() == button->title) {
                    found = alert->buttonForAction(action);
                }
            }
        }
        if (!found) {
            fail(scriptStepPlace(script_, next_) + ": no alert on screen has a button \"" +
                 button->title + "\"");
            write({{"event", "tap"}, {"button", what}, {"error", "no such button on screen"}});
            return true;
        }
        point = VantriViewController::windowCenterOf(*found);
    } else {
        point = std::get<CGPoint>(step.target);
        what = "point";
    }
    if (what == "place") {
        tappedAim_ = aim_;
    }
    // Down at the next frame, up a little later: through the window's hit testing, as a finger.
    const double at = now - launch_ + kFrameInterval;
    backend_->addTap(point, at, kTapHold);
    write({{"event", "tap"},
           {"control", what},
           {"point", {rounded(point.x, 2), rounded(point.y, 2)}}});
    busyUntil_ = now + kFrameInterval + kTapHold + kTapSettle;
    return false;
}

void Runner::check(const ExpectStep& step) {
    const auto screen = this->screen();
    nlohmann::json failures = nlohmann::json::array();
    nlohmann::json expected = nlohmann::json::object();
    const auto mismatch = [&](const std::string& field, const nlohmann::json& want,
                              const nlohmann::json& got) {
        failures.push_back({{"field", field}, {"expected", want}, {"found", got}});
    };
    if (step.label) {
        expected["label"] = *step.label;
        const std::string got = screen ? screen->resultLabel()->text() : "";
        if (got != *step.label) {
            mismatch("label", *step.label, got);
        }
    }
    if (step.mode) {
        const std::string want = *step.mode == MeasurementMode::area ? "area" : "length";
        expected["mode"] = want;
        const std::string got = !screen                                   ? ""
                                : screen->mode() == MeasurementMode::area ? "area"
                                                                          : "length";
        if (got != want) {
            mismatch("mode", want, got);
        }
    }
    if (step.placeEnabled) {
        expected["placeEnabled"] = *step.placeEnabled;
        const bool got = screen && screen->placeEnabled();
        if (got != *step.placeEnabled) {
            mismatch("placeEnabled", *step.placeEnabled, got);
        }
    }
    if (step.message) {
        const auto got = VantriViewController::currentMessageTitleKey();
        expected["message"] = step.message->title ? nlohmann::json(*step.message->title) : nullptr;
        if (got != step.message->title) {
            mismatch("message", expected["message"], got ? nlohmann::json(*got) : nullptr);
        }
    }
    if (step.last) {
        const std::string want = step.last->kind == MeasurementMode::area ? "area" : "length";
        const bool percent = step.last->toleranceKind == LastMeasurementCheck::Tolerance::percent;
        expected["last"] = {{"kind", want},
                            {percent ? "withinPercent" : "within", step.last->tolerance}};
        if (!last_ || last_->kind != want) {
            mismatch("last", want, last_ ? nlohmann::json(last_->kind) : nullptr);
        } else if (!step.last->holds(last_->value, last_->truth)) {
            mismatch("last", {{"true", rounded(last_->truth)}},
                     {{"value", rounded(last_->value)},
                      {"error", rounded(last_->value - last_->truth)}});
        }
    }
    ++result.checks;
    const bool ok = failures.empty();
    nlohmann::json event = {
        {"event", "expect"}, {"step", next_ + 1}, {"expected", expected}, {"ok", ok}};
    if (!ok) {
        event["failures"] = failures;
        fail(scriptStepPlace(script_, next_) + ": expected " + expected.dump() + ", found " +
             failures.dump());
    }
    write(event);
}

void Runner::snapshot(const SnapshotStep& step) {
    const std::filesystem::path file = options_.out / step.name;
    const auto save = [this, file, name = step.name](const std::shared_ptr<UIImage>& picture,
                                                     const std::string& why) {
        if (!picture) {
            fail(scriptStepPlace(script_, next_) + ": the picture could not be drawn: " + why);
            write({{"event", "snapshot"}, {"file", name}, {"error", why}});
            return;
        }
        const FileError written = writePNGFileAtomically(*picture, file);
        if (!written.message.empty()) {
            fail(file.string() + ": " + written.message);
            write({{"event", "snapshot"}, {"file", name}, {"error", written.message}});
            return;
        }
        result.pictures.push_back(file);
        write({{"event", "snapshot"},
               {"file", name},
               {"size", {picture->pixelWidth(), picture->pixelHeight()}}});
    };
    if (step.view == SnapshotStep::View::ar) {
        const auto screen = this->screen();
        const auto picture = screen ? screen->sceneView()->snapshot() : nullptr;
        save(picture, "the AR view has no picture yet");
        return;
    }
    waitingForPicture_ = true;
    backend_->requestPicture([this, save](std::shared_ptr<UIImage> picture) {
        waitingForPicture_ = false;
        save(picture, backend_->pictureError());
    });
}

// Runs steps until one takes time; false when the run must wait before the next step.
bool Runner::executeStep(const ScriptStep& step, double now) {
    if (const auto* wait = std::get_if<WaitStep>(&step)) {
        busyUntil_ = now + wait->seconds;
        return false;
    }
    if (const auto* aim = std::get_if<AimStep>(&step)) {
        std::string error;
        const auto point = resolveTarget(*world_, aim->target, aim->inset, &error);
        if (!point) {
            fail(scriptStepPlace(script_, next_) + ": " + error);
            return true;
        }
        aim_ = Aimed{*point, describeTarget(aim->target)};
        camera_->aim(*point, aim->from, aim->seconds);
        nlohmann::json event = {
            {"event", "aim"},
            {"target", aim_->name},
            {"point", {rounded(point->x), rounded(point->y), rounded(point->z)}},
            {"over", aim->seconds}};
        if (aim->inset > 0.0f) {
            event["inset"] = rounded(aim->inset);
        }
        if (aim->from) {
            event["from"] = {rounded(aim->from->x), rounded(aim->from->y), rounded(aim->from->z)};
        }
        write(event);
        // The move starts with the next frame's pose and ends on the frame after `seconds`.
        busyUntil_ = now + aim->seconds + 2 * kFrameInterval;
        return false;
    }
    if (const auto* tapStep = std::get_if<TapStep>(&step)) {
        return tap(*tapStep, now);
    }
    if (const auto* expect = std::get_if<ExpectStep>(&step)) {
        check(*expect);
        return true;
    }
    snapshot(std::get<SnapshotStep>(step));
    return !waitingForPicture_;
}

void Runner::onFrame(double now) {
    now_ = now;
    observe();
    ++frame_;
    if (replaying) {
        showProgress(false);
        if (replayDone()) {
            backend_->stop(result.failedChecks ? 1 : 0);
        }
        return;
    }
    if (waitingForPicture_ || now + 1e-9 < busyUntil_) {
        showProgress(false);
        return;
    }
    // Steps that need the screen wait for it to appear, as a person waits for the app to open.
    if (next_ < script_.steps.size() && !screen() &&
        !std::holds_alternative<WaitStep>(script_.steps[next_]) &&
        !std::holds_alternative<AimStep>(script_.steps[next_])) {
        if (!screenMissingSince_) {
            screenMissingSince_ = now;
        }
        if (now - *screenMissingSince_ < kScreenWait) {
            return;
        }
    }
    while (next_ < script_.steps.size()) {
        const bool goOn = executeStep(script_.steps[next_], now);
        ++next_;
        if (!goOn) {
            break;
        }
    }
    showProgress(false);
    if (next_ >= script_.steps.size() && !waitingForPicture_ && now + 1e-9 >= busyUntil_) {
        backend_->stop(result.failedChecks ? 1 : 0);
    }
}

void Runner::showProgress(bool done) {
    if (!options_.progress) {
        return;
    }
    const auto& replay = tracking_ ? tracking_->replaySource() : nullptr;
    const std::size_t total =
        std::max<std::size_t>(replay ? replay->session()->frames.size() : script_.steps.size(), 1);
    const std::size_t at = done ? total : std::min(replay ? replay->position() : next_, total);
    if (!done && frame_ % 6 != 0) {
        return;
    }
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(kWidth * at / total);
    *options_.progress << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.')
                       << (replay ? "] frame " : "] step ") << at << "/" << total << "  "
                       << fixed(now_ - launch_, 1) << " s of app time" << (done ? "\n" : "")
                       << std::flush;
}

int Runner::run() {
    // Every step takes a bounded time; a run never goes on past what its steps can need.
    double budget = 10.0;
    for (const auto& step : script_.steps) {
        if (const auto* wait = std::get_if<WaitStep>(&step)) {
            budget += wait->seconds;
        } else if (const auto* aim = std::get_if<AimStep>(&step)) {
            budget += aim->seconds + 0.1;
        } else {
            budget += 0.5;
        }
    }
    budget += kScreenWait;

    double launchAt = 0.0;
    HeadlessApplicationBackend::Options backendOptions{kFrameInterval, budget};
    HeadlessApplicationBackend::FrameSchedule schedule;
    if (replaying) {
        schedule = replaySchedule(launchAt, backendOptions);
    }
    auto clock = std::make_shared<ManualClock>(launchAt);
    std::string error;
    backend_ = HeadlessApplicationBackend::create(clock, backendOptions, &error);
    if (backend_) {
        backend_->setFrameSchedule(std::move(schedule));
    }
    if (!backend_) {
        if (options_.errors) {
            *options_.errors << "vantri: " << error << '\n';
        }
        tracking_->abandonRecording();
        return 2;
    }
    if (!options_.out.empty()) {
        transcript_.open(options_.out / "transcript.jsonl", std::ios::binary | std::ios::trunc);
    }
    if (!options_.out.empty() && !transcript_) {
        if (options_.errors) {
            *options_.errors << "vantri: " << (options_.out / "transcript.jsonl").string()
                             << ": cannot be written\n";
        }
        tracking_->abandonRecording();
        return 2;
    }
    launch_ = clock->now();
    now_ = launch_;
    // What the run is about to track: the room, the seed and the noise it was given.
    write({{"event", "start"},
           {"world", world_->name},
           {"seed", world_->tracking.seed},
           {"profile", world_->trackingProfile ? nlohmann::json(*world_->trackingProfile)
                                               : nlohmann::json(nullptr)},
           {"noiseOnly", options_.onlyNoiseSource ? nlohmann::json(std::string(
                                                        noiseSourceName(*options_.onlyNoiseSource)))
                                                  : nlohmann::json(nullptr)}});

    if (replaying) {
        // The person's touches, at the times of the frames they came with.
        for (const auto& frameTouches : tracking_->session()->touches) {
            for (const auto& touch : frameTouches) {
                backend_->addTouch({touch.finger, touch.phase, touch.point, touch.time - launchAt});
            }
        }
    }
    AnalyticsManager::shared().setListener(
        [this](std::string_view name, const std::optional<NSPropertyDictionary>& parameters) {
            nlohmann::json event = {{"event", "usage"}, {"name", std::string(name)}};
            if (parameters && !parameters->empty()) {
                event["parameters"] = propertiesToJson(*parameters);
            }
            write(event);
        });

    // Saving a snapshot asks the person at the screen, as the app does; a script answers by
    // tapping the prompt's buttons.
    installPhotoLibraryAuthorizationPrompt();
    const auto events = DeviceEventLog::shared().events();
    photosSeenUpTo_ = events.empty() ? 0 : events.back().sequence;

    backend_->setFrameHandler([this](double now) { onFrame(now); });
    UIApplicationSetBackend(backend_);
    AppDelegate::registerClass();
    char arg0[] = "vantri";
    char* argv[] = {arg0, nullptr};
    const int status = UIApplicationMain(1, argv, std::nullopt, AppDelegate::kClassName);
    showProgress(true);
    PHPhotoLibrary::sharedPhotoLibrary().waitUntilIdle();
    PHPhotoLibrary::setAuthorizationPrompt({});
    collectSavedPhotos(); // one saved in the last frame
    AnalyticsManager::shared().setListener({});
    ARSession::setDefaultTrackingSourceFactory({});
    UIApplicationSetBackend(nullptr);
    const FileError recorded = tracking_->finishRecording();
    if (!recorded.message.empty()) {
        if (options_.errors) {
            *options_.errors << "vantri: " << recorded.message << '\n';
        }
        write({{"event", "recording"}, {"error", recorded.message}});
    } else if (const auto& recorder = tracking_->recorder()) {
        write({{"event", "recording"},
               {"file", options_.record ? options_.record->string() : std::string()},
               {"frames", recorder->frameCount()},
               {"touches", recorder->touchCount()}});
    }
    if (replaying && backend_->undeliveredTouches() > 0) {
        fail(std::to_string(backend_->undeliveredTouches()) +
             " recorded touches came after the end of the replay and were not delivered");
    }

    if (next_ < script_.steps.size()) {
        fail(script_.source + ": the run ended before step " + std::to_string(next_ + 1));
    }
    result.sessionSeconds = now_ - launch_;
    const int finalStatus = !recorded.message.empty() ? 2 : result.failedChecks ? 1 : status;
    write({{"event", "summary"},
           {"steps", script_.steps.size()},
           {"stepsRun", next_},
           {"checks", result.checks},
           {"failedChecks", result.failedChecks},
           {"measurements", result.measurements.size()},
           {"pictures", result.pictures.size()},
           {"frames", frame_},
           {"status", finalStatus}});
    transcript_.close();
    return finalStatus;
}

// The room's surface under the screen's centre in the current frame, seen from the recorded
// camera: where the app's centre hit test aimed.
std::optional<Aimed> Runner::centreAim() const {
    const auto screen = this->screen();
    const ARFrameRef frame = screen ? screen->sceneView()->session()->currentFrame() : nullptr;
    if (!world_ || !frame) {
        return std::nullopt;
    }
    const SCNMatrix4& m = frame->camera().transform();
    const SCNVector3 origin{m.m[12], m.m[13], m.m[14]};
    SCNVector3 ahead{-m.m[8], -m.m[9], -m.m[10]};
    const float length = std::sqrt(ahead.x * ahead.x + ahead.y * ahead.y + ahead.z * ahead.z);
    if (!(length > 0.0f)) {
        return std::nullopt;
    }
    ahead = ahead * (1.0f / length);
    const auto hit = world_->raycast(origin, ahead, 1000.0f);
    if (!hit) {
        return std::nullopt;
    }
    const SimSurface& surface = world_->surfaces[hit->surface];
    const SCNVector3 point = surface.pointAt(hit->a, hit->b);
    return Aimed{point, describeTarget(point) + " on " + surface.name};
}

// Frames at the times they were recorded: the launch one frame interval before the first, as a
// live run launches a frame before its first tracked frame; then each frame at the time of the
// recorded frame it is about to play, or a frame interval on while nothing plays (before the
// session runs, while it is paused, after the end).
HeadlessApplicationBackend::FrameSchedule
Runner::replaySchedule(double& launch, HeadlessApplicationBackend::Options& options) const {
    const auto& session = *tracking_->session();
    std::vector<double> steps;
    for (std::size_t i = 1; i < session.frames.size(); ++i) {
        const double step = session.frames[i]->timestamp() - session.frames[i - 1]->timestamp();
        if (step > 0.0) {
            steps.push_back(step);
        }
    }
    double interval = kFrameInterval;
    if (!steps.empty()) {
        std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
        interval = steps[steps.size() / 2];
    }
    double last = 0.0;
    launch = 0.0;
    if (!session.frames.empty()) {
        launch = session.frames.front()->timestamp() - interval;
        last = session.frames.back()->timestamp();
    }
    for (const auto& touches : session.touches) {
        if (!touches.empty()) {
            launch = std::min(launch, touches.front().time);
            last = std::max(last, touches.back().time);
        }
    }
    options.frameInterval = interval;
    options.duration = std::max(0.0, last - launch) + kScreenWait + 5.0;
    return [source = tracking_->replaySource(), interval,
            played = std::optional<std::size_t>()](std::size_t, double previous) mutable {
        const auto next = source->nextTimestamp();
        const bool moved = played != source->position();
        played = source->position();
        // A running replay whose view does not ask for frames must not hold the clock still.
        if (next && (moved || *next > previous)) {
            return std::max(*next, previous);
        }
        return previous + interval;
    };
}

// Everything recorded has played, and what the last touches set off has had time to happen.
bool Runner::replayDone() {
    if (!tracking_->replaySource()->finished() || backend_->undeliveredTouches() > 0) {
        return false;
    }
    return ++settleFrames_ > static_cast<std::size_t>(std::lround(0.5 / kFrameInterval));
}

void printTable(std::ostream& out, const std::vector<ScriptMeasurement>& measurements) {
    if (measurements.empty()) {
        out << "Nothing was measured.\n";
        return;
    }
    std::size_t width = 8;
    for (const auto& m : measurements) {
        width = std::max(width, m.what.size() + m.kind.size() + 2);
    }
    width = std::min<std::size_t>(width, 70);
    out << std::left << std::setw(static_cast<int>(width)) << "measured" << std::right
        << std::setw(12) << "true" << std::setw(12) << "app" << std::setw(12) << "error"
        << std::setw(9) << ""
        << "  label\n";
    for (const auto& m : measurements) {
        const bool area = m.kind == "area";
        const std::string unit = area ? " m2" : " m";
        std::string what = m.kind + ": " + m.what;
        if (what.size() > width) {
            what = what.substr(0, width - 3) + "...";
        }
        const double error = m.value - m.truth;
        const std::string relative =
            std::isfinite(error) && m.truth != 0.0 ? fixed(100.0 * error / m.truth, 2) + "%" : "";
        out << std::left << std::setw(static_cast<int>(width)) << what << std::right
            << std::setw(12) << (std::isfinite(m.truth) ? fixed(m.truth, 4) + unit : "?")
            << std::setw(12) << fixed(m.value, 4) + unit << std::setw(12)
            << (std::isfinite(error)
                    ? (area ? fixed(error, 4) + unit : fixed(error * 1000.0, 1) + " mm")
                    : "?")
            << std::setw(9) << relative << "  " << m.label << '\n';
    }
}

// Runs the app to its end, then the contact sheet of the pictures taken and the table of
// measurements.
ScriptRunResult finishRun(Runner& runner, const std::filesystem::path& out, std::ostream* report,
                          std::ostream& errors) {
    runner.result.status = runner.run();
    ARSCNView::setDefaultRenderer(nullptr);
    ScriptRunResult result = std::move(runner.result);
    if (!result.pictures.empty()) {
        const auto sheet = out / "contact-sheet.png";
        const std::string error = writeContactSheet(result.pictures, sheet);
        if (!error.empty()) {
            errors << "vantri: " << sheet.string() << ": " << error << '\n';
        }
    }
    if (report) {
        printTable(*report, result.measurements);
    }
    return result;
}

} // namespace

ScriptRunResult runScript(const ScriptRunOptions& options) {
    ScriptRunResult refused;
    std::ostream& errors = options.errors ? *options.errors : std::cerr;
    // Everything that can be wrong with the input is found before anything is touched.
    ScriptLoad load = loadScript(options.script);
    if (!load.script) {
        errors << "vantri: " << load.error << '\n';
        return refused;
    }
    return runScript(std::move(*load.script), options);
}

ScriptRunResult runScript(Script script, const ScriptRunOptions& options) {
    ScriptRunResult refused;
    std::ostream& errors = options.errors ? *options.errors : std::cerr;
    const std::filesystem::path worldPath =
        options.world ? simWorldPath(*options.world, std::filesystem::current_path())
                      : scriptWorldPath(script, options.script);
    SimWorldLoad worldLoad = loadSimWorld(worldPath);
    if (!worldLoad.world) {
        errors << "vantri: " << worldLoad.error << '\n';
        return refused;
    }
    auto world = std::make_shared<SimWorld>(std::move(*worldLoad.world));
    // The command line's profile over the script's over the world's own.
    const auto& profile = options.profile ? options.profile : script.profile;
    if (!useTrackingProfile(*world, profile, options.onlyNoiseSource)) {
        errors << "vantri: there is no tracking profile " << shortQuoted(*profile)
               << "; the profiles are " << trackingProfileNamesText() << '\n';
        return refused;
    }
    if (options.seed) {
        world->tracking.seed = *options.seed;
    } else if (script.seed) {
        world->tracking.seed = *script.seed;
    }
    const std::vector<std::string> problems = validateScript(script, *world);
    if (!problems.empty()) {
        for (const auto& problem : problems) {
            errors << "vantri: " << problem << '\n';
        }
        return refused;
    }
    const bool needsPictures =
        std::any_of(script.steps.begin(), script.steps.end(), [](const ScriptStep& step) {
            return std::holds_alternative<SnapshotStep>(step);
        });
    if (needsPictures && options.out.empty()) {
        errors << "vantri: " << script.source
               << ": its snapshots need an output folder to be written to\n";
        return refused;
    }
    std::shared_ptr<HeadlessRenderer> renderer;
    if (needsPictures) {
        auto made = HeadlessRenderer::create();
        if (!made.renderer) {
            errors << "vantri: " << options.script.string()
                   << ": its snapshots need OpenGL ES 3 through EGL, which this machine does not "
                      "offer: "
                   << made.error << '\n';
            return refused;
        }
        renderer = std::move(made.renderer);
    }
    std::error_code ec;
    if (!options.out.empty()) {
        std::filesystem::create_directories(options.out, ec);
    }
    if (!options.out.empty() && (ec || !std::filesystem::is_directory(options.out))) {
        errors << "vantri: " << options.out.string() << ": the output folder cannot be made"
               << (ec ? ": " + ec.message() : std::string()) << '\n';
        return refused;
    }
    // The hand holding the phone, and the room it sees: every session the app runs tracks it.
    const SimPose start{world->keyframes.front().position, world->keyframes.front().eulerAngles};
    auto camera =
        std::make_shared<SimAimedCamera>(start, world->tracking.handTremor, world->tracking.seed);
    TrackingChoice choice;
    // The file just read: a bare name would be taken for a built-in world's first.
    choice.world = worldPath.has_parent_path() ? worldPath : std::filesystem::path(".") / worldPath;
    choice.loadedWorld = world;
    choice.record = options.record;
    TrackingInstall tracking = installTracking(choice, camera);
    if (!tracking.setup) {
        errors << "vantri: " << tracking.error << '\n';
        return refused;
    }

    // The settings the script starts from, in the store the app reads (under --home when set).
    NSUserDefaults& defaults = NSUserDefaults::standardUserDefaults();
    for (const auto& [key, value] : script.defaults) {
        defaults.setObjectForKey(value, key);
    }
    defaults.synchronize();

    UIScreen::mainScreen().setBoundsSize(world->camera.screen);
    ARSCNView::setDefaultRenderer(renderer);
    Runner runner(options, std::move(script), world, tracking.setup, camera);
    ScriptRunResult result = finishRun(runner, options.out, options.report, errors);
    if (options.report) {
        *options.report << "\n"
                        << result.checks - result.failedChecks << " of " << result.checks
                        << " checks held. Transcript, pictures and contact sheet: "
                        << options.out.string() << "/\n";
    }
    return result;
}

ScriptRunResult replaySession(const ReplayRunOptions& options) {
    ScriptRunResult refused;
    std::ostream& errors = options.errors ? *options.errors : std::cerr;
    TrackingChoice choice;
    choice.replay = options.session;
    choice.world = options.world;
    choice.record = options.record;
    // The output folder first: a recording made from the replay is not begun for a run that
    // cannot write its transcript.
    std::error_code ec;
    std::filesystem::create_directories(options.out, ec);
    if (ec || !std::filesystem::is_directory(options.out)) {
        errors << "vantri: " << options.out.string() << ": the output folder cannot be made"
               << (ec ? ": " + ec.message() : std::string()) << '\n';
        return refused;
    }
    TrackingInstall tracking = installTracking(choice);
    if (!tracking.setup) {
        errors << "vantri: " << tracking.error << '\n';
        return refused;
    }
    const auto& session = *tracking.setup->session();
    // The screen the frames were framed for, so that the recorded touches land where they did.
    if (!session.frames.empty()) {
        const auto viewport = session.frames.front()->camera().viewportSize();
        UIScreen::mainScreen().setBoundsSize({viewport.width, viewport.height});
    } else if (tracking.setup->world()) {
        UIScreen::mainScreen().setBoundsSize(tracking.setup->world()->camera.screen);
    }
    // Snapshots the app takes (its save tool) draw as in the live run when this machine can.
    auto made = HeadlessRenderer::create();
    ARSCNView::setDefaultRenderer(made.renderer);

    ScriptRunOptions run;
    run.out = options.out;
    run.record = options.record;
    run.progress = options.progress;
    run.report = options.report;
    run.errors = options.errors;
    Script none;
    none.source = options.session.string();
    Runner runner(run, std::move(none), tracking.setup->world(), tracking.setup, nullptr);
    runner.replaying = true;
    ScriptRunResult result = finishRun(runner, options.out, options.report, errors);
    if (options.report) {
        *options.report << "\n"
                        << session.frames.size() << " recorded frames replayed"
                        << (tracking.setup->world() ? " in " + tracking.setup->world()->name
                                                    : std::string(" without a room"))
                        << ". Transcript: " << options.out.string() << "/\n";
    }
    return result;
}

} // namespace vantri
