#include "platform/scenegraph/SCNScene.h"

#include <algorithm>
#include <vector>

namespace vantri {

std::shared_ptr<SCNScene> SCNScene::scene() {
    return std::make_shared<SCNScene>();
}

void SCNScene::updateAtTime(double t) {
    // Work from a snapshot of the tree: an action's block may attach or detach nodes, and the
    // nodes being stepped must stay alive while it does.
    std::vector<std::shared_ptr<SCNNode>> nodes{rootNode_};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& children = nodes[i]->children_;
        nodes.insert(nodes.end(), children.begin(), children.end());
    }
    for (const auto& node : nodes) {
        node->update(t);
    }
}

std::shared_ptr<const SCNDrawList> SCNScene::commitDrawList(double t) const {
    struct Visit {
        const SCNNode* node;
        SCNMatrix4 parentWorld;
        float parentOpacity;
    };
    auto list = std::make_shared<SCNDrawList>();
    list->time = t;
    std::vector<Visit> stack;
    stack.push_back({rootNode_.get(), SCNMatrix4{}, 1.0f});
    bool ordered = true;
    while (!stack.empty()) {
        const Visit v = stack.back();
        stack.pop_back();
        if (v.node->isHidden()) {
            continue;
        }
        SCNNodePresentation local;
        const SCNMatrix4 world = v.node->composeWorld(v.parentWorld, t, &local);
        const float opacity = v.parentOpacity * static_cast<float>(local.opacity);
        if (!(opacity > 0.0f)) {
            continue;
        }
        if (const auto& geometry = v.node->geometry()) {
            const int order = v.node->renderingOrder();
            ordered =
                ordered && (list->items.empty() || list->items.back().renderingOrder <= order);
            list->items.push_back({world, geometry->snapshotAt(t), opacity, order});
        }
        // Pushed last-first so that children come off the stack in the order they were added.
        const auto& children = v.node->children_;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.push_back({it->get(), world, opacity});
        }
    }
    if (!ordered) {
        std::stable_sort(list->items.begin(), list->items.end(),
                         [](const SCNDrawItem& a, const SCNDrawItem& b) {
                             return a.renderingOrder < b.renderingOrder;
                         });
    }
    return list;
}

} // namespace vantri
