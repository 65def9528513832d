// Base for tests that draw the app's pictures headless: one renderer over EGL for the test,
// a screen of one pixel per point (small, quick pictures), put back as it was afterwards.
#pragma once

#include "backends/headless/HeadlessRenderer.h"
#include "platform/ui/UIScreen.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantri::testing {

class HeadlessRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = HeadlessRenderer::create();
        ASSERT_TRUE(made.renderer) << made.error;
        renderer = made.renderer;
        UIScreen::mainScreen().setScale(1.0);
    }
    void TearDown() override { UIScreen::mainScreen().setScale(UIScreen::kDefaultScale); }

    std::shared_ptr<HeadlessRenderer> renderer;
};

} // namespace vantri::testing
