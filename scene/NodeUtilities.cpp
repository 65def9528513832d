#include "scene/NodeUtilities.h"

namespace vantri {

std::shared_ptr<SCNMaterial> makeMaterial(const UIColor& color, bool respondsToLighting) {
    auto material = SCNMaterial::material();
    material->diffuse().setContents(color);
    material->setDoubleSided(true);
    if (respondsToLighting) {
        material->setLocksAmbientWithDiffuse(true);
    } else {
        material->ambient().setContents(UIColor::blackColor());
        material->setLightingModelName(SCNLightingModelConstant);
        material->emission().setContents(color);
    }
    return material;
}

void renderOnTop(SCNNode& node) {
    node.setRenderingOrder(2);
    if (const auto& geometry = node.geometry()) {
        for (const auto& material : geometry->materials()) {
            material->setReadsFromDepthBuffer(false);
        }
    }
    for (const auto& child : node.childNodes()) {
        renderOnTop(*child);
    }
}

} // namespace vantri
