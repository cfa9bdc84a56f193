/*
 * Hands queued commands to the CommandExecutor and supplies the actor spawn, the input setters and
 * the class-kit builders. Queued and direct commands both go through run_command, which notes the
 * event count, runs the command and then has the new notices stamped with its actor. The setters
 * look an id up in SimIndex, where spawn_actor registers it, and write one component; they return
 * nothing, so a failure shows only as a notice.
 */
#include "gs_sim/core/command.hpp"

#include <cmath>
#include <utility>

#include "gs_sim/core/colliders.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/movement.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;
using whorl::Entity;
using whorl::World;

SimIndex& sim_index_mut(World& world) { return world.resource_mut<SimIndex>(); }
SimEvents& sim_events_mut(World& world) { return world.resource_mut<SimEvents>(); }
NavMaps& nav_maps_mut(World& world) { return world.init_resource<NavMaps>(); }

void push_notice(World& world, std::string_view text) {
    sim_events_mut(world).push(SimEvent::notice(text));
}

namespace {

// The live entity of an id, or none.
std::optional<Entity> find(World& world, SimId id) {
    auto e = world.resource<SimIndex>().get(id);
    // The index can still name an entity that is gone, so an id counts as found only while its
    // entity lives.
    if (!e || !world.is_alive(*e)) return std::nullopt;
    return e;
}

// The one shape of every setter: the component of a known actor, or the notice.
template <class C, class F>
void set_component(World& world, SimId id, F&& write) {
    if (auto e = find(world, id)) {
        if (C* c = world.get_mut<C>(*e)) {
            write(*c);
            return;
        }
    }
    // An unknown id, a dead entity and a missing component all end here with the same notice, and
    // `write` has not run.
    push_notice(world, notice::kUnknownIdOrComponent);
}

}  // namespace

void set_move_direction(World& world, SimId id, float x, float y) {
    set_component<MoveInput>(world, id, [&](MoveInput& in) {
        // Only inputs longer than 1 are scaled down, so a diagonal is no faster and a partial push
        // keeps its strength: (3, 4) becomes (0.6, 0.8), while (0.3, 0.4) stays.
        float s = x * x + y * y;
        if (s > 1.0f) {
            float len = std::sqrt(s);
            in.dir = glm::vec2(x / len, y / len);
        } else {
            in.dir = glm::vec2(x, y);
        }
    });
}
void set_move_modes(World& world, SimId id, std::uint8_t sprint, std::uint8_t crouch) {
    set_component<MoveInput>(world, id, [&](MoveInput& in) {
        in.sprint = sprint != 0;
        in.crouch = crouch != 0;
    });
}
void set_jump(World& world, SimId id) {
    set_component<MoveInput>(world, id, [](MoveInput& in) { in.jump = true; });
}
void set_aim(World& world, SimId id, float yaw, float pitch) {
    set_component<Aim>(world, id, [&](Aim& a) { a = Aim{yaw, pitch}; });
}
void set_attack_request(World& world, SimId id, std::uint8_t input) {
    // Overwrites a request still waiting; kNoAttackRequest withdraws it.
    set_component<Melee>(world, id, [&](Melee& m) { m.attack_request = input; });
}
void set_guard(World& world, SimId id, std::uint8_t held) {
    set_component<Melee>(world, id, [&](Melee& m) {
        m.guard_up = held;
        m.secondary_held = held;
    });
}
void set_melee_one_shot(World& world, SimId id) {
    set_component<Melee>(world, id, [](Melee& m) { m.extra_pressed = 1; });
}
void set_monster_attack(World& world, SimId id, std::uint8_t index) {
    set_component<Melee>(world, id, [&](Melee& m) {
        // The flag is separate from the index because 0 is a valid attack index.
        m.monster_request = true;
        m.monster_request_index = index;
    });
}

SimId spawn_actor(World& world, Kind kind, glm::vec3 position, float move_speed) {
    SimId id = world.resource_mut<SimIdAllocator>().next();
    Entity e = world.spawn(id, kind, phys::Position{position}, actor_capsule_collider(), Aim{});
    if (kind == Kind::Dummy) {
        // A dummy gets no MoveInput, so the movement setters answer it with a notice, and
        // `move_speed` is ignored.
        world.insert(e, phys::RigidBody::Static);
    } else {
        world.insert(e, MoveInput{});
        world.insert(e, MoveSpeed{move_speed});
        world.insert(e, CharacterState{});
        world.insert(e, phys::RigidBody::Kinematic);
        // Characters make no contacts in the physics step; their movement is
        // the movement step's.
        world.insert(e, phys::CollisionLayers{1, 0});
    }
    if (kind == Kind::Wanderer) world.insert(e, Wander{kWanderPeriod});
    // Indexed before the event goes out and after the components are in place, so whoever looks up
    // the announced id finds a complete actor.
    sim_index_mut(world).insert(id, e);
    sim_events_mut(world).push(SimEvent::spawned(static_cast<std::uint8_t>(kind), id));
    return id;
}

ClassKit class_kit_new(const ClassParams& params) {
    // Rows follow the alternatives of ClassParams, since the variant's index picks the row: Wizard
    // is index 2 and gets 12 and 13. Reordering or adding a class means changing both.
    static constexpr std::array<std::array<SkillKind, 2>, 7> kDefaults{
        {{5, 6}, {7, 8}, {12, 13}, {14, 15}, {18, 19}, {22, 23}, {25, 26}}};
    ClassKit kit;
    kit.params = params;
    kit.slots = kDefaults[params.index()];
    if (const auto* p = std::get_if<class_params::Priest>(&params)) {
        // Charges are keyed by skill kind, not by slot, so kind 21 has its store although the
        // default slots are 18 and 19. The second value 0 means no recharge is running.
        kit.charges[19] = {p->invincible_charges, 0};
        kit.charges[21] = {p->shield_charges, 0};
    } else if (std::holds_alternative<class_params::DruidPanther>(params)) {
        kit.charges[26] = {2, 0};
        kit.charges[28] = {2, 0};
    }
    return kit;
}

std::optional<Power> class_power_new(const ClassParams& params) {
    return std::visit(
        [](const auto& p) -> std::optional<Power> {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, class_params::Wizard> ||
                          std::is_same_v<P, class_params::Priest>) {
                const double max = p.power_max.value_or(0.0);
                return Power{max, max, p.power_regen.value_or(0.0), 0};
            } else if constexpr (std::is_same_v<P, class_params::Lich> ||
                                 std::is_same_v<P, class_params::Deathknight>) {
                const double max = p.power_max.value_or(0.0);
                // A maximum of 120 starts at 50, one of 30 starts at 30. An absent maximum gives a
                // Power with 0 of 0, not an absent one.
                return Power{std::min(max, 50.0), max, 0.0, 1};
            } else if constexpr (std::is_same_v<P, class_params::DruidPanther>) {
                const double max = p.power_max.value_or(0.0);
                return Power{max, max, 0.0, 2};
            } else {
                return std::nullopt;
            }
        },
        params);
}

namespace {

// The actor a command acts for, or SimId{} for the commands that have none.
SimId command_actor(const SimCommand& command) {
    // The member name decides at compile time: a command counts as having an actor only if its
    // field is called `actor`, so Despawn's `id` and SpawnProjectile's `firer` give SimId{}. An
    // inventory edit is a variant inside the command, so its alternatives are searched the same
    // way.
    return std::visit(
        [](const auto& c) -> SimId {
            if constexpr (requires { c.actor; }) {
                return c.actor;
            } else if constexpr (requires { c.edit; }) {
                return std::visit(
                    [](const auto& e) -> SimId {
                        if constexpr (requires { e.actor; }) {
                            return e.actor;
                        } else {
                            return SimId{};
                        }
                    },
                    c.edit);
            } else {
                return SimId{};
            }
        },
        command);
}

// Runs a command where it lies: the queue's walk hands each one over without
// moving it into a copy first.
void run_command(World& world, SimCommand& command) {
    // Refusals name the command's actor, so a screen can tell its own
    // player's refusals from a monster's.
    const SimId actor = command_actor(command);
    const auto* events = world.get_resource<SimEvents>();
    // Events from this position on belong to this command: with 3 before and 5 after, stamping
    // starts at index 3. The actor is read before the run because the handler gets the command
    // mutable and may move its contents out.
    const std::size_t before = events != nullptr ? events->events().size() : 0;
    world.resource<CommandExecutor>().run(world, command);
    if (actor.value == 0) return;
    if (auto* after = world.get_resource_mut<SimEvents>(); after != nullptr && after->events().size() > before)
        after->stamp_notice_actor(before, actor);
}

}  // namespace

void execute_command(World& world, SimCommand command) { run_command(world, command); }

void command_queue_system(World& world) {
    // Taking the vector out first keeps the loop's references valid when a handler pushes a
    // command, which would otherwise grow the vector being walked.
    std::vector<SimCommand> taken = std::exchange(world.resource_mut<CommandQueue>().commands, {});
    for (SimCommand& c : taken) run_command(world, c);
    // The emptied storage goes back to the queue, so that the next tick's
    // commands fill it without growing a fresh one.
    taken.clear();
    // Swaps only while the queue is still empty; otherwise the commands pushed during the loop
    // would land in `taken` and be destroyed with it.
    if (auto* q = world.get_resource_untracked<CommandQueue>(); q != nullptr && q->commands.empty())
        q->commands.swap(taken);
}

}  // namespace gs_sim
