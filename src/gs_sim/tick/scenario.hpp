#pragma once
// A whole run without a window: the simulation on a data root's own data, a
// hero of one class with the profile's character, the rolled plan of a
// dungeon with its monsters, and a script that steers the hero by goals.
//
//     auto data = std::make_shared<const SimData>(sim_data_load(root));
//     auto map = load_crypt_map_complete(root, *dungeon_def_lookup("crypt"));
//     Scenario s(data, map, seed);
//     s.start_run(profile, 600);
//     while (s.steer(Goal::Fight)) s.tick();
//
// Goals are judged each tick from the world as it is, so a scenario holds up
// when a map's rooms or a roll's monsters move: walk to the nearest living
// monster and strike while in reach, open the nearest chest, pick up the
// nearest ground item, drink a potion, walk to an open extraction portal and
// use it. Every event of the run is kept in `log`. A target the hero walks
// toward for five seconds without getting nearer is out of its reach (the
// paths know the map, not an open door's leaf across a doorway): it is given
// up for the rest of the run, and its goal turns to the next one.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/items/profile_store.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "gs_sim/tick/game_load.hpp"
#include "whorl/app.hpp"

namespace gs_sim {

enum class Goal : std::uint8_t {
    Fight,       // the nearest living monster: walk to it, strike in reach (a held
                 // crossbow: aim, fire, reload from a little farther)
    Approach,    // the nearest living monster: walk to it and stand there
    OpenChest,   // the nearest closed chest
    PickUp,      // the nearest ground item that fits
    DrinkPotion, // the first potion in the bag, once
    Extract,     // the nearest open extraction portal
    Descend,     // the nearest open portal down to the next floor
    ThrowFlask,  // the first throwable of the bag at a monster 300-900 cm away, once
    Wear,        // the first bag item that can be worn, into its preferred slot, once
    PullLever,   // the nearest lever that is off, idle and holds a shut mechanism
    CastSkills,  // the class's E, then its Q, at the nearest monster in reach, each until it
                 // starts once; a held skill is let go after half a second
};

class Scenario {
public:
    Scenario(std::shared_ptr<const SimData> data, std::shared_ptr<const CryptMap> map,
             std::uint64_t seed);

    whorl::World& world() { return app_.world(); }
    const whorl::World& world() const { return const_cast<whorl::App&>(app_).world(); }
    void push(SimCommand c);
    // One tick; its events go to `log`.
    void tick();

    // Rolls the dungeon's floors with the seed, builds them, spawns the
    // profile's character (class, level, worn and carried items) at the first
    // floor's start and every planned monster of the floors, and starts the
    // clock. An error when the profile has no class the tables know.
    whorl::Result<void> start_run(const Profile& profile, std::uint32_t run_seconds);

    // Pushes this tick's commands for the goal; false when there is nothing
    // left to do for it (no monster, no chest, no item, no potion, no portal,
    // or none but those given up as out of reach) or the hero's run has ended.
    bool steer(Goal goal);

    // The hero's carried inventory: what it holds now, or what it carried out
    // through a portal; none before the run and after a death.
    const Inventory* carried() const;
    // How the hero's run ended (the run-ended event's outcome): `kInRun`
    // while it goes on.
    std::uint8_t outcome() const;
    // What the profile keeps of the run, as the result screen hands it over.
    RunEnd run_end() const;
    std::optional<glm::vec3> position(SimId id) const;
    bool alive(SimId id) const;
    // Living monsters of the planned kinds, in `SimId` order.
    std::vector<SimId> living_monsters() const;
    // The floor a point lies on (the floor whose place in the world is
    // nearest).
    std::uint32_t floor_at(glm::vec3 p) const;

    SimId hero;
    std::vector<SimId> monsters;         // the planned ones, in plan order
    std::vector<std::string> monster_names;  // beside `monsters`
    RunPlan plan;
    std::vector<SimEvent> log;
    std::uint64_t ticks = 0;
    // The uid the `Wear` goal asked to wear, once it has.
    std::optional<std::uint32_t> worn_from_bag;
    // The hero's skills that started, in the order they did.
    std::vector<std::uint8_t> skills_started;
    // The targets given up as out of reach, in the order they were.
    std::vector<SimId> given_up;

private:
    struct Path {
        SimId target;
        std::vector<glm::vec2> points;
        std::uint64_t made = 0;
    };
    // Whether the target was given up as out of reach.
    bool out_of_reach(SimId id) const;
    // Pairs a monster that appeared with the oldest planned spawn record.
    void set_up_planned(SimId id);
    void walk_to(glm::vec3 goal, SimId target, float stop);
    void face(glm::vec3 at);
    // Aims the held crossbow at a point and fires it when loaded, or has it
    // reloaded from the bag when empty, as the program's player does.
    void shoot_at(const CrossbowState& bow, glm::vec3 at);
    // Opens a shut swing door in reach of the hero, one a tick.
    void open_doors_near(glm::vec3 from);
    // The nearest of `ids` on the hero's floor.
    std::optional<SimId> nearest(std::span<const SimId> ids) const;

    std::shared_ptr<const SimData> data_;
    std::shared_ptr<const CryptMap> map_;
    whorl::App app_;
    Path path_;
    // The walk toward one target: the nearest it came, since when, and the
    // last tick it walked there.
    struct Watch {
        SimId target;
        float best = 0.0f;
        std::uint64_t since = 0;
        std::uint64_t last = 0;
    };
    Watch watch_;
    std::deque<PlanMonsterSpawn> planned_;
    bool drank_ = false;
    bool threw_ = false;
    std::optional<std::uint64_t> last_skill_press_;

    std::optional<std::uint8_t> outcome_;
    std::shared_ptr<const Inventory> extracted_;
    RunClock end_clock_;  // the run clock as the run ended
    std::uint64_t last_swing_ = 0;
};

}  // namespace gs_sim
