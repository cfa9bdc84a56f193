#pragma once
// Breakable prop records of `recovered/destroyables.json`: one tolerant entry
// reader, and the load-once table built with it.
#include <cstdint>
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/readers/blueprint.hpp"

namespace gs_sim {

struct DestroyableDef {
    std::string name;
    std::string model;
    glm::vec3 scale{0.0f};
    glm::vec3 center{0.0f};
    glm::vec3 half{0.0f};
    double hp = 50;
    std::string sound;
    std::uint32_t source = 0;
    bool operator==(const DestroyableDef&) const = default;
};

using DestroyableTable = std::map<std::string, std::shared_ptr<const DestroyableDef>, std::less<>>;

inline constexpr std::string_view kDestroyablesFile = "recovered/destroyables.json";

// One member of the top-level object; every member gives a definition.
DestroyableDef destroyable_entry(std::string_view name, const Json& value);
// Every member of the top-level object, in ascending key order.
DestroyableTable destroyables_from_document(const Json& document);
// Missing, unreadable or invalid files give an empty table.
DestroyableTable destroyables_load_defs(const AssetRoot& root);
const DestroyableTable& destroyables_table();

}  // namespace gs_sim
