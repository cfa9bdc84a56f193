/*
 * Turns item ids into names and icon paths, builds the bodies of chests and dropped items, and
 * runs the interact prompt with its keys. Names are looked up in steps, from a fixed list through
 * the config tables down to a plain "Item" with the id. Loot bodies are spawned at the origin and
 * follow the simulation through items_view_chest_lids, which also opens lids and removes bodies
 * whose object is gone. items_view_interact_prompt picks the object on offer and stores it in
 * InteractTarget; items_view_interact_key reads that target and pushes commands. The simulation is
 * changed through its command queue, not directly from here.
 */
#include "gs_client/world/items_view.hpp"

#include "gs_client/screens/inventory_ui.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/config/excel_item.hpp"
#include "gs_sim/config/excel_ue_source.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/features/swing_doors.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/readers/mechanism_def.hpp"
#include "gs_sim/readers/swing_door_def.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"

namespace gs_client {

namespace {

using gs_sim::Kind;
using whorl::physics::Position;

struct FixedName {
    std::int32_t id;
    std::string_view name;
};
// Both item_display_info overloads search this list first, so an id here keeps its name whatever
// the tables say. The scan is linear and takes the first match, so order is free. Keep the array
// size equal to the number of rows: too small fails to compile, too large adds rows with id 0 and
// an empty name.
constexpr std::array<FixedName, 59> kFixedNames = {{
    {100010, "Torch"},
    {100012, "Torch"},
    {100013, "Healing Potion"},
    {100015, "Old Torch"},
    {100016, "Bandage"},
    {100017, "Protection Potion"},
    {100018, "Mana Potion"},
    {100019, "Mimic Potion"},
    {100021, "Ritual Scroll"},
    {100045, "Arrows"},
    {100047, "Incendiary Flask"},
    {100048, "Thunderclap Flask"},
    {100049, "Stoneshaping Flask"},
    {100050, "Smokescreen Flask"},
    {100055, "Competitive Incendiary Flask"},
    {100056, "Competitive Thunderclap Flask"},
    {100057, "Competitive Stoneshaping Flask"},
    {100058, "Competitive Smokescreen Flask"},
    {100060, "Murky Life Essence"},
    {100070, "Elixir of Ascension"},
    {100106, "Superior Brutality Draught"},
    {100107, "Superior Protection Draught"},
    {100108, "Superior Regeneration Draught"},
    {1037, "Ilmenite Ore"},
    {1038, "Fine Steel Ore"},
    {1039, "Starfall Ember"},
    {1052, "Rough Iron"},
    {1053, "Starsilver Token"},
    {2100000, "Resonance Stone (Hard)"},
    {2100018, "Resonance Stone (Classic)"},
    {181015000, "White Star Knight Sword"},
    {181015001, "High Elf Guard Sword"},
    {181016000, "Gift of the Treasure Tree"},
    {181016001, "Fang of the Earth"},
    {181025000, "Thunder Lord Sword"},
    {181025001, "The Seventeenth Key"},
    {181026000, "Lion King Sword"},
    {181026001, "Soul-Eater Greatsword"},
    {181035000, "Cloud-Pattern Shield"},
    {181035001, "Silver Shield"},
    {181036000, "Dragon Scale Shield"},
    {181036001, "Dark Elf Shield"},
    {181045000, "Goose Feather Crossbow"},
    {181046000, "Scorpion King Crossbow"},
    {181055001, "Endo's Fire Staff"},
    {181055002, "Endo's Frost Staff"},
    {181055003, "Thunder Rod"},
    {181056001, "Undying Flame Staff"},
    {181056003, "Undying Thunder Staff"},
    {181085000, "Endo's Orb"},
    {181086000, "Skull of the King of Men"},
    {181115000, "Lightning Dagger"},
    {181115001, "Thief's Shortsword"},
    {181116000, "Sword of the Lake"},
    {181116001, "Wizard's Shortsword"},
    {181125000, "Holy Light Mace"},
    {181125001, "Meteor Hammer"},
    {181126000, "Fairy's Blessing"},
    {181126001, "Beast King Hammer"},
}};

// Text made up of blanks alone gives an empty string; the early return also keeps npos out of the
// length sum below.
std::string trimmed(std::string s) {
    const auto first = s.find_first_not_of(" \t\n\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\n\r");
    return s.substr(first, last - first + 1);
}

// Either word may be empty: with no rarity the format gives " Sword", and trimming leaves "Sword".
std::string joined_name(std::string_view rarity, std::string_view kind) {
    return trimmed(fmt::format("{} {}", rarity, kind));
}

// An unknown value and the NONE rarity both give an empty word, which joined_name then drops from
// the item's name.
template <class E>
std::string rarity_word(const E& rarity) {
    auto name = rarity.name();
    if (!name || *name == "EN_ITEM_RARITY_NONE") return {};
    return constant_title_words(*name, "EN_ITEM_RARITY_");
}

std::string fallback_name(std::int32_t item) { return fmt::format("Item {}", item); }

// Indexed by altar_type, so the order carries meaning and a new type needs its entry at the
// matching place. interact_offer_text checks the bound before indexing.
constexpr std::array<std::string_view, 5> kBlessings = {
    "Attack blessing", "Defence blessing", "Healing blessing", "Energy blessing", "Speed blessing"};

// The point the player aims at to use the object, and how far it may be.
std::pair<glm::vec3, float> aim_point_and_reach(const whorl::World& world, whorl::Entity e,
                                                glm::vec3 position, glm::vec3 player) {
    // A swing door is judged by its nearest leaf as it stands now, not by the door's own position,
    // so an open leaf can be used where it has swung to. The reach comes from the door's
    // definition.
    if (const auto* door = world.get<gs_sim::SwingDoor>(e); door && door->def) {
        const auto poses = gs_sim::swing_door_leaf_transforms(*door, position);
        glm::vec3 best = position;
        float best_d = 0.0f;
        bool found = false;
        for (const auto& pose : poses) {
            const float d = glm::distance(pose.centre, player);
            // The found flag makes the first leaf count whatever best_d holds; without it the
            // starting 0.0 would beat every distance. With no leaves at all, the door's position
            // stays the aim point.
            if (!found || d < best_d) {
                best = pose.centre;
                best_d = d;
                found = true;
            }
        }
        return {best, door->def->base_interact_distance};
    }
    // A lever is aimed at through its offset point turned by its yaw and brings its own reach;
    // other objects use their position and the common reach.
    if (const auto* lever = world.get<gs_sim::Lever>(e))
        return {gs_sim::yawed_offset_point(*lever), lever->reach};
    return {position, gs_sim::kInteractReach};
}

// The least facing value that offers an object: about 50 degrees either side.
constexpr float kFacingMin = 0.64f;
// An object this near the player's body horizontally, and not above his
// centre, lies at his feet (an extraction ring he stands in): no look can
// face it, so it counts as faced, at no less than the least value that
// offers; an object he looks straight at still wins over one behind him.
constexpr float kUnderfootRadius = 60.0f;

// Faces 1 straight ahead, 0 for a point straight above or below.
float facing_value(glm::vec3 from, glm::vec3 to, float yaw) {
    const glm::vec2 d(to.x - from.x, to.y - from.y);
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    // Written as a negated test so that a NaN length is caught too, and so that the division below
    // never has a zero divisor.
    if (!(len > 0.0f) || !std::isfinite(len)) return 0.0f;
    // The dot product of two unit vectors, which is the cosine of the horizontal angle. At 45
    // degrees off the look it is about 0.71 and passes kFacingMin; at 60 degrees it is 0.5 and
    // fails.
    return (d.x / len) * std::cos(yaw) + (d.y / len) * std::sin(yaw);
}

// The facing that decides the offer: the look's, or the least that offers
// for an object underfoot.
float offer_facing(glm::vec3 from, glm::vec3 to, float yaw) {
    const float f = facing_value(from, to, yaw);
    const float across = std::hypot(to.x - from.x, to.y - from.y);
    // An item 30 units straight behind and below the player has facing -1 and is raised to 0.64,
    // just enough to be offered. One 30 units straight ahead keeps its 1 and wins against it.
    if (across <= kUnderfootRadius && to.z <= from.z) return std::max(f, kFacingMin);
    return f;
}

// Ten characters, filled by rounding: start 100, end 160 and now 130 give 0.5 and "#####-----".
// Rounding to the nearest step means the bar looks full slightly before the end.
std::string progress_bar(std::uint64_t now, const gs_sim::Interacting& i) {
    // The ticks are unsigned, so both differences are taken only when they are positive; otherwise
    // they would wrap to huge values. An empty span becomes 1.0, which avoids dividing by zero.
    const double elapsed = now > i.start ? static_cast<double>(now - i.start) : 0.0;
    const double span = i.end > i.start ? static_cast<double>(i.end - i.start) : 1.0;
    const double fraction = std::min(elapsed / span, 1.0);
    const int n = std::clamp(static_cast<int>(std::lround(fraction * 10.0)), 0, 10);
    return std::string(static_cast<std::size_t>(n), '#') + std::string(static_cast<std::size_t>(10 - n), '-');
}

// Null when the resource is missing or its tables are not loaded; callers must expect that. The
// pointer is borrowed from GameData.
const gs_sim::GameTables* loaded_tables(const whorl::World& world) {
    const auto* data = world.get_resource<gs_sim::GameData>();
    return data ? data->tables.get() : nullptr;
}

// Uses one bag entry per call: the first in bag order with this item id. Without the actor, an
// inventory or a matching entry nothing is pushed.
void push_use_first(whorl::World& world, gs_sim::SimId actor, std::int32_t item) {
    const auto& index = world.resource<gs_sim::SimIndex>();
    const auto e = gs_sim::sim_index_get(index, actor);
    if (!e) return;
    const auto* inv = world.get<gs_sim::Inventory>(*e);
    if (!inv) return;
    for (const auto& entry : inv->bag) {
        if (entry.item.item.item_id != item) continue;
        // The command carries the entry's uid, not the item id, so the simulation knows which of
        // several equal items is meant.
        gs_sim::command_queue_push(world.resource_mut<gs_sim::CommandQueue>(),
                                   gs_sim::cmd::UseItem{actor, entry.item.uid});
        return;
    }
}

}  // namespace

// Makes words from a constant's name: "EN_ITEM_RARITY_VERY_RARE" without the prefix
// "EN_ITEM_RARITY_" becomes "Very Rare". A prefix that occurs several times in a row is removed
// each time.
std::string constant_title_words(std::string_view name, std::string_view prefix) {
    // The test for an empty prefix is needed: each string starts with the empty one and removing
    // it changes nothing, so the loop would not end.
    if (!prefix.empty())
        while (name.starts_with(prefix)) name.remove_prefix(prefix.size());
    std::string out;
    bool piece_start = true;
    for (char c : name) {
        if (c == '_') {
            // A space is added only after a letter or digit, so leading and doubled underscores
            // leave no gaps: "_FOO__BAR_" gives "Foo Bar" once the trailing space is popped below.
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
            piece_start = true;
            continue;
        }
        // toupper and tolower are undefined for negative values, which a plain char can hold,
        // hence the unsigned step.
        const auto u = static_cast<unsigned char>(c);
        out.push_back(piece_start ? static_cast<char>(std::toupper(u))
                                  : static_cast<char>(std::tolower(u)));
        piece_start = false;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Tries the fixed list, then the source row's equipment subtype, then the minor type in the Excel
// table, and ends at "Item" with the id. The result therefore has a name even when the config is
// missing.
ItemDisplayInfo item_display_info(const gs_sim::GameTables& tables, std::int32_t item) {
    for (const auto& f : kFixedNames)
        if (f.id == item) return {std::string(f.name)};
    if (!tables.config) return {fallback_name(item)};
    const gs_sim::ConfigTables& config = *tables.config;
    const auto* row = gs_sim::ue_source_item_type_find(config.uesource_item_type, item);
    if (row) {
        // A row without matching equipment is no failure: the lookup goes on to the Excel table
        // below, and the row is still used there for its rarity.
        const auto* equip =
            gs_sim::ue_source_equipment_find(config.ue_source_equipment, row->ue_source_equipment_equip_id);
        if (equip) {
            std::string kind;
            if (auto n = equip->equip_subtype.name(); n && *n != "EN_GEAR_EQUIP_SUBTYPE_NONE")
                kind = constant_title_words(*n, "EN_GEAR_EQUIP_SUBTYPE_");
            // Equipment with an unknown or NONE subtype is still named here, as its rarity
            // followed by "Item", and does not fall through to the minor type.
            if (kind.empty()) kind = "Item";
            return {joined_name(rarity_word(row->rarity), kind)};
        }
    }
    const gs_sim::ExcelItemType* excel = nullptr;
    for (const auto& r : config.excel_item_type)
        if (r.type_id == item) {
            excel = &r;
            break;
        }
    if (!excel) return {fallback_name(item)};
    const auto minor = excel->item_minor_type.name();
    if (!minor) return {fallback_name(item)};
    std::string s(*minor);
    if (s.starts_with("EN_ITEM_MINOR_TYPE_")) s.erase(0, std::string_view("EN_ITEM_MINOR_TYPE_").size());
    // Drops a "2" standing between underscores. The search restarts from the beginning, so
    // "A_2_2_B" becomes "A_2_B" and then "A_B"; each pass shortens the string, which ends the
    // loop.
    for (std::size_t at; (at = s.find("_2_")) != std::string::npos;) s.replace(at, 3, "_");
    // The "gem_" test below expects lower case, and constant_title_words sets the capitals again
    // afterwards. A minor type ending in GEM_2_RUBY reaches the test as "gem_ruby" and comes out
    // as "Ruby Gem".
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string kind = s.starts_with("gem_") ? constant_title_words(s.substr(4), "") + " Gem"
                                             : constant_title_words(s, "");
    // The rarity is known only from the source row, so an item found in the Excel table alone is
    // named by its kind.
    return {joined_name(row ? rarity_word(row->rarity) : std::string(), kind)};
}

// Works before the tables are loaded: fixed names are still found, and other ids get the plain
// fallback.
ItemDisplayInfo item_display_info(const gs_sim::GameData& data, std::int32_t item) {
    if (!data.tables) {
        for (const auto& f : kFixedNames)
            if (f.id == item) return {std::string(f.name)};
        return {fallback_name(item)};
    }
    return item_display_info(*data.tables, item);
}

// Empty when the config, the item's row or the row's icon path is missing; the path is built from
// the table and the file itself is not looked for.
std::optional<std::string> item_icon_path(const gs_sim::GameTables& tables, std::int32_t item) {
    if (!tables.config) return std::nullopt;
    const auto* row = gs_sim::ue_source_item_type_find(tables.config->uesource_item_type, item);
    if (!row) return std::nullopt;
    const auto package = gs_sim::ue_source_item_icon_path(*row);
    if (!package) return std::nullopt;
    // The first six characters of the package path are cut off, so it must have at least six:
    // substr throws std::out_of_range on a shorter one.
    return fmt::format("textures_256/Gloomspindle/Content/{}.png", package->substr(6));
}

std::optional<std::string> item_icon_path(const gs_sim::GameData& data, std::int32_t item) {
    if (!data.tables) return std::nullopt;
    return item_icon_path(*data.tables, item);
}

// ---------------------------------------------------------------- loot bodies

void items_view_loot_children(whorl::Commands& cmd, whorl::Entity root,
                              whorl::Assets<whorl::gfx::Mesh>& meshes, float w, float h, float d,
                              whorl::Handle<whorl::gfx::StandardMaterial> body,
                              whorl::Handle<whorl::gfx::StandardMaterial> lock, gs_sim::SimId id) {
    using whorl::gfx::cuboid;
    using whorl::gfx::Mesh3d;
    using whorl::gfx::MeshMaterial3d;
    using whorl::Transform;
    // The root is the middle of the closed chest, and cuboid takes half sizes, hence the 0.5. With
    // h = 0.6 the lower box is 0.45 high and centred at -0.075, so it runs from -0.3 to 0.15,
    // where the lid begins.
    cmd.spawn(Mesh3d{meshes.add(cuboid(glm::vec3(w, 0.75f * h, d) * 0.5f))}, MeshMaterial3d{body},
              Transform::from_translation({0.0f, -0.125f * h, 0.0f}), whorl::Visibility::Inherited)
        .set_parent(root);
    // An entity without a mesh, placed on the upper back edge of the box. Turning it swings the
    // lid about that edge, since a rotation acts around the entity's own origin. The ChestLid id
    // links it to the simulated container.
    const whorl::Entity hinge = cmd.spawn(ChestLid{id}, Transform::from_translation({0.0f, 0.25f * h, -0.5f * d}),
                                          whorl::Visibility::Inherited)
                                    .set_parent(root)
                                    .id();
    // Offset by half the lid's height and depth from the hinge, so the closed lid covers the box
    // exactly.
    cmd.spawn(Mesh3d{meshes.add(cuboid(glm::vec3(w, 0.25f * h, d) * 0.5f))}, MeshMaterial3d{body},
              Transform::from_translation({0.0f, 0.125f * h, 0.5f * d}), whorl::Visibility::Inherited)
        .set_parent(hinge);
    // Also a child of the hinge, so the lock plate rises with the lid. The lid's front is at d
    // from the hinge, and half the plate's 0.02 thickness puts its back face on it.
    cmd.spawn(Mesh3d{meshes.add(cuboid(glm::vec3(0.12f * w, 0.2f * h, 0.02f) * 0.5f))},
              MeshMaterial3d{lock}, Transform::from_translation({0.0f, 0.1f * h, d + 0.01f}),
              whorl::Visibility::Inherited)
        .set_parent(hinge);
}

// The root is returned with an identity transform; items_view_chest_lids moves it to the object's
// position. A chest gets a box and lid and ignores the label, while other kinds get a small box
// and a floating name.
whorl::Entity items_view_spawn_loot_body(whorl::Commands& cmd, gs_sim::SimId id, gs_sim::Kind kind,
                                         std::optional<LootLabel> label,
                                         whorl::Assets<whorl::gfx::Mesh>& meshes,
                                         whorl::Assets<whorl::gfx::StandardMaterial>& materials,
                                         whorl::AssetServer& server) {
    if (kind == Kind::Chest) {
        const whorl::Entity root = cmd.spawn(LootBody{id}, whorl::Transform{}, whorl::Visibility::Inherited).id();
        auto body = materials.add(dungeon_theme_material(4, 1.0f, 1.0f, server));
        auto plate = dungeon_theme_material(5, 1.0f, 1.0f, server);
        plate.perceptual_roughness = 0.5f;
        plate.metallic = 0.5f;
        items_view_loot_children(cmd, root, meshes, 0.9f, 0.6f, 0.6f, body, materials.add(std::move(plate)), id);
        return root;
    }
    // Without a label the item shows as a white "Item".
    LootLabel l = label ? std::move(*label) : LootLabel{"Item", glm::vec4(1.0f)};
    // The label's colour is sRGB; the material wants linear values.
    const glm::vec4 linear = whorl::ui::Color::srgb(l.color.r, l.color.g, l.color.b, l.color.a).linear;
    whorl::gfx::StandardMaterial m;
    m.base_color = linear;
    // Glows at 40 percent of its own colour, which keeps the label's hue recognisable in dark
    // places. The conversion to vec3 leaves the alpha out.
    m.emissive = glm::vec3(linear) * 0.4f;
    const whorl::Entity root =
        cmd.spawn(LootBody{id}, whorl::Transform{}, whorl::Visibility::Inherited,
                  whorl::gfx::Mesh3d{meshes.add(whorl::gfx::cuboid({0.09f, 0.04f, 0.14f}))},
                  whorl::gfx::MeshMaterial3d{materials.add(std::move(m))})
            .id();
    // The name follows the item and goes with it (the label system despawns a
    // label whose object has left the simulation).
    WorldLabel name;
    name.follow = id;
    name.offset = {0.0f, 0.0f, 25.0f};
    name.size = 16.0f;
    name.max_distance = 400.0f;
    const whorl::Entity shown = combat_view_spawn_world_label(
        cmd, l.text, whorl::ui::Color::srgb(l.color.r, l.color.g, l.color.b, l.color.a), name);
    // The label is not made a child of the body here, so it carries its own LevelScoped mark.
    cmd.entity(shown).insert(LevelScoped{});
    return root;
}

// Places the bodies first, then removes those without an object, then sets the lids. Lids open and
// close in one step, with no movement in between.
void items_view_chest_lids(whorl::World& world) {
    const auto& index = world.resource<gs_sim::SimIndex>();
    // Collected here and despawned after the query, because removing entities while it runs would
    // change the storage it walks through.
    std::vector<whorl::Entity> gone;
    whorl::query<whorl::Entity, const LootBody&, whorl::Transform&>(world).for_each(
        [&](whorl::Entity e, const LootBody& body, whorl::Transform& t) {
            const auto sim = gs_sim::sim_index_get(index, body.id);
            const Position* p = sim ? world.get<Position>(*sim) : nullptr;
            // A missing entity and one without a position are treated alike: the object has left
            // the simulation, as a picked up item does.
            if (!p) {
                gone.push_back(e);
                return;
            }
            t.translation = sim_to_view(p->value);
        });
    for (whorl::Entity e : gone) world.despawn_recursive(e);
    // A turn about the x axis, along which the hinge edge runs. The quaternion is given as w, x,
    // y, z and takes half the angle.
    const glm::quat open(std::cos(kChestLidOpenAngle * 0.5f), std::sin(kChestLidOpenAngle * 0.5f), 0.0f, 0.0f);
    whorl::query<const ChestLid&, whorl::Transform&>(world).for_each([&](const ChestLid& lid, whorl::Transform& t) {
        const auto sim = gs_sim::sim_index_get(index, lid.id);
        const auto* c = sim ? world.get<gs_sim::Container>(*sim) : nullptr;
        // A lid whose container cannot be found is shown closed.
        t.rotation = c && c->opened ? open : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    });
}

// ---------------------------------------------------------------- prompt and keys

std::optional<std::string> interact_offer_text(const whorl::World& world, whorl::Entity e,
                                               const gs_sim::GameTables* tables) {
    // An empty result means the object is not offered at all, and the prompt then passes over it.
    // Range and facing are not looked at here.
    const auto* kind = world.get<Kind>(e);
    if (!kind) return std::nullopt;
    switch (*kind) {
        case Kind::Chest: {
            const auto* c = world.get<gs_sim::Container>(e);
            if (c && !c->opened) return "Open chest";
            return std::nullopt;
        }
        case Kind::Monster: {
            const auto* ai = world.get<gs_sim::MonsterAi>(e);
            // The same words as for a real chest, so the prompt does not give the disguised
            // monster away. Once it stops being disguised or dormant the offer ends.
            if (ai && ai->disguised && ai->dormant) return "Open chest";
            return std::nullopt;
        }
        case Kind::Item: {
            const auto* g = world.get<gs_sim::GroundItem>(e);
            if (!g) return std::nullopt;
            const std::int32_t id = g->item.item.item_id;
            const std::string name = tables ? item_display_info(*tables, id).name : fmt::format("item {}", id);
            // A count shows from two upwards: "Pick up Arrows x20", but "Pick up Torch" for a
            // single one.
            if (g->item.count >= 2) return fmt::format("Pick up {} x{}", name, g->item.count);
            return "Pick up " + name;
        }
        case Kind::Portal: {
            const auto* p = world.get<gs_sim::Portal>(e);
            // Kind 0 is the way down. Other portals are told apart by whether using them takes
            // time.
            if (p && p->kind == 0) return "Go down to floor 2";
            if (p && p->use_secs > 0.0f) return "Use extraction device";
            return "Extract";
        }
        case Kind::Door: {
            const auto* d = world.get<gs_sim::Door>(e);
            const auto* s = world.get<gs_sim::SwingDoor>(e);
            // A door can be either of two components, and one of them being open is enough for the
            // offer to close it.
            if ((d && d->open) || (s && s->open)) return "Close door";
            return "Open door";
        }
        case Kind::Altar: {
            const auto* a = world.get<gs_sim::Altar>(e);
            if (!a || a->spent) return std::nullopt;
            if (a->altar_type >= kBlessings.size()) return "Pray: ";
            return "Pray: " + std::string(kBlessings[a->altar_type]);
        }
        case Kind::Lever:
            return "Pull lever";
        default:
            return std::nullopt;
    }
}

// Needs loaded tables even for the ids in the fixed list; until then the plain "Item" with the id
// is shown.
std::string item_display_name(const whorl::World& world, std::int32_t item) {
    if (const auto* data = world.get_resource<gs_sim::GameData>(); data && data->tables)
        return item_display_info(*data, item).name;
    return fmt::format("Item {}", item);
}

std::optional<std::string> item_icon_path(const whorl::World& world, std::int32_t item) {
    const auto* data = world.get_resource<gs_sim::GameData>();
    if (data == nullptr || !data->tables) return std::nullopt;
    return item_icon_path(*data, item);
}

// Meant to run once, before the prompt can show text: items_view_interact_prompt fills just the
// first InteractPrompt it finds.
void items_view_setup(whorl::World& world) {
    whorl::ui::Node node;
    node.position_type = whorl::ui::PositionType::Absolute;
    node.width = whorl::ui::Val::px(600.0f);
    node.left = whorl::ui::Val::percent(50.0f);
    node.top = whorl::ui::Val::percent(56.0f);
    // Minus half the width, which centres the box on the 50 percent line: on a screen 1920 wide it
    // runs from 660 to 1260. Change it together with the width.
    node.margin.left = whorl::ui::Val::px(-300.0f);
    whorl::ui::TextFont font;
    font.size = 22.0f;
    world.spawn(InteractPrompt{}, GameHud{}, whorl::ui::Text{}, font,
                whorl::ui::TextColor{whorl::ui::Color::srgb(0.95f, 0.9f, 0.7f, 1.0f)}, whorl::ui::TextShadow{},
                whorl::ui::TextLayout{whorl::ui::Justify::Center, whorl::ui::LineBreak::WordBoundary}, node);
}

void items_view_interact_prompt(whorl::World& world) {
    auto& target = world.resource_mut<InteractTarget>();
    // Cleared before anything else, so with no player or nothing in reach the interact key cannot
    // act on an object from an earlier frame.
    target.id.reset();
    const gs_sim::GameTables* tables = loaded_tables(world);
    const auto player = world.resource<LocalPlayer>().id;
    const auto& index = world.resource<gs_sim::SimIndex>();
    std::optional<whorl::Entity> player_e = player ? gs_sim::sim_index_get(index, *player) : std::nullopt;
    const Position* player_pos = player_e ? world.get<Position>(*player_e) : nullptr;
    std::string offered;
    if (player_pos) {
        const glm::vec3 p = player_pos->value;
        const float yaw = world.resource<LookAngles>().yaw;
        std::optional<std::pair<gs_sim::SimId, float>> best;
        // Goes through the whole simulation index and keeps the best faced object that has an
        // offer and is in reach. Distance decides only whether an object qualifies, not which one
        // wins.
        for (const auto& [raw, e] : index) {
            const auto* pos = world.get<Position>(e);
            if (!pos || !world.has<Kind>(e)) continue;
            auto text = interact_offer_text(world, e, tables);
            if (!text) continue;
            const auto [aim, reach] = aim_point_and_reach(world, e, pos->value, p);
            // Negated comparisons here and below, so a NaN distance or facing rejects the object.
            if (!(glm::distance(p, aim) <= reach)) continue;
            const float f = offer_facing(p, aim, yaw);
            if (!(f >= kFacingMin)) continue;
            // Strictly greater, so on equal facing the object met first in the index stays.
            if (!best || f > best->second) {
                best = {gs_sim::SimId{raw}, f};
                offered = std::move(*text);
            }
        }
        if (best) target.id = best->first;
    }
    std::optional<whorl::Entity> prompt;
    whorl::query<whorl::Entity, whorl::With<InteractPrompt>>(world).for_each([&](whorl::Entity e) {
        if (!prompt) prompt = e;
    });
    // The target is already stored by now, so the interact key works even without a prompt on
    // screen.
    if (!prompt) return;
    auto* text = world.get_mut<whorl::ui::Text>(*prompt);
    if (!text) return;
    std::string line;
    if (target.id) {
        const std::string key = key_label(world.resource<Keys>().of(KeyAction::Interact));
        line = fmt::format("[{}] {}", key, offered);
        // player_e has a value here: a target is set only when the player's position was found
        // through it.
        const auto* busy = world.get<gs_sim::Interacting>(*player_e);
        // The bar appears only if the running interaction belongs to the object on offer; looking
        // at another one shows its text without a bar.
        if (busy && busy->target == *target.id)
            line += "  " + progress_bar(world.resource<gs_sim::TickCount>().value, *busy);
    }
    // Written only on a change, so an unchanged prompt is not touched each frame. An empty line
    // hides the text when nothing is on offer.
    if (text->value != line) text->value = std::move(line);
}

// Order matters: the release is handled before the check for open play input, the presses after
// it. The target is the one last chosen by items_view_interact_prompt.
void items_view_interact_key(whorl::World& world) {
    const auto player = world.resource<LocalPlayer>().id;
    if (!player) return;
    const auto* keys = world.get_resource<whorl::gfx::ButtonInput<whorl::gfx::KeyCode>>();
    if (!keys) return;
    const Keys& bindings = world.resource<Keys>();
    auto& queue = world.resource_mut<gs_sim::CommandQueue>();
    const auto interact = bindings.of(KeyAction::Interact);
    // A release is heard even while the pause or the settings hold the
    // keys: a chest held open through the pause would otherwise run to its
    // end after Resume with the key long up.
    if (keys->just_released(interact))
        gs_sim::command_queue_push(queue, gs_sim::cmd::CancelInteraction{*player});
    if (!play_input_open(world)) return;
    if (keys->just_pressed(interact)) {
        // The target may have gone by the time the press comes, in which case the key does
        // nothing.
        if (const auto target = world.resource<InteractTarget>().id)
            gs_sim::command_queue_push(queue, gs_sim::cmd::Interact{*player, *target});
    }
    const auto potion1 = bindings.of(KeyAction::Potion1);
    // An action left on Unidentified is skipped, since a key reported under that code would
    // otherwise use a potion. The ids here and below are the Healing Potion and the Protection
    // Potion of the fixed list.
    if (potion1 != whorl::gfx::KeyCode::Unidentified && keys->just_pressed(potion1))
        push_use_first(world, *player, 100013);
    const auto potion2 = bindings.of(KeyAction::Potion2);
    if (potion2 != whorl::gfx::KeyCode::Unidentified && keys->just_pressed(potion2))
        push_use_first(world, *player, 100017);
}

}  // namespace gs_client
