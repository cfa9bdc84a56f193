#pragma once
// Staffs: weapons that spend a per-item ammunition store ("staff energy") on
// charged actions: the fire and ice beams, the thunder staff's aimed strike
// and its area, the faster recharge while the secondary input is held, and
// the two plain-click attacks.
//
// What a staff can do is its shared, immutable `StaffSpec` (loaded once by
// `staffs_load_specs`); what changes in play is the actor's `StaffState`
// (core/components.hpp, which movement reads). A staff is found from the
// worn item's id through its equipment id (`WeaponItems`), because
// `StaffSpecs` is keyed by the equipment row.
//
// When changing it: an action starts only when the staff's data has what it
// needs, and a state whose action and data disagree ends the action instead
// of stopping the program; keep both. Actors are walked in `SimId` order and
// the system also advances the monsters' area runs, the thunder areas and,
// last, the aura areas, so moving it moves all of them in the tick.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/weapons/weapon_table.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

enum class StaffElement : std::uint8_t { Fire = 0, Ice = 1, Thunder = 2 };

struct StaffRecharge {
    double recover_rate = 0;
    float loop_start = 0;
    float end_start = 0;
    float montage_length = 0;
    float move_scale = 1.0f;
    bool operator==(const StaffRecharge&) const = default;
};

struct StaffExtraExplode {
    StackGrant burn;  // 2 stacks of the hero curve's burning damage and interval
    float radius = 0;
    bool operator==(const StaffExtraExplode& o) const {
        return burn.magnitude == o.burn.magnitude && burn.secs == o.burn.secs &&
               burn.stacks == o.burn.stacks && radius == o.radius;
    }
};

struct StaffLaser {
    std::vector<std::pair<float, float>> damage_curve{};  // (distance cm, adjustment)
    double damage_rate = 0;
    double extra_damage_rate = 0;
    std::uint8_t element = 0;
    double min_ammo_fraction = 0.2;
    float move_start = 0, move_end = 0, move_scale = 1.0f;
    float max_distance = 0;
    float interval_secs = 0;
    std::uint32_t max_time = 0;  // pulses
    float cast_time = 0, end_time = 0;
    float charge_cancel_start = 0;
    float cancel_length = 0;
    float charge_window_start = 0;
    float play_rate = 1.0f;
    bool operator==(const StaffLaser&) const = default;
};

struct StaffThunder {
    double damage_rate = 0;
    std::uint8_t element = 0;
    double min_split_num = 0;
    double min_dph_rate = 0;
    float capsule_radius = 0, capsule_half_height = 0, height_offset = 0;
    float trigger_delta_secs = 0, max_exist_secs = 0;
    bool trigger_immediately = false;
    float max_distance = 0;
    float loop_start = 0, loop_to_end = 0;
    float move_scale = 1.0f;
    float cast_charge_time = 0;
    float release_length = 0, release_charge_start = 0;
    float fail_length = 0, fail_charge_start = 0;
    float release_anim_start = 0;
    // The area the strike leaves, in the shape monster areas share.
    ThunderAreaBp area() const;
    bool operator==(const StaffThunder&) const = default;
};

struct StaffSpec {
    std::uint32_t gear_id = 0;
    StaffElement element = StaffElement::Fire;
    std::uint32_t max_ammo = 0;
    std::uint32_t ammo_auto_recover = 0;
    std::uint8_t ammo_display_count = 1;  // 1..5
    std::uint32_t ammo_cost = 0;
    std::array<ComboStep, 2> combo_steps;
    std::optional<StaffRecharge> recharge;
    std::optional<StaffExtraExplode> extra_explode;
    std::optional<StaffLaser> laser;
    std::optional<StaffThunder> thunder;
    bool operator==(const StaffSpec&) const = default;
};

// By equipment id (the `UeSourceEquipment` row); a resource.
struct StaffSpecs {
    std::map<std::uint32_t, std::shared_ptr<const StaffSpec>> by_equip_id;
};

// ---- the actor's staff
// The spec of a worn item id: item -> its equipment id -> spec.
std::shared_ptr<const StaffSpec> staffs_spec_for_item(const whorl::World& world,
                                                      std::int32_t item);
// (uid, spec) of the right-hand item of the first weapon set.
std::pair<std::uint32_t, std::shared_ptr<const StaffSpec>> staffs_actor_spec(
    const whorl::World& world, whorl::Entity entity);

// ---- the system and its actions
void staffs_system(whorl::World& world);
std::optional<MeleeAttack> staffs_begin_basic_attack(whorl::World& world, whorl::Entity actor);
void staffs_cancel_action(whorl::World& world, SimId actor, StaffState& state);
void staffs_stop_action(whorl::World& world, SimId actor, whorl::Entity entity);
void staffs_handle_input(whorl::World& world, SimId actor, std::uint8_t primary,
                         std::uint8_t secondary);
void staffs_release_primary(whorl::World& world, SimId actor, whorl::Entity entity);
float staffs_move_scale(const StaffState& state);
std::uint32_t staffs_max_ammo(const StaffState& state);
// (ammo of the held staff, maximum ammo); none while no staff is described.
std::optional<std::pair<std::uint32_t, std::uint32_t>> staff_current_entry_lookup(
    const StaffState& state);

// ---- hits, beams and areas
struct BeamHit {
    float distance = 0;
    std::optional<std::pair<SimId, whorl::Entity>> struck;
};
// The level geometry cuts the beam; the nearest living combatant whose body
// axis passes within 35 cm of it is struck.
BeamHit staffs_beam_first_hit(whorl::World& world, glm::vec3 origin, glm::vec3 direction,
                        float max_distance, whorl::Entity caster);
struct BeamPulse {
    glm::vec3 end{0.0f};
    bool struck = false;
    SimId target;
};
BeamPulse staffs_beam_pulse(whorl::World& world, SimId caster, whorl::Entity entity,
                            const StaffLaser& laser, const std::optional<StaffExtraExplode>& extra,
                            std::uint32_t pulse);
// The beam's damage adjustment at a distance, in [-1, 0].
double staffs_curve_eval(const std::vector<std::pair<float, float>>& keys, float x);
void staffs_apply_hit(whorl::World& world, SimId attacker, whorl::Entity attacker_entity,
                      SimId target, whorl::Entity target_entity, std::uint8_t element,
                      double damage_rate, glm::vec3 origin, std::uint8_t source,
                      std::uint8_t variant, const AttackBlock* snapshot);
void staffs_spawn_thunder_area(whorl::World& world, SimId caster, whorl::Entity caster_entity,
                     glm::vec3 point, const ThunderAreaBp& area, std::uint8_t variant);
void staffs_area_hit_at_feet(whorl::World& world, SimId caster, whorl::Entity caster_entity,
                             std::uint8_t variant, const ThunderAreaBp& area);
void staffs_start_aoe_run(whorl::World& world, SimId monster, whorl::Entity entity,
                          std::uint32_t window, const AoeRunSpec& spec);
void aoe_run_strike(whorl::World& world, whorl::Entity caster, AoeRun& run);
bool aoe_run_step(std::uint64_t now, whorl::World& world, AoeRun& run);
// The staffs system's per-tick steps: the area runs strike when due and
// end with their caster or their last strike; the thunder areas strike the
// index's actors and end with their lifetime.
void aoe_runs_retain(whorl::World& world, std::uint64_t now);
void thunder_areas_retain(whorl::World& world, std::uint64_t now);
// One tick of the areas taken out of `ThunderAreas`, striking from `listing`;
// the areas still standing, in order.
std::vector<ThunderArea> thunder_areas_advance(
    std::vector<ThunderArea> areas, std::uint64_t now, whorl::World& world,
    const std::vector<std::pair<SimId, whorl::Entity>>& listing);
void thunder_area_strike(whorl::World& world,
                         const std::vector<std::pair<SimId, whorl::Entity>>& listing,
                         const ThunderArea& area);

}  // namespace gs_sim
