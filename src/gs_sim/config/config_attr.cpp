#include "gs_sim/config/config_attr.hpp"

#include "gs_sim/config/config_values.hpp"

namespace gs_sim {

// The code of the records declared in the header, compiled here once.
GS_CONFIG_RECORD_CODE(DBattleAbillitySetOffset)
GS_CONFIG_RECORD_CODE(DBattleAffixAttributeOffsetValue)
GS_CONFIG_RECORD_CODE(DBattleAttributeValueOffset)
GS_CONFIG_RECORD_CODE(DBattleGearSetOffset)
GS_CONFIG_RECORD_CODE(DBattleGemSlotOffset)
GS_CONFIG_RECORD_CODE(DBattleAttributeOffset)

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
