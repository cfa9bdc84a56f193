// The combat HUD of the combat view: the reticle and the skill text, the
// queries on class kits they read, and the view sword under the camera.
#include <array>
#include <cctype>
#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/hud.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_sim/combat/melee.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/skills/class_skills.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/image.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"

namespace gs_client {

namespace {

using gs_sim::SkillKind;

// The E keys and every kind that is not a Q skill; Wild Awakening is in neither set.
constexpr std::array<SkillKind, 18> kSecondSlot{1,  3,  6,  8,  10, 11, 13, 15, 17,
                                                19, 21, 23, 26, 27, 28, 29, 30, 31};

bool second_slot(SkillKind k) {
    for (SkillKind s : kSecondSlot)
        if (s == k) return true;
    return false;
}

// The simulation's ticks are counted at 30 to the second, so 45 ticks are 1.5 seconds.
float tick_secs(std::uint32_t ticks) { return static_cast<float>(ticks) * (1.0f / 30.0f); }

// The exact word "ready" matters: combat_view_skill_hud compares the state text with it to decide
// whether to replace or extend the line.
std::string cooldown_text(std::uint32_t ticks) {
    return ticks == 0 ? std::string("ready") : fmt::format("{} s", ticks_to_shown_seconds(ticks));
}

// The wait for the next charge is shown only below the maximum, as in "1/2  next 4 s". At the
// maximum the count stands alone.
std::string charges_text(std::uint8_t charges, std::uint8_t max, std::uint32_t next) {
    if (charges < max) return fmt::format("{}/{}  next {} s", charges, max, ticks_to_shown_seconds(next));
    return fmt::format("{}/{}", charges, max);
}

template <class T>
const T* local_component(const whorl::World& world, whorl::Entity e) {
    return world.get<T>(e);
}

// The component is replaced only when it is missing or its string differs, so calling this each
// frame with the same text writes nothing.
void set_text_if_differs(whorl::World& world, whorl::Entity e, std::string text) {
    const auto* current = world.get<whorl::ui::Text>(e);
    if (current != nullptr && current->value == text) return;
    world.insert(e, whorl::ui::Text{std::move(text)});
}

// Gives the words for one buff and reports through shown whether it gets a line at all. The caller
// must test shown first, because a hidden buff may still return a name.
std::string buff_word(const gs_sim::BuffEntry& b, bool& shown) {
    shown = true;
    const auto kind = static_cast<std::uint8_t>(b.kind());
    const bool blessing = b.source == gs_sim::kSkillBlessing;
    const std::string source(skill_display_name(b.source));
    switch (kind) {
        case 0: return blessing ? "Attack blessing" : source;
        case 1:
            if (blessing) return "Speed blessing";
            // Speed from source 25 is hidden, while speed from other sources is listed under the
            // source's name.
            if (b.source == 25) shown = false;
            return source;
        case 4:
        case 12: shown = false; return {};
        case 5: return "Stealth";
        case 6: return "petrified";
        // The typed access relies on the kind tested by this case. The rate is a fraction, so 0.3
        // reads as "slowed 30%".
        case 7: return fmt::format("slowed {:.0f}%", b.as<gs_sim::buff::Slow>()->rate * 100.0);
        case 8:
            if (blessing) return "Defence blessing";
            return fmt::format("{:.0f}% damage reduction",
                               b.as<gs_sim::buff::DefenceUp>()->damage_reduction * 100.0);
        case 9: return "Frost Curse";
        case 11: return "Ice Armor counter";
        case 13: return "Holy Shield";
        case 14: return blessing ? "Healing blessing" : source;
        default: return source;
    }
}

// The pose table: idle, guard, wound up, struck.
struct PoseRow {
    // The angles are radians, in the order sword_euler takes them; the offset is relative to the
    // camera the sword hangs from.
    float yaw, pitch, roll;
    glm::vec3 at;
};
constexpr PoseRow kIdle{0.25f, -0.35f, -0.3f, {0.3f, -0.3f, -0.5f}};
constexpr PoseRow kGuard{0.0f, 0.0f, 1.45f, {0.05f, -0.2f, -0.5f}};
constexpr PoseRow kWound{-0.6f, -0.2f, -1.3f, {0.38f, -0.12f, -0.45f}};
constexpr PoseRow kStruck{0.9f, -0.6f, 1.2f, {-0.3f, -0.3f, -0.5f}};

SwordPose pose_of(const PoseRow& r) { return {r.at, sword_euler(r.yaw, r.pitch, r.roll)}; }

// Turns from a to b at an even angular speed, with v = 0 giving a and v = 1 giving b. Both inputs
// are expected to be unit quaternions.
glm::quat slerp_short(glm::quat a, glm::quat b, float v) {
    float d = glm::dot(a, b);
    // A quaternion and its negative describe the same rotation. Flipping b when the dot product is
    // negative makes the turn take the shorter way round.
    if (d < 0.0f) {
        b = -b;
        d = -d;
    }
    // For nearly equal rotations sin(theta) approaches 0 and the division below would break down.
    // Rounding could also push d above 1, where acos has no result. A normalised linear mix avoids
    // both.
    if (d > 0.9999999f) return glm::normalize(a * (1.0f - v) + b * v);
    const float theta = std::acos(d);
    return (a * std::sin((1.0f - v) * theta) + b * std::sin(v * theta)) / std::sin(theta);
}

// The position moves in a straight line while the rotation follows the arc, both driven by the
// same v.
SwordPose blend(const PoseRow& from, const PoseRow& to, float v) {
    const SwordPose a = pose_of(from), b = pose_of(to);
    return {a.translation * (1.0f - v) + b.translation * v, slerp_short(a.rotation, b.rotation, v)};
}

// A fraction with a zero denominator counted as 1, held within [0, 1].
float fraction(float num, float den) {
    // With a denominator of 0, a numerator of 0 gives 0 and a numerator of 5 is clamped to 1, so a
    // phase of no length never divides by zero.
    if (den == 0.0f) den = 1.0f;
    return std::clamp(num / den, 0.0f, 1.0f);
}

}  // namespace

std::string_view power_display_name(std::uint8_t kind) {
    switch (kind) {
        case 0: return "Mana";
        case 1: return "Soul energy";
        case 2: return "Shadow energy";
        default: return "Power";
    }
}

// Rounds up, so a wait that is still running never shows as 0: 1 tick shows 1 and 45 ticks show 2.
std::uint32_t ticks_to_shown_seconds(std::uint32_t ticks) {
    return static_cast<std::uint32_t>(std::ceil(tick_secs(ticks)));
}

// Ticks until the skill can be used again, with 0 meaning now. A charge entry takes precedence
// over a cooldown entry, and a kind with neither gives 0.
std::uint32_t class_kit_cooldown_left(const gs_sim::ClassKit& kit, SkillKind kind) {
    // With no charge left the result is at least 1, even if the recharge counter stands at 0. An
    // empty skill therefore cannot be shown as "ready".
    if (auto it = kit.charges.find(kind); it != kit.charges.end())
        return it->second.count != 0 ? 0 : std::max<std::uint32_t>(it->second.recharge, 1);
    if (auto it = kit.cooldowns.find(kind); it != kit.cooldowns.end()) return it->second;
    return 0;
}

// The kit stores the count and the recharge but not the maximum, which depends on the class. For a
// kind with no maximum known here the result is empty, and the state text goes on to the later
// cases and finally to class_kit_cooldown_left.
std::optional<SkillChargeState> class_kit_charges(const gs_sim::ClassKit& kit, SkillKind kind) {
    auto it = kit.charges.find(kind);
    if (it == kit.charges.end()) return std::nullopt;
    std::optional<std::uint8_t> max;
    if (std::holds_alternative<gs_sim::class_params::DruidPanther>(kit.params) && (kind == 26 || kind == 28))
        max = 2;
    if (const auto* p = std::get_if<gs_sim::class_params::Priest>(&kit.params)) {
        if (kind == 19) max = p->invincible_charges;
        if (kind == 21) max = p->shield_charges;
    }
    if (!max) return std::nullopt;
    return SkillChargeState{it->second.count, *max, it->second.recharge};
}

// Loaded bolts are kept per item uid, so each crossbow has its own count, and one without an entry
// reads as 0. The result is empty when the state has no spec, which lets callers read the spec
// once they have a value.
std::optional<std::pair<std::uint32_t, std::uint32_t>> crossbow_ammo_state(const gs_sim::CrossbowState& state) {
    if (!state.spec) return std::nullopt;
    std::uint32_t loaded = 0;
    if (auto it = state.loaded.find(state.item_uid); it != state.loaded.end()) loaded = it->second;
    return std::pair<std::uint32_t, std::uint32_t>{loaded, state.spec->max_ammo};
}

// Returns the text of the first case that applies, so the order is the priority: charging, then
// the changed form, then charges, then running effects, then the plain cooldown. Moving a case
// changes what shows when two hold at once.
std::string combat_view_skill_state_text(const gs_sim::ClassKit& kit, SkillKind k) {
    if (kit.charging.active() && kit.charging.kind == k) {
        const std::uint32_t held = kit.charging.ticks;
        // The sword count follows from the ticks held, capped by the class params, or by 4 when
        // the kit holds another class.
        if (k == 5) {
            std::uint8_t max_level = 4;
            if (const auto* s = std::get_if<gs_sim::class_params::Swordmaster>(&kit.params))
                max_level = s->q_sword_count;
            const std::uint8_t level = gs_sim::class_skills_charge_level(held, max_level);
            return fmt::format("{} sword{} (let go to launch)", level, level == 1 ? "" : "s");
        }
        if (k == 26) return "aiming (E or left click plants it, right click drops it)";
        // The stages begin at 0.5 and 1.5 seconds, so 15 held ticks show stage 1 and 45 show stage
        // 2. The longer limit has to be tested first.
        const float s = tick_secs(held);
        if (s >= 1.5f) return "charged: stage 2";
        if (s >= 0.5f) return "charging: stage 1";
        return "charging";
    }
    // In this form a second-slot skill shows the cooldown of kind 27, whichever kind the slot
    // holds. This comes before the charge case, so charges of the slot's own skill do not show
    // through.
    if (kit.wild_form && second_slot(k)) {
        const std::uint32_t t = class_kit_cooldown_left(kit, 27);
        return t > 0 ? fmt::format("Shadow Pounce {} s", ticks_to_shown_seconds(t))
                     : std::string("Shadow Pounce ready");
    }
    if (k == 25 && kit.wild_form) return "panther (Q to return)";
    if (auto c = class_kit_charges(kit, k)) return charges_text(c->charges, c->max, c->next);
    // The test against kNoSkill keeps an idle channel from matching when k is itself kNoSkill.
    if (kit.channel.kind != gs_sim::kNoSkill && kit.channel.kind == k) {
        if (k == 24) return "on (Q to stop)";
        return fmt::format("circling {} s", ticks_to_shown_seconds(kit.channel.ticks_left));
    }
    // Shown in tenths and not rounded up to whole seconds, so 45 ticks read as 1.5 s.
    if (k == 18 && kit.oracle) return fmt::format("blessing in {:.1f} s", tick_secs(kit.oracle->ticks_left));
    if (k == 14 && kit.blizzard) {
        // Two counters run one after the other: ticks_left for the storm, then linger for the
        // blizzard. The same test on ticks_left picks the disc radius in skill_area_of_kit.
        if (kit.blizzard->ticks_left > 0)
            return fmt::format("storm {} s (Q to unfold)", ticks_to_shown_seconds(kit.blizzard->ticks_left));
        return fmt::format("blizzard {} s", ticks_to_shown_seconds(kit.blizzard->linger));
    }
    if (kit.cast.active() && kit.cast.kind == k)
        return fmt::format("preparing {} s", ticks_to_shown_seconds(kit.cast.ticks));
    if (k == 6 && kit.blade_waltz.on != 0)
        return fmt::format("circling {} s", ticks_to_shown_seconds(kit.blade_waltz.ticks_left));
    if (k == 7 && kit.poison_blade.on != 0)
        return fmt::format("coated {} s", ticks_to_shown_seconds(kit.poison_blade.ticks_left));
    return cooldown_text(class_kit_cooldown_left(kit, k));
}

// The counterpart of combat_view_skill_state_text for a SkillKit, which keeps its counters in
// named fields instead of maps. Kinds outside 0 to 4 read as "ready".
std::string combat_view_fighter_skill_text(const gs_sim::SkillKit& kit, SkillKind k) {
    switch (k) {
        case 0: return kit.whirling ? std::string("spinning") : cooldown_text(kit.whirl_cooldown);
        case 1: return charges_text(kit.charge_charges, kit.params.charge_max, kit.charge_recharge);
        case 3: return charges_text(kit.inspire_charges, kit.params.inspire_max, kit.inspire_recharge);
        case 2: return cooldown_text(kit.war_cry_cooldown);
        case 4:
            // An armed skill shows the time left to use it, and its cooldown is not shown until it
            // is no longer armed.
            if (kit.rend_armed) return fmt::format("armed {} s", ticks_to_shown_seconds(kit.rend_ticks_left));
            return cooldown_text(kit.rend_cooldown);
        default: return "ready";
    }
}

// Appends to text, and each addition starts with a line break, so the caller must have written its
// own lines first. A null pointer leaves out the part that depends on it; the bolt line needs both
// the crossbow and the inventory.
void combat_view_buff_words(std::string& text, const gs_sim::CrossbowState* crossbow,
                            const gs_sim::Inventory* inventory, const gs_sim::Buffs* buffs) {
    if (crossbow != nullptr && inventory != nullptr) {
        if (auto ammo = crossbow_ammo_state(*crossbow)) {
            std::uint32_t count = 0;
            // Adds up all matching stacks in the bag, so stacks of 20 and 5 show 25 arrows. The
            // spec can be read here because crossbow_ammo_state gave a value.
            for (const auto& entry : inventory->bag)
                if (static_cast<std::uint32_t>(entry.item.item.item_id) == crossbow->spec->ammo_item_id)
                    count += entry.item.count;
            // Reloading takes precedence, so a crossbow in phase 1 does not show as aiming.
            const char* suffix = crossbow->phase == 1 ? "  reloading" : crossbow->aiming ? "  aiming" : "";
            text += fmt::format("\nBolt {}/{}  arrows {}  [R] reload{}", ammo->first, ammo->second, count, suffix);
        }
    }
    if (buffs == nullptr) return;
    for (const auto& b : buffs->list) {
        bool shown = true;
        std::string word = buff_word(b, shown);
        if (!shown) continue;
        text += fmt::format("\n  {} {} s", word, ticks_to_shown_seconds(b.remaining));
    }
}

// Spawns the reticle, the empty skill text and the view sword. The texts come first, so the
// returns further down cost the sword alone.
void combat_view_spawn_hud(whorl::World& world) {
    namespace ui = whorl::ui;
    constexpr std::string_view kReticle = "textures/Gloomspindle/Content/ZHQ/UI/Game/Reticles/T_UI_Reticle_Center.png";
    if (assets_file_exists(world.resource<whorl::AssetServer>(), kReticle)) {
        UiImageLoad load = ui_load_image(world, kReticle);
        ui::Node node;
        node.position_type = ui::PositionType::Absolute;
        node.left = ui::Val::percent(50);
        node.top = ui::Val::percent(50);
        node.width = ui::Val::px(47);
        node.height = ui::Val::px(47);
        // Left and top at 50% put the corner of the image at the middle of the screen. A margin of
        // minus half its 47 px size moves the centre there, so the two numbers must change
        // together.
        node.margin = ui::UiRect::all(ui::Val::px(-23.5f));
        const whorl::Entity reticle = world.spawn(node, ui::ImageNode{.texture = load.texture}, GameHud{});
        // The handle is kept on the reticle entity when it is strong, so the reticle itself holds
        // on to the texture.
        if (load.handle.handle.is_strong()) world.insert(reticle, std::move(load.handle));
    }
    ui::Node text_node;
    text_node.position_type = ui::PositionType::Absolute;
    text_node.left = ui::Val::px(24);
    text_node.bottom = ui::Val::px(24);
    // Spawned empty: combat_view_skill_hud finds this entity by SkillHud and fills it in.
    world.spawn(ui::Text{}, ui::TextFont{"Noto Sans", 22.0f, 400},
                ui::TextColor{ui::Color::srgb(0.95f, 0.92f, 0.85f, 1.0f)},
                ui::TextShadow{{4.0f, 4.0f}, ui::Color::linear_rgba(0.0f, 0.0f, 0.0f, 0.75f)}, text_node,
                SkillHud{}, GameHud{});

    const auto camera = whorl::query<whorl::Entity, whorl::With<PlayerCamera>>(world).get_single();
    if (!camera) return;
    if (!world.has_resource<whorl::Assets<whorl::gfx::Mesh>>() ||
        !world.has_resource<whorl::Assets<whorl::gfx::StandardMaterial>>() ||
        !world.has_resource<whorl::AssetServer>())
        return;
    auto& server = world.resource_mut<whorl::AssetServer>();
    auto& materials = world.resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>();
    auto metal = materials.add(dungeon_theme_material(5, 0.2f, 1.0f, server));
    auto wood = materials.add(dungeon_theme_material(4, 1.0f, 1.0f, server));
    // Visibility passes down only through entities that carry one: without
    // its own the camera would cut the sword off from it, and hiding the
    // sword (a dead character) would not reach its parts.
    if (!world.has<whorl::Visibility>(*camera)) world.insert(*camera, whorl::Visibility::Inherited);
    // The sword is built through queued commands, so its entities become usable only after apply.
    whorl::CommandBuffer buffer(world);
    whorl::Commands cmd(buffer);
    view_sword_spawn(cmd, *camera, metal, wood, world.resource_mut<whorl::Assets<whorl::gfx::Mesh>>());
    buffer.apply(world);
}

// Builds the whole text anew on each call and hands it to set_text_if_differs. A ClassKit is
// preferred over a SkillKit, and a player with neither gets an empty text.
void combat_view_skill_hud(whorl::World& world) {
    const auto hud = whorl::query<whorl::Entity, whorl::With<SkillHud>>(world).get_single();
    if (!hud) return;
    const auto e = local_player_entity(world);
    if (!e) {
        // Without a local player the text is cleared, so that of the last character does not stay
        // on screen.
        set_text_if_differs(world, *hud, {});
        return;
    }
    const auto* crossbow = world.get<gs_sim::CrossbowState>(*e);
    const auto* inventory = world.get<gs_sim::Inventory>(*e);
    const auto* buffs = world.get<gs_sim::Buffs>(*e);
    std::string text;
    // Falls back to the default keys when no binding resource exists, so the lines still name a
    // key.
    const Keys keys = world.has_resource<Keys>() ? world.resource<Keys>() : Keys{};
    const std::string kq = key_display_name(keys.of(KeyAction::SkillQ)), ke = key_display_name(keys.of(KeyAction::SkillE));
    if (const auto* kit = world.get<gs_sim::ClassKit>(*e)) {
        const SkillKind q = kit->slots[0], ek = kit->slots[1];
        const auto* power = world.get<gs_sim::Power>(*e);
        // A press the power cannot pay for is refused: where the slot shows
        // its mask, the line says what it lacks rather than "ready".
        auto state = [&](SkillKind k) {
            std::string t = combat_view_skill_state_text(*kit, k);
            if (!class_skill_unpaid(*kit, power, k)) return t;
            std::string word(power_display_name(power->kind));
            // The name now stands in the middle of a sentence, so "Mana" becomes "mana". The cast
            // to unsigned char is needed because tolower is undefined for negative values.
            if (!word.empty()) word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
            const std::string need = fmt::format("needs {:.0f} {}", class_skill_power_cost(*kit, k), word);
            // "ready" is replaced, and other states are kept with the need added, as in "3 s
            // needs 40 mana".
            return t == "ready" ? need : t + "  " + need;
        };
        text = fmt::format("[{}] {}  {}\n[{}] {}  {}", kq, skill_display_name(q), state(q), ke,
                           skill_display_name(ek), state(ek));
        // Put in front once the skill lines exist, so the power line ends up on top. The current
        // value is rounded down first: 39.7 shows as 39, where the format alone would show 40 and
        // suggest that a cost of 40 could be paid.
        if (power)
            text = fmt::format("{} {:.0f} / {:.0f}\n{}", power_display_name(power->kind), std::floor(power->current),
                               power->max, text);
        combat_view_buff_words(text, crossbow, inventory, buffs);
    } else if (const auto* skills = world.get<gs_sim::SkillKit>(*e)) {
        const SkillKind q = skills->slots[0], ek = skills->slots[1];
        text = fmt::format("[{}] {}  {}\n[{}] {}  {}", kq, skill_display_name(q),
                           combat_view_fighter_skill_text(*skills, q), ke, skill_display_name(ek),
                           combat_view_fighter_skill_text(*skills, ek));
        combat_view_buff_words(text, crossbow, inventory, buffs);
    }
    set_text_if_differs(world, *hud, std::move(text));
}

// ---- the view sword

glm::quat sword_euler(float yaw, float pitch, float roll) {
    // The rightmost factor acts first: roll about z, then pitch about x, then yaw about y. Another
    // order would change all the poses in the table.
    return glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)) * glm::angleAxis(pitch, glm::vec3(1.0f, 0.0f, 0.0f)) *
           glm::angleAxis(roll, glm::vec3(0.0f, 0.0f, 1.0f));
}

// Builds a chain of camera, sword, placeholder and parts. The pose is set on the sword, and the
// parts hang from the placeholder, so they can be handled as a group without touching the sword's
// own transform. The returned entity is only queued until the caller applies the commands.
whorl::Entity view_sword_spawn(whorl::Commands& cmd, whorl::Entity camera,
                               whorl::Handle<whorl::gfx::StandardMaterial> metal,
                               whorl::Handle<whorl::gfx::StandardMaterial> wood,
                               whorl::Assets<whorl::gfx::Mesh>& meshes) {
    // A starting place only: combat_view_first_person_camera replaces the whole transform when it
    // differs from the one it wants.
    whorl::Transform t = whorl::Transform::from_translation({0.32f, -0.32f, -0.55f});
    t.scale = glm::vec3(0.6f);
    const whorl::Entity sword = cmd.spawn(ViewSword{}, t, whorl::Visibility::Inherited).id();
    cmd.entity(sword).set_parent(camera);
    const whorl::Entity placeholder =
        cmd.spawn(PlaceholderSword{}, whorl::Transform{}, whorl::Visibility::Inherited).id();
    cmd.entity(placeholder).set_parent(sword);
    auto part = [&](whorl::gfx::Mesh mesh, glm::vec3 at, const whorl::Handle<whorl::gfx::StandardMaterial>& m) {
        cmd.spawn(whorl::Transform::from_translation(at), whorl::Visibility::Inherited,
                  whorl::gfx::Mesh3d{meshes.add(std::move(mesh))}, whorl::gfx::MeshMaterial3d{m})
            .set_parent(placeholder);
    };
    part(whorl::gfx::cuboid({0.0225f, 0.375f, 0.006f}), {0.0f, 0.45f, 0.0f}, metal);
    part(whorl::gfx::cuboid({0.1f, 0.015f, 0.02f}), {0.0f, 0.07f, 0.0f}, metal);
    // The wooden part sits at the origin and the metal parts lie further up y, so the sword turns
    // about its grip.
    part(whorl::gfx::cylinder(0.018f, 0.07f), {0.0f, 0.0f, 0.0f}, wood);
    return sword;
}

// Works the pose out from the state alone and remembers nothing between calls. A spin takes
// precedence over an attack, an attack over the guard, and no melee component gives the idle pose.
SwordPose view_sword_pose(const gs_sim::Melee* melee, std::optional<std::uint32_t> spin_ticks) {
    if (spin_ticks) {
        // One and a half turns per second, so 20 ticks make one full circle. The sword moves on a
        // flat ellipse, 0.45 to each side and between 0.4 and 0.6 in front of the camera.
        const float a = static_cast<float>(*spin_ticks) * (1.0f / 30.0f) * 6.2831855f * 1.5f;
        return {{std::sin(a) * 0.45f, -0.22f, std::cos(a) * -0.1f - 0.5f}, sword_euler(-a, -1.45f, 0.0f)};
    }
    if (melee == nullptr) return pose_of(kIdle);
    if (!melee->attack) return pose_of(melee->guard_up != 0 ? kGuard : kIdle);
    const gs_sim::MeleeAttack& at = *melee->attack;
    std::uint32_t start = 0, end = 0;
    // The first window alone shapes the swing. With no windows, start and end both stay 0, and
    // fraction copes with the empty spans.
    if (!at.windows.empty()) std::tie(start, end) = at.windows.front();
    const float t = static_cast<float>(at.tick);
    switch (gs_sim::melee_hit_window_phase(at)) {
        // The three phases join without a jump, since each begins in the pose the previous one
        // ends in. With a window of 10 to 16 and 30 ticks in total, ticks 5, 13 and 23 are each
        // halfway through their phase.
        case 0: return blend(kIdle, kWound, fraction(t, static_cast<float>(start)));
        case 1:
            // Converted to float before subtracting. Unsigned values would wrap to a huge number
            // if the tick were below the start, while a negative float is clamped to 0.
            return blend(kWound, kStruck,
                         fraction(t - static_cast<float>(start), static_cast<float>(end) - static_cast<float>(start)));
        default:
            return blend(kStruck, kIdle,
                         fraction(t - static_cast<float>(end),
                                  static_cast<float>(at.total_ticks) - static_cast<float>(end)));
    }
}

// The factor that makes something drawn at the camera's fov_y look as it would at the setting. The
// setting is a horizontal angle in degrees and fov_y a vertical one in radians, so the setting is
// converted through the aspect first. With 90 degrees, an aspect of 1.6 and a fov_y of 90 degrees,
// tan(alpha) is 0.625 and the result 1.6.
float view_sword_fov_scale(float fov_y, float aspect, float setting_degrees) {
    // Written as a negated test so that a NaN aspect is caught along with zero and negative ones.
    if (!(aspect > 0.0f)) return 1.0f;
    const float h = setting_degrees * 0.017453292f;
    const float alpha = std::atan(std::tan(h / 2.0f) / aspect);
    const float m = std::tan(fov_y / 2.0f) / std::tan(alpha);
    // A setting of 0 would divide by zero, so results that are infinite, NaN or not positive
    // become 1, which leaves the size unchanged.
    return std::isfinite(m) && m > 0.0f ? m : 1.0f;
}

// Works out the wanted sword transform in one of two ways. Once an FpReady entity exists, the
// sword stays at the camera's origin and carries only the field of view correction; before that it
// is posed by view_sword_pose. Nothing happens until the sword has been spawned.
void combat_view_first_person_camera(whorl::World& world) {
    const auto sword = whorl::query<whorl::Entity, whorl::With<ViewSword>>(world).get_single();
    if (!sword) return;
    whorl::Transform want;
    bool ready = false;
    whorl::query<whorl::Entity, whorl::With<FpReady>>(world).for_each([&](whorl::Entity) { ready = true; });
    if (ready) {
        // Stays 1 when the camera, a perspective projection or the window is missing, so the sword
        // keeps its normal size.
        float m = 1.0f;
        if (const auto camera = whorl::query<whorl::Entity, whorl::With<PlayerCamera>>(world).get_single()) {
            const auto* projection = world.get<whorl::gfx::Projection>(*camera);
            const auto* window = world.get_resource<whorl::gfx::PrimaryWindow>();
            const auto* p = projection ? std::get_if<whorl::gfx::Perspective>(&projection->kind) : nullptr;
            if (p != nullptr && window != nullptr) {
                const auto& res = window->settings.resolution;
                // The height is held at 1 or more, so a window with no height does not cause a
                // division by zero.
                const float aspect = static_cast<float>(res.physical_width()) /
                                     std::max(static_cast<float>(res.physical_height()), 1.0f);
                m = view_sword_fov_scale(p->fov_y, aspect, world.resource<FovSetting>().degrees);
            }
        }
        // Only x and y are stretched. Leaving z at 1 keeps the distances from the camera, so the
        // change on screen matches a change of field of view.
        want.scale = glm::vec3(m, m, 1.0f);
    } else {
        const gs_sim::Melee* melee = nullptr;
        std::optional<std::uint32_t> spin;
        if (const auto e = local_player_entity(world)) {
            // The spin ticks are passed on only while whirling; otherwise spin stays empty and the
            // melee state decides the pose.
            if (const auto* kit = world.get<gs_sim::SkillKit>(*e); kit != nullptr && kit->whirling)
                spin = kit->whirl_ticks;
            melee = world.get<gs_sim::Melee>(*e);
        }
        const SwordPose pose = view_sword_pose(melee, spin);
        want.translation = pose.translation;
        want.rotation = pose.rotation;
        // The same 0.6 as in view_sword_spawn. It has to be set again because the whole transform
        // is replaced.
        want.scale = glm::vec3(0.6f);
    }
    const auto* t = world.get<whorl::Transform>(*sword);
    // Written only when something changed, so a sword at rest is not marked as changed on each
    // call.
    if (t == nullptr || *t != want) world.insert(*sword, want);
}

}  // namespace gs_client
