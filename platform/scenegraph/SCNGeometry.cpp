/*
 * Implements a geometry's material list, its animatable sizes and its snapshot cache. Any setter
 * that changes state calls touch, which drops the cached snapshot. setAnimated hands the old value
 * to the AnimationSet before it stores the new one, so a transaction can animate from the old size
 * toward the model value. snapshotAt asks the subclass for shapeAt and boundingBoxAt at presented
 * sizes and bundles the materials' snapshots with them. Each shape gives its first size property
 * index 0 and its second size index 1.
 */
#include "platform/scenegraph/SCNGeometry.h"

#include <algorithm>
#include <cmath>

namespace vantri {

using scenegraph_detail::anim;
using scenegraph_detail::Blend;

SCNGeometry::SCNGeometry() {
    // Starts with one material, so firstMaterial is never null on a fresh geometry.
    materials_.push_back(SCNMaterial::material());
}

void SCNGeometry::setMaterials(std::vector<std::shared_ptr<SCNMaterial>> materials) {
    // Null entries are removed before the list is stored, so firstMaterial is null only when the
    // list is empty.
    std::erase(materials, nullptr);
    materials_ = std::move(materials);
    touch();
}

std::shared_ptr<SCNMaterial> SCNGeometry::firstMaterial() const {
    return materials_.empty() ? nullptr : materials_.front();
}

void SCNGeometry::setFirstMaterial(std::shared_ptr<SCNMaterial> material) {
    // A null material is ignored, and the list and the cache are left as they were.
    if (!material) {
        return;
    }
    if (materials_.empty()) {
        materials_.push_back(std::move(material));
    } else {
        materials_.front() = std::move(material);
    }
    touch();
}

void SCNGeometry::setAnimated(float& field, int property, float value) {
    // An unchanged value records no animation and keeps the cached snapshot.
    if (field == value) {
        return;
    }
    // Must come before the assignment: the animation starts from the presented value while the
    // field still holds the old model value.
    animations_.willChange(property, anim(field), 1, Blend::linear);
    field = value;
    touch();
}

float SCNGeometry::presented(float model, int property, double t) const {
    // Fast path for a geometry with no running animations.
    if (animations_.empty()) {
        return model;
    }
    return animations_.present(property, anim(model), 1, Blend::linear, t).v[0];
}

std::shared_ptr<const SCNGeometrySnapshot> SCNGeometry::snapshotAt(double t) const {
    // A snapshot taken mid-animation depends on t, so it is never cached.
    const bool animating = !animations_.empty() && animations_.activeAt(t);
    if (cached_ && !animating) {
        // Still good when every material hands back the snapshot it was built with.
        bool same = cached_->materials.size() == materials_.size();
        for (std::size_t i = 0; same && i < materials_.size(); ++i) {
            same = cached_->materials[i] == materials_[i]->snapshot();
        }
        if (same) {
            return cached_;
        }
    }
    auto s = std::make_shared<SCNGeometrySnapshot>(
        SCNGeometrySnapshot{shapeAt(t), {}, boundingBoxAt(t)});
    s->materials.reserve(materials_.size());
    for (const auto& m : materials_) {
        s->materials.push_back(m->snapshot());
    }
    // Animating: returned fresh without replacing the cache.
    if (animating) {
        return s;
    }
    cached_ = s;
    return cached_;
}

namespace {

SCNBoundingBox centredBox(float halfX, float halfY, float halfZ) {
    // Magnitudes keep min ≤ max for negative sizes. For example, width -2 gives half -1 and a box
    // from -1 to 1.
    halfX = std::fabs(halfX);
    halfY = std::fabs(halfY);
    halfZ = std::fabs(halfZ);
    return {{-halfX, -halfY, -halfZ}, {halfX, halfY, halfZ}};
}

} // namespace

std::shared_ptr<SCNSphere> SCNSphere::sphereWithRadius(double radius) {
    return std::make_shared<SCNSphere>(radius);
}

void SCNSphere::setSegmentCount(int count) {
    // Clamped and not rejected: setSegmentCount(1) stores 3. The cache is dropped even when the
    // count is unchanged.
    segmentCount_ = std::max(3, count);
    touch();
}

SCNBoundingBox SCNSphere::boundingBox() const {
    return centredBox(radius_, radius_, radius_);
}

SCNBoundingBox SCNSphere::boundingBoxAt(double t) const {
    const float r = presented(radius_, 0, t);
    return centredBox(r, r, r);
}

SCNShape SCNSphere::shapeAt(double t) const {
    return SCNSphereShape{presented(radius_, 0, t), segmentCount_};
}

std::shared_ptr<SCNCylinder> SCNCylinder::cylinderWithRadius(double radius, double height) {
    return std::make_shared<SCNCylinder>(radius, height);
}

void SCNCylinder::setRadialSegmentCount(int count) {
    radialSegmentCount_ = std::max(3, count);
    touch();
}

void SCNCylinder::setHeightSegmentCount(int count) {
    heightSegmentCount_ = std::max(1, count);
    touch();
}

SCNBoundingBox SCNCylinder::boundingBox() const {
    return centredBox(radius_, height_ * 0.5f, radius_);
}

SCNBoundingBox SCNCylinder::boundingBoxAt(double t) const {
    const float r = presented(radius_, 0, t);
    // Property 1 is the height, and the box spans half of it each way. Radius 0.5 and height 2
    // give y from -1 to 1.
    return centredBox(r, presented(height_, 1, t) * 0.5f, r);
}

SCNShape SCNCylinder::shapeAt(double t) const {
    return SCNCylinderShape{presented(radius_, 0, t), presented(height_, 1, t), radialSegmentCount_,
                            heightSegmentCount_};
}

std::shared_ptr<SCNPlane> SCNPlane::planeWithWidth(double width, double height) {
    return std::make_shared<SCNPlane>(width, height);
}

SCNBoundingBox SCNPlane::boundingBox() const {
    return centredBox(width_ * 0.5f, height_ * 0.5f, 0.0f);
}

SCNBoundingBox SCNPlane::boundingBoxAt(double t) const {
    return centredBox(presented(width_, 0, t) * 0.5f, presented(height_, 1, t) * 0.5f, 0.0f);
}

SCNShape SCNPlane::shapeAt(double t) const {
    return SCNPlaneShape{presented(width_, 0, t), presented(height_, 1, t)};
}

} // namespace vantri
