// The hand-held camera a script aims: it gets there smoothly in the time given, looks exactly at
// the target without a tremor, wobbles by the tremor's size with one, and repeats itself.
#include "backends/sim/SimAimedCamera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantri {
namespace {

SCNVector3 forward(const SimPose& pose) {
    const SCNMatrix4 m = pose.transform();
    return SCNVector3{-m.at(0, 2), -m.at(1, 2), -m.at(2, 2)};
}

// The angle between where the picture's centre looks and the direction to `target`.
double offAxis(const SimPose& pose, const SCNVector3& target) {
    const SCNVector3 to = (target - pose.position).normalized();
    return std::acos(std::clamp(double(forward(pose).dot(to)), -1.0, 1.0));
}

const SimPose kStart{{0.0f, 1.5f, 1.5f}, {0.0f, 0.0f, 0.0f}};

TEST(SimAimedCamera, MovesSmoothlyAndEndsLookingAtTheTarget) {
    SimAimedCamera camera(kStart, {}, 1);
    EXPECT_EQ(camera.poseAt(0.0).position, kStart.position);
    const SCNVector3 target{0.6f, 0.75f, -0.4f};
    const SCNVector3 from{0.2f, 1.4f, 0.9f};
    camera.aim(target, from, 0.5);
    // The move starts at the next pose read, from where the camera is.
    const SimPose first = camera.poseAt(1.0);
    EXPECT_LT((first.position - kStart.position).length(), 1e-6f);
    double lastStep = 0.0;
    SimPose previous = first;
    for (int i = 1; i <= 30; ++i) {
        const SimPose p = camera.poseAt(1.0 + i / 60.0);
        const double step = (p.position - previous.position).length();
        // The eased move peaks at 1.875 times its mean speed.
        EXPECT_LT(step, 1.1 * 1.875 * (from - kStart.position).length() / 30.0)
            << "no jumps, frame " << i;
        lastStep = step;
        previous = p;
    }
    EXPECT_LT(lastStep, 1e-3) << "it comes to rest";
    const SimPose end = camera.poseAt(1.6);
    EXPECT_LT((end.position - from).length(), 1e-5f);
    EXPECT_LT(offAxis(end, target), 1e-5);
    // A second aim without a place to stand turns on the spot.
    camera.aim(SCNVector3{-0.5f, 0.0f, 0.0f}, std::nullopt, 0.25);
    camera.poseAt(2.0);
    const SimPose turned = camera.poseAt(2.3);
    EXPECT_LT((turned.position - from).length(), 1e-5f);
    EXPECT_LT(offAxis(turned, SCNVector3{-0.5f, 0.0f, 0.0f}), 1e-5);
}

TEST(SimAimedCamera, TheHandWobblesByTheTremorsSizeAndTheSameSeedRepeatsIt) {
    const SimHandTremor tremor{0.001f, 0.002f};
    SimAimedCamera a(kStart, tremor, 7);
    SimAimedCamera b(kStart, tremor, 7);
    SimAimedCamera c(kStart, tremor, 8);
    double sumSquares = 0.0, angleSquares = 0.0;
    bool differs = false;
    const int n = 6000;
    for (int i = 0; i < n; ++i) {
        const double t = i / 60.0;
        const SimPose pa = a.poseAt(t);
        const SimPose pb = b.poseAt(t);
        ASSERT_EQ(pa.position, pb.position);
        ASSERT_EQ(pa.eulerAngles, pb.eulerAngles);
        differs |= !(c.poseAt(t).position == pa.position);
        sumSquares +=
            double((pa.position - kStart.position).x) * double((pa.position - kStart.position).x);
        angleSquares += double(pa.eulerAngles.y) * double(pa.eulerAngles.y);
    }
    EXPECT_TRUE(differs) << "another seed, another hand";
    EXPECT_NEAR(std::sqrt(sumSquares / n), tremor.position, tremor.position * 0.35);
    EXPECT_NEAR(std::sqrt(angleSquares / n), tremor.rotation, tremor.rotation * 0.35);
    // The steady pose, without the wobble, is where the camera stands.
    EXPECT_EQ(a.steadyPose().position, kStart.position);
}

} // namespace
} // namespace vantri
