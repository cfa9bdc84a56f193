/*
 * Sets out the developer's two scenes, a small room and a large arena. `setup_test_room` takes a
 * copy of the client's combat data and one builder pushes simulation commands for boxes, actors,
 * chests, altars and traps, while lights and box visuals are spawned straight into the world.
 * Command positions are in centimetres with z up; light and model positions are in metres with y
 * up. In the arena the hero's class kit has to wait for the player's id, so `PendingClassKit`
 * carries it until `class_kit_on_spawn` sees the spawned event. Nothing is built unless
 * `ClientCombatData` is already in the world.
 */
#include "gs_client/core/test_room.hpp"

#include <cmath>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "data_root/data_root.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/mechanism_def.hpp"
#include "whorl/color.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client::test_room"};
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kPi = 3.1415927f;
// The light values are tuned for an exposure of about EV 9.7; this renderer
// draws at exposure 1, so they are scaled down by the same factor.
constexpr float kLightScale = 1.0f / 1000.0f;
namespace cmd = gs_sim::cmd;

// The world and the two resources a builder writes to, held by reference for the length of one
// set-up call.
struct Room {
    whorl::World& world;
    gs_sim::CommandQueue& queue;
    MonsterSpawns& spawns;
    void push(gs_sim::SimCommand c) { gs_sim::command_queue_push(queue, std::move(c)); }
    // Adds one spawn record and one `SpawnActor` command per monster. Keep the two together and in
    // the same order: the command carries only position, speed and kind, while name, facing, id
    // and mode travel in the record.
    void spawn_monster(const gs_sim::MonsterTableRow& row, std::uint32_t id, glm::vec2 at,
                       float facing, const ClientCombatData& data) {
        MonsterSpawn entry;
        entry.name = std::string(row.name);
        entry.facing = facing;
        entry.id = id;
        entry.thief = row.name == "GoblinThief" ? 1 : 0;
        // GoblinThief and ShadowKing get mode 1 and every other monster mode 2; the same number is
        // passed on as the `dormant` option.
        entry.mode = (row.name == "GoblinThief" || row.name == "ShadowKing") ? 1 : 2;
        entry.options.dormant = entry.mode;
        spawns.entries.push_back(std::move(entry));
        auto it = data.monsters.find(row.name);
        // A monster without loaded data still spawns, but with speed 0.
        const float speed = it == data.monsters.end() ? 0.0f : it->second.move_speed;
        push(cmd::SpawnActor{{at.x, at.y, 90.0f}, speed, gs_sim::Kind::Monster});
    }
};

// Each box is made twice from one spec: a command for the simulation's box and a visual for the
// picture. Both use the same list, so what is seen matches what is collided with.
void build_boxes(whorl::World& world, Room& room, const std::vector<LevelBoxSpec>& boxes) {
    whorl::CommandBuffer buffer(world);
    whorl::Commands cmd(buffer);
    auto& meshes = world.resource_mut<whorl::Assets<whorl::gfx::Mesh>>();
    auto& materials = world.resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>();
    auto& server = world.resource_mut<whorl::AssetServer>();
    // One set of looks is shared by the whole loop rather than made anew for each box.
    LevelBoxLooks looks;
    for (const LevelBoxSpec& box : boxes) {
        room.push(cmd::SpawnLevelBox{box.centre, box.half});
        level_box_visual(cmd, meshes, materials, server, box, looks);
    }
    // The visuals were only queued until now; this puts them into the world before the builder
    // goes on.
    buffer.apply(world);
}

void spawn_point_light(whorl::World& world, glm::vec3 at, float intensity, float range,
                       std::optional<std::uint32_t> torch) {
    whorl::gfx::PointLight light;
    light.color = whorl::srgb_to_linear(glm::vec3(1.0f, 0.72f, 0.45f));
    // An intensity of 400000 becomes 400 here, so callers pass the unscaled figure.
    light.intensity = intensity * kLightScale;
    light.range = range;
    auto e = world.spawn(whorl::Transform::from_translation(at), light);
    // Only lights given a number become a `Torch`; the arena passes none.
    if (torch) world.insert(e, Torch{*torch});
}

}  // namespace

// Finds the first readable mechanism of class `cls` in the prepared runs and moves it, with the
// mechanisms bound to it, in front of the start point. Returns nothing when no floor has one,
// which the caller takes to mean that the name is a swing door's.
std::optional<std::vector<gs_sim::MechanismDef>> test_door_group(const gs_sim::AssetRoot& root,
                                                                 std::string_view cls,
                                                                 glm::vec2 start, float yaw) {
    // A lambda called on the spot, so that a find can return out of all three loops at once.
    auto group = [&]() -> std::optional<std::vector<gs_sim::MechanismDef>> {
    // The castle is searched before the crypt, so a class found in both comes from the castle. A
    // file that is missing or does not parse is passed over.
    for (std::string_view file : {"castle-run.json", "crypt-run.json"}) {
        auto text = root.read(std::string("recovered/maps/") + std::string(file));
        if (!text) continue;
        auto doc = gs_sim::parse_json(*text);
        if (!doc || !doc->is_object() || !doc->contains("floors") || !(*doc)["floors"].is_array())
            continue;
        for (const auto& floor : (*doc)["floors"]) {
            if (!floor.is_object()) continue;
            // A floor without levers still counts; the reader then gets an empty list.
            const gs_sim::Json levers =
                floor.contains("levers") ? floor["levers"] : gs_sim::Json::array();
            if (!floor.contains("mechanisms") || !floor["mechanisms"].is_array()) continue;
            const auto& mechs = floor["mechanisms"];
            for (std::uint32_t i = 0; i < mechs.size(); ++i) {
                const auto& m = mechs[i];
                if (!m.is_object() || !m.contains("class") || !m["class"].is_string() ||
                    m["class"].get<std::string>() != cls)
                    continue;
                auto found = gs_sim::read_mechanism_def(m, i, levers);
                if (!found) break;  // this floor's first match failed: the next floor
                std::vector<gs_sim::MechanismDef> out;
                for (std::uint32_t b : found->bound) {
                    // Bound numbers index this floor's mechanism list. One past its end, or one
                    // whose definition does not read, is dropped and the rest of the group is
                    // kept.
                    if (b >= mechs.size()) continue;
                    if (auto def = gs_sim::read_mechanism_def(mechs[b], b, levers))
                        out.push_back(std::move(*def));
                }
                // The found mechanism must go in last: the placing code below takes it from
                // `back()`.
                out.push_back(std::move(*found));
                return out;
            }
        }
    }
    return std::nullopt;
    }();
    if (!group) return std::nullopt;
    // The anchor (the first lever, else the mechanism itself) stands d in
    // front of the start point, the found mechanism at height 20.
    const gs_sim::MechanismDef& found = group->back();
    glm::vec3 anchor = found.pos;
    float d = 600.0f;
    if (!found.levers.empty()) {
        anchor = found.levers.front().pos;
        d = 150.0f;
    }
    // Sideways the offset is measured from the anchor, in height from the mechanism. With start
    // (-700, 0), yaw 0 and the first lever at (1000, 500), d is 150 and the offset is (-1550,
    // -500), which puts the lever at (-550, 0). A mechanism at height 320 is moved by -300.
    const glm::vec3 offset{start.x + d * std::cos(yaw) - anchor.x,
                           start.y + d * std::sin(yaw) - anchor.y, 20.0f - found.pos.z};
    // Every member moves by the same offset, so levers, doors and bound parts keep their places
    // relative to each other.
    for (auto& def : *group) def = gs_sim::place_mechanism_def(def, offset);
    return group;
}

namespace {

// Builds the small room. The start point and look are settled first, because the door, the prop
// and the viewed model are all placed from them.
void build_test_room(whorl::World& world, Room& room, const ClientCombatData& data) {
    build_boxes(world, room, level_boxes_test_room());
    const bool features = world.resource<TestFeatures>().on;
    glm::vec2 p{-650.0f, -400.0f};
    auto& look = world.resource_mut<LookAngles>();
    // The feature layout has its own start point, looking along +x.
    if (features) {
        p = {-700.0f, 0.0f};
        look.yaw = 0.0f;
    }
    // The developer's start point is the arena's and the maps': the room's
    // layout is built around its own start.
    if (const auto& start = world.resource<StartLook>().angles) {
        look.yaw = start->first * kDegToRad;
        // A start look without a pitch leaves the current pitch as it is, unlike the arena, which
        // sets it to 0.
        if (start->second) look.pitch = *start->second * kDegToRad;
    }
    // Read only after both overrides above, so the door and the prop stand where the player really
    // looks.
    const float theta = look.yaw;
    room.push(cmd::SpawnActor{{p.x, p.y, 92.0f}, data.fighter_speed, gs_sim::Kind::Player});
    room.push(cmd::SpawnActor{{-492.0f, -303.0f, 90.0f}, 0.0f, gs_sim::Kind::Dummy});

    if (const auto& door = world.resource<TestDoor>().name) {
        // The name is checked before it is used for any lookup or command. A refused name spawns
        // nothing, and the rest of the room is still built.
        if (!is_plain_test_name(*door)) {
            log.debug("test door `{}` is not a plain name; read as missing", *door);
        } else if (auto group = test_door_group(gs_sim::process_asset_root(), *door, p, theta)) {
            // Each command owns its own copy of the definition, since `group` is gone by the time
            // the queue is carried out.
            for (const auto& def : *group)
                room.push(cmd::SpawnMechanism{std::make_shared<const gs_sim::MechanismDef>(def)});
        } else {
            // Ahead along the look and turned by its yaw (the door's yaw is
            // in degrees).
            room.push(cmd::SpawnSwingDoor{*door,
                                          {p.x + 300.0f * std::cos(theta),
                                           p.y + 300.0f * std::sin(theta), 0.0f},
                                          theta * kRadToDeg,
                                          glm::vec3(1.0f)});
        }
    }
    if (const auto& prop = world.resource<TestProp>().name) {
        if (!is_plain_test_name(*prop)) {
            log.debug("test prop `{}` is not a plain name; read as missing", *prop);
        } else {
            // Stands at half the swing door's distance on the same line, so with both asked for
            // the prop is in front of the door.
            room.push(cmd::SpawnBreakable{
                *prop, {p.x + 150.0f * std::cos(theta), p.y + 150.0f * std::sin(theta), 0.0f}, 0.0f,
                glm::vec3(1.0f)});
        }
    }

    const auto& wanted = world.resource<TestMonster>().row;
    std::optional<gs_sim::MonsterTableRow> row;
    if (wanted) row = gs_sim::monster_table_lookup(*wanted);
    // No name, or one the table does not know, falls back to the first regular monster. The
    // table's list must therefore not be empty.
    if (!row) row = gs_sim::monster_table_regular().front();
    const std::uint32_t id = row->name == "GoblinAxe" ? 207u : row->id;
    // A peaceful room has no monster to come for the player (pictures of
    // the HUD with no hit in them, at any frame rate).
    const auto* peaceful = world.get_resource<Peaceful>();
    // A world without the `Peaceful` resource counts as not peaceful.
    if (peaceful == nullptr || !peaceful->on) room.spawn_monster(*row, id, {350.0f, -150.0f}, kPi, data);
    room.push(cmd::SpawnChest{{-560.0f, -530.0f, 0.0f}, 174});

    if (const auto& viewer = world.resource<ModelViewer>(); viewer.model) {
        // Turns the model towards the start point. The model stands at (-395, -348) in simulation
        // centimetres, which is (-3.95, -3.48) in metres on the view's x and z. From (-650, -400)
        // this is atan2(0.52, -2.55), about 168 degrees, and the viewer's own yaw is added to
        // that.
        const float yaw = std::atan2(-(p.y + 348.0f) * 0.01f, (p.x + 395.0f) * 0.01f) +
                          viewer.yaw_degrees * kDegToRad;
        anim_graph_add_clip(world, *viewer.model, viewer.clip, {-3.95f, 0.0f, -3.48f}, yaw);
    }
    if (features) {
        // The altars' last number runs from 0 to 4 and the traps' from 0 to 2, so each variant
        // stands in the room once.
        room.push(cmd::SpawnAltar{{-540, -90, 0}, 0});
        room.push(cmd::SpawnAltar{{250, 450, 0}, 1});
        room.push(cmd::SpawnAltar{{400, 450, 0}, 2});
        room.push(cmd::SpawnAltar{{550, 450, 0}, 3});
        room.push(cmd::SpawnAltar{{700, 450, 0}, 4});
        room.push(cmd::SpawnTrap{{-250, -250, 0}, 0.0f, 0, 0});
        room.push(cmd::SpawnTrap{{-150, 250, 0}, 0.0f, 0, 1});
        room.push(cmd::SpawnTrap{{-450, 200, 0}, -1.5707964f, 0, 2});
        room.push(cmd::SpawnDoor{{100, 0, 0}, 0});
    }
    // These are view positions in metres, so -5.0 here is -500 in the commands above.
    const glm::vec3 torches[] = {{-5.0f, 3.2f, -3.0f}, {5.0f, 3.2f, 3.0f}, {-5.0f, 3.2f, 4.0f},
                                 {5.0f, 3.2f, -3.5f}};
    // The loop index becomes the torch number; the bound of 4 has to match the array.
    for (std::uint32_t i = 0; i < 4; ++i) spawn_point_light(world, torches[i], 400000.0f, 25.0f, i);
}

// Builds the arena: the hero at one end, chests and altars behind, and the monster kinds in rows
// ahead.
void build_arena(whorl::World& world, Room& room, const ClientCombatData& data) {
    // The Fighter's speed stands unless the chosen career has an entry of its own. A class that
    // failed to load therefore still moves.
    float speed = data.fighter_speed;
    const auto career = world.resource<TestClass>().career.value_or(2);
    for (const ClassSpeed& s : data.class_speeds) {
        if (s.career.number() == career) {
            speed = s.speed;
            break;
        }
    }
    glm::vec3 start{0.0f, -2400.0f, 92.0f};
    // A developer's start replaces all three coordinates, height included.
    if (const auto& at = world.resource<DevStartAt>().pose) start = {at->x, at->y, at->z};
    build_boxes(world, room, level_boxes_test_arena());
    auto& look = world.resource_mut<LookAngles>();
    const auto& angles = world.resource<StartLook>().angles;
    // The default yaw of a quarter turn looks along +y, from the start towards the monster rows.
    look.yaw = angles ? angles->first * kDegToRad : 1.5707964f;
    look.pitch = angles && angles->second ? *angles->second * kDegToRad : 0.0f;
    room.push(cmd::SpawnActor{start, speed, gs_sim::Kind::Player});
    // The kit command needs the player's id, which exists only once the simulation has carried out
    // the spawn. Only the variant is stored here. The default career 2 has none, so nothing
    // follows for it.
    world.insert_resource(PendingClassKit{class_kit_variant(career)});
    room.push(cmd::SpawnActor{{-350.0f, -2050.0f, 90.0f}, 0.0f, gs_sim::Kind::Dummy});
    const std::pair<float, std::uint32_t> chests[] = {{-700, 174},  {-950, 175},  {-1200, 180},
                                                      {-1450, 160}, {-1700, 159}, {-1950, 155},
                                                      {-2200, 172}};
    for (auto [x, source] : chests) room.push(cmd::SpawnChest{{x, -2700.0f, 0.0f}, source});
    const float altars[] = {700, 1050, 1400, 1750, 2100};
    // The index is both the place in `altars` and the altar's number, so the bound of 5 must match
    // the array.
    for (std::uint8_t i = 0; i < 5; ++i) room.push(cmd::SpawnAltar{{altars[i], -2700.0f, 0.0f}, i});
    // Counts the monsters placed, not the rows read, so the kinds skipped below leave no gaps in
    // the grid.
    std::uint32_t i = 0;
    for (const auto& row : gs_sim::monster_table_regular()) {
        if (row.name == "ShadowDragon") continue;
        // Of the names that begin with Mimic0 only Mimic01 is shown.
        if (row.name.starts_with("Mimic0") && row.name != "Mimic01") continue;
        // Six to a row, 1000 cm apart, with whole-number division giving the row. Monster 7 stands
        // in column 1 of row 1, at (-1500, 100).
        const glm::vec2 at{static_cast<float>(i % 6) * 1000.0f - 2500.0f,
                           static_cast<float>(i / 6) * 1000.0f - 900.0f};
        // A facing of minus a quarter turn looks along -y, back towards the default start.
        room.spawn_monster(row, row.id, at, -1.5707964f, data);
        ++i;
    }
    std::uint32_t j = 0;
    for (const auto& row : gs_sim::monster_table_big()) {
        // Four to a row, 1500 cm apart: monster 5 stands at (-750, 7100). The first row is at y
        // 5600, which leaves room for seven regular rows, the last at 5100. A 43rd regular monster
        // would stand at y 6100, in among the big ones.
        const glm::vec2 at{static_cast<float>(j % 4) * 1500.0f - 2250.0f,
                           static_cast<float>(j / 4) * 1500.0f + 5600.0f};
        room.spawn_monster(row, row.id, at, -1.5707964f, data);
        ++j;
    }
    whorl::gfx::DirectionalLight sun;
    sun.color = whorl::srgb_to_linear(glm::vec3(0.75f, 0.8f, 1.0f));
    sun.illuminance = 2500.0f * kLightScale;
    whorl::Transform sun_at;
    // Euler angles in radians, about -63 degrees around x and 23 around y.
    sun_at.rotation = glm::quat(glm::vec3(-1.1f, 0.4f, 0.0f));
    world.spawn(sun_at, sun);
    // In metres, so z -25 and -15 are y -2500 and -1500 in the simulation: the lights hang around
    // the default start.
    for (glm::vec3 at : {glm::vec3(-12, 8, -25), glm::vec3(12, 8, -25), glm::vec3(0, 8, -15)})
        spawn_point_light(world, at, 2000000.0f, 40.0f, std::nullopt);
}

}  // namespace

// Accepts a bare name only: no path separators, drive colon, zero byte or parent step, and not the
// empty name. A single dot is allowed, so `a.b` passes and `a..b` does not.
bool is_plain_test_name(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && name.find(':') == std::string_view::npos;
}

void setup_test_room(whorl::World& world) {
    const auto* data = world.get_resource<ClientCombatData>();
    // The data is absent when the loading thread could not start or failed; the scene then stays
    // empty.
    if (data == nullptr) return;
    // A copy, because the builders change the world while they read from it.
    const ClientCombatData combat = *data;
    Room room{world, world.resource_mut<gs_sim::CommandQueue>(),
              world.resource_mut<MonsterSpawns>()};
    if (world.resource<Arena>().on) {
        build_arena(world, room, combat);
    } else {
        build_test_room(world, room, combat);
    }
}

// Gives the index of the career's alternative in `ClassParams`, so career 5 gives 2. Career 2 and
// unknown numbers give nothing, and then no kit command is sent.
std::optional<std::size_t> class_kit_variant(std::uint8_t career) {
    // Career numbers 1, 3, 5, 7, 4, 6, 8 in the order of `ClassParams`.
    switch (career) {
        case 1: return 0;
        case 3: return 1;
        case 5: return 2;
        case 7: return 3;
        case 4: return 4;
        case 6: return 5;
        case 8: return 6;
        default: return std::nullopt;
    }
}

void class_kit_on_spawn(whorl::World& world) {
    auto* pending = world.get_resource_mut<PendingClassKit>();
    // Once the kit has been sent the variant is empty, so later calls stop here.
    if (pending == nullptr || !pending->variant) return;
    for (const auto& e : world.resource<FrameEvents>().events) {
        // For a spawned event the first byte is the actor's kind; other actors' spawns are passed
        // over.
        if (e.kind != gs_sim::SimEventKind::Spawned ||
            e.bytes[0] != static_cast<std::uint8_t>(gs_sim::Kind::Player))
            continue;
        std::unique_ptr<gs_sim::ClassParams> spec;
        if (const auto* data = world.get_resource<ClientCombatData>()) {
            for (const gs_sim::ClassParams& p : data->class_skills) {
                // Matched by the alternative held, not by position, because classes that failed to
                // load are missing from the list and would shift the rest.
                if (p.index() == *pending->variant) {
                    spec = std::make_unique<gs_sim::ClassParams>(p);
                    break;
                }
            }
        }
        // Cleared only after the search has used it, and even when no parameters were found. The
        // command is then sent with a null spec rather than tried again on the next spawn.
        pending->variant.reset();
        gs_sim::command_queue_push(world.resource_mut<gs_sim::CommandQueue>(),
                                   cmd::SetClassKit{std::move(spec), e.ids[0]});
        return;
    }
}

// Hides everything below the player camera, at any depth, but not the camera entity itself.
void hide_camera_children_when_observing(whorl::World& world) {
    std::vector<whorl::Entity> stack;
    whorl::query<whorl::Entity, whorl::With<PlayerCamera>>(world).for_each(
        [&](whorl::Entity e) { stack.push_back(e); });
    // The entities are gathered first and changed afterwards, so no component is inserted while
    // the child lists are being walked.
    std::vector<whorl::Entity> hide;
    while (!stack.empty()) {
        const whorl::Entity e = stack.back();
        stack.pop_back();
        if (const auto* children = world.get<whorl::Children>(e)) {
            for (whorl::Entity c : children->entities) {
                hide.push_back(c);
                stack.push_back(c);
            }
        }
    }
    for (whorl::Entity e : hide) {
        const auto* v = world.get<whorl::Visibility>(e);
        // Written only where it differs, so repeated calls do not insert the same value again.
        if (v == nullptr || *v != whorl::Visibility::Hidden) world.insert(e, whorl::Visibility::Hidden);
    }
}

}  // namespace gs_client
