// The readers of emitter records, the colour curves and the view spawns.
#include <cmath>
#include <filesystem>

#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/fx_material.hpp"
#include "gs_client/effects/skill_vfx.hpp"
#include "gs_client/world/map_view.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/commands.hpp"
#include "whorl/json_document.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_client {

namespace fx_json {

// A missing key or a value that isn't an object yields a shared null, so lookups can be chained
// without checks in between. The result refers into v, which must outlive it.
const EffectJson& at(const EffectJson& v, std::string_view key) {
    static const EffectJson null;
    if (!v.is_object()) return null;
    auto it = v.find(key);
    return it == v.end() ? null : *it;
}

bool is_text(const EffectJson& v, std::string_view text) {
    // The type is tested first because get_ref is valid only on a string.
    return v.is_string() && v.get_ref<const std::string&>() == text;
}

// A missing, unreadable or unparsable file all give an empty result, so callers can't tell these
// cases apart.
std::optional<EffectJson> read_file(const gs_sim::AssetRoot& root, std::string_view rel) {
    if (!data_file_if_exists(root, rel)) return std::nullopt;
    auto text = root.read(rel);
    if (!text) return std::nullopt;
    auto doc = whorl::json::parse_document(*text);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

}  // namespace fx_json

namespace {

const EffectJson& null_json() {
    static const EffectJson n;
    return n;
}

using fx_json::at;
using fx_json::is_text;

constexpr std::string_view kDefaultSprite = "/DefaultSpriteMaterial";

}  // namespace

// Filters a record and turns it into an emitter. The tags and repairs go into a copy, so the
// caller's record stays unchanged, and they must come before decode, which reads that copy. An
// empty result means the emitter is left out.
std::optional<EmitterDef> effects_admit_emitter(const EmitterAdmitContext& cx, const EffectJson& record,
                                                const EmitterSteps& steps, const gs_sim::AssetRoot& root) {
    // Only an explicit false disables an emitter; a missing or non-boolean value lets it through.
    if (const auto& en = at(record, "enabled"); en.is_boolean() && !en.get<bool>()) return std::nullopt;
    EffectJson copy = record;
    if (const auto& name = at(copy, "name"); name.is_string() && cx.event_sources != nullptr &&
                                             cx.event_sources->contains(name.get_ref<const std::string&>())) {
        // Marks emitters whose name is among the event sources, so that decode can see it in the
        // record itself.
        copy["_event_source"] = true;
    }
    bool flagged = false;
    // A GPU emitter without a lifetime is dropped if it uses the default sprite material; any
    // other is kept and flagged.
    if (is_text(at(copy, "sim"), "GPU") && at(copy, "lifetime").is_null()) {
        const auto& material = at(at(copy, "renderer"), "material");
        if (material.is_string()) {
            const auto& m = material.get_ref<const std::string&>();
            if (m.size() > 21 && m.ends_with(kDefaultSprite)) return std::nullopt;
        }
        flagged = true;
    }
    // The repair steps are optional and skipped when unset, but without a decode step no record is
    // admitted.
    if (steps.repair_by_name) steps.repair_by_name(copy, cx.effect);
    if (steps.repair_mesh) steps.repair_mesh(copy, cx.emitters != nullptr ? *cx.emitters : null_json());
    if (!steps.decode) return std::nullopt;
    auto def = steps.decode(copy, cx.defs);
    if (!def) return std::nullopt;
    if (!effects_mesh_file_exists(root, *def)) return std::nullopt;
    // The flag was worked out before the repairs were handed the copy, so it describes the
    // lifetime as recorded, not as repaired.
    def->gpu_without_lifetime = flagged;
    return def;
}

// Stricter than the library's own comparison, which treats numbers of different types as equal:
// here integer 1 and float 1.0 differ, at any depth.
bool effects_json_equal(const EffectJson& a, const EffectJson& b) {
    using T = EffectJson::value_t;
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case T::null: return true;
        case T::boolean: return a.get<bool>() == b.get<bool>();
        case T::number_unsigned: return a.get<std::uint64_t>() == b.get<std::uint64_t>();
        case T::number_integer: return a.get<std::int64_t>() == b.get<std::int64_t>();
        case T::number_float: return a.get<double>() == b.get<double>();  // NaN: false
        case T::string: return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
        case T::array: {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!effects_json_equal(a[i], b[i])) return false;
            return true;
        }
        case T::object: {
            if (a.size() != b.size()) return false;
            // Both objects are walked in step, so keys must match in iteration order. The size
            // check above keeps ib from running past its end.
            for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
                if (ia.key() != ib.key() || !effects_json_equal(*ia, *ib)) return false;
            }
            return true;
        }
        default: return a == b;
    }
}

// The same search as effects_find_gpu_mesh_template, so a change there applies here too.
std::optional<EffectJson> effects_find_cpu_mesh_sibling(const EffectJson& emitters, const EffectJson& mesh) {
    return effects_find_gpu_mesh_template(emitters, mesh);
}

std::optional<EffectJson> effects_find_vector_param(std::span<const std::string_view> names,
                                                    const EffectJson& object) {
    return effects_first_vector_param(names, object);
}

// Looks for the text anywhere inside a string entry, case included; entries of other types are
// skipped.
bool effects_mentions_add_velocity(const EffectJson& list) {
    if (!list.is_array()) return false;
    for (const auto& e : list)
        if (e.is_string() && e.get_ref<const std::string&>().find("AddVelocity") != std::string::npos) return true;
    return false;
}

// Returns a copy of the first CPU emitter that draws the same mesh and has a lifetime. The mesh
// comparison is the strict one of effects_json_equal.
std::optional<EffectJson> effects_find_gpu_mesh_template(const EffectJson& emitters, const EffectJson& mesh) {
    if (!emitters.is_array()) return std::nullopt;
    for (const auto& e : emitters) {
        const auto& r = at(e, "renderer");
        if (is_text(at(e, "sim"), "CPU") && is_text(at(r, "type"), "Mesh") &&
            effects_json_equal(at(r, "mesh_glb"), mesh) && !at(e, "lifetime").is_null()) {
            return EffectJson(e);
        }
    }
    return std::nullopt;
}

// A plain, case-sensitive substring test on both names, so a word also matches inside a longer
// one.
bool effects_name_has_word(std::span<const std::string_view> words, std::string_view a, std::string_view b) {
    for (auto w : words)
        if (a.find(w) != std::string_view::npos || b.find(w) != std::string_view::npos) return true;
    return false;
}

// Takes the largest absolute value in a list of lists: [[-3, 2], [1]] gives 3. Every number in an
// inner list counts, whatever its position. Non-numbers and NaN are passed over, and 0 is returned
// if nothing is left.
double effects_largest_magnitude(const EffectJson& list) {
    double best = 0.0;
    if (!list.is_array()) return best;
    for (const auto& inner : list) {
        if (!inner.is_array()) continue;
        for (const auto& v : inner) {
            if (!v.is_number()) continue;
            const double d = v.get<double>();
            if (std::isnan(d)) continue;
            best = std::max(best, std::fabs(d));
        }
    }
    return best;
}

std::optional<EffectJson> effects_first_vector_param(std::span<const std::string_view> names,
                                                     const EffectJson& object) {
    const auto& params = at(object, "vector_params");
    // The order of names sets the priority, not the order in the object. A name whose value isn't
    // an array is passed over for the next.
    for (auto n : names) {
        const auto& v = at(params, n);
        if (v.is_array()) return EffectJson(v);
    }
    return std::nullopt;
}

CurveKeys effects_curve_keys(const EffectJson& curve) {
    CurveKeys keys;
    if (!curve.is_array()) return keys;
    for (const auto& k : curve) {
        // Malformed keys are skipped one by one rather than spoiling the curve. Elements after the
        // second are ignored, and keys keep their order without sorting.
        if (!k.is_array() || k.size() < 2 || !k[0].is_number() || !k[1].is_number()) continue;
        keys.emplace_back(k[0].get<double>(), k[1].get<double>());
    }
    return keys;
}

// Returns the first curve that starts and ends near zero and rises above 0.5 in between, such as
// [[0, 0], [0.1, 1], [0.3, 0]]. Two keys or fewer can't form such a shape.
std::optional<CurveKeys> effects_find_pulse_curve(const EffectJson& object) {
    if (!object.is_object()) return std::nullopt;
    for (const auto& [name, curve] : object.items()) {
        if (!curve.is_array()) continue;
        auto keys = effects_curve_keys(curve);
        if (keys.size() <= 2) continue;
        if (std::fabs(keys.front().second) >= 0.001 || std::fabs(keys.back().second) >= 0.001) continue;
        for (const auto& k : keys) {
            if (k.second > 0.5) return keys;
        }
    }
    return std::nullopt;
}

EffectJson effects_scale_curve_to_vec3(const CurveKeys& curve, glm::dvec3 v) {
    // JSON has no NaN or infinity, so such numbers are written as null.
    auto num = [](double d) { return std::isfinite(d) ? EffectJson(d) : EffectJson(nullptr); };
    EffectJson out = EffectJson::array();
    // Each key becomes [t, s*x, s*y, s*z]: a value of 0.5 with v = (2, 4, 6) gives [t, 1, 2, 3].
    for (const auto& [t, s] : curve) out.push_back(EffectJson::array({num(t), num(s * v.x), num(s * v.y), num(s * v.z)}));
    return out;
}

bool assets_file_exists_str(const gs_sim::AssetRoot& root, const EffectJson& value) {
    return value.is_string() && data_file_if_exists(root, "assets/" + value.get<std::string>()).has_value();
}

std::optional<EffectJson> effects_keep_color_key_list(const EffectJson* value) {
    if (value == nullptr || !value->is_array()) return std::nullopt;
    // All or nothing: a single entry that isn't an array of five rejects the whole list. An empty
    // list is accepted.
    for (const auto& e : *value)
        if (!e.is_array() || e.size() != 5) return std::nullopt;
    return EffectJson(*value);
}

std::optional<whorl::Entity> effects_spawn_with_beam(const EffectsSpawnContext& cx, glm::vec3 p,
                                                     std::string_view effect) {
    auto e = effects_spawn_named(cx.commands, cx.library, effect, p, glm::quat(1, 0, 0, 0), std::nullopt, 1.0f);
    // The position is already in view metres, so the beam ends 7 metres straight up, with a jitter
    // of 0.35. Nothing is attached if the spawn failed.
    if (e) cx.commands.insert(*e, Beam{glm::vec3(p.x, p.y + 7.0f, p.z), 0.35f});
    return e;
}

std::optional<whorl::Entity> effects_spawn_following(const EffectsSpawnContext& cx, glm::vec3 q,
                                                     gs_sim::SimId target, std::string_view effect) {
    // Unlike effects_spawn_with_beam, this takes data coordinates (centimetres, Z up) and converts
    // them itself: (100, 200, 300) becomes (1, 3, 2).
    const glm::vec3 at_view(q.x * 0.01f, q.z * 0.01f, q.y * 0.01f);
    auto e = effects_spawn_named(cx.commands, cx.library, effect, at_view, glm::quat(1, 0, 0, 0), std::nullopt, 1.0f);
    if (e) cx.commands.insert(*e, Follow{target, 0.0f});
    return e;
}

// Gives back the id passed in with the entity's current position, as soon as one buff of the
// wanted kind is found. A dead entity, or one without buffs or a position, gives an empty result.
std::optional<std::pair<gs_sim::SimId, glm::vec3>> effects_burning_target(const whorl::World& world,
                                                                          gs_sim::SimId id, whorl::Entity e) {
    if (!world.is_alive(e)) return std::nullopt;
    const auto* buffs = world.get<gs_sim::Buffs>(e);
    const auto* pos = world.get<whorl::physics::Position>(e);
    if (buffs == nullptr || pos == nullptr) return std::nullopt;
    for (const auto& b : buffs->list)
        if (static_cast<int>(b.kind()) == 15) return std::pair(id, pos->value);
    return std::nullopt;
}

}  // namespace gs_client
