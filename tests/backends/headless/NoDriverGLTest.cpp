// Without an EGL driver the headless renderer reports why instead of crashing. A program of
// its own: the driver list is read once per process, before the first EGL call.
#include "backends/headless/HeadlessRenderer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantri {
namespace {

TEST(NoDriverGLTest, CreatingTheRendererFailsWithAReason) {
    ::setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/vendor.json", 1);
    const auto context = HeadlessGLContext::create();
    EXPECT_FALSE(context.context);
    EXPECT_NE(context.error.find("EGL"), std::string::npos) << context.error;
    const auto renderer = HeadlessRenderer::create();
    EXPECT_FALSE(renderer.renderer);
    EXPECT_FALSE(renderer.error.empty());
}

} // namespace
} // namespace vantri
