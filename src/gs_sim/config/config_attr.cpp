#include "gs_sim/config/config_attr.hpp"


namespace gs_sim {

// The code of the records declared in the header, compiled here once.
GS_CONFIG_RECORD_CODE(DBattleAbillitySetOffset)
GS_CONFIG_RECORD_CODE(DBattleAffixAttributeOffsetValue)
GS_CONFIG_RECORD_CODE(DBattleAttributeValueOffset)
GS_CONFIG_RECORD_CODE(DBattleGearSetOffset)
GS_CONFIG_RECORD_CODE(DBattleGemSlotOffset)
GS_CONFIG_RECORD_CODE(DBattleAttributeOffset)

}  // namespace gs_sim
