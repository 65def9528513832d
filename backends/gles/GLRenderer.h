// Draws one AR frame with OpenGL ES 3 into whatever framebuffer is bound: the camera picture
// (the simulated room the frame's picture shows, seen from where the camera really was, or a
// neutral backdrop when there is no room), the raw feature points when asked, and the scene's
// committed draw list over it. The scene's content is drawn 4x multisampled into a layer of its
// own, only over the screen area it can cover, and laid over the picture: thin measuring lines stay
// clean without paying for multisampling the whole camera picture, which a software rasteriser
// cannot afford. The projection is the camera's own (ARCamera::projectionMatrix for the view's size
// in points), the one hit tests and unprojectPoint use, so what a hit test finds is drawn where the
// user pointed. The headless surface and the desktop window both draw through it.
//
// Make, use and destroy it with its GL context current.
#pragma once

#include "backends/gles/GLMeshCache.h"
#include "backends/gles/GLProgram.h"
#include "backends/gles/GLTextTextures.h"
#include "backends/gles/GLWorldBackdrop.h"
#include "backends/sim/SimCapturedImage.h"
#include "backends/sim/SimWorld.h"
#include "platform/ar/ARCamera.h"
#include "platform/ar/ARPointCloud.h"
#include "platform/scenegraph/SCNDrawList.h"

#include <memory>
#include <string>
#include <vector>

namespace vantri {

class ARSCNView;

struct GLFrame {
    ARCamera camera;
    // The view's size in points: the viewport that hit tests and unprojectPoint work in.
    CGSize viewportSize = ARCamera::kDefaultViewportSize;
    // The framebuffer area drawn, from its bottom-left corner, in pixels.
    int pixelWidth = 0;
    int pixelHeight = 0;
    // Either may be empty.
    std::shared_ptr<const SCNDrawList> drawList;
    std::shared_ptr<const ARPointCloud> featurePoints; // drawn when set
    // The frame's camera picture: a device's pixels fill the viewport; a simulated room's
    // picture brings its room; without one the room set with setWorld (or the neutral
    // backdrop) is drawn from the frame's camera.
    std::shared_ptr<const ARCapturedImage> capturedImage;

    // The view's current frame, size, committed scene and (when its debug options show them)
    // feature points. Without a frame the camera sits at the origin, as the view's queries do.
    static GLFrame forView(const ARSCNView& view, int pixelWidth, int pixelHeight);
};

class GLRenderer {
public:
    // The neutral backdrop of a replayed session, which has no room to show.
    static constexpr float kBackdropGrey = 0.45f;
    // Feature points: diameter in points and colour.
    static constexpr float kFeaturePointSize = 4.0f;

    struct Result {
        std::unique_ptr<GLRenderer> renderer; // empty on failure
        std::string error;
    };
    // Fails when the context is not OpenGL ES 3 or a shader does not build.
    static Result create();

    ~GLRenderer();
    GLRenderer(const GLRenderer&) = delete;
    GLRenderer& operator=(const GLRenderer&) = delete;

    // The room whose picture is drawn when a frame brings none; empty for the neutral backdrop.
    // Its textures are made here, once: setting the same world again costs nothing.
    void setWorld(std::shared_ptr<const SimWorld> world);
    const std::shared_ptr<const SimWorld>& world() const { return world_; }

    void drawFrame(const GLFrame& frame);

    // The resolution of a simulated room's camera picture, in pixels a point of the view: a
    // phone's camera image is a picture of its own, usually of fewer pixels than the screen, that
    // the phone scales up to fill it. When it is below the frame's own (pixelHeight over the
    // viewport's height in points), the room is drawn at this resolution and scaled up
    // bilinearly; the virtual content is drawn over it at the frame's full resolution all the
    // same. 0 (the default) draws the room at the frame's resolution, as the headless pictures
    // are. Not finite or negative counts as 0.
    void setCameraResolution(double pixelsPerPoint);
    double cameraResolution() const { return cameraPixelsPerPoint_; }

    // Textures of label strings currently kept.
    std::size_t cachedTextCount() const { return text_.size(); }

private:
    GLRenderer() = default;
    // `torchLevel` 0...1 lights the room from the eye along `torchAxis`; 0 leaves it as it is.
    void drawBackdrop(const SCNMatrix4& viewProjection, const SCNVector3& eye, float torchLevel,
                      const SCNVector3& torchAxis);
    // The room's picture at the camera's resolution, scaled up over the target's
    // `width` x `height`; false when no camera target can be made (drawn straight then).
    bool drawBackdropAtCameraResolution(const SCNMatrix4& viewProjection, const SCNVector3& eye,
                                        float torchLevel, const SCNVector3& torchAxis, int width,
                                        int height, int cameraWidth, int cameraHeight);
    bool ensureCameraTarget(int width, int height);
    void releaseCameraTarget();
    // A device's picture, filling the viewport.
    void drawCameraPicture(const UIImage& picture);
    void drawFeaturePoints(const ARPointCloud& points, const SCNMatrix4& viewProjection,
                           float pixelScale);
    // One draw-list item resolved to a mesh and its matrix; false when it draws nothing.
    struct Prepared {
        const SCNDrawItem* item = nullptr;
        const GLMesh* mesh = nullptr;
        const GLTextTexture* text = nullptr;
        SCNMatrix4 modelView;
    };
    bool prepare(const SCNDrawItem& item, const SCNMatrix4& view, Prepared& out);
    struct PixelRect {
        int x0, y0, x1, y1;
    };
    // Whether any of the item's parts writes colour (not an occlusion plane's depth only).
    static bool writesColour(const Prepared& p);
    static PixelRect contentRect(const std::vector<Prepared>& items, const SCNMatrix4& projection,
                                 int width, int height);
    void drawPrepared(const Prepared& p, const SCNMatrix4& projection);
    void drawContent(const std::vector<Prepared>& items, const SCNMatrix4& projection);
    // The multisampled layer the scene's content is drawn into; false when the driver has none.
    bool ensureLayer(int width, int height);
    void releaseLayer();

    std::unique_ptr<GLProgram> surfaceProgram_;
    std::unique_ptr<GLProgram> torchSurfaceProgram_;
    std::unique_ptr<GLProgram> objectProgram_;
    std::unique_ptr<GLProgram> pointProgram_;
    std::unique_ptr<GLProgram> compositeProgram_;
    std::unique_ptr<GLProgram> pictureProgram_;
    std::unique_ptr<GLProgram> cameraScaleProgram_;
    // -1 for the ones the plain program does not have.
    struct SurfaceUniforms {
        int mvp = -1, shade = -1, texture = -1, eye = -1, torch = -1, torchAxis = -1, normal = -1;
    };
    SurfaceUniforms surface_;
    SurfaceUniforms torchSurface_;
    struct {
        int objectMvp, objectNormalMatrix, objectDiffuse, objectEmission, objectLit, objectTextured,
            objectCoverage, objectLight;
        int pointMvp, pointSize, pointColor;
        int compositeLayer;
        int picture;
        int cameraPicture;
    } u_{};

    GLMeshCache meshes_;
    GLTextTextures text_;
    std::shared_ptr<const SimWorld> world_;
    std::unique_ptr<GLWorldBackdrop> backdrop_;
    unsigned pictureTexture_ = 0;
    unsigned pointArray_ = 0;
    unsigned pointBuffer_ = 0;
    std::vector<Prepared> prepared_; // reused every frame

    // Content layer: multisampled colour and depth, resolved into a texture.
    int layerWidth_ = 0;
    int layerHeight_ = 0;
    bool layerFailed_ = false;
    unsigned layerFramebuffer_ = 0;
    unsigned layerColor_ = 0;
    unsigned layerDepth_ = 0;
    unsigned resolveFramebuffer_ = 0;
    unsigned resolveTexture_ = 0;

    // The camera picture's own target, when drawn below the frame's resolution.
    double cameraPixelsPerPoint_ = 0.0;
    int cameraWidth_ = 0;
    int cameraHeight_ = 0;
    bool cameraTargetFailed_ = false;
    unsigned cameraFramebuffer_ = 0;
    unsigned cameraTexture_ = 0;
    unsigned cameraDepth_ = 0;
};

} // namespace vantri
