/*
 * Walks the entity hierarchy from its parentless roots and stores each reached entity's world
 * matrix and resulting visibility. Both walks are depth-first over an explicit stack whose entries
 * pair an entity with its parent's result, so a parent is finished before its children are popped.
 * Results are written only when they differ from the stored ones, and the plugin chains the
 * transform walk before the visibility walk.
 */
#include "whorl/transform.hpp"

#include <vector>

#include "whorl/query.hpp"

namespace whorl {

glm::mat4 Transform::matrix() const {
    glm::mat4 m = glm::mat4_cast(rotation);
    // Scaling the columns of the rotation matrix equals rotation * scale, so a point is scaled
    // first, then rotated, then translated.
    m[0] *= scale.x;
    m[1] *= scale.y;
    m[2] *= scale.z;
    m[3] = glm::vec4(translation, 1.0f);
    return m;
}

namespace {

void set_global(World& world, Entity e, const glm::mat4& m) {
    GlobalTransform g{m};
    if (const GlobalTransform* old = world.get<GlobalTransform>(e)) {
        if (*old == g) return;  // leave the change tick alone when nothing moved
        *world.get_mut<GlobalTransform>(e) = g;
    } else {
        world.insert(e, g);
    }
}

// `stack` is empty on entry and on return; the caller keeps it across roots so
// that a frame of many roots allocates it once.
void propagate_from(World& world, Entity e, const glm::mat4& parent,
                    std::vector<std::pair<Entity, glm::mat4>>& stack) {
    // An explicit stack: hierarchies from data can be deep.
    stack.emplace_back(e, parent);
    while (!stack.empty()) {
        // The pair is copied out because pop_back destroys the entry and later pushes may
        // reallocate the stack.
        auto [entity, parent_matrix] = stack.back();
        stack.pop_back();
        const Transform* t = world.get<Transform>(entity);
        if (t == nullptr) continue;  // a child without a transform ends its branch
        glm::mat4 m = parent_matrix * t->matrix();
        set_global(world, entity, m);
        if (const Children* c = world.get<Children>(entity)) {
            // Pushed in reverse so that the last-in, first-out stack visits children in their
            // listed order.
            for (auto it = c->entities.rbegin(); it != c->entities.rend(); ++it) {
                stack.emplace_back(*it, m);
            }
        }
    }
}

}  // namespace

void propagate_transforms(World& world) {
    // The roots are gathered into a vector first, as the walk may insert components. A child whose
    // parent lacks a Transform is not reached, and its GlobalTransform is left as it was.
    std::vector<Entity> roots = query<Entity, With<Transform>, Without<Parent>>(world).entities();
    std::vector<std::pair<Entity, glm::mat4>> stack;
    for (Entity root : roots) propagate_from(world, root, glm::mat4(1.0f), stack);
}

void propagate_visibility(World& world) {
    std::vector<Entity> roots = query<Entity, With<Visibility>, Without<Parent>>(world).entities();
    std::vector<std::pair<Entity, bool>> stack;
    for (Entity root : roots) {
        stack.emplace_back(root, true);
        while (!stack.empty()) {
            auto [e, parent_visible] = stack.back();
            stack.pop_back();
            const Visibility* v = world.get<Visibility>(e);
            // Ends the branch here: descendants keep whatever InheritedVisibility they had.
            if (v == nullptr) continue;
            bool visible = *v == Visibility::Visible  ? true
                           : *v == Visibility::Hidden ? false
                                                      : parent_visible;
            InheritedVisibility iv{visible};
            if (const InheritedVisibility* old = world.get<InheritedVisibility>(e)) {
                if (!(*old == iv)) *world.get_mut<InheritedVisibility>(e) = iv;
            } else {
                world.insert(e, iv);
            }
            if (const Children* c = world.get<Children>(e)) {
                for (auto it = c->entities.rbegin(); it != c->entities.rend(); ++it) {
                    stack.emplace_back(*it, visible);
                }
            }
        }
    }
}

void TransformPlugin::build(App& app) {
    app.add_systems(PostFrame, chain(sys<&propagate_transforms>().in_set(TransformPropagate),
                                     sys<&propagate_visibility>().in_set(VisibilityPropagate)));
}

}  // namespace whorl
