#include "demo_data/art/models.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "data_root/data_root.hpp"
#include "demo_data/art/pictures.hpp"
#include "demo_data/files.hpp"
#include "demo_data/maps.hpp"
#include "gs_sim/config/config_cache_gen.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/monsters/bt.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "whorl/audio/ogg_writer.hpp"
#include "whorl/files.hpp"
#include "whorl/gfx/gltf_write.hpp"
#include "whorl/gfx/screenshot.hpp"

namespace gs_demo {

namespace fs = std::filesystem;
using namespace gs_sim;
using whorl::gfx::GltfWriter;

// The hand-held torch: a wooden handle and a glowing head, one textured map.
bool write_torch(const fs::path& assets) {
    GltfWriter w;
    std::vector<std::uint8_t> px;
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            auto v = static_cast<std::uint8_t>(110 + 60 * hash01(x, y, 77));
            px.insert(px.end(), {v, static_cast<std::uint8_t>(v * 0.7f), static_cast<std::uint8_t>(v * 0.4f), 255});
        }
    }
    int tex = w.add_image(whorl::gfx::encode_png(16, 16, px));
    GltfWriter::MaterialDesc wood;
    wood.name = "TorchWood";
    wood.base_color_texture = tex;
    wood.roughness = 0.8f;
    GltfWriter::MaterialDesc flame;
    flame.name = "TorchFlame";
    flame.base_color = {1.0f, 0.6f, 0.2f, 1.0f};
    flame.emissive = {1.0f, 0.5f, 0.15f};
    flame.emissive_strength = 6.0f;
    int m_wood = w.add_material(wood), m_flame = w.add_material(flame);
    whorl::gfx::Mesh handle = whorl::gfx::cylinder(0.02f, 0.2f, 12);
    whorl::gfx::Mesh head = whorl::gfx::uv_sphere(0.05f, 12, 8);
    for (auto& p : head.positions) p.y += 0.24f;
    int mesh = w.add_mesh("SM_Torch_Handheld_01", {{handle, m_wood}, {head, m_flame}});
    w.add_scene({w.add_node({.name = "SM_Torch_Handheld_01", .mesh = mesh})});
    return write_bytes(assets / "models/Gloomspindle/Content/ZHQ/Equipment/Item/Torch/WP_Torch_0001/Mesh/SM_Torch_Handheld_01.glb",
                       w.glb());
}

namespace {

// Appends a rigid part of a skinned figure to `m`: `b` moved by `at`, every
// vertex bound wholly to `joint`.
void add_skinned_part(whorl::gfx::Mesh& m, const whorl::gfx::Mesh& b, glm::vec3 at, std::uint16_t joint) {
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    for (const auto& p : b.positions) m.positions.push_back(p + at);
    m.normals.insert(m.normals.end(), b.normals.begin(), b.normals.end());
    m.uvs.insert(m.uvs.end(), b.uvs.begin(), b.uvs.end());
    for (auto i : b.indices) m.indices.push_back(base + i);
    for (std::size_t i = 0; i < b.positions.size(); ++i) {
        m.joints.emplace_back(joint, 0, 0, 0);
        m.weights.emplace_back(1, 0, 0, 0);
    }
}

// Hangs the skinned mesh `mesh` under `parent` as the node `name`, its skin
// the joints with their inverse binds.
void add_skinned_node(GltfWriter& w, int parent, std::string name, int mesh, std::vector<int> joints,
                      std::vector<glm::mat4> inverse_binds) {
    const int skin = w.add_skin(std::move(joints), std::move(inverse_binds));
    w.add_child(parent, w.add_node({.name = std::move(name), .mesh = mesh, .skin = skin}));
}

// The small skinned figure of the "Virus" monster row: Armature > Root > Body
// > Head, a two-part body, and four clip files with the same node names.
void add_figure_skeleton(GltfWriter& w, bool with_mesh) {
    int armature = w.add_node({.name = "Armature"});
    int root = w.add_node({.name = "Root"});
    int body = w.add_node({.name = "Body", .translation = {0, 0.5f, 0}});
    int head = w.add_node({.name = "Head", .translation = {0, 0.6f, 0}});
    w.add_child(armature, root);
    w.add_child(root, body);
    w.add_child(body, head);
    if (with_mesh) {
        whorl::gfx::Mesh m;
        auto part = [&](const whorl::gfx::Mesh& b, glm::vec3 at, std::uint16_t joint) {
            add_skinned_part(m, b, at, joint);
        };
        part(whorl::gfx::cuboid(glm::vec3(0.25f, 0.3f, 0.15f)), {0, 0.8f, 0}, 1);
        part(whorl::gfx::uv_sphere(0.2f, 12, 8), {0, 1.3f, 0}, 2);
        part(whorl::gfx::cuboid(glm::vec3(0.1f, 0.25f, 0.1f)), {-0.12f, 0.25f, 0}, 0);
        part(whorl::gfx::cuboid(glm::vec3(0.1f, 0.25f, 0.1f)), {0.12f, 0.25f, 0}, 0);
        GltfWriter::MaterialDesc md;
        md.name = "VirusSkin";
        md.base_color = {0.3f, 0.7f, 0.35f, 1.0f};
        int mat = w.add_material(md);
        int mesh = w.add_mesh("SK_Virus", {{m, mat}});
        add_skinned_node(w, armature, "SK_Virus", mesh, {root, body, head},
                         {glm::mat4(1.0f), glm::translate(glm::mat4(1.0f), glm::vec3(0, -0.5f, 0)),
                          glm::translate(glm::mat4(1.0f), glm::vec3(0, -1.1f, 0))});
    }
    w.add_scene({armature});
}

}  // namespace

bool write_figure(const fs::path& assets) {
    const fs::path model = assets / "models/Gloomspindle/Content/ZHQ/Character/Monster/M_Virus/SK_Virus.glb";
    const fs::path clips = assets / "animations/Gloomspindle/Content/ZHQ/Character/Monster/M_Virus/Animation";
    GltfWriter w;
    add_figure_skeleton(w, true);
    if (!write_bytes(model, w.glb())) return false;
    struct Clip {
        const char* stem;
        float sway;    // body roll, radians
        float bob;     // body rise, metres
        float length;  // seconds
    };
    const Clip list[] = {{"M_Virus_Idle", 0.05f, 0.02f, 2.0f}, {"M_Virus_Walk", 0.25f, 0.08f, 1.0f},
                         {"M_Virus_Hit", 0.5f, -0.05f, 0.4f}, {"M_Virus_Death01", 1.5f, -0.45f, 1.2f}};
    for (const auto& c : list) {
        GltfWriter cw;
        add_figure_skeleton(cw, false);
        std::vector<float> times, rot, pos;
        for (int k = 0; k <= 8; ++k) {
            float t = c.length * static_cast<float>(k) / 8.0f;
            float phase = std::sin(static_cast<float>(k) / 8.0f * 6.2831853f);
            bool death = std::string(c.stem).find("Death") != std::string::npos;
            float a = death ? c.sway * static_cast<float>(k) / 8.0f : c.sway * phase;
            glm::quat q = glm::angleAxis(a, glm::vec3(0, 0, 1));
            times.push_back(t);
            rot.insert(rot.end(), {q.x, q.y, q.z, q.w});
            float rise = death ? c.bob * static_cast<float>(k) / 8.0f : c.bob * std::abs(phase);
            pos.insert(pos.end(), {0.0f, 0.5f + rise, 0.0f});
        }
        cw.add_animation(c.stem, {{2, "rotation", whorl::Interpolation::Linear, times, rot},
                                  {2, "translation", whorl::Interpolation::Linear, times, pos}});
        if (!write_bytes(clips / (std::string(c.stem) + ".glb"), cw.glb())) return false;
    }
    return true;
}

namespace {

// The first-person clips the demo's bodies load (the sets of the demo
// weapons, the torch, the potion and the panther, and the skill rows), under
// the shared animation folder without ".glb".
constexpr const char* kFirstPersonClips[] = {
    "1st/Classes_DeathKnight/A_Classes_DeathKnight_Skill2_Cast_1st",
    "1st/Classes_DruidPanther/A_Classes_DruidElf_PantherSkillQ_Elf_1st",
    "1st/Classes_DruidPanther/A_Classes_DruidPanther_SkillE_1st",
    "1st/Classes_DruidPanther/A_Classes_DruidPanther_SkillE_Cancel_1st",
    "1st/Classes_Lich/A_Classes_Lich_SkillQ_Aiming_1st",
    "1st/Classes_Lich/A_Classes_Lich_SkillQ_FullRelease_1st",
    "1st/Classes_Lich/A_Classes_Lich_SkillQ_Guiding_1st",
    "1st/Classes_Wizard/A_Classes_Wizard_SkillE_1st",
    "1st/Classes_Wizard/A_Classes_Wizard_SkillQ_Stage3_1st",
    "1st/Classes_Wizard/A_Classes_Wizard_SkillQ_Stage3_Cancle_1st",
    "1st/Classes_Wizard/A_Classes_Wizard_SkillQ_Stage4_1st",
    "1st/Fighter/A_Classes_Fighter_Skill1_Cast_1st",
    "1st/Fighter/A_Classes_Fighter_Skill2_1st",
    "1st/HeavyCrossbow/A_HeavyCrossBow_AimFire_1st",
    "1st/HeavyCrossbow/A_HeavyCrossBow_AimLoop_1st",
    "1st/HeavyCrossbow/A_HeavyCrossBow_Draw_1st",
    "1st/HeavyCrossbow/A_HeavyCrossBow_HipFire_1st",
    "1st/HeavyCrossbow/A_HeavyCrossBow_HipReload_1st",
    "1st/HeavyCrossbow/A_HeavyCrossBow_Idle_1st",
    "1st/HeavyCrossbow/A_HeavyCrossBow_Run_1st",
    "1st/HeavyCrossbow/A_HeavyCrossBow_Walk_1st",
    "1st/OtherItems/A_Potion_Sub_Drink_1st",
    "1st/OtherItems/A_Potion_Sub_Idle_1st",
    "1st/OtherItems/A_Potion_Sub_Run_1st",
    "1st/OtherItems/A_Potion_Sub_Walk_1st",
    "1st/OtherItems/A_Torch_Sub_Draw_1st",
    "1st/OtherItems/A_Torch_Sub_Hold_1st_OnIdle",
    "1st/OtherItems/A_Torch_Sub_Idle_1st",
    "1st/OtherItems/A_Torch_Sub_Run_1st",
    "1st/OtherItems/A_Torch_Sub_Throw_1st",
    "1st/OtherItems/A_Torch_Sub_Walk_1st",
    "1st/Rogue/A_Classes_Rogue_Skill2_Cast_1st",
    "1st/Rogue/A_Classes_Rogue_Skill3_Cast_1st",
    "1st/Staff/A_Staff_Combo1_1st",
    "1st/Staff/A_Staff_Combo2_1st",
    "1st/Staff/A_Staff_Draw_1st",
    "1st/Staff/A_Staff_Idle_1st",
    "1st/Staff/A_Staff_Recharge_1st",
    "1st/Staff/A_Staff_Run_1st",
    "1st/Staff/A_Staff_Skill_CastFailed",
    "1st/Staff/A_Staff_Skill_Fire_1st",
    "1st/Staff/A_Staff_Skill_Fire_Cancel_1st",
    "1st/Staff/A_Staff_Skill_ThunderFail_1st",
    "1st/Staff/A_Staff_Skill_Thunder_1st",
    "1st/Staff/A_Staff_Walk_1st",
    "1st/Sword/A_Sword_Draw_1st",
    "1st/Sword/A_Sword_Guard_1st",
    "1st/Sword/A_Sword_HeavyAttack_1st_Iteration",
    "1st/Sword/A_Sword_Idle_1st",
    "1st/Sword/A_Sword_QuickAttack1_1st_Iteration",
    "1st/Sword/A_Sword_QuickAttack2_1st_Iteration",
    "1st/Sword/A_Sword_QuickAttack3_1st_Iteration",
    "1st/Sword/A_Sword_Run_1st",
    "1st/Sword/A_Sword_Walk_1st",
    "1st/SwordMaster/A_Classes_SwordMaster_Skill1_Idle_1st",
    "1st/SwordMaster/A_Classes_SwordMaster_Skill1_Release_1st",
    "1st/Sword_Shield/A_Sword_Shield_CastShield_1st",
    "1st/Sword_Shield/A_Sword_Shield_Draw_1st",
    "1st/Sword_Shield/A_Sword_Shield_Guard_1st",
    "1st/Sword_Shield/A_Sword_Shield_Guard_Counter_1st",
    "1st/Sword_Shield/A_Sword_Shield_HeavyAttack_1st_Iteration",
    "1st/Sword_Shield/A_Sword_Shield_Idle_1st",
    "1st/Sword_Shield/A_Sword_Shield_QuickAttack1_1st_Iteration",
    "1st/Sword_Shield/A_Sword_Shield_QuickAttack2_1st_Iteration",
    "1st/Sword_Shield/A_Sword_Shield_QuickAttack3_1st_Iteration",
    "1st/Sword_Shield/A_Sword_Shield_QuickAttack4_1st_Iteration_Anim",
    "1st/Sword_Shield/A_Sword_Shield_Run_1st",
    "1st/Sword_Shield/A_Sword_Shield_Walk_1st",
    "1st/Unarmed/A_Unarmed_Main_Idle_1st",
    "1st/Unarmed/A_Unarmed_MoveFront_1st",
    "1st/priest/A_Classes_Priest_Skill1_Cast_1st",
    "1st/priest/A_Classes_Priest_Skill1_Cast_Self_1st",
    "1st/priest/A_Classes_Priest_Skill2_Cast_1st",
    "1st/priest/A_Classes_Priest_Skill2_ChargeBegin_1st",
    "1st/priest/A_Classes_Priest_Skill2_Failed_1st",
    "1st/priest/A_Classes_Priest_V2_Skill2_Cast_Self_1st",
    "3rd/Classes_DruidPanther/Leopard/Animation/A_Classes_DruidElf_PantherSkillQ_Panthe_3rd",
    "3rd/Classes_DruidPanther/Leopard/Animation/A_Panther_Attack01",
    "3rd/Classes_DruidPanther/Leopard/Animation/A_Panther_Attack02",
    "3rd/Classes_DruidPanther/Leopard/Animation/A_Panther_Idle01",
    "3rd/Classes_DruidPanther/Leopard/Animation/A_Panther_Jump01",
    "3rd/Classes_DruidPanther/Leopard/Animation/A_Panther_RunFront",
    "3rd/Classes_DruidPanther/Leopard/Animation/A_Panther_WalkFront",
};

// The arms rig: Point_Camera under the spine, the hands with their weapon
// points, an arm mesh on each hand and a body mesh the view hides by its
// material. The rig faces +Z; the view turns it a half turn about Y.
void add_arms_skeleton(GltfWriter& w, bool with_mesh) {
    int armature = w.add_node({.name = "Armature"});
    int root = w.add_node({.name = "Root"});
    int pelvis = w.add_node({.name = "Bip001", .translation = {0, 1.0f, 0}});
    int spine = w.add_node({.name = "Bip001-Spine", .translation = {0, 0.45f, 0}});
    int camera = w.add_node({.name = "Point_Camera", .translation = {0, 0.2f, 0.05f}});
    int r_hand = w.add_node({.name = "Bip001-R-Hand", .translation = {-0.2f, -0.05f, 0.45f}});
    int l_hand = w.add_node({.name = "Bip001-L-Hand", .translation = {0.2f, -0.05f, 0.45f}});
    int r_point = w.add_node({.name = "Point_Weapon_R01", .translation = {0, 0, 0.02f}});
    int l_point = w.add_node({.name = "Point_Weapon_L01", .translation = {0, 0, 0.02f}});
    w.add_child(armature, root);
    w.add_child(root, pelvis);
    w.add_child(pelvis, spine);
    w.add_child(spine, camera);
    w.add_child(spine, r_hand);
    w.add_child(spine, l_hand);
    w.add_child(r_hand, r_point);
    w.add_child(l_hand, l_point);
    if (with_mesh) {
        GltfWriter::MaterialDesc arm;
        arm.name = "MI_Man0001_Arm";
        arm.base_color = {0.78f, 0.6f, 0.48f, 1.0f};
        GltfWriter::MaterialDesc body;
        body.name = "MI_Man0001_Body";
        body.base_color = {0.3f, 0.3f, 0.35f, 1.0f};
        const int m_arm = w.add_material(arm), m_body = w.add_material(body);
        whorl::gfx::Mesh forearm = whorl::gfx::cuboid(glm::vec3(0.04f, 0.04f, 0.18f));
        for (auto& p : forearm.positions) p.z -= 0.16f;
        const int arm_mesh = w.add_mesh("SK_Man_Arm", {{forearm, m_arm}});
        for (int hand : {r_hand, l_hand}) w.add_child(hand, w.add_node({.name = "SK_Man_Arm", .mesh = arm_mesh}));
        const int body_mesh = w.add_mesh("SK_Man_Body", {{whorl::gfx::cuboid(glm::vec3(0.25f, 0.4f, 0.15f)), m_body}});
        w.add_child(spine, w.add_node({.name = "SK_Man_Body", .mesh = body_mesh}));
    }
    w.add_scene({armature});
}

// The panther's fore body: its head under the neck node, which the view
// scales to nothing while the camera sits in it.
void add_panther_skeleton(GltfWriter& w, bool with_mesh) {
    int armature = w.add_node({.name = "Armature"});
    int root = w.add_node({.name = "Root"});
    int pelvis = w.add_node({.name = "Bip001", .translation = {0, 0.7f, 0}});
    int neck = w.add_node({.name = "Bip001-Neck1", .translation = {0, 0.15f, 0.45f}});
    int camera = w.add_node({.name = "Point_Camera", .translation = {0, 0.25f, 0.1f}});
    w.add_child(armature, root);
    w.add_child(root, pelvis);
    w.add_child(pelvis, neck);
    w.add_child(neck, camera);
    if (with_mesh) {
        GltfWriter::MaterialDesc fur;
        fur.name = "MI_Panther";
        fur.base_color = {0.12f, 0.1f, 0.1f, 1.0f};
        const int m = w.add_material(fur);
        const int body = w.add_mesh("SK_Panther_Body", {{whorl::gfx::cuboid(glm::vec3(0.2f, 0.2f, 0.5f)), m}});
        const int head = w.add_mesh("SK_Panther_Head", {{whorl::gfx::uv_sphere(0.15f, 12, 8), m}});
        w.add_child(pelvis, w.add_node({.name = "SK_Panther_Body", .mesh = body}));
        w.add_child(neck, w.add_node({.name = "SK_Panther_Head", .mesh = head}));
    }
    w.add_scene({armature});
}

whorl::gfx::Mesh moved(whorl::gfx::Mesh m, glm::vec3 by) {
    for (auto& p : m.positions) p += by;
    return m;
}

// One held model: a few primitives under one node; `glass` adds a bottle
// whose material the views replace by their shared glass.
bool write_held_model(const fs::path& file, glm::vec4 color, std::vector<whorl::gfx::Mesh> parts, bool glass) {
    GltfWriter w;
    GltfWriter::MaterialDesc md;
    md.name = "MI_Held";
    md.base_color = color;
    md.roughness = 0.4f;
    md.metallic = 0.6f;
    const int m = w.add_material(md);
    std::vector<std::pair<whorl::gfx::Mesh, int>> prims;
    for (auto& p : parts) prims.emplace_back(std::move(p), m);
    if (glass) {
        GltfWriter::MaterialDesc g;
        g.name = "MI_Glass";
        g.base_color = {0.9f, 0.95f, 1.0f, 0.3f};
        prims.emplace_back(whorl::gfx::uv_sphere(0.06f, 12, 8), w.add_material(g));
    }
    const std::string name = file.stem().string();
    const int mesh = w.add_mesh(name, prims);
    w.add_scene({w.add_node({.name = name, .mesh = mesh})});
    return write_bytes(file, w.glb());
}

}  // namespace

// The arms and panther rigs with their clips, the demo's held models, the
// energy bar's images and the flask decal.
bool write_demo_first_person(const fs::path& root) {
    const fs::path assets = root / "assets";
    const std::string models = "models/Gloomspindle/Content/ZHQ/";
    GltfWriter arms;
    add_arms_skeleton(arms, true);
    if (!write_bytes(assets / (models + "Character/Shared/Animation/Skeleton/SKM_Man_0001.glb"), arms.glb()))
        return false;
    GltfWriter panther;
    add_panther_skeleton(panther, true);
    if (!write_bytes(assets / (models + "Character/Shared/Animation/3rd/Classes_DruidPanther/Leopard/SKM_Panther.glb"),
                     panther.glb()))
        return false;
    // Each clip swings the right hand and nods the left (the panther: its
    // neck); 1 s long, the torch raise 3 s (raise, hold loop, lower).
    const fs::path anims = assets / "animations/Gloomspindle/Content/ZHQ/Character/Shared/Animation";
    for (const char* clip : kFirstPersonClips) {
        const std::string_view name(clip);
        const bool is_panther = name.starts_with("3rd/");
        const float length = name.ends_with("Hold_1st_OnIdle") ? 3.0f : 1.0f;
        GltfWriter cw;
        if (is_panther) {
            add_panther_skeleton(cw, false);
        } else {
            add_arms_skeleton(cw, false);
        }
        std::vector<float> times, swing, nod;
        for (int k = 0; k <= 6; ++k) {
            const float f = static_cast<float>(k) / 6.0f;
            const float a = std::sin(f * std::numbers::pi_v<float>);
            times.push_back(length * f);
            const glm::quat q =
                glm::angleAxis(-0.9f * a, glm::vec3(1, 0, 0)) * glm::angleAxis(0.4f * a, glm::vec3(0, 1, 0));
            const glm::quat n = glm::angleAxis(0.25f * a, glm::vec3(1, 0, 0));
            swing.insert(swing.end(), {q.x, q.y, q.z, q.w});
            nod.insert(nod.end(), {n.x, n.y, n.z, n.w});
        }
        // Nodes in the order the skeletons add them: 5 is the right hand
        // (3 the panther's neck), 6 the left hand.
        std::vector<GltfWriter::Channel> channels{
            {is_panther ? 3 : 5, "rotation", whorl::Interpolation::Linear, times, swing}};
        if (!is_panther) channels.push_back({6, "rotation", whorl::Interpolation::Linear, times, nod});
        cw.add_animation(std::string(name.substr(name.rfind('/') + 1)), std::move(channels));
        if (!write_bytes(anims / (std::string(name) + ".glb"), cw.glb())) return false;
    }
    // The demo's weapons (sword 181010000, shield 181030000, fire staff
    // 181050001, thunder staff 181052001, crossbow 181040000, relic
    // 181080000), the potions and the thrown bottles.
    const std::string weapons = models + "Equipment/Weapon/";
    const glm::vec4 steel{0.75f, 0.77f, 0.8f, 1.0f}, wood{0.45f, 0.3f, 0.18f, 1.0f};
    struct Held {
        std::string path;
        glm::vec4 color;
        std::vector<whorl::gfx::Mesh> parts;
        bool glass = false;
    };
    std::vector<Held> held;
    held.push_back({weapons + "Sword/WP_Sword_1001/Mesh/SM_WP_Sword_1001.glb", steel,
                    {moved(whorl::gfx::cuboid({0.02f, 0.4f, 0.005f}), {0, 0.5f, 0}),
                     whorl::gfx::cuboid({0.08f, 0.012f, 0.02f}),
                     moved(whorl::gfx::cylinder(0.015f, 0.08f, 8), {0, -0.08f, 0})}});
    held.push_back({weapons + "Shield/WP_Shield_0001/Mesh/SM_WP_Shield_0001.glb", wood,
                    {whorl::gfx::cylinder(0.3f, 0.02f, 20)}});
    // The kits' staffs (the Wizard's fire staff 181055001, the Lich's thunder
    // rod 181055003) and the Rogue's crossbow (181045000) have models of their
    // own, told apart by colour; a weapon without its model is held unseen.
    const glm::vec4 ember{0.7f, 0.25f, 0.12f, 1.0f}, storm{0.45f, 0.35f, 0.75f, 1.0f}, pale{0.8f, 0.72f, 0.55f, 1.0f};
    for (auto [staff, colour] : {std::pair{"WP_Staff_1001", wood}, std::pair{"WP_Staff_2001", wood},
                                 std::pair{"WP_Staff_5001", ember}, std::pair{"WP_Staff_5003", storm}})
        held.push_back({weapons + "Staff/" + staff + "/Mesh/SM_" + staff + ".glb", colour,
                        {whorl::gfx::cylinder(0.018f, 0.6f, 10), moved(whorl::gfx::uv_sphere(0.05f, 10, 6), {0, 0.62f, 0})}});
    for (auto [bow, colour] : {std::pair{"WP_HeavyCrossbow_1001", wood}, std::pair{"WP_HeavyCrossbow_5001", pale}})
        held.push_back({weapons + "HeavyCrossbow/" + bow + "/Mesh/SM_" + bow + ".glb", colour,
                        {whorl::gfx::cuboid({0.04f, 0.04f, 0.3f}), moved(whorl::gfx::cuboid({0.3f, 0.015f, 0.02f}), {0, 0, 0.25f})}});
    // A plain relic lies in its folder with no "WP_" in its file name.
    held.push_back({weapons + "Relic/WP_Relic_0001/SM_Relic_0001.glb", {0.4f, 0.6f, 0.9f, 1.0f},
                    {whorl::gfx::ico_sphere(0.07f, 1)}});
    const std::string potions = models + "Equipment/Item/Potion/CSM_Potion/CSM_Potion_01/";
    for (auto [name, color] : {std::pair{"SM_HealingPotion_01", glm::vec4(0.8f, 0.1f, 0.1f, 1.0f)},
                               std::pair{"SM_ShieldPotion_01", glm::vec4(0.8f, 0.7f, 0.2f, 1.0f)},
                               std::pair{"SM_ManaPotion_01", glm::vec4(0.2f, 0.3f, 0.9f, 1.0f)}})
        held.push_back({potions + name + ".glb", color, {whorl::gfx::cylinder(0.035f, 0.06f, 12)}, true});
    const std::string bottles = models + "Equipment/Item/AlchemicalPotion/CSM_AlchemicalPotion/SM_AlchemicalPotion_";
    for (const char* kind : {"BurningPotion", "ThunderPotion", "SmokePotion", "EarthPotion"})
        held.push_back({bottles + kind + ".glb", {0.5f, 0.35f, 0.2f, 1.0f},
                        {moved(whorl::gfx::cylinder(0.015f, 0.03f, 8), {0, 0.08f, 0})}, true});
    for (auto& h : held)
        if (!write_held_model(assets / h.path, h.color, std::move(h.parts), h.glass)) return false;
    // The energy bar's seven images and the flask decal.
    const fs::path dash = assets / "textures_256/Gloomspindle/Content/ZHQ/UI/Game/HUD/Dashboard/Texture";
    if (!save_demo_image(dash / "T_UI_WeaponEnergyBar_NewBG.png", plate(185, 33, 2, 10, 10, {24, 20, 18, 230}, {196, 160, 96, 255})))
        return false;
    for (auto [name, c] : {std::pair{"Fire", Px{255, 110, 30, 255}}, std::pair{"Ice", Px{90, 170, 255, 255}},
                           std::pair{"Thunder", Px{190, 150, 255, 255}}}) {
        const Px grey{static_cast<std::uint8_t>(c[0] / 2 + 40), static_cast<std::uint8_t>(c[1] / 2 + 40),
                      static_cast<std::uint8_t>(c[2] / 2 + 40), 255};
        const std::string stem = std::string("T_UI_Energy_") + name;
        if (!save_demo_image(dash / (stem + "_Inner.png"), paint(162, 9, [c](int, int) { return c; })) ||
            !save_demo_image(dash / (stem + "Grey_Inner.png"), paint(162, 9, [grey](int, int) { return grey; })))
            return false;
    }
    return save_demo_image(assets / "textures/Gloomspindle/Content/ZHQ/VFX/Textures/TX_FX_Decal_104.png",
                    paint(64, 64, [](int x, int y) {
                        const float d =
                            std::hypot(static_cast<float>(x) - 31.5f, static_cast<float>(y) - 31.5f) / 32.0f;
                        const auto a = static_cast<std::uint8_t>(255.0f * std::clamp(1.0f - d, 0.0f, 1.0f));
                        return Px{255, 255, 255, a};
                    }));
}

namespace {

// The axe goblin's model: Armature > Root > Spine > Arm > Axe with box parts
// (legs on the root, body, head and ears on the spine, the arm, the axe),
// and one file per clip, each the whole rig with its one clip. The walk and
// run move the root forward, which the view pins, so the figure walks on the
// spot of its simulated position. The first attack's montage gets two
// segments, the first swing and then the second at twice the rate, when its
// export has fewer.
// What tells one figure on the goblin's rig from another: the mesh's name and
// its skin and cloth colours.
struct RigLook {
    std::string mesh = "SK_Goblin_Axe";
    glm::vec4 skin{0.25f, 0.45f, 0.18f, 1.0f};
    glm::vec4 cloth{0.4f, 0.27f, 0.15f, 1.0f};
};

void add_goblin_rig(GltfWriter& w, bool with_mesh, const RigLook& look = {}) {
    int armature = w.add_node({.name = "Armature"});
    int root = w.add_node({.name = "Root"});
    int spine = w.add_node({.name = "Spine", .translation = {0, 0.45f, 0}});
    int arm = w.add_node({.name = "Arm", .translation = {0.22f, 0.35f, 0}});
    int axe = w.add_node({.name = "Axe", .translation = {0, -0.35f, 0.1f}});
    w.add_child(armature, root);
    w.add_child(root, spine);
    w.add_child(spine, arm);
    w.add_child(arm, axe);
    if (with_mesh) {
        struct Part {
            whorl::gfx::Mesh mesh;
            glm::vec3 at;
            std::uint16_t joint;
        };
        auto build = [](std::vector<Part> parts) {
            whorl::gfx::Mesh m;
            for (const auto& [b, at, joint] : parts) add_skinned_part(m, b, at, joint);
            return m;
        };
        using whorl::gfx::cuboid;
        std::vector<Part> skin_parts;
        skin_parts.push_back({cuboid({0.08f, 0.2f, 0.08f}), {-0.1f, 0.2f, 0}, 0});
        skin_parts.push_back({cuboid({0.08f, 0.2f, 0.08f}), {0.1f, 0.2f, 0}, 0});
        skin_parts.push_back({whorl::gfx::uv_sphere(0.16f, 12, 8), {0, 0.98f, 0.02f}, 1});
        skin_parts.push_back({cuboid({0.1f, 0.03f, 0.02f}), {-0.22f, 1.02f, 0}, 1});
        skin_parts.push_back({cuboid({0.1f, 0.03f, 0.02f}), {0.22f, 1.02f, 0}, 1});
        skin_parts.push_back({cuboid({0.05f, 0.18f, 0.05f}), {0.24f, 0.62f, 0}, 2});
        std::vector<Part> cloth_parts;
        cloth_parts.push_back({cuboid({0.18f, 0.22f, 0.12f}), {0, 0.62f, 0}, 1});
        std::vector<Part> axe_parts;
        axe_parts.push_back({cuboid({0.02f, 0.22f, 0.02f}), {0.24f, 0.5f, 0.1f}, 3});
        axe_parts.push_back({cuboid({0.015f, 0.07f, 0.1f}), {0.24f, 0.68f, 0.17f}, 3});
        GltfWriter::MaterialDesc skin_m, cloth_m, metal_m;
        skin_m.name = "GoblinSkin";
        skin_m.base_color = look.skin;
        cloth_m.name = "GoblinCloth";
        cloth_m.base_color = look.cloth;
        metal_m.name = "GoblinAxe";
        metal_m.base_color = {0.6f, 0.6f, 0.62f, 1.0f};
        metal_m.metallic = 0.8f;
        int mesh = w.add_mesh(look.mesh, {{build(std::move(skin_parts)), w.add_material(skin_m)},
                                                {build(std::move(cloth_parts)), w.add_material(cloth_m)},
                                                {build(std::move(axe_parts)), w.add_material(metal_m)}});
        // The inverse binds undo each joint's rest place in the model.
        auto at = [](glm::vec3 v) { return glm::translate(glm::mat4(1.0f), -v); };
        add_skinned_node(w, armature, look.mesh, mesh, {root, spine, arm, axe},
                         {glm::mat4(1.0f), at({0, 0.45f, 0}), at({0.22f, 0.8f, 0}), at({0.22f, 0.45f, 0.1f})});
    }
    w.add_scene({armature});
}

// Per clip: length, how far the root walks, the spine's sway, the arm's
// swing (radians about X) and whether it ends lying (death) or rising (wake-up).
struct RigClip {
    const char* stem;
    float length, walk, sway, swing;
    int end;  // 0 loops back, 1 falls, 2 rises
};

// A figure on the goblin's rig and one file per clip, named with `prefix`
// under the monster's folder.
bool write_rig_figure(const fs::path& root, std::string_view folder, const RigLook& look,
                      std::string_view prefix, std::span<const RigClip> list) {
    const fs::path assets = root / "assets";
    const std::string monster = "Gloomspindle/Content/ZHQ/Character/Monster/" + std::string(folder);
    const fs::path model = assets / ("models/" + monster) / (look.mesh + ".glb");
    const fs::path clips = assets / ("animations/" + monster) / "Animation";
    GltfWriter w;
    add_goblin_rig(w, true, look);
    if (!write_bytes(model, w.glb())) return false;
    for (const RigClip& c : list) {
        GltfWriter cw;
        // A whole figure in every clip file, so that the single-model viewer
        // shows one when handed a clip file.
        add_goblin_rig(cw, true, look);
        std::vector<float> times, root_pos, spine_rot, arm_rot;
        for (int k = 0; k <= 8; ++k) {
            const float f = static_cast<float>(k) / 8.0f;
            const float wave = std::sin(f * 6.2831853f);
            times.push_back(c.length * f);
            root_pos.insert(root_pos.end(), {0.0f, 0.0f, c.walk * c.length * f});
            const float lean = c.end == 1 ? -c.sway * f : c.end == 2 ? -c.sway * (1.0f - f) : c.sway * wave;
            const glm::quat s = glm::angleAxis(lean, glm::vec3(1, 0, 0));
            spine_rot.insert(spine_rot.end(), {s.x, s.y, s.z, s.w});
            const float swing = c.end == 0 ? c.swing * std::sin(f * 3.1415927f) : c.swing * f;
            const glm::quat a = glm::angleAxis(swing, glm::vec3(1, 0, 0));
            arm_rot.insert(arm_rot.end(), {a.x, a.y, a.z, a.w});
        }
        const std::string name = std::string(prefix) + c.stem;
        cw.add_animation(name, {{1, "translation", whorl::Interpolation::Linear, times, root_pos},
                                {2, "rotation", whorl::Interpolation::Linear, times, spine_rot},
                                {3, "rotation", whorl::Interpolation::Linear, times, arm_rot}});
        if (!write_bytes(clips / (name + ".glb"), cw.glb())) return false;
    }
    return true;
}

}  // namespace

bool write_demo_goblin_model(const fs::path& root) {
    const RigClip list[] = {
        {"Attack1", 1.5f, 0, 0.1f, -2.2f, 0},  {"Attack2", 1.5f, 0, 0.15f, 2.0f, 0},
        {"Attack3", 1.2f, 0, 0.1f, -1.6f, 0},  {"Attack4", 1.2f, 0, 0.2f, -2.6f, 0},
        {"Attack5", 1.0f, 0, 0.1f, 1.4f, 0},   {"Attack6", 1.0f, 0, 0.1f, -1.2f, 0},
        {"Death", 1.2f, 0, 1.4f, 0.5f, 1},     {"HitReact_Front", 0.4f, 0, -0.4f, 0.3f, 0},
        {"Idle1", 2.0f, 0, 0.05f, 0.1f, 0},    {"Idle2", 2.0f, 0, 0.08f, 0.2f, 0},
        {"Idle3_End", 1.0f, 0, 0.1f, 0.1f, 0}, {"Idle3_Loop", 1.0f, 0, 0.1f, 0.1f, 0},
        {"Idle3_Ready", 1.0f, 0, 0.1f, 0.1f, 0}, {"MoveFront", 0.6f, 2.4f, 0.2f, 0.6f, 0},
        {"WakeUp", 1.5f, 0, 1.2f, 0.2f, 2},    {"WalkFront", 1.0f, 1.2f, 0.12f, 0.4f, 0},
    };
    if (!write_rig_figure(root, "M_Goblin_Axe", {}, "M_Goblin_Axe_", list)) return false;
    const fs::path montage =
        root / "json/assets/Gloomspindle/Content/ZHQ/Character/Monster/M_Goblin_Axe/Animation/AM_Goblin_Axe_Attack1.json";
    std::ifstream in(montage);
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(in, nullptr, false);
    in.close();
    if (!doc.is_array() || doc.empty() || !doc[0].is_object()) {
        std::fprintf(stderr, "make_demo_data: the goblin's first attack montage is not readable\n");
        return false;
    }
    nlohmann::ordered_json& tracks = doc[0]["Properties"]["SlotAnimTracks"];
    if (!tracks.is_array() || tracks.empty()) tracks = nlohmann::ordered_json::array({{{"AnimTrack", {{"AnimSegments", nlohmann::ordered_json::array()}}}}});
    nlohmann::ordered_json& segments = tracks[0]["AnimTrack"]["AnimSegments"];
    if (segments.is_array() && segments.size() >= 2) return true;
    auto segment = [](const char* anim, double start, double rate) {
        return nlohmann::ordered_json{{"AnimReference", {{"ObjectName", std::string("AnimSequence'") + anim + "'"}}},
                                      {"StartPos", start}, {"AnimStartTime", 0.0}, {"AnimEndTime", 1.5},
                                      {"AnimPlayRate", rate}};
    };
    segments = nlohmann::ordered_json::array({segment("M_Goblin_Axe_Attack1", 0.0, 1.0),
                                              segment("M_Goblin_Axe_Attack2", 0.75, 2.0)});
    return write_text(montage, doc.dump());
}

// The Shadow King on the goblin's rig, broader and darker (his record scales
// him up): every clip his model row names, among them the dormant pose he
// holds as a statue and the wake-up that raises him.
bool write_demo_shadow_king_model(const fs::path& root) {
    const RigClip list[] = {
        {"Attack1", 1.4f, 0, 0.1f, -2.2f, 0},        {"Attack10_End", 0.8f, 0, 0.1f, 1.2f, 0},
        {"Attack10_Loop", 1.0f, 0, 0.1f, 0.6f, 0},   {"Attack10_Ready", 0.8f, 0, 0.1f, -1.2f, 0},
        {"Attack2", 1.4f, 0, 0.15f, 2.0f, 0},        {"Attack3", 1.2f, 0, 0.1f, -1.6f, 0},
        {"Attack4", 1.2f, 0, 0.2f, -2.6f, 0},        {"Attack5_End", 0.8f, 0, 0.1f, 1.0f, 0},
        {"Attack5_Loop", 1.0f, 0, 0.1f, 0.5f, 0},    {"Attack5_Ready", 0.8f, 0, 0.1f, -1.0f, 0},
        {"Attack6", 1.0f, 0, 0.1f, -1.2f, 0},        {"Attack7", 1.0f, 0, 0.1f, 1.4f, 0},
        {"Attack8", 2.0f, 0, 0.3f, -2.8f, 0},        {"Attack9", 1.2f, 0, 0.1f, 1.6f, 0},
        {"Death", 1.2f, 0, 1.4f, 0.5f, 1},           {"Dormant", 2.0f, 0, 0.02f, 0.05f, 0},
        {"HitReact_Front", 0.4f, 0, -0.4f, 0.3f, 0}, {"Idle", 2.0f, 0, 0.05f, 0.1f, 0},
        {"MoveFront", 0.6f, 2.4f, 0.2f, 0.6f, 0},    {"WakeUp", 1.5f, 0, 1.2f, 0.2f, 2},
        {"WalkFront", 1.0f, 1.2f, 0.12f, 0.4f, 0},
    };
    const RigLook look{"SK_Shadow_King", {0.2f, 0.18f, 0.25f, 1.0f}, {0.12f, 0.1f, 0.16f, 1.0f}};
    return write_rig_figure(root, "M_Shadow_King", look, "M_Shadow_King_", list);
}

// The two dormant sleepers on the goblin's rig, with every clip their model
// rows name (a model loads only with all of them). Both rows name a dormant
// clip; only the living armour's kit has a dormant montage that plays it.
bool write_demo_sleeper_models(const fs::path& root) {
    const RigClip armour[] = {
        {"Attack1", 1.2f, 0, 0.1f, -2.4f, 0},        {"Attack2", 1.2f, 0, 0.15f, 2.2f, 0},
        {"Attack3", 1.4f, 0, 0.2f, -2.8f, 0},        {"Death", 1.2f, 0, 1.4f, 0.5f, 1},
        {"Dormant", 2.0f, 0, 0.03f, 0.08f, 0},       {"HitReact_Front", 0.4f, 0, -0.4f, 0.3f, 0},
        {"Idle1", 2.0f, 0, 0.05f, 0.1f, 0},          {"MoveFront", 0.6f, 2.4f, 0.2f, 0.6f, 0},
        {"WakeUp", 1.5f, 0, 1.2f, 0.2f, 2},          {"WalkFront", 1.0f, 1.2f, 0.12f, 0.4f, 0},
    };
    const RigLook steel{"SK_Armor_Hammer", {0.5f, 0.52f, 0.56f, 1.0f}, {0.3f, 0.31f, 0.34f, 1.0f}};
    if (!write_rig_figure(root, "M_Armor_Hammer", steel, "M_Armor_Hammer_", armour)) return false;
    const RigClip tentacle[] = {
        {"Attack1", 1.0f, 0, 0.2f, -2.0f, 0},        {"Attack2", 1.0f, 0, 0.25f, 2.0f, 0},
        {"Death", 1.2f, 0, 1.4f, 0.5f, 1},           {"Dormant", 2.0f, 0, 0.03f, 0.08f, 0},
        {"HitReact_Front", 0.4f, 0, -0.4f, 0.3f, 0}, {"Idle1", 2.0f, 0, 0.08f, 0.2f, 0},
        {"WakeUp", 1.5f, 0, 1.2f, 0.2f, 2},
    };
    const RigLook flesh{"SK_M_Tentacle", {0.45f, 0.2f, 0.4f, 1.0f}, {0.3f, 0.12f, 0.28f, 1.0f}};
    return write_rig_figure(root, "M_Tentacle", flesh, "M_Tentacle_", tentacle);
}

namespace {

// ---------------------------------------------------------------- world objects

// One coloured box as a model file (the object views' synthetic parts).
bool write_box_model(const fs::path& assets, const std::string& path, glm::vec3 half, glm::vec4 colour,
                     float lift = 0.0f) {
    GltfWriter w;
    GltfWriter::MaterialDesc md;
    md.name = "DemoPart";
    md.base_color = colour;
    md.roughness = 0.7f;
    whorl::gfx::Mesh m = whorl::gfx::cuboid(half);
    for (auto& q : m.positions) q.y += lift;
    const int mesh = w.add_mesh("SM_DemoPart", {{m, w.add_material(md)}});
    w.add_scene({w.add_node({.name = "SM_DemoPart", .mesh = mesh})});
    return write_bytes(assets / path, w.glb());
}

}  // namespace

// The blueprint classes the feature, chest, mechanism and door views look up,
// over small generated models, and the breakable props' piece files.
bool write_demo_world_objects(const fs::path& root) {
    const fs::path assets = root / "assets";
    const std::string dir = "models/Demo/WorldObjects/";
    struct Model {
        const char* name;
        glm::vec3 half;
        glm::vec4 colour;
        float lift;
    };
    const Model models[] = {
        {"ChestBody", {0.45f, 0.22f, 0.3f}, {0.45f, 0.3f, 0.15f, 1}, 0.22f},
        {"ChestLid", {0.45f, 0.06f, 0.3f}, {0.55f, 0.38f, 0.2f, 1}, 0.0f},
        {"SpikePlate", {1.0f, 0.03f, 1.0f}, {0.3f, 0.3f, 0.32f, 1}, 0.03f},
        {"Spike", {0.03f, 0.4f, 0.03f}, {0.7f, 0.7f, 0.72f, 1}, 0.4f},
        {"BladeTrack", {0.15f, 0.03f, 1.0f}, {0.3f, 0.3f, 0.32f, 1}, 0.0f},
        {"Blade", {0.04f, 0.3f, 0.7f}, {0.8f, 0.8f, 0.85f, 1}, -3.3f},
        {"Statue", {0.3f, 0.9f, 0.3f}, {0.45f, 0.45f, 0.42f, 1}, 0.9f},
        {"Altar", {0.4f, 0.5f, 0.4f}, {0.5f, 0.48f, 0.45f, 1}, 0.5f},
        {"DoorLeaf", {0.06f, 1.3f, 0.55f}, {0.42f, 0.28f, 0.16f, 1}, 1.3f},
        {"DoorFrame", {0.3f, 0.15f, 1.4f}, {0.4f, 0.4f, 0.4f, 1}, 3.0f},
        {"Lock", {0.15f, 0.15f, 0.08f}, {0.75f, 0.6f, 0.2f, 1}, 0.0f},
        {"Gate", {1.5f, 1.5f, 0.1f}, {0.35f, 0.35f, 0.38f, 1}, 1.5f},
        {"LeverBase", {0.15f, 0.1f, 0.15f}, {0.3f, 0.3f, 0.3f, 1}, 0.1f},
        {"Handle", {0.04f, 0.35f, 0.04f}, {0.5f, 0.35f, 0.2f, 1}, 0.35f},
        {"SwingLeaf", {0.6f, 1.2f, 0.05f}, {0.4f, 0.26f, 0.15f, 1}, 1.2f},
    };
    for (const auto& m : models)
        if (!write_box_model(assets, dir + m.name + ".glb", m.half, m.colour, m.lift)) return false;
    if (!write_box_model(assets, "models/ZhqMaps/SceneAssets/FantasyDungeon/meshes/Chain/Chain01.glb",
                         {0.12f, 0.03f, 0.03f}, {0.6f, 0.6f, 0.62f, 1}))
        return false;
    // The escape door's chain: a skinned-free "Armature" node with a 1 s clip.
    {
        GltfWriter w;
        GltfWriter::MaterialDesc md;
        md.name = "DemoChain";
        md.base_color = {0.6f, 0.6f, 0.62f, 1};
        const int mesh = w.add_mesh("SM_Chain", {{whorl::gfx::cuboid({0.05f, 0.6f, 0.05f}), w.add_material(md)}});
        const int armature = w.add_node({.name = "Armature"});
        const int link = w.add_node({.name = "Chain", .mesh = mesh});
        w.add_child(armature, link);
        w.add_scene({armature});
        if (!write_bytes(assets / "models/ZhqMaps/SceneComp/Demo/SKM_DemoChain.glb", w.glb())) return false;
        GltfWriter cw;
        const int a2 = cw.add_node({.name = "Armature"});
        const int l2 = cw.add_node({.name = "Chain"});
        cw.add_child(a2, l2);
        cw.add_scene({a2});
        cw.add_animation("A_DemoChain", {{l2, "translation", whorl::Interpolation::Linear, {0.0f, 1.0f},
                                          {0.0f, 0.0f, 0.0f, 0.0f, 1.2f, 0.0f}}});
        if (!write_bytes(assets / "animations/ZhqMaps/SceneComp/Animation/A_DemoChain.glb", cw.glb())) return false;
    }
    auto part = [&](std::string_view node, int parent, std::string_view model, glm::vec3 t = glm::vec3(0.0f)) {
        std::string out = fmt::format(R"({{"node": "{}", )", node);
        if (!model.empty()) {
            out += fmt::format(R"("mesh": "{}", )", model.starts_with("models/") ? std::string(model) : dir + std::string(model) + ".glb");
        }
        out += fmt::format(R"("rotation": [0, 0, 0, 1], "translation": [{}, {}, {}], "scale": [1, 1, 1], )", t.x, t.y, t.z);
        out += model.empty() ? R"("bounds": [[0, 0, 0], [0, 0, 0]])" : R"("bounds": [[-0.5, 0, -0.5], [0.5, 1, 0.5]])";
        if (parent >= 0) out += fmt::format(R"(, "parent": {})", parent);
        return out + "}";
    };
    auto cls = [](std::string_view name, std::vector<std::string> parts) {
        std::string out = fmt::format(R"(    {{"name": "{}", "parts": [)", name);
        for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ",\n      " : "\n      ") + parts[i];
        return out + "]}";
    };
    auto same = [](std::string_view name, std::string_view as) {
        return fmt::format(R"(    {{"name": "{}", "same_as": "{}"}})", name, as);
    };
    std::vector<std::string> classes;
    classes.push_back(cls("BP_TreasureChest_Wood_02", {part("ObjectNode", -1, ""), part("Chest", 0, "ChestBody"),
                                                       part("Lid", 0, "ChestLid", {0, 0.44f, -0.3f})}));
    classes.push_back(same("BP_GoblinThief_TreasureChest_Wood_02", "BP_TreasureChest_Wood_02"));
    {
        std::vector<std::string> spikes = {part("BoxTrigger", -1, ""), part("StaticMesh", 0, "SpikePlate"),
                                           part("MoveNode", 0, "", {0, -0.1f, 0})};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k)
                spikes.push_back(part("Spike", 2, "Spike", {-0.6f + 0.4f * i, 0, -0.6f + 0.4f * k}));
        classes.push_back(cls("BP_Trap_FloorSpikes", spikes));
    }
    classes.push_back(cls("BP_Trap_SwingBlade", {part("BoxTrigger", -1, ""), part("MoveNode", 0, ""),
                                                 part("Track", 0, "BladeTrack"), part("Axe", 1, "Blade")}));
    classes.push_back(cls("BP_Trap_FireStatue_02", {part("DefaultSceneRoot", -1, ""), part("Statue", 0, "Statue")}));
    classes.push_back(cls("BP_Altar_Attack", {part("ObjectNode", -1, ""), part("Altar", 0, "Altar"),
                                              part("VFX", 0, "", {0, 1.6f, 0})}));
    for (const char* a : {"BP_Altar_Defend", "BP_Altar_Heal", "BP_Altar_Clarity", "BP_Altar_Speed"})
        classes.push_back(same(a, "BP_Altar_Attack"));
    classes.push_back(cls("BP_FantasyDungeon_Door_07",
                          {part("ObjectNode", -1, ""), part("Hinge", 0, "", {0, 0, -0.55f}),
                           part("Door", 1, "DoorLeaf", {0, 0, 0.55f}), part("Entrance", 0, "DoorFrame"),
                           part("Hinge1", 0, "", {0, 0, 1})}));
    classes.push_back(cls("BP_EscapeMechanism_Door_01",
                          {part("ObjectNode", -1, ""), part("MoveBase", 0, "Gate"),
                           part("SM_Lock_04", 0, "Lock", {0, 1.2f, 0.15f}),
                           part("SKM_DemoChain", 0, "models/ZhqMaps/SceneComp/Demo/SKM_DemoChain.glb", {1.2f, 1.5f, 0.2f})}));
    classes.push_back(cls("BP_Handle_02", {part("root", -1, ""), part("Base", 0, "LeverBase"),
                                           part("Handle", 0, "Handle", {0, 0.15f, 0})}));
    // The crypt's and the test room's levers wear the handle's model.
    classes.push_back(same("DemoLever", "BP_Handle_02"));
    classes.push_back(cls("BP_DemoDoubleDoor", {part("root", -1, ""), part("Hinge", 0, "", {-1.2f, 0, 0}),
                                                part("LeafA", 1, "SwingLeaf", {0.6f, 0, 0}),
                                                part("Hinge1", 0, "", {1.2f, 0, 0}),
                                                part("LeafB", 3, "SwingLeaf", {-0.6f, 0, 0})}));
    // A class whose model is not there: its objects keep their plain bodies.
    classes.push_back(cls("BP_Metal_Door_04", {part("root", -1, ""), part("Door", 0, "models/Demo/WorldObjects/Missing.glb")}));
    std::string parts_file = "{\"classes\": [\n";
    for (std::size_t i = 0; i < classes.size(); ++i) parts_file += classes[i] + (i + 1 < classes.size() ? ",\n" : "\n");
    parts_file += "]}\n";
    if (!write_text(root / "recovered/class_parts.json", parts_file)) return false;

    // Six pieces of a barrel, eight of the wall (small boxes, seen from any
    // side), and a file the strict reader refuses.
    auto piece = [](glm::vec3 at, glm::vec3 half) {
        const whorl::gfx::Mesh m = whorl::gfx::cuboid(half);
        auto list = [](const auto& values, auto&& each) {
            std::string out;
            for (const auto& v : values) out += (out.empty() ? "" : ",") + each(v);
            return "[" + out + "]";
        };
        auto v3 = [](const glm::vec3& v) { return fmt::format("{:.3f},{:.3f},{:.3f}", v.x, v.y, v.z); };
        auto v2 = [](const glm::vec2& v) { return fmt::format("{:.3f},{:.3f}", v.x, v.y); };
        auto u = [](std::uint32_t i) { return std::to_string(i); };
        return fmt::format(R"(  {{"at": [{:.1f}, {:.1f}, {:.1f}], "p": {}, "n": {}, "uv": {}, "i": {}}})", at.x, at.y, at.z,
                           list(m.positions, v3), list(m.normals, v3), list(m.uvs, v2), list(m.indices, u));
    };
    auto piece_file = [](const std::vector<std::string>& list) {
        std::string out = "{\"pieces\": [\n";
        for (std::size_t k = 0; k < list.size(); ++k) out += list[k] + (k + 1 < list.size() ? ",\n" : "\n");
        return out + "]}\n";
    };
    std::vector<std::string> barrel, wall;
    for (int k = 0; k < 6; ++k) {
        const float a = 6.2831853f * static_cast<float>(k) / 6.0f;
        barrel.push_back(piece({25.0f * std::cos(a), 25.0f * std::sin(a), k % 2 == 0 ? 20.0f : 70.0f},
                               {0.1f, 0.15f, 0.06f}));
    }
    for (int k = 0; k < 8; ++k)
        wall.push_back(piece({-75.0f + 50.0f * static_cast<float>(k % 4), 0.0f, k < 4 ? 60.0f : 180.0f},
                             {0.22f, 0.28f, 0.12f}));
    if (!write_text(root / "recovered/destroyable_pieces/DemoBarrel.json", piece_file(barrel))) return false;
    if (!write_text(root / "recovered/destroyable_pieces/BP_Destructible_Wall.json", piece_file(wall))) return false;
    return write_text(root / "recovered/destroyable_pieces/DemoLowBox.json",
                      R"({"pieces": [], "pieces": []})" "\n");
}

namespace {

// The breakable props' models, the whirl body with its four clips, the
// rune-sword rig with its clip, the waltz sword, and an aura monster's decal
// record with its picture.
namespace demo_world_objects_2 {

// A Y-turn of `turns` full circles over `length` s, keyed every eighth turn
// so that each step stays under a half turn.
GltfWriter::Channel spin_channel(int node, float turns, float length) {
    const int keys = std::max(2, static_cast<int>(std::ceil(turns * 8.0f)) + 1);
    GltfWriter::Channel c{node, "rotation", whorl::Interpolation::Linear, {}, {}};
    for (int k = 0; k < keys; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(keys - 1);
        const glm::quat q = glm::angleAxis(-turns * 6.2831853f * f, glm::vec3(0, 1, 0));
        c.times.push_back(length * f);
        c.values.insert(c.values.end(), {q.x, q.y, q.z, q.w});
    }
    return c;
}

// A rotation held from 0 to `length`.
GltfWriter::Channel held_channel(int node, glm::quat q, float length) {
    return {node, "rotation", whorl::Interpolation::Linear, {0.0f, length}, {q.x, q.y, q.z, q.w, q.x, q.y, q.z, q.w}};
}

bool write_cylinder_model(const fs::path& file, float radius, float height, glm::vec4 colour) {
    GltfWriter w;
    GltfWriter::MaterialDesc md;
    md.name = "DemoProp";
    md.base_color = colour;
    md.roughness = 0.8f;
    whorl::gfx::Mesh m = whorl::gfx::cylinder(radius, height * 0.5f, 16);
    for (auto& q : m.positions) q.y += height * 0.5f;
    const int mesh = w.add_mesh(file.stem().string(), {{m, w.add_material(md)}});
    w.add_scene({w.add_node({.name = file.stem().string(), .mesh = mesh})});
    return write_bytes(file, w.glb());
}

bool write_props(const fs::path& assets) {
    const std::string dir = "models/Demo/WorldObjects/";
    return write_cylinder_model(assets / (dir + "SM_DemoBarrel.glb"), 0.35f, 1.2f, {0.5f, 0.32f, 0.16f, 1}) &&
           write_box_model(assets, dir + "SM_DemoLowBox.glb", {0.4f, 0.2f, 0.4f}, {0.55f, 0.42f, 0.25f, 1}, 0.2f) &&
           write_box_model(assets, "models/ZhqMaps/SceneAssets/Wooden_Trench/Mud/Mesh/SM_WallMud_2x4_04_Lowpoly.glb",
                           {1.25f, 1.6f, 0.25f}, {0.42f, 0.33f, 0.24f, 1}, 1.6f);
}

// The shared male skeleton: the arms rig's nodes and meshes, a skinned
// figure for the third-person views (hidden in first person by its
// material) and a rest clip, so that its scene comes with a player.
bool write_body(const fs::path& assets) {
    GltfWriter w;
    add_arms_skeleton(w, true);
    // The arms rig adds Armature 0, Root 1, Bip001 2 and Bip001-Spine 3 first.
    whorl::gfx::Mesh m;
    auto part = [&](const whorl::gfx::Mesh& b, glm::vec3 at, std::uint16_t joint) {
        add_skinned_part(m, b, at, joint);
    };
    part(whorl::gfx::cuboid({0.1f, 0.5f, 0.1f}), {-0.13f, 0.5f, 0}, 0);
    part(whorl::gfx::cuboid({0.1f, 0.5f, 0.1f}), {0.13f, 0.5f, 0}, 0);
    part(whorl::gfx::cuboid({0.24f, 0.12f, 0.14f}), {0, 1.05f, 0}, 1);
    part(whorl::gfx::uv_sphere(0.14f, 12, 8), {0, 2.0f, 0}, 2);
    GltfWriter::MaterialDesc md;
    md.name = "MI_Man0001_Figure";
    md.base_color = {0.32f, 0.3f, 0.36f, 1.0f};
    const int mesh = w.add_mesh("SK_Man_Figure", {{m, w.add_material(md)}});
    add_skinned_node(w, 0, "SK_Man_Figure", mesh, {1, 2, 3},
                     {glm::mat4(1.0f), glm::translate(glm::mat4(1.0f), glm::vec3(0, -1.0f, 0)),
                      glm::translate(glm::mat4(1.0f), glm::vec3(0, -1.45f, 0))});
    w.add_animation("A_Man_Rest", {held_channel(1, glm::quat(1, 0, 0, 0), 1.0f)});
    const std::string models = "models/Gloomspindle/Content/ZHQ/Character/Shared/Animation/Skeleton/";
    if (!write_bytes(assets / (models + "SKM_Man_0001.glb"), w.glb())) return false;
    // The four third-person clips: the whirlwind's start and loop turn the
    // body with the sword arm out, the waltz turns it slower, the channel
    // holds both hands up.
    const std::string clips = "animations/Gloomspindle/Content/ZHQ/Character/Shared/Animation/3rd/";
    const glm::quat arm_out = glm::angleAxis(-1.2f, glm::vec3(0, 1, 0));
    const glm::quat hands_up = glm::angleAxis(-1.0f, glm::vec3(1, 0, 0));
    struct Clip {
        std::string path;
        float length, turns;
        glm::quat right, left;
    };
    const Clip list[] = {
        {"Fighter/A_Classes_Fighter_Skill1_3rd_Iteration_start", 1.5f, 1.5f, arm_out, glm::quat(1, 0, 0, 0)},
        {"Fighter/A_Classes_Fighter_Skill1_3rd_Iteration_loop", 0.467f, 1.0f, arm_out, glm::quat(1, 0, 0, 0)},
        {"SwordMaster/A_Classes_SwordMaster_Skill2_3rd", 1.5f, 1.0f, arm_out, arm_out},
        {"Classes_Lich/A_Classes_Lich_Skill2_Loop_3rd", 1.0f, 0.0f, hands_up, hands_up},
    };
    for (const auto& c : list) {
        GltfWriter cw;
        add_arms_skeleton(cw, false);
        std::vector<GltfWriter::Channel> ch{held_channel(5, c.right, c.length), held_channel(6, c.left, c.length)};
        ch.push_back(c.turns > 0.0f ? spin_channel(1, c.turns, c.length) : held_channel(1, glm::quat(1, 0, 0, 0), c.length));
        cw.add_animation(c.path.substr(c.path.rfind('/') + 1), std::move(ch));
        if (!write_bytes(assets / (clips + c.path + ".glb"), cw.glb())) return false;
    }
    return true;
}

// The rune-sword rig: Armature > Root > Weapon_Help006 a metre out, a bone
// mesh the view hides, and its 2.7333 s clip turning Root once round.
void add_rune_rig(GltfWriter& w, bool with_mesh) {
    const int armature = w.add_node({.name = "Armature"});
    const int root = w.add_node({.name = "Root"});
    const int bone = w.add_node({.name = "Weapon_Help006", .translation = {1.0f, 1.3f, 0.0f},
                                 .rotation = glm::angleAxis(-1.5707964f, glm::vec3(0, 0, 1))});
    w.add_child(armature, root);
    w.add_child(root, bone);
    if (with_mesh) {
        GltfWriter::MaterialDesc md;
        md.name = "MI_RuneSword_Bones";
        const int mesh = w.add_mesh("SK_RuneSword_Bones", {{whorl::gfx::cuboid(glm::vec3(0.05f)), w.add_material(md)}});
        w.add_child(bone, w.add_node({.name = "SK_RuneSword_Bones", .mesh = mesh}));
    }
    w.add_scene({armature});
}

bool write_rune_rig(const fs::path& assets) {
    const std::string dir = "Gloomspindle/Content/ZHQ/Character/Shared/Animation/1st/SwordMaster/SwordMaster_RuneSword/";
    GltfWriter w;
    add_rune_rig(w, true);
    if (!write_bytes(assets / ("models/" + dir + "SK_SwordMaster_RuneSword.glb"), w.glb())) return false;
    GltfWriter cw;
    add_rune_rig(cw, false);
    cw.add_animation("A_Classes_SwordMaster_Skill2_RuneSword_3rd_Anim", {spin_channel(1, 1.0f, 2.7333333f)});
    if (!write_bytes(assets / ("animations/" + dir + "A_Classes_SwordMaster_Skill2_RuneSword_3rd_Anim.glb"), cw.glb()))
        return false;
    // The waltz's and the thrown sword's model: a pale blade.
    return write_held_model(
        assets / "models/Gloomspindle/Content/ZHQ/Equipment/Weapon/Sword/WP_Sword_5002/Mesh/SM_WP_Sword_5002_.glb",
        {0.7f, 0.8f, 0.95f, 1.0f},
        {moved(whorl::gfx::cuboid({0.025f, 0.45f, 0.006f}), {0, 0.55f, 0}), whorl::gfx::cuboid({0.09f, 0.014f, 0.022f}),
         moved(whorl::gfx::cylinder(0.016f, 0.08f, 8), {0, -0.08f, 0})},
        false);
}

// The aura monster's area: the ability "AM_DemoAura_Pulse" spawns an actor
// whose first decal is a violet ring 150 cm across each way.
inline constexpr std::string_view kAuraAbility = "AM_DemoAura_Pulse";

bool write_aura_decal(const fs::path& root) {
    const fs::path file = root / "recovered/effects/monster_actor_vfx.json";
    nlohmann::json doc = nlohmann::json::object();
    {
        std::ifstream in(file, std::ios::binary);
        if (in) doc = nlohmann::json::parse(in, nullptr, false);
        if (!doc.is_object()) doc = nlohmann::json::object();
    }
    doc["abilities"][std::string(kAuraAbility)] =
        nlohmann::json::array({{{"actor", "BP_DemoAuraArea_C"}, {"via", "SpawnActor"}}});
    doc["actors"]["BP_DemoAuraArea_C"] = {
        {"decals", nlohmann::json::array({{{"mask", "/Game/FX/Decals/T_DemoAuraRing"},
                                           {"size", {10, 75, 75}},
                                           {"color", {0.8, 0.3, 1.0}}}})}};
    if (!write_text(file, doc.dump(1) + "\n")) return false;
    return save_demo_image(root / "assets/generated/effects/decal_T_DemoAuraRing.png",
                           paint(64, 64, [](int x, int y) {
                               const float d = std::hypot(static_cast<float>(x) - 31.5f,
                                                          static_cast<float>(y) - 31.5f) / 32.0f;
                               const float ring = std::clamp(1.0f - std::abs(d - 0.8f) * 8.0f, 0.0f, 1.0f);
                               const float fill = d < 0.8f ? 0.25f : 0.0f;
                               const auto a = static_cast<std::uint8_t>(255.0f * std::max(ring, fill));
                               return Px{255, 255, 255, a};
                           }));
}

// The escape door the test room's `--test-door BP_EscapeMechanism_Door_01`
// finds, on the castle's second floor: a gate that rises 1.5 m with a lock
// and a chain from its side to a fix point beside it.
bool write_escape_door(const fs::path& root) {
    const fs::path file = root / "recovered/maps/castle-run.json";
    std::ifstream in(file, std::ios::binary);
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    in.close();
    if (!doc.is_object() || !doc["floors"].is_array() || doc["floors"].size() < 2) return false;
    doc["floors"][1]["mechanisms"] = nlohmann::json::array(
        {{{"class", "BP_EscapeMechanism_Door_01"}, {"pos", {30600, 800, 0}}, {"travel", {0, 0, 150}}, {"secs", 3},
          {"parts", nlohmann::json::array({{{"center", {0, 0, 150}}, {"half", {150, 10, 150}}}})},
          {"chain", {{"fix", {420, 20, 260}}, {"fastener", {140, 20, 150}}, {"unit", 20}}}}});
    return write_text(file, doc.dump(1) + "\n");
}

}  // namespace demo_world_objects_2

}  // namespace

bool write_demo_world_objects_2(const fs::path& root) {
    namespace d = demo_world_objects_2;
    const fs::path assets = root / "assets";
    return d::write_props(assets) && d::write_body(assets) && d::write_rune_rig(assets) && d::write_aura_decal(root) &&
           d::write_escape_door(root);
}

// ---------------------------------------------------------------- worn suit

// A chest piece of the "L002001" suit set, worn from the start in place of the
// plain demo armour, and its two suit models (chest and arms): skinned to the
// shared male skeleton's joints, with a rest clip so that each comes with an
// animation player of its own, as the whirl body dresses itself.
namespace demo_suit {

inline constexpr std::int32_t kSuitChest = 183022000;

bool write_suit_piece(const fs::path& file, const std::vector<std::pair<whorl::gfx::Mesh, glm::vec3>>& chest,
                      const std::vector<std::pair<whorl::gfx::Mesh, int>>& hands) {
    GltfWriter w;
    add_arms_skeleton(w, false);
    // The arms rig's nodes: Armature 0, Root 1, Bip001 2, Bip001-Spine 3,
    // Point_Camera 4, the right hand 5 and the left hand 6.
    whorl::gfx::Mesh m;
    for (const auto& [b, at] : chest) add_skinned_part(m, b, at, 0);
    for (const auto& [b, joint] : hands) add_skinned_part(m, b, {0, 0, 0}, static_cast<std::uint16_t>(joint));
    GltfWriter::MaterialDesc md;
    md.name = "MI_Suit_L002001";
    md.base_color = {0.08f, 0.22f, 0.95f, 1.0f};
    md.roughness = 0.6f;
    const int mesh = w.add_mesh(file.stem().string(), {{m, w.add_material(md)}});
    // Joint 0 the spine (1.45 m up), 1 and 2 the hands, 0.45 m before it.
    const glm::mat4 spine = glm::translate(glm::mat4(1.0f), glm::vec3(0, -1.45f, 0));
    add_skinned_node(w, 0, file.stem().string(), mesh, {3, 5, 6},
                     {spine, glm::translate(glm::mat4(1.0f), glm::vec3(0.2f, -1.4f, -0.45f)),
                      glm::translate(glm::mat4(1.0f), glm::vec3(-0.2f, -1.4f, -0.45f))});
    w.add_animation("A_Suit_Rest", {demo_world_objects_2::held_channel(1, glm::quat(1, 0, 0, 0), 1.0f)});
    return write_bytes(file, w.glb());
}

bool write_suit(const fs::path& root) {
    const fs::path dir = root / "assets/models/Gloomspindle/Content/Zhq/Character/Suit/S_L002001/Mesh";
    // The chest: a breastplate over the body and two shoulder plates.
    const bool models =
        write_suit_piece(dir / "L002001_C.glb",
                         {{whorl::gfx::cuboid({0.3f, 0.42f, 0.19f}), {0, 1.45f, 0}},
                          {whorl::gfx::cuboid({0.1f, 0.08f, 0.12f}), {-0.32f, 1.8f, 0}},
                          {whorl::gfx::cuboid({0.1f, 0.08f, 0.12f}), {0.32f, 1.8f, 0}}},
                         {}) &&
        // The arms: a guard round each forearm.
        write_suit_piece(dir / "L002001_A.glb", {},
                         {{moved(whorl::gfx::cuboid({0.055f, 0.055f, 0.12f}), {-0.2f, 1.4f, 0.32f}), 1},
                          {moved(whorl::gfx::cuboid({0.055f, 0.055f, 0.12f}), {0.2f, 1.4f, 0.32f}), 2}});
    if (!models) return false;
    // The item: the demo armour's rows under the suit's id, and the starting
    // kit wears it in the armour's place.
    auto tables = read_demo_config(root);
    if (!tables) return false;
    gs_sim::ConfigTables& t = *tables;
    constexpr std::int32_t kArmour = 2004;
    auto copy_row = [&](auto& table, auto id_of) {
        for (std::size_t i = 0, n = table.size(); i < n; ++i)
            if (id_of(table[i]) == kArmour) {
                auto row = table[i];
                id_of(row) = kSuitChest;
                table.push_back(std::move(row));
                return true;
            }
        return false;
    };
    const bool copied =
        copy_row(t.excel_item_type, [](auto& r) -> std::int32_t& { return r.type_id; }) &&
        copy_row(t.uesource_item_type, [](auto& r) -> std::int32_t& { return r.type_id; }) &&
        copy_row(t.excel_affix_template, [](auto& r) -> std::int32_t& { return r.item_id; });
    if (!copied) return false;
    for (auto& row : t.excel_item_type)
        if (row.type_id == kSuitChest) row.ue_source_type_id = kSuitChest;
    // A rarity above the plain armour's, so that the two read apart
    // ("Uncommon Plate Chest" beside the chests' "Normal Plate Chest").
    for (auto& row : t.uesource_item_type)
        if (row.type_id == kSuitChest) row.rarity = gs_sim::EnItemRarity::EN_ITEM_RARITY_UNCOMMON;
    bool worn = false;
    for (auto& kit : t.excel_role_default_equipment)
        if (kit.item_id == kArmour) {
            kit.item_id = kSuitChest;
            worn = true;
        }
    return worn && write_demo_config(root, t);
}

}  // namespace demo_suit


bool write_demo_suit(const fs::path& root) { return demo_suit::write_suit(root); }

}  // namespace gs_demo
