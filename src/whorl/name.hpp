#pragma once
// A name an entity carries for lookups by name (scene nodes, bones, views).
#include <string>

namespace whorl {

struct EntityName {
    std::string value;
    bool operator==(const EntityName&) const = default;
};

}  // namespace whorl
