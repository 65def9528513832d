// Small helpers for the reticle's nodes: a flat-coloured material, and drawing a subtree over
// everything else in the scene.
#pragma once

#include "platform/scenegraph/SCNMaterial.h"
#include "platform/scenegraph/SCNNode.h"
#include "platform/ui/UIColor.h"

#include <memory>

namespace vantri {

// A double-sided material of this colour. Unlit (respondsToLighting false), it shows the
// colour as it is: black ambient, constant lighting, the colour as emission too.
std::shared_ptr<SCNMaterial> makeMaterial(const UIColor& color, bool respondsToLighting);

// Rendering order 2 and no depth test, for the node, its geometry's materials and every node
// below it.
void renderOnTop(SCNNode& node);

} // namespace vantri
