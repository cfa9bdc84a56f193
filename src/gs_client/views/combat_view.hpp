#pragma once
// The combat view's developer switches: automatic attacks, skills and walking.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gs_client {

struct AutoAttack {
    bool on = false;
};

struct AutoSkill {
    std::uint32_t start_frame = 0;
    bool skill_q = false;
    bool skill_e = false;
};

struct AutoWalk {
    bool walk = false;
    bool sprint = false;
};

}  // namespace gs_client
