// How a surface is drawn: its colours, lighting, sidedness and what it writes to the colour
// and depth buffers. A material may be shared by several geometries; the renderer sees an
// immutable snapshot of it, remade only after a change.
#pragma once

#include "platform/ui/UIColor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantri {

enum class SCNLightingModel : std::uint8_t { blinn, constant, lambert, phong, physicallyBased };
inline constexpr SCNLightingModel SCNLightingModelBlinn = SCNLightingModel::blinn;
inline constexpr SCNLightingModel SCNLightingModelConstant = SCNLightingModel::constant;
inline constexpr SCNLightingModel SCNLightingModelLambert = SCNLightingModel::lambert;
inline constexpr SCNLightingModel SCNLightingModelPhong = SCNLightingModel::phong;
inline constexpr SCNLightingModel SCNLightingModelPhysicallyBased =
    SCNLightingModel::physicallyBased;

// Channels written to the colour buffer. With none, the surface writes depth only.
using SCNColorMask = std::uint8_t;
inline constexpr SCNColorMask SCNColorMaskNone = 0;
inline constexpr SCNColorMask SCNColorMaskAlpha = 1 << 0;
inline constexpr SCNColorMask SCNColorMaskBlue = 1 << 1;
inline constexpr SCNColorMask SCNColorMaskGreen = 1 << 2;
inline constexpr SCNColorMask SCNColorMaskRed = 1 << 3;
inline constexpr SCNColorMask SCNColorMaskAll = 0x0f;

class SCNMaterial;

// One visual channel of a material (diffuse, ambient, emission). Its contents are a colour or
// nothing.
class SCNMaterialProperty {
public:
    SCNMaterialProperty(const SCNMaterialProperty&) = delete;
    SCNMaterialProperty& operator=(const SCNMaterialProperty&) = delete;

    const std::optional<UIColor>& contents() const { return contents_; }
    void setContents(std::optional<UIColor> contents);

private:
    friend class SCNMaterial;
    SCNMaterialProperty(SCNMaterial& owner, std::optional<UIColor> contents)
        : owner_(owner), contents_(contents) {}

    SCNMaterial& owner_;
    std::optional<UIColor> contents_;
};

// What the renderer receives for a material.
struct SCNMaterialSnapshot {
    std::optional<UIColor> diffuse;
    std::optional<UIColor> ambient;
    std::optional<UIColor> emission;
    bool doubleSided = false;
    SCNLightingModel lightingModel = SCNLightingModelBlinn;
    bool locksAmbientWithDiffuse = false;
    SCNColorMask colorBufferWriteMask = SCNColorMaskAll;
    bool readsFromDepthBuffer = true;
    bool writesToDepthBuffer = true;
};

class SCNMaterial {
public:
    static std::shared_ptr<SCNMaterial> material();
    SCNMaterial() = default;
    SCNMaterial(const SCNMaterial&) = delete;
    SCNMaterial& operator=(const SCNMaterial&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // Diffuse starts white; ambient and emission start empty (black).
    SCNMaterialProperty& diffuse() { return diffuse_; }
    const SCNMaterialProperty& diffuse() const { return diffuse_; }
    SCNMaterialProperty& ambient() { return ambient_; }
    const SCNMaterialProperty& ambient() const { return ambient_; }
    SCNMaterialProperty& emission() { return emission_; }
    const SCNMaterialProperty& emission() const { return emission_; }

    bool isDoubleSided() const { return state_.doubleSided; }
    void setDoubleSided(bool v) { change(state_.doubleSided, v); }
    SCNLightingModel lightingModelName() const { return state_.lightingModel; }
    void setLightingModelName(SCNLightingModel v) { change(state_.lightingModel, v); }
    bool locksAmbientWithDiffuse() const { return state_.locksAmbientWithDiffuse; }
    void setLocksAmbientWithDiffuse(bool v) { change(state_.locksAmbientWithDiffuse, v); }
    SCNColorMask colorBufferWriteMask() const { return state_.colorBufferWriteMask; }
    void setColorBufferWriteMask(SCNColorMask v) {
        change(state_.colorBufferWriteMask, static_cast<SCNColorMask>(v & SCNColorMaskAll));
    }
    bool readsFromDepthBuffer() const { return state_.readsFromDepthBuffer; }
    void setReadsFromDepthBuffer(bool v) { change(state_.readsFromDepthBuffer, v); }
    bool writesToDepthBuffer() const { return state_.writesToDepthBuffer; }
    void setWritesToDepthBuffer(bool v) { change(state_.writesToDepthBuffer, v); }

    // The current state as an immutable value; the same object until the material changes.
    std::shared_ptr<const SCNMaterialSnapshot> snapshot() const;

private:
    friend class SCNMaterialProperty;
    template <typename T> void change(T& field, T value) {
        if (!(field == value)) {
            field = value;
            touch();
        }
    }
    void touch() { cached_.reset(); }

    std::string name_;
    SCNMaterialProperty diffuse_{*this, UIColor::whiteColor()};
    SCNMaterialProperty ambient_{*this, std::nullopt};
    SCNMaterialProperty emission_{*this, std::nullopt};
    SCNMaterialSnapshot state_; // the non-colour settings; colours live in the properties
    mutable std::shared_ptr<const SCNMaterialSnapshot> cached_;
};

} // namespace vantri
