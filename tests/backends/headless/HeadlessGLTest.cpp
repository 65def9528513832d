// The surfaceless context and the off-screen framebuffer: pictures come back top row first,
// sizes the driver cannot make are refused with a reason, and multisampling is on when offered.
#include "backends/headless/HeadlessGLContext.h"
#include "backends/headless/OffscreenFramebuffer.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

namespace vantri {
namespace {

class HeadlessGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = HeadlessGLContext::create();
        ASSERT_TRUE(made.context) << made.error;
        context = std::move(made.context);
    }
    std::unique_ptr<HeadlessGLContext> context;
};

TEST_F(HeadlessGLTest, ReadsThePictureBackTopRowFirst) {
    EXPECT_FALSE(context->rendererName().empty());
    for (const int samples : {0, 4}) {
        auto made = OffscreenFramebuffer::create(5, 4, samples);
        ASSERT_TRUE(made.framebuffer) << made.error;
        made.framebuffer->bind();
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // GL counts rows from the bottom: the top row of the picture is y = 3.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 3, 5, 1);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        const auto image = made.framebuffer->readImage(2.0);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), 5);
        EXPECT_EQ(image->pixelHeight(), 4);
        EXPECT_EQ(image->scale(), 2.0);
        for (int y = 0; y < 4; ++y) {
            const auto expected = y == 0 ? std::array<std::uint8_t, 4>{255, 0, 0, 255}
                                         : std::array<std::uint8_t, 4>{0, 0, 255, 255};
            EXPECT_EQ(image->pixelAt(2, y), expected) << "row " << y << ", samples " << samples;
        }
    }
}

TEST_F(HeadlessGLTest, MultisamplesWhenTheDriverOffersIt) {
    auto four = OffscreenFramebuffer::create(16, 16, 4);
    ASSERT_TRUE(four.framebuffer) << four.error;
    EXPECT_EQ(four.framebuffer->samples(), 4);
    auto one = OffscreenFramebuffer::create(16, 16, 1);
    ASSERT_TRUE(one.framebuffer) << one.error;
    EXPECT_EQ(one.framebuffer->samples(), 0);
    auto many = OffscreenFramebuffer::create(16, 16, 1000);
    ASSERT_TRUE(many.framebuffer) << many.error;
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    EXPECT_EQ(many.framebuffer->samples(), most);
}

TEST_F(HeadlessGLTest, RefusesSizesItCannotMakeWithAReason) {
    for (const auto& [width, height] :
         {std::pair{0, 10}, std::pair{10, -1}, std::pair{100000, 10}, std::pair{10, 40000}}) {
        auto made = OffscreenFramebuffer::create(width, height);
        EXPECT_FALSE(made.framebuffer) << width << " x " << height;
        EXPECT_NE(made.error.find("size"), std::string::npos) << made.error;
    }
}

TEST_F(HeadlessGLTest, TwoContextsLiveSideBySide) {
    // They share the one EGL display: dropping one must leave the other working.
    auto other = HeadlessGLContext::create();
    ASSERT_TRUE(other.context) << other.error;
    other.context.reset();
    ASSERT_TRUE(context->makeCurrent());
    auto made = OffscreenFramebuffer::create(4, 4);
    ASSERT_TRUE(made.framebuffer) << made.error;
    EXPECT_TRUE(made.framebuffer->readImage());
}

} // namespace
} // namespace vantri
