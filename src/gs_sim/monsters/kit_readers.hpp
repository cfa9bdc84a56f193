#pragma once
// The small readers of a monster kit's abilities: what a projectile class
// flies like, what an area effect reaches, how a volley is scattered, the
// tag-hash lists, enum numbers written as text, and the launch velocity of a
// lobbed shot. Each is a pure function of the files under the root it is
// given; a missing or malformed value gives none and nothing is logged.
//
//     if (auto p = monster_json_read_projectile(root, props, range)) kit_ability.projectile = *p;
#include <cstddef>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/readers/blueprint.hpp"

namespace gs_sim {

// ---- aim
// ---- gameplay tags (one hash everywhere: fnv1a32)
// The own hash of every tag of a list (a text, or an object's "TagName"
// text), in order, repeats kept.
std::vector<std::uint32_t> tags_hash_list(const Json& list);
// A walk over the tags of one or more tag lists, in order, each tag giving
// its hierarchy hashes (`tags_collect_hashes`) before the next tag.
struct TagsHierarchyWalk {
    const std::vector<const Json*>& lists;
    std::size_t list = 0;
    std::size_t element = 0;
    std::vector<std::uint32_t> pending;
    std::size_t pending_at = 0;
};
std::optional<std::uint32_t> tags_hierarchy_iter_next(TagsHierarchyWalk& walk);
// Every tag of the lists, each as the hashes of its dot-prefixes then of the
// whole tag, in order.
std::vector<std::uint32_t> tags_collect_flattened(const std::vector<const Json*>& lists);
// A walk over objects (elements of one or more arrays) that yields, object
// after object, the hashes `tags_collect_flattened` gives for the object's
// "GamePlayTags" list; an object without one yields nothing.
struct GameplayTagsIter {
    std::vector<const Json*> objects;
    std::size_t at = 0;                   // the next object to read
    std::vector<std::uint32_t> pending;   // hashes of the object read last
    std::size_t next = 0;                 // the next of them to yield
};
std::optional<std::uint32_t> gameplay_tags_iter_next(GameplayTagsIter& it);
// Sorted ascending, repeats removed: the form of an owned-tag set.
void tags_sort_unique(std::vector<std::uint32_t>& hashes);

// ---- small values
// A JSON integer (an unsigned one up to 2^63 - 1), or a text whose part after
// its last "::" is [+-]digits fitting 64 signed bits.
std::optional<std::int64_t> json_enum_number(const Json& value);

// ---- effects
// The damage rate that a gameplay effect's executions capture: the first
// "MoveFactorRate" modifier's magnitude (1 when it is no number, or when no
// modifier captures it). Without "Executions" the class's parent is asked,
// up to the class chain's level limit.
std::optional<double> monster_json_move_factor_rate(const AssetRoot& root,
                                                    std::string_view effect_path);
// The class's inherited "ExplodeRadius".
std::optional<float> monster_json_explode_radius(const AssetRoot& root,
                                                 std::string_view projectile_class);

// ---- projectiles (the class named by props."SpawnActor"."ObjectPath")
// The straight, accelerating form; its life time is the flight time over
// "MaxExistDist" (else `range`), capped by "MaxExistTime".
std::optional<KitProjectileSpec> monster_json_read_projectile(const AssetRoot& root,
                                                              const Json& props, float range);
// The lobbed form: launched at the local "Speed" under the movement
// component's gravity (980 x its scale).
std::optional<KitProjectileSpec> monster_json_read_lobbed_projectile(const AssetRoot& root,
                                                                     const Json& props,
                                                                     float range);

// ---- area effects and volleys
struct EffectAreaFallback {
    bool flag = false;  // the rule aims at allies in range
    std::optional<float> radius;
};
std::optional<AreaEffectSpec> monster_json_read_effect_area(const AssetRoot& root,
                                                            const Json& props,
                                                            std::string_view asset,
                                                            const EffectAreaFallback& fallback,
                                                            float range);
std::optional<SpawnConfig> monster_json_read_spawn_config(const AssetRoot& root,
                                                          const Json& config,
                                                          std::string_view asset,
                                                          const Json& montage, float range);

// A number clamped to 0 .. 2^32 - 1 and truncated (NaN gives 0).
std::uint32_t clamp_u32(double v);

}  // namespace gs_sim
