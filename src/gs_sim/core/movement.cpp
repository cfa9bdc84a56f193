#include "gs_sim/core/movement.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <tuple>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/search.hpp"
#include "whorl/query.hpp"

namespace gs_sim {

using namespace movement;
namespace phys = whorl::physics;

namespace {

const glm::quat kUpright{1.0f, 0.0f, 0.0f, 0.0f};

// Half the height from the collider's centre to its lowest point.
float half_height_of(const phys::Collider& c) {
    if (const auto* cap = std::get_if<phys::Capsule>(&c.shape))
        return cap->half_height + cap->radius;
    if (const auto* box = std::get_if<phys::Box>(&c.shape)) return box->half_extents.z;
    return 0.0f;
}

// Half an upright capsule's bounding box.
glm::vec3 collider_extent(const phys::Collider& c) {
    if (const auto* cap = std::get_if<phys::Capsule>(&c.shape))
        return glm::vec3(cap->radius, cap->radius, cap->half_height + cap->radius);
    return glm::vec3(0.0f);
}

// Room around a move's gathered neighbourhood, for the push-outs and skins.
constexpr float kNearRoom = 20.0f;
// Beyond the room the slide pads its own path with, so that rounding never
// leaves the slide's box a hair outside the gathered one.
constexpr float kSlideRoomMargin = 0.5f;

bool has_buff(const Buffs* b, BuffKind kind) { return b != nullptr && b->has(kind); }

bool in_window(const MoveScaleWindow& w, std::uint32_t ticks) {
    float t = static_cast<float>(ticks) / 30.0f;
    return t >= w.start && t < w.end;
}

float speed_factor(bool dead, bool rooted, const Melee* melee, const Buffs* buffs,
                   const StaffState* staff, const CrossbowState* crossbow,
                   const MovementHooks& hooks) {
    if (rooted || dead) return 0.0f;
    float f = 1.0f;
    if (melee != nullptr) {
        if (melee->guard_up != 0) f = kGuardFactor;
        if (melee->attack) f = kAttackFactor;
    }
    if (buffs != nullptr) {
        if (has_buff(buffs, BuffKind::CastLock)) {
            f = 0.0f;
        } else {
            double slow = 0.0;
            double rate = 0.0;
            for (const BuffEntry& b : buffs->list) {
                if (const auto* x = b.as<buff::Slow>()) slow = std::max(slow, x->rate);
                if (const auto* x = b.as<buff::AffixStack>()) rate += x->speed_rate;
            }
            double m = std::max(0.0, 1.0 + rate);
            f *= static_cast<float>(std::max(0.0, 1.0 - slow) * m);
        }
    }
    if (staff != nullptr) f *= hooks.staffs_move_scale(*staff);
    if (crossbow != nullptr && crossbow->spec) {
        const CrossbowSpec& spec = *crossbow->spec;
        float scale = 1.0f;
        if (crossbow->phase == 0 && crossbow->aiming) {
            scale = spec.aim_move_rate;
        } else if (crossbow->phase != 0 && crossbow->phase != 2 && spec.window &&
                   in_window(*spec.window, crossbow->phase_ticks)) {
            scale = spec.window->scale;
        } else if (crossbow->fallback) {
            scale = spec.fallback_scale;
        }
        f *= scale;
    }
    return f;
}

// The cubic position of a dash at fraction u: it starts at speed V0, covers L
// and comes to rest at u = 1.
float dash_position(const Dash& d, float u) {
    return d.distance * (3 * u * u - 2 * u * u * u) +
           d.start_speed * d.duration * (u - 2 * u * u + u * u * u);
}
float dash_fraction(const Dash& d, std::uint32_t k) {
    // A dash without a positive duration is over (and would divide by zero).
    if (!(d.duration > 0.0f)) return 1.0f;
    return std::clamp(static_cast<float>(k) / 30.0f / d.duration, 0.0f, 1.0f);
}

std::optional<glm::vec2> forced_velocity(bool dead, const Buffs* buffs, const SkillKit* kit,
                                         const Melee* melee) {
    if (buffs != nullptr) {
        for (const BuffEntry& b : buffs->list) {
            if (const auto* x = b.as<buff::Knockback>()) return x->velocity;
        }
    }
    if (kit != nullptr && kit->dash.active) {
        const Dash& d = kit->dash;
        float step = dash_position(d, dash_fraction(d, d.ticks + 1)) -
                     dash_position(d, dash_fraction(d, d.ticks));
        return d.direction * step / kTick;
    }
    if (!dead && melee != nullptr && melee->attack) {
        const MeleeAttack& a = *melee->attack;
        std::uint32_t k = a.root_key;
        if (k >= 1 && k <= a.root_motion.size()) {
            glm::vec2 key = a.root_motion[k - 1];
            glm::vec2 v(key.x * a.facing.x + key.y * a.facing.y,
                        key.x * a.facing.y - key.y * a.facing.x);
            v /= kTick;
            if (glm::dot(v, v) > kMinWish2) return v;
        }
    }
    return std::nullopt;
}

}  // namespace

float speed_curve_at(const std::vector<std::pair<float, float>>& keys, float t) {
    if (keys.empty()) return 0.0f;
    auto it = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first > t; });
    if (it == keys.end()) return keys.back().second;
    if (it == keys.begin()) return it->second;
    auto prev = std::prev(it);
    float span = it->first - prev->first;
    return prev->second + (t - prev->first) * (it->second - prev->second) / span;
}

glm::vec3 movement_move_and_slide(whorl::World& world, const phys::Collider& shape, glm::vec3 from,
                                  glm::vec3 displacement, const phys::QueryFilter& filter,
                                  phys::PushOutMemo* memo) {
    phys::MoveAndSlideConfig cfg;
    return phys::move_and_slide(world, shape, from, kUpright, displacement / kTick, kTick, cfg,
                                filter, {}, memo)
        .position;
}

void movement_system(whorl::World& world) {
    // The walk adds and removes no object, so it reads the index in place.
    const SimIndex& actors = world.resource<SimIndex>();
    const MovementHooks& hooks = world.resource<MovementHooks>();
    const phys::MoveAndSlideConfig slide_cfg;
    // The room a capsule's slide gathers around its path (its skins on both
    // sides and a quarter of its radius), plus a margin: the gathering below
    // must hold the slide's box, or the slide gathers again by itself.
    const auto* unit = world.get_resource<phys::LengthUnit>();
    const float skin_room = 2.0f * slide_cfg.skin * (unit != nullptr ? unit->value : 1.0f);
    // One filter serves the whole walk, so that its exclusion list is not
    // allocated anew for every actor.
    phys::QueryFilter filter = phys::QueryFilter::from_mask(kMoveMask);
    // The components an actor's move reads, each store found once for the
    // whole walk; every term is optional, so one lookup answers which of
    // them the actor has.
    auto reads = whorl::query<const MoveSpeed*, const MoveInput*, const CharacterState*,
                              const phys::Position*, const phys::Collider*>(world);
    // The components that change how an actor moves: while nobody holds any
    // of them (a crowd that only walks) no actor looks them up.
    auto modifiers = whorl::query<const Health*, const Buffs*, const Melee*, const SkillKit*,
                                  const StaffState*, const CrossbowState*, const GearSpeed*>(world);
    const bool any_modifier = any_holds<Health>(world) || any_holds<Buffs>(world) ||
                              any_holds<Melee>(world) || any_holds<SkillKit>(world) ||
                              any_holds<StaffState>(world) || any_holds<CrossbowState>(world) ||
                              any_holds<GearSpeed>(world);
    auto writes = whorl::query<phys::Position*, CharacterState*, MoveInput*>(world);
    for (const auto& [id, e] : actors) {
        const auto found = reads.get(e);  // none for a dead entity
        if (!found) continue;
        const auto [move_speed, input_ptr, state_ptr, pos_ptr, collider_ptr] = *found;
        if (!move_speed || !input_ptr || !state_ptr || !pos_ptr || !collider_ptr) continue;
        const Health* health = nullptr;
        const Buffs* buffs = nullptr;
        const Melee* melee = nullptr;
        const SkillKit* kit = nullptr;
        const StaffState* staff = nullptr;
        const CrossbowState* crossbow = nullptr;
        const GearSpeed* gear = nullptr;
        if (any_modifier) std::tie(health, buffs, melee, kit, staff, crossbow, gear) = *modifiers.get(e);
        const MoveInput input = *input_ptr;
        const CharacterState prev = *state_ptr;
        const glm::vec3 start = pos_ptr->value;
        const phys::Collider collider = *collider_ptr;

        // The effective speed: the base speed (the input's, else the actor's)
        // with the kit's speed curve, buffs and gear added, times the factor
        // of death, roots, attacks and slows.
        const bool dead = health != nullptr && !(health->current > 0.0);
        const bool rooted = has_buff(buffs, BuffKind::Petrified) || has_buff(buffs, BuffKind::Frozen);
        const float f = speed_factor(dead, rooted, melee, buffs, staff, crossbow, hooks);
        float base = input.speed ? *input.speed : move_speed->speed;
        if (kit != nullptr && kit->curve_ticks) {
            base += speed_curve_at(kit->record.speed_curve,
                                   static_cast<float>(*kit->curve_ticks) / 30.0f);
        }
        if (buffs != nullptr) {
            for (const BuffEntry& b : buffs->list) {
                if (const auto* x = b.as<buff::SpeedChange>()) base += x->speed;
                if (const auto* x = b.as<buff::AffixStack>()) base += x->flat_speed;
            }
        }
        if (gear != nullptr) base += gear->value;
        const float s = f * base;

        // Forced motion (a dash, a knock-back) replaces the wish unless rooted.
        const std::optional<glm::vec2> forced =
            rooted ? std::nullopt : forced_velocity(dead, buffs, kit, melee);

        // Stamina and sprint.
        const glm::vec2 w = input.dir;
        const float w2 = glm::dot(w, w);
        const bool has_input = w2 > kMinWish2;
        float stamina = prev.stamina;
        bool exhausted = prev.exhausted;
        if (stamina >= kStaminaToRecover) exhausted = false;
        const bool sprinting = input.sprint && !input.crouch && prev.grounded && has_input &&
                               !exhausted && stamina > 0.0f && s >= move_speed->speed;
        if (sprinting) {
            stamina = std::max(0.0f, stamina - kSprintCost);
            if (stamina == 0.0f) exhausted = true;
        } else {
            stamina = std::min(kStaminaMax, stamina + kStaminaRegen);
        }

        // The horizontal velocity from the wish, crouch and sprint.
        glm::vec2 v(0.0f);
        if (has_input && !forced) {
            float m = input.crouch ? kCrouchFactor : (sprinting ? kSprintFactor : 1.0f);
            float len = std::sqrt(w2);
            float speed = std::max(0.0f, std::min(len, 1.0f) * m * s);
            v = w / len * speed;
        } else if (forced) {
            v = *forced;
        }

        // Every actor's queries skip only the actor itself.
        filter.excluded.assign(1, e);

        CharacterState next = prev;
        next.stamina = stamina;
        next.exhausted = exhausted;
        next.sprinting = sprinting;
        next.crouching = input.crouch;
        glm::vec3 final_pos = start;

        if (input.fly_height) {
            // Flying: slide toward the wanted height, never grounded.
            float limit = std::max(s, kMinFlyLimit);
            float vz = std::clamp((*input.fly_height - start.z) / kTick, -limit, limit);
            auto r = phys::move_and_slide(world, collider, start, kUpright, glm::vec3(v, vz), kTick,
                                          slide_cfg, filter);
            final_pos = r.position;
            next.velocity = r.velocity;
            next.grounded = false;
            next.resting = false;
        } else if (prev.resting && prev.grounded && v == glm::vec2(0.0f) && !input.jump &&
                   glm::dot(prev.velocity, prev.velocity) < kRestSpeed2) {
            // At rest on the ground: nothing to query.
            next.grounded = true;
            next.resting = true;
        } else {
            // Walking: jump and gravity first.
            bool jumped = false;
            if (input.jump && !input.crouch && stamina >= kJumpCost &&
                (prev.grounded || prev.air_jumps > 0)) {
                jumped = true;
                if (!prev.grounded) next.air_jumps = static_cast<std::uint8_t>(prev.air_jumps - 1);
                stamina -= kJumpCost;
                next.stamina = stamina;
            }
            float vz = jumped ? kJumpSpeed : prev.velocity.z;
            if (!prev.grounded || jumped) vz -= kGravityPerTick;

            // The slide, the step-up and the ground probe all look around
            // the start: one gathering of what is there serves a capsule's
            // queries (the others ask the world each time).
            std::optional<phys::LocalQueries> near;
            if (const auto* cap = std::get_if<phys::Capsule>(&collider.shape)) {
                const float slide_room = skin_room + 0.25f * cap->radius + kSlideRoomMargin;
                // Across, the gathering follows the move: the box from the
                // start to where the walk would end, padded as the slide
                // pads its own (every later query stays inside it or asks
                // the world itself). Every body and triangle gathered is
                // looked at by each query, so the box is kept that tight.
                const float rise = kStepHeight + std::abs(vz) * kTick + kNearRoom;
                const glm::vec3 extent = collider_extent(collider);
                const glm::vec3 end = start + glm::vec3(v * kTick, 0.0f);
                const glm::vec3 room(slide_room, slide_room, rise);
                near.emplace(world,
                             glm::min(start, end) - extent - room - glm::vec3(0, 0, kStepExtraDrop),
                             glm::max(start, end) + extent + room);
            }

            // The slide, noting a walkable contact.
            bool touched_ground = false;
            auto on_contact = [&](const phys::SlideContact& c) {
                if (c.normal.z > kWalkableNormalZ) touched_ground = true;
            };
            // The step up below starts where the slide does, with the same
            // filter and configuration and nothing moved in between, so it
            // takes the slide's push-out from the start again, and its
            // advance takes the rise's settled end.
            phys::PushOutMemo from_start;
            auto slide = phys::move_and_slide(world, collider, start, kUpright, glm::vec3(v, vz),
                                              kTick, slide_cfg, filter, on_contact, &from_start);
            glm::vec3 pos = slide.position;
            glm::vec2 stored_h(slide.velocity.x, slide.velocity.y);
            float slide_vz = slide.velocity.z;

            // A step up, for a grounded actor whose slide stopped short of half
            // the move.
            if (prev.grounded) {
                glm::vec2 d = v * kTick;
                float dlen = glm::length(d);
                if (dlen > 1.0f) {
                    glm::vec2 dhat = d / dlen;
                    float progress = glm::dot(glm::vec2(pos - start), dhat);
                    if (progress < dlen / 2.0f) {
                        glm::vec3 raised = movement_move_and_slide(
                            world, collider, start, glm::vec3(0, 0, kStepHeight), filter, &from_start);
                        glm::vec3 advanced = movement_move_and_slide(world, collider, raised,
                                                                     glm::vec3(d, 0.0f), filter, &from_start);
                        // The landing lies straight below the advance, so it gains
                        // across what the advance gained: in a crowd, where the raised
                        // move is stopped as the first was, there is nothing to land on.
                        const bool may_gain =
                            glm::dot(glm::vec2(advanced - start), dhat) > progress + kStepMinGain;
                        auto down = may_gain ? phys::cast_shape(world, collider, advanced, kUpright,
                                                                glm::vec3(0, 0, -1),
                                                                (raised.z - start.z) + kStepExtraDrop, filter)
                                             : std::nullopt;
                        if (down && down->distance > 0.0f && down->normal.z > kStepTopNormalZ &&
                            down->point.z <= start.z - half_height_of(collider) + kStepHeight) {
                            glm::vec3 landing =
                                advanced -
                                glm::vec3(0, 0, std::max(0.0f, down->distance - kStepClearance));
                            float gain = glm::dot(glm::vec2(landing - start), dhat);
                            if (gain > progress + kStepMinGain &&
                                landing.z <= start.z + kStepHeight + 1.0f) {
                                pos = landing;
                                vz = 0.0f;
                                touched_ground = true;
                                stored_h = v;
                            }
                        }
                    }
                }
            }

            // The ground probe, snapping down onto walkable ground.
            const bool rising = vz > 0.0f || !prev.grounded || jumped;
            const float probe = rising ? kAirProbe : kStepHeight;
            bool grounded = false;
            auto cast = phys::cast_shape(world, collider, pos, kUpright, glm::vec3(0, 0, -1), probe,
                                         filter);
            bool found_by_probe = false;
            if (cast) {
                if (cast->normal.z > kWalkableNormalZ) {
                    found_by_probe = true;
                } else {
                    auto ray = phys::cast_ray(world, pos, glm::vec3(0, 0, -1), probe + kRayExtra,
                                              true, filter);
                    if (ray && ray->normal.z > kWalkableNormalZ) {
                        found_by_probe = true;
                    } else {
                        grounded = touched_ground;
                    }
                }
            } else if (vz <= 0.0f && !jumped) {
                grounded = false;
            } else {
                grounded = touched_ground;
            }
            if (found_by_probe) {
                grounded = true;
                if (!rising) pos.z -= std::max(0.0f, cast->distance - kSnapClearance);
            }

            // The outcome: grounded or falling, and whether at rest.
            float out_vz = 0.0f;
            if (grounded) {
                glm::vec3 moved = pos - start;
                next.resting = v == glm::vec2(0.0f) && glm::dot(moved, moved) < kRestMove2;
            } else {
                out_vz = rising ? slide_vz : std::min(slide_vz, 0.0f);
                next.resting = false;
            }
            next.grounded = grounded;
            next.velocity = glm::vec3(stored_h, out_vz);
            final_pos = pos;
        }

        // Write back (looked up again: the queries above may have moved
        // components in their stores).
        const auto [pos_out, state_out, input_out] = *writes.get(e);
        pos_out->value = final_pos;
        // Field by field: the state was just put together a byte at a time,
        // and copying it whole reads those bytes back in wide loads that
        // stall on the narrow stores (the fields it leaves alone are prev's).
        state_out->velocity = next.velocity;
        state_out->stamina = next.stamina;
        state_out->air_jumps = next.air_jumps;
        state_out->grounded = next.grounded;
        state_out->crouching = next.crouching;
        state_out->sprinting = next.sprinting;
        state_out->exhausted = next.exhausted;
        state_out->resting = next.resting;
        input_out->jump = false;
    }
}

}  // namespace gs_sim
