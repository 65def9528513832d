/*
 * Tests the simulated camera's torch through AVCaptureDevice. A simulation set for each test
 * decides whether a camera exists, whether locking or lighting fails and whether there is a torch;
 * the default video device is then fetched, locked, lit and observed. tapTorch replays the
 * measuring screen's sequence of lock, light, toggle and unlock and returns the first error, so
 * tests see errors and observer calls as the screen would. Setup and teardown restore the default
 * simulation, which is set through a static call. The last test parses simulations from
 * comma-separated words and from an environment variable.
 */
#include "platform/services/AVCaptureDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace vantri {
namespace {

// The torch tap as the measuring screen makes it: lock, light at full level, then set the mode
// to the opposite of what it was, unlock. Returns the first error, as the screen would log it.
std::optional<NSError> tapTorch(AVCaptureDevice& device) {
    // A failed lock returns at once, since there is nothing to unlock.
    if (auto error = device.lockForConfiguration()) {
        return error;
    }
    // Read before lighting, because the next call turns the torch on whatever its state.
    const bool wasLit = device.isTorchActive();
    if (auto error = device.setTorchModeOnWithLevel(1.0f)) {
        // Unlocked on the error path too, so a failed tap leaves the device free for the next one.
        device.unlockForConfiguration();
        return error;
    }
    // From off, the light at level 1 has already turned the torch on, so setting On changes
    // nothing; from lit, the relight is no change and Off puts the torch out.
    device.setTorchMode(wasLit ? AVCaptureTorchModeOff : AVCaptureTorchModeOn);
    device.unlockForConfiguration();
    return std::nullopt;
}

class CaptureDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { AVCaptureDevice::setSimulation({}); }
    void TearDown() override { AVCaptureDevice::setSimulation({}); }
};

TEST_F(CaptureDeviceTest, EachTapTogglesTheTorchAndObserversSeeTheLight) {
    const auto device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
    ASSERT_NE(device, nullptr);
    // A second lookup returns the same pointer, so the default device is one shared instance.
    EXPECT_EQ(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo), device);
    EXPECT_TRUE(device->hasTorch());
    EXPECT_FALSE(device->isTorchActive());

    std::vector<std::pair<bool, float>> seen;
    const auto token =
        device->addTorchObserver([&](bool lit, float level) { seen.emplace_back(lit, level); });

    ASSERT_FALSE(tapTorch(*device).has_value());
    EXPECT_TRUE(device->isTorchActive());
    EXPECT_EQ(device->torchMode(), AVCaptureTorchModeOn);
    EXPECT_FLOAT_EQ(device->torchLevel(), 1.0f);

    ASSERT_FALSE(tapTorch(*device).has_value());
    EXPECT_FALSE(device->isTorchActive());
    EXPECT_EQ(device->torchMode(), AVCaptureTorchModeOff);
    EXPECT_FLOAT_EQ(device->torchLevel(), 0.0f);

    // Lighting an already lit torch is no change, so the second tap's relight is not reported.
    const std::vector<std::pair<bool, float>> expected{{true, 1.0f}, {false, 0.0f}};
    EXPECT_EQ(seen, expected);

    device->removeTorchObserver(token);
    ASSERT_FALSE(tapTorch(*device).has_value());
    // With the observer removed, the third tap lights the torch without any report.
    EXPECT_EQ(seen.size(), 2u);

    // A new simulation puts the lit torch out, and the world hears of it.
    const auto again =
        device->addTorchObserver([&](bool lit, float level) { seen.emplace_back(lit, level); });
    // The torch is still lit from the third tap here, so the reset yields one off report before
    // the observer is removed.
    AVCaptureDevice::setSimulation({});
    device->removeTorchObserver(again);
    EXPECT_FALSE(device->isTorchActive());
    EXPECT_EQ(seen.back(), (std::pair<bool, float>{false, 0.0f}));
}

TEST_F(CaptureDeviceTest, ConfiguredFailuresLeaveTheTorchAsItWas) {
    struct Case {
        const char* what;
        AVCaptureDeviceSimulation simulation;
        AVError code;
    };
    // Designated initializers leave every other field at its default, so each case changes one
    // thing.
    const Case cases[] = {
        {"lock fails", {.lockFails = true}, AVErrorDeviceInUseByAnotherApplication},
        {"torch fails", {.torchFails = true}, AVErrorTorchUnavailable},
        {"no torch", {.hasTorch = false}, AVErrorNoTorch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AVCaptureDevice::setSimulation(c.simulation);
        const auto device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
        ASSERT_NE(device, nullptr);
        int changes = 0;
        const auto token = device->addTorchObserver([&](bool, float) { ++changes; });

        const auto error = tapTorch(*device);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain, AVFoundationErrorDomain);
        EXPECT_EQ(error->code, c.code);
        EXPECT_FALSE(error->localizedDescription().empty());
        EXPECT_FALSE(device->isTorchActive());
        EXPECT_EQ(device->torchMode(), AVCaptureTorchModeOff);
        // No observer call was made, because a failed tap changed nothing to report.
        EXPECT_EQ(changes, 0);
        device->removeTorchObserver(token);
    }
}

TEST_F(CaptureDeviceTest, NoCameraMeansNoDevice) {
    AVCaptureDevice::setSimulation({.present = false});
    EXPECT_EQ(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo), nullptr);
    AVCaptureDevice::setSimulation({});
    EXPECT_NE(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo), nullptr);
    // An audio lookup finds nothing even while a camera is present.
    EXPECT_EQ(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeAudio), nullptr);
}

// Calls a phone would reject with an exception are refused here without changing the torch.
TEST_F(CaptureDeviceTest, MisusedCallsAreRefusedAndLevelsChecked) {
    const auto device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
    ASSERT_NE(device, nullptr);

    const auto unlocked = device->setTorchModeOnWithLevel(1.0f);
    ASSERT_TRUE(unlocked.has_value());
    EXPECT_EQ(unlocked->code, AVErrorDeviceNotLockedForConfiguration);
    // setTorchMode returns nothing, so an unlocked call shows only in the torch staying off.
    device->setTorchMode(AVCaptureTorchModeOn);
    EXPECT_FALSE(device->isTorchActive());

    ASSERT_FALSE(device->lockForConfiguration().has_value());
    // NaN is included alongside the out-of-range values because it fails every ordered comparison.
    for (const float bad : {0.0f, -0.5f, 1.01f, std::numeric_limits<float>::quiet_NaN()}) {
        const auto error = device->setTorchModeOnWithLevel(bad);
        ASSERT_TRUE(error.has_value()) << bad;
        EXPECT_EQ(error->code, AVErrorInvalidTorchLevel) << bad;
        EXPECT_FALSE(device->isTorchActive()) << bad;
    }
    ASSERT_FALSE(device->setTorchModeOnWithLevel(0.25f).has_value());
    EXPECT_FLOAT_EQ(device->torchLevel(), 0.25f);
    // The max-available constant is accepted and reads back as level 1.0.
    ASSERT_FALSE(device->setTorchModeOnWithLevel(AVCaptureMaxAvailableTorchLevel).has_value());
    EXPECT_FLOAT_EQ(device->torchLevel(), 1.0f);
    device->unlockForConfiguration();

    // Unlocked again: the mode stays where it was.
    device->setTorchMode(AVCaptureTorchModeOff);
    EXPECT_TRUE(device->isTorchActive());
}

TEST(CaptureDeviceSimulationTest, ReadsTheConfigurationWords) {
    struct Case {
        const char* words;
        std::optional<AVCaptureDeviceSimulation> expected;
    };
    // Words are separated by commas, with the spaces around them ignored and empty items skipped;
    // an unknown word rejects the whole string.
    const Case cases[] = {
        {"", AVCaptureDeviceSimulation{}},
        {"none", AVCaptureDeviceSimulation{.present = false}},
        {" no-torch , lock-fails", AVCaptureDeviceSimulation{.hasTorch = false, .lockFails = true}},
        {"torch-fails,,", AVCaptureDeviceSimulation{.torchFails = true}},
        {"laser", std::nullopt},
        {"none,Lock-Fails", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string problem;
        // problem is filled exactly when parsing fails, so whether it is empty must match whether
        // a value came back.
        EXPECT_EQ(AVCaptureDeviceSimulation::parse(c.words, &problem), c.expected) << c.words;
        EXPECT_EQ(problem.empty(), c.expected.has_value()) << c.words << ": " << problem;
    }

    ::setenv("VANTRI_CAPTURE_DEVICE", "lock-fails,no-torch", 1);
    // The words can appear in any order and still give the same simulation.
    EXPECT_EQ(AVCaptureDeviceSimulation::fromEnvironment(),
              (AVCaptureDeviceSimulation{.hasTorch = false, .lockFails = true}));
    // A typo must not take the camera away: it is reported and the working camera is used.
    ::setenv("VANTRI_CAPTURE_DEVICE", "nnone", 1);
    // "nnone" does not parse, so the default simulation, with a camera present, comes back; the
    // variable is then removed so that later tests are not affected.
    EXPECT_EQ(AVCaptureDeviceSimulation::fromEnvironment(), AVCaptureDeviceSimulation{});
    ::unsetenv("VANTRI_CAPTURE_DEVICE");
}

} // namespace
} // namespace vantri
