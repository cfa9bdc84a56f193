// The local player's footsteps: walk and crouch steps every 130 cm on the
// ground, the jump at take-off and the landing after 0.2 s in the air, each
// step chosen by the surface under the player.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "gs_client/audio/audio.hpp"
#include "gs_client/audio/audio_detail.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/maps/dungeon.hpp"
#include "gs_sim/maps/map.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_client {

using audio_detail::log;

namespace {

constexpr float kStride = 130.0f;     // cm per step sound
constexpr float kTeleport = 300.0f;   // cm in one frame: not walked
constexpr float kLandAfter = 0.2f;    // s in the air before a landing sounds
constexpr float kSurfaceRay = 300.0f;  // cm down

// Halves away from zero, as the log shows positions.
long rounded(float v) { return std::lround(v); }

// An empty result means no known surface: the ray met no map piece, the map lists no surfaces, or
// the mesh index lies past the end of the floor's list.
std::string surface_at(const MapAmbience& map, glm::vec3 at, std::optional<std::uint32_t> piece) {
    if (!piece || map.surfaces.empty()) return {};
    // The floor index is clamped to the last list, so with two lists an index of 5 reads list 1.
    // The subtraction cannot wrap, because an empty map.surfaces has already returned.
    const std::size_t floor =
        std::min<std::size_t>(gs_sim::dungeon_floor_of_x(at.x), map.surfaces.size() - 1);
    const auto& list = map.surfaces[floor];
    return *piece < list.size() ? list[*piece] : std::string{};
}

}  // namespace

// Casts a ray down from the given position, turns the mesh index of the map piece it meets into a
// surface name, and looks up the sound ids for this event on that surface.
std::optional<whorl::Entity> audio_surface_footstep(SoundPlayer& player, std::string_view event,
                                                    glm::vec3 at) {
    whorl::World& world = player.world;
    whorl::physics::QueryFilter filter;
    // Only map pieces can be hit, so another body in the ray's way does not decide the surface.
    filter.predicate = [&world](whorl::Entity e) { return world.get<gs_sim::MapPiece>(e) != nullptr; };
    std::optional<std::uint32_t> piece;
    // A world without collision (a menu, a test) has nothing underfoot.
    const bool collides = world.has_resource<whorl::physics::PhysicsWorld>();
    if (auto hit = collides ? whorl::physics::cast_ray(world, at, glm::vec3(0.0f, 0.0f, -1.0f), kSurfaceRay,
                                                       true, filter)
                            : std::nullopt) {
        if (const auto* mp = world.get<gs_sim::MapPiece>(hit->entity)) piece = mp->mesh;
    }
    const std::string surface = surface_at(world.resource<MapAmbience>(), at, piece);
    auto& memory = world.resource_mut<AudioMemory>();
    // An unset surface counts as a change, while further steps on the same surface log nothing.
    // surface_piece therefore keeps the mesh of the step on which the name last changed.
    if (!memory.surface || *memory.surface != surface) {
        log.info("footsteps: on {} (mesh {} at [{}, {}, {}])", surface.empty() ? "the default" : surface,
                 piece ? fmt::format("Some({})", *piece) : std::string("None"), rounded(at.x), rounded(at.y),
                 rounded(at.z));
        memory.surface = surface;
        memory.surface_piece = piece ? static_cast<std::int32_t>(*piece) : -1;
    }
    std::vector<std::uint64_t> ids;
    const auto& table = world.resource<FootstepTable>();
    if (auto entry = table.events.find(event); entry != table.events.end()) {
        auto row = entry->second.surfaces.find(surface);
        // A surface without a row of its own takes the event's fallback row. If that is missing
        // too, or the event is not in the table, ids stays empty and the cue is still requested
        // with the word lists.
        if (row == entry->second.surfaces.end()) row = entry->second.surfaces.find(entry->second.fallback);
        if (row != entry->second.surfaces.end()) ids = row->second;
    }
    static const WordLists kBootsStone{{"Boots", "Stone"}, {"Stone"}};
    return audio_play_cue(player, std::nullopt, event, kBootsStone, ids, false);
}

void audio_footsteps(whorl::World& world) {
    auto id = audio_detail::local_player(world);
    if (!id) return;
    auto e = audio_detail::entity_of(world, *id);
    if (!e) return;
    const auto* pos = world.get<whorl::physics::Position>(*e);
    const auto* state = world.get<gs_sim::CharacterState>(*e);
    if (pos == nullptr || state == nullptr) return;
    const glm::vec3 now_at = pos->value;
    const bool on_ground = state->grounded;
    const bool crouched = state->crouching;
    const float rising = state->velocity.z;
    auto& steps = world.resource_mut<Steps>();
    const bool had_last = steps.has_last;
    const glm::vec3 last = steps.last;
    // Stored ahead of the early returns below, so a teleport is measured on one frame only and the
    // next frame compares with the new place.
    steps.has_last = true;
    steps.last = now_at;
    // The first frame only takes over the ground state, so a player who starts on the ground is
    // not heard landing.
    if (!had_last) {
        steps.grounded = on_ground;
        return;
    }
    // Height is left out, so climbing or falling adds nothing to the stride.
    const float d = glm::length(glm::vec2(now_at.x - last.x, now_at.y - last.y));
    if (d > kTeleport) {
        steps.walked = 0.0f;
        return;
    }
    std::optional<std::string_view> surface_event;
    bool jump = false;
    if (on_ground) {
        if (steps.grounded) {
            steps.walked += d;
            if (steps.walked >= kStride) {
                // The remainder carries over to the next step: 125 cm walked plus 10 makes 135,
                // which sounds one step and leaves 5.
                steps.walked -= kStride;
                surface_event = crouched ? "Play_Footstep_Crouch_1P" : "Play_Footstep_Walk_1P";
            }
        } else {
            steps.grounded = true;
            if (steps.air_time >= kLandAfter) surface_event = "Play_Footstep_Land_1P";
            steps.air_time = 0.0f;
            steps.walked = 0.0f;
        }
    } else {
        // Counted before the return below, so the take-off frame and the later airborne frames
        // both add to the time that the landing compares with kLandAfter.
        steps.air_time += audio_detail::frame_delta(world);
        if (!steps.grounded) return;
        steps.grounded = false;
        // Leaving the ground without upward speed, as when walking off a ledge, makes no jump
        // sound.
        jump = rising > 0.0f;
        steps.walked = 0.0f;
    }
    if (!surface_event && !jump) return;
    audio_detail::with_player(world, [&](SoundPlayer& player) {
        if (surface_event) audio_surface_footstep(player, *surface_event, now_at);
        if (jump) audio_detail::play_2d(player, "Play_Footstep_Jump_Common_1P");
    });
}

}  // namespace gs_client
