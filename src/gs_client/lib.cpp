/*
 * Sets up the client application on top of the simulation. Building the plugin adds the simulation
 * first, sets the fixed-step rate, then registers the resources that the client's screens, views,
 * effects and test switches share through the world, and last sets the starting screen. Nothing is
 * drawn or simulated here; the code only prepares state in the app. The sound plugin is added only
 * if the app doesn't have it yet, so a host may add it beforehand.
 */
#include "gs_client/lib.hpp"

#include "gs_sim/core/lib.hpp"
#include "whorl/audio/audio.hpp"
#include "whorl/time.hpp"

namespace gs_client {

void ClientPlugin::build(whorl::App& app) {
    app.add_plugins(gs_sim::SimPlugin{0});
    // The rate is changed in place on the world's FixedTime, so that resource must exist by now.
    // Coming after the simulation plugin, this call has the last word over a rate set while that
    // plugin was being added.
    app.world().resource_mut<whorl::FixedTime>().set_timestep_hz(kFixedStepHz);

    // Flow and screens.
    app.init_resource<StartScreen>();
    // No values are passed in this list, so a resource created here starts from its type's own
    // defaults; change a default in the type, not here.
    app.init_resource<SavePath>();
    app.init_resource<SettingsPath>();
    app.init_resource<BlockingDataLoad>();
    app.init_resource<ShotRequests>();
    app.init_resource<PauseAt>();
    app.init_resource<SettingsOverride>();
    app.init_resource<AutoLoot>();
    app.init_resource<Peaceful>();
    app.init_resource<PressArena>();
    app.init_resource<FreshProfile>();
    app.init_resource<PlayMap>();
    app.init_resource<RunLength>();
    // Client core.
    app.init_resource<SimTickTime>();
    app.init_resource<OcclusionCullingOn>();
    app.init_resource<CameraTrace>();
    app.init_resource<TestMonster>();
    app.init_resource<TestDoor>();
    app.init_resource<TestProp>();
    app.init_resource<TestFeatures>();
    app.init_resource<Arena>();
    app.init_resource<AutoShoot>();
    app.init_resource<AutoHeavy>();
    app.init_resource<Observe>();
    app.init_resource<StartLook>();
    app.init_resource<SkillLoadout>();
    app.init_resource<TestClass>();
    // Actor and first-person views.
    app.init_resource<AutoAttack>();
    app.init_resource<AutoSkill>();
    app.init_resource<AutoCast>();
    app.init_resource<AutoWalk>();
    app.init_resource<AutoFight>();
    app.init_resource<ModelViewer>();
    app.init_resource<ViewWeapon>();
    app.init_resource<ViewOffhand>();
    app.init_resource<DevWield>();
    app.init_resource<DevSwitchAt>();
    app.init_resource<DevInteractAt>();
    app.init_resource<DevTriggerAt>();
    app.init_resource<DevSummonDragonAt>();
    app.init_resource<DevAttackAt>();
    app.init_resource<DevClassAt>();
    app.init_resource<AutoFlask>();
    app.init_resource<AutoTorch>();
    app.init_resource<AutoDrink>();
    app.init_resource<FpPose>();
    // World views.
    app.init_resource<PlaySpace>();
    app.init_resource<TopDown>();
    app.init_resource<EscapeDelay>();
    app.init_resource<DevStartAt>();
    app.init_resource<RawMaterials>();
    app.init_resource<MapViewer>();
    // Effects, audio, bot.
    app.init_resource<ShowEffect>();
    app.init_resource<AutoRelease>();
    app.init_resource<AudioMuted>();
    // The engine's sound playback; its device opens with the first sound.
    if (!app.is_plugin_added<whorl::audio::AudioPlugin>()) app.add_plugins(whorl::audio::AudioPlugin{});
    app.init_resource<AutoRun>();
    app.init_resource<ShotEvery>();

    // The state machine starts at Boot regardless of StartScreen, which isn't consulted here.
    app.init_state(Screen::Boot);
}

}  // namespace gs_client
