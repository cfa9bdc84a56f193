#pragma once
// Reading a heavy crossbow's `CrossbowSpec` from its weapon definition, its
// ability set and the weapon imports: magazine and ammunition item, the
// shot, reload and aim abilities with their montages, the bolt with its
// freezing and burning, and the aim camera.
//
// The first failure ends the load with one message; optional values take
// their defaults. Runs on the game-data thread and reads files only.
//
//   auto spec = load_crossbow_spec(root, "/Game/.../WID_HeavyCrossbow_Base", set, imports);
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gs_sim/core/components.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/weapons/weapons_load.hpp"
#include "whorl/error.hpp"

namespace gs_sim {

whorl::Result<CrossbowSpec> load_crossbow_spec(const AssetRoot& root,
                                               std::string_view definition_path,
                                               std::string_view ability_set_path,
                                               const WeaponImports& imports);

// The first import of `asset` that `wanted` accepts, else the first found in
// its ability imports ("GA_ZHQ_..."), down to `depth` levels of them.
std::optional<std::string> imports_find_recursive(std::string_view asset,
                                                  const WeaponImports& imports,
                                                  const std::function<bool(std::string_view)>& wanted,
                                                  int depth = 3);

// The definition path of a weapon kind: "/Game/ZHQ/Equipment/Weapon/<kind>/GameAbility/WID_<kind>_Base".
std::string crossbow_definition_path(std::string_view kind);

}  // namespace gs_sim
