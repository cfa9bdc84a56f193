// The test arena's conveniences of the monster view: the death screen and
// the time dead, the respawn on R (or after four seconds of the automatic
// fight), the class panel and the class switch on F1 to F8.
#include <cmath>

#include <fmt/format.h>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/views/monster_view.hpp"
#include "gs_client/views/weapon_view.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/items/inventory.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client::monster_view"};

// Inserts only when the component is absent or holds another value, so the systems below can call
// it every frame without rewriting an unchanged visibility.
void set_visibility(whorl::World& world, whorl::Entity e, whorl::Visibility want) {
    const auto* v = world.get<whorl::Visibility>(e);
    if (v == nullptr || *v != want) world.insert(e, want);
}

// False as well when no screen state resource exists.
bool on_screen(const whorl::World& world, Screen s) {
    const auto* state = world.get_resource<whorl::State<Screen>>();
    return state != nullptr && state->current == s;
}

// Tests just_pressed rather than a held key, so one press triggers one respawn or class switch.
// Without a keyboard resource no key counts as pressed.
bool key_down(const whorl::World& world, whorl::gfx::KeyCode key) {
    const auto* keys = world.get_resource<whorl::gfx::ButtonInput<whorl::gfx::KeyCode>>();
    return keys != nullptr && keys->just_pressed(key);
}

// With no class chosen yet the career is 2, the fighter; the class panel falls back to the same
// number.
std::uint32_t current_career(const whorl::World& world) { return world.resource<TestClass>().career.value_or(2); }

// A class's start kit: the fighter's own record, else the per-class entry of that career.
std::optional<ClassEntry> start_kit(const ClientCombatData* data, std::uint32_t career) {
    if (data == nullptr) return std::nullopt;
    // Career 2 is never looked up in data->classes: without a fighter sheet it has no kit, even if
    // that list held an entry for it.
    if (career == 2) {
        if (!data->fighter_sheet) return std::nullopt;
        return ClassEntry{gs_sim::EnRoleCareerType::from_number(2), data->fighter_sheet->attributes,
                          data->fighter_sheet->equipment};
    }
    for (const ClassEntry& c : data->classes)
        if (static_cast<std::uint32_t>(c.career.number()) == career) return c;
    return std::nullopt;
}

// Despawns the local character, spawns its successor at the arena's spawn
// point and leaves the local player to be taken again by the actor views.
void replace_local(whorl::World& world, gs_sim::SimId old, std::uint32_t career) {
    // The commands are only queued here, with the despawn ahead of the spawn.
    const ArenaSpawn spawn = arena_spawn_point(world.resource<Arena>().on);
    auto& queue = world.resource_mut<gs_sim::CommandQueue>();
    gs_sim::command_queue_push(queue, gs_sim::cmd::Despawn{old});
    gs_sim::command_queue_push(
        queue, gs_sim::cmd::SpawnActor{spawn.at, arena_class_speed(world.get_resource<ClientCombatData>(), career),
                                       gs_sim::Kind::Player});
    // Respawn and class switch both return early without an id. Clearing it here means a second
    // replacement cannot be queued before a new local player has been taken, for example when R
    // and F3 are pressed in the same frame.
    world.resource_mut<LocalPlayer>().id.reset();
    // The spawn command carries no facing, so the view is turned to the spawn point's yaw here.
    world.resource_mut<LookAngles>().yaw = spawn.yaw;
}

struct ClassPanelSeen {
    std::optional<std::optional<CareerTypeValue>> shown;
};

}  // namespace

// Careers count from 1, so career 4 reads kNames[3], "Priest". The range test comes first because
// 0 - 1 would wrap to a huge index. The array is local, but its views point at string literals, so
// the returned view stays valid.
std::string_view career_name(std::uint32_t career) {
    constexpr std::array<std::string_view, 8> kNames{"Swordmaster", "Fighter", "Rogue",  "Priest",
                                                     "Wizard",      "Death Knight", "Lich", "Druid"};
    return career >= 1 && career <= 8 ? kNames[career - 1] : std::string_view("?");
}

// Row i is labelled F(i+1) and names kClassKeys[i], the same index the class switch uses for its
// key, so panel and keys agree. The marker and its blank are both two characters wide to keep the
// names aligned.
std::string class_panel_text(std::uint32_t current) {
    std::string text = fmt::format("Class: {}\n", career_name(current));
    for (std::size_t i = 0; i < kClassKeys.size(); ++i) {
        if (i > 0) text += '\n';
        text += fmt::format("{}F{} {}", kClassKeys[i] == current ? "> " : "  ", i + 1, career_name(kClassKeys[i]));
    }
    return text;
}

// Both the replacement character and the items left over from a class switch take their position
// from here.
ArenaSpawn arena_spawn_point(bool arena) {
    if (arena) return {{0.0f, -2400.0f, 92.0f}, 1.5707964f};
    return {{-650.0f, -400.0f, 92.0f}, 0.55f};
}

// Falls back in two steps: the default speed when there is no combat data at all, the fighter's
// speed when the data has no entry for this career.
float arena_class_speed(const ClientCombatData* data, std::uint32_t career) {
    if (data == nullptr) return kDefaultMoveSpeed;
    for (const ClassSpeed& s : data->class_speeds)
        if (static_cast<std::uint32_t>(s.career.number()) == career) return s.speed;
    return data->fighter_speed;
}

// Spawns both texts hidden. The death timer and the class panel system find them later by their
// marker components and set their visibility on each run.
void monster_view_spawn_death_screen(whorl::World& world) {
    namespace ui = whorl::ui;
    ui::Node death;
    death.position_type = ui::PositionType::Absolute;
    // The left edge sits at half the parent's width and the margin pulls it back by half of the
    // 700 px box, which centres it. In a 1920 px wide parent it spans 610 to 1310. Change width
    // and margin together.
    death.left = ui::Val::percent(50);
    death.top = ui::Val::percent(22);
    death.width = ui::Val::px(700);
    death.margin.left = ui::Val::px(-350);
    world.spawn(ui::Text{"You died\nPress R to respawn"}, ui::TextFont{"Libre Baskerville", 48.0f, 700},
                ui::TextColor{ui::Color::srgb(0.85f, 0.12f, 0.10f, 1.0f)}, ui::TextShadow{},
                ui::TextLayout{.justify = ui::Justify::Center}, death, whorl::Visibility::Hidden, DeathScreen{});
    ui::Node panel;
    panel.position_type = ui::PositionType::Absolute;
    panel.left = ui::Val::px(16);
    panel.top = ui::Val::px(16);
    // The text starts empty; monster_view_class_panel fills it on its first run.
    world.spawn(ui::Text{}, ui::TextFont{"Noto Sans", 16.0f, 400},
                ui::TextColor{ui::Color::srgb(0.92f, 0.88f, 0.78f, 1.0f)}, ui::TextShadow{}, panel,
                whorl::Visibility::Hidden, ClassPanel{});
}

// Follows the local id through the sim index to a living entity and its health. If a step fails,
// health stays null, which counts as "no character" and not as dead.
void monster_view_death_timer(whorl::World& world) {
    const gs_sim::Health* health = nullptr;
    if (const auto& id = world.resource<LocalPlayer>().id) {
        if (const auto* index = world.get_resource<gs_sim::SimIndex>())
            if (auto e = index->get(*id); e && world.is_alive(*e)) health = world.get<gs_sim::Health>(*e);
    }
    const bool dead = health != nullptr && health->current <= 0.0;
    if (const auto screen = whorl::query<whorl::Entity, whorl::With<DeathScreen>>(world).get_single())
        set_visibility(world, *screen,
                       dead && on_screen(world, Screen::TestRoom) ? whorl::Visibility::Inherited
                                                                   : whorl::Visibility::Hidden);
    auto& dead_for = world.resource_mut<DeadFor>();
    // Sums frame times while dead and drops to zero as soon as there is a living character or
    // none. The respawn reads any value above zero as "dead", so it depends on this system having
    // run.
    dead_for.seconds = dead ? dead_for.seconds + world.resource<whorl::Time>().delta_secs() : 0.0f;
    // The sword is hidden without a character too, so it does not hang in view between the despawn
    // and the taking of the successor.
    if (const auto sword = whorl::query<whorl::Entity, whorl::With<ViewSword>>(world).get_single())
        set_visibility(world, *sword,
                       health == nullptr || dead ? whorl::Visibility::Hidden : whorl::Visibility::Inherited);
}

void monster_view_class_panel(whorl::World& world) {
    const auto panel = whorl::query<whorl::Entity, whorl::With<ClassPanel>>(world).get_single();
    if (!panel) return;
    // Done before the early return below, so that a screen change takes effect even when the class
    // has not changed.
    set_visibility(world, *panel,
                   on_screen(world, Screen::TestRoom) ? whorl::Visibility::Inherited : whorl::Visibility::Hidden);
    auto& seen = world.init_resource<ClassPanelSeen>();
    const auto career = world.resource<TestClass>().career;
    const auto* text = world.get<whorl::ui::Text>(*panel);
    // The panel is spawned with empty text, so the empty test makes the first run write it
    // whatever career is recorded.
    if (seen.shown == career && text != nullptr && !text->value.empty()) return;
    seen.shown = career;
    world.insert(*panel, whorl::ui::Text{class_panel_text(career.value_or(2))});
}

void monster_view_respawn(whorl::World& world) {
    // A copy of the id, since replace_local resets the resource it comes from.
    const auto id = world.resource<LocalPlayer>().id;
    if (!id || !(world.resource<DeadFor>().seconds > 0.0f)) return;
    const bool key = key_down(world, whorl::gfx::KeyCode::KeyR);
    // The automatic respawn waits until the death screen's timer reaches four seconds; R works
    // from the first counted moment.
    const bool automatic = world.resource<DeadFor>().seconds >= 4.0f && world.resource<AutoFight>().on;
    if (!key && !automatic) return;
    log.info("respawn");
    // Keeps the current career and, unlike a class switch, sets no PendingCharacter.
    replace_local(world, *id, current_career(world));
}

void monster_view_class_switch(whorl::World& world) {
    // An open inventory blocks the scheduled switch below as well as the keys.
    if (const auto* open = world.get_resource<InventoryOpen>(); open != nullptr && open->on) return;
    std::optional<std::uint32_t> wanted;
    const auto& at = world.resource<DevClassAt>().at;
    const std::uint32_t frame = world.has_resource<whorl::FrameCount>() ? world.resource<whorl::FrameCount>().value : 0;
    // The scheduled switch fires only on the exact frame number. If the inventory is open or there
    // is no local player in that frame, it is dropped and not made up later.
    if (at && at->first == frame) wanted = at->second;
    constexpr std::array<whorl::gfx::KeyCode, 8> kKeys{
        whorl::gfx::KeyCode::F1, whorl::gfx::KeyCode::F2, whorl::gfx::KeyCode::F3, whorl::gfx::KeyCode::F4,
        whorl::gfx::KeyCode::F5, whorl::gfx::KeyCode::F6, whorl::gfx::KeyCode::F7, whorl::gfx::KeyCode::F8};
    // A pressed key overrides the scheduled class, and the lowest F key wins when several go down
    // in one frame.
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (key_down(world, kKeys[i])) {
            wanted = kClassKeys[i];
            break;
        }
    }
    if (!wanted) return;
    const auto id = world.resource<LocalPlayer>().id;
    if (!id) return;
    const std::uint32_t career = *wanted;
    log.info("class switch: {}", career_name(career));
    // Recorded before the kit is looked up, so the label and later respawns follow the new class
    // even if no kit is found.
    world.resource_mut<TestClass>().career = static_cast<CareerTypeValue>(career);

    const auto* data = world.get_resource<ClientCombatData>();
    const auto* game = world.get_resource<gs_sim::GameData>();
    const auto kit = start_kit(data, career);
    const gs_sim::Inventory* inventory = nullptr;
    if (const auto* index = world.get_resource<gs_sim::SimIndex>())
        if (auto e = index->get(*id); e && world.is_alive(*e)) inventory = world.get<gs_sim::Inventory>(*e);
    // If any of these is lacking, the character is still replaced and gets the class's speed, but
    // no PendingCharacter is prepared.
    if (kit && inventory != nullptr && game != nullptr && game->tables) {
        // The start kit's entries for a slot go on; its slotless entries are
        // bag items and come with the class's default bag items below (worn
        // in no slot they would hide the bag items they stand for).
        std::vector<std::pair<gs_sim::EnItemWearingPart, std::int32_t>> worn;
        for (const auto& entry : kit->equipment)
            if (entry.wear_part != gs_sim::EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_INVALID)
                worn.emplace_back(entry.wear_part, entry.item_id);
        std::vector<std::pair<std::int32_t, std::uint16_t>> bag;
        // Stays 0 when there is no config or the role lookup fails.
        std::int32_t role = 0;
        if (game->tables->config) {
            // A failed lookup gives the class no default bag items; the switch still happens.
            if (auto r = gs_sim::class_tables_playable_role(*game->tables->config, kit->career)) {
                role = *r;
                if (auto b = gs_sim::class_tables_default_bag_items(*game->tables->config, *r)) bag = std::move(*b);
            }
        }
        gs_sim::ClassSwitch next = gs_sim::inventory_class_switch(*inventory, *game->tables, kit->career, worn, bag);
        // What the new inventory could not take is dropped at the spawn point, at height 2 instead
        // of the character's 92.
        if (!next.leftovers.empty()) {
            const ArenaSpawn spawn = arena_spawn_point(world.resource<Arena>().on);
            gs_sim::command_queue_push(world.resource_mut<gs_sim::CommandQueue>(),
                                       gs_sim::cmd::SpawnGroundItems{std::move(next.leftovers),
                                                                     {spawn.at.x, spawn.at.y, 2.0f}});
        }
        // Stored before replace_local queues the spawn, so the new character's record is in place
        // by the time that command is carried out.
        world.resource_mut<PendingCharacter>().character =
            RunCharacter{kit->career, role, kit->attributes, std::move(next.inventory), kit->equipment};
    }
    replace_local(world, *id, career);
}

}  // namespace gs_client
