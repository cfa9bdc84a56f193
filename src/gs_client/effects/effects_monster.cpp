// Monster effects: the two prepared tables, the cast, hit and impact effects

#include "gs_client/world/view_queries.hpp"
// of the frame's events and the montage effects on a monster's bones.
#include <cmath>
#include <deque>
#include <filesystem>

#include <glm/geometric.hpp>

#include "gs_client/core/tick.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/skill_vfx.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/world/aura_view.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/commands.hpp"
#include "whorl/json_document.hpp"
#include "whorl/log.hpp"
#include "whorl/name.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

// Reads two prepared JSON tables and plays monster effects from the frame's events. One table
// lists montage effects with their bones, the other maps abilities to actors with particles,
// decals and sounds, which the lookup functions answer from. Two systems walk FrameEvents:
// effects_monster_ability_vfx plays casts, hits and shot impacts, and effects_monster_bone_vfx
// hangs montage effects on a model's bones. ShotTrack carries each shot's last position from frame
// to frame, since a despawned shot can no longer be asked for it. Both systems queue their spawns
// and apply them at the end.
constexpr whorl::Logger log{"gs_client::effects"};

using fx_json::at;

float num_or(const EffectJson& v, float d) { return v.is_number() ? v.get<float>() : d; }

// Reads up to three numbers; missing or non-numeric components become 0 and further ones are
// ignored.
glm::vec3 vec3_of(const EffectJson& v) {
    glm::vec3 out(0.0f);
    if (!v.is_array()) return out;
    for (std::size_t i = 0; i < 3 && i < v.size(); ++i) out[static_cast<int>(i)] = num_or(v[i], 0.0f);
    return out;
}

using fx_json::read_file;

// Simulation cm (Z up) to view metres.
glm::vec3 to_view(glm::vec3 p) { return glm::vec3(p.x, p.z, p.y) * 0.01f; }

}  // namespace

// Maps an asset path to its library key by its last segment: "a/b/Boom" becomes "sys:Boom". A path
// without a slash is used whole. Both tables go through here, so their names match in the same
// way.
std::string effects_system_name(std::string_view path) {
    const auto slash = path.rfind('/');
    return "sys:" + std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

MonsterVfx monster_vfx_from(const EffectJson& doc) {
    MonsterVfx out;
    if (!doc.is_object()) return out;
    for (const auto& [montage, list] : doc.items()) {
        // The entry is made before the list is checked, so a montage with no usable effects is
        // still known. effects_monster_ability_vfx tests just for the key when it decides to leave
        // a montage to the bone effects.
        auto& effects = out.montages[montage];
        if (!list.is_array()) continue;
        for (const auto& e : list) {
            const auto& sys = at(e, "system");
            if (!sys.is_string()) continue;
            MonsterVfxEffect fx;
            fx.system = effects_system_name(sys.get_ref<const std::string&>());
            fx.start = num_or(at(e, "start"), 0.0f);
            // An absent duration stays unset here; the bone system falls back to 2 seconds when it
            // spawns.
            if (const auto& d = at(e, "duration"); d.is_number()) fx.duration = d.get<float>();
            fx.scale = num_or(at(e, "scale"), 1.0f);
            // A link is a pair of bone name and offset, and a link without an offset gets zero.
            // The order is kept because the bone system tries the links from first to last.
            if (const auto& chain = at(e, "chain"); chain.is_array())
                for (const auto& link : chain) {
                    if (!link.is_array() || link.empty() || !link[0].is_string()) continue;
                    fx.chain.push_back({link[0].get<std::string>(), link.size() > 1 ? vec3_of(link[1]) : glm::vec3(0.0f)});
                }
            effects.push_back(std::move(fx));
        }
    }
    return out;
}

// Builds the ability and actor tables independently. An ability may therefore name an actor that
// has no record, which monster_actor_vfx_find_actor skips.
MonsterActorVfx monster_actor_vfx_from(const EffectJson& doc, const gs_sim::AssetRoot& root) {
    MonsterActorVfx out;
    if (const auto& ab = at(doc, "abilities"); ab.is_object())
        for (const auto& [name, list] : ab.items()) {
            auto& v = out.abilities[name];
            if (!list.is_array()) continue;
            for (const auto& e : list) {
                const auto& actor = at(e, "actor");
                const auto& via = at(e, "via");
                // An entry needs both strings, since lookups filter on via and then follow actor.
                if (actor.is_string() && via.is_string()) v.push_back({actor.get<std::string>(), via.get<std::string>()});
            }
        }
    if (const auto& actors = at(doc, "actors"); actors.is_object())
        for (const auto& [name, a] : actors.items()) {
            ActorVfx v;
            if (const auto& n = at(a, "niagara"); n.is_array())
                for (const auto& p : n) {
                    const auto& sys = at(p, "system");
                    if (!sys.is_string()) continue;
                    ParticlePlacement pl;
                    glm::vec4 q(0, 0, 0, 1);
                    if (const auto& qa = at(p, "quat"); qa.is_array()) {
                        // The file stores x, y, z, w. Missing vector parts become 0 and a missing
                        // w becomes 1, so an empty array reads as no rotation.
                        for (std::size_t i = 0; i < 3; ++i) q[static_cast<int>(i)] = i < qa.size() ? num_or(qa[i], 0.0f) : 0.0f;
                        q.w = qa.size() > 3 ? num_or(qa[3], 1.0f) : 1.0f;
                    }
                    const float len = glm::length(q);
                    // Normalises the stored rotation, leaving out a zero or non-finite length that
                    // would spoil the division.
                    if (len > 0.0f && std::isfinite(len)) q /= len;
                    // The glm constructor takes w first, unlike the stored order.
                    pl.rotation = glm::quat(q.w, q.x, q.y, q.z);
                    pl.name = effects_system_name(sys.get_ref<const std::string&>());
                    pl.offset = vec3_of(at(p, "location"));
                    const glm::vec3 sc = vec3_of(at(p, "scale"));
                    // A placement has a single scale, so the three axes are averaged: (2, 2, 5)
                    // gives 3.
                    pl.scale = (sc.x + sc.y + sc.z) / 3.0f;
                    // Counts as automatic unless the file holds an explicit false.
                    pl.auto_activate = !at(p, "auto").is_boolean() || at(p, "auto").get<bool>();
                    v.niagara.push_back(std::move(pl));
                }
            if (const auto& d = at(a, "decals"); d.is_array())
                for (const auto& x : d) {
                    ActorDecal dc;
                    if (const auto& m = at(x, "mask"); m.is_string()) {
                        const auto& s = m.get_ref<const std::string&>();
                        const auto slash = s.rfind('/');
                        // The last path segment picks the prepared image: "a/b/Ring" looks for
                        // decal_Ring.png. The mask is set just when that file exists.
                        const std::string path = "generated/effects/decal_" +
                                                 (slash == std::string::npos ? s : s.substr(slash + 1)) + ".png";
                        if (assets_file_exists_str(root, EffectJson(path))) dc.mask = path;
                    }
                    if (const auto& sz = at(x, "size"); sz.is_array()) {
                        // The plane size comes from the second and third numbers; the first is not
                        // read. A size of [10, 200, 300] gives 200 by 300.
                        dc.size.x = sz.size() > 1 ? num_or(sz[1], 0.0f) : 0.0f;
                        dc.size.y = sz.size() > 2 ? num_or(sz[2], 0.0f) : 0.0f;
                    }
                    if (const auto& c = at(x, "color"); c.is_array()) dc.color = vec3_of(c);
                    v.decals.push_back(std::move(dc));
                }
            if (const auto& snd = at(a, "sounds"); snd.is_object())
                for (const auto& [prop, list] : snd.items()) {
                    // A property without usable names keeps an empty list, which
                    // monster_actor_vfx_sound treats like an unknown property.
                    auto& names = v.sounds[prop];
                    if (list.is_array())
                        for (const auto& s : list)
                            if (s.is_string()) names.push_back(s.get<std::string>());
                }
            out.actors.emplace(name, std::move(v));
        }
    return out;
}

// A table that cannot be read yields an empty result, and the bone system then returns early.
MonsterVfx effects_load_monster_vfx() {
    const auto root = gs_sim::process_asset_root();
    MonsterVfx out;
    if (auto doc = read_file(root, "recovered/effects/monster_vfx.json")) out = monster_vfx_from(*doc);
    log.info("monster vfx: {} montages' effects", out.montages.size());
    return out;
}

// On failure the empty table makes monster_actor_vfx_find_actor return null, so callers take their
// path for a missing actor.
MonsterActorVfx monster_actor_vfx_load() {
    const auto root = gs_sim::process_asset_root();
    constexpr std::string_view kFile = "recovered/effects/monster_actor_vfx.json";
    auto doc = read_file(root, kFile);
    if (!doc) {
        log.warn("no {} (EXTRACTION.md says how to prepare it); monster shots keep the stand-in look",
                 (root.root / std::string(kFile)).string());
        return {};
    }
    auto out = monster_actor_vfx_from(*doc, root);
    log.info("monster actor vfx: {} abilities, {} actors", out.abilities.size(), out.actors.size());
    return out;
}

// Takes the first of the listed sounds; there is no random choice among them.
std::optional<std::string> monster_actor_vfx_sound(const ActorVfx& actor, std::string_view property) {
    auto it = actor.sounds.find(property);
    if (it == actor.sounds.end() || it->second.empty()) return std::nullopt;
    return it->second.front();
}

// Walks the ability's actors in file order and returns the first whose via is among those asked
// for. With a library, the actor must also have at least one particle system in it; a null library
// drops that condition. The pointer leads into the table, so it is valid as long as the table
// stays unchanged.
const ActorVfx* monster_actor_vfx_find_actor(const MonsterActorVfx& table, std::string_view ability,
                                             std::span<const std::string_view> via, const EffectLibrary* library) {
    auto it = table.abilities.find(ability);
    if (it == table.abilities.end() || it->second.empty() || table.actors.empty()) return nullptr;
    for (const auto& a : it->second) {
        if (std::find(via.begin(), via.end(), std::string_view(a.via)) == via.end()) continue;
        auto actor = table.actors.find(a.actor);
        if (actor == table.actors.end()) continue;
        if (library == nullptr) return &actor->second;
        for (const auto& n : actor->second.niagara)
            if (library->contains(n.name)) return &actor->second;
    }
    return nullptr;
}

const ActorVfx* monster_actor_vfx_for_ability(const whorl::World& world, const MonsterActorVfx& table,
                                              const EffectLibrary* library, gs_sim::SimId owner, std::uint8_t source,
                                              std::uint8_t ability, std::span<const std::string_view> via) {
    // Just source 2 is resolved through a MonsterKit; other sources have no actor here.
    if (source != 2) return nullptr;
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    auto e = index != nullptr ? index->get(owner) : std::nullopt;
    // The index may name an entity that is no longer alive, so that is tested before its
    // components are read.
    if (!e || !world.is_alive(*e)) return nullptr;
    const auto* kit = world.get<gs_sim::MonsterKit>(*e);
    // The ability number comes from outside the kit and is checked before it is used as an index.
    if (kit == nullptr || ability >= kit->abilities.size()) return nullptr;
    return monster_actor_vfx_find_actor(table, kit->abilities[ability].name, via, library);
}

std::optional<AuraDecalSpec> monster_actor_vfx_aura_decal(const whorl::World& world, std::string_view ability) {
    const auto* table = world.get_resource<MonsterActorVfx>();
    if (table == nullptr) return std::nullopt;
    constexpr std::string_view kVia[] = {"SpawnActor"};
    // Passes no library, because the decal is wanted even when none of the actor's particle
    // systems can be played.
    const ActorVfx* actor = monster_actor_vfx_find_actor(*table, ability, kVia, nullptr);
    if (actor == nullptr || actor->decals.empty()) return std::nullopt;
    const ActorDecal& d = actor->decals.front();
    return AuraDecalSpec{d.mask, d.size, d.color};
}

// The audio's world-level questions.
bool monster_actor_vfx_for_ability(const whorl::World& world, gs_sim::SimId owner, std::uint8_t source,
                                   std::uint8_t ability, const std::vector<std::string_view>& via) {
    const auto* table = world.get_resource<MonsterActorVfx>();
    return table != nullptr &&
           monster_actor_vfx_for_ability(world, *table, nullptr, owner, source, ability, via) != nullptr;
}

std::optional<std::string> monster_actor_vfx_sound(const whorl::World& world, gs_sim::SimId owner,
                                                   std::uint8_t source, std::uint8_t ability,
                                                   const std::vector<std::string_view>& via,
                                                   std::string_view property) {
    const auto* table = world.get_resource<MonsterActorVfx>();
    if (table == nullptr) return std::nullopt;
    // Without a library the sound is found even for an actor whose particles are not loaded.
    const auto* actor = monster_actor_vfx_for_ability(world, *table, nullptr, owner, source, ability, via);
    return actor != nullptr ? monster_actor_vfx_sound(*actor, property) : std::nullopt;
}

// Nothing returned means no actor matched; an empty vector means an actor without particle
// systems. Callers can tell the two apart.
std::optional<std::vector<std::string>> monster_actor_vfx_effect_names(const whorl::World& world, gs_sim::SimId owner,
                                                                       std::uint8_t source, std::uint8_t ability,
                                                                       const std::vector<std::string_view>& via) {
    const auto* table = world.get_resource<MonsterActorVfx>();
    if (table == nullptr) return std::nullopt;
    const auto* actor = monster_actor_vfx_for_ability(world, *table, nullptr, owner, source, ability, via);
    if (actor == nullptr) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(actor->niagara.size());
    for (const auto& n : actor->niagara) names.push_back(n.name);
    return names;
}

// ---- the systems

namespace {

// True when one of the skill's entries has one of the given phase tags. A missing table or skill
// counts as no phase, so the caller keeps its generic effect.
bool skill_has_phase(const SkillVfx* table, std::uint8_t skill, std::initializer_list<int> phases) {
    if (table == nullptr) return false;
    auto it = table->skills.find(skill);
    if (it == table->skills.end()) return false;
    for (const auto& t : it->second)
        for (int p : phases)
            if (static_cast<int>(t.phase.tag) == p) return true;
    return false;
}

std::string_view element_impact(std::uint8_t element) {
    // An element above 5 is the plain hit.
    constexpr std::string_view names[] = {"hit_generic",
                                          "projectile_fire_impact",
                                          "projectile_ice_impact",
                                          "sys:FX_Common_Hit_Lightning",
                                          "sys:FX_Common_Hit_Light",
                                          "sys:FX_Common_Hit_Dark"};
    // The bound check comes before the indexing: 2 gives the ice impact, while 6 or 9 gives the
    // plain hit.
    return element < 6 ? names[element] : names[0];
}

// Maps the source of a hit to the flesh effect used when neither guard nor target material
// decides.
std::string_view source_tag_name(std::uint8_t tag) {
    if (tag == 0 || tag == 1 || tag == 6) return "hit_flesh_slash";
    if (tag == 2) return "hit_flesh_blunt";
    return "hit_generic";
}

// Delays a spawned instance by `d` seconds.
void delay(whorl::CommandBuffer& cmd, whorl::Entity e, float d) {
    // The change is queued, not made at once, because the spawn itself is still waiting in the
    // same buffer. It has to be added after that spawn, or there would be no Effect to change.
    cmd.add([e, d](whorl::World& w) {
        if (auto* fx = w.get_mut<Effect>(e)) fx->age = -d;
    });
}

std::optional<whorl::Entity> entity_of(const whorl::World& world, gs_sim::SimId id) {
    return sim_entity(world, id);
}

// Returns the address of the stored value or null. The callers use it while their spawns are still
// queued.
const glm::vec3* position_of(const whorl::World& world, gs_sim::SimId id) {
    auto e = entity_of(world, id);
    if (!e) return nullptr;
    const auto* p = world.get<whorl::physics::Position>(*e);
    return p != nullptr ? &p->value : nullptr;
}

}  // namespace

// Picks the effect for a hit, or none when a skill brings its own. The checks run by precedence:
// skill, trap, then target material and guard, then the source.
std::optional<std::string_view> effects_hit_effect_name(const whorl::World& world, std::uint8_t source,
                                                        std::uint8_t detail, bool guarded,
                                                        const std::string* target_kit_name) {
    // An unguarded hit by a skill with a phase 7 entry gets no generic effect; a guarded one still
    // goes on to the metal sparks.
    if (source == 1 && !guarded && skill_has_phase(world.get_resource<SkillVfx>(), detail, {7})) return std::nullopt;
    // Comes before the guard test, so this trap keeps its burn on a guarding target too.
    if (source == 4 && detail == 2) return "trap_fire_burn";
    if (target_kit_name != nullptr) {
        const auto& n = *target_kit_name;
        const bool bony = n.find("Skeleton") != std::string::npos || n.find("Cyclop") != std::string::npos ||
                          n.find("Shadow_King") != std::string::npos;
        const bool metal = guarded || n.starts_with("Armor");
        // Metal is tested before bone, so a kit called "Armor_Skeleton" sparks, as does a skeleton
        // that guards.
        if (metal) return "hit_metal_sparks";
        if (bony) return "hit_bone_broken";
        return source_tag_name(source);
    }
    return guarded ? std::string_view("hit_metal_sparks") : source_tag_name(source);
}

// The order inside matters: events first, then the pruning of ShotTrack, then the recording of the
// current shots. Despawned events need the entries written on an earlier frame, which pruning
// would already have removed.
void effects_monster_ability_vfx(whorl::World& world) {
    const auto* library = world.get_resource<EffectLibrary>();
    if (library == nullptr || library->effects.empty()) return;
    auto& track = world.get_resource_mut<ShotTrack>() ? world.resource_mut<ShotTrack>() : world.init_resource<ShotTrack>();
    const auto* events = world.get_resource<FrameEvents>();
    const auto* mvfx = world.get_resource<MonsterVfx>();
    const auto* skills = world.get_resource<SkillVfx>();
    whorl::CommandBuffer cmd(world);
    const glm::quat id(1, 0, 0, 0);
    if (events != nullptr) {
        for (const auto& ev : events->events) {
            using K = gs_sim::SimEventKind;
            if (ev.kind == K::Despawned) {
                auto it = track.shots.find(ev.ids[0]);
                if (it == track.shots.end()) continue;
                // Turns the effect's +X axis against the flight, so a shot flying along +X has its
                // impact facing -X.
                const auto rot = effects_shortest_arc(glm::vec3(1, 0, 0), -it->second.direction);
                effects_spawn_named(cmd, *library, it->second.impact, to_view(it->second.position), rot, 1.0f, 1.0f);
                // The entry goes with its impact, so a second despawn event for the same id spawns
                // nothing.
                track.shots.erase(it);
            } else if (ev.kind == K::MonsterAbilityStarted) {
                auto e = entity_of(world, ev.ids[0]);
                if (!e) continue;
                const auto* kit = world.get<gs_sim::MonsterKit>(*e);
                const auto* pos = world.get<whorl::physics::Position>(*e);
                // A caster without kit or position, or an ability number beyond its list, is
                // passed over.
                if (kit == nullptr || pos == nullptr || ev.bytes[0] >= kit->abilities.size()) continue;
                const auto& ab = kit->abilities[ev.bytes[0]];
                const std::string& s = ab.name;
                std::string_view name;
                float scale = 1.0f;
                // A caster's own cast shows for its abilities that cast
                // something; a plain blow of theirs that the monster effects
                // list plays only its bone effects.
                const bool casts = gs_sim::kit_ability_casts(ab);
                // The caster checks precede the montage test on purpose: a casting ability shows
                // its cast effect even when the montage table also lists it.
                if (casts && s.find("Goblin_Shaman") != std::string::npos) {
                    name = "goblin_shaman_cast";
                } else if (casts && s.find("Skeleton_Wizard") != std::string::npos) {
                    name = "skeleton_wizard_cast";
                } else if (s == "AM_Totem02_IceBolt") {
                    name = "skeleton_wizard_cast";
                    scale = 2.0f;
                } else if (mvfx != nullptr && mvfx->montages.contains(s)) {
                    // effects_monster_bone_vfx plays this montage, so a fallback here would show
                    // two effects for one attack.
                    continue;
                } else if (s == "AM_Shadow_King_Attack4") {
                    name = "shadow_king_attack4";
                } else if (s.find("Cyclop") != std::string::npos && s.find("Attack3") != std::string::npos) {
                    name = "cyclop_attack3_slam";
                } else {
                    continue;
                }
                // Waits until the first window opens; an ability without windows shows its effect
                // at once.
                const float d = ab.windows.empty() ? 0.0f : ab.windows.front().first;
                if (auto fx = effects_spawn_named(cmd, *library, name, to_view(pos->value), id, std::nullopt, scale))
                    delay(cmd, *fx, d);
            } else if (ev.kind == K::Hit) {
                const glm::vec3* t = position_of(world, ev.ids[1]);
                if (t == nullptr) continue;
                glm::vec3 dir(1, 0, 0);
                // Points from the target to the attacker in the ground plane, so the effect faces
                // where the blow came from. Without an attacker position it stays on +X.
                if (const glm::vec3* a = position_of(world, ev.ids[0])) {
                    const float dx = a->x - t->x, dy = a->y - t->y;
                    const float l = std::sqrt(dx * dx + dy * dy);
                    const float inv = 1.0f / l;
                    // Accepts the direction when 1/l is a normal positive number, which rules out
                    // l = 0 where both stand on one spot. For dx = 3 and dy = 4, l is 5 and the
                    // direction (0.6, 0.8, 0).
                    if (std::isnormal(inv) && inv > 0.0f) dir = glm::vec3(dx / l, dy / l, 0.0f);
                }
                const glm::quat r = effects_shortest_arc(glm::vec3(1, 0, 0), dir);
                const auto target = entity_of(world, ev.ids[1]);
                const auto* kit = target ? world.get<gs_sim::MonsterKit>(*target) : nullptr;
                const bool crit = ev.bytes[0] != 0, guarded = ev.bytes[1] != 0;
                if (auto n = effects_hit_effect_name(world, ev.bytes[2], ev.bytes[3], guarded, kit ? &kit->name : nullptr))
                    effects_spawn_named(cmd, *library, *n, to_view(*t), r, 1.5f, 1.0f);
                // Played on top of the ordinary effect, and also when a skill suppressed that one.
                if (crit) effects_spawn_named(cmd, *library, "hit_crit", to_view(*t), r, std::nullopt, 1.0f);
            }
        }
    }
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    // Drops shots whose id has left the index without a despawn event handled above; with no index
    // the whole track is cleared.
    std::erase_if(track.shots, [&](const auto& kv) { return index == nullptr || !index->get(kv.first); });
    whorl::query<const gs_sim::SimId&, const whorl::physics::Position&, const gs_sim::Projectile&>(world).for_each(
        [&](const gs_sim::SimId& sid, const whorl::physics::Position& p, const gs_sim::Projectile& pr) {
            const std::uint8_t src = pr.spec ? pr.spec->source : 0;
            // A skill with phase 5 or 6 is not tracked, so its shot spawns no impact from here
            // when it despawns.
            if (src == 1 && pr.spec && skill_has_phase(skills, pr.spec->variant, {5, 6})) return;
            const std::uint8_t element = pr.spec ? pr.spec->damage_element : 0;
            std::string_view impact = element_impact(element);
            // For source 2 the shape of the shot overrides its element: an exploding one takes the
            // shaman hit, and otherwise a wide one the ice impact. A shot that is both counts as
            // exploding.
            if (src == 2 && pr.spec && pr.spec->explode_radius > 0.0f) impact = "goblin_shaman_hit";
            else if (src == 2 && pr.spec && pr.spec->radius >= kWideShotRadius) impact = "projectile_ice_impact";
            // Overwritten on each run, so the entry holds the last place and direction seen before
            // the despawn.
            track.shots[sid] = ShotTrackEntry{p.value, pr.direction, impact};
        });
    cmd.apply(world);
}

// For each started monster ability, finds the montage's effects and the monster's model, then
// parents every effect to a bone or to the model itself.
void effects_monster_bone_vfx(whorl::World& world) {
    const auto* library = world.get_resource<EffectLibrary>();
    const auto* events = world.get_resource<FrameEvents>();
    const auto* mvfx = world.get_resource<MonsterVfx>();
    if (library == nullptr || events == nullptr || mvfx == nullptr || mvfx->empty()) return;
    whorl::CommandBuffer cmd(world);
    for (const auto& ev : events->events) {
        if (ev.kind != gs_sim::SimEventKind::MonsterAbilityStarted) continue;
        auto e = entity_of(world, ev.ids[0]);
        if (!e) continue;
        const auto* kit = world.get<gs_sim::MonsterKit>(*e);
        if (kit == nullptr || ev.bytes[0] >= kit->abilities.size()) continue;
        const std::string& montage = kit->abilities[ev.bytes[0]].name;
        auto it = mvfx->montages.find(montage);
        if (it == mvfx->montages.end()) continue;
        std::optional<whorl::Entity> model;
        whorl::query<whorl::Entity, const ModelBody&>(world).for_each([&](whorl::Entity m, const ModelBody& b) {
            // Keeps the first model body with the monster's id; later matches are ignored.
            if (!model && b.sim_id == ev.ids[0]) model = m;
        });
        if (!model) continue;
        std::size_t on_bones = 0;
        for (const auto& fx : it->second) {
            std::optional<whorl::Entity> bone;
            glm::vec3 offset(0.0f);
            // Links are tried in order, each with a full search of the model. If the first bone is
            // missing and the second exists, the effect takes the second bone together with that
            // link's own offset.
            for (const auto& link : fx.chain) {
                std::deque<whorl::Entity> queue;
                // The search starts at the children, so the model's own name is not compared. It
                // goes breadth first: of two bones with the same name, the one nearer the root
                // wins.
                if (const auto* c = world.get<whorl::Children>(*model)) queue.assign(c->entities.begin(), c->entities.end());
                while (!queue.empty() && !bone) {
                    const whorl::Entity x = queue.front();
                    queue.pop_front();
                    if (const auto* n = world.get<whorl::EntityName>(x); n != nullptr && n->value == link.bone) {
                        bone = x;
                        offset = link.offset;
                        break;
                    }
                    if (const auto* c = world.get<whorl::Children>(x)) queue.insert(queue.end(), c->entities.begin(), c->entities.end());
                }
                if (bone) break;
            }
            whorl::Entity parent = *model;
            // The place used when no bone of the chain exists: 1.2 above the model's origin, in
            // the model's space.
            glm::vec3 local(0.0f, 1.2f, 0.0f);
            if (bone) {
                float s = 1.0f;
                if (const auto* g = world.get<whorl::GlobalTransform>(*bone)) {
                    // The determinant serves as a test for NaN in the matrix. The scale is the
                    // length of the X axis, which assumes a uniform scale, and the floor keeps the
                    // division below finite.
                    const float det = glm::determinant(g->matrix);
                    s = std::isnan(det) ? 0.0001f : std::max(glm::length(glm::vec3(g->matrix[0])), 0.0001f);
                }
                // Dividing by the bone's world scale cancels the scaling it hands down. An offset
                // of 50 cm on a bone of scale 0.01 becomes 50 local units, which show as 0.5 m.
                // The axes stay the bone's own, without the swap made by to_view.
                local = offset * 0.01f / s;
                parent = *bone;
                ++on_bones;
            }
            if (auto inst = effects_spawn_named(cmd, *library, fx.system, local, glm::quat(1, 0, 0, 0),
                                                fx.duration.value_or(2.0f), fx.scale)) {
                // Parenting and delay follow the spawn in the same buffer, since both act on the
                // entity that it creates.
                cmd.set_parent(*inst, parent);
                delay(cmd, *inst, fx.start);
            }
        }
        log.info("monster vfx: {} plays {} effects ({} on their bones)", montage, it->second.size(), on_bones);
    }
    cmd.apply(world);
}

// The two entry points do not depend on each other's order: what each one plays is decided by the
// ability and the montage table, and each applies its own buffer.
void monster_ability_effects(whorl::World& world) { effects_monster_ability_vfx(world); }
void monster_bone_effects(whorl::World& world) { effects_monster_bone_vfx(world); }

}  // namespace gs_client
