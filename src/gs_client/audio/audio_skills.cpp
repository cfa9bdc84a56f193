// Combat, skill and level-feature sounds of the frame's events, the
// whirlwind loop, and the staffs' sounds and loops.
#include <algorithm>
#include <array>

#include "gs_client/audio/audio.hpp"
#include "gs_client/audio/audio_detail.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/maps/run.hpp"
#include "gs_sim/readers/destroyable_def.hpp"
#include "gs_sim/readers/mechanism_def.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/skill_kind.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "whorl/query.hpp"

namespace gs_client {

using audio_detail::log;
using audio_detail::play_2d;
using audio_detail::with_player;
using audio_detail::play_at;
using gs_sim::SimEventKind;
using gs_sim::SimId;

namespace {

// An id without an entity and an entity without the component both come back as null, so callers
// need one test for either.
template <class C>
const C* component_of(const whorl::World& world, SimId id) {
    auto e = audio_detail::entity_of(world, id);
    return e ? world.get<C>(*e) : nullptr;
}

const WordLists& flesh() {
    static const WordLists k{{"Flesh"}};
    return k;
}
// Two lists from narrow to broad: "_Wood_" is delimited, while "Wood" is also part of names such
// as "WoodenShield".
const WordLists& wood() {
    static const WordLists k{{"_Wood_"}, {"Wood"}};
    return k;
}
const WordLists& shield() {
    static const WordLists k{{"WoodenShield"}};
    return k;
}

// The family of a thrown item: its item row's name up to the first "_"
// ("SmokePotion_2" is a "SmokePotion"); empty without a row.
std::string_view throwable_stem(const whorl::World& world, std::uint32_t item) {
    const auto* data = world.get_resource<gs_sim::GameData>();
    if (data == nullptr || !data->tables || !data->tables->config) return {};
    const auto* row = gs_sim::excel_item_type_find(data->tables->config->excel_item_type, static_cast<std::int32_t>(item));
    return row != nullptr ? gs_sim::row_name_stem(row->name) : std::string_view{};
}

// Where a thrown item lands, by its family: a torch just drops.
std::string_view throwable_landing(std::string_view stem) {
    if (stem == "Torch") return {};
    if (stem == "SmokePotion") return "Play_Item_Smoke_Potion_Smoke";
    if (stem == "EarthPotion") return "Play_Item_Alchemical_Potion_Wall_Rise";
    if (stem == "ThunderPotion") return "Play_Item_Thunder_Potion_Explosion";
    // Also reached by an empty stem, so an item without a row lands with the explosion sound.
    return "Play_Item_Explode_Potion_Explosion";
}

// Skill kinds in the order of their names.
enum Skill : std::uint8_t {
    // The values index kSkillStart and are compared with bytes of the events, so the order is
    // fixed: Whirlwind is 0, Pyroblast 12, ShadowPounce 27. A name inserted in the middle would
    // shift the sounds of those after it.
    Whirlwind, Charge, WarCry, Inspire, Rend, FlyingSwords, BladeWaltz, PetrifyingPoison, FadeIntoVoid,
    FlyingBlades, SwiftConcealment, ShadowVeil, Pyroblast, FlameShock, Blizzard, IceBarrier, FrostTorment,
    IceArmor, Oracle, DivineProtection, HealSingle, Guardian, WraithRing, SoulChain, SoulStorm, WildAwakening,
    ForceOfNature, ShadowPounce,
};

// One start sound per Skill, in the same order: kind 12, Pyroblast, gives
// "Play_Wizard_Q_1st_Charging". The size is written out, so a forgotten entry would compile and
// leave an empty name at the end.
constexpr std::array<std::string_view, 28> kSkillStart{
    "Play_Fighter_New_Spell_Q_Start",
    "Play_Sword_Shield_Charge_Sprint_Attack",
    "Play_Fighter_Spell_Q_Buff_Start",
    "Play_Fighter_Spell_E_Buff_Start_Male",
    "Play_Fighter_Blood_Spell_Q_Start",
    "Play_SwordMaster_Spell_Q_Charge",
    "Play_SwordMaster_Spell_E_Charge_Start",
    "Play_Rogue_New_Spell_Q_Ready",
    "Play_Rogue_Spell_E_Charge",
    "Play_Rogue_Spell_Q_Dagger",
    "Play_Rogue_Spell_E_Release",
    "Play_Rogue_Spell_E_Charge",
    "Play_Wizard_Q_1st_Charging",
    "Play_Wizard_E_Release",
    "Play_Wizard_Ice_Q_1st_Release",
    "Play_Wizard_Ice_E_Release",
    "Play_Wizard_Ice_Q2_Start",
    "Play_Wizard_Ice_E2_Release_Buff",
    "Play_Priest_Fix_Spell_Q_Staff_Start",
    "Play_Priest_Spell_E_Release",
    "Play_Priest_New_Spell_Q_2nd_Charge",
    "Play_Priest_Spell_E_Holy_Heal",
    "Play_DeathKnight_Spell_Q_1st_Explosion",
    "Play_DeathKnight_Spell_E_Grab",
    "Play_DeathKnight_Spell_Q_2nd_Explosion",
    "Play_Druid_Spell_Q_Change",
    "Play_M_Treant_WakeUp",
    "Play_Druid_Spell_E_Jump",
};

struct ImpactRow {
    std::string_view impact;
    // Rows with fewer than seven names are padded with "", which monster_impact skips so that a
    // kit with an empty name doesn't match the padding.
    std::array<std::string_view, 7> names;
};
constexpr std::array<ImpactRow, 3> kMonsterImpacts{{
    {"Play_Impact_Type_Axe", {"Boar", "Zombie", "Wendigo", "Werewolf", "GoblinAxe", "Executioner", ""}},
    {"Play_Impact_Type_Sword",
     {"Ghost", "Reaper", "ArmorSword", "ShadowKing", "SkeletonSword", "SkeletonPolearm", ""}},
    {"Play_Impact_Type_Hammer",
     {"Moose", "Cyclop", "Khazra", "Treant", "MooseGhost", "ArmorHammer", "SkeletonHammerShield"}},
}};

// Nullopt means no impact sound at all, which only the GoblinThief gets; a missing kit or an
// unlisted name gives the dagger. Names are compared whole, so "MooseGhost" needs its own entry
// beside "Moose".
std::optional<std::string_view> monster_impact(const gs_sim::MonsterKit* kit) {
    if (kit == nullptr) return "Play_Impact_Type_Dagger";
    if (kit->name == "GoblinThief") return std::nullopt;
    for (const auto& row : kMonsterImpacts)
        for (auto n : row.names)
            if (!n.empty() && n == kit->name) return row.impact;
    return "Play_Impact_Type_Dagger";
}

// A state without a spec counts as no staff. Both systems use this test for CombatAction, one
// skipping staff bearers and the other skipping everyone else, so a swing is sounded by one of
// them.
bool staff_set(const gs_sim::StaffState* s) { return s != nullptr && s->spec != nullptr; }

// Queues a monster ability's sound notifies once per start: the start event
// of one ability is seen once, by the first system that meets it.
void queue_ability(whorl::World& world, const gs_sim::SimEvent& ev) {
    const auto* kit = component_of<gs_sim::MonsterKit>(world, ev.ids[0]);
    const std::uint8_t index = ev.bytes[0];
    // The index comes from the event, so it is checked against this kit's own ability list before
    // use.
    if (kit == nullptr || index >= kit->abilities.size()) return;
    auto& cues = world.resource_mut<Cues>().requests;
    // The requests carry the monster's id as owner, which is how death_sounds finds and removes
    // those still waiting.
    for (const auto& [t, name] : kit->abilities[index].audio_cues) cues.push_back(CueRequest{ev.ids[0], t, name});
}

// The monster's own sound lists come with its blueprint; a kit without one
// has none.
const gs_sim::MonsterBp* blueprint_of(const gs_sim::MonsterKit* kit) {
    return kit != nullptr ? kit->bp.get() : nullptr;
}

// A weapon's hurt cries: the heavy list for a heavy blow when it has any,
// else the light list, else the heavy one.
const std::vector<std::string>* hurt_list(const gs_sim::MonsterBp* bp, bool heavy) {
    if (bp == nullptr) return nullptr;
    if (heavy && !bp->hit_heavy_sounds.empty()) return &bp->hit_heavy_sounds;
    // May return a pointer to an empty list when the blueprint has no hurt sounds of either
    // weight; the caller's loop then plays nothing. A light blow with no light list takes the
    // heavy one.
    return bp->hit_sounds.empty() ? &bp->hit_heavy_sounds : &bp->hit_sounds;
}

// A ladder of cases, each returning once it has played its sound or chosen silence. Whatever falls
// through, such as a weapon striking something that isn't a monster, ends at the wood impact on
// the last line.
void hit_sounds(whorl::World& world, SoundPlayer& p, const gs_sim::SimEvent& ev) {
    const SimId target = ev.hit_target();
    const auto at = audio_sim_id_place(world, target);
    // Tested before the source, so a set byte 1 gives the shield impact whether the blow came from
    // a monster, a skill, a staff or a weapon.
    if (ev.bytes[1] != 0) {
        audio_play_cue(p, at, "Play_Impact_Type_WoodenShield", shield(), {}, false);
        return;
    }
    const std::uint8_t tag = ev.bytes[2];
    // Its meaning depends on the tag: for a skill hit it is the Skill kind, for a weapon hit a
    // non-zero value selects the heavy hurt cries.
    const std::uint8_t value = ev.bytes[3];
    if (tag == gs_sim::kHitSourceMonster) {
        // The sound follows the attacker's kit, not the target's, and is played with flesh words
        // whatever was struck.
        if (auto impact = monster_impact(component_of<gs_sim::MonsterKit>(world, ev.hit_attacker())))
            audio_play_cue(p, at, *impact, flesh(), {}, false);
        return;
    }
    if (tag == gs_sim::kHitSourceSkill) {
        // Four kinds have their own hit sound, played without a position. The others leave the
        // switch and get the wood impact at the end of the function.
        switch (value) {
            case Whirlwind: play_2d(p, "Play_Fighter_New_Spell_Q_Single"); return;
            case Rend: play_2d(p, "Play_Impact_Fighter_Blood_Spell_Q"); return;
            case SoulChain: play_2d(p, "Play_DeathKnight_Spell_E_Catch"); return;
            case ForceOfNature: play_2d(p, "Play_M_Treant_Attack2_02"); return;
            default: break;
        }
    } else if (tag == gs_sim::kHitSourceBuff || tag == gs_sim::kHitSourceStaff) {
        // Silent here. Staff hits are sounded by audio_staff_loops from the same event, so a sound
        // at this point would double them.
        return;
    } else if (tag == gs_sim::kHitSourceFeature) {
        audio_play_cue(p, at, "Play_Impact_Type_Sword", flesh(), {}, false);
        return;
    } else if (tag == gs_sim::kHitSourceWeapon) {
        const auto* kind = component_of<gs_sim::Kind>(world, target);
        // Only monsters get flesh and cries. A target of another kind, or with no Kind component,
        // goes on to the wood impact.
        if (kind != nullptr && *kind == gs_sim::Kind::Monster) {
            audio_play_cue(p, at, "Play_Impact_Type_Sword", flesh(), {}, false);
            // The names in the chosen list are all played together; none is picked at random.
            if (const auto* cries = hurt_list(blueprint_of(component_of<gs_sim::MonsterKit>(world, target)), value != 0))
                for (const auto& name : *cries) play_at(p, at, name);
            // The petrifying poison sounds as it takes hold.
            if (const auto* buffs = component_of<gs_sim::Buffs>(world, target)) {
                // An elapsed value of 0 or 1 marks a fresh buff, so later hits on a target that is
                // still petrified don't repeat the sound. The break limits it to one play when
                // several buffs match.
                for (const auto& b : buffs->list)
                    if (b.kind() == gs_sim::BuffKind::Petrified && b.elapsed <= 1) {
                        play_at(p, at, "Play_Rogue_New_Spell_Q_Cockatrice_Start");
                        break;
                    }
            }
            return;
        }
    }
    audio_play_cue(p, at, "Play_Impact_Type_Sword", wood(), {}, false);
}

// Monsters use their blueprint's list and destroyables the sound in their definition, and either
// stays silent when it has none. Any other victim is only logged.
void death_sounds(whorl::World& world, SoundPlayer& p, const gs_sim::SimEvent& ev) {
    const SimId victim = ev.ids[0];
    // Done first and for any victim, so ability sounds queued by queue_ability don't go off after
    // their monster has died.
    std::erase_if(world.resource_mut<Cues>().requests, [&](const CueRequest& r) { return r.owner == victim; });
    const auto* kind = component_of<gs_sim::Kind>(world, victim);
    if (kind != nullptr && *kind == gs_sim::Kind::Monster) {
        if (const auto* bp = blueprint_of(component_of<gs_sim::MonsterKit>(world, victim)))
            for (const auto& name : bp->death_sounds) play_at(p, audio_sim_id_place(world, victim), name);
        return;
    }
    if (kind != nullptr && *kind == gs_sim::Kind::Destroyable) {
        const auto* d = component_of<gs_sim::Destroyable>(world, victim);
        if (d != nullptr && d->def && !d->def->sound.empty())
            play_at(p, audio_sim_id_place(world, victim), d->def->sound);
        return;
    }
    // Used for the log text alone. The names are indexed by the numeric value of gs_sim::Kind and
    // so must follow its order; a value past the end prints "?".
    static constexpr std::array<std::string_view, 15> kKindNames{
        "Player", "Wanderer", "Dummy",  "Monster",   "Chest", "Item",  "Portal",       "Projectile",
        "Summon", "Door",     "Trap",   "Altar",     "Mechanism", "Lever", "Destroyable"};
    if (kind == nullptr) {
        log.info("sound: (no death sound for None)");
    } else {
        const auto k = static_cast<std::size_t>(*kind);
        log.info("sound: (no death sound for Some({}))", k < kKindNames.size() ? kKindNames[k] : "?");
    }
}

}  // namespace

// Goes through the frame's events in order and turns each into one-shot sounds, queued cues or the
// whirlwind loop. In most cases ids[0] is the one acting, but doors, levers and struck actors are
// placed by ids[1].
void audio_skill_loops(whorl::World& world) {
    const auto* fe = world.get_resource<FrameEvents>();
    if (fe == nullptr || fe->events.empty()) return;
    // A copy, so the loop runs over its own vector whatever the handlers change in the world's
    // resources.
    const std::vector<gs_sim::SimEvent> events = fe->events;
    const auto local = audio_detail::local_player(world);
    with_player(world, [&](SoundPlayer& p) {
        for (const auto& ev : events) {
            const SimId actor = ev.ids[0];
            switch (ev.kind) {
                case SimEventKind::CombatAction: {
                    // Staff bearers get their attack sound from audio_staff_loops, which handles
                    // this same event.
                    if (staff_set(component_of<gs_sim::StaffState>(world, actor))) break;
                    // The swing is the player's own sound for the local player;
                    // other attackers swing where they stand.
                    play_at(p, audio_sim_id_place(world, actor), ev.bytes[0] == 1 ? "Play_LongSword_HeavyAttack_Stab" : "Play_LongSword_QuickAttack");
                    break;
                }
                case SimEventKind::MonsterAbilityStarted: queue_ability(world, ev); break;
                case SimEventKind::MonsterBehaviour: {
                    // Mode 1: the monster turns to fight.
                    const auto* bp = blueprint_of(component_of<gs_sim::MonsterKit>(world, actor));
                    // Other modes, a kit without a blueprint and a blueprint without a combat
                    // sound all stay silent.
                    if (ev.bytes[0] == 1 && bp != nullptr && bp->combat_sound)
                        play_at(p, audio_sim_id_place(world, actor), *bp->combat_sound);
                    break;
                }
                case SimEventKind::Hit: hit_sounds(world, p, ev); break;
                case SimEventKind::Death: death_sounds(world, p, ev); break;
                case SimEventKind::SkillUsed: {
                    const std::uint8_t k = ev.bytes[0];
                    // Kinds past the table have no start sound; the test has to come before the
                    // kind is used as an index.
                    if (k >= kSkillStart.size()) break;
                    play_2d(p, kSkillStart[k]);
                    // The loop entity is tagged with its owner and kind 0, so the SkillState event
                    // can find this actor's loop and leave those of other actors playing. Without
                    // an entity there is nothing to tag.
                    if (k == Whirlwind)
                        if (auto e = audio_play_cue(p, std::nullopt, "Play_Fighter_New_Spell_Q_Loop", {}, {}, true))
                            p.commands.insert(*e, SkillLoop{actor, 0});
                    break;
                }
                case SimEventKind::SkillState: {
                    switch (ev.bytes[0]) {
                        case Whirlwind: {
                            // Matches are collected first and despawned after the query, so
                            // entities aren't removed while it is being walked.
                            std::vector<whorl::Entity> loops;
                            whorl::query<whorl::Entity, const SkillLoop&>(world).for_each(
                                [&](whorl::Entity e, const SkillLoop& l) {
                                    if (l.owner == actor && l.kind == 0) loops.push_back(e);
                                });
                            for (auto e : loops) p.commands.despawn(e);
                            // Played even if no loop was found for the actor.
                            play_2d(p, "Play_Fighter_New_Spell_Q_End");
                            break;
                        }
                        case BladeWaltz: play_2d(p, "Play_SwordMaster_Spell_E_Charge_End"); break;
                        case Blizzard: play_2d(p, "Play_Wizard_Ice_Q_2nd_End"); break;
                        case WildAwakening: play_2d(p, "Play_Druid_Spell_Q_End"); break;
                        default: break;
                    }
                    break;
                }
                case SimEventKind::ClassSkillCast: {
                    // The stage first, then the skill kind.
                    const std::uint8_t stage = ev.bytes[0];
                    switch (ev.bytes[1]) {
                        case FlyingSwords: play_2d(p, "Play_SwordMaster_Spell_Q_Release"); break;
                        case Pyroblast:
                            // Stages 0 and 1 use the first release sound, stage 2 and above the
                            // second.
                            play_2d(p, stage < 2 ? "Play_Wizard_Q_1st_Charge_Release" : "Play_Wizard_Q_2nd_Charge_Release");
                            break;
                        case Blizzard: play_2d(p, "Play_Wizard_Ice_Q_2nd_Release"); break;
                        case FrostTorment: play_2d(p, "Play_Wizard_Ice_Q2_Release"); break;
                        case Oracle: play_2d(p, "Play_Priest_Fix_Spell_Q_Blast"); break;
                        case HealSingle: play_2d(p, "Play_Priest_New_Spell_Q_Release"); break;
                        case ShadowPounce: play_2d(p, "Play_Druid_Spell_E_HitGround"); break;
                        default: break;
                    }
                    break;
                }
                case SimEventKind::ProjectileEvent: {
                    // The first byte is the source tag, the second the skill kind. The comparison
                    // is strict, so a Pyroblast with exactly 100 makes no explosion.
                    if (ev.bytes[0] == gs_sim::kHitSourceSkill && ev.bytes[1] == Pyroblast && ev.f32s[0] > 100.0f) {
                        play_2d(p, "Play_Wizard_Q_2nd_Fire_Explosion");
                    } else if (ev.bytes[0] == gs_sim::kHitSourceMonster) {
                        // Of the monsters only these two have a burst sound; the kit is looked up
                        // through the event's first id, and when it is gone nothing plays.
                        const auto* kit = component_of<gs_sim::MonsterKit>(world, actor);
                        if (kit != nullptr && kit->name == "Beholder") play_2d(p, "Play_M_Beholder_Attack1_FireBurst");
                        else if (kit != nullptr && kit->name == "GoblinShaman")
                            play_2d(p, "Play_M_Goblin_Shaman_Attack2_Explo");
                    }
                    break;
                }
                case SimEventKind::SkillRefused:
                    // Only the local player's refusals are logged, and no sound goes with them.
                    if (actor == local) {
                        log.info("skill {} not ready", gs_sim::skill_kind_variant_name(ev.bytes[0]).value_or("?"));
                    }
                    break;
                case SimEventKind::SwingDoorMoved:
                    // The door is the second id; using the first would place the sound at a
                    // different entity.
                    play_at(p, audio_sim_id_place(world, ev.ids[1]), ev.bytes[0] ? "Play_Door_Open" : "Play_Door_Close");
                    break;
                case SimEventKind::MechanismEvent: {
                    const auto* lever = component_of<gs_sim::Lever>(world, ev.ids[1]);
                    if (lever == nullptr) break;
                    // The byte picks which key is looked for in the lever's list of name and sound
                    // pairs. The first match is played, and a lever lacking the key stays silent.
                    const std::string_view key = ev.bytes[0] ? "TurnOnSound" : "TurnOffSound";
                    for (const auto& [name, text] : lever->sounds)
                        if (name == key) {
                            play_at(p, audio_sim_id_place(world, ev.ids[1]), text);
                            break;
                        }
                    break;
                }
                case SimEventKind::MechanismState: {
                    const auto* m = component_of<gs_sim::Mechanism>(world, actor);
                    if (m == nullptr || !m->def) break;
                    const bool on = ev.bytes[0] == 1;
                    auto s = gs_sim::sound_pair_lookup(m->def->sounds, on ? "TurnOnSound" : "TurnOffSound");
                    // The loop name is a fallback for definitions that have no plain sound for
                    // this state. It goes through the same play_at call, without the loop argument
                    // the staff loops pass.
                    if (!s) s = gs_sim::sound_pair_lookup(m->def->sounds, on ? "TurnOnLoopSound" : "TurnOffLoopSound");
                    if (s) play_at(p, audio_sim_id_place(world, actor), *s);
                    break;
                }
                case SimEventKind::FeatureEvent: {
                    const auto* trap = component_of<gs_sim::Trap>(world, actor);
                    if (trap == nullptr) break;
                    // Both tables are indexed by trap_type, so type 0 gives the floor spikes, 1
                    // the blade and 2 the torch. The blade has no name in the table for switching
                    // off.
                    static constexpr std::array<std::string_view, 3> kUp{
                        "Play_Trap_FloorSpike_Appear", "Play_Trap_SwingBlade_Whoosh", "Play_Torch_Burning_Light"};
                    static constexpr std::array<std::string_view, 3> kDown{"Play_Trap_FloorSpike_Disappear", "",
                                                                           "Play_Torch_Burning_Extinguish"};
                    // Types from 3 upwards have no entry in either table, so this test guards the
                    // index below.
                    if (trap->trap_type < 3)
                        play_at(p, audio_sim_id_place(world, actor), (ev.bytes[0] ? kUp : kDown)[trap->trap_type]);
                    break;
                }
                case SimEventKind::AltarUsed: {
                    // Indexed by the event's first byte. Values 3 and 4 share the shield sound,
                    // and anything above 4 is silent.
                    static constexpr std::array<std::string_view, 5> kAltars{
                        "Play_Spell_Buff_Attack_Up_Start_Altar", "Play_Spell_Buff_Defence_Up_Start_Altar",
                        "Play_Spell_Buff_Health_Up_Start_Altar", "Play_Spell_Buff_Shield_Up_Start_Altar",
                        "Play_Spell_Buff_Shield_Up_Start_Altar"};
                    if (ev.bytes[0] < kAltars.size()) play_2d(p, kAltars[ev.bytes[0]]);
                    break;
                }
                // Only the "Torch" stem gets the torch sound; an item without a row has an empty
                // stem and is thrown with the potion sound.
                case SimEventKind::ThrowStarted:
                    play_at(p, audio_sim_id_place(world, actor),
                            throwable_stem(world, ev.u32s[0]) == "Torch" ? "Play_Item_Throw_Torch"
                                                                        : "Play_Item_Throw_Potion");
                    break;
                case SimEventKind::ThrowLanded:
                    // A torch has an empty landing name and is skipped. The sound is placed at the
                    // event's own point, since the thrower stands somewhere else.
                    if (auto landed = throwable_landing(throwable_stem(world, ev.u32s[0])); !landed.empty())
                        play_at(p, ev.vectors[0], landed);
                    break;
                case SimEventKind::WeaponEffect:
                    play_at(p, glm::vec3(ev.f32s[0], ev.f32s[1], ev.f32s[2]), "Play_Shield_Heavy_DamageArea");
                    break;
                case SimEventKind::ProjectileHitActor:
                    // Heard only when the local player's projectile hits, and placed at the struck
                    // actor rather than at the shooter.
                    if (actor == local) play_at(p, audio_sim_id_place(world, ev.ids[1]), "Play_Headshot_Common");
                    break;
                default: break;
            }
        }
    });
}

// ---------------------------------------------------------------- staffs

void audio_stop_staff_loops(whorl::World& world, whorl::CommandBuffer& commands, SimId owner,
                            std::uint8_t kind) {
    // Ends the loops of one owner and one kind: 0 is the fire loop begun by StaffPhase, 1 the
    // charging loop begun by StaffStart. Stopping one leaves the other playing. Matches are
    // gathered before the despawns, as for the whirlwind.
    std::vector<whorl::Entity> loops;
    whorl::query<whorl::Entity, const StaffLoop&>(world).for_each([&](whorl::Entity e, const StaffLoop& l) {
        if (l.owner == owner && l.kind == kind) loops.push_back(e);
    });
    for (auto e : loops) commands.despawn(e);
}

void audio_staff_loops(whorl::World& world) {
    const auto* fe = world.get_resource<FrameEvents>();
    // A frame without events must still reach the countdown of the cloud hums at the end, so a
    // missing resource becomes an empty list here instead of an early return.
    const std::vector<gs_sim::SimEvent> events = fe ? fe->events : std::vector<gs_sim::SimEvent>{};
    const auto local = audio_detail::local_player(world);
    auto& memory = world.resource_mut<AudioMemory>();
    const float dt = audio_detail::frame_delta(world);
    with_player(world, [&](SoundPlayer& p) {
        for (const auto& ev : events) {
            const SimId actor = ev.ids[0];
            // A lambda, so the place is looked up only in the cases that use it.
            const auto at = [&] { return audio_sim_id_place(world, actor); };
            switch (ev.kind) {
                case SimEventKind::CombatAction: {
                    const auto* s = component_of<gs_sim::StaffState>(world, actor);
                    if (!staff_set(s)) break;
                    // The second attack sound needs an odd phase and a recorded last attack. Phase
                    // 1 with a last attack gives "Play_Staff_Attack_2"; phase 2, no phase (taken
                    // as 0) or no last attack gives "Play_Staff_Attack_1".
                    const std::uint8_t first = s->phase().value_or(0);
                    const bool second = s->last_attack.has_value();
                    play_at(p, at(), (first & 1) && second ? "Play_Staff_Attack_2" : "Play_Staff_Attack_1");
                    break;
                }
                case SimEventKind::Hit:
                    // Only staff hits with a value of 0 or 1 have the fire impact; other values
                    // make no sound here.
                    if (ev.bytes[2] == gs_sim::kHitSourceStaff && ev.bytes[3] <= 1)
                        play_at(p, audio_sim_id_place(world, ev.hit_target()), "Play_Impact_Staff_Skill_Fire");
                    break;
                case SimEventKind::StaffPhase:
                    // A non-zero byte is the thunder stage, a single sound. Zero is the fire
                    // stage, which also begins a loop tagged with kind 0 so that StaffCharge can
                    // end it.
                    if (ev.bytes[0] != 0) {
                        play_at(p, at(), "Play_Staff_Skill_Thunder_Ready");
                    } else {
                        play_at(p, at(), "Play_Staff_Skill_Fire_Start");
                        if (auto e = play_at(p, at(), "Play_Staff_Skill_Fire_Loop", true))
                            p.commands.insert(*e, StaffLoop{actor, 0});
                    }
                    break;
                case SimEventKind::StaffCharge:
                    // The fire loop is stopped whichever way the charge ends; the byte only
                    // chooses between the release sound and the plain end.
                    audio_stop_staff_loops(world, p.commands, actor, 0);
                    play_at(p, at(), ev.bytes[0] ? "Play_Staff_Skill_Fire_Release" : "Play_Staff_Skill_Fire_End");
                    break;
                case SimEventKind::StaffArea: play_at(p, at(), "Play_Staff_Skill_Thunder_Release"); break;
                case SimEventKind::StaffEmpty: play_at(p, at(), "Play_Staff_Skill_Thunder_Cancel"); break;
                case SimEventKind::StaffThunderReleased: {
                    const glm::vec3 point = ev.vectors[0];
                    // The staff's own hum, kept unless the matching thunder area names a LoopSound
                    // of its own.
                    std::string hum = "Play_Staff_Skill_Thunder_Loop";
                    if (const auto* areas = world.get_resource<gs_sim::ThunderAreas>()) {
                        for (const auto& a : areas->list) {
                            // Matches the caster and the exact point, compared as floats without
                            // tolerance, so the event and the area must hold the same stored
                            // value.
                            if (a.caster != actor || a.point != point) continue;
                            static const std::vector<std::string_view> kVia{"AOEConfig"};
                            if (monster_actor_vfx_for_ability(world, actor, a.source, a.variant, kVia))
                                if (auto s = monster_actor_vfx_sound(world, actor, a.source, a.variant, kVia, "LoopSound")) {
                                    // Remembered only when the area brought its own loop sound.
                                    // StaffAreaStrike looks for this record to choose the
                                    // lightning sound over the ordinary strike.
                                    memory.clouds.emplace_back(actor.value, point);
                                    hum = *s;
                                }
                            break;
                        }
                    }
                    // The hum carries its remaining time from the event; the countdown at the end
                    // of this function despawns it, as no event stops it.
                    if (auto e = play_at(p, point, hum, true)) p.commands.insert(*e, CloudHum{ev.f32s[0]});
                    break;
                }
                case SimEventKind::StaffAreaStrike: {
                    const glm::vec3 point = ev.vectors[0];
                    auto it = std::ranges::find_if(memory.clouds, [&](const auto& c) {
                        return c.first == actor.value && c.second == point;
                    });
                    // One strike uses up one record. The last record is copied over the found one
                    // and then popped, so [A, B, C] without A becomes [C, B]; the order of clouds
                    // has no meaning. A strike without a record gets the staff's own sound.
                    if (it != memory.clouds.end()) {
                        *it = memory.clouds.back();
                        memory.clouds.pop_back();
                        play_at(p, point, "Play_M_Wendigo_Attack8_Lightning");
                    } else {
                        play_at(p, point, "Play_Staff_Skill_Thunder_Strike");
                    }
                    break;
                }
                case SimEventKind::StaffStart:
                    play_at(p, at(), "Play_Staff_ChargeEnerge_1st_Start");
                    // Kind 1 keeps this loop apart from the fire loop, so StaffStop ends the
                    // charging sound alone.
                    if (auto e = play_at(p, at(), "Play_Staff_ChargeEnerge_1st_Loop", true))
                        p.commands.insert(*e, StaffLoop{actor, 1});
                    break;
                case SimEventKind::StaffStop:
                    audio_stop_staff_loops(world, p.commands, actor, 1);
                    play_at(p, at(), "Play_Staff_ChargeEnerge_1st_End");
                    break;
                case SimEventKind::StaffAmmoChanged: {
                    // Energy sounds belong to the local player's own staff, so changes for other
                    // bearers are neither sounded nor remembered.
                    if (actor != local) break;
                    const std::uint32_t n = ev.u32s[0];
                    const std::uint32_t m = ev.u32s[1];
                    const auto* s = component_of<gs_sim::StaffState>(world, actor);
                    // Number of segments the ammo is split into for the "Ready" sound. With 1, n *
                    // seg / m is 0 for any n below m, so only the "Full" sound can occur.
                    std::uint32_t seg = 1;
                    if (staff_set(s) && s->spec->ammo_display_count > 0) seg = s->spec->ammo_display_count;
                    // Needs an earlier amount and a rise above it: the first report of a staff is
                    // stored silently, and spending energy makes no sound.
                    if (auto prev = memory.energy.find(actor.value); prev != memory.energy.end() && n > prev->second) {
                        const std::uint32_t before = prev->second;
                        // Tested first, which also keeps an m of 0 away from the divisions below.
                        // With m = 100 and 4 segments, going from 20 to 30 moves the quotient from
                        // 0 to 1 and plays "Ready"; from 30 to 45 it stays 1 and nothing plays.
                        if (n >= m) {
                            play_2d(p, "Play_Staff_Skill_Energy_Full");
                        } else if (n * seg / m > before * seg / m) {
                            play_2d(p, "Play_Staff_Skill_Energy_Ready");
                        }
                    }
                    // Stored after the comparison and on drops too, so the next refill is measured
                    // from the latest amount.
                    memory.energy[actor.value] = n;
                    break;
                }
                case SimEventKind::StaffStartRefused:
                    if (actor == local) play_2d(p, "Play_Staff_Skill_Energy_Error");
                    break;
                default: break;
            }
        }
        // Runs every frame, after the events. Hums whose time has reached 0 are gathered during
        // the query and despawned after it.
        std::vector<std::pair<whorl::Entity, float>> hums;
        whorl::query<whorl::Entity, CloudHum&>(world).for_each([&](whorl::Entity e, CloudHum& h) {
            h.remaining -= dt;
            if (h.remaining <= 0.0f) hums.emplace_back(e, h.remaining);
        });
        for (auto& [e, r] : hums) p.commands.despawn(e);
    });
}

}  // namespace gs_client
