/*
 * Plays a run by turning goals into queued commands. steer looks at the world, picks a target and
 * pushes commands; they take effect when tick runs the SimTick schedule, after which tick reads
 * the events and keeps what the script needs from them: planned monsters that appeared, skills
 * that started, how the run ended. start_run has to come before steering, since it makes the hero,
 * fills the queue and runs the first tick. Targets are held as SimIds and looked up again through
 * SimIndex on use, while ticks times repaths, swings, skill retries and giving up.
 */
#include "gs_sim/tick/scenario.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "gs_sim/combat/respawn.hpp"
#include "gs_sim/combat/summon.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/features/swing_doors.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/profile_format.hpp"
#include "gs_sim/items/throwable_specs.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/maps/run.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "gs_sim/tick/plugin.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;

namespace {

// Used when the class's attributes at the profile's level have no entry under kSpeedKey.
constexpr float kDefaultSpeed = 330.0f;
constexpr std::string_view kSpeedKey = "affix_speed_move_speed_base";
// How close the hero walks to what it wants, in cm.
constexpr float kStrikeReach = 140.0f;
// Shared by steer, for chests, items, levers and portals, and by open_doors_near. The walk to such
// a target stops at 0.8 of it, 120 cm, so the hero ends up inside the reach and not on its edge.
constexpr float kUseReach = 150.0f;
// The path to a goal is searched again this often, as the goal moves.
constexpr std::uint64_t kRepathTicks = 15;
// A light swing every this many ticks while in reach.
constexpr std::uint64_t kSwingTicks = 12;
// A held crossbow shoots at a monster this near (in cm), aimed at its middle
// from the bolt's height above the hero's position.
constexpr float kShootReach = 400.0f;
constexpr float kBoltHeight = 70.0f;
// A skill is pressed at a monster this near; a press that did not start
// the skill is tried again this many ticks later; a held skill is let go
// once held this long.
constexpr float kSkillReach = 400.0f;
constexpr std::uint64_t kSkillRetryTicks = 30;
constexpr std::uint32_t kSkillHoldTicks = 15;
// A target the hero walks toward for this many ticks in a row without
// coming this much nearer than it has been is out of its reach.
constexpr std::uint64_t kGiveUpTicks = 150;
// Measured against the best distance so far and not against the last tick's, so swaying to and fro
// in front of an obstacle does not pass for progress.
constexpr float kProgressCm = 30.0f;

// Height is left out: a monster on a ledge is as near as one level with the hero. floor_at
// measures with this too, so floors are told apart by where they lie in the plane and not by z.
float planar(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// Neither pointer may be null: data_ is dereferenced here, map_ later in start_run and floor_at.
// The body has to read the members, as the parameters have been moved from by then.
Scenario::Scenario(std::shared_ptr<const SimData> data, std::shared_ptr<const CryptMap> map,
                   std::uint64_t seed)
    : data_(std::move(data)), map_(std::move(map)) {
    app_.add_plugins(SimPlugin(seed));
    sim_data_insert(world(), *data_);
}

// Pairs by order of arrival alone: the first monster that is not yet known and carries neither
// Summoned nor Respawn takes the front record. A monster of another origin that got past these
// checks would shift each later record onto the wrong monster.
void Scenario::set_up_planned(SimId id) {
    // Summons and monsters spawned here directly carry their own kind.
    if (planned_.empty() || std::ranges::find(monsters, id) != monsters.end()) return;
    const auto e = world().resource<SimIndex>().get(id);
    if (e && (world().has<Summoned>(*e) || world().has<Respawn>(*e))) return;
    // Moved out before pop_front, which destroys the front element.
    PlanMonsterSpawn m = std::move(planned_.front());
    planned_.pop_front();
    // This runs after the tick's schedule, so the setup takes effect in a later tick than the
    // spawn. The name is read here and moved away only at the end.
    for (SimCommand& c : monster_setup_commands(id, data_->monster(m.name), monster_spawn_of(m))) push(std::move(c));
    // Grows together with monster_names, so one index means the same monster in both.
    monsters.push_back(id);
    monster_names.push_back(std::move(m.name));
}

void Scenario::push(SimCommand c) { world().resource_mut<CommandQueue>().push(std::move(c)); }

// ticks rises by exactly one for each run of the schedule; walk_to relies on that to tell whether
// it was also called in the tick before.
void Scenario::tick() {
    whorl::run_schedule(world(), SimTick);
    ++ticks;
    for (SimEvent& e : world().resource_mut<SimEvents>().take_events()) {
        if (e.kind == SimEventKind::Spawned && e.bytes[0] == static_cast<std::uint8_t>(Kind::Monster))
            set_up_planned(e.ids[0]);
        // Only the hero's first end counts. The inventory and clock are copied along with the
        // outcome, so ticking on after the end does not change what run_end reports.
        if (e.kind == SimEventKind::RunEnded && e.ids[0] == hero && !outcome_) {
            outcome_ = e.bytes[0];
            extracted_ = e.inventory;
            end_clock_ = world().resource<RunClock>();
        }
        // Adds one entry for each start, so a skill can be listed more than once; steer only asks
        // whether it is in the list.
        if (e.kind == SimEventKind::SkillUsed && e.ids[0] == hero) skills_started.push_back(e.bytes[0]);
        // Moved last, because the checks above still read the event.
        log.push_back(std::move(e));
    }
}

// The tables, the class and its attributes are checked before anything is spawned, so those errors
// leave the world as it was. The default equipment is looked up later, when the hero already
// exists and commands are queued.
whorl::Result<void> Scenario::start_run(const Profile& profile, std::uint32_t run_seconds) {
    if (!data_->tables) return std::unexpected(whorl::Error("no configuration tables"));
    if (!profile.career) return std::unexpected(whorl::Error("the profile has no class"));
    const ConfigTables& tables = *data_->tables;
    auto role = class_tables_playable_role(tables, *profile.career);
    if (!role) return std::unexpected(role.error());
    auto attributes = class_tables_level_attributes(tables, *role, static_cast<std::int32_t>(profile.level));
    if (!attributes) return std::unexpected(attributes.error());

    // The seed is read back from SimRng, which ties the floors to the same seed as the
    // simulation's random numbers.
    plan = crypt_roll_floors(*map_, world().resource<SimRng>().seed(), [](std::string_view) { return false; });
    // A reference into the plan member, so plan must stay unchanged until the starting aim has
    // been pushed below.
    const FloorPlan& first = plan.floors.front();
    const auto speed_it = attributes->find(kSpeedKey);
    const float speed = speed_it == attributes->end() ? kDefaultSpeed : static_cast<float>(speed_it->second);
    // The hero stands before the clock starts, so the run counts it in.
    hero = spawn_actor(world(), Kind::Player, first.start, speed);
    // The plan's contents as the program asks for them; each planned monster
    // is set up once it appears, as the program does.
    PlanCommands made = crypt_plan_commands(map_.get(), plan.floors, {monster_kinds_of(data_->monsters), false, std::nullopt});
    for (SimCommand& c : made.commands) push(std::move(c));
    push(cmd::StartRunClock{run_seconds});
    // Has to be filled before the tick at the end of this function: set_up_planned ignores a
    // spawned monster while planned_ is empty. The records must also stay in the order in which
    // their monsters appear.
    for (PlanMonsterSpawn& m : made.monsters) planned_.push_back(std::move(m));
    push(cmd::SetAim{hero, first.start_yaw, 0.0f});
    CharacterSheet sheet{*profile.career, std::move(*attributes)};
    // A profile with nothing saved gets its class's default equipment; otherwise the saved
    // inventory is set as a whole. The sheet is moved into exactly one of the two edits.
    if (inventory_is_empty(profile.character)) {
        auto equipment = class_tables_default_equipment(tables, *role);
        if (!equipment) return std::unexpected(equipment.error());
        // Worn pieces first, then the bag's (a part of its own marks those).
        edit::StartingItems start{{}, std::move(sheet), hero};
        const EnItemWearingPart bag(EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_INVALID);
        for (const auto& e : *equipment) {
            if (e.wear_part != bag) start.items.emplace_back(e.wear_part, e.item_id);
        }
        push(cmd::InventoryEdit{std::move(start)});
        // A second pass over the same list, so each bag item is queued after the edit that brings
        // the sheet and the worn pieces.
        for (const auto& e : *equipment) {
            if (e.wear_part != bag) continue;
            // Clamped before narrowing to 16 bits: a table count of 0 gives one item, and 70000
            // gives 65535 instead of wrapping round to 4464.
            const auto n = static_cast<std::uint16_t>(std::clamp(e.count, 1, 65535));
            push(cmd::InventoryEdit{edit::GiveItem{hero, e.item_id, n}});
        }
    } else {
        push(cmd::InventoryEdit{edit::SetInventory{std::move(sheet), profile.character, hero}});
    }
    // The class's skills on Q and E, as the program's player gets them.
    const FighterSkillData* fighter = data_->fighter_skills ? &*data_->fighter_skills : nullptr;
    if (auto skills = hero_skills_command(hero, *profile.career, fighter, data_->class_skills.classes))
        push(std::move(*skills));

    // Sends the queued commands through the schedule once and pairs the monsters whose spawn
    // events came out of it, so the caller's first steer finds a world already set up.
    tick();
    return {};
}

// Once the run has ended the answer comes from the event's inventory and no longer from the hero's
// entity; it is null if the event brought none. During the run the pointer leads into the world's
// own component, so fetch it again after each tick.
const Inventory* Scenario::carried() const {
    if (outcome_) return extracted_.get();
    const auto e = world().resource<SimIndex>().get(hero);
    return e && world().is_alive(*e) ? world().get<Inventory>(*e) : nullptr;
}

std::uint8_t Scenario::outcome() const { return outcome_.value_or(kInRun); }

// Asked while the run still goes on, this reports a death with nothing carried, as no outcome is
// set yet.
RunEnd Scenario::run_end() const {
    RunEnd end;
    end.outcome = outcome_.value_or(kOutcomeDied);
    // Only an extraction brings the carried items home.
    if (outcome_ == kOutcomeExtracted && extracted_) end.carried = *extracted_;
    end.seconds = ticks_to_seconds(end_clock_);
    return end;
}

// Empty when the id is not in the index, its entity is dead or it has no Position. nearest skips
// such ids.
std::optional<glm::vec3> Scenario::position(SimId id) const {
    const auto e = world().resource<SimIndex>().get(id);
    if (!e || !world().is_alive(*e)) return std::nullopt;
    const phys::Position* p = world().get<phys::Position>(*e);
    if (p == nullptr) return std::nullopt;
    return p->value;
}

// Something without a Health component counts as not alive, and so does a monster at zero health
// whose entity still exists.
bool Scenario::alive(SimId id) const {
    const auto e = world().resource<SimIndex>().get(id);
    if (!e || !world().is_alive(*e)) return false;
    const Health* h = world().get<Health>(*e);
    return h != nullptr && h->current > 0.0;
}

// Built anew on each call. Summoned and respawned monsters are not in the list it starts from, so
// Fight, Approach, ThrowFlask and CastSkills do not choose them as targets.
std::vector<SimId> Scenario::living_monsters() const {
    std::vector<SimId> out;
    // `monsters` is in spawn order, which is `SimId` order.
    for (SimId id : monsters) {
        if (alive(id)) out.push_back(id);
    }
    return out;
}

// With floors placed at x 0 and x 10000, a point at x 4000 is on floor 0 and one at x 6000 on
// floor 1. A point exactly between them stays with the lower index, as only a strictly smaller
// distance replaces the best; a map without floors gives 0.
std::uint32_t Scenario::floor_at(glm::vec3 p) const {
    std::uint32_t best = 0;
    float best_d = std::numeric_limits<float>::infinity();
    for (std::uint32_t f = 0; f < map_->floors.size(); ++f) {
        const float d = planar(p, crypt_map_floor_offset(*map_, f));
        if (d < best_d) {
            best_d = d;
            best = f;
        }
    }
    return best;
}

// Passes over targets given up by walk_to and those on another floor, since walk_to searches for
// its path on the hero's floor alone. Of two equally near ids the earlier in the list wins.
std::optional<SimId> Scenario::nearest(std::span<const SimId> ids) const {
    const auto from = position(hero);
    if (!from) return std::nullopt;
    std::optional<SimId> best;
    float best_d = std::numeric_limits<float>::infinity();
    for (SimId id : ids) {
        const auto at = position(id);
        if (!at || out_of_reach(id)) continue;
        if (floor_at(*at) != floor_at(*from)) continue;
        const float d = planar(*at, *from);
        if (d < best_d) {
            best_d = d;
            best = id;
        }
    }
    return best;
}

// The yaw is in radians, 0 along +x: a target straight along +y gives atan2(200, 0), about 1.57.
// The pitch goes back to level, which also undoes the slant a crossbow shot left.
void Scenario::face(glm::vec3 at) {
    const auto from = position(hero);
    if (!from) return;
    push(cmd::SetAim{hero, std::atan2(at.y - from->y, at.x - from->x), 0.0f});
}

// Called again each tick while the monster is in range, so the aim follows it; at most one shot or
// one reload is asked for per call. bow.spec must be set, which steer checks beforehand.
void Scenario::shoot_at(const CrossbowState& bow, glm::vec3 at) {
    const auto from = position(hero);
    if (!from) return;
    // The bolt leaves 70 cm above the hero's position toward the target's.
    const float pitch = std::atan2(at.z - (from->z + kBoltHeight), planar(at, *from));
    // With hero and target both at z 0 and 400 cm apart, the pitch is atan2(-70, 400), about
    // -0.17: slightly downward, as the bolt starts above the point it is aimed at.
    push(cmd::SetAim{hero, std::atan2(at.y - from->y, at.x - from->x), pitch});
    // Aimed, as the secondary button aims: the bolt flies without scatter.
    push(cmd::Secondary{hero, 1});
    // next_shot_tick is compared with the world's TickCount and not with this class's own ticks.
    if (bow.phase != kCrossbowIdle || world().resource<TickCount>().value < bow.next_shot_tick) return;
    // Loaded bolts are counted per weapon uid; a crossbow with no entry yet counts as empty.
    const auto it = bow.loaded.find(bow.item_uid);
    const std::uint32_t loaded = it == bow.loaded.end() ? 0 : it->second;
    if (loaded >= bow.spec->ammo_per_shot) {
        push(cmd::Attack{hero, 0});
        return;
    }
    // Empty: the crossbow command reloads from the bag's bolts.
    const Inventory* inv = carried();
    if (inv == nullptr) return;
    for (const BagEntry& b : inv->bag)
        if (static_cast<std::uint32_t>(b.item.item.item_id) == bow.spec->ammo_item_id) {
            // One bag entry with the spec's ammo is enough to ask for the reload. Without one,
            // nothing beyond the aim is pushed.
            push(cmd::CrossbowInput{hero});
            return;
        }
}

// Takes the first door that qualifies in the index snapshot, whether or not the path leads through
// it. A door whose ready_at lies ahead is passed over and gets its turn in a later tick.
void Scenario::open_doors_near(glm::vec3 from) {
    const whorl::World& w = world();
    for (const auto& [id, e] : w.resource<SimIndex>().snapshot()) {
        const SwingDoor* door = w.is_alive(e) ? w.get<SwingDoor>(e) : nullptr;
        if (door == nullptr || door->open || w.resource<TickCount>().value < door->ready_at) continue;
        if (swing_door_distance(w, e, from) > kUseReach) continue;
        push(cmd::Interact{hero, id});
        return;
    }
}

bool Scenario::out_of_reach(SimId id) const { return std::ranges::find(given_up, id) != given_up.end(); }

// Makes one tick's step and must be called again each tick. The target id is the key for both the
// cached path and the watch, while the goal point may move between calls. stop should be smaller
// than the caller's own reach, or the hero would halt before the caller can act.
void Scenario::walk_to(glm::vec3 goal, SimId target, float stop) {
    const auto from = position(hero);
    if (!from) return;
    const float away = planar(goal, *from);
    if (away <= stop) {
        // Arriving leaves the watch alone, so a later walk to the same target finds a gap in the
        // ticks and starts a new count.
        push(cmd::Move{hero, 0.0f, 0.0f});
        return;
    }
    // The paths know the map, not what moved into it since (an open door's
    // leaf across a doorway): a target the walk gets no nearer to is given
    // up, or its goal would hold the hero there for the rest of the run.
    // The watch starts again whenever the walk toward it was broken off.
    if (watch_.target != target || watch_.last + 1 != ticks) {
        // A walk last made at tick 41 goes on at tick 42; if the next call comes at tick 43, the
        // count starts over from the present distance.
        watch_ = Watch{target, away, ticks, ticks};
    } else {
        watch_.last = ticks;
        // With a best of 1000 cm set at tick 200, coming under 970 cm makes a new best and
        // restarts the count; if that has not happened by tick 350, the target is given up.
        if (away < watch_.best - kProgressCm) {
            watch_.best = away;
            watch_.since = ticks;
        } else if (ticks - watch_.since >= kGiveUpTicks) {
            // From now on nearest skips this id, so the next steer turns to another target or
            // returns false.
            given_up.push_back(target);
            push(cmd::Move{hero, 0.0f, 0.0f});
            return;
        }
    }
    if (path_.target != target || path_.points.empty() || ticks - path_.made >= kRepathTicks) {
        auto found = crypt_find_path(*map_, floor_at(*from), *from, goal, {}, 0.0f);
        path_ = Path{target, found ? std::move(*found) : std::vector<glm::vec2>{}, ticks};
        // The goal itself closes the list, so it is not empty even after a failed search; the hero
        // then heads straight for the goal.
        path_.points.push_back({goal.x, goal.y});
    }
    // The next point more than 40 cm away; reached ones drop off the front.
    while (path_.points.size() > 1 &&
           std::hypot(path_.points.front().x - from->x, path_.points.front().y - from->y) < 40.0f) {
        // The loop keeps the last point however near it is, so front() below has an element to
        // return.
        path_.points.erase(path_.points.begin());
    }
    open_doors_near(*from);
    const glm::vec2 next = path_.points.front();
    glm::vec2 dir{next.x - from->x, next.y - from->y};
    const float len = std::hypot(dir.x, dir.y);
    // Scaled to length 1, so a distant point does not ask for a larger move than a near one. A
    // length of almost zero is left as it is, to avoid dividing by it.
    if (len > 1e-3f) dir /= len;
    push(cmd::Move{hero, dir.x, dir.y});
    // The hero looks along the step and not at the target, so callers have to face the target
    // again before they strike or cast.
    push(cmd::SetAim{hero, std::atan2(dir.y, dir.x), 0.0f});
}

// Fight, Approach, the bag goals and CastSkills finish inside the switch. The other goals only
// gather candidates there and share the ending below it: walk to the nearest one, then interact.
// The caller has to tick between two calls, or the same world is judged twice.
bool Scenario::steer(Goal goal) {
    // Health is asked as well as the outcome, so a hero at zero health is no longer steered even
    // if no RunEnded event has come yet.
    if (outcome() != kInRun || !alive(hero)) return false;
    const whorl::World& w = world();
    std::vector<SimId> candidates;
    // Adds the living entities of one kind that pass keep to candidates; keep is not asked about
    // dead entities or other kinds.
    auto of_kind = [&](Kind kind, auto&& keep) {
        for (const auto& [id, e] : w.resource<SimIndex>().snapshot()) {
            if (!w.is_alive(e)) continue;
            const Kind* k = w.get<Kind>(e);
            if (k != nullptr && *k == kind && keep(e)) candidates.push_back(id);
        }
    };
    switch (goal) {
        case Goal::Fight:
        case Goal::Approach: {
            const auto living = living_monsters();
            const auto target = nearest(living);
            if (!target) return false;
            // Dereferenced unchecked because nearest returns only ids whose position it has just
            // read, and no tick lies between. The same holds for the other targets in this
            // function.
            const glm::vec3 at = *position(*target);
            const auto from = position(hero);
            const auto e = world().resource<SimIndex>().get(hero);
            const CrossbowState* bow = e ? w.get<CrossbowState>(*e) : nullptr;
            // Approach ignores the crossbow and walks up to striking distance like any other
            // weapon's hero.
            if (bow != nullptr && bow->spec && goal == Goal::Fight) {
                if (from && planar(at, *from) <= kShootReach) {
                    push(cmd::Move{hero, 0.0f, 0.0f});
                    shoot_at(*bow, at);
                } else {
                    // Lets go of the aim that shoot_at holds, as the hero is walking again.
                    push(cmd::Secondary{hero, 0});
                    // The stop at 320 cm lies inside the 400 cm at which the branch above takes
                    // over, so the walk does not halt short of shooting range.
                    walk_to(at, *target, kShootReach * 0.8f);
                }
                return true;
            }
            if (from && planar(at, *from) <= kStrikeReach) {
                push(cmd::Move{hero, 0.0f, 0.0f});
                face(at);
                if (goal == Goal::Approach) return true;
                // After a swing at tick 40 the next one comes at tick 52 at the earliest.
                // last_swing_ starts at 0, so the first swing has to wait until tick 12.
                if (ticks - last_swing_ >= kSwingTicks) {
                    push(cmd::Attack{hero, 0});
                    last_swing_ = ticks;
                } else {
                    push(cmd::Attack{hero, kNoAttackRequest});
                }
            } else {
                walk_to(at, *target, kStrikeReach * 0.8f);
            }
            return true;
        }
        case Goal::OpenChest:
            of_kind(Kind::Chest, [&](whorl::Entity e) {
                const Container* c = w.get<Container>(e);
                return c != nullptr && !c->opened;
            });
            break;
        case Goal::PickUp: {
            const Inventory* inv = carried();
            const GameTables* g = data_->game.tables.get();
            if (inv == nullptr || g == nullptr) return false;
            of_kind(Kind::Item, [&](whorl::Entity e) {
                const GroundItem* item = w.get<GroundItem>(e);
                if (item == nullptr) return false;
                const auto [cols, rows] = inventory_item_size(*g, item->item.item.item_id);
                // Judged against the bag as it is now: an item whose size finds no free place is
                // no candidate, so a full bag ends the goal even with items lying about.
                return inventory_first_fitting_slot(*inv, cols, rows, *g).has_value();
            });
            break;
        }
        case Goal::DrinkPotion: {
            if (drank_) return false;
            const Inventory* inv = carried();
            if (inv == nullptr) return false;
            for (const BagEntry& b : inv->bag) {
                if (b.item.item.item_id == kHealingPotion) {
                    push(cmd::UseItem{hero, b.item.uid});
                    // Set with the request and not when the drink is finished, so a drink that is
                    // broken off is not tried again.
                    drank_ = true;
                    return true;
                }
            }
            return false;
        }
        case Goal::ThrowFlask: {
            const Inventory* inv = carried();
            const ThrowableSpecs* specs = data_->throwables.get();
            const auto from = position(hero);
            if (threw_ || inv == nullptr || specs == nullptr || !from) return false;
            const auto living = living_monsters();
            const auto target = nearest(living);
            if (!target) return false;
            const glm::vec3 at = *position(*target);
            const float d = planar(at, *from);
            // Returns false without walking, so another goal has to bring the hero to between 300
            // and 900 cm from the monster.
            if (d < 300.0f || d > 900.0f) return false;
            for (const BagEntry& b : inv->bag) {
                if (!specs->specs.contains(b.item.item.item_id)) continue;
                push(cmd::Move{hero, 0.0f, 0.0f});
                face(at);
                push(cmd::ThrowItem{hero, b.item.uid});
                threw_ = true;
                return true;
            }
            return false;
        }
        case Goal::Wear: {
            const Inventory* inv = carried();
            const GameTables* g = data_->game.tables.get();
            const auto e = world().resource<SimIndex>().get(hero);
            const CharacterSheet* sheet = e && world().is_alive(*e) ? world().get<CharacterSheet>(*e) : nullptr;
            if (worn_from_bag || inv == nullptr || g == nullptr || sheet == nullptr) return false;
            for (const BagEntry& b : inv->bag) {
                const ItemInfo* info = game_data_item_info(*g, b.item.item.item_id);
                // The item's wear parts are the slots it fits, weapon and gear
                // slots alike (its first is the preferred one); an item of
                // another class is left in the bag.
                if (info == nullptr || info->wear_parts.empty() || !item_fits_career(*info, sheet->career)) continue;
                push(cmd::InventoryEdit{edit::Wear{info->wear_parts.front(), hero, b.item.uid}});
                // Remembers which item was asked for and also marks the goal as used up; later
                // calls return false.
                worn_from_bag = b.item.uid;
                return true;
            }
            return false;
        }
        case Goal::CastSkills: {
            const auto e = world().resource<SimIndex>().get(hero);
            // The lookup can be dereferenced because alive(hero) at the top of steer found the
            // same id, with no tick since.
            const ClassKit* class_kit = w.get<ClassKit>(*e);
            const SkillKit* skill_kit = w.get<SkillKit>(*e);
            if (class_kit == nullptr && skill_kit == nullptr) return false;
            const auto target = nearest(living_monsters());
            // Comes before the search for a next skill and works without a target; otherwise a
            // skill held while the last monster dies would not be let go.
            if (class_kit != nullptr && class_kit->charging.active()) {
                push(cmd::Move{hero, 0.0f, 0.0f});
                if (target) face(*position(*target));
                if (class_kit->charging.ticks >= kSkillHoldTicks)
                    push(cmd::ReleaseClassSkill{hero, class_kit->charging.kind});
                return true;
            }
            // E first: a druid's E in wild form, which its Q brings, would pounce.
            const auto slots = class_kit != nullptr ? class_kit->slots : skill_kit->slots;
            std::optional<SkillKind> next;
            // Slot 1 is E and slot 0 is Q. Q gets its turn once E is listed in skills_started, or
            // at once when slot 1 holds kNoSkill.
            for (const SkillKind kind : {slots[1], slots[0]}) {
                if (kind != kNoSkill && std::ranges::find(skills_started, kind) == skills_started.end()) {
                    next = kind;
                    break;
                }
            }
            if (!next || !target) return false;
            // False here means waiting, not finished: after a press at tick 100 the next can come
            // at tick 130, and until then the caller is free to steer by another goal.
            if (last_skill_press_ && ticks - *last_skill_press_ < kSkillRetryTicks) return false;
            const glm::vec3 at = *position(*target);
            const auto from = position(hero);
            if (!from || planar(at, *from) > kSkillReach) return false;
            push(cmd::Move{hero, 0.0f, 0.0f});
            face(at);
            // A swing in progress ends first: no skill starts mid-swing.
            if (const Melee* m = w.get<Melee>(*e); m != nullptr && m->attack) return true;
            push(cmd::UseSkill{hero, *next});
            // Noted only for a real press, so waiting for a swing to end does not start the retry
            // delay.
            last_skill_press_ = ticks;
            return true;
        }
        case Goal::PullLever:
            of_kind(Kind::Lever, [&](whorl::Entity e) {
                const Lever* l = w.get<Lever>(e);
                if (l == nullptr || l->on || l->pending || w.resource<TickCount>().value < l->ready_at) return false;
                const auto m = w.resource<SimIndex>().get(l->mechanism);
                const Mechanism* held = m && w.is_alive(*m) ? w.get<Mechanism>(*m) : nullptr;
                // A lever whose mechanism is gone or already on is passed over, so the goal runs
                // out once no lever has anything left to switch.
                return held != nullptr && !held->on;
            });
            break;
        case Goal::Extract:
        case Goal::Descend: {
            // Portals of kind 1 lead out of the run and those of kind 0 to the next floor. Either
            // is a candidate only when its open_in is 0.
            const std::uint8_t kind = goal == Goal::Extract ? 1 : 0;
            of_kind(Kind::Portal, [&](whorl::Entity e) {
                const Portal* p = w.get<Portal>(e);
                return p != nullptr && p->kind == kind && p->open_in == 0;
            });
            break;
        }
    }
    const auto target = nearest(candidates);
    if (!target) return false;
    const glm::vec3 at = *position(*target);
    const auto from = position(hero);
    if (from && planar(at, *from) <= kUseReach) {
        push(cmd::Move{hero, 0.0f, 0.0f});
        // Pushed again each tick in reach, until the target stops passing its goal's filter above.
        push(cmd::Interact{hero, *target});
    } else {
        walk_to(at, *target, kUseReach * 0.8f);
    }
    return true;
}

}  // namespace gs_sim
