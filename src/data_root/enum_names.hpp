/*
 * Holds the enum lists as macros, together with the types and lookups that serve them. A list
 * macro applies the macro X it is given to its entries, so the place that expands it chooses what
 * an entry becomes; GS_DATA_ENUMS does the same one level up, over the enum types. The last lines
 * use it to declare one table per type, and enum_names.cpp defines those tables from the same
 * lists. Both lookups answer with a position that indexes constants directly. The answer size()
 * lies one past the end, so callers have to test for it before indexing.
 */
#pragma once
// The data enums of the configuration tables and the saved profile: every
// constant's name and number, in declaration order, and the lookups by name
// and by number.
//
// Each enum is listed once, below, as a list macro of X(CONSTANT_NAME, number)
// entries in declaration order. That list is the only place a constant is
// spelled: the name tables here and the typed enums of the simulation
// (gs_sim/config_enums.hpp) are both expanded from it.
//
// Rules every list keeps (checked by the tests): the first constant has the
// number 0; names are unique across all enums, numbers unique within one.
// The position of a constant in its list is its "kind"; a number that no
// constant carries is kept as the unnamed kind, one past the last constant.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace data_root {

// One entry of a list. In the tables the name views a string literal, so copying an entry copies
// no text.
struct EnumConstant {
    std::string_view name;
    // Not the position: EN_BATTLE_AFFIX_TYPE_MAJOR has number 10 and position 2.
    std::int32_t number;
};

// One data enum. The lookup tables behind it are built at compile time.
struct EnumTable {
    // Made from the same token that names the table, so it carries the type's spelling and letter
    // case exactly as listed in GS_DATA_ENUMS.
    std::string_view type_name;               // "EnItemRarity"
    std::span<const EnumConstant> constants;  // declaration order
    // Chooses the path in enum_kind_of_number: true makes the number itself the position, false
    // sends it through by_number. One gap or one entry out of order is enough to make it false.
    bool dense;                               // numbered 0..n-1 in declaration order
    // Constant positions ordered by name length; the names of length L are
    // by_length[length_start[L] .. length_start[L + 1]).
    std::span<const std::uint8_t> by_length;
    // Has one entry beyond the longest allowed length, so L + 1 is valid for that length too. Two
    // equal neighbours mean that no constant has that length.
    std::span<const std::uint8_t> length_start;
    // Constant positions ordered by number, for the sparse enums.
    std::span<const std::uint8_t> by_number;

    // Doubles as the answer for an unknown name or number. Adding a constant raises it, so an old
    // position that stood for the unnamed kind would then point at the new constant.
    std::size_t size() const noexcept { return constants.size(); }
};

// The position of the constant named exactly `name` (same bytes, same
// length, letter case included), or size() when there is none.
std::size_t enum_kind_of_name(const EnumTable& table, std::string_view name) noexcept;
// The position of the constant numbered `number`, or size() when there is none.
std::size_t enum_kind_of_number(const EnumTable& table, std::int32_t number) noexcept;

// Dense with five constants: 0 to 4 are returned as they are and anything else, -1 included, gives
// 5. The BO5 name is the start of the BO5_TRIAL name, but only names of equal length are compared,
// so one never answers for the other.
#define GS_DATA_ENUM_DSettleInterFaceType(X) \
    X(EN_SETTLE_INTERFACE_TYPE_NONE, 0)      \
    X(EN_SETTLE_INTERFACE_TYPE_PVE, 1)       \
    X(EN_SETTLE_INTERFACE_TYPE_PVP, 2)       \
    X(EN_SETTLE_INTERFACE_TYPE_BO5, 3)       \
    X(EN_SETTLE_INTERFACE_TYPE_BO5_TRIAL, 4)

// BO5 is 2 here but 3 in DSettleInterFaceType, so a number from one enum must not be looked up in
// the other's table. BO5 and BO7 give names of equal length that differ in the last byte alone.
#define GS_DATA_ENUM_DStatisticsPVPMode(X) \
    X(EN_STATISTICS_PVP_MODE_NONE, 0)      \
    X(EN_STATISTICS_PVP_MODE_DEATH, 1)     \
    X(EN_STATISTICS_PVP_MODE_BO5, 2)       \
    X(EN_STATISTICS_PVP_MODE_BO7, 3)

// The constants start with EN_ACTIVITY_CENTER_, not with the type's name, and a lookup needs that
// full spelling: the bare text PASSPORT gives size(), 11. The numbers 0 to 10 follow the list, so
// a new constant numbered 11 but placed in the middle would make the table sparse and shift the
// positions after it.
#define GS_DATA_ENUM_EnActivityType(X)            \
    X(EN_ACTIVITY_CENTER_DEFAULT, 0)              \
    X(EN_ACTIVITY_CENTER_CUMULATIVE_LOGIN, 1)     \
    X(EN_ACTIVITY_CENTER_COMMON_DAILY, 2)         \
    X(EN_ACTIVITY_CENTER_RANDOM_ITEM, 3)          \
    X(EN_ACTIVITY_CENTER_ADD_UP_X, 4)             \
    X(EN_ACTIVITY_CENTER_PIC_TEMPLATE, 5)         \
    X(EN_ACTIVITY_CENTER_LEVEL_REFRESH_CONFIG, 6) \
    X(EN_ACTIVITY_CENTER_ONLY_SHOW, 7)            \
    X(EN_ACTIVITY_CENTER_STEAM_ACHIEVEMENT, 8)    \
    X(EN_ACTIVITY_CENTER_PASSPORT, 9)             \
    X(EN_ACTIVITY_CENTER_IMMACULATE_TRIAL, 10)

// After INVALID the constants come in pairs, SINGLE then BOTH: 1 and 2 for ENHANCED, 3 and 4 for
// EPIC. The table is dense, so these numbers are positions too.
#define GS_DATA_ENUM_EnAffixCorruptionGroup(X)      \
    X(EN_AFFIX_CORRUPTION_GROUP_INVALID, 0)         \
    X(EN_AFFIX_CORRUPTION_GROUP_ENHANCED_SINGLE, 1) \
    X(EN_AFFIX_CORRUPTION_GROUP_ENHANCED_BOTH, 2)   \
    X(EN_AFFIX_CORRUPTION_GROUP_EPIC_SINGLE, 3)     \
    X(EN_AFFIX_CORRUPTION_GROUP_EPIC_BOTH, 4)

// The three numbered names have 26 bytes each and differ only in the last one. They share one
// length bucket, where the eight-byte tail tells them apart before the full comparison.
#define GS_DATA_ENUM_EnAffixCorruptionType(X) \
    X(EN_AFFIX_CORRUPTION_TYPE_INVALID, 0)    \
    X(EN_AFFIX_CORRUPTION_TYPE_1, 1)          \
    X(EN_AFFIX_CORRUPTION_TYPE_2, 2)          \
    X(EN_AFFIX_CORRUPTION_TYPE_3, 3)

// Numbered without a gap, so 4 is the first number above the list and gives the unnamed kind.
// ROLE_ is part of three of the names and has to be present in the text looked up.
#define GS_DATA_ENUM_EnBattleAffixEffectiveLocation(X)      \
    X(EN_BATTLE_AFFIX_EFFECTIVE_LOCATION_NONE, 0)           \
    X(EN_BATTLE_AFFIX_EFFECTIVE_LOCATION_ROLE_EQUIP, 1)     \
    X(EN_BATTLE_AFFIX_EFFECTIVE_LOCATION_ROLE_INVENTORY, 2) \
    X(EN_BATTLE_AFFIX_EFFECTIVE_LOCATION_ROLE_HOLD, 3)

// Sparse, because the numbers go 0, 5, 10, 20, 30 while the positions are 0 to 4. Number 20 is
// found at position 3. For 7 the binary search stops at 10, the first number not below it, sees
// that the two differ and returns size(), 5. A number between two constants is never rounded to a
// neighbour.
#define GS_DATA_ENUM_EnBattleAffixType(X) \
    X(EN_BATTLE_AFFIX_TYPE_DEFAULT, 0)    \
    X(EN_BATTLE_AFFIX_TYPE_BASIC, 5)      \
    X(EN_BATTLE_AFFIX_TYPE_MAJOR, 10)     \
    X(EN_BATTLE_AFFIX_TYPE_MINOR, 20)     \
    X(EN_BATTLE_AFFIX_TYPE_LEGENDARY, 30)

// The two names have 43 and 42 bytes, so each is alone in its length bucket and a lookup by name
// compares at most one candidate.
#define GS_DATA_ENUM_EnBattleGameplayPlayerSceneTag(X) \
    X(EN_BATTLE_GAMEPLAY_PLAYER_SCENE_TAG_DEFAULT, 0)  \
    X(EN_BATTLE_GAMEPLAY_PLAYER_SCENE_TAG_SHADOW, 1)

// UNKNOW is the spelling the table carries. The lookup compares bytes, so EN_DLC_TYPE_UNKNOWN
// finds nothing and gives size(), 2.
#define GS_DATA_ENUM_EnDLCType(X) \
    X(EN_DLC_TYPE_UNKNOW, 0)      \
    X(EN_DLC_TYPE_PACKET, 1)

// The names ending in LEVEL_ONE and LEVEL_TWO have one length, and their last eight bytes,
// EVEL_ONE and EVEL_TWO, already decide between them. The PURPLE_DOOR name begins with the whole
// LEVEL_TWO name but lies in another length bucket.
#define GS_DATA_ENUM_EnDsBattleScenesType(X)             \
    X(EN_DS_BATTLE_SCENES_TYPE_INVALID, 0)               \
    X(EN_DS_BATTLE_SCENES_TYPE_WAITING_ROOM, 1)          \
    X(EN_DS_BATTLE_SCENES_TYPE_BATTLE_ROOM_LEVEL_ONE, 2) \
    X(EN_DS_BATTLE_SCENES_TYPE_BATTLE_ROOM_LEVEL_TWO, 3) \
    X(EN_DS_BATTLE_SCENES_TYPE_BATTLE_ROOM_LEVEL_TWO_PURPLE_DOOR, 4)

// Sparse: after 0 to 4 the numbers go on at 11, so 11 to 20 sit at positions 5 to 14, while 5 to
// 10 name nothing and give size(), 15. The name with number 17 has 76 bytes; one of more than 96
// would stop the build until kMaxNameLength is raised. Some names extend a shorter one, as several
// do with LOBBY_SELF_QUIT, 14, so a test by prefix would mix them up.
#define GS_DATA_ENUM_EnDSPlayerActorStatusType(X)                                       \
    X(EN_DS_PLAYER_ACTOR_STATUS_TYPE_UNKNOW, 0)                                         \
    X(EN_DS_PLAYER_ACTOR_STATUS_TYPE_SELF_QUIT, 1)                                      \
    X(EN_DS_PLAYER_ACTOR_STATUS_TYPE_DEAD, 2)                                           \
    X(EN_DS_PLAYER_ACTOR_STATUS_TYPE_ESCAPE, 3)                                         \
    X(EN_DS_PLAYER_ACTOR_STATUS_TYPE_ALIVE, 4)                                          \
    X(EN_DS_PLAYER_ACTOR_STATUS_TYPE_DS_END_BUT_NOT_RECEIVE_GAME_OVER, 11)              \
    X(EN_DS_PLAYER_ACTOR_STATUS_TYPE_DS_STATUS_ERROR, 12)                               \
    X(EN_DS_PLAYER_ACTOR_STATUS_TYPE_DS_STATUS_BUSINESS_ERROR, 13)                      \
    X(EN_DS_PLAYER_ACTOR_STATUS_TYPE_LOBBY_SELF_QUIT, 14)                               \
    X(EN_DS_PLAYER_ACTOR_STATUS_TYPE_THIS_PLAYER_NOT_FOUND_IN_DS, 15)                   \
    X(EN_DS_PLAYER_ACTOR_STATUS_TYPE_KICK_OFF_AND_GAME_OVER_AT_ONCE, 16)                \
    X(EN_DS_PLAYER_ACTOR_STATUS_TYPE_LOBBY_SELF_QUIT_WHEN_BATTLE_SVR_RECOVER_ERROR, 17) \
    X(EN_DS_PLAYER_ACTOR_STATUS_TYPE_LOBBY_SELF_QUIT_DS_GAMEOVER_FOR_IGNORE, 18)        \
    X(EN_DS_PLAYER_ACTOR_STATUS_TYPE_LOBBY_SELF_QUIT_BY_CLIENT_VERSION_CHANGE, 19)      \
    X(EN_DS_PLAYER_ACTOR_STATUS_TYPE_DS_END_UNEXPECTED, 20)

// Number 0 is UNAVAILABLE, so a value left at zero reads as UNAVAILABLE and not as unset.
#define GS_DATA_ENUM_EnEnvironmentType(X)   \
    X(EN_ENVIRONMENT_TYPE_UNAVAILABLE, 0)   \
    X(EN_ENVIRONMENT_TYPE_ALL_AVAILABLE, 1) \
    X(EN_ENVIRONMENT_TYPE_ONLY_EDIT, 2)

// A number other than 0 and 1 gives position 2, the unnamed kind, and not DEFAULT. A caller that
// wants DEFAULT for unknown numbers has to choose it itself.
#define GS_DATA_ENUM_EnErrorCodePopupMode(X) \
    X(EN_ERROR_CODE_POPUP_MODE_DEFAULT, 0)   \
    X(EN_ERROR_CODE_POPUP_MODE_MODAL, 1)

// The type says Access but its constants say SALES, so the names cannot be built from the type's
// name. Number 0 is MARKET, a constant like the others: the list has no entry for none or invalid.
#define GS_DATA_ENUM_EnFacadeAccessType(X) \
    X(EN_FACADE_SALES_TYPE_MARKET, 0)      \
    X(EN_FACADE_SALES_TYPE_STEAM_DLC, 1)   \
    X(EN_FACADE_SALES_TYPE_ACTIVITY, 2)    \
    X(EN_FACADE_SALES_TYPE_QUEST, 3)

// The constants leave out the word Type that ends the type's name. This list is dense, unlike the
// second and third sort enums below, whose numbers have gaps.
#define GS_DATA_ENUM_EnFacadeSkinFirstSortType(X) \
    X(EN_FACADE_SKIN_FIRST_SORT_INVALID, 0)       \
    X(EN_FACADE_SKIN_FIRST_SORT_SKIN, 1)          \
    X(EN_FACADE_SKIN_FIRST_SORT_KILL_EFFECT, 2)

// The numbers are the tens from 0 to 50, so 30 stands at position 3. The lookup does not divide by
// ten: the gaps make the table sparse, 30 is found by search, and 35 gives size(), 6. ARMOE is the
// spelling to look up.
#define GS_DATA_ENUM_EnFacadeSkinSecondSortType(X) \
    X(EN_FACADE_SKIN_SECOND_SORT_INVALID, 0)       \
    X(EN_FACADE_SKIN_SECOND_SORT_ITEM, 10)         \
    X(EN_FACADE_SKIN_SECOND_SORT_ARMOE, 20)        \
    X(EN_FACADE_SKIN_SECOND_SORT_HEIRLOOM, 30)     \
    X(EN_FACADE_SKIN_SECOND_SORT_KILL_EFFECT, 40)  \
    X(EN_FACADE_SKIN_SECOND_SORT_WEAPON, 50)

// Sparse, 31 constants in ascending order: 101 is at position 1, 201 at 3, 301 at 10, 401 at 20,
// 501 at 21 and 510 at 30. The hundreds digit agrees with the tens digit in
// EnFacadeSkinSecondSortType, as 401 with 40 for KILL_EFFECT, but no lookup here relies on it.
// Numbers above 255 fit the one-byte index because it stores positions. The name for 301 ends in
// SWORD1, while the one for 501 ends in SWORD without a digit.
#define GS_DATA_ENUM_EnFacadeSkinThirdSortType(X)             \
    X(EN_FACADE_SKIN_THIRD_SORT_INVALID, 0)                   \
    X(EN_FACADE_SKIN_THIRD_SORT_TORCH, 101)                   \
    X(EN_FACADE_SKIN_THIRD_SORT_POTION, 102)                  \
    X(EN_FACADE_SKIN_THIRD_SORT_HELMET, 201)                  \
    X(EN_FACADE_SKIN_THIRD_SORT_CHEST, 202)                   \
    X(EN_FACADE_SKIN_THIRD_SORT_GLOVE, 203)                   \
    X(EN_FACADE_SKIN_THIRD_SORT_TROUSERS, 204)                \
    X(EN_FACADE_SKIN_THIRD_SORT_SHOE, 205)                    \
    X(EN_FACADE_SKIN_THIRD_SORT_CLOAK, 206)                   \
    X(EN_FACADE_SKIN_THIRD_SORT_BACK, 207)                    \
    X(EN_FACADE_SKIN_THIRD_SORT_HEIRLOOM_SHANDED_SWORD1, 301) \
    X(EN_FACADE_SKIN_THIRD_SORT_HEIRLOOM_BHANDED_SWORD, 302)  \
    X(EN_FACADE_SKIN_THIRD_SORT_HEIRLOOM_SHIELD, 303)         \
    X(EN_FACADE_SKIN_THIRD_SORT_HEIRLOOM_ARBALEST, 304)       \
    X(EN_FACADE_SKIN_THIRD_SORT_HEIRLOOM_DAGGER, 305)         \
    X(EN_FACADE_SKIN_THIRD_SORT_HEIRLOOM_SHANDED_HAMMER, 306) \
    X(EN_FACADE_SKIN_THIRD_SORT_HEIRLOOM_FIRE_STAFF, 307)     \
    X(EN_FACADE_SKIN_THIRD_SORT_HEIRLOOM_THUNDER_STAFF, 308)  \
    X(EN_FACADE_SKIN_THIRD_SORT_HEIRLOOM_ARTIFACTS, 309)      \
    X(EN_FACADE_SKIN_THIRD_SORT_HEIRLOOM_STAFF, 310)          \
    X(EN_FACADE_SKIN_THIRD_SORT_KILL_EFFECT, 401)             \
    X(EN_FACADE_SKIN_THIRD_SORT_SHANDED_SWORD, 501)           \
    X(EN_FACADE_SKIN_THIRD_SORT_BHANDED_SWORD, 502)           \
    X(EN_FACADE_SKIN_THIRD_SORT_SHIELD, 503)                  \
    X(EN_FACADE_SKIN_THIRD_SORT_ARBALEST, 504)                \
    X(EN_FACADE_SKIN_THIRD_SORT_DAGGER, 505)                  \
    X(EN_FACADE_SKIN_THIRD_SORT_SHANDED_HAMMER, 506)          \
    X(EN_FACADE_SKIN_THIRD_SORT_FIRE_STAFF, 507)              \
    X(EN_FACADE_SKIN_THIRD_SORT_THUNDER_STAFF, 508)           \
    X(EN_FACADE_SKIN_THIRD_SORT_ARTIFACTS, 509)               \
    X(EN_FACADE_SKIN_THIRD_SORT_STAFF, 510)

// The AVATAR name is the start of the AVATAR_BORDER name; matching by whole length keeps 1 and 2
// apart. Dense, so 5 is the first number above the list and gives the unnamed kind.
#define GS_DATA_ENUM_EnFacadeType(X)   \
    X(EN_FACADE_TYPE_UNDEFINE, 0)      \
    X(EN_FACADE_TYPE_AVATAR, 1)        \
    X(EN_FACADE_TYPE_AVATAR_BORDER, 2) \
    X(EN_FACADE_TYPE_TITLE, 3)         \
    X(EN_FACADE_TYPE_SKIN, 4)

// Dense, so STARSILVER_FORCE is number 2 and position 2. Other lists use the same words inside
// their own names, such as EN_ICMT_STARSILVER_FORCE_REWARD, with numbers unrelated to this one.
#define GS_DATA_ENUM_EnForceType(X) \
    X(EN_FORCE_TYPE_UNDEFINE, 0)    \
    X(EN_FORCE_TYPE_ADVENTURER, 1)  \
    X(EN_FORCE_TYPE_STARSILVER_FORCE, 2)

// NONE, FIRE and DARK make names of one length, so a lookup of DARK passes over the other two;
// their tails differ, and each is rejected without a full comparison.
#define GS_DATA_ENUM_EnGearElement(X) \
    X(EN_GEAR_ELEMENT_NONE, 0)        \
    X(EN_GEAR_ELEMENT_FIRE, 1)        \
    X(EN_GEAR_ELEMENT_ICE, 2)         \
    X(EN_GEAR_ELEMENT_THUNDER, 3)     \
    X(EN_GEAR_ELEMENT_LIGHT, 4)       \
    X(EN_GEAR_ELEMENT_DARK, 5)

// WEAPON, 1, is the start of WEAPON_ANIM, 3, and only the whole name tells them apart. GEARSET is
// one word here, while other lists write GEAR_SET.
#define GS_DATA_ENUM_EnGearEquipmentType(X)  \
    X(EN_GEAR_EQUIPMENT_TYPE_BASE, 0)        \
    X(EN_GEAR_EQUIPMENT_TYPE_WEAPON, 1)      \
    X(EN_GEAR_EQUIPMENT_TYPE_ARMOR, 2)       \
    X(EN_GEAR_EQUIPMENT_TYPE_WEAPON_ANIM, 3) \
    X(EN_GEAR_EQUIPMENT_TYPE_GEARSET, 4)

// Sparse, 36 constants. Chest, trousers, helmet, shoe and glove repeat in that order in blocks
// starting at 1, 11, 21 and 201, so the shoe is 4, 14, 24 and 204. Positions have no gaps: 11 is
// at 6, 62 at 22, 101 at 28 and 205 at 35, while 6 to 10 find nothing. SWORD to MACE, STAFF and
// RELIC have the same numbers in EnSkinSlotType, but 31 is RING here and CLOAK there, so the two
// enums are not interchangeable. CROSSBOWBOW is the spelling to match.
#define GS_DATA_ENUM_EnGearEquipSubType(X)         \
    X(EN_GEAR_EQUIP_SUBTYPE_NONE, 0)               \
    X(EN_GEAR_EQUIP_SUBTYPE_CLOTH_CHEST, 1)        \
    X(EN_GEAR_EQUIP_SUBTYPE_CLOTH_TROUSERS, 2)     \
    X(EN_GEAR_EQUIP_SUBTYPE_CLOTH_HELMET, 3)       \
    X(EN_GEAR_EQUIP_SUBTYPE_CLOTH_SHOE, 4)         \
    X(EN_GEAR_EQUIP_SUBTYPE_CLOTH_GLOVE, 5)        \
    X(EN_GEAR_EQUIP_SUBTYPE_LEATHER_CHEST, 11)     \
    X(EN_GEAR_EQUIP_SUBTYPE_LEATHER_TROUSERS, 12)  \
    X(EN_GEAR_EQUIP_SUBTYPE_LEATHER_HELMET, 13)    \
    X(EN_GEAR_EQUIP_SUBTYPE_LEATHER_SHOE, 14)      \
    X(EN_GEAR_EQUIP_SUBTYPE_LEATHER_GLOVE, 15)     \
    X(EN_GEAR_EQUIP_SUBTYPE_PLATE_CHEST, 21)       \
    X(EN_GEAR_EQUIP_SUBTYPE_PLATE_TROUSERS, 22)    \
    X(EN_GEAR_EQUIP_SUBTYPE_PLATE_HELMET, 23)      \
    X(EN_GEAR_EQUIP_SUBTYPE_PLATE_SHOE, 24)        \
    X(EN_GEAR_EQUIP_SUBTYPE_PLATE_GLOVE, 25)       \
    X(EN_GEAR_EQUIP_SUBTYPE_RING, 31)              \
    X(EN_GEAR_EQUIP_SUBTYPE_NECKLACE, 32)          \
    X(EN_GEAR_EQUIP_SUBTYPE_CONSUMABLE_ITEM, 41)   \
    X(EN_GEAR_EQUIP_SUBTYPE_HOLDABLE_ITEM, 42)     \
    X(EN_GEAR_EQUIP_SUBTYPE_THROWABLE_ITEM, 51)    \
    X(EN_GEAR_EQUIP_SUBTYPE_BARE_HANDS, 61)        \
    X(EN_GEAR_EQUIP_SUBTYPE_SWORD, 62)             \
    X(EN_GEAR_EQUIP_SUBTYPE_SHIELD, 63)            \
    X(EN_GEAR_EQUIP_SUBTYPE_LONG_SWORD, 64)        \
    X(EN_GEAR_EQUIP_SUBTYPE_DAGGER, 65)            \
    X(EN_GEAR_EQUIP_SUBTYPE_MACE, 66)              \
    X(EN_GEAR_EQUIP_SUBTYPE_HEAVY_CROSSBOW, 81)    \
    X(EN_GEAR_EQUIP_SUBTYPE_STAFF, 101)            \
    X(EN_GEAR_EQUIP_SUBTYPE_RELIC, 102)            \
    X(EN_GEAR_EQUIP_SUBTYPE_CROSSBOWBOW_AMMO, 151) \
    X(EN_GEAR_EQUIP_SUBTYPE_COMMON_CHEST, 201)     \
    X(EN_GEAR_EQUIP_SUBTYPE_COMMON_TROUSERS, 202)  \
    X(EN_GEAR_EQUIP_SUBTYPE_COMMON_HELMET, 203)    \
    X(EN_GEAR_EQUIP_SUBTYPE_COMMON_SHOE, 204)      \
    X(EN_GEAR_EQUIP_SUBTYPE_COMMON_GLOVE, 205)

// The names with 2_ are numbered 50 above their plain counterparts, as ATTACK with 1 and 51, but
// only 5 positions further on: 51 is at position 6. The plain FUNCTION and GEAR_SET names are as
// long as those of 2_ATTACK and 2_DEFEND, so these four share a length bucket and are told apart
// by their bytes.
#define GS_DATA_ENUM_EnGearInlaidShapeType(X)      \
    X(EN_GEAR_INLAID_SHAPE_TYPE_INVALID, 0)        \
    X(EN_GEAR_INLAID_SHAPE_TYPE_ATTACK, 1)         \
    X(EN_GEAR_INLAID_SHAPE_TYPE_DEFEND, 2)         \
    X(EN_GEAR_INLAID_SHAPE_TYPE_FUNCTION, 3)       \
    X(EN_GEAR_INLAID_SHAPE_TYPE_FIRST_LEVEL, 4)    \
    X(EN_GEAR_INLAID_SHAPE_TYPE_GEAR_SET, 5)       \
    X(EN_GEAR_INLAID_SHAPE_TYPE_2_ATTACK, 51)      \
    X(EN_GEAR_INLAID_SHAPE_TYPE_2_DEFEND, 52)      \
    X(EN_GEAR_INLAID_SHAPE_TYPE_2_FUNCTION, 53)    \
    X(EN_GEAR_INLAID_SHAPE_TYPE_2_FIRST_LEVEL, 54) \
    X(EN_GEAR_INLAID_SHAPE_TYPE_2_GEAR_SET, 55)

// Number 2 is skipped, which makes even this short list sparse: CAN_NOT_ALL has number 3 and
// position 2. Looking up 2 gives size(), also 3, but that is a position and does not mean
// CAN_NOT_ALL.
#define GS_DATA_ENUM_EnItemBringoutInGameLimitType(X)                        \
    X(EN_ITEM_BRING_OUT_IN_GAME_LIMIT_TYPE_NO_LIMIT, 0)                      \
    X(EN_ITEM_BRING_OUT_IN_GAME_LIMIT_TYPE_CAN_NOT_BUT_ALLOW_CROSS_LAYER, 1) \
    X(EN_ITEM_BRING_OUT_IN_GAME_LIMIT_TYPE_CAN_NOT_ALL, 3)

// Sparse, 48 constants, with one long run from 31 to 58 at positions 8 to 35. Around it the
// numbers jump: 11 is at position 4, 21 at 7, 81 at 36, 101 at 41, 998 at 46 and 999 at 47. A free
// number such as 59 gives 48 until a constant takes it. A line added in the middle shifts the
// positions of those after it, though not their numbers. LOTERY and DESTOY are spelled as the
// lookup expects them.
#define GS_DATA_ENUM_EnItemChgMainType(X)                \
    X(EN_ICMT_UNKNOWN, 0)                                \
    X(EN_ICMT_GM, 1)                                     \
    X(EN_ICMT_REGISTER, 2)                               \
    X(EN_ICMT_TIMEOUT, 3)                                \
    X(EN_ICMT_USE, 11)                                   \
    X(EN_ICMT_SALE, 12)                                  \
    X(EN_ICMT_BUY, 13)                                   \
    X(EN_ICMT_MAIL_ATTACHMENT, 21)                       \
    X(EN_ICMT_QUEST, 31)                                 \
    X(EN_ICMT_LOTERY, 32)                                \
    X(EN_ICMT_BATTLE_FINISH, 33)                         \
    X(EN_ICMT_MOVE_POSITION, 34)                         \
    X(EN_ICMT_ADD_TEST_ITEM, 35)                         \
    X(EN_ICMT_MARKET_REFRESH_TAB, 36)                    \
    X(EN_ICMT_ROLE_RESET, 37)                            \
    X(EN_ICMT_TRADE, 38)                                 \
    X(EN_ICMT_BATTLE_TICKET, 39)                         \
    X(EN_ICMT_BATTLE_BRING_OUT, 40)                      \
    X(EN_ICMT_BATTLE_COST, 41)                           \
    X(EN_ICMT_DELETE_ROLE, 42)                           \
    X(EN_ICMT_INVENTORY_PAGE_ADD_COST, 43)               \
    X(EN_ICMT_GEAR, 44)                                  \
    X(EN_ICMT_QUEST_SUBMIT, 45)                          \
    X(EN_ICMT_BUY_AUTO_USE, 46)                          \
    X(EN_ICMT_ADD_ITEM_AUTO_USE, 47)                     \
    X(EN_ICMT_DESTOY, 48)                                \
    X(EN_ICMT_ROLE_MOVE_SEASON, 49)                      \
    X(EN_ICMT_DELETE_INVENTORY_PAGE, 50)                 \
    X(EN_ICMT_LEVEL_COMPETITION_WIN, 51)                 \
    X(EN_ICMT_LEVEL_COMPETITION_LOSE, 52)                \
    X(EN_ICMT_LEVEL_COMPETITION_TIE, 53)                 \
    X(EN_ICMT_LEVEL_COMPETITION_GIVE_UP, 54)             \
    X(EN_ICMT_DELETE_AUTO_CHANGE, 55)                    \
    X(EN_ICMT_BATTLE_RECOVER, 56)                        \
    X(EN_ICMT_ROLE_STARSILVER_FORCE_ITEM_GUID_RESET, 57) \
    X(EN_ICMT_GEAR_INSURANCE, 58)                        \
    X(EN_ICMT_GUILD_CREATE, 81)                          \
    X(EN_ICMT_GUILD_RENAME, 82)                          \
    X(EN_ICMT_RANK_SETTLEMENT, 91)                       \
    X(EN_ICMT_STARSILVER_FORCE_REWARD, 92)               \
    X(EN_ICMT_STARSILVER_FORCE_EQUIP, 93)                \
    X(EN_ICMT_CRAFTING, 101)                             \
    X(EN_ICMT_ACTIVITY_CENTER, 102)                      \
    X(EN_ICMT_ROLE_RESHAPE_FACE_PINCHING, 103)           \
    X(EN_ICMT_DLC_PACKET_RECYCLE, 201)                   \
    X(EN_ICMT_DLC_PACKET_RECEIVE, 202)                   \
    X(EN_ICMT_MIDAS_EXTERNAL, 998)                       \
    X(EN_ICMT_IDIP, 999)

// The prefix EN_ICST_ is one letter away from the EN_ICMT_ of EnItemChgMainType, and the numbers
// overlap: 201 is ACTIVITY_CENTER_RANDOM_REFRESH here and DLC_PACKET_RECYCLE there. Sparse, 33
// constants: 10 is at position 4, 51 at 6, 101 at 7, 151 at 15, 201 at 26 and 402 at 32.
// GEAR_DISMANTLE, 153, is also the start of the _COST and _REWARD names, which are constants of
// their own, 154 and 155.
#define GS_DATA_ENUM_EnItemChgSubType(X)           \
    X(EN_ICST_DEFAULT, 0)                          \
    X(EN_ICST_ROLLBACK, 1)                         \
    X(EN_ICST_IDIP_DELETE, 2)                      \
    X(EN_ICST_IDIP_MODIFY, 3)                      \
    X(EN_ICST_BUY, 10)                             \
    X(EN_ICST_SPEND, 11)                           \
    X(EN_ICST_CRAFTING_RECEIVED, 51)               \
    X(EN_ICST_TRADE_PURCHASE_COST, 101)            \
    X(EN_ICST_TRADE_SALES_COST, 102)               \
    X(EN_ICST_TRADE_RECEIVED, 103)                 \
    X(EN_ICST_TRADE_AUTO_REFUND, 104)              \
    X(EN_ICST_TRADE_AUCTION_COST, 105)             \
    X(EN_ICST_TRADE_BID_COST, 106)                 \
    X(EN_ICST_TRADE_AUCTION_TAX, 107)              \
    X(EN_ICST_TRADE_LOGIN_FIX_COST, 108)           \
    X(EN_ICST_GEAR_REPAIR, 151)                    \
    X(EN_ICST_GEAR_INLAID, 152)                    \
    X(EN_ICST_GEAR_DISMANTLE, 153)                 \
    X(EN_ICST_GEAR_DISMANTLE_COST, 154)            \
    X(EN_ICST_GEAR_DISMANTLE_REWARD, 155)          \
    X(EN_ICST_GEAR_GEM_POLISHING, 156)             \
    X(EN_ICST_GEAR_SOUL_BOUND, 157)                \
    X(EN_ICST_GEAR_HEIRLOOM_UNLOCK, 158)           \
    X(EN_ICST_GEAR_HEIRLOOM_UNLOAD, 159)           \
    X(EN_ICST_GEAR_HEIRLOOM_INST, 160)             \
    X(EN_ICST_GEAR_GEM_UNLOCK, 161)                \
    X(EN_ICST_ACTIVITY_CENTER_RANDOM_REFRESH, 201) \
    X(EN_ICST_ACTIVITY_CENTER_MANUAL_REFRESH, 202) \
    X(EN_ICST_ACTIVITY_CENTER_MANUAL_RECEIVE, 203) \
    X(EN_ICST_LEVEL_COMPETITION_WIN_AFFIX, 251)    \
    X(EN_ICST_TAKE_OFF_STARSILVER_ITEM, 301)       \
    X(EN_ICST_FORCE_QUERY_MIDAS, 401)              \
    X(EN_ICST_ACTIVITY_TRIAL, 402)

// Number 0 is PLAYER, so the list has no entry for none. Numbers outside 0 and 1 give the unnamed
// kind, 2.
#define GS_DATA_ENUM_EnItemDynamicType(X) \
    X(EN_ITEM_DYNAMIC_TYPE_PLAYER, 0)     \
    X(EN_ITEM_DYNAMIC_TYPE_ROLE_CAREER, 1)

// Dense, 0 to 5. A major number cannot be had from a number of EnItemMinorType by dividing by ten:
// 41 / 10 gives 4, EQUIPMENT, but 61 / 10 gives 6, and GEM is 5.
#define GS_DATA_ENUM_EnItemMajorType(X)  \
    X(EN_ITEM_MAJOR_TYPE_NONE, 0)        \
    X(EN_ITEM_MAJOR_TYPE_CURRENCY, 1)    \
    X(EN_ITEM_MAJOR_TYPE_CRAFTS, 2)      \
    X(EN_ITEM_MAJOR_TYPE_CONSUMABLES, 3) \
    X(EN_ITEM_MAJOR_TYPE_EQUIPMENT, 4)   \
    X(EN_ITEM_MAJOR_TYPE_GEM, 5)

// Sparse, 18 constants: 10 is at position 2, 20 at 3, 41 at 5, 61 at 8 and 71 at 13. The GEM_2
// names are numbered 10 above the plain GEM names, 61 and 71 for ATTACK, where
// EnGearInlaidShapeType puts 50 between its two groups. Both enums keep the order ATTACK, DEFEND,
// FUNCTION, FIRST_LEVEL, GEAR_SET.
#define GS_DATA_ENUM_EnItemMinorType(X)             \
    X(EN_ITEM_MINOR_TYPE_NONE, 0)                   \
    X(EN_ITEM_MINOR_TYPE_CURRENCY, 1)               \
    X(EN_ITEM_MINOR_TYPE_CRAFTS, 10)                \
    X(EN_ITEM_MINOR_TYPE_CONSUMABLES_THROWABLE, 20) \
    X(EN_ITEM_MINOR_TYPE_CONSUMABLES_POTION, 21)    \
    X(EN_ITEM_MINOR_TYPE_EQUIPMENT_WEAPON, 41)      \
    X(EN_ITEM_MINOR_TYPE_EQUIPMENT_ARMOR, 42)       \
    X(EN_ITEM_MINOR_TYPE_EQUIPMENT_ACCESSORIES, 43) \
    X(EN_ITEM_MINOR_TYPE_GEM_ATTACK, 61)            \
    X(EN_ITEM_MINOR_TYPE_GEM_DEFEND, 62)            \
    X(EN_ITEM_MINOR_TYPE_GEM_FUNCTION, 63)          \
    X(EN_ITEM_MINOR_TYPE_GEM_FIRST_LEVEL, 64)       \
    X(EN_ITEM_MINOR_TYPE_GEM_GEAR_SET, 65)          \
    X(EN_ITEM_MINOR_TYPE_GEM_2_ATTACK, 71)          \
    X(EN_ITEM_MINOR_TYPE_GEM_2_DEFEND, 72)          \
    X(EN_ITEM_MINOR_TYPE_GEM_2_FUNCTION, 73)        \
    X(EN_ITEM_MINOR_TYPE_GEM_2_FIRST_LEVEL, 74)     \
    X(EN_ITEM_MINOR_TYPE_GEM_2_GEAR_SET, 75)

// A lookup by name, traced: EN_ITEM_RARITY_NORMAL has 21 bytes. So have the names of ROTTED and
// UNIQUE, and the bucket holds positions 1, 2 and 7. The tail Y_ROTTED differs from Y_NORMAL and
// is skipped; position 2 has the same tail, the full comparison confirms it, and 2 is returned.
// EN_ITEM_RARITY_RARE has 19 bytes, meets only NONE and EPIC, and gives size(), 9.
#define GS_DATA_ENUM_EnItemRarity(X) \
    X(EN_ITEM_RARITY_NONE, 0)        \
    X(EN_ITEM_RARITY_ROTTED, 1)      \
    X(EN_ITEM_RARITY_NORMAL, 2)      \
    X(EN_ITEM_RARITY_UNCOMMON, 3)    \
    X(EN_ITEM_RARITY_ENHANCED, 4)    \
    X(EN_ITEM_RARITY_EPIC, 5)        \
    X(EN_ITEM_RARITY_LEGENDARY, 6)   \
    X(EN_ITEM_RARITY_UNIQUE, 7)      \
    X(EN_ITEM_RARITY_EXCEPTIONAL, 8)

// The WITHOUT_XY names are numbered 100 above the plain ones: INVENTORY 1 and 101, BACKPACK 2 and
// 102. SMALL_BACKPACK, 4, has no such partner, so 104 finds nothing. Sparse, eight constants, with
// 101, 102 and 201 at positions 5, 6 and 7.
#define GS_DATA_ENUM_EnItemStorageType(X)             \
    X(EN_ITEM_STORAGE_TYPE_INVALID, 0)                \
    X(EN_ITEM_STORAGE_TYPE_INVENTORY, 1)              \
    X(EN_ITEM_STORAGE_TYPE_BACKPACK, 2)               \
    X(EN_ITEM_STORAGE_TYPE_ROLE_WEARING, 3)           \
    X(EN_ITEM_STORAGE_TYPE_SMALL_BACKPACK, 4)         \
    X(EN_ITEM_STORAGE_TYPE_INVENTORY_WITHOUT_XY, 101) \
    X(EN_ITEM_STORAGE_TYPE_BACKPACK_WITHOUT_XY, 102)  \
    X(EN_ITEM_STORAGE_TYPE_MAIL, 201)

// The list is not in ascending order: 1401 and 1402 stand between 14 and 15, 1501 follows 15 and
// 1601 follows 16. Position 15 is therefore number 1401, while number 15 is at position 17. The
// binary search works because by_number is sorted: it holds positions 14, 17, 19, 21 for the
// numbers 14, 15, 16, 17, and ends with position 20 for 1601. Number 18 is unused and gives
// size(), 35. Reordering the lines by number would change the positions.
#define GS_DATA_ENUM_EnItemType(X)                   \
    X(EN_ITEM_TYPE_NONE, 0)                          \
    X(EN_ITEM_TYPE_COIN, 1)                          \
    X(EN_ITEM_TYPE_VIRTUAL, 2)                       \
    X(EN_ITEM_TYPE_ITEM, 3)                          \
    X(EN_ITEM_TYPE_ROLE, 4)                          \
    X(EN_ITEM_TYPE_MAIL_TMPL, 5)                     \
    X(EN_ITEM_TYPE_RANDOM_POOL, 6)                   \
    X(EN_ITEM_TYPE_MARKET_GOODS, 7)                  \
    X(EN_ITEM_TYPE_DIRECT_BUY_GOODS, 8)              \
    X(EN_ITEM_TYPE_SPECIAL_BUY_GOODS, 9)             \
    X(EN_ITEM_TYPE_MONTHCARD_GOODS, 10)              \
    X(EN_ITEM_TYPE_MONTHCARD, 11)                    \
    X(EN_ITEM_TYPE_UNLOCK_MODULE, 12)                \
    X(EN_ITEM_TYPE_SKIN_WIDGET, 13)                  \
    X(EN_ITEM_TYPE_PLAYER_ICON, 14)                  \
    X(EN_ITEM_TYPE_ACTIVITY_EXP_ITEM, 1401)          \
    X(EN_ITEM_TYPE_ACTIVITY_COIN_ITEM, 1402)         \
    X(EN_ITEM_TYPE_QUEST_ID, 15)                     \
    X(EN_ITEM_TYPE_STEAM_ACVM_QUEST_ID, 1501)        \
    X(EN_ITEM_TYPE_QUEST_POOL_ID, 16)                \
    X(EN_ITEM_TYPE_QUEST_GROUP_ID, 1601)             \
    X(EN_ITEM_TYPE_ITEM_NORMAL_GUID, 17)             \
    X(EN_ITEM_TYPE_FRAGMENTS_TYPE_ID, 19)            \
    X(EN_ITEM_TYPE_MINION_TYPE_ID, 20)               \
    X(EN_ITEM_TYPE_CRAFTS_TYPE_ID, 21)               \
    X(EN_ITEM_TYPE_GEAR_TYPE_ID, 101)                \
    X(EN_ITEM_TYPE_GEAR_STARSILVER_TYPE_ID, 102)     \
    X(EN_ITEM_TYPE_GEAR_HEIRLOOM_GUIDE_TYPE_ID, 111) \
    X(EN_ITEM_TYPE_GEAR_HEIRLOOM_INST_TYPE_ID, 112)  \
    X(EN_ITEM_TYPE_GEAR_GEM_GUIDE_TYPE_ID, 113)      \
    X(EN_ITEM_TYPE_GEAR_GEM_INST_TYPE_ID, 114)       \
    X(EN_ITEM_TYPE_SKIN_SUIT_ID, 115)                \
    X(EN_ITEM_TYPE_ACVM_ID, 116)                     \
    X(EN_ITEM_TYPE_ACVM_QUEST_ID, 117)               \
    X(EN_ITEM_TYPE_TIERS_QUEST_ID, 118)

// The numbers run 0 to 3, 21 to 23, 41 to 43 and 51, the positions 0 to 10 without a gap, so 21 is
// at 4, 41 at 7 and 51 at 10. ACCESSORY is singular here, while EnItemMinorType writes
// ACCESSORIES, so swapping the prefix does not turn one name into the other.
#define GS_DATA_ENUM_EnItemUeType(X)       \
    X(EN_ITEM_UE_TYPE_NONE, 0)             \
    X(EN_ITEM_UE_TYPE_EQUIP_WEAPON, 1)     \
    X(EN_ITEM_UE_TYPE_EQUIP_ARMOR, 2)      \
    X(EN_ITEM_UE_TYPE_EQUIP_ACCESSORY, 3)  \
    X(EN_ITEM_UE_TYPE_ITEM_CONSUMABLE, 21) \
    X(EN_ITEM_UE_TYPE_ITEM_THROWABLE, 22)  \
    X(EN_ITEM_UE_TYPE_ITEM_AMMO, 23)       \
    X(EN_ITEM_UE_TYPE_ITEM_TREASURE, 41)   \
    X(EN_ITEM_UE_TYPE_ITEM_LEVEL, 42)      \
    X(EN_ITEM_UE_TYPE_ITEM_GEM, 43)        \
    X(EN_ITEM_UE_TYPE_ITEM_OTHER, 51)

// Mind left and right: in the weapon pairs the right one comes first, 1 right and 2 left, then 3
// and 4 likewise, but the rings have 17 left and 18 right. Sparse, 26 constants: 11 is at position
// 5, 41 at 13, 51 at 16, 101 at 17 and 109 at 25. The nine ADDITIONAL_WEAPON names have one length
// and differ only in the last digit, so a lookup of the ninth passes over the other eight by their
// tails.
#define GS_DATA_ENUM_EnItemWearingPart(X)                \
    X(EN_ITEM_WEARING_PART_TYPE_INVALID, 0)              \
    X(EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, 1)     \
    X(EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON, 2)      \
    X(EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON, 3)     \
    X(EN_ITEM_WEARING_PART_TYPE_PAIR2LEFTWEAPON, 4)      \
    X(EN_ITEM_WEARING_PART_TYPE_UPPERARMOR, 11)          \
    X(EN_ITEM_WEARING_PART_TYPE_LOWERARMOR, 12)          \
    X(EN_ITEM_WEARING_PART_TYPE_HELMET, 13)              \
    X(EN_ITEM_WEARING_PART_TYPE_SHOE, 14)                \
    X(EN_ITEM_WEARING_PART_TYPE_GLOVE, 15)               \
    X(EN_ITEM_WEARING_PART_TYPE_NECKLACE, 16)            \
    X(EN_ITEM_WEARING_PART_TYPE_LEFTRING, 17)            \
    X(EN_ITEM_WEARING_PART_TYPE_RIGHTRING, 18)           \
    X(EN_ITEM_WEARING_PART_TYPE_CONSUMABLE1, 41)         \
    X(EN_ITEM_WEARING_PART_TYPE_CONSUMABLE2, 42)         \
    X(EN_ITEM_WEARING_PART_TYPE_CONSUMABLE3, 43)         \
    X(EN_ITEM_WEARING_PART_TYPE_THROWABLE, 51)           \
    X(EN_ITEM_WEARING_PART_TYPE_ADDITIONAL_WEAPON1, 101) \
    X(EN_ITEM_WEARING_PART_TYPE_ADDITIONAL_WEAPON2, 102) \
    X(EN_ITEM_WEARING_PART_TYPE_ADDITIONAL_WEAPON3, 103) \
    X(EN_ITEM_WEARING_PART_TYPE_ADDITIONAL_WEAPON4, 104) \
    X(EN_ITEM_WEARING_PART_TYPE_ADDITIONAL_WEAPON5, 105) \
    X(EN_ITEM_WEARING_PART_TYPE_ADDITIONAL_WEAPON6, 106) \
    X(EN_ITEM_WEARING_PART_TYPE_ADDITIONAL_WEAPON7, 107) \
    X(EN_ITEM_WEARING_PART_TYPE_ADDITIONAL_WEAPON8, 108) \
    X(EN_ITEM_WEARING_PART_TYPE_ADDITIONAL_WEAPON9, 109)

// EPIC, 1, and EPIC_WEAPON, 2, are separate constants, kept apart by the length of their names.
// LEGENDARY is 3 here but 6 in EnItemRarity, so numbers of the two enums cannot be compared.
#define GS_DATA_ENUM_EnLootUnluckyType(X)  \
    X(EN_LOOT_UNLUCKY_TYPE_INVALID, 0)     \
    X(EN_LOOT_UNLUCKY_TYPE_EPIC, 1)        \
    X(EN_LOOT_UNLUCKY_TYPE_EPIC_WEAPON, 2) \
    X(EN_LOOT_UNLUCKY_TYPE_LEGENDARY, 3)

// Dense with two constants, so 2 is both the count and the position of the unnamed kind.
#define GS_DATA_ENUM_EnLotteryAccessToKeysType(X) \
    X(EN_LOTTERY_ACCESS_TO_KEYS_TYPE_INVALID, 0)  \
    X(EN_LOTTERY_ACCESS_TO_KEYS_TYPE_GENERIC_BATTLE, 1)

// GEAR is number and position 1 here; EN_ITEM_TYPE_GEAR_TYPE_ID in EnItemType is 101, an entry of
// a different table.
#define GS_DATA_ENUM_EnLotteryItemType(X) \
    X(EN_LOTTERY_ITEM_TYPE_INVALID, 0)    \
    X(EN_LOTTERY_ITEM_TYPE_GEAR, 1)

// SHOPPINGMALL is one word while BUY_DIRECTLY is two. The lookup treats an underscore like any
// other byte, so a name ending in SHOPPING_MALL gives size(), 6.
#define GS_DATA_ENUM_EnMarketType(X)  \
    X(EN_MARKET_TYPE_INVALID, 0)      \
    X(EN_MARKET_TYPE_MERCHANT, 1)     \
    X(EN_MARKET_TYPE_SHOPPINGMALL, 2) \
    X(EN_MARKET_TYPE_BUY_DIRECTLY, 3) \
    X(EN_MARKET_TYPE_SPECIAL, 4)      \
    X(EN_MARKET_TYPE_DLC, 5)

// ON_UNLOCK_AND_RECEIVE, 6, is the sum of ON_UNLOCK, 2, and ON_RECEIVED, 4, yet the lookup does
// not split a number into parts: 6 is found as one constant at position 4, while 3 and 5 give
// size(), 5. Those gaps make the table sparse, with number 4 at position 3.
#define GS_DATA_ENUM_EnQuestDisplayType(X)  \
    X(EN_QUEST_DISPLAY_TYPE_DEFAULT, 0)     \
    X(EN_QUEST_DISPLAY_TYPE_OFF_ALL, 1)     \
    X(EN_QUEST_DISPLAY_TYPE_ON_UNLOCK, 2)   \
    X(EN_QUEST_DISPLAY_TYPE_ON_RECEIVED, 4) \
    X(EN_QUEST_DISPLAY_TYPE_ON_UNLOCK_AND_RECEIVE, 6)

// UNDEFINE is written without a final D and is matched that way. Dense, so SINGLE and ADD_UP sit
// at positions 1 and 2.
#define GS_DATA_ENUM_EnQuestProgressCountType(X) \
    X(EN_QUEST_PROGRESS_COUNT_TYPE_UNDEFINE, 0)  \
    X(EN_QUEST_PROGRESS_COUNT_TYPE_SINGLE, 1)    \
    X(EN_QUEST_PROGRESS_COUNT_TYPE_ADD_UP, 2)

// 52 constants numbered 0 to 51 in order, so a number is checked with one comparison and no
// search. This rests on each line standing at its own number: a new constant belongs at the end
// with 52. Swapping two lines would still compile, but would make the table sparse and exchange
// their positions. Number 0 is BATTLE_AUTO_COMPLETE, not a marker for invalid, so a number left at
// zero cannot be told from it.
#define GS_DATA_ENUM_EnQuestProgressType(X)                            \
    X(EN_QUEST_PROGRESS_TYPE_BATTLE_AUTO_COMPLETE, 0)                  \
    X(EN_QUEST_PROGRESS_TYPE_BATTLE_VICTORY, 1)                        \
    X(EN_QUEST_PROGRESS_TYPE_KILL_TYPE, 2)                             \
    X(EN_QUEST_PROGRESS_TYPE_COUNT_OF_COINS_SPENT, 3)                  \
    X(EN_QUEST_PROGRESS_TYPE_ONLINE_TIME, 4)                           \
    X(EN_QUEST_PROGRESS_TYPE_CUMULATIVE_LOGIN_DAYS, 5)                 \
    X(EN_QUEST_PROGRESS_TYPE_CONSECUTIVE_LOGIN_DAYS, 6)                \
    X(EN_QUEST_PROGRESS_TYPE_BATTLE_PARTICIPATE, 7)                    \
    X(EN_QUEST_PROGRESS_TYPE_PLAYER_LEVEL_ARRIVE, 8)                   \
    X(EN_QUEST_PROGRESS_TYPE_ROLE_TOTAL_ARRIVE, 9)                     \
    X(EN_QUEST_PROGRESS_TYPE_ITEM_ACQUIRE, 10)                         \
    X(EN_QUEST_PROGRESS_TYPE_ITEM_CONSUME, 11)                         \
    X(EN_QUEST_PROGRESS_TYPE_NEWBIE_SPECIAL_PROGRESS_FROM_CLIENT, 12)  \
    X(EN_QUEST_PROGRESS_TYPE_COMPLETE_QUEST, 13)                       \
    X(EN_QUEST_PROGRESS_TYPE_KILL_ACTOR_STAT_ID, 14)                   \
    X(EN_QUEST_PROGRESS_TYPE_INTERACTING_STAT_ID, 15)                  \
    X(EN_QUEST_PROGRESS_TYPE_MOVING_AREA, 16)                          \
    X(EN_QUEST_PROGRESS_TYPE_OPENING_CHEST, 17)                        \
    X(EN_QUEST_PROGRESS_TYPE_DESTROYING_OBJECT, 18)                    \
    X(EN_QUEST_PROGRESS_TYPE_ALIVE_TIME, 19)                           \
    X(EN_QUEST_PROGRESS_TYPE_ITEM_SUBMIT, 20)                          \
    X(EN_QUEST_PROGRESS_TYPE_CONSECUTIVE_DEAD, 21)                     \
    X(EN_QUEST_PROGRESS_TYPE_WORTH_LOSS_IN_BATTLE, 22)                 \
    X(EN_QUEST_PROGRESS_TYPE_RESURRECT_TEAM, 23)                       \
    X(EN_QUEST_PROGRESS_TYPE_PLAYER_ROLE_LEVEL_ARRIVE_BY_GUID, 24)     \
    X(EN_QUEST_PROGRESS_TYPE_LOOT, 25)                                 \
    X(EN_QUEST_PROGRESS_TYPE_PLAYER_CAUSED_TOTAL_DAMAGE, 26)           \
    X(EN_QUEST_PROGRESS_TYPE_PLAYER_CAUSED_TOTAL_HEAL, 27)             \
    X(EN_QUEST_PROGRESS_TYPE_PLAYER_GOT_TOTAL_DAMAGE, 28)              \
    X(EN_QUEST_PROGRESS_TYPE_PLAYER_TAKE_ITEM_WORTH, 29)               \
    X(EN_QUEST_PROGRESS_TYPE_CUMULATIVE_LOGIN_DAYS_AFTER_ACTIVITY, 30) \
    X(EN_QUEST_PROGRESS_TYPE_PLAYER_ROLE_LEVEL_ARRIVE_BY_CAREER, 31)   \
    X(EN_QUEST_PROGRESS_TYPE_PLAYER_ABILITY, 32)                       \
    X(EN_QUEST_PROGRESS_TYPE_ITEM_ADD_SUB, 33)                         \
    X(EN_QUEST_PROGRESS_TYPE_HEIRLOOM_UPGRADE, 34)                     \
    X(EN_QUEST_PROGRESS_TYPE_ITEM_USE, 35)                             \
    X(EN_QUEST_PROGRESS_TYPE_PLAYER_ACTION, 36)                        \
    X(EN_QUEST_PROGRESS_TYPE_ITEM_ACQUIRE_WORTH, 37)                   \
    X(EN_QUEST_PROGRESS_TYPE_ITEM_SELL_COUNT, 38)                      \
    X(EN_QUEST_PROGRESS_TYPE_ITEM_SELL_PRICE, 39)                      \
    X(EN_QUEST_PROGRESS_TYPE_TRADE_OP_ITEM, 40)                        \
    X(EN_QUEST_PROGRESS_TYPE_TRADE_BUY_ITEM, 41)                       \
    X(EN_QUEST_PROGRESS_TYPE_TRADE_SALES_ITEM, 42)                     \
    X(EN_QUEST_PROGRESS_TYPE_GEM_UPGRADE, 43)                          \
    X(EN_QUEST_PROGRESS_TYPE_ITEM_BUY, 44)                             \
    X(EN_QUEST_PROGRESS_TYPE_TRADE_BUY_ITEM_COST, 45)                  \
    X(EN_QUEST_PROGRESS_TYPE_TRADE_SALES_ITEM_COST, 46)                \
    X(EN_QUEST_PROGRESS_TYPE_BATTLE_RELATION_STAT, 47)                 \
    X(EN_QUEST_PROGRESS_TYPE_TIERS_ARRIVE, 48)                         \
    X(EN_QUEST_PROGRESS_TYPE_BATTLE_PORTAL_TYPE_COUNT, 49)             \
    X(EN_QUEST_PROGRESS_TYPE_BATTLE_ITEM_ACQUIRE, 50)                  \
    X(EN_QUEST_PROGRESS_TYPE_BATTLE_SYNTHESIZE_COST_ITEM, 51)

// The GREATER_OR_EQUAL and LESS_OR_EQUAL names share their last eight bytes, OR_EQUAL, and the
// tail alone could not separate them. They differ in length, so they are never candidates in the
// same lookup.
#define GS_DATA_ENUM_EnQuestProgressValueCompareType(X)         \
    X(EN_QUEST_PROGRESS_VALUE_COMPARE_TYPE_AUTO_COMPLETE, 0)    \
    X(EN_QUEST_PROGRESS_VALUE_COMPARE_TYPE_GREATER_OR_EQUAL, 1) \
    X(EN_QUEST_PROGRESS_VALUE_COMPARE_TYPE_LESS_OR_EQUAL, 2)    \
    X(EN_QUEST_PROGRESS_VALUE_COMPARE_TYPE_STRICTLY_EQUAL, 3)

// The numbers do not group manual and automatic: MANUAL is 0 and MANUAL_MAIL 3, with the two AUTO
// constants between them. A zero reads as MANUAL, since the list has no entry for none.
#define GS_DATA_ENUM_EnQuestRewardGiveOutType(X)       \
    X(EN_QUEST_REWARD_GIVE_OUT_TYPE_MANUAL, 0)         \
    X(EN_QUEST_REWARD_GIVE_OUT_TYPE_AUTO_INVENTORY, 1) \
    X(EN_QUEST_REWARD_GIVE_OUT_TYPE_AUTO_MAIL, 2)      \
    X(EN_QUEST_REWARD_GIVE_OUT_TYPE_MANUAL_MAIL, 3)

// The type is written Tirgger while its constants say TRIGGER, and both spellings count: the table
// is kEnQuestTirggerType, but names are matched with TRIGGER. Renaming the type here also means
// changing its line in GS_DATA_ENUMS and the uses of the table. Dense, 0 to 24. ITEM_SUBMIT is 14
// here and 20 in EnQuestProgressType, so like-named constants do not share numbers.
#define GS_DATA_ENUM_EnQuestTirggerType(X)                    \
    X(EN_QUEST_TRIGGER_TYPE_INVALID, 0)                       \
    X(EN_QUEST_TRIGGER_TYPE_PLAYER_LEVEL_PROMOTE, 1)          \
    X(EN_QUEST_TRIGGER_TYPE_ROLE_ACQUIRE, 2)                  \
    X(EN_QUEST_TRIGGER_TYPE_RANK_ARRIVE, 3)                   \
    X(EN_QUEST_TRIGGER_TYPE_PLAYER_VIP_LEVEL_PROMOTE, 4)      \
    X(EN_QUEST_TRIGGER_TYPE_QUEST_COMPLETE, 5)                \
    X(EN_QUEST_TRIGGER_TYPE_QUEST_RECEIVE, 6)                 \
    X(EN_QUEST_TRIGGER_TYPE_BATTLE_FINISH, 7)                 \
    X(EN_QUEST_TRIGGER_TYPE_COST_COINS, 8)                    \
    X(EN_QUEST_TRIGGER_TYPE_LOGIN, 9)                         \
    X(EN_QUEST_TRIGGER_TYPE_ONLINE, 10)                       \
    X(EN_QUEST_TRIGGER_TYPE_ITEM_ACQUIRE, 11)                 \
    X(EN_QUEST_TRIGGER_TYPE_ITEM_CONSUME, 12)                 \
    X(EN_QUEST_TRIGGER_TYPE_TASK_TIME_TICK, 13)               \
    X(EN_QUEST_TRIGGER_TYPE_ITEM_SUBMIT, 14)                  \
    X(EN_QUEST_TRIGGER_TYPE_PLAYER_HIS_MAX_LEVEL_PROMOTE, 15) \
    X(EN_QUEST_TRIGGER_TYPE_HEIRLOOM_UPGRADE, 16)             \
    X(EN_QUEST_TRIGGER_TYPE_ITEM_USE, 17)                     \
    X(EN_QUEST_TRIGGER_TYPE_SELL_ITEM, 18)                    \
    X(EN_QUEST_TRIGGER_TYPE_TRADE_BUY_ITEM, 19)               \
    X(EN_QUEST_TRIGGER_TYPE_TRADE_SALES_ITEM, 20)             \
    X(EN_QUEST_TRIGGER_TYPE_GEM_UPGRADE, 21)                  \
    X(EN_QUEST_TRIGGER_TYPE_ITEM_BUY, 22)                     \
    X(EN_QUEST_TRIGGER_TYPE_LOGIN_FOR_AC, 23)                 \
    X(EN_QUEST_TRIGGER_TYPE_BATTLE_ITEM_ACQUIRE, 24)

// The three OPERATIONAL_ACTIVITIES names begin alike, the plain one at 6, STEAM at 7 and PASSPORT
// at 8, so a test by prefix would take all three for the first. DAILY, 1, and DEADLY, 2, look
// similar but are separate entries.
#define GS_DATA_ENUM_EnQuestType(X)                  \
    X(EN_QUEST_TYPE_UNDEFINE, 0)                     \
    X(EN_QUEST_TYPE_DAILY, 1)                        \
    X(EN_QUEST_TYPE_DEADLY, 2)                       \
    X(EN_QUEST_TYPE_NEWBIE, 3)                       \
    X(EN_QUEST_TYPE_ADVENTURE, 4)                    \
    X(EN_QUEST_TYPE_CHALLENGE, 5)                    \
    X(EN_QUEST_TYPE_OPERATIONAL_ACTIVITIES, 6)       \
    X(EN_QUEST_TYPE_OPERATIONAL_ACTIVITIES_STEAM, 7) \
    X(EN_QUEST_TYPE_OPERATIONAL_ACTIVITIES_PASSPORT, 8)

// DAILY is 1 here and also in EnQuestType, through two independent entries; changing one leaves
// the other as it is.
#define GS_DATA_ENUM_EnRankLockType(X) \
    X(EN_RANK_LOCK_TYPE_NONE, 0)       \
    X(EN_RANK_LOCK_TYPE_DAILY, 1)      \
    X(EN_RANK_LOCK_TYPE_CUSTOM, 2)

// The constants say PREWARD where the type says PeriodReward, so the names have to be copied from
// this list and cannot be derived from the type.
#define GS_DATA_ENUM_EnRankPeriodRewardType(X) \
    X(EN_RANK_PREWARD_TYPE_NONE, 0)            \
    X(EN_RANK_PREWARD_TYPE_BY_RANK, 1)         \
    X(EN_RANK_PREWARD_TYPE_BY_SCORE, 2)

// This type begins with EN in capitals, and token pasting keeps letter case: its table is
// kENRankScoreSettleType, and the line in GS_DATA_ENUMS has to use the same capitals to reach this
// list.
#define GS_DATA_ENUM_ENRankScoreSettleType(X) \
    X(EN_RANK_SCORE_SETTLE_NONE, 0)           \
    X(EN_RANK_SCORE_SETTLE_SUB_SCORE, 1)      \
    X(EN_RANK_SCORE_SETTLE_RESET_SCORE, 2)    \
    X(EN_RANK_SCORE_SETTLE_RECENT_BATTLE_COUNT, 3)

// Two names end in _CLEAR, 3 and 4, so the ending does not identify a constant. Their last eight
// bytes differ as well, D_CLEAR against preceding letters aside, but their lengths already
// separate them.
#define GS_DATA_ENUM_EnRankSettlementType(X)      \
    X(EN_RANK_SETTLEMENT_TYPE_NONE, 0)            \
    X(EN_RANK_SETTLEMENT_TYPE_IMAGE, 1)           \
    X(EN_RANK_SETTLEMENT_TYPE_ABC_BOARD_KEEP, 2)  \
    X(EN_RANK_SETTLEMENT_TYPE_ABC_BOARD_CLEAR, 3) \
    X(EN_RANK_SETTLEMENT_TYPE_ORIGINAL_AND_CLEAR, 4)

// DEFULT is the spelling in the table. A name ending in DEFAULT is one byte longer, falls in
// another length bucket and gives size(), 2.
#define GS_DATA_ENUM_EnRankSortType(X) \
    X(EN_RANK_SORT_TYPE_DEFULT, 0)     \
    X(EN_RANK_SORT_TYPE_EQUAL_SCORE, 1)

// Number 0 is RANDOM, a named constant, so nothing in this list stands for an unset type.
#define GS_DATA_ENUM_EnRefreshPoolType(X) \
    X(EN_REFRESH_POOL_TYPE_RANDOM, 0)     \
    X(EN_REFRESH_POOL_TYPE_REMOVE_DUPLICATE, 1)

// The STARSILVER_FORCE names start at 101 with FIGHTER, not with SWORDMASTER, so they lie 99 above
// their plain counterparts: FIGHTER 2 and 101, ROGUE 3 and 102, PRIEST 4 and 103. Subtracting 100
// would give the wrong career. Sparse, 12 constants, with these three at positions 9 to 11.
#define GS_DATA_ENUM_EnRoleCareerType(X)            \
    X(EN_ROLE_CAREER_INVALID, 0)                    \
    X(EN_ROLE_CAREER_SWORDMASTER, 1)                \
    X(EN_ROLE_CAREER_FIGHTER, 2)                    \
    X(EN_ROLE_CAREER_ROGUE, 3)                      \
    X(EN_ROLE_CAREER_PRIEST, 4)                     \
    X(EN_ROLE_CAREER_WIZARD, 5)                     \
    X(EN_ROLE_CAREER_DEATHKNIGHT, 6)                \
    X(EN_ROLE_CAREER_LICH, 7)                       \
    X(EN_ROLE_CAREER_DRUID_PANTHER, 8)              \
    X(EN_ROLE_CAREER_STARSILVER_FORCE_FIGHTER, 101) \
    X(EN_ROLE_CAREER_STARSILVER_FORCE_ROGUE, 102)   \
    X(EN_ROLE_CAREER_STARSILVER_FORCE_PRIEST, 103)

// INVALID is 127 here, at position 4, and 0 is NONE, whereas INVALID is 0 in EnRoleRaceType and
// EnRoleCareerType. Nor is INVALID the unnamed kind: that is size(), 5, the answer for numbers
// such as 4 or 126.
#define GS_DATA_ENUM_EnRoleGenderType(X) \
    X(EN_ROLE_GENDER_NONE, 0)            \
    X(EN_ROLE_GENDER_MALE, 1)            \
    X(EN_ROLE_GENDER_FEMALE, 2)          \
    X(EN_ROLE_GENDER_UNDEAD, 3)          \
    X(EN_ROLE_GENDER_INVALID, 127)

// UNDEAD is 3 both here and in EnRoleGenderType. The RACE and GENDER parts keep the two names
// different, as the rule of unique names across all enums asks.
#define GS_DATA_ENUM_EnRoleRaceType(X) \
    X(EN_ROLE_RACE_INVALID, 0)         \
    X(EN_ROLE_RACE_HUMAN, 1)           \
    X(EN_ROLE_RACE_NIGHT_ELF, 2)       \
    X(EN_ROLE_RACE_UNDEAD, 3)

// The names ending in Q and E have equal length and differ only in that last byte. Letter case
// counts, so a name ending in a small q finds nothing and gives size(), 3.
#define GS_DATA_ENUM_EnRoleSkillPositionType(X) \
    X(EN_ROLE_SKILL_POSITION_INVALID, 0)        \
    X(EN_ROLE_SKILL_POSITION_Q, 1)              \
    X(EN_ROLE_SKILL_POSITION_E, 2)

// Number 0 is NORMAL, so a zero is a named category. HEIRLOOM is 1 here but 30 in
// EnFacadeSkinSecondSortType.
#define GS_DATA_ENUM_EnSkinCategoryType(X) \
    X(EN_SKIN_CATEGORY_TYPE_NORMAL, 0)     \
    X(EN_SKIN_CATEGORY_TYPE_HEIRLOOM, 1)

// Not in ascending order: 71 and 72 are listed after 102, at positions 28 and 29, while 66 is at
// 24 and 81 at 25. In by_number, positions 28 and 29 stand between 24 and 25, and the search for
// 71 depends on that. Sparse, 32 constants. Number 61, BARE_HANDS in EnGearEquipSubType, is absent
// here and gives size(). HEAVY_CROSS_BOW has an underscore that HEAVY_CROSSBOW in that enum lacks,
// though both are 81.
#define GS_DATA_ENUM_EnSkinSlotType(X)        \
    X(EN_SKIN_SLOT_TYPE_NONE, 0)              \
    X(EN_SKIN_SLOT_TYPE_CLOTH_CHEST, 1)       \
    X(EN_SKIN_SLOT_TYPE_CLOTH_TROUSERS, 2)    \
    X(EN_SKIN_SLOT_TYPE_CLOTH_HELMET, 3)      \
    X(EN_SKIN_SLOT_TYPE_CLOTH_SHOE, 4)        \
    X(EN_SKIN_SLOT_TYPE_CLOTH_GLOVE, 5)       \
    X(EN_SKIN_SLOT_TYPE_LEATHER_CHEST, 11)    \
    X(EN_SKIN_SLOT_TYPE_LEATHER_TROUSERS, 12) \
    X(EN_SKIN_SLOT_TYPE_LEATHER_HELMET, 13)   \
    X(EN_SKIN_SLOT_TYPE_LEATHER_SHOE, 14)     \
    X(EN_SKIN_SLOT_TYPE_LEATHER_GLOVE, 15)    \
    X(EN_SKIN_SLOT_TYPE_PLATE_CHEST, 21)      \
    X(EN_SKIN_SLOT_TYPE_PLATE_TROUSERS, 22)   \
    X(EN_SKIN_SLOT_TYPE_PLATE_HELMET, 23)     \
    X(EN_SKIN_SLOT_TYPE_PLATE_SHOE, 24)       \
    X(EN_SKIN_SLOT_TYPE_PLATE_GLOVE, 25)      \
    X(EN_SKIN_SLOT_TYPE_CLOAK, 31)            \
    X(EN_SKIN_SLOT_TYPE_HEADDRESS, 32)        \
    X(EN_SKIN_SLOT_TYPE_TORCH, 41)            \
    X(EN_SKIN_SLOT_TYPE_POTION, 51)           \
    X(EN_SKIN_SLOT_TYPE_SWORD, 62)            \
    X(EN_SKIN_SLOT_TYPE_SHIELD, 63)           \
    X(EN_SKIN_SLOT_TYPE_LONG_SWORD, 64)       \
    X(EN_SKIN_SLOT_TYPE_DAGGER, 65)           \
    X(EN_SKIN_SLOT_TYPE_MACE, 66)             \
    X(EN_SKIN_SLOT_TYPE_HEAVY_CROSS_BOW, 81)  \
    X(EN_SKIN_SLOT_TYPE_STAFF, 101)           \
    X(EN_SKIN_SLOT_TYPE_RELIC, 102)           \
    X(EN_SKIN_SLOT_TYPE_ATTACHING_WAIST, 71)  \
    X(EN_SKIN_SLOT_TYPE_ATTACHING_BACK, 72)   \
    X(EN_SKIN_SLOT_TYPE_KILLING_EFFECT, 151)  \
    X(EN_SKIN_SLOT_TYPE_HEADFRAME, 201)

// GEAR_SET is 2 here, 5 in EnGearInlaidShapeType and 65 as GEM_GEAR_SET in EnItemMinorType, so the
// number means nothing without its enum.
#define GS_DATA_ENUM_EnTradeItemRequireType(X)  \
    X(EN_TRADE_ITEM_REQUIRE_TYPE_NONE, 0)       \
    X(EN_TRADE_ITEM_REQUIRE_TYPE_CORRUPTION, 1) \
    X(EN_TRADE_ITEM_REQUIRE_TYPE_GEAR_SET, 2)

// UNKNOW, as in EnDLCType, is the exact text to look up. AUCTION is 1 here and 3 in
// EnTradeTicketType.
#define GS_DATA_ENUM_EnTradeMarketType(X) \
    X(EN_TRADE_MARKET_TYPE_UNKNOW, 0)     \
    X(EN_TRADE_MARKET_TYPE_AUCTION, 1)    \
    X(EN_TRADE_MARKET_TYPE_HOMOGENEOUS, 2)

// Only the first constant says MATCH; 1 and 2 begin with EN_TRADE_PRICE_METHOD_, like the
// constants of EnTradePriceMethod, so the prefix does not tell the enum. Adding TIME or PRICE to
// that other list under this prefix would break the rule of names unique across all enums, and
// make_index, which sees one enum at a time, would not notice.
#define GS_DATA_ENUM_EnTradeMatchMethod(X) \
    X(EN_TRADE_MATCH_METHOD_RANDOM, 0)     \
    X(EN_TRADE_PRICE_METHOD_TIME, 1)       \
    X(EN_TRADE_PRICE_METHOD_PRICE, 2)

// Number 0 is AUTO, so a zero is a named method. The LOCK name is the start of the LOCK_BY_CONFIG
// name, and the lookup tells 1 from 2 by length.
#define GS_DATA_ENUM_EnTradePriceMethod(X) \
    X(EN_TRADE_PRICE_METHOD_AUTO, 0)       \
    X(EN_TRADE_PRICE_METHOD_LOCK, 1)       \
    X(EN_TRADE_PRICE_METHOD_LOCK_BY_CONFIG, 2)

// UNKNOW, 0, is a named constant and not the unnamed kind: number 4 gives position 4, not 0.
#define GS_DATA_ENUM_EnTradeTicketType(X) \
    X(EN_TRADE_TICKET_TYPE_UNKNOW, 0)     \
    X(EN_TRADE_TICKET_TYPE_PURCHASE, 1)   \
    X(EN_TRADE_TICKET_TYPE_FIXED, 2)      \
    X(EN_TRADE_TICKET_TYPE_AUCTION, 3)

// The highest numbers of all the lists. Sparse: 1200000 to 1200005 are at positions 1 to 6 and
// 1200012 to 1200037 at 7 to 32; the six numbers between them give size(), 33. An array indexed by
// number would need over a million entries, while the binary search needs a handful of steps.
// CASTLE_HELL and DUNGEON_HELL, 1200036 and 1200037, stand apart from NORMAL and HARD at 1200020
// to 1200023, so a range test over those four misses them.
#define GS_DATA_ENUM_EnUnlockModuleID(X)                          \
    X(EN_UNLOCK_MODULE_ID_NULL, 0)                                \
    X(EN_UNLOCK_MODULE_ID_LOGIN, 1200000)                         \
    X(EN_UNLOCK_MODULE_ID_CHAT, 1200001)                          \
    X(EN_UNLOCK_MODULE_ID_CHAT_SILENCE, 1200002)                  \
    X(EN_UNLOCK_MODULE_ID_FRIEND, 1200003)                        \
    X(EN_UNLOCK_MODULE_ID_TEAM, 1200004)                          \
    X(EN_UNLOCK_MODULE_ID_CHAT_VOICE, 1200005)                    \
    X(EN_UNLOCK_MODULE_ID_TRADE_HOMOGENEOUS_SELL, 1200012)        \
    X(EN_UNLOCK_MODULE_ID_TRADE_HOMOGENEOUS_BUY, 1200013)         \
    X(EN_UNLOCK_MODULE_ID_TRADE_AUCTION_SELL, 1200014)            \
    X(EN_UNLOCK_MODULE_ID_TRADE_AUCTION_BUY, 1200015)             \
    X(EN_UNLOCK_MODULE_ID_CHAT_ONLY_ENGLISH, 1200016)             \
    X(EN_UNLOCK_MODULE_ID_RANK, 1200017)                          \
    X(EN_UNLOCK_MODULE_ID_FRIEND_SEARCH_BY_CREATE_INDEX, 1200018) \
    X(EN_UNLOCK_MODULE_ID_POPUP_NOTICE, 1200019)                  \
    X(EN_UNLOCK_MODULE_ID_CASTLE_NORMAL, 1200020)                 \
    X(EN_UNLOCK_MODULE_ID_CASTLE_HARD, 1200021)                   \
    X(EN_UNLOCK_MODULE_ID_DUNGEON_NORMAL, 1200022)                \
    X(EN_UNLOCK_MODULE_ID_DUNGEON_HARD, 1200023)                  \
    X(EN_UNLOCK_MODULE_ID_PVP, 1200024)                           \
    X(EN_UNLOCK_MODULE_ID_PRIVATE_ROOM, 1200025)                  \
    X(EN_UNLOCK_MODULE_ID_ACTIVITY, 1200026)                      \
    X(EN_UNLOCK_MODULE_ID_SMITH_REPAIR, 1200027)                  \
    X(EN_UNLOCK_MODULE_ID_SMITH_DISMANTLE, 1200028)               \
    X(EN_UNLOCK_MODULE_ID_REPORT, 1200029)                        \
    X(EN_UNLOCK_MODULE_ID_TRADE_ENTRY, 1200030)                   \
    X(EN_UNLOCK_MODULE_ID_MARKET_ENTRY, 1200031)                  \
    X(EN_UNLOCK_MODULE_ID_PVP_6V6, 1200032)                       \
    X(EN_UNLOCK_MODULE_ID_STARSILVER, 1200033)                    \
    X(EN_UNLOCK_MODULE_ID_SKIN, 1200034)                          \
    X(EN_UNLOCK_MODULE_ID_HEIRLOOM, 1200035)                      \
    X(EN_UNLOCK_MODULE_ID_CASTLE_HELL, 1200036)                   \
    X(EN_UNLOCK_MODULE_ID_DUNGEON_HELL, 1200037)

// ONLYRIGHT, ONLYLEFT and BOTHHAND are single words and are matched that way. Sparse, because 11
// and 12 are at positions 4 and 5, and 4 to 10 give size(), 6. CONSUMABLE and THROWABLE are 11 and
// 12 here but 21 and 22 in EnItemUeType.
#define GS_DATA_ENUM_EnWeaponEquipType(X)  \
    X(EN_WEAPON_EQUIP_TYPE_NONE, 0)        \
    X(EN_WEAPON_EQUIP_TYPE_ONLYRIGHT, 1)   \
    X(EN_WEAPON_EQUIP_TYPE_ONLYLEFT, 2)    \
    X(EN_WEAPON_EQUIP_TYPE_BOTHHAND, 3)    \
    X(EN_WEAPON_EQUIP_TYPE_CONSUMABLE, 11) \
    X(EN_WEAPON_EQUIP_TYPE_THROWABLE, 12)

// The register of the enums. E receives the type and a snake-case name, and an expansion may
// ignore the second, as the table macros do. The type is pasted after GS_DATA_ENUM_ to reach its
// list and after k to name its table, so spelling and letter case must agree with the list macro.
// A list that is not entered here gets no table. The order of the lines sets only the order of
// declarations and definitions; no lookup depends on it.
#define GS_DATA_ENUMS(E)                                                     \
    E(DSettleInterFaceType, d_settle_inter_face_type)                        \
    E(DStatisticsPVPMode, d_statistics_pvp_mode)                             \
    E(EnActivityType, en_activity_type)                                      \
    E(EnAffixCorruptionGroup, en_affix_corruption_group)                     \
    E(EnAffixCorruptionType, en_affix_corruption_type)                       \
    E(EnBattleAffixEffectiveLocation, en_battle_affix_effective_location)    \
    E(EnBattleAffixType, en_battle_affix_type)                               \
    E(EnBattleGameplayPlayerSceneTag, en_battle_gameplay_player_scene_tag)   \
    E(EnDLCType, en_dlc_type)                                                \
    E(EnDsBattleScenesType, en_ds_battle_scenes_type)                        \
    E(EnDSPlayerActorStatusType, en_ds_player_actor_status_type)             \
    E(EnEnvironmentType, en_environment_type)                                \
    E(EnErrorCodePopupMode, en_error_code_popup_mode)                        \
    E(EnFacadeAccessType, en_facade_access_type)                             \
    E(EnFacadeSkinFirstSortType, en_facade_skin_first_sort_type)             \
    E(EnFacadeSkinSecondSortType, en_facade_skin_second_sort_type)           \
    E(EnFacadeSkinThirdSortType, en_facade_skin_third_sort_type)             \
    E(EnFacadeType, en_facade_type)                                          \
    E(EnForceType, en_force_type)                                            \
    E(EnGearElement, en_gear_element)                                        \
    E(EnGearEquipmentType, en_gear_equipment_type)                           \
    E(EnGearEquipSubType, en_gear_equip_sub_type)                            \
    E(EnGearInlaidShapeType, en_gear_inlaid_shape_type)                      \
    E(EnItemBringoutInGameLimitType, en_item_bringout_in_game_limit_type)    \
    E(EnItemChgMainType, en_item_chg_main_type)                              \
    E(EnItemChgSubType, en_item_chg_sub_type)                                \
    E(EnItemDynamicType, en_item_dynamic_type)                               \
    E(EnItemMajorType, en_item_major_type)                                   \
    E(EnItemMinorType, en_item_minor_type)                                   \
    E(EnItemRarity, en_item_rarity)                                          \
    E(EnItemStorageType, en_item_storage_type)                               \
    E(EnItemType, en_item_type)                                              \
    E(EnItemUeType, en_item_ue_type)                                         \
    E(EnItemWearingPart, en_item_wearing_part)                               \
    E(EnLootUnluckyType, en_loot_unlucky_type)                               \
    E(EnLotteryAccessToKeysType, en_lottery_access_to_keys_type)             \
    E(EnLotteryItemType, en_lottery_item_type)                               \
    E(EnMarketType, en_market_type)                                          \
    E(EnQuestDisplayType, en_quest_display_type)                             \
    E(EnQuestProgressCountType, en_quest_progress_count_type)                \
    E(EnQuestProgressType, en_quest_progress_type)                           \
    E(EnQuestProgressValueCompareType, en_quest_progress_value_compare_type) \
    E(EnQuestRewardGiveOutType, en_quest_reward_give_out_type)               \
    E(EnQuestTirggerType, en_quest_tirgger_type)                             \
    E(EnQuestType, en_quest_type)                                            \
    E(EnRankLockType, en_rank_lock_type)                                     \
    E(EnRankPeriodRewardType, en_rank_period_reward_type)                    \
    E(ENRankScoreSettleType, en_rank_score_settle_type)                      \
    E(EnRankSettlementType, en_rank_settlement_type)                         \
    E(EnRankSortType, en_rank_sort_type)                                     \
    E(EnRefreshPoolType, en_refresh_pool_type)                               \
    E(EnRoleCareerType, en_role_career_type)                                 \
    E(EnRoleGenderType, en_role_gender_type)                                 \
    E(EnRoleRaceType, en_role_race_type)                                     \
    E(EnRoleSkillPositionType, en_role_skill_position_type)                  \
    E(EnSkinCategoryType, en_skin_category_type)                             \
    E(EnSkinSlotType, en_skin_slot_type)                                     \
    E(EnTradeItemRequireType, en_trade_item_require_type)                    \
    E(EnTradeMarketType, en_trade_market_type)                               \
    E(EnTradeMatchMethod, en_trade_match_method)                             \
    E(EnTradePriceMethod, en_trade_price_method)                             \
    E(EnTradeTicketType, en_trade_ticket_type)                               \
    E(EnUnlockModuleID, en_unlock_module_id)                                 \
    E(EnWeaponEquipType, en_weapon_equip_type)

// Without extern, a const object at namespace scope would be local to its source file. The
// definitions in enum_names.cpp take their linkage from this declaration, so that file has to
// include this header.
#define GS_DATA_ENUM_DECLARE_TABLE_(Type, snake) extern const EnumTable k##Type;
// For EnItemRarity this declares kEnItemRarity, which is then passed to a lookup, as in
// enum_kind_of_number(kEnItemRarity, 5). The helper macro is removed afterwards, while the list
// macros stay defined for includers to expand.
GS_DATA_ENUMS(GS_DATA_ENUM_DECLARE_TABLE_)
#undef GS_DATA_ENUM_DECLARE_TABLE_

}  // namespace data_root
