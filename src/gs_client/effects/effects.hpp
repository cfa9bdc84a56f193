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
//
// The folder gs_client/effects/ is the visual effects: the effect material with its embedded GLSL
// stages, its formula permutations and the definitions loader (`fx_material`), the effect library's
// loading, instances and the readers of its emitter records with the colour curves (`effects`,
// units `effects_library.cpp` and `effects_readers.cpp`), and the skill effects' table, sockets,
// placement, developer drivers and playback (`skill_vfx`). What it needs of the actor views (the
// first-person body, the view roots) it asks through the `SkillVfxViews` hooks, which the client's
// wiring (`core/lib.cpp`) fills from `FpBody` and `ActorView`. The `effects` units go on:
// `effects_decode.cpp` (emitter decoding and the GPU approximations), `effects_particles.cpp` (the
// instances' update, emitter materials and meshes, the particle mesh writer), `effects_batches.cpp`
// (batches and ribbons), `effects_monster.cpp` (the monster effect tables and systems),
// `effects_world.cpp` (thief, projectile, portal and altar effects) and `effects_views.cpp` (summon
// lines, the preview, the pipeline prewarm); beside them `map_vfx.cpp` (map effects and escape
// points) and `materials` (overrides of converted glTF materials).
#include <array>
#include <atomic>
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

#include "gs_client/core/light_power.hpp"
#include "gs_client/effects/fx_material.hpp"
#include "gs_client/effects/materials.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/assets.hpp"
#include "whorl/entity.hpp"
#include <deque>
#include <memory>
#include <variant>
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
namespace gfx {
struct Mesh;
struct CustomMaterial;
}  // namespace gfx
}  // namespace whorl
namespace gs_sim {
struct AssetRoot;
}

namespace gs_client {

struct EmitterSteps;
using FxFormulaDef = FxFormula;
using EffectJson = nlohmann::json;

// The JSON helpers the effect readers share.
namespace fx_json {
// A member of an object; null for a missing key or a value that is not an object.
const EffectJson& at(const EffectJson& v, std::string_view key);
bool is_text(const EffectJson& v, std::string_view text);
// A data file parsed whole; none when it is missing, unreadable or not JSON.
std::optional<EffectJson> read_file(const gs_sim::AssetRoot& root, std::string_view rel);
}  // namespace fx_json

// ---- the library

// One key of a four-component curve (colour or dynamic parameter).
struct Vec4Key {
    float t = 0.0f;
    float x = 1.0f, y = 1.0f, z = 1.0f, w = 1.0f;
    glm::vec4 value() const { return {x, y, z, w}; }
    bool operator==(const Vec4Key&) const = default;
};
// One key of a vector curve, held in view axes: the data's (x, y, z) is
// stored as (x, z, y).
struct Vec3Key {
    float t = 0.0f;
    float x = 0.0f, z = 0.0f, y = 0.0f;
    bool operator==(const Vec3Key&) const = default;
};
inline constexpr std::uint64_t kUnresolvedEmitter = ~std::uint64_t{0};
// Particles spawned where another emitter's particles are or die.
struct EventSpawn {
    std::string source_emitter;
    std::uint64_t source_index = kUnresolvedEmitter;
    std::uint32_t min_count = 1;
    std::uint32_t count = 1;
    std::uint32_t max_per_frame = 1;
    bool on_death = false;
    bool operator==(const EventSpawn&) const = default;
};
struct Burst {
    std::uint32_t count = 0;
    float time = 0.0f;
    bool operator==(const Burst&) const = default;
};
using Pair2 = std::pair<float, float>;
struct Triple3 {
    float t = 0.0f, x = 0.0f, y = 0.0f;
    bool operator==(const Triple3&) const = default;
};

// How an emitter's particles are drawn.
namespace emitter_renderer {
struct Sprite {
    bool operator==(const Sprite&) const = default;
};
struct Mesh {
    std::string path;
    std::vector<Vec3Key> scale_keys;
    bool facing = false;
    bool operator==(const Mesh&) const = default;
};
struct Ribbon {
    std::vector<Pair2> width_keys;
    bool operator==(const Ribbon&) const = default;
};
struct Hidden {
    bool operator==(const Hidden&) const = default;
};
}  // namespace emitter_renderer
using EmitterRenderer = std::variant<emitter_renderer::Sprite, emitter_renderer::Mesh, emitter_renderer::Ribbon,
                                     emitter_renderer::Hidden>;

// One decoded emitter (lengths in cm, data axes, Z up; times in seconds).
struct EmitterDef {
    std::string name;
    std::string material;                  // source material path, may be empty
    std::optional<std::string> mesh_file;  // asset-root relative, mesh emitters
    bool gpu_without_lifetime = false;     // approximated from a GPU emitter

    std::vector<Burst> bursts;
    std::vector<Vec4Key> color_keys;
    std::vector<Pair2> size_over_life;
    std::vector<Triple3> size_over_life_cm;
    std::array<std::vector<Vec4Key>, 4> dynamic_params;
    std::vector<Vec4Key> color_along;
    std::vector<EventSpawn> event_spawns;
    std::optional<std::string> texture;
    std::optional<FxFormulaDef> material_def;
    EmitterRenderer renderer = emitter_renderer::Hidden{};
    bool light = false;
    glm::vec3 light_color{1.0f};
    float light_intensity = 1.0f;
    float light_radius_cm = 400.0f;
    bool sprite_facing_set = false;
    glm::vec3 sprite_facing{0.0f};
    bool sprite_alignment_set = false;
    glm::vec3 sprite_alignment{0.0f};
    glm::vec2 lifetime{-1.0f};
    glm::vec2 speed{0.0f};
    glm::vec2 size{10.0f};
    std::uint32_t subuv_cols = 1, subuv_rows = 1;
    glm::vec2 rotation_deg{0.0f};
    glm::vec2 size_ratio{1.0f};
    float rate = 0.0f;
    float per_cm = 0.0f;
    float loop_duration = 0.0f;
    float cone_max_angle_deg = 180.0f;
    glm::vec3 cone_axis{0.0f, 0.0f, 1.0f};
    float spawn_radius_cm = 0.0f;
    glm::vec3 gravity{0.0f};
    float drag = 0.0f;
    bool loops = true;
    bool alpha_blend = false;
    bool subuv_blend = false;
    bool local_space = false;
    bool beam_end_bone = false;
    std::uint8_t event_source_roles = 0;
    std::uint8_t facing = 0;
    std::uint8_t alignment = 0;

    bool is_ribbon() const { return std::holds_alternative<emitter_renderer::Ribbon>(renderer); }
    bool is_hidden() const { return std::holds_alternative<emitter_renderer::Hidden>(renderer); }
    const emitter_renderer::Mesh* mesh() const { return std::get_if<emitter_renderer::Mesh>(&renderer); }
};

// The shape of a mesh particle's model, read once from its loaded mesh.
struct ParticleShape {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;  // of unit length
    std::vector<glm::vec2> uvs;
    std::vector<std::uint32_t> indices;
    glm::vec3 center{0.0f};
    glm::vec3 half_extents{0.0f};
};

struct EffectLibrary {
    std::map<std::string, std::vector<EmitterDef>, std::less<>> effects;
    // Runtime caches: one material per (effect, emitter), one mesh per model
    // path, one shape per loaded model.
    std::map<std::pair<std::string, std::size_t>, whorl::Handle<whorl::gfx::CustomMaterial>> materials;
    std::map<std::string, whorl::Handle<whorl::gfx::Mesh>, std::less<>> meshes;
    std::map<std::string, std::shared_ptr<const ParticleShape>, std::less<>> mesh_vertex_cache;
    std::set<std::string, std::less<>> missing_mesh_effects;
    bool contains(std::string_view name) const { return effects.contains(name); }
    const std::vector<EmitterDef>* find(std::string_view name) const {
        auto it = effects.find(name);
        return it == effects.end() ? nullptr : &it->second;
    }
};

// An effect instance. Its orientation lives in `rotation` (the transform
// keeps identity); the per-emitter lists have one element per emitter.
struct Effect {
    std::string name;
    float age = 0.0f;
    std::optional<float> duration;
    float scale = 1.0f;
    std::optional<glm::vec3> last_position;
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    std::vector<float> rate_carry;
    std::vector<float> distance_carry;
    std::vector<std::optional<whorl::Entity>> ribbons;
    std::vector<std::optional<whorl::Entity>> batches;
    std::uint32_t rng = 1;
    bool started = false;
};

// A light of an effect instance; `value` is what dimming scales: the light's
// intensity before its fade.
struct EffectLight {
    float value = 0.0f;
    float fade = 0.1f;
    bool steady = false;
};

// A beam drawn from the effect to `end` (view metres), shaken by `jitter`.
struct Beam {
    glm::vec3 end{0.0f};
    float jitter = 0.0f;
};

// Where an effect sits relative to an anchor: offset in simulation
// centimetres (x, y, z with Z up), turned by the anchor.
struct EffectPlacement {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    std::string name;
    glm::vec3 offset{0.0f};
    float scale = 1.0f;
    bool auto_activate = true;
};

// ---- particles, ribbons and their meshes (metres, view axes)

struct Particle {
    glm::quat frame{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    glm::vec3 acceleration{0.0f};
    float drag = 0.0f;
    float age = 0.0f;
    float lifetime = 0.02f;
    glm::vec2 random{0.0f};
    float scale = 1.0f;
    float spin = 0.0f;
};

// The live particles of one emitter of one instance, drawn as one mesh.
struct Batch {
    std::string name;
    std::size_t emitter = 0;
    std::vector<Particle> particles;
    whorl::Handle<whorl::gfx::Mesh> mesh;
    whorl::Entity effect;
    bool local_space = false;
};

struct RibbonFollow {
    float t = 0.0f;
    glm::vec3 offset{0.0f};
};
struct RibbonPoint {
    std::optional<RibbonFollow> follow;  // beam points only
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    float age = 0.0f;
    float lifetime = 0.02f;
};
inline constexpr std::size_t kRibbonMaxPoints = 96;
struct Ribbon {
    std::string name;
    std::size_t emitter = 0;
    std::vector<RibbonPoint> points;  // oldest first
    whorl::Handle<whorl::gfx::Mesh> mesh;
    whorl::Entity effect;
    std::optional<whorl::Entity> beam;
    glm::vec3 acceleration{0.0f};
    float drag = 0.0f;
};

// A particle's or ribbon point's location or death this frame.
struct FxEvent {
    whorl::Entity effect;
    std::size_t emitter = 0;
    glm::vec3 position{0.0f};
    bool died = false;
};
struct FxEvents {
    std::vector<FxEvent> list;
};
// The particle update's own state: the live-limit warning is given once.
struct FxUpdateState {
    bool warned = false;
};
inline constexpr std::size_t kMaxLiveParticles = 4000;

// The ten vertex lists and the index list of a particle mesh.
struct ParticleMeshArrays {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec2> uv0;
    std::vector<glm::vec2> uv1;
    std::vector<glm::vec4> colors;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec4> dyn0, dyn1, dyn2, dyn3;
    std::vector<glm::vec4> misc;
    std::vector<std::uint32_t> indices;
    void clear();
};
void particle_mesh_push_vertex(ParticleMeshArrays& a, glm::vec3 position, glm::vec2 uv0, glm::vec2 uv1,
                               glm::vec4 color, glm::vec3 normal, const std::array<glm::vec4, 4>& dyn, glm::vec4 misc);
// The mesh of the arrays (consumed); empty indices get the invisible
// placeholder triangle.
whorl::gfx::Mesh effects_build_particle_mesh(ParticleMeshArrays&& a);
// The same into an existing mesh, in place: the arrays' vectors and the
// mesh's old ones trade places, so both keep their storage from frame to
// frame (the arrays come back cleared).
void effects_refill_particle_mesh(ParticleMeshArrays& a, whorl::gfx::Mesh& mesh);

// The (effect, emitter) material, built and cached on first use.
whorl::Handle<whorl::gfx::CustomMaterial> effects_emitter_material(whorl::World& world, EffectLibrary& library,
                                                                   std::string_view effect, std::size_t index,
                                                                   const EmitterDef& emitter);
// The texture a plain emitter draws: the prepared variant when it exists.
std::optional<std::string> effects_emitter_texture_path(const gs_sim::AssetRoot& root, const EmitterDef& emitter);
std::uint32_t effects_dyn_mask(const EmitterDef& emitter);
// Requests a mesh emitter's model once per path.
void effects_emitter_mesh(whorl::World& world, EffectLibrary& library, const EmitterDef& emitter);

// One xorshift32 step; a number in [0, 1].
float effects_rng_next(std::uint32_t& s);
// The shortest rotation from a to b (opposite: a half turn about a
// perpendicular).
glm::quat effects_shortest_arc(glm::vec3 a, glm::vec3 b);
// Value sampling of (t, value) keys: ends held, linear between.
glm::vec4 effects_sample_vec4(const std::vector<Vec4Key>& keys, float t, glm::vec4 none);
// The emitter's dynamic-parameter curve `index` (0 to 3) at normalised age t;
// (0, 0, 0, 0) for a curve without keys.
glm::vec4 effects_sample_color_keys(const EmitterDef& em, float t, std::size_t index);
float effects_sample_pairs(const std::vector<Pair2>& keys, float t, float none);

// The per-frame systems, in this order after the spawners.
void effects_update_particles(whorl::World& world);
void effects_update_batches(whorl::World& world);
void effects_update_ribbons(whorl::World& world);
// The client's wiring names: the particle update then the batches; the
// ribbons.
void particles(whorl::World& world);
void ribbons(whorl::World& world);

// ---- monster effect tables

struct ChainLink {
    std::string bone;
    glm::vec3 offset{0.0f};  // cm
    bool operator==(const ChainLink&) const = default;
};
struct MonsterVfxEffect {
    std::string system;  // "sys:" + the particle system's last path segment
    float start = 0.0f;
    std::optional<float> duration;
    std::vector<ChainLink> chain;
    float scale = 1.0f;
};
// Montage name -> the effects it plays on the monster's bones.
struct MonsterVfx {
    std::map<std::string, std::vector<MonsterVfxEffect>, std::less<>> montages;
    bool empty() const { return montages.empty(); }
};
struct AbilityActor {
    std::string actor;
    std::string via;
};
using ParticlePlacement = EffectPlacement;
struct ActorDecal {
    std::optional<std::string> mask;
    glm::vec2 size{0.0f};
    glm::vec3 color{1.0f};
};
struct ActorVfx {
    std::vector<ParticlePlacement> niagara;
    std::vector<ActorDecal> decals;
    std::map<std::string, std::vector<std::string>, std::less<>> sounds;
};
struct MonsterActorVfx {
    std::map<std::string, std::vector<AbilityActor>, std::less<>> abilities;
    std::map<std::string, ActorVfx, std::less<>> actors;
};
// "sys:" + the text after the last "/".
std::string effects_system_name(std::string_view path);
MonsterVfx monster_vfx_from(const EffectJson& doc);
MonsterActorVfx monster_actor_vfx_from(const EffectJson& doc, const gs_sim::AssetRoot& root);
// The two files under the data root, with their log lines.
MonsterVfx effects_load_monster_vfx();
MonsterActorVfx monster_actor_vfx_load();
std::optional<std::string> monster_actor_vfx_sound(const ActorVfx& actor, std::string_view property);
const ActorVfx* monster_actor_vfx_find_actor(const MonsterActorVfx& table, std::string_view ability,
                                             std::span<const std::string_view> via, const EffectLibrary* library);
const ActorVfx* monster_actor_vfx_for_ability(const whorl::World& world, const MonsterActorVfx& table,
                                              const EffectLibrary* library, gs_sim::SimId owner, std::uint8_t source,
                                              std::uint8_t ability, std::span<const std::string_view> via);
// The same answers for a monster's ability seen from the world (none, or
// false, before the table is loaded): a sound property ("LaunchSound",
// "LoopSound", ...) of the actor record that the ability spawns through
// `via`, whether that record exists, and the effect names it lists.
std::optional<std::string> monster_actor_vfx_sound(const whorl::World& world, gs_sim::SimId owner,
                                                   std::uint8_t source, std::uint8_t ability,
                                                   const std::vector<std::string_view>& via,
                                                   std::string_view property);
bool monster_actor_vfx_for_ability(const whorl::World& world, gs_sim::SimId owner, std::uint8_t source,
                                   std::uint8_t ability, const std::vector<std::string_view>& via);
std::optional<std::vector<std::string>> monster_actor_vfx_effect_names(
    const whorl::World& world, gs_sim::SimId owner, std::uint8_t source, std::uint8_t ability,
    const std::vector<std::string_view>& via);
// The aura view's decal for an ability (its `AuraDecalSource`): the first
// decal of the actor the ability's "SpawnActor" names in `MonsterActorVfx`.
struct AuraDecalSpec;
std::optional<AuraDecalSpec> monster_actor_vfx_aura_decal(const whorl::World& world, std::string_view ability);

// A monster's shot whose hit radius reaches this many centimetres is a
// wide bolt: it flies as the wizard's missile and lands as ice.
inline constexpr float kWideShotRadius = 15.0f;

// What the monster ability effects keep of each flying projectile.
struct ShotTrackEntry {
    glm::vec3 position{0.0f};  // cm
    glm::vec3 direction{1.0f, 0.0f, 0.0f};
    std::string_view impact;
};
struct ShotTrack {
    std::map<gs_sim::SimId, ShotTrackEntry> shots;
};
// The hit effect of a hit event's fields; none: only the critical flash.
std::optional<std::string_view> effects_hit_effect_name(const whorl::World& world, std::uint8_t source,
                                                        std::uint8_t detail, bool guarded,
                                                        const std::string* target_kit_name);
void effects_monster_ability_vfx(whorl::World& world);
void effects_monster_bone_vfx(whorl::World& world);
// Wiring names.
void monster_ability_effects(whorl::World& world);
void monster_bone_effects(whorl::World& world);

// ---- thief, portal, altar and projectile effects

struct ThiefTrackEntry {
    bool montage_seen = false;
    std::uint32_t last_play = 0;
    std::optional<whorl::Entity> trail;
    bool woke = false;
};
struct ThiefTrack {
    std::map<gs_sim::SimId, ThiefTrackEntry> thieves;
};
// The last runs of the world effects' added-component filters.
struct WorldVfxState {
    whorl::Tick seen = 0;
};
void effects_thief_vfx(whorl::World& world);
// The effects a level's portals (the way down, the way out) and altars wear.
inline constexpr std::string_view kPortalDownEffect = "portal_red";
inline constexpr std::string_view kPortalOutEffect = "portal_blue";
inline constexpr std::string_view kAltarEffect = "altar_relive";
void effects_world_vfx(whorl::World& world);
void thief_effects(whorl::World& world);
void world_effects(whorl::World& world);

// ---- map effects

struct PlacedEffect {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    std::string name;
    glm::vec3 position{0.0f};  // view metres
    float scale = 1.0f;
};
struct EscapePoint {
    glm::vec3 position{0.0f};  // simulation cm
    std::vector<std::size_t> effects;
};
struct MapVfx {
    std::vector<PlacedEffect> placed;
    std::vector<EscapePoint> escape_points;
    std::optional<std::string> map;
    std::map<std::size_t, whorl::Entity> live;
    std::set<std::size_t> escape_effects;
    std::set<std::size_t> started;
    std::size_t reported = 0;
};
inline constexpr float kMapVfxRange = 25.0f;
inline constexpr std::size_t kMapVfxMax = 32;
// The quaternion of a 3 x 3 matrix given column by column.
glm::quat map_vfx_rotation(const std::array<float, 9>& a);
// One effect object; none when its name is not in the library.
std::optional<PlacedEffect> map_vfx_decode(const EffectJson& e, glm::vec3 offset_cm, const EffectLibrary& library);
// Adds a floor's two files (parsed; null: missing); returns the rejected count.
std::size_t map_vfx_add_floor(MapVfx& m, const EffectJson& placed, const EffectJson& escapes, glm::vec3 offset_cm,
                              const EffectLibrary& library);
bool map_vfx_start_escape_point(MapVfx& m, glm::vec3 probe_cm);
// The placed effects to play around the camera, nearest first.
std::vector<std::size_t> map_vfx_wanted(const MapVfx& m, glm::vec3 camera);
void map_vfx_update(whorl::World& world);
void map_effects(whorl::World& world);

// ---- summon lines, the effect preview and the pipeline prewarm

struct SummonLine {
    gs_sim::SimId summoned;
};
struct SummonLineEnds {
    glm::vec3 start{0.0f};
    glm::vec3 end{0.0f};
};
// The totem and its summon in view metres; none unless the owner is a
// monster named "Totem...".
std::optional<SummonLineEnds> summon_line_ends(const whorl::World& world, gs_sim::SimId summoned);
void effects_summon_lines(whorl::World& world);
void summon_lines(whorl::World& world);

struct ShowEffectState {
    float next = 0.0f;
    std::optional<whorl::Entity> held;
};
// The preview's height (cm) and whether it swings.
float effects_preview_height_cm(std::string_view name);
void effects_show_effect(whorl::World& world);
void show_effect_view(whorl::World& world);

// The renderer's backlog of effect programs, shared with the prewarm.
struct FxPrewarmCounter {
    std::shared_ptr<std::atomic<std::uint32_t>> value = std::make_shared<std::atomic<std::uint32_t>>(0);
};
struct FxPrewarmQueue {
    std::vector<std::pair<std::uint32_t, bool>> pending;
    std::size_t total = 0;
    float wait = 0.0f;
    bool planned = false;
    whorl::Handle<whorl::gfx::Mesh> empty_mesh;
};
struct FxPrewarm {
    float age = 0.0f;
};
// The distinct (perm, lit) pairs of the definitions, in their order.
std::vector<std::pair<std::uint32_t, bool>> effects_prewarm_pairs(const FxMaterialDefs& defs);
void effects_prewarm_counter_setup(whorl::App& app);
void effects_prewarm(whorl::World& world);
void effect_prewarm(whorl::World& world);
// Effects pre-warmed so far and the total queued; none when nothing is queued
// or every draw has been made and compiled.
std::optional<std::pair<std::size_t, std::size_t>> effect_prewarm_progress(whorl::World& world);

// ---- worn-gear meshes of the character suits

struct GearMeshRow {
    std::uint32_t item = 0;
    std::vector<std::string> paths;  // one or two, asset-root relative
};
// The built-in table: 150 rows by ascending item id.
const std::vector<GearMeshRow>& gear_mesh_table();
// The mesh files of worn items, in slot order, that exist under "assets/".
struct GearMeshPaths {
    std::vector<std::uint32_t> items;  // worn item ids in slot order
    std::size_t next_item = 0;
    const GearMeshRow* row = nullptr;
    std::size_t next_path = 0;
};
std::optional<std::string_view> gear_mesh_paths_next(GearMeshPaths& it, const gs_sim::AssetRoot& root);

// Where the library's GPU-emitter pass and the decoder look, injectable.
struct FxFilters {
    std::optional<std::string> only;  // GS_FX_ONLY
    std::optional<std::string> hide;  // GS_FX_HIDE
};
// The two filter variables as they are now (not valid UTF-8: unset).
FxFilters fx_filters_from_env();

// ---- emitter decoding
std::optional<Vec4Key> effects_read_vec4_key(const EffectJson& v);
std::optional<Vec3Key> effects_read_vec3_key(const EffectJson& v);
std::optional<EventSpawn> effects_read_event_spawn(const EffectJson& v);
// The next readable entry of "spawn"."events" at or after `cursor` whose
// "mode" is the integer 1, with `cursor` moved past it; none at the end.
// Entries of another or no mode are passed over unread.
std::optional<EventSpawn> effects_next_event_spawn(const EffectJson& events, std::size_t& cursor);
// Every such entry, in array order: `effects_next_event_spawn` run to the end.
std::vector<EventSpawn> effects_read_event_spawns(const EffectJson& events);
std::vector<Vec4Key> effects_read_vec4_keys(const EffectJson& v);
std::vector<Vec3Key> effects_read_vec3_keys(const EffectJson& v);
std::vector<Pair2> effects_read_pairs(const EffectJson& v);
std::vector<Triple3> effects_read_triples(const EffectJson& v);
std::vector<Burst> effects_read_bursts(const EffectJson& v);
glm::vec4 effects_read_rgba(const EffectJson& v);
glm::vec3 effects_read_tint_rgb(const EffectJson& v);
glm::vec3 effects_read_shadow_rgb(const EffectJson& v);
float effects_mesh_scale_component(const EffectJson& emitter, std::size_t i);
// The emitter record of one (copied, repaired) emitter object; none rejects.
// With a data root the model is the first "mesh_glb" entry naming a file
// there; without one, the first text.
std::optional<EmitterDef> effects_decode_emitter(const EffectJson& e, const FxMaterialDefs* defs,
                                                 const FxFilters& filters, const gs_sim::AssetRoot* root = nullptr);
// True unless a mesh emitter's model is not a file under "assets/".
bool effects_mesh_file_exists(const gs_sim::AssetRoot& root, const EmitterDef& def);
// GPU emitters without a lifetime get made-up CPU values.
void effects_approximate_gpu_sprite(std::string_view effect, EffectJson& e);
void effects_approximate_gpu_mesh(EffectJson& e, const EffectJson& emitters);
std::optional<EffectJson> effects_gpu_color_curve(const EffectJson& curves);
std::optional<EffectJson> effects_alpha_key_to_color_key(const EffectJson& key);
EffectJson effects_default_mesh_color();
// The library's own steps: the two approximations and the decoder.
EmitterSteps effects_library_steps(const gs_sim::AssetRoot& root, FxFilters filters);

// ---- loading helpers
glm::vec4 effects_start_color(const EmitterDef& e);
std::optional<glm::vec4> effects_first_start_color(const std::vector<EmitterDef>& list,
                                                   const std::vector<std::size_t>& approximated);
std::optional<glm::vec4> effects_brightest_start_color(const std::vector<EmitterDef>& list,
                                                       const std::vector<std::size_t>& approximated);
// Tints grey approximated emitters, resolves event spawns and sets roles.
void effects_finish_effect(std::vector<EmitterDef>& list, const std::vector<std::size_t>& approximated);
std::set<std::string, std::less<>> effects_missing_mesh_names(const EffectJson& doc, const gs_sim::AssetRoot& root);

// A new effect instance at `pos` turned by `rot`; none when the library lacks
// the name (nothing is spawned).
std::optional<whorl::Entity> effects_spawn_named(whorl::CommandBuffer& commands, const EffectLibrary& library,
                                                 std::string_view name, glm::vec3 pos, glm::quat rot,
                                                 std::optional<float> duration, float scale);
std::optional<whorl::Entity> effects_spawn_at_offset(whorl::CommandBuffer& commands, const EffectLibrary& library,
                                                     const EffectPlacement& placement, glm::vec3 anchor,
                                                     glm::quat anchor_rotation, std::optional<whorl::Entity> parent);
// The instance's random seed: never even, the same at the same place.
std::uint32_t effects_seed(std::string_view name, glm::vec3 pos);
// An effect light's power, scaled to the renderer's exposure as every light is.
inline constexpr float kEffectLightIntensity = 120000.0f * kLightPowerScale;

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
bool assets_file_exists_str(const gs_sim::AssetRoot& root, const EffectJson& value);
// The value when it is a list of five-element lists (empty passes).
std::optional<EffectJson> effects_keep_color_key_list(const EffectJson* value);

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
