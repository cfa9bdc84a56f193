/*
 * Turns exported asset JSON into the specs a monster kit is built from: straight and lobbed
 * projectiles, effect areas, spawn configs and gameplay tag hashes. Both projectile readers begin
 * with one helper that fills the shared fields of the spec and hands back the class path,
 * movement, box and effects for the rest. The spawn config reader reshapes its own data into props
 * and passes them to the lobbed reader. Values come from the given props or from the class
 * defaults up the parent chain, and a missing required value makes the reader return nothing. The
 * tag walkers keep their position in a struct the caller owns.
 */
#include "gs_sim/monsters/kit_readers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "gs_sim/readers/monster_json.hpp"
#include "gs_sim/readers/monster_montage.hpp"
#include "gs_sim/readers/monster_readers.hpp"

namespace gs_sim {

namespace {

// Only a real JSON true counts; a missing value, null, a number or a text reads as false.
bool is_true(const std::optional<Json>& v) { return v && v->is_boolean() && v->get<bool>(); }

std::optional<double> inherited_number(const AssetRoot& root, std::string_view asset,
                                       std::string_view key) {
    auto v = monster_json_inherited_prop(root, asset, key);
    return v ? jnumber(*v) : std::nullopt;
}

// A member of the props when present and not null, else the inherited one.
std::optional<Json> local_or_inherited(const AssetRoot& root, const Json& props,
                                       std::string_view asset, std::string_view key) {
    // Only null falls through to the class chain, so an explicit false or 0 in the props still
    // overrides the inherited value.
    const Json& own = jget(props, key);
    if (!own.is_null()) return own;
    return monster_json_inherited_prop(root, asset, key);
}

// Parses [+|-]digits into T; the whole text must be used.
template <class T>
std::optional<T> signed_digits(std::string_view s, bool allow_minus) {
    // `std::from_chars` accepts a leading minus but no plus, so the plus is stripped by hand.
    // "+12" gives 12 and "-3" gives -3 when minus is allowed, while "12a" gives nothing.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    else if (allow_minus && !s.empty() && s.front() == '-' && s.size() > 1 && s[1] != '+') {
        T v{};
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
        return v;
    }
    // Catches a second sign after a stripped plus, as in "+-3", which `from_chars` would otherwise
    // read as -3, and also a minus that is not allowed or stands alone.
    if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
    T v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// What both projectile readers still need from the spawned class once the shared spec fields are
// filled in.
struct ProjectileCommon {
    std::string path;
    Json::object_t movement;
    Json::object_t box;
    std::vector<std::string> effects;
};

// Each way of failing comes before the first write to `out`: no "SpawnActor" path, no movement
// component, or no numeric "InitialSpeed". From the speed onwards every missing value has a
// default.
std::optional<ProjectileCommon> projectile_common(const AssetRoot& root, const Json& props,
                                                  KitProjectileSpec& out, float range) {
    auto path = json_object_path_text(jget(props, "SpawnActor"));
    if (!path) return std::nullopt;
    ProjectileCommon c;
    c.path = *path;
    c.movement = monster_json_component_props(root, c.path, "ProjectileMovementComponent");
    if (c.movement.empty()) return std::nullopt;
    auto it = c.movement.find("InitialSpeed");
    auto speed = it != c.movement.end() ? jnumber(it->second) : std::nullopt;
    if (!speed) return std::nullopt;
    out.speed = to_f32(*speed);
    c.box = monster_json_component_props(root, c.path, "BoxComponent");
    if (auto ge = monster_json_inherited_prop(root, c.path, "GameplayEffectClass");
        ge && ge->is_array())
        c.effects = json_collect_object_path_texts(*ge);
    // The first effect that yields a rate wins and later ones are not looked at; 1.0 stays when
    // none does.
    out.damage_rate = 1.0;
    for (const auto& e : c.effects) {
        if (auto rate = monster_json_move_factor_rate(root, e)) {
            out.damage_rate = *rate;
            break;
        }
    }
    auto guard = monster_json_inherited_prop(root, c.path, "bIgnoreGuard");
    out.ignore_guard = guard && guard->is_boolean() && guard->get<bool>();
    out.launch_delay = to_f32(inherited_number(root, c.path, "DelayLaunchTime").value_or(0.0));
    out.range = range;
    // A movement held to a plane keeps the projectile flat on its course.
    if (auto flat = c.movement.find("bConstrainToPlane"); flat != c.movement.end())
        out.disc = flat->second.is_boolean() && flat->second.get<bool>();
    // Keeps the bare asset name: "/Game/Mobs/Arrow.Arrow_C" is cut at the dot, then after the last
    // slash, leaving "Arrow".
    out.blueprint = std::string(str_before_first_dot(c.path));
    if (auto slash = out.blueprint.rfind('/'); slash != std::string::npos)
        out.blueprint = out.blueprint.substr(slash + 1);
    return c;
}

std::optional<double> member_number(const Json::object_t& m, std::string_view key) {
    auto it = m.find(std::string(key));
    return it != m.end() ? jnumber(it->second) : std::nullopt;
}

// X is left out on purpose of the callers, which size a projectile by its Y and Z extents alone;
// both must be numbers or there is no pair.
std::optional<std::pair<double, double>> box_yz(const Json::object_t& box) {
    auto it = box.find("BoxExtent");
    if (it == box.end()) return std::nullopt;
    auto y = jnumber(jget(it->second, "Y"));
    auto z = jnumber(jget(it->second, "Z"));
    if (!y || !z) return std::nullopt;
    return std::pair{*y, *z};
}

}  // namespace

// One hash per readable element, in list order with duplicates kept. An element may be a plain
// text or an object holding "TagName"; others are skipped.
std::vector<std::uint32_t> tags_hash_list(const Json& list) {
    std::vector<std::uint32_t> out;
    if (!list.is_array()) return out;
    for (const auto& t : list) {
        auto text = t.is_string() ? jtext(t) : jtext(jget(t, "TagName"));
        if (text) out.push_back(fnv1a32(*text));
    }
    return out;
}

// Hands out one hash per call. Hashes of the current tag are drained first, then the next element
// is read, then the next list; null and non-array lists are passed over. The lists are held by
// pointer, so they must outlive the walk. Once finished, further calls keep returning nothing.
std::optional<std::uint32_t> tags_hierarchy_iter_next(TagsHierarchyWalk& walk) {
    while (walk.pending_at >= walk.pending.size()) {
        if (walk.list >= walk.lists.size()) return std::nullopt;
        const Json* list = walk.lists[walk.list];
        if (list == nullptr || !list->is_array() || walk.element >= list->size()) {
            ++walk.list;
            walk.element = 0;
            continue;
        }
        // The index moves on before the text is checked, so an unreadable element is skipped
        // instead of being read again forever.
        const Json& t = (*list)[walk.element++];
        auto text = t.is_string() ? jtext(t) : jtext(jget(t, "TagName"));
        if (!text) continue;
        walk.pending = tags_collect_hashes(*text);
        walk.pending_at = 0;
    }
    return walk.pending[walk.pending_at++];
}

std::vector<std::uint32_t> tags_collect_flattened(const std::vector<const Json*>& lists) {
    std::vector<std::uint32_t> out;
    TagsHierarchyWalk walk{lists, 0, 0, {}, 0};
    while (auto h = tags_hierarchy_iter_next(walk)) out.push_back(*h);
    return out;
}

// The same pull-style walk one level up, over the "GamePlayTags" of several objects. It loops
// because an object without tags gives an empty batch, which must not end the walk.
std::optional<std::uint32_t> gameplay_tags_iter_next(GameplayTagsIter& it) {
    while (it.next == it.pending.size()) {
        if (it.at == it.objects.size()) return std::nullopt;
        it.pending = tags_collect_flattened({&jget(*it.objects[it.at++], "GamePlayTags")});
        it.next = 0;
    }
    return it.pending[it.next++];
}

// `std::unique` drops only neighbouring duplicates, so the sort has to come first: {7, 3, 7}
// becomes {3, 7}.
void tags_sort_unique(std::vector<std::uint32_t>& hashes) {
    std::ranges::sort(hashes);
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
}

std::optional<std::int64_t> json_enum_number(const Json& value) {
    // Tested before the signed case because the JSON library also reports unsigned numbers as
    // integers, and a value above the signed maximum would then change its meaning instead of
    // being refused.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    auto text = jtext(value);
    if (!text) return std::nullopt;
    std::string_view part = *text;
    // Takes what follows the last "::", so "EKind::2" gives 2, a bare "2" also works, and
    // "EKind::Big" gives nothing.
    if (auto cut = part.rfind("::"); cut != std::string_view::npos) part = part.substr(cut + 2);
    return signed_digits<std::int64_t>(part, true);
}

// Climbs from the effect to its parents until a level has an "Executions" array, and that nearest
// array decides the result even if it is empty. An unreadable asset or missing class defaults end
// the climb with nothing.
std::optional<double> monster_json_move_factor_rate(const AssetRoot& root,
                                                    std::string_view effect_path) {
    std::string path(effect_path);
    // Bounded like every class-chain walk, so a class that names itself (or
    // a long loop of classes) as its parent ends.
    for (std::size_t level = 0; level < kMaxClassChainLevels; ++level) {
        auto doc = monster_json_read_game_asset(root, path);
        if (!doc) return std::nullopt;
        auto defaults = exports_class_default_properties(*doc);
        if (!defaults) return std::nullopt;
        const Json& executions = jget(*defaults, "Executions");
        if (executions.is_array()) {
            auto mods = execution_next_captured_attribute(executions);
            // 1.0 here is an answer, unlike nothing: it makes `projectile_common` stop at this
            // effect and not try the next one.
            if (mods.empty()) return 1.0;
            return ability_json_modifier_magnitude(*mods.front()).value_or(1.0);
        }
        const Json* cls = first_export_of_type(*doc, "BlueprintGeneratedClass");
        auto parent = cls != nullptr ? jtext(jpath(*cls, {"Super", "ObjectPath"})) : std::nullopt;
        // Only parents under "/Game/" are followed; reaching any other class means no level had
        // executions.
        if (!parent || !parent->starts_with("/Game/")) return std::nullopt;
        path = std::string(*parent);
    }
    return std::nullopt;
}

std::optional<float> monster_json_explode_radius(const AssetRoot& root,
                                                 std::string_view projectile_class) {
    auto r = inherited_number(root, projectile_class, "ExplodeRadius");
    if (!r) return std::nullopt;
    return to_f32(*r);
}

// Reads a projectile that flies without gravity and works out how long it lives. On top of the
// shared requirements the class must have a numeric "Acc", where 0 is accepted.
std::optional<KitProjectileSpec> monster_json_read_projectile(const AssetRoot& root,
                                                              const Json& props, float range) {
    KitProjectileSpec out;
    auto c = projectile_common(root, props, out, range);
    if (!c) return std::nullopt;
    auto acc = inherited_number(root, c->path, "Acc");
    if (!acc) return std::nullopt;
    out.acceleration = to_f32(*acc);
    auto max_speed = member_number(c->movement, "MaxSpeed");
    // The top speed is never below the launch speed, which keeps the acceleration time below from
    // going negative.
    out.max_speed = max_speed ? std::max(out.speed, to_f32(*max_speed)) : out.speed;
    out.gravity = 0.0f;
    out.fixed_limit = 1000000.0f;
    out.lobbed = false;
    out.lob_speed = 0.0f;
    auto yz = box_yz(c->box);
    // The narrower of the two extents is the radius, so extents of 20 and 35 give 20; without a
    // usable box it is 10.
    out.radius = yz ? to_f32(std::min(yz->first, yz->second)) : 10.0f;
    if (is_true(monster_json_inherited_prop(root, c->path, "bExplosive")))
        out.explode_radius = monster_json_explode_radius(root, c->path).value_or(0.0f);
    const Json& offset = jget(props, "SpawnOffset");
    if (offset.is_object())
        out.spawn_offset = std::pair{jnumber_f32(jget(offset, "X")).value_or(0.0f),
                                     jnumber_f32(jget(offset, "Z")).value_or(0.0f)};
    // Flight time, in 32-bit arithmetic throughout.
    const float S = out.speed, M = out.max_speed, A = out.acceleration;
    // Distance to cover: the class's own "MaxExistDist" when it has one, else the range given by
    // the caller.
    const float D = to_f32(inherited_number(root, c->path, "MaxExistDist").value_or(range));
    float t = 0.0f;
    if (A > 0.0f) {
        // T is the time to accelerate from S to M and L the distance covered meanwhile, at the
        // mean of the two speeds. With S 1000, M 2000 and A 1000, T is 1 and L is 1500.
        const float T = (M - S) / A;
        const float L = (M + S) / 2.0f * T;
        // The distance ends during acceleration, so S*t + A*t*t/2 = D is solved for t. With the
        // numbers above and D 1000, t is about 0.73; with D 2500 the other branch gives 1000 /
        // 2000 + 1 = 1.5.
        if (L >= D) t = (std::sqrt(2.0f * A * D + S * S) - S) / A;
        else t = (D - L) / std::max(M, 1.0f) + T;
    } else {
        // Without positive acceleration the whole distance is timed at M; the floor of 1 avoids
        // dividing by zero.
        t = D / std::max(M, 1.0f);
    }
    // The class's time limit can only shorten the flight, never lengthen it.
    if (auto cap = inherited_number(root, c->path, "MaxExistTime")) t = std::min(t, to_f32(*cap));
    out.life_time = t;
    return out;
}

// Reads a thrown projectile. The throw speed comes from "Speed" in the props, separate from the
// class's "InitialSpeed", which still fills `speed`. Flight time is not computed here: `life_time`
// is set only when the class has "MaxExistTime".
std::optional<KitProjectileSpec> monster_json_read_lobbed_projectile(const AssetRoot& root,
                                                                     const Json& props,
                                                                     float range) {
    KitProjectileSpec out;
    auto c = projectile_common(root, props, out, range);
    if (!c) return std::nullopt;
    // Only the first effect that reads as a slow is kept.
    for (const auto& e : c->effects) {
        if (auto slow = monster_json_read_slow_effect(root, ability_json_ref_package_path(e))) {
            out.slow = std::pair{slow->factor, static_cast<double>(slow->secs)};
            break;
        }
    }
    out.max_speed = to_f32(member_number(c->movement, "MaxSpeed").value_or(out.speed));
    if (is_true(monster_json_inherited_prop(root, c->path, "ShouldAcc")))
        out.acceleration = to_f32(inherited_number(root, c->path, "AccMag").value_or(0.0));
    // A missing scale counts as 1 and gives 980; a scale of 0.5 gives 490, and 0 makes the
    // projectile not lobbed.
    out.gravity = 980.0f * to_f32(member_number(c->movement, "ProjectileGravityScale").value_or(1.0));
    out.fixed_limit = 0.0f;
    auto speed = jnumber(jget(props, "Speed"));
    // A projectile under gravity has no arc without a throw speed, so it is refused; without
    // gravity the speed may be missing and `lob_speed` is 0.
    if (!speed && out.gravity > 0.0f) return std::nullopt;
    out.lob_speed = speed ? to_f32(*speed) : 0.0f;
    out.lobbed = out.gravity > 0.0f && speed.has_value();
    if (auto life = inherited_number(root, c->path, "MaxExistTime")) out.life_time = to_f32(*life);
    if (auto aim = jnumber(jget(props, "AimDegreeConfig"))) out.aim_degree = to_f32(*aim);
    auto fwd = jnumber(jget(props, "ForwardOffset"));
    auto up = jnumber(jget(props, "UpOffset"));
    if (fwd || up) out.spawn_offset = std::pair{to_f32(fwd.value_or(0.0)), to_f32(up.value_or(0.0))};
    if (is_true(monster_json_inherited_prop(root, c->path, "Explosive")))
        out.explode_radius = to_f32(inherited_number(root, c->path, "ExplodeRadius").value_or(0.0));
    // A flat box still gets a size: extents of 0 and 30 give 30, where the smaller one alone would
    // give 0.
    if (auto yz = box_yz(c->box)) {
        const double m = std::min(yz->first, yz->second);
        out.radius = to_f32(m > 0.0 ? m : std::max(yz->first, yz->second));
    } else {
        out.radius = 10.0f;
    }
    return out;
}

// Builds the area in two halves: who is hit, from the props or the asset's class chain, and what
// happens to them, from the effect's own class chain. No effect path means no area.
std::optional<AreaEffectSpec> monster_json_read_effect_area(const AssetRoot& root,
                                                            const Json& props,
                                                            std::string_view asset,
                                                            const EffectAreaFallback& fallback,
                                                            float range) {
    auto effect = local_or_inherited(root, props, asset, "GameplayEffect");
    auto effect_path = effect ? json_object_path_text(*effect) : std::nullopt;
    if (!effect_path) return std::nullopt;
    AreaEffectSpec out;
    auto self = local_or_inherited(root, props, asset, "TargetSelf");
    auto radius = local_or_inherited(root, props, asset, "Radius");
    // The order sets priority: "TargetSelf" beats a numeric "Radius", which beats the caller's
    // fallback. Tags and "Hostile" are read only for the radius case, and with none of the three
    // there is no area.
    if (is_true(self)) {
        out.target.kind = EffectTarget::Kind::SelfOnly;
    } else if (auto r = radius ? jnumber(*radius) : std::nullopt) {
        out.target.kind = EffectTarget::Kind::Area;
        out.target.radius = to_f32(*r);
        auto req = local_or_inherited(root, props, asset, "RequiredTags");
        auto blk = local_or_inherited(root, props, asset, "BlockedTags");
        if (req) out.target.required_tags = tags_hash_list(*req);
        if (blk) out.target.blocked_tags = tags_hash_list(*blk);
        out.target.hostile = is_true(local_or_inherited(root, props, asset, "Hostile"));
    } else if (fallback.flag) {
        out.target.kind = EffectTarget::Kind::AroundCaster;
        out.target.radius = fallback.radius.value_or(range);
    } else {
        return std::nullopt;
    }
    const std::string& g = *effect_path;
    if (auto dm = monster_json_inherited_prop(root, g, "DurationMagnitude"))
        out.duration = to_f32(ability_json_scalable_float(*dm).value_or(0.0));
    // Negative zero is the neutral start of a float sum: adding -0.0 to it keeps -0.0, while a
    // start of 0.0 would turn it into 0.0. It compares equal to 0.
    float change = -0.0f;
    if (auto mods = monster_json_inherited_prop(root, g, "Modifiers"); mods && mods->is_array()) {
        for (const auto& m : *mods) {
            const Json& attr = jget(m, "Attribute");
            auto name = jtext(jget(attr, "AttributeName"));
            auto op = jtext(jget(m, "ModifierOp"));
            // Only "MoveSpeedBase" modifiers whose operation text ends in "::0" are summed, so
            // changes of -100 and 30 give -70; other operations are left out of the sum.
            if (!name || *name != "MoveSpeedBase" || !op || !op->ends_with("::0")) continue;
            if (auto mag = ability_json_modifier_magnitude(m)) change += to_f32(*mag);
        }
    }
    out.move_speed_change = change;
    if (auto owned = monster_json_inherited_prop(root, g, "InheritableOwnedTagsContainer")) {
        const Json& combined = jget(*owned, "CombinedTags");
        // "Added" is used only when "CombinedTags" is not an array; an empty "CombinedTags" still
        // wins and grants nothing.
        const Json& list = combined.is_array() ? combined : jget(*owned, "Added");
        out.granted_tags = tags_collect_flattened({&list});
        tags_sort_unique(out.granted_tags);
    }
    if (auto slow = monster_json_read_slow_effect(root, ability_json_ref_package_path(g)))
        out.slow_factor = slow->factor;
    return out;
}

// The negated test also sends NaN to 0. Both ends are cut off before the cast, since converting an
// out-of-range double is undefined; fractions are dropped, so 2.9 gives 2.
std::uint32_t clamp_u32(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(v);
}

// Reads one spawn of thrown actors, timed by the montage. The name, its notify, both velocities,
// both counts and both angle pairs are required; only the centre offsets have defaults.
std::optional<SpawnConfig> monster_json_read_spawn_config(const AssetRoot& root,
                                                          const Json& config,
                                                          std::string_view asset,
                                                          const Json& montage, float range) {
    std::optional<std::string> name;
    if (auto own = jtext(jget(config, "SpawnName"))) name = std::string(*own);
    else if (auto inh = monster_json_inherited_prop(root, asset, "SpawnName"))
        if (auto t = jtext(*inh)) name = std::string(*t);
    if (!name) return std::nullopt;
    SpawnConfig out;
    // The spawn name doubles as the notify class looked for in the montage, and that notify's time
    // becomes the spawn time.
    auto time = montage_json_has_notify_class(montage, *name);
    if (!time) return std::nullopt;
    out.spawn_time = *time;
    auto velocity = monster_json_number_pair(root, config, asset, "MinVelocity", "MaxVelocity");
    if (!velocity) return std::nullopt;
    out.velocity = *velocity;
    // Props in the shape the lobbed reader expects. They carry no aim or offset members, so those
    // spec fields stay at their defaults and the offset is kept in `center_offset` instead.
    Json thrown = Json::object();
    thrown["SpawnActor"] = jget(config, "SpawnActor");
    // The top of the velocity range serves as the throw speed. The number is dereferenced
    // directly, so this has to stay after the velocity pair has been read.
    thrown["Speed"] = *monster_json_number(root, config, asset, "MaxVelocity");
    auto projectile = monster_json_read_lobbed_projectile(root, thrown, range);
    if (!projectile) return std::nullopt;
    out.projectile = std::move(*projectile);
    auto min_count = monster_json_number(root, config, asset, "MinCount");
    auto max_count = monster_json_number(root, config, asset, "MaxCount");
    if (!min_count || !max_count) return std::nullopt;
    out.min_count = clamp_u32(*min_count);
    out.max_count = clamp_u32(*max_count);
    auto vertical =
        monster_json_number_pair(root, config, asset, "VerticalMinDegree", "VerticalMaxDegree");
    // The keys are matched letter for letter, so their spelling is part of the data format and
    // changing it here would change the lookup.
    auto horizontal =
        monster_json_number_pair(root, config, asset, "HorizantalMinDegree", "HorizantalMaxDegree");
    if (!vertical || !horizontal) return std::nullopt;
    out.vertical = *vertical;
    out.horizontal = *horizontal;
    // In the order forward, right, up; each one missing counts as 0 by itself.
    out.center_offset = {
        to_f32(monster_json_number(root, config, asset, "CenterOffsetForward").value_or(0.0)),
        to_f32(monster_json_number(root, config, asset, "CenterOffsetRight").value_or(0.0)),
        to_f32(monster_json_number(root, config, asset, "CenterOffsetUp").value_or(0.0))};
    return out;
}

}  // namespace gs_sim
