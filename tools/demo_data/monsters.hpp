#pragma once
// Synthetic monster exports for the demo data root (and the kit tests): six
// kinds in the monster folder, the attribute curve, and the prepared monster
// records, root motion and head heights.
//   M_Goblin_Axe     an ability set: a melee attack with a rule and a cool-down,
//                    a second class on the same montage (merged), a hit
//                    reaction (an "AM_H_" alias) and a ranged attack with a
//                    straight projectile; a controller naming the default tree
//   M_Goblin_Dagger  one stab and a controller naming the flanking tree
//   M_Rat            attack montages only
//   M_Goblin_Shaman  an ability set whose summon calls a Rat
//   M_Skeleton_Wizard an ability set whose one attack throws a volley of
//                    falling shards
//   M_ShadowDragon   the dragon's controller: spawn, circle and spray abilities,
//                    circle sections with numbered notifies, decal, damage
//                    area and its effect
// and the behaviour-tree library (`recovered/ai/trees.json`) with the
// prepared records the AI and the kit build read (`recovered/monster_bp.json`).
// Nothing in them comes from any game; the demo data tool and the tests share
// them.
//
//     write_demo_monsters(root);
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace gs_demo {


// Writes every file under `root`; false on a write failure.
bool write_demo_monsters(const std::filesystem::path& root);

// The loot sources a monster drops from: the one a monster spawned without
// one of its own gets (the spawn's default), and the numeric id of every
// monster table row, which a planned monster of a run carries. All of them
// share one loot group whose drop is one healing potion. Added to the
// configuration cache under `root`, which must exist (a source id it already
// has is left as it is); false on a failure.
inline constexpr std::uint32_t kDemoMonsterLootSource = 207;
bool write_demo_monster_loot(const std::filesystem::path& root);

// The tool's step: `write_demo_monsters`, with a message on a failure.
bool write_demo_monsters_data(const std::filesystem::path& root);
// A one-attack montage and an attribute curve row for every monster row the
// demo does not model, and the training dummy's and druid treant's rows.
bool write_demo_other_monsters(const std::filesystem::path& root);
// The axe goblin's taunt after each round of wandering: its own tree, a
// behaviour task and a two-second montage.
bool write_demo_goblin_taunt(const std::filesystem::path& root);

}  // namespace gs_demo
