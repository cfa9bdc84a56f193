// The library's loading and its instances: spawning by name and the dimming
// of their lights.
#include <filesystem>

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

constexpr whorl::Logger log{"gs_client::effects"};

const EffectJson& at(const EffectJson& v, std::string_view key) {
    static const EffectJson null;
    if (!v.is_object()) return null;
    auto it = v.find(key);
    return it == v.end() ? null : *it;
}

}  // namespace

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

EmitterSteps effects_basic_steps(const gs_sim::AssetRoot& root) {
    EmitterSteps s;
    s.decode = [&root](const EffectJson& r, const FxMaterialDefs* defs) -> std::optional<EmitterDef> {
        EmitterDef d;
        if (const auto& n = at(r, "name"); n.is_string()) d.name = n.get<std::string>();
        const auto& renderer = at(r, "renderer");
        if (const auto& m = at(renderer, "material"); m.is_string()) d.material = m.get<std::string>();
        if (defs != nullptr && !d.material.empty() && fx_material_needs_scene(*defs, d.material)) return std::nullopt;
        if (const auto& glb = at(renderer, "mesh_glb"); glb.is_array()) {
            for (const auto& c : glb)
                if (effects_asset_exists(root, c)) {
                    d.mesh_file = c.get<std::string>();
                    break;
                }
            if (!d.mesh_file && !glb.empty() && glb.front().is_string()) d.mesh_file = glb.front().get<std::string>();
        }
        return d;
    };
    return s;
}

EffectLibrary effects_library_from(const EffectJson& doc, const FxMaterialDefs* defs, const EmitterSteps& steps,
                                   const gs_sim::AssetRoot& root) {
    EffectLibrary lib;
    if (!doc.is_object()) return lib;
    for (const auto& [name, effect] : doc.items()) {
        const EffectJson raw = at(effect, "emitters").is_array() ? at(effect, "emitters") : EffectJson::array();
        const auto sources = effects_event_source_names(raw);
        EmitterAdmitContext cx{&sources, name, &raw, defs};
        std::vector<EmitterDef> list;
        for (const auto& e : raw)
            if (auto d = effects_admit_emitter(cx, e, steps, root)) list.push_back(std::move(*d));
        if (!list.empty()) lib.effects.emplace(name, std::move(list));
    }
    return lib;
}

void effects_load_library(whorl::World& world) {
    auto root = gs_sim::process_asset_root();
    auto defs = fx_material_load_definitions(world.get_resource_mut<whorl::AssetServer>(), root);
    EffectLibrary lib;
    std::optional<EffectJson> doc;
    constexpr std::string_view kFile = "recovered/effects/effects.json";
    std::error_code ec;
    if (auto p = root.find(kFile); p && std::filesystem::is_regular_file(*p, ec)) {
        if (auto text = root.read(kFile)) {
            if (auto parsed = whorl::json::parse_document(*text)) doc = std::move(*parsed);
        }
    }
    if (!doc) {
        log.warn("no {} (EXTRACTION.md says how to prepare it); no particle effects",
                 (root.root / std::string(kFile)).string());
    } else {
        lib = effects_library_from(*doc, &defs, effects_basic_steps(root), root);
        log.info("{} effects", lib.effects.size());
    }
    if (auto* shaders = world.get_resource_mut<FxShaders>()) shaders->module = defs.module;
    world.insert_resource(std::move(lib));
    world.insert_resource(std::move(defs));
}

std::optional<whorl::Entity> effects_spawn_named(whorl::CommandBuffer& commands, const EffectLibrary& library,
                                                 std::string_view name, glm::vec3 pos, glm::quat rot,
                                                 std::optional<float> duration, float scale) {
    auto it = library.effects.find(name);
    if (it == library.effects.end()) return std::nullopt;
    whorl::Transform t;
    t.translation = pos;
    t.rotation = rot;
    t.scale = glm::vec3(scale);
    return commands.spawn(t, Effect{it->first, 0.0f, duration, scale}).id();
}

void effects_scale_lights(whorl::CommandBuffer& commands, whorl::Entity effect, float factor) {
    commands.add([effect, factor](whorl::World& w) {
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
