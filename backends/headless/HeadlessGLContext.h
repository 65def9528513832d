// An OpenGL ES 3 context with no window and no display, on EGL's surfaceless platform (Mesa's
// llvmpipe when there is no GPU): headless runs, snapshots and golden-image tests draw into
// framebuffers of their own through it.
#pragma once

#include <memory>
#include <string>

namespace vantri {

class HeadlessGLContext {
public:
    struct Result {
        std::unique_ptr<HeadlessGLContext> context; // empty on failure
        std::string error;                          // why, when empty
    };
    // Made current on the calling thread. Fails, with a message, when EGL, the surfaceless
    // platform or an OpenGL ES 3 context is not available.
    static Result create();

    ~HeadlessGLContext();
    HeadlessGLContext(const HeadlessGLContext&) = delete;
    HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;

    // Binds the context to the calling thread (it may be current on one thread at a time).
    bool makeCurrent();
    // Unbinds it from the calling thread, so another thread may make it current.
    void release();
    // GL_RENDERER, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
    const std::string& rendererName() const { return rendererName_; }

private:
    struct Display;
    HeadlessGLContext() = default;

    std::shared_ptr<Display> display_;
    void* context_ = nullptr; // EGLContext
    std::string rendererName_;
};

} // namespace vantri
