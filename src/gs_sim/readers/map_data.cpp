/*
 * Turns parsed JSON into the plain records of a floor collapse, the closing zone's stages and
 * patrol points. crypt_read_collapse and death_zone_read_stage start the two larger paths: each
 * fetches fields by key and passes nested arrays to list readers, most of which pick values by
 * position through item. The collapse lists go through each, which drops an element that lacks a
 * required value, while the zone and patrol lists keep one record per element and fill the gaps
 * with defaults.
 */
#include "gs_sim/readers/map_data.hpp"

#include "gs_sim/readers/bp_values.hpp"

namespace gs_sim {

namespace {

// The null is static so that an absent item can be returned by reference; a present one refers
// into arr, which must outlive it. The bounds test keeps a short array from being indexed past its
// end, and a non-array gives null, so calls can be nested.
const Json& item(const Json& arr, std::size_t i) {
    static const Json kNull = nullptr;
    return arr.is_array() && i < arr.size() ? arr[i] : kNull;
}

float num_or(const Json& v, float fallback) { return jnumber_f32(v).value_or(fallback); }

// The first N values must all be numbers or the whole result is absent; values past N are ignored.
// With N = 3, [1, 2, 3, 4] gives 1, 2, 3 and [1, 2] gives nothing.
template <std::size_t N>
std::optional<std::array<float, N>> exact_numbers(const Json& v) {
    if (!v.is_array()) return std::nullopt;
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        auto n = jnumber_f32(item(v, i));
        if (!n) return std::nullopt;
        out[i] = *n;
    }
    return out;
}

// A rejected element leaves no gap, so an output position need not match the JSON position: of
// three elements with a bad second one, the third lands at index 1.
template <class T, class F>
std::vector<T> each(const Json& list, F&& read) {
    std::vector<T> out;
    if (!list.is_array()) return out;
    for (const auto& e : list) {
        if (auto v = read(e)) out.push_back(std::move(*v));
    }
    return out;
}

}  // namespace

std::optional<std::uint8_t> small_index(const Json& v) {
    if (!v.is_number_unsigned()) return std::nullopt;
    return static_cast<std::uint8_t>(v.get<std::uint64_t>() & 0xFFu);
}

std::optional<Float3> floor_collapse_json_point3(const Json& v) { return exact_numbers<3>(v); }
std::optional<Float5> floor_collapse_json_decal(const Json& v) { return exact_numbers<5>(v); }

std::optional<CollapseBox> floor_collapse_json_box(const Json& v) {
    auto c = exact_numbers<3>(item(v, 0));
    auto h = exact_numbers<3>(item(v, 1));
    if (!c || !h) return std::nullopt;
    return CollapseBox{*c, *h};
}

// The layout is [index, name, position, text]. Only the text may be missing, and it then becomes
// empty.
std::optional<CollapseViewStage> floor_collapse_json_view_stage(const Json& v) {
    auto index = small_index(item(v, 0));
    auto name = jtext(item(v, 1));
    auto pos = exact_numbers<3>(item(v, 2));
    if (!index || !name || !pos) return std::nullopt;
    return CollapseViewStage{*index, std::string(*name), *pos,
                             std::string(jtext(item(v, 3)).value_or(""))};
}

std::vector<CollapseStage> collapse_stage_pairs(const Json& list) {
    return each<CollapseStage>(list, [](const Json& e) -> std::optional<CollapseStage> {
        auto g = small_index(item(e, 0));
        auto s = jnumber_f32(item(e, 1));
        if (!g || !s) return std::nullopt;
        return CollapseStage{*g, *s};
    });
}

std::vector<Float3> collapse_warning_points(const Json& list) {
    return each<Float3>(list, floor_collapse_json_point3);
}

std::vector<CollapseViewStage> collapse_view_stages(const Json& list) {
    return each<CollapseViewStage>(list, floor_collapse_json_view_stage);
}

std::vector<Float5> collapse_view_decals(const Json& list) {
    return each<Float5>(list, floor_collapse_json_decal);
}

Float3 floor_collapse_read_decal_color(const Json& colour) {
    Float3 out{};
    for (std::size_t i = 0; i < 3; ++i) out[i] = num_or(item(colour, i), 1.0f);
    return out;
}

// The two times and the stages array are required, but the array may be empty or lose all its
// elements in collapse_stage_pairs; the collapse then still exists, with no stages.
std::optional<CollapseDef> crypt_read_collapse(const Json& c) {
    auto warn = jnumber_f32(jget(c, "warn_secs"));
    if (!warn) return std::nullopt;
    const Json& stages = jget(c, "stages");
    if (!stages.is_array()) return std::nullopt;
    auto move = jnumber_f32(jget(c, "move_secs"));
    if (!move) return std::nullopt;
    CollapseDef d;
    d.warn_secs = *warn;
    d.move_secs = *move;
    d.stages = collapse_stage_pairs(stages);
    d.warnings = collapse_warning_points(jget(c, "warnings"));
    const Json& fall = jget(c, "fall");
    // Both boxes are needed: with only one, fall stays empty and the rest of the collapse is kept.
    if (auto floor = floor_collapse_json_box(jget(fall, "floor"))) {
        if (auto kill = floor_collapse_json_box(jget(fall, "kill")))
            d.fall = CollapseFall{*floor, *kill};
    }
    const Json& view = jget(c, "view");
    d.view_stages = collapse_view_stages(jget(view, "stages"));
    d.decals = collapse_view_decals(jget(view, "decals"));
    d.decal_secs = num_or(jget(view, "decal_secs"), 0.0f);
    d.decal_color = floor_collapse_read_decal_color(jget(view, "decal_color"));
    return d;
}

// The fifth number defaults to 1, unlike the other four: [10, 20] reads as 10, 20, 0, 0, 1.
std::vector<Float5> zone_box_read(const Json& list) {
    std::vector<Float5> out;
    if (!list.is_array()) return out;
    for (const auto& b : list) {
        out.push_back({num_or(item(b, 0), 0.0f), num_or(item(b, 1), 0.0f), num_or(item(b, 2), 0.0f),
                       num_or(item(b, 3), 0.0f), num_or(item(b, 4), 1.0f)});
    }
    return out;
}

std::vector<ZoneDamage> zone_stage_damage_entry(const Json& list) {
    std::vector<ZoneDamage> out;
    if (!list.is_array()) return out;
    for (const auto& d : list) {
        out.push_back({num_or(jget(d, "rate"), 0.0f), num_or(jget(d, "flat"), 0.0f),
                       num_or(jget(d, "period"), 1.0f)});
    }
    return out;
}

std::vector<ZonePortalChoice> zone_portal_option_read(const Json& list) {
    std::vector<ZonePortalChoice> out;
    if (!list.is_array()) return out;
    for (const auto& o : list) {
        out.push_back({std::string(jtext(item(o, 0)).value_or("")), num_or(item(o, 1), 1.0f),
                       num_or(item(o, 2), 0.0f)});
    }
    return out;
}

// The layout is [delay, chance, choices]. A portal whose choices are missing is kept with an empty
// list, so code that picks a choice must allow for none.
std::vector<ZonePortal> zone_portal_choice_read(const Json& list) {
    std::vector<ZonePortal> out;
    if (!list.is_array()) return out;
    for (const auto& p : list) {
        out.push_back({num_or(item(p, 0), 0.0f), num_or(item(p, 1), 1.0f),
                       zone_portal_option_read(item(p, 2))});
    }
    return out;
}

std::vector<float> zone_stage_scroll_values(const Json& list) {
    std::vector<float> out;
    if (!list.is_array()) return out;
    for (const auto& v : list) out.push_back(num_or(v, 0.0f));
    return out;
}

std::vector<ZoneMessage> zone_stage_messages(const Json& list) {
    std::vector<ZoneMessage> out;
    if (!list.is_array()) return out;
    for (const auto& m : list) {
        ZoneMessage msg{num_or(item(m, 0), 0.0f), std::nullopt};
        // A missing text stays nullopt, whereas a portal choice without a name gets an empty
        // string.
        if (auto t = jtext(item(m, 1))) msg.text = std::string(*t);
        out.push_back(std::move(msg));
    }
    return out;
}

ZoneStage death_zone_read_stage(const Json& disc) {
    ZoneStage s;
    s.radius = num_or(jget(disc, "radius"), 0.0f);
    s.padding = num_or(jget(disc, "padding"), 0.0f);
    s.pause = num_or(jget(disc, "pause"), 0.0f);
    s.interval = num_or(jget(disc, "interval"), 0.0f);
    s.duration = num_or(jget(disc, "duration"), 0.0f);
    s.max_time = num_or(jget(disc, "max_time"), 0.0f);
    s.boxes = zone_box_read(jget(disc, "boxes"));
    s.damage = zone_stage_damage_entry(jget(disc, "damage"));
    s.portals = zone_portal_choice_read(jget(disc, "portals"));
    s.scrolls = zone_stage_scroll_values(jget(disc, "scrolls"));
    s.messages = zone_stage_messages(jget(disc, "messages"));
    return s;
}

// The list is not cleared first, so stages from an earlier call stay in front. An element without
// usable values still adds a default stage, which keeps later stages at their places.
void death_zone_read_stages(const Json& discs, std::vector<ZoneStage>& out) {
    if (!discs.is_array()) return;
    for (const auto& d : discs) out.push_back(death_zone_read_stage(d));
}

std::vector<Float4> crypt_read_xyz_arrays(const Json& patrol) {
    std::vector<Float4> out;
    if (!patrol.is_array()) return out;
    for (const auto& p : patrol) {
        out.push_back({num_or(item(p, 0), 0.0f), num_or(item(p, 1), 0.0f), num_or(item(p, 2), 0.0f),
                       num_or(item(p, 3), 0.0f)});
    }
    return out;
}

}  // namespace gs_sim
