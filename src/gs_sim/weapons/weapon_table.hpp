#pragma once
// What the simulation knows of melee weapons, shields and heavy crossbows
// before a run: the timing of each left-click attack, its hit windows and
// damage rates, the guard, the charged attack, the draw sounds and the
// weapon-set switch times. Built once on the game-data thread by
// `weapons_load_table` and inserted as the `WeaponTable` resource; the tick's
// systems only read it.
//
// Units are those of the blueprint data: centimetres, degrees, seconds. Hit
// windows, chain times and play lengths are play seconds (time since the
// montage started, through its rate segments); section starts and the charge
// offsets are montage seconds.
//
//   if (const auto* steps = table.combo_steps("Sword")) first = (*steps)->front();
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "gs_sim/readers/montage.hpp"

namespace gs_sim {

struct HitWindow {
    float start = 0, end = 0;
    double damage_rate = 0;
    bool operator==(const HitWindow&) const = default;
};

struct QuickSideWindow {
    float start = 0;
    std::uint8_t level = 0;
    float end = 0;
    bool operator==(const QuickSideWindow&) const = default;
};

// A window with its damage rate: (start, end) and the rate.
struct RatedWindow {
    std::pair<float, float> window{0.0f, 0.0f};
    double damage_rate = 0;
    bool operator==(const RatedWindow&) const = default;
};

struct OnHitMontage {
    std::vector<QuickSideWindow> quickside_windows;
    std::vector<AnimSegment> anim_segments;
    std::vector<RateSegment> segments;
    float next_start = 0;
    float play_length = 0;
    bool operator==(const OnHitMontage&) const = default;
};

struct ThunderChain {
    float time = 0;
    float judge_radius = 0;
    float query_radius = 0;
    float speed = 0;
    float box_x = 15;
    std::uint8_t max_hits = 0;
    double damage_rate = 0;
    std::uint8_t element = 0;
    bool operator==(const ThunderChain&) const = default;
};

enum class CounterKind : std::uint8_t { None, Light, Heavy };

inline constexpr std::uint8_t kNoThunderElement = 255;

struct ComboStep {
    std::string first_anim;
    std::vector<AnimSegment> anim_segments;
    std::vector<HitWindow> hit_windows;
    std::vector<QuickSideWindow> quickside_windows;
    std::vector<RateSegment> segments;
    std::optional<OnHitMontage> on_hit;
    std::optional<ThunderChain> thunder;
    RatedWindow first_window;
    std::optional<std::pair<float, float>> next_window;
    std::optional<std::pair<float, float>> switch_window;
    float chain_time = 0;
    float play_length = 0;
    float charge_rollback = 0;
    bool is_first = false;
    CounterKind counter = CounterKind::None;
    std::uint8_t quickside_level = 0;
    // The chain's element, or kNoThunderElement without a thunder chain.
    std::uint8_t thunder_element() const { return thunder ? thunder->element : kNoThunderElement; }
    bool operator==(const ComboStep&) const = default;
};

struct GuardSpec {
    float left_angle = 0, right_angle = 0;
    float min_shield_secs = 0;
    float shield_delay_secs = 0;
    float perfect_guard_secs = 0;
    bool operator==(const GuardSpec&) const = default;
};

struct ChargeAoe {
    double damage_rate = 0;
    float time = 0;
    float capsule_radius = 0;
    float height_delta = 0;
    bool operator==(const ChargeAoe&) const = default;
};

// What an enchant's projectile actor says of its flight and damage.
struct ProjectileActorSpec {
    std::optional<float> max_exist_secs;
    double damage_rate = 0;
    float initial_speed = 0;
    float max_speed = 0;
    float gravity = 980;
    float radius = 10;
    float explode_radius = 0;
    float acceleration = 0;
    bool operator==(const ProjectileActorSpec&) const = default;
};

struct EnchantSpec {
    std::uint32_t energy_cost = 0;
    float cast_time = 0;
    ProjectileActorSpec projectile;
    double projectile_damage_rate = 0;
    std::uint8_t projectile_element = 0;
    float duration_secs = 0;
    float speed_secs = 0;
    double speed_factor = 1;
    double ice_damage_rate = 0;
    bool operator==(const EnchantSpec&) const = default;
};

struct ChargeSpec {
    std::optional<ChargeAoe> aoe;
    std::optional<EnchantSpec> enchant;
    std::vector<AnimSegment> anim_segments;
    std::vector<HitWindow> release_windows;
    std::vector<QuickSideWindow> release_quickside_windows;
    std::vector<RateSegment> segments;
    RatedWindow first_window;
    double move_speed_debuff = 0;
    float min_charge_secs = 0;
    float max_charge_secs = std::numeric_limits<float>::max();
    float loop_start = 0;
    float release_start = 0;
    float charge_tag_offset = 0;
    float charge_rollback = 0;
    bool shield_while_charging = false;
    bool operator==(const ChargeSpec&) const = default;
};

struct DrawSound {
    std::string event;
    float time = 0;
    bool operator==(const DrawSound&) const = default;
};

using ComboList = std::shared_ptr<const std::vector<ComboStep>>;

struct WeaponTable {
    std::map<std::string, ComboList, std::less<>> combos;
    std::map<std::string, GuardSpec, std::less<>> guards;
    std::map<std::string, ChargeSpec, std::less<>> charges;
    std::map<std::string, std::shared_ptr<const CrossbowSpec>, std::less<>> crossbows;
    std::map<std::string, std::vector<std::string>, std::less<>> weapon_abilities;
    std::map<std::int64_t, std::shared_ptr<const CrossbowSpec>> crossbows_by_equip_id;
    float switch_secs = 0;
    float switch_cooldown_secs = 0;
    std::map<std::string, std::vector<DrawSound>, std::less<>> draw_sounds;
    float hurt_interrupt_bound = 0;

    const ComboList* combo_steps(std::string_view weapon) const { return find(combos, weapon); }
    const GuardSpec* guard(std::string_view weapon) const { return find(guards, weapon); }
    const ChargeSpec* charge(std::string_view weapon) const { return find(charges, weapon); }
    const std::shared_ptr<const CrossbowSpec>* crossbow(std::string_view weapon) const {
        return find(crossbows, weapon);
    }
    const std::vector<DrawSound>* draw_sound_list(std::string_view weapon) const {
        return find(draw_sounds, weapon);
    }
    const std::vector<std::string>* abilities_of(std::string_view blueprint) const {
        return find(weapon_abilities, blueprint);
    }
    const std::shared_ptr<const CrossbowSpec>* crossbow_by_equip_id(std::int64_t id) const {
        auto it = crossbows_by_equip_id.find(id);
        return it == crossbows_by_equip_id.end() ? nullptr : &it->second;
    }

private:
    template <class M>
    static const typename M::mapped_type* find(const M& map, std::string_view key) {
        auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    }
};

}  // namespace gs_sim
