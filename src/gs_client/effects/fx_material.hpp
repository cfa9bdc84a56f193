#pragma once
// The effect material: every particle, ribbon and beam is drawn with it.
//
// A material either has a formula (`perm` != 0: a numbered permutation of the
// generated formula module, translated into GLSL by the renderer's effect
// translator) or draws the plain look: its first texture times the particle
// colour. The pipeline key is (blend, perm, lit): materials sharing it share
// one GL program; tint, debug view and the dynamic-parameter bits are uniform
// data. A permutation the translator cannot handle draws the plain look.
//
//   FxMaterial m = fx_material_new(1, 0, 0b0001, {tex});
//   auto custom = fx_material_custom(world.resource_mut<FxShaders>(), m);
//   world.spawn(Transform{}, Mesh3d{mesh}, MeshCustomMaterial{materials.add(custom)});
//
// Definitions: `fx_material_load_definitions` reads which source materials
// have a formula ("recovered/effects/fx_materials.json") and the generated
// module ("assets/generated/effects/fx_perms.wgsl"), once at start-up.
#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>
#include <glm/gtc/type_precision.hpp>

#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/custom_material.hpp"
#include "whorl/gfx/shader_library.hpp"

namespace gs_sim {
struct AssetRoot;
}

namespace gs_client {

enum class FxBlend : std::uint8_t { Alpha = 0, Additive = 1, Modulate = 2 };

// The material's uniform block, std140: tint, then flags (x blend, y debug
// view, z dynamic-parameter bits, w 0).
struct FxParams {
    glm::vec4 tint{1.0f};
    glm::u32vec4 flags{0u};
    bool operator==(const FxParams&) const = default;
};
static_assert(sizeof(FxParams) == 32);

struct FxMaterial {
    FxParams params;
    std::array<whorl::Handle<whorl::Texture>, 6> tex{};  // null: the fallback image
    FxBlend blend = FxBlend::Alpha;
    std::uint32_t perm = 0;
    bool lit = false;
};

struct FxMaterialKey {
    FxBlend blend = FxBlend::Alpha;
    std::uint32_t perm = 0;
    bool lit = false;
    auto operator<=>(const FxMaterialKey&) const = default;
};
FxMaterialKey fx_material_key(const FxMaterial& m);

// The debug view a `GS_FX_DEBUG` text selects: an unsigned 32-bit decimal
// number with an optional leading "+"; anything else (unset, empty, a sign,
// spaces, a fraction, out of range) is 0.
std::uint32_t fx_debug_view_parse(std::optional<std::string_view> text);

// The material constructor: tint 1, flags (blend, debug view, dyn_bits, 0),
// the first six textures, lit false. The debug view is read from
// `GS_FX_DEBUG` on every call with perm != 0 (0 otherwise). A blend byte
// above 2 draws as `Alpha`.
FxMaterial fx_material_new(std::uint8_t blend, std::uint32_t perm, std::uint32_t dyn_bits,
                           std::span<const std::optional<whorl::Handle<whorl::Texture>>> textures);
// The same with the debug view given (tests, and the reader of the variable).
FxMaterial fx_material_new_with_debug(std::uint8_t blend, std::uint32_t perm, std::uint32_t dyn_bits,
                                      std::span<const std::optional<whorl::Handle<whorl::Texture>>> textures,
                                      std::uint32_t debug_view);
inline FxMaterial fx_debug_mode(std::uint8_t blend, std::uint32_t perm, std::uint32_t dyn_bits,
                                std::span<const std::optional<whorl::Handle<whorl::Texture>>> textures) {
    return fx_material_new(blend, perm, dyn_bits, textures);
}

// ---- specialisation

// The ten vertex attributes by name, id and location 0 to 9.
const std::vector<whorl::gfx::CustomAttribute3d>& fx_vertex_attributes();
inline constexpr std::uint32_t kFxDynId = 0x2B922D35;
inline constexpr std::uint32_t kFxMiscId = 0x2B922D36;
inline constexpr std::uint32_t kFxDyn1Id = 0x2B922D37;
inline constexpr std::uint32_t kFxDyn2Id = 0x2B922D38;
inline constexpr std::uint32_t kFxDyn3Id = 0x2B922D39;
// FX_EXACT, FX_PERM and FX_LIT, only for perm != 0.
std::map<std::string, std::string> fx_shader_defines(const FxMaterialKey& key);
whorl::gfx::CustomBlend fx_custom_blend(FxBlend b);

// The shader sources of each key, built once. A permutation is translated
// from the generated module when first used; one that fails (or no module)
// keeps the plain look, with one warning.
struct FxShaders {
    std::optional<std::string> module;  // the generated formula module's text
    std::map<std::uint32_t, std::optional<std::string>> translated;
    std::map<FxMaterialKey, std::pair<std::string, std::string>> sources;  // vertex, fragment
    std::uint64_t compositions = 0;  // keys built so far
};

// Whether the key draws its formula (defined and translated).
bool fx_shaders_has_formula(FxShaders& shaders, std::uint32_t perm);
// The renderer's custom material for `m`.
whorl::gfx::CustomMaterial fx_material_custom(FxShaders& shaders, const FxMaterial& m);
// What the renderer binds for `m`: the six textures under their sampler names
// (an empty handle draws the renderer's white image) and the parameters, the
// tint in `u_params[0]` and the flags in `u_params[1]`.
void fx_material_bind_group(const FxMaterial& m, whorl::gfx::CustomMaterial& c);

// ---- definitions

struct FxTexture {
    std::string path;
    bool srgb = true;
    bool clamp = false;
    bool operator==(const FxTexture&) const = default;
};

struct FxFormula {
    std::vector<FxTexture> textures;
    std::uint32_t perm = 0;
    bool lit = false;
    FxBlend blend = FxBlend::Alpha;
    bool operator==(const FxFormula&) const = default;
};
using FxMaterialDef = FxFormula;
using FxTextureEntry = FxTexture;

struct FxMaterialDefs {
    // The modules the effect shader imports: "gs_client::fx_common" always,
    // then the generated module's path when the definitions loaded.
    std::vector<std::string> shaders;
    std::vector<whorl::Handle<whorl::Texture>> texture_handles;
    std::map<std::string, FxFormula, std::less<>> formulas;
    std::map<std::string, std::string, std::less<>> skipped;
    std::optional<std::string> module;  // the generated module's text
};

inline constexpr std::string_view kFxMaterialsFile = "recovered/effects/fx_materials.json";
inline constexpr std::string_view kFxPermsAsset = "generated/effects/fx_perms.wgsl";

// Reads the definitions and the generated module; starts loading every
// formula texture once. Never fails: a missing or broken file gives the
// fx_common entry and empty maps (one warning).
FxMaterialDefs fx_material_load_definitions(whorl::AssetServer* server, const gs_sim::AssetRoot& root);
// The same from the file texts (none: missing); what the loader runs.
FxMaterialDefs fx_material_definitions_from(whorl::AssetServer* server, const gs_sim::AssetRoot& root,
                                            std::optional<std::string_view> json_text,
                                            std::optional<std::string> module_text);

// Loads the texture when "assets/" + path under the data root is a file
// (paths with ".." or a root read as missing); none otherwise.
std::optional<whorl::Handle<whorl::Texture>> assets_load_image_if_exists(whorl::AssetServer* server,
                                                                         const gs_sim::AssetRoot& root,
                                                                         const FxTexture& texture);
// The image settings of a formula texture.
whorl::ImageLoaderSettings fx_texture_settings(const FxTexture& texture);

// True when the material was left out with a reason naming refraction or
// scene colour (case-sensitive).
bool fx_material_needs_scene(const FxMaterialDefs& defs, std::string_view material);
inline bool fx_material_is_skipped(const FxMaterialDefs& defs, std::string_view material) {
    return fx_material_needs_scene(defs, material);
}

// Registers `FxShaders` (the definitions' module is moved in when they load).
void fx_material_plugin(whorl::App& app);

}  // namespace gs_client
