// Shapes a node can carry, each centred on the node's origin: a sphere, a cylinder along the
// local y axis and a plane in the local x-y plane (text lives in SCNText.h). Sizes change
// animated inside a transaction. The renderer receives an immutable snapshot of the shape and
// its materials, remade only when something changed or is animating.
#pragma once

#include "platform/scenegraph/SCNAnimationSupport.h"
#include "platform/scenegraph/SCNMaterial.h"
#include "platform/scenegraph/SCNTextLayout.h"
#include "platform/scenegraph/SCNVector.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vantri {

struct SCNBoundingBox {
    SCNVector3 min;
    SCNVector3 max;
    bool operator==(const SCNBoundingBox&) const = default;
};

enum class CATextLayerTruncationMode { none, start, end, middle };
inline constexpr CATextLayerTruncationMode kCATruncationNone = CATextLayerTruncationMode::none;
inline constexpr CATextLayerTruncationMode kCATruncationStart = CATextLayerTruncationMode::start;
inline constexpr CATextLayerTruncationMode kCATruncationEnd = CATextLayerTruncationMode::end;
inline constexpr CATextLayerTruncationMode kCATruncationMiddle = CATextLayerTruncationMode::middle;

struct SCNSphereShape {
    float radius;
    int segmentCount;
};
struct SCNCylinderShape {
    float radius;
    float height;
    int radialSegmentCount;
    int heightSegmentCount;
};
struct SCNPlaneShape {
    float width;
    float height;
};
struct SCNTextShape {
    std::string string;
    UIFont font;
    float extrusionDepth;
    CATextLayerAlignmentMode alignment;
    CATextLayerTruncationMode truncation;
    SCNTextLayout layout;
};
using SCNShape = std::variant<SCNSphereShape, SCNCylinderShape, SCNPlaneShape, SCNTextShape>;

// What the renderer receives for a geometry.
struct SCNGeometrySnapshot {
    SCNShape shape;
    std::vector<std::shared_ptr<const SCNMaterialSnapshot>> materials;
    SCNBoundingBox boundingBox;
};

class SCNGeometry {
public:
    virtual ~SCNGeometry() = default;
    SCNGeometry(const SCNGeometry&) = delete;
    SCNGeometry& operator=(const SCNGeometry&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // A new geometry has one default material. Empty entries in a new list are dropped.
    const std::vector<std::shared_ptr<SCNMaterial>>& materials() const { return materials_; }
    void setMaterials(std::vector<std::shared_ptr<SCNMaterial>> materials);
    // Absent when the list is empty.
    std::shared_ptr<SCNMaterial> firstMaterial() const;
    void setFirstMaterial(std::shared_ptr<SCNMaterial> material);

    // In the geometry's own space (the node's, before its transform).
    virtual SCNBoundingBox boundingBox() const = 0;

    // The geometry as drawn at time t (animated sizes included).
    std::shared_ptr<const SCNGeometrySnapshot> snapshotAt(double t) const;
    // Forgets size animations that ended by time t; the scene calls it once per frame.
    void pruneAnimations(double t) { animations_.prune(t); }

protected:
    SCNGeometry();
    virtual SCNShape shapeAt(double t) const = 0;
    virtual SCNBoundingBox boundingBoxAt(double t) const {
        (void)t;
        return boundingBox();
    }
    void touch() { cached_.reset(); }
    // Sets an animatable size; animated inside a transaction.
    void setAnimated(float& field, int property, float value);
    float presented(float model, int property, double t) const;

    scenegraph_detail::AnimationSet animations_;

private:
    std::string name_;
    std::vector<std::shared_ptr<SCNMaterial>> materials_;
    mutable std::shared_ptr<const SCNGeometrySnapshot> cached_;
};

class SCNSphere final : public SCNGeometry {
public:
    static std::shared_ptr<SCNSphere> sphereWithRadius(double radius);
    explicit SCNSphere(double radius = 0.5) : radius_(static_cast<float>(radius)) {}

    double radius() const { return radius_; }
    void setRadius(double radius) { setAnimated(radius_, 0, static_cast<float>(radius)); }
    int segmentCount() const { return segmentCount_; }
    // At least 3.
    void setSegmentCount(int count);

    SCNBoundingBox boundingBox() const override;

private:
    SCNShape shapeAt(double t) const override;
    SCNBoundingBox boundingBoxAt(double t) const override;

    float radius_;
    int segmentCount_ = 48;
};

class SCNCylinder final : public SCNGeometry {
public:
    static std::shared_ptr<SCNCylinder> cylinderWithRadius(double radius, double height);
    explicit SCNCylinder(double radius = 0.5, double height = 1.0)
        : radius_(static_cast<float>(radius)), height_(static_cast<float>(height)) {}

    double radius() const { return radius_; }
    void setRadius(double radius) { setAnimated(radius_, 0, static_cast<float>(radius)); }
    double height() const { return height_; }
    void setHeight(double height) { setAnimated(height_, 1, static_cast<float>(height)); }
    int radialSegmentCount() const { return radialSegmentCount_; }
    // At least 3.
    void setRadialSegmentCount(int count);
    int heightSegmentCount() const { return heightSegmentCount_; }
    // At least 1.
    void setHeightSegmentCount(int count);

    SCNBoundingBox boundingBox() const override;

private:
    SCNShape shapeAt(double t) const override;
    SCNBoundingBox boundingBoxAt(double t) const override;

    float radius_;
    float height_;
    int radialSegmentCount_ = 48;
    int heightSegmentCount_ = 1;
};

// A rectangle in the x-y plane facing +z. A negative size is kept as given (and drawn as
// nothing by the renderer); the bounding box uses its magnitude.
class SCNPlane final : public SCNGeometry {
public:
    static std::shared_ptr<SCNPlane> planeWithWidth(double width, double height);
    explicit SCNPlane(double width = 1.0, double height = 1.0)
        : width_(static_cast<float>(width)), height_(static_cast<float>(height)) {}

    double width() const { return width_; }
    void setWidth(double width) { setAnimated(width_, 0, static_cast<float>(width)); }
    double height() const { return height_; }
    void setHeight(double height) { setAnimated(height_, 1, static_cast<float>(height)); }

    SCNBoundingBox boundingBox() const override;

private:
    SCNShape shapeAt(double t) const override;
    SCNBoundingBox boundingBoxAt(double t) const override;

    float width_;
    float height_;
};

} // namespace vantri
