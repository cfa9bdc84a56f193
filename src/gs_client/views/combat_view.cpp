/*
 * Builds and maintains what the player sees of combat: bodies for simulated actors, damage
 * numbers, and name and health labels. The frame's events go through Spawner, which queues view
 * entities in a command buffer and sends the matching set-up commands to the simulation's own
 * queue. After that, one pass moves actor bodies to blended simulation positions, and another
 * ages, rewrites, hides and places the labels. Views are tied to the simulation by id rather than
 * by entity, so each pass looks the id up again and drops a view whose target is gone. The class
 * table near the top decides which skill pairs a career may take into its loadout.
 */
#include "gs_client/views/combat_view.hpp"

#include "gs_client/screens/hud.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/world/items_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/core/test_room.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/views/monster_view.hpp"
#include "gs_sim/combat/respawn.hpp"
#include "gs_sim/combat/summon.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/monsters/ai.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "gs_sim/tick/game_load.hpp"
#include "whorl/color.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/log.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/text.hpp"
#include "whorl/ui/world_anchor.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client::combat_view"};
namespace cmd = gs_sim::cmd;
using gs_sim::SkillKind;

// One career's display name, F-key number and permitted skills for the two slots. The spans own
// nothing: they point at the constant arrays below, which have to live as long as the table.
struct ClassRow {
    std::string_view name;
    std::uint32_t hotkey;
    std::span<const SkillKind> q, e;
};

constexpr std::array<SkillKind, 1> kSwordQ{5}, kSwordE{6};
constexpr std::array<SkillKind, 3> kFighterQ{0, 2, 4};
constexpr std::array<SkillKind, 2> kFighterE{1, 3};
constexpr std::array<SkillKind, 2> kRogueQ{7, 9};
constexpr std::array<SkillKind, 3> kRogueE{8, 10, 11};
constexpr std::array<SkillKind, 2> kPriestQ{18, 20}, kPriestE{19, 21};
constexpr std::array<SkillKind, 1> kWizardQ{12}, kWizardE{13};
constexpr std::array<SkillKind, 2> kKnightQ{22, 24};
constexpr std::array<SkillKind, 1> kKnightE{23};
constexpr std::array<SkillKind, 2> kLichQ{14, 16}, kLichE{15, 17};
constexpr std::array<SkillKind, 1> kDruidQ{25};
constexpr std::array<SkillKind, 2> kDruidE{26, 28};

// Careers 1 to 8.
constexpr std::array<ClassRow, 8> kClasses{{
    {"Swordmaster", 2, kSwordQ, kSwordE},
    {"Fighter", 1, kFighterQ, kFighterE},
    {"Rogue", 4, kRogueQ, kRogueE},
    {"Priest", 3, kPriestQ, kPriestE},
    {"Wizard", 5, kWizardQ, kWizardE},
    {"Death Knight", 6, kKnightQ, kKnightE},
    {"Lich", 7, kLichQ, kLichE},
    {"Druid", 8, kDruidQ, kDruidE},
}};

// Careers count from 1 and the table from 0, so career 1 reads row 0 and career 8 row 7. Career 0
// or 9 gives null, which callers must handle.
const ClassRow* class_row(std::uint32_t career) {
    return career >= 1 && career <= 8 ? &kClasses[career - 1] : nullptr;
}

bool contains(std::span<const SkillKind> list, SkillKind k) {
    for (SkillKind s : list)
        if (s == k) return true;
    return false;
}

// Reads a component through a simulation id. Null covers three cases alike: the id isn't in the
// index, its entity is no longer alive, or the entity lacks a T. The pointer is borrowed from the
// world, so fetch it again after a change to the entity's components.
template <class T>
const T* sim_component(const whorl::World& world, gs_sim::SimId id) {
    const auto& index = world.resource<gs_sim::SimIndex>();
    const auto e = index.get(id);
    if (!e || !world.is_alive(*e)) return nullptr;
    return world.get<T>(*e);
}

// The stores and the server that view builders spawn with.
struct Stores {
    whorl::Assets<whorl::gfx::Mesh>& meshes;
    whorl::Assets<whorl::gfx::StandardMaterial>& materials;
    whorl::AssetServer& server;
};

// The start kit or the saved character of the next local player.
struct StartKit {
    gs_sim::CharacterSheet sheet;
    std::vector<gs_sim::DefaultEquipmentEntry> equipment;
};

// The worn part of a start kit as the simulation's starting-items edit: the
// kit's bag entries (no wearing part) come with the class's default bag
// instead. Put into the edit they would be worn in a slot no box shows.
gs_sim::edit::StartingItems starting_items_of(const std::vector<gs_sim::DefaultEquipmentEntry>& equipment,
                                              gs_sim::CharacterSheet sheet, gs_sim::SimId actor) {
    gs_sim::edit::StartingItems start;
    for (const auto& eq : equipment)
        if (eq.wear_part != gs_sim::EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_INVALID)
            start.items.emplace_back(eq.wear_part, eq.item_id);
    start.sheet = std::move(sheet);
    start.actor = actor;
    return start;
}

// Finds the starting gear of a career. Career 2 comes from the separate fighter sheet and the
// others from the class list; missing data or an unlisted career gives nothing, and the player is
// then set up without a kit.
std::optional<StartKit> start_kit_of(const ClientCombatData* data, std::uint32_t career) {
    if (data == nullptr) return std::nullopt;
    if (career == 2) {
        if (!data->fighter_sheet) return std::nullopt;
        return StartKit{{gs_sim::EnRoleCareerType::from_number(2), data->fighter_sheet->attributes},
                        data->fighter_sheet->equipment};
    }
    for (const ClassEntry& c : data->classes) {
        if (static_cast<std::uint32_t>(c.career.number()) == career)
            return StartKit{{c.career, c.attributes}, c.equipment};
    }
    return std::nullopt;
}

// Turns one batch of events into views. Entities spawned through cmd_ wait in the caller's buffer,
// while writes through world_, such as LocalPlayer or the simulation queue, take effect at once.
// It keeps references into the world's resources, so it must not outlive the batch.
class Spawner {
public:
    Spawner(whorl::World& world, whorl::Commands& cmd)
        : world_(world),
          cmd_(cmd),
          shared_(placeholder_assets(world)),
          stores_{whorl::detail::assets_in<whorl::gfx::Mesh>(world),
                  whorl::detail::assets_in<whorl::gfx::StandardMaterial>(world),
                  world.resource_mut<whorl::AssetServer>()},
          data_(world.get_resource<ClientCombatData>()),
          game_(world.get_resource<gs_sim::GameData>()) {}

    // ids[1] is the actor struck, f64s[0] the amount, and the two bytes say critical and blocked.
    // The number needs that actor's position; if it has none by now, no number is shown.
    void damage_number(const gs_sim::SimEvent& e) {
        const auto* pos = sim_component<whorl::physics::Position>(world_, e.ids[1]);
        if (pos == nullptr) return;
        DamageNumber n = gs_client::damage_number(e.f64s[0], e.bytes[0] != 0, e.bytes[1] != 0);
        WorldLabel label;
        label.lifetime = 1.4f;
        // The label follows nobody, so its offset holds the full world position where the hit
        // landed and the number stays there even if the target moves on.
        label.offset = pos->value + glm::vec3(n.jitter, 0.0f, 70.0f);
        label.rise = 60.0f;
        label.size = n.size;
        label.max_distance = 2500.0f;
        // Names the struck actor so that its own body is left out of the sight test and can't hide
        // the number.
        label.over = e.ids[1];
        combat_view_spawn_world_label(cmd_, std::move(n.text), n.colour, label);
    }

    // Chooses the view for a new actor by its kind. For the local player it also settles where the
    // gear comes from: a prepared character first, otherwise the start kit of the chosen career.
    void spawned(gs_sim::SimId id, gs_sim::Kind kind) {
        std::optional<StartKit> kit;
        // The first Player to arrive while LocalPlayer has no id is the local one. local_player
        // sets that id immediately, so a second Player in the same batch already counts as someone
        // else.
        const bool local = kind == gs_sim::Kind::Player && !world_.resource<LocalPlayer>().id;
        const std::uint32_t career = world_.resource<TestClass>().career.value_or(2);
        std::optional<RunCharacter> prepared;
        // The exchange empties the pending slot, so a prepared character is used for one spawn and
        // can't be applied again to a later one.
        if (local) prepared = std::exchange(world_.resource_mut<PendingCharacter>().character, std::nullopt);
        if (local && game_ != nullptr && !prepared) kit = start_kit_of(data_, career);
        switch (kind) {
            case gs_sim::Kind::Player:
                if (local && prepared) {
                    // A prepared character's inventory goes on whole; one
                    // without any gets its class's start gear.
                    const auto pc = static_cast<std::uint32_t>(prepared->career.number());
                    gs_sim::CharacterSheet sheet{prepared->career, prepared->attributes};
                    if (gs_sim::inventory_is_empty(prepared->inventory)) {
                        push(cmd::InventoryEdit{starting_items_of(prepared->equipment, std::move(sheet), id)});
                        give_default_bag(id, prepared->role);
                    } else {
                        push(cmd::InventoryEdit{gs_sim::edit::SetInventory{std::move(sheet),
                                                                            std::move(prepared->inventory), id}});
                    }
                    // No kit is passed on, because the inventory edit was already pushed above; a
                    // kit here would send a second one.
                    local_player(id, pc, std::nullopt);
                } else if (local) {
                    local_player(id, career, std::move(kit));
                } else {
                    placeholder_body(id, false);
                    if (data_ && data_->fighter) push_fighter_sheet(id);
                }
                break;
            case gs_sim::Kind::Wanderer: placeholder_body(id, false); break;
            case gs_sim::Kind::Dummy: dummy(id); break;
            case gs_sim::Kind::Monster: monster(id); break;
            case gs_sim::Kind::Chest:
            case gs_sim::Kind::Item: loot(id, kind); break;
            case gs_sim::Kind::Projectile: projectile(id); break;
            case gs_sim::Kind::Summon: summon(id); break;
            default: break;
        }
    }

private:
    // Simulation commands bypass the view's command buffer and go straight into the queue, in the
    // order they are pushed. Code that sets up an actor relies on that order, for instance
    // starting items before the bag items.
    void push(gs_sim::SimCommand c) {
        gs_sim::command_queue_push(world_.resource_mut<gs_sim::CommandQueue>(), std::move(c));
    }

    // Gives a player who isn't the local one the fighter's combat values. It dereferences
    // data_->fighter, so the caller has to check both pointers first.
    void push_fighter_sheet(gs_sim::SimId id) {
        const CombatSheet& s = *data_->fighter;
        gs_sim::Combatant c;
        c.attack = gs_sim::attack_block_of(s.attack);
        c.defence = gs_sim::defence_block_of(s.defend);
        c.guard_reduction = s.guard_reduce_rate;
        push(cmd::MakeCombatant{c, id, s.max_health});
    }

    whorl::Handle<whorl::gfx::Mesh> shape(PlaceholderShape s) { return shared_.mesh(stores_.meshes, s); }

    // Both tiling factors are part of the key, so two tilings don't share one material.
    whorl::Handle<whorl::gfx::StandardMaterial> wood(float u, float v) {
        return shared_.material(stores_.materials, fmt::format("wood {} {}", u, v),
                                [&] { return dungeon_theme_material(4, u, v, stores_.server); });
    }

    // The parent holds the ActorView and the transform that combat_view_actor_follow moves; the
    // mesh hangs on a child. Further parts can be attached to the returned parent and will move
    // with it.
    whorl::Entity capsule_parent(gs_sim::SimId id, whorl::Handle<whorl::gfx::StandardMaterial> m) {
        auto parent = cmd_.spawn(ActorView{id}, whorl::Transform{}, whorl::Visibility::Inherited).id();
        auto body = shape(PlaceholderShape::capsule(0.3f, 0.6f));
        cmd_.spawn(whorl::Transform{}, whorl::Visibility::Inherited, whorl::gfx::Mesh3d{body},
                   whorl::gfx::MeshMaterial3d{m})
            .set_parent(parent);
        return parent;
    }

    // A capsule body, with a crossbar at 0.45 above its centre when bar is set. Both parts share
    // one material.
    void placeholder_body(gs_sim::SimId id, bool bar) {
        auto m = wood(1.0f, 2.0f);
        const auto parent = capsule_parent(id, m);
        if (!bar) return;
        auto mesh = shape(PlaceholderShape::cuboid({0.06f, 0.06f, 0.55f}));
        cmd_.spawn(whorl::Transform::from_translation({0.0f, 0.45f, 0.0f}),
                   whorl::Visibility::Inherited, whorl::gfx::Mesh3d{mesh},
                   whorl::gfx::MeshMaterial3d{m})
            .set_parent(parent);
    }

    // The class's default bag items; nothing when its tables lack them.
    void give_default_bag(gs_sim::SimId id, std::int32_t role) {
        for (const auto& [item, count] : class_default_bag(game_, role))
            push(cmd::InventoryEdit{gs_sim::edit::GiveItem{id, item, count}});
    }

    // Body, combat values and label of a training dummy. Without dummy data no MakeCombatant is
    // sent, but the body and the label still appear.
    void dummy(gs_sim::SimId id) {
        placeholder_body(id, true);
        if (data_ && data_->dummy) {
            const MonsterCurveRow& s = *data_->dummy;
            gs_sim::Combatant c;
            c.attack = s.attack;
            c.defence = s.defence;
            c.guard_reduction = s.guard_reduce_rate;
            push(cmd::MakeCombatant{c, id, s.max_health});
        }
        WorldLabel label;
        label.follow = id;
        label.offset = {0.0f, 0.0f, 115.0f};
        label.size = 20.0f;
        const auto e = combat_view_spawn_world_label(cmd_, "", whorl::ui::Color::srgb(0.9f, 0.9f, 0.85f),
                                                     label);
        // The label is spawned without text. Its HealthLabel makes combat_view_health_labels write
        // the name and health once the dummy has a Health component.
        cmd_.entity(e).insert(HealthLabel{"Training Dummy", id});
    }

    // Registers the local player and sends its kit, skills and chosen loadout, in that order. The
    // id is written first so that the rest of the batch sees that a local player exists.
    void local_player(gs_sim::SimId id, std::uint32_t career, std::optional<StartKit> kit) {
        world_.resource_mut<LocalPlayer>().id = id;
        if (kit) {
            push(cmd::InventoryEdit{starting_items_of(kit->equipment, kit->sheet, id)});
            if (game_ != nullptr && game_->tables && game_->tables->config) {
                // Either lookup failing leaves the hero with what the start kit gave.
                if (auto role = gs_sim::class_tables_playable_role(*game_->tables->config, kit->sheet.career))
                    give_default_bag(id, *role);
            }
        }
        // Records that a class kit was sent here or will be sent by the arena set-up. Without one,
        // the saved loadout below is not sent.
        bool skills = false;
        if (data_ != nullptr) {
            const auto* pending = world_.get_resource<PendingClassKit>();
            const auto* fighter = data_->fighter_skills ? &*data_->fighter_skills : nullptr;
            // Career 2 doesn't take this branch, even with a pending variant; its skills come from
            // the fighter data below.
            if (career != 2 && pending != nullptr && pending->variant) {
                // The arena's set-up hands this class kit over itself, right after.
                skills = true;
            } else if (auto command = gs_sim::hero_skills_command(
                           id, gs_sim::EnRoleCareerType::from_number(static_cast<std::int32_t>(career)),
                           fighter, data_->class_skills)) {
                push(std::move(*command));
                skills = true;
            }
        }
        // The stored loadout may have been chosen for another career, so it is checked against
        // this one's lists and dropped if either skill isn't in them.
        if (const auto& loadout = world_.resource<SkillLoadout>().skills;
            skills && loadout && class_loadout_allowed(career, loadout->first, loadout->second)) {
            push(cmd::SetSkillLoadout{id, loadout->first, loadout->second});
        }
        // The local player gets a visible body only when Observe is on. That is why ids_with_views
        // has to add the local id by itself.
        if (world_.resource<Observe>().value) capsule_parent(id, wood(1.0f, 2.0f));
    }

    // Settles the monster's name, then its body and label. A summoned monster brings its own key
    // and a returning one takes the name in its respawn snapshot; those two skip the set-up
    // commands that fresh_monster sends.
    void monster(gs_sim::SimId id) {
        std::optional<std::string> name;
        const auto* respawn = sim_component<gs_sim::Respawn>(world_, id);
        if (const auto* summoned = sim_component<gs_sim::Summoned>(world_, id)) {
            name = summoned->monster_key;
        } else if (respawn != nullptr && respawn->snapshot) {
            // If the table has no row for the snapshot's name, name stays empty and the monster
            // goes through fresh_monster like a new one.
            if (auto row = gs_sim::monster_table_lookup(respawn->snapshot->kit.name))
                name = std::string(row->name);
        }
        if (name) {
            if (respawn != nullptr) log.info("arena: {} back (id {})", *name, id.value);
        } else {
            name = fresh_monster(id);
        }
        // The real model is tried first; the placeholder is spawned when loading reports false, so
        // the monster has one body or the other.
        if (!monster_model_load(world_, cmd_, id, *name))
            monster_placeholder_spawn(cmd_, id, *name, stores_.meshes, stores_.materials, stores_.server, shared_);
        const auto label = monster_label_spawn(cmd_, id, *name);
        const auto row = gs_sim::monster_table_lookup(*name);
        cmd_.entity(label).insert(HealthLabel{row ? std::string(row->display_name) : "Monster", id});
    }

    // Takes the next record from MonsterSpawns and sends its set-up commands. Records are matched
    // to monsters purely by order, so they must be queued in the order the monsters will appear.
    // An empty list falls back to the GoblinAxe values set here.
    std::string fresh_monster(gs_sim::SimId id) {
        auto& spawns = world_.resource_mut<MonsterSpawns>().entries;
        MonsterSpawn spawn;
        spawn.name = "GoblinAxe";
        spawn.facing = 3.1415927f;
        spawn.id = 207;
        if (!spawns.empty()) {
            spawn = std::move(spawns.front());
            spawns.erase(spawns.begin());
        }
        // The record's options go to the simulation as they are stored.
        const gs_sim::MonsterEntry* entry = nullptr;
        if (data_ != nullptr)
            if (auto it = data_->monsters.find(spawn.name); it != data_->monsters.end()) entry = &it->second;
        for (gs_sim::SimCommand& c :
             gs_sim::monster_setup_commands(id, entry, {spawn.facing, spawn.id, spawn.options}))
            push(std::move(c));
        // Respawning is asked for only while the arena is on. It reuses spawn.options, so the
        // options must still be intact after the set-up commands were built.
        if (world_.resource<Arena>().on) push(cmd::ScheduleRespawn{spawn.options, spawn.zeros, id, 5.0f});
        return spawn.name;
    }

    // The label needs both a GroundItem and the game data. A chest without a GroundItem therefore
    // gets a body and no label.
    void loot(gs_sim::SimId id, gs_sim::Kind kind) {
        std::optional<LootLabel> label;
        const auto* ground = sim_component<gs_sim::GroundItem>(world_, id);
        if (ground != nullptr && game_ != nullptr) {
            const auto& item = ground->item;
            const std::string name = item_display_info(*game_, item.item.item_id).name;
            label = LootLabel{loot_label_text(name, item.count),
                              glm::vec4(rarity_color(item.item.rarity.number()), 1.0f)};
        }
        items_view_spawn_loot_body(cmd_, id, kind, std::move(label), stores_.meshes, stores_.materials,
                                   stores_.server);
    }

    void projectile(gs_sim::SimId id) {
        const auto m = shared_.material(stores_.materials, "projectile", [] {
            whorl::gfx::StandardMaterial glow;
            glow.base_color = whorl::srgb_to_linear({1.0f, 0.6f, 0.25f, 1.0f});
            // The emission is four times the linear base colour, so the full red channel of 1
            // becomes 4.
            glow.emissive = glm::vec3(glow.base_color) * 4.0f;
            glow.perceptual_roughness = 0.5f;
            return glow;
        });
        cmd_.spawn(ActorView{id}, whorl::Transform{}, whorl::Visibility::Inherited,
                   whorl::gfx::Mesh3d{shape(PlaceholderShape::uv_sphere(0.07f))}, whorl::gfx::MeshMaterial3d{m},
                   LevelScoped{});
    }

    void summon(gs_sim::SimId id) {
        if (monster_model_load(world_, cmd_, id, "Treant")) return;
        const auto rough = [](glm::vec4 colour) {
            auto m = whorl::gfx::StandardMaterial::from_color(colour);
            m.perceptual_roughness = 0.9f;
            return m;
        };
        const auto trunk_m = shared_.material(stores_.materials, "treant/trunk",
                                              [&] { return rough(whorl::srgb_to_linear({0.35f, 0.24f, 0.14f, 1.0f})); });
        const auto crown_m = shared_.material(stores_.materials, "treant/crown",
                                              [&] { return rough(whorl::srgb_to_linear({0.22f, 0.45f, 0.18f, 1.0f})); });
        const auto parent =
            cmd_.spawn(ActorView{id}, whorl::Transform{}, whorl::Visibility::Inherited, LevelScoped{}).id();
        cmd_.spawn(whorl::Transform::from_translation({0.0f, 0.1f, 0.0f}), whorl::Visibility::Inherited,
                   whorl::gfx::Mesh3d{shape(PlaceholderShape::cylinder(0.25f, 1.0f))},
                   whorl::gfx::MeshMaterial3d{trunk_m})
            .set_parent(parent);
        cmd_.spawn(whorl::Transform::from_translation({0.0f, 1.4f, 0.0f}), whorl::Visibility::Inherited,
                   whorl::gfx::Mesh3d{shape(PlaceholderShape::ico_sphere(0.9f))},
                   whorl::gfx::MeshMaterial3d{crown_m})
            .set_parent(parent);
    }

    // The world is used directly for lookups and resources, while new entities go through cmd_. A
    // query on world_ therefore doesn't see bodies spawned earlier in the same batch.
    whorl::World& world_;
    whorl::Commands& cmd_;
    PlaceholderAssets& shared_;
    Stores stores_;
    // These two pointers are null when the world has no such resource; each use tests them or
    // relies on a caller that did.
    const ClientCombatData* data_;
    const gs_sim::GameData* game_;
};

// Counts characters by skipping UTF-8 continuation bytes, those of the form 10xxxxxx. A two-byte
// letter such as é counts once, which keeps the estimated label widths right for accented names.
std::size_t utf8_chars(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// How far the frame lies between the last two fixed steps. A step of 0.02 s with 0.005 s left over
// gives 0.25. The result is capped at 1, and a zero step gives 1, which means the newest position
// is used as it is.
float overstep_alpha(const whorl::World& world) {
    const auto& fixed = world.resource<whorl::FixedTime>();
    const float step = fixed.timestep.as_secs_f32();
    return step > 0.0f ? std::min(1.0f, fixed.overstep.as_secs_f32() / step) : 1.0f;
}

}  // namespace

std::string class_hotkey_label(std::uint32_t career) {
    const ClassRow* row = class_row(career);
    if (row == nullptr) return "?";
    // Career 5 gives "Wizard (F5)", but the key isn't the career number in general: career 1 is
    // "Swordmaster (F2)".
    return fmt::format("{} (F{})", row->name, row->hotkey);
}

// An unknown career gets an empty list, so the loadout check refuses it without a case of its own.
std::span<const SkillKind> class_allowed_q(std::uint32_t career) {
    const ClassRow* row = class_row(career);
    return row ? row->q : std::span<const SkillKind>{};
}

std::span<const SkillKind> class_allowed_e(std::uint32_t career) {
    const ClassRow* row = class_row(career);
    return row ? row->e : std::span<const SkillKind>{};
}

// Both skills must be in the career's list for their own slot, and 0xFF as q is refused outright.
// For career 2, q 0 with e 3 passes, while q 3 with e 0 fails because the slots are swapped.
bool class_loadout_allowed(std::uint32_t career, SkillKind q, SkillKind e) {
    return q != 0xFF && contains(class_allowed_q(career), q) && contains(class_allowed_e(career), e);
}

std::string loot_label_text(std::string_view name, std::uint32_t count) {
    // A count of 0 or 1 shows the bare name; three of an item read "name x3".
    return count > 1 ? fmt::format("{} x{}", name, count) : std::string(name);
}

DamageNumber damage_number(double amount, bool critical, bool blocked) {
    DamageNumber n;
    // The sideways shift is worked out from the amount, so equal hits shift equally. For 12 it is
    // 84 mod 30 = 24, less 15, giving 9. Amounts from zero up stay between -15 and 15.
    n.jitter = static_cast<float>(std::fmod(amount * 7.0, 30.0)) - 15.0f;
    n.text = critical ? fmt::format("{:.0f}!", amount) : fmt::format("{:.0f}", amount);
    // Blocked is tested before critical, so a blocked critical hit takes the blocked size and
    // colour but keeps the exclamation mark from the text above.
    if (blocked) {
        n.size = 26.0f;
        n.colour = whorl::ui::Color::srgb(0.6f, 0.7f, 0.9f);
    } else if (critical) {
        n.size = 40.0f;
        n.colour = whorl::ui::Color::srgb(1.0f, 0.82f, 0.2f);
    } else {
        n.size = 32.0f;
        n.colour = whorl::ui::Color::linear_rgba(1.0f, 1.0f, 1.0f, 1.0f);
    }
    return n;
}

bool buffs_any_petrified(const gs_sim::Buffs& buffs) {
    for (const auto& b : buffs.list) {
        const auto k = static_cast<std::uint8_t>(b.kind());
        if (k == 6 || k == 10) return true;
    }
    return false;
}

std::string health_label_text(std::string_view name, const gs_sim::Health& health,
                              const gs_sim::Buffs* buffs) {
    // Zero health or less is reported as dead, and buffs are not looked at.
    if (health.current <= 0.0) return fmt::format("{}  dead", name);
    std::string_view status;
    if (buffs != nullptr && buffs_any_petrified(*buffs)) {
        status = "  petrified";
    } else if (buffs != nullptr && buffs->has(gs_sim::BuffKind::FrostCurse)) {
        status = "  cursed";
    }
    // Current health is rounded up, so a target with 0.2 left reads 1 rather than 0 while it still
    // lives. When both states apply, petrified has already won over cursed.
    return fmt::format("{}  {:.0f} / {:.0f}{}", name, std::ceil(health.current), health.max, status);
}

namespace {

// The simulation ids that have a view already: the local player and every
// body the spawner makes (actors, monsters, models, loot).
std::set<std::uint64_t> ids_with_views(whorl::World& world) {
    std::set<std::uint64_t> ids;
    // Listed on its own because the local player may have no ActorView for the queries below to
    // find.
    if (const auto& local = world.resource<LocalPlayer>().id) ids.insert(local->value);
    whorl::query<const ActorView&>(world).for_each([&](const ActorView& v) { ids.insert(v.id.value); });
    whorl::query<const MonsterBody&>(world).for_each([&](const MonsterBody& b) { ids.insert(b.id.value); });
    whorl::query<const ModelBody&>(world).for_each([&](const ModelBody& b) { ids.insert(b.sim_id.value); });
    whorl::query<const LootBody&>(world).for_each([&](const LootBody& b) { ids.insert(b.id.value); });
    return ids;
}

}  // namespace

void combat_view_spawn_actor_views(whorl::World& world) {
    if (world.resource<FrameEvents>().events.empty()) return;
    // Handling an event changes the world, so the loop runs over its own copy of the list. The
    // empty test above spares quiet frames that copy.
    const std::vector<gs_sim::SimEvent> events = world.resource<FrameEvents>().events;
    // A "spawned" seen again for an id that has its view (or got one earlier
    // in this batch) would add a second body and label and send its set-up
    // commands again, resetting the actor: it is passed over.
    std::optional<std::set<std::uint64_t>> shown;
    whorl::CommandBuffer buffer(world);
    whorl::Commands cmd(buffer);
    {
        // The inner block ends the Spawner, and with it its references into the world's resources,
        // before the buffer is applied and the world changes.
        Spawner spawner(world, cmd);
        for (const gs_sim::SimEvent& e : events) {
            if (e.kind == gs_sim::SimEventKind::Hit) {
                spawner.damage_number(e);
            } else if (e.kind == gs_sim::SimEventKind::Spawned) {
                // The set is built at the first Spawned event, so a batch of hits alone doesn't
                // pay for the four queries.
                if (!shown) shown = ids_with_views(world);
                // Inserting both tests and records the id. This has to be tracked here, since
                // bodies still waiting in the buffer don't show up in a query.
                if (!shown->insert(e.ids[0].value).second) {
                    log.debug("a second spawned event for id {} that has its view; passed over", e.ids[0].value);
                    continue;
                }
                spawner.spawned(e.ids[0], static_cast<gs_sim::Kind>(e.bytes[0]));
            }
        }
    }
    buffer.apply(world);
}

namespace {

// Shows a label with its box's centre at `at` (UI pixels), or hides it.
void show_label(whorl::World& world, whorl::Entity entity, std::optional<glm::vec2> at, glm::vec2 half) {
    const whorl::Visibility want = at ? whorl::Visibility::Inherited : whorl::Visibility::Hidden;
    // Visibility is written only when it is missing or differs, so a label whose state holds isn't
    // touched each frame.
    if (const auto* v = world.get<whorl::Visibility>(entity); v == nullptr || *v != want) world.insert(entity, want);
    if (!at) return;
    if (auto* node = world.get_mut<whorl::ui::Node>(entity)) {
        // The node is positioned by its top left corner, so half the box is taken off: a centre at
        // x = 100 with a half width of 20 gives left = 80.
        node->left = whorl::ui::Val::px(at->x - half.x);
        node->top = whorl::ui::Val::px(at->y - half.y);
    }
}

}  // namespace

// Every label passed in must have its position set, since it is read without a check. The result
// holds the same labels in order of distance, not in the order given; those that found no room
// come back with the position cleared.
std::vector<PlacedLabel> labels_apart(std::vector<PlacedLabel> labels) {
    // Nearest first: the nearest keeps its place, a farther one whose box
    // meets a placed one's goes up just above it, a few times at most; one
    // that still meets another, or would leave the top of the screen, is
    // not drawn.
    constexpr float kGap = 2.0f;
    constexpr int kSteps = 4;
    // A stable sort keeps labels at equal distance in their given order, so ties are settled the
    // same way for the same input.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const PlacedLabel& a, const PlacedLabel& b) { return a.distance < b.distance; });
    std::vector<std::pair<glm::vec2, glm::vec2>> boxes;  // centre, half size
    // Finds the first placed box that c and h would overlap or come closer to than the gap. The
    // pointer is into boxes, so it must not be used after a label is added there.
    const auto meeting = [&](glm::vec2 c, glm::vec2 h) -> const std::pair<glm::vec2, glm::vec2>* {
        for (const auto& b : boxes)
            if (std::abs(c.x - b.first.x) < h.x + b.second.x + kGap && std::abs(c.y - b.first.y) < h.y + b.second.y + kGap)
                return &b;
        return nullptr;
    };
    for (PlacedLabel& l : labels) {
        glm::vec2 c = *l.at;
        const auto* other = meeting(c, l.half);
        for (int step = 0; other != nullptr && step < kSteps; ++step) {
            // Screen y grows downwards, so moving up means a smaller y. Over a box centred at 100
            // with half height 10, a label of half height 8 goes to 100 - 10 - 2 - 8 = 80. The
            // distance of 20 then equals the required sum, and the strict comparison no longer
            // counts it as meeting.
            c.y = other->first.y - other->second.y - kGap - l.half.y;
            other = meeting(c, l.half);
        }
        if (other != nullptr || c.y - l.half.y < 0.0f) {
            // A label dropped here adds no box, so it doesn't push later ones away.
            l.at.reset();
            continue;
        }
        l.at = c;
        boxes.emplace_back(c, l.half);
    }
    return labels;
}

// Updates every WorldLabel: age, text, visibility and screen position. Lasting labels are gathered
// and spread apart at the end, while timed ones are placed as they come. Without a player camera
// nothing runs, so labels don't age either.
void combat_view_health_labels(whorl::World& world) {
    const auto camera = player_camera(world);
    if (!camera) return;
    const auto* cam_t = world.get<whorl::GlobalTransform>(*camera);
    if (cam_t == nullptr) return;
    const glm::vec3 cv = cam_t->translation();
    // Converts the camera back to simulation space: metres to centimetres, with y and z swapped. A
    // view position of (1, 2, 3) becomes (100, 300, 200).
    const glm::vec3 eye{cv.x * 100.0f, cv.z * 100.0f, cv.y * 100.0f};
    const float dt = world.resource<whorl::Time>().delta_secs();
    const bool top_down = world.resource<TopDown>().floor.has_value();
    // The camera sits inside the local player's body, which every ray from it
    // would otherwise hit at once.
    whorl::physics::QueryFilter sight = whorl::physics::QueryFilter::from_mask(gs_sim::kAiRayMask);
    if (const auto& local = world.resource<LocalPlayer>().id) {
        if (auto e = world.resource<gs_sim::SimIndex>().get(*local)) sight.exclude(*e);
    }
    // The entities are collected before the main loop because that loop inserts components, which
    // mustn't happen inside the query.
    std::vector<whorl::Entity> labels;
    whorl::query<whorl::Entity, whorl::With<WorldLabel>>(world).for_each(
        [&](whorl::Entity e) { labels.push_back(e); });
    // The interaction prompt's plate, while it shows: a label that would sit
    // under it (the dead goblin's name over the loot prompt) is not drawn.
    std::optional<whorl::ui::UiBox> prompt;
    whorl::query<const whorl::ui::ComputedNode&, const whorl::Visibility&, whorl::With<PromptBack>>(world).for_each(
        [&](const whorl::ui::ComputedNode& n, const whorl::Visibility& v) {
            if (v != whorl::Visibility::Hidden && n.laid_out && n.box.size.x > 0.0f) prompt = n.box;
        });
    std::vector<PlacedLabel> placed;
    whorl::CommandBuffer buffer(world);
    for (const whorl::Entity entity : labels) {
        auto* label = world.get_mut<WorldLabel>(entity);
        label->age += dt;
        // Despawns go into the buffer and are carried out after the loop; the continue keeps the
        // expired label from being handled further this frame.
        if (label->lifetime && label->age >= *label->lifetime) {
            buffer.despawn(entity);
            continue;
        }
        glm::vec3 base{0.0f};
        std::optional<whorl::Entity> followed;
        if (label->follow) {
            const auto* pos = sim_component<whorl::physics::Position>(world, *label->follow);
            // The followed actor is gone or has no position, so its label goes too. A label that
            // follows nobody keeps a zero base, and its offset alone is the position.
            if (pos == nullptr) {
                buffer.despawn(entity);
                continue;
            }
            base = pos->value;
            followed = world.resource<gs_sim::SimIndex>().get(*label->follow);
        }
        bool hidden = false;
        if (const auto* health_label = world.get<HealthLabel>(entity)) {
            if (const auto* health = sim_component<gs_sim::Health>(world, health_label->target)) {
                std::string text = health_label_text(health_label->name, *health,
                                                     sim_component<gs_sim::Buffs>(world, health_label->target));
                const auto* current = world.get<whorl::ui::Text>(entity);
                // The text is replaced only when it changed, which saves a component insert on
                // most frames while health stands still.
                if (current == nullptr || current->value != text)
                    world.insert(entity, whorl::ui::Text{std::move(text)});
                if (const auto* ai = sim_component<gs_sim::MonsterAi>(world, health_label->target))
                    hidden = monster_ai_hides_label(*ai);
                // A dead monster's body falls (or goes): no body stands where
                // its name hung any more, and the name goes with it.
                if (health->current <= 0.0 && sim_component<gs_sim::MonsterAi>(world, health_label->target)) {
                    buffer.despawn(entity);
                    continue;
                }
            }
        }
        // Fetched again because inserting a Text above can move the entity's components and leave
        // the earlier pointer dangling.
        label = world.get_mut<WorldLabel>(entity);
        // f runs from 0 to 1 over the lifetime and stays 0 for lasting labels. A number with
        // lifetime 1.4 and rise 60 has, at age 0.7, f = 0.5: it has risen by 30 and its alpha is 1
        // - 0.25 = 0.75.
        const float f = label->lifetime ? label->age / *label->lifetime : 0.0f;
        const glm::vec3 p = base + label->offset + glm::vec3(0.0f, 0.0f, f * label->rise);
        // The top-down view skips both the distance limit and the sight test, so there a label is
        // hidden only by its monster's AI or by its place on the screen.
        if (!hidden && !top_down) {
            // A label may hang inside its own actor's body (a short monster's
            // name sits below the top of its capsule): that body never hides it.
            whorl::physics::QueryFilter ray = sight;
            if (followed) ray.exclude(*followed);
            if (label->over) {
                if (auto struck = world.resource<gs_sim::SimIndex>().get(*label->over)) ray.exclude(*struck);
            }
            // Distance is tested first, so labels out of range don't cost a ray.
            hidden = glm::distance(eye, p) > label->max_distance ||
                     gs_sim::sight_ray_blocked(world, ray, eye, p);
        }
        std::optional<glm::vec2> at;
        if (!hidden) at = whorl::ui::world_to_ui(world, *camera, sim_to_view(p));
        if (at && prompt) {
            // The width is estimated as 0.55 of the font size per character: ten characters at
            // size 20 give a half width of 55. The label is dropped if that box overlaps the
            // prompt's plate on both axes.
            const auto* shown_text = world.get<whorl::ui::Text>(entity);
            const float half_w =
                static_cast<float>(shown_text ? utf8_chars(shown_text->value) : 0) * label->size * 0.55f * 0.5f;
            const float half_h = label->size * 0.5f;
            const glm::vec2 lo = prompt->min, hi = prompt->max();
            if (at->x + half_w > lo.x && at->x - half_w < hi.x && at->y + half_h > lo.y && at->y - half_h < hi.y)
                at.reset();
        }
        const float size = label->size;
        const auto* text = world.get<whorl::ui::Text>(entity);
        const float n = static_cast<float>(text ? utf8_chars(text->value) : 0);
        const glm::vec2 half{n * size * 0.55f * 0.5f, size * 0.5f};
        if (auto* colour = world.get_mut<whorl::ui::TextColor>(entity))
            colour->color.linear.a = 1.0f - f * f;
        // A name that stays (a monster's, a portal's) is placed with the
        // others below; a damage number rises where it is.
        if (at && !label->lifetime) {
            placed.push_back({entity, *at, half, glm::distance(eye, p)});
            continue;
        }
        show_label(world, entity, at, half);
    }
    // Done after the loop, since which labels keep their place depends on the distances of all the
    // gathered ones.
    for (const PlacedLabel& l : labels_apart(std::move(placed))) show_label(world, l.entity, l.at, l.half);
    buffer.apply(world);
}

// Moves each actor body to its simulated position, blended between fixed steps, and removes bodies
// whose actor is gone. The query only gathers the work; moves and despawns follow once it has
// finished.
void combat_view_actor_follow(whorl::World& world) {
    const float a = overstep_alpha(world);
    const auto& index = world.resource<gs_sim::SimIndex>();
    std::vector<whorl::Entity> gone;
    std::vector<std::pair<whorl::Entity, glm::vec3>> moves;
    whorl::query<whorl::Entity, const ActorView&, whorl::With<whorl::Transform>>(world).for_each(
        [&](whorl::Entity e, const ActorView& view) {
            const auto sim = index.get(view.id);
            const auto* pos = sim && world.is_alive(*sim) ? world.get<whorl::physics::Position>(*sim)
                                                          : nullptr;
            if (pos == nullptr) {
                gone.push_back(e);
                return;
            }
            glm::vec3 p = pos->value;
            if (const auto* prev = world.get<PrevPosition>(*sim)) {
                const glm::vec3 d = p - prev->value;
                // The limit is 300 squared. An actor that moved 300 or more in one step is put
                // straight at its new place, so a teleport isn't drawn as a slide. Otherwise, with
                // a = 0.25, a move from 0 to 8 is shown at 2.
                if (glm::dot(d, d) < 90000.0f) p = p * a + prev->value * (1.0f - a);
            }
            moves.emplace_back(e, sim_to_view(p));
        });
    for (auto [e, at] : moves) {
        const auto* t = world.get<whorl::Transform>(e);
        // Standing actors stop here, so their transform isn't opened for writing.
        if (t == nullptr || t->translation == at) continue;
        world.get_mut<whorl::Transform>(e)->translation = at;
    }
    // Recursive, because the capsule, crossbar or tree parts are children of the entity that
    // carries the ActorView.
    for (const whorl::Entity e : gone) world.despawn_recursive(e);
}

}  // namespace gs_client
