#include "backends/gles/GLRenderer.h"

#include "platform/ar/ARSCNView.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vantri {

namespace {

// Surfaces fade a little with distance from the camera, as a phone's picture of a lamp-lit
// room does, so a table top stands apart from the floor of the same wood behind it.
// While the torch is on, a spot light at the lens adds to the room's light: inverse-square with
// distance (held below a few centimetres), by the angle at which it meets the surface, and
// brightest along the lens's axis, falling to a quarter at the edge of its wide beam.
constexpr const char* kSurfaceVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aTexCoord;
uniform mat4 uModelViewProjection;
uniform vec3 uEye;
out vec2 vTexCoord;
out float vDistance;
out vec3 vToEye;
void main() {
    gl_Position = uModelViewProjection * vec4(aPosition, 1.0);
    vTexCoord = aTexCoord;
    vDistance = distance(aPosition, uEye);
    vToEye = uEye - aPosition;
}
)";

// Without the torch the room's light is one multiply per pixel. The torch's spot light is a
// program of its own rather than a branch on a uniform: a software rasteriser pays for a branch
// it does not take on every pixel, and the camera picture is most of a frame's cost.
constexpr const char* kSurfaceFragment = R"(#version 300 es
precision mediump float;
in vec2 vTexCoord;
in float vDistance;
uniform sampler2D uTexture;
uniform float uShade;
out vec4 fragColor;
void main() {
    float falloff = clamp(1.0 - 0.06 * (vDistance - 1.0), 0.75, 1.0);
    vec3 colour = texture(uTexture, vTexCoord).rgb;
    fragColor = vec4(colour * (uShade * falloff), 1.0);
}
)";

constexpr const char* kTorchSurfaceFragment = R"(#version 300 es
precision mediump float;
in vec2 vTexCoord;
in float vDistance;
in highp vec3 vToEye;
uniform sampler2D uTexture;
uniform float uShade;
uniform float uTorch;
uniform vec3 uTorchAxis;
uniform vec3 uNormal;
out vec4 fragColor;
void main() {
    float falloff = clamp(1.0 - 0.06 * (vDistance - 1.0), 0.75, 1.0);
    vec3 colour = texture(uTexture, vTexCoord).rgb;
    highp float d2 = max(dot(vToEye, vToEye), 0.0025);
    vec3 toEye = vec3(vToEye * inversesqrt(d2));
    float facing = max(dot(uNormal, toEye), 0.0);
    float beam = mix(0.25, 1.0, smoothstep(0.5, 0.94, dot(-toEye, uTorchAxis)));
    float torch = min(uTorch * 0.6 * facing * beam / float(d2), 2.0);
    fragColor = vec4(min(colour * (uShade * falloff + torch * vec3(1.0, 0.97, 0.9)), 1.0), 1.0);
}
)";

constexpr const char* kObjectVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;
uniform mat4 uModelViewProjection;
uniform mat3 uNormalMatrix;
out vec3 vNormal;
out vec2 vTexCoord;
void main() {
    gl_Position = uModelViewProjection * vec4(aPosition, 1.0);
    vNormal = uNormalMatrix * aNormal;
    vTexCoord = aTexCoord;
}
)";

// Lit materials take a light from over the viewer's shoulder and a strong ambient share, so
// the unlit scene objects of the app and lit test objects sit side by side without glare.
constexpr const char* kObjectFragment = R"(#version 300 es
precision highp float;
in vec3 vNormal;
in vec2 vTexCoord;
uniform vec4 uDiffuse;
uniform vec3 uEmission;
uniform bool uLit;
uniform bool uTextured;
uniform sampler2D uCoverage;
uniform vec3 uLightDirection;
out vec4 fragColor;
void main() {
    float coverage = 1.0;
    if (uTextured) {
        coverage = texture(uCoverage, vTexCoord).r;
        if (coverage < 0.01) {
            discard;
        }
    }
    vec3 colour = uDiffuse.rgb;
    if (uLit) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) {
            n = -n;
        }
        colour *= 0.4 + 0.6 * max(dot(n, uLightDirection), 0.0);
    }
    fragColor = vec4(min(colour + uEmission, vec3(1.0)), uDiffuse.a * coverage);
}
)";

constexpr const char* kPointVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
uniform mat4 uModelViewProjection;
uniform float uPointSize;
void main() {
    gl_Position = uModelViewProjection * vec4(aPosition, 1.0);
    gl_PointSize = uPointSize;
}
)";

constexpr const char* kPointFragment = R"(#version 300 es
precision mediump float;
uniform vec4 uColor;
out vec4 fragColor;
void main() {
    vec2 p = gl_PointCoord * 2.0 - 1.0;
    float r = dot(p, p);
    if (r > 1.0) {
        discard;
    }
    fragColor = vec4(uColor.rgb, uColor.a * clamp((1.0 - r) * 4.0, 0.0, 1.0));
}
)";

// One triangle over the whole viewport, with where each point falls in a picture whose first
// row is the top: the content layer's composite and a device's camera picture both draw with it.
constexpr const char* kFullScreenVertex = R"(#version 300 es
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = vec2(p.x, 1.0 - p.y);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Lays the resolved content layer (premultiplied) over the picture, pixel for pixel.
constexpr const char* kCompositeFragment = R"(#version 300 es
precision mediump float;
uniform sampler2D uLayer;
out vec4 fragColor;
void main() {
    fragColor = texelFetch(uLayer, ivec2(gl_FragCoord.xy), 0);
}
)";

// A device's camera picture, stretched over the viewport; its first row is the top.
constexpr const char* kPictureFragment = R"(#version 300 es
precision mediump float;
uniform sampler2D uPicture;
in vec2 vUv;
out vec4 fragColor;
void main() {
    fragColor = vec4(texture(uPicture, vUv).rgb, 1.0);
}
)";

// The room drawn at the camera's resolution, scaled up bilinearly over the viewport; its first
// row is the bottom, as GL drew it.
constexpr const char* kCameraScaleFragment = R"(#version 300 es
precision mediump float;
uniform sampler2D uPicture;
in vec2 vUv;
out vec4 fragColor;
void main() {
    fragColor = texture(uPicture, vec2(vUv.x, 1.0 - vUv.y));
}
)";

constexpr int kLayerSamples = 4;

// The feature points' yellow.
constexpr std::array<float, 4> kFeaturePointColor{1.0f, 0.85f, 0.1f, 1.0f};

const SCNMaterialSnapshot& defaultMaterial() {
    static const SCNMaterialSnapshot material = [] {
        SCNMaterialSnapshot m;
        m.diffuse = UIColor::whiteColor();
        return m;
    }();
    return material;
}

// The inverse transpose of m's upper 3x3 up to a positive factor (its cofactor matrix, with
// the determinant's sign): normals stay right under non-uniform, mirrored and flat scales.
std::array<float, 9> normalMatrix(const SCNMatrix4& m, float& determinant) {
    const SCNVector3 c0{m.at(0, 0), m.at(1, 0), m.at(2, 0)};
    const SCNVector3 c1{m.at(0, 1), m.at(1, 1), m.at(2, 1)};
    const SCNVector3 c2{m.at(0, 2), m.at(1, 2), m.at(2, 2)};
    const SCNVector3 n0 = c1.cross(c2);
    const SCNVector3 n1 = c2.cross(c0);
    const SCNVector3 n2 = c0.cross(c1);
    determinant = c0.dot(n0);
    const float s = determinant < 0.0f ? -1.0f : 1.0f;
    return {n0.x * s, n0.y * s, n0.z * s, n1.x * s, n1.y * s,
            n1.z * s, n2.x * s, n2.y * s, n2.z * s};
}

void setColorMask(SCNColorMask mask) {
    glColorMask((mask & SCNColorMaskRed) != 0, (mask & SCNColorMaskGreen) != 0,
                (mask & SCNColorMaskBlue) != 0, (mask & SCNColorMaskAlpha) != 0);
}

bool positive(float v) {
    return v > 0.0f && std::isfinite(v);
}

} // namespace

GLFrame GLFrame::forView(const ARSCNView& view, int pixelWidth, int pixelHeight) {
    GLFrame frame;
    // One read of the current frame, so the camera and the points belong together even while
    // the rendering thread publishes the next one.
    const auto current = view.session()->currentFrame();
    frame.camera = current ? current->camera() : ARCamera{};
    frame.viewportSize = view.viewportSize();
    frame.pixelWidth = pixelWidth;
    frame.pixelHeight = pixelHeight;
    frame.drawList = view.drawLists().latest();
    if (current) {
        frame.capturedImage = current->capturedImage();
    }
    if (current && (view.debugOptions() & ARSCNDebugOptionShowFeaturePoints)) {
        frame.featurePoints = current->rawFeaturePoints();
    }
    return frame;
}

GLRenderer::Result GLRenderer::create() {
    Result result;
    GLint major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    if (major < 3) {
        result.error = "the renderer needs an OpenGL ES 3 context";
        return result;
    }
    std::unique_ptr<GLRenderer> r(new GLRenderer());
    for (auto [slot, name, vertex, fragment] :
         {std::tuple{&r->surfaceProgram_, "surface", kSurfaceVertex, kSurfaceFragment},
          std::tuple{&r->torchSurfaceProgram_, "torch-lit surface", kSurfaceVertex,
                     kTorchSurfaceFragment},
          std::tuple{&r->objectProgram_, "object", kObjectVertex, kObjectFragment},
          std::tuple{&r->pointProgram_, "feature point", kPointVertex, kPointFragment},
          std::tuple{&r->compositeProgram_, "composite", kFullScreenVertex, kCompositeFragment},
          std::tuple{&r->pictureProgram_, "camera picture", kFullScreenVertex, kPictureFragment},
          std::tuple{&r->cameraScaleProgram_, "camera resolution", kFullScreenVertex,
                     kCameraScaleFragment}}) {
        auto made = GLProgram::create(name, vertex, fragment);
        if (!made.program) {
            result.error = made.error;
            return result;
        }
        *slot = std::move(made.program);
    }
    auto& u = r->u_;
    for (auto [program, uniforms] : {std::pair{r->surfaceProgram_.get(), &r->surface_},
                                     std::pair{r->torchSurfaceProgram_.get(), &r->torchSurface_}}) {
        uniforms->mvp = program->uniform("uModelViewProjection");
        uniforms->shade = program->uniform("uShade");
        uniforms->texture = program->uniform("uTexture");
        uniforms->eye = program->uniform("uEye");
        uniforms->torch = program->uniform("uTorch");
        uniforms->torchAxis = program->uniform("uTorchAxis");
        uniforms->normal = program->uniform("uNormal");
    }
    u.objectMvp = r->objectProgram_->uniform("uModelViewProjection");
    u.objectNormalMatrix = r->objectProgram_->uniform("uNormalMatrix");
    u.objectDiffuse = r->objectProgram_->uniform("uDiffuse");
    u.objectEmission = r->objectProgram_->uniform("uEmission");
    u.objectLit = r->objectProgram_->uniform("uLit");
    u.objectTextured = r->objectProgram_->uniform("uTextured");
    u.objectCoverage = r->objectProgram_->uniform("uCoverage");
    u.objectLight = r->objectProgram_->uniform("uLightDirection");
    u.pointMvp = r->pointProgram_->uniform("uModelViewProjection");
    u.pointSize = r->pointProgram_->uniform("uPointSize");
    u.pointColor = r->pointProgram_->uniform("uColor");
    u.compositeLayer = r->compositeProgram_->uniform("uLayer");
    u.picture = r->pictureProgram_->uniform("uPicture");
    u.cameraPicture = r->cameraScaleProgram_->uniform("uPicture");

    glGenVertexArrays(1, &r->pointArray_);
    glBindVertexArray(r->pointArray_);
    glGenBuffers(1, &r->pointBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, r->pointBuffer_);
    glEnableVertexAttribArray(GLMeshCache::kPositionAttribute);
    glVertexAttribPointer(GLMeshCache::kPositionAttribute, 3, GL_FLOAT, GL_FALSE,
                          sizeof(SCNVector3), nullptr);
    glBindVertexArray(0);
    result.renderer = std::move(r);
    return result;
}

GLRenderer::~GLRenderer() {
    glDeleteTextures(1, &pictureTexture_);
    glDeleteVertexArrays(1, &pointArray_);
    glDeleteBuffers(1, &pointBuffer_);
    releaseLayer();
    releaseCameraTarget();
}

void GLRenderer::setCameraResolution(double pixelsPerPoint) {
    cameraPixelsPerPoint_ =
        std::isfinite(pixelsPerPoint) && pixelsPerPoint > 0.0 ? pixelsPerPoint : 0.0;
}

void GLRenderer::releaseCameraTarget() {
    glDeleteFramebuffers(1, &cameraFramebuffer_);
    glDeleteTextures(1, &cameraTexture_);
    glDeleteRenderbuffers(1, &cameraDepth_);
    cameraFramebuffer_ = cameraTexture_ = cameraDepth_ = 0;
    cameraWidth_ = cameraHeight_ = 0;
}

bool GLRenderer::ensureCameraTarget(int width, int height) {
    if (cameraTargetFailed_) {
        return false;
    }
    if (cameraFramebuffer_ && cameraWidth_ == width && cameraHeight_ == height) {
        return true;
    }
    releaseCameraTarget();
    glGenTextures(1, &cameraTexture_);
    glBindTexture(GL_TEXTURE_2D, cameraTexture_);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &cameraDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, cameraDepth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &cameraFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, cameraFramebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, cameraTexture_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, cameraDepth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // The room is drawn at the frame's resolution from now on.
        releaseCameraTarget();
        cameraTargetFailed_ = true;
        return false;
    }
    cameraWidth_ = width;
    cameraHeight_ = height;
    return true;
}

void GLRenderer::releaseLayer() {
    const GLuint framebuffers[] = {layerFramebuffer_, resolveFramebuffer_};
    const GLuint renderbuffers[] = {layerColor_, layerDepth_};
    glDeleteFramebuffers(2, framebuffers);
    glDeleteRenderbuffers(2, renderbuffers);
    glDeleteTextures(1, &resolveTexture_);
    layerFramebuffer_ = resolveFramebuffer_ = layerColor_ = layerDepth_ = resolveTexture_ = 0;
    layerWidth_ = layerHeight_ = 0;
}

bool GLRenderer::ensureLayer(int width, int height) {
    if (layerFailed_) {
        return false;
    }
    if (layerFramebuffer_ && layerWidth_ == width && layerHeight_ == height) {
        return true;
    }
    releaseLayer();
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    const int samples = std::min<int>(kLayerSamples, maxSamples);
    glGenRenderbuffers(1, &layerColor_);
    glBindRenderbuffer(GL_RENDERBUFFER, layerColor_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glGenRenderbuffers(1, &layerDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, layerDepth_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &layerFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, layerFramebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, layerColor_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              layerDepth_);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glGenTextures(1, &resolveTexture_);
    glBindTexture(GL_TEXTURE_2D, resolveTexture_);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &resolveFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolveTexture_, 0);
    complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) {
        // Draw straight into the target from now on.
        releaseLayer();
        layerFailed_ = true;
        return false;
    }
    layerWidth_ = width;
    layerHeight_ = height;
    return true;
}

void GLRenderer::setWorld(std::shared_ptr<const SimWorld> world) {
    if (world == world_) {
        return;
    }
    backdrop_.reset();
    world_ = std::move(world);
    if (world_) {
        backdrop_ = std::make_unique<GLWorldBackdrop>(*world_);
    }
}

void GLRenderer::drawFrame(const GLFrame& frame) {
    if (frame.pixelWidth < 1 || frame.pixelHeight < 1) {
        return;
    }
    glViewport(0, 0, frame.pixelWidth, frame.pixelHeight);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, frame.pixelWidth, frame.pixelHeight);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(kBackdropGrey, kBackdropGrey, kBackdropGrey, 1.0f);
    glClearDepthf(1.0f);
    // The target is cleared only where a picture does not cover it all: each pass over every
    // pixel counts on a software rasteriser.

    const CGSize viewport = frame.viewportSize.width > 0.0 && frame.viewportSize.height > 0.0
                                ? frame.viewportSize
                                : CGSize{double(frame.pixelWidth), double(frame.pixelHeight)};
    const SCNMatrix4 projection = frame.camera.projectionMatrix(viewport);
    const SCNMatrix4 view = frame.camera.viewMatrix();
    const SCNMatrix4 viewProjection = projection * view;

    // The camera picture: a simulated room is drawn from where the camera really stood, the
    // virtual content below from the tracker's estimate of it, as a phone's picture and its
    // tracking differ.
    const auto* simulated = dynamic_cast<const SimCapturedImage*>(frame.capturedImage.get());
    if (simulated && simulated->world()) {
        setWorld(simulated->world());
    }
    const auto* pixels = dynamic_cast<const ARPixelCapturedImage*>(frame.capturedImage.get());
    if (pixels && pixels->pixels()) {
        drawCameraPicture(*pixels->pixels());
    } else if (backdrop_) {
        const ARCamera& seen = simulated ? simulated->trueCamera() : frame.camera;
        // The lens looks down the camera's -z axis.
        const SCNVector4 z = seen.transform().column(2);
        const SCNMatrix4 seenViewProjection = seen.projectionMatrix(viewport) * seen.viewMatrix();
        const float torch = simulated ? simulated->torchLevel() : 0.0f;
        const SCNVector3 axis{-z.x, -z.y, -z.z};
        // The camera's pixels for the viewport, never more than the frame's own.
        const double k = cameraPixelsPerPoint_;
        const int cw = static_cast<int>(
            std::clamp(std::round(viewport.width * k), 1.0, double(frame.pixelWidth)));
        const int ch = static_cast<int>(
            std::clamp(std::round(viewport.height * k), 1.0, double(frame.pixelHeight)));
        const bool scaled = k > 0.0 && (cw < frame.pixelWidth || ch < frame.pixelHeight);
        if (!scaled ||
            !drawBackdropAtCameraResolution(seenViewProjection, seen.position(), torch, axis,
                                            frame.pixelWidth, frame.pixelHeight, cw, ch)) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            drawBackdrop(seenViewProjection, seen.position(), torch, axis);
        }
    } else {
        glClear(GL_COLOR_BUFFER_BIT); // the neutral backdrop
    }
    // The picture is flat, as a camera's is: virtual content is hidden only by what the
    // scene itself puts in front of it (occlusion planes), never by the room.
    glClear(GL_DEPTH_BUFFER_BIT);

    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (frame.featurePoints && frame.featurePoints->count() > 0) {
        drawFeaturePoints(*frame.featurePoints, viewProjection,
                          static_cast<float>(frame.pixelHeight / viewport.height));
    }
    if (frame.drawList) {
        prepared_.clear();
        for (const SCNDrawItem& item : frame.drawList->items) {
            Prepared p;
            if (prepare(item, view, p)) {
                prepared_.push_back(p);
            }
        }
        const PixelRect rect =
            contentRect(prepared_, projection, frame.pixelWidth, frame.pixelHeight);
        const int x0 = rect.x0, y0 = rect.y0, x1 = rect.x1, y1 = rect.y1;
        if (x1 > x0 && y1 > y0) {
            GLint target = 0;
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
            if (ensureLayer(frame.pixelWidth, frame.pixelHeight)) {
                glBindFramebuffer(GL_FRAMEBUFFER, layerFramebuffer_);
                glScissor(x0, y0, x1 - x0, y1 - y0);
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                glDepthMask(GL_TRUE);
                glClearColor(0, 0, 0, 0);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                drawContent(prepared_, projection);
                glBindFramebuffer(GL_READ_FRAMEBUFFER, layerFramebuffer_);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_);
                glDisable(GL_SCISSOR_TEST);
                glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                glEnable(GL_SCISSOR_TEST);
                glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
                // The layer holds colour premultiplied by its coverage.
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                glDisable(GL_DEPTH_TEST);
                glDisable(GL_CULL_FACE);
                glEnable(GL_BLEND);
                glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                compositeProgram_->use();
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, resolveTexture_);
                glUniform1i(u_.compositeLayer, 0);
                glBindVertexArray(0);
                glDrawArrays(GL_TRIANGLES, 0, 3);
            } else {
                drawContent(prepared_, projection);
            }
        }
    }
    text_.endFrame();

    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glFrontFace(GL_CCW);
    glBindVertexArray(0);
}

// The pixels the content can show in, GL's way up (rows from the bottom), widened for
// anti-aliased edges; empty when x1 <= x0 or y1 <= y0. Only items that write colour count: an
// occlusion plane (depth only) shows nowhere by itself and hides only what it lies in front of,
// which is inside the rectangle of what it hides. Such planes are the size of a floor or a table
// top, and a layer over most of the screen costs a software rasteriser more than the room.
GLRenderer::PixelRect GLRenderer::contentRect(const std::vector<Prepared>& items,
                                              const SCNMatrix4& projection, int width, int height) {
    PixelRect r{width, height, 0, 0};
    const PixelRect everything{0, 0, width, height};
    for (const Prepared& p : items) {
        if (!writesColour(p)) {
            continue;
        }
        const SCNMatrix4 clip = projection * p.modelView;
        for (int corner = 0; corner < 8; ++corner) {
            const float local[3] = {corner & 1 ? p.mesh->boundsMax[0] : p.mesh->boundsMin[0],
                                    corner & 2 ? p.mesh->boundsMax[1] : p.mesh->boundsMin[1],
                                    corner & 4 ? p.mesh->boundsMax[2] : p.mesh->boundsMin[2]};
            float c[4];
            for (int row = 0; row < 4; ++row) {
                c[row] = clip.at(row, 0) * local[0] + clip.at(row, 1) * local[1] +
                         clip.at(row, 2) * local[2] + clip.at(row, 3);
            }
            const float px = (c[0] / c[3] + 1.0f) * 0.5f * float(width);
            const float py = (c[1] / c[3] + 1.0f) * 0.5f * float(height);
            if (!(c[3] > ARCamera::kZNear) || !std::isfinite(px) || !std::isfinite(py)) {
                return everything; // reaches behind the camera: anywhere on screen
            }
            const float x = std::clamp(px, -1.0f, float(width) + 1.0f);
            const float y = std::clamp(py, -1.0f, float(height) + 1.0f);
            r.x0 = std::min(r.x0, static_cast<int>(std::floor(x)) - 2);
            r.y0 = std::min(r.y0, static_cast<int>(std::floor(y)) - 2);
            r.x1 = std::max(r.x1, static_cast<int>(std::ceil(x)) + 2);
            r.y1 = std::max(r.y1, static_cast<int>(std::ceil(y)) + 2);
        }
    }
    return {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, width), std::min(r.y1, height)};
}

bool GLRenderer::writesColour(const Prepared& p) {
    const auto& materials = p.item->geometry->materials;
    if (materials.empty()) {
        return defaultMaterial().colorBufferWriteMask != SCNColorMaskNone;
    }
    for (int part = 0; part < p.mesh->partCount; ++part) {
        if (materials[static_cast<std::size_t>(part) % materials.size()]->colorBufferWriteMask !=
            SCNColorMaskNone) {
            return true;
        }
    }
    return false;
}

void GLRenderer::drawCameraPicture(const UIImage& picture) {
    if (!pictureTexture_) {
        glGenTextures(1, &pictureTexture_);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, pictureTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.pixelWidth(), picture.pixelHeight(), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba().data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    pictureProgram_->use();
    glUniform1i(u_.picture, 0);
    glBindVertexArray(0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void GLRenderer::drawBackdrop(const SCNMatrix4& viewProjection, const SCNVector3& eye,
                              float torchLevel, const SCNVector3& torchAxis) {
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    const float torch = std::clamp(torchLevel, 0.0f, 1.0f);
    const bool lit = torch > 0.0f;
    const SurfaceUniforms& u = lit ? torchSurface_ : surface_;
    (lit ? torchSurfaceProgram_ : surfaceProgram_)->use();
    glUniformMatrix4fv(u.mvp, 1, GL_FALSE, viewProjection.m);
    glUniform1i(u.texture, 0);
    glUniform3f(u.eye, eye.x, eye.y, eye.z);
    if (lit) {
        glUniform1f(u.torch, torch);
        const SCNVector3 axis = torchAxis.normalized();
        glUniform3f(u.torchAxis, axis.x, axis.y, axis.z);
    }
    backdrop_->draw(u.shade, lit ? u.normal : -1, eye);
}

bool GLRenderer::drawBackdropAtCameraResolution(const SCNMatrix4& viewProjection,
                                                const SCNVector3& eye, float torchLevel,
                                                const SCNVector3& torchAxis, int width, int height,
                                                int cameraWidth, int cameraHeight) {
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    if (!ensureCameraTarget(cameraWidth, cameraHeight)) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, cameraFramebuffer_);
    glViewport(0, 0, cameraWidth, cameraHeight);
    glScissor(0, 0, cameraWidth, cameraHeight);
    glClearColor(kBackdropGrey, kBackdropGrey, kBackdropGrey, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawBackdrop(viewProjection, eye, torchLevel, torchAxis);

    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    cameraScaleProgram_->use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, cameraTexture_);
    glUniform1i(u_.cameraPicture, 0);
    glBindVertexArray(0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    return true;
}

void GLRenderer::drawFeaturePoints(const ARPointCloud& points, const SCNMatrix4& viewProjection,
                                   float pixelScale) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    pointProgram_->use();
    glUniformMatrix4fv(u_.pointMvp, 1, GL_FALSE, viewProjection.m);
    glUniform1f(u_.pointSize, std::max(1.0f, kFeaturePointSize * pixelScale));
    glUniform4fv(u_.pointColor, 1, kFeaturePointColor.data());
    glBindVertexArray(pointArray_);
    glBindBuffer(GL_ARRAY_BUFFER, pointBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points.count() * sizeof(SCNVector3)),
                 points.points().data(), GL_STREAM_DRAW);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(points.count()));
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
}

void GLRenderer::drawContent(const std::vector<Prepared>& items, const SCNMatrix4& projection) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    objectProgram_->use();
    // Over the viewer's shoulder, in eye space.
    const SCNVector3 light = SCNVector3{-0.3f, 0.5f, 0.8f}.normalized();
    glUniform3f(u_.objectLight, light.x, light.y, light.z);
    glUniform1i(u_.objectCoverage, 0);
    for (const Prepared& p : items) {
        drawPrepared(p, projection);
    }
}

bool GLRenderer::prepare(const SCNDrawItem& item, const SCNMatrix4& view, Prepared& out) {
    if (!item.geometry || !(item.opacity > 0.0f)) {
        return false;
    }
    const GLMesh* mesh = nullptr;
    SCNMatrix4 shape; // the unit mesh to the geometry's own space
    const GLTextTexture* text = nullptr;
    if (const auto* s = std::get_if<SCNSphereShape>(&item.geometry->shape)) {
        if (!positive(s->radius)) {
            return false;
        }
        mesh = &meshes_.sphere(s->segmentCount);
        shape = SCNMatrix4MakeScale(s->radius, s->radius, s->radius);
    } else if (const auto* c = std::get_if<SCNCylinderShape>(&item.geometry->shape)) {
        if (!positive(c->radius) || !positive(c->height)) {
            return false;
        }
        mesh = &meshes_.cylinder(c->radialSegmentCount, c->heightSegmentCount);
        shape = SCNMatrix4MakeScale(c->radius, c->height, c->radius);
    } else if (const auto* p = std::get_if<SCNPlaneShape>(&item.geometry->shape)) {
        if (!positive(p->width) || !positive(p->height)) {
            return false;
        }
        mesh = &meshes_.plane();
        shape = SCNMatrix4MakeScale(p->width, p->height, 1.0f);
    } else if (const auto* t = std::get_if<SCNTextShape>(&item.geometry->shape)) {
        text = &text_.textureFor(*t);
        if (!text->texture) {
            return false;
        }
        mesh = &meshes_.textSlab();
        shape = SCNMatrix4MakeTranslation(text->minX, text->minY, 0.0f) *
                SCNMatrix4MakeScale(text->maxX - text->minX, text->maxY - text->minY,
                                    std::max(t->extrusionDepth, 0.0f));
    }
    if (!mesh) {
        return false;
    }
    out.item = &item;
    out.mesh = mesh;
    out.text = text;
    out.modelView = view * item.worldTransform * shape;
    return true;
}

void GLRenderer::drawPrepared(const Prepared& p, const SCNMatrix4& projection) {
    const SCNDrawItem& item = *p.item;
    const GLMesh* mesh = p.mesh;
    const GLTextTexture* text = p.text;
    const SCNMatrix4& modelView = p.modelView;
    const SCNMatrix4 mvp = projection * modelView;
    float determinant = 0.0f;
    const auto normals = normalMatrix(modelView, determinant);
    glUniformMatrix4fv(u_.objectMvp, 1, GL_FALSE, mvp.m);
    glUniformMatrix3fv(u_.objectNormalMatrix, 1, GL_FALSE, normals.data());
    glUniform1i(u_.objectTextured, text ? 1 : 0);
    if (text) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, text->texture);
    }
    // A mirroring transform turns the winding of every triangle around.
    glFrontFace(determinant < 0.0f ? GL_CW : GL_CCW);
    glBindVertexArray(mesh->vertexArray);

    const auto& materials = item.geometry->materials;
    for (int part = 0; part < mesh->partCount; ++part) {
        const SCNMaterialSnapshot& m =
            materials.empty() ? defaultMaterial()
                              : *materials[static_cast<std::size_t>(part) % materials.size()];
        const UIColor diffuse = m.diffuse.value_or(UIColor::blackColor());
        const UIColor emission = m.emission.value_or(UIColor::blackColor());
        glUniform4f(u_.objectDiffuse, static_cast<float>(diffuse.red),
                    static_cast<float>(diffuse.green), static_cast<float>(diffuse.blue),
                    static_cast<float>(diffuse.alpha) * item.opacity);
        glUniform3f(u_.objectEmission, static_cast<float>(emission.red * emission.alpha),
                    static_cast<float>(emission.green * emission.alpha),
                    static_cast<float>(emission.blue * emission.alpha));
        glUniform1i(u_.objectLit, m.lightingModel == SCNLightingModelConstant ? 0 : 1);
        if (m.doubleSided) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        }
        // Depth testing stays on so that writes still happen when the test is "always".
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(m.readsFromDepthBuffer ? GL_LEQUAL : GL_ALWAYS);
        glDepthMask(m.writesToDepthBuffer ? GL_TRUE : GL_FALSE);
        setColorMask(m.colorBufferWriteMask);
        const GLMeshPart& range = mesh->parts[part];
        glDrawElements(GL_TRIANGLES, range.indexCount, GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(static_cast<std::size_t>(range.firstIndex) *
                                                     sizeof(std::uint32_t)));
    }
    glBindVertexArray(0);
}

} // namespace vantri
