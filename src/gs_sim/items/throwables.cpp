#include "gs_sim/items/throwables.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/config/config_values.hpp"
#include "gs_sim/config/excel_item.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/pending.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "gs_sim/readers/destroyable_def.hpp"
#include "gs_sim/readers/item_helpers.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "gs_sim/readers/montage.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace {

namespace phys = whorl::physics;
using Chain = std::vector<ClassChainLevel>;
using whorl::Error;
using whorl::Result;

constexpr std::string_view kFlaskMontage =
    "/Game/ZHQ/Character/Shared/Animation/1st/OtherItems/AM_AlchemicalPotion_Sub_Throw_1st";
constexpr std::string_view kTorchMontage =
    "/Game/ZHQ/Character/Shared/Animation/1st/OtherItems/AM_Torch_Sub_Throw_1st";
constexpr std::string_view kAbilityPrefix = "GA_ZHQ_Throw";
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;

Error fail(std::string text) { return Error(std::move(text)); }

// ---------------------------------------------------------------- spec reading

// The text before the last "/", none without one.
std::optional<std::string_view> folder_of(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    return path.substr(0, slash);
}

std::string spec_name(std::string_view ability_path) {
    const auto slash = ability_path.rfind('/');
    std::string_view name =
        slash == std::string_view::npos ? ability_path : ability_path.substr(slash + 1);
    while (name.starts_with(kAbilityPrefix)) name.remove_prefix(kAbilityPrefix.size());
    return std::string(name);
}

const Json* first_value(const Chain& chain, std::string_view key) {
    return ability_json_chain_get(chain_defaults(chain), key);
}

std::optional<std::string> ref_path(const Json* reference) {
    if (reference == nullptr) return std::nullopt;
    auto text = json_object_path_text(*reference);
    if (!text) return std::nullopt;
    return ability_json_ref_package_path(*text);
}

Result<float> required(const Chain& chain, std::string_view label, std::string_view key) {
    return exports_required_f32(label, chain_defaults(chain), key);
}

// "ScalableFloatMagnitude"."Value" inside the first "DurationMagnitude".
std::optional<double> duration_of(const Chain& chain) {
    const Json* d = first_value(chain, "DurationMagnitude");
    return d ? jnumber(jpath(*d, {"ScalableFloatMagnitude", "Value"})) : std::nullopt;
}

// The package paths of the first "GameplayEffectClass" when it is an array.
std::vector<std::string> effect_classes(const Chain& chain) {
    std::vector<std::string> out;
    const Json* list = first_value(chain, "GameplayEffectClass");
    if (list == nullptr || !list->is_array()) return out;
    for (const Json& element : *list) {
        if (auto p = ref_path(&element)) out.push_back(std::move(*p));
    }
    return out;
}

// The export file of one class, the extracted copy first.
std::optional<Json> class_document(const AssetRoot& root, std::string_view path) {
    auto doc = ability_json_read_asset(root, kAssetsFolder, path);
    if (!doc || !doc->is_array()) doc = ability_json_read_asset(root, kLooseFolder, path);
    if (!doc || !doc->is_array()) return std::nullopt;
    return doc;
}

// 980 times the gravity scale of the first class of the chain whose
// projectile movement component sets one.
float chain_gravity(const AssetRoot& root, std::string_view actor_path, const Chain& chain) {
    std::optional<std::string> path{std::string(actor_path)};
    for (const ClassChainLevel& level : chain) {
        if (!path) break;
        if (auto doc = class_document(root, *path)) {
            for (const Json& exp : *doc) {
                const bool named = jtext(jget(exp, "Name")) == "ProjectileMovementComponent" ||
                                   jtext(jget(exp, "Type")) == "ProjectileMovementComponent";
                const Json& props = jget(exp, "Properties");
                if (!named || !props.is_object() || !props.contains("ProjectileGravityScale"))
                    continue;
                auto scale = jnumber(props.find("ProjectileGravityScale").value());
                return scale ? 980.0f * to_f32(*scale) : 980.0f;
            }
        }
        path = level.parent;
    }
    return 980.0f;
}

std::optional<float> montage_release(const MontageRecord& m) {
    return montage_has_notify(m, "ThrowItem");
}

Result<throw_effect::Area> read_area(const AssetRoot& root, std::string_view t) {
    const Chain ct = ability_json_load_class_chain(root, t);
    throw_effect::Area area;
    const Json* list = first_value(ct, "GameplayEffectClass");
    if (list != nullptr && list->is_array()) {
        std::vector<std::string> paths;
        for (const Json& element : *list) {
            if (auto p = ref_path(&element)) paths.push_back(std::move(*p));
        }
        if (!paths.empty()) {
            auto effect = throwables_read_area_effect(root, paths.front());
            if (!effect) return std::unexpected(effect.error());
            area.effect = std::move(*effect);
        }
    }
    auto radius = required(ct, t, "ExplodeRadius");
    if (!radius) return std::unexpected(radius.error());
    auto duration = required(ct, t, "MaxExistTime");
    if (!duration) return std::unexpected(duration.error());
    auto interval = required(ct, t, "DeltaTime");
    if (!interval) return std::unexpected(interval.error());
    area.radius = *radius;
    area.duration_secs = *duration;
    area.interval_secs = *interval;
    return area;
}

std::optional<std::uint32_t> whole_count(const Json* v) {
    if (v == nullptr) return std::nullopt;
    if (v->is_number_unsigned()) return saturate_cast<std::uint32_t>(v->get<std::uint64_t>());
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0)
        return saturate_cast<std::uint32_t>(static_cast<double>(v->get<std::int64_t>()));
    return std::nullopt;
}

Result<ThrowableSpec> read_flask(const AssetRoot& root, const std::string& a) {
    auto montage = montage_json_load_by_path(root, kFlaskMontage);
    if (!montage) return std::unexpected(montage.error());
    auto release = montage_release(*montage);
    if (!release) return std::unexpected(fail("AM_AlchemicalPotion_Sub_Throw_1st: no ThrowItem notify"));
    ThrowableSpec spec;
    spec.release_secs = *release;
    spec.end_secs = montage->length;

    const Chain c = ability_json_load_class_chain(root, a);
    std::optional<double> cooldown;
    if (auto cd = ref_path(first_value(c, "CooldownGameplayEffectClass")))
        cooldown = duration_of(ability_json_load_class_chain(root, *cd));
    if (!cooldown) return std::unexpected(fail(context_no_cooldown(a)));

    auto s = ref_path(first_value(c, "SpawnActor"));
    if (!s) return std::unexpected(fail(context_no_spawn_actor(a)));
    const Chain cs = ability_json_load_class_chain(root, *s);
    auto exist = required(cs, *s, "MaxExistTime");
    if (!exist) return std::unexpected(exist.error());
    spec.max_exist_secs = *exist;
    spec.gravity = chain_gravity(root, *s, cs);

    if (auto t = ref_path(first_value(cs, "BurningEffectTemplate"))) {
        auto area = read_area(root, *t);
        if (!area) return std::unexpected(area.error());
        spec.effect = std::move(*area);
    } else if (auto w = ref_path(first_value(cs, "EarthTemplate"))) {
        auto count = whole_count(first_value(cs, "SpawnNum"));
        if (!count) return std::unexpected(fail(context_no_spawn_num(*s)));
        auto size = required(cs, *s, "SpawnSize");
        if (!size) return std::unexpected(size.error());
        auto piece = throwables_read_wall_piece(root, *w);
        if (!piece) return std::unexpected(piece.error());
        spec.effect = throw_effect::Wall{*count, *size};
        spec.wall_piece = std::make_shared<const DestroyableDef>(std::move(*piece));
    } else {
        auto radius = required(cs, *s, "ExplodeRadius");
        if (!radius) return std::unexpected(radius.error());
        const auto paths = effect_classes(cs);
        auto damage = throwable_scan_effects_for_fixed_damage(
            paths, [&](const std::string& p) { return ability_json_load_class_chain(root, p); },
            [](const Chain& chain) { return throwables_has_fixed_damage(chain); });
        if (!damage) return std::unexpected(fail(context_no_fixed_damage_effect(*s)));
        throw_effect::Burst burst{*radius, *damage, std::nullopt};
        for (const auto& p : paths) {
            if (auto slow = monster_json_read_slow_effect(root, p)) {
                burst.slow = BurstSlow{slow->factor, slow->secs};
                break;
            }
        }
        spec.effect = burst;
    }

    spec.name = spec_name(a);
    float* fields[] = {&spec.up_offset, &spec.right_offset, &spec.pitch_adjust, &spec.yaw_adjust,
                       &spec.speed};
    constexpr std::string_view keys[] = {"BornUpAdjust", "BornRightAdjust", "PitchAdjust",
                                         "YawAdjust", "VelocityMag"};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        auto v = required(c, a, keys[i]);
        if (!v) return std::unexpected(v.error());
        *fields[i] = *v;
    }
    spec.cooldown_secs = to_f32(*cooldown);
    spec.min_hold_secs = 0.0f;
    return spec;
}

Result<ThrowableSpec> read_torch(const AssetRoot& root, const std::string& a) {
    auto montage = montage_json_load_by_path(root, kTorchMontage);
    if (!montage) return std::unexpected(montage.error());
    auto notify = montage_release(*montage);
    if (!notify) return std::unexpected(fail("AM_Torch_Sub_Throw_1st: no ThrowItem notify"));
    ThrowableSpec spec;
    spec.name = spec_name(a);
    const Chain c = ability_json_load_class_chain(root, a);
    const Json* delay_value = first_value(c, "ThrowDelayTime");
    const float delay = delay_value ? jnumber_f32(*delay_value).value_or(0.0f) : 0.0f;
    spec.release_secs = *notify + delay + 0.05f;
    spec.end_secs = std::max(montage->length, spec.release_secs);

    const std::string b = std::string(folder_of(a).value_or("")) + "/GA_ZHQ_BrightTorch";
    auto hold = required(ability_json_load_class_chain(root, b), b, "MinHoldTime");
    if (!hold) return std::unexpected(fail(context_no_min_hold_time(b)));
    spec.min_hold_secs = *hold;

    float* fields[] = {&spec.up_offset, &spec.right_offset, &spec.pitch_adjust, &spec.speed};
    constexpr std::string_view keys[] = {"BornUpAdjust", "BornRightAdjust", "PitchAdjust",
                                         "ImpluseForce"};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        auto v = required(c, a, keys[i]);
        if (!v) return std::unexpected(v.error());
        *fields[i] = *v;
    }
    spec.effect = throw_effect::Torch{};
    spec.yaw_adjust = 0.0f;
    spec.gravity = 980.0f;
    spec.max_exist_secs = 10.0f;
    spec.cooldown_secs = 0.0f;
    return spec;
}

std::optional<std::string> find_ability(const AssetRoot& root, std::string_view folder) {
    constexpr std::string_view game = "/Game/";
    return loose_content_find(root, folder.substr(game.size()), throw_ability_file_name);
}

// ---------------------------------------------------------------- world helpers

std::uint64_t now_of(const whorl::World& world) { return world.resource<TickCount>().value; }

std::optional<whorl::Entity> entity_of(const whorl::World& world, SimId id) {
    return world.resource<SimIndex>().get(id);
}

bool alive(const whorl::World& world, whorl::Entity e) {
    if (!world.is_alive(e)) return false;
    const Health* h = world.get<Health>(e);
    return h != nullptr && h->current > 0.0;
}

std::optional<glm::vec3> position_of(const whorl::World& world, whorl::Entity e) {
    const auto* p = world.get<phys::Position>(e);
    return p ? std::optional(p->value) : std::nullopt;
}

std::shared_ptr<const ThrowableSpec> spec_for(const whorl::World& world, std::int32_t item) {
    const ThrowableSpecs* specs = world.get_resource<ThrowableSpecs>();
    if (specs == nullptr) return nullptr;
    auto it = specs->specs.find(item);
    return it == specs->specs.end() ? nullptr : it->second;
}

const BagEntry* bag_entry(const Inventory& inv, std::uint32_t uid) {
    for (const BagEntry& b : inv.bag) {
        if (b.item.uid == uid) return &b;
    }
    return nullptr;
}

FlaskAreas& flask_areas(whorl::World& world) {
    if (world.get_resource<FlaskAreas>() == nullptr) world.insert_resource(FlaskAreas{});
    return world.resource_mut<FlaskAreas>();
}

void push(whorl::World& world, SimEvent e) { sim_events_mut(world).push(std::move(e)); }

SimEvent item_event(SimEventKind kind, std::int32_t item, SimId actor) {
    SimEvent e;
    e.kind = kind;
    e.u32s[0] = static_cast<std::uint32_t>(item);
    e.ids[0] = actor;
    return e;
}

SimEvent landed_event(std::int32_t item, glm::vec3 point, float a, float b, SimId thrower) {
    SimEvent e = item_event(SimEventKind::ThrowLanded, item, thrower);
    e.vectors[0] = point;
    e.f32s[0] = a;
    e.f32s[1] = b;
    return e;
}

SimEvent torch_event(bool drawn, SimId actor) {
    SimEvent e;
    e.kind = SimEventKind::TorchToggled;
    e.bytes[0] = drawn ? 1 : 0;
    e.ids[0] = actor;
    return e;
}

// ---------------------------------------------------------------- release

// Takes one of the item out of the bag; false when the entry is gone.
bool take_one(Inventory& inv, std::uint32_t uid) {
    auto it = std::find_if(inv.bag.begin(), inv.bag.end(),
                           [&](const BagEntry& b) { return b.item.uid == uid; });
    if (it == inv.bag.end()) return false;
    if (it->item.count <= 1) {
        inv.bag.erase(it);
    } else {
        --it->item.count;
    }
    return true;
}

ProjectileSpec thrown_record(const ThrowableSpec& spec) {
    ProjectileSpec p;
    p.speed_keys = {{0.0f, spec.speed}};
    p.gravity = spec.gravity;
    p.lifetime_secs = spec.max_exist_secs;
    p.radius = 5.0f;
    // A positive blast radius makes a flight that carries an item end at its
    // first contact and land instead of striking.
    p.explode_radius = 1.0f;
    p.source = 1;  // a skill-like source whose variant names the item kind
    p.variant = kSkillItem;
    return p;
}

enum class Release { Launched, Kept, Cancelled };

Release release(whorl::World& world, SimId id, whorl::Entity e, const Throwing& t,
                const ThrowableSpec& spec, std::uint64_t now) {
    Inventory* inv = world.get_mut<Inventory>(e);
    if (inv == nullptr) return Release::Kept;
    if (!take_one(*inv, t.uid)) {
        world.remove<Throwing>(e);
        return Release::Cancelled;
    }
    if (spec.cooldown_secs > 0.0f)
        world.insert(e, FlaskCooldown{now + ticks_div(spec.cooldown_secs)});
    const auto p = position_of(world, e);
    if (!p) return Release::Kept;
    const Aim* aim = world.get<Aim>(e);
    const float y = aim ? aim->yaw : 0.0f;
    const float pitch = aim ? aim->pitch : 0.0f;
    const glm::vec3 up(-std::cos(y) * std::sin(pitch), -std::sin(y) * std::sin(pitch),
                       std::cos(pitch));
    const glm::vec3 right(-std::sin(y), std::cos(y), 0.0f);
    const glm::vec3 origin = *p + spec.up_offset * up + spec.right_offset * right;
    const float elevation = std::min(pitch * kRadToDeg + spec.pitch_adjust, 89.0f) * kDegToRad;
    const float heading = y + spec.yaw_adjust * kDegToRad;
    const glm::vec3 dir(std::cos(heading) * std::cos(elevation),
                        std::sin(heading) * std::cos(elevation), std::sin(elevation));
    projectile_spawn_thrown(world, id, thrown_record(spec), origin, dir,
                            static_cast<std::uint32_t>(t.item_id));
    push(world, item_event(SimEventKind::ItemConsumed, t.item_id, id));
    SimEvent changed;
    changed.kind = SimEventKind::RunActor;
    changed.ids[0] = id;
    push(world, changed);
    return Release::Launched;
}

// ---------------------------------------------------------------- passes

bool holder_present(const whorl::World& world, whorl::Entity e, std::uint32_t uid) {
    if (!alive(world, e)) return false;
    const Inventory* inv = world.get<Inventory>(e);
    return inv != nullptr && bag_entry(*inv, uid) != nullptr;
}

void torch_pass(whorl::World& world, std::uint64_t now) {
    std::vector<std::pair<whorl::Entity, HeldTorch>> holders;
    whorl::query<whorl::Entity, const HeldTorch&>(world).for_each(
        [&](whorl::Entity e, const HeldTorch& t) { holders.emplace_back(e, t); });
    for (auto& [e, torch] : holders) {
        if (!holder_present(world, e, torch.uid)) {
            if (world.is_alive(e)) world.remove<HeldTorch>(e);
            continue;
        }
        const auto spec = spec_for(world, torch.item_id);
        const std::uint64_t hold = spec ? ticks_div(spec->min_hold_secs) : 0;
        if (torch.raise_start && !torch.raised && now >= *torch.raise_start + hold) {
            torch.raise_start.reset();
            world.insert(e, torch);
        }
    }
}

void throw_pass(whorl::World& world, std::uint64_t now) {
    struct Running {
        SimId id;
        whorl::Entity e;
        Throwing t;
    };
    std::vector<Running> running;
    for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
        if (!world.is_alive(e)) continue;
        if (const Throwing* t = world.get<Throwing>(e)) running.push_back({id, e, *t});
    }
    for (const Running& r : running) {
        if (!world.is_alive(r.e)) continue;
        if (!alive(world, r.e)) {
            world.remove<Throwing>(r.e);
            continue;
        }
        if (now == r.t.release_tick) {
            if (auto spec = spec_for(world, r.t.item_id)) {
                if (release(world, r.id, r.e, r.t, *spec, now) == Release::Cancelled) continue;
            }
        }
        if (now >= r.t.end_tick && world.is_alive(r.e)) world.remove<Throwing>(r.e);
    }
}

void add_area_buffs(whorl::World& world, whorl::Entity target, const FlaskArea& area,
                    const AreaEffect& fx) {
    Buffs* buffs = world.get_mut<Buffs>(target);
    BuffEntry* running = nullptr;
    if (buffs != nullptr) {
        for (BuffEntry& b : buffs->list) {
            if (b.kind() == BuffKind::DamageOverTime && b.source == kSkillItem) {
                running = &b;
                break;
            }
        }
    }
    if (running != nullptr) {
        running->remaining = ticks_div(fx.secs);
    } else {
        const std::uint32_t interval = std::max<std::uint32_t>(1, ticks_div(fx.period_secs));
        add_buff(world, target,
                 BuffEntry{.payload = buff::DamageOverTime{interval, area.thrower, fx.damage},
                           .remaining = ticks_div(fx.secs),
                           .elapsed = interval - 1,
                           .source = kSkillItem});
    }
    if (fx.wound) {
        add_buff(world, target,
                 BuffEntry{.payload = buff::HealReceiveDown{fx.wound->rate},
                           .remaining = ticks_div(fx.wound->secs),
                           .elapsed = 0,
                           .source = kSkillItem});
    }
}

void area_pass(whorl::World& world, std::uint64_t now) {
    std::vector<FlaskArea> areas = std::move(flask_areas(world).list);
    std::erase_if(areas, [&](const FlaskArea& a) { return a.end_tick <= now; });
    // Buffs are all the pass changes, so who is a live combatant and where
    // stays the same for every area: the candidates are gathered once, in
    // `SimId` order, with their positions.
    struct Candidate {
        whorl::Entity e;
        glm::vec3 at;
    };
    std::optional<std::vector<Candidate>> live;
    for (const FlaskArea& area : areas) {
        if (!area.effect) continue;
        if ((now - area.start_tick) % std::max<std::uint32_t>(area.period_ticks, 1) != 0) continue;
        if (!live) {
            live.emplace();
            for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
                if (!world.is_alive(e) || !world.has<Combatant>(e) || !alive(world, e)) continue;
                if (auto p = position_of(world, e)) live->push_back({e, *p});
            }
        }
        for (const Candidate& c : *live) {
            if (glm::distance(c.at, area.center) <= area.radius + 35.0f)
                add_area_buffs(world, c.e, area, *area.effect);
        }
    }
    flask_areas(world).list = std::move(areas);
}

// ---------------------------------------------------------------- landings

void land_burst(whorl::World& world, SimId thrower, std::int32_t item, glm::vec3 point,
                const throw_effect::Burst& burst) {
    std::optional<whorl::Entity> from = entity_of(world, thrower);
    if (from && !world.is_alive(*from)) from.reset();
    const auto targets = throwables_area_targets(world, world.resource<SimIndex>().snapshot(),
                                                 point, burst.radius);
    for (const auto& [id, e] : targets) {
        if (from) affixes_deal_damage(world, *from, e, burst.damage);
        if (burst.slow && alive(world, e)) {
            add_buff(world, e,
                     BuffEntry{.payload = buff::Slow{burst.slow->factor},
                               .remaining = ticks_div(burst.slow->secs),
                               .elapsed = 0,
                               .source = kSkillItem});
        }
    }
    push(world, landed_event(item, point, burst.radius, 0.0f, thrower));
}

void land_wall(whorl::World& world, SimId thrower, std::int32_t item, glm::vec3 point,
               std::uint32_t flown, const ThrowableSpec& spec, const throw_effect::Wall& wall) {
    if (!spec.wall_piece) return;
    const std::uint64_t now = now_of(world);
    const glm::vec3 c = throwables_snap_to_ground(world, point);
    glm::vec2 d(1.0f, 0.0f);
    if (auto e = entity_of(world, thrower); e && world.is_alive(*e)) {
        if (auto p = position_of(world, *e)) {
            const glm::vec2 flat(c.x - p->x, c.y - p->y);
            const float len = std::sqrt(flat.x * flat.x + flat.y * flat.y);
            if (len > 0.0f && std::isfinite(len)) d = flat / len;
        }
    }
    const float yaw = std::atan2(d.y, d.x) * kRadToDeg;
    const std::uint32_t exist = ticks_div(spec.max_exist_secs);
    const std::uint32_t life = exist > flown ? exist - flown : 0;
    const std::uint32_t count = std::min(wall.count, kMaxWallPieces);
    for (const glm::vec3 at : throwables_wall_layout(c, d, count, wall.spacing)) {
        const whorl::Entity piece =
            destroyable_spawn(world, spec.wall_piece, at, yaw, glm::vec3(1.0f));
        if (world.is_alive(piece)) world.insert(piece, Expires{now + life});
    }
    push(world, landed_event(item, c, static_cast<float>(count) * wall.spacing * 0.5f,
                             static_cast<float>(life) / 30.0f, thrower));
}

void land_torch(whorl::World& world, SimId thrower, std::int32_t item, glm::vec3 point) {
    const glm::vec3 p = throwables_snap_to_ground(world, point);
    std::vector<ItemInstance> made = world_items_new_item(world, item);
    if (!made.empty()) {
        const SimId id = world_items_spawn_ground_item(world, p, std::move(made.front()));
        if (auto e = entity_of(world, id); e && world.is_alive(*e)) world.insert(*e, Lit{});
    }
    push(world, landed_event(item, p, 0.0f, 0.0f, thrower));
}

}  // namespace

// ---------------------------------------------------------------- loading

Result<AreaEffect> throwables_read_area_effect(const AssetRoot& root, std::string_view e) {
    const Chain ce = ability_json_load_class_chain(root, e);
    AreaEffect fx;
    auto damage = throwables_has_fixed_damage(ce);
    if (!damage) return std::unexpected(fail(fmt::format("{}: no fixed damage", e)));
    fx.damage = *damage;
    const Json* period = first_value(ce, "Period");
    auto period_value = period ? jnumber(jget(*period, "Value")) : std::nullopt;
    if (!period_value) return std::unexpected(fail(fmt::format("{}: no Period", e)));
    fx.period_secs = to_f32(*period_value);
    auto secs = duration_of(ce);
    if (!secs) return std::unexpected(fail(fmt::format("{}: no duration", e)));
    fx.secs = to_f32(*secs);

    auto folder = folder_of(e);
    if (!folder) return std::unexpected(fail("effect path"));
    std::string_view file = e.substr(folder->size() + 1);
    if (file.starts_with("GE_")) file.remove_prefix(3);
    const std::string w = fmt::format("{}/GE_Wound_{}", *folder, file);
    const Chain cw = ability_json_load_class_chain(root, w);
    std::optional<double> rate;
    if (const Json* mods = first_value(cw, "Modifiers"); mods && mods->is_array()) {
        for (const Json& m : *mods) {
            if (jtext(jpath(m, {"Attribute", "AttributeName"})) != "HealWoundRate") continue;
            rate = jnumber(jpath(m, {"ModifierMagnitude", "ScalableFloatMagnitude", "Value"}));
            if (rate) break;
        }
    }
    auto wound_secs = duration_of(cw);
    if (rate && wound_secs) fx.wound = WoundEffect{*rate, to_f32(*wound_secs)};
    return fx;
}

Result<DestroyableDef> throwables_read_wall_piece(const AssetRoot& root, std::string_view t) {
    auto doc = ability_json_read_asset(root, kLooseFolder, t);
    if (!doc) {
        return std::unexpected(
            Error(context_not_decoded(t), Error("missing, unreadable or not JSON")));
    }
    if (!doc->is_array()) return std::unexpected(fail("wall JSON"));
    DestroyableDef def;
    std::optional<double> hp;
    const Json* box = nullptr;
    const Json* defaults = nullptr;
    for (const Json& exp : *doc) {
        const auto name = jtext(jget(exp, "Name")).value_or("");
        if (!hp && jtext(jget(exp, "Type")) == "ZhqInteractorBattleComponent")
            hp = jnumber(jpath(exp, {"Properties", "TotalHP"}));
        if (box == nullptr && name.starts_with("TraceBox")) box = &exp;
        if (defaults == nullptr && name.starts_with("Default__")) defaults = &exp;
    }
    if (!hp) return std::unexpected(fail(fmt::format("{}: no TotalHP", t)));
    if (box == nullptr) return std::unexpected(fail(fmt::format("{}: no TraceBox", t)));
    def.hp = *hp;
    const Vec3f center = json_read_xyz(jpath(*box, {"Properties", "RelativeLocation"}));
    const Vec3f half = json_read_xyz(jpath(*box, {"Properties", "BoxExtent"}));
    def.center = {center.x, center.y, center.z};
    def.half = {half.x, half.y, half.z};
    if (defaults != nullptr) {
        if (auto s = jtext(jpath(*defaults, {"Properties", "DeathSound", "ObjectName"}))) {
            const auto first = s->find('\'');
            if (first != std::string_view::npos) {
                std::string_view rest = s->substr(first + 1);
                def.sound = std::string(rest.substr(0, rest.find('\'')));
            }
        }
    }
    const auto slash = t.rfind('/');
    def.name = std::string(slash == std::string_view::npos ? t : t.substr(slash + 1));
    def.scale = glm::vec3(1.0f);
    def.source = 0;
    return def;
}

ThrowableSpecsLoad throwables_load_specs(const ConfigTables& tables, const AssetRoot& root) {
    ThrowableSpecsLoad out;
    for (const ThrowableItemType& row : excel_item_type_throwables(tables.excel_item_type)) {
        const UESourceItemType* source = nullptr;
        for (const auto& s : tables.uesource_item_type) {
            if (s.type_id == row.ue_source_type_id) {
                source = &s;
                break;
            }
        }
        const UeSourceEquipment* equipment = nullptr;
        if (source != nullptr) {
            for (const auto& q : tables.ue_source_equipment) {
                if (q.equip_id == source->ue_source_equipment_equip_id) {
                    equipment = &q;
                    break;
                }
            }
        }
        if (equipment == nullptr) {
            out.report.push_back(fmt::format("{}: no weapon definition (a torch)", row.type_id));
            continue;
        }
        const std::string p = ability_json_ref_package_path(equipment->ue_path);
        const auto d = folder_of(p);
        if (!d || d->size() < 6 || !p.starts_with("/Game/")) continue;
        Result<ThrowableSpec> spec = std::unexpected(Error(""));
        if (auto stem = find_ability(root, *d)) {
            spec = read_flask(root, fmt::format("{}/{}", *d, *stem));
        } else {
            const auto d2 = folder_of(*d);
            std::optional<std::string> parent;
            if (d2 && d2->size() >= 6) parent = find_ability(root, *d2);
            if (!parent) {
                out.report.push_back(
                    fmt::format("{}: no throw ability beside {}", row.type_id, p));
                continue;
            }
            spec = read_torch(root, fmt::format("{}/{}", *d2, *parent));
        }
        if (!spec) {
            out.report.push_back(fmt::format("{}: {}", row.type_id, spec.error().chain()));
            continue;
        }
        if (auto* wall = std::get_if<throw_effect::Wall>(&spec->effect);
            wall && wall->count > kMaxWallPieces) {
            out.report.push_back(fmt::format("{}: SpawnNum {} cut to {}", row.type_id,
                                             wall->count, kMaxWallPieces));
            wall->count = kMaxWallPieces;
        }
        out.specs[row.type_id] = std::make_shared<const ThrowableSpec>(std::move(*spec));
    }
    return out;
}

std::string throwables_load_summary(const ThrowableSpecsLoad& load) {
    std::string lines;
    for (const auto& line : load.report) {
        if (!lines.empty()) lines += ", ";
        lines += '"';
        for (char ch : line) {
            if (ch == '"' || ch == '\\') lines += '\\';
            lines += ch;
        }
        lines += '"';
    }
    return fmt::format("throwables: {} flasks; not modelled: [{}]", load.specs.size(), lines);
}

// ---------------------------------------------------------------- throws

void throwables_throw(whorl::World& world, SimId actor, std::uint32_t uid) {
    const auto e = entity_of(world, actor);
    if (!e) return;
    const Inventory* inv = world.is_alive(*e) ? world.get<Inventory>(*e) : nullptr;
    const BagEntry* entry = inv ? bag_entry(*inv, uid) : nullptr;
    if (entry == nullptr) return push_notice(world, kNoBagItem);
    const std::int32_t item = entry->item.item.item_id;
    const auto spec = spec_for(world, item);
    if (!spec) return push_notice(world, kCantThrow);
    const std::uint64_t now = now_of(world);
    if (!alive(world, *e)) return push_notice(world, kDead);
    if (world.has<Throwing>(*e)) return push_notice(world, kAlreadyThrowing);
    if (spec->cooldown_secs > 0.0f) {
        if (const FlaskCooldown* cd = world.get<FlaskCooldown>(*e); cd && now < cd->until)
            return push_notice(world, kFlaskCooldown);
    }
    world.insert(*e, Throwing{now + ticks_div(spec->release_secs), now + ticks_div(spec->end_secs),
                              uid, item});
    push(world, item_event(SimEventKind::ThrowStarted, item, actor));
}

bool throwables_is_throwing(whorl::World& world, whorl::Entity actor) {
    return world.is_alive(actor) && world.has<Throwing>(actor);
}

void throwables_system(whorl::World& world) {
    const std::uint64_t now = now_of(world);
    torch_pass(world, now);
    throw_pass(world, now);
    area_pass(world, now);
}

void throwables_land_projectile(whorl::World& world, SimId thrower, std::uint32_t item_word,
                                glm::vec3 point, std::uint32_t ticks_flown) {
    const auto item = static_cast<std::int32_t>(item_word);
    const auto spec = spec_for(world, item);
    if (!spec) return;
    const std::uint64_t now = now_of(world);
    if (const auto* burst = std::get_if<throw_effect::Burst>(&spec->effect)) {
        land_burst(world, thrower, item, point, *burst);
    } else if (const auto* area = std::get_if<throw_effect::Area>(&spec->effect)) {
        const glm::vec3 center = throwables_snap_to_ground(world, point);
        flask_areas(world).list.push_back(
            FlaskArea{area->effect, thrower, now, now + ticks_div(area->duration_secs), item,
                      center, area->radius,
                      std::max<std::uint32_t>(1, ticks_div(area->interval_secs))});
        push(world, landed_event(item, center, area->radius, area->duration_secs, thrower));
    } else if (const auto* wall = std::get_if<throw_effect::Wall>(&spec->effect)) {
        land_wall(world, thrower, item, point, ticks_flown, *spec, *wall);
    } else {
        land_torch(world, thrower, item, point);
    }
}

glm::vec3 throwables_snap_to_ground(whorl::World& world, glm::vec3 point) {
    const glm::vec3 from(point.x, point.y, point.z + 1.0f);
    const auto hit = phys::cast_ray(world, from, glm::vec3(0.0f, 0.0f, -1.0f), 500.0f, true,
                                    phys::QueryFilter::from_mask(3));
    if (!hit) return point;
    return glm::vec3(point.x, point.y, point.z + 1.0f - hit->distance);
}

std::vector<glm::vec3> throwables_wall_layout(glm::vec3 c, glm::vec2 d, std::uint32_t count,
                                              float spacing) {
    count = std::min(count, kMaxWallPieces);
    std::vector<glm::vec3> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) - static_cast<float>(count - 1) * 0.5f;
        out.emplace_back(c.x - d.y * spacing * t, c.y + d.x * spacing * t, c.z);
    }
    return out;
}

std::vector<std::pair<SimId, whorl::Entity>> throwables_area_targets(
    const whorl::World& world, const std::vector<std::pair<SimId, whorl::Entity>>& candidates,
    glm::vec3 center, float radius) {
    std::vector<std::pair<SimId, whorl::Entity>> out;
    for (const auto& [id, e] : candidates) {
        if (!world.is_alive(e) || !world.has<Combatant>(e) || !alive(world, e)) continue;
        const auto p = position_of(world, e);
        if (p && glm::distance(*p, center) <= radius + 35.0f) out.emplace_back(id, e);
    }
    return out;
}

// ---------------------------------------------------------------- torch

void throwables_draw_torch(whorl::World& world, SimId actor) {
    const auto e = entity_of(world, actor);
    if (!e) return;
    if (world.is_alive(*e) && world.has<HeldTorch>(*e)) {
        world.remove<HeldTorch>(*e);
        return push(world, torch_event(false, actor));
    }
    if (!alive(world, *e)) return push_notice(world, kDead);
    if (world.has<Throwing>(*e)) return push_notice(world, kAlreadyThrowing);
    std::optional<std::pair<std::uint32_t, std::int32_t>> torch;
    if (const ThrowableSpecs* specs = world.get_resource<ThrowableSpecs>()) {
        // The bag helper asks for each id's effect as its variant index.
        std::map<std::int32_t, std::uint8_t> kinds;
        for (const auto& [id, spec] : specs->specs) {
            const bool is_torch = std::holds_alternative<throw_effect::Torch>(spec->effect);
            kinds.emplace(id, is_torch ? 6 : 0);
        }
        torch = throwables_find_bag_item(world, *e, kinds);
    }
    if (!torch) return push_notice(world, kNoTorch);
    world.insert(*e, HeldTorch{std::nullopt, now_of(world), torch->first, torch->second, false});
    push(world, torch_event(true, actor));
}

bool throwables_set_torch_raised(whorl::World& world, SimId actor, std::uint8_t pressed) {
    const auto e = entity_of(world, actor);
    if (!e || !world.is_alive(*e)) return false;
    const HeldTorch* held = world.get<HeldTorch>(*e);
    if (held == nullptr) return false;
    HeldTorch torch = *held;
    torch.raised = pressed != 0;
    if (torch.raised && !torch.raise_start) torch.raise_start = now_of(world);
    world.insert(*e, torch);
    return true;
}

bool throwables_throw_torch(whorl::World& world, SimId actor) {
    const auto e = entity_of(world, actor);
    if (!e || !world.is_alive(*e)) return false;
    const HeldTorch* held = world.get<HeldTorch>(*e);
    if (held == nullptr) return false;
    if (held->raise_start || world.has<Throwing>(*e)) return true;
    const std::uint32_t uid = held->uid;
    world.remove<HeldTorch>(*e);
    throwables_throw(world, actor, uid);
    return true;
}

}  // namespace gs_sim
