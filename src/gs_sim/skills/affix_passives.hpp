#pragma once
// The legendary passive table, built once when the game data is built: for
// every item that can carry a legendary affix, its decoded passives.
//
// Two sources fill it: the legendary rules of the affix templates (ability
// set -> granted abilities -> one passive each) and the "GA_" blueprints in
// the folder of the item's weapon blueprint. A granted ability no decoder
// knows is reported once by name, for the log.
//
//   auto loaded = affixes_load_passives(root, tables);
//   if (loaded) world.insert_resource(std::move(loaded->table));
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/skills/affixes.hpp"
#include "whorl/error.hpp"

namespace gs_sim {

struct ConfigTables;

// The FNV-1a hash of a passive's asset name.
std::uint32_t affix_passive_id(std::string_view asset_name);

// (magnitude, duration, stack limit) of the named modifier of an effect.
struct GeModifier {
    double magnitude = 0;
    float secs = 0;
    std::uint8_t stack_limit = 1;
};
std::optional<GeModifier> affix_ge_modifier(const AssetRoot& root, std::string_view reference,
                                            std::string_view attribute);

// The "Effect"."ObjectPath" text of the first chain level that has "Effect";
// nothing when that value holds no text.
std::optional<std::string> affix_chain_effect_path(const std::vector<ClassChainLevel>& chain);

// One granted ability: `path` a package path, `name` its last segment,
// `imports` the assets it imports.
std::optional<AffixPassive> affix_decode_passive(const AssetRoot& root, std::string_view path,
                                                 std::string_view name,
                                                 std::span<const std::string> imports);

// The imports of the asset called `name`: the imported text of every
// (asset path, import) line whose path, ".uasset" cut off, ends with
// "/<name>", in line order.
std::vector<std::string> affix_imports_of(
    std::span<const std::pair<std::string, std::string>> lines, std::string_view name);

struct LoadedPassives {
    LegendaryPassives table;
    std::vector<std::string> not_modelled;
};
whorl::Result<LoadedPassives> affixes_load_passives(const AssetRoot& root,
                                                    const ConfigTables& tables);

}  // namespace gs_sim
