#pragma once
// The client's resources that start-up and the developer tools set. Each has
// the default that a plain run (no command line) uses; the developer tools
// replace them from the options. The modules that read them own their
// meaning; the shapes here are what start-up hands them.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"

namespace gs_client {

// A skill (0 Whirlwind to 31 Item).
using SkillKindValue = gs_sim::SkillKind;
// A class as its `EnRoleCareerType` value (1 Swordmaster to 8 DruidPanther).
using CareerTypeValue = std::uint8_t;

// ---- screens and flow ----

// The client's top-level state.
enum class Screen : std::uint8_t { Boot, Title, Stash, Run, Result, TestRoom, MapView };

// The screen to go to once booting is done.
struct StartScreen {
    Screen screen = Screen::Title;
};
// The profile file; none: no profile is read or written.
struct SavePath {
    std::optional<std::filesystem::path> path;
};
// The settings file; none: settings are neither read nor written.
struct SettingsPath {
    std::optional<std::filesystem::path> path;
};
// Load the game data inline during start-up rather than on its own thread.
struct BlockingDataLoad {
    bool value = false;
};
// Screenshot requests of the bot and of the effect series, first in first
// out; an entry without a name is a request that was dropped. `done` says no
// more requests will come.
struct ShotRequests {
    std::deque<std::optional<std::string>> queue;
    bool done = false;
};
struct PauseAt {
    std::optional<std::uint32_t> frame;
};
struct SettingsOverride {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> resolution;
    bool settings_open = false;
    // 0 low, 1 medium, 2 high.
    std::optional<std::uint8_t> quality;
};
struct AutoLoot {
    bool on = false;
};
struct Peaceful {
    bool on = false;
};
struct PressArena {
    bool on = false;
};
struct FreshProfile {
    bool on = false;
};
// "castle" or "crypt".
struct PlayMap {
    std::optional<std::string> key;
};
struct RunLength {
    std::optional<std::uint32_t> seconds;
};

// ---- client core ----

// Time spent in simulation ticks and their count, since the last reader reset them.
struct SimTickTime {
    double seconds = 0.0;
    std::uint32_t ticks = 0;
};
struct OcclusionCullingOn {
    bool on = true;
};
struct CameraTrace {
    std::optional<std::filesystem::path> path;
};
struct TestMonster {
    std::optional<std::string> row;
};
struct TestDoor {
    std::optional<std::string> name;
};
struct TestProp {
    std::optional<std::string> name;
};
struct TestFeatures {
    bool on = false;
};
struct Arena {
    bool on = false;
};
struct AutoShoot {
    bool on = false;
};
struct AutoHeavy {
    bool on = false;
};
struct Observe {
    std::optional<float> value;
};
// Degrees: the first angle, and optionally a second.
struct StartLook {
    std::optional<std::pair<float, std::optional<float>>> angles;
};
// The Q skill, then the E skill.
struct SkillLoadout {
    std::optional<std::pair<SkillKindValue, SkillKindValue>> skills;
};
struct TestClass {
    std::optional<CareerTypeValue> career;
};

// ---- actor and first-person views ----

struct AutoAttack {
    bool on = false;
};
struct AutoSkill {
    std::uint32_t start_frame = 0;
    bool skill_q = false;
    bool skill_e = false;
};
struct AutoCast {
    std::uint32_t start_frame = 0;
    bool casting = false;
    bool recharging = false;
};
struct AutoWalk {
    bool walk = false;
    bool sprint = false;
};
struct AutoFight {
    std::optional<float> seconds;
    bool on = false;
    bool passive = false;
};
struct ModelViewer {
    std::optional<std::string> model;
    std::uint64_t clip = 0;
    float yaw_degrees = 0.0f;
};
struct ViewWeapon {
    std::optional<std::int32_t> item;
};
struct ViewOffhand {
    std::optional<std::int32_t> item;
};
struct DevWield {
    std::optional<std::pair<std::int32_t, std::optional<std::int32_t>>> item;
};
struct DevSwitchAt {
    std::optional<std::uint32_t> frame;
};
struct DevInteractAt {
    std::optional<std::uint32_t> frame;
};
struct DevTriggerAt {
    std::optional<std::uint32_t> frame;
};
struct DevSummonDragonAt {
    std::optional<std::uint32_t> frame;
};
struct DevAttackAt {
    std::optional<std::uint32_t> frame;
};
struct DevClassAt {
    std::optional<std::pair<std::uint32_t, CareerTypeValue>> at;
};
struct AutoFlask {
    std::optional<std::uint64_t> slot;
};
struct AutoTorch {
    std::optional<std::uint32_t> value;
};
struct AutoDrink {
    std::optional<std::uint32_t> value;
};
// A first-person clip name with an optional point in it.
struct FpPose {
    std::optional<std::pair<std::string, std::optional<float>>> pose;
};

// ---- world views ----

struct PlaySpace {
    std::optional<std::uint64_t> seed;
};
struct TopDown {
    std::optional<std::uint32_t> floor;
};
struct EscapeDelay {
    std::optional<float> seconds;
};
struct StartPose {
    float x = 0, y = 0, z = 0, yaw = 0;
    friend bool operator==(const StartPose&, const StartPose&) = default;
};
struct DevStartAt {
    std::optional<StartPose> pose;
    std::uint32_t floor_index = 0;
};
// Material overrides off.
struct RawMaterials {
    bool on = false;
};
struct MapViewer {
    std::optional<std::string> map;
    std::uint64_t start_index = 0;
    bool from_top = false;
    bool walked = false;
};

// ---- visual effects ----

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

// ---- audio ----

struct AudioMuted {
    bool on = false;
};

// ---- autorun bot ----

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

// ---- resources the client core reads that their screens and views own

// The camera's horizontal field of view, degrees.
struct FovSetting {
    float degrees = 110.0f;
};
struct Paused {
    bool on = false;
};
struct InventoryOpen {
    bool on = false;
};
// The cover shown while a map is entered; `waiting` while the map loads.
struct EntryCover {
    std::uint32_t frames = 0;
    bool waiting = false;
};
// The SimId of the object in reach for interaction.
struct InteractTarget {
    std::optional<gs_sim::SimId> id;
};
// One monster spawn of the test set-ups and the dungeon view, paired first in
// first out with the monster actors that appear.
struct MonsterSpawn {
    std::string name;
    float facing = 0.0f;
    std::uint32_t id = 0;
    std::uint8_t thief = 0;
    float leash = 900.0f;
    float delay = 0.0f;
    std::uint64_t zeros = 0;
    std::uint8_t mode = 2;
    std::uint8_t last = 2;
    bool operator==(const MonsterSpawn&) const = default;
};
struct MonsterSpawns {
    std::vector<MonsterSpawn> entries;
    std::uint64_t value = 0;
};
// Time the local player has been dead, seconds.
struct DeadFor {
    float seconds = 0.0f;
};

}  // namespace gs_client
