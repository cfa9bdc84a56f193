/*
 * Turns JSON into collapse, zone and patrol data under two different policies. The collapse
 * readers are strict: a missing required value refuses the whole definition or drops the list
 * entry. The zone and patrol readers refuse nothing and put a default wherever a number can't be
 * read. Both reach into arrays through item, which makes a short or wrong-typed array look like
 * one with nulls.
 */
#include "gs_sim/map_data.hpp"

#include "gs_sim/bp_values.hpp"

namespace gs_sim {

namespace {

// Gives a null instead of failing when arr is no array or too short, so reads can be chained. The
// null is static because a reference to it is returned.
const Json& item(const Json& arr, std::size_t i) {
    static const Json kNull = nullptr;
    return arr.is_array() && i < arr.size() ? arr[i] : kNull;
}

float num_or(const Json& v, float fallback) { return jnumber_f32(v).value_or(fallback); }

// Needs the first N elements to be numbers and ignores further ones: for N = 3, [1, 2, 3, 4] reads
// as 1, 2, 3 and [1, 2] gives nothing.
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

// Keeps the order but leaves out entries that read refuses, so an index in the result need not
// match the one in the JSON.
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

// Keeps the low 8 bits: 258 becomes 2. Negative numbers and fractions give nothing.
std::optional<std::uint8_t> small_index(const Json& v) {
    if (!v.is_number_unsigned()) return std::nullopt;
    return static_cast<std::uint8_t>(v.get<std::uint64_t>() & 0xFFu);
}

std::optional<Float3> floor_collapse_json_point3(const Json& v) { return exact_numbers<3>(v); }
std::optional<Float5> floor_collapse_json_decal(const Json& v) { return exact_numbers<5>(v); }

// Expects two triples, [[x, y, z], [x, y, z]]; one bad triple refuses the box.
std::optional<CollapseBox> floor_collapse_json_box(const Json& v) {
    auto c = exact_numbers<3>(item(v, 0));
    auto h = exact_numbers<3>(item(v, 1));
    if (!c || !h) return std::nullopt;
    return CollapseBox{*c, *h};
}

// Index, name and position are required. The fourth element may be missing and then reads as an
// empty text.
std::optional<CollapseViewStage> floor_collapse_json_view_stage(const Json& v) {
    auto index = small_index(item(v, 0));
    auto name = jtext(item(v, 1));
    auto pos = exact_numbers<3>(item(v, 2));
    if (!index || !name || !pos) return std::nullopt;
    return CollapseViewStage{*index, std::string(*name), *pos,
                             std::string(jtext(item(v, 3)).value_or(""))};
}

// Only warn_secs, move_secs and an array of stages are required. Bad entries within the lists are
// dropped without refusing the whole, so stages can come out empty.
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
    d.stages = each<CollapseStage>(stages, [](const Json& e) -> std::optional<CollapseStage> {
        auto g = small_index(item(e, 0));
        auto s = jnumber_f32(item(e, 1));
        if (!g || !s) return std::nullopt;
        return CollapseStage{*g, *s};
    });
    d.warnings = each<Float3>(jget(c, "warnings"), floor_collapse_json_point3);
    const Json& fall = jget(c, "fall");
    // Set only when both boxes can be read; one alone leaves fall empty.
    if (auto floor = floor_collapse_json_box(jget(fall, "floor"))) {
        if (auto kill = floor_collapse_json_box(jget(fall, "kill")))
            d.fall = CollapseFall{*floor, *kill};
    }
    const Json& view = jget(c, "view");
    d.view_stages = each<CollapseViewStage>(jget(view, "stages"), floor_collapse_json_view_stage);
    d.decals = each<Float5>(jget(view, "decals"), floor_collapse_json_decal);
    d.decal_secs = num_or(jget(view, "decal_secs"), 0.0f);
    const Json& colour = jget(view, "decal_color");
    // Each component falls back on its own: [0.5] gives 0.5, 1, 1.
    for (std::size_t i = 0; i < 3; ++i) d.decal_color[i] = num_or(item(colour, i), 1.0f);
    return d;
}

// Always returns a stage, since a field that can't be read takes its default and a list that is no
// array stays empty.
ZoneStage death_zone_read_stage(const Json& disc) {
    ZoneStage s;
    s.radius = num_or(jget(disc, "radius"), 0.0f);
    s.padding = num_or(jget(disc, "padding"), 0.0f);
    s.pause = num_or(jget(disc, "pause"), 0.0f);
    s.interval = num_or(jget(disc, "interval"), 0.0f);
    s.duration = num_or(jget(disc, "duration"), 0.0f);
    s.max_time = num_or(jget(disc, "max_time"), 0.0f);
    // An entry is never dropped: one that is not an array still adds a box of 0, 0, 0, 0 with 1 as
    // its fifth number.
    if (const Json& boxes = jget(disc, "boxes"); boxes.is_array()) {
        for (const auto& b : boxes) {
            s.boxes.push_back({num_or(item(b, 0), 0.0f), num_or(item(b, 1), 0.0f),
                               num_or(item(b, 2), 0.0f), num_or(item(b, 3), 0.0f),
                               num_or(item(b, 4), 1.0f)});
        }
    }
    // The period falls back to 1, unlike rate and flat, which fall back to 0.
    if (const Json& damage = jget(disc, "damage"); damage.is_array()) {
        for (const auto& d : damage) {
            s.damage.push_back({num_or(jget(d, "rate"), 0.0f), num_or(jget(d, "flat"), 0.0f),
                                num_or(jget(d, "period"), 1.0f)});
        }
    }
    // Each entry is an array of two numbers and a list of options, each option a text and two
    // numbers. Without the list the choice is kept, with no options.
    if (const Json& portals = jget(disc, "portals"); portals.is_array()) {
        for (const auto& p : portals) {
            ZonePortalChoice choice{num_or(item(p, 0), 0.0f), num_or(item(p, 1), 1.0f), {}};
            if (const Json& opts = item(p, 2); opts.is_array()) {
                for (const auto& o : opts) {
                    choice.options.push_back({std::string(jtext(item(o, 0)).value_or("")),
                                              num_or(item(o, 1), 1.0f), num_or(item(o, 2), 0.0f)});
                }
            }
            s.portals.push_back(std::move(choice));
        }
    }
    if (const Json& scrolls = jget(disc, "scrolls"); scrolls.is_array()) {
        // An entry that is no number becomes 0, so the list keeps its length.
        for (const auto& v : scrolls) s.scrolls.push_back(num_or(v, 0.0f));
    }
    if (const Json& messages = jget(disc, "messages"); messages.is_array()) {
        for (const auto& m : messages) {
            // A missing text stays nullopt, which keeps it apart from an empty one.
            ZoneMessage msg{num_or(item(m, 0), 0.0f), std::nullopt};
            if (auto t = jtext(item(m, 1))) msg.text = std::string(*t);
            s.messages.push_back(std::move(msg));
        }
    }
    return s;
}

// Appends to out without clearing it, one stage for each element, so the stages keep the order and
// number of the discs.
void death_zone_read_stages(const Json& discs, std::vector<ZoneStage>& out) {
    if (!discs.is_array()) return;
    for (const auto& d : discs) out.push_back(death_zone_read_stage(d));
}

// Reads four numbers per entry; a plain triple gets 0 as its fourth.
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
