#pragma once
// Material overrides: the corrections the preparation tool wrote for the
// converted glTF materials ("recovered/materials/overrides.json", keyed by
// the source material path in the material extras) and for meshes without a
// source material ("recovered/materials/unresolved_meshes.json": water or
// hidden). Loaded once at start-up; applied to each glTF mesh entity the
// first frame after its scene spawned it.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>
#include <nlohmann/json_fwd.hpp>

#include "whorl/assets.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/world.hpp"

namespace gs_client {

struct MaterialOverride {
    std::optional<std::string> base_texture;
    std::optional<std::string> emissive_texture;
    std::optional<glm::vec3> tint;
    std::optional<float> opacity;
    std::optional<glm::vec3> emissive;
    std::optional<whorl::gfx::AlphaMode> alpha;
    float clip = 0.3333f;
    bool double_sided = false;
};

struct MaterialOverrides {
    std::vector<whorl::Handle<whorl::Texture>> textures;
    std::map<std::string, MaterialOverride, std::less<>> overrides;
    std::map<std::uint64_t, whorl::Handle<whorl::gfx::StandardMaterial>> replaced;
    std::map<std::string, std::optional<glm::vec3>, std::less<>> unresolved;
    std::map<std::string, whorl::Handle<whorl::gfx::StandardMaterial>, std::less<>> water;
    std::set<std::uint64_t> stripped;
    std::uint64_t changed = 0;
    whorl::Tick seen = 0;  // the last run of the apply system
};

MaterialOverride materials_read_override(const nlohmann::json& v);
std::optional<glm::vec3> materials_read_unresolved_mesh(const nlohmann::json& v);
std::map<std::string, MaterialOverride, std::less<>> materials_build_override_map(const nlohmann::json& doc);
std::map<std::string, std::optional<glm::vec3>, std::less<>> materials_build_unresolved_map(const nlohmann::json& doc);
// The override material of the converted material `m`; loaded textures are
// appended to `textures` (no server: none loaded).
whorl::gfx::StandardMaterial materials_build_override(const whorl::gfx::StandardMaterial& m, const MaterialOverride& o,
                                                      whorl::AssetServer* server,
                                                      std::vector<whorl::Handle<whorl::Texture>>& textures);
whorl::gfx::StandardMaterial materials_water(glm::vec3 colour);
// A relative path without ".." segments, a root, a drive or backslashes.
bool materials_safe_asset_path(std::string_view p);

// The start-up system and the per-frame system.
void materials_load_overrides(whorl::World& world);
void materials_apply_overrides(whorl::World& world);

}  // namespace gs_client
