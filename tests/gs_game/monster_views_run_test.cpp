// Monsters as the program shows them in the test room on the demo data root:
// the axe goblin's model stops being animated while its AI rests or while it
// stands more than 40 m from the camera and starts again when it comes back,
// and its placement follows a jump of 300 cm or more at once rather than
// gliding; the Shadow King sits unlabelled in his dormant pose while he lies
// disguised, rises through his wake-up and shows his label once provoked, and
// the developer trigger has him call his dragon; the two sleepers that watch
// while dormant show it, the living armour looping its dormant pose after a
// fade and the tentacle held at its wake-up's first frame, and both rise
// through the wake-up once the player comes within their dormant sight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_sim/combat/summon.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/items/world_items.hpp"
#include "shot_runner.hpp"
#include "whorl/anim.hpp"
#include "whorl/app.hpp"
#include "whorl/event.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace {

namespace gc = gs_client;
namespace phys = whorl::physics;

// The simulation's centimetres (Z up) as the model's metres (Y up), its
// origin 90 cm below the body's centre.
glm::vec3 model_spot(glm::vec3 p) { return {p.x * 0.01f, p.z * 0.01f - 0.9f, p.y * 0.01f}; }

std::optional<whorl::Entity> sim_entity(const whorl::World& world, std::optional<gs_sim::SimId> id) {
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    return id && index ? index->get(*id) : std::nullopt;
}

void place_player(whorl::World& world, glm::vec3 at) {
    if (auto e = sim_entity(world, world.resource<gc::LocalPlayer>().id))
        if (auto* p = world.get_mut<phys::Position>(*e)) p->value = at;
}

std::optional<glm::vec3> camera_spot(whorl::World& world) {
    std::optional<glm::vec3> at;
    whorl::query<const whorl::GlobalTransform&, whorl::With<gc::PlayerCamera>>(world).for_each(
        [&](const whorl::GlobalTransform& g) { at = g.translation(); });
    return at;
}

void finish(whorl::World& world) { world.resource_mut<whorl::Events<whorl::AppExit>>().send(whorl::AppExit::success()); }

// ---------------------------------------------------------------- the goblin's model

// A jump of the goblin's previous tick position behind its position, by the
// case's distance, made just before the model is placed; the model must
// glide under 300 cm and stand at once at 300 cm or more.
struct JumpCase {
    float back_cm;
    bool glides;
};
constexpr JumpCase kJumps[] = {{100.0f, true}, {290.0f, true}, {310.0f, false}, {450.0f, false}};
constexpr int kJumpCases = static_cast<int>(std::size(kJumps));
constexpr int kFramesPerJump = 12;

enum class Stage { Settle, Jumps, Resting, BackFromRest, FarAndAwake, BackFromFar, Done };

struct GoblinSeen {
    Stage stage = Stage::Settle;
    int frames_in_stage = 0;
    int jump = 0;
    std::optional<glm::vec3> jumped_from;
    // Per jump case: frames checked, frames off the expected spot, frames with
    // the tick's fraction small enough that gliding and standing differ.
    int checked[kJumpCases]{}, off[kJumpCases]{}, telling[kJumpCases]{};
    std::string off_note;
    bool detached_resting = false, detached_far_awake = false;
    bool reattached_after_rest = false, reattached_after_far = false;
    int animated_when_not = 0;  // frames animated though resting, or awake and far
    float farthest_awake = 0.0f;
};

const gc::ModelBody* goblin_model(whorl::World& world, whorl::Entity* out = nullptr) {
    const gc::ModelBody* found = nullptr;
    whorl::query<whorl::Entity, const gc::ModelBody&>(world).for_each([&](whorl::Entity e, const gc::ModelBody& b) {
        if (b.row != nullptr && b.row->key == "GoblinAxe") {
            found = &b;
            if (out) *out = e;
        }
    });
    return found;
}

// The view animates the model: its graph on the player and a state's clip chosen.
bool animated(const whorl::World& world, const gc::ModelBody& b) {
    return b.attached && b.mode != 255 && b.player && world.has<whorl::AnimationGraphHandle>(*b.player);
}
bool detached(const whorl::World& world, const gc::ModelBody& b) {
    return !b.attached && b.mode == 255 && b.player && !world.has<whorl::AnimationGraphHandle>(*b.player);
}

// Runs in the frame before the model view: lays the goblin's previous tick
// position back by the jump case's distance.
void goblin_jump(whorl::World& world) {
    auto& s = world.resource_mut<GoblinSeen>();
    s.jumped_from.reset();
    if (s.stage != Stage::Jumps) return;
    const gc::ModelBody* b = goblin_model(world);
    const auto e = b ? sim_entity(world, b->sim_id) : std::nullopt;
    if (!e) return;
    auto* prev = world.get_mut<gc::PrevPosition>(*e);
    const auto* pos = world.get<phys::Position>(*e);
    if (prev == nullptr || pos == nullptr) return;
    prev->value = pos->value - glm::vec3(kJumps[s.jump].back_cm, 0.0f, 0.0f);
    s.jumped_from = prev->value;
}

void goblin_watch(whorl::World& world) {
    auto& s = world.resource_mut<GoblinSeen>();
    ++s.frames_in_stage;
    whorl::Entity model{};
    const gc::ModelBody* b = goblin_model(world, &model);
    const auto e = b ? sim_entity(world, b->sim_id) : std::nullopt;
    if (!e) return;
    const glm::vec3 at = world.get<phys::Position>(*e)->value;
    const gs_sim::MonsterAi* ai = world.get<gs_sim::MonsterAi>(*e);
    const auto cam = camera_spot(world);
    const float dist = cam ? glm::distance(world.get<whorl::Transform>(model)->translation, *cam) : 0.0f;
    auto next = [&](Stage st) {
        s.stage = st;
        s.frames_in_stage = 0;
    };
    // Behind the goblin (it faces the room's -X side), out of its sight.
    const glm::vec3 behind{750.0f, 450.0f, 92.0f};
    switch (s.stage) {
    case Stage::Settle:
        place_player(world, behind);
        if (s.frames_in_stage > 20 && animated(world, *b) && ai && ai->active) next(Stage::Jumps);
        break;
    case Stage::Jumps: {
        place_player(world, behind);
        if (s.jumped_from) {
            const float alpha = [&] {
                const auto& fixed = world.resource<whorl::FixedTime>();
                const float step = fixed.timestep.as_secs_f32();
                return step > 0.0f ? std::min(1.0f, fixed.overstep.as_secs_f32() / step) : 1.0f;
            }();
            const glm::vec3 now = world.get<phys::Position>(*e)->value;
            const JumpCase& k = kJumps[s.jump];
            const glm::vec3 expect = k.glides ? *s.jumped_from * (1.0f - alpha) + now * alpha : now;
            const glm::vec3 shown = world.get<whorl::Transform>(model)->translation;
            ++s.checked[s.jump];
            if (alpha < 0.9f) ++s.telling[s.jump];
            if (glm::distance(shown, model_spot(expect)) > 1e-3f) {
                ++s.off[s.jump];
                if (s.off_note.empty())
                    s.off_note = fmt::format(" (first: {} cm back, alpha {:.2f}, shown x {:.3f}, expected {:.3f})",
                                             k.back_cm, alpha, shown.x, model_spot(expect).x);
            }
        }
        if (s.frames_in_stage >= kFramesPerJump) {
            s.frames_in_stage = 0;
            if (++s.jump == kJumpCases) next(Stage::Resting);
        }
        break;
    }
    case Stage::Resting:
        // 37 m off: beyond the reach that keeps its AI running, within 40 m.
        place_player(world, at + glm::vec3(3700.0f, 0.0f, 0.0f));
        if (ai && !ai->active && cam && dist < 39.5f) {
            if (detached(world, *b)) s.detached_resting = true;
            else if (s.frames_in_stage > 2) ++s.animated_when_not;
        }
        if (s.detached_resting && s.frames_in_stage > 5) next(Stage::BackFromRest);
        if (s.frames_in_stage > 600) next(Stage::BackFromRest);
        break;
    case Stage::BackFromRest:
        place_player(world, behind);
        if (animated(world, *b)) {
            s.reattached_after_rest = true;
            next(Stage::FarAndAwake);
        }
        if (s.frames_in_stage > 300) next(Stage::FarAndAwake);
        break;
    case Stage::FarAndAwake:
        // 45 m off with the player as its foe: its AI keeps running, but it
        // is too far to animate.
        if (auto* hunting = world.get_mut<gs_sim::MonsterAi>(*e)) hunting->target = world.resource<gc::LocalPlayer>().id;
        place_player(world, {behind.x + 4500.0f, behind.y, behind.z});
        if (ai && ai->active && dist > 40.5f) {
            s.farthest_awake = std::max(s.farthest_awake, dist);
            if (detached(world, *b)) s.detached_far_awake = true;
            else if (s.frames_in_stage > 2) ++s.animated_when_not;
        }
        if ((s.detached_far_awake && s.frames_in_stage > 5) || s.frames_in_stage > 300) next(Stage::BackFromFar);
        break;
    case Stage::BackFromFar:
        place_player(world, behind);
        if (animated(world, *b)) {
            s.reattached_after_far = true;
            next(Stage::Done);
        }
        if (s.frames_in_stage > 300) next(Stage::Done);
        break;
    case Stage::Done:
        finish(world);
        break;
    }
}

TEST(MonsterViewsRun, AModelRestsWhileItsAiDoesOrBeyond40MAndStandsAtAJumpAtOnce) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the program's long runs are the plain build's";
#endif
    child_run::expect_no_failures_on_demo([] {
        shot_runner::Program p("monster_views_goblin");
        if (!p.build({"--test-room", "--resolution", "1280x720", "--frames", "3000", "--screenshot",
                      (p.scratch.path / "end.png").string(), "--profile", p.profile().string()}))
            return std::string("the options do not parse\n");
        p.app.insert_resource(GoblinSeen{});
        p.app.add_systems(whorl::Frame,
                          whorl::sys<&goblin_jump>().before(whorl::system_set<&gc::model_view_update>()));
        p.app.add_systems(whorl::Last, whorl::sys<&goblin_watch>());
        if (p.app.run() != 0) return std::string("the program failed\n");
        const auto& s = p.app.world().resource<GoblinSeen>();
        child_run::Failures f;
        f(s.stage == Stage::Done, "the scene plays through");
        for (int i = 0; i < kJumpCases; ++i) {
            const JumpCase& k = kJumps[i];
            f(s.checked[i] > 0 && s.telling[i] > 0,
              fmt::format("a {} cm jump is seen mid-tick: {} frames, {} telling", k.back_cm, s.checked[i], s.telling[i]));
            f(s.off[i] == 0, fmt::format("after a {} cm jump the model {}: {} frames off{}", k.back_cm,
                                         k.glides ? "glides between the ticks" : "stands at the new spot", s.off[i],
                                         s.off_note));
        }
        f(s.detached_resting, "the model is not animated while its AI rests within 40 m");
        f(s.reattached_after_rest, "it is animated again once its AI runs again");
        f(s.detached_far_awake, fmt::format("the model is not animated beyond 40 m while its AI runs (farthest {:.1f} m)",
                                            s.farthest_awake));
        f(s.reattached_after_far, "it is animated again once back within 40 m");
        f(s.animated_when_not == 0, fmt::format("frames animated while resting or far: {}", s.animated_when_not));
        return f.text;
    });
}

// ---------------------------------------------------------------- the Shadow King

constexpr std::uint32_t kSummonFrame = 90;

struct KingSeen {
    std::uint32_t frames = 0;
    std::optional<gs_sim::SimId> king;
    bool boss = false;
    int dormant_frames = 0, labelled_while_dormant = 0;
    int awake_frames = 0, labelled_while_awake = 0;
    std::optional<std::uint32_t> dragon_frame;
    bool dragon_is_his = false;
    double player_health = 0.0;
    std::uint32_t provoked_at = 0;
    // His model: frames in the dormant and the waking mode, each with the
    // clip it should show (the dormant pose held once, the wake-up played
    // through), and the clip seen first in each.
    int model_dormant = 0, model_dormant_posed = 0, model_waking = 0, model_waking_rising = 0;
    bool model_seen = false;
    float scale = 0.0f;
};

// The node of a clip of the model's map, by its normalised name.
std::optional<whorl::AnimationNodeIndex> clip_node(const gc::ModelBody& b, std::string_view name) {
    if (!b.clip_map) return std::nullopt;
    const auto it = b.clip_map->find(name);
    return it == b.clip_map->end() ? std::nullopt : std::optional(it->second.node);
}

void king_model_watch(whorl::World& world, KingSeen& s) {
    whorl::query<whorl::Entity, const gc::ModelBody&>(world).for_each([&](whorl::Entity e, const gc::ModelBody& b) {
        if (b.sim_id != *s.king || !b.player || !b.playing) return;
        s.model_seen = true;
        s.scale = world.get<whorl::Transform>(e)->scale.x;
        const auto* player = world.get<whorl::AnimationPlayer>(*b.player);
        const auto* active = player ? player->animation(*b.playing) : nullptr;
        if (active == nullptr) return;
        if (b.mode == 6) {
            ++s.model_dormant;
            // Dormant with no sight: the pose plays once, never repeating.
            if (b.playing == clip_node(b, "dormant") && active->repeat_mode() == whorl::RepeatMode::Never)
                ++s.model_dormant_posed;
        } else if (b.mode == 7) {
            ++s.model_waking;
            if (b.playing == clip_node(b, "wakeup") && active->speed() > 0.0f) ++s.model_waking_rising;
        }
    });
}

void king_watch(whorl::World& world) {
    auto& s = world.resource_mut<KingSeen>();
    ++s.frames;
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    if (index == nullptr) return;
    if (!s.king) {
        whorl::query<const gs_sim::SimId&, const gs_sim::MonsterKit&>(world).for_each(
            [&](const gs_sim::SimId& id, const gs_sim::MonsterKit& kit) {
                if (kit.name == "ShadowKing") {
                    s.king = id;
                    s.boss = kit.boss_phases.has_value();
                }
            });
        if (!s.king) return;
    }
    const auto e = index->get(*s.king);
    if (!e) return;
    // Five metres before him, looking at him.
    const glm::vec3 king_at = world.get<phys::Position>(*e)->value;
    place_player(world, king_at + glm::vec3(-500.0f, 0.0f, 0.0f));
    world.resource_mut<gc::LookAngles>() = {0.0f, 0.0f};
    if (auto pe = sim_entity(world, world.resource<gc::LocalPlayer>().id))
        if (const auto* h = world.get<gs_sim::Health>(*pe)) s.player_health = h->current;

    bool labelled = false;
    whorl::query<const gc::HealthLabel&, const whorl::Visibility&>(world).for_each(
        [&](const gc::HealthLabel& l, const whorl::Visibility& v) {
            if (l.target == *s.king && v != whorl::Visibility::Hidden) labelled = true;
        });
    const auto* ai = world.get<gs_sim::MonsterAi>(*e);
    king_model_watch(world, s);
    // The first frames place the camera; the label is judged from then on.
    if (ai && s.frames > 30) {
        if (ai->dormant) {
            ++s.dormant_frames;
            if (labelled) ++s.labelled_while_dormant;
        } else {
            ++s.awake_frames;
            if (labelled) ++s.labelled_while_awake;
        }
    }
    if (!s.dragon_frame) {
        whorl::query<const gs_sim::ShadowDragon&, const gs_sim::Summoned&>(world).for_each(
            [&](const gs_sim::ShadowDragon&, const gs_sim::Summoned& m) {
                s.dragon_frame = world.resource<whorl::FrameCount>().value;
                s.dragon_is_his = m.owner == *s.king;
            });
    }
    // Provoked once the dragon is out: a hit wakes him.
    if (s.dragon_frame && s.provoked_at == 0 && ai && ai->dormant) {
        (void)gs_sim::world_items_apply_damage(world, *s.king, *e, 1.0);
        s.provoked_at = s.frames;
    }
    const bool seen_awake = s.labelled_while_awake > 0 && s.model_waking > 0 && s.awake_frames > 20;
    if (s.provoked_at != 0 && (seen_awake || s.awake_frames > 240)) finish(world);
}

TEST(MonsterViewsRun, TheShadowKingSitsAsAnUnlabelledStatueUntilProvokedAndCallsHisDragonOnTheTrigger) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the program's long runs are the plain build's";
#endif
    child_run::expect_no_failures_on_demo([] {
        shot_runner::Program p("monster_views_king");
        if (!p.build({"--test-monster", "ShadowKing", "--summon-dragon-at", std::to_string(kSummonFrame),
                      "--resolution", "1280x720", "--frames", "1500", "--screenshot",
                      (p.scratch.path / "end.png").string(), "--profile", p.profile().string()}))
            return std::string("the options do not parse\n");
        p.app.insert_resource(KingSeen{});
        p.app.add_systems(whorl::Last, whorl::sys<&king_watch>());
        if (p.app.run() != 0) return std::string("the program failed\n");
        const auto& s = p.app.world().resource<KingSeen>();
        child_run::Failures f;
        f(s.king.has_value() && s.boss, "the test room's Shadow King stands, with his phase timings");
        f(s.dormant_frames > 30, fmt::format("he sits dormant before he is provoked: {} frames", s.dormant_frames));
        f(s.labelled_while_dormant == 0,
          fmt::format("no label while he lies disguised: {} of {} frames", s.labelled_while_dormant, s.dormant_frames));
        f(s.labelled_while_awake > 0, fmt::format("his label shows once he is awake: {} of {} frames",
                                                  s.labelled_while_awake, s.awake_frames));
        f(s.dragon_frame.has_value(), "the trigger has him call his dragon");
        f(!s.dragon_frame || *s.dragon_frame > kSummonFrame, "the dragon comes after the trigger's frame");
        f(s.dragon_is_his, "the dragon is his summons");
        f(s.model_seen && std::fabs(s.scale - 1.5f) < 1e-4f,
          fmt::format("his model stands, scaled by his record: {}", s.scale));
        f(s.model_dormant > 30 && s.model_dormant_posed == s.model_dormant,
          fmt::format("while dormant his model holds the dormant pose, played once: {} of {} frames",
                      s.model_dormant_posed, s.model_dormant));
        f(s.model_waking > 0 && s.model_waking_rising == s.model_waking,
          fmt::format("provoked, his model plays the wake-up: {} of {} frames", s.model_waking_rising,
                      s.model_waking));
        f(s.player_health >= 1e9, fmt::format("the player is all but unkillable: {}", s.player_health));
        return f.text;
    });
}

// ---------------------------------------------------------------- the watching sleepers

// A monster of the test room that lies dormant with a dormant sight: what its
// model shows while it lies there, seen from `far_cm` in front of it (outside
// that sight), and once the player steps to `near_cm` (inside it).
struct SleeperCase {
    const char* monster;
    bool own_dormant_clip;  // a dormant pose of its own, else only the wake-up
    float far_cm, near_cm;
};

// The case's name where a test list shows its parameter, not its bytes.
void PrintTo(const SleeperCase& k, std::ostream* os) { *os << k.monster; }

constexpr int kSleepingFrames = 60;
constexpr int kWakingFrames = 20;

struct SleeperSeen {
    SleeperCase c{};
    std::uint32_t frames = 0;
    std::optional<gs_sim::SimId> sleeper;
    bool near = false;
    // Its model while dormant: frames, frames showing the case's pose, frames
    // labelled, and the fade its pose started with (none when it switched at once).
    int dormant = 0, dormant_posed = 0, dormant_labelled = 0;
    std::optional<float> first_fade;
    bool started_seen = false;
    std::string off_pose;
    // Woken: frames in the waking mode, those playing the wake-up, and how
    // far into it the model got.
    int waking = 0, waking_rising = 0;
    float waking_furthest = 0.0f;
    bool woke = false;
};

// `judged` once the camera stands; the fade the pose starts with is caught
// whenever it starts.
void sleeper_model_watch(whorl::World& world, SleeperSeen& s, bool dormant, bool labelled, bool judged) {
    whorl::query<const gc::ModelBody&>(world).for_each([&](const gc::ModelBody& b) {
        if (b.sim_id != *s.sleeper || !b.player || !b.playing) return;
        const auto* player = world.get<whorl::AnimationPlayer>(*b.player);
        const auto* active = player ? player->animation(*b.playing) : nullptr;
        if (active == nullptr) return;
        if (b.mode == 6 && !s.started_seen) {
            // The frame the pose began: a fade toward it is still under way.
            s.started_seen = true;
            if (const auto* fades = world.get<whorl::AnimationFades>(*b.player))
                for (const auto& f : fades->fades)
                    if (f.node == *b.playing && f.to == 1.0f) s.first_fade = f.duration;
        }
        if (!judged) return;
        const auto dormant_clip = clip_node(b, "dormant");
        const auto wake_clip = clip_node(b, "wakeup");
        if (b.mode == 6 && dormant) {
            ++s.dormant;
            if (labelled) ++s.dormant_labelled;
            // The dormant pose loops; the wake-up stands still at its start.
            const bool posed =
                s.c.own_dormant_clip
                    ? b.playing == dormant_clip && active->repeat_mode() == whorl::RepeatMode::Forever &&
                          active->speed() > 0.0f
                    : b.playing == wake_clip && active->speed() == 0.0f && active->seek_time() == 0.0f;
            if (posed) ++s.dormant_posed;
            else if (s.off_pose.empty())
                s.off_pose = fmt::format(" (first: node {}, repeat {}, speed {}, at {} s)", *b.playing,
                                         active->repeat_mode() == whorl::RepeatMode::Forever ? "forever" : "once",
                                         active->speed(), active->seek_time());
        } else if (b.mode == 7) {
            ++s.waking;
            if (b.playing == wake_clip && active->speed() > 0.0f &&
                active->repeat_mode() == whorl::RepeatMode::Never)
                ++s.waking_rising;
            s.waking_furthest = std::max(s.waking_furthest, active->seek_time());
        }
    });
}

void sleeper_watch(whorl::World& world) {
    auto& s = world.resource_mut<SleeperSeen>();
    ++s.frames;
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    if (index == nullptr) return;
    if (!s.sleeper) {
        whorl::query<const gs_sim::SimId&, const gs_sim::MonsterKit&>(world).for_each(
            [&](const gs_sim::SimId& id, const gs_sim::MonsterKit& kit) {
                if (kit.name == s.c.monster) s.sleeper = id;
            });
        if (!s.sleeper) return;
    }
    const auto e = index->get(*s.sleeper);
    if (!e) return;
    // In front of it (it faces the room's -X side), looking at it.
    const glm::vec3 at = world.get<phys::Position>(*e)->value;
    place_player(world, at + glm::vec3(-(s.near ? s.c.near_cm : s.c.far_cm), 0.0f, 0.0f));
    world.resource_mut<gc::LookAngles>() = {0.0f, 0.0f};
    const auto* ai = world.get<gs_sim::MonsterAi>(*e);
    bool labelled = false;
    whorl::query<const gc::HealthLabel&, const whorl::Visibility&>(world).for_each(
        [&](const gc::HealthLabel& l, const whorl::Visibility& v) {
            if (l.target == *s.sleeper && v != whorl::Visibility::Hidden) labelled = true;
        });
    if (ai == nullptr) return;
    // The first frames place the camera.
    sleeper_model_watch(world, s, ai->dormant, labelled, s.frames > 30);
    if (s.frames <= 30) return;
    if (!ai->dormant) s.woke = true;
    if (!s.near && s.dormant >= kSleepingFrames) s.near = true;
    if (s.woke && s.waking >= kWakingFrames) finish(world);
}

class SleeperViews : public ::testing::TestWithParam<SleeperCase> {};

TEST_P(SleeperViews, AWatchingSleeperShowsItsDormantPoseAndRisesWhenThePlayerComesNear) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the program's long runs are the plain build's";
#endif
    const SleeperCase c = GetParam();
    child_run::expect_no_failures_on_demo([&c] {
        shot_runner::Program p(std::string("monster_views_") + c.monster);
        if (!p.build({"--test-monster", c.monster, "--resolution", "1280x720", "--frames", "1500", "--screenshot",
                      (p.scratch.path / "end.png").string(), "--profile", p.profile().string()}))
            return std::string("the options do not parse\n");
        // One tick's time a frame whatever a frame takes, so that the fade
        // the pose starts with is still under way on the frame it starts;
        // each frame waits for the loads it started, so the model and its
        // clips are in after the same frames of that clock on a loaded machine.
        p.fixed_clock(whorl::Duration::from_nanos(33'333'333));
        SleeperSeen seen;
        seen.c = c;
        p.app.insert_resource(std::move(seen));
        p.app.add_systems(whorl::Last, whorl::sys<&sleeper_watch>());
        if (p.app.run() != 0) return std::string("the program failed\n");
        const auto& s = p.app.world().resource<SleeperSeen>();
        child_run::Failures f;
        f(s.sleeper.has_value(), "the test room's monster stands");
        f(s.dormant >= kSleepingFrames, fmt::format("it lies dormant {} m off: {} frames", c.far_cm / 100.0f, s.dormant));
        f(s.dormant_posed == s.dormant,
          fmt::format("while dormant its model {}: {} of {} frames{}",
                      c.own_dormant_clip ? "loops its dormant pose" : "holds its wake-up's first frame",
                      s.dormant_posed, s.dormant, s.off_pose));
        if (c.own_dormant_clip)
            f(s.first_fade && std::fabs(*s.first_fade - 0.2f) < 1e-4f,
              fmt::format("the dormant pose fades in over 0.2 s: {}", s.first_fade ? *s.first_fade : -1.0f));
        else
            f(!s.first_fade, fmt::format("the wake-up's first frame stands at once: a {} s fade", s.first_fade.value_or(0)));
        f(s.dormant_labelled == s.dormant,
          fmt::format("a sleeper that watches keeps its label: {} of {} frames", s.dormant_labelled, s.dormant));
        f(s.woke, fmt::format("it wakes with the player {} m off", c.near_cm / 100.0f));
        f(s.waking >= kWakingFrames && s.waking_rising == s.waking,
          fmt::format("woken, its model plays the wake-up: {} of {} frames", s.waking_rising, s.waking));
        f(s.waking_furthest > 0.3f, fmt::format("the wake-up plays on: {} s into it", s.waking_furthest));
        return f.text;
    });
}

INSTANTIATE_TEST_SUITE_P(MonsterViewsRun, SleeperViews,
                         ::testing::Values(SleeperCase{"ArmorHammer", true, 800.0f, 250.0f},
                                           SleeperCase{"Tentacle", false, 800.0f, 200.0f}),
                         [](const ::testing::TestParamInfo<SleeperCase>& i) { return std::string(i.param.monster); });

}  // namespace
