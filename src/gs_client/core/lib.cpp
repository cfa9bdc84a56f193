#include "gs_client/core/lib.hpp"

#include "gs_client/core/camera.hpp"
#include "gs_client/core/dev_switches.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/core/test_room.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/effects/fx_material.hpp"
#include "gs_client/screens/cooldown_sweep.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/tick/plugin.hpp"
#include "whorl/color.hpp"
#include "whorl/anim.hpp"
#include "whorl/audio/audio.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/plugin.hpp"
#include "gs_client/audio/audio.hpp"
#include "gs_client/bot/autorun.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/skill_vfx.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/screens/hud.hpp"
#include "gs_client/screens/loading_screen.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/screens/pause.hpp"
#include "gs_client/views/collapse_view.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/fonts.hpp"
#include "gs_client/world/armory.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/world/aura_view.hpp"
#include "gs_client/world/destroyable_view.hpp"
#include "gs_client/world/dragon_view.hpp"
#include "gs_client/world/features_view.hpp"
#include "gs_client/world/ground_aim.hpp"
#include "gs_client/world/mechanism_view.hpp"
#include "gs_client/world/swing_door_view.hpp"
#include "gs_client/world/waltz_view.hpp"
#include "gs_client/world/whirl_view.hpp"
#include "gs_client/world/zone_view.hpp"
#include "gs_client/world/projectile_view.hpp"
#include "gs_client/world/props_view.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_client/world/items_view.hpp"
#include "gs_client/world/landscape.hpp"
#include "gs_client/world/map_view.hpp"
#include "gs_client/world/view_queries.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/views/monster_view.hpp"
#include "gs_client/views/staff_view.hpp"
#include "gs_client/views/throwables_view.hpp"
#include "gs_client/views/weapon_view.hpp"

namespace gs_client {

namespace {

using whorl::chain;
using whorl::group;
using whorl::sys;
using whorl::system_set;

constexpr whorl::Logger log{"gs_client"};

// What the skill effects ask of the actor views: the first-person body (its
// named bones are the hand and staff sockets) and each actor's view root
// (a flying skill shot's effect hangs on it).
SkillVfxViews skill_vfx_actor_views() {
    SkillVfxViews v;
    v.is_fp_body = [](const whorl::World& world, whorl::Entity e) { return world.get<FpBody>(e) != nullptr; };
    v.actor_views = [](whorl::World& world) {
        ActorViewIndex index;
        actor_view_index_fill(world, index);
        return index;
    };
    return v;
}

// The ambient light of the game, tuned for an exposure of about EV 9.7:
// brightness 140 there is 0.14 at this renderer's exposure of 1.
whorl::gfx::AmbientLight game_ambient() {
    whorl::gfx::AmbientLight a;
    a.color = whorl::srgb_to_linear(glm::vec3(0.78f, 0.74f, 0.70f));
    a.brightness = 0.14f;
    return a;
}

void add_resources(whorl::App& app) {
    app.init_resource<SimTickTime>();
    app.init_resource<OcclusionCullingOn>();
    app.init_resource<TestMonster>();
    app.init_resource<Arena>();
    app.init_resource<Observe>();
    app.init_resource<TestDoor>();
    app.init_resource<TestProp>();
    app.init_resource<TestFeatures>();
    app.init_resource<StartLook>();
    app.init_resource<ModelViewer>();
    app.init_resource<ViewWeapon>();
    app.init_resource<DevWield>();
    app.init_resource<DevSwitchAt>();
    app.init_resource<DevClassAt>();
    app.init_resource<GroundAim>();
}

void add_more_resources(whorl::App& app) {
    app.init_resource<DevInteractAt>();
    app.init_resource<DevTriggerAt>();
    app.init_resource<DevSummonDragonAt>();
    app.init_resource<DevAttackAt>();
    app.init_resource<FpPose>();
    app.init_resource<ViewOffhand>();
    app.init_resource<MapViewer>();
    app.init_resource<SkillLoadout>();
    app.init_resource<AutoShoot>();
    app.init_resource<TestClass>();
    app.init_resource<LocalPlayer>();
    app.init_resource<PendingInput>();
    app.init_resource<AutoAttack>();
    app.init_resource<PressArena>();
    app.init_resource<AutoTorch>();
    app.init_resource<AutoDrink>();
    app.init_resource<AutoSkill>();
    app.init_resource<AutoWalk>();
    app.init_resource<AutoFight>();
    app.init_resource<DeadFor>();
    app.init_resource<FrameEvents>();
    app.init_resource<InventoryOpen>();
    app.init_resource<Tooltip>();
    app.init_resource<PlaySpace>();
    app.init_resource<TopDown>();
    app.init_resource<MonsterSpawns>();
    app.init_resource<AutoLoot>();
    app.init_resource<InteractTarget>();
    app.init_state(Screen::Boot);
    app.enable_state_scoped_entities<Screen>();
    app.init_resource<StartScreen>();
    app.init_resource<SavePath>();
    app.init_resource<FreshProfile>();
    app.init_resource<Peaceful>();
    app.init_resource<RunLength>();
    app.init_resource<Paused>();
    app.init_resource<PauseAt>();
    app.init_resource<Settings>();
    app.init_resource<SettingsPath>();
    app.init_resource<SettingsOverride>();
    app.init_resource<Keys>();
    app.init_resource<SettingsOpen>();
    app.init_resource<ShotRequests>();
    app.init_resource<AutoRun>();
    app.init_resource<BotMove>();
    app.init_resource<PlayMap>();
    app.init_resource<ProfileRes>();
    app.init_resource<AfterRun>();
    app.init_resource<StreamBacklog>();
    app.init_resource<EntryCover>();
    app.insert_resource(whorl::gfx::UploadBudget{UINT64_MAX});
    app.init_resource<EscapeDelay>();
    app.init_resource<DevStartAt>();
    app.init_resource<CameraTrace>();
    // The world views' own.
    app.init_resource<CurrentCrypt>();
    app.init_resource<CurrentDungeon>();
    app.init_resource<CryptLoader>();
    app.init_resource<PendingCharacter>();
    app.init_resource<Armory>();
    // Kept by the developer tools and the views that have not landed.
    app.init_resource<AutoHeavy>();
    app.init_resource<AutoCast>();
    app.init_resource<AutoRelease>();
    app.init_resource<AutoFlask>();
    app.init_resource<AudioMuted>();
    app.init_resource<ShotEvery>();
    app.init_resource<ShowEffect>();
    app.init_resource<RawMaterials>();
    app.init_resource<BlockingDataLoad>();
    // The client core's own state.
    app.init_resource<InputLatchState>();
    app.init_resource<InputStepState>();
    app.init_resource<CameraTraceWriter>();
    app.init_resource<EyeFollowState>();
    app.init_resource<AutoShootState>();
    app.init_resource<PauseCounter>();
    // The screens' own state.
    app.init_resource<PendingAction>();
    app.init_resource<LastRun>();
    app.init_resource<SaveStatus>();
    app.init_resource<CryptLoader>();
    app.init_resource<CurrentCrypt>();
    app.init_resource<OverrideTexturesLoading>();
}

void add_startup(whorl::App& app) {
    app.add_systems(whorl::Startup,
                    chain(sys<&settings_startup_load>(), sys<&fonts_replace_default>(),
                          sys<&materials_load_overrides>(), sys<&effects_load_library>(),
                          sys<&start_game_data_load>(), sys<&camera_setup>(),
                          sys<&combat_view_spawn_hud>(), sys<&monster_view_spawn_death_screen>(),
                          sys<&hud_dashboard_spawn>(), sys<&spawn_pause_overlay>(),
                          sys<&settings_spawn_overlay>(), sys<&items_view_setup>(),
                          sys<&inventory_window_spawn>(), sys<&spawn_run_hud>(),
                          sys<&dungeon_view_setup>(), sys<&spawn_loading_screen>()));
}

void add_frame_systems(whorl::App& app) {
    using whorl::Frame;
    using whorl::PostFrame;
    const auto follow = system_set<&camera_follow>();
    const auto spawner = system_set<&combat_view_spawn_actor_views>();
    const auto first_combat = system_set<&combat_view_actor_follow>();
    const auto labels = system_set<&combat_view_health_labels>();
    // Boot and the map viewer: the game data's join and the profile load at
    // boot, the test room's set-up and clean-up, the map viewer's walk and
    // streaming, and the run's entry loader.
    app.add_systems(Frame, chain(sys<&join_game_data_load>(),
                                 sys<&load_profile_at_boot>()
                                     .run_if(whorl::in_state(Screen::Boot))
                                     .run_if(whorl::cond<&game_data_ready>())));
    // After the spawner, so that a model spawned this frame is counted before
    // the frame that would show it unloaded is drawn.
    app.add_systems(Frame, sys<&update_loading_texts>().after(spawner));
    app.add_systems(whorl::on_enter(Screen::TestRoom), sys<&setup_test_room>());
    app.add_systems(whorl::on_exit(Screen::TestRoom), sys<&armory_clear>());
    app.add_systems(whorl::on_enter(Screen::MapView), sys<&map_view_viewer>());
    app.add_systems(Frame, sys<&map_walk>().run_if(whorl::in_state(Screen::MapView)));
    app.add_systems(Frame, group(sys<&map_view_stream_cells>(), sys<&map_view_sky>()));
    app.add_systems(Frame, sys<&start_map_loader>().run_if(whorl::cond<&not_boot>()));
    app.add_systems(Frame, sys<&update_entry_cover>());
    // After every frame system has had its say about covers and loads; Last
    // is left to the developer tools.
    app.add_systems(whorl::PostFrame, chain(sys<&first_screen_mark>(), sys<&release_load_memory>()));
    app.add_systems(whorl::PreFrame, sys<&first_screen_log>());
    // Views that move with the camera, after it follows: the trace, the waltz,
    // panther and whirl bodies (before the labels and the actor follow read
    // them), and the hiding of first-person parts before visibility spreads.
    app.add_systems(Frame, sys<&camera_trace_write>().after(follow));
    app.add_systems(Frame, sys<&waltz_view_update>().after(follow));
    app.add_systems(Frame, sys<&panther_view_update>()
                               .after(system_set<&whirl_view_update>())
                               .before(labels)
                               .before(first_combat));
    app.add_systems(Frame, chain(sys<&whirl_view_update>().after(follow), sys<&whirl_view_spawn_body>())
                               .before(labels)
                               .before(first_combat));
    app.add_systems(PostFrame, sys<&whirl_view_hide_first_person>().before(whorl::VisibilityPropagate));
    app.add_systems(PostFrame, sys<&whirl_view_hide_body_at_camera>()
                                   .after(whorl::TransformPropagate)
                                   .before(whorl::VisibilityPropagate));
    app.add_systems(PostFrame, sys<&hide_camera_children_when_observing>()
                                   .run_if(whorl::cond<&observe_on>())
                                   .before(whorl::VisibilityPropagate));
    // Screen changes: the crypt is built on entering a run and cleared on
    // leaving; a menu screen frees the cursor and spawns on entry and is
    // cleaned up on exit.
    app.add_systems(whorl::on_enter(Screen::Run), sys<&dungeon_view_build_crypt>());
    app.add_systems(whorl::on_exit(Screen::Run), sys<&clear_level>());
    app.add_systems(whorl::on_exit(Screen::Run), sys<&dungeon_view_leave>());
    app.add_systems(whorl::on_enter(Screen::Title),
                    chain(sys<&cursor_release>(), sys<&spawn_title_screen>()));
    app.add_systems(whorl::on_enter(Screen::Stash),
                    chain(sys<&cursor_release>(), sys<&spawn_stash_screen>()));
    app.add_systems(whorl::on_enter(Screen::Result),
                    chain(sys<&cursor_release>(), sys<&build_result_screen>()));
    for (Screen s : {Screen::Title, Screen::Stash, Screen::Result})
        app.add_systems(whorl::on_exit(s), sys<&despawn_menu_scoped>());
    // Menu buttons, pause and settings, in the order a click flows through them.
    app.add_systems(Frame, chain(sys<&press_menu_button>(), sys<&tint_menu_buttons>(),
                                 sys<&press_arena_after_delay>(), sys<&dispatch_menu_action>(),
                                 sys<&pause_at_count>(), sys<&update_pause_overlay>(),
                                 sys<&settings_screen_update>(), sys<&settings_apply_and_save>(),
                                 sys<&ui_scale_update>(), sys<&camera_apply_fov>(),
                                 sys<&light_quality_apply>()));
    // The stash screen's redraw and its clicks; the run's end, its HUD text and the
    // HUD's visibility.
    app.add_systems(Frame, chain(sys<&refresh_stash_screen>(), sys<&stash_interaction>())
                               .run_if(whorl::in_state(Screen::Stash)));
    app.add_systems(Frame, group(sys<&run_end>().run_if(whorl::in_state(Screen::Run)),
                                 sys<&update_run_hud>(), sys<&show_game_hud>())
                               .after(spawner));
    app.add_systems(Frame, sys<&run_end_on_close>()
                               .run_if(whorl::in_state(Screen::Run))
                               .after(system_set<&run_end>()));
    // The bot's menu actions are taken in the frame it writes them.
    app.add_systems(Frame, sys<&autorun_drive>()
                               .after(system_set<&frame_events_transfer>())
                               .before(system_set<&dispatch_menu_action>()));
    // The frame's spine, in order: the simulation's events reach the client,
    // actor views are spawned, then keys, cursor, mouse look, the input latch
    // and the camera follow.
    app.add_systems(Frame, chain(sys<&frame_events_transfer>(), sys<&combat_view_spawn_actor_views>(),
                                 sys<&pause_toggle_on_escape>()
                                     .run_if(whorl::cond<&in_play>())
                                     .after(system_set<&settings_screen_update>()),
                                 sys<&inventory_keys>().run_if(whorl::cond<&in_play>()),
                                 sys<&cursor_grab>().run_if(whorl::cond<&in_play>()),
                                 sys<&mouse_look>(), sys<&input_latch>(), sys<&camera_follow>()));
    // The arena hero's class kit, once its spawn is among the events.
    app.add_systems(Frame, sys<&class_kit_on_spawn>().after(spawner));
    // Item interaction, then the combat views that follow the actors, once the
    // camera has moved.
    app.add_systems(Frame, chain(sys<&items_view_chest_lids>(), sys<&items_view_interact_prompt>(),
                                 sys<&items_view_interact_key>(), sys<&auto_loot_check>(),
                                 sys<&inventory_window_update>())
                               .after(follow));
    app.add_systems(Frame, group(sys<&combat_view_actor_follow>(), sys<&combat_view_first_person_camera>(),
                                 sys<&combat_view_health_labels>(), sys<&combat_view_skill_hud>(),
                                 sys<&combat_view_projectile_views>(), sys<&combat_view_storm_discs>())
                               .after(follow));
    // The marker rule hides a closed portal's label after the label system
    // has placed it.
    app.add_systems(Frame, chain(sys<&dungeon_view_marker_visibility>().after(first_combat).after(labels),
                                 sys<&dungeon_view_portals>(), sys<&dungeon_view_floor_visibility>(),
                                 sys<&dungeon_view_ring_nearness>()));
    // Views of what the simulation spawned: features, doors, destroyables,
    // mechanisms and zones, models, weapons and the developer switches, the
    // HUD, projectiles, the first-person body and the actors' dressing.
    app.add_systems(Frame, chain(sys<&features_view_spawn>(), sys<&features_view_traps>()).after(spawner));
    app.add_systems(Frame, chain(sys<&swing_door_view_spawn>(), sys<&swing_door_view_update>()).after(spawner));
    app.add_systems(Frame, chain(sys<&destroyable_view_spawn>(), sys<&destroyable_view_break>(),
                                 sys<&destroyable_view_pieces_fall>())
                               .after(spawner));
    app.add_systems(Frame, chain(sys<&mechanism_view_spawn>(), sys<&mechanism_view_lever_cranks>(),
                                 sys<&mechanism_view_escape_locks>(), sys<&mechanism_view_chain_links>(),
                                 sys<&mechanism_view_hide_baked_chains>(), sys<&zone_view_walls>(),
                                 sys<&zone_view_tint>(), sys<&zone_view_toasts>(), sys<&collapse_view_update>(),
                                 sys<&dragon_view_summoned>(), sys<&dragon_view_fire_patches>())
                               .after(spawner));
    app.add_systems(Frame, sys<&model_view_update>().after(spawner));
    app.add_systems(Frame, group(sys<&weapon_view_update_model>(), sys<&weapon_view_dev_attack_at>(),
                                 sys<&dev_switch_at_push>(), sys<&dev_interact_at_push>(),
                                 sys<&weapon_view_dev_trigger_at>(),
                                 sys<&weapon_view_dev_summon_dragon_at>(),
                                 sys<&weapon_view_dev_wield>()));
    app.add_systems(Frame, sys<&hud_updates>().after(spawner));
    app.add_systems(Frame, sys<&projectile_view_update>().after(follow));
    app.add_systems(Frame, chain(sys<&fp_body_held_items>(), sys<&fp_body_animate>(),
                                 sys<&fp_body_place_held_items>())
                               .after(spawner)
                               .after(system_set<&panther_view_update>()));
    app.add_systems(Frame, group(sys<&props_view_dress_actors>(), sys<&projectile_view_trails>().after(first_combat),
                                 sys<&throwables_view>(), sys<&view_glass_material>()));
    // Materials and effects, the animation fixes that must land before
    // transforms propagate, and the test arena's respawn, class switch and
    // monster figures.
    app.add_systems(Frame, sys<&materials_apply_overrides>());
    app.add_systems(Frame, sys<&show_effect_view>().run_if(whorl::in_state(Screen::TestRoom)));
    app.add_systems(Frame,
                    group(sys<&monster_ability_effects>().after(spawner),
                          sys<&world_effects>().after(first_combat),
                          chain(sys<&map_effects>(), sys<&summon_lines>(), sys<&thief_effects>(),
                                sys<&monster_bone_effects>(), sys<&particles>(), sys<&ribbons>()))
                        .after(follow));
    app.add_systems(Frame, sys<&effect_prewarm>());
    app.add_systems(PostFrame, group(sys<&fp_body_panther_visibility>()
                                         .after(whorl::AnimationSystems)
                                         .before(whorl::TransformPropagate),
                                     sys<&fp_body_torch_flame>()
                                         .after(whorl::AnimationSystems)
                                         .before(whorl::TransformPropagate)));
    app.add_systems(PostFrame, sys<&model_body_pin_root>()
                                   .after(whorl::AnimationSystems)
                                   .before(whorl::TransformPropagate));
    app.add_systems(Frame, sys<&auto_shoot_fire>().run_if(whorl::cond<&auto_shoot_on>()));
    app.add_systems(Frame, chain(sys<&monster_view_respawn>().run_if(whorl::in_state(Screen::TestRoom)),
                                 sys<&monster_view_class_switch>().run_if(whorl::in_state(Screen::TestRoom)),
                                 sys<&monster_view_animate>(), sys<&monster_view_death_timer>(),
                                 sys<&monster_view_class_panel>())
                               .after(spawner));
}

}  // namespace

bool in_play(whorl::Res<whorl::State<Screen>> screen) {
    return screen->current == Screen::Run || screen->current == Screen::TestRoom;
}

bool not_boot(whorl::OptRes<whorl::State<Screen>> screen) {
    return !screen || screen->current != Screen::Boot;
}

void ClientPlugin::build(whorl::App& app) {
    // The effect prewarm counter, the simulation and its fixed step rate.
    effects_prewarm_counter_setup(app);
    app.add_plugins(gs_sim::SimPlugin{0});
    app.world().resource_mut<whorl::FixedTime>().set_timestep_hz(kFixedStepHz);
    // Resources, the monster effect tables, and the systems that read them
    // from the first frame.
    app.init_resource<FovSetting>();
    app.insert_resource(effects_load_monster_vfx());
    app.insert_resource(monster_actor_vfx_load());
    app.insert_resource(AuraDecalSource{&monster_actor_vfx_aura_decal});
    app.add_systems(whorl::Frame, sys<&aura_view_decals>());
    add_resources(app);
    app.add_systems(whorl::Frame, sys<&ground_aim_update>());
    app.add_systems(whorl::Frame, sys<&armory_layout>().run_if(whorl::in_state(Screen::TestRoom)));
    add_more_resources(app);
    // The sub-plugins, and the UI layer the screens draw with.
    app.add_plugins(&landscape_plugin);
    app.add_plugins(&fx_material_plugin);
    app.add_plugins(&cooldown_sweep_plugin);
    app.add_plugins(AudioPlugin{});
    app.add_plugins(&staff_view_plugin);
    app.add_plugins(&skill_vfx_plugin);
    app.insert_resource(skill_vfx_actor_views());
    if (!app.is_plugin_added<whorl::ui::UiPlugin>()) app.add_plugins(whorl::ui::UiPlugin{});
    // Look angles and the ambient light.
    app.insert_resource(LookAngles{0.55f, -0.08f});
    app.insert_resource(game_ambient());
    // The start-up and frame systems; on the fixed step, input becomes
    // commands before the tick driver runs the simulation.
    add_startup(app);
    add_frame_systems(app);
    app.add_systems(whorl::FixedStep, chain(sys<&input_to_commands>(), sys<&tick_driver>()));
}

}  // namespace gs_client
