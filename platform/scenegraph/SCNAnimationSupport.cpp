#include "platform/scenegraph/SCNAnimationSupport.h"

#include <algorithm>

namespace vantri::scenegraph_detail {

void AnimationSet::willChange(int property, const AnimValue& oldModel, int count, Blend blend) {
    ImplicitSettings settings;
    if (!implicitAnimationFor(settings)) {
        return;
    }
    const double now = sceneTime();
    // Start from what is on screen, so a change in mid-animation does not jump.
    AnimValue from = oldModel;
    for (const auto& a : implicit_) {
        if (a.property == property && now < a.begin + a.duration) {
            const double f = a.timing.evaluate((now - a.begin) / a.duration);
            from = blendValues(a.from, oldModel, count, blend, f);
        }
    }
    std::erase_if(implicit_, [property](const Implicit& a) { return a.property == property; });
    implicit_.push_back({property, from, now, settings.duration, settings.timing});
    noteAnimationEnd(now + settings.duration);
}

AnimValue AnimationSet::blendValues(const AnimValue& from, const AnimValue& to, int count,
                                    Blend blend, double f) {
    if (blend == Blend::quaternion) {
        return anim(SCNQuaternionSlerp(vec4(from), vec4(to), static_cast<float>(f)));
    }
    AnimValue r = to;
    for (int i = 0; i < count; ++i) {
        r.v[i] = static_cast<float>(from.v[i] + (to.v[i] - from.v[i]) * f);
    }
    return r;
}

void AnimationSet::addKeyed(std::string key, int property, int component,
                            std::shared_ptr<const CAKeyframeAnimation> animation, double begin) {
    removeKeyed(key);
    const double duration = animation->effectiveDuration();
    keyed_.push_back({std::move(key), property, component, std::move(animation), begin, duration});
}

void AnimationSet::removeKeyed(const std::string& key) {
    std::erase_if(keyed_, [&key](const Keyed& k) { return k.key == key; });
}

void AnimationSet::removeAllKeyed() {
    keyed_.clear();
}

std::vector<std::string> AnimationSet::keys() const {
    std::vector<std::string> out;
    out.reserve(keyed_.size());
    for (const auto& k : keyed_) {
        out.push_back(k.key);
    }
    return out;
}

std::shared_ptr<const CAKeyframeAnimation> AnimationSet::keyed(const std::string& key) const {
    for (const auto& k : keyed_) {
        if (k.key == key) {
            return k.animation;
        }
    }
    return nullptr;
}

AnimValue AnimationSet::present(int property, const AnimValue& model, int count, Blend blend,
                                double t) const {
    AnimValue value = model;
    for (const auto& a : implicit_) {
        if (a.property == property && t < a.begin + a.duration) {
            value = blendValues(a.from, model, count, blend,
                                a.timing.evaluate((t - a.begin) / a.duration));
        }
    }
    // Keyframe animations lie over the model (or the transaction's value), in the order added.
    for (const auto& k : keyed_) {
        if (k.property != property || t < k.begin || t >= k.begin + k.duration) {
            continue;
        }
        if (const auto v = k.animation->valueAtFraction((t - k.begin) / k.duration)) {
            float& slot = value.v[static_cast<std::size_t>(k.component)];
            slot = static_cast<float>(k.animation->isAdditive() ? slot + *v : *v);
        }
    }
    return value;
}

bool AnimationSet::animates(int property, double t) const {
    for (const auto& a : implicit_) {
        if (a.property == property && t < a.begin + a.duration) {
            return true;
        }
    }
    for (const auto& k : keyed_) {
        if (k.property == property && t >= k.begin && t < k.begin + k.duration) {
            return true;
        }
    }
    return false;
}

bool AnimationSet::activeAt(double t) const {
    for (const auto& a : implicit_) {
        if (t < a.begin + a.duration) {
            return true;
        }
    }
    for (const auto& k : keyed_) {
        if (t >= k.begin && t < k.begin + k.duration) {
            return true;
        }
    }
    return false;
}

void AnimationSet::prune(double t) {
    std::erase_if(implicit_, [t](const Implicit& a) { return t >= a.begin + a.duration; });
    std::erase_if(keyed_, [t](const Keyed& k) { return t >= k.begin + k.duration; });
}

} // namespace vantri::scenegraph_detail
