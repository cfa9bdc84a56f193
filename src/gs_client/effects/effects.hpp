#pragma once
// The effect library and the readers it repairs and decodes its records with.
//
// The library maps an effect name to its emitters; `effects_spawn_named`
// makes an instance of one at a view point (metres, Y up). Emitter records
// are JSON objects as converted from the source engine; before one enters the
// library it passes `effects_admit_emitter`, which copies it, marks event
// sources, flags or drops GPU emitters without a lifetime, runs the library's
// repairs and decoder (callables, so tests stub them) and drops emitters
// whose mesh file is missing. The readers never fail: a wrong kind reads as
// null.
//
//   auto e = effects_spawn_named(cmd, library, "hit_generic", at, glm::quat(1, 0, 0, 0), {}, 1.0f);
//
// Also here: the effects' developer switches (an effect to preview, the
// automatic skill release, an effect screenshot series, the material
// overrides off).
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string_view>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json_fwd.hpp>

#include "gs_sim/core/id.hpp"
#include "whorl/entity.hpp"
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gs_client {

struct ShowEffect {
    std::optional<std::string> key;
};

struct AutoRelease {
    std::optional<float> seconds;
};

// An effect screenshot series; present only when one was asked for.
struct VfxShots {
    std::string name;
    std::vector<float> times;
    std::optional<std::string> monster_attack;
    std::uint32_t skip = 0;
};

// Material overrides off.
struct RawMaterials {
    bool on = false;
};

}  // namespace gs_client

namespace whorl {
class CommandBuffer;
class World;
}  // namespace whorl
namespace gs_sim {
struct AssetRoot;
}

namespace gs_client {

struct FxMaterialDefs;
using EffectJson = nlohmann::json;

// ---- the library

// One decoded emitter; the library half fills in what its particles need.
struct EmitterDef {
    std::string name;
    std::string material;                  // source material path, may be empty
    std::optional<std::string> mesh_file;  // asset-root relative
    bool gpu_without_lifetime = false;
};

struct EffectLibrary {
    std::map<std::string, std::vector<EmitterDef>, std::less<>> effects;
    bool contains(std::string_view name) const { return effects.contains(name); }
};

// An effect instance.
struct Effect {
    std::string name;
    float age = 0.0f;
    std::optional<float> duration;
    float scale = 1.0f;
};

// A light of an effect instance; `value` is what dimming scales.
struct EffectLight {
    float value = 0.0f;
};

// A beam drawn from the effect to `end` (view metres), shaken by `jitter`.
struct Beam {
    glm::vec3 end{0.0f};
    float jitter = 0.0f;
};

// A new effect instance at `pos` turned by `rot`; none when the library lacks
// the name (nothing is spawned).
std::optional<whorl::Entity> effects_spawn_named(whorl::CommandBuffer& commands, const EffectLibrary& library,
                                                 std::string_view name, glm::vec3 pos, glm::quat rot,
                                                 std::optional<float> duration, float scale);
// Queues: each direct child of `effect` has its `EffectLight` value and its
// point light's intensity multiplied by `factor`.
void effects_scale_lights(whorl::CommandBuffer& commands, whorl::Entity effect, float factor);

// Start-up: the material definitions, then the library from
// "recovered/effects/effects.json" (both inserted as resources).
void effects_load_library(whorl::World& world);
// The names that the effect's event spawns give as "source_emitter".
std::set<std::string, std::less<>> effects_event_source_names(const EffectJson& emitters);

// ---- admission of emitter records

struct EmitterAdmitContext {
    const std::set<std::string, std::less<>>* event_sources = nullptr;
    std::string_view effect;
    const EffectJson* emitters = nullptr;  // the effect's emitter list
    const FxMaterialDefs* defs = nullptr;
};

// The library's repairs and decoder, as callables.
struct EmitterSteps {
    std::function<void(EffectJson&, std::string_view effect)> repair_by_name;
    std::function<void(EffectJson&, const EffectJson& emitters)> repair_mesh;
    std::function<std::optional<EmitterDef>(const EffectJson&, const FxMaterialDefs*)> decode;
};

std::optional<EmitterDef> effects_admit_emitter(const EmitterAdmitContext& cx, const EffectJson& record,
                                                const EmitterSteps& steps, const gs_sim::AssetRoot& root);
// The decoder of the emitter's name, material and first existing mesh file
// (no repairs); emitters whose material needs the scene are left out.
EmitterSteps effects_basic_steps(const gs_sim::AssetRoot& root);
// The library of a parsed effect file: effects in name order, each with the
// emitters `steps` admit; effects left without emitters are not in it.
EffectLibrary effects_library_from(const EffectJson& doc, const FxMaterialDefs* defs, const EmitterSteps& steps,
                                   const gs_sim::AssetRoot& root);

// ---- readers

// Kind-strict JSON equality: 1 != 1.0 (unsigned against float), NaN never
// equal, texts by bytes, lists and objects member by member.
bool effects_json_equal(const EffectJson& a, const EffectJson& b);
// Some element is a text containing "AddVelocity".
bool effects_mentions_add_velocity(const EffectJson& list);
inline bool effects_has_add_velocity_module(const EffectJson& list) { return effects_mentions_add_velocity(list); }
// The first CPU mesh emitter with the same "mesh_glb" and a lifetime.
std::optional<EffectJson> effects_find_gpu_mesh_template(const EffectJson& emitters, const EffectJson& mesh);
std::optional<EffectJson> effects_find_cpu_mesh_sibling(const EffectJson& emitters, const EffectJson& mesh);
bool effects_name_has_word(std::span<const std::string_view> words, std::string_view a, std::string_view b);
inline bool effects_name_or_texture_has_word(std::span<const std::string_view> words, std::string_view a,
                                             std::string_view b) {
    return effects_name_has_word(words, a, b);
}
double effects_largest_magnitude(const EffectJson& list);
inline double effects_max_abs_in_arrays(const EffectJson& list) { return effects_largest_magnitude(list); }
// "vector_params"[name] of `object` for the first name holding a list.
std::optional<EffectJson> effects_first_vector_param(std::span<const std::string_view> names,
                                                     const EffectJson& object);
std::optional<EffectJson> effects_find_vector_param(std::span<const std::string_view> names,
                                                    const EffectJson& object);
using CurveKeys = std::vector<std::pair<double, double>>;
// The (time, value) keys of a curve; malformed keys skipped.
CurveKeys effects_curve_keys(const EffectJson& curve);
// The first member (key order) that is a pulse: over two keys, first and
// last below 0.001 in magnitude, some value above 0.5.
std::optional<CurveKeys> effects_find_pulse_curve(const EffectJson& object);
inline std::optional<CurveKeys> effects_gpu_pulse_curve(const EffectJson& object) {
    return effects_find_pulse_curve(object);
}
// [t, s x, s y, s z] per key (null for a non-finite number).
EffectJson effects_scale_curve_to_vec3(const CurveKeys& curve, glm::dvec3 v);
// A text naming a file under the data root's "assets/".
bool effects_asset_exists(const gs_sim::AssetRoot& root, const EffectJson& value);
inline bool assets_file_exists_str(const gs_sim::AssetRoot& root, const EffectJson& value) {
    return effects_asset_exists(root, value);
}
// The value when it is a list of five-element lists (empty passes).
std::optional<EffectJson> effects_keep_color_key_list(const EffectJson* value);

// ---- colour curves

struct ColorKey {
    float t = 0.0f;
    glm::vec4 color{0.0f};
};
using ColorCurves = std::array<std::vector<ColorKey>, 4>;
// Linear between the keys around t; the end keys outside; 0 for no keys.
glm::vec4 effects_sample_color_keys(const ColorCurves& curves, std::size_t index, float t);

// ---- spawns for the views

struct EffectsSpawnContext {
    whorl::CommandBuffer& commands;
    const EffectLibrary& library;
};
// The effect at p (view metres) with a `Beam` to 7 m above it, jitter 0.35.
std::optional<whorl::Entity> effects_spawn_with_beam(const EffectsSpawnContext& cx, glm::vec3 p,
                                                     std::string_view effect);
// The effect at simulation point q (cm) following the object `target`.
std::optional<whorl::Entity> effects_spawn_following(const EffectsSpawnContext& cx, glm::vec3 q,
                                                     gs_sim::SimId target, std::string_view effect);
// The object and its simulation position, when it carries a burn buff.
std::optional<std::pair<gs_sim::SimId, glm::vec3>> effects_burning_target(const whorl::World& world,
                                                                          gs_sim::SimId id, whorl::Entity e);

}  // namespace gs_client
