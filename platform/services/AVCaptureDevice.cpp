/*
 * Simulates one process-wide camera whose presence and torch behaviour come from a simulation
 * record. That record is parsed from comma-separated words in an environment variable on first
 * use, and setSimulation can replace it. All device state sits behind mutex_. Each torch change
 * captures the lit state and level before and after under the lock, then notifies observers once
 * the lock is released. Torch changes are refused unless lockForConfiguration has succeeded and
 * unlockForConfiguration has not been called since.
 */
#include "platform/services/AVCaptureDevice.h"

#include "platform/services/ServiceStrings.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace vantri {

namespace {

constexpr const char* kEnvironmentVariable = "VANTRI_CAPTURE_DEVICE";

// Builds an error in AVFoundationErrorDomain with the given code and message.
NSError avError(AVError code, std::string description) {
    return NSError{std::string(AVFoundationErrorDomain), code, std::move(description)};
}

// Only spaces and tabs are stripped; other whitespace stays part of the word.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

} // namespace

std::optional<AVCaptureDeviceSimulation> AVCaptureDeviceSimulation::parse(std::string_view words,
                                                                          std::string* problem) {
    AVCaptureDeviceSimulation simulation;
    // For example, " none , ,lock-fails" yields the words "none", "" and "lock-fails". The empty
    // word is skipped, leaving present=false and lockFails=true. Repeated words are harmless, no
    // word undoes an earlier one, and empty input yields the default record.
    while (!words.empty()) {
        const std::size_t comma = words.find(',');
        const std::string_view word = trim(words.substr(0, comma));
        // When no comma remains, the rest becomes empty, which ends the loop after this word.
        words = comma == std::string_view::npos ? std::string_view() : words.substr(comma + 1);
        if (word.empty()) {
            continue;
        }
        if (word == "none") {
            simulation.present = false;
        } else if (word == "no-torch") {
            simulation.hasTorch = false;
        } else if (word == "lock-fails") {
            simulation.lockFails = true;
        } else if (word == "torch-fails") {
            simulation.torchFails = true;
        } else {
            // problem may be null. One unknown word rejects the whole string, with no partial
            // result.
            if (problem) {
                *problem = "unknown word \"" + std::string(word) +
                           "\" (expected none, no-torch, lock-fails or torch-fails)";
            }
            return std::nullopt;
        }
    }
    return simulation;
}

AVCaptureDeviceSimulation AVCaptureDeviceSimulation::fromEnvironment() {
    const char* value = std::getenv(kEnvironmentVariable);
    // An unset variable gives the default-constructed simulation. A malformed one also falls back
    // to the default, with a message on stderr.
    if (!value) {
        return {};
    }
    std::string problem;
    if (auto simulation = parse(value, &problem)) {
        return *simulation;
    }
    std::cerr << "vantri: " << kEnvironmentVariable << ": " << problem
              << "; using a camera with a working torch\n";
    return {};
}

AVCaptureDevice::AVCaptureDevice(AVCaptureDeviceSimulation simulation) : simulation_(simulation) {}

std::shared_ptr<AVCaptureDevice> AVCaptureDevice::camera() {
    // This function-local static is built once, so the environment is read only on the first call
    // and later changes to it are ignored.
    static const std::shared_ptr<AVCaptureDevice> device =
        std::make_shared<AVCaptureDevice>(AVCaptureDeviceSimulation::fromEnvironment());
    return device;
}

std::shared_ptr<AVCaptureDevice> AVCaptureDevice::defaultDeviceWithMediaType(AVMediaType type) {
    // Only the video media type maps to the camera.
    if (type != AVMediaTypeVideo) {
        return nullptr;
    }
    auto device = camera();
    std::lock_guard lock(device->mutex_);
    // present is checked on every call, so after setSimulation with present false this returns
    // null while camera() still returns the device.
    return device->simulation_.present ? device : nullptr;
}

// Replacing the simulation also clears the configuration lock, turns the torch off and resets the
// level to 1. Observers hear of it only if the lit state or level changed.
void AVCaptureDevice::setSimulation(const AVCaptureDeviceSimulation& simulation) {
    auto device = camera();
    TorchState before;
    TorchState after;
    {
        std::lock_guard lock(device->mutex_);
        before = device->torchStateLocked();
        device->simulation_ = simulation;
        device->locked_ = false;
        device->mode_ = AVCaptureTorchModeOff;
        device->onLevel_ = 1.0f;
        after = device->torchStateLocked();
    }
    // notifyIfChanged takes mutex_ itself, so it is called after the scope above has released the
    // lock.
    device->notifyIfChanged(before, after);
}

AVCaptureDeviceSimulation AVCaptureDevice::simulation() {
    auto device = camera();
    std::lock_guard lock(device->mutex_);
    return device->simulation_;
}

bool AVCaptureDevice::hasTorch() const {
    std::lock_guard lock(mutex_);
    return simulation_.hasTorch;
}

bool AVCaptureDevice::isTorchAvailable() const {
    std::lock_guard lock(mutex_);
    // The torch counts as available only when it exists and the simulation does not make it fail.
    return simulation_.hasTorch && !simulation_.torchFails;
}

// Off is always supported. A value outside the three named modes falls through to false.
bool AVCaptureDevice::isTorchModeSupported(AVCaptureTorchMode mode) const {
    std::lock_guard lock(mutex_);
    switch (mode) {
    case AVCaptureTorchModeOff:
        return true;
    case AVCaptureTorchModeOn:
    case AVCaptureTorchModeAuto:
        return simulation_.hasTorch;
    }
    return false;
}

std::optional<NSError> AVCaptureDevice::lockForConfiguration() {
    std::lock_guard lock(mutex_);
    // A failed lock leaves locked_ as it was.
    if (simulation_.lockFails) {
        return avError(AVErrorDeviceInUseByAnotherApplication,
                       localizedServiceString("CameraInUse",
                                              "The camera is in use by another application and "
                                              "cannot be configured."));
    }
    // This is a flag, not a count: repeated locks succeed, and one unlock clears it.
    locked_ = true;
    return std::nullopt;
}

void AVCaptureDevice::unlockForConfiguration() {
    std::lock_guard lock(mutex_);
    locked_ = false;
}

// The caller must hold mutex_. Off mode or no torch gives the default TorchState; on and auto both
// count as lit at onLevel_.
AVCaptureDevice::TorchState AVCaptureDevice::torchStateLocked() const {
    if (!simulation_.hasTorch || mode_ == AVCaptureTorchModeOff) {
        return {};
    }
    return {true, onLevel_};
}

bool AVCaptureDevice::isTorchActive() const {
    std::lock_guard lock(mutex_);
    return torchStateLocked().lit;
}

AVCaptureTorchMode AVCaptureDevice::torchMode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

float AVCaptureDevice::torchLevel() const {
    std::lock_guard lock(mutex_);
    return torchStateLocked().level;
}

std::optional<NSError> AVCaptureDevice::setTorchModeOnWithLevel(float level) {
    TorchState before;
    TorchState after;
    {
        std::lock_guard lock(mutex_);
        if (!locked_) {
            return avError(AVErrorDeviceNotLockedForConfiguration,
                           localizedServiceString("CameraNotLocked",
                                                  "The camera must be locked for configuration "
                                                  "before its torch can be changed."));
        }
        if (!simulation_.hasTorch) {
            return avError(AVErrorNoTorch,
                           localizedServiceString("NoTorch", "This camera has no torch."));
        }
        // The maximum-level constant is matched exactly and stored as 1.0. Otherwise the level
        // must lie in (0, 1], so 0.5 passes while 0, 1.5 and NaN fail.
        const bool maximum = level == AVCaptureMaxAvailableTorchLevel;
        if (!maximum && !(level > 0.0f && level <= 1.0f)) {
            return avError(AVErrorInvalidTorchLevel,
                           localizedServiceString("InvalidTorchLevel",
                                                  "The torch level must be above 0 and at most "
                                                  "1."));
        }
        // The failure simulation is checked after the level, so a bad level reports the
        // invalid-level error even when the torch would fail.
        if (simulation_.torchFails) {
            return avError(AVErrorTorchUnavailable,
                           localizedServiceString("TorchUnavailable",
                                                  "The torch is not available right now. The "
                                                  "device may be too warm."));
        }
        before = torchStateLocked();
        mode_ = AVCaptureTorchModeOn;
        onLevel_ = maximum ? 1.0f : level;
        after = torchStateLocked();
    }
    // Turning on at 1.0 when the torch is already lit at 1.0 changes nothing and notifies no one.
    notifyIfChanged(before, after);
    return std::nullopt;
}

void AVCaptureDevice::setTorchMode(AVCaptureTorchMode mode) {
    TorchState before;
    TorchState after;
    {
        std::lock_guard lock(mutex_);
        const char* refusal = nullptr;
        // Refusals are only logged, never returned, and the first failing check wins. Off is
        // accepted whenever the device is locked, even without a torch.
        if (!locked_) {
            refusal = "the camera is not locked for configuration";
        } else if (mode != AVCaptureTorchModeOff && !simulation_.hasTorch) {
            refusal = "the camera has no torch";
        } else if (mode != AVCaptureTorchModeOff && simulation_.torchFails) {
            refusal = "the torch is not available";
        } else if (mode != AVCaptureTorchModeOff && mode != AVCaptureTorchModeOn &&
                   mode != AVCaptureTorchModeAuto) {
            refusal = "unknown torch mode";
        }
        if (refusal) {
            std::cerr << "vantri: setTorchMode(" << int(mode) << ") ignored: " << refusal << '\n';
            return;
        }
        before = torchStateLocked();
        // Auto reuses the level from the last setTorchModeOnWithLevel, or 1.0 after a reset.
        mode_ = mode;
        after = torchStateLocked();
    }
    notifyIfChanged(before, after);
}

std::uint64_t AVCaptureDevice::addTorchObserver(TorchObserver observer) {
    std::lock_guard lock(mutex_);
    // A token is used up even for an empty observer, so tokens stay unique. An empty observer is
    // not stored, so removing its token does nothing.
    const std::uint64_t token = nextObserver_++;
    if (observer) {
        // Observers are held through shared pointers, so notifyIfChanged can copy them under the
        // lock and call them after releasing it.
        observers_.emplace(token, std::make_shared<const TorchObserver>(std::move(observer)));
    }
    return token;
}

void AVCaptureDevice::removeTorchObserver(std::uint64_t token) {
    std::lock_guard lock(mutex_);
    // Erasing an unknown token does nothing. An observer removed while a notification is underway
    // may still be called from that notification's copy.
    observers_.erase(token);
}

void AVCaptureDevice::notifyIfChanged(TorchState before, TorchState after) {
    // The levels are compared exactly as floats.
    if (before.lit == after.lit && before.level == after.level) {
        return;
    }
    // Calling observers outside the lock lets them query the device or add and remove observers
    // without waiting on mutex_.
    std::vector<std::shared_ptr<const TorchObserver>> observers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [token, observer] : observers_) {
            observers.push_back(observer);
        }
    }
    for (const auto& observer : observers) {
        (*observer)(after.lit, after.level);
    }
}

} // namespace vantri
