// Inside the scene graph: the time line every animation is measured on, the open transactions'
// settings, and the per-object record of running animations from which presented values are
// computed. Not for use outside platform/scenegraph.
#pragma once

#include "platform/quartzcore/CAMediaTimingFunction.h"
#include "platform/scenegraph/CAKeyframeAnimation.h"
#include "platform/scenegraph/SCNMatrix4.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantri::scenegraph_detail {

// Seconds on the main queue's clock, so that animation ends and completion blocks agree.
double sceneTime();

struct ImplicitSettings {
    double duration;
    CAMediaTimingFunction timing;
};
// The settings a property change made now should animate with; absent outside a transaction,
// with a zero duration, with actions disabled, or while actions are being stepped.
bool implicitAnimationFor(ImplicitSettings& out);
// Tells the innermost transaction that an animation it began ends at `time`.
void noteAnimationEnd(double time);

// While alive, property changes do not animate (actions step model values directly).
class ImplicitAnimationsOff {
public:
    ImplicitAnimationsOff();
    ~ImplicitAnimationsOff();
    ImplicitAnimationsOff(const ImplicitAnimationsOff&) = delete;
    ImplicitAnimationsOff& operator=(const ImplicitAnimationsOff&) = delete;
};

// Up to four floats: one number, a vector or a quaternion.
struct AnimValue {
    std::array<float, 4> v{};
};

enum class Blend : std::uint8_t { linear, quaternion };

// Running animations of one object. Properties are small integers chosen by the owner.
class AnimationSet {
public:
    bool empty() const { return implicit_.empty() && keyed_.empty(); }

    // Call before the model value changes: when a transaction animates, the presented value
    // starts from where it is now and heads for the (new) model value.
    void willChange(int property, const AnimValue& oldModel, int count, Blend blend);
    // Replaces any animation under the same key. The key path's property and component are
    // decided by the owner.
    void addKeyed(std::string key, int property, int component,
                  std::shared_ptr<const CAKeyframeAnimation> animation, double begin);
    void removeKeyed(const std::string& key);
    void removeAllKeyed();
    std::vector<std::string> keys() const;
    std::shared_ptr<const CAKeyframeAnimation> keyed(const std::string& key) const;

    // The value drawn at time t for a property whose model value is `model`.
    AnimValue present(int property, const AnimValue& model, int count, Blend blend, double t) const;
    // True when an animation of this property is running at time t.
    bool animates(int property, double t) const;
    // True when anything runs at time t.
    bool activeAt(double t) const;
    // Forgets animations that have ended by time t.
    void prune(double t);

    static AnimValue blendValues(const AnimValue& from, const AnimValue& to, int count, Blend blend,
                                 double f);

private:
    struct Implicit {
        int property;
        AnimValue from;
        double begin;
        double duration;
        CAMediaTimingFunction timing;
    };
    struct Keyed {
        std::string key;
        int property;
        int component;
        std::shared_ptr<const CAKeyframeAnimation> animation;
        double begin;
        double duration;
    };
    std::vector<Implicit> implicit_;
    std::vector<Keyed> keyed_;
};

inline AnimValue anim(float a) {
    return AnimValue{{a, 0.0f, 0.0f, 0.0f}};
}
inline AnimValue anim(const SCNVector3& v) {
    return AnimValue{{v.x, v.y, v.z, 0.0f}};
}
inline AnimValue anim(const SCNVector4& v) {
    return AnimValue{{v.x, v.y, v.z, v.w}};
}
inline SCNVector3 vec3(const AnimValue& a) {
    return {a.v[0], a.v[1], a.v[2]};
}
inline SCNVector4 vec4(const AnimValue& a) {
    return {a.v[0], a.v[1], a.v[2], a.v[3]};
}

} // namespace vantri::scenegraph_detail
