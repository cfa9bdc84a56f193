#pragma once
// Role skill and appearance rows: the skills with their texts, key position
// and display order; the skins; the head icons; and, per race and gender, the
// face, colour, hair, beard, tattoo, scar, make-up and template choices.
#include <cstdint>
#include <string>
#include <vector>

#include "gs_sim/config/config_record.hpp"

namespace gs_sim {

#define GS_EXCEL_ROLE_SKILL_FIELDS(F)          \
    F(std::int32_t, skill_id)                  \
    F(std::int32_t, ability_set_id)            \
    F(std::string, skill_name)                 \
    F(std::string, skill_descr)                \
    F(std::string, initial_skill_descr)        \
    F(EnRoleSkillPositionType, skill_position) \
    F(std::int32_t, display_order)             \
    F(bool, is_display)
GS_CONFIG_RECORD(ExcelRoleSkill, excel_role_skill, GS_EXCEL_ROLE_SKILL_FIELDS)

#define GS_EXCEL_ROLE_SKIN_TYPE_FIELDS(F) \
    F(std::int32_t, skin_id)              \
    F(std::string, skin_name)
GS_CONFIG_RECORD(ExcelRoleSkinType, excel_role_skin_type, GS_EXCEL_ROLE_SKIN_TYPE_FIELDS)

#define GS_EXCEL_ROLE_HEAD_ICON_FIELDS(F) \
    F(std::int32_t, type_id)              \
    F(EnRoleGenderType, gender_type)      \
    F(std::int32_t, face_id)              \
    F(std::int32_t, skincolor_id)         \
    F(std::string, head_icon)
GS_CONFIG_RECORD(ExcelRoleHeadIcon, excel_role_head_icon, GS_EXCEL_ROLE_HEAD_ICON_FIELDS)

// `tatoo_ids` and `tatoocolor_ids` are the data's spellings.
#define GS_EXCEL_ROLE_FACE_PINCHING_LIMIT_FIELDS(F) \
    F(EnRoleRaceType, race)                         \
    F(EnRoleGenderType, gender_type)                \
    F(std::vector<std::int32_t>, face_ids)          \
    F(std::vector<std::int32_t>, skincolor_ids)     \
    F(std::vector<std::int32_t>, eyecolor_ids)      \
    F(std::vector<std::int32_t>, hair_ids)          \
    F(std::vector<std::int32_t>, beard_ids)         \
    F(std::vector<std::int32_t>, haircolor_ids)     \
    F(std::vector<std::int32_t>, tatoo_ids)         \
    F(std::vector<std::int32_t>, tatoocolor_ids)    \
    F(std::vector<std::int32_t>, scar_type_ids)     \
    F(std::vector<std::int32_t>, makeup_type_ids)   \
    F(std::vector<std::int32_t>, makeup_color_ids)  \
    F(std::vector<std::int32_t>, template_ids)
GS_CONFIG_RECORD(ExcelRoleFacePinchingLimit, excel_role_face_pinching_limit,
                 GS_EXCEL_ROLE_FACE_PINCHING_LIMIT_FIELDS)

}  // namespace gs_sim
