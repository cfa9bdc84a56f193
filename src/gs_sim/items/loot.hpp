#pragma once
// The loot index: what each loot source drops, built from the loot tables
// beside the item roll tables it shares.
#include <memory>

#include "gs_sim/items/items.hpp"

namespace gs_sim {

struct LootIndex {
    // The roll tables the loot rolls draw gear from, shared with the game data.
    std::shared_ptr<const ItemRollTables> rolls;
};

whorl::Result<LootIndex> loot_index_build(const ConfigTables& tables,
                                          std::shared_ptr<const ItemRollTables> rolls);

}  // namespace gs_sim
