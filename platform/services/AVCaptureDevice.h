// The camera as a configurable device, for its torch. There is no camera here, so the device is
// simulated: whether it exists, whether it has a torch and which calls fail are set by code
// (setSimulation) or, at the first use, by the environment:
//
//   VANTRI_CAPTURE_DEVICE=word[,word...]   (unset or empty: a camera with a working torch)
//     none         no camera at all: defaultDeviceWithMediaType answers absent
//     no-torch     a camera without a torch
//     lock-fails   lockForConfiguration fails, as when another app holds the camera
//     torch-fails  the torch cannot be switched on, as when the phone is too warm
//
// Whether the torch is lit, and how brightly, can be read from any thread and followed with an
// observer, so the simulated world can brighten while it is on.
#pragma once

#include "platform/services/NSError.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vantri {

using AVMediaType = std::string_view;
inline constexpr AVMediaType AVMediaTypeVideo = "vide";
inline constexpr AVMediaType AVMediaTypeAudio = "soun";

enum AVCaptureTorchMode : int {
    AVCaptureTorchModeOff = 0,
    AVCaptureTorchModeOn = 1,
    AVCaptureTorchModeAuto = 2,
};

// Asks for the brightest level the torch can give right now.
inline constexpr float AVCaptureMaxAvailableTorchLevel = 3.402823466e+38F;

// Error codes in AVFoundationErrorDomain.
enum AVError : int {
    AVErrorDeviceInUseByAnotherApplication = -11804,
    AVErrorTorchUnavailable = -11830,
    AVErrorInvalidTorchLevel = -11831,
    AVErrorDeviceNotLockedForConfiguration = -11832,
    AVErrorNoTorch = -11833,
};

struct AVCaptureDeviceSimulation {
    bool present = true;
    bool hasTorch = true;
    bool lockFails = false;
    bool torchFails = false;

    // Reads the words described above. Absent, with `problem` naming the word, when a word is
    // not one of them.
    static std::optional<AVCaptureDeviceSimulation> parse(std::string_view words,
                                                          std::string* problem = nullptr);
    // VANTRI_CAPTURE_DEVICE, or a working camera when it is unset. A bad value is reported on
    // stderr and the working camera is used.
    static AVCaptureDeviceSimulation fromEnvironment();

    bool operator==(const AVCaptureDeviceSimulation&) const = default;
};

class AVCaptureDevice {
public:
    // The back camera for AVMediaTypeVideo, the same object every time; absent when the
    // simulation has no camera, and for any other media type (there is no microphone).
    static std::shared_ptr<AVCaptureDevice> defaultDeviceWithMediaType(AVMediaType mediaType);

    // Replaces the simulated hardware: the torch goes dark (observers hear of it) and any lock is
    // dropped. The camera object stays the same, so observers stay attached.
    static void setSimulation(const AVCaptureDeviceSimulation& simulation);
    static AVCaptureDeviceSimulation simulation();

    bool hasTorch() const;
    // False while the torch cannot be lit (torch-fails) or there is none.
    bool isTorchAvailable() const;
    bool isTorchModeSupported(AVCaptureTorchMode mode) const;

    // Absent on success. The torch can only be changed between a successful lock and the unlock.
    std::optional<NSError> lockForConfiguration();
    void unlockForConfiguration();

    // Whether the torch is lit now. Auto counts as lit: the simulated rooms are dim indoors.
    bool isTorchActive() const;
    AVCaptureTorchMode torchMode() const;
    // The brightness while lit, 0...1; 0 while dark.
    float torchLevel() const;

    // Lights the torch at `level` (0 < level <= 1, or AVCaptureMaxAvailableTorchLevel). Absent on
    // success; on failure the torch is unchanged.
    std::optional<NSError> setTorchModeOnWithLevel(float level);
    // Without the lock, or a mode the device does not support, the call changes nothing and says
    // why on stderr (a phone would raise an exception; a misused call here must not end the app).
    void setTorchMode(AVCaptureTorchMode mode);

    // Called with (lit, level) whenever either changes, on the thread that changed it, without
    // the device's lock held.
    using TorchObserver = std::function<void(bool lit, float level)>;
    std::uint64_t addTorchObserver(TorchObserver observer);
    void removeTorchObserver(std::uint64_t token);

    // Made only by defaultDeviceWithMediaType (public for std::make_shared).
    explicit AVCaptureDevice(AVCaptureDeviceSimulation simulation);

private:
    struct TorchState {
        bool lit = false;
        float level = 0.0f;
    };
    static std::shared_ptr<AVCaptureDevice> camera();
    TorchState torchStateLocked() const;
    void notifyIfChanged(TorchState before, TorchState after);

    mutable std::mutex mutex_;
    AVCaptureDeviceSimulation simulation_;
    bool locked_ = false;
    AVCaptureTorchMode mode_ = AVCaptureTorchModeOff;
    float onLevel_ = 1.0f;
    std::map<std::uint64_t, std::shared_ptr<const TorchObserver>> observers_;
    std::uint64_t nextObserver_ = 1;
};

} // namespace vantri
