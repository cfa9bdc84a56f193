#include "gs_sim/skills/class_skills.hpp"

#include <algorithm>
#include <array>

namespace gs_sim {

double class_skills_power_of(const whorl::World& world, whorl::Entity actor) {
    const Power* p = world.is_alive(actor) ? world.get<Power>(actor) : nullptr;
    return p ? p->current : 0.0;
}

void class_skills_spend_power(whorl::World& world, whorl::Entity actor, double amount) {
    if (!(amount > 0.0) || !world.is_alive(actor) || !world.has<Power>(actor)) return;
    Power* p = world.get_mut<Power>(actor);
    p->current = std::max(p->current - amount, 0.0);
}

void class_skills_gain_power(whorl::World& world, whorl::Entity attacker) {
    if (!world.is_alive(attacker) || !world.has<Power>(attacker)) return;
    Power* p = world.get_mut<Power>(attacker);
    // std::min keeps the sum when the maximum is NaN.
    p->current = std::min(p->current + kPowerPerHit, p->params[0]);
}

std::uint8_t class_skill_slot(SkillKind kind) {
    static constexpr std::array<SkillKind, 18> kSecondSlot{1,  3,  6,  8,  10, 11, 13, 15, 17,
                                                           19, 21, 23, 26, 27, 28, 29, 30, 31};
    return std::find(kSecondSlot.begin(), kSecondSlot.end(), kind) != kSecondSlot.end() ? 1 : 0;
}

}  // namespace gs_sim
