#include "app/AccuracyPlan.h"

#include "app/ScriptTargets.h"
#include "app/ScriptTruth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <sstream>

namespace vantri {

namespace {

constexpr std::array<std::string_view, 6> kBoxFaces{"top",   "bottom", "left",
                                                    "right", "back",   "front"};
// The highest floor a person steps onto (a deck, a rug); anything higher is furniture.
constexpr float kHighestFloor = 0.35f;
// How low and how high above the floor a hand holds the phone (crouching, arm raised).
constexpr float kLowestHand = 0.25f;
constexpr float kHighestHand = 2.0f;
// What a person measures with a phone: things from a hand's width to a few strides, no higher
// than they can see onto.
constexpr float kShortestSide = 0.1f;
constexpr float kLongestSide = 3.0f;
constexpr float kHighestSurface = 2.2f;
constexpr float kLargestInset = 0.02f;
// Moves keep on average to this share of the tracker's excessive-motion limits: an eased move
// peaks at 1.875 times its average, so the peak stays at three quarters of the limit.
constexpr float kMoveShare = 0.4f;
constexpr double kShortestMove = 0.5;
// Tracking starts and the first plane is found before the first point is placed, as a person
// waits for the focus square; after each turn a person waits for the end to stop moving (the
// smoothing to fill, the plane to reach the corner) before tapping.
constexpr double kStartWait = 1.5;
constexpr double kSettle = 1.0;

constexpr float degrees(float d) {
    return d * std::numbers::pi_v<float> / 180.0f;
}

bool facesUp(const SimSurface& s) {
    return s.normal.y > 0.9f;
}
bool isUpright(const SimSurface& s) {
    return std::fabs(s.normal.y) < 0.1f;
}

// The box each surface belongs to, by its faces' names: a box is a name with all six faces.
std::map<std::size_t, std::string> boxOfSurface(const SimWorld& world) {
    std::map<std::string, std::vector<std::size_t>> faces;
    for (std::size_t i = 0; i < world.surfaces.size(); ++i) {
        const std::string& name = world.surfaces[i].name;
        const auto dot = name.rfind('.');
        if (dot == std::string::npos) {
            continue;
        }
        const std::string_view suffix = std::string_view(name).substr(dot + 1);
        if (std::find(kBoxFaces.begin(), kBoxFaces.end(), suffix) != kBoxFaces.end()) {
            faces[name.substr(0, dot)].push_back(i);
        }
    }
    std::map<std::size_t, std::string> boxes;
    for (const auto& [box, members] : faces) {
        if (members.size() == kBoxFaces.size()) {
            for (const std::size_t i : members) {
                boxes[i] = box;
            }
        }
    }
    return boxes;
}

SCNVector3 horizontal(const SCNVector3& v) {
    return SCNVector3{v.x, 0.0f, v.z};
}

SCNVector3 turned(const SCNVector3& heading, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return SCNVector3{heading.x * c + heading.z * s, 0.0f, -heading.x * s + heading.z * c};
}

// The floor straight below `position`: its height, and whether it is one (not furniture).
struct Floor {
    float height = 0.0f;
    std::string surface;
    bool standable = false;
};
std::optional<Floor> floorBelow(const SimWorld& world, const SCNVector3& position) {
    const auto hit = world.raycast(position, SCNVector3{0, -1, 0}, 1000.0f);
    if (!hit) {
        return std::nullopt;
    }
    const SimSurface& s = world.surfaces[hit->surface];
    const float height = position.y - hit->distance;
    return Floor{height, s.name, facesUp(s) && height <= kHighestFloor};
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string metres(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

struct Candidate {
    std::size_t surface = 0;
    float inset = 0.0f;
};

// Where to stand `distance` away from `point` on `surface` and see every one of `seen` from
// there, or why nowhere will do.
std::optional<SCNVector3> findStandpoint(const SimWorld& world, const SimSurface& surface,
                                         const SCNVector3& point,
                                         const std::vector<SCNVector3>& seen, float distance,
                                         std::string* why) {
    const bool up = facesUp(surface);
    SCNVector3 base = up ? horizontal(point - surface.center) : horizontal(surface.normal);
    if (base.length() < 1e-4f) {
        base = horizontal(surface.v * -1.0f); // the centre of a surface facing up: its front
    }
    base = base.normalized();
    // Straight out first, then further round, as a person steps aside when something is in the
    // way.
    static const std::array<float, 8> kAround{0, 45, -45, 90, -90, 135, -135, 180};
    static const std::array<float, 5> kInFront{0, 30, -30, 60, -60};
    const std::span<const float> turns =
        up ? std::span<const float>(kAround) : std::span<const float>(kInFront);
    // Looking down onto a surface facing up, never flatter than 10 degrees nor steeper than 80;
    // at an upright one, no more than 60 degrees up or down.
    const float lowest = up ? std::sin(degrees(10)) : -std::sin(degrees(60));
    const float highest = up ? std::sin(degrees(80)) : std::sin(degrees(60));
    std::string first;
    for (const float turn : turns) {
        const SCNVector3 heading = turned(base, degrees(turn));
        float floor = 0.0f;
        SCNVector3 at;
        for (int i = 0; i < 3; ++i) {
            const float rise =
                std::clamp((floor + kAccuracyHandHeight - point.y) / distance, lowest, highest);
            const float across = std::sqrt(1.0f - rise * rise);
            at = point + heading * (across * distance) + SCNVector3{0, rise * distance, 0};
            const auto below = floorBelow(world, at);
            if (!below || !below->standable || std::fabs(below->height - floor) < 1e-3f) {
                break;
            }
            floor = below->height;
        }
        std::string problem = standpointProblem(world, at);
        for (std::size_t i = 0; i < seen.size() && problem.empty(); ++i) {
            const float far = at.distance(seen[i]);
            const auto hit = world.raycast(at, (seen[i] - at).normalized(), far + 0.05f);
            if (!hit) {
                problem = "corner " + std::to_string(i) + " cannot be seen from there";
            } else if (hit->distance < far - 0.005f) {
                problem = "the view is blocked by " + quoted(world.surfaces[hit->surface].name);
            }
        }
        if (problem.empty()) {
            return at;
        }
        if (first.empty()) {
            first = problem;
        }
    }
    if (why) {
        *why = first;
    }
    return std::nullopt;
}

class ScriptBuilder {
public:
    // The session starts where the person stands, the phone already on what they measure
    // first: they open the app there.
    ScriptBuilder(const SimWorld& world, Script& script, const SCNVector3& standpoint,
                  const std::string& target, float inset, const SCNVector3& point)
        : world_(world), script_(script), at_(standpoint), looking_(point) {
        AimStep step;
        step.target = target;
        step.inset = inset;
        step.from = standpoint;
        step.seconds = 0.0;
        script_.steps.emplace_back(std::in_place_type<AimStep>, std::move(step));
    }

    std::size_t next() const { return script_.steps.size(); }
    void wait(double seconds) {
        script_.steps.emplace_back(std::in_place_type<WaitStep>, WaitStep{seconds});
    }
    void tap(ScriptControl control) {
        TapStep step;
        step.target = control;
        script_.steps.emplace_back(std::move(step));
    }

    // Walks to `from` while turning to `point`, slowly enough for tracking to stay normal; a walk
    // longer than one aim may take goes in legs.
    void aim(const std::string& target, float inset, const SCNVector3& point,
             const SCNVector3& from) {
        const double walk = at_.distance(from);
        const SCNVector3 before = (looking_ - at_).normalized();
        const SCNVector3 after = (point - from).normalized();
        const double turn = std::acos(std::clamp(before.dot(after), -1.0f, 1.0f));
        const double seconds =
            std::max({kShortestMove, walk / (kMoveShare * world_.tracking.excessiveMotionSpeed),
                      turn / (kMoveShare * world_.tracking.excessiveMotionTurnRate)});
        const int legs = static_cast<int>(std::ceil(seconds / kScriptMaximumAimDuration));
        for (int leg = 1; leg <= legs; ++leg) {
            const float share = static_cast<float>(leg) / static_cast<float>(legs);
            AimStep step;
            step.target = target;
            step.inset = inset;
            step.from = at_ + (from - at_) * share;
            step.seconds = seconds / legs;
            script_.steps.emplace_back(std::in_place_type<AimStep>, std::move(step));
        }
        at_ = from;
        looking_ = point;
    }

private:
    const SimWorld& world_;
    Script& script_;
    SCNVector3 at_;
    SCNVector3 looking_;
};

} // namespace

std::string standpointProblem(const SimWorld& world, const SCNVector3& position) {
    const auto floor = floorBelow(world, position);
    if (!floor) {
        return "it is outside the room: there is no floor below";
    }
    if (!floor->standable) {
        return "it is over " + quoted(floor->surface) + ", not a floor";
    }
    const float hand = position.y - floor->height;
    if (hand < kLowestHand || hand > kHighestHand) {
        return "the phone would be " + metres(std::round(hand * 100.0f) / 100.0f) +
               " m above the floor, out of a hand's reach";
    }
    const auto boxes = boxOfSurface(world);
    std::map<std::string, int> outsideFaces;
    for (std::size_t i = 0; i < world.surfaces.size(); ++i) {
        const SimSurface& s = world.surfaces[i];
        const SCNVector3 local = position - s.center;
        const float out = local.dot(s.normal);
        if (const auto box = boxes.find(i); box != boxes.end()) {
            outsideFaces[box->second] += out >= kAccuracyClearance ? 1 : 0;
            continue;
        }
        // A wall (or what hangs on one) counts before its own extent only.
        if (isUpright(s) && std::fabs(local.dot(s.u)) <= s.halfU &&
            std::fabs(local.dot(s.v)) <= s.halfV && out < kAccuracyClearance) {
            return out < 0.0f ? "it is behind " + quoted(s.name)
                              : "it is against " + quoted(s.name);
        }
    }
    for (const auto& [box, outside] : outsideFaces) {
        if (outside == 0) {
            return "it is inside or against " + quoted(box);
        }
    }
    return "";
}

AccuracyPlan planAccuracyRun(const SimWorld& world, const std::string& worldFile, double distance) {
    AccuracyPlan plan;
    const auto boxes = boxOfSurface(world);
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < world.surfaces.size(); ++i) {
        const SimSurface& s = world.surfaces[i];
        const auto box = boxes.find(i);
        if (box != boxes.end() && s.name != box->second + ".top") {
            continue; // a box is measured on its top
        }
        const float shorter = std::min(s.width(), s.height());
        const float longer = std::max(s.width(), s.height());
        if (!(facesUp(s) || isUpright(s)) || shorter < kShortestSide || longer > kLongestSide ||
            s.center.y > kHighestSurface) {
            continue;
        }
        candidates.push_back({i, std::min(kLargestInset, 0.1f * shorter)});
    }

    struct Shape {
        MeasurementMode kind;
        std::vector<int> corners;
        std::string what;
    };
    const std::array<Shape, 3> shapes{Shape{MeasurementMode::length, {0, 1}, "corner0 to corner1"},
                                      Shape{MeasurementMode::length, {1, 2}, "corner1 to corner2"},
                                      Shape{MeasurementMode::area, {0, 1, 2, 3}, "area"}};
    for (const Candidate& c : candidates) {
        const SimSurface& s = world.surfaces[c.surface];
        for (const Shape& shape : shapes) {
            AccuracyCase m;
            m.surface = s.name;
            m.what = s.name + " " + shape.what;
            m.kind = shape.kind;
            m.inset = c.inset;
            std::string why;
            for (const int corner : shape.corners) {
                const std::string target = s.name + ".corner" + std::to_string(corner);
                const auto point = resolveTarget(world, target, c.inset, &why);
                if (!point) {
                    break;
                }
                m.targets.push_back(target);
                m.points.push_back(*point);
            }
            if (m.points.size() != shape.corners.size()) {
                plan.skipped.push_back({m.what, why});
                continue;
            }
            SCNVector3 sum;
            for (const auto& p : m.points) {
                sum += p;
            }
            m.centre = sum * (1.0f / static_cast<float>(m.points.size()));
            const auto stand =
                findStandpoint(world, s, m.centre, m.points, static_cast<float>(distance), &why);
            if (!stand) {
                plan.skipped.push_back({m.what, why});
                continue;
            }
            m.standpoint = *stand;
            m.truth = m.kind == MeasurementMode::length ? trueLength(m.points[0], m.points[1])
                                                        : trueArea(m.points);

            // One session a measurement, as a person opens the app, measures and puts the phone
            // away; from one place, turning the phone from point to point.
            m.script.source = "accuracy run: " + m.what + " in " + quoted(world.name) + " from " +
                              metres(distance) + " m";
            m.script.world = worldFile;
            ScriptBuilder build(world, m.script, m.standpoint, m.targets[0], m.inset, m.points[0]);
            build.wait(kStartWait);
            if (m.kind == MeasurementMode::area) {
                // From the menu, as a person switches to areas once the screen is up.
                build.tap(ScriptControl::more);
                build.wait(0.5);
                build.tap(ScriptControl::measurement);
                build.wait(0.3);
            }
            m.firstStep = build.next();
            for (std::size_t i = 0; i < m.points.size(); ++i) {
                if (i > 0) {
                    build.aim(m.targets[i], m.inset, m.points[i], m.standpoint);
                    build.wait(kSettle);
                }
                const bool closes = m.kind == MeasurementMode::area && i + 1 == m.points.size();
                // An area closes through where the camera looks when it is finished.
                build.tap(closes ? ScriptControl::finish : ScriptControl::place);
            }
            build.wait(kSettle);
            m.lastStep = build.next() - 1;
            plan.cases.push_back(std::move(m));
        }
    }
    return plan;
}

} // namespace vantri
