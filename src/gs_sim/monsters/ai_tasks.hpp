#pragma once
// The monster task dispatcher: what the game's own node classes of the
// monsters' trees mean (tasks `BTT_`, services `BTS_`, decorators `BTD_`).
//
// The runner hands every class it does not know to five entry points; each
// finds the class by its exact text and works on the monster through one
// `AiContext`, built by the AI tick for one monster and one tick. A class no
// table names is a no-op: a task succeeds, a service does nothing, a
// decorator is false. Tasks never move a monster themselves: they write its
// `MoveInput` (direction, fly height, speed override) and turn its yaw; the
// movement step moves it. Draws come from `SimRng` in a fixed order, so a
// seeded run repeats itself.
//
//     AiContext ctx{...};            // the AI tick fills it
//     AiHooks hooks(ctx);
//     bt_tick(runner, lib, root, hooks, now);
//
// The shared movement helpers (facing, the eye line, nav queries) live here
// too: the location, flank and ability tasks use them.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/monsters/bt.hpp"
#include "gs_sim/monsters/bt_runner.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

struct NavGraph;
struct MonsterBp;

// A living player as the AI sees it this tick.
struct AiCandidate {
    whorl::Entity entity = whorl::Entity::null();
    SimId id{};
    glm::vec3 position{0.0f};
    glm::vec2 leash{300.0f, 200.0f};  // half extents of its leash box: horizontal, vertical
    bool invisible = false;           // it carries a stealth buff
    bool noisy = false;               // it moves faster than 50 cm/s and not quietly
};

// A living actor with a position (every entity whose health is above 0).
struct AiLiving {
    SimId id{};
    glm::vec3 position{0.0f};
};

// Everything a task, service or decorator may read or write of one monster
// in one tick. The references point at the AI tick's working copies, which
// it writes back after the step.
struct AiContext {
    whorl::World& world;  // the collision world of the rays
    MonsterAi& ai;
    MoveInput& move;
    float& yaw;
    Melee& melee;
    const MonsterKit& kit;
    SimRng& rng;
    glm::vec3 position{0.0f};
    SimId id{};
    whorl::Entity entity = whorl::Entity::null();
    std::optional<AiCandidate> target{};
    double health_fraction = 1.0;
    float nearest_player = std::numeric_limits<float>::infinity();
    std::span<const glm::vec3> players{};  // positions of the living players
    std::span<const AiLiving> living{};
    std::uint32_t attackers_on_target = 0;
    bool stunned = false;
    std::span<const std::uint32_t> tags{};  // the monster's active gameplay-tag hashes
    const NavMaps* nav = nullptr;         // none: no nav maps
    std::uint32_t* rays = nullptr;        // counters for the benchmarks, when given
    std::uint32_t* plans = nullptr;
};

// The runner's side of the game classes for one monster.
class AiHooks final : public BtHooks {
public:
    explicit AiHooks(AiContext& ctx) : ctx_(ctx) {}
    BtResult task_start(const BtNode& node, std::uint32_t id, Blackboard& bb, BtTaskMemory& memory,
                        std::uint32_t now) override;
    BtResult task_tick(const BtNode& node, std::uint32_t id, Blackboard& bb, BtTaskMemory& memory,
                       std::uint32_t now) override;
    void task_abort(const BtNode& node, std::uint32_t id) override;
    void service_call(const BtNode& node, std::uint32_t id, Blackboard& bb, std::uint8_t phase,
                      std::uint32_t now) override;
    bool decorator_check(const BtNode& node, std::uint32_t id, const Blackboard& bb) override;
    std::uint32_t next_u32() override { return ctx_.rng.next_u32(); }

private:
    AiContext& ctx_;
};

// ---- the five entry points; each sets `task_now` first
BtResult bt_game_task_start(AiContext& ctx, const BtNode& node, Blackboard& bb, BtTaskMemory& memory,
                            std::uint32_t now);
BtResult bt_game_task_tick(AiContext& ctx, const BtNode& node, Blackboard& bb, BtTaskMemory& memory,
                           std::uint32_t now);
void bt_game_task_abort(AiContext& ctx, const BtNode& node);
void bt_game_service_call(AiContext& ctx, const BtNode& node, Blackboard& bb, std::uint8_t phase,
                          std::uint32_t now);
bool bt_game_decorator_check(AiContext& ctx, const BtNode& node, const Blackboard& bb);

// ---- the monster's own montage tasks
// A task class that no table names but the kit lists among its task montages
// plays that montage: it stops the monster, sets `MonsterAi::task_montage`
// to (index, start tick) and succeeds once the montage's length has passed
// (clearing it); an abort clears it too.
std::optional<std::uint8_t> ai_task_montage_index(const MonsterKit& kit, std::string_view cls);
BtResult ai_task_montage_start(AiContext& ctx, std::uint8_t k, std::uint32_t now);
BtResult ai_task_montage_tick(AiContext& ctx, std::uint8_t k, std::uint32_t now);

// ---- shared helpers of the tasks

// The key a task writes or reads: the node's prop of the default name when it
// is a text, else the default name itself.
std::string_view ai_key(const BtNode& node, std::string_view default_name);
// Distances in cm: in 3D, and horizontally.
inline float ai_distance(glm::vec3 a, glm::vec3 b) {
    const glm::vec3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}
inline float ai_flat_distance(glm::vec3 a, glm::vec3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}
// now + ticks(seconds), saturated.
std::uint32_t ai_after(std::uint32_t now, float seconds);
// Stops the monster's horizontal movement.
inline void ai_stop(AiContext& ctx) { ctx.move.dir = glm::vec2(0.0f); }
// The kit's blueprint record, or null.
const MonsterBp* ai_bp(const MonsterKit& kit);

// A key's place: the current target's position for an Object naming it, a
// Vector itself, anything else none.
std::optional<glm::vec3> ai_bb_location(const AiContext& ctx, const Blackboard& bb, std::string_view key);
// Turns the monster toward the point at its turn rate; the angle left.
float ai_face_point(AiContext& ctx, float x, float y);
// The eye line from the monster to the point, both raised by 60 cm, is clear.
bool ai_line_of_sight(AiContext& ctx, glm::vec3 point);
// The hit distance of a level ray from the monster's point raised by 60 cm
// along `direction`, else `max`; a zero direction gives 0.
float ai_ground_ray(AiContext& ctx, glm::vec3 from, glm::vec2 direction, float max);

// The best node near the point (floor-local) by horizontal distance plus
// twice the height difference; nodes in the excluded mask are skipped. A
// point that is not finite finds no node.
std::optional<std::uint32_t> ai_nav_nearest_node(const NavGraph& map, glm::vec3 point, float radius,
                                                 float vertical_limit, const NavBlock* excluded);
// A path in world cm over the first map that gives one.
std::optional<std::vector<glm::vec3>> ai_nav_path(const NavMaps& maps, glm::vec3 from, glm::vec3 to);
// True without nav nodes; otherwise a path exists from the monster's feet.
bool ai_reachable(AiContext& ctx, glm::vec3 point);
// Some nav map holds a node.
bool ai_has_nav(const AiContext& ctx);

}  // namespace gs_sim
