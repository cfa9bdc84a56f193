#pragma once
// Transforms and visibility of entities in the hierarchy.
//
// `Transform` is an entity's placement relative to its parent (or to the
// world for a root); `GlobalTransform` is worked out from it by
// `propagate_transforms`, parents before children. `Visibility` is an
// entity's own wish; `InheritedVisibility` is the result: Inherited takes the
// parent's result, Hidden hides the entity and its subtree unless a child asks
// to be Visible, Visible shows it whatever the parent.
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "whorl/app.hpp"
#include "whorl/world.hpp"

namespace whorl {

struct Transform {
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // w, x, y, z
    glm::vec3 scale{1.0f};

    static Transform from_translation(glm::vec3 t) {
        Transform out;
        out.translation = t;
        return out;
    }
    glm::mat4 matrix() const;
    bool operator==(const Transform&) const = default;
};

struct GlobalTransform {
    glm::mat4 matrix{1.0f};
    glm::vec3 translation() const { return glm::vec3(matrix[3]); }
    bool operator==(const GlobalTransform&) const = default;
};

enum class Visibility : std::uint8_t { Inherited, Hidden, Visible };

struct InheritedVisibility {
    bool visible = true;
    bool operator==(const InheritedVisibility&) const = default;
};

// Works out every GlobalTransform from the Transforms, roots first. An entity
// with a Transform but no GlobalTransform gets one.
void propagate_transforms(World& world);
// Works out every InheritedVisibility from the Visibility components.
void propagate_visibility(World& world);

// The sets of the two propagations, so that systems that pose entities (the
// animation players, pins of bones) can run before them.
inline const SystemSet TransformPropagate{"whorl::TransformPropagate"};
inline const SystemSet VisibilityPropagate{"whorl::VisibilityPropagate"};

// Runs both propagations at the end of each frame's post-frame schedule.
struct TransformPlugin : Plugin {
    void build(App& app) override;
};

}  // namespace whorl
