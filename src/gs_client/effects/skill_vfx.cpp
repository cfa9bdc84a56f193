/*
 * Plays skill effects from a JSON table that gives a skill its triggers, with a phase, an effect,
 * a socket and a view. The table is read at start-up; after that one system turns simulation
 * events into effects, and another compares the present buffs and areas with those of its last
 * run. Both use the placement functions, which hang an effect on a first-person socket, let it
 * follow an actor or leave it at a point. SkillVfxState carries held effects and tracked
 * projectiles between frames. Sockets are looked up before effects are placed, and followers move
 * last.
 */
#include "gs_client/effects/skill_vfx.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>
#include <tuple>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_access.hpp>
#include <glm/mat3x3.hpp>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/dev_switches.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_client/world/map_view.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/commands.hpp"
#include "whorl/json_document.hpp"
#include "whorl/log.hpp"
#include "whorl/name.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/system.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

constexpr whorl::Logger log{"gs_client::skill_vfx"};

// The position in this list is the skill number used as the table key and compared with the skill
// bytes of events, so the order must not change. Pyroblast, for example, stands at index 12, which
// is kPyroblast.
constexpr std::array<std::string_view, 29> kSkillNames{
    "Whirlwind",    "Charge",       "WarCry",        "Inspire",          "Rend",        "FlyingSwords",
    "BladeWaltz",   "PetrifyingPoison", "FadeIntoVoid", "FlyingBlades",  "SwiftConcealment",
    "ShadowVeil",   "Pyroblast",    "FlameShock",    "Blizzard",         "IceBarrier",  "FrostTorment",
    "IceArmor",     "Oracle",       "DivineProtection", "HealSingle",   "Guardian",    "WraithRing",
    "SoulChain",    "SoulStorm",    "WildAwakening", "ForceOfNature",    "ShadowPounce", "Rejuvenation"};
// As with the skills, the position is the staff number under which the triggers are stored.
constexpr std::array<std::string_view, 3> kStaffNames{"Fire", "Ice", "Thunder"};
// A staff trigger whose phase is not in this list is dropped on reading. The text itself is kept
// and compared later, so there is no enum for it.
constexpr std::array<std::string_view, 11> kStaffPhases{"aim",     "hit",     "beam",     "burn",
                                                        "cloud",   "strike",  "release",  "explode",
                                                        "beam_end", "beam_tip", "recharge"};
// Indexed directly by the value of SkillVfxPhaseTag, so the order has to follow that enum.
constexpr std::array<std::string_view, 13> kPhaseNames{"Charge", "Hold",     "Reach",     "Cast",  "Projectile",
                                                       "Impact", "Burst",    "Hit",       "Buff",  "BuffSelf",
                                                       "BuffStart", "End",   "Area"};

// These are indices into kSkillNames and must move with it.
constexpr std::uint8_t kPyroblast = 12, kBlizzard = 14, kFrostTorment = 16, kOracle = 18, kHealSingle = 20,
                       kRend = 4;

// For these skills SkillUsed begins a charge with held effects, and the cast effects wait for
// ClassSkillCast. For the others SkillUsed plays the cast at once.
bool chargeable(std::uint8_t skill) {
    return skill == kPyroblast || skill == kFrostTorment || skill == kHealSingle;
}

// Simulation positions are in centimetres with Z up, the view has Y up and a hundredth of the
// scale. So (100, 200, 300) becomes (1, 3, 2).
glm::vec3 to_view(glm::vec3 p) { return {p.x * 0.01f, p.z * 0.01f, p.y * 0.01f}; }

std::string cm_text(glm::vec3 p) {
    return fmt::format("[{:.0f}, {:.0f}, {:.0f}]", p.x, p.y, p.z);
}

// An unsigned 8-bit decimal number with an optional leading "+".
std::optional<std::uint8_t> level_of(std::string_view t) {
    // from_chars does not accept a plus sign, so it is taken off first. "+2" gives 2, while "",
    // "+", "-1" and "256" give nullopt.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    for (char c : t)
        if (c < '0' || c > '9') return std::nullopt;
    unsigned v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc{} || end != t.data() + t.size() || v > 255) return std::nullopt;
    return static_cast<std::uint8_t>(v);
}

// Returns null for a value that is not an object as well as for a missing key. The pointer refers
// into v and is valid only as long as v is.
const whorl::json::Document* member(const whorl::json::Document& v, std::string_view key) {
    if (!v.is_object()) return nullptr;
    auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

// A missing or unknown view counts as Both, so such a trigger plays for the local player and for
// others.
SkillVfxView view_of(const whorl::json::Document& t) {
    const auto* v = member(t, "view");
    if (v != nullptr && v->is_string()) {
        const auto& s = v->get_ref<const std::string&>();
        if (s == "1st") return SkillVfxView::FirstPerson;
        if (s == "3rd") return SkillVfxView::ThirdPerson;
    }
    return SkillVfxView::Both;
}

std::optional<std::string> text_of(const whorl::json::Document& t, std::string_view key) {
    const auto* v = member(t, key);
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// Phase and effect are required, and without a valid one the trigger is dropped. A missing socket
// is classified from empty text and becomes Other; the remaining fields fall back to their
// defaults.
std::optional<SkillVfxTrigger> skill_trigger(const whorl::json::Document& t) {
    auto phase_text = text_of(t, "phase");
    if (!phase_text) return std::nullopt;
    auto phase = skill_vfx_parse_phase(*phase_text);
    if (!phase) return std::nullopt;
    auto effect = text_of(t, "effect");
    if (!effect) return std::nullopt;
    SkillVfxTrigger out;
    out.effect = std::move(*effect);
    out.phase = *phase;
    out.socket = skill_vfx_classify_socket(text_of(t, "socket").value_or(""));
    if (const auto* up = member(t, "up_cm"); up != nullptr && up->is_number()) out.up_cm = up->get<float>();
    out.view = view_of(t);
    return out;
}

std::optional<StaffVfxTrigger> staff_trigger(const whorl::json::Document& t) {
    auto phase = text_of(t, "phase");
    if (!phase) return std::nullopt;
    bool known = false;
    for (auto p : kStaffPhases) known = known || *phase == p;
    if (!known) return std::nullopt;
    auto effect = text_of(t, "effect");
    if (!effect) return std::nullopt;
    return StaffVfxTrigger{std::move(*phase), std::move(*effect), view_of(t)};
}

// Fills out with the triggers of one section, keyed by the index of the name in names. Unknown
// names and triggers that read refuses are skipped one by one. The map entry is created only with
// the first accepted trigger, so a skill without a usable trigger has no entry and is not counted
// in the log.
template <class Read, class Out>
void read_section(const whorl::json::Document& doc, std::string_view key, std::span<const std::string_view> names,
                  Read read, Out& out) {
    const auto* section = member(doc, key);
    if (section == nullptr || !section->is_object()) return;
    for (const auto& [name, value] : section->items()) {
        std::optional<std::uint8_t> kind;
        for (std::size_t i = 0; i < names.size() && !kind; ++i)
            if (names[i] == name) kind = static_cast<std::uint8_t>(i);
        if (!kind) continue;
        const auto* triggers = member(value, "triggers");
        if (triggers == nullptr || !triggers->is_array()) continue;
        for (const auto& t : *triggers) {
            if (auto tr = read(t)) out[*kind].push_back(std::move(*tr));
        }
    }
}

// Follows the id through the index to a living entity and its position, in centimetres. A gap at
// one of these steps gives nullopt, which callers treat as the actor being gone.
std::optional<glm::vec3> position_of(const whorl::World& world, gs_sim::SimId id) {
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    if (index == nullptr) return std::nullopt;
    auto e = index->get(id);
    if (!e || !world.is_alive(*e)) return std::nullopt;
    const auto* p = world.get<whorl::physics::Position>(*e);
    if (p == nullptr) return std::nullopt;
    return p->value;
}

// The world scale of a global transform: the basis columns' lengths, X
// negative for a mirrored basis, each kept at least 0.0001 in size.
glm::vec3 world_scale(const whorl::GlobalTransform* g) {
    if (g == nullptr) return glm::vec3(1.0f);
    const glm::mat3 b(g->matrix);
    glm::vec3 s(glm::length(b[0]), glm::length(b[1]), glm::length(b[2]));
    if (glm::determinant(b) < 0.0f) s.x = -s.x;
    // The lower bound matters because skill_vfx_spawn_on_socket divides by this scale. The sign is
    // kept, so a mirrored X of -0.00001 becomes -0.0001.
    for (int i = 0; i < 3; ++i) s[i] = std::copysign(std::max(std::fabs(s[i]), 0.0001f), s[i]);
    return s;
}

// While the local player is unknown, every actor counts as someone else: third-person triggers
// play and first-person ones do not.
bool plays_for(const SkillVfxContext& cx, SkillVfxView view, gs_sim::SimId actor) {
    const bool local = cx.local && *cx.local == actor;
    switch (view) {
        case SkillVfxView::FirstPerson: return local;
        case SkillVfxView::ThirdPerson: return !local;
        case SkillVfxView::Both: return true;
    }
    return true;
}

// Shortest rotation that turns a onto b; both must have a length above zero, as they are
// normalized here. The quaternion (1 + cos, cross product) is normalized at the end, which halves
// the angle. For X onto Y it is (1, 0, 0, 1) before normalizing, a quarter turn about Z.
glm::quat arc(glm::vec3 a, glm::vec3 b) {
    a = glm::normalize(a);
    b = glm::normalize(b);
    const float c = glm::dot(a, b);
    // For opposite directions the cross product vanishes and gives no axis, so a half turn about
    // some perpendicular axis is used. If a lies along X, the first cross product is zero too, and
    // Y is tried instead.
    if (c < -0.999999f) {
        glm::vec3 axis = glm::cross(glm::vec3(1, 0, 0), a);
        if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(glm::vec3(0, 1, 0), a);
        return glm::angleAxis(3.14159265f, glm::normalize(axis));
    }
    const glm::vec3 x = glm::cross(a, b);
    return glm::normalize(glm::quat(1.0f + c, x.x, x.y, x.z));
}

// The pointers refer into the table, in file order, and hold only while the table is not changed.
// A skill without triggers gives an empty list.
std::vector<const SkillVfxTrigger*> triggers_of(const SkillVfx& table, std::uint8_t skill) {
    std::vector<const SkillVfxTrigger*> out;
    auto it = table.skills.find(skill);
    if (it == table.skills.end()) return out;
    for (const auto& t : it->second) out.push_back(&t);
    return out;
}

// With a level known, a trigger without level or of that level plays; with
// none, only those without level.
bool level_rule(const SkillVfxPhase& p, SkillVfxPhaseTag tag, std::optional<std::uint8_t> level) {
    if (p.tag != tag) return false;
    // With level 2 known, "impact" and "impact2" pass and "impact1" does not. With no level known,
    // only "impact" passes.
    if (!p.level) return true;
    return level && *p.level == *level;
}

// Only queues the removals, which happen when the command buffer is applied. Effects that have
// already gone are passed over.
void despawn_all(whorl::CommandBuffer& cmd, const whorl::World& world, const std::vector<whorl::Entity>& list) {
    for (auto e : list)
        if (world.is_alive(e)) cmd.despawn_recursive(e);
}

}  // namespace

// ---- the table

std::string skill_vfx_phase_text(const SkillVfxPhase& p) {
    const auto name = kPhaseNames[static_cast<std::size_t>(p.tag)];
    if (p.level) return fmt::format("{}({})", name, *p.level);
    return std::string(name);
}

// Turns the phase text of the table into a tag and a level. The three groups differ in the level:
// the first takes none, the second requires one, the third may have one.
std::optional<SkillVfxPhase> skill_vfx_parse_phase(std::string_view t) {
    using T = SkillVfxPhaseTag;
    static constexpr std::array<std::pair<std::string_view, T>, 7> kFixed{
        {{"burst", T::Burst}, {"hit", T::Hit}, {"buff", T::Buff}, {"buff_self", T::BuffSelf},
         {"buff_start", T::BuffStart}, {"end", T::End}, {"area", T::Area}}};
    // These are compared as whole words, so "buff_self" is not mistaken for "buff" with something
    // after it.
    for (auto [name, tag] : kFixed)
        if (t == name) return SkillVfxPhase{tag, std::nullopt};
    static constexpr std::array<std::pair<std::string_view, T>, 3> kRequired{
        {{"charge", T::Charge}, {"hold", T::Hold}, {"reach", T::Reach}}};
    for (auto [name, tag] : kRequired) {
        if (!t.starts_with(name)) continue;
        auto level = level_of(t.substr(name.size()));
        // Once the prefix matches, a bad rest refuses the whole text. "charge0" and "hold+1" are
        // accepted, "charge" alone is not.
        if (!level) return std::nullopt;
        return SkillVfxPhase{tag, level};
    }
    static constexpr std::array<std::pair<std::string_view, T>, 3> kOptional{
        {{"cast", T::Cast}, {"projectile", T::Projectile}, {"impact", T::Impact}}};
    for (auto [name, tag] : kOptional) {
        if (!t.starts_with(name)) continue;
        auto rest = t.substr(name.size());
        // Without a number the level stays empty, which is not the same as level 0: "cast" gives
        // no level, "cast0" gives level 0 and "castx" is refused.
        if (rest.empty()) return SkillVfxPhase{tag, std::nullopt};
        auto level = level_of(rest);
        if (!level) return std::nullopt;
        return SkillVfxPhase{tag, level};
    }
    return std::nullopt;
}

// Sorts free socket names into a few places, ignoring ASCII case. The first matching test wins, so
// the order counts: "VFX-Priest_HandRight" is a Tip, because the staff prefixes are tested before
// the right hand. Empty text ends as Other.
SkillVfxSocket skill_vfx_classify_socket(std::string_view text) {
    std::string s(text);
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto has = [&](std::string_view w) { return s.find(w) != std::string::npos; };
    auto starts = [&](std::string_view w) { return std::string_view(s).starts_with(w); };
    using S = SkillVfxSocket;
    if (has("handleft") || starts("weapon_l")) return S::LeftHand;
    if (starts("vfx-priest") || starts("vfx-druid") || starts("vfx_swordmaster") || has("help05") ||
        s == "thundercast" || s == "firestart")
        return S::Tip;
    if (has("handright") || starts("hand_r") || starts("weapon_r")) return S::RightHand;
    if (s == "root") return S::Root;
    if (has("head")) return S::Head;
    return S::Other;
}

// No text means that the file was not there. That case and invalid JSON each log a warning and
// give an empty table, so the game runs on without skill effects.
SkillVfx skill_vfx_from_text(std::optional<std::string_view> text, const gs_sim::AssetRoot& root) {
    SkillVfx table;
    std::optional<whorl::json::Document> doc;
    if (text) {
        auto parsed = whorl::json::parse_document(*text);
        if (parsed) {
            doc = std::move(*parsed);
        } else {
            log.warn("{} is not valid JSON ({}); no skill effects", (root.root / std::string(kSkillVfxFile)).string(),
                     parsed.error());
        }
    } else {
        log.warn("no {} (EXTRACTION.md says how to prepare it); no skill effects",
                 (root.root / std::string(kSkillVfxFile)).string());
    }
    if (doc) {
        read_section(*doc, "skills", kSkillNames, skill_trigger, table.skills);
        read_section(*doc, "staffs", kStaffNames, staff_trigger, table.staffs);
    }
    log.info("skill effects for {} skills", table.skills.size());
    return table;
}

void skill_vfx_load(whorl::World& world) {
    auto root = gs_sim::process_asset_root();
    std::optional<std::string> text;
    if (data_file_if_exists(root, kSkillVfxFile)) text = root.read(kSkillVfxFile);
    // The view passed here points into the local text, which outlives the call.
    world.insert_resource(skill_vfx_from_text(text ? std::optional<std::string_view>(*text) : std::nullopt, root));
}

// The names are views into the table and must not be kept beyond it. An unknown staff gives an
// empty list.
std::vector<std::tuple<std::string_view, std::string_view, SkillVfxView>> skill_vfx_staff_entries(
    const SkillVfx& table, std::uint8_t staff) {
    std::vector<std::tuple<std::string_view, std::string_view, SkillVfxView>> out;
    auto it = table.staffs.find(staff);
    if (it == table.staffs.end()) return out;
    for (const auto& t : it->second) out.emplace_back(t.phase, t.effect, t.view);
    return out;
}

bool skill_vfx_view_fits(SkillVfxView view, bool first_person) {
    if (view == SkillVfxView::Both) return true;
    return first_person ? view == SkillVfxView::FirstPerson : view == SkillVfxView::ThirdPerson;
}

// Spawns each trigger of the phase that fits the view, not just one, and returns the first entity
// that spawn really delivered. If the first spawn gives nullopt and the second an entity, the
// second is returned.
std::optional<whorl::Entity> effects_spawn_staff_phase(
    const std::vector<StaffVfxTrigger>& triggers, std::string_view phase, bool first_person,
    const std::function<std::optional<whorl::Entity>(std::string_view effect)>& spawn) {
    std::optional<whorl::Entity> first;
    for (const auto& t : triggers) {
        if (t.phase != phase || !skill_vfx_view_fits(t.view, first_person)) continue;
        auto e = spawn(t.effect);
        if (!first) first = e;
    }
    return first;
}

// ---- placement

SkillVfxContext skill_vfx_context(const whorl::World& world) {
    SkillVfxContext cx;
    if (const auto* l = world.get_resource<LocalPlayer>()) cx.local = l->id;
    cx.library = world.get_resource<EffectLibrary>();
    if (const auto* s = world.get_resource<FpSockets>()) cx.sockets = *s;
    cx.world = &world;
    // The query takes a world that is not const, but here it only reads. If there are several
    // player cameras, the first one found is kept.
    whorl::query<whorl::Entity, whorl::With<PlayerCamera>>(const_cast<whorl::World&>(world))
        .for_each([&](whorl::Entity e) {
            if (!cx.camera) cx.camera = e;
        });
    return cx;
}

// Places one trigger at an actor. A hand or tip socket of the local player is attached to the
// first-person body, or to the camera if the socket cannot be used. Everything else stands at pos
// plus a height and follows the actor. Returns nullopt if the view does not fit, the library is
// missing, the effect does not spawn or a needed position is absent.
std::optional<whorl::Entity> skill_vfx_spawn_on_socket(const SkillVfxContext& cx, whorl::CommandBuffer& commands,
                                                       const SkillVfxTrigger& trigger, gs_sim::SimId actor,
                                                       std::optional<glm::vec3> pos) {
    if (!plays_for(cx, trigger.view, actor)) return std::nullopt;
    log.debug("skill vfx {} {} on SimId({})", skill_vfx_phase_text(trigger.phase), trigger.effect, actor.value);
    if (cx.library == nullptr) return std::nullopt;
    const bool local = cx.local && *cx.local == actor;
    using S = SkillVfxSocket;
    if (local && (trigger.socket == S::LeftHand || trigger.socket == S::RightHand || trigger.socket == S::Tip)) {
        // A stored socket may belong to a body that has since been removed. It must also have a
        // global transform, because its scale is read from that below.
        auto usable = [&](std::optional<whorl::Entity> e) -> std::optional<whorl::Entity> {
            if (!e || cx.world == nullptr || !cx.world->is_alive(*e) ||
                cx.world->get<whorl::GlobalTransform>(*e) == nullptr)
                return std::nullopt;
            return e;
        };
        std::optional<whorl::Entity> first;
        // Both offsets are in metres: offset is relative to the socket, fallback to the camera.
        // The fallback replaces the offset when the camera becomes the parent.
        glm::vec3 offset(0.0f), fallback(0.0f);
        switch (trigger.socket) {
            case S::LeftHand:
                first = cx.sockets.left_hand;
                offset = {0.0f, -0.03f, -0.15f};
                fallback = {-0.24f, -0.22f, -0.5f};
                break;
            case S::RightHand:
                // The weapon point is preferred, with the bare hand used only when no weapon point
                // has been found.
                first = cx.sockets.weapon_point ? cx.sockets.weapon_point : cx.sockets.right_hand;
                fallback = {0.24f, -0.24f, -0.5f};
                break;
            default:
                // The tip lies along the held staff's length, which its mount
                // turns onto the socket's Z.
                first = cx.sockets.weapon_point;
                offset = skill_vfx_staff_tip();
                fallback = {0.28f, 0.08f, -0.65f};
                break;
        }
        std::optional<whorl::Entity> parent = usable(first);
        if (!parent && cx.camera && cx.world != nullptr && cx.world->is_alive(*cx.camera)) {
            parent = cx.camera;
            offset = fallback;
        }
        if (parent) {
            offset.y += trigger.up_cm * 0.01f;
            // The parent's scale is divided out, so that the offset and size of the effect stay
            // the same in the world. Under a parent scaled by 0.01, the left-hand offset (0,
            // -0.03, -0.15) becomes (0, -3, -15) and the effect is scaled by 100.
            const glm::vec3 scale = world_scale(cx.world->get<whorl::GlobalTransform>(*parent));
            const glm::vec3 local_pos = offset / scale;
            auto e = effects_spawn_named(commands, *cx.library, trigger.effect, local_pos, glm::quat(1, 0, 0, 0),
                                         std::nullopt, 1.0f);
            if (!e) return std::nullopt;
            // Replaces the transform of the spawned effect, in order to add the inverse scale to
            // the same position.
            whorl::Transform t;
            t.translation = local_pos;
            t.scale = glm::vec3(1.0f) / scale;
            commands.insert(*e, t);
            effects_scale_lights(commands, *e, 0.08f);
            commands.set_parent(*e, *parent);
            return e;
        }
        if (!pos) return std::nullopt;
        // Neither a socket nor a camera: at the actor, height 0.
        const float h = trigger.up_cm;
        auto e = effects_spawn_named(commands, *cx.library, trigger.effect, to_view(*pos + glm::vec3(0, 0, h)),
                                     glm::quat(1, 0, 0, 0), std::nullopt, 1.0f);
        // Follow lets skill_vfx_follow move the effect with the actor, and remove it once the
        // actor has no position left.
        if (e) commands.insert(*e, Follow{actor, h, false});
        return e;
    }
    if (!pos) return std::nullopt;
    // Heights in centimetres from the actor's position: 85 below for the root, 60 above for the
    // head. A head trigger with up_cm 20 thus stands 80 above it.
    const float base = trigger.socket == S::Root ? -85.0f : trigger.socket == S::Head ? 60.0f : 0.0f;
    const float h = base + trigger.up_cm;
    auto e = effects_spawn_named(commands, *cx.library, trigger.effect, to_view(*pos + glm::vec3(0, 0, h)),
                                 glm::quat(1, 0, 0, 0), std::nullopt, 1.0f);
    if (e) commands.insert(*e, Follow{actor, h, false});
    return e;
}

// Leaves the effect at a fixed simulation point, with no Follow and no test of the trigger's view.
// Callers that want it moved or removed keep the returned entity.
std::optional<whorl::Entity> skill_vfx_spawn_at_point(const SkillVfxContext& cx, whorl::CommandBuffer& commands,
                                                      const SkillVfxTrigger& trigger, glm::vec3 point,
                                                      glm::quat rotation) {
    log.debug("skill vfx {} {} at {}", skill_vfx_phase_text(trigger.phase), trigger.effect, cm_text(point));
    if (cx.library == nullptr) return std::nullopt;
    return effects_spawn_named(commands, *cx.library, trigger.effect, to_view(point), rotation, std::nullopt, 1.0f);
}

glm::vec3 skill_vfx_staff_tip() { return fp_mount_rotation() * glm::vec3(0.0f, 0.515f, 0.0f); }

// The axes are swapped as in to_view, but without the scale, since arc normalizes both directions.
// Neither may be zero.
glm::quat skill_vfx_view_arc(glm::vec3 from_sim, glm::vec3 to_sim) {
    return arc(glm::vec3(from_sim.x, from_sim.z, from_sim.y), glm::vec3(to_sim.x, to_sim.z, to_sim.y));
}

// The offset in seconds becomes whole milliseconds with at least four digits, so "a" at 0.05 gives
// "a_0050" and at 1.25 gives "a_1250". Negative offsets become 0 before the conversion, because a
// negative double has no defined unsigned value.
std::string skill_vfx_shot_name(std::string_view name, float offset) {
    const double ms = std::round(static_cast<double>(offset) * 1000.0);
    const auto v = ms < 0.0 ? std::uint64_t{0} : static_cast<std::uint64_t>(ms);
    return fmt::format("{}_{:04}", name, v);
}

// ---- systems

void skill_vfx_find_sockets(whorl::World& world) {
    const auto* views = world.get_resource<SkillVfxViews>();
    auto& seen = world.init_resource<SkillVfxNamesSeen>();
    const whorl::Tick since = seen.tick;
    seen.tick = world.change_tick();
    if (views == nullptr || !views->is_fp_body) return;
    std::vector<std::pair<whorl::Entity, std::string>> names;
    whorl::query<whorl::Entity, const whorl::EntityName&, whorl::Added<whorl::EntityName>>(world, since)
        .for_each([&](whorl::Entity e, const whorl::EntityName& n) {
            if (n.value == "Bip001-L-Hand" || n.value == "Point_Weapon_R01" || n.value == "Bip001-R-Hand")
                names.emplace_back(e, n.value);
        });
    auto& sockets = world.resource_mut<FpSockets>();
    for (const auto& [e, name] : names) {
        std::optional<whorl::Entity>* slot = name == "Bip001-L-Hand"      ? &sockets.left_hand
                                             : name == "Point_Weapon_R01" ? &sockets.weapon_point
                                                                          : &sockets.right_hand;
        // The same bone names can occur on other models, so the parents are walked upwards until
        // the first-person body is found. A bone that reaches the top without it is ignored.
        for (const auto* p = world.get<whorl::Parent>(e); p != nullptr; p = world.get<whorl::Parent>(p->entity)) {
            if (views->is_fp_body(world, p->entity)) {
                *slot = e;
                break;
            }
        }
    }
}

// Moves following effects to their actors, smoothed between simulation ticks. Moves and removals
// are collected during the query and carried out after it, so that the world does not change while
// it is being walked.
void skill_vfx_follow(whorl::World& world) {
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    const auto* fixed = world.get_resource<whorl::FixedTime>();
    float a = 1.0f;
    if (fixed != nullptr) {
        const double step = fixed->timestep.as_secs_f64();
        // The share of the next tick that has already passed, at most 1. With a step of 1/30 s and
        // 1/60 s left over, a is 0.5 and the effect stands halfway between the previous and the
        // current position. Without fixed time the current position is used.
        a = step > 0.0 ? static_cast<float>(std::min(1.0, fixed->overstep.as_secs_f64() / step)) : 1.0f;
    }
    std::vector<whorl::Entity> gone;
    std::vector<std::pair<whorl::Entity, glm::vec3>> moves;
    whorl::query<whorl::Entity, const Follow&, const whorl::Transform&>(world).for_each(
        [&](whorl::Entity e, const Follow& f, const whorl::Transform&) {
            auto target = index ? index->get(f.target) : std::nullopt;
            const auto* pos = target && world.is_alive(*target) ? world.get<whorl::physics::Position>(*target) : nullptr;
            if (pos == nullptr) {
                gone.push_back(e);
                return;
            }
            glm::vec3 p = pos->value;
            if (const auto* prev = world.get<PrevPosition>(*target)) {
                const glm::vec3 d = pos->value - prev->value;
                // The limit is 300 cm squared. An actor that moved that far or further in one tick
                // is taken to have jumped, and the effect goes straight to the new place instead
                // of sliding across.
                if (glm::dot(d, d) < 90000.0f) p = pos->value * a + prev->value * (1.0f - a);
            }
            moves.emplace_back(e, to_view(p + glm::vec3(0, 0, f.height_cm)));
        });
    for (auto [e, t] : moves)
        if (auto* tr = world.get_mut<whorl::Transform>(e)) tr->translation = t;
    for (auto e : gone) world.despawn_recursive(e);
}

void skill_vfx_auto_release(whorl::World& world) {
    const auto* ar = world.get_resource<AutoRelease>();
    const auto* local = world.get_resource<LocalPlayer>();
    if (ar == nullptr || !ar->seconds || local == nullptr || !local->id) return;
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    auto e = index ? index->get(*local->id) : std::nullopt;
    if (!e || !world.is_alive(*e)) return;
    const auto* kit = world.get<gs_sim::ClassKit>(*e);
    if (kit == nullptr || !kit->charging.active()) return;
    // Counts 30 ticks as one second: with seconds at 1.0, 29 ticks give about 0.97 and do nothing,
    // and the 30th brings the release. It goes through the command queue and not into the kit
    // directly.
    if (*ar->seconds <= static_cast<float>(kit->charging.ticks) * 0.033333335f) {
        world.resource_mut<gs_sim::CommandQueue>().push(
            gs_sim::cmd::ReleaseClassSkill{*local->id, kit->charging.kind});
    }
}

// Works in two stages kept in SkillVfxShotsState. First it waits for the chosen event and notes
// the time, then it requests a picture as each offset from that moment is reached. Both may happen
// in the same run.
void skill_vfx_shots(whorl::World& world) {
    const auto* shots = world.get_resource<VfxShots>();
    if (shots == nullptr) return;
    auto& st = world.init_resource<SkillVfxShotsState>();
    float t = 0.0f;
    if (const auto* rt = world.get_resource<whorl::RealTime>()) t = rt->time.elapsed_secs();
    if (!st.trigger) {
        const auto* local = world.get_resource<LocalPlayer>();
        const auto* index = world.get_resource<gs_sim::SimIndex>();
        const auto* events = world.get_resource<FrameEvents>();
        if (events == nullptr) return;
        using K = gs_sim::SimEventKind;
        for (const auto& ev : events->events) {
            bool counts = false;
            if (!shots->monster_attack) {
                const bool by_player = local != nullptr && local->id && ev.ids[0] == *local->id;
                switch (ev.kind) {
                    case K::CombatAction:
                    case K::DrinkStarted:
                    case K::SkillUsed:
                    case K::StaffPhase:
                    case K::ThrowLanded:
                    case K::WeaponEffect:
                    case K::StaffStartRefused: counts = by_player; break;
                    // Only switching the torch on counts, not switching it off.
                    case K::TorchToggled: counts = by_player && ev.bytes[0] != 0; break;
                    default: break;
                }
            } else if (ev.kind == K::MonsterAbilityStarted && index != nullptr) {
                auto m = index->get(ev.ids[0]);
                const auto* kit = m && world.is_alive(*m) ? world.get<gs_sim::MonsterKit>(*m) : nullptr;
                // The event carries an index into the monster's ability list, so it is checked
                // against the size before use. The wanted attack needs to match only a part of the
                // ability's name.
                if (kit != nullptr && ev.bytes[0] < kit->abilities.size()) {
                    counts = kit->abilities[ev.bytes[0]].name.find(*shots->monster_attack) != std::string::npos;
                }
            }
            if (!counts) continue;
            // skip matching events are passed over first, so with skip 2 the third one starts the
            // clock. Later matches in the same frame are counted but do not move the start.
            if (st.seen == shots->skip && !st.trigger) st.trigger = t;
            ++st.seen;
        }
        if (!st.trigger) return;
    }
    auto* req = world.get_resource_mut<ShotRequests>();
    if (req == nullptr) return;
    while (st.next < shots->times.size()) {
        const float d = shots->times[st.next];
        // The offsets are taken in list order and the loop stops at the first one not yet due, so
        // they should ascend. With 0.1, 0.2 and 0.5 and 0.25 s elapsed, a slow frame requests two
        // pictures at once and waits for the third.
        if (t - *st.trigger < d) break;
        req->queue.push_back(skill_vfx_shot_name(shots->name, d));
        ++st.next;
    }
    if (st.next >= shots->times.size()) req->done = true;
}

// Handles the frame's events first, then the projectiles in flight. The order matters: a Despawned
// event needs the tracked data of its projectile before the clean-up at the end erases it. Spawns
// and removals are queued and applied together at the end.
void skill_vfx_play_events(whorl::World& world) {
    const auto* table = world.get_resource<SkillVfx>();
    const auto* events = world.get_resource<FrameEvents>();
    if (table == nullptr || events == nullptr) return;
    const SkillVfxContext cx = skill_vfx_context(world);
    auto& state = world.resource_mut<SkillVfxState>();
    whorl::CommandBuffer cmd(world);
    using K = gs_sim::SimEventKind;
    using T = SkillVfxPhaseTag;
    auto at_actor = [&](const SkillVfxTrigger& t, gs_sim::SimId actor) {
        return skill_vfx_spawn_on_socket(cx, cmd, t, actor, position_of(world, actor));
    };
    // Ends the charge and hold effects of a caster. The map entry stays with an empty list, ready
    // for the next charge.
    auto drop_held = [&](gs_sim::SimId caster) {
        auto it = state.held.find(caster);
        if (it == state.held.end()) return;
        for (const auto& [p, e] : it->second)
            if (world.is_alive(e)) cmd.despawn_recursive(e);
        it->second.clear();
    };
    for (const auto& ev : events->events) {
        switch (ev.kind) {
            case K::SkillUsed: {
                const std::uint8_t skill = ev.bytes[0];
                const gs_sim::SimId caster = ev.ids[0];
                if (chargeable(skill)) {
                    // A new charge replaces what is left of an earlier one, so effects do not pile
                    // up when no release was seen.
                    drop_held(caster);
                    std::vector<std::pair<SkillVfxPhase, whorl::Entity>> held;
                    const SkillVfxPhase want{T::Charge, 0};
                    for (const auto* t : triggers_of(*table, skill))
                        if (t->phase == want)
                            if (auto e = at_actor(*t, caster)) held.emplace_back(t->phase, *e);
                    state.held[caster] = std::move(held);
                } else {
                    for (const auto* t : triggers_of(*table, skill))
                        if (t->phase == SkillVfxPhase{T::Cast, std::nullopt}) at_actor(*t, caster);
                    // The areas of these two last and have their own centre, so
                    // skill_vfx_play_phases shows them from the class kit. For the other skills
                    // the area effect is played once, 85 cm below the caster's position.
                    if (skill != kBlizzard && skill != kOracle) {
                        if (auto p = position_of(world, caster)) {
                            for (const auto* t : triggers_of(*table, skill))
                                if (t->phase.tag == T::Area)
                                    skill_vfx_spawn_at_point(cx, cmd, *t, *p - glm::vec3(0, 0, 85.0f),
                                                             glm::quat(1, 0, 0, 0));
                        }
                    }
                }
                break;
            }
            case K::SkillState:
                if (chargeable(ev.bytes[0])) drop_held(ev.ids[0]);
                break;
            case K::ClassSkillCast: {
                const std::uint8_t level = ev.bytes[0], skill = ev.bytes[1];
                const gs_sim::SimId caster = ev.ids[0];
                drop_held(caster);
                // Kept for the projectiles of this cast, which the loop further down looks up by
                // their owner.
                state.release_levels[caster] = level;
                for (const auto* t : triggers_of(*table, skill))
                    if (t->phase == SkillVfxPhase{T::Cast, level}) at_actor(*t, caster);
                break;
            }
            case K::ClassSkillState: {
                const std::uint8_t level = ev.bytes[0], skill = ev.bytes[1];
                const gs_sim::SimId caster = ev.ids[0];
                auto& held = state.held[caster];
                // At level 0 there is no earlier charge to end, and level - 1 would wrap round to
                // 255. At level 2 the "charge1" effects go, while a "hold1" effect stays until the
                // charge is dropped.
                if (level > 0) {
                    const SkillVfxPhase old{T::Charge, static_cast<std::uint8_t>(level - 1)};
                    std::vector<std::pair<SkillVfxPhase, whorl::Entity>> kept;
                    for (auto& pe : held) {
                        if (pe.first == old) {
                            if (world.is_alive(pe.second)) cmd.despawn_recursive(pe.second);
                        } else {
                            kept.push_back(pe);
                        }
                    }
                    held = std::move(kept);
                }
                for (const auto* t : triggers_of(*table, skill)) {
                    // Charge and hold effects are remembered so that they can be ended later.
                    // Reach effects are played once and not kept.
                    if (t->phase == SkillVfxPhase{T::Charge, level} || t->phase == SkillVfxPhase{T::Hold, level}) {
                        if (auto e = at_actor(*t, caster)) held.emplace_back(t->phase, *e);
                    }
                }
                for (const auto* t : triggers_of(*table, skill))
                    if (t->phase == SkillVfxPhase{T::Reach, level}) at_actor(*t, caster);
                break;
            }
            case K::Hit: {
                if (ev.bytes[2] != gs_sim::kHitSourceSkill) break;
                const std::uint8_t skill = ev.bytes[3];
                auto target = position_of(world, ev.ids[1]);
                if (!target) break;
                // Used when the attacker has no position or stands on the same spot, where no
                // direction can be worked out.
                glm::vec2 d(1.0f, 0.0f);
                if (auto attacker = position_of(world, ev.ids[0])) {
                    const glm::vec2 v(attacker->x - target->x, attacker->y - target->y);
                    const float l = glm::length(v);
                    if (l > 1e-6f && std::isfinite(l)) d = v / l;
                }
                // The effect sits 55 cm from the target's centre on the attacker's side, with its
                // X axis turned towards the attacker. With the target at (0, 0) and the attacker
                // at (300, 400), d is (0.6, 0.8) and the point is (33, 44).
                const glm::vec3 at(target->x + 55.0f * d.x, target->y + 55.0f * d.y, target->z);
                const glm::quat rot = skill_vfx_view_arc({1, 0, 0}, {d.x, d.y, 0});
                for (const auto* t : triggers_of(*table, skill))
                    if (t->phase.tag == T::Hit) skill_vfx_spawn_at_point(cx, cmd, *t, at, rot);
                break;
            }
            case K::ProjectileEvent: {
                if (ev.bytes[0] != gs_sim::kHitSourceSkill) break;
                const std::uint8_t skill = ev.bytes[1];
                // Written as a negated comparison, so that a value that is not a number is refused
                // along with those up to 100.
                if (skill == kPyroblast && !(ev.f32s[0] > 100.0f)) break;
                for (const auto* t : triggers_of(*table, skill))
                    if (t->phase.tag == T::Burst)
                        skill_vfx_spawn_at_point(cx, cmd, *t, ev.vectors[0], glm::quat(1, 0, 0, 0));
                break;
            }
            case K::WeaponEffect: {
                const glm::vec3 p(ev.f32s[0], ev.f32s[1], ev.f32s[2]);
                log.debug("ground hit at {}", cm_text(p));
                if (cx.library != nullptr)
                    effects_spawn_named(cmd, *cx.library, "mace6002_ground_hit", to_view(p), glm::quat(1, 0, 0, 0),
                                        std::nullopt, 1.0f);
                break;
            }
            case K::Despawned: {
                auto it = state.projectiles.find(ev.ids[0]);
                if (it == state.projectiles.end()) break;
                // The data is copied before the erase, which would leave the iterator invalid. The
                // entity has despawned, so the impact uses the position and direction from the
                // last frame in which the projectile was seen, and faces back along its flight.
                const TrackedProjectile tp = it->second;
                state.projectiles.erase(it);
                const glm::quat rot = skill_vfx_view_arc({1, 0, 0}, -tp.direction);
                for (const auto* t : triggers_of(*table, tp.skill))
                    if (level_rule(t->phase, T::Impact, tp.level)) skill_vfx_spawn_at_point(cx, cmd, *t, tp.last, rot);
                break;
            }
            default: break;
        }
    }
    // Projectiles in flight. The actors' view roots are gathered only once a
    // new shot needs its view, not every frame.
    std::optional<std::unordered_map<std::uint64_t, whorl::Entity>> views;
    auto view_of = [&](gs_sim::SimId id) -> std::optional<whorl::Entity> {
        if (!views) {
            const auto* hooks = world.get_resource<SkillVfxViews>();
            views = hooks != nullptr && hooks->actor_views ? hooks->actor_views(world)
                                                           : std::unordered_map<std::uint64_t, whorl::Entity>{};
        }
        const auto it = views->find(id.value);
        return it != views->end() ? std::optional(it->second) : std::nullopt;
    };
    std::vector<std::tuple<gs_sim::SimId, glm::vec3, glm::vec3, std::uint8_t, gs_sim::SimId>> flying;
    whorl::query<const gs_sim::SimId&, const whorl::physics::Position&, const gs_sim::Projectile&>(world).for_each(
        [&](const gs_sim::SimId& id, const whorl::physics::Position& p, const gs_sim::Projectile& pr) {
            if (pr.spec == nullptr || pr.spec->source != gs_sim::kHitSourceSkill) return;
            flying.emplace_back(id, p.value, pr.direction, pr.spec->variant, pr.owner);
        });
    // Sorted by id, so that effects spawn in an order that does not depend on how the query walks
    // the world.
    std::sort(flying.begin(), flying.end(),
              [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    for (const auto& [id, pos, dir, skill, owner] : flying) {
        // A tracked projectile already has its effect. Only the data needed for a later impact is
        // refreshed.
        if (auto it = state.projectiles.find(id); it != state.projectiles.end()) {
            it->second.last = pos;
            it->second.direction = dir;
            continue;
        }
        const auto view = view_of(id);
        // Without a view there is nothing to attach the effect to. The projectile is not recorded
        // either, so the next frame tries again.
        if (!view) continue;
        std::optional<std::uint8_t> level;
        // The level is fixed when the projectile is first recorded, so a later release by the same
        // owner does not change its impact.
        if (auto l = state.release_levels.find(owner); l != state.release_levels.end()) level = l->second;
        const glm::quat rot = skill_vfx_view_arc({0, 0, 1}, dir);
        if (cx.library != nullptr) {
            for (const auto* t : triggers_of(*table, skill)) {
                if (!level_rule(t->phase, T::Projectile, level)) continue;
                // Spawned at the origin of the view and made its child, so it moves with the
                // projectile and needs no Follow.
                if (auto e = effects_spawn_named(cmd, *cx.library, t->effect, glm::vec3(0.0f), rot, std::nullopt, 1.0f))
                    cmd.set_parent(*e, *view);
            }
        }
        state.projectiles[id] = TrackedProjectile{pos, dir, skill, level};
    }
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    // Forgets projectiles whose entity is gone without a Despawned event having removed them
    // above, so that the map does not grow.
    for (auto it = state.projectiles.begin(); it != state.projectiles.end();) {
        auto e = index ? index->get(it->first) : std::nullopt;
        if (!e || !world.is_alive(*e)) {
            it = state.projectiles.erase(it);
        } else {
            ++it;
        }
    }
    cmd.apply(world);
}

// Works from state, not from events: it gathers the buffs and areas present now, compares them
// with those stored in SkillVfxState, and starts or ends effects for the differences. An effect
// thus also ends when its actor disappears.
void skill_vfx_play_phases(whorl::World& world) {
    const auto* table = world.get_resource<SkillVfx>();
    if (table == nullptr) return;
    const SkillVfxContext cx = skill_vfx_context(world);
    auto& state = world.resource_mut<SkillVfxState>();
    whorl::CommandBuffer cmd(world);
    using T = SkillVfxPhaseTag;
    using Key = std::pair<gs_sim::SimId, std::uint8_t>;
    std::set<Key> active;
    SkillVfxPositions positions;
    std::map<gs_sim::SimId, bool> is_player;
    std::map<Key, glm::vec3> areas;
    whorl::query<const gs_sim::SimId&, const whorl::physics::Position&, const gs_sim::Kind&, const gs_sim::Buffs*,
                 const gs_sim::ClassKit*, const gs_sim::SkillKit*>(world)
        .for_each([&](const gs_sim::SimId& id, const whorl::physics::Position& p, const gs_sim::Kind& kind,
                      const gs_sim::Buffs* buffs, const gs_sim::ClassKit* kit, const gs_sim::SkillKit* skills) {
            positions[id] = p.value;
            is_player[id] = kind == gs_sim::Kind::Player;
            // An armed Rend is a flag on the skill kit and not an entry in the buff list, but it
            // is shown in the same way.
            if (skills != nullptr && skills->rend_armed) active.insert({id, kRend});
            // The source of a buff serves as the skill number. Since active is a set, several
            // buffs from the same source on one actor show a single set of effects.
            if (buffs != nullptr)
                for (const auto& b : buffs->list)
                    if (static_cast<int>(b.kind()) != 12) active.insert({id, b.source});
            if (kit != nullptr) {
                if (kit->blizzard && kit->blizzard->ticks_left > 0) areas[{id, kBlizzard}] = kit->blizzard->centre;
                if (kit->oracle) areas[{id, kOracle}] = kit->oracle->centre;
            }
        });
    // Buffs that began.
    for (const auto& key : active) {
        if (state.buffs.contains(key)) continue;
        const auto [actor, skill] = key;
        // Players use the "buff_self" triggers and other kinds use "buff". The actor is always in
        // is_player, because both are filled in the same query.
        const T want = is_player[actor] ? T::BuffSelf : T::Buff;
        std::vector<whorl::Entity> kept;
        for (const auto* t : triggers_of(*table, skill))
            if (t->phase.tag == want)
                if (auto e = skill_vfx_spawn_entry(cx, cmd, actor, positions, *t)) kept.push_back(*e);
        std::optional<glm::vec3> pos;
        if (auto p = positions.find(actor); p != positions.end()) pos = p->second;
        // Played once and not kept, unlike the lasting effects above, which are stored for
        // removal.
        for (const auto* t : triggers_of(*table, skill))
            if (t->phase.tag == T::BuffStart) skill_vfx_spawn_on_socket(cx, cmd, *t, actor, pos);
        // Stored even if nothing was spawned, since the key itself marks the buff as begun.
        // Without it the start effects would play again in each frame.
        state.buffs[key] = std::move(kept);
    }
    // Buffs that ended.
    for (auto it = state.buffs.begin(); it != state.buffs.end();) {
        if (active.contains(it->first)) {
            ++it;
            continue;
        }
        const auto [actor, skill] = it->first;
        despawn_all(cmd, world, it->second);
        // The end effect needs an actor that still has a position this frame. If the actor is
        // gone, the lasting effects are just removed.
        if (auto p = positions.find(actor); p != positions.end()) {
            for (const auto* t : triggers_of(*table, skill))
                if (t->phase.tag == T::End) skill_vfx_spawn_on_socket(cx, cmd, *t, actor, p->second);
        }
        it = state.buffs.erase(it);
    }
    // Areas present.
    for (const auto& [key, point] : areas) {
        // An area already shown is moved to its present centre, not spawned again.
        if (auto it = state.areas.find(key); it != state.areas.end()) {
            for (auto e : it->second)
                if (world.is_alive(e))
                    if (auto* tr = world.get_mut<whorl::Transform>(e)) tr->translation = to_view(point);
            continue;
        }
        std::vector<whorl::Entity> spawned;
        for (const auto* t : triggers_of(*table, key.second))
            if (t->phase.tag == T::Area)
                if (auto e = skill_vfx_spawn_at_point(cx, cmd, *t, point, glm::quat(1, 0, 0, 0))) spawned.push_back(*e);
        // An empty list is stored as well, so that an area without effects is not treated as new
        // in the next frame.
        state.areas[key] = std::move(spawned);
    }
    // Areas gone.
    for (auto it = state.areas.begin(); it != state.areas.end();) {
        if (areas.contains(it->first)) {
            ++it;
            continue;
        }
        despawn_all(cmd, world, it->second);
        it = state.areas.erase(it);
    }
    cmd.apply(world);
}

namespace {

bool has_vfx_shots(whorl::World& world) { return world.get_resource<VfxShots>() != nullptr; }

}  // namespace

// Creates the resources up front, because the systems fetch some of them with resource_mut, and
// sets the order of the systems within a frame.
void skill_vfx_plugin(whorl::App& app) {
    app.init_resource<SkillVfx>();
    app.init_resource<SkillVfxState>();
    app.init_resource<FpSockets>();
    app.init_resource<AutoRelease>();
    app.init_resource<SkillVfxShotsState>();
    app.init_resource<SkillVfxViews>();
    app.add_systems(whorl::Startup, whorl::sys<&skill_vfx_load>());
    app.add_systems(whorl::Frame, whorl::sys<&skill_vfx_auto_release>().run_if(whorl::cond<&auto_release_on>()));
    // The frame's own events, the views of the actors they spawned, and the
    // effects placed before the particles are updated: an effect shows in
    // the frame of its moment, not two frames after.
    const auto events = whorl::system_set<&frame_events_transfer>();
    app.add_systems(whorl::Frame, whorl::sys<&skill_vfx_shots>().run_if(&has_vfx_shots).after(events));
    // The chain follows the data: sockets are found before effects are attached to them, event
    // effects come before buffs and areas, and following runs last so that newly spawned effects
    // get their smoothed position in the same frame.
    app.add_systems(whorl::Frame,
                    whorl::chain(whorl::sys<&skill_vfx_find_sockets>(), whorl::sys<&skill_vfx_play_events>(),
                                 whorl::sys<&skill_vfx_play_phases>(), whorl::sys<&skill_vfx_follow>())
                        .after(events)
                        .after(whorl::system_set<&combat_view_spawn_actor_views>())
                        .before(whorl::system_set<&particles>()));
}

}  // namespace gs_client

// ---- the step that spawns one lasting buff effect

namespace gs_client {

// Takes the position from the map gathered in this run of skill_vfx_play_phases instead of looking
// it up in the world again. The caller keeps the returned entity in order to remove it when the
// buff ends.
std::optional<whorl::Entity> skill_vfx_spawn_entry(const SkillVfxContext& cx, whorl::CommandBuffer& commands,
                                                   gs_sim::SimId actor, const SkillVfxPositions& positions,
                                                   const SkillVfxTrigger& entry) {
    // The position may be missing: an entry on a first-person socket of the
    // local player does not need it, and the placement refuses the others.
    std::optional<glm::vec3> pos;
    if (auto it = positions.find(actor); it != positions.end()) pos = it->second;
    return skill_vfx_spawn_on_socket(cx, commands, entry, actor, pos);
}

}  // namespace gs_client
