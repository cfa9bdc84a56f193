/*
 * Collects key and mouse presses per frame and turns them into the local player's simulation
 * commands per fixed step. The latch writes PendingInput and the step empties it, so a press
 * survives frames without a tick and is sent once when several ticks share a frame. Held keys skip
 * the latch and are read directly in the step. The automatic switches are merged in during the
 * step, partly overriding what the player latched. The test shots at the end form a separate path
 * that pushes projectile commands straight to the queue.
 */
#include "gs_client/core/input.hpp"

#include <cmath>

#include "gs_client/core/camera.hpp"
#include "gs_client/bot/autorun.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/monster_view.hpp"
#include "gs_client/views/staff_view.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/pause.hpp"
#include "gs_client/screens/settings.hpp"
#include "whorl/state.hpp"
#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/skills/class_skills.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/time.hpp"

namespace gs_client {

namespace {

using whorl::gfx::ButtonInput;
using whorl::gfx::KeyCode;
using whorl::gfx::MouseButton;
namespace cmd = gs_sim::cmd;

// What the input needs of the local player's entity.
struct PlayerView {
    gs_sim::SimId id;
    whorl::Entity entity;
    // This pointer and the three below are null when the entity lacks that component, so each use
    // has to test first. The view is looked up anew in each call and not kept between frames.
    const gs_sim::ClassKit* class_kit = nullptr;
    const gs_sim::SkillKit* skill_kit = nullptr;
    const gs_sim::StaffState* staff = nullptr;
    const gs_sim::Melee* melee = nullptr;
};

std::optional<PlayerView> local_player(const whorl::World& world) {
    const auto* local = world.get_resource<LocalPlayer>();
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    if (local == nullptr || !local->id || index == nullptr) return std::nullopt;
    auto e = index->get(*local->id);
    // The index can give an entity that is no longer alive, so finding the id is not enough;
    // reading components comes only after this check.
    if (!e || !world.is_alive(*e)) return std::nullopt;
    return PlayerView{*local->id, *e, world.get<gs_sim::ClassKit>(*e), world.get<gs_sim::SkillKit>(*e),
                      world.get<gs_sim::StaffState>(*e), world.get<gs_sim::Melee>(*e)};
}

// Kinds that charge after one press and end on a second: for these the latch ignores the key
// coming up, and a new press or a left click lets the charge go.
bool is_charged_kind(gs_sim::SkillKind k) { return k == 12 || k == 26; }

// The two skills of the loadout: the class kit's slots, else the general kit's.
std::optional<std::array<gs_sim::SkillKind, 2>> loadout_of(const PlayerView& p) {
    std::array<gs_sim::SkillKind, 2> out{gs_sim::kNoSkill, gs_sim::kNoSkill};
    if (p.class_kit != nullptr) {
        out = p.class_kit->slots;
    } else if (p.skill_kit != nullptr) {
        out = p.skill_kit->slots;
    }
    // One filled slot is enough for a loadout. Only when both are empty is there none, and the
    // step then falls through from skills to the plain attack.
    if (out[0] == gs_sim::kNoSkill && out[1] == gs_sim::kNoSkill) return std::nullopt;
    return out;
}

// An idle kit whose cooldown for the slot's skill is over.
bool skill_ready(const PlayerView& p, std::size_t slot) {
    if (p.class_kit != nullptr) {
        // With a class kit the slot makes no difference: a charge or a cast in progress blocks
        // both slots, and no cooldown is read here.
        return !p.class_kit->charging.active() && !p.class_kit->cast.active();
    }
    if (p.skill_kit == nullptr) return false;
    const gs_sim::SkillKit& k = *p.skill_kit;
    if (k.whirling || k.charging) return false;
    switch (k.slots[slot]) {
        case 0: return k.whirl_cooldown == 0;
        // A stored charge is enough even while the next one is still recharging; with no charge
        // left, the recharge must have reached 0.
        case 1: return k.charge_charges > 0 || k.charge_recharge == 0;
        case 2: return k.war_cry_cooldown == 0;
        case 3: return k.inspire_charges > 0 || k.inspire_recharge == 0;
        case 4: return k.rend_cooldown == 0;
        default: return true;
    }
}

bool has_staff(const PlayerView& p) { return p.staff != nullptr && p.staff->spec != nullptr; }

// An ice staff casts on every press: its holds never start, and a release
// is always a tap.
bool staff_taps_only(const PlayerView& p) {
    return has_staff(p) && p.staff->spec->element == gs_sim::StaffElement::Ice;
}

// The active charged class skill's slot, when one of the slots holds it.
std::optional<std::uint64_t> charged_class_slot(const PlayerView& p) {
    if (p.class_kit == nullptr) return std::nullopt;
    const gs_sim::SkillKind active = p.class_kit->charging.kind;
    if (!is_charged_kind(active)) return std::nullopt;
    if (p.class_kit->slots[0] == active) return 0;
    if (p.class_kit->slots[1] == active) return 1;
    return std::nullopt;
}

// A Blizzard in the SkillQ slot is aimed at the ground first, unless one is
// already raging: pressing it again then stops that storm at once.
bool ground_aimed_q(const PlayerView* p) {
    // Takes a pointer so that the latch can ask without a player; none means no ground aim.
    if (p == nullptr || p->class_kit == nullptr || p->class_kit->slots[0] != gs_sim::skill::kBlizzard)
        return false;
    const auto& storm = p->class_kit->blizzard;
    return !(storm && storm->ticks_left > 0);
}

// The held class skill the auto-skill switch lets go by itself, if any:
// with SkillQ on, Flying Swords at full charge and Pyroblast held past 44
// ticks; with SkillE on, Force of Nature held a second.
bool auto_skill_releases(const PlayerView& p, const AutoSkill& auto_skill) {
    if (p.class_kit == nullptr) return false;
    const gs_sim::SkillTimer& held = p.class_kit->charging;
    if (auto_skill.skill_q) {
        // The level is asked for with a maximum of 4, so this holds from the tick on which the
        // charge reaches its top level.
        if (held.kind == gs_sim::skill::kFlyingSwords &&
            gs_sim::class_skills_charge_level(held.ticks, 4) >= 4)
            return true;
        // Strictly more than 44, so tick 45 is the first to release, which is 1.5 s at 30 ticks a
        // second.
        if (held.kind == gs_sim::skill::kPyroblast && held.ticks > 44) return true;
    }
    return auto_skill.skill_e && held.kind == gs_sim::skill::kForceOfNature && held.ticks >= 30;
}

bool on_play_screen(const whorl::World& world) {
    const auto* screen = world.get_resource<whorl::State<Screen>>();
    return screen != nullptr && (screen->current == Screen::Run || screen->current == Screen::TestRoom);
}

}  // namespace

std::optional<whorl::Entity> local_player_entity(const whorl::World& world) {
    const auto* local = world.get_resource<LocalPlayer>();
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    if (local == nullptr || !local->id || index == nullptr) return std::nullopt;
    auto e = index->get(*local->id);
    if (!e || !world.is_alive(*e)) return std::nullopt;
    return e;
}

bool entry_cover_up(const whorl::World& world) {
    const auto* cover = world.get_resource<EntryCover>();
    return cover != nullptr && (cover->pending || cover->waiting);
}

bool play_input_open(const whorl::World& world) {
    if (!on_play_screen(world) || entry_cover_up(world)) return false;
    const auto* paused = world.get_resource<Paused>();
    const auto* settings = world.get_resource<SettingsOpen>();
    // A missing pause or settings resource counts as closed, whereas a missing screen state has
    // already shut the input above.
    return !(paused && paused->on) && !(settings && settings->open);
}

void input_latch(whorl::World& world) {
    if (!on_play_screen(world) || entry_cover_up(world)) {
        // Nothing latched on a menu or under the cover survives into play.
        if (!(world.resource<PendingInput>() == PendingInput{})) world.resource_mut<PendingInput>() = PendingInput{};
        auto& st = world.resource_mut<InputLatchState>();
        // Ends a press or hold in progress. Only a fresh press leaves phase 2, so a button kept
        // down from the menu into play does not start an attack.
        st.phase = 2;
        st.was_grabbed = cursor_grabbed(world);
        return;
    }
    if (!play_input_open(world)) {
        // Paused: what was latched before waits for the first step after it.
        world.resource_mut<InputLatchState>().was_grabbed = cursor_grabbed(world);
        return;
    }
    const auto& keys = world.resource<ButtonInput<KeyCode>>();
    const auto& mouse = world.resource<ButtonInput<MouseButton>>();
    const Keys& k = world.resource<Keys>();
    const float dt = world.resource<whorl::Time>().delta_secs();
    const float scroll = world.has_resource<whorl::gfx::AccumulatedMouseScroll>()
                             ? world.resource<whorl::gfx::AccumulatedMouseScroll>().delta.y
                             : 0.0f;
    auto& st = world.resource_mut<InputLatchState>();
    auto& in = world.resource_mut<PendingInput>();
    const auto player = local_player(world);
    // Read now but stored only at the end: the tests below use last frame's value, so a click that
    // grabs the cursor is not also taken as an attack.
    const bool grabbed_now = cursor_grabbed(world);

    // Or-ed in, so a frame without the press cannot wipe one that is still waiting for its step.
    in.jump |= keys.just_pressed(k.of(KeyAction::Jump));
    in.reload |= keys.just_pressed(k.of(KeyAction::Reload));
    // Either scroll direction swaps, and several notches before one step still make a single swap.
    in.swap_weapons |= keys.just_pressed(k.of(KeyAction::SwapWeapons)) ||
                       (st.was_grabbed && scroll != 0.0f);

    if (player && st.was_grabbed) {
        // While a charged class skill runs, the controls change meaning. With slot 0 charging,
        // SkillQ or the left button releases it, the right button cancels it, and SkillE asks for
        // slot 1. The early return keeps the same left click from also starting an attack; jump,
        // reload and swap were latched above and still count.
        if (auto slot = charged_class_slot(*player)) {
            const KeyAction own = *slot == 0 ? KeyAction::SkillQ : KeyAction::SkillE;
            const KeyAction other = *slot == 0 ? KeyAction::SkillE : KeyAction::SkillQ;
            if (keys.just_pressed(k.of(own)) || mouse.just_pressed(MouseButton::Left))
                in.release_slot = *slot;
            if (mouse.just_pressed(MouseButton::Right)) in.cancel_slot = *slot;
            st.phase = 2;
            if (keys.just_pressed(k.of(other))) in.use_slot = 1 - *slot;
            st.was_grabbed = grabbed_now;
            return;
        }
    }

    const bool staff = player && has_staff(*player);
    const bool taps_only = player && staff_taps_only(*player);
    // Starts the timer for telling a tap from a hold. This frame's time is already added below: at
    // 0.1 s a frame the timer reads 0.1, 0.2, 0.3 and 0.4, so the hold begins on the fourth frame,
    // the first at or above 0.35.
    if (st.was_grabbed && mouse.just_pressed(MouseButton::Left)) {
        st.timer = 0.0f;
        st.phase = 0;
    }
    if (st.phase != 2) {
        st.timer += dt;
        // A taps-only staff never gets past phase 0, so letting go counts as a tap however long
        // the button was down.
        if (st.timer >= kHoldSeconds && st.phase == 0 && mouse.pressed(MouseButton::Left) &&
            !taps_only) {
            if (staff) {
                in.staff = 1;
            } else {
                in.attack = 1;
            }
            st.phase = 1;
        }
        // Runs in the same frame as the press check, so a button that went down and up again
        // within one frame still gives a tap. From phase 0 the result is a tap, with a staff as
        // well; from phase 1 it ends the staff hold or releases the heavy attack.
        if (!mouse.pressed(MouseButton::Left)) {
            if (st.phase == 0) {
                in.attack = 0;
            } else if (staff) {
                in.staff = 0;
            } else {
                in.heavy_release = true;
            }
            st.phase = 2;
        }
    }

    auto& aim = world.resource_mut<GroundAim>();
    // A ground-aimed SkillQ takes three steps: the press raises the aim, letting the key go casts,
    // and a right click drops the aim. After such a drop the key coming up no longer asks for the
    // cast.
    const bool aims = ground_aimed_q(player ? &*player : nullptr);
    if (keys.just_pressed(k.of(KeyAction::SkillQ))) {
        if (aims) {
            aim.active = true;
        } else {
            in.use_slot = 0;
        }
    }
    if (aim.active) {
        // The aim is checked again each frame, so it drops without a cast when the player is gone,
        // the slot changes or a storm begins. The right click is tested before the key release, so
        // cancelling wins when both fall in one frame.
        if (!aims) {
            aim.active = false;
        } else if (mouse.just_pressed(MouseButton::Right)) {
            aim.active = false;
        } else if (keys.just_released(k.of(KeyAction::SkillQ))) {
            aim.active = false;
            in.use_slot = 0;
        }
    }
    if (keys.just_pressed(k.of(KeyAction::SkillE))) in.use_slot = 1;
    const auto loadout = player ? loadout_of(*player) : std::nullopt;
    // A quick press can end before the step has started the charge. Without this test the key
    // coming up would latch a release beside the use, and both would go out in the same step.
    auto charged_slot = [&](std::size_t s) {
        return player && player->class_kit != nullptr && loadout && is_charged_kind((*loadout)[s]);
    };
    if (keys.just_released(k.of(KeyAction::SkillQ)) && !charged_slot(0)) in.release_slot = 0;
    if (keys.just_released(k.of(KeyAction::SkillE)) && !charged_slot(1)) in.release_slot = 1;
    st.was_grabbed = grabbed_now;
}

// Pushes commands in a fixed order: movement, modes, aim, staff or secondary, one-shots, then a
// skill or an attack, then releases and cancels. It must run before the tick that is to act on
// them. Without a living player it returns early and leaves the latched input untouched.
void input_to_commands(whorl::World& world) {
    const auto player = local_player(world);
    if (!player) return;
    const auto& keys = world.resource<ButtonInput<KeyCode>>();
    const auto& mouse = world.resource<ButtonInput<MouseButton>>();
    const Keys& k = world.resource<Keys>();
    const LookAngles look = world.resource<LookAngles>();
    const std::uint64_t tick = world.resource<gs_sim::TickCount>().value;
    const std::uint32_t frame = world.has_resource<whorl::FrameCount>()
                                    ? world.resource<whorl::FrameCount>().value
                                    : 0;
    const AutoWalk walk = world.resource<AutoWalk>();
    const AutoFight fight = world.resource<AutoFight>();
    const AutoSkill auto_skill = world.resource<AutoSkill>();
    const bool auto_attack = world.resource<AutoAttack>().on;
    const auto* auto_cast = world.get_resource<AutoCast>();
    const auto* auto_release = world.get_resource<AutoRelease>();
    const auto* auto_heavy = world.get_resource<AutoHeavy>();
    const auto* bot = world.get_resource<BotMove>();
    auto& in = world.resource_mut<PendingInput>();
    auto& step = world.resource_mut<InputStepState>();
    std::vector<gs_sim::SimCommand> out;
    const gs_sim::SimId me = player->id;

    // Move.
    float strafe = static_cast<float>(keys.pressed(k.of(KeyAction::Right))) -
                   static_cast<float>(keys.pressed(k.of(KeyAction::Left)));
    // Changes side every 45 ticks: ticks 0 to 44 go right, 45 to 89 left. It replaces the strafe
    // keys only, so the forward key still works, and it has no effect when the auto-fight or the
    // bot sets the move.
    if (walk.walk) strafe = (tick / 45) % 2 == 0 ? 1.0f : -1.0f;
    glm::vec2 move{0.0f};
    AutoFightChoice choice;
    bool fight_moves = false;
    if (fight.on) {
        choice = auto_fight_aim(world, me, fight.passive);
        // The limit is compared in seconds at 30 ticks a second: with 10 s, tick 299 still fights
        // and tick 300 does not. Without a limit the fight goes on as long as there is a target.
        fight_moves = choice.target &&
                      (!fight.seconds || *fight.seconds > static_cast<float>(tick) * (1.0f / 30.0f));
    }
    if (fight_moves) {
        move = choice.move;
    } else if (bot != nullptr && bot->direction) {
        move = *bot->direction;
    } else {
        const float forward = static_cast<float>(keys.pressed(k.of(KeyAction::Forward))) -
                              static_cast<float>(keys.pressed(k.of(KeyAction::Back)));
        const float c = std::cos(look.yaw), s = std::sin(look.yaw);
        // Rotates the key axes by the yaw. At yaw 0 forward is +x and strafing right is +y; both
        // keys together give (1, 1).
        move = {forward * c - strafe * s, strafe * c + forward * s};
    }
    const float len2 = move.x * move.x + move.y * move.y;
    // Shortens but never lengthens: (1, 1) becomes about (0.71, 0.71), so diagonals are no faster,
    // while a smaller move from the bot or the auto-fight keeps its length. A zero move skips the
    // division and is still sent.
    if (len2 > 1.0f) move /= std::sqrt(len2);
    out.emplace_back(cmd::Move{me, move.x, move.y});
    // Modes and aim.
    const bool sprint_held = keys.pressed(k.of(KeyAction::Sprint));
    out.emplace_back(cmd::MoveModes{me, static_cast<std::uint8_t>(sprint_held || walk.sprint),
                                    static_cast<std::uint8_t>(keys.pressed(k.of(KeyAction::Crouch)))});
    // Queued ahead of the staff, skill and attack commands, so those follow this step's look
    // angles.
    out.emplace_back(cmd::SetAim{me, look.yaw, look.pitch});
    // Staff, or the secondary input.
    const bool cast_enabled = auto_cast != nullptr && auto_cast->casting;
    const bool cast_secondary = auto_cast != nullptr && auto_cast->recharging;
    if (has_staff(*player)) {
        const bool class_active = player->class_kit != nullptr &&
                                  player->class_kit->charging.active();
        // During a class-skill charge the right button means cancel, so it is kept from the
        // staff's second input.
        const bool right = mouse.pressed(MouseButton::Right) && !class_active;
        out.emplace_back(cmd::StaffSecondInput{me, static_cast<std::uint8_t>(right || cast_secondary)});
        // Remembers the first step at or after the start frame and is set once; the cast cycle
        // below is counted from that tick.
        if (cast_enabled && frame >= auto_cast->start_frame && !step.auto_cast_start)
            step.auto_cast_start = tick;
        // Taking the value resets it to 2, nothing. A latched press or release comes before the
        // automatic cast for this step.
        const std::uint8_t staff = std::exchange(in.staff, 2);
        if (staff != 2) {
            out.emplace_back(cmd::StaffFirstInput{me, staff});
        } else if (step.auto_cast_start) {
            // A cycle of 90 ticks, half held and half released. Started at tick 100, it holds
            // through tick 144, releases from 145 to 189 and holds again from 190.
            const bool held = (tick - *step.auto_cast_start) % 90 < 45;
            out.emplace_back(cmd::StaffFirstInput{me, static_cast<std::uint8_t>(held)});
        }
    } else {
        // Drops a staff input latched earlier, so it cannot go off later when a staff is in hand
        // again.
        in.staff = 2;
        const bool held = mouse.pressed(MouseButton::Right) || cast_secondary ||
                          (fight_moves && choice.guard != 0);
        out.emplace_back(cmd::Secondary{me, static_cast<std::uint8_t>(held)});
    }
    // The auto-fight's attack.
    if (fight_moves && choice.attack != 2) in.attack = choice.attack;
    // One-shot flags.
    if (std::exchange(in.jump, false)) out.emplace_back(cmd::Jump{me});
    if (std::exchange(in.heavy_release, false)) out.emplace_back(cmd::MeleeOneShot{me});
    if (std::exchange(in.reload, false)) out.emplace_back(cmd::CrossbowInput{me});
    if (std::exchange(in.swap_weapons, false)) out.emplace_back(cmd::SwitchWeaponSet{me});
    // Auto-release of a charged attack that is ready.
    const bool release_on = auto_release != nullptr && auto_release->seconds.has_value();
    if (release_on && player->melee != nullptr && player->melee->attack &&
        player->melee->attack->charged) {
        out.emplace_back(cmd::MeleeOneShot{me});
    }
    // Skills, else the attack.
    const auto loadout = loadout_of(*player);
    const bool skill_time = frame >= auto_skill.start_frame;
    std::optional<std::uint64_t> slot = std::exchange(in.use_slot, std::nullopt);
    if (skill_time) {
        // An automatic skill replaces the slot the player pressed, and SkillQ goes before SkillE
        // when both are ready.
        if (auto_skill.skill_q && skill_ready(*player, 0)) {
            slot = 0;
        } else if (auto_skill.skill_e && skill_ready(*player, 1)) {
            slot = 1;
        }
    }
    if (slot && loadout) {
        // Masking with 1 keeps the index within the two slots.
        out.emplace_back(cmd::UseSkill{me, (*loadout)[*slot & 1]});
    } else {
        // The latched attack is taken only on this branch. When a skill goes out instead, the
        // attack stays latched and waits for a later step.
        std::uint8_t attack = std::exchange(in.attack, 2);
        const bool heavy_on = release_on || (auto_heavy != nullptr && auto_heavy->on);
        // The tap is filled in first, so with both automatic attacks on, the heavy one finds the
        // value already set and does not apply.
        if (skill_time && auto_attack && attack == 2) attack = 0;
        if (skill_time && heavy_on && attack == 2) attack = 1;
        if (attack != 2) out.emplace_back(cmd::Attack{me, attack});
    }
    // Releases and cancels.
    if (auto s = std::exchange(in.release_slot, std::nullopt); s && loadout) {
        out.emplace_back(cmd::ReleaseClassSkill{me, (*loadout)[*s & 1]});
    } else if (skill_time && auto_skill_releases(*player, auto_skill)) {
        // The class kit is known to exist here, because auto_skill_releases returns false without
        // one. The running charge's own kind is sent, so no loadout is needed.
        out.emplace_back(cmd::ReleaseClassSkill{me, player->class_kit->charging.kind});
    }
    if (auto s = std::exchange(in.cancel_slot, std::nullopt); s && loadout)
        out.emplace_back(cmd::CancelClassSkill{me, (*loadout)[*s & 1]});

    auto& queue = world.resource_mut<gs_sim::CommandQueue>();
    for (auto& c : out) gs_sim::command_queue_push(queue, std::move(c));
}

void auto_shoot_fire(whorl::World& world) {
    auto& shots = world.resource_mut<AutoShootState>();
    shots.countdown -= world.resource<whorl::Time>().delta_secs();
    if (shots.countdown > 0.0f) return;
    // Reset before the player and the target are looked up, so a failed attempt also waits the
    // full 1.2 s. The countdown starts at 0, which makes the first call try at once.
    shots.countdown = 1.2f;
    const auto player = local_player(world);
    if (!player) return;
    const auto* pos = world.get<whorl::physics::Position>(player->entity);
    if (pos == nullptr) return;
    const glm::vec3 eye = pos->value + glm::vec3(0.0f, 0.0f, 80.773f);
    // The living monster nearest the eye, in id order for equal distances.
    std::optional<std::pair<gs_sim::SimId, glm::vec3>> target;
    float best = 0.0f;
    for (const auto& [id, e] : world.resource<gs_sim::SimIndex>()) {
        const auto* kind = world.get<gs_sim::Kind>(e);
        const auto* health = world.get<gs_sim::Health>(e);
        const auto* p = world.get<whorl::physics::Position>(e);
        if (kind == nullptr || *kind != gs_sim::Kind::Monster || p == nullptr) continue;
        // A monster without a Health component counts as living.
        if (health != nullptr && health->current <= 0.0) continue;
        const glm::vec3 d = p->value - eye;
        // Squared distance gives the same order without a square root. The strict comparison below
        // keeps the first monster met on a tie.
        const float dist = d.x * d.x + d.y * d.y + d.z * d.z;
        if (!target || dist < best) {
            target = std::pair{gs_sim::SimId{id}, p->value};
            best = dist;
        }
    }
    if (!target) return;
    const glm::vec3 to = target->second - eye;
    const float to_len = glm::length(to);
    const glm::vec3 unit = to_len > 0.0f ? to / to_len : glm::vec3(0.0f);
    // Cycles through the three shot types. The counter moves only when a target was found, so idle
    // attempts do not skip a type.
    const std::uint32_t kind = shots.counter++ % 3;
    auto spec = std::make_unique<gs_sim::ProjectileSpec>();
    spec->lifetime_secs = 5.0f;
    spec->radius = 10.0f;
    if (const auto* c = world.get<gs_sim::Combatant>(player->entity)) spec->attacker_stats = c->attack;
    glm::vec3 dir;
    switch (kind) {
        case 0:
            spec->speed_keys = {{0.0f, 1500.0f}};
            dir = to;
            break;
        case 1: {
            // Loaded once, on the first shot of this type, and kept for the rest of the run; a
            // failed load is kept as well and leaves the constant speed of 600.
            static const auto curve = gs_sim::wizard_q_speed_curve_load();
            spec->speed_keys = curve ? *curve : std::vector<std::pair<float, float>>{{0.0f, 600.0f}};
            const float c = std::cos(0.7f), s = std::sin(0.7f);
            // Turns the aim 0.7 rad, about 40 degrees, about the vertical axis and leaves the
            // height alone: (100, 0, 0) becomes about (76, 64, 0).
            dir = {to.x * c - to.y * s, to.x * s + to.y * c, to.z};
            break;
        }
        default:
            spec->speed_keys = {{0.0f, 900.0f}};
            // Lifts the unit vector rather than the full offset, so the upward tilt does not
            // depend on distance: about 19 degrees for a level target.
            dir = unit + glm::vec3(0.0f, 0.0f, 0.35f);
            break;
    }
    const float dir_len = glm::length(dir);
    // Begins 45 units out from the eye along the flight direction. With a target exactly at the
    // eye the direction can be zero, and the shot then starts at the eye itself instead of
    // dividing by zero.
    const glm::vec3 start = dir_len > 0.0f ? eye + dir / dir_len * 45.0f : eye;
    gs_sim::command_queue_push(world.resource_mut<gs_sim::CommandQueue>(),
                               cmd::SpawnProjectile{std::move(spec), player->id, start, dir,
                                                    target->first});
}

}  // namespace gs_client
