#include "gs_sim/items/loot.hpp"

namespace gs_sim {

whorl::Result<LootIndex> loot_index_build(const ConfigTables&,
                                          std::shared_ptr<const ItemRollTables> rolls) {
    return LootIndex{std::move(rolls)};
}

}  // namespace gs_sim
