#pragma once
// The weapon view's developer switches: the shown weapon and the actions
// on given frames.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gs_client {

struct ViewWeapon {
    std::optional<std::int32_t> item;
};

struct DevWield {
    std::optional<std::pair<std::int32_t, std::optional<std::int32_t>>> item;
};

struct DevSwitchAt {
    std::optional<std::uint32_t> frame;
};

struct DevInteractAt {
    std::optional<std::uint32_t> frame;
};

struct DevTriggerAt {
    std::optional<std::uint32_t> frame;
};

struct DevSummonDragonAt {
    std::optional<std::uint32_t> frame;
};

struct DevAttackAt {
    std::optional<std::uint32_t> frame;
};

}  // namespace gs_client
