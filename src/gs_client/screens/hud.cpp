/*
 * Builds the in-run HUD as a tree of UI nodes and brings it up to date from the local player's
 * components. The spawning half tags its nodes with marker components, and the update half finds
 * them again by querying those markers, so no entity ids are kept. Between the two sit plain
 * functions that turn simulation state into a slot state, a text, a shade fraction or a buff list
 * without touching the world. Results reach the nodes through helpers that compare before they
 * write. What must last between frames lives in resources or on the nodes themselves.
 */
#include "gs_client/screens/hud.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/screens/settings.hpp"

#include "gs_client/world/items_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <utility>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/screens/cooldown_sweep.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/world/items_view.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/throwables.hpp"
#include "gs_sim/skills/class_skills.hpp"
#include "whorl/assets.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/image.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"

namespace gs_client {

namespace ui = whorl::ui;
using whorl::Entity;
using whorl::World;

// ---------------------------------------------------------------- texts and tables

std::string ui_texture_path(std::string_view ui_path) {
    return fmt::format("{}{}.png", kUiTexturePrefix, ui_path);
}

// Converts ticks at 30 a second to seconds, rounded up, so a countdown shows 1 until it is really
// over: 0 gives 0, 1 and 30 give 1, 31 gives 2.
std::uint64_t whole_seconds(std::uint64_t ticks) {
    // Adding 29 this close to the top of the range would wrap round to a tiny number, so here the
    // division comes first.
    if (ticks > std::numeric_limits<std::uint64_t>::max() - 29) return ticks / 30 + 1;
    return (ticks + 29) / 30;
}

namespace {

// The position in this table is the skill kind, so moving or removing an entry shifts the icons of
// the kinds after it. A blank entry means the kind has no icon.
constexpr std::array<std::string_view, 32> kSkillIcons{
    "107002", "107001", "107003", "107004", "107006", "101002", "101001", "103002",
    "103001", "103003", "103004", "103005", "109001", "109002", "110001", "110002",
    "110003", "110004", "105001", "105004", "105002", "105003", "108001_1", "108002",
    "",       "106002", "106003", "106004", "106006", "",       "",       "",
};

// These values are compared with the kinds in a `SkillKit`'s slots, and they index `kSkillIcons`
// too, so both must agree on the numbering.
constexpr gs_sim::SkillKind kWhirlwind = 0, kCharge = 1, kWarCry = 2, kInspire = 3, kRend = 4;

}  // namespace

std::optional<std::string_view> skill_icon_id(gs_sim::SkillKind kind) {
    // The range test has to come first, as it keeps the array read in bounds for a kind of 32 or
    // more.
    if (kind >= kSkillIcons.size() || kSkillIcons[kind].empty()) return std::nullopt;
    return kSkillIcons[kind];
}

// Gives a path only when the kind has an icon id, a server is there and the file exists. The
// dashboard relies on the empty answer to write the skill's name in the slot instead.
std::optional<std::string> skill_icon_path(const whorl::AssetServer* server, gs_sim::SkillKind kind) {
    auto id = skill_icon_id(kind);
    if (!id || server == nullptr) return std::nullopt;
    std::string path = ui_texture_path(fmt::format("Textures/Icon/SkillIcon/D_Icon_Skill_{}", *id));
    if (!server->file_exists(path)) return std::nullopt;
    return path;
}

// Starts loading the icons of the skills a class may put in either slot and keeps their handles in
// a resource, so they outlive this call. Handles are added and not removed here, so a call for a
// second class leaves the first one's in place.
void hud_skill_icons_preload(World& world, std::uint32_t career) {
    const auto* server = world.get_resource<whorl::AssetServer>();
    auto& held = world.init_resource<HudIconPreloads>().handles;
    for (std::span<const gs_sim::SkillKind> kinds : {class_allowed_q(career), class_allowed_e(career)}) {
        for (gs_sim::SkillKind kind : kinds) {
            const auto path = skill_icon_path(server, kind);
            if (!path) continue;
            UiImageLoad load = ui_load_image(world, *path);
            // A skill allowed in both slots, or a repeated call, yields a handle already held; the
            // search keeps the list free of such duplicates.
            if (std::ranges::find(held, load.handle.handle) == held.end()) held.push_back(std::move(load.handle.handle));
        }
    }
}

double class_skill_power_cost(const gs_sim::ClassKit& kit, gs_sim::SkillKind kind) {
    return gs_sim::class_skills_press_cost(kit, kind);
}

bool class_skill_unpaid(const gs_sim::ClassKit& kit, const gs_sim::Power* power, gs_sim::SkillKind kind) {
    return power != nullptr && kind != gs_sim::kNoSkill && power->current < class_skill_power_cost(kit, kind);
}

// Reduces either kind of kit to one record, so that the text, shade and icon code need not know
// which kit the player has. A class kit wins when both are present, and its empty slot gives an
// empty state without a look at the skill kit. A slot above 1 is empty as well.
SlotState slot_state(const gs_sim::ClassKit* class_kit, const gs_sim::SkillKit* skill_kit,
                     std::size_t slot) {
    SlotState s;
    if (slot > 1) return s;
    if (class_kit != nullptr) {
        const gs_sim::SkillKind kind = class_kit->slots[slot];
        if (kind == gs_sim::kNoSkill) return s;
        s.skill = true;
        s.kind = kind;
        // For a class kit the cooldown is kept even while charges remain, so readers have to look
        // at `now` as well; `slot_shade_step` does so before it shows a shade.
        s.ticks = class_kit_cooldown_left(*class_kit, kind);
        if (auto c = class_kit_charges(*class_kit, kind)) {
            s.has_charges = true;
            s.now = c->charges;
            s.max = c->max;
        }
        return s;
    }
    if (skill_kit != nullptr) {
        const gs_sim::SkillKind kind = skill_kit->slots[slot];
        if (kind == gs_sim::kNoSkill) return s;
        s.skill = true;
        s.kind = kind;
        // The recharge counts as a wait only once the charges are gone. With 1 of 2 left, `ticks`
        // is 0 and the slot reads "1/2" without a shade; with 0 of 2 the recharge time drives the
        // shade.
        auto charged = [&](std::uint8_t now, std::uint8_t max, std::uint32_t recharge) {
            s.has_charges = true;
            s.now = now;
            s.max = max;
            s.ticks = now != 0 ? 0 : recharge;
        };
        switch (kind) {
            case kWhirlwind: s.ticks = skill_kit->whirl_cooldown; break;
            case kWarCry: s.ticks = skill_kit->war_cry_cooldown; break;
            case kRend: s.ticks = skill_kit->rend_cooldown; break;
            case kCharge:
                charged(skill_kit->charge_charges, skill_kit->params.charge_max, skill_kit->charge_recharge);
                break;
            case kInspire:
                charged(skill_kit->inspire_charges, skill_kit->params.inspire_max, skill_kit->inspire_recharge);
                break;
            // A kind outside the five above has no timer read from this kit, so its slot looks
            // ready.
            default: s.ticks = 0; break;
        }
    }
    return s;
}

// Charges take precedence over time: 0 of 2 with 45 ticks to go reads "0/2", not "2". At full
// charges the text falls through to the seconds left, and a ready skill has no text.
std::string slot_text(const SlotState& s) {
    if (!s.skill) return {};
    if (s.has_charges && s.now < s.max) return fmt::format("{}/{}", s.now, s.max);
    if (s.ticks > 0) return fmt::format("{}", whole_seconds(s.ticks));
    return {};
}

// Gives the part of the cooldown still to run. The state holds only the ticks left, so `longest`
// stands for the full length: it is the caller's memory of the highest value seen since the slot
// was last usable. Starting at 300 ticks the shade is 1.0, and at 75 it is 0.25.
ShadeStep slot_shade_step(const SlotState& s, std::uint32_t& longest) {
    if (!s.skill || s.ticks == 0 || (s.has_charges && s.now != 0)) {
        // Without this reset a later, shorter cooldown would be measured against the old one: 60
        // ticks after a wait of 300 would start at 0.2 instead of 1.0.
        longest = 0;
        return {false, 0.0f};
    }
    longest = std::max(longest, s.ticks);
    return {true, static_cast<float>(s.ticks) / static_cast<float>(std::max<std::uint32_t>(longest, 1))};
}

// Rounds up, so a sliver of health such as 0.3 reads 1 and not 0. A negative value reads 0.
std::string health_text(double current) {
    const double v = std::ceil(std::max(current, 0.0));
    // The cap keeps the value inside what a 64-bit integer holds, as converting a larger double is
    // undefined behaviour.
    return fmt::format("{}", static_cast<std::uint64_t>(std::min(v, 1e18)));
}

// Rounds down, unlike health: 29.9 reads 29, so the number does not seem to meet a cost of 30 that
// `class_skill_unpaid` still refuses.
std::string power_text(double current) {
    const double v = std::floor(std::max(current, 0.0));
    return fmt::format("{}", static_cast<std::uint64_t>(std::min(v, 1e18)));
}

// A name without an underscore comes back whole, as `substr` accepts the `npos` that `find` then
// returns. The result is a view into the argument and must not outlive it.
std::string_view name_stem(std::string_view name) { return name.substr(0, name.find('_')); }

// Returns one row per item type in ascending id order, which `flask_count` needs for its binary
// search. The reference points into the calling thread's cache, and its rows are replaced when
// that thread asks with other tables.
const std::vector<HudItemRow>& hud_item_table(const gs_sim::GameData& data) {
    // Built once per game data: the flask search walks it every frame an
    // icon is still missing.
    // A weak reference, so that new tables at the address of freed ones
    // are not taken for them.
    struct Cache {
        std::weak_ptr<const gs_sim::GameTables> tables;
        std::vector<HudItemRow> rows;
    };
    static thread_local Cache cache;
    static const std::vector<HudItemRow> empty;
    if (!data.tables || !data.tables->config) return empty;
    // An empty or expired weak reference locks to null, and `data.tables` was found non-null
    // above, so the first call and a call after the tables were replaced both go on to build.
    if (cache.tables.lock() == data.tables) return cache.rows;
    // The ordered map does two jobs: it finds repeated ids, of which the first row wins, and it
    // hands the rows back sorted.
    std::map<std::int32_t, HudItemRow> by_id;
    const auto& config = *data.tables->config;
    for (const auto& row : config.excel_item_type) {
        if (by_id.contains(row.type_id)) continue;
        HudItemRow r{row.type_id, row.name, {}};
        // A source id of 0 means that the item is looked up under its own type id. If the lookup
        // finds nothing the key stays empty, and the flask icon search passes over the row.
        const std::int32_t source = row.ue_source_type_id != 0 ? row.ue_source_type_id : row.type_id;
        if (const auto* ue = gs_sim::ue_source_item_type_find(config.uesource_item_type, source))
            r.key = ue->ue_path;
        by_id.emplace(row.type_id, std::move(r));
    }
    cache.tables = data.tables;
    cache.rows.clear();
    for (auto& [id, row] : by_id) cache.rows.push_back(std::move(row));
    return cache.rows;
}

// Adds up the stacks in the bag whose item name has the flask's stem, so variants that differ
// after the first underscore count together: stacks of 3 and 2 give 5. `items` must be sorted by
// id. No inventory or an unknown flask index gives 0.
std::uint32_t flask_count(const gs_sim::Inventory* inventory, const std::vector<HudItemRow>& items,
                          std::size_t flask) {
    if (inventory == nullptr || flask >= kFlaskNames.size()) return 0;
    std::uint32_t n = 0;
    for (const auto& entry : inventory->bag) {
        auto it = std::lower_bound(items.begin(), items.end(), entry.item.item.item_id,
                                   [](const HudItemRow& r, std::int32_t id) { return r.id < id; });
        // `lower_bound` stops at the first id that is not smaller, which may belong to another
        // item, so equality has to be tested as well.
        if (it == items.end() || it->id != entry.item.item.item_id) continue;
        if (name_stem(it->name) == kFlaskNames[flask]) n += entry.item.count;
    }
    return n;
}

// Picks the icon of a buff, or none for a kind the HUD does not show. Several kinds can share an
// icon, such as a slow and a negative speed change, and `buff_list` then merges them into one
// entry.
std::optional<std::string_view> buff_icon_name(const gs_sim::BuffEntry& entry) {
    using K = gs_sim::BuffKind;
    switch (entry.kind()) {
        case K::SpeedChange: {
            const auto* s = entry.as<gs_sim::buff::SpeedChange>();
            // A speed of exactly 0, or an entry without its payload, takes the slowing icon.
            return s != nullptr && s->speed > 0.0f ? "SpdUp" : "SpdDown";
        }
        case K::Slow: return "SpdDown";
        case K::Bleed: return "Bleed";
        case K::HealReceiveDown: return "HealReceiveDown";
        case K::Petrified: return "Petrochemical";
        case K::DefenceUp: return "DefUp";
        case K::FrostCurse: return "Lich_Curse";
        case K::Frozen: return "Lich_Fridge";
        case K::IceArmorCounter:
        case K::WeaponEnchant: return "Enchant_Ice";
        case K::Invincible: return "Invincible";
        case K::HealOverTime: return "HealOnTime";
        case K::Burning: return "Burning";
        default: return std::nullopt;
    }
}

// Lists one entry per icon in the order of first appearance, with the floating state ahead of the
// real buffs. The place in the list is the HUD slot, so when an entry ends, those behind it move
// up.
std::vector<BuffShown> buff_list(const gs_sim::Buffs* buffs, bool floating) {
    std::vector<BuffShown> out;
    if (floating) out.push_back({"Floating", false, 0});
    if (buffs == nullptr) return out;
    for (const auto& b : buffs->list) {
        auto icon = buff_icon_name(b);
        if (!icon) continue;
        // From 1,000,000 ticks on, which is over nine hours at 30 a second, a buff counts as
        // lasting and gets no countdown.
        const bool timed = b.remaining < 1'000'000u;
        auto it = std::find_if(out.begin(), out.end(), [&](const BuffShown& s) { return s.icon == *icon; });
        if (it != out.end()) {
            // Buffs under one icon share one countdown, which shows the longest: 90 and 150 ticks
            // left read as 5 seconds. A single lasting buff among them takes the countdown away.
            it->timed = it->timed && timed;
            it->ticks = std::max(it->ticks, b.remaining);
        } else {
            out.push_back({*icon, timed, b.remaining});
        }
    }
    return out;
}

std::string buff_icon_path(std::string_view icon) {
    return ui_texture_path(fmt::format("Textures/Icon/BuffIcon/D_Icon_Buff_{}", icon));
}

// The angle in radians from the player to the attacker, less the view's yaw, so the mark turns
// with the camera. The result is not brought back into one turn, and two equal positions give
// minus the yaw.
float hit_mark_rotation(glm::vec2 player, glm::vec2 attacker, float yaw) {
    const glm::vec2 d = attacker - player;
    return std::atan2(d.y, d.x) - yaw;
}

// ---------------------------------------------------------------- shared UI helpers

bool ui_set_text(World& world, Entity e, std::string_view text) {
    const auto* t = world.get<ui::Text>(e);
    // An entity without a text and an unchanged value both return false here, before the mutable
    // access, so the return value tells whether anything was written.
    if (t == nullptr || t->value == text) return false;
    world.get_mut<ui::Text>(e)->value = std::string(text);
    return true;
}

bool ui_set_shown(World& world, Entity e, bool shown) {
    const whorl::Visibility want = shown ? whorl::Visibility::Inherited : whorl::Visibility::Hidden;
    const auto* v = world.get<whorl::Visibility>(e);
    // A missing component is not the same as a match, so a node that never had a visibility gets
    // one written on the first call.
    if (v != nullptr && *v == want) return false;
    world.insert(e, want);
    return true;
}

bool ui_is_hidden(const World& world, Entity e) {
    const auto* v = world.get<whorl::Visibility>(e);
    // A node without a visibility component counts as not hidden.
    return v != nullptr && *v == whorl::Visibility::Hidden;
}

UiImageLoad ui_load_image(World& world, std::string_view asset_path) {
    auto* server = world.get_resource_mut<whorl::AssetServer>();
    if (server == nullptr) return {};
    auto handle = ui::load_image(*server, asset_path);
    // The members of a braced list are evaluated left to right, so the texture is read from the
    // handle before the handle is moved away.
    return {ui::ui_texture(handle), UiTextureHandle{std::move(handle)}};
}

// Sets the picture and stores the handle on the same entity, so the handle lives as long as the
// node shows that image. The two are compared separately, since either may already be right while
// the other is not.
void ui_set_image(World& world, Entity e, const UiImageLoad& load) {
    if (auto* img = world.get<ui::ImageNode>(e); img != nullptr && img->texture != load.texture) {
        world.get_mut<ui::ImageNode>(e)->texture = load.texture;
    }
    const auto* held = world.get<UiTextureHandle>(e);
    if (held == nullptr || held->handle.id() != load.handle.handle.id()) world.insert(e, load.handle);
}

void ui_set_color(World& world, Entity e, const ui::Color& c) {
    // The tint is compared first because callers pass it each frame; an entity without an image is
    // left alone.
    if (auto* img = world.get<ui::ImageNode>(e); img != nullptr && !(img->color == c))
        world.get_mut<ui::ImageNode>(e)->color = c;
}

namespace {

// ---------------------------------------------------------------- the tree

const ui::Color kTextColor = ui::Color::srgb(0.95f, 0.92f, 0.85f);

ui::Node abs_node() {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    return n;
}

// Wraps the world for the length of one spawn and sets the parent link along with each node. It
// holds a reference, so it must not outlive the world.
struct Builder {
    World& world;

    Entity child(Entity parent, Entity e) {
        world.set_parent(e, parent);
        return e;
    }
    // An image node of a UI path.
    Entity image(ui::Node node, std::string_view ui_path, std::optional<Entity> parent = std::nullopt) {
        Entity e = world.spawn(std::move(node), ui::ImageNode{}, whorl::Visibility::Inherited);
        // An empty path is a normal case: skill, flask and buff icons start without a texture and
        // get one from the update functions.
        if (!ui_path.empty()) {
            UiImageLoad load = ui_load_image(world, ui_texture_path(ui_path));
            world.get_mut<ui::ImageNode>(e)->texture = load.texture;
            // Without an asset server the load comes back empty, and the node then carries no
            // handle component.
            if (load.handle.handle.is_strong()) world.insert(e, std::move(load.handle));
        }
        if (parent) world.set_parent(e, *parent);
        return e;
    }
    Entity text(Entity parent, ui::Node node, std::string_view value, float size, bool centred,
                ui::Color color = kTextColor) {
        Entity e = world.spawn(std::move(node), ui::Text{std::string(value)},
                               ui::TextFont{.family = "Noto Sans", .size = size, .weight = 400},
                               ui::TextColor{color}, ui::TextShadow{},
                               ui::TextLayout{.justify = centred ? ui::Justify::Center : ui::Justify::Left},
                               whorl::Visibility::Inherited);
        world.set_parent(e, parent);
        return e;
    }
    Entity container(ui::Node node, bool lifted) {
        // These are top-level nodes, so they carry `GameHud` themselves; their children are
        // reached through the parent and need no marker.
        Entity e = world.spawn(std::move(node), GameHud{}, whorl::Visibility::Inherited);
        if (lifted) world.insert(e, ui::GlobalZIndex{1});
        return e;
    }
};

// Measures from the parent's left and bottom edges, so a larger `bottom` places the node higher.
ui::Node box(float left, float bottom, float w, float h) {
    ui::Node n = abs_node();
    n.left = ui::Val::px(left);
    n.bottom = ui::Val::px(bottom);
    n.width = ui::Val::px(w);
    n.height = ui::Val::px(h);
    return n;
}

// Puts the node's left edge at the middle of the parent and then shifts it by the margin. To
// centre a node the margin is minus half its width, as -458 for the 916 px plate.
ui::Node centred_bottom(float bottom, float w, float h, float margin_left) {
    ui::Node n = abs_node();
    n.left = ui::Val::percent(50);
    n.bottom = ui::Val::px(bottom);
    n.width = ui::Val::px(w);
    n.height = ui::Val::px(h);
    n.margin.left = ui::Val::px(margin_left);
    return n;
}

ui::Node text_at_top(float top_px_or_percent, bool percent, std::optional<float> left = std::nullopt,
                     std::optional<float> width_px = std::nullopt) {
    ui::Node n = abs_node();
    n.top = percent ? ui::Val::percent(top_px_or_percent) : ui::Val::px(top_px_or_percent);
    // At full width a centred text lies on the parent's middle. With `left` and `width_px` it
    // centres on a smaller box instead, as the slot names and buff times do.
    n.width = width_px ? ui::Val::px(*width_px) : ui::Val::percent(100);
    if (left) n.left = ui::Val::px(*left);
    return n;
}

ui::Node corner_text(bool right_bottom) {
    ui::Node n = abs_node();
    if (right_bottom) {
        n.right = ui::Val::px(2);
        n.bottom = ui::Val::px(0);
    } else {
        n.left = ui::Val::px(3);
        n.top = ui::Val::px(0);
    }
    return n;
}

constexpr std::string_view kDash = "Game/HUD/Dashboard/Texture/";

void hud_spawn_orbs(Builder& b, Entity orb) {
    b.image(box(0, 0, 199, 215), fmt::format("{}T_UI_ZhqGame_HPBar_BG", kDash), orb);
    // The picture inside keeps its full height and stands on the box's bottom edge, so lowering
    // the box's height cuts it from the top. At half health the box is 72 px high and shows the
    // lower half of the 144 px orb.
    auto clip = [](float left, float w) {
        ui::Node n = box(left, 35.5f, w, 144);
        n.overflow = ui::Overflow::clip();
        return n;
    };
    Entity fill = b.child(orb, b.world.spawn(clip(27.5f, 144), OrbFill{}, whorl::Visibility::Inherited));
    b.image(box(0, 0, 144, 144), fmt::format("{}T_UI_ZhqGame_HPBar_Inner_Full", kDash), fill);
    // Both ways of drawing the orb are spawned: one fill for a player without power, or health on
    // the left and power on the right, starting at 27.5 + 72 = 99.5. The dashboard update chooses
    // by whether the player has power.
    Entity half0 = b.child(orb, b.world.spawn(clip(27.5f, 72), OrbHalf{0}, whorl::Visibility::Hidden));
    b.image(box(0, 0, 72, 144), fmt::format("{}T_UI_ZhqGame_HPBar_Inner_HP_Half", kDash), half0);
    Entity half1 = b.child(orb, b.world.spawn(clip(99.5f, 72), OrbHalf{1}, whorl::Visibility::Hidden));
    b.image(box(0, 0, 72, 144), fmt::format("{}T_UI_ZhqGame_MagicEnergy_Bar", kDash), half1);
    b.image(box(23.5f, 31.5f, 152, 152), fmt::format("{}T_UI_ZhqGame_HPBar_HL", kDash), orb);
    Entity orb_text = b.text(orb, text_at_top(44, true), "", 20, true);
    b.world.insert(orb_text, OrbText{});
    Entity power = b.text(orb, text_at_top(57, true), "", 15, true, ui::Color::srgb(0.62f, 0.80f, 1.0f));
    b.world.insert(power, PowerText{});
}

// The text of a bound key, kept to the binding by `hud_update_key_labels`.
void key_text(Builder& b, Entity parent, const ui::Node& node, KeyAction action, float size, bool centred) {
    // Without a `Keys` resource the default bindings are shown.
    const Keys keys = b.world.has_resource<Keys>() ? b.world.resource<Keys>() : Keys{};
    Entity t = b.text(parent, node, key_display_name(keys.of(action)), size, centred);
    b.world.insert(t, HudKeyLabel{action});
}

// Where a skill slot's name and count stand in its 117 px box: centred on
// the disc when alone, the name above the count when both show.
constexpr float kSlotNameTop = 48.9f, kSlotNameAboveCount = 27.0f;
constexpr float kSlotCountTop = 0.34f * 117.0f, kSlotCountUnderName = 50.0f;

// The index stored in the markers ties the nodes to a kit slot: 0 for the Q key and 1 for the E
// key. Icon, mask and shade share one 80 px box, so a change of its size or place must reach all
// three.
void hud_spawn_skill_slot(Builder& b, Entity slot, std::uint32_t index, KeyAction key) {
    b.image(box(0, 0, 116, 117), fmt::format("{}T_UI_Skill_BG", kDash), slot);
    auto icon_box = [] {
        ui::Node n = box(18, 18.5f, 80, 80);
        return n;
    };
    ui::Node clipped = icon_box();
    clipped.overflow = ui::Overflow::clip();
    Entity icon = b.image(clipped, "", slot);
    b.world.insert(icon, SlotIcon{index});
    b.world.insert(icon, ui::BorderRadius::round());
    b.world.insert(icon, whorl::Visibility::Hidden);
    Entity name = b.text(slot, text_at_top(kSlotNameTop, false, 18.0f, 80.0f), "", 13, true);
    b.world.insert(name, SlotName{index});
    Entity mask = b.image(clipped, fmt::format("{}T_UI_Skill_Disable_Mask", kDash), slot);
    b.world.insert(mask, SlotDisabled{index});
    b.world.insert(mask, ui::BorderRadius::round());
    b.world.insert(mask, whorl::Visibility::Hidden);
    const Sweep sweep{};
    // The drawn node and the `CooldownSweep` component are made from the same value, so they agree
    // before the first write.
    Entity shade = b.child(slot, b.world.spawn(icon_box(), cooldown_sweep_node(b.world, sweep),
                                               CooldownSweep{sweep}, SlotShade{index},
                                               whorl::Visibility::Hidden));
    (void)shade;
    Entity text = b.text(slot, text_at_top(kSlotCountTop, false), "", 26, true);
    b.world.insert(text, SlotText{index});
    ui::Node key_node = abs_node();
    key_node.bottom = ui::Val::px(-4);
    key_node.width = ui::Val::percent(100);
    key_text(b, slot, key_node, key, 18, true);
}

// `item` is the id that the update compares with the bag's entries. The icon is fixed here, while
// a flask has to look its icon up in the item table.
void hud_spawn_potion_slot(Builder& b, Entity slot, std::uint32_t item, std::string_view icon,
                           KeyAction key) {
    b.image(box(0, 0, 56, 56), fmt::format("Textures/Icon/EquipIcon/{}", icon), slot);
    Entity count = b.text(slot, corner_text(true), "0", 16, false);
    b.world.insert(count, PotionCount{item});
    key_text(b, slot, corner_text(false), key, 14, false);
}

void hud_spawn_flask_slot(Builder& b, Entity slot, std::uint32_t index, KeyAction key) {
    Entity icon = b.image(box(0, 0, 56, 56), "", slot);
    // Being hidden is also the sign that the icon is still missing: `hud_update_flasks` searches
    // for a picture as long as this node is hidden, so it must start that way.
    b.world.insert(icon, FlaskIcon{index});
    b.world.insert(icon, whorl::Visibility::Hidden);
    Entity wait = b.text(slot, text_at_top(0.28f * 56.0f, false), "", 22, true);
    // The marker has no index because the flasks share one cooldown, and the same text goes into
    // each slot.
    b.world.insert(wait, FlaskWait{});
    Entity count = b.text(slot, corner_text(true), "0", 16, false);
    b.world.insert(count, FlaskCount{index});
    key_text(b, slot, corner_text(false), key, 14, false);
}

void hud_spawn_stamina_fill(Builder& b, Entity bar) {
    ui::Node n = abs_node();
    n.left = ui::Val::px(2);
    n.top = ui::Val::px(2);
    // The fill leaves a 2 px border in the 164 by 10 px bar. Its full width of 160 is repeated as
    // the scale in `hud_update_stamina`, so the two must change together.
    n.width = ui::Val::px(160);
    n.height = ui::Val::px(6);
    b.child(bar, b.world.spawn(n, ui::BackgroundColor{ui::Color::srgb(0.85f, 0.72f, 0.35f)}, StaminaFill{},
                               whorl::Visibility::Inherited));
}

void hud_spawn_buff_row(Builder& b, Entity row) {
    // Eight icons at a 48 px step fill the 384 px row, with the times in the space below the 44 px
    // icons. A ninth entry of `buff_list` has no slot and is not shown.
    for (std::uint32_t i = 0; i < 8; ++i) {
        ui::Node icon = abs_node();
        icon.left = ui::Val::px(48.0f * static_cast<float>(i));
        icon.top = ui::Val::px(0);
        icon.width = ui::Val::px(44);
        icon.height = ui::Val::px(44);
        Entity e = b.image(icon, "", row);
        b.world.insert(e, BuffIcon{i});
        b.world.insert(e, ui::BorderRadius::round());
        b.world.insert(e, ui::BackgroundColor{ui::Color::srgb(0, 0, 0, 0.6f)});
        b.world.insert(e, whorl::Visibility::Hidden);
        Entity t = b.text(row, text_at_top(44, false, 48.0f * static_cast<float>(i), 44.0f), "", 12, true);
        b.world.insert(t, BuffTime{i});
    }
}

// The offset is the slot's middle measured from the middle of the screen; half the 56 px width
// comes off when it is placed, so -366 becomes a margin of -394.
struct FlaskSlotSpec {
    KeyAction key;
    float offset;
};
constexpr std::array<FlaskSlotSpec, 4> kFlaskSlots{{{KeyAction::Flask1, -366},
                                                     {KeyAction::Flask2, -281},
                                                     {KeyAction::Flask3, -196},
                                                     {KeyAction::Flask4, -111}}};

}  // namespace

// Spawns the whole tree, with plate, orb and slots as top-level nodes and the rest under one
// overlay. It does not look for an existing tree, so each call adds another.
void hud_spawn_dashboard(World& world) {
    Builder b{world};
    // The plate.
    Entity plate = b.image(centred_bottom(0, 916, 166, -458),
                           fmt::format("{}T_UI_ZhqGame_Dashboard_NewBG", kDash));
    // The plate is made by `image`, which does not add the marker that `container` would, so it is
    // put on by hand.
    world.insert(plate, GameHud{});
    // The orb.
    Entity orb = b.container(centred_bottom(10, 199, 215, -99.5f), true);
    hud_spawn_orbs(b, orb);
    // The skill slots, mirror images about the centre.
    Entity q = b.container(centred_bottom(92, 116, 117, -209.5f), true);
    hud_spawn_skill_slot(b, q, 0, KeyAction::SkillQ);
    Entity e = b.container(centred_bottom(92, 116, 117, 93.5f), true);
    hud_spawn_skill_slot(b, e, 1, KeyAction::SkillE);
    // The potions.
    Entity p1 = b.container(centred_bottom(42, 56, 56, 83), true);
    hud_spawn_potion_slot(b, p1, 100013, "Icon_1300001skin_HealingPotion64", KeyAction::Potion1);
    Entity p2 = b.container(centred_bottom(42, 56, 56, 168), true);
    hud_spawn_potion_slot(b, p2, 100017, "Icon_1300001skin_ShieldPotion64", KeyAction::Potion2);
    // The flasks.
    for (std::uint32_t i = 0; i < kFlaskSlots.size(); ++i) {
        Entity f = b.container(centred_bottom(42, 56, 56, kFlaskSlots[i].offset - 28.0f), true);
        hud_spawn_flask_slot(b, f, i, kFlaskSlots[i].key);
    }
    // The overlay over the whole screen, parent of the prompt plate, the
    // stamina bar, the buff row and the hit mark.
    ui::Node cover = abs_node();
    cover.width = ui::Val::percent(100);
    cover.height = ui::Val::percent(100);
    Entity overlay = b.container(cover, false);
    // The prompt plate.
    ui::Node prompt = abs_node();
    prompt.left = ui::Val::percent(50);
    prompt.top = ui::Val::percent(56);
    prompt.width = ui::Val::px(404);
    prompt.height = ui::Val::px(43);
    prompt.margin.left = ui::Val::px(-202);
    prompt.margin.top = ui::Val::px(-9);
    Entity back = b.image(prompt, "Game/InteractionPrompt/T_UI_ZhqGame_InteractionPrompt_Bg", overlay);
    world.insert(back, PromptBack{});
    world.insert(back, whorl::Visibility::Hidden);
    // The stamina bar.
    Entity bar = b.child(overlay, world.spawn(centred_bottom(231, 164, 10, -82),
                                              ui::BackgroundColor{ui::Color::srgb(0, 0, 0, 0.6f)},
                                              StaminaBar{}, whorl::Visibility::Hidden));
    hud_spawn_stamina_fill(b, bar);
    // The buff row.
    Entity row = b.child(overlay, world.spawn(centred_bottom(219, 384, 60, -192), whorl::Visibility::Inherited));
    hud_spawn_buff_row(b, row);
    // The hit mark, centred on the screen, turned about its centre.
    ui::Node mark = abs_node();
    mark.left = ui::Val::percent(50);
    mark.top = ui::Val::percent(50);
    mark.width = ui::Val::px(900);
    mark.height = ui::Val::px(900);
    // Half the size, negative on both axes, brings the mark's middle onto the middle of the
    // screen.
    mark.margin.left = ui::Val::px(-450);
    mark.margin.top = ui::Val::px(-450);
    Entity hit = b.image(mark, "Game/HUD/HitDirection/T_UI_Hud_HitDirection", overlay);
    world.insert(hit, HitMark{});
    // The mark tints the view toward the blow, as the world it lies over: it
    // goes under the world labels (and with them under the rest of the HUD),
    // so a damage number or the reticle reads through it unchanged.
    world.insert(hit, ui::GlobalZIndex{-2});
    world.insert(hit, ui::UiTransform{});
    world.insert(hit, whorl::Visibility::Hidden);
}

// ---------------------------------------------------------------- updates

namespace {

// Copies entities and markers into a list before the caller changes anything, so the loop bodies
// may insert components without disturbing a running query.
template <class M>
std::vector<std::pair<Entity, M>> marked(World& world) {
    std::vector<std::pair<Entity, M>> out;
    whorl::query<Entity, const M&>(world).for_each([&](Entity e, const M& m) { out.emplace_back(e, m); });
    return out;
}

template <class M>
std::vector<Entity> marked_entities(World& world) {
    std::vector<Entity> out;
    whorl::query<Entity, whorl::With<M>>(world).for_each([&](Entity e) { out.push_back(e); });
    return out;
}

void set_top(World& world, Entity e, float px) {
    const auto* n = world.get<ui::Node>(e);
    if (n == nullptr || n->top == ui::Val::px(px)) return;
    world.get_mut<ui::Node>(e)->top = ui::Val::px(px);
}

void set_height(World& world, Entity e, float px) {
    const auto* n = world.get<ui::Node>(e);
    if (n == nullptr || n->height == ui::Val::px(px)) return;
    world.get_mut<ui::Node>(e)->height = ui::Val::px(px);
}

// The dashboard's memory between frames.
struct DashboardState {
    // The skill whose icon was last looked up for each slot; it lets the icon code act only on a
    // change of skill.
    std::array<gs_sim::SkillKind, 2> shown{gs_sim::kNoSkill, gs_sim::kNoSkill};
    // The running maximum that `slot_shade_step` reads and resets, one for each slot.
    std::array<std::uint32_t, 2> longest{0, 0};
};

}  // namespace

// Without a local player or health it returns before writing, so the nodes keep their last values.
// Each slot is reduced to a `SlotState` once, and the loops after that read the same two records,
// so icon, name, shade and count agree within a frame.
void hud_update_dashboard(World& world) {
    auto player = local_player_entity(world);
    if (!player) return;
    const auto* health = world.get<gs_sim::Health>(*player);
    if (health == nullptr) return;
    auto& state = world.init_resource<DashboardState>();
    const auto* power = world.get<gs_sim::Power>(*player);
    const auto* class_kit = world.get<gs_sim::ClassKit>(*player);
    const auto* skill_kit = world.get<gs_sim::SkillKit>(*player);
    const auto* inventory = world.get<gs_sim::Inventory>(*player);
    const auto* server = world.get_resource<whorl::AssetServer>();

    // Raising the maximum to at least 1 avoids a division by zero, and the clamp keeps the orb
    // inside its box: 30 of 120 gives 0.25, a fill 36 px high.
    const double h = std::clamp(health->current / std::max(health->max, 1.0), 0.0, 1.0);
    const double p = power ? std::clamp(power->current / std::max(power->max, 1.0), 0.0, 1.0) : 0.0;
    for (Entity e : marked_entities<OrbFill>(world)) {
        set_height(world, e, static_cast<float>(144.0 * h));
        ui_set_shown(world, e, power == nullptr);
    }
    for (auto [e, half] : marked<OrbHalf>(world)) {
        ui_set_shown(world, e, power != nullptr);
        set_height(world, e, static_cast<float>(144.0 * (half.index == 0 ? h : p)));
    }
    for (Entity e : marked_entities<OrbText>(world)) ui_set_text(world, e, health_text(health->current));
    for (Entity e : marked_entities<PowerText>(world))
        ui_set_text(world, e, power ? power_text(power->current) : std::string{});

    std::array<SlotState, 2> slots{slot_state(class_kit, skill_kit, 0), slot_state(class_kit, skill_kit, 1)};
    for (auto [e, m] : marked<SlotDisabled>(world)) {
        if (m.slot > 1) continue;
        ui_set_shown(world, e, class_kit != nullptr && class_skill_unpaid(*class_kit, power, class_kit->slots[m.slot]));
    }
    for (auto [e, m] : marked<SlotIcon>(world)) {
        if (m.slot > 1) continue;
        const SlotState& s = slots[m.slot];
        gs_sim::SkillKind& shown = state.shown[m.slot];
        if (!s.skill) {
            if (shown != gs_sim::kNoSkill) {
                shown = gs_sim::kNoSkill;
                ui_set_shown(world, e, false);
            }
            continue;
        }
        if (shown == s.kind) continue;
        // Recorded before the file is looked up, so a skill without an icon is tried once and not
        // again until the slot's skill changes.
        shown = s.kind;
        if (auto path = skill_icon_path(server, s.kind)) {
            ui_set_image(world, e, ui_load_image(world, *path));
            ui_set_shown(world, e, true);
        } else {
            ui_set_shown(world, e, false);
        }
    }
    // A slot without its icon names its skill; a count shown with the name
    // goes under it, the name above the disc's middle, so neither covers the other.
    std::array<bool, 2> named{false, false};
    for (auto [e, m] : marked<SlotName>(world)) {
        if (m.slot > 1) continue;
        const SlotState& s = slots[m.slot];
        // The name depends on whether the icon file exists, the same test that shows the icon.
        // This loop must run before the count loop, which reads `named` to place its text.
        const bool iconic = s.skill && skill_icon_path(server, s.kind).has_value();
        named[m.slot] = s.skill && !iconic && s.kind < 32;
        ui_set_text(world, e, named[m.slot] ? skill_display_name(s.kind) : std::string_view{});
        set_top(world, e, named[m.slot] && !slot_text(s).empty() ? kSlotNameAboveCount : kSlotNameTop);
    }
    std::array<std::optional<ShadeStep>, 2> steps;
    for (auto [e, m] : marked<SlotShade>(world)) {
        if (m.slot > 1) continue;
        // The step is worked out once per slot and frame and then reused if more than one shade
        // node belongs to the slot.
        if (!steps[m.slot]) steps[m.slot] = slot_shade_step(slots[m.slot], state.longest[m.slot]);
        ui_set_shown(world, e, steps[m.slot]->visible);
        cooldown_sweep_write(world, e, steps[m.slot]->left);
    }
    for (auto [e, m] : marked<SlotText>(world)) {
        if (m.slot > 1) continue;
        ui_set_text(world, e, slot_text(slots[m.slot]));
        set_top(world, e, named[m.slot] ? kSlotCountUnderName : kSlotCountTop);
    }
    for (auto [e, m] : marked<PotionCount>(world)) {
        std::uint32_t n = 0;
        if (inventory != nullptr) {
            for (const auto& entry : inventory->bag)
                if (entry.item.item.item_id == static_cast<std::int32_t>(m.item)) n += entry.item.count;
        }
        ui_set_text(world, e, fmt::format("{}", n));
    }
}

// Runs on without a player, unlike the dashboard: the inventory stays null and the wait 0, so the
// counts read 0 and the icons turn grey.
void hud_update_flasks(World& world) {
    auto player = local_player_entity(world);
    const gs_sim::Inventory* inventory = nullptr;
    std::uint64_t wait_ticks = 0;
    if (player) {
        inventory = world.get<gs_sim::Inventory>(*player);
        if (const auto* cd = world.get<gs_sim::FlaskCooldown>(*player)) {
            const auto* tick = world.get_resource<gs_sim::TickCount>();
            const std::uint64_t now = tick ? tick->value : 0;
            // The ticks are unsigned, so a cooldown that is already over has to be caught before
            // subtracting; 100 - 130 would wrap to a huge wait.
            wait_ticks = cd->until > now ? cd->until - now : 0;
        }
    }
    static const std::vector<HudItemRow> no_items;
    const auto* data = world.get_resource<gs_sim::GameData>();
    const std::vector<HudItemRow>& items = data ? hud_item_table(*data) : no_items;
    for (auto [e, m] : marked<FlaskIcon>(world)) {
        if (m.index >= kFlaskNames.size()) continue;
        // The table is searched only while the icon is hidden. Once a picture is found the node is
        // shown and the search stops for good, unless something hides the node itself.
        if (ui_is_hidden(world, e) && data != nullptr) {
            std::optional<std::string> found;
            for (const HudItemRow& row : items) {
                if (name_stem(row.name) != kFlaskNames[m.index]) continue;
                if (row.key.size() < 5 || !row.key.ends_with("_0101")) continue;
                // The loop does not stop at the first match, so a later row replaces an earlier
                // one; with rows sorted by id, the highest id that has an icon wins.
                if (auto path = item_icon_path(*data, row.id)) found = std::move(path);
            }
            if (found) {
                ui_set_image(world, e, ui_load_image(world, *found));
                ui_set_shown(world, e, true);
            }
        }
        // The icon is greyed for either reason, a running cooldown or an empty stock, and returns
        // to the default colour when neither holds.
        const bool grey = wait_ticks > 0 || flask_count(inventory, items, m.index) == 0;
        ui_set_color(world, e, grey ? ui::Color::srgb(0.35f, 0.35f, 0.35f) : ui::Color{});
    }
    for (auto [e, m] : marked<FlaskCount>(world))
        ui_set_text(world, e, fmt::format("{}", flask_count(inventory, items, m.index)));
    const std::string wait = wait_ticks > 0 ? fmt::format("{}", whole_seconds(wait_ticks)) : std::string{};
    for (Entity e : marked_entities<FlaskWait>(world)) ui_set_text(world, e, wait);
}

void hud_update_stamina(World& world) {
    auto player = local_player_entity(world);
    if (!player) return;
    const auto* cs = world.get<gs_sim::CharacterState>(*player);
    if (cs == nullptr) return;
    // Stamina runs from 0 to 100, and the bar is shown only below full: 40 gives 0.4 and a fill of
    // 64 px.
    const float s = std::clamp(cs->stamina / 100.0f, 0.0f, 1.0f);
    for (Entity e : marked_entities<StaminaBar>(world)) ui_set_shown(world, e, s < 1.0f);
    const ui::Color fill = cs->exhausted ? ui::Color::srgb(0.45f, 0.42f, 0.38f) : ui::Color::srgb(0.85f, 0.72f, 0.35f);
    for (Entity e : marked_entities<StaminaFill>(world)) {
        // The fill is written only when it moves; what is shown is the same.
        const auto* n = world.get<ui::Node>(e);
        if (n != nullptr && !(n->width == ui::Val::px(160.0f * s))) world.get_mut<ui::Node>(e)->width = ui::Val::px(160.0f * s);
        const auto* bg = world.get<ui::BackgroundColor>(e);
        if (bg == nullptr || !(bg->color == fill)) world.insert(e, ui::BackgroundColor{fill});
    }
}

// The icon path each buff slot shows, by entity: a slot whose buff stays
// asks the asset server nothing.
struct BuffIconsShown {
    std::map<std::uint64_t, std::string> path;
};

// Fills the slots in list order and hides the rest. Without a player the list stays empty, so the
// icons vanish and the times are cleared.
void hud_update_buffs(World& world) {
    std::vector<BuffShown> list;
    if (auto player = local_player_entity(world)) {
        const auto* kit = world.get<gs_sim::ClassKit>(*player);
        list = buff_list(world.get<gs_sim::Buffs>(*player), kit != nullptr && kit->overcharged);
    }
    for (auto [e, m] : marked<BuffIcon>(world)) {
        if (m.index < list.size()) {
            // Loads of one path give the same texture, so this writes only on a change.
            std::string path = buff_icon_path(list[m.index].icon);
            std::string& shown = world.init_resource<BuffIconsShown>().path[e.to_bits()];
            // The handle is tested as well as the path, so a node that carries no handle gets its
            // image set even if the remembered path matches.
            if (shown != path || !world.has<UiTextureHandle>(e)) {
                ui_set_image(world, e, ui_load_image(world, path));
                // The resource is fetched anew after the calls that changed the world, and the
                // path is moved last because the load above still reads it.
                world.resource_mut<BuffIconsShown>().path[e.to_bits()] = std::move(path);
            }
            ui_set_shown(world, e, true);
        } else {
            ui_set_shown(world, e, false);
        }
    }
    for (auto [e, m] : marked<BuffTime>(world)) {
        std::string t;
        // A lasting buff or an empty slot leaves the text empty, which also wipes the time of the
        // buff shown there before.
        if (m.index < list.size() && list[m.index].timed) t = fmt::format("{}", whole_seconds(list[m.index].ticks));
        ui_set_text(world, e, t);
    }
}

void hud_update_prompt_back(World& world) {
    // The plate has no state of its own: it shows while at least one prompt text is not empty.
    bool any = false;
    whorl::query<const ui::Text&, whorl::With<InteractPrompt>>(world).for_each(
        [&](const ui::Text& t) { any = any || !t.value.empty(); });
    for (Entity e : marked_entities<PromptBack>(world)) ui_set_shown(world, e, any);
}

// Turns the mark toward whoever struck the local player in this frame's events and lets it fade.
// Events set only the angle and reset the age; the fading runs each frame with or without a hit.
void hud_update_hit_mark(World& world) {
    std::optional<float> rotation;
    const auto* local = world.get_resource<LocalPlayer>();
    const auto* events = world.get_resource<FrameEvents>();
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    const auto* look = world.get_resource<LookAngles>();
    if (local != nullptr && local->id && events != nullptr && index != nullptr) {
        for (const auto& ev : events->events) {
            if (ev.kind != gs_sim::SimEventKind::Hit) continue;
            // Blows the player lands on others, and those dealt to themselves, do not raise the
            // mark.
            if (ev.hit_target() != *local->id || ev.hit_attacker() == *local->id) continue;
            auto te = index->get(ev.hit_target());
            auto ae = index->get(ev.hit_attacker());
            // Either side may be gone by the time the event is read, and then there is no position
            // to point from or to; such a hit is passed over.
            if (!te || !ae || !world.is_alive(*te) || !world.is_alive(*ae)) continue;
            const auto* tp = world.get<whorl::physics::Position>(*te);
            const auto* ap = world.get<whorl::physics::Position>(*ae);
            if (tp == nullptr || ap == nullptr) continue;
            // Each further hit overwrites the last, so with several in one frame the mark points
            // at the attacker of the final one in the list.
            rotation = hit_mark_rotation(glm::vec2(tp->value), glm::vec2(ap->value), look ? look->yaw : 0.0f);
        }
    }
    const auto* time = world.get_resource<whorl::Time>();
    const float dt = time ? time->delta_secs() : 0.0f;
    for (Entity e : marked_entities<HitMark>(world)) {
        auto* mark = world.get_mut<HitMark>(e);
        if (rotation) {
            mark->age = 0.0f;
            ui::UiTransform t;
            // Starts from the transform already on the node, so that only its rotation changes.
            if (const auto* old = world.get<ui::UiTransform>(e)) t = *old;
            t.rotation = *rotation;
            world.insert(e, t);
        }
        mark->age += dt;
        // Fades in a straight line over 1.2 seconds: at an age of 0.6 the mark is half
        // transparent, and from 1.2 on alpha is 0 and the node is hidden. Without a `Time`
        // resource the age stands still and so does the fade.
        const float alpha = std::clamp(1.0f - mark->age / 1.2f, 0.0f, 1.0f);
        ui_set_color(world, e, ui::Color::srgb(1.0f, 1.0f, 1.0f, alpha));
        ui_set_shown(world, e, alpha > 0.0f);
    }
}

namespace {

// Compares each label with the current binding on every run, so a rebound key shows without any
// message from the settings.
void hud_update_key_labels(World& world) {
    const Keys keys = world.has_resource<Keys>() ? world.resource<Keys>() : Keys{};
    for (const auto& [e, label] : marked<HudKeyLabel>(world)) ui_set_text(world, e, key_display_name(keys.of(label.action)));
}

}  // namespace

void hud_dashboard_spawn(World& world) { hud_spawn_dashboard(world); }

// Each step finds the player or its own input anew and returns on its own, so one that has nothing
// to show does not hold up the others.
void hud_updates(World& world) {
    hud_update_dashboard(world);
    hud_update_flasks(world);
    hud_update_stamina(world);
    hud_update_buffs(world);
    hud_update_prompt_back(world);
    hud_update_hit_mark(world);
    hud_update_key_labels(world);
}

}  // namespace gs_client
