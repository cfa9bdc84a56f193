#pragma once
// glTF 2.0 models (".glb", and ".gltf" with its buffers and images beside it).
//
// A file loads as a `Gltf` and its parts as sub-assets with labels:
//   "model.glb"                        the whole file (Gltf)
//   "model.glb#Scene0"                 scene 0 (Scene)
//   "model.glb#Animation2"             clip 2 (AnimationClip)
//   "model.glb#Mesh1"                  mesh 1 with its primitives (GltfMesh)
//   "model.glb#Mesh1/Primitive0"       primitive 0 of mesh 1 (Mesh)
//   "model.glb#Material3"              material 3 (StandardMaterial)
// Extensions understood: KHR_texture_transform, KHR_materials_emissive_strength,
// KHR_materials_unlit; a file that requires any other fails to load, naming it.
// URIs resolve in the file's folder and may go up with ".." as long as they
// stay in the same source.
//
// Drawn are points, lines and triangles: strips, fans and loops become lists
// (one too short for a line or triangle is left out, the rest of the file
// kept). Played are clips of node translation, rotation and scale. Morph
// targets and their weight channels, and channels of any other property, are
// left out, with one warning for the file that counts what was.
//
// Spawning. An entity with `SceneInstance{scene}` gets the scene's node tree
// as descendants once the scene is loaded: each node an entity with
// `Transform`, `Visibility` and `EntityName`, and below a node with a mesh one
// child per primitive with `Mesh3d`, `MeshMaterial3d`, `GltfMeshName`,
// `GltfMaterialName`, `GltfMaterialExtras` and `Aabb` (and `SkinnedMesh` for a
// skinned node). When the file holds clips, each top node of the scene gets an
// `AnimationPlayer` and each node from it down a `ClipBinding` whose id is
// `clip_binding_id` of the names from that top node. Then `SceneReady` is
// triggered on the entity, once.
//
// A file is outside input: a node tree deeper than `kMaxNodeDepth`, animation
// key times that are not finite and increasing, a joint index past its skin's
// joints, and an accessor whose count no bytes of the file back beyond a
// stated limit all fail the load with a message. What a file makes is bounded
// as a whole: each accessor is looked into once, and every vector written out
// of one (for each primitive or clip that uses it) is charged against one
// budget for the file, a floor plus a multiple of its bytes, whatever its
// parts share. Sparse accessors are read;
// a texture on the second UV set is drawn with the first, with one warning
// for the file.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "whorl/anim.hpp"
#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/transform.hpp"

namespace whorl::gfx {

// The deepest node tree a file may hold (levels from a scene's top node).
inline constexpr std::uint32_t kMaxNodeDepth = 512;

struct GltfPrimitive {
    Handle<Mesh> mesh;
    Handle<StandardMaterial> material;  // the default material when the file gives none
    std::string material_name;
    std::string material_extras;  // JSON text, empty when none
    Aabb aabb;
};

struct GltfMesh {
    std::string name;
    std::vector<GltfPrimitive> primitives;
};

struct GltfSkin {
    Handle<SkinnedMeshInverseBindposes> inverse_bindposes;
    std::vector<std::uint32_t> joints;  // node indices
};

// The node forest of one scene, with what it needs to spawn.
struct Scene {
    struct Node {
        std::string name;
        Transform transform;
        std::optional<std::uint32_t> mesh;  // into `meshes`
        std::optional<std::uint32_t> skin;  // into `skins`
        std::vector<std::uint32_t> children;
    };
    std::vector<Node> nodes;  // every node of the file
    std::vector<std::uint32_t> roots;
    std::vector<Handle<GltfMesh>> meshes;
    std::vector<GltfSkin> skins;
    bool animated = false;
};

struct Gltf {
    std::vector<Handle<Scene>> scenes;
    std::map<std::string, Handle<Scene>> named_scenes;
    std::optional<Handle<Scene>> default_scene;
    std::vector<Handle<GltfMesh>> meshes;
    std::map<std::string, Handle<GltfMesh>> named_meshes;
    std::vector<Handle<StandardMaterial>> materials;
    std::map<std::string, Handle<StandardMaterial>> named_materials;
    std::vector<Handle<AnimationClip>> animations;
    std::map<std::string, Handle<AnimationClip>> named_animations;
    std::vector<Handle<Texture>> textures;  // by glTF image index
};

// ---- components ----
struct SceneInstance {
    Handle<Scene> handle;
};
// Put on a scene instance once its nodes are spawned.
struct SceneSpawned {};
// Triggered on the scene instance once its nodes are there.
struct SceneReady {};
struct GltfMeshName {
    std::string value;
};
struct GltfMaterialName {
    std::string value;
};
struct GltfMaterialExtras {
    std::string value;
};

// Reads a glTF or glb file's bytes into its assets (the loader's body).
Result<Gltf> load_gltf(LoadContext& cx, std::span<const std::uint8_t> bytes);

// Spawns the scenes of `SceneInstance` entities whose scene has loaded.
void spawn_scene_instances(World& world);

// The glTF loader, its asset types and the scene spawner.
struct GltfPlugin : Plugin {
    void build(App& app) override;
};

}  // namespace whorl::gfx
