// One-shot cues of the simulation's state and events: the delayed request
// queue, portals, items and the player's own events, the guard, the
// crossbow, weapon switches, interface clicks, the countdown and the floor
// collapse.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "gs_client/audio/audio.hpp"
#include "gs_client/audio/audio_detail.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/readers/map_data.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/ui/interaction.hpp"

namespace gs_client {

using audio_detail::play_2d;
using audio_detail::with_player;
using audio_detail::play_at;
using gs_sim::SimEventKind;

namespace {

// Gives the event-driven cues something to loop over even when the FrameEvents resource is absent.
// The empty vector is static so that the returned reference stays valid; otherwise the reference
// points straight into the resource.
const std::vector<gs_sim::SimEvent>& frame_events(const whorl::World& world) {
    static const std::vector<gs_sim::SimEvent> kNone;
    const auto* fe = world.get_resource<FrameEvents>();
    return fe ? fe->events : kNone;
}

// The comparison is between an optional and an id, so without a local player the result is false
// for every id and the personal cues stay silent.
bool is_local(const whorl::World& world, gs_sim::SimId id) {
    return audio_detail::local_player(world) == id;
}

// Null when there is no local player, when the index has no entity for it, or when the entity
// carries no inventory. Callers have to test for each of these through the one null check.
const gs_sim::Inventory* local_inventory(const whorl::World& world) {
    auto id = audio_detail::local_player(world);
    if (!id) return nullptr;
    auto e = audio_detail::entity_of(world, *id);
    return e ? world.get<gs_sim::Inventory>(*e) : nullptr;
}

// Returns a pointer into the worn map, or null for an empty slot, so it must not be kept across
// changes to the inventory. The cues here ask for parts 1 and 2 and combine the two kinds.
const gs_sim::ItemInstance* worn_in(const gs_sim::Inventory& inv, std::int32_t part) {
    auto it = inv.worn.find(gs_sim::EnItemWearingPart::from_number(part));
    return it == inv.worn.end() ? nullptr : &it->second;
}

// An empty slot and an item without a weapon model both give an empty string. Comparisons with a
// kind name then simply fail and the caller's default sound applies.
std::string weapon_kind_of(const whorl::World&, const gs_sim::ItemInstance* item) {
    if (item == nullptr) return {};
    auto model = weapon_model_for_item(item->item.item_id);
    return model ? std::move(model->kind) : std::string{};
}

// Builds the ending of a "Play_Item_Pickup_" event name. The item is looked up by uid in the local
// inventory as it stands now, worn parts first and then the bag, so an item that already sits in a
// slot is found too.
std::string pickup_word(const whorl::World& world, std::uint32_t uid) {
    const gs_sim::Inventory* inv = local_inventory(world);
    const gs_sim::ItemInstance* found = nullptr;
    if (inv != nullptr) {
        for (const auto& [part, item] : inv->worn)
            if (item.uid == uid) found = &item;
        if (found == nullptr)
            for (const auto& b : inv->bag)
                if (b.item.uid == uid) found = &b.item;
    }
    const auto* data = world.get_resource<gs_sim::GameData>();
    // "Coin" is the fallback whenever the item or its table row can't be resolved, so a pickup
    // still asks for a cue.
    if (found == nullptr || data == nullptr || !data->tables) return "Coin";
    const gs_sim::ItemInfo* info = gs_sim::game_data_item_info(*data->tables, found->item.item_id);
    if (info == nullptr) return "Coin";
    switch (info->item_type.number()) {
        // Weapons are named by their kind, and some words differ from it: "Mace" gives "Hammer"
        // and "Relic" gives "Gem". A kind not listed, including the empty one, ends as "Sword".
        case 1: {
            const std::string kind = weapon_kind_of(world, found);
            if (kind == "Mace") return "Hammer";
            if (kind == "Staff") return "Staff";
            if (kind == "Relic") return "Gem";
            if (kind == "Dagger") return "Dagger";
            if (kind == "Shield") return "Woodshield";
            if (kind == "LongSword") return "LongSword";
            if (kind == "HeavyCrossbow") return "HeavyCrossbow";
            return "Sword";
        }
        case 2: return "Leather";
        // Type 3 covers two words: an item that can be worn on part 10 is a "Necklace", everything
        // else of this type a "Ring".
        case 3:
            return std::ranges::any_of(info->wear_parts, [](auto p) { return p.number() == 10; }) ? "Necklace"
                                                                                                  : "Ring";
        case 4:
        case 5: return "Potion_2D";
        case 6: return "Arrow";
        case 7: return "Loot_Cup_Golden";
        case 8: return "Coin";
        case 9: return "Gem";
        default: return "Coin";
    }
}

}  // namespace

void audio_monster_ability_cues(whorl::World&) {
    // The monsters' AI state carries no ability stamp of its own: an ability
    // start reaches the audio only as its start event, whose notifies the
    // skill sounds queue once (see `audio_skill_loops`).
}

// Counts down each queued request by the frame time and plays those that reach zero. With frames
// of 0.02 s, a delay of 0.05 goes to 0.03, 0.01 and then -0.01, so it plays on the third call; a
// delay of 0 plays on the first. Requests that stay keep their order.
void audio_play_requests(whorl::World& world) {
    auto& cues = world.resource_mut<Cues>().requests;
    if (cues.empty()) return;
    const float dt = audio_detail::frame_delta(world);
    std::vector<CueRequest> due;
    std::vector<CueRequest> kept;
    for (auto& r : cues) {
        r.delay -= dt;
        (r.delay <= 0.0f ? due : kept).push_back(std::move(r));
    }
    // The due requests leave the queue before anything is played, so each is tried once, whether
    // or not its play succeeds.
    cues = std::move(kept);
    if (due.empty()) return;
    with_player(world, [&](SoundPlayer& p) {
        // The owner's position is read now and not when the request was queued, so a delayed cue
        // starts where the owner has moved to. An owner without a known position gives no
        // position, which is also what play_2d passes.
        for (const auto& r : due) play_at(p, audio_detail::position_of(world, r.owner), r.event);
    });
}

namespace {
// An open portal's sting, once, and its hum while it stays open.
constexpr std::string_view kPortalOpenCue = "Play_Portal_Active";
constexpr std::string_view kPortalHum = "Play_Portal_Active_Loop";
}  // namespace

void audio_portal_sounds_preload(whorl::World& world) {
    const std::string_view events[] = {kPortalOpenCue, kPortalHum};
    audio_events_preload(world, events);
}

// Brings the playing hums in line with the portals in each call: it lists both, despawns hums
// whose portal is not open, then starts the sting and hum where they are missing. AudioMemory
// carries what was announced and which starts must wait from one call to the next.
void audio_portal_hum(whorl::World& world) {
    struct Seen {
        gs_sim::SimId id;
        glm::vec3 at;
        bool open;
    };
    std::vector<Seen> portals;
    whorl::query<const gs_sim::SimId&, const whorl::physics::Position&, const gs_sim::Portal&>(world).for_each(
        [&](const gs_sim::SimId& id, const whorl::physics::Position& p, const gs_sim::Portal& portal) {
            // A portal counts as open only once open_in has reached zero.
            portals.push_back({id, p.value, portal.open_in == 0});
        });
    std::vector<std::pair<whorl::Entity, gs_sim::SimId>> hums;
    whorl::query<whorl::Entity, const PortalHum&>(world).for_each(
        [&](whorl::Entity e, const PortalHum& h) { hums.emplace_back(e, h.portal); });
    auto& memory = world.resource_mut<AudioMemory>();
    const float now = audio_detail::frame_now(world);
    with_player(world, [&](SoundPlayer& p) {
        // Collects the portals whose hum survives this pass. Despawns are deferred until
        // with_player returns, so the list has to be kept by hand.
        std::set<std::uint64_t> humming;
        for (auto [e, owner] : hums) {
            const bool open = std::ranges::any_of(portals, [&](const Seen& s) { return s.id == owner && s.open; });
            // This catches both a closed portal and one that no longer exists, as neither is found
            // among the open ones.
            if (!open) {
                p.commands.despawn(e);
            } else {
                humming.insert(owner.value);
            }
        }
        for (const Seen& s : portals) {
            if (!s.open) {
                // Closing clears both marks, so a portal that opens again gets a new sting and its
                // hum is tried at once.
                memory.portals_announced.erase(s.id.value);
                memory.portal_retry.erase(s.id.value);
                continue;
            }
            // insert reports true only for an id not yet in the set, so the sting is requested
            // once per opening. It is not repeated when the play fails, unlike the hum below.
            if (memory.portals_announced.insert(s.id.value).second) play_at(p, s.at, kPortalOpenCue);
            if (humming.contains(s.id.value)) continue;
            if (auto r = memory.portal_retry.find(s.id.value); r != memory.portal_retry.end() && now < r->second)
                continue;
            if (auto e = play_at(p, s.at, kPortalHum, true)) {
                // The tag ties the loop to its portal. The query at the top of the next call finds
                // the hum by it; without the tag a further hum would start on each call and none
                // would be stopped.
                p.commands.insert(*e, PortalHum{s.id});
                memory.portal_retry.erase(s.id.value);
            } else {
                // A failed start is held back for two seconds rather than tried on each frame:
                // after a failure at 10.0 the next try comes at 12.0 or later.
                memory.portal_retry[s.id.value] = now + 2.0f;
            }
        }
    });
}

// Turns the frame's events into sounds. Chest openings and absorbed hits are placed in the world
// for whoever caused them, while the remaining cues play without a position and only for the local
// player. The meaning of ids, bytes and numbers depends on the event kind, so each case reads its
// own slots.
void audio_item_cues(whorl::World& world) {
    const auto& events = frame_events(world);
    if (events.empty()) return;
    with_player(world, [&](SoundPlayer& p) {
        for (const auto& ev : events) {
            switch (ev.kind) {
                case SimEventKind::ChestOpened:
                    // The chest is the event's second id; the opener its first.
                    play_at(p, audio_detail::position_of(world, ev.ids[1]), "Play_Chest_Metal_Open");
                    break;
                case SimEventKind::ItemPickedUp:
                    if (is_local(world, ev.ids[0]))
                        play_2d(p, "Play_Item_Pickup_" + pickup_word(world, ev.u32s[0]));
                    break;
                case SimEventKind::ItemUsed:
                    if (is_local(world, ev.ids[0])) play_2d(p, "Play_Item_Drink_Potion");
                    break;
                case SimEventKind::ShieldAbsorbed:
                    play_at(p, audio_detail::position_of(world, ev.ids[0]), "Play_Shield_DreamShield_Block");
                    break;
                case SimEventKind::Hit:
                    // Pain needs all three: byte 1 is zero, the local player is the target and the
                    // first number is above zero. A hit with 0.0 there is silent.
                    if (ev.bytes[1] == 0 && is_local(world, ev.hit_target()) && ev.f64s[0] > 0.0)
                        play_2d(p, "Play_Characters_Voice_Human_Male_Pain");
                    break;
                case SimEventKind::Death:
                    if (is_local(world, ev.ids[0])) play_2d(p, "Play_Characters_Voice_Human_Male_Death");
                    break;
                case SimEventKind::FloorChanged:
                    if (is_local(world, ev.ids[0])) play_2d(p, "Play_Portal_Enter");
                    break;
                case SimEventKind::RunEnded:
                    if (!is_local(world, ev.ids[0])) break;
                    // Every outcome other than kOutcomeExtracted takes the failure pair. Both
                    // sounds of a pair are started in the same frame.
                    if (ev.bytes[0] == gs_sim::kOutcomeExtracted) {
                        play_2d(p, "Play_UI_Escape_Success");
                        play_2d(p, "Play_UI_Evacuate_Success_Vo");
                    } else {
                        play_2d(p, "Play_UI_Escape_Fail");
                        play_2d(p, "Play_UI_Evacuate_Fail_Vo");
                    }
                    break;
                default: break;
            }
        }
    });
}

// Plays one guard sound when the local player's guard goes from down to up. The last state is kept
// in AudioMemory, so holding the guard makes no further sound. Outside an attack the state comes
// from guard_up, during one from the attack's guard window.
void audio_guard_cues(whorl::World& world) {
    auto& memory = world.resource_mut<AudioMemory>();
    auto id = audio_detail::local_player(world);
    auto e = id ? audio_detail::entity_of(world, *id) : std::nullopt;
    const auto* melee = e ? world.get<gs_sim::Melee>(*e) : nullptr;
    const auto* inv = e ? world.get<gs_sim::Inventory>(*e) : nullptr;
    if (melee == nullptr || inv == nullptr) return;
    bool guarding = false;
    if (!melee->attack) {
        guarding = melee->guard_up != 0;
    } else if (const auto& w = melee->attack->guard_window; w && w->first <= melee->attack->tick) {
        guarding = melee->attack->tick < w->second;
    } else {
        // An attack without a window, or one whose window has not started, counts as guard down. A
        // guard held right before the attack is thereby forgotten, and the window's start sounds
        // as a new raise.
        memory.guarding = false;
        return;
    }
    if (guarding && !memory.guarding) {
        const std::string one = weapon_kind_of(world, worn_in(*inv, 1));
        const std::string two = weapon_kind_of(world, worn_in(*inv, 2));
        std::string_view sound = "Play_Sword_Guard";
        // The order decides. A shield in part 2 wins over whatever part 1 holds, and the dagger
        // pair must be tested before the single dagger, which would match it as well.
        if (two == "Shield") sound = "Play_Shield_Guard";
        else if (two == "Dagger" && one == "Dagger") sound = "Play_Dagger_Dagger_Guard";
        else if (one == "Mace") sound = "Play_Mace_Guard";
        else if (one == "LongSword") sound = "Play_LongSword_Guard";
        else if (one == "Dagger") sound = "Play_Dagger_Guard";
        with_player(world, [&](SoundPlayer& p) { play_2d(p, sound); });
    }
    // Stored after the comparison above, which needs the previous value.
    memory.guarding = guarding;
}

// Derives the shot and reload sounds by comparing the crossbow's phase and tick count with those
// of the previous call, as the state itself is all that is read here.
void audio_crossbow(whorl::World& world) {
    auto id = audio_detail::local_player(world);
    auto e = id ? audio_detail::entity_of(world, *id) : std::nullopt;
    const auto* cb = e ? world.get<gs_sim::CrossbowState>(*e) : nullptr;
    if (cb == nullptr) return;
    auto& memory = world.resource_mut<AudioMemory>();
    const std::uint8_t state = cb->phase;
    const std::uint32_t ticks = cb->phase_ticks;
    constexpr float kTick = 0.033333335f;
    std::vector<std::string_view> play;
    if (state == 0) {
        // A shot is recognised by entering phase 0 from another phase, or by the tick count
        // falling within phase 0. Going from 9 ticks to 2 means the phase began anew between two
        // calls.
        if (memory.crossbow_state != 0 || ticks < memory.crossbow_ticks) play.push_back("Play_Crossbow_Shot");
    } else if (state == 1) {
        // When phase 1 was just entered or restarted, the earlier time is -1, so marks are
        // measured from the start of the phase.
        const float before = memory.crossbow_state == 1 && ticks >= memory.crossbow_ticks
                                 ? static_cast<float>(memory.crossbow_ticks) * kTick
                                 : -1.0f;
        const float now = static_cast<float>(ticks) * kTick;
        // Each reload sound plays in the call that crosses its mark. Going from 17 ticks (about
        // 0.567 s) to 18 (0.6 s) crosses 0.592 and plays the first. One long frame can cross both
        // marks and then plays both.
        if (before < 0.592f && now >= 0.592f) play.push_back("Play_Crossbow_Reload_1");
        if (before < 2.877f && now >= 2.877f) play.push_back("Play_Crossbow_Reload_2");
    }
    // Remembered in every phase, including those that play nothing, so a later entry into phase 0
    // is still seen as a change.
    memory.crossbow_state = state;
    memory.crossbow_ticks = ticks;
    if (!play.empty())
        with_player(world, [&](SoundPlayer& p) {
            for (auto s : play) play_2d(p, s);
        });
}

// A weapon switch loads a list of timed cues, and this and the following calls play them as the
// elapsed time passes each one. The list lives in AudioMemory until its last cue is behind.
void audio_player_event_cues(whorl::World& world) {
    auto& memory = world.resource_mut<AudioMemory>();
    for (const auto& ev : frame_events(world)) {
        if (ev.kind != SimEventKind::WeaponSetSwitched || !is_local(world, ev.ids[0])) continue;
        const gs_sim::Inventory* inv = local_inventory(world);
        std::string key;
        // The key joins the kinds of parts 1 and 2 in that order, so "Dagger" with "Shield" gives
        // "DaggerShield". An empty slot adds nothing.
        if (inv != nullptr) key = weapon_kind_of(world, worn_in(*inv, 1)) + weapon_kind_of(world, worn_in(*inv, 2));
        // A new switch replaces the list and restarts its clock, which drops whatever was left of
        // the previous switch.
        memory.switch_cues = fp_weapon_switch_notifies(world, key);
        memory.switch_elapsed = 0.0f;
        break;
    }
    if (!memory.switch_cues) return;
    const float start = memory.switch_elapsed;
    const float end = start + audio_detail::frame_delta(world);
    memory.switch_elapsed = end;
    const auto list = *memory.switch_cues;
    bool later = false;
    with_player(world, [&](SoundPlayer& p) {
        for (const auto& [t, event] : list) {
            // The interval includes its start and excludes its end. Since one frame's end is the
            // next frame's start, a cue lying exactly on the border plays once and not twice.
            if (start <= t && t < end) play_2d(p, event);
            later = later || t >= end;
        }
    });
    // With no cue at or beyond the end of this frame, nothing is left to wait for. An empty list
    // is dropped here in its first call.
    if (!later) memory.switch_cues.reset();
}

// Merges all presses of a frame into one click and adds a sound when the inventory opens or
// closes.
void audio_ui_clicks(whorl::World& world) {
    bool pressed = false;
    auto& memory = world.resource_mut<AudioMemory>();
    // Only interactions changed since the tick stored by the last call are visited, so a button
    // that is held down does not click again on each frame.
    whorl::query<const whorl::ui::Interaction&, whorl::Changed<whorl::ui::Interaction>>(world, memory.ui_since)
        .for_each([&](const whorl::ui::Interaction& i) {
            pressed = pressed || i == whorl::ui::Interaction::Pressed;
        });
    memory.ui_since = world.change_tick();
    const auto* open = world.get_resource<InventoryOpen>();
    // Without the resource the remembered value is reused, which compares as equal and makes no
    // sound.
    const std::uint8_t now = open ? (open->on ? 1 : 0) : memory.inventory_open;
    std::optional<std::string_view> toggle;
    // The value 2 is neither open (1) nor closed (0). Starting from it, the first reading is
    // stored without a sound.
    if (memory.inventory_open != 2 && now != memory.inventory_open)
        toggle = now == 1 ? "Play_UI_Item_Open_Inventory" : "Play_UI_Item_Close_Inventory";
    memory.inventory_open = now;
    if (!pressed && !toggle) return;
    with_player(world, [&](SoundPlayer& p) {
        if (pressed) play_2d(p, "Play_UI_Click_Common_1");
        if (toggle) play_2d(p, *toggle);
    });
}

// Announces the last seconds of the run, one cue for each whole number from 5 down to 0, when the
// rounded-up value changes.
void audio_countdown(whorl::World& world) {
    const auto* clock = world.get_resource<gs_sim::RunClock>();
    auto& memory = world.resource_mut<AudioMemory>();
    if (clock == nullptr || !clock->remaining) {
        // Without a running clock the memory is cleared, so a later countdown is announced afresh
        // even if it starts at the same number.
        memory.countdown_announced = false;
        memory.countdown_value = 0;
        return;
    }
    // Remaining ticks become seconds at 30 per second, rounded up: 140 ticks are about 4.67 s and
    // announce 5.
    const float secs = static_cast<float>(*clock->remaining) * 0.033333335f;
    const double up = std::ceil(static_cast<double>(secs));
    // Clamped before the cast, because converting a double outside the range of the unsigned type
    // is undefined behaviour.
    const std::uint32_t n = up >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(std::max(0.0, up));
    // The flag tells a remembered 0 from having announced nothing yet; comparing the value alone
    // would swallow a first 0.
    if (n < 6 && !(memory.countdown_announced && memory.countdown_value == n))
        with_player(world, [&](SoundPlayer& p) { play_2d(p, fmt::format("Play_UI_CountDown_{}", n)); });
    memory.countdown_announced = true;
    memory.countdown_value = n;
}

// Looks up the sound of each collapse stage reached this frame. The names and places are copied
// into a list first and played together afterwards.
void audio_floor_collapse(whorl::World& world) {
    std::vector<std::pair<std::string, glm::vec3>> play;
    for (const auto& ev : frame_events(world)) {
        if (ev.kind != SimEventKind::CollapseStage) continue;
        whorl::query<const gs_sim::FloorCollapse&>(world).for_each([&](const gs_sim::FloorCollapse& fc) {
            // The event names its collapse by id, so other collapses are passed over, as is one
            // without a config.
            if (fc.id != ev.u32s[0] || !fc.config) return;
            for (const auto& row : fc.config->view_stages) {
                if (row.index != ev.bytes[0]) continue;
                // The row's text is used as the sound event's name, and an empty one means a
                // silent stage. The position is relative to the collapse: offset (1000, 0, 0) with
                // (50, 20, 0) plays at (1050, 20, 0).
                if (!row.text.empty())
                    play.emplace_back(row.text, fc.offset + glm::vec3(row.pos[0], row.pos[1], row.pos[2]));
                // Only the first row with this index counts, even when its text is empty.
                break;
            }
        });
    }
    if (play.empty()) return;
    with_player(world, [&](SoundPlayer& p) {
        for (const auto& [event, at] : play) play_at(p, at, event);
    });
}

}  // namespace gs_client
