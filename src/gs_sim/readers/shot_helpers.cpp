/*
 * Turns uniform random draws into shot directions with a magnitude, and finds ground heights by
 * casting rays down through the physics world; the two functions share no state.
 */
#include "gs_sim/readers/shot_helpers.hpp"

#include <cmath>

#include "whorl/physics/physics.hpp"

namespace gs_sim {

std::vector<glm::vec4> melee_random_points(std::uint32_t n, Range e, Range t, Range v,
                                           glm::vec2 base, SimRng& rng) {
    constexpr float kDeg = 0.017453292f;
    std::vector<glm::vec4> out;
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Separate declarators run left to right, so elevation, turn and magnitude take their
        // draws in that order; reordering them changes the shots a seed gives.
        const float u1 = sim_rng_f32(rng), u2 = sim_rng_f32(rng), u3 = sim_rng_f32(rng);
        const float el = (e.min + u1 * (e.max - e.min)) * kDeg;
        const float tu = (t.min + u2 * (t.max - t.min)) * kDeg;
        const float mag = v.min + u3 * (v.max - v.min);
        const float ct = std::cos(tu), st = std::sin(tu), se = std::sin(el);
        // With base (1, 0), elevation 90 and turn 90 this gives (0, 1, 0); elevation 0 gives (0,
        // 0, 1) whatever the turn.
        out.emplace_back((ct * base.x - st * base.y) * se, (ct * base.y + st * base.x) * se,
                         std::cos(el), mag);
    }
    return out;
}

std::vector<float> melee_ground_heights(whorl::World& world, std::span<const glm::vec3> points,
                                        float start, float max_drop, float fallback,
                                        const std::function<bool(whorl::Entity)>& accept) {
    whorl::physics::QueryFilter filter = whorl::physics::QueryFilter::from_mask(3);
    filter.predicate = accept;
    std::vector<float> out;
    out.reserve(points.size());
    for (const auto& p : points) {
        auto hit = whorl::physics::cast_ray(world, glm::vec3(p.x, p.y, start), glm::vec3(0, 0, -1),
                                            max_drop, true, filter);
        // A start of 500 and a hit at 120 give 380; a miss still adds an entry, so results stay
        // aligned with `points`.
        out.push_back(hit ? start - hit->distance : fallback);
    }
    return out;
}

}  // namespace gs_sim
