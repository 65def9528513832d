// A scene: the root of a node tree in world space (metres). Once per frame the main thread
// updates it (actions step, finished animations are dropped) and commits what is to be drawn
// as an immutable draw list for the renderer.
#pragma once

#include "platform/scenegraph/SCNDrawList.h"
#include "platform/scenegraph/SCNNode.h"

#include <memory>

namespace vantri {

class SCNScene {
public:
    static std::shared_ptr<SCNScene> scene();
    SCNScene() : rootNode_(SCNNode::node()) {}

    const std::shared_ptr<SCNNode>& rootNode() const { return rootNode_; }

    // Steps every running action of every node in the scene to time t, parents before their
    // children and children in order. Nodes added or removed by an action's block take part
    // from the next update.
    void updateAtTime(double t);

    // The scene as drawn at time t. Hidden nodes and nodes whose effective opacity is 0 are
    // left out with their subtrees.
    std::shared_ptr<const SCNDrawList> commitDrawList(double t) const;

private:
    std::shared_ptr<SCNNode> rootNode_;
};

} // namespace vantri
