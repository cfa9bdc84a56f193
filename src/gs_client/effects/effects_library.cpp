// The library's loading and its instances: spawning by name and the dimming
// of their lights.
#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "data_root/data_file.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/fx_material.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/json_document.hpp"
#include "whorl/log.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

// Turns the effects JSON into a library of emitter lists keyed by effect name and spawns instances
// from it. Loading passes the raw emitters through effects_admit_emitter, then
// effects_finish_effect tints the approximated ones and resolves event links to list indices, so
// it has to run once a list is complete. The library becomes a world resource, left empty when the
// file yields nothing, and the spawn functions look names up in the library they are handed.
// Spawns and light changes are queued on a command buffer and take effect when it is applied.
constexpr whorl::Logger log{"gs_client::effects"};

using fx_json::at;

}  // namespace

// Collects the emitter names that event spawns point at. It reads the raw JSON because the
// admission of an emitter already needs the full set, before any list of admitted emitters exists.
std::set<std::string, std::less<>> effects_event_source_names(const EffectJson& emitters) {
    std::set<std::string, std::less<>> out;
    if (!emitters.is_array()) return out;
    for (const auto& e : emitters) {
        const auto& events = at(at(e, "spawn"), "events");
        if (!events.is_array()) continue;
        for (const auto& ev : events)
            if (const auto& src = at(ev, "source_emitter"); src.is_string()) out.insert(src.get<std::string>());
    }
    return out;
}

// Evaluates the colour track at t = 0. Keys may start at negative times, so the value can lie
// between two keys; an emitter without keys counts as white.
glm::vec4 effects_start_color(const EmitterDef& e) {
    const auto& k = e.color_keys;
    if (k.empty()) return glm::vec4(1.0f);
    if (k.front().t >= 0.0f) return k.front().value();
    for (std::size_t i = 1; i < k.size(); ++i) {
        if (k[i].t >= 0.0f) {
            // The key before is negative and this one is not, so the gap is positive; the floor
            // guards against a tiny one. Keys at -1 and 3 give w = 1/4, a quarter of the way to
            // the later colour.
            const float w = (0.0f - k[i - 1].t) / std::max(k[i].t - k[i - 1].t, 0.000001f);
            return k[i - 1].value() + (k[i].value() - k[i - 1].value()) * w;
        }
    }
    // Every key lies before zero, so the last one holds.
    return k.back().value();
}

namespace {

float largest_rgb(glm::vec4 c) { return std::max({c.r, c.g, c.b}); }

// An emitter may lend its colour when it is not a light, not itself approximated and not nearly
// black. The 0.05 threshold also keeps the later division by the largest channel away from zero.
bool counts_as_candidate(const std::vector<EmitterDef>& list, const std::vector<std::size_t>& approximated,
                         std::size_t i) {
    if (list[i].light) return false;
    if (std::find(approximated.begin(), approximated.end(), i) != approximated.end()) return false;
    return largest_rgb(effects_start_color(list[i])) > 0.05f;
}

}  // namespace

// Takes the first candidate in list order. effects_finish_effect uses it as a test that a
// candidate exists at all.
std::optional<glm::vec4> effects_first_start_color(const std::vector<EmitterDef>& list,
                                                   const std::vector<std::size_t>& approximated) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (counts_as_candidate(list, approximated, i)) return effects_start_color(list[i]);
    return std::nullopt;
}

std::optional<glm::vec4> effects_brightest_start_color(const std::vector<EmitterDef>& list,
                                                       const std::vector<std::size_t>& approximated) {
    std::optional<glm::vec4> best;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!counts_as_candidate(list, approximated, i)) continue;
        const glm::vec4 c = effects_start_color(list[i]);
        // The >= lets the later emitter win a tie: of two that both peak at 0.8, the second gives
        // the colour.
        if (!best || largest_rgb(c) >= largest_rgb(*best)) best = c;
    }
    return best;
}

// Expects the final list: the approximated indices and the source indices written here are
// positions in it, so adding, removing or reordering emitters afterwards would break both.
void effects_finish_effect(std::vector<EmitterDef>& list, const std::vector<std::size_t>& approximated) {
    // Grey approximated emitters take the colour of the effect's brightest
    // ordinary emitter.
    if (effects_first_start_color(list, approximated)) {
        // The dereference holds because both lookups apply the same candidate test, so a first
        // colour implies a brightest one.
        const glm::vec4 c = *effects_brightest_start_color(list, approximated);
        const float m = largest_rgb(c);
        for (std::size_t i : approximated) {
            auto& keys = list[i].color_keys;
            // All keys must be grey; one coloured key keeps the emitter's own track, and an empty
            // track is left alone.
            const bool grey = !keys.empty() && std::all_of(keys.begin(), keys.end(), [](const Vec4Key& k) {
                return std::fabs(k.x - k.y) < 0.05f && std::fabs(k.y - k.z) < 0.05f;
            });
            if (!grey) continue;
            // Dividing by the largest channel keeps the brightness and changes the hue. With c =
            // (2, 1, 0.5) the factors are 1, 0.5 and 0.25, so a grey of 0.8 becomes (0.8, 0.4,
            // 0.2). The fourth component stays as it was.
            for (auto& k : keys) {
                k.x *= c.r / m;
                k.y *= c.g / m;
                k.z *= c.b / m;
            }
        }
    }
    // Event spawns name their source by the first emitter of that name.
    std::vector<std::uint8_t> roles(list.size(), 0);
    for (auto& e : list) {
        for (auto& s : e.event_spawns) {
            s.source_index = kUnresolvedEmitter;
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (list[i].name == s.source_emitter) {
                    s.source_index = i;
                    // Bit 2 marks a source of death events and bit 1 a source of the other kind;
                    // one emitter can hold both, giving 3.
                    roles[i] |= s.on_death ? 2 : 1;
                    break;
                }
            }
        }
        // A source that was not admitted has no index, so its event spawn is dropped rather than
        // left with the unresolved marker.
        std::erase_if(e.event_spawns, [](const EventSpawn& s) { return s.source_index == kUnresolvedEmitter; });
    }
    for (std::size_t i = 0; i < list.size(); ++i) list[i].event_source_roles = roles[i];
}

// Names the effects in which an enabled mesh emitter has none of its candidate files on disk. It
// works on the raw document, independently of which emitters were admitted.
std::set<std::string, std::less<>> effects_missing_mesh_names(const EffectJson& doc, const gs_sim::AssetRoot& root) {
    std::set<std::string, std::less<>> out;
    if (!doc.is_object()) return out;
    for (const auto& [name, effect] : doc.items()) {
        const auto& list = at(effect, "emitters");
        if (!list.is_array()) continue;
        for (const auto& e : list) {
            // An emitter counts as enabled unless the flag is an explicit false.
            if (const auto& en = at(e, "enabled"); en.is_boolean() && !en.get<bool>()) continue;
            const auto& r = at(e, "renderer");
            if (const auto& t = at(r, "type"); !t.is_string() || t.get_ref<const std::string&>() != "Mesh") continue;
            const auto& glb = at(r, "mesh_glb");
            bool found = false;
            // One existing candidate is enough. An empty or absent list leaves found false, so the
            // effect is reported.
            if (glb.is_array())
                for (const auto& c : glb) found = found || assets_file_exists_str(root, c);
            if (!found) {
                out.insert(name);
                break;
            }
        }
    }
    return out;
}

EffectLibrary effects_library_from(const EffectJson& doc, const FxMaterialDefs* defs, const EmitterSteps& steps,
                                   const gs_sim::AssetRoot& root) {
    EffectLibrary lib;
    if (doc.is_object()) {
        for (const auto& [name, effect] : doc.items()) {
            const EffectJson raw = at(effect, "emitters").is_array() ? at(effect, "emitters") : EffectJson::array();
            const auto sources = effects_event_source_names(raw);
            // The context holds pointers to sources and raw, which therefore have to outlive the
            // emitter loop below.
            EmitterAdmitContext cx{&sources, name, &raw, defs};
            std::vector<EmitterDef> list;
            std::vector<std::size_t> approximated;
            for (const auto& e : raw) {
                if (auto d = effects_admit_emitter(cx, e, steps, root)) {
                    // The size before the push is the index this emitter is about to get. Counting
                    // the raw position instead would drift after the first rejected emitter.
                    if (d->gpu_without_lifetime) approximated.push_back(list.size());
                    list.push_back(std::move(*d));
                }
            }
            effects_finish_effect(list, approximated);
            // Effects left without emitters are not stored, so a name found in the library has at
            // least one.
            if (!list.empty()) lib.effects.emplace(name, std::move(list));
        }
    }
    lib.missing_mesh_effects = effects_missing_mesh_names(doc, root);
    return lib;
}

void effects_load_library(whorl::World& world) {
    auto root = gs_sim::process_asset_root();
    auto defs = fx_material_load_definitions(world.get_resource_mut<whorl::AssetServer>(), root);
    EffectLibrary lib;
    std::optional<EffectJson> doc;
    constexpr std::string_view kFile = "recovered/effects/effects.json";
    // A file that is there but unusable (a folder, FIFO or device in its
    // place, a cut or broken text) is named with the reason, not "missing".
    std::optional<std::string> unusable;
    if (auto p = root.find(kFile)) {
        auto text = data_root::read_data_file(*p, data_root::kExportKind);
        if (!text) {
            // An absent file leaves unusable unset and falls through to the "no file" warning
            // below.
            if (!text.error().missing) unusable = text.error().reason;
        } else if (auto parsed = whorl::json::parse_document(*text)) {
            doc = std::move(*parsed);
        } else {
            unusable = fmt::format("{}", parsed.error());
        }
    }
    if (unusable) {
        log.warn("_data/{}: {}; no particle effects", kFile, *unusable);
    } else if (!doc) {
        log.warn("no {} (EXTRACTION.md says how to prepare it); no particle effects",
                 (root.root / std::string(kFile)).string());
    } else {
        lib = effects_library_from(*doc, &defs, effects_library_steps(root, fx_filters_from_env()), root);
        log.info("{} effects", lib.effects.size());
    }
    // The module has to be copied out before defs is moved into the world below.
    if (auto* shaders = world.get_resource_mut<FxShaders>()) shaders->module = defs.module;
    // The library is inserted even when empty, so later systems find the resource and test its
    // contents.
    world.insert_resource(std::move(lib));
    world.insert_resource(std::move(defs));
}

// Mixes the length of the name, not its letters, with the raw bits of the position, so the same
// effect at the same place repeats its sequence. The differing rotations stop equal coordinates
// from cancelling under XOR, and the final | 1 keeps the seed from being zero.
std::uint32_t effects_seed(std::string_view name, glm::vec3 pos) {
    auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    const std::uint32_t n = static_cast<std::uint32_t>(name.size()) * 0x9E3779B1u;
    return (n ^ bits(pos.x) ^ std::rotl(bits(pos.z), 13) ^ std::rotl(bits(pos.y), 7)) | 1u;
}

// Returns nothing, with no command queued, when the name is unknown. Otherwise the returned entity
// is the parent of one child per light emitter.
std::optional<whorl::Entity> effects_spawn_named(whorl::CommandBuffer& commands, const EffectLibrary& library,
                                                 std::string_view name, glm::vec3 pos, glm::quat rot,
                                                 std::optional<float> duration, float scale) {
    if (library.effects.empty()) return std::nullopt;
    auto it = library.effects.find(name);
    if (it == library.effects.end()) return std::nullopt;
    const std::size_t n = it->second.size();
    Effect fx;
    fx.name = it->first;
    fx.duration = duration;
    fx.scale = scale;
    fx.rotation = rot;
    // The per-emitter state runs parallel to the library's list: slot i belongs to emitter i.
    fx.rate_carry.assign(n, 0.0f);
    fx.distance_carry.assign(n, 0.0f);
    fx.ribbons.assign(n, std::nullopt);
    fx.batches.assign(n, std::nullopt);
    fx.rng = effects_seed(name, pos);
    const whorl::Entity e =
        commands.spawn(whorl::Transform::from_translation(pos), whorl::Visibility::Inherited, std::move(fx)).id();
    for (const auto& em : it->second) {
        if (!em.light) continue;
        whorl::gfx::PointLight light;
        light.color = em.light_color;
        light.intensity = kEffectLightIntensity;
        // Centimetres to metres, scaled, then held between 1 and 15. A radius of 400 cm at scale 2
        // gives 8 m; 5000 cm at scale 1 would be 50 m and is cut to 15.
        light.range = std::min(15.0f, std::max(1.0f, em.light_radius_cm * 0.01f * scale));
        light.shadows_enabled = false;
        const whorl::Entity l = commands
                                    .spawn(whorl::Transform{}, whorl::Visibility::Inherited, light,
                                           EffectLight{kEffectLightIntensity, std::max(em.lifetime.y, 0.1f), em.loops})
                                    .id();
        commands.set_parent(l, e);
    }
    return e;
}

std::optional<whorl::Entity> effects_spawn_at_offset(whorl::CommandBuffer& commands, const EffectLibrary& library,
                                                     const EffectPlacement& placement, glm::vec3 anchor,
                                                     glm::quat anchor_rotation, std::optional<whorl::Entity> parent) {
    // Offsets are simulation axes (cm, Z up): (x, z, y) in view axes.
    const glm::vec3 off_view(placement.offset.x, placement.offset.z, placement.offset.y);
    // The offset turns with the anchor and becomes metres: (100, 0, 50) cm under an identity
    // rotation is (1, 0.5, 0).
    const glm::vec3 offset = (anchor_rotation * off_view) * 0.01f;
    // With a parent the position is local to it, so the anchor is left out; adding it would count
    // the parent's place twice.
    const glm::vec3 pos = parent ? offset : anchor + offset;
    auto e = effects_spawn_named(commands, library, placement.name, pos, anchor_rotation * placement.rotation,
                                 std::nullopt, placement.scale);
    if (e && parent) commands.set_parent(*e, *parent);
    return e;
}

// Multiplies the lights of the effect's direct children. Calls compound: 0.5 applied twice leaves
// a quarter.
void effects_scale_lights(whorl::CommandBuffer& commands, whorl::Entity effect, float factor) {
    commands.add([effect, factor](whorl::World& w) {
        // The command runs later, when the effect may already be gone.
        if (!w.is_alive(effect)) return;
        const auto* children = w.get<whorl::Children>(effect);
        if (children == nullptr) return;
        const auto list = children->entities;
        for (whorl::Entity c : list) {
            if (auto* l = w.get_mut<EffectLight>(c)) l->value *= factor;
            if (auto* p = w.get_mut<whorl::gfx::PointLight>(c)) p->intensity *= factor;
        }
    });
}

}  // namespace gs_client
