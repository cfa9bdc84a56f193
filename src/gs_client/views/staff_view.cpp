/*
 * Draws the staffs in the first-person view: the energy bar with its refusal warning, and the
 * effects of aiming, release, thunder areas, strikes, beams, recharging, hits and burning. The
 * frame systems read the simulation's state and this frame's events, choose entries of the skill
 * effect table by element, phase and view, and queue spawns and despawns in a command buffer that
 * they apply at their end. What must last longer than a frame is kept in the StaffFx, CastMemory,
 * BurnMap and EnergyMemory resources, so an effect is spawned once and then moved or removed.
 * Where the library has no usable aim, cloud or beam effect, simple cylinder shapes stand in for
 * it. The startup system builds the bar and the shapes' assets, and the cast and beam systems do
 * nothing until those assets exist.
 */
#include "gs_client/views/staff_view.hpp"

#include "gs_client/core/light_power.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_client/world/view_queries.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/skill_vfx.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/hud.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/readers/weapon_data.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/log.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/system.hpp"
#include "whorl/time.hpp"
#include "whorl/ui/image.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"
#include "whorl/world.hpp"

namespace gs_client::staff_view {

namespace {

constexpr whorl::Logger log{"gs_client::staff_view"};
namespace ui = whorl::ui;

// Elements as they key the staff entries of the effect table. They share their numbering with the
// rows of staff_energy_textures, where 0 is fire, 1 ice and 2 thunder, so the two must change
// together.
constexpr std::uint8_t kFire = 0;
constexpr std::uint8_t kThunder = 2;
// Length of a simulation tick in seconds. It turns the beam's tick count into the time its cast
// window is given in.
constexpr float kTick = 1.0f / 30.0f;

// Simulation positions are in centimetres with Z up, view positions in metres with Y up, so Y and
// Z trade places: (100, 200, 300) becomes (1, 3, 2). Pass positions through here exactly once, and
// add offsets in the units of the side they are added on.
glm::vec3 to_view(glm::vec3 p) { return glm::vec3(p.x * 0.01f, p.z * 0.01f, p.y * 0.01f); }

// glm takes the w component first, so this is the rotation that turns nothing.
const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

// ---- what the systems read of the world

std::optional<gs_sim::SimId> local_id(const whorl::World& world) { return local_player_id(world); }

std::optional<whorl::Entity> entity_of(const whorl::World& world, gs_sim::SimId id) {
    return sim_entity(world, id);
}

const gs_sim::StaffState* local_staff(const whorl::World& world) {
    auto e = local_player_entity(world);
    return e ? world.get<gs_sim::StaffState>(*e) : nullptr;
}

std::optional<glm::vec3> position_of(const whorl::World& world, whorl::Entity e) {
    const auto* p = world.get<whorl::physics::Position>(e);
    return p ? std::optional<glm::vec3>(p->value) : std::nullopt;
}

// With several player cameras the first one the query visits is taken; with none the result is
// empty and the callers fall back or skip.
std::optional<whorl::Entity> first_camera(whorl::World& world) {
    std::optional<whorl::Entity> cam;
    whorl::query<whorl::Entity, whorl::With<PlayerCamera>>(world).for_each([&](whorl::Entity e) {
        if (!cam) cam = e;
    });
    return cam;
}

// Works for whichever actor has the id, not just the local player, so hits by other staff holders
// find their element too. Null when the id has no entity or the entity has no staff.
const gs_sim::StaffState* staff_of(const whorl::World& world, gs_sim::SimId id) {
    auto e = entity_of(world, id);
    return e ? world.get<gs_sim::StaffState>(*e) : nullptr;
}

const FpSockets* sockets_of(const whorl::World& world) { return world.get_resource<FpSockets>(); }

// A socket entity that exists and has been placed (has a world transform).
std::optional<whorl::Entity> placed(const whorl::World& world, std::optional<whorl::Entity> e) {
    // A socket can be known before it has a world transform, or outlive its entity. Both cases
    // count as no socket, which sends the callers to their camera fallback.
    if (!e || !world.is_alive(*e) || world.get<whorl::GlobalTransform>(*e) == nullptr) return std::nullopt;
    return e;
}

// Tells the beam and recharge systems whether new effects will hang on the staff or on the camera.
// They compare it with how their present effects were hung and respawn those when the socket turns
// up.
std::optional<whorl::Entity> placed_weapon_socket(const whorl::World& world) {
    const auto* s = sockets_of(world);
    return s ? placed(world, s->weapon_point) : std::nullopt;
}

// ---- the staff entries of the skill effect table

using SpawnOne = std::function<std::optional<whorl::Entity>(std::string_view effect)>;

// Spawns every entry of a staff's `phase` whose view fits through `spawn`
// (the skill effect table's walk) and keeps the entities that spawned.
std::vector<whorl::Entity> staff_spawn_phase(const SkillVfx* table, std::uint8_t kind, std::string_view phase,
                                             bool first_person, const SpawnOne& spawn) {
    std::vector<whorl::Entity> out;
    if (table == nullptr) return out;
    const auto it = table->staffs.find(kind);
    if (it == table->staffs.end()) return out;
    // The callback hands its result back to the table walk as well as storing it. An effect that
    // failed to spawn leaves no trace in the list, so an empty list can mean either no entries or
    // no successful spawn.
    effects_spawn_staff_phase(it->second, phase, first_person, [&](std::string_view effect) {
        auto e = spawn(effect);
        if (e) out.push_back(*e);
        return e;
    });
    return out;
}

using StaffVfxEntry = std::tuple<std::string_view, std::string_view, SkillVfxView>;  // phase, effect, view

// A staff's entries of `phase` whose view fits (`first_person`: the
// first-person ones and those for both views; else the third-person ones and
// those for both), in the table's order.
std::vector<StaffVfxEntry> staff_vfx_entries(const SkillVfx* table, std::uint8_t kind, std::string_view phase,
                                             bool first_person) {
    std::vector<StaffVfxEntry> out;
    if (table == nullptr) return out;
    // A missing table or a staff without entries gives an empty list, which staff_vfx_available
    // reads as nothing usable.
    for (const auto& entry : skill_vfx_staff_entries(*table, kind))
        if (std::get<0>(entry) == phase && skill_vfx_view_fits(std::get<2>(entry), first_person)) out.push_back(entry);
    return out;
}

// The same test for one entry, which must also name an effect of the library.
bool staff_vfx_entry_usable(const StaffVfxEntry& entry, std::string_view phase, bool first_person,
                            const EffectLibrary& library) {
    const auto& [entry_phase, effect, view] = entry;
    return entry_phase == phase && skill_vfx_view_fits(view, first_person) && library.contains(effect);
}

// Whether an entry of the phase is usable in the first-person view: without
// one the views fall back on their shapes.
bool staff_vfx_available(const SkillVfx* table, const EffectLibrary* library, std::uint8_t kind,
                         std::string_view phase) {
    // Stricter than finding an entry: the effect must also exist in the library. Otherwise the
    // caller would give up its fallback shape and show nothing in its place.
    if (library == nullptr) return false;
    return std::ranges::any_of(staff_vfx_entries(table, kind, phase, true), [&](const StaffVfxEntry& e) {
        return staff_vfx_entry_usable(e, phase, true, *library);
    });
}

// Places an effect freely in the world, in view coordinates, without a parent. Effects that must
// follow the staff go through staff_fx_spawn_at_tip instead.
std::optional<whorl::Entity> spawn_at(whorl::CommandBuffer& cmd, const EffectLibrary* library,
                                      std::string_view name, glm::vec3 view_pos) {
    if (library == nullptr) return std::nullopt;
    return effects_spawn_named(cmd, *library, name, view_pos, kIdentity, std::nullopt, 1.0f);
}

// The despawns wait in the command buffer until it is applied, but the list is emptied at once.
// Callers use that: after this call the list reads as not spawned, and the same frame may fill it
// again. Entities that are already gone are skipped.
void despawn_silently(whorl::World& world, whorl::CommandBuffer& cmd, std::vector<whorl::Entity>& list) {
    for (whorl::Entity e : list)
        if (world.is_alive(e)) cmd.despawn_recursive(e);
    list.clear();
}

void set_translation(whorl::World& world, whorl::Entity e, glm::vec3 at) {
    if (!world.is_alive(e)) return;
    if (auto* t = world.get_mut<whorl::Transform>(e)) t->translation = at;
}

// The end point is in world view coordinates, while the entity itself may hang on the staff.
// Entities without the component, or no longer alive, are left as they are.
void set_beam_end(whorl::World& world, whorl::Entity e, glm::vec3 end) {
    if (!world.is_alive(e)) return;
    if (auto* b = world.get_mut<gs_client::Beam>(e)) b->end = end;
}

// The shared fallback shape as an entity.
whorl::Entity spawn_shape(whorl::CommandBuffer& cmd, const StaffAssets& assets,
                          const whorl::Handle<whorl::gfx::StandardMaterial>& material, const whorl::Transform& t) {
    // The mesh has radius 1 and length 1 along Y, so the transform's scale gives the radius in X
    // and Z and the full length in Y, in metres. The shape casts no shadow.
    return cmd.spawn(whorl::gfx::Mesh3d{assets.mesh}, whorl::gfx::MeshMaterial3d{material}, t,
                     whorl::Visibility::Inherited, whorl::gfx::ShadowCasting::Off)
        .id();
}

// Glowing material for the fallback shapes: it ignores the lights and adds its colour to what lies
// behind. The colour is given in sRGB and stored linear. Both sides are drawn, so the shape still
// shows from within, as when the player stands inside a cloud.
whorl::gfx::StandardMaterial additive(float r, float g, float b, float a) {
    whorl::gfx::StandardMaterial m;
    m.base_color = ui::Color::srgb(r, g, b, a).linear;
    m.unlit = true;
    m.alpha_mode = whorl::gfx::AlphaMode::Add;
    m.double_sided = true;
    return m;
}

// The thunder areas and strikes the cast system remembers between frames.
struct KnownArea {
    // Caster and position together identify an area. Source and ability are kept beside them
    // because a strike event is matched by caster and position alone, and the monster's effect
    // record is looked up with these two.
    gs_sim::SimId caster;
    glm::vec3 position{0.0f};
    std::uint8_t source = 0;
    std::uint8_t ability = 0;
};
struct CastMemory {
    std::vector<KnownArea> known;
};

// The actors the burn system shows flames on.
struct BurnMap {
    // An entry with an empty list still counts: it marks an actor whose flames were tried and gave
    // nothing. Remove an entry only when the burning ends, or the spawn is tried again in the next
    // frame.
    std::map<gs_sim::SimId, std::vector<whorl::Entity>> shown;
};

// The energy bar's last element shown.
struct EnergyMemory {
    // Empty until the bar is first shown, so the first element differs from it and gets its
    // textures loaded.
    std::optional<std::uint8_t> element;
};

// What the bar shows, whichever item feeds it. The count is the number of segments and is kept at
// 1 or more, since the layout divides by it.
struct EnergySource {
    std::uint8_t element = 0;
    std::uint32_t count = 1;
    double energy = 0;
    double max = 0;
};

// A staff with a spec goes before a relic. If the staff has no current entry, energy and maximum
// stay 0 and the bar appears with empty segments instead of vanishing. A relic is given element 1
// and so borrows the ice textures. Without either source the result is empty and the bar is
// hidden.
std::optional<EnergySource> energy_source(const whorl::World& world) {
    auto e = local_player_entity(world);
    if (!e) return std::nullopt;
    if (const auto* s = world.get<gs_sim::StaffState>(*e); s != nullptr && s->spec) {
        EnergySource src;
        src.element = static_cast<std::uint8_t>(s->spec->element);
        src.count = std::max<std::uint32_t>(s->spec->ammo_display_count, 1);
        if (auto em = gs_sim::staff_current_entry_lookup(*s)) {
            src.energy = em->first;
            src.max = em->second;
        }
        return src;
    }
    if (const auto* r = world.get<gs_sim::RelicEnergy>(*e))
        if (auto v = gs_sim::relic_energy_current(*r))
            return EnergySource{1, std::max<std::uint32_t>(v->display_count, 1), static_cast<double>(v->energy),
                                static_cast<double>(v->max_ammo)};
    return std::nullopt;
}

bool set_visible(whorl::World& world, whorl::Entity e, bool shown) { return ui_set_shown(world, e, shown); }

template <class M>
std::vector<std::pair<whorl::Entity, std::uint8_t>> indexed(whorl::World& world) {
    // Collects entities and indices first, so the callers change nodes, images and visibility
    // after the query has finished, not while it runs.
    std::vector<std::pair<whorl::Entity, std::uint8_t>> out;
    whorl::query<whorl::Entity, const M&>(world).for_each(
        [&](whorl::Entity e, const M& m) { out.emplace_back(e, m.index); });
    return out;
}

// Edits a copy and writes it back only when it differs, so a bar whose values stand still does not
// touch its nodes each frame.
void set_node(whorl::World& world, whorl::Entity e, const std::function<void(ui::Node&)>& edit) {
    const auto* n = world.get<ui::Node>(e);
    if (n == nullptr) return;
    ui::Node next = *n;
    edit(next);
    if (!(next == *n)) *world.get_mut<ui::Node>(e) = next;
}

}  // namespace

// ---------------------------------------------------------------- pure parts

EnergyLayout staff_energy_layout(double e, double max, std::uint32_t count) {
    // Splits the bar's 162 px into equal segments with gaps of 4 px and shares the energy out from
    // the left. With e = 50, max = 90 and count = 3 a segment is (162 - 8) / 3 = 51.33 px wide and
    // holds 30, so the fills are 1, 0.667 and 0, and only the first is full.
    EnergyLayout out;
    out.count = std::max<std::uint32_t>(count, 1);
    const std::uint32_t n = out.count;
    out.width = (162.0f - 4.0f * static_cast<float>(n - 1)) / static_cast<float>(n);
    // A maximum of 0 has no share per segment: every segment stays empty.
    if (!(max > 0.0)) return out;
    const double p = max / static_cast<double>(n);
    // The smallest share that rounds to 1 as a float. Without this slack, a division that lands a
    // hair below 1 would leave a full segment grey.
    constexpr double kFull = 1.0 - 0x1p-25;
    // The bar has five segment entities, so the fills stop at five even if the count is higher.
    // The width above still divides by the whole count.
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(n, 5); ++i) {
        // Energy beyond this segment is cut to 1 and energy that does not reach it to 0, so the
        // steps of the loop need nothing from each other.
        const double f = std::clamp((e - static_cast<double>(i) * p) / p, 0.0, 1.0);
        out.fill[i] = f;
        out.full[i] = f >= kFull;
    }
    return out;
}

// Gives the coloured image first and the grey one second, an order staff_view_relic_energy relies
// on. Element 1 gives the ice pair; an element of 3 or more gives nothing.
std::optional<std::array<std::string, 2>> staff_energy_textures(std::uint8_t element) {
    static constexpr std::array<std::array<const char*, 2>, 3> kNames = {{
        {"T_UI_Energy_Fire_Inner", "T_UI_Energy_FireGrey_Inner"},
        {"T_UI_Energy_Ice_Inner", "T_UI_Energy_IceGrey_Inner"},
        {"T_UI_Energy_Thunder_Inner", "T_UI_Energy_ThunderGrey_Inner"},
    }};
    if (element >= kNames.size()) return std::nullopt;
    std::array<std::string, 2> out;
    for (int i = 0; i < 2; ++i) out[i] = std::string(kEnergyTextureFolder) + kNames[element][i] + ".png";
    return out;
}

// Rotation that carries the Y axis onto `dir`, which must have length 1, as the dot product is
// used as a cosine. The two near-parallel cases come first because the cross product there shrinks
// to zero and gives no axis: the same direction needs no turn, the opposite one a half turn about
// X.
glm::quat staff_turn_y_onto(glm::vec3 dir) {
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const float d = glm::dot(up, dir);
    if (d > 0.999999f) return kIdentity;
    if (d < -0.999999f) return glm::angleAxis(3.14159265f, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::vec3 axis = glm::normalize(glm::cross(up, dir));
    // Rounding can push the dot product just past 1 or -1, where acos gives NaN, hence the clamp.
    return glm::angleAxis(std::acos(std::clamp(d, -1.0f, 1.0f)), axis);
}

// Stretches the unit cylinder between two points: centre halfway, Y scale equal to the distance, Y
// axis turned along the line. From (0, 7, 0) to (0, 0, 0) it gives length 7, centre (0, 3.5, 0)
// and a half turn.
whorl::Transform staff_column(glm::vec3 from, glm::vec3 to, float radius) {
    const float len = std::max(glm::length(to - from), 0.001f);
    whorl::Transform t;
    t.rotation = staff_turn_y_onto((to - from) / len);
    t.translation = (from + to) * 0.5f;
    t.scale = glm::vec3(radius, len, radius);
    return t;
}

// The lengths of the first three matrix columns are the scales along the parent's axes, whatever
// its rotation. Where a bone is scaled to 0.01, a child offset of 0.515 m has to be written as
// 51.5 to come out right.
glm::vec3 staff_parent_scale(const glm::mat4& m) {
    const glm::mat3 basis(m);
    glm::vec3 s(glm::length(basis[0]), glm::length(basis[1]), glm::length(basis[2]));
    if (glm::determinant(basis) < 0.0f) s.x = -s.x;
    // Each component at least 0.0001, as the effect is divided by it.
    return glm::max(s, glm::vec3(0.0001f));
}

// Hangs an effect on the tip of the held staff, or on the camera while the weapon socket is not
// placed. Returns nothing without a usable parent, without a library, or when the effect does not
// spawn. The effect becomes a child of its parent, so it follows the hand or the view without
// further updates, and it goes through the caller's command buffer.
std::optional<whorl::Entity> staff_fx_spawn_at_tip(whorl::World& world, whorl::CommandBuffer& commands,
                                                   std::optional<whorl::Entity> camera, std::string_view effect) {
    const auto* sockets = sockets_of(world);
    const std::optional<whorl::Entity> weapon = sockets ? sockets->weapon_point : std::nullopt;
    const std::optional<whorl::Entity> left = sockets ? sockets->left_hand : std::nullopt;
    // An index of 0 in this message can also stand for a missing socket.
    log.debug("staff tip: weapon bone {} (placed: {}), left {}", weapon ? weapon->index : 0u,
              placed(world, weapon).has_value(), left ? left->index : 0u);
    std::optional<whorl::Entity> parent = placed(world, weapon);
    // The held staff's mount turns its length from the bone's Y onto its Z:
    // the tip lies 0.515 m along the staff, not along the bone.
    glm::vec3 offset = fp_mount_rotation() * glm::vec3(0.0f, 0.515f, 0.0f);
    if (!parent) {
        if (!camera || !world.is_alive(*camera)) return std::nullopt;
        parent = camera;
        // In the camera's own axes: 0.28 m to the right, 0.08 m up and 0.65 m ahead, since the
        // camera looks along its negative Z.
        offset = glm::vec3(0.28f, 0.08f, -0.65f);
    }
    const auto* library = world.get_resource<EffectLibrary>();
    if (library == nullptr) return std::nullopt;
    const auto* g = world.get<whorl::GlobalTransform>(*parent);
    const glm::vec3 scale = g ? staff_parent_scale(g->matrix) : glm::vec3(1.0f);
    // The parent's scale acts on both the offset and the size of the child. Dividing here, and
    // giving the child the inverse scale below, keeps both in metres however the bone is scaled.
    const glm::vec3 local = offset / scale;
    auto e = effects_spawn_named(commands, *library, effect, local, kIdentity, std::nullopt, 1.0f);
    if (!e) return std::nullopt;
    whorl::Transform t;
    t.translation = local;
    t.scale = glm::vec3(1.0f) / scale;
    // Replaces the transform given at the spawn, which has the same position but lacks the inverse
    // scale.
    commands.insert(*e, t);
    effects_scale_lights(commands, *e, 0.08f);
    commands.set_parent(*e, *parent);
    return e;
}

// World point where the recharge beams end: near the left hand if that socket is placed, else to
// the lower left in front of the camera. Empty without either, and the recharge system then leaves
// its effects as they are.
std::optional<glm::vec3> staff_fx_recharge_anchor(const whorl::World& world, std::optional<whorl::Entity> camera) {
    const auto* sockets = sockets_of(world);
    if (auto left = placed(world, sockets ? sockets->left_hand : std::nullopt)) {
        const glm::mat4& m = world.get<whorl::GlobalTransform>(*left)->matrix;
        // The bone's axes are normalised so that the offsets of 0.03 and 0.15 stay in metres even
        // when the bone is scaled.
        const glm::vec3 y = glm::normalize(glm::vec3(m[1])), z = glm::normalize(glm::vec3(m[2]));
        return glm::vec3(m[3]) - 0.03f * y - 0.15f * z;
    }
    if (camera && world.is_alive(*camera))
        if (const auto* g = world.get<whorl::GlobalTransform>(*camera)) {
            const glm::mat4& m = g->matrix;
            return glm::vec3(m[3]) - 0.24f * glm::vec3(m[0]) - 0.22f * glm::vec3(m[1]) - 0.5f * glm::vec3(m[2]);
        }
    return std::nullopt;
}

// ---------------------------------------------------------------- the bar

void staff_view_spawn_energy_bar(whorl::World& world) {
    auto* meshes = world.get_resource_mut<whorl::Assets<whorl::gfx::Mesh>>();
    auto* materials = world.get_resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>();
    // Without the renderer's collections (headless) there is nothing to draw
    // the fallback shapes with; the staff systems then skip their shapes.
    if (meshes != nullptr && materials != nullptr) {
        StaffAssets a;
        // Radius 1 and half height 0.5 make the unit cylinder that staff_column and the other
        // shape transforms scale. Other sizes here would distort each fallback shape.
        a.mesh = meshes->add(whorl::gfx::cylinder(1.0f, 0.5f, 32));
        a.beam_material = materials->add(additive(1.0f, 0.42f, 0.08f, 0.9f));
        a.ring_material = materials->add(additive(0.35f, 0.6f, 1.0f, 0.45f));
        a.cloud_material = materials->add(additive(0.12f, 0.18f, 0.45f, 0.08f));
        a.bolt_material = materials->add(additive(0.75f, 0.85f, 1.0f, 1.0f));
        world.insert_resource(std::move(a));
    }
    ui::Node root_node;
    root_node.position_type = ui::PositionType::Absolute;
    root_node.width = ui::Val::percent(100);
    root_node.height = ui::Val::percent(100);
    // A root that covers the screen, so the percentages of the bar and the tip refer to the full
    // width and height. It ignores the pointer, or it would cover what lies below it.
    const whorl::Entity root = world.spawn(root_node, ui::IgnorePointer{}, GameHud{});

    ui::Node bar_node;
    bar_node.position_type = ui::PositionType::Absolute;
    // Half the screen plus the 250 px margin puts the left edge at a fixed distance right of the
    // centre at each screen width.
    bar_node.left = ui::Val::percent(50);
    bar_node.bottom = ui::Val::px(64);
    bar_node.margin.left = ui::Val::px(250);
    bar_node.width = ui::Val::px(185);
    bar_node.height = ui::Val::px(33);
    UiImageLoad bg = ui_load_image(world, std::string(kEnergyTextureFolder) + "T_UI_WeaponEnergyBar_NewBG.png");
    const whorl::Entity bar = world.spawn(bar_node, ui::ImageNode{.texture = bg.texture}, ui::GlobalZIndex{2},
                                          whorl::Visibility::Hidden, EnergyBar{});
    // The strong handle is stored on the bar, so it is held as long as the bar entity exists.
    if (bg.handle.handle.is_strong()) world.insert(bar, std::move(bg.handle));
    world.set_parent(bar, root);
    for (std::uint8_t i = 0; i < 5; ++i) {
        ui::Node seg;
        seg.position_type = ui::PositionType::Absolute;
        seg.left = ui::Val::px(11.5f);
        seg.top = ui::Val::px(12);
        seg.width = ui::Val::px(0);
        seg.height = ui::Val::px(9);
        // The segment works as a window: its width is set to the filled part and clipping cuts the
        // images inside it. Without the clip an almost empty segment would still show the whole
        // 162 px image.
        seg.overflow = ui::Overflow::clip();
        const whorl::Entity s = world.spawn(seg, whorl::Visibility::Hidden, Segment{i});
        world.set_parent(s, bar);
        ui::Node img;
        img.position_type = ui::PositionType::Absolute;
        img.left = ui::Val::px(0);
        img.top = ui::Val::px(0);
        img.width = ui::Val::px(162);
        img.height = ui::Val::px(9);
        // Both images lie in the same place inside the segment. The update keeps one of them in
        // the layout, the coloured one for a full segment and the grey one otherwise.
        const whorl::Entity full = world.spawn(img, ui::ImageNode{}, SegmentFull{i});
        world.set_parent(full, s);
        const whorl::Entity grey = world.spawn(img, ui::ImageNode{}, SegmentGrey{i});
        world.set_parent(grey, s);
    }
    ui::Node tip_node;
    tip_node.position_type = ui::PositionType::Absolute;
    tip_node.left = ui::Val::percent(50);
    tip_node.bottom = ui::Val::px(103);
    tip_node.margin.left = ui::Val::px(250);
    // The timer starts at the 1.5 s at which the warning hides, so no message appears before the
    // first refusal.
    const whorl::Entity tip =
        world.spawn(tip_node, ui::Text{std::string{}}, ui::TextFont{.family = "Noto Sans", .size = 18, .weight = 400},
                    ui::TextColor{ui::Color::srgb(1.0f, 0.55f, 0.35f, 1.0f)}, ui::TextShadow{},
                    whorl::Visibility::Hidden, StaffTip{1.5f});
    world.set_parent(tip, root);
}

// Updates the bar from the local player's staff or relic. It needs exactly one bar: before the
// startup system has run, or with several, it does nothing.
void staff_view_relic_energy(whorl::World& world) {
    std::vector<whorl::Entity> bars;
    whorl::query<whorl::Entity, whorl::With<EnergyBar>>(world).for_each([&](whorl::Entity e) { bars.push_back(e); });
    if (bars.size() != 1) return;
    const auto source = energy_source(world);
    if (!source) {
        set_visible(world, bars[0], false);
        return;
    }
    set_visible(world, bars[0], true);
    auto& memory = world.init_resource<EnergyMemory>();
    // Loads the images only when the element changes. An element without textures is remembered as
    // well, so the bar keeps its former images and the lookup is not repeated each frame.
    if (memory.element != source->element) {
        memory.element = source->element;
        if (auto tex = staff_energy_textures(source->element)) {
            const UiImageLoad full = ui_load_image(world, (*tex)[0]);
            const UiImageLoad grey = ui_load_image(world, (*tex)[1]);
            for (auto [e, i] : indexed<SegmentFull>(world))
                if (world.get<Segment>(e) == nullptr) ui_set_image(world, e, full);
            for (auto [e, i] : indexed<SegmentGrey>(world))
                if (world.get<Segment>(e) == nullptr) ui_set_image(world, e, grey);
        }
    }
    const EnergyLayout layout = staff_energy_layout(source->energy, source->max, source->count);
    const float w = layout.width;
    for (auto [e, i] : indexed<Segment>(world)) {
        if (i < layout.count) {
            set_visible(world, e, true);
            const float fill = i < 5 ? static_cast<float>(layout.fill[i]) : 0.0f;
            set_node(world, e, [&](ui::Node& n) {
                // The first segment starts 11.5 px inside the bar and the next ones follow at a
                // segment's width plus the gap. With three segments the second starts at 55.33 +
                // 11.5 = 66.83 px.
                n.left = ui::Val::px(static_cast<float>(i) * (w + 4.0f) + 11.5f);
                n.width = ui::Val::px(fill * w);
            });
        } else {
            set_visible(world, e, false);
        }
    }
    auto place = [&](whorl::Entity e, std::uint8_t i, bool shown) {
        set_node(world, e, [&](ui::Node& n) {
            // Moves the image left by as much as its segment was moved right, so each image starts
            // 11.5 px inside the bar. The segments thus look like slices of one continuous image,
            // not like repeated copies.
            n.left = ui::Val::px(-static_cast<float>(i) * (w + 4.0f));
            n.in_layout = shown;
        });
    };
    for (auto [e, i] : indexed<SegmentFull>(world))
        if (world.get<Segment>(e) == nullptr) place(e, i, i < 5 && layout.full[i]);
    for (auto [e, i] : indexed<SegmentGrey>(world))
        if (world.get<Segment>(e) == nullptr) place(e, i, !(i < 5 && layout.full[i]));
}

// Shows the warning for 1.5 s after the simulation refuses the local player's staff start. Another
// refusal sets the timer back to 0: one that comes 1 s after the first keeps the text up for 2.5 s
// altogether. Refusals of other players are ignored.
void staff_view_energy_warning(whorl::World& world) {
    std::optional<whorl::Entity> tip;
    whorl::query<whorl::Entity, whorl::With<StaffTip>, whorl::With<ui::Text>, whorl::With<whorl::Visibility>>(world)
        .for_each([&](whorl::Entity e) {
            if (!tip) tip = e;
        });
    if (!tip) return;
    const auto local = local_id(world);
    if (local)
        if (const auto* fe = world.get_resource<FrameEvents>())
            for (const auto& ev : fe->events)
                if (ev.kind == gs_sim::SimEventKind::StaffStartRefused && ev.ids[0] == *local) {
                    world.get_mut<StaffTip>(*tip)->timer = 0.0f;
                    ui_set_text(world, *tip, kEnergyWarning);
                    break;
                }
    const float dt = world.has_resource<whorl::Time>() ? world.resource<whorl::Time>().delta_secs() : 0.0f;
    auto* t = world.get_mut<StaffTip>(*tip);
    // The timer also runs in the frame of the refusal itself, so that frame's time counts towards
    // the 1.5 s.
    t->timer += dt;
    set_visible(world, *tip, t->timer < 1.5f);
}

// ---------------------------------------------------------------- casting

void staff_view_cast_effects(whorl::World& world) {
    const auto* assets_ptr = world.get_resource<StaffAssets>();
    // Without the shapes' assets the whole system stops here, library effects included.
    if (assets_ptr == nullptr) return;
    const StaffAssets assets = *assets_ptr;
    const auto* library = world.get_resource<EffectLibrary>();
    const auto* table = world.get_resource<SkillVfx>();
    const float dt = world.has_resource<whorl::Time>() ? world.resource<whorl::Time>().delta_secs() : 0.0f;
    const auto local = local_id(world);
    const auto camera = first_camera(world);
    whorl::CommandBuffer cmd(world);
    auto& fx = world.init_resource<StaffFx>();
    auto& memory = world.init_resource<CastMemory>();

    // The local staff's aim.
    const gs_sim::StaffState* staff = local_staff(world);
    // Aiming needs a thunder staff, the aim action and a target. While the aim has no target,
    // nothing is shown on the ground.
    bool aiming = false;
    glm::vec3 target(0.0f);
    float radius = 0.0f;
    if (staff != nullptr && staff->action && staff->spec && staff->spec->thunder)
        if (const auto* aim = std::get_if<gs_sim::staff::ThunderAim>(&*staff->action); aim && aim->target) {
            aiming = true;
            target = *aim->target;
            radius = staff->spec->thunder->capsule_radius;
        }
    const bool aim_available = staff_vfx_available(table, library, kThunder, "aim");
    // Raised 3 cm above the target point so that the marker does not coincide with the ground
    // there and flicker.
    const glm::vec3 p = to_view(target) + glm::vec3(0.0f, 0.03f, 0.0f);
    // Aim effects.
    if (aiming && aim_available) {
        // The empty list is the sign that nothing is shown yet. The effects are spawned once and
        // then moved to the target each frame.
        if (fx.aim_effects.empty())
            fx.aim_effects = staff_spawn_phase(table, kThunder, "aim", true,
                                               [&](std::string_view name) { return spawn_at(cmd, library, name, p); });
        for (whorl::Entity e : fx.aim_effects) set_translation(world, e, p);
    } else {
        despawn_silently(world, cmd, fx.aim_effects);
    }
    // The fallback ring.
    const bool ring_wanted = aiming && !aim_available;
    std::optional<whorl::Entity> ring;
    whorl::query<whorl::Entity, whorl::With<AimRing>>(world).for_each([&](whorl::Entity e) {
        if (!ring) ring = e;
    });
    whorl::Transform ring_t;
    ring_t.translation = p;
    // The simulation's radius is in centimetres: a capsule radius of 300 gives a disc 3 m in
    // radius and 2 cm thick.
    ring_t.scale = glm::vec3(radius * 0.01f, 0.02f, radius * 0.01f);
    if (ring) {
        if (ring_wanted) {
            if (auto* t = world.get_mut<whorl::Transform>(*ring)) *t = ring_t;
        } else {
            cmd.despawn(*ring);
        }
    } else if (ring_wanted) {
        cmd.insert(spawn_shape(cmd, assets, assets.ring_material, ring_t), AimRing{});
    }
    // The release flash, once per release phase.
    if (staff != nullptr && staff->action && std::holds_alternative<gs_sim::staff::ThunderRelease>(*staff->action)) {
        // The flag holds through the release phase, so the flash appears once and not each frame.
        // It is set even if nothing spawned, and cleared as soon as the action is something else.
        // The flash entities are not kept, so nothing here removes them.
        if (!fx.release_shown)
            staff_spawn_phase(table, kThunder, "release", true, [&](std::string_view name) {
                return staff_fx_spawn_at_tip(world, cmd, camera, name);
            });
        world.resource_mut<StaffFx>().release_shown = true;
    } else {
        fx.release_shown = false;
    }
    // This frame's thunder areas.
    struct AreaNow {
        gs_sim::SimId caster;
        glm::vec3 position;
        float radius, half_height, height_offset;
        std::uint8_t source, ability;
    };
    std::vector<AreaNow> areas;
    if (const auto* ta = world.get_resource<gs_sim::ThunderAreas>())
        for (const auto& a : ta->list)
            areas.push_back({a.caster, a.point, a.area.capsule_radius, a.area.capsule_half_height,
                             a.area.height_offset, a.source, a.variant});
    // An area is recognised by its caster and its exact position, with no tolerance. Two areas of
    // one caster at the same point count as one, and a position that differs in the slightest
    // counts as a new area.
    auto same = [](gs_sim::SimId c, glm::vec3 pos, gs_sim::SimId c2, glm::vec3 pos2) {
        return c == c2 && pos.x == pos2.x && pos.y == pos2.y && pos.z == pos2.z;
    };
    // Areas are remembered before the strikes are handled and forgotten only after them. A strike
    // that arrives in the frame its area ends thus still finds the source and ability it needs.
    for (const auto& a : areas) {
        const bool known = std::ranges::any_of(
            memory.known, [&](const KnownArea& k) { return same(k.caster, k.position, a.caster, a.position); });
        if (!known) memory.known.push_back({a.caster, a.position, a.source, a.ability});
    }
    const bool cloud_available = staff_vfx_available(table, library, kThunder, "cloud");
    auto current = [&](gs_sim::SimId c, glm::vec3 pos) {
        return std::ranges::any_of(areas, [&](const AreaNow& a) { return same(a.caster, a.position, c, pos); });
    };
    // Clouds of areas that ended.
    for (auto it = fx.clouds.begin(); it != fx.clouds.end();) {
        if (current(it->caster, it->position)) {
            ++it;
            continue;
        }
        // The cloud's effects have to be queued for despawn before its record is erased, because
        // the record holds the only list of them.
        despawn_silently(world, cmd, it->effects);
        it = fx.clouds.erase(it);
    }
    std::vector<std::pair<gs_sim::SimId, glm::vec3>> fallback_clouds;
    whorl::query<whorl::Entity, const Cloud&>(world).for_each([&](whorl::Entity e, const Cloud& c) {
        if (!current(c.caster, c.position)) {
            // Goes through the command buffer because the query is still running over these
            // entities. Shapes whose area lives on are listed, so that they are not spawned twice
            // below.
            cmd.despawn(e);
        } else {
            fallback_clouds.emplace_back(c.caster, c.position);
        }
    });
    // A monster's area shows its ability's own effects: the entries flagged
    // to start by themselves over the area, the others at each strike.
    const auto* monster_table = world.get_resource<MonsterActorVfx>();
    // Looks up the source and ability remembered for the area and asks for the caster's own
    // effects. Null means that the area is drawn as a staff's thunder area.
    auto monster_record = [&](gs_sim::SimId caster, glm::vec3 pos) -> const ActorVfx* {
        if (monster_table == nullptr) return nullptr;
        constexpr std::string_view kVia[] = {"AOEConfig"};
        for (const auto& k : memory.known)
            if (same(k.caster, k.position, caster, pos))
                return monster_actor_vfx_for_ability(world, *monster_table, library, caster, k.source, k.ability,
                                                     kVia);
        return nullptr;
    };
    auto spawn_monster = [&](const ActorVfx& record, glm::vec3 at, bool flagged) {
        // `flagged` selects between the two sets of a record: true for those that start with the
        // area, false for those that play at a strike. Calling it with the wrong value would show
        // strike effects as a standing cloud.
        std::vector<whorl::Entity> out;
        if (library == nullptr) return out;
        for (const auto& pl : record.niagara)
            if (pl.auto_activate == flagged)
                if (auto e = effects_spawn_at_offset(cmd, *library, pl, at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                                                     std::nullopt))
                    out.push_back(*e);
        return out;
    };
    auto has_cloud = [&](gs_sim::SimId c, glm::vec3 pos) {
        return std::ranges::any_of(fx.clouds, [&](const CloudRecord& r) { return same(r.caster, r.position, c, pos); });
    };
    // Clouds of the areas on screen.
    for (const auto& a : areas) {
        const glm::vec3 v = to_view(a.position);
        if (const ActorVfx* record = monster_record(a.caster, a.position)) {
            // The record is added even if no effect spawned, since has_cloud checks for the record
            // and not for effects.
            if (!has_cloud(a.caster, a.position))
                fx.clouds.push_back({a.caster, a.position, spawn_monster(*record, v, true)});
        } else if (cloud_available) {
            if (has_cloud(a.caster, a.position)) continue;
            // Also with nothing spawned, so that the area is not tried again.
            const bool fp = local && *local == a.caster;
            const EffectsSpawnContext cx{cmd, *library};
            fx.clouds.push_back({a.caster, a.position, staff_spawn_phase(table, kThunder, "cloud", fp,
                                                                         [&](std::string_view name) {
                                                                             return effects_spawn_with_beam(cx, v, name);
                                                                         })});
        } else {
            const bool exists = std::ranges::any_of(fallback_clouds, [&](const auto& c) {
                return same(c.first, c.second, a.caster, a.position);
            });
            if (exists) continue;
            whorl::Transform t;
            // Lifts the centre from the area's point to the middle of the capsule, still in the
            // simulation's units and axes. With a half height of 200 and an offset of 50 the
            // centre lies 1.5 m up, and the scale below makes the shape 4 m tall, so it reaches
            // from 0.5 m below the point to 3.5 m above it.
            t.translation = to_view(a.position + glm::vec3(0.0f, 0.0f, a.half_height - a.height_offset));
            t.scale = glm::vec3(a.radius * 0.01f, a.half_height * 0.02f, a.radius * 0.01f);
            cmd.insert(spawn_shape(cmd, assets, assets.cloud_material, t), Cloud{a.caster, a.position});
            // The spawn is still waiting in the command buffer, so the new shape is listed by
            // hand. A second area with the same caster and point in this frame then finds it.
            fallback_clouds.emplace_back(a.caster, a.position);
        }
    }
    // Strikes.
    if (const auto* fe = world.get_resource<FrameEvents>())
        for (const auto& ev : fe->events) {
            if (ev.kind != gs_sim::SimEventKind::StaffAreaStrike) continue;
            const glm::vec3 s = to_view(ev.vectors[0]);
            // The strike's point must equal the area's position exactly for this to find a
            // monster's record. If it does, the staff's strike effects and the fallback bolt are
            // both left out.
            if (const ActorVfx* record = monster_record(ev.ids[0], ev.vectors[0])) {
                spawn_monster(*record, s, false);
                continue;
            }
            staff_spawn_phase(table, kThunder, "strike", true,
                              [&](std::string_view name) { return spawn_at(cmd, library, name, s); });
            // The bolt and its light belong to the fallback look, which is chosen by whether a
            // cloud effect is usable, not by whether the strike effect spawned.
            if (cloud_available) continue;
            const glm::vec3 top = s + glm::vec3(0.0f, 7.0f, 0.0f);
            whorl::Transform t = staff_column(top, s, 0.06f);
            // A column of 7 m standing on the strike point: its centre is 3.5 m up and its Y scale
            // is the full length.
            t.translation = s + glm::vec3(0.0f, 3.5f, 0.0f);
            t.scale = glm::vec3(0.06f, 7.0f, 0.06f);
            cmd.insert(spawn_shape(cmd, assets, assets.bolt_material, t), Bolt{0.0f});
            whorl::gfx::PointLight light;
            light.color = glm::vec3(0.6f, 0.75f, 1.0f);
            light.intensity = 4'000'000.0f * kLightPowerScale;
            light.range = 12.0f;
            light.shadows_enabled = false;
            // The light carries a Bolt too, so the ageing query below removes it after the same
            // 0.18 s as the shape.
            cmd.spawn(light, whorl::Transform::from_translation(s + glm::vec3(0.0f, 2.0f, 0.0f)),
                      whorl::Visibility::Inherited, Bolt{0.0f});
        }
    // Forget the areas that ended.
    std::erase_if(memory.known, [&](const KnownArea& k) { return !current(k.caster, k.position); });
    // Bolts age and thin.
    whorl::query<whorl::Entity, Bolt&, whorl::Transform&>(world).for_each(
        [&](whorl::Entity e, Bolt& b, whorl::Transform& t) {
            // The lifetime counts seconds, while the thinning is applied once a frame: after 10
            // frames a bolt has 0.92^10 = 0.43 of its width. Bolts queued in this frame are not in
            // the world yet and start to age in the next one.
            b.age += dt;
            if (b.age >= 0.18f) {
                cmd.despawn(e);
            } else {
                t.scale.x *= 0.92f;
                t.scale.z *= 0.92f;
            }
        });
    cmd.apply(world);
}

// ---------------------------------------------------------------- beam and impacts

void staff_view_beam(whorl::World& world) {
    // Shows the local player's beam, either with library effects or with a plain column. Both the
    // beam and the fallback are decided anew each frame from the staff's action, so nothing has to
    // announce that the beam has ended.
    const auto* assets_ptr = world.get_resource<StaffAssets>();
    if (assets_ptr == nullptr) return;
    const StaffAssets assets = *assets_ptr;
    const auto* library = world.get_resource<EffectLibrary>();
    const auto* table = world.get_resource<SkillVfx>();
    const auto camera = first_camera(world);
    whorl::CommandBuffer cmd(world);
    auto& fx = world.init_resource<StaffFx>();
    // Whether the beam fires.
    bool active = false;
    std::uint8_t kind = 0;
    glm::vec3 end(0.0f), eye(0.0f);
    if (auto e = local_player_entity(world)) {
        const auto* s = world.get<gs_sim::StaffState>(*e);
        const auto pos = position_of(world, *e);
        if (s != nullptr && pos && s->action && s->spec && s->spec->laser)
            if (const auto* b = std::get_if<gs_sim::staff::Beam>(&*s->action); b && !b->stop_requested) {
                const float t = static_cast<float>(b->ticks) * kTick;
                // The start of the window counts and its end does not. At 30 ticks a second a cast
                // time of 0.5 s makes the beam appear at tick 15.
                if (s->spec->laser->cast_time <= t && t < s->spec->laser->end_time) {
                    active = true;
                    kind = static_cast<std::uint8_t>(s->spec->element);
                    end = to_view(b->end_point);
                    eye = to_view(*pos + glm::vec3(0.0f, 0.0f, 80.773f));
                }
            }
    }
    // Effects of the beam in the library.
    const bool available = active && staff_vfx_available(table, library, kind, "beam");
    // Effects hung on the camera move to the socket once it is placed.
    const bool socket = placed_weapon_socket(world).has_value();
    // Clearing the three lists makes the spawn step below run again in this same frame, now with
    // the staff as the parent. Otherwise the beam would stay fixed to the camera until it stopped.
    if (socket && fx.beam_on_camera) {
        despawn_silently(world, cmd, fx.beam_effects);
        despawn_silently(world, cmd, fx.tip_effects);
        despawn_silently(world, cmd, fx.end_effects);
    }
    if (active && available) {
        // Spawn once, then follow the end point.
        if (fx.beam_effects.empty()) {
            // Remembers how these effects were hung, for the check above. It must be set together
            // with each new spawn.
            fx.beam_on_camera = !socket;
            const auto at_tip = [&](std::string_view name) { return staff_fx_spawn_at_tip(world, cmd, camera, name); };
            auto beams = staff_spawn_phase(table, kind, "beam", true, at_tip);
            // Gives the spawned effects their end point. This is the effects' own beam component,
            // named in full to set it apart from the Beam that marks the fallback column below.
            for (whorl::Entity e : beams) cmd.insert(e, gs_client::Beam{end, 0.0f});
            auto tips = staff_spawn_phase(table, kind, "beam_tip", true, at_tip);
            auto ends = staff_spawn_phase(table, kind, "beam_end", true,
                                          [&](std::string_view name) { return spawn_at(cmd, library, name, end); });
            auto& kept = world.resource_mut<StaffFx>();
            kept.beam_effects = std::move(beams);
            kept.tip_effects = std::move(tips);
            kept.end_effects = std::move(ends);
        }
        auto& now = world.resource_mut<StaffFx>();
        // The start follows the staff or the camera through the parent, so only the far end has to
        // be moved each frame. The tip effects need no update at all.
        for (whorl::Entity e : now.beam_effects) set_beam_end(world, e, end);
        for (whorl::Entity e : now.end_effects) set_translation(world, e, end);
    } else {
        // The beam stopped.
        despawn_silently(world, cmd, fx.beam_effects);
        // Reached when the beam stops and also when the library has no effect for it. Repeating it
        // each frame costs little, as the lists are then empty.
        despawn_silently(world, cmd, fx.tip_effects);
        despawn_silently(world, cmd, fx.end_effects);
    }
    // The fallback column.
    const bool wanted = active && !available;
    std::optional<whorl::Entity> column;
    whorl::query<whorl::Entity, whorl::With<Beam>>(world).for_each([&](whorl::Entity e) {
        if (!column) column = e;
    });
    if (wanted) {
        // The eye point serves when there is no camera with a world transform. Otherwise the
        // column starts 0.22 m right of, 0.22 m below and 0.55 m ahead of the camera, about where
        // the staff is held.
        glm::vec3 start = eye;
        if (camera)
            if (const auto* g = world.get<whorl::GlobalTransform>(*camera)) {
                const glm::mat4& m = g->matrix;
                const glm::vec3 right = glm::normalize(glm::vec3(m[0])), up = glm::normalize(glm::vec3(m[1]));
                const glm::vec3 fwd = -glm::normalize(glm::vec3(m[2]));
                start = glm::vec3(m[3]) + 0.22f * right - 0.22f * up + 0.55f * fwd;
            }
        const whorl::Transform t = staff_column(start, end, 0.03f);
        // One column is moved along as long as the beam lasts; it is spawned only when none exists
        // and despawned when it is no longer wanted.
        if (column) {
            if (auto* tr = world.get_mut<whorl::Transform>(*column)) *tr = t;
        } else {
            cmd.insert(spawn_shape(cmd, assets, assets.beam_material, t), Beam{});
        }
    } else if (column) {
        cmd.despawn(*column);
    }
    cmd.apply(world);
}

// Shows beams from the staff's tip to the left hand while the local staff recharges. There is no
// fallback shape here, so the system does not need the shapes' assets.
void staff_view_recharge_effects(whorl::World& world) {
    const auto* table = world.get_resource<SkillVfx>();
    whorl::CommandBuffer cmd(world);
    auto& fx = world.init_resource<StaffFx>();
    const gs_sim::StaffState* s = local_staff(world);
    if (s == nullptr || !s->spec || !s->action || !std::holds_alternative<gs_sim::staff::Recharge>(*s->action)) {
        despawn_silently(world, cmd, fx.recharge_effects);
        // The despawns queued just above take effect only with this call, so it must come before
        // the early return.
        cmd.apply(world);
        return;
    }
    const std::uint8_t kind = static_cast<std::uint8_t>(s->spec->element);
    const auto camera = first_camera(world);
    const auto anchor = staff_fx_recharge_anchor(world, camera);
    if (!anchor) return;
    const bool socket = placed_weapon_socket(world).has_value();
    // As with the beam, effects that were hung on the camera are dropped once the staff's socket
    // is placed, and the empty list lets them spawn again on the staff.
    if (socket && fx.recharge_on_camera) despawn_silently(world, cmd, fx.recharge_effects);
    if (fx.recharge_effects.empty()) {
        fx.recharge_on_camera = !socket;
        auto shown = staff_spawn_phase(table, kind, "recharge", true, [&](std::string_view name) {
            return staff_fx_spawn_at_tip(world, cmd, camera, name);
        });
        for (whorl::Entity e : shown) cmd.insert(e, gs_client::Beam{*anchor, 0.0f});
        world.resource_mut<StaffFx>().recharge_effects = std::move(shown);
    }
    // The hand moves through the recharge, so the end point is set again each frame; the start
    // moves with the parent.
    for (whorl::Entity e : world.resource<StaffFx>().recharge_effects) set_beam_end(world, e, *anchor);
    cmd.apply(world);
}

// Answers this frame's events with one-time effects. None of them is remembered, so nothing here
// moves or removes them later.
void staff_view_hit_effects(whorl::World& world) {
    const auto* library = world.get_resource<EffectLibrary>();
    const auto* table = world.get_resource<SkillVfx>();
    const auto* fe = world.get_resource<FrameEvents>();
    if (fe == nullptr) return;
    const auto local = local_id(world);
    whorl::CommandBuffer cmd(world);
    for (const auto& ev : fe->events) {
        if (ev.kind == gs_sim::SimEventKind::Hit) {
            // Hits with another value in this byte show no staff effect.
            if (ev.bytes[2] != 0) continue;
            const auto* s = staff_of(world, ev.ids[0]);
            if (s == nullptr || !s->spec) continue;
            auto target = entity_of(world, ev.ids[1]);
            // The effect appears at the target's present position, as it is looked up through the
            // entity. A target that has already left the world gets none.
            const auto p = target ? position_of(world, *target) : std::nullopt;
            if (!p) continue;
            const bool fp = local && *local == ev.ids[0];
            staff_spawn_phase(table, static_cast<std::uint8_t>(s->spec->element), "hit", fp,
                              [&](std::string_view name) { return spawn_at(cmd, library, name, to_view(*p)); });
        } else if (ev.kind == gs_sim::SimEventKind::StaffBeamExploded) {
            const bool fp = local && *local == ev.ids[0];
            // An exploding beam uses the fire entries without looking at the caster's staff, so it
            // works even if that staff has since been put away. The point comes from the event
            // itself.
            staff_spawn_phase(table, kFire, "explode", fp, [&](std::string_view name) {
                return spawn_at(cmd, library, name, to_view(ev.vectors[0]));
            });
        }
    }
    cmd.apply(world);
}

// Compares the actors burning now with those already shown: new ones get flames, ended ones lose
// them. An actor that stops and later burns again is new once more, because its entry was erased
// in between.
void staff_view_burn_effects(whorl::World& world) {
    const auto* library = world.get_resource<EffectLibrary>();
    const auto* table = world.get_resource<SkillVfx>();
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    const auto local = local_id(world);
    whorl::CommandBuffer cmd(world);
    auto& burns = world.init_resource<BurnMap>();
    std::vector<std::pair<gs_sim::SimId, glm::vec3>> burning;
    if (index != nullptr)
        for (const auto& [raw, e] : *index)
            if (auto target = effects_burning_target(world, gs_sim::SimId{raw}, e)) burning.push_back(*target);
    for (const auto& [id, p] : burning) {
        if (burns.shown.contains(id)) continue;
        // Recorded also when nothing spawned, so that the actor is not tried again.
        std::vector<whorl::Entity> shown;
        if (library != nullptr) {
            const EffectsSpawnContext cx{cmd, *library};
            const bool fp = local && *local == id;
            // The local player sees the first-person flames on their own body, and the
            // third-person ones on others. Position and id are copied into the callback, and the
            // spawned effects follow the actor, so this system does not move them.
            shown = staff_spawn_phase(table, kFire, "burn", fp, [&, at = p, target = id](std::string_view name) {
                return effects_spawn_following(cx, at, target, name);
            });
        }
        burns.shown[id] = std::move(shown);
    }
    for (auto it = burns.shown.begin(); it != burns.shown.end();) {
        const bool still = std::ranges::any_of(burning, [&](const auto& b) { return b.first == it->first; });
        if (still) {
            ++it;
            continue;
        }
        // The flames are queued for despawn before the entry goes, as the entry holds their only
        // list. The erase returns the next entry, which is why the loop has no step of its own.
        despawn_silently(world, cmd, it->second);
        it = burns.shown.erase(it);
    }
    cmd.apply(world);
}

// ---------------------------------------------------------------- the plugin

void plugin(whorl::App& app) {
    app.init_resource<AutoCast>();
    app.init_resource<StaffFx>();
    // Runs once and also creates the StaffAssets resource, if the mesh and material collections
    // exist by then. The beam and cast systems return at once without it.
    app.add_systems(whorl::Startup, whorl::sys<&staff_view_spawn_energy_bar>());
    // The group runs after the actor views are spawned and before the particle system, so effects
    // queued and applied in a frame are there for the particles of that same frame.
    app.add_systems(whorl::Frame,
                    whorl::group(whorl::sys<&staff_view_relic_energy>(), whorl::sys<&staff_view_energy_warning>(),
                                 whorl::sys<&staff_view_beam>(), whorl::sys<&staff_view_recharge_effects>(),
                                 whorl::sys<&staff_view_cast_effects>(), whorl::sys<&staff_view_hit_effects>(),
                                 whorl::sys<&staff_view_burn_effects>())
                        .after(whorl::system_set<&combat_view_spawn_actor_views>())
                        .before(whorl::system_set<&particles>()));
}

}  // namespace gs_client::staff_view

namespace gs_client {

void staff_view_plugin(whorl::App& app) { staff_view::plugin(app); }

}  // namespace gs_client
