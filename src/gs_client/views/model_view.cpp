/*
 * Turns monster keys into model and clip files, loads and spawns them, and each frame poses the
 * spawned bodies from the simulation. A key picks a table row. The row yields paths, and the loads
 * become a ModelBody entity whose scene-ready observer finds the animation player and root joint.
 * model_view_update then places each model, builds its clip graph once the assets are in, and lets
 * an Animator choose a clip from health, attack, behaviour and speed. ModelBody carries the state
 * between frames: mode, playing node, cached segments and hit timer. A separate path shows one
 * looping clip from a given file without a ModelBody.
 */
#include "gs_client/views/model_view.hpp"
#include "gs_client/world/view_queries.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <glm/gtc/quaternion.hpp>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/monsters/monster_kit_build.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "gs_client/core/loading.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/time.hpp"
#include "whorl/log.hpp"
#include "whorl/name.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client::model_view"};
// Both roots end in a slash because the path builders append the folder name directly.
constexpr std::string_view kModelRoot = "models/Gloomspindle/Content/ZHQ/Character/Monster/";
constexpr std::string_view kClipRoot = "animations/Gloomspindle/Content/ZHQ/Character/Monster/";

// key, folder, skeleton, prefix, root, idle, walk, run, hit, death, clip folder, stem start, stems
constexpr std::array<MonsterModel, 48> kModels{{
    {"GoblinAxe", "M_Goblin_Axe", "SK_Goblin_Axe.glb", "M_Goblin_Axe", "Root", "Idle1", "WalkFront", "MoveFront", "HitReact_Front", "Death", "", "M_Goblin_Axe_",
     "Attack1 Attack2 Attack3 Attack4 Attack5 Attack6 Death HitReact_Front Idle1 Idle2 Idle3_End Idle3_Loop Idle3_Ready MoveFront WakeUp WalkFront"},
    {"GoblinDagger", "M_Goblin_Dagger", "SK_Goblin_Dagger.glb", "M_Goblin_Dagger", "Root", "Idle1", "WalkFront", "MoveFront", "HitReact_Front", "Death", "", "M_Goblin_Dagger_",
     "Attack1 Attack2 Attack3 Attack3_Move Attack4 Attack5 Death HitReact_Front Idle1 Idle2 Idle3_End Idle3_Loop Idle3_Ready MoveFront WakeUp WalkFront"},
    {"SkeletonSword", "M_Skeleton_Sword", "SK_Skeleton_Sword.glb", "M_Skeleton_Sword", "Root", "Idle1", "MoveFront", "MoveFront", "HitReact_Front", "Death", "", "M_Skeleton_Sword_",
     "Attack1 Attack1_Broken_L Attack2 Attack2_Broken_L Attack2_Move Attack2_Move_Broken_L Attack3 Attack3_Broken_L Attack4_Broken_R Attack5_Broken_LR Death HitReact_Front Idle1 MoveFront WakeUp"},
    {"SkeletonHammerShield", "M_Skeleton_HammerShield", "SK_Skeleton_HammerShield.glb", "M_Skeleton_HammerShield", "Root", "Idle1", "MoveFront", "MoveFront", "HitReact_Front", "Death", "", "M_Skeleton_HammerShield_",
     "Attack1 Attack1_Move Attack2 Attack2_Broken_R Attack5_Broken_LR Death HitReact_Front Idle1 MoveFront WakeUp"},
    {"SkeletonPolearm", "M_Skeleton_Polearm", "SK_Skeleton_Polearm.glb", "M_Skeleton_Polearm", "Root", "Idle1", "MoveFront", "MoveFront", "HitReact_Front", "Death", "", "M_Skeleton_Polearm_",
     "Attack1 Attack2 Attack2_Move Attack3 Attack4_Broken_LR Attack5_Broken_L Attack6_Broken_R Death HitReact_Front Idle1 MoveFront WakeUp"},
    {"ArmorHammer", "M_Armor_Hammer", "SK_Armor_Hammer.glb", "M_Armor_Hammer", "Root", "Idle1", "WalkFront", "MoveFront", "HitReact_Front", "Death", "", "M_Armor_Hammer_",
     "Attack1 Attack2 Attack3 Death Dormant HitReact_Front Idle1 MoveFront WakeUp WalkFront"},
    {"InsectGround", "M_Insect_Ground", "SK_Insect_Ground.glb", "M_Insect_Ground", "root", "Idle1", "MoveFront", "MoveFront", "HitReact_Front", "Death", "", "M_Insect_Ground_",
     "Attack1 Attack2 Death HitReact_Front Idle1 MoveFront WakeUp_Fall"},
    {"Rat", "M_Rat", "SK_Rat.glb", "M_Rat", "Root", "Idle1", "WalkFront", "MoveFront", "HitReact_Front", "Death", "", "M_Rat_",
     "Attack1 Attack2 Attack2_Move Death HitReact_Front Idle1 MoveFront Threat WalkFront"},
    {"Zombie", "M_Zombie", "SK_Zombie.glb", "M_Zombie", "Root", "Idle1", "WalkFront", "MoveFront", "HitReact_Front", "Death_A", "", "M_Zombie_",
     "Attack1 Attack2 Attack3 Attack4 Death_A HitReact_Front Idle1 MoveFront WakeUp WalkFront"},
    {"Boar", "M_Boar", "SK_Boar.glb", "M_Boar", "Root", "Idle1", "WalkFront", "MoveFront1", "HitReact_Front", "Death", "", "M_Boar_",
     "Attack1 Attack2 Attack2_End Attack2_Loop Attack2_Ready Death HitReact_Front Idle1 MoveFront1 WalkFront"},
    {"GoblinCrossBow", "M_Goblin_CrossBow", "SK_Goblin_CrossBow.glb", "M_Goblin_CrossBow", "Root", "Idle1", "MoveFront", "MoveFront", "HitReact_Front", "Death", "", "M_Goblin_CrossBow_",
     "Attack1 Attack2 Death HitReact_Front Idle1 Idle2 Idle3_End Idle3_Loop Idle3_Ready MoveFront WakeUp"},
    {"GoblinShaman", "M_Goblin_Shaman", "SK_Goblin_Shaman.glb", "M_Goblin_Shaman", "Root", "Idle1", "MoveFront", "MoveFront", "HitReact_Front", "Death", "", "M_Goblin_Shaman_",
     "Attack1 Attack2 Attack3 Attack3_End Attack3_Loop Attack3_Ready Attack4 Death HitReact_Front Idle1 Idle2_end Idle2_loop MoveFront"},
    {"SkeletonBow", "M_Skeleton_Bow", "SK_Skeleton_Bow.glb", "M_Skeleton_Bow", "Root", "Idle1", "MoveFront", "MoveFront", "HitReact_Front", "Death", "", "M_Skeleton_Bow_",
     "Attack1 Attack2 Attack3 Attack3_Broken_L Attack4_Broken_R Attack5_Broken_LR Death HitReact_Front Idle1 MoveFront WakeUp"},
    {"SkeletonWizard", "M_Skeleton_Wizard", "SK_Skeleton_Wizard.glb", "M_Skeleton_Wizard", "Root", "Idle1", "MoveFront", "MoveFront", "HitReact_Front", "Death", "", "M_Skeleton_Wizard_",
     "Attack1 Attack2 Attack3 Attack4 Death HitReact_Front Idle1 MoveFront"},
    {"Bat", "M_Bat", "SK_M_Bat.glb", "M_Bat", "Root", "Idle1", "MoveFront", "MoveFront", "HitReact_Front", "Death", "", "M_Bat_",
     "Attack1 Attack2 Death Dormant HitReact_Front Idle1 MoveFront WakeUp"},
    {"InsectFly", "M_Insect_Fly", "SK_Insect_Fly.glb", "M_Insect_Fly", "root", "Idle1", "MoveFront", "MoveFront", "HitReact_Front", "Death", "", "M_Insect_Fly_",
     "Attack1 Attack2 Death HitReact_Front Idle1 MoveFront WakeUp"},
    {"Ghost", "M_Ghost", "SK_Ghost.glb", "M_Ghost", "Root", "Idle1", "WalkFront", "MoveFront", "HitReact_Front", "Death", "", "M_Ghost_",
     "Attack1 Attack2 Attack3 Attack4 Attack5 Death HitReact_Front Idle1 MoveFront WakeUp WalkFront"},
    {"ArmorSword", "M_Armor_Sword", "SK_Armor_Sword.glb", "M_Armor_Sword", "Root", "Idle1", "WalkFront", "MoveFront", "HitReact_Front", "Death", "", "M_Armor_Sword_",
     "Attack1 Attack1_Move Attack2 Attack3 Death Dormant HitReact_Front Idle1 MoveFront WakeUp WalkFront"},
    {"Beholder", "M_Beholder", "SK_Beholder.glb", "M_Beholder", "Root", "Idle1", "MoveFront", "MoveFront", "HitReact_Front", "Death", "", "M_Beholder_",
     "Attack1 Attack2 Death HitReact_Front Idle1 MoveFront WakeUp"},
    {"Mimic01", "M_Mimic01", "SKM_M_Mimic01.glb", "M_Mimic01", "Root", "idle", "walk", "walk", "HitReact", "death", "", "",
     "M_Mimic01_Attack1 Mimic01_death M_Mimic01_Dormant M_Mimic01_HitReact Mimic01_idle M_Mimic01_WakeUp Mimic01_walk"},
    {"Mimic02", "M_Mimic02", "SKM_M_Mimic02.glb", "M_Mimic02", "Root", "idle", "walk", "walk", "", "death", "", "M_Mimic02_",
     "attack1 attack2 death Dormant idle WakeUp walk"},
    {"Mimic03", "M_Mimic03", "SKM_M_Mimic03.glb", "M_Mimic02", "Root", "idle", "walk", "walk", "", "death", "M_Mimic02", "M_Mimic02_",
     "attack1 attack2 death Dormant idle WakeUp walk"},
    {"Mimic04", "M_Mimic04", "SKM_M_Mimic04.glb", "M_Mimic04", "Root", "idle", "walk", "walk", "", "death", "", "M_Mimic04_",
     "attack1 attack2 death Dormant idle WakeUp walk"},
    {"Mimic05", "M_Mimic05", "SKM_M_Mimic05.glb", "M_Mimic04", "Root", "idle", "walk", "walk", "", "death", "M_Mimic04", "M_Mimic04_",
     "attack1 attack2 death Dormant idle WakeUp walk"},
    {"Mimic06", "M_Mimic06", "SKM_M_Mimic06.glb", "M_Mimic04", "Root", "idle", "walk", "walk", "", "death", "M_Mimic04", "M_Mimic04_",
     "attack1 attack2 death Dormant idle WakeUp walk"},
    {"Mimic07", "M_Mimic07", "SKM_M_Mimic07.glb", "M_Mimic07", "Root", "idle", "walk", "walk", "", "death", "", "M_Mimic07_",
     "attack1 attack2 death Dormant idle WakeUp walk"},
    {"Mimic08", "M_Mimic08", "SKM_M_Mimic08.glb", "M_Mimic08", "Root", "idle", "walk", "walk", "", "death", "", "M_Mimic08_",
     "attack1 attack2 death Dormant idle WakeUp walk"},
    {"Mimic09", "M_Mimic09", "SKM_M_Mimic09.glb", "M_Mimic08", "Root", "idle", "walk", "walk", "", "death", "M_Mimic08", "M_Mimic08_",
     "attack1 attack2 death Dormant idle WakeUp walk"},
    {"Virus", "M_Virus", "SK_Virus.glb", "M_Virus", "Root", "Idle", "Walk", "Walk", "Hit", "Death01", "", "M_Virus_",
     "Death01 Hit Idle Walk"},
    {"Tentacle", "M_Tentacle", "SK_M_Tentacle.glb", "M_Tentacle", "Root", "Idle1", "", "", "HitReact_Front", "Death", "", "M_Tentacle_",
     "Attack1 Attack2 Death Dormant HitReact_Front Idle1 WakeUp"},
    {"Moose", "M_Moose", "SK_Moose.glb", "M_Moose", "Root", "Idle1", "WalkFront", "MoveFront", "HitReact_Front", "Death", "", "M_Moose_",
     "Attack1 Death HitReact_Front Idle1 MoveFront WalkFront"},
    {"Treant", "M_Treant", "SK_Treant.glb", "M_Treant", "Root", "Idle1", "WalkFront", "MoveFront", "HitReact_Front", "Death", "", "M_Treant_",
     "Attack1 Attack2 Attack2_Move Death Dormant HitReact_Front Idle1 MoveFront WakeUp WalkFront"},
    {"MimicBook", "M_Mimic_Book", "SK_Mimic_Book.glb", "M_Mimic_Book", "root", "Idle", "MoveFront", "MoveFront", "HitReact_Front", "Death", "", "M_Mimic_Book_",
     "Attack1 Attack2 Death HitReact_Front Idle MoveFront WakeUp"},
    {"GoblinThief", "M_Goblin_Thief", "SK_Goblin_Thief.glb", "M_Goblin_Thief", "Root", "Idle1", "WalkFront1", "MoveFront1", "HitReact_Front", "Death", "", "M_Goblin_Thief_",
     "Death Dormant ExitDungeons Happy HitReact_Front Idle1 Idle2 Idle3 MoveFront1 OpenDoor Scared WakeUp_1 WakeUp_2 WalkFront1"},
    {"TotemIceBolt", "M_Totem", "SK_Totem02.glb", "M_Totem02", "Root", "Idle1", "", "", "", "Death", "", "",
     "M_Totem02_Attack1 M_Totem02_Attack2 M_Totem02_Death M_Totem02_Idle1"},
    {"TotemSummon", "M_Totem", "SK_Totem01.glb", "M_Totem01", "Root", "Idle1", "", "", "", "Death", "", "",
     "M_Totem01_Attack1 M_Totem01_Attack2 M_Totem01_Death M_Totem01_Idle1"},
    {"TotemLava", "M_Totem", "SK_Totem06.glb", "M_Totem06", "Root", "Idle1", "", "", "", "Death", "", "",
     "M_Totem06_Attack1 M_Totem06_Attack2 M_Totem06_Death M_Totem06_Idle1"},
    {"TotemSlow", "M_Totem", "SK_Totem05.glb", "M_Totem05", "Root", "Idle1", "", "", "", "Death", "", "",
     "M_Totem05_Attack1 M_Totem05_Attack2 M_Totem05_Death M_Totem05_Idle1"},
    {"MooseGhost", "M_Moose_Ghost", "SK_Moose_Ghost.glb", "M_Moose", "Root", "Idle1", "WalkFront", "MoveFront", "HitReact_Front", "Death", "M_Moose", "M_Moose_",
     "Attack1 Death HitReact_Front Idle1 MoveFront WalkFront"},
    {"ShadowDragon", "M_ShadowDragon", "SK_ShadowDragon.glb", "M_ShadowDragon", "Root", "Idle", "WalkFront", "MoveFront", "", "Death", "", "M_ShadowDragon_",
     "Attack1 Attack2 Death Dormant HoverMove1_1 HoverMove1_2 HoverMove1_3 HoverMove1_4 Idle MoveFront WakeUp WalkFront"},
    {"Werewolf", "M_Werewolf", "Sk_Werewolf.glb", "M_Werewolf", "Root", "idle1", "WalkFront1", "MoveFront1", "HitReact_Front1", "Death", "", "M_Werewolf_",
     "attack1 attack2 attack3 attack4 attack5 attack6 Attack7 attack8 Attack9 Change Death HitReact_Front1 idle1 JumpFront JumpLeft JumpRight MoveFront1 Old_Attack1 WalkFront1"},
    {"Reaper", "M_Reaper", "SK_Reaper.glb", "M_Reaper", "root", "Idle1", "MoveFront", "MoveFront", "HitReact_Front", "Death", "", "M_Reaper_",
     "Attack1 Attack2 Attack3_End Attack3_Loop Attack3_Ready Attack4_End Attack4_Loop Attack4_Ready Attack5_End Attack5_Loop Attack5_Ready Attack6 Attack7 Death HitReact_Front Idle1 MoveFront"},
    {"Cyclop", "M_Cyclop", "SK_Cyclop.glb", "M_Cyclop", "Root", "Idle1", "MoveFront", "MoveFront", "HitReact_Front", "Death", "", "M_Cyclop_",
     "Attack1 Attack2 Attack3 Attack4 Attack5 Death HitReact_Front Idle1 MoveFront WakeUp"},
    {"Wendigo", "M_Wendigo", "SK_Wendigo.glb", "M_Wendigo", "Root", "Idle1", "WalkFront", "MoveFront", "HitReact_Front", "Death", "", "M_Wendigo_",
     "Attack1 Attack2 Attack3 Attack4 Attack5 Attack6 Attack7 Attack8 Death HitReact_Front Idle1 MoveFront WalkFront"},
    {"ShadowKing", "M_Shadow_King", "SK_Shadow_King.glb", "M_Shadow_King", "Root", "Idle", "WalkFront", "MoveFront", "HitReact_Front", "Death", "", "M_Shadow_King_",
     "Attack1 Attack10_End Attack10_Loop Attack10_Ready Attack2 Attack3 Attack4 Attack5_End Attack5_Loop Attack5_Ready Attack6 Attack7 Attack8 Attack9 Death Dormant HitReact_Front Idle MoveFront WakeUp WalkFront"},
    {"Khazra", "M_Khazra", "SK_Khazra.glb", "M_Khazra", "root", "Idle1", "MoveFront", "MoveFront", "HitReact_Front", "Death", "", "M_Khazra_",
     "Attack1 Attack2 Attack3 Attack5 Attack6 Death HitReact_Front Idle1 MoveFront"},
    {"CuresdKing", "M_Cursed_King", "SK_Cursed_King.glb", "M_Cursed_King", "Root", "Idle1", "WalkFront", "MoveFront", "HitReact_Front", "Death", "", "M_Cursed_King_",
     "Attack1 Attack2 Attack3 Attack4 Attack8 Attack9 Death HitReact_Front Idle1 MoveFront WalkFront WakeUp"},
    {"Executioner", "M_Executioner", "SK_Executioner.glb", "M_Executioner", "Root", "Idle1", "WalkFront", "MoveFront", "HitReact_Front", "Death", "", "M_Executioner_",
     "Attack1 Attack2 Attack3 Attack4 Death HitReact_Front Idle1 MoveFront WalkFront"},
}};

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Runs when the spawned scene's entities exist. It walks them depth first and stores the animation
// player and the joint named in the table row. Until it has run, the body has no player and
// model_view_update moves the model without animating it.
void model_body_on_scene_ready(whorl::World& world, const whorl::Trigger<whorl::gfx::SceneReady>& t) {
    auto* body = world.get_mut<ModelBody>(t.target);
    if (body == nullptr) return;
    std::optional<whorl::Entity> armature;
    std::vector<whorl::Entity> stack{t.target};
    while (!stack.empty()) {
        const whorl::Entity e = stack.back();
        stack.pop_back();
        // The target is the model entity itself, so a player or name on it must not count as part
        // of the scene.
        if (e != t.target) {
            if (world.get<whorl::AnimationPlayer>(e) != nullptr) body->player = e;
            if (const auto* name = world.get<whorl::EntityName>(e)) {
                // There is no stop at the first match, so with several joints of that name the
                // last one visited is kept. The Armature below keeps the first instead.
                if (body->row != nullptr && name->value == body->row->root) body->root = e;
                if (!armature && name->value == "Armature") armature = e;
            }
        }
        if (const auto* children = world.get<whorl::Children>(e)) {
            // Children go onto the stack in reverse so that they are popped in their stored order.
            // This makes "first Armature" mean the first in scene order.
            for (auto it = children->entities.rbegin(); it != children->entities.rend(); ++it)
                stack.push_back(*it);
        }
    }
    // Only a scene that brought no player gets one made here. With neither a player nor an
    // Armature, the body stays without a player and is never animated.
    if (!body->player && armature) {
        // A skeleton file without clips of its own: its clips come from the clip files.
        scene_mark_descendants(world, *armature);
        // The body is looked up again instead of using the earlier pointer, because the call above
        // inserted components into the world in between.
        world.get_mut<ModelBody>(t.target)->player = *armature;
    }
}

// Starts the stored clip, looping, on the players found below the target, and gives each the graph
// that holds the clip's node. Play and graph must go together, since the node index has meaning
// only inside that graph.
void play_clip_on_scene_ready(whorl::World& world, const whorl::Trigger<whorl::gfx::SceneReady>& t) {
    const auto* play = world.get<PlayClip>(t.target);
    if (play == nullptr) return;
    // Taken as a copy, because the loop at the end inserts components while the clip is still
    // being read.
    const PlayClip clip = *play;
    // Players are gathered first and changed afterwards, so the walk over the children never runs
    // while components are being inserted.
    std::vector<whorl::Entity> players;
    std::vector<whorl::Entity> stack{t.target};
    while (!stack.empty()) {
        const whorl::Entity e = stack.back();
        stack.pop_back();
        if (e != t.target && world.get<whorl::AnimationPlayer>(e) != nullptr) players.push_back(e);
        if (const auto* children = world.get<whorl::Children>(e))
            for (whorl::Entity c : children->entities) stack.push_back(c);
    }
    for (whorl::Entity p : players) {
        world.get_mut<whorl::AnimationPlayer>(p)->play(clip.node).repeat();
        world.insert(p, whorl::AnimationGraphHandle{clip.graph});
    }
}

}  // namespace

// Matches the key exactly, case included. The pointer refers to the constant table, so it can be
// kept for as long as the program runs; an unknown key gives null.
const MonsterModel* monster_model_row(std::string_view key) {
    for (const MonsterModel& m : kModels)
        if (m.key == key) return &m;
    return nullptr;
}

// For "GoblinAxe" this gives the model root followed by "M_Goblin_Axe/SK_Goblin_Axe.glb".
std::string monster_model_skeleton_path(const MonsterModel& row) {
    return std::string(kModelRoot) + std::string(row.folder) + "/" + std::string(row.skeleton_file);
}

// Splits the row's space-separated stems into one file path each. Mimic03 borrows its clips:
// clip_folder is "M_Mimic02", so its stem "attack1" becomes the clip root plus
// "M_Mimic02/Animation/M_Mimic02_attack1.glb". Stems must be parted by exactly one space, as a
// second space would yield an empty stem and a path that monster_model_loads then looks for.
std::vector<std::string> monster_model_clip_paths(const MonsterModel& row) {
    std::vector<std::string> out;
    const std::string_view folder = row.clip_folder.empty() ? row.folder : row.clip_folder;
    std::string_view rest = row.stems;
    while (!rest.empty()) {
        const auto space = rest.find(' ');
        // For the last stem find returns npos, and substr then takes all that is left.
        const std::string_view stem = rest.substr(0, space);
        out.push_back(std::string(kClipRoot) + std::string(folder) + "/Animation/" +
                      std::string(row.stem_start) + std::string(stem) + ".glb");
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
    return out;
}

// Makes the lookup key for clips: lower case, without the prefix and the underscores after it.
// "M_Goblin_Axe_Idle1" with prefix "M_Goblin_Axe" gives "idle1". A name that lacks the prefix
// comes back lowered but whole. An empty prefix only lowers the name and drops leading
// underscores, which is how the table's already short names are turned into keys.
std::string clip_name_strip_prefix(std::string_view name, std::string_view prefix) {
    std::string lowered = ascii_lower(name);
    const std::string p = ascii_lower(prefix);
    if (!lowered.starts_with(p)) return lowered;
    std::size_t at = p.size();
    while (at < lowered.size() && lowered[at] == '_') ++at;
    return lowered.substr(at);
}

bool assets_file_exists(const whorl::AssetServer& server, std::string_view path) {
    return server.file_exists(path);
}

// Accepts relative paths only. It refuses an empty path, a leading slash or backslash, an embedded
// zero byte, a colon as second character, and a ".." component between separators of either kind.
// "a/../b" is refused, while "a..b/c" passes because only a whole component equal to ".." counts.
bool model_path_is_safe(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
    if (path.find('\0') != std::string_view::npos) return false;
    if (path.size() >= 2 && path[1] == ':') return false;
    std::string_view rest = path;
    while (true) {
        const auto cut = rest.find_first_of("/\\");
        if (rest.substr(0, cut) == "..") return false;
        // Reached after the last component has been compared, so a trailing ".." is caught too.
        if (cut == std::string_view::npos) return true;
        rest = rest.substr(cut + 1);
    }
}

// Starts the loads for one monster, or returns nothing if the key is unknown or a file is absent.
// The skeleton and all clips are checked before the first load is requested, so a half-complete
// set of files never leaves loads running.
std::optional<MonsterModelLoads> monster_model_loads(whorl::AssetServer& server, std::string_view key) {
    const MonsterModel* row = monster_model_row(key);
    if (row == nullptr) return std::nullopt;
    const std::string skeleton = monster_model_skeleton_path(*row);
    const std::vector<std::string> clips = monster_model_clip_paths(*row);
    if (!assets_file_exists(server, skeleton)) return std::nullopt;
    for (const std::string& c : clips)
        if (!assets_file_exists(server, c)) return std::nullopt;
    MonsterModelLoads loads;
    loads.row = row;
    clip_list_from_paths(clips, row->prefix, server, loads.clips);
    // The same file is requested twice: the labelled scene is what gets spawned, while the whole
    // glTF gives access to the named animations and is checked by model_assets_loaded.
    loads.scene = server.load<whorl::gfx::Scene>(skeleton + "#Scene0");
    loads.gltf = server.load<whorl::gfx::Gltf>(skeleton);
    return loads;
}

// Keeps the loads in the ModelPreloads resource, so their handles live on after this call. Keys
// already held are skipped, which also covers duplicates within one list. A key that cannot be
// loaded is passed over silently and tried again on the next call.
void monster_models_preload(whorl::World& world, std::span<const std::string> keys) {
    auto& server = world.resource_mut<whorl::AssetServer>();
    auto& held = world.init_resource<ModelPreloads>().loads;
    for (const std::string& key : keys) {
        if (std::ranges::any_of(held, [&](const MonsterModelLoads& l) { return l.row->key == key; })) continue;
        if (auto loads = monster_model_loads(server, key)) held.push_back(std::move(*loads));
    }
}

// Returns false and spawns nothing when the loads cannot be started, so the caller can tell that
// this monster has no model. The body is tied to the simulation object only through sim_id, which
// model_view_update resolves anew on each pass.
bool monster_model_load(whorl::World& world, whorl::Commands& cmd, gs_sim::SimId id,
                        std::string_view key) {
    auto loads = monster_model_loads(world.resource_mut<whorl::AssetServer>(), key);
    if (!loads) return false;
    ModelBody body;
    body.sim_id = id;
    body.row = loads->row;
    body.clips = std::move(loads->clips);
    body.gltf = std::move(loads->gltf);
    const whorl::Entity e = cmd.spawn(std::move(body), whorl::gfx::SceneInstance{std::move(loads->scene)},
                                      whorl::Transform{}, whorl::Visibility::Inherited, LevelScoped{})
                                .id();
    // This observer is what fills in the player and the root joint. Without it the model would
    // follow its monster but stay in its rest pose.
    cmd.entity(e).observe<whorl::gfx::SceneReady>(&model_body_on_scene_ready);
    return true;
}

// Makes a skeleton playable by clips from other files. The root gets the player, and each entity
// below it, the root included, gets a binding id computed from the names on the way down. A joint
// "Root" under "Armature" is bound by the path {"Armature", "Root"}, so renaming or re-parenting a
// node changes its id and those of its descendants.
void scene_mark_descendants(whorl::World& world, whorl::Entity root) {
    world.insert(root, whorl::AnimationPlayer{});
    std::vector<std::pair<whorl::Entity, std::vector<std::string>>> stack;
    const auto name_of = [&](whorl::Entity e) {
        const auto* n = world.get<whorl::EntityName>(e);
        // An entity without a name adds an empty string, so the path keeps one entry per level.
        return n ? n->value : std::string{};
    };
    stack.emplace_back(root, std::vector<std::string>{name_of(root)});
    while (!stack.empty()) {
        // The entry is moved out before pop_back destroys it.
        auto [e, path] = std::move(stack.back());
        stack.pop_back();
        world.insert(e, whorl::ClipBinding{whorl::clip_binding_id(path), root});
        if (const auto* children = world.get<whorl::Children>(e)) {
            for (whorl::Entity c : children->entities) {
                // Each child needs its own copy, since siblings extend the same parent path in
                // different ways.
                auto child_path = path;
                child_path.push_back(name_of(c));
                stack.emplace_back(c, std::move(child_path));
            }
        }
    }
}

// Builds the clip graph and the name lookup once all clips are in memory. False means "not yet"
// and leaves the body untouched, so the caller simply tries again on the next frame; once clip_map
// is set, further calls return at once.
bool model_body_build_graph(ModelBody& body, whorl::World& world) {
    if (body.clip_map) return true;
    std::vector<std::pair<std::string, whorl::Handle<whorl::AnimationClip>>> list = body.clips;
    // With no clip files listed, the animations inside the glTF are used, their names stripped in
    // the same way so that lookups stay the same.
    if (list.empty()) {
        const auto* gltf = world.resource<whorl::Assets<whorl::gfx::Gltf>>().get(body.gltf);
        if (gltf == nullptr) return false;
        for (const auto& [name, h] : gltf->named_animations)
            list.emplace_back(clip_name_strip_prefix(name, body.row ? body.row->prefix : ""), h);
    }
    const auto& clips = world.resource<whorl::Assets<whorl::AnimationClip>>();
    // All clips must be present before anything is built, because the loop below reads each
    // duration without a check.
    for (const auto& [name, h] : list)
        if (clips.get(h) == nullptr) return false;
    whorl::AnimationGraph graph;
    std::map<std::string, ModelBody::Clip, std::less<>> map;
    for (const auto& [name, h] : list) {
        const auto node = graph.add_clip(h, 1.0f, graph.root());
        const float length = clips.get(h)->duration;
        // If two clips reduce to the same name, the later one wins the lookup. A length that is
        // not positive is stored as 1, so code that compares against or scales by the length has a
        // positive number.
        map[name] = ModelBody::Clip{node, length > 0.0f ? length : 1.0f};
    }
    body.clip_map = std::move(map);
    // The graph is only parked here. The update passes move it to body->graph and put it on the
    // player entity.
    body.pending_graph = world.resource_mut<whorl::Assets<whorl::AnimationGraph>>().add(std::move(graph));
    return true;
}

// True only when the glTF, the scene and each listed clip report finished along with their
// dependencies. An entity lacking either component counts as not loaded.
bool model_assets_loaded(const whorl::World& world, whorl::Entity model) {
    const auto* body = world.get<ModelBody>(model);
    const auto* scene = world.get<whorl::gfx::SceneInstance>(model);
    if (body == nullptr || scene == nullptr) return false;
    const auto& server = world.resource<whorl::AssetServer>();
    if (!server.is_finished_with_dependencies(body->gltf.id().untyped()) ||
        !server.is_finished_with_dependencies(scene->handle.id().untyped()))
        return false;
    for (const auto& [name, h] : body->clips)
        if (!server.is_finished_with_dependencies(h.id().untyped())) return false;
    return true;
}

// Returns loaded first and total second. With no bodies both are zero, so a caller working out a
// ratio has to handle that.
std::pair<std::size_t, std::size_t> model_bodies_loaded(whorl::World& world) {
    std::size_t loaded = 0, total = 0;
    whorl::query<whorl::Entity, whorl::With<ModelBody>>(world)
        .for_each([&](whorl::Entity e) {
            ++total;
            if (model_assets_loaded(world, e)) ++loaded;
        });
    return {loaded, total};
}

// Spawns a scene that loops one of its own clips, chosen by index, at a fixed spot and turned by
// yaw radians about the y axis. A refused path is logged and gives nothing. The entity has no
// ModelBody, so model_view_update neither moves nor despawns it.
std::optional<whorl::Entity> anim_graph_add_clip(whorl::World& world, std::string_view path, std::uint64_t clip,
                                                 glm::vec3 spot, float yaw) {
    if (!model_path_is_safe(path)) {
        log.warn("--model {:?} is not a path under the asset folder; no model is shown", path);
        return std::nullopt;
    }
    auto& server = world.resource_mut<whorl::AssetServer>();
    const std::string file(path);
    // The clip index becomes part of the asset label: index 2 asks for "#Animation2" in the file.
    auto clip_handle = server.load<whorl::AnimationClip>(file + "#Animation" + std::to_string(clip));
    whorl::AnimationGraph graph;
    // The node index is taken before the graph is moved into the asset store below.
    const auto node = graph.add_clip(clip_handle, 1.0f, graph.root());
    auto scene = server.load<whorl::gfx::Scene>(file + "#Scene0");
    auto graph_handle = world.resource_mut<whorl::Assets<whorl::AnimationGraph>>().add(std::move(graph));
    whorl::Transform t = whorl::Transform::from_translation(spot);
    t.rotation = glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    const whorl::Entity e = world.spawn(PlayClip{graph_handle, node},
                                        whorl::gfx::SceneInstance{std::move(scene)}, t,
                                        whorl::Visibility::Inherited, LevelScoped{});
    world.observe<whorl::gfx::SceneReady>(e, &play_clip_on_scene_ready);
    return e;
}

// Finds the segment covering montage time t and the time inside its clip. With start_pos 0.5,
// anim_start 0.2, anim_end 1.2 and rate 2, t = 0.8 gives 0.2 + 2 * 0.3 = 0.8, and t = 2 holds at
// 1.2. The last entry that has started wins, so the list must be ordered by start_pos. Before the
// first segment the result falls below anim_start, which is why attack and task check for that
// themselves. The returned pointer refers into the list.
std::pair<const gs_sim::AnimSegment*, float> montage_segment_at(const std::vector<gs_sim::AnimSegment>& list,
                                                                 float t) {
    if (list.empty()) return {nullptr, 0.0f};
    const gs_sim::AnimSegment* seg = &list.front();
    for (const auto& s : list)
        if (s.start_pos <= t) seg = &s;
    // The floor keeps the division below finite for a rate of zero.
    const float rate = std::max(seg->rate, 0.001f);
    const float into = std::min(t - seg->start_pos, (seg->anim_end - seg->anim_start) / rate);
    return {seg, std::min(seg->anim_start + seg->rate * into, seg->anim_end)};
}

namespace {

// Applies clip choices to bodies during one update pass. It holds references to the world and to
// the command buffer, so it must not outlive the model_view_update call that makes it.
struct Animator {
    whorl::World& world;
    whorl::CommandBuffer& buffer;
    // Seconds since the last frame, used to count down a body's hit_time.
    float dt;

    // The name must already be in the form clip_name_strip_prefix produces, and clip_map must be
    // set, as it is dereferenced without a check. Callers get there only after
    // model_body_build_graph has returned true.
    const ModelBody::Clip* clip(const ModelBody& body, std::string_view normalised) {
        const auto it = body.clip_map->find(normalised);
        return it == body.clip_map->end() ? nullptr : &it->second;
    }

    // Starts a node on the body's player with a fade; repeating or once.
    whorl::ActiveAnimation* start(ModelBody& body, whorl::AnimationNodeIndex node, float fade, bool repeat) {
        // The player entity can be gone while the body remains, so it is tested for life before
        // use.
        if (!body.player || !world.is_alive(*body.player)) return nullptr;
        auto* player = world.get_mut<whorl::AnimationPlayer>(*body.player);
        if (player == nullptr) return nullptr;
        if (world.get<whorl::AnimationFades>(*body.player) == nullptr)
            world.insert(*body.player, whorl::AnimationFades{});
        auto* fades = world.get_mut<whorl::AnimationFades>(*body.player);
        // Fetched a second time because the fades component may just have been inserted on the
        // same entity.
        player = world.get_mut<whorl::AnimationPlayer>(*body.player);
        auto& active = fades->play(*player, node, fade);
        active.replay();
        // The speed has to be set back, since freeze leaves a node at speed zero and it may be
        // started again later.
        active.set_speed(1.0f);
        active.set_repeat(repeat ? whorl::RepeatMode::Forever : whorl::RepeatMode::Never);
        body.playing = node;
        return &active;
    }

    // Stops the node's own clock and sets its time directly, so the pose follows the simulation's
    // ticks and not the frame rate. It has no effect if the node is not active on the player, so
    // start must come first.
    void freeze(ModelBody& body, whorl::AnimationNodeIndex node, float time) {
        if (!body.player) return;
        auto* player = world.get_mut<whorl::AnimationPlayer>(*body.player);
        if (player == nullptr) return;
        if (auto* a = player->animation_mut(node)) a->set_speed(0.0f).seek_to(time);
    }

    // Shows an attack at the point its tick count has reached. The clip is started only when
    // something changed but is seeked on every call, so the pose stays in step with the
    // simulation.
    void attack(ModelBody& body, const gs_sim::MeleeAttack& a, const gs_sim::MonsterKit* kit) {
        const std::uint8_t i = a.variant;
        const std::uint32_t e = a.tick, n = std::max<std::uint32_t>(a.total_ticks, 1);
        // Recognises a new swing of the same variant. If it was first seen at tick 4, ticks 5 and
        // 6 keep 4 as the start; a tick of 2 can only belong to another swing, so the start
        // becomes 2 and the clip is started afresh below.
        const std::uint32_t start_tick = (body.mode == 3 && body.mode_index == i && e >= body.mode_tick)
                                             ? body.mode_tick
                                             : e;
        const gs_sim::KitAbility* ability =
            kit != nullptr && i < kit->abilities.size() ? &kit->abilities[i] : nullptr;
        // Segments are read once for each variant and kept on the body. An empty result is kept as
        // well, so a montage without segments is not looked up again on each frame.
        if (!body.attack_segments.contains(i)) {
            std::vector<gs_sim::AnimSegment> list;
            if (ability != nullptr) {
                const auto row = gs_sim::monster_table_lookup(body.row->key);
                const std::string_view folder = row ? row->folder : std::string_view{};
                list = gs_sim::monster_anim_read_segments(gs_sim::process_asset_root(), folder, ability->name);
            }
            body.attack_segments[i] = std::move(list);
        }
        if (ability != nullptr) {
            const float length = ability->duration;
            // The share of ticks done is scaled to the ability's duration, then bent through the
            // charge loop. Tick 15 of 30 with a duration of 2 gives 1.0 before the loop is
            // applied.
            const float t = kit_attack_montage_time(static_cast<float>(e) / static_cast<float>(n) * length,
                                                    ability->charge_loop);
            const auto& list = body.attack_segments[i];
            std::string name;
            float clip_time = 0.0f;
            const ModelBody::Clip* found = nullptr;
            // Without segments, or before the first one begins, the clip is guessed from the
            // ability's name. "AM_Goblin_Axe_Attack1" loses its "AM_", gains "M_" and is stripped
            // to "attack1".
            if (list.empty() || list.front().start_pos > t) {
                std::string_view montage = ability->name;
                while (montage.starts_with("AM_")) montage.remove_prefix(3);
                name = clip_name_strip_prefix("M_" + std::string(montage), body.row->prefix);
                found = clip(body, name);
                // Stretches the whole clip over the ability: t = 1.0 of a duration of 2 lands at
                // 0.75 in a clip of length 1.5.
                if (found) clip_time = t / std::max(length, 0.001f) * found->length;
            } else {
                const auto [seg, time] = montage_segment_at(list, t);
                found = clip(body, clip_name_strip_prefix(seg->anim, body.row->prefix));
                clip_time = time;
            }
            if (found) {
                // A montage may move on to another clip within one attack, so a changed node also
                // triggers a start. Without these tests each frame would begin a new fade.
                if (body.mode != 3 || body.mode_index != i || start_tick != body.mode_tick ||
                    body.playing != found->node)
                    start(body, found->node, 0.1f, false);
                body.playing = found->node;
                freeze(body, found->node, clip_time);
            }
        }
        // Recorded even if no clip was found, so that enter sees a change of mode when the attack
        // is over.
        body.mode = 3;
        body.mode_index = i;
        body.mode_tick = start_tick;
    }

    // A behaviour task's montage, seeked to the ticks since the task began;
    // nothing plays before its first segment or without segments.
    void task(ModelBody& body, std::uint8_t k, std::uint32_t s0, const gs_sim::MonsterKit* kit, std::uint32_t now) {
        // Cached per task index in the same way as the attack segments, empty lists included.
        if (!body.task_segments.contains(k)) {
            std::vector<gs_sim::AnimSegment> list;
            if (kit != nullptr && k < kit->task_montages.size()) {
                const auto row = gs_sim::monster_table_lookup(body.row->key);
                const std::string_view folder = row ? row->folder : std::string_view{};
                list = gs_sim::monster_anim_read_segments(gs_sim::process_asset_root(), folder,
                                                          kit->task_montages[k].montage);
            }
            body.task_segments[k] = std::move(list);
        }
        // Simulation ticks are turned into seconds at 30 per second: a start of 100 and a present
        // tick of 145 give 1.5. The comparison keeps the unsigned subtraction from wrapping when
        // the start lies ahead of the present tick.
        const float t = now < s0 ? 0.0f : static_cast<float>(now - s0) / 30.0f;
        const auto& list = body.task_segments[k];
        if (!list.empty() && list.front().start_pos <= t) {
            const auto [seg, time] = montage_segment_at(list, t);
            if (const auto* found = clip(body, clip_name_strip_prefix(seg->anim, body.row->prefix))) {
                // Started anew for another task, another start tick or the next segment's clip;
                // otherwise only the seek below runs.
                if (body.mode != 8 || body.mode_index != k || body.mode_tick != s0 || body.playing != found->node)
                    start(body, found->node, 0.15f, false);
                body.playing = found->node;
                freeze(body, found->node, time);
            }
        }
        body.mode = 8;
        body.mode_index = k;
        body.mode_tick = s0;
    }

    // The dragon shows its flight's montage at the simulation's time, else loops its run clip.
    void dragon(ModelBody& body, const gs_sim::ShadowDragon& dragon) {
        const auto shown = gs_sim::dragon_anim_time(dragon);
        const ModelBody::Clip* found = nullptr;
        float clip_time = 0.0f;
        const bool montage = shown && shown->first != nullptr;
        if (montage) {
            const auto [seg, time] = montage_segment_at(shown->first->segments, shown->second);
            if (seg != nullptr) {
                found = clip(body, clip_name_strip_prefix(seg->anim, body.row->prefix));
                clip_time = time;
            }
        } else if (!body.row->run.empty()) {
            found = clip(body, clip_name_strip_prefix(body.row->run, ""));
        }
        if (found) {
            // A montage is started once and then held by freeze, while the run clip is set to
            // repeat and left to the player.
            if (body.playing != found->node) start(body, found->node, 0.15f, !montage);
            if (montage) freeze(body, found->node, clip_time);
        }
        // No call to enter passes 255, so the next enter is sure to count as a change. This lets
        // the death clip start after flight.
        body.mode = 255;
    }

    // The treant swings `attack2` again every 0.9 of its length while it has
    // a target, and finishes the last swing before it idles.
    void treant(ModelBody& body, bool has_target, std::uint32_t now) {
        const ModelBody::Clip* attack = clip(body, "attack2");
        const float length = attack ? attack->length : 1.0f;
        // Taking the smaller of the two ticks keeps the difference at zero instead of wrapping if
        // the stored tick is ahead.
        const float since = static_cast<float>(now - std::min(now, body.mode_tick)) / 30.0f;
        if (has_target) {
            const bool fresh = body.mode != 3 || body.mode_index != 0;
            // With a clip of length 1.0 the next swing begins after 0.9 seconds, which is 27
            // ticks. A treant that was not swinging starts at once.
            if (fresh || (since >= 0.9f * length && now != body.mode_tick)) {
                if (attack) start(body, attack->node, 0.15f, false);
                body.mode = 3;
                body.mode_index = 0;
                body.mode_tick = now;
            }
            return;
        }
        // The target is gone, but the swing under way is left to run its full length before the
        // idle clip takes over.
        if (body.mode == 3 && since < length) return;
        if (body.mode == 0) return;
        if (!body.row->idle.empty())
            if (const auto* idle = clip(body, clip_name_strip_prefix(body.row->idle, "")))
                start(body, idle->node, 0.15f, true);
        // Set even when there is no idle clip, so the search is not repeated on each frame.
        body.mode = 0;
        body.mode_tick = now;
    }

    // Starts the clip for a mode, and only when the mode changes, so it can be called on every
    // frame. The body's modes are 0 idle, 1 walk, 2 run, 4 hit, 5 death, 6 dormant and 7 waking; 3
    // and 8 are set by attack and task. These numbers are not those of MonsterAi's mode, where 8
    // and 9 stand for dormant and waking.
    void enter(ModelBody& body, std::uint8_t mode, const gs_sim::MonsterKit* kit, const gs_sim::MonsterAi* ai) {
        if (mode == body.mode) return;
        // Stored before the clip is looked up. If the row or the map has no such clip, the earlier
        // animation goes on and no new attempt is made until the mode changes.
        body.mode = mode;
        const MonsterModel& row = *body.row;
        const auto named = [&](std::string_view n) {
            return n.empty() ? nullptr : clip(body, clip_name_strip_prefix(n, ""));
        };
        switch (mode) {
            case 0:
            case 1:
            case 2:
            case 4:
            case 5: {
                const std::string_view n = mode == 0   ? row.idle
                                           : mode == 1 ? row.walk
                                           : mode == 2 ? row.run
                                           : mode == 4 ? row.hit
                                                       : row.death;
                const float fade = mode == 0 ? 0.25f : mode == 5 ? 0.15f : mode == 4 ? 0.1f : 0.2f;
                // Idle, walk and run repeat. Hit and death play once, so a dead monster does not
                // fall again and again.
                if (const auto* c = named(n)) start(body, c->node, fade, mode <= 2);
                break;
            }
            // Modes 6 and 7 take their clips from the kit's montages and not from the table row,
            // so without a kit nothing changes.
            default: {
                if (kit == nullptr) break;
                const auto by = [&](const std::optional<gs_sim::MontageRef>& m) -> const ModelBody::Clip* {
                    return m ? clip(body, clip_name_strip_prefix(m->anim, row.prefix)) : nullptr;
                };
                const auto* d = by(kit->dormant_montage);
                const auto* w = by(kit->wake_montage);
                if (mode == 7) {
                    if (w) start(body, w->node, 0.1f, false);
                } else if (d) {
                    // A sleeper with no sight radius snaps into its pose and plays the clip once;
                    // one with a radius fades in and repeats it.
                    const bool still = ai != nullptr && ai->dormant_sight_radius <= 0.0f;
                    start(body, d->node, still ? 0.0f : 0.2f, !still);
                } else if (w) {
                    // With no dormant montage, the waking clip is held on its first frame, so that
                    // waking up continues from the same pose.
                    start(body, w->node, 0.0f, false);
                    freeze(body, w->node, 0.0f);
                }
                break;
            }
        }
    }
};

// Tells how far the present frame lies between two simulation steps, from 0 to 1. An overstep of
// 10 ms in a 40 ms step gives 0.25. With no step length it returns 1, which means the latest
// position is used unblended.
float overstep_alpha(const whorl::World& world) {
    const auto& fixed = world.resource<whorl::FixedTime>();
    const float step = fixed.timestep.as_secs_f32();
    return step > 0.0f ? std::min(1.0f, fixed.overstep.as_secs_f32() / step) : 1.0f;
}

}  // namespace

namespace {

// Falls back to 1 if the kit, its blueprint or the scale in it is absent.
float kit_scale(const gs_sim::MonsterKit* kit) {
    return kit != nullptr && kit->bp && kit->bp->mesh_scale ? *kit->bp->mesh_scale : 1.0f;
}

// Places and animates a treant, which model_view_update hands over when the simulation entity
// lacks Aim, Melee or Health. The facing therefore comes from the direction to its target. The
// entity must have a Position, as it is read here unchecked; the caller has tested for it.
void treant_update(whorl::World& world, Animator& anim, whorl::Entity model, whorl::Entity sim,
                   const gs_sim::Treant& tree, float alpha) {
    const auto* pos = world.get<whorl::physics::Position>(sim);
    glm::vec3 p = pos->value;
    if (const auto* prev = world.get<PrevPosition>(sim)) {
        const glm::vec3 d = p - prev->value;
        // Blends from the previous position to the present one: 100 to 200 at alpha 0.25 gives
        // 125. A move of 300 units or more, 90000 squared, is treated as a jump and shown at once,
        // so the model does not glide across the map.
        if (glm::dot(d, d) < 90000.0f) p = prev->value * (1.0f - alpha) + p * alpha;
    }
    auto* t = world.get_mut<whorl::Transform>(model);
    // The simulation's z is height and becomes the scene's y, at a hundredth of the size and
    // lowered by 0.9. Position (200, 300, 90) becomes (2, 0, 3).
    t->translation = {p.x * 0.01f, p.z * 0.01f - 0.9f, p.y * 0.01f};
    // A target of its own comes before an ordered one. An id that no longer resolves to a living
    // entity with a position leaves has_target false, and the treant goes back to idling.
    std::optional<gs_sim::SimId> target = tree.target ? std::optional(tree.target->first) : tree.ordered;
    bool has_target = false;
    if (target) {
        const auto e = world.resource<gs_sim::SimIndex>().get(*target);
        const auto* at = e && world.is_alive(*e) ? world.get<whorl::physics::Position>(*e) : nullptr;
        if (at != nullptr) {
            has_target = true;
            const float dx = at->value.x - pos->value.x, dy = at->value.y - pos->value.y;
            // Below a distance of one unit the direction means little, so the last rotation is
            // kept.
            if (dx * dx + dy * dy > 1.0f)
                t->rotation = glm::angleAxis(1.5707964f - std::atan2(dy, dx), glm::vec3(0.0f, 1.0f, 0.0f));
        }
    }
    float scale = 1.0f;
    if (const auto* data = world.get_resource<ClientCombatData>())
        if (auto it = data->monsters.find("Treant"); it != data->monsters.end()) scale = kit_scale(&it->second.kit);
    t->scale = glm::vec3(scale);
    auto* body = world.get_mut<ModelBody>(model);
    if (!model_body_build_graph(*body, world) || !body->player) return;
    body = world.get_mut<ModelBody>(model);
    // The graph reaches the player only when the buffer is applied at the end of
    // model_view_update, so the first clip waits for the next pass.
    if (body->pending_graph) {
        body->graph = *body->pending_graph;
        body->pending_graph.reset();
        anim.buffer.insert(*body->player, whorl::AnimationGraphHandle{*body->graph});
        anim.buffer.insert(*body->player, whorl::AnimationFades{});
        return;
    }
    const auto now = static_cast<std::uint32_t>(world.resource<gs_sim::TickCount>().value);
    anim.treant(*body, has_target, now);
}

}  // namespace

// Run once per frame: matches each body with its simulation entity, removes bodies whose entity is
// gone, moves the rest and picks their clips. Entities are listed first because the loop inserts
// components and queues removals while it works.
void model_view_update(whorl::World& world) {
    std::vector<whorl::Entity> models;
    whorl::query<whorl::Entity, whorl::With<ModelBody>>(world).for_each(
        [&](whorl::Entity e) { models.push_back(e); });
    if (models.empty()) return;
    whorl::CommandBuffer buffer(world);
    Animator anim{world, buffer, world.resource<whorl::Time>().delta_secs()};
    const float alpha = overstep_alpha(world);
    // Stays empty when there is no player camera, and then no model counts as far away.
    std::optional<glm::vec3> camera;
    whorl::query<const whorl::GlobalTransform&, whorl::With<PlayerCamera>>(world).for_each(
        [&](const whorl::GlobalTransform& g) { camera = g.translation(); });
    const auto& index = world.resource<gs_sim::SimIndex>();
    for (const whorl::Entity model : models) {
        ModelBody* body = world.get_mut<ModelBody>(model);
        const auto sim = index.get(body->sim_id);
        if (!sim || !world.is_alive(*sim)) {
            // The model goes along with its scene entities once its monster has left the
            // simulation.
            buffer.despawn_recursive(model);
            continue;
        }
        const auto* pos = world.get<whorl::physics::Position>(*sim);
        const auto* aim = world.get<gs_sim::Aim>(*sim);
        const auto* melee = world.get<gs_sim::Melee>(*sim);
        const auto* health = world.get<gs_sim::Health>(*sim);
        if (pos == nullptr) continue;
        // Only a treant is handled without these three components; another entity lacking one of
        // them keeps its model where it stands.
        if (aim == nullptr || melee == nullptr || health == nullptr) {
            if (const auto* tree = world.get<gs_sim::Treant>(*sim)) treant_update(world, anim, model, *sim, *tree, alpha);
            continue;
        }
        const auto* kit = world.get<gs_sim::MonsterKit>(*sim);
        const auto* ai = world.get<gs_sim::MonsterAi>(*sim);
        const auto* state = world.get<gs_sim::CharacterState>(*sim);
        glm::vec3 p = pos->value;
        if (const auto* prev = world.get<PrevPosition>(*sim)) {
            const glm::vec3 d = p - prev->value;
            // The same blend and the same 300 unit limit as in treant_update.
            if (glm::dot(d, d) < 90000.0f) p = prev->value * (1.0f - alpha) + p * alpha;
        }
        whorl::Transform t;
        t.translation = {p.x * 0.01f, p.z * 0.01f - 0.9f, p.y * 0.01f};
        // The simulation measures yaw from x towards y. Yaw 0 turns the model a quarter turn about
        // the vertical, taking its +z to +x, and a yaw of a quarter turn leaves it unrotated.
        t.rotation = glm::angleAxis(1.5707964f - aim->yaw, glm::vec3(0.0f, 1.0f, 0.0f));
        t.scale = glm::vec3(kit_scale(kit));
        *world.get_mut<whorl::Transform>(model) = t;
        const whorl::Visibility vis = ai != nullptr && ai->dormant && ai->invisible
                                          ? whorl::Visibility::Hidden
                                          : whorl::Visibility::Inherited;
        // Inserted only when the value differs, so an unchanged model costs no component change
        // per frame.
        if (const auto* v = world.get<whorl::Visibility>(model); v == nullptr || *v != vis)
            world.insert(model, vis);
        body = world.get_mut<ModelBody>(model);
        // False while assets are still coming in or the scene is not ready. The model is already
        // placed by then, so it stands at the right spot in the meantime.
        if (!model_body_build_graph(*body, world) || !body->player) continue;
        body = world.get_mut<ModelBody>(model);
        // The first pass with a finished graph only queues it along with fresh fades. Clips begin
        // on the next pass, when the player has both.
        if (body->pending_graph) {
            body->graph = *body->pending_graph;
            body->pending_graph.reset();
            buffer.insert(*body->player, whorl::AnimationGraphHandle{*body->graph});
            buffer.insert(*body->player, whorl::AnimationFades{});
            continue;
        }
        const auto* dragon = world.get<gs_sim::ShadowDragon>(*sim);
        const bool resting = ai != nullptr && !ai->active;
        const bool far = camera && glm::distance(t.translation, *camera) > 40.0f;
        // Models more than 40 scene units from the camera, which is 4000 simulation units, and
        // monsters whose AI is inactive lose their graph to spare animation work. A dragon is
        // exempt and goes on animating at a distance.
        if (dragon == nullptr && (resting || far)) {
            if (body->attached) {
                buffer.remove<whorl::AnimationGraphHandle>(*body->player);
                body->attached = false;
                // Forgetting the mode makes enter start the clip afresh once the graph is back.
                body->mode = 255;
            }
            continue;
        }
        if (!body->attached && body->graph) {
            buffer.insert(*body->player, whorl::AnimationGraphHandle{*body->graph});
            body->attached = true;
        }
        const double h = health->current;
        // A drop in health while alive counts as a hit. It is shown for the clip's length but for
        // no more than 0.6 seconds, so a clip of length 1.0 is cut short. Without a hit clip the
        // time is zero and mode 4 is not chosen.
        if (h > 0.0 && h < body->last_health) {
            const auto* hit = body->row->hit.empty()
                                  ? nullptr
                                  : anim.clip(*body, clip_name_strip_prefix(body->row->hit, ""));
            body->hit_time = hit ? std::min(hit->length, 0.6f) : 0.0f;
        }
        body->last_health = h;
        body->hit_time = std::max(body->hit_time - anim.dt, 0.0f);
        // Only movement in the plane counts, so falling or rising does not look like walking.
        const float speed = state ? glm::length(glm::vec2(state->velocity.x, state->velocity.y)) : 0.0f;
        if (dragon != nullptr && h > 0.0) {
            anim.dragon(*body, *dragon);
            continue;
        }
        // The order sets the priority: death, then an attack, waking, dormancy, a behaviour task,
        // and last hit reaction and movement. A hit during an attack therefore shows no reaction.
        // A dragon arrives here only when its health is gone.
        if (h <= 0.0) {
            anim.enter(*body, 5, kit, ai);
        } else if (melee->attack && melee->attack->source == 2) {
            anim.attack(*body, *melee->attack, kit);
        } else if (ai != nullptr && ai->mode == 9) {
            anim.enter(*body, 7, kit, ai);
        } else if (ai != nullptr && ai->mode == 8) {
            anim.enter(*body, 6, kit, ai);
        } else if (ai != nullptr && ai->task_montage) {
            const auto* ticks = world.get_resource<gs_sim::TickCount>();
            anim.task(*body, ai->task_montage->first, ai->task_montage->second, kit,
                      ticks ? static_cast<std::uint32_t>(ticks->value) : 0u);
        } else {
            // A running hit timer wins over movement. Otherwise a speed above the row's run_speed
            // runs, above 20 walks, and anything slower idles, so slight drifting does not start
            // the walk clip. A second hit during the first only renews the timer, as enter ignores
            // an unchanged mode.
            const std::uint8_t mode = body->hit_time > 0.0f               ? 4
                                      : speed > body->row->run_speed ? 2
                                      : speed > 20.0f                ? 1
                                                                     : 0;
            anim.enter(*body, mode, kit, ai);
        }
    }
    // The queued graph changes and despawns take effect here, after the last pointer into the
    // world has been used.
    buffer.apply(world);
}

float kit_attack_montage_time(float t, const std::optional<gs_sim::KitChargeLoop>& loop) {
    if (!loop) return t;
    const float a = loop->loop_start, b = loop->loop_end, r = loop->release;
    if (t >= r) return t - r + b;
    if (t >= a && b > a) return a + std::fmod(t - a, b - a);
    return t;
}

// Sets the root joints back to the identity transform, cancelling movement that a clip puts on
// them, so the mesh stays where model_view_update placed it. It has to run after the clips have
// been applied in a frame, or they would overwrite the reset. Bodies whose root joint was not
// found are left alone.
void model_body_pin_root(whorl::World& world) {
    std::vector<whorl::Entity> roots;
    whorl::query<const ModelBody&>(world).for_each([&](const ModelBody& b) {
        if (b.root) roots.push_back(*b.root);
    });
    for (whorl::Entity r : roots) {
        // The joint was stored when the scene became ready and may have been despawned since then.
        if (!world.is_alive(r)) continue;
        if (auto* t = world.get_mut<whorl::Transform>(r)) *t = whorl::Transform{};
    }
}

}  // namespace gs_client
