#pragma once
// The text form of the player's profile (save/profile.json): the writer of the
// whole file and of its item-holding records, and the reader that builds the
// records back from the parsed document.
//
// Reading works on the parsed document (the file is small and its "version"
// is checked before anything else). Every record is read from an object
// (keys in byte order, unknown keys dropped, the first bad value ending the
// read) or, below the top level, from an array of its fields in declaration
// order. Failures carry the message of the first error met, with no position.
//
// Writing goes in one pass into the writer's buffer, every key of every record
// in declaration order, defaults included, two-space indentation.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/core/inventory.hpp"
#include "gs_sim/readers/skill_kind.hpp"
#include "whorl/json_document.hpp"
#include "whorl/json_writer.hpp"

namespace gs_sim {

struct Profile {
    std::uint32_t version = 1;
    std::optional<EnRoleCareerType> career;  // none: no class picked
    std::uint64_t gold = 0;
    Inventory character;
    Inventory stash;
    std::uint32_t runs = 0;
    std::uint32_t extractions = 0;
    std::uint32_t deaths = 0;
    std::optional<SkillPair> skills;
    std::optional<std::string> map;
    std::uint32_t level = 1;
    std::uint32_t exp = 0;

    bool operator==(const Profile&) const = default;
};

// The profile's keys in field order: "version", "career", "gold", "character",
// "stash", "runs", "extractions", "deaths", "skills", "map", "level", "exp".
inline constexpr std::size_t kProfileFieldCount = 12;
// The field index of a key (exact match), or kProfileFieldCount for any other.
std::size_t profile_match_field(std::string_view key) noexcept;

// ---------------------------------------------------------------- writing

// Each writes one value (an object) at the writer's current position; the
// caller has written the key when the value is an object member.
void profile_write_item(whorl::json::Writer& w, const Item& item);
void profile_write_item_instance(whorl::json::Writer& w, const ItemInstance& item);
void profile_write_bag_entry(whorl::json::Writer& w, const BagEntry& entry);
void profile_write_inventory(whorl::json::Writer& w, const Inventory& inventory);
// The "skills" member (the two skill names, or null) and the "map" member
// (the name, or null) of the profile object being written.
void profile_write_skills_field(whorl::json::Writer& w, const std::optional<SkillPair>& skills);
void profile_write_map_field(whorl::json::Writer& w, const std::optional<std::string>& map);

// The whole file text: the profile object, with no line break after it.
std::string profile_to_json(const Profile& profile);

// ---------------------------------------------------------------- reading

whorl::json::Result<AffixSource> affix_source_read(const whorl::json::Document& value);
whorl::json::Result<Affix> affix_read_map(const whorl::json::Document& value);
whorl::json::Result<Item> item_read(const whorl::json::Document& value);
whorl::json::Result<ItemInstance> item_instance_read(const whorl::json::Document& value);
whorl::json::Result<BagEntry> bag_entry_read_map(const whorl::json::Document& value);
whorl::json::Result<Inventory> inventory_read(const whorl::json::Document& value);
// An inventory's "worn" object: every key must be a wearing-part constant name.
whorl::json::Result<WornItems> worn_items_read(const whorl::json::Document& value);

// An item's affix list and an inventory's bag list, in array order; the first
// failing element fails the list and nothing read before it is kept.
whorl::json::Result<std::vector<Affix>> profile_read_affixes(const whorl::json::Document& array);
whorl::json::Result<std::vector<BagEntry>> profile_read_bag_entries(
    const whorl::json::Document& array);

// The profile from the parsed file. The caller has checked "version".
whorl::json::Result<Profile> profile_from_json(const whorl::json::Document& document);

}  // namespace gs_sim
