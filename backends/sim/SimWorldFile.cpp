#include "backends/sim/SimWorldFile.h"

#include "backends/sim/SimTrackingProfiles.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/JsonFields.h"
#include "platform/foundation/NSBundle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace vantri {

namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;
constexpr double kMaxSize = 1000.0; // metres
// Surfaces are held in floats: a size far below this would be 0 there (a size of 1e-124 passed
// a check in doubles and became a surface with no extent).
constexpr double kMinSize = 1.0e-6;      // metres
constexpr double kMaxCoordinate = 1.0e4; // metres

struct Vec {
    double x, y, z;
};

SCNVector3 toFloat(const Vec& v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// About the vertical axis, counter-clockwise seen from above.
Vec turned(const Vec& v, double yaw) {
    const double c = std::cos(yaw), s = std::sin(yaw);
    // A yaw of 0 must leave the axes exactly as they are.
    if (yaw == 0.0) {
        return v;
    }
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

Vec vec(const std::vector<float>& f) {
    return {f[0], f[1], f[2]};
}

Vec exactVec(const nlohmann::json& array) {
    return {array[0].get<double>(), array[1].get<double>(), array[2].get<double>()};
}

void checkCoordinates(const std::vector<float>& values, const std::string& path,
                      const nlohmann::json& list) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (std::fabs(values[i]) > kMaxCoordinate) {
            throw JsonFieldError(path + "[" + std::to_string(i) +
                                     "]: expected a coordinate within 10000 m",
                                 &list[i]);
        }
    }
}

std::vector<double> sizes(JsonObjectReader& r, std::size_t count) {
    const std::string path = r.pathOf("size");
    const auto& value = r.required("size");
    if (!value.is_array() || value.size() != count) {
        throw JsonFieldError(
            path + ": expected a list of " + std::to_string(count) + " sizes in metres, " +
                (value.is_array() ? "found " + std::to_string(value.size()) : describeKind(value)),
            &value);
    }
    std::vector<double> out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string p = path + "[" + std::to_string(i) + "]";
        const double v = requireNumber(value[i], p, 0.0, kMaxSize);
        if (!(v > 0.0)) {
            throw JsonFieldError(p + ": a size must be greater than 0", &value[i]);
        }
        if (v < kMinSize) {
            throw JsonFieldError(p + ": a size must be at least 0.000001 m (a micrometre), found " +
                                     numberText(v),
                                 &value[i]);
        }
        out.push_back(v);
    }
    return out;
}

SimColor parseColor(const std::string& text, const std::string& path) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    if (text.size() != 7 || text[0] != '#') {
        throw JsonFieldError(path + ": expected a colour such as \"#d8d4c8\", found " +
                             shortQuoted(text));
    }
    SimColor color{};
    for (int i = 0; i < 3; ++i) {
        const int hi = hex(text[1 + 2 * i]);
        const int lo = hex(text[2 + 2 * i]);
        if (hi < 0 || lo < 0) {
            throw JsonFieldError(path + ": expected a colour such as \"#d8d4c8\", found " +
                                 shortQuoted(text));
        }
        color[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return color;
}

struct Face {
    const char* suffix;
    Vec offset; // in units of the half sizes
    Vec u, v, normal;
    int sizeU, sizeV; // which of the box's sizes span u and v
};

// Each face's u x v is its outward normal.
constexpr Face kBoxFaces[] = {
    {"top", {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 0, 2},
    {"bottom", {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 0, 2},
    {"left", {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, 2, 1},
    {"right", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, 2, 1},
    {"back", {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 0, 1},
    {"front", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, 1},
};

struct Facing {
    const char* name;
    Vec u, v, normal;
};

constexpr Facing kFacings[] = {
    {"up", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {"down", {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {"+x", {0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {"-x", {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
    {"+z", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {"-z", {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
};

SimSurface makeSurface(std::string name, const Vec& center, const Vec& u, const Vec& v,
                       const Vec& normal, double sizeU, double sizeV, double yaw,
                       SimTexture texture, const SimColor& color) {
    SimSurface s;
    s.name = std::move(name);
    s.center = toFloat(center);
    s.u = toFloat(turned(u, yaw));
    s.v = toFloat(turned(v, yaw));
    s.normal = toFloat(turned(normal, yaw));
    s.halfU = static_cast<float>(sizeU * 0.5);
    s.halfV = static_cast<float>(sizeV * 0.5);
    s.texture = texture;
    s.color = color;
    return s;
}

void readSurface(const nlohmann::json& value, const std::string& path, SimWorld& world,
                 std::set<std::string>& names) {
    JsonObjectReader r(value, path);
    const std::string name = r.string("name");
    JsonObjectReader named(value, path + " (" + shortQuoted(name) + ")");
    named.string("name");
    if (name.empty()) {
        throw JsonFieldError(r.pathOf("name") + ": must not be empty", &value);
    }
    const std::string type = named.string("type");
    const std::string texName = named.optionalString("texture").value_or("paint");
    const auto texture = simTextureFromString(texName);
    if (!texture) {
        throw JsonFieldError(named.pathOf("texture") +
                                 ": expected wood, fabric, paper, paint or none, found " +
                                 shortQuoted(texName),
                             named.optional("texture"));
    }
    SimColor color = defaultColor(*texture);
    if (const auto text = named.optionalString("color")) {
        try {
            color = parseColor(*text, named.pathOf("color"));
        } catch (const JsonFieldError& e) {
            throw JsonFieldError(e.what(), named.optional("color"));
        }
    }
    const auto centerFloats = named.floats("center", 3);
    checkCoordinates(centerFloats, named.pathOf("center"), named.required("center"));
    const Vec center = exactVec(named.required("center"));
    const double yaw = named.optionalNumber("yaw", -360.0, 360.0).value_or(0.0) * kDegrees;

    const auto claim = [&](const std::string& surfaceName) {
        if (!names.insert(surfaceName).second) {
            throw JsonFieldError(named.pathOf("name") + ": the name " + shortQuoted(surfaceName) +
                                     " is used twice",
                                 &value);
        }
    };
    if (type == "plane") {
        const auto size = sizes(named, 2);
        const std::string facingName = named.optionalString("facing").value_or("up");
        const Facing* facing = nullptr;
        for (const auto& f : kFacings) {
            if (facingName == f.name) {
                facing = &f;
            }
        }
        if (!facing) {
            throw JsonFieldError(named.pathOf("facing") +
                                     ": expected up, down, +x, -x, +z or -z, found " +
                                     shortQuoted(facingName),
                                 named.optional("facing"));
        }
        named.rejectUnknownFields();
        claim(name);
        world.surfaces.push_back(makeSurface(name, center, facing->u, facing->v, facing->normal,
                                             size[0], size[1], yaw, *texture, color));
    } else if (type == "box") {
        const auto size = sizes(named, 3);
        named.rejectUnknownFields();
        claim(name);
        const double half[3] = {size[0] * 0.5, size[1] * 0.5, size[2] * 0.5};
        for (const auto& face : kBoxFaces) {
            // Worked in double, so that a top at centre + half height lands exactly where the
            // file means it (0.73 + 0.02 is 0.75, not 0.75 give or take a float's last bit).
            const Vec offset = turned(
                {face.offset.x * half[0], face.offset.y * half[1], face.offset.z * half[2]}, yaw);
            const Vec c{center.x + offset.x, center.y + offset.y, center.z + offset.z};
            const std::string faceName = name + "." + face.suffix;
            claim(faceName);
            world.surfaces.push_back(makeSurface(faceName, c, face.u, face.v, face.normal,
                                                 size[face.sizeU], size[face.sizeV], yaw, *texture,
                                                 color));
        }
    } else {
        throw JsonFieldError(named.pathOf("type") + ": expected \"plane\" or \"box\", found " +
                                 shortQuoted(type),
                             named.optional("type"));
    }
}

void readCamera(const nlohmann::json& value, SimWorld& world) {
    JsonObjectReader r(value, "camera");
    if (const auto fov = r.optionalNumber("verticalFieldOfView", 10.0, 150.0)) {
        world.camera.verticalFieldOfViewDegrees = static_cast<float>(*fov);
    }
    if (const auto* screen = r.optional("screen")) {
        const auto s = requireFloats(*screen, r.pathOf("screen"), 2);
        for (int i = 0; i < 2; ++i) {
            if (!(s[i] >= 1.0f && s[i] <= 10000.0f)) {
                throw JsonFieldError(r.pathOf("screen") + "[" + std::to_string(i) +
                                         "]: expected a size from 1 to 10000 points",
                                     &(*screen)[i]);
            }
        }
        world.camera.screen = {s[0], s[1]};
    }
    r.rejectUnknownFields();
}

void readTracking(const nlohmann::json& value, SimWorld& world) {
    JsonObjectReader r(value, "tracking");
    SimTrackingParameters& t = world.tracking;
    // The profile first, so that the fields written beside it override its values.
    if (r.has("profile")) {
        const std::string name = r.string("profile");
        const auto profile = trackingProfile(name);
        if (!profile) {
            throw JsonFieldError(r.pathOf("profile") + ": expected " + trackingProfileNamesText() +
                                     ", found " + shortQuoted(name),
                                 r.optional("profile"));
        }
        t = withNoiseOf(t, *profile);
        world.trackingProfile = name;
    }
    if (r.has("seed")) {
        t.seed = r.unsignedInteger("seed");
    }
    t.featurePoints =
        static_cast<int>(r.optionalInteger("featurePoints", 0, 20000).value_or(t.featurePoints));
    const auto real = [&](const char* key, float& field, double min, double max) {
        if (const auto v = r.optionalNumber(key, min, max)) {
            field = static_cast<float>(*v);
        }
    };
    real("featureNoise", t.featureNoise, 0.0, 0.1);
    real("maximumFeatureDistance", t.maximumFeatureDistance, 0.1, 100.0);
    real("positionNoise", t.positionNoise, 0.0, 0.05);
    real("rotationNoise", t.rotationNoise, 0.0, 0.05);
    real("planeDetectionArea", t.planeDetectionArea, 0.0, 100.0);
    real("planeCoverageCell", t.planeCoverageCell, 0.005, 1.0);
    real("maximumPlaneDistance", t.maximumPlaneDistance, 0.1, 100.0);
    real("excessiveMotionSpeed", t.excessiveMotionSpeed, 0.01, 100.0);
    real("excessiveMotionTurnRate", t.excessiveMotionTurnRate, 0.01, 100.0);
    real("minimumFeatureCoverage", t.minimumFeatureCoverage, 0.0, 1.0);
    real("handTremorPosition", t.handTremor.position, 0.0, 0.05);
    real("handTremorRotation", t.handTremor.rotation, 0.0, 0.1);
    real("positionDrift", t.positionDrift, 0.0, 1.0);
    real("headingDrift", t.headingDrift, 0.0, 1.0);
    real("scaleError", t.scaleError, 0.0, 0.5);
    t.planeDetectionDelay =
        r.optionalNumber("planeDetectionDelay", 0.0, 60.0).value_or(t.planeDetectionDelay);
    t.planeGrowthTime = r.optionalNumber("planeGrowthTime", 0.0, 60.0).value_or(t.planeGrowthTime);
    t.initializingDuration =
        r.optionalNumber("initializingDuration", 0.0, 60.0).value_or(t.initializingDuration);
    t.relocalizingDuration =
        r.optionalNumber("relocalizingDuration", 0.0, 60.0).value_or(t.relocalizingDuration);
    r.rejectUnknownFields();
}

SimKeyframe readKeyframe(const nlohmann::json& value, const std::string& path) {
    JsonObjectReader r(value, path);
    SimKeyframe k;
    k.time = r.number("time", 0.0, 1.0e6);
    const auto position = r.floats("position", 3);
    checkCoordinates(position, r.pathOf("position"), r.required("position"));
    k.position = toFloat(vec(position));
    const bool byTarget = r.has("lookAt");
    const bool byAngles = r.has("yaw") || r.has("pitch") || r.has("roll");
    if (byTarget == byAngles) {
        throw JsonFieldError(path + ": give either lookAt or yaw, pitch and roll", &value);
    }
    if (byTarget) {
        const auto target = r.floats("lookAt", 3);
        checkCoordinates(target, r.pathOf("lookAt"), r.required("lookAt"));
        const SCNVector3 t = toFloat(vec(target));
        if ((t - k.position).length() < 1e-4f) {
            throw JsonFieldError(r.pathOf("lookAt") + ": must differ from the position",
                                 r.optional("lookAt"));
        }
        k.eulerAngles = simLookAtAngles(k.position, t);
    } else {
        const double yaw = r.optionalNumber("yaw", -720.0, 720.0).value_or(0.0);
        const double pitch = r.optionalNumber("pitch", -90.0, 90.0).value_or(0.0);
        const double roll = r.optionalNumber("roll", -180.0, 180.0).value_or(0.0);
        k.eulerAngles = {static_cast<float>(pitch * kDegrees), static_cast<float>(yaw * kDegrees),
                         static_cast<float>(roll * kDegrees)};
    }
    r.rejectUnknownFields();
    return k;
}

void readMotion(const nlohmann::json& value, SimWorld& world) {
    JsonObjectReader r(value, "motion");
    world.loop = r.has("loop") ? r.boolean("loop") : false;
    const auto& list = requireArray(r.required("keyframes"), r.pathOf("keyframes"));
    if (list.empty()) {
        throw JsonFieldError(r.pathOf("keyframes") + ": expected at least one keyframe", &list);
    }
    world.keyframes.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string path = r.pathOf("keyframes") + "[" + std::to_string(i) + "]";
        SimKeyframe k = readKeyframe(list[i], path);
        if (!world.keyframes.empty() && !(k.time > world.keyframes.back().time)) {
            throw JsonFieldError(path + ".time: must be later than the keyframe before", &list[i]);
        }
        world.keyframes.push_back(k);
    }
    r.rejectUnknownFields();
}

} // namespace

SimWorldLoad parseSimWorld(std::string_view text, std::string_view sourceName) {
    const std::string source(sourceName);
    if (text.size() > kMaxWorldFileBytes) {
        return {std::nullopt, source + ": is " + describeBytes(text.size()) + ", larger than the " +
                                  describeBytes(kMaxWorldFileBytes) + " limit for a world file"};
    }
    std::string parseError;
    const auto doc = parseJsonText(text, parseError, kMaxWorldDepth);
    if (!doc) {
        return {std::nullopt, source + ": " + parseError};
    }
    try {
        SimWorld world;
        JsonObjectReader r(*doc, "");
        world.name = r.optionalString("name").value_or(source);
        if (const auto* camera = r.optional("camera")) {
            readCamera(*camera, world);
        }
        if (const auto* tracking = r.optional("tracking")) {
            readTracking(*tracking, world);
        }
        const auto& list = requireArray(r.required("surfaces"), "surfaces");
        if (list.empty()) {
            throw JsonFieldError("surfaces: expected at least one surface", &list);
        }
        std::set<std::string> names;
        for (std::size_t i = 0; i < list.size(); ++i) {
            readSurface(list[i], "surfaces[" + std::to_string(i) + "]", world, names);
        }
        if (const auto* motion = r.optional("motion")) {
            readMotion(*motion, world);
        }
        r.rejectUnknownFields();
        return {std::move(world), {}};
    } catch (const JsonFieldError& e) {
        // The field's path says what; the line says where, for a room written by hand.
        const std::string line = lineOf(text, *doc, e.at(), kMaxWorldDepth);
        return {std::nullopt, source + ": " + (line.empty() ? "" : line + ": ") + e.what()};
    } catch (const nlohmann::json::exception& e) {
        return {std::nullopt, source + ": " + e.what()};
    } catch (const std::bad_alloc&) {
        return {std::nullopt, source + ": not enough memory to hold the world"};
    }
}

SimWorldLoad loadSimWorld(const std::filesystem::path& path) {
    const FileContents file = readFileWithLimit(path, kMaxWorldFileBytes, "a world file");
    if (file.tooLarge) {
        return {std::nullopt, file.error};
    }
    if (file.missing || !file.error.empty()) {
        return {std::nullopt, path.string() + ": cannot be read" +
                                  (file.code ? std::string(": ") + std::strerror(file.code) : "")};
    }
    return parseSimWorld(file.text, path.string());
}

std::filesystem::path defaultSimWorldPath() {
    return NSBundle::mainBundle().resourcePath() / "worlds" / "living-room.json";
}

std::vector<std::string> builtInSimWorldNames() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(defaultSimWorldPath().parent_path(), ec)) {
        if (entry.path().extension() == ".json") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::filesystem::path simWorldPath(const std::filesystem::path& named,
                                   const std::filesystem::path& folder) {
    if (!named.empty() && !named.has_parent_path()) {
        const auto builtIns = defaultSimWorldPath().parent_path();
        std::error_code ec;
        if (std::filesystem::is_regular_file(builtIns / named, ec)) {
            return builtIns / named;
        }
        const auto withExtension = builtIns / (named.string() + ".json");
        if (!named.has_extension() && std::filesystem::is_regular_file(withExtension, ec)) {
            return withExtension;
        }
    }
    if (named.is_absolute()) {
        return named;
    }
    return folder / named;
}

} // namespace vantri
