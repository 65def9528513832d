#include "core/PlaneDetector.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace vantri {
namespace {

using Corners = std::vector<SCNVector3>;

struct AreaCase {
    const char* name;
    Corners corners;
    float expected; // signed, or NaN to compare the magnitude only
    float magnitude;
    float tolerance;
};

constexpr float kAnySign = std::numeric_limits<float>::quiet_NaN();

// A 2 x 1 m ramp rising at 30 degrees from `origin`, measured along its edges with six taps that
// land off the surface: (along, up the slope, off it) = (0, 0, -h/2), (1, 0, h), (2, 0, -h/2),
// (2, 1, h/2), (1, 1, -h), (0, 1, h/2) with h = 0.1 m. The offsets sum to zero and are
// uncorrelated with both in-plane coordinates, and the in-plane coordinates with each other, so
// the scatter is diagonal in (along, up, normal) with the offsets' 3h^2 the smallest: the best
// plane is the ramp itself and the corners land on the 2 x 1 rectangle, area 2. Taking a corner
// to the wrong side of the plane would slide it along the slope by 2 * offset * tan 30 degrees
// in the shadow the area is measured in, and the offsets do not cancel there: the area would be
// off by 2h tan 30 degrees = 0.115 m^2.
Corners liftedRamp(const SCNVector3& origin) {
    const float h = 0.1f;
    const SCNVector3 along{1, 0, 0};
    const SCNVector3 up{0, 0.5f, 0.8660254f};
    const SCNVector3 normal{0, 0.8660254f, -0.5f};
    const float taps[6][3] = {{0, 0, -h / 2}, {1, 0, h},  {2, 0, -h / 2},
                              {2, 1, h / 2},  {1, 1, -h}, {0, 1, h / 2}};
    Corners corners;
    for (const auto& t : taps) {
        corners.push_back(origin + along * t[0] + up * t[1] + normal * t[2]);
    }
    return corners;
}

TEST(PolygonArea, TableOfShapes) {
    const AreaCase cases[] = {
        {"unit square on the floor",
         {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
         1.0f,
         1.0f,
         1e-5f},
        {"the same square reversed",
         {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0}},
         -1.0f,
         1.0f,
         1e-5f},
        {"triangle in the x-y plane", {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}, kAnySign, 1.0f, 1e-5f},
        {"no corners", {}, 0.0f, 0.0f, 0.0f},
        {"one corner", {{1, 2, 3}}, 0.0f, 0.0f, 0.0f},
        {"two corners", {{1, 2, 3}, {4, 5, 6}}, 0.0f, 0.0f, 0.0f},
        {"collinear corners", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, kAnySign, 0.0f, 1e-5f},
        {"collinear on a slant", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, kAnySign, 0.0f, 1e-4f},
        {"table top 1.20 x 0.80 at 0.75 m",
         {{0, 0.75f, 0}, {1.2f, 0.75f, 0}, {1.2f, 0.75f, 0.8f}, {0, 0.75f, 0.8f}},
         kAnySign,
         0.96f,
         1e-5f},
        {"wall facing x, 2 x 1.5",
         {{3, 0, 0}, {3, 0, 2}, {3, 1.5f, 2}, {3, 1.5f, 0}},
         kAnySign,
         3.0f,
         1e-5f},
        {"wall facing z, 2 x 1.5",
         {{0, 0, -2}, {2, 0, -2}, {2, 1.5f, -2}, {0, 1.5f, -2}},
         kAnySign,
         3.0f,
         1e-5f},
        {"floor, 2 x 1.5",
         {{0, 0, 0}, {2, 0, 0}, {2, 0, 1.5f}, {0, 0, 1.5f}},
         kAnySign,
         3.0f,
         1e-5f},
        {"L-shaped room (concave)",
         {{0, 0, 0}, {4, 0, 0}, {4, 0, 2}, {2, 0, 2}, {2, 0, 3}, {0, 0, 3}},
         kAnySign,
         10.0f,
         1e-4f},
        {"tilted square of side 1 (ramp at 30 degrees)",
         {{0, 0, 0}, {1, 0, 0}, {1, 0.5f, 0.8660254f}, {0, 0.5f, 0.8660254f}},
         kAnySign,
         1.0f,
         1e-5f},
        {"ramp with its corners off the surface", liftedRamp({0, 0, 0}), kAnySign, 2.0f, 1e-5f},
        {"the same ramp away from the origin", liftedRamp({0.4f, 0.75f, -1.2f}), kAnySign, 2.0f,
         1e-5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float area = polygonArea(c.corners);
        EXPECT_NEAR(std::fabs(area), c.magnitude, c.tolerance);
        if (!std::isnan(c.expected)) {
            EXPECT_NEAR(area, c.expected, c.tolerance);
        }
    }
}

// A 1 m^2 square tens of metres from where the session started measures the same as one beside
// it: the scatter the plane is fitted to must not carry the centroid's rounding error, which
// grows with the distance from the origin and can tilt the fitted plane by enough to move
// the corners metres off it (an area of zero) or shrink the square by per cents. Each square
// below is placed where a scatter taken as Cᵀ·P instead of Cᵀ·C measured 0 m².
TEST(PolygonArea, AOneSquareMetrePolygonFarFromTheOriginMeasuresOneSquareMetre) {
    struct Case {
        const char* name;
        float distance; // metres from the origin to the first corner
        float bearing;  // radians, of the first corner about the vertical
        float yaw;      // degrees: the square's turn about the vertical
        float height;   // of the first corner
        bool wall;
    };
    const Case cases[] = {
        {"floor at 30 m", 30.0f, 1.93f, 73.0f, -0.005f, false},
        {"wall at 30 m", 30.0f, -1.81f, 0.0f, 1.357f, true},
        {"floor at 100 m", 100.0f, 2.33f, -127.0f, 0.008f, false},
        {"wall at 100 m", 100.0f, -2.67f, 180.0f, 1.14f, true},
        {"floor at 1000 m", 1000.0f, -0.95f, -178.0f, -0.005f, false},
        {"wall at 1000 m", 1000.0f, -2.45f, 0.0f, 0.218f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float yaw = c.yaw * 3.14159265f / 180.0f;
        const SCNVector3 origin{c.distance * std::cos(c.bearing), c.height,
                                c.distance * std::sin(c.bearing)};
        const SCNVector3 along{std::cos(yaw), 0.0f, std::sin(yaw)};
        const SCNVector3 across =
            c.wall ? SCNVector3{0.0f, 1.0f, 0.0f} : SCNVector3{-std::sin(yaw), 0.0f, std::cos(yaw)};
        const Corners corners{origin, origin + along, origin + along + across, origin + across};
        EXPECT_NEAR(std::fabs(polygonArea(corners)), 1.0f, 1e-3f);
    }
}

// A square of side 20 whose corners alternate `h` above and below y = 0: the fitted plane is
// y = 0 and every corner lies exactly h from it.
Corners twisted(float h) {
    return {{0, h, 0}, {20, -h, 0}, {20, h, 20}, {0, -h, 20}};
}

TEST(PolygonArea, ACornerFiveMetresOffThePlaneGivesZero) {
    EXPECT_EQ(polygonArea(twisted(5.0f)), 0.0f);
    EXPECT_EQ(polygonArea(twisted(7.0f)), 0.0f);
    EXPECT_NEAR(std::fabs(polygonArea(twisted(4.9f))), 400.0f, 1e-2f);
}

TEST(PolygonArea, NaNCornerGivesZeroRatherThanNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(polygonArea(Corners{{0, 0, 0}, {1, 0, 0}, {nan, 0, 1}, {0, 0, 1}}), 0.0f);
}

TEST(ProjectedPolygonArea, DropsTheLargestNormalComponentWithTiesToTheLaterAxis) {
    // The same right triangle, seen along each axis: its legs are 1 and 2 in the kept plane.
    const Corners inYZ{{0, 0, 0}, {0, 1, 0}, {0, 0, 2}};
    const Corners inXZ{{0, 0, 0}, {1, 0, 0}, {0, 0, 2}};
    const Corners inXY{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};
    EXPECT_FLOAT_EQ(std::fabs(projectedPolygonArea(inYZ, {1, 0, 0})), 1.0f);
    EXPECT_FLOAT_EQ(std::fabs(projectedPolygonArea(inXZ, {0, -1, 0})), 1.0f);
    EXPECT_FLOAT_EQ(std::fabs(projectedPolygonArea(inXY, {0, 0, 1})), 1.0f);
    // Equal x and y go to the y branch; a z equal to the largest drops z.
    EXPECT_FLOAT_EQ(projectedPolygonArea(inXZ, {1, 1, 0}), std::sqrt(2.0f) * 1.0f);
    EXPECT_FLOAT_EQ(projectedPolygonArea(inXY, {0, 1, 1}), std::sqrt(2.0f) * 1.0f);
    EXPECT_FLOAT_EQ(projectedPolygonArea(inXY, {1, 0, 1}), std::sqrt(2.0f) * 1.0f);
    EXPECT_EQ(projectedPolygonArea(inXY, {1, 0, 0}), 0.0f); // the yz shadow of a flat xy triangle
    // The sign follows the winding, not the normal's sign.
    EXPECT_EQ(projectedPolygonArea(inXY, {0, 0, 1}), projectedPolygonArea(inXY, {0, 0, -1}));
    EXPECT_EQ(projectedPolygonArea({inXY.data(), 2}, {0, 0, 1}), 0.0f);
}

// An independent fit in double precision: the eigenvector of the smallest eigenvalue of the
// covariance matrix, by cyclic Jacobi rotations.
std::array<double, 3> referenceNormal(const Corners& points) {
    double mean[3] = {0, 0, 0};
    for (const auto& p : points) {
        mean[0] += p.x;
        mean[1] += p.y;
        mean[2] += p.z;
    }
    for (double& m : mean) {
        m /= static_cast<double>(points.size());
    }
    double a[3][3] = {};
    for (const auto& p : points) {
        const double d[3] = {p.x - mean[0], p.y - mean[1], p.z - mean[2]};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                a[i][j] += d[i] * d[j];
    }
    double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int sweep = 0; sweep < 50; ++sweep) {
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                if (std::fabs(a[p][q]) < 1e-300)
                    continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const double t =
                    (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
        }
    }
    int smallest = 0;
    for (int i = 1; i < 3; ++i)
        if (a[i][i] < a[smallest][smallest])
            smallest = i;
    return {v[0][smallest], v[1][smallest], v[2][smallest]};
}

TEST(PlaneDetector, AgreesWithAnIndependentFitOnNoisyPlanes) {
    std::mt19937 rng(1234);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        // A random plane; the first few trials are the room's floor, a table and two walls.
        SCNVector3 normal;
        switch (trial) {
        case 0:
            normal = {0, 1, 0};
            break;
        case 1:
            normal = {0, -1, 0};
            break;
        case 2:
            normal = {1, 0, 0};
            break;
        case 3:
            normal = {0, 0, 1};
            break;
        default:
            normal = SCNVector3{gauss(rng), gauss(rng), gauss(rng)}.normalized();
        }
        const float offset = 3.0f * uniform(rng);
        const SCNVector3 helper =
            std::fabs(normal.x) < 0.9f ? SCNVector3{1, 0, 0} : SCNVector3{0, 1, 0};
        const SCNVector3 u = normal.cross(helper).normalized();
        const SCNVector3 w = normal.cross(u);
        const float noise = trial % 2 == 0 ? 0.001f : 0.005f; // millimetres of depth noise
        Corners points;
        const int count = 4 + trial % 60;
        for (int i = 0; i < count; ++i) {
            const SCNVector3 onPlane =
                normal * offset + u * (1.5f * uniform(rng)) + w * (1.0f * uniform(rng));
            points.push_back(onPlane + normal * (noise * gauss(rng)));
        }

        const SCNVector4 plane = PlaneDetector::detectPlaneWithPoints(points);
        const SCNVector3 fitted{plane.x, plane.y, plane.z};
        EXPECT_NEAR(fitted.length(), 1.0f, 1e-5f);

        const auto ref = referenceNormal(points);
        const double agreement =
            std::fabs(fitted.x * ref[0] + fitted.y * ref[1] + fitted.z * ref[2]);
        EXPECT_GT(agreement, std::cos(1e-3)); // within a milliradian of the double-precision fit
        EXPECT_GT(std::fabs(fitted.dot(normal)), std::cos(0.05f)); // and close to the truth

        // d puts the points' centroid on the plane, and the offset's sign follows the normal's.
        const float sign = fitted.dot(normal) > 0 ? 1.0f : -1.0f;
        EXPECT_NEAR(plane.w, sign * offset, 0.01f);
        for (const auto& p : points) {
            EXPECT_LT(std::fabs(fitted.dot(p) - plane.w), 6 * noise + 1e-4f);
        }
    }
}

TEST(PlaneDetector, PointsOnAHorizontalPlaneGiveAnUpNormalAndThePointOnTheFirstAxis) {
    const Corners points{{0.3f, 1.5f, -0.2f},
                         {1.7f, 1.5f, 0.1f},
                         {1.1f, 1.5f, 2.0f},
                         {-0.4f, 1.5f, 1.3f},
                         {0.6f, 1.5f, 0.9f}};
    const SCNVector4 plane = PlaneDetector::detectPlaneWithPoints(points);
    EXPECT_NEAR(std::fabs(plane.y), 1.0f, 1e-6f);
    EXPECT_NEAR(plane.x, 0.0f, 1e-6f);
    EXPECT_NEAR(plane.z, 0.0f, 1e-6f);
    EXPECT_NEAR(plane.w, 1.5f * std::copysign(1.0f, plane.y), 1e-5f);

    const auto [normal, point] = planeFromPoints(points);
    EXPECT_EQ(normal, (SCNVector3{plane.x, plane.y, plane.z}));
    if (plane.x != 0.0f) {
        EXPECT_EQ(point, (SCNVector3{plane.w / plane.x, 0, 0}));
    } else {
        EXPECT_EQ(point, (SCNVector3{0, plane.w / plane.y, 0}));
    }
}

TEST(PlaneDetector, ThePointOnThePlaneIsOnTheFirstAxisTheNormalCrosses) {
    // Exact axis-aligned planes give exact normals, so every branch of the choice is reached.
    struct Case {
        Corners points;
        int axis; // 0, 1, 2 for x, y, z
        float coordinate;
    };
    const Case cases[] = {
        {{{2, 0, 0}, {2, 1, 0}, {2, 0, 1}, {2, 1, 1}}, 0, 2.0f},
        {{{0, -0.5f, 0}, {1, -0.5f, 0}, {0, -0.5f, 1}, {1, -0.5f, 1}}, 1, -0.5f},
        {{{0, 0, 3}, {1, 0, 3}, {0, 1, 3}, {1, 1, 3}}, 2, 3.0f},
    };
    for (const auto& c : cases) {
        const auto [normal, point] = planeFromPoints(c.points);
        const float components[3] = {normal.x, normal.y, normal.z};
        const float coords[3] = {point.x, point.y, point.z};
        ASSERT_NEAR(std::fabs(components[c.axis]), 1.0f, 1e-6f);
        int firstNonZero = 0;
        while (components[firstNonZero] == 0.0f)
            ++firstNonZero;
        for (int i = 0; i < 3; ++i) {
            if (i != firstNonZero) {
                EXPECT_EQ(coords[i], 0.0f);
            }
        }
        // The point lies on the plane.
        EXPECT_NEAR(normal.dot(point), normal.dot(c.points[0]), 1e-4f);
        if (firstNonZero == c.axis) {
            EXPECT_NEAR(coords[c.axis], c.coordinate, 1e-5f);
        }
    }
}

TEST(PlaneDetector, AnEmptyListHasNoPlane) {
    EXPECT_EQ(PlaneDetector::detectPlaneWithPoints({}), SCNVector4{});
}

} // namespace
} // namespace vantri
