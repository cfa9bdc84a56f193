#pragma once
// The first-person body: the arms (or the panther's fore body) that the local
// player sees, holding what its character holds, and the clips they play.
//
//   fp_body_held_items      rebuilds the whole body when the build key (held
//                           item ids, view sword, panther, torch, potion) changes
//   fp_body_on_arms_ready   finds the rig's nodes once its scene is there,
//                           hides all meshes but the arms, hangs the held models
//   fp_body_animate         builds the clip graph, aligns the rig with the
//                           camera (then `FpReady`), picks one clip a frame
//   fp_body_place_held_items  puts each held model in its hand, then shows it
//
// Rule one: a body is spawned hidden and shown only once aligned; held models
// likewise once placed. Rule two: nothing is retried until its key changes, so
// a missing file costs one look, not one a frame.
//
// The module also names held items for the other views and the audio:
//   weapon_model_for_item(181010000)  ->  {"Sword", ".../WP_Sword_1001/Mesh/SM_WP_Sword_1001.glb"}
//   held_item_kind_from_path(".../Item/Torch/...").kind == "Torch"
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string_view>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include "gs_client/views/skill_clips.hpp"
#include "whorl/anim.hpp"
#include "whorl/assets.hpp"
#include "whorl/entity.hpp"
#include "whorl/transform.hpp"
#include "whorl/world.hpp"

namespace gs_sim {
struct WeaponTable;
struct ChargeSpec;
struct RateSegment;
struct AnimSegment;
struct ComboState;
}

namespace gs_client {

struct ViewOffhand {
    std::optional<std::int32_t> item;
};

// A first-person clip name with an optional point in it.
struct FpPose {
    std::optional<std::pair<std::string, std::optional<float>>> pose;
};

// ---------------------------------------------------------------- names of held items

inline constexpr std::string_view kWeaponModelFolder = "models/Gloomspindle/Content/ZHQ/Equipment/Weapon/";
inline constexpr std::string_view kTorchModel =
    "models/Gloomspindle/Content/ZHQ/Equipment/Item/Torch/WP_Torch_0001/Mesh/SM_Torch_Handheld_01.glb";
inline constexpr std::string_view kArmsScene =
    "models/Gloomspindle/Content/ZHQ/Character/Shared/Animation/Skeleton/SKM_Man_0001.glb";
inline constexpr std::string_view kPantherScene =
    "models/Gloomspindle/Content/ZHQ/Character/Shared/Animation/3rd/Classes_DruidPanther/Leopard/"
    "SKM_Panther.glb";
// The potion model of a drinkable item (100013, 100017, 100018); none for others.
std::optional<std::string_view> fp_potion_model(std::int32_t item);

struct WeaponModelRow {
    std::int32_t id = 0;
    std::string path;
};
// The 136 rows: ids 1 and 4 first, then ascending.
const std::vector<WeaponModelRow>& weapon_model_table();

struct WeaponModelRef {
    std::string kind;
    std::string path;
};
// The row of the item, with the kind word of its path; none when the id is
// not in the table or its path has no "/Weapon/".
std::optional<WeaponModelRef> weapon_model_for_item(std::int32_t item);
// The part of `path` between the first "/Weapon/" and the next "/"; none
// without "/Weapon/".
std::optional<std::string> weapon_kind_of_path(std::string_view path);

// On the root of each held-item model.
struct FpWeapon {
    std::string kind;
    bool placed = false;
    bool operator==(const FpWeapon&) const = default;
};
// "Torch", "Potion", the weapon kind of the path, else "".
FpWeapon held_item_kind_from_path(std::string_view path);

// ---------------------------------------------------------------- the body

// Marks a body that is aligned with the camera and shown.
struct FpReady {};

struct FpPlaying {
    std::optional<FpClipKey> key;
    std::uint32_t token = 0;
    bool operator==(const FpPlaying&) const = default;
};

struct FpClipEntry {
    whorl::AnimationNodeIndex node = 0;
    float duration = 1.0f;
};

struct FpBody {
    const FpClipSet* clip_set = nullptr;
    bool panther = false;
    std::optional<std::string> main_model;
    std::optional<std::string> off_model;
    std::vector<std::pair<FpClipKey, whorl::Handle<whorl::AnimationClip>>> pending_clips;
    std::optional<whorl::Entity> player;
    std::optional<whorl::Entity> camera_point;
    std::optional<whorl::Entity> neck;
    std::optional<whorl::Entity> root;
    // Animation state.
    std::optional<whorl::Transform> rest_offset;
    FpPlaying playing;
    std::optional<std::map<FpClipKey, FpClipEntry>> clip_map;
    const SkillClip* skill_row = nullptr;
    float skill_time = 0.0f;
    bool attack_active = false;
    std::uint32_t attack_tick = 0;
    std::optional<float> cast_failed;
    std::optional<whorl::Handle<whorl::AnimationGraph>> graph;
    float ready_time = 0.0f;
    std::uint32_t serial = 0;
    float light_gap = 0.0f;
    float guard_time = 0.0f;
    std::uint32_t ready_frames = 0;
    float aim_time = 0.0f;
    bool torch_raised = false;
    std::optional<float> torch_lower;  // seconds lowered, while lowering
    std::uint8_t charging = 255;
    std::uint8_t light_variant = 0;
};

// What the body is built from; the body is rebuilt exactly when this changes.
struct FpBuildKey {
    std::optional<std::int32_t> main;
    std::optional<std::int32_t> off;
    whorl::Entity view_sword;
    bool panther = false;
    bool torch = false;
    std::optional<std::string> potion_model;
    bool operator==(const FpBuildKey&) const = default;
};

using FileExists = std::function<bool(std::string_view)>;

// What the local character holds, read from the world (or made up by tests).
struct FpHeld {
    std::optional<std::int32_t> main;
    std::optional<std::int32_t> off;
    bool panther_form = false;
    bool torch = false;  // holds a torch, or throws one
    std::optional<std::int32_t> drinking;
};
// The key a body is built for, from what is held, with the files of the
// panther scene, the torch and the potion tested: the body is rebuilt
// whenever the key changes.
FpBuildKey fp_body_build_key(const FpHeld& held, whorl::Entity view_sword, const FileExists& exists);

struct FpBodyPlan {
    const FpClipSet* set = nullptr;
    bool panther = false;
    std::optional<std::string> main_model;
    std::optional<std::string> off_model;
    // (key, clip path) in load order.
    std::vector<std::pair<FpClipKey, std::string>> clips;
    std::string scene;
};
// What to build for a key: the clip set, its clips and the held models;
// none when no body is to be built for this key.
std::optional<FpBodyPlan> fp_body_plan(const FpBuildKey& key, const FileExists& exists);
// The clip path of one load entry of `set`: none for a guard or heavy clip the
// set lacks, a named text that is neither an action of the set nor a skill
// clip path, or a named clip whose file is missing.
std::optional<std::string> fp_body_clip_path(const FpClipSet& set, const FpClipKey& key,
                                             const FileExists& exists);
// Starts loading one entry of the clip list (animation 0 of the clip's file)
// and gives it back with its handle; `fp_body_clip_path` resolved the entry.
std::pair<FpClipKey, whorl::Handle<whorl::AnimationClip>> fp_body_load_clip(whorl::AssetServer& server,
                                                                            const FpClipKey& key,
                                                                            std::string_view path);
// Queues the spawn of one held model under a hand point, hidden.
void fp_body_spawn_held_item(whorl::CommandBuffer& commands, whorl::Entity parent,
                             std::string_view path);

// ---------------------------------------------------------------- animation helpers

// One animation segment of a montage: `clip` from `clip_start` to `clip_end`
// at `rate`, starting at montage time `start`.
struct FpMontageSegment {
    std::string clip;
    float start = 0.0f;
    float clip_start = 0.0f;
    float clip_end = 0.0f;
    float rate = 1.0f;
};
// The last segment starting at or before `t` and the clip time in it; none
// before the first segment or without segments.
std::optional<std::pair<std::string, float>> fp_clip_segment_at(
    const std::vector<FpMontageSegment>& segments, float t);

// The clip and clip time after `seconds` of play of a montage with these
// rate and animation segments.
std::optional<std::pair<std::string, float>> fp_clip_segment_after_play(
    const std::vector<gs_sim::RateSegment>& rates, const std::vector<gs_sim::AnimSegment>& anims, float seconds);
// A light attack's clip index in `set` and its clip time, from the combo
// step's montage of the weapon: the first attack (then on-hit) clip whose
// path ends with the montage clip's name, else the step index wrapped; none
// without that step or a segment at that time. Once the step has landed its
// hit it follows up with its on-hit montage: `follow_up_at` is the attack's
// play time at that hit, and the on-hit montage plays from there.
std::optional<std::pair<std::uint8_t, float>> fp_light_attack_from_montage(
    const gs_sim::WeaponTable& table, const FpClipSet& set, std::string_view weapon, std::uint8_t step,
    float seconds, std::optional<float> follow_up_at = std::nullopt);
// The same for the step a `ComboState` names, `attack_tick` ticks into its
// attack: the follow-up starts at the tick its first hit landed.
std::optional<std::pair<std::uint8_t, float>> fp_light_attack_of_combo(const gs_sim::WeaponTable& table,
                                                                       const FpClipSet& set,
                                                                       const gs_sim::ComboState& combo,
                                                                       std::uint32_t attack_tick);

// A charged attack's clip time `seconds` into it, from the weapon's charge
// montage (looping until `released`); none without a segment there.
std::optional<float> fp_charged_attack_time(const gs_sim::ChargeSpec& spec, float seconds, bool released);

// The key a pose name forces: "light+N" is `Attack` max(N, 1) - 1, unknown
// names (and N above 255) `Idle`.
FpClipKey fp_pose_key(std::string_view name);
// The fallback of a key that the clip map lacks.
std::optional<FpClipKey> fp_clip_fallback(const FpClipKey& key);
// The torch raise clip's time `t` seconds after the raise: straight to 0.445 s,
// then looping over the hold (0.445 to 2.333 s).
float fp_torch_raise_time(float t);
inline constexpr float kTorchLowerStart = 2.333f;
inline constexpr float kTorchLowerLength = 0.667f;

// The transform that, set on the body, brings the socket (given by the
// global matrices of body and socket) to the body's parent origin, turned a
// half turn about Y.
whorl::Transform fp_socket_relative_from(const glm::mat4& body_global, const glm::mat4& socket_global);
std::optional<whorl::Transform> fp_socket_relative_transform(const whorl::World& world,
                                                             whorl::Entity body, whorl::Entity socket);

// Grip point and rotation of a held model by kind, from its box.
struct FpGrip {
    glm::vec3 point{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};
FpGrip fp_grip_for(std::string_view kind, glm::vec3 min, glm::vec3 max, bool crossbow_in_body);
// The mount rotation of held and view-sword models: X onto Y, Y onto Z, Z onto X.
glm::quat fp_mount_rotation();

// The weapon-pair key's sound times for the audio: (seconds, event) lists.
// The key joins the kinds of the two worn weapons without a separator
// ("SwordShield"); the weapon table names the same pair "Sword_Shield".
struct FpAnimData {
    std::map<std::string, std::vector<std::pair<float, std::string>>> by_pair;
};
// The table's draw sounds under the pair keys (underscores dropped); a kind
// without sounds has no entry.
FpAnimData fp_anim_data_from(const gs_sim::WeaponTable& table);
// The switch sound notifies (seconds, event) of a worn pair's key, or none.
std::optional<std::vector<std::pair<float, std::string>>> fp_weapon_switch_notifies(
    const whorl::World& world, std::string_view key);

// ---------------------------------------------------------------- systems

void fp_body_held_items(whorl::World& world);
void fp_body_animate(whorl::World& world);
void fp_body_place_held_items(whorl::World& world);
// The panther's neck and root, after the animation and before propagation.
void fp_body_panther_visibility(whorl::World& world);

// On the light of the torch in the first-person hand: its glow in [0, 1].
struct HeldTorchGlow {
    float fraction = 0.0f;
};
// The effect burning on the held torch.
inline constexpr std::string_view kHeldTorchFlame = "sys:PS_Torch_Fire_FX_01";
// The held torch's light and flame; the light swells while the torch is
// raised, and the torch goes dark once thrown.
void fp_body_torch_flame(whorl::World& world);

}  // namespace gs_client
