#pragma once
// Timed effects on actors: adding and replacing `Buffs` entries, counting
// them down, and their say in damage and life leech. The records live in
// core/components.hpp because movement reads them; the rules live here.
//
// A new entry replaces every entry of the same kind and source (granted tags
// and affix stacks only those with the same tag or id) instead of stacking,
// so re-applying an effect refreshes it and never multiplies it.
//
// When changing it: every change must mark `Buffs` changed, or views keep
// stale icons; `buffs_adjust_damage` must stay the last step before damage
// reaches health, and the system's order (count down, fire the periodic
// effects, drop what ran out) is part of what the replays check.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/damage.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// Adds `entry` at the end of the entity's list (inserting `Buffs` when
// missing) after removing the entries it replaces.
void add_buff(whorl::World& world, whorl::Entity entity, BuffEntry entry);

// Heals up to the missing health, reduced by the strongest heal-receive-down;
// the dead and a non-positive amount heal nothing and push no event. Pushes a
// heal event (also for 0 healed) and returns what was healed.
double buffs_heal_actor(whorl::World& world, SimId actor, whorl::Entity entity, double amount);

// Removes the harmful entries: bleeds, heal-receive-downs, knockbacks,
// petrification, slows, curses, burning, damage over time, and affix stacks
// with a negative speed rate.
void buffs_cleanse(whorl::World& world, whorl::Entity entity);

// `StackGrant` is in core/components.hpp: projectiles carry it.
// Adds burning stacks: to the first burning entry (which takes the new
// attacker), or as a new endless entry from items.
void buffs_add_stacks(whorl::World& world, whorl::Entity target, SimId attacker,
                      const StackGrant& grant);

// Removes every entry of `kind`, keeping the order of the others.
void buffs_remove_kind(Buffs& buffs, BuffKind kind);

// The attacker's attack record for one hit: the base with its conditional gear
// stats, plus the attack boost of its stat bonuses (slot 14) and the critical
// damage of its stealth (slot 19).
AttackBlock buffs_effective_stats(const whorl::World& world, whorl::Entity entity,
                                  const AttackBlock& base);

// The 32-bit FNV-1a hash of a text.
std::uint32_t tag_hash(std::string_view text);
// The hashes of a gameplay tag's parents and then of the tag itself:
// "A.B.C" gives hash(A), hash(A.B), hash(A.B.C). `whole` is the tag's own
// hash, handed in precomputed; a leading dot gives the hash of the empty text.
class TagPrefixHashes {
public:
    TagPrefixHashes(std::string_view tag, std::uint32_t whole) : tag_(tag), whole_(whole) {}
    std::optional<std::uint32_t> next();

private:
    std::string_view tag_;
    std::uint32_t whole_;
    std::size_t pos_ = 0;
    bool done_ = false;
};
inline std::optional<std::uint32_t> buffs_tag_prefix_hashes_next(TagPrefixHashes& it) {
    return it.next();
}
std::vector<std::uint32_t> tags_collect_hashes(std::string_view tag);

// The tick's system: exclusive world access.
void buffs_system(whorl::World& world);

// The damage after the target's buffs: frozen or invincible take nothing; the
// ice armour answers a close attacker with a slow; the strongest defence-up
// reduces; a close blow shatters petrification, a far one is reduced by it.
double buffs_adjust_damage(whorl::World& world, whorl::Entity target, double damage,
                           std::optional<whorl::Entity> attacker);

// After a landed hit: life leech, the gear's on-hit gains, and the end of
// stealth (with a short defence-up unless the target was guarding).
void buffs_life_leech_on_hit(whorl::World& world, SimId attacker_id, whorl::Entity attacker,
                             double damage, std::uint8_t guarded);

}  // namespace gs_sim
