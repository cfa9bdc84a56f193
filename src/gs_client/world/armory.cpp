/*
 * Stocks the arena's tables with weapons and flasks and puts taken items back. armory_layout
 * drives it: while the slot list is empty it asks armory_tables for the ids and armory_table_place
 * for the positions, then queues a level box and spawns a mesh per table. Later calls work from
 * the stored slots, comparing them with the items on the ground when the timer runs out. A filled
 * slot list is the sign that the tables stand, so armory_clear has to empty it before they are
 * built again.
 */
#include "gs_client/world/armory.hpp"

#include <algorithm>
#include <cmath>

#include "gs_client/core/level_boxes.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/throwable_specs.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "whorl/log.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client::armory"};
// The order here is the order of the tables; a family without a matching item adds none.
constexpr std::int32_t kFamilies[] = {5, 8, 1, 2, 3, 11, 12, 4};
constexpr std::int32_t kFirst = 181000000;

// Without staff specs no staff counts as ice, so none is left out of the tables on that ground.
bool is_ice_staff(const whorl::World& world, std::int32_t id) {
    if (!world.has_resource<gs_sim::StaffSpecs>()) return false;
    const auto spec = gs_sim::staffs_spec_for_item(world, id);
    return spec && spec->element == gs_sim::StaffElement::Ice;
}

}  // namespace

std::vector<std::vector<std::int32_t>> armory_tables(const whorl::World& world) {
    std::vector<std::vector<std::int32_t>> tables;
    const auto* data = world.get_resource<gs_sim::GameData>();
    if (!data || !data->tables || !data->tables->config) return tables;
    const auto& g = *data->tables;
    for (std::int32_t family : kFamilies) {
        std::vector<std::int32_t> ids;
        for (const auto& row : g.config->excel_item_type) {
            const std::int32_t id = row.type_id;
            if (id < kFirst || id > kFirst + 999999) continue;
            // The family sits in the fourth and fifth digits: 181050101 / 10000 is 18105, and %
            // 100 leaves 5.
            if ((id / 10000) % 100 != family) continue;
            const auto* info = gs_sim::game_data_item_info(g, id);
            if (!info || info->wear_parts.empty() || is_ice_staff(world, id)) continue;
            ids.push_back(id);
        }
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        // 23 ids become tables of 10, 10 and 3; the min keeps the last range inside the list.
        for (std::size_t at = 0; at < ids.size(); at += 10)
            tables.emplace_back(ids.begin() + static_cast<std::ptrdiff_t>(at),
                                ids.begin() + static_cast<std::ptrdiff_t>(std::min(at + 10, ids.size())));
    }
    if (const auto* specs = world.get_resource<gs_sim::ThrowableSpecs>()) {
        std::vector<std::int32_t> flasks;
        for (const auto& [id, spec] : specs->specs)
            if (spec && spec->name.ends_with("_0101")) flasks.push_back(id);
        if (!flasks.empty()) {
            std::vector<std::int32_t> table;
            // Three rounds give a flask three slots, so one taken copy is put back while the other
            // two stay.
            for (int round = 0; round < 3; ++round) table.insert(table.end(), flasks.begin(), flasks.end());
            tables.push_back(std::move(table));
        }
    }
    return tables;
}

std::pair<float, float> armory_table_place(std::size_t i, std::size_t n) {
    // The odd table goes to the first side: with n = 7, tables 0 to 3 stand at +1 and 4 to 6 at
    // -1, so table 5 is column 1 at y = 220 - 2250 = -2030.
    const std::size_t first_side = (n + 1) / 2;
    const float side = i < first_side ? 1.0f : -1.0f;
    const std::size_t column = i < first_side ? i : i - first_side;
    return {side, static_cast<float>(column) * 220.0f - 2250.0f};
}

void armory_layout(whorl::World& world) {
    if (!world.has_resource<gs_sim::GameData>() || !world.resource<Arena>().on) return;
    auto& armory = world.resource_mut<Armory>();
    if (armory.slots.empty()) {
        const auto tables = armory_tables(world);
        // The slots stay empty here, so the next call tries again.
        if (tables.empty()) return;
        auto& meshes = whorl::detail::assets_in<whorl::gfx::Mesh>(world);
        auto& materials = whorl::detail::assets_in<whorl::gfx::StandardMaterial>(world);
        auto material = materials.add(dungeon_theme_material(4, 1.0f, 1.0f, world.resource_mut<whorl::AssetServer>()));
        auto& queue = world.resource_mut<gs_sim::CommandQueue>();
        for (std::size_t i = 0; i < tables.size(); ++i) {
            const auto [side, y] = armory_table_place(i, tables.size());
            // Ten slots run from 600 to 1320 cm, centred on the box's 960. Their height of 75 is
            // the top of the box, 37.5 + 37.5.
            for (std::size_t j = 0; j < tables[i].size(); ++j)
                armory.slots.push_back({{(600.0f + 80.0f * static_cast<float>(j)) * side, y, 75.0f},
                                        static_cast<std::uint32_t>(tables[i][j])});
            gs_sim::command_queue_push(queue, gs_sim::cmd::SpawnLevelBox{{side * 960.0f, y, 37.5f}, {400.0f, 35.0f, 37.5f}});
            // The same box in view metres, with height on the second axis.
            world.spawn(whorl::gfx::Mesh3d{meshes.add(whorl::gfx::cuboid({4.0f, 0.375f, 0.35f}))},
                        whorl::gfx::MeshMaterial3d{material},
                        whorl::Transform::from_translation({side * 9.6f, 0.375f, y * 0.01f}), whorl::Visibility::Inherited,
                        LevelScoped{});
        }
        log.info("armory: {} weapons on {} tables", armory.slots.size(), tables.size());
        // Zero lets the check below run in this same call, which lays out the first items.
        armory.restock = 0.0f;
    }
    armory.restock -= world.resource<whorl::Time>().delta_secs();
    if (armory.restock > 0.0f) return;
    armory.restock = 3.0f;
    std::vector<std::pair<std::int32_t, glm::vec3>> lying;
    whorl::query<const gs_sim::GroundItem&, const whorl::physics::Position&>(world).for_each(
        [&](const gs_sim::GroundItem& g, const whorl::physics::Position& p) { lying.emplace_back(g.item.item.item_id, p.value); });
    auto& queue = world.resource_mut<gs_sim::CommandQueue>();
    for (const ArmorySlot& s : armory.slots) {
        // Height is ignored. Neighbouring slots are 80 cm apart, so with a 40 cm limit one item
        // cannot fill two of them.
        const bool present = std::any_of(lying.begin(), lying.end(), [&](const auto& l) {
            return l.first == static_cast<std::int32_t>(s.item) &&
                   std::hypot(l.second.x - s.position.x, l.second.y - s.position.y) < 40.0f;
        });
        if (!present) gs_sim::command_queue_push(queue, gs_sim::cmd::SpawnItem{s.position, s.item});
    }
}

// This resets the slots and the timer and despawns nothing; the table meshes carry LevelScoped for
// that.
void armory_clear(whorl::World& world) { world.resource_mut<Armory>() = Armory{}; }

}  // namespace gs_client
