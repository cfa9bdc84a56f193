// The first-person body's animation: the clip graph, the alignment with the
// camera, and the one clip a frame that the arms play.
#include <algorithm>
#include <cmath>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_client/world/whirl_view.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/items/throwable_specs.hpp"
#include "gs_sim/items/throwables.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/maps/run.hpp"
#include "gs_sim/readers/montage.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "gs_sim/weapons/weapon_table.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "whorl/commands.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"

namespace gs_client {

namespace {

using K = FpClipKey::Kind;

// How a chosen clip is placed in time.
enum class Mode : std::uint8_t { Loop, Time, Fraction };

// The result of `choose` and the input of `play`. A Time value is still in seconds here; `play`
// divides it by the duration of the clip it finds, so `choose` needs no duration for it. In Loop
// mode the value is ignored.
struct Choice {
    FpClipKey key;
    Mode mode = Mode::Loop;
    float value = 0.0f;  // seconds (Time) or a fraction (Fraction)
};

// Seconds since the local player last switched weapon sets, empty when no draw clip is due. It is
// a world resource, not a body field, so a body that is rebuilt in the middle of a draw goes on
// from the same time.
struct FpDrawTimerState {
    std::optional<float> seconds;
};

// Borrowed pointers to the local character's components, looked up again at the start of each
// `fp_body_animate`. A pointer is null when the character lacks that component, so test each
// before use.
struct Local {
    whorl::Entity e;
    const gs_sim::Melee* melee = nullptr;
    const gs_sim::CharacterState* character = nullptr;
    const gs_sim::SkillKit* skills = nullptr;
    const gs_sim::StaffState* staff = nullptr;
    const gs_sim::ClassKit* kit = nullptr;
    const gs_sim::CrossbowState* crossbow = nullptr;
    const gs_sim::HeldTorch* torch = nullptr;
    const gs_sim::Throwing* throwing = nullptr;
    const gs_sim::Drinking* drinking = nullptr;
    const gs_sim::ComboState* combo = nullptr;
};

// None when there is no local id, no index, or the indexed entity is no longer alive. The bodies
// are still animated then; `choose` ends at the idle clip unless a transform, a draw, a failed
// cast or a forced pose applies.
std::optional<Local> local_state(const whorl::World& world) {
    const auto* local = world.get_resource<LocalPlayer>();
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    if (local == nullptr || !local->id || index == nullptr) return std::nullopt;
    auto e = gs_sim::sim_index_get(*index, *local->id);
    if (!e || !world.is_alive(*e)) return std::nullopt;
    Local l{*e};
    l.melee = world.get<gs_sim::Melee>(*e);
    l.character = world.get<gs_sim::CharacterState>(*e);
    l.skills = world.get<gs_sim::SkillKit>(*e);
    l.staff = world.get<gs_sim::StaffState>(*e);
    l.kit = world.get<gs_sim::ClassKit>(*e);
    l.crossbow = world.get<gs_sim::CrossbowState>(*e);
    l.torch = world.get<gs_sim::HeldTorch>(*e);
    l.throwing = world.get<gs_sim::Throwing>(*e);
    l.drinking = world.get<gs_sim::Drinking>(*e);
    l.combo = world.get<gs_sim::ComboState>(*e);
    return l;
}

// Null for an item without a throwable spec. The spec stays owned by the resource.
const gs_sim::ThrowableSpec* throwable_spec(const whorl::World& world, std::int32_t item) {
    const auto* specs = world.get_resource<gs_sim::ThrowableSpecs>();
    if (specs == nullptr) return nullptr;
    auto it = specs->specs.find(item);
    return it == specs->specs.end() ? nullptr : it->second.get();
}

bool is_torch_spec(const gs_sim::ThrowableSpec* spec) {
    return spec != nullptr && std::holds_alternative<gs_sim::throw_effect::Torch>(spec->effect);
}

// The simulation counts 30 ticks a second, so 45 ticks give 1.5 s.
float ticks_secs(std::uint64_t ticks) { return static_cast<float>(ticks) / 30.0f; }

// The ticks are unsigned, so a `then` later than `now` would wrap to a huge number; it counts as 0
// s instead.
float since(std::uint64_t now, std::uint64_t then) { return now >= then ? ticks_secs(now - then) : 0.0f; }

// Turns the staff's phase into a clip and a time in it. The caller must have checked that both the
// spec and the action are set, since both are dereferenced here without a test.
std::optional<Choice> staff_choice(const gs_sim::StaffState& s) {
    const auto& spec = *s.spec;
    const auto phase = *s.phase();
    const float t = ticks_secs(s.phase_ticks());
    switch (phase) {
        case 0:
        case 1: {
            // Phases 0 and 1 both carry a Beam action; `std::get` throws if the action holds
            // another alternative.
            const auto& beam = std::get<gs_sim::staff::Beam>(*s.action);
            // An ending beam changes to the cancel clip, timed from the tick the ending began and
            // not from the start of the phase.
            if (beam.ending) {
                const float c = beam.ticks > beam.end_start ? ticks_secs(beam.ticks - beam.end_start) : 0.0f;
                return Choice{FpClipKey::named("skill_fire_cancel"), Mode::Time, c};
            }
            // The beam clip runs at the laser's play rate: at rate 2, 0.5 s into the phase shows
            // the clip at 1.0 s.
            const float rate = spec.laser ? spec.laser->play_rate : 1.0f;
            return Choice{FpClipKey::named("skill_fire"), Mode::Time, t * rate};
        }
        case 2: {
            float at = t;
            // The clip runs straight up to the loop start, then repeats the stretch after it. With
            // a loop start of 1.0 s and a loop of 0.5 s, 1.7 s shows 1.0 + fmod(0.7, 0.5) = 1.2 s.
            // The floor of 0.001 keeps `fmod` from a zero divisor.
            if (spec.thunder && at >= spec.thunder->loop_start)
                at = spec.thunder->loop_start +
                     std::fmod(at - spec.thunder->loop_start, std::max(spec.thunder->loop_to_end, 0.001f));
            return Choice{FpClipKey::named("skill_thunder"), Mode::Time, at};
        }
        case 3:
            // The release is a later part of the same clip, so the phase time is added to the
            // point where that part starts.
            return Choice{FpClipKey::named("skill_thunder"), Mode::Time,
                          t + (spec.thunder ? spec.thunder->release_anim_start : 0.0f)};
        case 4:
            return Choice{FpClipKey::named("skill_thunder_fail"), Mode::Time, t};
        case 5: {
            if (!spec.recharge) return std::nullopt;
            const auto& r = std::get<gs_sim::staff::Recharge>(*s.action);
            const float start = spec.recharge->loop_start, end = spec.recharge->end_start;
            // Letting go jumps to the end part at once, wherever the loop was, and runs on from
            // the release tick.
            if (r.releasing) {
                const float after = r.ticks > r.release_tick ? ticks_secs(r.ticks - r.release_tick) : 0.0f;
                return Choice{FpClipKey::named("recharge"), Mode::Time, end + after};
            }
            float at = t;
            // Holds the loop between `start` and `end`: with 0.5 and 1.5 s, a phase time of 2.7 s
            // shows 0.5 + fmod(2.2, 1.0) = 0.7 s.
            if (at >= start) at = start + std::fmod(at - start, std::max(end - start, 0.001f));
            return Choice{FpClipKey::named("recharge"), Mode::Time, at};
        }
        // Other phases give no clip, which leaves the frame to the lower-ranked choices in
        // `choose`.
        default:
            return std::nullopt;
    }
}

// `aimed` picks the clip of phase 0, while `aiming` matters only in phase 2.
std::optional<Choice> crossbow_choice(const gs_sim::CrossbowState& c) {
    const float t = ticks_secs(c.phase_ticks);
    if (c.phase == 0)
        return Choice{c.aimed ? FpClipKey::named("aim_fire") : FpClipKey::heavy(), Mode::Time, t};
    // Phase 2 has no clip of its own: aiming holds the first frame of the aim clip, and otherwise
    // none is returned, so that items, skills or movement can show.
    if (c.phase == 2) {
        if (c.aiming) return Choice{FpClipKey::named("aim"), Mode::Time, 0.0f};
        return std::nullopt;
    }
    return Choice{FpClipKey::named("reload"), Mode::Time, t};
}

// A lookup that never adds a key. Null means the body has no such clip, because the set lacks it
// or its file failed to load.
const FpClipEntry* entry_of(const std::map<FpClipKey, FpClipEntry>& map, const FpClipKey& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// The clip one body should play this frame: attack bookkeeping, the primary
// action, the local player's events, the panther, drink and torch, the skill
// clips, then a forced pose over all of them.
Choice choose(whorl::World& world, FpBody& body, const std::optional<Local>& local, float dt,
              std::optional<float>& draw_timer, std::uint64_t now) {
    // The caller builds the clip map before it calls this, so the optional is known to be set.
    const auto& map = *body.clip_map;
    // Attack bookkeeping.
    const gs_sim::MeleeAttack* attack = local && local->melee && local->melee->attack ? &*local->melee->attack : nullptr;
    // A new attack shows either as an attack after a frame without one, or as a tick that went
    // back, say from 12 to 0, when one attack follows another directly. Raising `serial` makes
    // `play` restart the clip even if the key is the same.
    if (attack && (!body.attack_active || attack->tick < body.attack_tick)) {
        ++body.serial;
        body.skill_row = nullptr;
        if (!attack->heavy && !attack->charged)
            body.light_variant = body.light_gap < 1.0f ? static_cast<std::uint8_t>(body.light_variant + 1) : 0;
    }
    // Without a `Melee` component the remembered attack stays as it was.
    if (local && local->melee) {
        body.attack_active = attack != nullptr;
        body.attack_tick = attack ? attack->tick : 0;
    }
    // Primary action.
    std::optional<Choice> primary;
    if (local) {
        const auto* s = local->staff;
        // A staff's own action comes before its light attack, and the crossbow is looked at only
        // when neither staff case applies.
        if (s && s->spec && s->action) primary = staff_choice(*s);
        else if (s && s->spec && !s->action && attack && !attack->heavy && !attack->charged)
            primary = Choice{FpClipKey::attack(attack->variant), Mode::Time, ticks_secs(attack->tick)};
        else if (local->crossbow && local->crossbow->spec)
            primary = crossbow_choice(*local->crossbow);
    }
    // Acting cuts the draw clip short. `draw_timer` is the caller's variable, so the draw is over
    // for the bodies handled later and for the next frame as well.
    if (primary || attack) {
        draw_timer.reset();
    } else if (draw_timer) {
        const auto* draw = entry_of(map, FpClipKey::named("draw"));
        // Without a draw clip the length is 0, so the timer ends at once and does not hold back
        // the other choices.
        const float length = draw ? draw->duration : 0.0f;
        if (*draw_timer >= length) draw_timer.reset();
        else primary = Choice{FpClipKey::named("draw"), Mode::Time, *draw_timer};
    }
    // A running draw counts as a primary action here too, so it also ends the cast-failed clip.
    if (primary) body.cast_failed.reset();
    // Events of the local player.
    if (local) {
        const auto* local_id = world.get_resource<LocalPlayer>();
        // Events are handled in order, so if several of them name a skill clip in one frame, the
        // last one is played.
        for (const auto& ev : world.resource<FrameEvents>().events) {
            if (!local_id || ev.ids[0] != *local_id->id) continue;
            const SkillClip* row = nullptr;
            switch (static_cast<std::uint8_t>(ev.kind)) {
                // The serial goes up so that a second failure during the clip starts it again from
                // 0.
                case 61:
                    body.cast_failed = 0.0f;
                    ++body.serial;
                    break;
                case 21:
                    row = skill_clip_cast(ev.bytes[0]);
                    break;
                case 22:
                    // A cancel counts only for the kind this body shows as charging; `charging` is
                    // 255 when there is none.
                    if (ev.bytes[0] == body.charging) row = skill_clip_cancel(ev.bytes[0]);
                    break;
                case 23:
                    body.charging = 255;
                    row = skill_clip_release(ev.bytes[1], ev.bytes[0]);
                    break;
                case 39:
                    row = skill_clip_affix();
                    break;
                default:
                    break;
            }
            // A new row starts from its beginning, and the raised serial restarts it even if the
            // same clip was already playing.
            if (row) {
                body.skill_row = row;
                body.skill_time = 0.0f;
                ++body.serial;
            }
        }
    }
    // Pounce and transform of the panther.
    std::optional<Choice> pounce;
    // Counts down from 12 ticks: 12 left is fraction 0, 3 left is 0.75. The clamp holds the first
    // frame if more than 12 are left.
    if (local && local->kit && local->kit->pounce.on == 1) {
        const float n = static_cast<float>(local->kit->pounce.ticks_left);
        pounce = Choice{FpClipKey::named("pounce"), Mode::Fraction, std::clamp(1.0f - n / 12.0f, 0.0f, 1.0f)};
    }
    std::optional<Choice> transform;
    // Waits for the third ready frame, because the body is aligned only then. `ready_time` also
    // starts there, so the clip plays from its start, once for each body built.
    if (body.panther && body.ready_frames >= 3) {
        const auto* tr = entry_of(map, FpClipKey::named("transform"));
        if (tr && body.ready_time < tr->duration)
            transform = Choice{FpClipKey::named("transform"), Mode::Time, body.ready_time};
    }
    // Drink and torch.
    std::optional<Choice> item;
    // Stays false unless the raise branch below runs; storing it in `torch_raised` lets the next
    // frame notice that the raise has ended.
    bool raised_now = false;
    if (!primary && local) {
        const auto* throw_spec = local->throwing ? throwable_spec(world, local->throwing->item_id) : nullptr;
        if (local->drinking) {
            item = Choice{FpClipKey::named("drink"), Mode::Time, since(now, local->drinking->started)};
        } else if (local->throwing && is_torch_spec(throw_spec)) {
            // Signed arithmetic, since the release tick can lie ahead of `now`: 30 ticks before it
            // gives -1.0 s, which `play` clamps to the clip's first frame.
            const double t = (static_cast<double>(now) - static_cast<double>(local->throwing->release_tick)) / 30.0;
            item = Choice{FpClipKey::named("torch_throw"), Mode::Time, static_cast<float>(t)};
            body.torch_lower.reset();
        } else if (local->torch && local->torch->raise_start) {
            raised_now = true;
            item = Choice{FpClipKey::named("torch_raise"), Mode::Time,
                          fp_torch_raise_time(since(now, *local->torch->raise_start))};
            body.torch_lower.reset();
        } else if (body.torch_lower || (body.torch_raised && local->torch)) {
            // The first frame after a raise starts the lowering, which plays the tail of the raise
            // clip from 2.333 s to 3.0 s. Once begun it goes on even if the torch component is
            // gone, because the timer alone keeps this branch.
            if (!body.torch_lower) body.torch_lower = 0.0f;
            item = Choice{FpClipKey::named("torch_raise"), Mode::Time, kTorchLowerStart + *body.torch_lower};
            // Cleared on the frame whose next step would reach the end. `torch_raised` is false by
            // then, so the lowering does not begin again.
            if (*body.torch_lower + dt >= kTorchLowerLength) body.torch_lower.reset();
            else *body.torch_lower += dt;
        } else if (local->torch) {
            // The draw clip is timed from the tick the torch was drawn. Once it is over there is
            // no item choice, and a held torch leaves the arms to the choices below.
            const float t = since(now, local->torch->drawn_tick);
            const auto* draw = entry_of(map, FpClipKey::named("torch_draw"));
            if (draw && t < draw->duration) item = Choice{FpClipKey::named("torch_draw"), Mode::Time, t};
        }
        body.torch_raised = raised_now;
    }
    // Skill clips.
    std::optional<Choice> skill;
    if (!primary && !item && local) {
        const SkillClip* loop = nullptr;
        std::optional<float> loop_at;
        if (local->kit && local->kit->charging.active()) {
            const auto k = local->kit->charging.kind;
            // Only these kinds have a charge pose here. The kind is remembered so that a later
            // cancel event can be matched with it, and a skill row still playing is dropped so
            // that it does not come back after the charge.
            if (k == 5 || k == 12 || k == 16 || k == 20 || k == 26) {
                body.charging = k;
                body.skill_row = nullptr;
                if (const SkillClip* row = skill_clip_charge(k))
                    skill = Choice{FpClipKey::named(row->path), Mode::Time,
                                   skill_clip_charge_position(*row, local->kit->charging.ticks)};
            } else {
                // A charge of another kind must not leave an older kind behind for the cancel
                // event to match.
                body.charging = 255;
            }
        }
        if (!skill) {
            const bool guiding = local->kit && local->kit->blizzard.has_value();
            const auto* aim = world.get_resource<GroundAim>();
            // Guiding wins over aiming at the ground when both are on.
            if (guiding) loop = skill_clip_guide();
            else if (aim && aim->active) loop = skill_clip_aim();
            if (loop) {
                // Both loops share this clock and repeat the first segment of their row: with a
                // play length of 2.0 s, an `aim_time` of 4.5 s is taken as 0.5 s.
                body.aim_time += dt;
                const float first = loop->segments.empty() ? 0.0f : loop->segments.front().play_length();
                loop_at = skill_clip_play_position(*loop, std::fmod(body.aim_time, std::max(first, 0.001f)));
            } else {
                // Reset while neither loop is wanted, so that the next one starts from its
                // beginning.
                body.aim_time = 0.0f;
            }
            // A one-shot row covers the loop, whose clock runs on underneath, so the loop comes
            // back at a later point and not at its start.
            if (body.skill_row) {
                const SkillClip& row = *body.skill_row;
                skill = Choice{FpClipKey::named(row.path), Mode::Time,
                               skill_clip_play_position(row, body.skill_time)};
                const float total = skill_clip_play_length(row);
                body.skill_time += dt;
                // The row is dropped ahead of time, before a further step could reach its length.
                // With 1.0 s and frames of 0.25 s it shows 0, 0.25 and 0.5 s.
                if (!(total > body.skill_time + dt)) body.skill_row = nullptr;
            } else if (loop) {
                skill = Choice{FpClipKey::named(loop->path), Mode::Time, *loop_at};
            }
        }
    }
    // The final key.
    Choice c;
    // The order of these branches is the ranking: the first one that applies wins. The timers
    // above have already advanced, so an outranked drink or skill goes on in time without being
    // seen.
    if (pounce) c = *pounce;
    else if (transform) c = *transform;
    else if (primary) c = *primary;
    else if (item) c = *item;
    else if (skill) c = *skill;
    else if (body.cast_failed && entry_of(map, FpClipKey::named("cast_failed"))) {
        // Timed like the skill row: the current time is shown first, then the timer moves on, or
        // is cleared if the next step would reach the clip's end.
        const float d = entry_of(map, FpClipKey::named("cast_failed"))->duration;
        c = Choice{FpClipKey::named("cast_failed"), Mode::Time, *body.cast_failed};
        if (!(d > *body.cast_failed + dt)) body.cast_failed.reset();
        else *body.cast_failed += dt;
    } else if (!local || !local->melee || !local->character) {
        // Past this branch `melee` and `character` are both set, and the later branches
        // dereference them without a test.
        c = Choice{FpClipKey::idle(), Mode::Loop, 0.0f};
    } else if (local->skills && local->skills->whirling) {
        // Whirling loops the heavy clip, where a heavy attack holds the same clip at a fraction.
        c = Choice{FpClipKey::heavy(), Mode::Loop, 0.0f};
    } else if (attack) {
        // The lower bound of 1 avoids a division by zero for an attack without a length.
        const float fraction = static_cast<float>(attack->tick) / static_cast<float>(std::max(attack->total_ticks, 1u));
        if (attack->heavy || attack->charged) {
            // The fraction of the attack's ticks is the default; it stays whenever one of the
            // charge lookups below finds nothing.
            c = Choice{FpClipKey::heavy(), Mode::Fraction, fraction};
            // A charged attack follows its charge montage: the charge loop
            // until the release, then the release.
            if (attack->charged && local->combo && local->combo->charge)
                if (const auto* table = world.get_resource<gs_sim::WeaponTable>())
                    if (const auto* spec = table->charge(local->combo->charge->weapon))
                        if (auto t = fp_charged_attack_time(*spec, ticks_secs(attack->tick),
                                                            local->combo->charge->released_at.has_value()))
                            if (const auto* heavy = entry_of(map, FpClipKey::heavy()))
                                c.value = *t / std::max(heavy->duration, 0.001f);
        } else {
            // At least 1, so the remainder below is defined for a body without attack clips. With
            // 3 clips, variant 4 plays clip 1.
            const std::size_t count = std::max<std::size_t>(body.clip_set ? body.clip_set->attack_count() : 0, 1);
            c = Choice{FpClipKey::attack(static_cast<std::uint8_t>(body.light_variant % count)), Mode::Fraction,
                       fraction};
            // The combo's montage, when there is one, replaces both the clip counted by
            // `light_variant` and its timing.
            if (local->combo && local->combo->weapon && body.clip_set)
                if (const auto* table = world.get_resource<gs_sim::WeaponTable>())
                    if (auto m = fp_light_attack_of_combo(*table, *body.clip_set, *local->combo, attack->tick)) {
                        // The montage gives seconds, so they are divided by the clip's duration:
                        // 0.6 s in a 1.5 s clip is 0.4. If the body lacks the clip, the tick
                        // fraction is used on whatever fallback `play` finds.
                        const FpClipKey key = FpClipKey::attack(m->first);
                        const auto* entry = entry_of(map, key);
                        c = Choice{key, Mode::Fraction,
                                   entry ? m->second / std::max(entry->duration, 0.001f) : fraction};
                    }
            // Held at 0 while a light attack is chosen, so the one-second window for the next
            // variant runs from the end of this attack.
            body.light_gap = 0.0f;
        }
    } else if (gs_sim::melee_guard_stands(*local->melee)) {
        // Asked for as a loop, but `play` treats the guard as a special case and holds it.
        c = Choice{FpClipKey::guard(), Mode::Loop, 0.0f};
    } else {
        // Only the horizontal speed counts, so falling or jumping on the spot stays idle. Both
        // limits are exclusive: exactly 400 walks and exactly 20 is idle.
        const glm::vec3 v = local->character->velocity;
        const float speed = std::hypot(v.x, v.y);
        c = Choice{speed > 400.0f ? FpClipKey::run() : speed > 20.0f ? FpClipKey::walk() : FpClipKey::idle(),
                   Mode::Loop, 0.0f};
    }
    // Playing any other clip ends the cast-failed clip.
    if (c.key.kind != K::Named || c.key.text != "cast_failed") body.cast_failed.reset();
    // A forced pose.
    if (const auto* pose = world.get_resource<FpPose>(); pose && pose->pose) {
        // Replaces the key only after the bookkeeping above has run, so the timers keep going
        // under a forced pose. A pose with a point is held there, one without loops.
        c.key = fp_pose_key(pose->pose->first);
        if (pose->pose->second) c = Choice{c.key, Mode::Fraction, *pose->pose->second};
        else c = Choice{c.key, Mode::Loop, 0.0f};
    }
    return c;
}

// Finds the clip the body really has, works out its position, starts it if the key or token
// changed, and then holds positioned clips at their fraction.
void play(whorl::World& world, FpBody& body, const Choice& c, float dt) {
    const auto& map = *body.clip_map;
    // The clip the body has: the chosen one, its fallback, or idle.
    FpClipKey played = c.key;
    // Three tries: the chosen key, its fallback, then idle. `played` follows along, since it may
    // differ from `c.key` from here on.
    const FpClipEntry* entry = entry_of(map, played);
    if (!entry)
        if (auto fb = fp_clip_fallback(played)) {
            played = *fb;
            entry = entry_of(map, played);
        }
    if (!entry) {
        played = FpClipKey::idle();
        entry = entry_of(map, played);
    }
    // Without even an idle clip nothing is touched, and `playing` stays as it was.
    if (!entry) return;
    std::optional<float> fraction;
    bool positioned = c.mode != Mode::Loop;
    if (c.mode == Mode::Time) fraction = played == c.key ? c.value / std::max(entry->duration, 0.001f) : 0.0f;
    if (c.mode == Mode::Fraction) fraction = c.value;
    // The guard plays up to a quarter of its clip at normal speed and stays there: a 2.0 s clip
    // stops at 0.5 s. A body without a guard clip loops the fallback instead.
    if (c.key.kind == K::Guard && c.mode == Mode::Loop) {
        if (played == c.key) {
            body.guard_time += dt;
            positioned = true;
            fraction = std::min(body.guard_time / std::max(entry->duration, 0.001f), 0.25f);
        }
    } else {
        // Leaving the guard resets its clock, so the next guard is raised from the start.
        body.guard_time = 0.0f;
    }
    // Start it when it is not already playing.
    const std::uint32_t token = positioned ? body.serial : 0;
    FpPlaying now{played, token};
    auto* player = world.get_mut<whorl::AnimationPlayer>(*body.player);
    auto* fades = world.get_mut<whorl::AnimationFades>(*body.player);
    // `playing` is left unchanged here, so the start is tried again on the next frame.
    if (player == nullptr || fades == nullptr) return;
    // Runs only on a change; starting the clip on each frame would begin the fade again and again.
    // Positioned clips fade in faster, 0.08 s against 0.2 s, so that quick actions are seen from
    // near their start.
    if (!(body.playing == now)) {
        auto& active = fades->play(*player, entry->node, positioned ? 0.08f : 0.2f);
        active.replay();
        if (!positioned) active.repeat();
        body.playing = now;
    }
    // A positioned clip is held at its fraction.
    if (positioned && fraction)
        if (auto* active = player->animation_mut(entry->node))
            active->seek_to(entry->duration * std::clamp(*fraction, 0.0f, 1.0f)).pause();
}

}  // namespace

// Takes each body through its stages over several frames: wait for the clips, build the graph,
// attach it to the player, play for three frames while hidden, align and show. A body that is not
// ready for a stage is skipped and tried again on the next frame.
void fp_body_animate(whorl::World& world) {
    const float dt = world.resource<whorl::Time>().delta_secs();
    auto& draw = world.init_resource<FpDrawTimerState>();
    const auto local = local_state(world);
    const auto* local_id = world.get_resource<LocalPlayer>();
    // The draw timer.
    if (local && local_id && local_id->id)
        for (const auto& ev : world.resource<FrameEvents>().events)
            if (ev.kind == gs_sim::SimEventKind::WeaponSetSwitched && ev.ids[0] == *local_id->id) draw.seconds = 0.0f;
    // A switch seen this frame already gets this frame's step, so the first time shown is `dt` and
    // not 0.
    if (draw.seconds) *draw.seconds += dt;
    // A copy that `choose` may clear or leave. It is written back once after the loop, so bodies
    // handled later see what earlier ones cleared.
    std::optional<float> draw_timer = draw.seconds;
    const std::uint64_t now = world.resource<gs_sim::TickCount>().value;
    // The entities are gathered first, because the loop below inserts components and should not do
    // so inside the query.
    std::vector<whorl::Entity> bodies;
    whorl::query<whorl::Entity, whorl::With<FpBody>>(world).for_each([&](whorl::Entity e) { bodies.push_back(e); });
    whorl::CommandBuffer buffer(world);
    for (whorl::Entity be : bodies) {
        auto* body = world.get_mut<FpBody>(be);
        // The graph, once every clip has loaded or failed.
        if (!body->clip_map) {
            auto& server = world.resource<whorl::AssetServer>();
            bool waiting = false;
            // One clip still loading holds up the whole body, since the graph is built once and
            // gets no clips later.
            for (const auto& [k, h] : body->pending_clips) {
                const auto state = server.load_state(h);
                if (state != whorl::LoadState::Loaded && state != whorl::LoadState::Failed) waiting = true;
            }
            if (waiting) continue;
            whorl::AnimationGraph graph;
            std::map<FpClipKey, FpClipEntry> map;
            const auto& clips = world.resource<whorl::Assets<whorl::AnimationClip>>();
            for (auto& [k, h] : body->pending_clips) {
                // A clip that failed to load stays out, so the fallbacks play.
                if (server.load_state(h) == whorl::LoadState::Failed) continue;
                // A loaded clip that cannot be found counts as 1 s long, so that later divisions
                // have a usable duration.
                const auto* clip = clips.get(h);
                const auto node = graph.add_clip(h, 1.0f, graph.root());
                map[k] = FpClipEntry{node, clip ? clip->duration : 1.0f};
            }
            // From here on the set `clip_map`, even an empty one, marks the graph as built.
            body->pending_clips.clear();
            body->clip_map = std::move(map);
            body->graph = world.resource_mut<whorl::Assets<whorl::AnimationGraph>>().add(std::move(graph));
        }
        // Attach.
        if (!body->player) continue;
        // `graph` holds a value only between building and attaching. The insert is queued until
        // the end of this function, so the player has the components on the next frame at the
        // earliest, and this body stops here for now.
        if (body->graph) {
            buffer.insert(*body->player, whorl::AnimationGraphHandle{*body->graph}, whorl::AnimationFades{});
            body->graph.reset();
            continue;
        }
        if (!world.has<whorl::AnimationPlayer>(*body->player) || !world.has<whorl::AnimationFades>(*body->player))
            continue;
        // Ready after three frames of animation.
        if (body->ready_frames <= 2 && body->playing.key) {
            ++body->ready_frames;
            if (body->ready_frames == 3 && body->camera_point) {
                if (auto rest = fp_socket_relative_transform(world, be, *body->camera_point)) {
                    // Kept as the base for the panther's pitch below; later frames start from it
                    // and not from the already turned transform.
                    body->rest_offset = rest;
                    world.insert(be, *rest);
                    world.insert(be, whorl::Visibility::Inherited);
                    buffer.insert(be, FpReady{});
                }
            } else if (body->ready_frames == 3 && !body->camera_point) {
                body->ready_frames = 2;  // no camera point yet: keep waiting
            }
        }
        // Fetched again because the inserts above may have moved the body's components.
        body = world.get_mut<FpBody>(be);
        // The panther's rig follows the look pitch as the form blends in.
        if (body->panther && body->ready_frames > 2 && body->rest_offset) {
            const auto* pv = world.get_resource<PantherView>();
            const float b = pv ? pv->blend : 0.0f;
            whorl::Transform rest = *body->rest_offset;
            // Before the blend begins the alignment is measured anew each frame, so the camera
            // point stays in place while the clip moves it. Once blending, the stored offset is
            // used.
            if (b <= 0.0f && body->camera_point)
                if (auto fresh = fp_socket_relative_transform(world, be, *body->camera_point)) rest = *fresh;
            // Eases the blend in and out: 0.25 becomes 0.156, 0.5 stays 0.5 and 1 stays 1.
            const float s = b * b * (3.0f - 2.0f * b);
            whorl::Transform out = rest;
            // A blend above zero can only come from `pv`, so this test also guards the use of
            // `pv->offset` below.
            if (s > 0.0f) {
                const auto* look = world.get_resource<LookAngles>();
                const float pitch = look ? look->pitch : 0.0f;
                // Read from right to left: the rest transform places the rig, the pitch turns it
                // about the parent's X axis, and the view's offset is then taken away.
                const glm::mat4 p = whorl::Transform{-(pv->offset), glm::angleAxis(-(s * pitch), glm::vec3(1, 0, 0)),
                                                     glm::vec3(1.0f)}
                                        .matrix() *
                                    rest.matrix();
                // Only the position and rotation are taken from the matrix; the scale is still
                // that of `rest`.
                out.translation = glm::vec3(p[3]);
                out.rotation = glm::quat_cast(glm::mat3(p));
            }
            world.insert(be, out);
            body = world.get_mut<FpBody>(be);
        }
        // Timers.
        body->light_gap += dt;
        // Starts on the frame that reaches three, so the transform clip begins when the body can
        // first be seen.
        if (body->ready_frames > 2) body->ready_time += dt;
        const Choice c = choose(world, *body, local, dt, draw_timer, now);
        if (body->panther && body->ready_frames >= 3) {
            // While the transform clip plays, the panther stays hidden until the blend passes one
            // half; with another clip it is shown. The test uses the chosen key, even if `play`
            // falls back to another clip.
            const bool transforming = c.key.kind == K::Named && c.key.text == "transform";
            const auto* pv = world.get_resource<PantherView>();
            const bool shown = !transforming || (pv && pv->blend > 0.5f);
            world.insert(be, shown ? whorl::Visibility::Inherited : whorl::Visibility::Hidden);
            body = world.get_mut<FpBody>(be);
        }
        play(world, *body, c, dt);
    }
    // The resource is fetched again here, since the loop has changed the world after the first
    // reference was taken.
    world.resource_mut<FpDrawTimerState>().seconds = draw_timer;
    // The queued graph handles, fades and `FpReady` marks reach the world only now, after the last
    // body.
    buffer.apply(world);
}

// Overwrites what the clip has just written to these two nodes, so it has to run on each frame;
// run before the animation, its values would be lost.
void fp_body_panther_visibility(whorl::World& world) {
    // The head is folded away until the form blends out of the first person;
    // the root stays at the rig's origin whatever the clip moves it by.
    const auto* pv = world.get_resource<PantherView>();
    const bool head = pv != nullptr && pv->blend > 0.5f;
    // The node pairs are copied out first, so the transforms are changed outside the query. A body
    // without a neck or root node has none in that place.
    std::vector<std::pair<std::optional<whorl::Entity>, std::optional<whorl::Entity>>> rigs;
    whorl::query<const FpBody&>(world).for_each([&](const FpBody& b) { rigs.emplace_back(b.neck, b.root); });
    for (auto [neck, root] : rigs) {
        // A scale of zero also shrinks what hangs below the neck, which removes the head from view
        // without touching the meshes.
        if (neck)
            if (auto* t = world.get_mut<whorl::Transform>(*neck)) t->scale = glm::vec3(head ? 1.0f : 0.0f);
        if (root)
            if (auto* t = world.get_mut<whorl::Transform>(*root)) t->translation = glm::vec3(0.0f);
    }
}

std::optional<std::pair<std::string, float>> fp_clip_segment_after_play(
    const std::vector<gs_sim::RateSegment>& rates, const std::vector<gs_sim::AnimSegment>& anims, float seconds) {
    std::vector<FpMontageSegment> segments;
    segments.reserve(anims.size());
    for (const auto& a : anims) segments.push_back({a.anim, a.start_pos, a.anim_start, a.anim_end, a.rate});
    // The rate segments turn seconds of play into montage time first; the animation segments are
    // laid out in montage time and could not be searched with play seconds.
    return fp_clip_segment_at(segments, gs_sim::montage_time_after_play(rates, seconds));
}

std::optional<std::pair<std::uint8_t, float>> fp_light_attack_from_montage(
    const gs_sim::WeaponTable& table, const FpClipSet& set, std::string_view weapon, std::uint8_t step,
    float seconds, std::optional<float> follow_up_at) {
    const auto* list = table.combo_steps(weapon);
    // The list can be absent in two ways, as a null pointer or as an empty entry, and both are
    // tested before the step.
    if (list == nullptr || !*list || step >= (*list)->size()) return std::nullopt;
    const gs_sim::ComboStep& s = (**list)[step];
    // After the hit, the time counts from the hit: at 0.9 s with the hit at 0.5 s, the on-hit
    // montage is at 0.4 s. A step without an on-hit montage goes on with its own.
    auto at = follow_up_at && s.on_hit
                  ? fp_clip_segment_after_play(s.on_hit->segments, s.on_hit->anim_segments,
                                               std::max(seconds - *follow_up_at, 0.0f))
                  : fp_clip_segment_after_play(s.segments, s.anim_segments, seconds);
    const std::size_t count = std::max<std::size_t>(set.attack_count(), 1);
    std::uint8_t index = static_cast<std::uint8_t>(step % count);
    if (!at) return std::nullopt;
    // The leading slash makes the whole file name match, so a clip "Slash_1" does not match a file
    // "Big_Slash_1.glb".
    const std::string tail = "/" + at->first + ".glb";
    for (std::size_t i = 0; i < set.attack_count(); ++i)
        if (const std::string* path = set.attack_path(i); path && path->ends_with(tail)) {
            index = static_cast<std::uint8_t>(i);
            break;
        }
    return std::pair{index, at->second};
}

std::optional<std::pair<std::uint8_t, float>> fp_light_attack_of_combo(const gs_sim::WeaponTable& table,
                                                                       const FpClipSet& set,
                                                                       const gs_sim::ComboState& combo,
                                                                       std::uint32_t attack_tick) {
    if (!combo.weapon) return std::nullopt;
    std::optional<float> follow_up_at;
    // Both are ticks of the simulation: a step begun at tick 100 that hit at 112 gives 0.4 s.
    if (combo.hit_at) follow_up_at = since(*combo.hit_at, combo.step_start);
    return fp_light_attack_from_montage(table, set, *combo.weapon, combo.step, ticks_secs(attack_tick), follow_up_at);
}

std::optional<float> fp_charged_attack_time(const gs_sim::ChargeSpec& spec, float seconds, bool released) {
    // The charge loops from its loop start to the release start until the
    // button is let go.
    const gs_sim::MontageLoop loop{spec.segments, spec.loop_start, spec.release_start};
    // `released` tells the loop helper whether to go on repeating or to run past the release
    // start.
    const float at = gs_sim::montage_loop_position(loop, seconds, released);
    std::vector<FpMontageSegment> segments;
    for (const auto& a : spec.anim_segments) segments.push_back({a.anim, a.start_pos, a.anim_start, a.anim_end, a.rate});
    auto seg = fp_clip_segment_at(segments, at);
    if (!seg) return std::nullopt;
    // The segment's clip name is dropped: the caller always shows the set's heavy clip and needs
    // only the time in it.
    return seg->second;
}

}  // namespace gs_client
