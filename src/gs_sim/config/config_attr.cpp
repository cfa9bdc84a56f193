#include "gs_sim/config/config_attr.hpp"

#include "gs_sim/config/config_values.hpp"

namespace gs_sim {

whorl::json::Document d_battle_attribute_offset_to_json(const DBattleAttributeOffset& v) {
    return config::to_document<DBattleAttributeOffset>(v);
}

whorl::json::Document d_battle_attribute_value_offset_to_json(
    const DBattleAttributeValueOffset& v) {
    return config::to_document<DBattleAttributeValueOffset>(v);
}

whorl::json::Document d_battle_affix_attribute_offset_value_to_json(
    const DBattleAffixAttributeOffsetValue& v) {
    return config::to_document<DBattleAffixAttributeOffsetValue>(v);
}

}  // namespace gs_sim
