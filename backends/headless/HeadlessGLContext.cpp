#include "backends/headless/HeadlessGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace vantri {

namespace {

std::string eglErrorText(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

bool hasExtension(const char* list, const char* name) {
    if (!list) {
        return false;
    }
    const std::size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord) {
            return true;
        }
    }
    return false;
}

} // namespace

// EGL hands out one display per platform and device, and eglTerminate would end every context
// on it: contexts share one display, initialised once and kept for the life of the process.
// Initialising again would reload the driver each time, and Mesa unloads its driver on
// terminate, which leaves what the driver never freed without a name in leak reports.
struct HeadlessGLContext::Display {
    EGLDisplay display = EGL_NO_DISPLAY;

    static std::shared_ptr<Display> shared(std::string& error) {
        static std::mutex mutex;
        static std::shared_ptr<Display>* current = new std::shared_ptr<Display>();
        std::lock_guard lock(mutex);
        if (*current) {
            return *current;
        }
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
            error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless); is "
                    "libegl-mesa0 installed?";
            return nullptr;
        }
        const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            error = "EGL has no eglGetPlatformDisplayEXT";
            return nullptr;
        }
        auto display = std::make_shared<Display>();
        display->display =
            getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display->display == EGL_NO_DISPLAY) {
            error = eglErrorText("eglGetPlatformDisplayEXT(surfaceless)");
            return nullptr;
        }
        EGLint major = 0;
        EGLint minor = 0;
        if (!eglInitialize(display->display, &major, &minor)) {
            error = eglErrorText("eglInitialize");
            display->display = EGL_NO_DISPLAY;
            return nullptr;
        }
        *current = display;
        return display;
    }
};

HeadlessGLContext::Result HeadlessGLContext::create() {
    Result result;
    std::unique_ptr<HeadlessGLContext> context(new HeadlessGLContext());
    context->display_ = Display::shared(result.error);
    if (!context->display_) {
        return result;
    }
    const EGLDisplay display = context->display_->display;
    if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        result.error = "EGL cannot make a context current without a surface";
        return result;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        result.error = eglErrorText("eglBindAPI(OpenGL ES)");
        return result;
    }
    // The context never draws to an EGL surface, so any surface type will do (the default
    // asks for windows, which the surfaceless platform has none of).
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE,
                                       EGL_DONT_CARE, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1) {
        if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_no_config_context")) {
            result.error = "EGL offers no configuration for OpenGL ES 3";
            return result;
        }
        config = EGL_NO_CONFIG_KHR;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                        EGL_NONE};
    const EGLContext eglContext =
        eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (eglContext == EGL_NO_CONTEXT) {
        result.error = eglErrorText("eglCreateContext(OpenGL ES 3)");
        return result;
    }
    context->context_ = eglContext;
    if (!context->makeCurrent()) {
        result.error = eglErrorText("eglMakeCurrent");
        return result;
    }
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
        context->rendererName_ = name;
    }
    result.context = std::move(context);
    return result;
}

HeadlessGLContext::~HeadlessGLContext() {
    if (context_ && display_) {
        if (eglGetCurrentContext() == static_cast<EGLContext>(context_)) {
            eglMakeCurrent(display_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglDestroyContext(display_->display, static_cast<EGLContext>(context_));
    }
}

bool HeadlessGLContext::makeCurrent() {
    if (!context_) {
        return false;
    }
    if (eglGetCurrentContext() == static_cast<EGLContext>(context_)) {
        return true;
    }
    return eglMakeCurrent(display_->display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(context_)) == EGL_TRUE;
}

void HeadlessGLContext::release() {
    if (context_ && eglGetCurrentContext() == static_cast<EGLContext>(context_)) {
        eglMakeCurrent(display_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}

} // namespace vantri
