#pragma once
// What one frame draws, worked out on the CPU from the world: the camera's
// view, the draws of each pass in their order, the lights and the fog. The
// GL side (renderer.cpp) only executes a plan, so all choices of what and in
// which order are testable headless.
//
// Order. Opaque and cut-out draws are grouped by mesh and material (a group
// is drawn instanced), groups nearest first, members nearest first, so the
// depth test rejects most hidden pixels early. Transparent draws go farthest
// first by the distance of their bounds' centre. Entities whose inherited
// visibility is off are neither drawn nor light anything; a box outside the
// view is skipped unless the entity has `NoFrustumCulling`.
// A camera with `occlusion_culling` also leaves out the draws its large
// opaque surfaces hide whole (see occlusion.hpp); shadow casters are chosen
// before that, since a caster out of sight still shades what is in sight.
//
// Lights are chosen per draw: each draw (each instanced batch) gets a light
// set of at most 16 lights, the directional ones first, then the point and
// spot lights whose range reaches its world box, nearest the box first. Draws
// of one mesh and material that share a light set form one batch, so the
// renderer uploads light uniforms only when the set changes. An opaque draw
// whose box spans several light cells (a floor slab under many lamps) is
// drawn once per cell it shows, clipped to the cell, each with the lights
// that reach its cell: a pixel then pays for the lamps near it, not for every
// lamp the whole slab sees. On a single-sampled target, an opaque batch
// whose lights do not all reach the whole of it on screen is drawn once per
// run of light tiles, scissored, each with the lights that may reach its
// pixels, where that shortens the shader's light loop; and the walls go
// into depth ahead of the shaded draws, so what they hide is not shaded.
// Blended custom
// draws sort with the standard transparent ones, farthest first. Each
// shadowed point light whose range is in view gets the casters its range
// reaches, seen or not (a caster behind the camera still shades the floor).
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/ext/vector_int4.hpp>
#include <glm/mat4x4.hpp>

#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/custom_material.hpp"
#include "whorl/gfx/extended_material.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/world.hpp"

namespace whorl::gfx {

struct DrawItem {
    Entity entity;
    AssetId<Mesh> mesh;
    AssetId<StandardMaterial> material;
    AssetId<CustomMaterial> custom;  // set for draws of a custom material
    AssetId<ExtendedMaterial> extended;  // set for draws of an extended material
    glm::mat4 model{1.0f};
    float distance = 0.0f;  // from the camera to the bounds' centre
    bool skinned = false;
    bool casts_shadows = true;
    Aabb world_box;              // the bounds placed in the world
    std::uint32_t light_set = 0;  // index into `FramePlan::light_sets`
    // Drawn only inside `clip` (world space) when set: one cell of a split draw.
    bool clipped = false;
    Aabb clip;
    // A wall-like draw that goes into the depth pre-pass (see `FramePlan`).
    bool hides = false;
};

// The most triangles a draw of the depth pre-pass has: the pass runs its
// vertices a second time.
inline constexpr std::size_t kDepthPrepassTriangles = 256;

// The edge of a light cell, in world units: a draw whose box is longer than
// one and a half cells on an axis and that more than `kCellSplitLights`
// lights reach is cut on that axis into cells of at most this size.
inline constexpr float kLightCellSize = 8.0f;
inline constexpr std::size_t kCellSplitLights = 4;
// Neighbouring cells overlap by this much, so no pixel on a seam is missed.
inline constexpr float kLightCellSeam = 0.01f;

// The light loop a variant compiles for a set of `n` lights: the next power
// of two, so sets of 5 to 8 lights share one program instead of four. The
// slots past the set hold a light of range 0, which the loop skips before it
// adds anything, so the colour is exactly that of a loop of `n`.
constexpr std::uint32_t light_loop_length(std::size_t n) {
    std::uint32_t length = 1;
    while (length < n) length *= 2;
    return n == 0 ? 0 : length;
}

// Consecutive draws sharing mesh, material and light set.
struct DrawBatch {
    std::size_t first = 0;
    std::size_t count = 0;
    std::uint32_t light_set = 0;
    // Drawn only inside `scissor` when set: one screen tile of a batch under
    // many lights, in physical pixels from the bottom left (x, y, width,
    // height).
    bool scissored = false;
    glm::ivec4 scissor{0};
};

// The edge of a light tile, in physical pixels: on a single-sampled target,
// an opaque batch whose lights do not all reach every part of the screen it
// covers is drawn once per run of tiles of this size, each scissored to its
// run, with the lights of its set that may reach a pixel in it, in the set's
// order.
inline constexpr int kLightTileSize = 128;

struct LightItem {
    enum class Kind : std::uint8_t { Point, Spot, Directional };
    Kind kind = Kind::Point;
    glm::vec3 position{0.0f};
    glm::vec3 direction{0.0f, 0.0f, -1.0f};
    glm::vec3 color{1.0f};  // times the intensity the shader needs
    float range = 0.0f;
    float cos_inner = 1.0f;
    float cos_outer = 0.0f;
    bool shadows = false;
    std::int32_t shadow_cube = -1;  // 0 to 3 for a light with a shadow cube
};

// The casters drawn into one shadowed light's cube.
struct ShadowView {
    std::uint32_t light = 0;  // index into `FramePlan::lights`
    std::vector<DrawItem> casters;
    std::vector<DrawBatch> batches;
};

struct FramePlan {
    Entity camera_entity;
    Camera3d camera;
    CameraView view;
    std::optional<DistanceFog> fog;
    glm::vec3 ambient{0.0f};
    std::vector<DrawItem> opaque;
    std::vector<DrawBatch> opaque_batches;
    // Batches of `opaque` drawn into depth alone ahead of the shaded draws:
    // the large opaque surfaces of few triangles that reach from below the
    // eye to above it (walls, pillars, doors), so the floor, the ceiling and
    // the walls behind them are not shaded where they hide them. The shaded
    // draws then keep every pixel they keep without it: the depth test lets
    // a fragment through where it is nearest or as near as the nearest, and
    // the nearest is the one the frame shows either way.
    std::vector<DrawBatch> depth_prepass;
    // Standard, extended and blended custom draws, farthest first (a custom
    // draw has `custom` set).
    std::vector<DrawItem> transparent;
    // Opaque custom materials, after the standard opaque draws, nearest first.
    std::vector<DrawItem> custom_opaque;
    // Every light shown: directional ones first, then nearest the camera.
    std::vector<LightItem> lights;
    // Sets of indices into `lights`, at most 16 each; set 0 is the empty one.
    std::vector<std::vector<std::uint32_t>> light_sets;
    std::vector<ShadowView> shadows;  // at most four
    // Draws left out because the camera's occluders hide them.
    std::uint32_t occluded = 0;
    // With the camera's depth copy: the pixels of it the blended custom
    // draws may read (x, y, width, height in physical pixels from the bottom
    // left), the part of the viewport where their boxes may show; none when
    // no such draw may show. The copy is made of that part alone: a material
    // reads the copy at its own fragment, and nothing else reads it.
    std::optional<glm::ivec4> depth_copy_rect;
};

// The light set of a box: the directional lights, then the point and spot
// lights whose range reaches it, nearest first, at most 16 (indices into
// `lights`, in that order), into `set`, which it clears first. Skinned draws
// pass `reach_all`: their bind-pose box says little of where the joints took
// them.
void lights_reaching(const std::vector<LightItem>& lights, const Aabb& world_box, bool reach_all,
                     std::vector<std::uint32_t>& set);

// The box placed by `model`.
Aabb world_box_of(const Aabb& box, const glm::mat4& model);

// None when no active camera exists.
std::optional<FramePlan> plan_frame(World& world, glm::vec2 viewport_physical, float scale_factor);

}  // namespace whorl::gfx
