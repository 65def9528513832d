// The measuring screen as a person sees it, drawn through the real renderer: the room's
// picture, the scene's content and the controls over them. Reference pictures at rest, with a
// length being stretched, with a finished area, too close to place a point, with the unit tip,
// with the menu open, and with the torch lighting the room.
#include "backends/headless/HeadlessRenderer.h"
#include "screen/VantriViewController.h"
#include "tests/screen/ScreenAppRig.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/HeadlessRendererTest.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vantri {
namespace {

using testing::approach;
using testing::kStartPosition;
using testing::kTableMiddle;
using testing::lookingAt;
using testing::ScreenApp;

SCNVector3 onTable(float x, float z) {
    return kTableMiddle + SCNVector3{x, 0.0f, z};
}

class ScreenPicturesGLTest : public testing::HeadlessRendererTest {
protected:
    // The next frame's picture, kept under `name`.
    void picture(ScreenApp& app, const std::string& name) {
        app.backend().requestPicture(
            [this, name](std::shared_ptr<UIImage> image) { pictures[name] = std::move(image); });
    }

    std::map<std::string, std::shared_ptr<UIImage>> pictures;
};

TEST_F(ScreenPicturesGLTest, TheScreenAtRestMeasuringAndTooClose) {
    ScreenApp app;
    ARSCNView::setDefaultRenderer(renderer);
    const SimPose start = lookingAt(kStartPosition, kTableMiddle);
    app.at(1.5, [&] { picture(app, "screen-at-rest"); });
    // Too close: 4 cm above the middle of the table.
    app.at(1.6, [&] { app.glide(approach(kStartPosition, kTableMiddle, 0.04f), 2.5); });
    app.at(4.5, [&] {
        ASSERT_FALSE(app.screen().placeEnabled());
        picture(app, "screen-too-close");
        app.glide(start, 2.5);
    });
    // A length from the middle towards the book's side of the table.
    app.at(7.5, [&] { app.tap("place"); });
    app.at(7.7, [&] { app.glide(lookingAt(kStartPosition, onTable(0.35f, 0.05f)), 1.0); });
    app.at(9.0, [&] {
        ASSERT_NE(app.screen().line(), nullptr);
        picture(app, "screen-length-in-progress");
        app.tap("cancel");
    });
    // An area over the near half of the table, closed through the last aim.
    app.at(9.3, [&] { app.tap("more"); });
    app.at(9.7, [&] { app.tap("measurement"); });
    const std::vector<SCNVector3> corners{onTable(-0.4f, -0.2f), onTable(0.4f, -0.2f),
                                          onTable(0.4f, 0.05f), onTable(-0.4f, 0.05f)};
    double t = 10.0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        app.at(t,
               [&app, corner = corners[i]] { app.glide(lookingAt(kStartPosition, corner), 1.0); });
        if (i + 1 < corners.size()) {
            app.at(t + 1.2, [&app] { app.tap("place"); });
        }
        t += 1.5;
    }
    app.at(t, [&] {
        ASSERT_TRUE(app.screen().finishButtonState());
        app.tap("finish");
    });
    // Seen from over its middle.
    app.at(t + 0.3, [&] { app.glide(lookingAt(kStartPosition, onTable(0.0f, -0.1f)), 1.0); });
    app.at(t + 1.5, [&] {
        ASSERT_EQ(app.screen().lineSets().size(), 1u);
        picture(app, "screen-finished-area");
    });
    ASSERT_EQ(app.run(t + 1.7), 0);

    for (const char* name : {"screen-at-rest", "screen-too-close", "screen-length-in-progress",
                             "screen-finished-area"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(pictures[name]) << app.backend().pictureError();
        EXPECT_EQ(pictures[name]->pixelWidth(), 375);
        EXPECT_EQ(pictures[name]->pixelHeight(), 812);
        testing::expectMatchesGolden(*pictures[name], name, {8, 0.01});
    }
}

TEST_F(ScreenPicturesGLTest, TheUnitTipTheOpenMenuAndTheTorch) {
    ScreenApp app;
    ARSCNView::setDefaultRenderer(renderer);
    app.at(1.5, [&] { app.tap("place"); });
    app.at(1.7, [&] { app.glide(lookingAt(kStartPosition, onTable(0.35f, 0.05f)), 1.0); });
    app.at(2.9, [&] { app.tap("place"); });
    // Popped in by then.
    app.at(3.6, [&] {
        ASSERT_TRUE(app.screen().unitHint());
        picture(app, "screen-unit-tip");
    });
    app.at(3.8, [&] { app.tapAt(VantriViewController::windowCenterOf(*app.screen().unitHint())); });
    app.at(4.3, [&] { app.tap("more"); });
    app.at(4.8, [&] {
        ASSERT_TRUE(app.screen().menuButtonSet()->isOn());
        picture(app, "screen-menu-open");
    });
    app.at(5.0, [&] { app.tap("torch"); });
    app.at(5.3, [&] { picture(app, "screen-torch-lit"); });
    app.at(5.4, [&] { app.tap("torch"); }); // dark again for the tests after this one
    ASSERT_EQ(app.run(5.6), 0);

    for (const char* name : {"screen-unit-tip", "screen-menu-open", "screen-torch-lit"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(pictures[name]) << app.backend().pictureError();
        testing::expectMatchesGolden(*pictures[name], name, {8, 0.01});
    }
}

} // namespace
} // namespace vantri
