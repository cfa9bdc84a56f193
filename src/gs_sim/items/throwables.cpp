/*
 * Carries a throw from the player's request to its effect on the ground, and keeps a held torch in
 * step with the bag. throwables_throw only checks and schedules; throw_pass later takes the item
 * and launches a projectile through the item hooks, and the landing comes back in through
 * throwables_land_projectile, which looks the spec up again by item id. Between calls the state
 * lives in the world: Throwing, FlaskCooldown and HeldTorch on the character, and the area list in
 * FlaskAreas. TickCount is the common clock, and throwables_system has to run on each tick because
 * a release is matched to one exact tick.
 */
#include "gs_sim/items/throwables.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/items/hooks.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/readers/item_helpers.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace {

namespace phys = whorl::physics;

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;

// ---------------------------------------------------------------- world helpers

std::uint64_t now_of(const whorl::World& world) { return world.resource<TickCount>().value; }

// An id found in the index does not prove that the entity still exists, so callers test is_alive
// before they touch its components.
std::optional<whorl::Entity> entity_of(const whorl::World& world, SimId id) {
    return world.resource<SimIndex>().get(id);
}

// Stricter than World::is_alive: the entity must also have Health above zero. An entity without
// Health counts as dead here.
bool alive(const whorl::World& world, whorl::Entity e) {
    if (!world.is_alive(e)) return false;
    const Health* h = world.get<Health>(e);
    return h != nullptr && h->current > 0.0;
}

std::optional<glm::vec3> position_of(const whorl::World& world, whorl::Entity e) {
    const auto* p = world.get<phys::Position>(e);
    return p ? std::optional(p->value) : std::nullopt;
}

// Gives null both when the specs resource is absent and when the item has no spec. Callers hold
// the shared pointer, so references into the spec stay valid while hooks change the world.
std::shared_ptr<const ThrowableSpec> spec_for(const whorl::World& world, std::int32_t item) {
    const ThrowableSpecs* specs = world.get_resource<ThrowableSpecs>();
    if (specs == nullptr) return nullptr;
    auto it = specs->specs.find(item);
    return it == specs->specs.end() ? nullptr : it->second;
}

// The pointer refers into the bag vector, so it must not be kept across anything that adds or
// removes entries.
const BagEntry* bag_entry(const Inventory& inv, std::uint32_t uid) {
    for (const BagEntry& b : inv.bag) {
        if (b.item.uid == uid) return &b;
    }
    return nullptr;
}

FlaskAreas& flask_areas(whorl::World& world) { return world.resource_mut<FlaskAreas>(); }

void push(whorl::World& world, SimEvent e) { sim_events_mut(world).push(std::move(e)); }

SimEvent item_event(SimEventKind kind, std::int32_t item, SimId actor) {
    SimEvent e;
    e.kind = kind;
    e.u32s[0] = static_cast<std::uint32_t>(item);
    e.ids[0] = actor;
    return e;
}

// The meaning of a and b depends on the landing: radius and 0 for a burst, radius and duration in
// seconds for an area, half the length and remaining seconds for a wall, and 0 and 0 for a torch.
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
    // The last one of a stack removes the entry, so its uid can no longer be found. A stack of 3
    // becomes 2 and keeps its uid.
    if (it->item.count <= 1) {
        inv.bag.erase(it);
    } else {
        --it->item.count;
    }
    return true;
}

// Turns the spec into a projectile record with a single speed key at time 0. The flight's lifetime
// is the spec's max_exist_secs, which land_wall also uses as the budget for its pieces.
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

// Cancelled means that Throwing has already been removed and the caller must leave the entity
// alone. After Launched or Kept the throw runs on to its end tick.
enum class Release { Launched, Kept, Cancelled };

// Performs the release: takes the item, starts the cooldown, works out the launch from the aim and
// reports it. The Throwing passed in has to be a copy, since the component may be removed here
// while t is still in use.
Release release(whorl::World& world, SimId id, whorl::Entity e, const Throwing& t,
                const ThrowableSpec& spec, std::uint64_t now) {
    Inventory* inv = world.get_mut<Inventory>(e);
    if (inv == nullptr) return Release::Kept;
    // The bag may have changed since the throw was requested, so the uid is looked up again. If
    // the entry is gone, the throw ends without projectile, cooldown or event.
    if (!take_one(*inv, t.uid)) {
        world.remove<Throwing>(e);
        return Release::Cancelled;
    }
    // The cooldown counts from the release, not from the request, so a throw broken off earlier
    // starts none.
    if (spec.cooldown_secs > 0.0f)
        world.insert(e, FlaskCooldown{now + ticks_div(spec.cooldown_secs)});
    const auto p = position_of(world, e);
    if (!p) return Release::Kept;
    const Aim* aim = world.get<Aim>(e);
    const float y = aim ? aim->yaw : 0.0f;
    const float pitch = aim ? aim->pitch : 0.0f;
    // The up axis tilts with the aim: at yaw 0 and pitch 0 it is (0, 0, 1), and looking upwards
    // leans it backwards. The right axis stays horizontal, and is (0, 1, 0) at yaw 0.
    const glm::vec3 up(-std::cos(y) * std::sin(pitch), -std::sin(y) * std::sin(pitch),
                       std::cos(pitch));
    const glm::vec3 right(-std::sin(y), std::cos(y), 0.0f);
    const glm::vec3 origin = *p + spec.up_offset * up + spec.right_offset * right;
    // The aim is in radians and the spec's adjustments in degrees, hence the conversion both ways.
    // The cap at 89 degrees keeps a steep throw from tipping over backwards: an aim of 80 with an
    // adjustment of 15 gives 89, not 95.
    const float elevation = std::min(pitch * kRadToDeg + spec.pitch_adjust, 89.0f) * kDegToRad;
    const float heading = y + spec.yaw_adjust * kDegToRad;
    const glm::vec3 dir(std::cos(heading) * std::cos(elevation),
                        std::sin(heading) * std::cos(elevation), std::sin(elevation));
    item_hooks(world).projectile_spawn_thrown(world, id, thrown_record(spec), origin, dir,
                                              static_cast<std::uint32_t>(t.item_id));
    push(world, item_event(SimEventKind::ItemUsed, t.item_id, id));
    SimEvent changed;
    changed.kind = SimEventKind::InventoryChanged;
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
    // Holders are copied out first, as the loop below inserts and removes the very component the
    // query walks.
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
        // Ends a raise once the torch is lowered and the minimum hold has passed; until then
        // throwables_throw_torch does not throw. With a hold of 15 ticks, a torch raised at tick
        // 100 and lowered at 105 is freed at 115. While the button stays pressed, raise_start
        // stays set.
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
    // The throws are copied before any of them is processed, since a release changes bags and
    // components and calls hooks. The index snapshot is taken only if some entity holds Throwing.
    std::vector<Running> running;
    if (any_holds<Throwing>(world)) {
        for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
            if (!world.is_alive(e)) continue;
            if (const Throwing* t = world.get<Throwing>(e)) running.push_back({id, e, *t});
        }
    }
    for (const Running& r : running) {
        if (!world.is_alive(r.e)) continue;
        // A thrower who dies before the release keeps the item in the bag, because it is taken
        // only at the release.
        if (!alive(world, r.e)) {
            world.remove<Throwing>(r.e);
            continue;
        }
        // Equality makes the release happen once. If the pass does not run on that tick, the throw
        // still ends at end_tick but nothing is launched.
        if (now == r.t.release_tick) {
            if (auto spec = spec_for(world, r.t.item_id)) {
                if (release(world, r.id, r.e, r.t, *spec, now) == Release::Cancelled) continue;
            }
        }
        // The release has gone through hooks, so the entity is checked again before the removal.
        if (now >= r.t.end_tick && world.is_alive(r.e)) world.remove<Throwing>(r.e);
    }
}

// Applies one pulse of an area to one target. Damage over time from items does not stack: a pulse
// refreshes the running entry, while the wound is handed to add_buff on every pulse.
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
        // Only the remaining time is renewed. Interval, damage and thrower stay those of the flask
        // that first hit the target, and elapsed is left alone so that frequent pulses cannot hold
        // back the next damage period.
        running->remaining = ticks_div(fx.secs);
    } else {
        // The minimum of 1 also protects the elapsed value below, where an unsigned 0 - 1 would
        // wrap to a huge number.
        const std::uint32_t interval = std::max<std::uint32_t>(1, ticks_div(fx.period_secs));
        item_hooks(world).add_buff(
            world, target,
            BuffEntry{.payload = buff::DamageOverTime{interval, area.thrower, fx.damage},
                      .remaining = ticks_div(fx.secs),
                      .elapsed = interval - 1,
                      .source = kSkillItem});
    }
    if (fx.wound) {
        item_hooks(world).add_buff(world, target,
                                   BuffEntry{.payload = buff::HealReceiveDown{fx.wound->rate},
                                             .remaining = ticks_div(fx.wound->secs),
                                             .elapsed = 0,
                                             .source = kSkillItem});
    }
}

void area_pass(whorl::World& world, std::uint64_t now) {
    // The list is moved out for the pass and written back at the end. Nothing called in between
    // may add an area to the resource, because the final assignment would replace it.
    std::vector<FlaskArea> areas = std::move(flask_areas(world).list);
    // Expiry comes before firing, so an area does not fire on its end tick. Started at 100 with a
    // period of 15 and an end at 190, it last fires at 175.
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
        // The first pulse needs a difference of 0, so the landing has to be recorded before this
        // pass in the same tick. Otherwise the area first fires one period later.
        if ((now - area.start_tick) % std::max<std::uint32_t>(area.period_ticks, 1) != 0) continue;
        if (!live) {
            live.emplace();
            for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
                if (!world.is_alive(e) || !world.has<Combatant>(e) || !alive(world, e)) continue;
                if (auto p = position_of(world, e)) live->push_back({e, *p});
            }
        }
        for (const Candidate& c : *live) {
            // The same reach as in throwables_area_targets: with a radius of 300, a target up to
            // 335 cm away is hit. Keep the two tests alike.
            if (glm::distance(c.at, area.center) <= area.radius + 35.0f)
                add_area_buffs(world, c.e, area, *area.effect);
        }
    }
    flask_areas(world).list = std::move(areas);
}

// ---------------------------------------------------------------- landings

void land_burst(whorl::World& world, SimId thrower, std::int32_t item, glm::vec3 point,
                const throw_effect::Burst& burst) {
    // Without a thrower entity there is nobody to credit, so the damage is skipped while the slow
    // and the landing event still happen. A thrower with no health left still counts as long as
    // the entity exists.
    std::optional<whorl::Entity> from = entity_of(world, thrower);
    if (from && !world.is_alive(*from)) from.reset();
    // Targets are fixed before any damage is dealt, so what happens to one does not change who
    // else is hit. The thrower is not excluded.
    const auto targets = throwables_area_targets(world, world.resource<SimIndex>().snapshot(),
                                                 point, burst.radius);
    for (const auto& [id, e] : targets) {
        if (from) item_hooks(world).affixes_deal_damage(world, *from, e, burst.damage);
        // The damage just dealt may have killed the target, so life is tested again before the
        // slow is added.
        if (burst.slow && alive(world, e)) {
            item_hooks(world).add_buff(world, e,
                                       BuffEntry{.payload = buff::Slow{burst.slow->factor},
                                                 .remaining = ticks_div(burst.slow->secs),
                                                 .elapsed = 0,
                                                 .source = kSkillItem});
        }
    }
    push(world, landed_event(item, point, burst.radius, 0.0f, thrower));
}

// Raises the wall across the line from the thrower to the landing point. Only the centre is
// snapped to the ground, and the pieces share its height.
void land_wall(whorl::World& world, SimId thrower, std::int32_t item, glm::vec3 point,
               std::uint32_t flown, const ThrowableSpec& spec, const throw_effect::Wall& wall) {
    if (!spec.wall_piece) return;
    const std::uint64_t now = now_of(world);
    const glm::vec3 c = throwables_snap_to_ground(world, point);
    // The fallback direction is +x, used when the thrower or its position is gone, or when the
    // wall lands exactly on the thrower's x and y, where dividing by a length of 0 would give no
    // direction.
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
    // Flight time counts against the wall's lifetime: 300 ticks less 45 flown leaves 255. The
    // comparison keeps the unsigned subtraction from wrapping after a longer flight.
    const std::uint32_t life = exist > flown ? exist - flown : 0;
    const std::uint32_t count = std::min(wall.count, kMaxWallPieces);
    for (const glm::vec3 at : throwables_wall_layout(c, d, count, wall.spacing)) {
        const whorl::Entity piece =
            item_hooks(world).destroyable_spawn(world, spec.wall_piece, at, yaw, glm::vec3(1.0f));
        if (world.is_alive(piece)) world.insert(piece, Expires{now + life});
    }
    // Reports half the wall's length and its life in seconds. With 5 pieces 100 cm apart and 255
    // ticks left, that is 250 and 8.5.
    push(world, landed_event(item, c, static_cast<float>(count) * wall.spacing * 0.5f,
                             static_cast<float>(life) / 30.0f, thrower));
}

void land_torch(whorl::World& world, SimId thrower, std::int32_t item, glm::vec3 point) {
    const glm::vec3 p = throwables_snap_to_ground(world, point);
    std::vector<ItemInstance> made = world_items_new_item(world, item);
    // If no item could be made, nothing is put on the ground, but the landing event is still sent.
    if (!made.empty()) {
        const SimId id = world_items_spawn_ground_item(world, p, std::move(made.front()));
        if (auto e = entity_of(world, id); e && world.is_alive(*e)) world.insert(*e, Lit{});
    }
    push(world, landed_event(item, p, 0.0f, 0.0f, thrower));
}

}  // namespace

// ---------------------------------------------------------------- throws

void throwables_throw(whorl::World& world, SimId actor, std::uint32_t uid) {
    // Checks a request and starts the timeline without touching the bag. An unknown actor is
    // ignored silently; every other refusal sends a notice and returns before anything is changed.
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
    // The cooldown is one component per character, so all items that have a cooldown share it, and
    // items without one ignore it. A throw on the tick until itself is allowed.
    if (spec->cooldown_secs > 0.0f) {
        if (const FlaskCooldown* cd = world.get<FlaskCooldown>(*e); cd && now < cd->until)
            return push_notice(world, kFlaskCooldown);
    }
    // Both ticks are fixed here, so later changes to the spec do not move a running throw. The uid
    // is stored rather than a pointer, since the bag may change before the release.
    world.insert(*e, Throwing{now + ticks_div(spec->release_secs), now + ticks_div(spec->end_secs),
                              uid, item});
    push(world, item_event(SimEventKind::ThrowStarted, item, actor));
}

bool throwables_is_throwing(whorl::World& world, whorl::Entity actor) {
    return world.is_alive(actor) && world.has<Throwing>(actor);
}

// All passes use the same tick value. Torches go first, so a held item whose last piece leaves the
// bag in throw_pass is dropped from the hand on the following tick.
void throwables_system(whorl::World& world) {
    const std::uint64_t now = now_of(world);
    torch_pass(world, now);
    throw_pass(world, now);
    area_pass(world, now);
}

// The projectile carries only the item id, as an unsigned word, so the effect comes from a fresh
// lookup. An id without a spec lands with no effect and no event. Only walls use ticks_flown.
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
        // The torch is the one alternative left in the variant. A new kind of effect needs its own
        // branch above, or it would land as a torch.
        land_torch(world, thrower, item, point);
    }
}

glm::vec3 throwables_snap_to_ground(whorl::World& world, glm::vec3 point) {
    // Starting 1 cm higher lets a point lying exactly on the floor still find it. For a point at z
    // 120 over a floor at 100, the ray starts at 121, travels 21 and gives 120 + 1 - 21 = 100.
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
        // Offsets are symmetric about the centre: 4 pieces get -1.5, -0.5, 0.5 and 1.5 spacings, 5
        // pieces get -2 to 2. With a count of 0 the loop body never runs, so count - 1 cannot
        // wrap.
        const float t = static_cast<float>(i) - static_cast<float>(count - 1) * 0.5f;
        // (-d.y, d.x) is the direction turned by 90 degrees. For d = (1, 0) and a spacing of 100,
        // 4 pieces stand at y offsets -150, -50, 50 and 150.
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
    // Drawing is a toggle. Putting the torch away comes before the other checks, so it also works
    // for a character who is dead or in the middle of a throw.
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
    // Pressing again during the minimum hold keeps the first start tick. Lowering does not clear
    // it here; torch_pass does that once the hold has passed.
    if (torch.raised && !torch.raise_start) torch.raise_start = now_of(world);
    world.insert(*e, torch);
    return true;
}

bool throwables_throw_torch(whorl::World& world, SimId actor) {
    const auto e = entity_of(world, actor);
    if (!e || !world.is_alive(*e)) return false;
    const HeldTorch* held = world.get<HeldTorch>(*e);
    if (held == nullptr) return false;
    // True tells the caller that a torch is in hand, not that it was thrown. A torch that is
    // raised or still in its minimum hold stays where it is.
    if (held->raise_start || world.has<Throwing>(*e)) return true;
    // The uid is copied out first, because held points into the component that the next line
    // removes.
    const std::uint32_t uid = held->uid;
    world.remove<HeldTorch>(*e);
    throwables_throw(world, actor, uid);
    return true;
}

}  // namespace gs_sim
