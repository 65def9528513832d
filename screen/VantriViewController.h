// The measuring screen: the full-screen AR view, the tracking session, every measurement in the
// scene and every control. Taps on the controls start, stretch and finish lengths and areas; the
// AR view's frame callbacks hand the per-frame update to the main queue, where all of the
// screen's state lives. One class, split over several files by concern:
//   VantriViewController.cpp             construction, accessors, the result label
//   VantriViewControllerLength.cpp       place, delete and unit actions (the length path)
//   VantriViewControllerArea.cpp         the area branch, the finish button, the mode switch, menu
//   VantriViewControllerFrameUpdate.cpp  focus square, measurement stretch, the table of planes
//   VantriViewControllerSetup.cpp        layout, life cycle, session, tracking status, messages
//   VantriViewControllerTools.cpp        torch, snapshot to the user's pictures, the unit tip
#pragma once

#include "core/MeasurementMode.h"
#include "core/MeasurementUnit.h"
#include "core/Unit.h"
#include "hittest/WorldPosition.h"
#include "platform/ar/ARAnchor.h"
#include "platform/ar/ARSCNView.h"
#include "platform/ar/ARTrackingState.h"
#include "platform/services/AudioServices.h"
#include "platform/ui/TipBubbleView.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIViewController.h"
#include "scene/FocusSquare.h"
#include "scene/LineNode.h"
#include "scene/LineSetNode.h"
#include "scene/Plane.h"
#include "screen/PopButton.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantri {

class VantriViewController : public UIViewController, public ARSCNViewDelegate {
public:
    // The four buttons of the pop-out menu, in the menu's order.
    struct MenuButtons {
        std::shared_ptr<UIButton> measurement;
        std::shared_ptr<UIButton> save;
        std::shared_ptr<UIButton> torch;
        std::shared_ptr<UIButton> more;
    };

    // The tracking state as the session last reported it.
    struct TrackingStatus {
        ARTrackingState state = ARTrackingState::normal;
        ARTrackingStateReason reason = ARTrackingStateReason::none;
        bool operator==(const TrackingStatus&) const = default;
    };

    // Closer than this to the surface point under the centre, no point may be placed.
    static constexpr float kMinimumPlacingDistance = 0.05f;
    // How far the finish button rises above the place button, and how long it takes.
    static constexpr double kFinishButtonRise = 100.0;
    static constexpr double kFinishButtonDuration = 0.3;
    // How long every message of the screen stays up.
    static constexpr double kMessageDisplayTime = 3.0;
    // The widest the unit tip may be, its bubble included.
    static constexpr double kUnitHintMaxWidth = 250.0;

    VantriViewController();
    ~VantriViewController() override;

    // --- Actions (main thread) --------------------------------------------------------------
    void placeAction(UIControl& sender);
    void deleteAction(UIControl& sender);
    void changeMeasureUnitAction(UIGestureRecognizer& sender);
    void finishAreaAction(UIControl& sender);
    void changeMeasureMode(UIControl& sender);
    void showMenuAction(UIControl& sender);
    // Toggles the camera's torch; errors only go to the console.
    void torch();
    // Saves the AR view's snapshot to the user's pictures, asking for access first when needed.
    void saveImage(UIControl& sender);
    void changeFinishStateWithState(bool state);
    void updateResultLabel();

    // --- Per frame (main thread) -------------------------------------------------------------
    void updateFocusSquare();
    void updateMeasurement();

    // --- AR view delegate (rendering thread / session queue): they only post to the main queue
    void rendererUpdateAtTime(ARSCNView& renderer, double time) override;
    void rendererDidAddNode(ARSCNView& renderer, const std::shared_ptr<SCNNode>& node,
                            const ARAnchorRef& anchor) override;
    void rendererDidUpdateNode(ARSCNView& renderer, const std::shared_ptr<SCNNode>& node,
                               const ARAnchorRef& anchor) override;
    void rendererDidRemoveNode(ARSCNView& renderer, const std::shared_ptr<SCNNode>& node,
                               const ARAnchorRef& anchor) override;
    void sessionDidFailWithError(ARSession& session, const NSError& error) override;
    void sessionCameraDidChangeTrackingState(ARSession& session, const ARCamera& camera) override;

    // --- View life cycle ---------------------------------------------------------------------
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return true; }

    // Shows the tracking status the session last reported (lastState).
    void showTrackingStatus();

    // --- Messages (any thread; the work runs on the main queue) ------------------------------
    // A titled alert for `displayTime` seconds over the visible screen. Title and message are
    // localisation keys; a text without an entry is shown as it is (an error's own
    // description). Without a presenter the top-most controller of the key window presents it.
    // A newer message replaces the one on screen at once.
    static void showMessage(std::string title, std::optional<std::string> message,
                            std::shared_ptr<UIViewController> presenter, double displayTime);
    // The message alert on screen, and the title key it was shown with; absent when none.
    static std::shared_ptr<UIAlertController> currentMessage();
    static std::optional<std::string> currentMessageTitleKey();
    // The controller visible below `controller`, through navigation, tab bar and presentations.
    static std::shared_ptr<UIViewController>
    topmostViewController(std::shared_ptr<UIViewController> controller);

    // --- State, for the app's scripts and tests (main thread) --------------------------------
    const std::shared_ptr<UIView>& resultLabelBg() const { return resultLabelBg_; }
    const std::shared_ptr<ARSCNView>& sceneView() const { return sceneView_; }
    const std::shared_ptr<UIImageView>& indicator() const { return indicator_; }
    const std::shared_ptr<UILabel>& resultLabel() const { return resultLabel_; }
    // Made on first use.
    const std::shared_ptr<PopButton>& menuButtonSet();
    const std::shared_ptr<UIButton>& placeButton() const { return placeButton_; }
    const std::shared_ptr<UIButton>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<UIButton>& finishButton() const { return finishButton_; }
    const MenuButtons& menuButton() const { return menuButton_; }
    // A control by the name a script uses: "place", "finish", "cancel", "result", "more",
    // "measurement", "save", "torch"; empty for any other name.
    std::shared_ptr<UIView> controlNamed(std::string_view name) const;
    // Where a finger touches `view`'s centre, in window coordinates.
    static CGPoint windowCenterOf(const UIView& view);

    TrackingStatus lastState() const { return lastState_; }
    LineNode* line() const { return line_.get(); }
    LineSetNode* lineSet() const { return lineSet_.get(); }
    const std::vector<std::unique_ptr<LineNode>>& lines() const { return lines_; }
    const std::vector<std::unique_ptr<LineSetNode>>& lineSets() const { return lineSets_; }
    const ARAnchorMap<std::shared_ptr<Plane>>& planes() const { return planes_; }
    const std::shared_ptr<FocusSquare>& focusSquare() const { return focusSquare_; }
    MeasurementMode mode() const { return mode_; }
    bool finishButtonState() const { return finishButtonState_; }
    Unit measureUnit() const { return measureUnit_; }
    const std::optional<MeasurementUnit>& measureValue() const { return measureValue_; }
    // Whether the place button takes taps (the too-close gate).
    bool placeEnabled() const { return placeButton_->isEnabled(); }
    SystemSoundID placeSoundID() const { return placeSoundID_; }
    // The camera of the session's current frame; absent before the first frame.
    std::optional<ARCamera> currentCamera() const;
    // What the last position taken at the measuring point stood on (by a place, or by a frame's
    // stretch of the measurement in progress); absent until one was taken. A finished point keeps
    // the kind of the last position its smoothing took in.
    std::optional<WorldHitKind> measuredHitKind() const { return measuredHitKind_; }
    // The unit tip this screen showed, if it showed one (it may have been dismissed since).
    const std::shared_ptr<TipBubbleView>& unitHint() const { return unitHint_; }

private:
    std::shared_ptr<VantriViewController> self();
    std::weak_ptr<VantriViewController> weakSelf();
    // The indicator's centre in the AR view's coordinates: the point that is measured.
    CGPoint measuredPoint() const;
    void clearArea(LineSetNode& area);
    static void bounce(UIView& view);
    // Shows the one-time unit tip under the result label, unless it was shown before.
    void offerUnitHint();
    // Any thread: the photo library's handlers call it.
    static void saveToPhotoLibrary(std::shared_ptr<const UIImage> image);

    std::shared_ptr<UIView> resultLabelBg_;
    std::shared_ptr<ARSCNView> sceneView_;
    std::shared_ptr<UIImageView> indicator_;
    std::shared_ptr<UILabel> resultLabel_;
    std::shared_ptr<PopButton> menuButtonSet_;
    std::shared_ptr<UIButton> placeButton_;
    std::shared_ptr<UIButton> cancelButton_;
    std::shared_ptr<UIButton> finishButton_;
    MenuButtons menuButton_;
    TrackingStatus lastState_;
    std::unique_ptr<LineNode> line_;
    std::unique_ptr<LineSetNode> lineSet_;
    std::vector<std::unique_ptr<LineNode>> lines_;
    std::vector<std::unique_ptr<LineSetNode>> lineSets_;
    ARAnchorMap<std::shared_ptr<Plane>> planes_;
    std::shared_ptr<FocusSquare> focusSquare_;
    MeasurementMode mode_ = MeasurementMode::length;
    bool finishButtonState_ = false;
    Unit measureUnit_;
    std::optional<MeasurementUnit> measureValue_;
    std::optional<WorldHitKind> measuredHitKind_;
    // The place sound; 0 when none was made. Disposed of with the screen.
    SystemSoundID placeSoundID_ = 0;
    std::shared_ptr<TipBubbleView> unitHint_;
};

} // namespace vantri
