#pragma once
// The client's root plugin. Its build, in this order: the effects' prewarm
// counter, the simulation (seed 0), the 30 Hz fixed step, the client's
// resources with their defaults and the `Screen` state, the sub-plugins of
// the views, effects and audio, the look angles and the ambient light, and
// the client's systems in their schedules. The fixed step's pair comes last:
// it turns latched input into commands, then runs one simulation tick.
//
//   app.add_plugins(DefaultPlugins{...}).add_plugins(gs_client::ClientPlugin{});
//
// Most per-frame systems are gated on one screen; `in_play` holds on the Run
// and TestRoom screens.
//
// The folder gs_client/core/ is the client core: the client plugin and its wiring of every client
// system into the schedules (`lib`), the 30 Hz fixed step's tick driver and the hand-over of the
// tick's events to `FrameEvents` (`tick`), keys and mouse to simulation commands (`input`), the
// camera, mouse look, cursor, camera trace and UI scale (`camera`), level boxes and their surface
// themes (`level_boxes`), the test room and arena (`test_room`), the developer switches
// (`dev_switches`), the one scale every light power is made with (`light_power`), and the game-data
// loading on the "game data" thread (`loading`: the simulation's one load, `tick/game_load`, and
// the client's combat records on top).
//
// Each resource the client creates is declared in the header of the module that owns its meaning:
// `screens/` (`flow`, `settings` with `Keys`, `pause`, `menus`, `inventory_ui`), `views/`
// (`combat_view`, `weapon_view`, `monster_view`, `model_view`, `fp_body`, `staff_view`,
// `throwables_view`), `effects/effects`, `audio/audio` and `bot/autorun`; their modules add
// behaviour beside them, never a second definition. So is every service one module offers another
// (the world labels and the shared placeholder shapes are `view_parts`'s, the model count the
// loading cover shows is `model_view`'s, the asset check `assets_file_exists` is `model_view`'s):
// the client has no stand-ins.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "gs_sim/core/components.hpp"
#include "gs_client/screens/flow.hpp"
#include "whorl/app.hpp"
#include "whorl/state.hpp"

namespace gs_client {

// A skill (0 Whirlwind to 31 Item).
using SkillKindValue = gs_sim::SkillKind;
// A class as its `EnRoleCareerType` value (1 Swordmaster to 8 DruidPanther).
using CareerTypeValue = std::uint8_t;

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

// The camera's horizontal field of view, degrees.
struct FovSetting {
    float degrees = 110.0f;
};

// Fixed steps per second; one simulation tick per step.
inline constexpr double kFixedStepHz = 30.0;

struct ClientPlugin : whorl::Plugin {
    void build(whorl::App& app) override;
};

// The Run or TestRoom screen.
bool in_play(whorl::Res<whorl::State<Screen>> screen);
// Any screen but Boot, also before the state exists.
bool not_boot(whorl::OptRes<whorl::State<Screen>> screen);

}  // namespace gs_client
