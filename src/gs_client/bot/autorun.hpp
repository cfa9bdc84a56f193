#pragma once
// The test bot. With --auto-run the driver walks the menus on a fixed
// timeline, requests the walkthrough screenshots and, on the run screen,
// hands over to the bot step, which plays a whole run by itself: the best
// chest first, its loot, the portal down (pulling the levers of shut gates on
// the way), then an extraction portal. It never calls simulation code: it
// steers through `BotMove` and `LookAngles` and acts through `CommandQueue`.
//
//   autorun_drive(world);        // once per frame, on every screen
//
// The planning helpers are pure functions of the floor plan, the loaded map
// and the simulation's components, so tests call them directly.
//
// The folder gs_client/bot/ is the test bot of `--auto-run` (`autorun`, one header): the driver
// that walks the menus on a fixed timeline and requests the walkthrough shots (`autorun.cpp`, the
// exclusive system `autorun_drive`, its state the `AutoRunLocal` resource), the goals and the
// per-frame bot step (`autorun_goals.cpp`), and the routes, gate and chest choices and the lookups
// over the simulation objects (`autorun_routes.cpp`). It reads the simulation, steers through
// `BotMove` and `LookAngles` and acts only through `CommandQueue` and `PendingAction`.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "gs_sim/core/id.hpp"
#include "gs_sim/maps/crypt.hpp"

namespace whorl {
class World;
}
namespace gs_sim {
struct SimEvent;
struct CommandQueue;
struct Lever;
enum class Kind : std::uint8_t;
}  // namespace gs_sim

namespace gs_client {

struct AutoRun {
    bool on = false;
};

struct ShotEvery {
    std::optional<float> seconds;
};

// The bot's planar move wish; none: the keys move the player.
struct BotMove {
    std::optional<glm::vec2> direction;
};

enum class Screen : std::uint8_t;
struct ShotRequests;
struct LookAngles;
struct CurrentDungeon;

// A value that owns one heap copy of T, so that a goal can hold the goal that
// follows it.
template <class T>
class Boxed {
public:
    Boxed() : p_(std::make_unique<T>()) {}
    Boxed(T v) : p_(std::make_unique<T>(std::move(v))) {}  // NOLINT: implicit on purpose
    Boxed(const Boxed& o) : p_(std::make_unique<T>(*o.p_)) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& o) {
        if (this != &o) p_ = std::make_unique<T>(*o.p_);
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }

private:
    std::unique_ptr<T> p_;
};

using BotPoints = std::vector<glm::vec2>;

struct BotGoal;
// A path to follow (front first) and the goal that follows it.
struct BotPath {
    BotPoints points;
    Boxed<BotGoal> then;
};

namespace goal {
struct Start {};
struct Walk {
    BotPath path;
};
struct OpenChest {
    glm::vec3 chest{0.0f};
    // Seconds spent closing in on a chest still out of reach.
    float approach = 0.0f;
};
struct Loot {
    std::vector<gs_sim::SimId> items;
    std::size_t left = 0;
};
struct SeekPortal {
    std::uint8_t kind = 0;  // 0 down, 1 extract
};
struct PullLever {
    BotPath resume;  // the interrupted walk
    gs_sim::SimId lever;
    gs_sim::SimId gate;
    bool pulled = false;
};
struct UseDownPortal {};
struct FloorTwo {};
struct UseExtractPortal {};
}  // namespace goal

struct BotGoal {
    std::variant<goal::Start, goal::Walk, goal::OpenChest, goal::Loot, goal::SeekPortal,
                 goal::PullLever, goal::UseDownPortal, goal::FloorTwo, goal::UseExtractPortal>
        v;
    std::size_t index() const { return v.index(); }
};
// "Discriminant(n)".
std::string bot_goal_name(const BotGoal& g);

// Everything the driver and the bot keep between frames.
struct AutoRunState {
    std::optional<gs_sim::SimId> last_fought;
    // A fight broke the walk on the last step: the walk's way was laid round
    // monsters that may be gone now, so it is laid again once the fight ends.
    bool fighting = false;
    std::vector<std::string> requested;
    std::vector<glm::vec3> opened_chests;
    std::vector<gs_sim::SimId> tried_gates;
    BotGoal goal;
    std::optional<std::uint32_t> tour_budget;
    float walk_shot_timer = 0.0f;
    std::uint32_t walk_shots = 0;
    std::uint32_t enter_count = 0;
    float screen_time = 0.0f;
    float goal_time = 0.0f;
    glm::vec2 progress_point{0.0f};
    float stuck_time = 0.0f;
    float sidestep_time = 0.0f;
    float side_sign = 1.0f;
    std::uint32_t stuck_count = 0;
    // The prop last attacked for being in the way, and how many times in a
    // row without moving on: one that does not break (out of the swing's
    // reach, behind a door) is left to the stuck handling after a few.
    std::optional<gs_sim::SimId> prop_in_way;
    std::uint32_t prop_tries = 0;
    float door_time = 0.0f;
    float replan_time = 0.0f;
    float portal_wait = 0.0f;  // seconds a portal to use has stood out of reach
    std::uint8_t portal_far_tries = 0;  // uses tried out of reach since the last walk to it
    std::uint32_t pause_frames = 0;
    bool skill_pressed = false;
    bool play_pressed = false;
    bool action_sent = false;
    // One warning each for an interval that would shoot every frame and a
    // floor the run's plans do not have.
    bool warned_interval = false;
    bool warned_floor = false;
};

// The driver's own state: the bot's, and the screen seen on the last frame.
struct AutoRunLocal {
    AutoRunState state;
    std::optional<Screen> previous;
};

// Requests the named shot once per program; true when the request is new.
bool autorun_request_shot(AutoRunState& state, ShotRequests& shots, std::string_view name);

// The per-frame driver (an exclusive system; its state is the `AutoRunLocal`
// resource, created on first use).
void autorun_drive(whorl::World& world);

// ---- planning (routes and paths)

// A horizontal box: min and max corners.
struct ObstacleBox {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
};
using Discs = std::span<const gs_sim::DangerDisc>;

// A path on the loaded map's graph (floors without rooms) or room by room on
// a generated floor; trimmed to stop `standoff` short of the target.
std::optional<BotPoints> autorun_find_path(const gs_sim::CryptMap* map, Discs discs,
                                           const gs_sim::FloorPlan& plan, glm::vec3 from,
                                           glm::vec3 to, float standoff);
bool autorun_segment_clear(glm::vec2 a, glm::vec2 b, std::span<const ObstacleBox> boxes);
std::vector<ObstacleBox> autorun_pillar_boxes(const gs_sim::FloorPlan& plan);
// Of the first 8 chests (sorted nearest first), the cheapest with a path:
// one point per path point and 20 more per point inside a disc.
std::optional<std::pair<glm::vec3, BotPoints>> autorun_best_chest(
    std::span<const glm::vec3> chests, glm::vec3 offset, float standoff, const gs_sim::CryptMap* map,
    Discs discs, const gs_sim::FloorPlan& plan, glm::vec3 player);
std::optional<std::pair<glm::vec3, BotPoints>> autorun_portal_route(
    std::span<const gs_sim::PlannedPortal> portals, std::uint8_t kind, const gs_sim::CryptMap* map,
    Discs discs, const gs_sim::FloorPlan& plan, glm::vec3 player);
std::optional<std::pair<gs_sim::SimId, BotPoints>> autorun_lever_route(
    std::span<const gs_sim::SimId> levers, const whorl::World& world, const gs_sim::SimIndex& index,
    const gs_sim::CryptMap* map, Discs discs, const gs_sim::FloorPlan& plan, glm::vec3 player);
// A shut gate on the next 400 cm of the path (not among `tried`) with its levers.
std::optional<std::pair<gs_sim::SimId, std::vector<gs_sim::SimId>>> autorun_route_to(
    const whorl::World& world, const gs_sim::SimIndex& index, glm::vec3 player,
    std::span<const glm::vec2> path, std::span<const gs_sim::SimId> tried);

// ---- keeping to the floor (the loaded map's graph)

// The loaded maps have no walls: their floor is all that holds a body up.
// The graph stands one node a cell over it, so a point is on the floor when
// it lies in the cell of a node from 120 cm below to 60 cm above the feet.
bool autorun_on_floor(const gs_sim::CryptMap& map, std::uint32_t floor, glm::vec3 feet);
// How far the flat line from `feet` along the unit `dir` stays on the floor,
// in 10 cm samples up to `length` (0 when the feet are off it already).
float autorun_floor_ahead(const gs_sim::CryptMap& map, std::uint32_t floor, glm::vec3 feet,
                          glm::vec2 dir, float length);
// This frame's move wish toward `target` that keeps to the floor when the
// frame carries the body up to `travel` cm: `dir` while the floor holds for
// the whole travel (or up to the target), else toward the graph path's next
// point; shortened so that the travel ends on the floor, and none when the
// graph has no way. Feet off the floor head back to the nearest node.
glm::vec2 autorun_floor_move(const gs_sim::CryptMap& map, std::uint32_t floor, glm::vec3 feet,
                             glm::vec2 dir, glm::vec2 target, float travel);

// ---- perception

struct Attacker {
    gs_sim::SimId id;
    glm::vec2 position{0.0f};
    float distance = 0.0f;
};
std::optional<Attacker> autorun_attacker_near(const whorl::World& world, const gs_sim::SimIndex& index,
                                              gs_sim::SimId player, glm::vec3 player_pos);
std::optional<gs_sim::SimId> autorun_shut_door_near(const whorl::World& world,
                                                    const gs_sim::SimIndex& index, glm::vec3 player_pos);
std::optional<gs_sim::SimId> autorun_first_of_kind_near(const whorl::World& world,
                                                        const gs_sim::SimIndex& index, gs_sim::Kind kind,
                                                        glm::vec2 point, float radius);
bool autorun_lever_in_reach(glm::vec3 point, const gs_sim::Lever& lever);
std::optional<gs_sim::SimId> autorun_nearest_portal(const whorl::World& world,
                                                    const gs_sim::SimIndex& index, std::uint8_t kind,
                                                    glm::vec2 point);
std::vector<glm::vec3> autorun_unopened_chests(std::span<const gs_sim::PlannedChest> chests,
                                               std::span<const glm::vec3> opened);
// The first of the positions (given farthest first) whose target, the
// position plus `offset`, has a path.
std::optional<std::pair<glm::vec3, BotPoints>> autorun_far_chest(
    std::span<const glm::vec3> chests, glm::vec3 offset, float standoff, const gs_sim::CryptMap* map,
    Discs discs, const gs_sim::FloorPlan& plan, glm::vec3 player);
std::vector<std::string> autorun_near_list(const whorl::World& world, const gs_sim::SimIndex& index,
                                           gs_sim::SimId player, glm::vec3 player_pos);
std::string autorun_actor_line(const whorl::World& world, whorl::Entity entity);
std::string_view autorun_kind_name(gs_sim::Kind kind);

// ---- the bot step

// What one bot step reads and writes.
struct BotStep {
    float t = 0.0f;   // seconds on the run screen
    float dt = 0.0f;  // this frame's step
    const std::vector<gs_sim::SimEvent>* events = nullptr;
    std::optional<gs_sim::SimId> player;
    const whorl::World* world = nullptr;
    const gs_sim::SimIndex* index = nullptr;
    const CurrentDungeon* dungeon = nullptr;
    std::span<const gs_sim::DangerDisc> danger;
    std::span<const gs_sim::DangerDisc> traps;
    const gs_sim::CryptMap* map = nullptr;
    LookAngles* look = nullptr;
    BotMove* move = nullptr;
    ShotRequests* shots = nullptr;
    gs_sim::CommandQueue* commands = nullptr;
};
void autorun_bot_step(AutoRunState& state, BotStep& step);

// The two obstacle lists the driver builds: danger discs (unaware living
// monsters, then traps) and the trap discs alone.
void autorun_obstacles(const whorl::World& world, std::vector<gs_sim::DangerDisc>& danger,
                       std::vector<gs_sim::DangerDisc>& traps);

}  // namespace gs_client
