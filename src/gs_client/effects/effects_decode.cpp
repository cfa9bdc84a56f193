// Emitter decoding: the key readers, the GPU approximations and the decoder
// that turns one emitter object into an `EmitterDef` or rejects it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/fx_material.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/json_document.hpp"

namespace gs_client {
namespace {

using fx_json::at;
using fx_json::is_text;

// Only a real JSON `true` counts; the number 1 and the text "true" both give false.
bool is_true(const EffectJson& v) { return v.is_boolean() && v.get<bool>(); }

// Integers and fractions both pass; null, booleans and numeric text give nothing, so a caller can
// tell an absent number from a zero.
std::optional<double> num(const EffectJson& v) {
    if (!v.is_number()) return std::nullopt;
    return v.get<double>();
}

// A wrong type falls back in the same way as an absent value; a present 0 is kept.
float num_or(const EffectJson& v, float fallback) {
    auto d = num(v);
    return d ? static_cast<float>(*d) : fallback;
}

// An unsigned integer: written without fraction or exponent and not negative.
std::optional<std::uint64_t> unsigned_int(const EffectJson& v) {
    // nlohmann stores a parsed non-negative integer as unsigned, but a value built from a plain
    // C++ `int` as signed. So 3 read from a file passes here, while `EffectJson(3)` does not.
    if (!v.is_number_unsigned()) return std::nullopt;
    return v.get<std::uint64_t>();
}

// Changes ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The view points into the string held by `v`, so it must not outlive that value or be used after
// the value is changed.
std::string_view text_or_empty(const EffectJson& v) {
    return v.is_string() ? std::string_view(v.get_ref<const std::string&>()) : std::string_view();
}

// [min, max] or a number; short arrays give `short_value` for both.
glm::vec2 read_range(const EffectJson& v, float missing, float short_value, float bad_element) {
    // The three fallbacks cover different failures: `missing` for neither number nor array,
    // `short_value` for fewer than two elements, `bad_element` for one element that is no number.
    // With fallbacks of 10, the number 5 gives (5, 5), [2] gives (10, 10) and [2, "x"] gives (2,
    // 10). The two ends are not sorted.
    if (v.is_number()) {
        const float f = static_cast<float>(v.get<double>());
        return {f, f};
    }
    if (!v.is_array()) return glm::vec2(missing);
    if (v.size() < 2) return glm::vec2(short_value);
    return {num_or(v[0], bad_element), num_or(v[1], bad_element)};
}

// A direction of at least three numbers and a finite non-zero length.
std::optional<glm::vec3> read_direction(const EffectJson& v) {
    if (!v.is_array() || v.size() < 3) return std::nullopt;
    if (!v[0].is_number() || !v[1].is_number() || !v[2].is_number()) return std::nullopt;
    // The length is taken in double, so large float components do not overflow when squared. [0,
    // 3, 4] has length 5 and gives (0, 0.6, 0.8).
    const glm::dvec3 d(v[0].get<double>(), v[1].get<double>(), v[2].get<double>());
    const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Rejects the zero vector, which would divide by zero, and a length that overflowed to
    // infinity or is NaN.
    if (!std::isfinite(len) || len <= 0.0) return std::nullopt;
    return glm::vec3(d / len);
}

EffectJson f32_json(float f) { return EffectJson(static_cast<double>(f)); }

bool has_word(std::span<const std::string_view> words, std::string_view a, std::string_view b) {
    return effects_name_or_texture_has_word(words, a, b);
}

constexpr std::string_view kSparkWords[] = {"spark", "particle", "parts", "ember", "dot", "point"};
constexpr std::string_view kTintNames[] = {"MainColor", "Color", "BaseColor", "Tint", "Main_Color"};

// A variable that is set but empty comes back as an empty string, which differs from an unset one.
std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    std::string s(v);
    // Not valid UTF-8 counts as unset.
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the sequence: 0xC3 shifted right by 5 is 6, so two
        // bytes. A stray continuation byte gives 0 and fails. The length test on the next line
        // keeps the inner loop from reading past the end.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return std::nullopt;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return std::nullopt;
        i += n;
    }
    return s;
}

}  // namespace

// Reads the environment on every call and caches nothing; both filters are matched as substrings
// of the material path in `effects_decode_emitter`.
FxFilters fx_filters_from_env() { return FxFilters{env_text("GS_FX_ONLY"), env_text("GS_FX_HIDE")}; }

// ---- key readers

std::optional<Vec4Key> effects_read_vec4_key(const EffectJson& v) {
    // The layout is [t, x, y, z, w]. Beyond the length test this reader is lenient: an element
    // that is no number becomes 0 for the time and 1 for a channel, and the key is kept.
    if (!v.is_array() || v.size() < 4) return std::nullopt;
    Vec4Key k;
    k.t = num_or(v[0], 0.0f);
    k.x = num_or(v[1], 1.0f);
    k.y = num_or(v[2], 1.0f);
    k.z = num_or(v[3], 1.0f);
    // Four elements mean a key without w, which then is 1: [0.5, 1, 0.2, 0.1] reads as t 0.5 and w
    // 1.
    k.w = v.size() == 4 ? 1.0f : num_or(v[4], 1.0f);
    return k;
}

// Stricter than the four-channel reader: one element that is no number drops the whole key.
// Elements after the fourth are ignored.
std::optional<Vec3Key> effects_read_vec3_key(const EffectJson& v) {
    if (!v.is_array() || v.size() < 4) return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i)
        if (!v[i].is_number()) return std::nullopt;
    Vec3Key k;
    k.t = static_cast<float>(v[0].get<double>());
    k.x = static_cast<float>(v[1].get<double>());
    k.z = static_cast<float>(v[3].get<double>());
    k.y = static_cast<float>(v[2].get<double>());
    return k;
}

// Only location and death events are accepted, and a source emitter name is required; otherwise
// nothing is returned. Absent counts do not reject the event.
std::optional<EventSpawn> effects_read_event_spawn(const EffectJson& v) {
    EventSpawn s;
    const auto& src_event = at(v, "source_event");
    if (is_text(src_event, "LocationEvent")) {
        s.on_death = false;
    } else if (is_text(src_event, "DeathEvent")) {
        s.on_death = true;
    } else {
        return std::nullopt;
    }
    // Read before the minimum, because the minimum is capped by this count.
    if (auto c = unsigned_int(at(v, "spawn_number"))) s.count = static_cast<std::uint32_t>(*c);
    if (is_true(at(v, "random_spawn_number"))) {
        // With a random number the range runs from the minimum, or 0 if none is given, up to
        // `count`. A count of 5 with a minimum of 8 gives 5, so the range never turns over.
        s.min_count = 0;
        if (auto m = unsigned_int(at(v, "min_spawn_number"))) s.min_count = std::min(s.count, static_cast<std::uint32_t>(*m));
    } else {
        // Without a random number both ends are equal, so the range holds exactly one value.
        s.min_count = s.count;
    }
    const auto& src = at(v, "source_emitter");
    if (!src.is_string()) return std::nullopt;
    s.source_emitter = src.get<std::string>();
    if (auto m = unsigned_int(at(v, "max_events_per_frame"))) {
        // Zero means no limit here and is stored as the largest 32-bit value, so a plain
        // comparison with the limit still works. An absent key means one event per frame.
        s.max_per_frame = *m == 0 ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(*m);
    } else {
        s.max_per_frame = 1;
    }
    // Only the name of the source is known while one emitter is decoded; this marks the index as
    // still to be looked up.
    s.source_index = kUnresolvedEmitter;
    return s;
}

// The cursor moves past each entry before it is examined, so a caller starts at 0 and passes the
// same variable again to get the next match. Entries with another mode or without a readable event
// are skipped and do not end the search.
std::optional<EventSpawn> effects_next_event_spawn(const EffectJson& events, std::size_t& cursor) {
    if (!events.is_array()) return std::nullopt;
    while (cursor < events.size()) {
        const auto& e = events[cursor++];
        const auto& mode = at(e, "mode");
        if (!mode.is_number_integer() || mode.get<std::int64_t>() != 1) continue;
        if (mode.is_number_unsigned() && mode.get<std::uint64_t>() != 1) continue;
        if (auto s = effects_read_event_spawn(e)) return s;
    }
    return std::nullopt;
}

// Drains `effects_next_event_spawn` with one cursor, so the result keeps the order of the array.
std::vector<EventSpawn> effects_read_event_spawns(const EffectJson& events) {
    std::vector<EventSpawn> out;
    std::size_t cursor = 0;
    while (auto s = effects_next_event_spawn(events, cursor)) out.push_back(std::move(*s));
    return out;
}

// Keys that cannot be read are dropped and the rest keep their order; nothing is sorted by time.
// An empty result means there was no usable key, which the decoder uses as the signal to try its
// next source.
std::vector<Vec4Key> effects_read_vec4_keys(const EffectJson& v) {
    std::vector<Vec4Key> out;
    if (!v.is_array()) return out;
    for (const auto& e : v)
        if (auto k = effects_read_vec4_key(e)) out.push_back(*k);
    return out;
}

std::vector<Vec3Key> effects_read_vec3_keys(const EffectJson& v) {
    std::vector<Vec3Key> out;
    if (!v.is_array()) return out;
    for (const auto& e : v)
        if (auto k = effects_read_vec3_key(e)) out.push_back(*k);
    return out;
}

// A pair needs two numbers at the front; anything else is dropped, and further elements are
// ignored.
std::vector<Pair2> effects_read_pairs(const EffectJson& v) {
    std::vector<Pair2> out;
    if (!v.is_array()) return out;
    for (const auto& e : v)
        if (e.is_array() && e.size() >= 2 && e[0].is_number() && e[1].is_number())
            out.emplace_back(static_cast<float>(e[0].get<double>()), static_cast<float>(e[1].get<double>()));
    return out;
}

// Works like the pair reader with three leading numbers.
std::vector<Triple3> effects_read_triples(const EffectJson& v) {
    std::vector<Triple3> out;
    if (!v.is_array()) return out;
    for (const auto& e : v)
        if (e.is_array() && e.size() >= 3 && e[0].is_number() && e[1].is_number() && e[2].is_number())
            out.push_back({static_cast<float>(e[0].get<double>()), static_cast<float>(e[1].get<double>()),
                           static_cast<float>(e[2].get<double>())});
    return out;
}

// Unlike the key readers this drops no entry: without a usable count the burst keeps the default
// of `Burst`, and without a time it starts at 0.
std::vector<Burst> effects_read_bursts(const EffectJson& v) {
    std::vector<Burst> out;
    if (!v.is_array()) return out;
    for (const auto& e : v) {
        Burst b;
        if (auto c = unsigned_int(at(e, "count"))) b.count = static_cast<std::uint32_t>(*c);
        b.time = num_or(at(e, "time"), 0.0f);
        out.push_back(b);
    }
    return out;
}

// Missing or unreadable channels stay 1, so [0.5, 0.2] gives (0.5, 0.2, 1, 1) and a value that is
// no array gives opaque white.
glm::vec4 effects_read_rgba(const EffectJson& v) {
    glm::vec4 c(1.0f);
    if (!v.is_array()) return c;
    for (std::size_t i = 0; i < 4 && i < v.size(); ++i) c[static_cast<int>(i)] = num_or(v[i], 1.0f);
    return c;
}

// A fourth element is ignored, so a tint never changes the alpha of the keys.
glm::vec3 effects_read_tint_rgb(const EffectJson& v) {
    glm::vec3 c(1.0f);
    if (!v.is_array()) return c;
    for (std::size_t i = 0; i < 3 && i < v.size(); ++i) c[static_cast<int>(i)] = num_or(v[i], 1.0f);
    return c;
}

// Each channel is doubled and capped at 1: 0.3 becomes 0.6, while 0.7 becomes 1. Unreadable
// channels stay 1, which leaves the colour unchanged when multiplied.
glm::vec3 effects_read_shadow_rgb(const EffectJson& v) {
    glm::vec3 c(1.0f);
    if (!v.is_array()) return c;
    for (std::size_t i = 0; i < 3 && i < v.size(); ++i)
        if (auto d = num(v[i])) c[static_cast<int>(i)] = std::min(2.0f * static_cast<float>(*d), 1.0f);
    return c;
}

// The value used is the third number of entry `i`. A missing entry, a short one or a third element
// that is no number gives the neutral scale 1.
float effects_mesh_scale_component(const EffectJson& emitter, std::size_t i) {
    const auto& ms = at(emitter, "mesh_scale");
    if (!ms.is_array() || i >= ms.size()) return 1.0f;
    const auto& entry = ms[i];
    if (!entry.is_array() || entry.size() < 3 || !entry[2].is_number()) return 1.0f;
    return static_cast<float>(entry[2].get<double>());
}

// An emitter that names no mesh file passes, so only a named file that is absent gives false.
bool effects_mesh_file_exists(const gs_sim::AssetRoot& root, const EmitterDef& def) {
    return !def.mesh_file || assets_file_exists_str(root, EffectJson(*def.mesh_file));
}

// ---- GPU approximations

std::optional<EffectJson> effects_gpu_color_curve(const EffectJson& curves) {
    // If several names end in ".ColorCurve", the lowest in byte order wins: "A.ColorCurve" is
    // taken before "B.ColorCurve". The value is copied, so the result does not depend on `curves`
    // staying alive.
    if (!curves.is_object()) return std::nullopt;
    // nlohmann's object keeps its keys in ascending byte order.
    for (const auto& [name, value] : curves.items())
        if (std::string_view(name).ends_with(".ColorCurve")) return EffectJson(value);
    return std::nullopt;
}

// Turns [t, a] into [t, 1, 1, 1, a]: white at the same time, with the alpha carried over. For
// example [0.5, 0.2] becomes [0.5, 1, 1, 1, 0.2].
std::optional<EffectJson> effects_alpha_key_to_color_key(const EffectJson& key) {
    if (!key.is_array() || key.size() < 2 || !key[0].is_number() || !key[1].is_number()) return std::nullopt;
    return EffectJson::array({key[0], 1, 1, 1, key[1]});
}

// Constant opaque white over the whole life. nlohmann turns a brace list into an object only if
// each element is a pair that starts with text, so the outer list becomes an object and the number
// lists stay arrays.
EffectJson effects_default_mesh_color() {
    return EffectJson{{"initial", {1, 1, 1, 1}}, {"over_life", {{0, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}}};
}

// Fills in, in place, the fields that `effects_decode_emitter` needs for a GPU sprite. The main
// one is the lifetime: without it the decoder reads -1 and rejects the emitter, so this must run
// before decoding.
void effects_approximate_gpu_sprite(std::string_view effect, EffectJson& e) {
    if (!e.is_object() || !is_text(at(e, "sim"), "GPU")) return;
    // This one effect gets fixed values whatever its renderer type or existing lifetime. Size and
    // colour are replaced as whole objects, so other keys inside them are lost.
    if (effect == "hit_metal_sparks") {
        e["lifetime"] = {f32_json(0.3f), f32_json(0.6f)};
        e["velocity"] = {{"speed", {300, 800}}, {"cone", {{"axis", {1, 0, 0}}, {"max_angle_deg", 80}}}};
        e["gravity"] = -500;
        e["drag"] = 3;
        e["size"] = {{"initial", {1, 3}}};
        e["color"] = {{"over_life", {{0, 4, 2.4, 0.9, 1}, {0.6, 4, 2, 0.6, 1}, {1, 2, 0.6, 0.1, 0}}}};
        return;
    }
    const auto& renderer = at(e, "renderer");
    // A lifetime that is already present means there is nothing to estimate. It also makes a
    // second call leave the emitter as the first call set it.
    if (!is_text(at(renderer, "type"), "Sprite") || !at(e, "lifetime").is_null()) return;
    const std::string name = lower(text_or_empty(at(e, "name")));
    const std::string texture = lower(text_or_empty(at(renderer, "texture")));
    std::vector<std::string> modules;
    if (const auto& m = at(e, "gpu_modules"); m.is_array())
        for (const auto& x : m)
            if (x.is_string()) modules.push_back(lower(x.get_ref<const std::string&>()));
    const bool spark = has_word(kSparkWords, name, texture);
    const bool debris = name.find("rock") != std::string::npos || name.find("debris") != std::string::npos;
    // Equals the middle of the lifetime range set below: (0.3 + 0.9) / 2 = 0.6 for sparks and (0.5
    // + 1.4) / 2 = 0.95 for the rest. The two places must change together.
    const float k = spark ? 0.6f : 0.95f;
    float extent = 30.0f;
    if (const auto& b = at(e, "fixed_bounds_cm"); b.is_array()) {
        // The largest absolute bound stands for how far particles travel. A bound of 100, within
        // 0.001, is not used as a measure and gives the same 30 as absent bounds.
        extent = static_cast<float>(effects_max_abs_in_arrays(b));
        if (std::fabs(extent - 100.0f) <= 0.001f) extent = 30.0f;
    }
    e["lifetime"] = spark ? EffectJson{f32_json(0.3f), f32_json(0.9f)} : EffectJson{f32_json(0.5f), f32_json(1.4f)};
    // Speed is distance divided by the middle lifetime, so without drag or gravity a particle
    // covers 0.3 to 1.2 times the extent. A spark with an extent of 120 gets 0.3 * 120 / 0.6 = 60
    // up to 240. The clamp keeps tiny or huge bounds from giving extreme speeds.
    const float v = std::clamp(extent, 30.0f, 400.0f);
    e["velocity"] = {{"speed", {f32_json(0.3f * v / k), f32_json(1.2f * v / k)}},
                     {"cone", {{"axis", {0, 0, 1}}, {"max_angle_deg", 180}}}};
    auto module_has = [&](std::string_view w) {
        return std::any_of(modules.begin(), modules.end(), [&](const std::string& m) { return m.find(w) != std::string::npos; });
    };
    // The first match wins: a gravity module gives -980 even to a spark, which otherwise gets
    // -200. Everything that matches none of the tests floats at 0.
    e["gravity"] = module_has("gravity") ? -980 : debris ? -980 : spark ? -200 : 0;
    e["drag"] = module_has("drag") ? 2 : 0;
    // This has to be a copy made now, because the assignment to `e["size"]` below replaces the
    // object it comes from.
    EffectJson over = at(at(e, "size"), "over_life");
    // Debris is tested before spark here, while lifetime and speed look only at spark. An emitter
    // matching both gets debris size and gravity with spark lifetime and speed.
    EffectJson range = debris ? EffectJson{2, 5} : spark ? EffectJson{0.4, 1.2} : EffectJson{8, 24};
    e["size"] = EffectJson{{"initial", range}, {"over_life", over}};
    // A "color" that is not an object is replaced by one.
    auto color_object = [&]() -> EffectJson& {
        // The non-const `[]` inserts null for a missing key, so an absent colour is covered too.
        // An existing object keeps its other keys.
        if (!e["color"].is_object()) e["color"] = EffectJson::object();
        return e["color"];
    };
    // The colour comes from the first source that works: a GPU colour curve, an existing
    // multiplier curve, an alpha curve on white, then a plain white fade.
    if (const auto& curves = at(e, "gpu_curves"); curves.is_object()) {
        if (auto c = effects_gpu_color_curve(curves)) {
            if (auto kept = effects_keep_color_key_list(&*c)) {
                color_object()["over_life"] = *kept;
                return;
            }
        }
    }
    const auto& color = at(e, "color");
    // The multiplier is left in place because `source_color_keys` reads it when `over_life` yields
    // no key.
    if (!at(color, "over_life_multiplier").is_null()) return;
    if (const auto& am = at(color, "alpha_multiplier"); am.is_array() && !am.empty()) {
        EffectJson keys = EffectJson::array();
        for (const auto& a : am)
            if (auto c = effects_alpha_key_to_color_key(a)) keys.push_back(*c);
        color_object()["over_life"] = std::move(keys);
        return;
    }
    // White from alpha 1 at birth to alpha 0 at death, so particles fade instead of vanishing at
    // once.
    color_object()["over_life"] = {{0, 1, 1, 1, 1}, {1, 1, 1, 1, 0}};
}

// The mesh counterpart of the sprite repair, with the same guard on a missing lifetime. It takes
// the whole emitter list because the colour may be borrowed from another emitter with the same
// mesh.
void effects_approximate_gpu_mesh(EffectJson& e, const EffectJson& emitters) {
    if (!e.is_object() || !is_text(at(e, "sim"), "GPU")) return;
    if (!is_text(at(at(e, "renderer"), "type"), "Mesh") || !at(e, "lifetime").is_null()) return;
    const auto sibling = effects_find_cpu_mesh_sibling(emitters, at(at(e, "renderer"), "mesh_glb"));
    // Without a pulse curve the scale is a constant 1 from start to end.
    auto pulse = effects_gpu_pulse_curve(at(e, "gpu_curves"));
    if (!pulse) pulse = CurveKeys{{0.0, 1.0}, {1.0, 1.0}};
    // The decoder reads `mesh_scale_over_life` first, so this neutral scale matters only if that
    // curve yields no usable key.
    e["mesh_scale"] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    e["mesh_scale_over_life"] = effects_scale_curve_to_vec3(*pulse, glm::dvec3(1.0));
    e["color"] = sibling ? EffectJson(at(*sibling, "color")) : effects_default_mesh_color();
    e["lifetime"] = {0.8, 1.2};
    e["spawn_radius_cm"] = 150;
    // Without a module that adds velocity both speeds are 0 and the mesh stays where it spawned;
    // the cone then has no effect.
    const bool moves = effects_has_add_velocity_module(at(e, "gpu_modules"));
    e["velocity"] = {{"speed", moves ? EffectJson{50, 150} : EffectJson{0, 0}},
                     {"cone", {{"axis", {0, 0, 1}}, {"max_angle_deg", 30}}}};
}

// ---- the decoder

namespace {

// Keeps hue and brightness apart: the colour is scaled so that its largest channel is 1, and the
// intensity is set to a fixed 1. A bright source colour therefore does not make a brighter light.
void read_light(const EffectJson& light, EmitterDef& d) {
    glm::vec3 c(1.0f, 0.7f, 0.4f);
    if (const auto& ci = at(light, "color_initial"); ci.is_array()) {
        // The warm default applies only when no colour array exists; once there is one, its
        // missing channels are 1.
        c = glm::vec3(1.0f);
        for (std::size_t i = 0; i < 3 && i < ci.size(); ++i) c[static_cast<int>(i)] = num_or(ci[i], 1.0f);
    }
    // The small floor avoids dividing by zero for black. (4, 2, 1) becomes (1, 0.5, 0.25), and
    // negative channels end at 0.
    const float m = std::max({c.r, c.g, c.b, 0.000001f});
    d.light_color = glm::vec3(std::max(c.r / m, 0.0f), std::max(c.g / m, 0.0f), std::max(c.b / m, 0.0f));
    float ex = 1.0f;
    if (auto x = num(at(light, "exponent"))) {
        ex = static_cast<float>(*x);
    } else if (auto y = num(at(light, "default_exponent"))) {
        ex = static_cast<float>(*y);
    }
    d.light_radius_cm = num_or(at(light, "radius_cm"), 400.0f);
    // Shrinks the radius to the distance where (1 - (d/r)^2)^ex has dropped to 0.1. With exponent
    // 2 the factor is sqrt(1 - 0.316), about 0.827, so 400 becomes about 331. The flag must be an
    // explicit false; a missing one leaves the radius alone. Testing for an exponent above 1 also
    // keeps zero out of the division.
    if (const auto& inv = at(light, "inverse_squared"); inv.is_boolean() && !inv.get<bool>() && ex > 1.0f)
        d.light_radius_cm *= std::sqrt(1.0f - std::pow(0.1f, 1.0f / ex));
    d.light_intensity = 1.0f;
}

// The source keys of the colour curve; `fade` makes the fallbacks fade out.
std::vector<Vec4Key> source_color_keys(const EffectJson& color, bool fade) {
    // The first source with a readable key wins, and real curves are returned as they are; `fade`
    // affects only the two fallbacks. The result is never empty, which matters because the
    // `all_of` tests in the decoder would be true for an empty list.
    auto keys = effects_read_vec4_keys(at(color, "over_life"));
    if (keys.empty()) keys = effects_read_vec4_keys(at(color, "over_life_multiplier"));
    if (!keys.empty()) return keys;
    // A single colour becomes two equal keys at 0 and 1, with the last alpha set to 0 if `fade` is
    // on.
    if (const auto& init = at(color, "initial"); init.is_array()) {
        const glm::vec4 c = effects_read_rgba(init);
        return {{0.0f, c.r, c.g, c.b, c.a}, {1.0f, c.r, c.g, c.b, fade ? 0.0f : c.a}};
    }
    return {{0.0f, 1, 1, 1, 1}, {1.0f, 1, 1, 1, fade ? 0.0f : 1.0f}};
}

}  // namespace

// Reads the common fields first, then decides by renderer type, then fixes the colour keys. An
// empty result means the emitter is dropped. `defs` may be null, which turns off skipping and
// definitions, and `root` may be null, which turns off the search for existing mesh files.
std::optional<EmitterDef> effects_decode_emitter(const EffectJson& e, const FxMaterialDefs* defs,
                                                 const FxFilters& filters, const gs_sim::AssetRoot* root) {
    EmitterDef d;
    if (const auto& n = at(e, "name"); n.is_string()) d.name = n.get<std::string>();
    const auto& spawn = at(e, "spawn");
    const auto& renderer = at(e, "renderer");
    const auto& size = at(e, "size");
    const auto& color = at(e, "color");
    const auto& velocity = at(e, "velocity");

    // Missing, short or unreadable lifetimes all become -1, and the checks below use the negative
    // value as the sign of no lifetime.
    d.lifetime = read_range(at(e, "lifetime"), -1.0f, -1.0f, -1.0f);
    // Following the source's movement is treated as simulating in local space.
    d.local_space = is_true(at(e, "local_space")) || is_true(at(e, "inherit_source_movement"));
    // The beam flag has no field of its own here; it is recognised by a parameter name inside the
    // free-text notes.
    if (const auto& notes = at(e, "notes"); notes.is_array())
        for (const auto& n : notes)
            if (n.is_string() && n.get_ref<const std::string&>().find("User.BeamEndBone") != std::string::npos)
                d.beam_end_bone = true;
    d.spawn_radius_cm = num_or(at(e, "spawn_radius_cm"), 0.0f);
    // A single number acts along z. An array needs three numbers; with anything else the default
    // gravity of `EmitterDef` stays.
    if (const auto& g = at(e, "gravity"); g.is_number()) {
        d.gravity = glm::vec3(0.0f, 0.0f, static_cast<float>(g.get<double>()));
    } else if (g.is_array() && g.size() >= 3 && g[0].is_number() && g[1].is_number() && g[2].is_number()) {
        d.gravity = glm::vec3(static_cast<float>(g[0].get<double>()), static_cast<float>(g[1].get<double>()),
                              static_cast<float>(g[2].get<double>()));
    }
    d.drag = num_or(at(e, "drag"), 0.0f);
    d.rotation_deg = read_range(at(e, "rotation_deg"), 0.0f, 0.0f, 0.0f);
    // The separate flag records that a valid direction was given; an unusable one leaves both flag
    // and vector at their defaults.
    if (auto f = read_direction(at(e, "sprite_facing"))) {
        d.sprite_facing_set = true;
        d.sprite_facing = *f;
    }
    if (auto a = read_direction(at(e, "sprite_alignment"))) {
        d.sprite_alignment_set = true;
        d.sprite_alignment = *a;
    }
    d.color_along = effects_read_vec4_keys(at(e, "color_along"));
    // The four parameter curves are stored under the text keys "0" to "3"; an absent one gives an
    // empty list.
    const auto& dyn = at(e, "dynamic_params");
    for (std::size_t i = 0; i < 4; ++i) d.dynamic_params[i] = effects_read_vec4_keys(at(dyn, std::to_string(i)));

    // Spawning.
    const auto& rate = at(spawn, "rate");
    // The rate may be an object with `per_second` or a bare number; the object form is tried
    // first.
    if (const auto& ps = at(rate, "per_second"); ps.is_number()) {
        d.rate = static_cast<float>(ps.get<double>());
    } else if (rate.is_number()) {
        d.rate = static_cast<float>(rate.get<double>());
    }
    // The source counts particles per 100 cm, so 50 becomes 0.5 per cm.
    d.per_cm = num_or(at(at(spawn, "per_unit"), "per_100cm"), 0.0f) / 100.0f;
    d.loop_duration = num_or(at(spawn, "loop_duration"), 0.0f);
    // A final state of 0 means the emitter loops and other values in the signed range mean it does
    // not. An unsigned value above the signed 64-bit maximum is handled like 0, and a value that
    // is no integer leaves the default.
    if (const auto& fs = at(at(spawn, "lifecycle"), "final_state"); fs.is_number_integer()) {
        if (fs.is_number_unsigned()) {
            const auto u = fs.get<std::uint64_t>();
            d.loops = !(u != 0 && u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
        } else {
            d.loops = fs.get<std::int64_t>() == 0;
        }
    }
    d.bursts = effects_read_bursts(at(spawn, "bursts"));
    // Needs both loop fields, so it must come after them. In a loop of 2 seconds a burst at 1.9
    // stays and one at 2.0 goes, since that moment already belongs to the next round. The negated
    // test also removes a time that is NaN.
    if (d.loop_duration > 0.0f && d.loops)
        std::erase_if(d.bursts, [&](const Burst& b) { return !(b.time < d.loop_duration); });
    d.event_spawns = effects_read_event_spawns(at(spawn, "events"));

    d.speed = read_range(at(velocity, "speed"), 0.0f, 0.0f, 0.0f);
    const auto& cone = at(velocity, "cone");
    // Without a cone the angle is 180 degrees, which covers every direction around the axis.
    d.cone_max_angle_deg = num_or(at(cone, "max_angle_deg"), 180.0f);
    if (auto a = read_direction(at(cone, "axis"))) d.cone_axis = *a;

    // Size.
    bool sized = false;
    // The two inner arrays hold one axis each, and the size range takes the smaller value of both
    // at each end. [4, 8, 6] and [10, 20, 12] give the range (4, 8).
    if (const auto& ixy = at(size, "initial_xy");
        ixy.is_array() && ixy.size() >= 2 && ixy[0].is_array() && ixy[1].is_array() && ixy[0].size() >= 2 &&
        ixy[1].size() >= 2) {
        const auto& a = ixy[0];
        const auto& b = ixy[1];
        d.size = glm::vec2(std::min(num_or(a[0], 10.0f), num_or(b[0], 10.0f)),
                           std::min(num_or(a[1], 10.0f), num_or(b[1], 10.0f)));
        sized = true;
        if (a.size() >= 3 && b.size() >= 3 && a[2].is_number() && b[2].is_number()) {
            const float z0 = static_cast<float>(a[2].get<double>());
            const float z1 = static_cast<float>(b[2].get<double>());
            // The third numbers give the proportions relative to the shorter axis: 6 and 12 give a
            // ratio of (1, 2). Both must be clearly positive, because the smaller one is the
            // divisor.
            if (z0 > 0.001f && z1 > 0.001f) {
                const float m = std::min(z0, z1);
                d.size_ratio = glm::vec2(z0 / m, z1 / m);
            }
        }
    }
    if (!sized) d.size = read_range(at(size, "initial"), 10.0f, 10.0f, 10.0f);
    d.size_over_life = effects_read_pairs(at(size, "over_life"));
    // The curve in centimetres is read only without an `initial_xy` array; even an array too short
    // to use above turns it off.
    if (!at(size, "initial_xy").is_array()) d.size_over_life_cm = effects_read_triples(at(size, "over_life_cm"));

    // Renderer.
    if (const auto& t = at(renderer, "texture"); t.is_string()) {
        // Only an explicit false drops the texture; a missing flag counts as present. A dropped
        // texture later rejects an emitter that has no material definition.
        const auto& te = at(renderer, "texture_exists");
        if (!(te.is_boolean() && !te.get<bool>())) d.texture = t.get<std::string>();
    }
    if (const auto& m = at(renderer, "material"); m.is_string()) d.material = m.get<std::string>();
    const std::string_view blend = text_or_empty(at(renderer, "blend"));
    const std::string blend_lc = lower(blend);
    d.alpha_blend = blend_lc == "masked" || blend_lc == "translucent";
    if (const auto& sub = at(renderer, "subuv"); sub.is_array() && sub.size() >= 2) {
        // A sheet has at least one column and one row: 0, negative numbers and fractions all
        // become 1.
        auto cell = [](const EffectJson& v) -> std::uint32_t {
            auto u = unsigned_int(v);
            if (!u) return 1;
            const auto c = static_cast<std::uint32_t>(*u);
            return c == 0 ? 1 : c;
        };
        d.subuv_cols = cell(sub[0]);
        d.subuv_rows = cell(sub[1]);
    }
    d.subuv_blend = is_true(at(renderer, "subuv_blend"));
    // These interpolation modes switch blending on, but no mode switches off what `subuv_blend`
    // has set.
    if (auto si = unsigned_int(at(renderer, "subuv_interpolation")); si && (*si == 2 || *si == 4)) d.subuv_blend = true;
    if (auto f = unsigned_int(at(renderer, "facing"))) d.facing = static_cast<std::uint8_t>(*f);
    if (auto a = unsigned_int(at(renderer, "alignment"))) d.alignment = static_cast<std::uint8_t>(*a);

    const std::string name_lc = lower(d.name);
    const auto& type = at(renderer, "type");

    // No renderer type: a hidden event source, a light, or nothing.
    if (!type.is_string()) {
        // A hidden source draws nothing but is kept for the events that depend on it, so it
        // returns before the checks on lifetime and texture.
        if (is_true(at(e, "_event_source"))) {
            d.renderer = emitter_renderer::Hidden{};
            // Raises both ends to at least 0.02, so a missing lifetime of -1 becomes 0.02.
            d.lifetime = glm::max(d.lifetime, glm::vec2(0.02f));
            return d;
        }
        if (const auto& light = at(e, "light"); light.is_object()) {
            d.light = true;
            read_light(light, d);
            // Lights use the upper end of the range for both values, so the lifetime is not
            // random; a missing one becomes 0.
            const float l = std::max(d.lifetime.y, 0.0f);
            d.lifetime = glm::vec2(l);
            return d;
        }
        return std::nullopt;
    }
    const bool has_material = at(renderer, "material").is_string();
    // 2-4. Skipped materials and the developer filters.
    if (has_material) {
        // The skip list and the filters match on the material path, so an emitter without a
        // material is never filtered out here.
        if (defs != nullptr && fx_material_is_skipped(*defs, d.material)) return std::nullopt;
        if (filters.only && d.material.find(*filters.only) == std::string::npos) return std::nullopt;
        if (filters.hide && d.material.find(*filters.hide) != std::string::npos) return std::nullopt;
        // The definition.
        if (defs != nullptr) {
            if (auto it = defs->formulas.find(d.material); it != defs->formulas.end()) d.material_def = it->second;
        }
    }
    // With a definition only a missing lifetime rejects the emitter. The stricter tests below
    // apply when the texture has to carry the look alone.
    if (d.material_def) {
        if (d.lifetime.x < 0.0f) return std::nullopt;
    } else {
        // A texture from the engine's own content folder counts as no texture.
        const bool no_texture = !d.texture || d.texture->find("/Engine/Content/") != std::string::npos;
        if (is_true(at(renderer, "distortion")) || d.lifetime.x < 0.0f || no_texture || name_lc.starts_with("refr") ||
            name_lc.find("distort") != std::string::npos || blend == "modulate")
            return std::nullopt;
    }
    // By renderer type.
    const auto& tname = type.get_ref<const std::string&>();
    if (tname == "Sprite") {
        if (!d.material_def && d.texture && d.texture->find("TX_vfx_pattern_") != std::string::npos) return std::nullopt;
        d.renderer = emitter_renderer::Sprite{};
    } else if (tname == "Mesh") {
        // Without a definition a mesh needs some colour source of its own, since the white
        // fallback of `source_color_keys` would otherwise be used.
        if (!d.material_def) {
            const auto& ol = at(color, "over_life");
            if (!(ol.is_array() && !ol.empty()) && at(color, "initial").is_null()) return std::nullopt;
        }
        // The first entry that names an existing file, else the first text;
        // the mesh file check then drops a missing one.
        if (const auto& glb = at(renderer, "mesh_glb"); glb.is_array()) {
            // Without a root no file can be tested, so the first text entry is taken by the loop
            // below.
            if (root != nullptr)
                for (const auto& c : glb)
                    if (assets_file_exists_str(*root, c)) {
                        d.mesh_file = c.get<std::string>();
                        break;
                    }
            if (!d.mesh_file)
                for (const auto& c : glb)
                    if (c.is_string()) {
                        d.mesh_file = c.get<std::string>();
                        break;
                    }
        }
        if (!d.mesh_file) return std::nullopt;
        emitter_renderer::Mesh m;
        m.path = *d.mesh_file;
        m.scale_keys = effects_read_vec3_keys(at(e, "mesh_scale_over_life"));
        // With no usable curve a single key at time 0 holds the fixed scale for the whole life.
        if (m.scale_keys.empty())
            m.scale_keys.push_back({0.0f, effects_mesh_scale_component(e, 0), effects_mesh_scale_component(e, 2),
                                    effects_mesh_scale_component(e, 1)});
        // A mesh that is tiny on all axes in every key would not be visible and is dropped. One
        // axis of 0.001 or more in one key is enough to keep it.
        const bool all_tiny = std::all_of(m.scale_keys.begin(), m.scale_keys.end(), [](const Vec3Key& k) {
            return k.x < 0.001f && k.y < 0.001f && k.z < 0.001f;
        });
        if (all_tiny) return std::nullopt;
        if (auto f = unsigned_int(at(renderer, "facing")); f && (*f == 2 || *f == 3)) m.facing = true;
        d.renderer = std::move(m);
    } else if (tname == "Ribbon") {
        emitter_renderer::Ribbon r;
        r.width_keys = effects_read_pairs(at(e, "ribbon_width_over_life"));
        // Falls back to one constant width: the third number of `ribbon_width`, or 10 if that
        // cannot be read.
        if (r.width_keys.empty()) {
            const auto& rw = at(e, "ribbon_width");
            float w = 10.0f;
            if (rw.is_array() && rw.size() >= 3 && rw[2].is_number()) w = static_cast<float>(rw[2].get<double>());
            r.width_keys.emplace_back(0.0f, w);
        }
        d.renderer = std::move(r);
    } else {
        return std::nullopt;
    }

    // With a definition: its blend decides, the curve is taken as it is.
    if (d.material_def) {
        d.color_keys = source_color_keys(color, false);
        // Overrides the value taken from the renderer's blend text: everything except additive
        // counts as alpha blending.
        d.alpha_blend = d.material_def->blend != FxBlend::Additive;
        return d;
    }
    // The colour pass.
    auto keys = source_color_keys(color, true);
    // A tint takes precedence; the shadow colour is looked at only when none of the tint names is
    // found.
    const auto tint = effects_find_vector_param(kTintNames, renderer);
    if (tint) {
        const glm::vec3 t = effects_read_tint_rgb(*tint);
        for (auto& k : keys) {
            k.x *= t.r;
            k.y *= t.g;
            k.z *= t.b;
        }
    } else if (const auto& sh = at(at(renderer, "vector_params"), "Shadow"); sh.is_array()) {
        // The shadow colour is applied only if every key is close to white, so a curve with
        // colours of its own keeps them.
        const bool bright = std::all_of(keys.begin(), keys.end(),
                                        [](const Vec4Key& k) { return k.x >= 0.9f && k.y >= 0.9f && k.z >= 0.9f; });
        if (bright) {
            const glm::vec3 s = effects_read_shadow_rgb(sh);
            for (auto& k : keys) {
                k.x *= s.r;
                k.y *= s.g;
                k.z *= s.b;
            }
        }
    }
    // Starts at 0, so a curve with only negative alphas has a peak of 0.
    float a_max = 0.0f;
    for (const auto& k : keys) a_max = std::max(a_max, k.w);
    const bool sprite = std::holds_alternative<emitter_renderer::Sprite>(d.renderer);
    // Colours above 1 on a mesh or ribbon switch off alpha blending. This must precede the tests
    // below, because their threshold depends on the flag.
    if (!sprite && std::any_of(keys.begin(), keys.end(), [](const Vec4Key& k) { return k.x > 1 || k.y > 1 || k.z > 1; }))
        d.alpha_blend = false;
    bool normalise = false;
    // Tested after tint and shadow, since those can turn a curve black.
    const bool black = std::all_of(keys.begin(), keys.end(),
                                   [](const Vec4Key& k) { return k.x < 0.02f && k.y < 0.02f && k.z < 0.02f; });
    if (black) {
        if (!sprite) return std::nullopt;
        // A black sprite loses alpha blending and leaves its shape to the texture and alpha;
        // meshes and ribbons that are black are dropped above.
        d.alpha_blend = false;
        normalise = a_max > 1.0f || a_max < 0.1f;
    } else if (a_max > 1.0f) {
        normalise = true;
    } else if (a_max < (d.alpha_blend ? 0.05f : 0.1f)) {
        // Very faint curves are stretched to full range. The limit is 0.05 with alpha blending and
        // 0.1 without, so a peak of 0.07 is raised only in the second case.
        normalise = true;
    } else if (d.is_ribbon()) {
        // Ribbons in the normal alpha range are stretched only without alpha blending.
        normalise = !d.alpha_blend;
    }
    for (auto& k : keys) {
        if (normalise) {
            // Divides by the peak: with a peak of 4, alpha 1 becomes 0.25 and 4 becomes 1. A peak
            // of 0 cannot be divided by, so each key becomes fully opaque.
            k.w = a_max > 0.0f ? std::min(1.0f, std::max(0.0f, k.w / a_max)) : 1.0f;
        } else {
            k.w = std::min(1.0f, std::max(0.0f, k.w));
        }
        // Brightness is capped at 2 by scaling all channels together, which keeps the hue: (4, 2,
        // 1) becomes (2, 1, 0.5). Clamping each channel alone would shift the colour.
        const float m = std::max({k.x, k.y, k.z, 0.0f});
        if (m > 2.0f) {
            k.x *= 2.0f / m;
            k.y *= 2.0f / m;
            k.z *= 2.0f / m;
        }
        k.x = std::max(k.x, 0.0f);
        k.y = std::max(k.y, 0.0f);
        k.z = std::max(k.z, 0.0f);
    }
    d.color_keys = std::move(keys);
    return d;
}

// Bundles the two repairs and the decoder as callbacks. The repairs have to run before `decode`,
// which rejects emitters without a lifetime.
EmitterSteps effects_library_steps(const gs_sim::AssetRoot& root, FxFilters filters) {
    EmitterSteps s;
    s.repair_by_name = [](EffectJson& r, std::string_view effect) { effects_approximate_gpu_sprite(effect, r); };
    s.repair_mesh = [](EffectJson& r, const EffectJson& list) { effects_approximate_gpu_mesh(r, list); };
    // `root` is captured by reference, so the asset root must outlive the returned steps; the
    // filters are moved into the callback and owned by it.
    s.decode = [&root, filters = std::move(filters)](const EffectJson& r,
                                                      const FxMaterialDefs* defs) -> std::optional<EmitterDef> {
        return effects_decode_emitter(r, defs, filters, &root);
    };
    return s;
}

}  // namespace gs_client
