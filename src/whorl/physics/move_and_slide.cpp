// Moving a convex shape through the world: push-out, sweeps that stop a
// skin short and slide along what they meet, and a last push-out.
#include "whorl/physics/internal.hpp"

namespace whorl::physics {

using namespace internal;

namespace {

// Removes from `v` what points into any of the planes: along the one plane
// that leaves it clear of the others, else along the crease of two, else all.
glm::vec3 project_on_planes(glm::vec3 v, const std::vector<glm::vec3>& planes) {
    constexpr float eps = 1e-5f;
    auto clear_of_all = [&](glm::vec3 c) {
        for (glm::vec3 n : planes) {
            if (glm::dot(c, n) < -eps) return false;
        }
        return true;
    };
    if (clear_of_all(v)) return v;
    for (glm::vec3 n : planes) {
        float d = glm::dot(v, n);
        if (d >= 0.0f) continue;
        glm::vec3 c = v - d * n;
        if (clear_of_all(c)) return c;
    }
    for (std::size_t i = 0; i < planes.size(); ++i) {
        for (std::size_t j = i + 1; j < planes.size(); ++j) {
            glm::vec3 crease = glm::cross(planes[i], planes[j]);
            float len = glm::length(crease);
            if (len < 1e-6f) continue;
            crease /= len;
            glm::vec3 c = crease * glm::dot(v, crease);
            if (clear_of_all(c)) return c;
        }
    }
    return glm::vec3(0.0f);
}

void remember_plane(std::vector<glm::vec3>& planes, glm::vec3 n, const MoveAndSlideConfig& cfg) {
    for (glm::vec3 p : planes) {
        if (glm::dot(p, n) >= cfg.plane_merge_cos) return;
    }
    if (planes.size() < cfg.max_planes) planes.push_back(n);
}

glm::vec3 push_out(World& world, const Collider& collider, const btConvexShape& shape,
                   glm::vec3 pos, glm::quat rot, const MoveAndSlideConfig& cfg, float unit,
                   const QueryFilter& filter,
                   const std::function<void(const SlideContact&)>& on_contact,
                   std::optional<LocalQueries>& regathered, bool& settled) {
    settled = false;
    const float tolerance = cfg.penetration_tolerance * unit;
    const float max_step = cfg.max_correction * unit;
    // One list serves every pass.
    const ContactList list;
    std::vector<Contact>& cs = *list;
    // A capsule pushed out of the region gathered for its move (in a packed
    // crowd a push is often deeper than the region's room) gathers again
    // round where it stands, with room for the pushes to come, so that each
    // pass after it does not search the broad phase alone. Only from the
    // second pass: most push-outs end at the first. The region is the
    // caller's, which keeps it for the sweeps from where the push ends. The
    // answers are the same either way (see LocalQueries).
    const Capsule* capsule = std::get_if<Capsule>(&collider.shape);
    // A shape squeezed between bodies that leave it no room (a capsule in a
    // packed crowd) is pushed out of the deepest overlap into another, pass
    // after pass, to the last one. Each pass depends on the position alone
    // (nothing moves meanwhile), so once a position comes back bit for bit
    // the passes after it go round the same loop: the rest are played back
    // from the record, the same contacts reported in the same order, instead
    // of worked out again. The end is where the loop stands at the last pass.
    // (Plain fields, left unset until a pass writes them: most push-outs
    // end at their first pass.)
    struct Pass {
        glm::vec3 from, point, normal;
        std::uint64_t other;
    };
    std::array<Pass, 16> passes;
    const auto played_back = [&](int i) {
        for (int j = 0; j < i; ++j) {
            if (std::memcmp(&passes[j].from, &pos, sizeof pos) != 0) continue;
            const int loop = i - j;
            if (on_contact) {
                for (int k = i; k < cfg.depenetration_iterations; ++k) {
                    const Pass& p = passes[j + (k - j) % loop];
                    on_contact(SlideContact{Entity::from_bits(p.other), p.point, p.normal, false});
                }
            }
            pos = passes[j + (cfg.depenetration_iterations - j) % loop].from;
            return true;
        }
        return false;
    };
    for (int i = 0; i < cfg.depenetration_iterations; ++i) {
        if (static_cast<std::size_t>(i) < passes.size() && played_back(i)) break;
        const btTransform at = pose(pos, rot);
        if (capsule != nullptr && i > 0) {
            btVector3 lo, hi;
            shape_bounds(shape, at, lo, hi);
            if (std::isfinite(lo.x() + lo.y() + lo.z() + hi.x() + hi.y() + hi.z()) &&
                region_covering(world, lo, hi, 0.0f) == nullptr) {
                const float room = 2.0f * capsule_radius(*capsule);
                const btVector3 pad(room, room, room);
                regathered.reset();
                regathered.emplace(world, gl(lo - pad), gl(hi + pad));
            }
        }
        contacts(world, collider, shape, at, 0.0f, filter, cs, true);
        const Contact* c = deepest(cs);
        // Ended where a pass finds nothing to push: a push-out from there
        // would end there at its first pass, reporting nothing.
        settled = true;
        if (c == nullptr || -c->distance <= tolerance) break;
        glm::vec3 n = unit_or_zero(c->normal);
        if (n == glm::vec3(0.0f)) break;
        settled = false;
        const Entity other = entity_of(c->other);
        if (on_contact) on_contact(SlideContact{other, c->point, n, false});
        if (static_cast<std::size_t>(i) < passes.size())
            passes[static_cast<std::size_t>(i)] = Pass{pos, c->point, n, other.to_bits()};
        pos += n * std::min(-c->distance, max_step);
    }
    return pos;
}

}  // namespace

MoveAndSlideResult move_and_slide(World& world, const Collider& shape, glm::vec3 position,
                                  glm::quat rotation, glm::vec3 velocity, float dt,
                                  const MoveAndSlideConfig& config, const QueryFilter& filter,
                                  const std::function<void(const SlideContact&)>& on_contact,
                                  PushOutMemo* memo) {
    const QueryConvex convex(shape);
    if (!convex) return MoveAndSlideResult{position, velocity};
    const float unit = length_unit(world);
    const float skin = config.skin * unit;
    std::vector<glm::vec3> planes = config.planes;
    // A capsule's whole move is gathered once, unless a live region already
    // holds it: the place it may reach this step, with some room for the
    // push-outs (queries reaching farther search alone).
    std::optional<LocalQueries> local;
    if (const auto* capsule = std::get_if<Capsule>(&shape.shape)) {
        btVector3 lo, hi, lo2, hi2;
        shape_bounds(*convex, position, rotation, lo, hi);
        shape_bounds(*convex, position + velocity * dt, rotation, lo2, hi2);
        lo.setMin(lo2);
        hi.setMax(hi2);
        const float room = 2.0f * skin + 0.25f * capsule->radius;
        const btVector3 pad(room, room, room);
        lo -= pad;
        hi += pad;
        if (std::isfinite(lo.x() + lo.y() + lo.z() + hi.x() + hi.y() + hi.z()) &&
            region_covering(world, lo, hi, 0.0f) == nullptr)
            local.emplace(world, gl(lo), gl(hi));
    }
    // Where the push-outs gather again, when they must (made after the
    // move's own region, so it goes first).
    std::optional<LocalQueries> regathered;
    // Compared bit for bit: a start that only compares equal (a zero's
    // sign) is another start to the queries.
    const auto same_bits = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const std::uint64_t generation = world.resource<PhysicsWorld>().impl().generation;
    const bool memo_fits = memo != nullptr && memo->held && memo->generation == generation &&
                           memo->shape == shape && same_bits(memo->rotation, rotation);
    // A place a push-out of these moves settled at is clear: from there a
    // push-out would end at once, reporting nothing.
    const auto settled_at = [&](glm::vec3 p) { return memo_fits && memo->settled_held && same_bits(memo->settled, p); };
    glm::vec3 pos;
    if (memo_fits && !on_contact && same_bits(memo->from, position)) {
        pos = memo->to;
    } else if (settled_at(position)) {
        pos = position;
    } else {
        bool settled = false;
        pos = push_out(world, shape, *convex, position, rotation, config, unit, filter, on_contact, regathered,
                       settled);
        if (memo != nullptr) {
            *memo = PushOutMemo{true, generation, shape, position, rotation, pos};
            memo->settled_held = settled;
            memo->settled = pos;
        }
    }
    // When the start needed no push and no sweep met anything, the path was
    // clear all the way and the final push-out could only find nothing.
    bool touched = pos != position;
    glm::vec3 v = project_on_planes(velocity, planes);
    float remaining = dt;
    for (int k = 0; k < config.max_sweeps && remaining > 0.0f; ++k) {
        glm::vec3 disp = v * remaining;
        float len = glm::length(disp);
        if (!(len > 1e-6f)) break;
        glm::vec3 dir = disp / len;
        auto hit = sweep(world, shape, *convex, pos, rotation, dir, len, filter);
        if (!hit) {
            pos += disp;
            remaining = 0.0f;
            break;
        }
        touched = true;
        float moved = std::max(0.0f, hit->distance - skin);
        pos += dir * moved;
        remaining *= std::clamp(1.0f - moved / len, 0.0f, 1.0f);
        if (on_contact)
            on_contact(SlideContact{entity_of(hit->other), hit->point, hit->normal, true});
        remember_plane(planes, hit->normal, config);
        v = project_on_planes(v, planes);
    }
    if (touched && !settled_at(pos)) {
        bool settled = false;
        pos = push_out(world, shape, *convex, pos, rotation, config, unit, filter, on_contact, regathered, settled);
        // The memo holds this move's key by now: taken or written above.
        if (memo != nullptr && settled) {
            memo->settled_held = true;
            memo->settled = pos;
        }
    }
    return MoveAndSlideResult{pos, v};
}

}  // namespace whorl::physics
