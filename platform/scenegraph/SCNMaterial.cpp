/*
 * A material property's change resets its owning material's cached snapshot. snapshot rebuilds
 * lazily from the non-colour state plus the three property colours, and returns the same object
 * until the next change.
 */
#include "platform/scenegraph/SCNMaterial.h"

namespace vantri {

void SCNMaterialProperty::setContents(std::optional<UIColor> contents) {
    // Setting equal contents keeps the cache, so geometry snapshots that compare material snapshot
    // pointers stay valid.
    if (contents_ != contents) {
        contents_ = contents;
        owner_.touch();
    }
}

std::shared_ptr<SCNMaterial> SCNMaterial::material() {
    return std::make_shared<SCNMaterial>();
}

std::shared_ptr<const SCNMaterialSnapshot> SCNMaterial::snapshot() const {
    if (!cached_) {
        // Copies the non-colour settings first, then overwrites the colour fields from the
        // properties.
        auto s = std::make_shared<SCNMaterialSnapshot>(state_);
        s->diffuse = diffuse_.contents();
        s->ambient = ambient_.contents();
        s->emission = emission_.contents();
        cached_ = std::move(s);
    }
    return cached_;
}

} // namespace vantri
