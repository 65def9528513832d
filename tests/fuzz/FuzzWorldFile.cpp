// World files are outside input too (rooms written by hand and shared): whatever one holds,
// reading it must not crash, a world that was read must be sound (finite, non-empty surfaces
// with the geometry the tracker relies on, keyframes in time order), and the tracker must be
// able to run in it.
#include "backends/sim/SimTrackingSource.h"
#include "backends/sim/SimWorldFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace vantri;

bool finite(const SCNVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool sound(const SimWorld& world) {
    if (world.surfaces.empty() || world.keyframes.empty()) {
        return false;
    }
    for (const SimSurface& s : world.surfaces) {
        if (s.name.empty() || !finite(s.center) || !(s.halfU > 0.0f) || !(s.halfV > 0.0f) ||
            !std::isfinite(s.halfU) || !std::isfinite(s.halfV) ||
            std::fabs(s.normal.length() - 1.0f) > 1e-4f ||
            s.u.cross(s.v).distance(s.normal) > 1e-4f) {
            return false;
        }
    }
    for (std::size_t i = 0; i < world.keyframes.size(); ++i) {
        const SimKeyframe& k = world.keyframes[i];
        if (!finite(k.position) || !finite(k.eulerAngles) ||
            (i > 0 && !(k.time > world.keyframes[i - 1].time))) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SimWorldLoad load = parseSimWorld(text, "fuzz.json");
    if (!load.world) {
        if (load.error.rfind("fuzz.json: ", 0) != 0) {
            std::abort(); // every message names the file
        }
        return 0;
    }
    if (!sound(*load.world)) {
        std::abort();
    }
    // A few frames, with a small budget so that each input stays quick.
    SimWorld world = std::move(*load.world);
    world.tracking.featurePoints = std::min(world.tracking.featurePoints, 50);
    SimTrackingSource source(std::move(world));
    ARWorldTrackingConfiguration configuration;
    configuration.setPlaneDetection(ARPlaneDetection::horizontal);
    source.run(configuration, ARSessionRunOptionResetTracking);
    for (int i = 0; i < 3; ++i) {
        const TrackingResult result = source.nextFrame(i * 0.5);
        if (!result.frame || !finite(result.frame->camera().position())) {
            std::abort();
        }
    }
    return 0;
}
