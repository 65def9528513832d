/*
 * Compares frames by their tracking contents and diffs two anchor lists by identifier. A frame
 * built with a null anchor list gets one shared empty list, so anchors() always has a vector to
 * dereference.
 */
#include "platform/ar/ARFrame.h"

#include <unordered_map>

namespace vantri {

ARAnchorList ARFrame::emptyAnchorList() {
    static const ARAnchorList empty = std::make_shared<const std::vector<ARAnchorRef>>();
    return empty;
}

bool ARFrame::hasSameContents(const ARFrame& other) const {
    const std::vector<ARAnchorRef>& mine = anchors();
    const std::vector<ARAnchorRef>& theirs = other.anchors();
    if (timestamp_ != other.timestamp_ || !(camera_ == other.camera_) ||
        mine.size() != theirs.size()) {
        return false;
    }
    if (bool(rawFeaturePoints_) != bool(other.rawFeaturePoints_) ||
        (rawFeaturePoints_ && !(*rawFeaturePoints_ == *other.rawFeaturePoints_))) {
        return false;
    }
    // Anchors are compared position by position, so the same anchors in another order make the
    // frames differ.
    for (std::size_t i = 0; i < mine.size(); ++i) {
        if (!mine[i]->hasSameContents(*theirs[i])) {
            return false;
        }
    }
    return true;
}

ARAnchorChanges anchorChangesBetween(const std::vector<ARAnchorRef>& before,
                                     const std::vector<ARAnchorRef>& after) {
    ARAnchorChanges changes;
    std::unordered_map<ARAnchorIdentifier, const ARAnchorRef*> previous;
    previous.reserve(before.size());
    for (const auto& anchor : before) {
        // emplace keeps the first of two anchors that share an identifier. Each match in after is
        // erased, so whatever is left in the map has gone, and a repeated identifier in after
        // counts as added.
        previous.emplace(anchor->identifier(), &anchor);
    }
    for (const auto& anchor : after) {
        const auto it = previous.find(anchor->identifier());
        if (it == previous.end()) {
            changes.added.push_back(anchor);
            continue;
        }
        const ARAnchorRef& old = *it->second;
        // The same shared anchor object needs no content comparison.
        if (old != anchor && !old->hasSameContents(*anchor)) {
            changes.updated.push_back(anchor);
        }
        previous.erase(it);
    }
    for (const auto& anchor : before) {
        if (previous.count(anchor->identifier())) {
            changes.removed.push_back(anchor);
        }
    }
    return changes;
}

} // namespace vantri
