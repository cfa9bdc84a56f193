#pragma once
// Role and class rows: the classes, the experience each level needs, a class's
// attributes at each level, and the items a class starts with. The class
// sheet and the profile read them through excel_lookups.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/config/config_attr.hpp"
#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/excel_condition.hpp"
#include "gs_sim/config/excel_ue_xyz.hpp"

namespace gs_sim {

// Of the meta data only `career` is read by the game: it ties a career to the
// class id of its playable row.
#define GS_D_ROLE_META_INDEX_FIELDS(F) \
    F(EnRoleRaceType, race)            \
    F(EnRoleCareerType, career)        \
    F(EnRoleGenderType, gender)        \
    F(EnForceType, force)
GS_CONFIG_RECORD(DRoleMetaIndex, d_role_meta_index, GS_D_ROLE_META_INDEX_FIELDS)

#define GS_D_ROLE_SKILL_KEY_POSITION_FIELDS(F) \
    F(EnRoleSkillPositionType, key_position)   \
    F(std::int32_t, skill_id)
GS_CONFIG_RECORD(DRoleSkillKeyPosition, d_role_skill_key_position,
                 GS_D_ROLE_SKILL_KEY_POSITION_FIELDS)

// A row is playable only with `environment` EN_ENVIRONMENT_TYPE_ALL_AVAILABLE;
// its absent value, EN_ENVIRONMENT_TYPE_UNAVAILABLE, is not.
#define GS_EXCEL_ROLE_TYPE_FIELDS(F)                                  \
    F(std::int32_t, type_id)                                          \
    F(std::optional<DRoleMetaIndex>, meta)                            \
    F(std::vector<std::int32_t>, create_default_item_config_ids)      \
    F(std::vector<std::int32_t>, game_failed_default_item_config_ids) \
    F(std::vector<std::int32_t>, pvp_default_item_config_ids)         \
    F(EnEnvironmentType, environment)                                 \
    F(std::vector<std::int32_t>, create_show_item_config_ids)         \
    F(std::optional<DConditionBasicLimit>, create_limit)              \
    F(std::int32_t, order)                                            \
    F(std::int32_t, revival_default_weapon)                           \
    F(std::vector<EnRoleGenderType>, available_gender)                \
    F(EnForceType, force)                                             \
    F(std::vector<std::int32_t>, skin_ids)                            \
    F(std::string, str_desc)                                          \
    F(std::string, str_advantages)                                    \
    F(std::string, str_disadvantages)                                 \
    F(std::vector<DRoleSkillKeyPosition>, role_initial_skill)         \
    F(std::vector<std::int32_t>, role_initial_passive_skill)          \
    F(std::vector<std::int32_t>, role_skill)                          \
    F(std::vector<std::int32_t>, role_passive_skill)                  \
    F(std::string, str_equipments)                                    \
    F(std::string, str_name)                                          \
    F(std::string, icon_head)                                         \
    F(std::string, icon_career)                                       \
    F(std::optional<DExcelUeXYZ>, rotation)                           \
    F(std::string, unlock_time)                                       \
    F(std::int32_t, cumulative_login_day)
GS_CONFIG_RECORD(ExcelRoleType, excel_role_type, GS_EXCEL_ROLE_TYPE_FIELDS)

#define GS_EXCEL_ROLE_LEVEL_EXP_FIELDS(F) \
    F(std::int32_t, level)                \
    F(std::int32_t, max_exp)
GS_CONFIG_RECORD(ExcelRoleLevelExp, excel_role_level_exp, GS_EXCEL_ROLE_LEVEL_EXP_FIELDS)

#define GS_EXCEL_ROLE_LEVEL_UPGRADE_FIELDS(F) \
    F(std::int32_t, role_type_id)             \
    F(std::int32_t, role_level)               \
    F(std::optional<DBattleAttributeOffset>, role_attribute)
GS_CONFIG_RECORD(ExcelRoleLevelUpgrade, excel_role_level_upgrade,
                 GS_EXCEL_ROLE_LEVEL_UPGRADE_FIELDS)

#define GS_EXCEL_ROLE_DEFAULT_EQUIPMENT_FIELDS(F) \
    F(std::int32_t, config_id)                    \
    F(std::int32_t, item_id)                      \
    F(EnItemStorageType, storage_type)            \
    F(EnItemWearingPart, wear_part)               \
    F(std::int32_t, count)
GS_CONFIG_RECORD(ExcelRoleDefaultEquipment, excel_role_default_equipment,
                 GS_EXCEL_ROLE_DEFAULT_EQUIPMENT_FIELDS)

}  // namespace gs_sim
