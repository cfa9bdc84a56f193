/*
 * Builds the first-person arms and whatever they hold. The held-item system gathers what the local
 * player wears, throws, drinks or has turned into, reduces it to a build key, and replaces the
 * body under the view sword when that key changes. A plan made from the key names the clip set,
 * clip files and models; once the scene is ready, the models are hung on its weapon sockets, still
 * hidden. A placing pass then measures their bounds, sets the grip and shows them, and the torch
 * pass lights torches already placed. File checks and the previous body's asset handles are kept
 * across rebuilds.
 */
#include "gs_client/views/fp_body.hpp"
#include "gs_client/core/light_power.hpp"
#include "gs_client/views/model_view.hpp"

#include <algorithm>
#include <map>
#include <charconv>
#include <cmath>
#include <deque>
#include <initializer_list>

#include <glm/gtc/matrix_inverse.hpp>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/views/weapon_view.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/items/throwable_specs.hpp"
#include "gs_sim/items/throwables.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "gs_sim/weapons/weapon_table.hpp"
#include "whorl/color.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/log.hpp"
#include "whorl/name.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client::fp_body"};

// ---------------------------------------------------------------- the weapon-model table

struct ModelFolder {
    // Serves as a folder in the path and also as the weapon kind, which weapon_kind_of_path later
    // cuts back out of the finished path.
    std::string_view kind_folder;
    // Goes into the path twice, as a directory and as the file stem after "SM_", so it must match
    // the asset names letter for letter.
    std::string_view model_folder;
    // Item ids that share this model. An id should stand in one row, because the look-up stops at
    // the first match.
    std::initializer_list<std::int32_t> ids;
};

// Rows by model folder; the stored order is made from these at first use.
const std::initializer_list<ModelFolder> kModelFolders = {
    {"Sword", "WP_Sword_1001", {1, 181010000, 181011000, 181011001}},
    {"Sword", "WP_Sword_2001", {181012000}},
    {"Sword", "WP_Sword_3001", {181013000, 181013001}},
    {"Sword", "WP_Sword_4001", {181014000}},
    {"Sword", "WP_Sword_4002", {181014001}},
    {"Sword", "WP_Sword_5001", {181015000}},
    {"Sword", "WP_Sword_5002", {181015001}},
    {"Sword", "WP_Sword_6001", {181016000}},
    {"Sword", "WP_Sword_6002", {181016001, 189010004, 189010005, 220110141, 220110151}},
    {"Sword", "WP_Heirloom_Sword_220110120", {220110120}},
    {"Sword", "WP_Heirloom_Sword_220110130", {220110130}},
    {"Sword", "WP_Heirloom_Sword_220110140", {220110140, 220110180}},
    {"LongSword", "WP_LongSword_0001", {181020000}},
    {"LongSword", "WP_LongSword_1001", {181021000, 181021001}},
    {"LongSword", "WP_LongSword_2001", {181022000}},
    {"LongSword", "WP_LongSword_3001", {181023000}},
    {"LongSword", "WP_LongSword_4001", {181024000}},
    {"LongSword", "WP_LongSword_4002", {181024001}},
    {"LongSword", "WP_LongSword_5001", {181025000}},
    {"LongSword", "WP_LongSword_5002", {181025001}},
    {"LongSword", "WP_LongSword_6001", {181026000}},
    {"LongSword", "WP_LongSword_6002", {181026001, 189010001}},
    {"LongSword", "WP_Heirloom_LongSword_220110220", {220110220}},
    {"LongSword", "WP_Heirloom_LongSword_220110230", {220110230}},
    {"LongSword", "WP_Heirloom_LongSword_220110240", {220110240, 220110280}},
    {"Shield", "WP_Shield_0001", {4, 181030000}},
    {"Shield", "WP_Shield_1001", {181031000, 181031001}},
    {"Shield", "WP_Shield_2001", {181032000}},
    {"Shield", "WP_Shield_3001", {181033000}},
    {"Shield", "WP_Shield_4001", {181034000}},
    {"Shield", "WP_Shield_4002", {181034001}},
    {"Shield", "WP_Shield_5001", {181035000}},
    {"Shield", "WP_Shield_5002", {181035001}},
    {"Shield", "WP_Shield_6001", {181036000}},
    {"Shield", "WP_Shield_6002", {181036001}},
    {"Shield", "WP_Heirloom_Shield_220110320", {220110320}},
    {"Shield", "WP_Heirloom_Shield_220110330", {220110330}},
    {"Shield", "WP_Heirloom_Shield_220110340", {220110340, 220110380}},
    {"HeavyCrossbow", "WP_HeavyCrossbow_1001", {181040000, 181041000}},
    {"HeavyCrossbow", "WP_HeavyCrossbow_2001", {181042000, 181042091, 181042092}},
    {"HeavyCrossbow", "WP_HeavyCrossbow_3001", {181043000}},
    {"HeavyCrossbow", "WP_HeavyCrossbow_4001", {181044000}},
    {"HeavyCrossbow", "WP_HeavyCrossbow_4002", {181044001}},
    {"HeavyCrossbow", "WP_HeavyCrossbow_5001", {181045000}},
    {"HeavyCrossbow", "WP_HeavyCrossbow_6001", {181046000}},
    {"HeavyCrossbow", "WP_Heirloom_HeavyCrossbow_220110420", {220110420}},
    {"HeavyCrossbow", "WP_Heirloom_HeavyCrossbow_220110430", {220110430}},
    {"HeavyCrossbow", "WP_Heirloom_HeavyCrossbow_220110440", {220110440, 220110480}},
    {"Staff", "WP_Staff_1001", {181050001, 181050002, 181051001, 181051002, 181051003}},
    {"Staff", "WP_Staff_0101", {181050003}},
    {"Staff", "WP_Staff_2001", {181052001, 181052002, 181052003}},
    {"Staff", "WP_Staff_3001", {181053001, 181053002, 181053003}},
    {"Staff", "WP_Staff_4001", {181054001}},
    {"Staff", "WP_Staff_4002", {181054002, 181054003}},
    {"Staff", "WP_Staff_5001", {181055001}},
    {"Staff", "WP_Staff_5002", {181055002}},
    {"Staff", "WP_Staff_5003", {181055003}},
    {"Staff", "WP_Staff_6001", {181056001, 181056003}},
    {"Staff", "WP_Heirloom_Staff_220110520", {220110520}},
    {"Staff", "WP_Heirloom_Staff_220110521", {220110521}},
    {"Staff", "WP_Heirloom_Staff_220110530", {220110530}},
    {"Staff", "WP_Heirloom_Staff_220110531", {220110531}},
    {"Staff", "WP_Heirloom_Staff_220110540", {220110540, 220110580}},
    {"Staff", "WP_Heirloom_Staff_220110541", {220110541, 220110581}},
    {"Relic", "WP_Relic_0001", {181080000}},
    {"Relic", "WP_Relic_1001", {181081000}},
    {"Relic", "WP_Relic_2001", {181082000}},
    {"Relic", "WP_Relic_3001", {181083000}},
    {"Relic", "WP_Relic_4001", {181084000}},
    {"Relic", "WP_Relic_5001", {181085000}},
    {"Relic", "WP_Relic_6001", {181086000}},
    {"Relic", "WP_Heirloom_Relic_220110820", {220110820}},
    {"Relic", "WP_Heirloom_Relic_220110830", {220110830}},
    {"Relic", "WP_Heirloom_Relic_220110840", {220110840, 220110880}},
    {"Dagger", "WP_Dagger_1001", {181110000, 181111000, 181111001}},
    {"Dagger", "WP_Dagger_2001", {181112000}},
    {"Dagger", "WP_Dagger_3001", {181113000}},
    {"Dagger", "WP_Dagger_4001", {181114000}},
    {"Dagger", "WP_Dagger_4002", {181114001}},
    {"Dagger", "WP_Dagger_5001", {181115000}},
    {"Dagger", "WP_Dagger_5002", {181115001}},
    {"Dagger", "WP_Dagger_6001", {181116000}},
    {"Dagger", "WP_Dagger_6002", {181116001}},
    {"Dagger", "WP_Heirloom_Dagger_220111120", {220111120}},
    {"Dagger", "WP_Heirloom_Dagger_220111130", {220111130}},
    {"Dagger", "WP_Heirloom_Dagger_220111140", {220111140, 220111180}},
    {"Mace", "WP_Mace_1001", {181120000, 181121000, 181121001}},
    {"Mace", "WP_Mace_2001", {181122000}},
    {"Mace", "WP_Mace_3001", {181123000}},
    {"Mace", "WP_Mace_4001", {181124000}},
    {"Mace", "WP_Mace_4002", {181124001}},
    {"Mace", "WP_Mace_5001", {181125000}},
    {"Mace", "WP_Mace_5002", {181125001}},
    {"Mace", "WP_Mace_6001", {181126000}},
    {"Mace", "WP_Mace_6002", {181126001}},
    {"Mace", "WP_Heirloom_Mace_220111220", {220111220}},
    {"Mace", "WP_Heirloom_Mace_220111230", {220111230}},
    {"Mace", "WP_Heirloom_Mace_220111240", {220111240, 220111280}},
};

// Turns a table row into an asset path below kWeaponModelFolder. "Sword" with "WP_Sword_1001" ends
// in "Sword/WP_Sword_1001/Mesh/SM_WP_Sword_1001.glb", while "Relic" with "WP_Relic_0001" ends in
// "Relic/WP_Relic_0001/SM_Relic_0001.glb".
std::string model_path(std::string_view kind_folder, std::string_view folder) {
    std::string out(kWeaponModelFolder);
    out += kind_folder;
    out += '/';
    out += folder;
    out += '/';
    // The plain relics lie in their folder and drop the "WP_"; three swords
    // carry a trailing underscore.
    if (kind_folder == "Relic" && !folder.starts_with("WP_Heirloom")) {
        out += "SM_";
        // Cuts exactly three characters, so a plain relic's folder name has to start with "WP_".
        out += folder.substr(3);
        out += ".glb";
        return out;
    }
    out += "Mesh/SM_";
    out += folder;
    // The extra mark goes between stem and extension, as in "SM_WP_Sword_5001_.glb".
    if (folder == "WP_Sword_5001" || folder == "WP_Sword_5002" || folder == "WP_Sword_6001") out += '_';
    out += ".glb";
    return out;
}

// Flattens the folder rows into one row per item id, each with its finished path, then sorts them
// by id.
std::vector<WeaponModelRow> build_weapon_table() {
    std::vector<WeaponModelRow> rows;
    for (const auto& f : kModelFolders)
        for (std::int32_t id : f.ids) rows.push_back({id, model_path(f.kind_folder, f.model_folder)});
    // Ids 1 and 4 rank ahead of the rest, so the table starts 1, 4, 181010000, 181011000.
    auto rank = [](std::int32_t id) { return id == 1 ? 0 : id == 4 ? 1 : 2; };
    // The sort is stable, so if an id were listed twice, the row written first would stay in front
    // and win the look-up.
    std::ranges::stable_sort(rows, [&](const WeaponModelRow& a, const WeaponModelRow& b) {
        if (rank(a.id) != rank(b.id)) return rank(a.id) < rank(b.id);
        return a.id < b.id;
    });
    return rows;
}

// ---------------------------------------------------------------- world look-ups

std::optional<whorl::Entity> single_view_sword(whorl::World& world) {
    std::optional<whorl::Entity> found;
    int n = 0;
    whorl::query<whorl::Entity, whorl::With<ViewSword>>(world).for_each([&](whorl::Entity e) {
        found = e;
        ++n;
    });
    // With no view sword, or with more than one, the answer is empty, so a body is not hung under
    // an arbitrary one of several.
    return n == 1 ? found : std::nullopt;
}

// Reads the item in the first weapon pair: the right slot is the main hand and the left slot the
// off hand. An empty slot gives no value.
std::optional<std::int32_t> worn_item(const gs_sim::Inventory& inv, bool right) {
    using Part = gs_sim::EnItemWearingPart;
    auto it = inv.worn.find(Part{right ? Part::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON
                                       : Part::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON});
    if (it == inv.worn.end()) return std::nullopt;
    return it->second.item.item_id;
}

// An item counts as a torch when its throwable spec carries the Torch effect. A missing spec
// table, an unknown id or an empty entry all mean no, and the entry is tested before its effect is
// read.
bool is_torch_item(const whorl::World& world, std::int32_t item) {
    const auto* specs = world.get_resource<gs_sim::ThrowableSpecs>();
    if (specs == nullptr) return false;
    auto it = specs->specs.find(item);
    return it != specs->specs.end() && it->second &&
           std::holds_alternative<gs_sim::throw_effect::Torch>(it->second->effect);
}


// The build key the system keeps between frames.
struct FpBodyBuild {
    // Empty until the first build. It records the last key tried, including one whose plan failed.
    std::optional<FpBuildKey> key;
    // Whether each asset file the builds asked about exists: the data root
    // does not change while the program runs, and a body asks about some
    // sixty clip files, each a file-system lookup, on every rebuild (and its
    // key about a few every frame).
    std::map<std::string, bool, std::less<>> exists;
    // The assets of the body before the current one (its scene, held models
    // and clips), kept loaded so that switching back to the weapon just put
    // away finds them in memory instead of reading the files again.
    std::vector<whorl::Handle<whorl::gfx::Scene>> warm_scenes;
    std::vector<whorl::Handle<whorl::AnimationClip>> warm_clips;
    std::optional<whorl::Handle<whorl::AnimationGraph>> warm_graph;
};

// The draw timer survives bodies.
struct FpDrawTimer {
    std::optional<float> seconds;
};

// Appends everything below root to out, nearer levels first. It neither clears out nor adds root
// itself, so callers that want the root put it in beforehand.
void descendants_breadth_first(const whorl::World& world, whorl::Entity root,
                               std::vector<whorl::Entity>& out) {
    std::deque<whorl::Entity> open{root};
    while (!open.empty()) {
        whorl::Entity e = open.front();
        open.pop_front();
        if (const auto* ch = world.get<whorl::Children>(e))
            for (whorl::Entity c : ch->entities) {
                out.push_back(c);
                open.push_back(c);
            }
    }
}

// Runs once the body's scene has its nodes: notes the rig's named points, hides what the view must
// not show and hangs the held models on the hand sockets.
void on_arms_ready(whorl::World& world, whorl::Entity body_entity) {
    auto* body = world.get_mut<FpBody>(body_entity);
    // The entity may no longer carry a body by the time its scene is ready.
    if (body == nullptr) return;
    std::vector<whorl::Entity> all;
    descendants_breadth_first(world, body_entity, all);
    std::optional<whorl::Entity> armature, right, left;
    // Inserts and spawns are queued here while component pointers such as body are in use, and
    // take effect together at the end.
    whorl::CommandBuffer buffer(world);
    for (whorl::Entity e : all) {
        if (const auto* name = world.get<whorl::EntityName>(e)) {
            const std::string& n = name->value;
            if (n == "Root" && body->panther) body->root = e;
            // The first match wins, which in breadth-first order is the one nearest the body. The
            // other names keep the last match instead.
            if (n == "Armature" && !armature) armature = e;
            if (n == "Point_Camera") body->camera_point = e;
            if (n == "Bip001-Neck1" && body->panther) body->neck = e;
            if (n == "Point_Weapon_R01") right = e;
            if (n == "Point_Weapon_L01") left = e;
        }
        if (world.has<whorl::gfx::Mesh3d>(e)) {
            const auto* mat = world.get<whorl::gfx::GltfMaterialName>(e);
            // In the arms scene just the meshes with the arm material are shown; a mesh without a
            // material name is hidden as well. The panther shows all its meshes.
            const bool shown = body->panther || (mat != nullptr && mat->value == "MI_Man0001_Arm");
            buffer.insert(e, whorl::gfx::ShadowCasting::Off,
                          shown ? whorl::Visibility::Inherited : whorl::Visibility::Hidden);
        }
    }
    if (armature) {
        scene_mark_descendants(world, *armature);
        body->player = *armature;
    }
    // A model needs both its socket and a path in the plan. The right socket takes the main model,
    // which may be a torch; the left takes the off model, which may be a potion.
    if (right && body->main_model) fp_body_spawn_held_item(buffer, *right, *body->main_model);
    if (left && body->off_model) fp_body_spawn_held_item(buffer, *left, *body->off_model);
    buffer.apply(world);
}

}  // namespace

// ---------------------------------------------------------------- names of held items

std::optional<std::string_view> fp_potion_model(std::int32_t item) {
    // An id without a model here leaves the build key without a potion, so the hands keep showing
    // the weapon or torch during the drink.
    switch (item) {
        case 100013:
            return "models/Gloomspindle/Content/ZHQ/Equipment/Item/Potion/CSM_Potion/CSM_Potion_01/"
                   "SM_HealingPotion_01.glb";
        case 100017:
            return "models/Gloomspindle/Content/ZHQ/Equipment/Item/Potion/CSM_Potion/CSM_Potion_01/"
                   "SM_ShieldPotion_01.glb";
        case 100018:
            return "models/Gloomspindle/Content/ZHQ/Equipment/Item/Potion/CSM_Potion/CSM_Potion_01/"
                   "SM_ManaPotion_01.glb";
        default:
            return std::nullopt;
    }
}

const std::vector<WeaponModelRow>& weapon_model_table() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // and pointers to its rows stay valid.
    static const std::vector<WeaponModelRow> rows = build_weapon_table();
    return rows;
}

// Returns the folder right after "/Weapon/": a path holding "/Weapon/Sword/WP_Sword_1001/" gives
// "Sword". A path without that mark gives no value, and if no slash follows, the whole remainder
// is the kind.
std::optional<std::string> weapon_kind_of_path(std::string_view path) {
    constexpr std::string_view kMark = "/Weapon/";
    auto at = path.find(kMark);
    if (at == std::string_view::npos) return std::nullopt;
    auto rest = path.substr(at + kMark.size());
    return std::string(rest.substr(0, rest.find('/')));
}

// Scans the table for the item and pairs its path with the kind read from that path. Whether the
// file exists is not checked here; fp_body_plan does that before using the path.
std::optional<WeaponModelRef> weapon_model_for_item(std::int32_t item) {
    for (const auto& row : weapon_model_table()) {
        if (row.id != item) continue;
        auto kind = weapon_kind_of_path(row.path);
        if (!kind) return std::nullopt;
        return WeaponModelRef{std::move(*kind), row.path};
    }
    return std::nullopt;
}

// Names what a model is so that fp_grip_for can choose its grip. The false marks it as not yet
// placed, which is how fp_body_place_held_items finds it. A path of no known sort gets an empty
// kind and with it the default grip.
FpWeapon held_item_kind_from_path(std::string_view path) {
    if (path.find("/Item/Torch/") != std::string_view::npos) return {"Torch", false};
    if (path.find("/Item/Potion/") != std::string_view::npos) return {"Potion", false};
    return {weapon_kind_of_path(path).value_or(""), false};
}

// ---------------------------------------------------------------- building

FpBuildKey fp_body_build_key(const FpHeld& held, whorl::Entity view_sword, const FileExists& exists) {
    // The order of precedence is panther, then potion, then torch, then weapons. A state is
    // entered in the key once the files it checks for exist; otherwise the next one applies. For
    // example, a torch with a missing run clip leaves the weapon body in place.
    FpBuildKey key;
    key.main = held.main;
    key.off = held.off;
    // Part of the key because the body is a child of this entity: a new view sword needs a new
    // body even when the items are the same.
    key.view_sword = view_sword;
    key.panther = held.panther_form && exists(kPantherScene);
    bool torch = false;
    if (!key.panther && held.torch) {
        const auto& t = fp_clip_set_torch();
        torch = exists(t.idle) && exists(t.walk) && exists(t.run) && exists(kTorchModel);
    }
    if (!key.panther && held.drinking) {
        if (auto model = fp_potion_model(*held.drinking)) {
            const auto& p = fp_clip_set_potion();
            // A clip set need not have a clip of this name, so the pointer is tested before the
            // file is looked up.
            const std::string* drink = p.named_path("drink");
            if (exists(p.idle) && exists(p.walk) && exists(p.run) && drink && exists(*drink) &&
                exists(*model))
                key.potion_model = std::string(*model);
        }
    }
    // Drinking beats the torch, so the two are not both set in one key.
    key.torch = torch && !key.potion_model;
    return key;
}

// Finds the file for a clip key in a set. Guard and heavy may be absent from the set and then give
// no value. Named clips alone are checked for existence here, as they are optional extras.
std::optional<std::string> fp_body_clip_path(const FpClipSet& set, const FpClipKey& key,
                                             const FileExists& exists) {
    using K = FpClipKey::Kind;
    switch (key.kind) {
        case K::Idle:
            return set.idle;
        case K::Walk:
            return set.walk;
        case K::Run:
            return set.run;
        case K::Guard:
            return set.guard;
        case K::Heavy:
            return set.heavy;
        case K::Attack: {
            // An index past the set's attacks gives null and so no clip.
            const std::string* p = set.attack_path(key.index);
            if (p == nullptr) return std::nullopt;
            return *p;
        }
        case K::Named: {
            std::optional<std::string> path;
            // A name the set defines itself comes first; otherwise the text may be a skill clip's
            // own path.
            if (const std::string* p = set.named_path(key.text)) path = *p;
            else if (skill_clip_is_path(key.text)) path = key.text;
            if (!path || !exists(*path)) return std::nullopt;
            return path;
        }
    }
    return std::nullopt;
}

std::optional<FpBodyPlan> fp_body_plan(const FpBuildKey& key, const FileExists& exists) {
    FpBodyPlan plan;
    plan.panther = key.panther;
    // Marks the weapon and empty-handed sets, which get the full file check below. For the other
    // states the key has already tested files before choosing them.
    bool by_kinds = false;
    if (key.panther) plan.set = &fp_clip_set_panther();
    else if (key.potion_model) plan.set = &fp_clip_set_potion();
    else if (key.torch) plan.set = &fp_clip_set_torch();
    else {
        by_kinds = true;
        // Without a main weapon the off hand has no say in the clip set.
        if (!key.main) {
            plan.set = fp_clip_set_named("Unarmed");
        } else {
            // A main item with no row in the model table means no body at all, whereas an unknown
            // off item is merely treated as an empty off hand when the set is chosen.
            auto main = weapon_model_for_item(*key.main);
            if (!main) return std::nullopt;
            std::optional<std::string> off_kind;
            if (key.off)
                if (auto off = weapon_model_for_item(*key.off)) off_kind = off->kind;
            plan.set = fp_clip_set_by_kinds(main->kind, off_kind ? std::optional<std::string_view>(*off_kind)
                                                                 : std::nullopt);
            if (plan.set == nullptr) return std::nullopt;
        }
    }
    const FpClipSet& set = *plan.set;
    if (by_kinds) {
        // One missing file rejects the whole plan. A set with a guard, no heavy and three attacks
        // has 4 + 1 + 3 = 8 files tested.
        std::vector<std::string_view> needed{kArmsScene, set.idle, set.walk, set.run};
        if (set.guard) needed.push_back(*set.guard);
        if (set.heavy) needed.push_back(*set.heavy);
        for (const auto& a : set.attacks) needed.push_back(a);
        for (auto p : needed)
            if (!exists(p)) return std::nullopt;
    }
    // The clip list, in load order.
    std::vector<FpClipKey> keys{FpClipKey::idle(), FpClipKey::walk(), FpClipKey::run(),
                                FpClipKey::guard(), FpClipKey::heavy()};
    // Attack indices are stored in one byte. Without the limit of 256, index 256 would wrap to 0
    // and list the first attack twice.
    for (std::size_t i = 0; i < set.attack_count() && i < 256; ++i)
        keys.push_back(FpClipKey::attack(static_cast<std::uint8_t>(i)));
    // These names are tried for whichever set was chosen; those it lacks, or whose file is
    // missing, drop out in the loop below.
    for (std::string_view t : {"skill_fire", "skill_fire_cancel", "skill_thunder", "skill_thunder_fail",
                               "recharge", "cast_failed", "reload", "aim", "aim_fire", "draw",
                               "transform", "pounce", "torch_draw", "torch_raise", "torch_throw",
                               "drink"})
        keys.push_back(FpClipKey::named(std::string(t)));
    // Skill clips use their path as the key text, so the same key later finds the clip whichever
    // set is active.
    for (const auto& row : skill_clips()) keys.push_back(FpClipKey::named(row.path));
    // The path is looked up before the key is moved into the plan, since the look-up still needs
    // the key's text.
    for (auto& k : keys)
        if (auto path = fp_body_clip_path(set, k, exists)) plan.clips.emplace_back(std::move(k), std::move(*path));
    // Held models.
    if (key.potion_model) {
        // Stored as the off model so that the potion lands in the left hand socket; the torch
        // takes the right one.
        plan.off_model = key.potion_model;
    } else if (key.torch) {
        plan.main_model = std::string(kTorchModel);
    } else if (!key.panther) {
        if (key.main)
            if (auto m = weapon_model_for_item(*key.main); m && exists(m->path)) plan.main_model = m->path;
        // The off item is shown when the chosen clip set is made for an off hand. A missing model
        // file just leaves that hand empty and does not fail the plan.
        if (key.off && set.off_kind)
            if (auto m = weapon_model_for_item(*key.off); m && exists(m->path)) plan.off_model = m->path;
    }
    plan.scene = std::string(key.panther ? kPantherScene : kArmsScene);
    return plan;
}

// Keeps the key beside its handle, so the loaded clip can still be matched to the pose it belongs
// to. The label after "#" selects one animation inside the file.
std::pair<FpClipKey, whorl::Handle<whorl::AnimationClip>> fp_body_load_clip(whorl::AssetServer& server,
                                                                            const FpClipKey& key,
                                                                            std::string_view path) {
    return {key, server.load<whorl::AnimationClip>(std::string(path) + "#Animation0")};
}

void fp_body_spawn_held_item(whorl::CommandBuffer& commands, whorl::Entity parent, std::string_view path) {
    // The command runs later, when the buffer is applied, so it needs its own copy of the path;
    // the view's text could be gone by then.
    std::string p(path);
    commands.add([parent, p](whorl::World& world) {
        // The parent can be despawned between queueing and applying, and then there is nothing to
        // attach to.
        if (!world.is_alive(parent)) return;
        auto& server = world.resource_mut<whorl::AssetServer>();
        auto scene = server.load<whorl::gfx::Scene>(p + "#Scene0");
        // Starts hidden because its grip depends on mesh bounds that are not known yet;
        // fp_body_place_held_items makes it visible.
        auto e = world.spawn(whorl::gfx::SceneInstance{scene}, whorl::Transform{}, whorl::Visibility::Hidden,
                             held_item_kind_from_path(p));
        world.set_parent(e, parent);
    });
}

void fp_body_held_items(whorl::World& world) {
    // The body's animation data: the sound times of a switch, kept once the
    // weapon table is there.
    if (!world.has_resource<FpAnimData>())
        if (const auto* table = world.get_resource<gs_sim::WeaponTable>()) world.insert_resource(fp_anim_data_from(*table));
    // Without exactly one view sword, or without a local player id, the system stops here and
    // leaves a body that already exists as it is.
    auto sword = single_view_sword(world);
    if (!sword) return;
    const auto* local = world.get_resource<LocalPlayer>();
    if (local == nullptr || !local->id) return;
    const auto* view_weapon = world.get_resource<ViewWeapon>();
    const auto* view_off = world.get_resource<ViewOffhand>();
    const std::optional<std::int32_t> forced = view_weapon ? view_weapon->item : std::nullopt;
    const std::optional<std::int32_t> forced_off = view_off ? view_off->item : std::nullopt;
    auto e = local_player_entity(world);
    const gs_sim::Inventory* inv = e ? world.get<gs_sim::Inventory>(*e) : nullptr;
    FpHeld held;
    // A forced main weapon replaces both hands: the off hand is then the forced one or empty, and
    // a worn shield is ignored. A forced off hand alone replaces just the worn off item.
    if (forced) {
        held.main = forced;
        held.off = forced_off;
    } else {
        if (inv) held.main = worn_item(*inv, true);
        held.off = forced_off ? forced_off : (inv ? worn_item(*inv, false) : std::nullopt);
    }
    if (e) {
        if (const auto* kit = world.get<gs_sim::ClassKit>(*e)) held.panther_form = kit->wild_form;
        const auto* throwing = world.get<gs_sim::Throwing>(*e);
        // The torch body stays through the throw as well, since the thrown item is still looked up
        // while Throwing is on the player.
        held.torch = world.has<gs_sim::HeldTorch>(*e) ||
                     (throwing != nullptr && is_torch_item(world, throwing->item_id));
        if (const auto* drink = world.get<gs_sim::Drinking>(*e)) held.drinking = drink->item_id;
    }
    // With neither an inventory nor a forced weapon nothing is known about the hands, so the
    // current body stays rather than changing to empty hands.
    if (inv == nullptr && !forced) return;
    auto& kept = world.init_resource<FpBodyBuild>();
    // Looks in the kept map first and asks the file system once per path. Missing files are
    // remembered too, so a file added while the program runs is not noticed if it was asked about
    // before.
    const FileExists exists = [memo = &kept.exists, &assets = world.resource<whorl::AssetServer>()](std::string_view p) {
        if (auto it = memo->find(p); it != memo->end()) return it->second;
        const bool found = assets_file_exists(assets, p);
        memo->emplace(std::string(p), found);
        return found;
    };
    FpBuildKey key = fp_body_build_key(held, *sword, exists);
    // The usual way out: nothing that shapes the body has changed since the last attempt.
    if (kept.key == key) return;
    // Stored before the plan is made, so a key whose plan fails is not tried again on the next
    // call, but waits until something in it changes.
    kept.key = key;
    std::vector<whorl::Entity> old;
    whorl::query<whorl::Entity, whorl::With<FpBody>>(world).for_each([&](whorl::Entity b) { old.push_back(b); });
    // The warm lists are replaced when there is a body to take over from. After a failed plan
    // there is none, and the assets of the last real body stay warm.
    if (!old.empty()) {
        kept.warm_scenes.clear();
        kept.warm_clips.clear();
        kept.warm_graph.reset();
    }
    for (whorl::Entity b : old) {
        // The body is put in first because the walk leaves out its root, and the body's own scene
        // has to be kept along with those of the held models.
        std::vector<whorl::Entity> below{b};
        descendants_breadth_first(world, b, below);
        for (whorl::Entity d : below)
            if (const auto* si = world.get<whorl::gfx::SceneInstance>(d)) kept.warm_scenes.push_back(si->handle);
        if (const auto* body = world.get<FpBody>(b)) {
            if (body->graph) kept.warm_graph = *body->graph;
            for (const auto& [k, h] : body->pending_clips) kept.warm_clips.push_back(h);
        }
        // Comes after the handles have been copied; despawning first would drop the body's own
        // handles before the warm lists hold them.
        world.despawn_recursive(b);
    }
    auto plan = fp_body_plan(key, exists);
    // The old body is already gone at this point, so a failed plan leaves the view without arms
    // until the key changes.
    if (!plan) return;
    FpBody body;
    body.clip_set = plan->set;
    body.panther = plan->panther;
    body.main_model = plan->main_model;
    body.off_model = plan->off_model;
    auto& server = world.resource_mut<whorl::AssetServer>();
    for (auto& [k, path] : plan->clips) body.pending_clips.push_back(fp_body_load_clip(server, k, path));
    log.info("first-person body: set {}", plan->set->name);
    auto scene = server.load<whorl::gfx::Scene>(plan->scene + "#Scene0");
    // The body starts hidden too; this function does not show it.
    auto b = world.spawn(whorl::gfx::SceneInstance{scene}, whorl::Transform{}, whorl::Visibility::Hidden,
                         std::move(body));
    world.set_parent(b, *sword);
    // The sockets exist once the scene's nodes do, so attaching the held models waits for this
    // trigger instead of being done here.
    world.observe<whorl::gfx::SceneReady>(
        b, [](whorl::World& w, const whorl::Trigger<whorl::gfx::SceneReady>& t) { on_arms_ready(w, t.target); });
}

// ---------------------------------------------------------------- animation helpers

std::optional<std::pair<std::string, float>> fp_clip_segment_at(
    const std::vector<FpMontageSegment>& segments, float t) {
    // Picks the last segment that has started, so the list must be sorted by start time. Before
    // the first start there is no pose.
    const FpMontageSegment* found = nullptr;
    for (const auto& s : segments)
        if (s.start <= t) found = &s;
    if (found == nullptr) return std::nullopt;
    // How long the segment plays in montage time. The lower limit avoids dividing by zero; a rate
    // of 0 then simply rests on clip_start.
    const float span = (found->clip_end - found->clip_start) / std::max(found->rate, 0.001f);
    // With start 0.5, clip from 0.2 to 1.0 and rate 2, the span is 0.4. At t = 0.7 the clip time
    // is 0.2 + 0.2 * 2 = 0.6, and from t = 0.9 on it rests at 1.0.
    float time = found->clip_start + std::min(t - found->start, span) * found->rate;
    return std::pair{found->clip, std::min(time, found->clip_end)};
}

// Maps a pose name to a clip key. A name that fits none of the forms gives idle, so the caller
// gets a key in every case.
FpClipKey fp_pose_key(std::string_view name) {
    if (name == "idle") return FpClipKey::idle();
    if (name == "walk") return FpClipKey::walk();
    if (name == "run") return FpClipKey::run();
    if (name == "guard") return FpClipKey::guard();
    if (name == "heavy") return FpClipKey::heavy();
    for (std::string_view t : {"draw", "reload", "aim", "aim_fire", "recharge", "skill_fire",
                               "skill_fire_cancel", "skill_thunder", "skill_thunder_fail", "cast_failed",
                               "torch_draw", "torch_raise", "torch_throw"})
        if (name == t) return FpClipKey::named(std::string(t));
    if (skill_clip_is_path(name)) return FpClipKey::named(std::string(name));
    // Attack names count from 1 and keys from 0: "light", "light1" and "light+1" give attack 0,
    // and "light+2" gives attack 1. "light0" also gives 0, while "light2x" and "light300" fall
    // through to idle.
    if (name.starts_with("light")) {
        auto rest = name.substr(5);
        if (rest.empty()) return FpClipKey::attack(0);
        // std::from_chars does not accept a leading plus sign, so it is taken off first.
        if (rest.front() == '+') rest.remove_prefix(1);
        unsigned n = 0;
        auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
        // All of the rest must have been read as a number, and the limit of 255 keeps the
        // narrowing cast below from wrapping.
        if (ec == std::errc{} && end == rest.data() + rest.size() && !rest.empty() && n <= 255)
            return FpClipKey::attack(static_cast<std::uint8_t>(std::max(n, 1u) - 1));
    }
    return FpClipKey::idle();
}

std::optional<FpClipKey> fp_clip_fallback(const FpClipKey& key) {
    using K = FpClipKey::Kind;
    // Gives one step towards a substitute clip: run goes to walk, walk to idle, and idle has none.
    // Heavy and the first attack stand in for each other, so a caller that follows the steps
    // repeatedly needs its own stop.
    switch (key.kind) {
        case K::Run:
            return FpClipKey::walk();
        case K::Attack:
            return FpClipKey::heavy();
        case K::Heavy:
            return FpClipKey::attack(0);
        case K::Idle:
            return std::nullopt;
        default:
            return FpClipKey::idle();
    }
}

// Plays the raise once and then repeats the hold. At t = 2.5 the part past 0.445 is 2.055, which
// wraps to 0.167 and gives 0.612; the result stays below 2.333.
float fp_torch_raise_time(float t) {
    constexpr float kHoldStart = 0.445f;
    constexpr float kHoldLength = 1.888f;
    if (t >= kHoldStart) t = kHoldStart + std::fmod(t - kHoldStart, kHoldLength);
    return t;
}

// Finds the body placement that brings the socket to the parent's origin, with the body turned
// half round. Just the socket's position is used, not its rotation.
whorl::Transform fp_socket_relative_from(const glm::mat4& body_global, const glm::mat4& socket_global) {
    const glm::quat r(0.0f, 0.0f, 1.0f, 0.0f);  // a half turn about Y
    const glm::vec3 p = glm::vec3(glm::inverse(body_global) * glm::vec4(glm::vec3(socket_global[3]), 1.0f));
    whorl::Transform t;
    t.rotation = r;
    // The turn is applied before the shift, so the shift must undo the turned point. A socket at
    // (0.1, 1.5, 0.2) turns to (-0.1, 1.5, -0.2), and adding (0.1, -1.5, 0.2) gives zero.
    t.translation = -(r * p);
    t.scale = glm::vec3(1.0f);
    return t;
}

std::optional<whorl::Transform> fp_socket_relative_transform(const whorl::World& world, whorl::Entity body,
                                                             whorl::Entity socket) {
    const auto* b = world.get<whorl::GlobalTransform>(body);
    const auto* s = world.get<whorl::GlobalTransform>(socket);
    if (b == nullptr || s == nullptr) return std::nullopt;
    // A rig folded to zero scale (the panther's neck) has no inverse; such a
    // frame keeps the old placement rather than writing NaN into it.
    const float det = glm::determinant(b->matrix);
    if (!std::isfinite(det) || std::abs(det) < 1e-12f) return std::nullopt;
    whorl::Transform t = fp_socket_relative_from(b->matrix, s->matrix);
    // The body's matrix can pass the test above while the socket's holds a bad value, so the
    // result is checked as well.
    if (!std::isfinite(t.translation.x) || !std::isfinite(t.translation.y) || !std::isfinite(t.translation.z))
        return std::nullopt;
    return t;
}

// A third of a turn about the (1, 1, 1) diagonal: it carries the model's X axis to Y, Y to Z and Z
// to X.
glm::quat fp_mount_rotation() { return glm::quat(0.5f, 0.5f, 0.5f, 0.5f); }

// Chooses, by kind, the point of the model that belongs in the hand and the model's rotation. The
// point is in the model's own space, before rotation, and min and max are its measured bounds.
FpGrip fp_grip_for(std::string_view kind, glm::vec3 min, glm::vec3 max, bool crossbow_in_body) {
    const glm::vec3 c = (min + max) * 0.5f;
    const glm::quat m = fp_mount_rotation();
    // In w, x, y, z order this is a quarter turn about Y, by -90 degrees.
    const glm::quat q(-0.70710677f, 0.0f, 0.70710677f, 0.0f);
    // A half turn about Y; multiplied in front of the mount rotation, it is applied after it.
    const glm::quat h(std::cos(1.5707964f), 0.0f, std::sin(1.5707964f), 0.0f);
    if (kind == "Relic") return {c, m};
    if (kind == "Staff") return {glm::vec3(0.0f), m};
    if (kind == "Shield") return {c, h * m};
    if (kind == "Potion") return {c, q};
    // Gripped 30 percent of the way up: a torch reaching from 0 to 0.5 in Y is held at 0.15.
    if (kind == "Torch") return {glm::vec3(c.x, min.y + 0.3f * (max.y - min.y), c.z), q};
    if (kind == "HeavyCrossbow" && crossbow_in_body) return {glm::vec3(0.0f), m};
    // The default, also used for an empty kind: 0.08 in from the low X end and centred on the
    // other axes. With min.x at -0.1 the grip is at -0.02.
    return {glm::vec3(min.x + 0.08f, c.y, c.z), m};
}

// ---------------------------------------------------------------- placing held models

void fp_body_place_held_items(whorl::World& world) {
    // The entities are collected first because the loop below inserts components, which should not
    // happen while the query is running.
    std::vector<whorl::Entity> todo;
    whorl::query<whorl::Entity, const FpWeapon&>(world).for_each([&](whorl::Entity e, const FpWeapon& w) {
        if (!w.placed) todo.push_back(e);
    });
    whorl::CommandBuffer buffer(world);
    for (whorl::Entity e : todo) {
        // A copy, written back with its flag set once placing has succeeded. Each continue before
        // that leaves the item unplaced, so the next call tries it again.
        FpWeapon w = *world.get<FpWeapon>(e);
        // A crossbow waits for its body to have been ready for 0.3 s.
        bool in_body = false;
        if (w.kind == "HeavyCrossbow") {
            // Climbs from the item through its parents until one carries FpBody. A crossbow with
            // no body above it takes the default grip and does not wait.
            std::optional<whorl::Entity> up = e;
            const FpBody* body = nullptr;
            while (up) {
                if ((body = world.get<FpBody>(*up)) != nullptr) break;
                const auto* parent = world.get<whorl::Parent>(*up);
                up = parent ? std::optional(parent->entity) : std::nullopt;
            }
            if (body != nullptr) {
                in_body = true;
                if (body->ready_time < 0.3f) continue;
            }
        }
        std::vector<whorl::Entity> below;
        descendants_breadth_first(world, e, below);
        // An inside-out box, so the first measured corner replaces both limits.
        glm::vec3 lo(INFINITY), hi(-INFINITY);
        std::vector<whorl::Entity> measured;
        for (whorl::Entity d : below) {
            const auto* box = world.get<whorl::gfx::Aabb>(d);
            const auto* tf = world.get<whorl::Transform>(d);
            if (box == nullptr || tf == nullptr) continue;
            const glm::mat4 m = tf->matrix();
            const glm::vec3 a = glm::vec3(m * glm::vec4(box->min, 1.0f));
            const glm::vec3 b = glm::vec3(m * glm::vec4(box->max, 1.0f));
            // A turn or mirror can swap which corner is the lower one, so both corners go into
            // both limits.
            lo = glm::min(lo, glm::min(a, b));
            hi = glm::max(hi, glm::max(a, b));
            measured.push_back(d);
        }
        // No mesh below has bounds yet, so the item stays hidden and is measured again on the next
        // call.
        if (measured.empty()) continue;
        whorl::Transform placed;
        const FpGrip grip = fp_grip_for(w.kind, lo, hi, in_body);
        placed.rotation = grip.rotation;
        // Brings the grip point to the parent's origin: the point becomes rotation * point, and
        // the translation takes exactly that away.
        placed.translation = -(grip.rotation * grip.point);
        if (in_body) {
            const auto* parent = world.get<whorl::Parent>(e);
            std::optional<whorl::Entity> cam;
            int cams = 0;
            whorl::query<whorl::Entity, whorl::With<PlayerCamera>>(world).for_each([&](whorl::Entity c) {
                cam = c;
                ++cams;
            });
            const auto* hand = parent ? world.get<whorl::GlobalTransform>(parent->entity) : nullptr;
            // Requires exactly one player camera, as the alignment below would be ambiguous with
            // several.
            const auto* camera = cams == 1 ? world.get<whorl::GlobalTransform>(*cam) : nullptr;
            if (hand != nullptr && camera != nullptr) {
                const glm::quat s = glm::quat_cast(glm::mat3(hand->matrix));
                const glm::quat k = glm::quat_cast(glm::mat3(camera->matrix));
                // Undoing the hand's rotation first makes the product come out as the camera's
                // rotation followed by a quarter turn about Y. It is computed once, at placing,
                // and from then on the crossbow follows the hand.
                placed.rotation = glm::conjugate(s) * k * glm::quat(0.70710677f, 0.0f, 0.70710677f, 0.0f);
                placed.translation = glm::vec3(0.0f);
                const glm::vec3 at = glm::vec3(glm::inverse(camera->matrix) * glm::vec4(hand->translation(), 1.0f));
                log.debug("crossbow grip at [{:.2f}, {:.2f}, {:.2f}] in the camera's frame", at.x, at.y, at.z);
            } else {
                // Without a hand or camera transform, the crossbow is held by the default grip, as
                // one outside a body is.
                const FpGrip plain = fp_grip_for("", lo, hi, false);
                placed.rotation = plain.rotation;
                placed.translation = -(plain.rotation * plain.point);
            }
        }
        w.placed = true;
        world.insert(e, std::move(w));
        world.insert(e, placed);
        world.insert(e, whorl::Visibility::Inherited);
        for (whorl::Entity d : measured) buffer.insert(d, whorl::gfx::ShadowCasting::Off);
    }
    buffer.apply(world);
}

// ---------------------------------------------------------------- the held torch's flame

void fp_body_torch_flame(whorl::World& world) {
    // A missing clock or tick counter counts as zero: the glow then stands still.
    const float dt = world.has_resource<whorl::Time>() ? world.resource<whorl::Time>().delta_secs() : 0.0f;
    const std::uint64_t tick = world.has_resource<gs_sim::TickCount>() ? world.resource<gs_sim::TickCount>().value : 0;
    std::optional<whorl::Entity> player;
    if (const auto* l = world.get_resource<LocalPlayer>(); l && l->id)
        if (const auto* index = world.get_resource<gs_sim::SimIndex>())
            if (auto e = gs_sim::sim_index_get(*index, *l->id); e && world.is_alive(*e)) player = e;
    const auto* held = player ? world.get<gs_sim::HeldTorch>(*player) : nullptr;
    const auto* throwing = player ? world.get<gs_sim::Throwing>(*player) : nullptr;
    const bool raised = held != nullptr && held->raise_start.has_value();
    // The release tick itself already counts as thrown.
    const bool thrown = throwing != nullptr && tick >= throwing->release_tick;
    std::vector<whorl::Entity> torches;
    whorl::query<whorl::Entity, const FpWeapon&>(world).for_each([&](whorl::Entity e, const FpWeapon& w) {
        // Unplaced torches are left out: placing makes an item visible and would undo a hide done
        // here.
        if (w.kind == "Torch" && w.placed) torches.push_back(e);
    });
    const auto* library = world.get_resource<EffectLibrary>();
    whorl::CommandBuffer buffer(world);
    for (whorl::Entity torch : torches) {
        // Once the throw's release tick is reached the hand is empty.
        if (thrown) world.insert(torch, whorl::Visibility::Hidden);
        // Read back from the torch and not taken from thrown, so a torch hidden once stays dark
        // after Throwing has left the player, until a new body brings a new torch.
        const bool hidden = world.get<whorl::Visibility>(torch) != nullptr &&
                            *world.get<whorl::Visibility>(torch) == whorl::Visibility::Hidden;
        // A child with both the glow and a light was made by an earlier call; it is then updated,
        // and no second one is added.
        std::optional<whorl::Entity> light;
        if (const auto* children = world.get<whorl::Children>(torch))
            for (whorl::Entity c : children->entities)
                if (world.has<HeldTorchGlow>(c) && world.has<whorl::gfx::PointLight>(c)) light = c;
        if (light) {
            // The glow swells over 0.445 s while raised and fades as long.
            auto* glow = world.get_mut<HeldTorchGlow>(*light);
            // The step is dt / 0.445, so a frame of 0.0445 s moves the fraction by 0.1. The clamp
            // holds it at either end, which lets the torch be raised or lowered halfway through.
            glow->fraction = std::clamp(glow->fraction + (raised ? 1.0f : -1.0f) * dt / 0.445f, 0.0f, 1.0f);
            auto* pl = world.get_mut<whorl::gfx::PointLight>(*light);
            // Gives 6 with the torch lowered, 7 at half glow and 8 when fully raised.
            pl->range = (600.0f + 200.0f * glow->fraction) * 0.01f;
            pl->intensity = hidden ? 0.0f : 300000.0f * kLightPowerScale;
            continue;
        }
        // The light at the top of the torch, once its meshes have bounds.
        std::vector<whorl::Entity> below;
        descendants_breadth_first(world, torch, below);
        glm::vec3 lo(INFINITY), hi(-INFINITY);
        bool any = false;
        for (whorl::Entity d : below) {
            const auto* box = world.get<whorl::gfx::Aabb>(d);
            const auto* tf = world.get<whorl::Transform>(d);
            if (box == nullptr) continue;
            const glm::mat4 m = tf ? tf->matrix() : glm::mat4(1.0f);
            // Each bit of the counter chooses min or max on one axis, so corner 5 is max X, min Y,
            // max Z. With all eight corners, the bounds also hold for a mesh that is turned.
            for (int corner = 0; corner < 8; ++corner) {
                const glm::vec3 c((corner & 1) ? box->max.x : box->min.x, (corner & 2) ? box->max.y : box->min.y,
                                  (corner & 4) ? box->max.z : box->min.z);
                const glm::vec3 p = glm::vec3(m * glm::vec4(c, 1.0f));
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
            any = true;
        }
        // The meshes have no bounds yet, so the light is left for a later call.
        if (!any) continue;
        whorl::gfx::PointLight pl;
        pl.color = whorl::srgb_to_linear(glm::vec3(1.0f, 0.7137255f, 0.4862745f));
        pl.intensity = 300000.0f * kLightPowerScale;
        // Equals the range the update above gives for a fraction of 0, so the first update does
        // not make the light jump.
        pl.range = 6.0f;
        pl.shadows_enabled = false;
        // Centred across the torch and 0.05 below its top: a top at 0.6 puts the light at 0.55.
        const glm::vec3 at(0.5f * (lo.x + hi.x), hi.y - 0.05f, 0.5f * (lo.z + hi.z));
        const whorl::Entity glow = world.spawn(HeldTorchGlow{0.0f}, pl, whorl::Transform::from_translation(at),
                                               whorl::Visibility::Inherited);
        world.set_parent(glow, torch);
        // The flame is tried in the same call that makes the light; without the effect library the
        // torch has its light alone.
        if (library != nullptr)
            if (auto flame = effects_spawn_named(buffer, *library, kHeldTorchFlame, glm::vec3(0.0f),
                                                 glm::quat(1, 0, 0, 0), std::nullopt, 1.0f))
                buffer.set_parent(*flame, glow);
    }
    buffer.apply(world);
}

// ---------------------------------------------------------------- sound times for the audio

FpAnimData fp_anim_data_from(const gs_sim::WeaponTable& table) {
    // Collects each weapon kind's draw sounds as time and event pairs, under the kind's name
    // without underscores: "A_B" is stored as "AB".
    FpAnimData out;
    for (const auto& [kind, sounds] : table.draw_sounds) {
        // A kind without sounds gets no entry, so looking it up gives no value instead of an empty
        // list.
        if (sounds.empty()) continue;
        std::string key;
        for (char c : kind)
            if (c != '_') key += c;
        // Two kinds that differ just in their underscores share one list, the later sounds being
        // appended.
        auto& list = out.by_pair[key];
        for (const auto& s : sounds) list.emplace_back(s.time, s.event);
    }
    return out;
}

// Returns a copy of the sound times for a key, which must be spelled without underscores to match.
// No value means the key is unknown or neither source exists yet.
std::optional<std::vector<std::pair<float, std::string>>> fp_weapon_switch_notifies(const whorl::World& world,
                                                                                    std::string_view key) {
    auto find = [&](const FpAnimData& data) -> std::optional<std::vector<std::pair<float, std::string>>> {
        auto it = data.by_pair.find(std::string(key));
        if (it == data.by_pair.end()) return std::nullopt;
        return it->second;
    };
    // Once the kept copy exists its answer is final, so a key it lacks is not looked for in the
    // weapon table.
    if (const auto* data = world.get_resource<FpAnimData>()) return find(*data);
    // Before the body has kept its own copy, the weapon table answers.
    if (const auto* table = world.get_resource<gs_sim::WeaponTable>()) return find(fp_anim_data_from(*table));
    return std::nullopt;
}

}  // namespace gs_client
