#include "core/PlaneDetector.h"

#include <opencv2/core/core_c.h>

#include <cmath>
#include <memory>
#include <vector>

namespace vantri {

namespace {

struct MatRelease {
    void operator()(CvMat* m) const { cvReleaseMat(&m); }
};
// Released on every way out of the fit, including a matrix-library error.
using MatPtr = std::unique_ptr<CvMat, MatRelease>;

MatPtr createMat(int rows, int cols, int type) {
    return MatPtr(cvCreateMat(rows, cols, type));
}

float& at(CvMat* m, int row, int col) {
    return CV_MAT_ELEM(*m, float, row, col);
}

constexpr float kMaximumDistanceFromPlane = 5.0f; // metres

} // namespace

SCNVector4 PlaneDetector::detectPlaneWithPoints(std::span<const SCNVector3> points) {
    // The matrix library refuses a matrix of no rows; an empty list simply has no plane.
    if (points.empty()) {
        return {};
    }
    const int count = static_cast<int>(points.size());
    constexpr int kColumns = 3;

    MatPtr p = createMat(count, kColumns, CV_32FC1);
    for (int i = 0; i < count; ++i) {
        at(p.get(), i, 0) = points[static_cast<std::size_t>(i)].x;
        at(p.get(), i, 1) = points[static_cast<std::size_t>(i)].y;
        at(p.get(), i, 2) = points[static_cast<std::size_t>(i)].z;
    }
    const int type = CV_MAT_TYPE(p->type);

    MatPtr mean = createMat(1, kColumns, type);
    cvSet(mean.get(), cvScalarAll(0), nullptr);
    for (int j = 0; j < kColumns; ++j) {
        float& m = at(mean.get(), 0, j);
        for (int i = 0; i < count; ++i) {
            m += at(p.get(), i, j);
        }
        m /= static_cast<float>(count);
    }

    MatPtr centred = createMat(count, kColumns, type);
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < kColumns; ++j) {
            at(centred.get(), i, j) = at(p.get(), i, j) - at(mean.get(), 0, j);
        }
    }

    MatPtr scatter = createMat(kColumns, kColumns, type);
    MatPtr w = createMat(kColumns, kColumns, type);
    MatPtr vt = createMat(kColumns, kColumns, type);

    // The scatter of the centred points themselves. Cᵀ·P would equal it only if C's columns summed
    // to exactly zero; in single precision they do not, and Cᵀ·P then adds the mean's rounding
    // error times the distance from the origin, which tilts planes measured far from where the
    // session started.
    cvGEMM(centred.get(), centred.get(), 1.0, nullptr, 0.0, scatter.get(), CV_GEMM_A_T);
    cvSVD(scatter.get(), w.get(), nullptr, vt.get(), CV_SVD_V_T);

    // Singular values come in descending order: the last right singular vector is the normal.
    const int last = kColumns - 1;
    const float a = at(vt.get(), last, 0);
    const float b = at(vt.get(), last, 1);
    const float c = at(vt.get(), last, 2);
    float d = 0.0f;
    d += a * at(mean.get(), 0, 0);
    d += b * at(mean.get(), 0, 1);
    d += c * at(mean.get(), 0, 2);
    return {a, b, c, d};
}

PlaneFromPoints planeFromPoints(std::span<const SCNVector3> points) {
    const SCNVector4 plane = PlaneDetector::detectPlaneWithPoints(points);
    const SCNVector3 normal{plane.x, plane.y, plane.z};
    SCNVector3 point;
    if (plane.x != 0.0f) {
        point = {plane.w / plane.x, 0.0f, 0.0f};
    } else if (plane.y != 0.0f) {
        point = {0.0f, plane.w / plane.y, 0.0f};
    } else {
        point = {0.0f, 0.0f, plane.w / plane.z};
    }
    return {normal, point};
}

float polygonArea(std::span<const SCNVector3> corners) {
    // Without corners there is nothing to fit (and the fit would be asked for a 0-row matrix).
    if (corners.empty()) {
        return projectedPolygonArea(corners, SCNVector3Zero);
    }
    const auto [n, q] = planeFromPoints(corners);
    const float lengthSquared = n.x * n.x + n.y * n.y + n.z * n.z;
    if (lengthSquared == 0.0f) {
        return 0.0f;
    }

    std::vector<SCNVector3> projected;
    projected.reserve(corners.size());
    for (const SCNVector3& p : corners) {
        const float t = (n.x * (q.x - p.x) + n.y * (q.y - p.y) + n.z * (q.z - p.z)) / lengthSquared;
        const SCNVector3 onPlane = p + n * t;
        // A NaN distance is not below the limit either.
        if (!(onPlane.distance(p) < kMaximumDistanceFromPlane)) {
            return 0.0f;
        }
        projected.push_back(onPlane);
    }
    return projectedPolygonArea(projected, n);
}

float projectedPolygonArea(std::span<const SCNVector3> corners, const SCNVector3& normal) {
    const std::size_t count = corners.size();
    if (count < 3) {
        return 0.0f;
    }
    // v[count] = v[0] and v[count + 1] = v[1] close the ring.
    auto v = [&](std::size_t i) -> const SCNVector3& { return corners[i % count]; };

    const float ax = std::fabs(normal.x);
    const float ay = std::fabs(normal.y);
    const float az = std::fabs(normal.z);

    enum class Drop { x, y, z };
    Drop drop;
    if (ay < ax) {
        drop = az < ax ? Drop::x : Drop::z;
    } else {
        drop = az < ay ? Drop::y : Drop::z;
    }

    float sum = 0.0f;
    for (std::size_t i = 1; i <= count; ++i) {
        const SCNVector3& prev = v(i - 1);
        const SCNVector3& cur = v(i);
        const SCNVector3& next = v(i + 1);
        switch (drop) {
        case Drop::x:
            sum += cur.y * (next.z - prev.z);
            break;
        case Drop::y:
            sum += cur.x * (next.z - prev.z);
            break;
        case Drop::z:
            sum += cur.x * (next.y - prev.y);
            break;
        }
    }

    const float length = std::sqrt(ax * ax + ay * ay + az * az);
    const float dropped = drop == Drop::x ? ax : drop == Drop::y ? ay : az;
    return (length / (2.0f * dropped)) * sum;
}

} // namespace vantri
