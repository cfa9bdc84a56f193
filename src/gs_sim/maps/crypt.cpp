/*
 * Turns a dungeon's layout JSON, collision caches and navigation graphs into a `CryptMap`, rolls
 * floor plans from a seed, and turns those plans into simulation commands. Loading goes from
 * `load_crypt_map` through `crypt_read_layout`, which drops unknown names and fills in defaults
 * but fails on an unknown category or a wrong floor count. Generation passes one `SimRng` by
 * reference through the floors in order, so the same seed and map give the same run, and an added
 * or removed draw shifts what follows it. Floor data stays in floor-local coordinates until a plan
 * is made, where the floor's offset is added. `crypt_plan_commands` draws nothing and just lists
 * the plans' contents in a fixed order.
 */
#include "gs_sim/maps/crypt.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>

#include "gs_sim/maps/binary.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "gs_sim/readers/crypt_data.hpp"
#include "gs_sim/readers/destroyable_def.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "gs_sim/readers/swing_door_def.hpp"
#include "whorl/panic.hpp"

namespace gs_sim {

using whorl::Error;

namespace {

// ---- lenient JSON values

std::optional<std::uint64_t> non_negative(const Json& v) {
    // Signed and unsigned integers are stored apart, so both forms are tested. -1, text and a
    // float such as 2.0 give nothing.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
}
std::optional<double> number(const Json& v) { return jnumber(v); }
std::optional<float> number_f32(const Json& v) { return jnumber_f32(v); }
std::optional<bool> boolean(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    return std::nullopt;
}
const Json& at(const Json& v, std::size_t i) {
    // Both arms of the conditional are const lvalues, so the result is a reference and not a copy.
    // The static null outlives the call, which lets a caller read an absent element as null and
    // fall to its own default.
    static const Json null;
    return v.is_array() && i < v.size() ? v[i] : null;
}
glm::vec3 vec3_or(const Json& v, float fallback) {
    // Components fall back one by one: [5, 6] with a fallback of 1 gives (5, 6, 1), while a value
    // that is not an array gives the fallback three times.
    glm::vec3 out(fallback);
    if (!v.is_array()) return out;
    for (int i = 0; i < 3; ++i) out[i] = number_f32(at(v, static_cast<std::size_t>(i))).value_or(fallback);
    return out;
}

// The process's list of breakable-prop class names: a name is stored once and
// every choice that names it shares that copy.
std::string_view intern_class_name(std::string_view name) {
    // The lock covers both the search and the insertion, so two threads can't store the same name
    // twice. Names are not removed, so a returned view stays valid after the JSON it was read from
    // is gone.
    static std::mutex mutex;
    static std::deque<std::string> names;  // a deque keeps its elements in place
    std::lock_guard lock(mutex);
    for (const auto& n : names) {
        if (n == name) return n;
    }
    return names.emplace_back(name);
}

using Pick = decltype(EntryChoice::pick);

// Reads the value half of a choice. Nothing means that `read_entry` leaves the choice out together
// with its weight, so the remaining choices share the odds between them.
std::optional<Pick> read_pick(EntryCategory cat, const Json& value, const LayoutLookups& look) {
    switch (cat) {
        case EntryCategory::Monster: {
            auto name = jtext(value);
            // A lookup that isn't set counts as an unknown name. The stored name is the one the
            // lookup returns, not the text from the layout.
            if (!name || !look.monster) return std::nullopt;
            auto known = look.monster(*name);
            if (!known) return std::nullopt;
            return Pick{MonsterPick{*known}};
        }
        // A chest choice is either an integer, the chest's value, or an object naming a mimic. The
        // cast keeps the low 32 bits, so -1 is stored as 4294967295.
        case EntryCategory::Chest: {
            // The integer form first: any integer that fits 64 signed bits.
            if (value.is_number_integer() &&
                (!value.is_number_unsigned() ||
                 value.get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<std::int64_t>::max()}))
                return Pick{ChestPick{static_cast<std::uint32_t>(value.get<std::int64_t>())}};
            auto mimic = jtext(jget(value, "mimic"));
            // A mimic must be a known monster, as in the monster case. Its yaw stays in degrees
            // here and is converted when the floor is generated.
            if (!mimic || !look.monster) return std::nullopt;
            auto known = look.monster(*mimic);
            if (!known) return std::nullopt;
            return Pick{MimicPick{*known, number_f32(jget(value, "yaw")).value_or(0.0f)}};
        }
        case EntryCategory::Altar: {
            // The position in this list is the stored type, so "Heal" gives 2. Other text leaves
            // `AltarPick` at its default, and the choice still takes its share of the weights.
            static constexpr std::string_view kTypes[] = {"Attack", "Defend", "Heal", "Clarity",
                                                          "Speed"};
            AltarPick a;
            if (auto t = jtext(value)) {
                for (std::uint8_t i = 0; i < 5; ++i) {
                    if (*t == kTypes[i]) a.type = i;
                }
            }
            return Pick{a};
        }
        case EntryCategory::Trap:
            return Pick{TrapPick{}};
        case EntryCategory::EscapePoint:
        case EntryCategory::Extract: {
            // "Down" alone makes a downward exit; other text, or a value that isn't text, gives an
            // exit that does not lead down.
            auto t = jtext(value);
            return Pick{ExitPick{t && *t == "Down"}};
        }
        case EntryCategory::Destroyable: {
            auto name = jtext(value);
            if (!name || !look.prop_known || !look.prop_known(*name)) return std::nullopt;
            // The pick holds a view of the name, so it has to point at the interned copy and not
            // into the JSON document, which is freed after loading.
            return Pick{PropPick{intern_class_name(*name)}};
        }
        // Start spots carry no picks; `read_entry` skips their choices before it gets here.
        case EntryCategory::PlayerStart:
        case EntryCategory::Arrival:
            return std::nullopt;
    }
    return std::nullopt;
}

// The parent index is kept as read and is checked against the group count later, by `valid_index`.
// An absent `fixed` differs from 0: absent makes a room keep one child, while 0 leaves its
// children alone.
LayoutGroup read_group(const Json& g) {
    LayoutGroup out;
    out.parent = non_negative(jget(g, "parent"));
    if (auto f = non_negative(jget(g, "fixed"))) out.fixed = static_cast<std::uint32_t>(*f);
    out.chance = number(jget(g, "chance")).value_or(1.0);
    out.room = boolean(jget(g, "room")).value_or(false);
    return out;
}

// An unknown category is the one error here, and it fails the whole layout. Other bad or absent
// fields take defaults or are left unset.
whorl::Result<LayoutEntry> read_entry(const Json& e, const LayoutLookups& look) {
    auto cat_text = jtext(jget(e, "cat"));
    auto cat = cat_text ? entry_category_from_text(*cat_text) : std::nullopt;
    if (!cat)
        return std::unexpected(
            Error(fmt::format("unknown category {}", cat_text.value_or(std::string_view{}))));
    LayoutEntry out;
    out.cat = *cat;
    const Json& choices = jget(e, "choices");
    if (out.cat != EntryCategory::PlayerStart && out.cat != EntryCategory::Arrival &&
        choices.is_array()) {
        for (const auto& pair : choices) {
            // A choice is a [weight, value] pair. One without a numeric weight is kept at weight
            // 0.
            const double weight = number(at(pair, 0)).value_or(0.0);
            if (auto pick = read_pick(out.cat, at(pair, 1), look))
                out.choices.push_back(EntryChoice{weight, std::move(*pick)});
        }
    }
    out.pos = vec3_or(jget(e, "pos"), 0.0f);
    const Json& delay = jget(e, "delay");
    // The two numbers are the lower and upper bound of an exit's delay, rolled when the floor is
    // generated.
    out.delay = {number_f32(at(delay, 0)).value_or(0.0f), number_f32(at(delay, 1)).value_or(0.0f)};
    const Json& patrol = jget(e, "patrol");
    // An empty route leaves the pointer null, the same as no route at all.
    if (patrol.is_array() && !patrol.empty()) {
        Patrol p;
        p.points = crypt_read_xyz_arrays(patrol);
        if (auto m = non_negative(jget(e, "patrol_mode"))) p.mode = static_cast<std::uint8_t>(*m);
        out.patrol = std::make_shared<const Patrol>(std::move(p));
    }
    // These four stay optional so that "not given" can be told from false or 0;
    // `monster_plan_options` passes that difference on.
    out.dormant = boolean(jget(e, "dormant"));
    out.dormant_sight = number_f32(jget(e, "dormant_sight"));
    out.wander = boolean(jget(e, "wander"));
    out.wander_radius = number_f32(jget(e, "wander_radius"));
    // The trigger is read just when a mechanism is named, since it has no use without one. The id
    // is local to the floor and is raised by 1000 per floor in the plan.
    if (auto m = non_negative(jget(e, "mechanism"))) {
        out.mechanism = static_cast<std::uint32_t>(*m);
        if (auto t = non_negative(jget(e, "trigger"))) out.trigger = static_cast<std::uint8_t>(*t);
    }
    // Degrees to radians: 90 in the layout becomes about 1.5708.
    out.yaw = number_f32(jget(e, "yaw")).value_or(0.0f) * 0.017453292f;
    out.group = non_negative(jget(e, "group"));
    out.chance = number(jget(e, "chance")).value_or(1.0);
    out.scale = vec3_or(jget(e, "scale"), 1.0f);
    // Ids of mechanisms local to this floor, raised in the plan like the mechanisms themselves.
    // Elements that aren't non-negative integers are skipped.
    const Json& opens = jget(e, "opens");
    if (opens.is_array()) {
        for (const auto& o : opens) {
            if (auto v = non_negative(o)) out.opens.push_back(static_cast<std::uint32_t>(*v));
        }
    }
    return out;
}

whorl::Result<FloorLayout> read_floor(const Json& f, const LayoutLookups& look) {
    FloorLayout out;
    // A floor that isn't an object becomes an empty one instead of an error, so the floors after
    // it keep their index.
    if (!f.is_object()) return out;
    if (const Json& groups = jget(f, "groups"); groups.is_array()) {
        for (const auto& g : groups) out.groups.push_back(read_group(g));
    }
    if (const Json& doors = jget(f, "doors"); doors.is_array()) {
        for (const auto& d : doors) {
            auto package = jtext(jget(d, "package"));
            // A door whose package is unknown is dropped without an error. Its yaw, unlike an
            // entry's, is stored as the layout gives it, with no change to radians.
            if (!package || !look.door_known || !look.door_known(*package)) continue;
            out.doors.push_back(LayoutDoor{std::string(*package), vec3_or(jget(d, "pos"), 0.0f),
                                           number_f32(jget(d, "yaw")).value_or(0.0f),
                                           vec3_or(jget(d, "scale"), 1.0f)});
        }
    }
    // The levers belong to the floor as a whole and are handed to the reader of each mechanism.
    const Json& levers = jget(f, "levers");
    if (auto zone = death_zone_read_config(jget(f, "zone")))
        out.zone = std::make_shared<const ZoneConfig>(std::move(*zone));
    if (auto collapse = crypt_read_collapse(jget(f, "collapse")))
        out.collapse = std::make_shared<const CollapseDef>(std::move(*collapse));
    if (const Json& mechs = jget(f, "mechanisms"); mechs.is_array()) {
        // The index counts rejected mechanisms too, so it stays the position in the layout's
        // array: if the second of three is rejected, the third still gets 2.
        std::uint32_t index = 0;
        for (const auto& m : mechs) {
            if (auto def = read_mechanism_def(m, index, levers)) out.mechanisms.push_back(std::move(*def));
            ++index;
        }
    }
    if (const Json& entries = jget(f, "entries"); entries.is_array()) {
        for (const auto& e : entries) {
            auto entry = read_entry(e, look);
            // The first bad entry ends the read, and its error passes unchanged through
            // `crypt_read_layout`.
            if (!entry) return std::unexpected(std::move(entry).error());
            out.entries.push_back(std::move(*entry));
        }
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- run layout

std::optional<EntryCategory> entry_category_from_text(std::string_view text) {
    // The order must match `EntryCategory`, as the position is cast straight to the enum: "altar"
    // is 2. A new category needs its name at the same position here and a larger loop bound.
    static constexpr std::string_view kNames[] = {"monster",      "chest",   "altar",
                                                  "trap",         "escape_point", "extract",
                                                  "player_start", "arrival", "destroyable"};
    for (std::uint8_t i = 0; i < 9; ++i) {
        if (text == kNames[i]) return static_cast<EntryCategory>(i);
    }
    return std::nullopt;
}

LayoutLookups layout_lookups(const AssetRoot& root) {
    // The lookups hold the tables through shared pointers and the root by value, so they work
    // after this function returns, and copies of the lookups share the same tables.
    auto doors = std::make_shared<SwingDoorDefs>();
    auto props = std::make_shared<const DestroyableTable>(destroyables_load_defs(root));
    LayoutLookups l;
    l.door_known = [doors, root](std::string_view package) {
        return doors->get(root, package) != nullptr;
    };
    l.monster = [](std::string_view name) -> std::optional<std::string> {
        // Gives the table's own form of the name, copied into a string that the pick can own.
        auto known = monster_table_name(name);
        if (!known) return std::nullopt;
        return std::string(*known);
    };
    l.prop_known = [props](std::string_view cls) { return props->find(cls) != props->end(); };
    return l;
}

whorl::Result<std::vector<FloorLayout>> crypt_read_layout(const Json& value, std::size_t floors,
                                                          const LayoutLookups& lookups) {
    const Json& list = jget(value, "floors");
    if (!value.is_object() || !list.is_array()) return std::unexpected(Error("no floors"));
    // The layout's floors are matched by index with the dungeon's levels, their collision and
    // their navigation, so a different count is refused and not cut or padded.
    if (list.size() != floors)
        return std::unexpected(
            Error(fmt::format("expected {} floors, the layout has {}", floors, list.size())));
    std::vector<FloorLayout> out;
    out.reserve(floors);
    for (const auto& f : list) {
        auto floor = read_floor(f, lookups);
        if (!floor) return std::unexpected(std::move(floor).error());
        out.push_back(std::move(*floor));
    }
    return out;
}

// ---------------------------------------------------------------- loaded map

void crypt_complete_down_exits(std::vector<FloorLayout>& floors) {
    // A single floor has nothing below it. With two or more, floor 0 is left alone as soon as one
    // of its choices leads down, whatever that choice's weight.
    if (floors.size() < 2) return;
    for (const auto& e : floors[0].entries) {
        for (const auto& c : e.choices) {
            if (const auto* x = std::get_if<ExitPick>(&c.pick); x && x->down) return;
        }
    }
    for (auto& e : floors[0].entries) {
        if (e.cat != EntryCategory::EscapePoint) continue;
        // The new choice gets 0.6 of the existing sum, which makes its chance 0.375: weights
        // adding up to 10 gain a 6, and 6 of 16 is 0.375. An escape point whose weights sum to 0
        // gains a 0 and still yields nothing.
        double sum = 0;
        for (const auto& c : e.choices) sum += c.weight;
        e.choices.push_back(EntryChoice{sum * 0.375 / 0.625, ExitPick{true}});
    }
}

void crypt_crop_to_nav(CollisionCache& cache, const NavGraph& graph) {
    // Without nodes there is no box to crop to, so the cache is kept whole.
    if (graph.nodes.empty()) return;
    // The bounds start inverted so that the first node sets both. Nodes and instances are compared
    // in the level's own coordinates; the cache's offset plays no part.
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (glm::vec3 p : graph.nodes) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // A margin of 3000 on each side keeps geometry that lies around the walkable area but not on
    // it.
    lo -= glm::vec3(3000.0f);
    hi += glm::vec3(3000.0f);
    std::vector<std::pair<glm::vec3, glm::vec3>> boxes;
    boxes.reserve(cache.meshes.size());
    for (const auto& m : cache.meshes) {
        // Local bounds are worked out once per mesh, as many instances may share one. A mesh
        // without vertices keeps its inverted bounds, which the `a.x > b.x` test below recognises.
        glm::vec3 a(3.4028235e38f), b(-3.4028235e38f);
        for (glm::vec3 v : m.vertices) {
            a = glm::min(a, v);
            b = glm::max(b, v);
        }
        boxes.emplace_back(a, b);
    }
    // Instances are removed but meshes stay where they are, so the mesh indices in the remaining
    // instances still hold.
    std::erase_if(cache.instances, [&](const CollisionInstance& inst) {
        if (inst.mesh >= boxes.size()) return true;  // only possible for a cache built in memory
        const auto [a, b] = boxes[inst.mesh];
        if (a.x > b.x) return true;  // an empty mesh
        glm::vec3 pmin(std::numeric_limits<float>::max()), pmax(-std::numeric_limits<float>::max());
        // The bits of k choose the corner: k = 5 takes b.x, a.y and b.z. The box around the eight
        // placed corners encloses the rotated mesh, so the test may keep an instance that lies
        // outside but won't drop one that reaches in.
        for (int k = 0; k < 8; ++k) {
            const glm::vec3 corner((k & 1) ? b.x : a.x, (k & 2) ? b.y : a.y, (k & 4) ? b.z : a.z);
            const glm::vec3 placed = inst.rotation * (corner * inst.scale) + inst.position;
            pmin = glm::min(pmin, placed);
            pmax = glm::max(pmax, placed);
        }
        // The comparisons are inclusive, so an instance that just touches the enlarged box stays.
        const bool overlaps = pmin.x <= hi.x && pmin.y <= hi.y && pmin.z <= hi.z &&
                              pmax.x >= lo.x && pmax.y >= lo.y && pmax.z >= lo.z;
        return !overlaps;
    });
}

// Reads the layout first and then, level by level, collision and navigation. The first failure
// ends the load, so a returned map has one entry per level in `floors`, `collision` and `nav`,
// matched by index.
whorl::Result<CryptMap> load_crypt_map(const AssetRoot& root, const DungeonDef& def) {
    const std::string relative = fmt::format("recovered/maps/{}", def.layout_file);
    auto bytes = read_data_file(root, relative, fmt::format("missing _data/{}", relative));
    if (!bytes) return std::unexpected(std::move(bytes).error());
    // A cut or broken layout names its file under the data root, as a folder
    // or FIFO in its place does.
    auto json = parse_json(*bytes);
    if (!json) return std::unexpected(Error(fmt::format("_data/{}: {:#}", relative, json.error())));
    // The lookups are needed while the layout is read and not afterwards; the picks hold their own
    // names.
    auto floors = crypt_read_layout(*json, def.floor_levels.size(), layout_lookups(root));
    if (!floors) return std::unexpected(Error(fmt::format("_data/{}: {:#}", relative, floors.error())));
    CryptMap map;
    map.floors = std::move(*floors);
    // Runs on the finished list, as it needs both the floor count and the whole of floor 0.
    crypt_complete_down_exits(map.floors);
    for (std::uint32_t i = 0; i < def.floor_levels.size(); ++i) {
        // The warning that shows the failure names the file under the data root.
        const std::string_view level = def.floor_levels[i];
        auto cache = load_collision_cache(root, level);
        if (!cache)
            return std::unexpected(map_binary_error(collision_cache_relative(level), std::move(cache).error()));
        // The offset and the crop below have to come before the cache is moved into a shared
        // pointer to const, after which the map can't change it.
        cache->offset = crypt_floor_offset_at(def, i);
        auto graph = load_nav_graph(root, level);
        if (!graph) return std::unexpected(map_binary_error(nav_file_relative(level), std::move(graph).error()));
        // Needs both halves of the level, hence the graph is loaded before the collision is
        // stored.
        crypt_crop_to_nav(*cache, *graph);
        map.collision.push_back(std::make_shared<const CollisionCache>(std::move(*cache)));
        map.nav.push_back(std::make_shared<const NavGraph>(std::move(*graph)));
    }
    map.def = def;
    return map;
}

whorl::Result<CryptMap> load_crypt_map_complete(const AssetRoot& root, const DungeonDef& def) {
    auto map = load_crypt_map(root, def);
    if (!map) return map;
    for (const auto& cache : map->collision) {
        // Builds the colliders at load time, so that a failure is reported here as a load error.
        // `load_crypt_map` by itself doesn't ask for them.
        const auto& built = cache->force_colliders();
        if (!built) return std::unexpected(built.error());
    }
    return map;
}

glm::vec3 crypt_map_floor_offset(const CryptMap& map, std::uint32_t floor) {
    return crypt_floor_offset_at(map.def, floor);
}

std::vector<std::size_t> crypt_map_collider_counts(const CryptMap& map) {
    std::vector<std::size_t> out;
    for (const auto& cache : map.collision) {
        // Reads what has been built so far. A 0 can therefore mean no cache, colliders not built,
        // a failed build, or a build with no colliders.
        const auto* built = cache ? cache->cell->get() : nullptr;
        out.push_back(built && *built ? (*built)->colliders.size() : 0);
    }
    return out;
}

}  // namespace gs_sim

// ---------------------------------------------------------------- crypt floor generator

namespace gs_sim {

namespace {

// Given as both distance limits of `nav_nearest_node` when layout spots are snapped to the graph.
constexpr float kSnap = 150.0f;

// Removes and returns the picked item of a weighted list (weights below 0
// count as 0); nothing, and no draw, when no weight is positive.
template <class T>
std::optional<T> pick_without_replacement(SimRng& rng, std::vector<std::pair<T, double>>& list) {
    // Takes one draw and walks the list until it is used up. With weights 1 and 3 a draw of 0.5
    // gives x = 2; taking off 1 leaves 1, taking off 3 goes below 0, so the second item is picked.
    // An item of weight 0 can't bring x below 0.
    double total = 0;
    for (const auto& [item, w] : list) total += std::max(w, 0.0);
    if (list.empty() || !(total > 0)) return std::nullopt;
    double x = total * sim_rng_f64(rng);
    // The last item is the answer if rounding keeps x from dropping below 0.
    std::size_t picked = list.size() - 1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        x -= std::max(list[i].second, 0.0);
        if (x < 0) {
            picked = i;
            break;
        }
    }
    // Copied out before the erase destroys it. The rest keep their order, so the next draw from
    // the same list is repeatable.
    T item = list[picked].first;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(picked));
    return item;
}

// The picked choice (weights as they are); nothing, and no draw, when the
// weights sum to 0 or less.
const EntryChoice* pick_choice(SimRng& rng, const std::vector<EntryChoice>& choices) {
    // The result points into `choices`, so the layout must outlive its use. Weights 1 and 3 with a
    // draw of 0.25 give x = 1, which is not below 1, so the second choice is taken with x = 0.
    double total = 0;
    for (const auto& c : choices) total += c.weight;
    if (choices.empty() || !(total > 0)) return nullptr;
    double x = total * sim_rng_f64(rng);
    for (const auto& c : choices) {
        if (x < c.weight) return &c;
        x -= c.weight;
    }
    return &choices.back();
}

// An index past the end counts as no index: a group with such a parent is treated as a top-level
// one, and an entry with such a group as ungrouped.
std::optional<std::uint32_t> valid_index(std::optional<std::uint64_t> i, std::size_t n) {
    if (i && *i < n) return static_cast<std::uint32_t>(*i);
    return std::nullopt;
}

// The state of one floor's rolls. It holds references, so the layout and graph must outlive it.
// Call `group_pass`, then `entry_chances`, then `kept`: the second reads the `chosen` marks of the
// first, and the third collects the flags of both.
struct FloorRoll {
    const FloorLayout& layout;
    const NavGraph& graph;
    std::vector<std::vector<std::uint32_t>> child_groups, group_entries;
    std::vector<bool> group_alive, entry_alive, chosen;
    std::vector<std::uint32_t> quota;

    FloorRoll(const FloorLayout& l, const NavGraph& g) : layout(l), graph(g) {
        const std::size_t G = l.groups.size(), E = l.entries.size();
        child_groups.resize(G);
        group_entries.resize(G);
        // Turns the parent and group links round into lists of children. They fill in layout
        // order, which fixes the order in which candidates are drawn.
        for (std::uint32_t i = 0; i < G; ++i) {
            if (auto p = valid_index(l.groups[i].parent, G)) child_groups[*p].push_back(i);
        }
        for (std::uint32_t i = 0; i < E; ++i) {
            if (auto gi = valid_index(l.entries[i].group, G)) group_entries[*gi].push_back(i);
        }
        // Groups and entries start alive, and the passes just switch them off, so the order in
        // which groups are visited can't bring one back.
        group_alive.assign(G, true);
        entry_alive.assign(E, true);
        chosen.assign(E, false);
        quota.assign(G, 0);
    }

    std::optional<std::uint32_t> snap(glm::vec3 p) const {
        return nav_nearest_node(graph, p, kSnap, kSnap);
    }
    std::optional<std::uint32_t> snap_low(glm::vec3 p) const {
        // Start spots lie 90 above the feet, so they are lowered before the snap.
        return snap(p - glm::vec3(0, 0, 90));
    }

    void group_pass(SimRng& rng) {
        // Groups are rolled in layout order, even those an earlier group has switched off, so
        // their draws are taken regardless.
        for (std::uint32_t g = 0; g < layout.groups.size(); ++g) {
            const LayoutGroup& group = layout.groups[g];
            const auto& children = child_groups[g];
            // Groups that aren't rooms, or have no children, take no draw here.
            if (!group.room || children.empty()) continue;
            std::vector<std::pair<std::uint32_t, double>> candidates;
            for (std::uint32_t c : children) candidates.emplace_back(c, layout.groups[c].chance);
            // Without a fixed count one child survives, picked by chance as its weight. If no
            // child has a positive chance, none survives.
            if (!group.fixed) {
                auto kept = pick_without_replacement(rng, candidates);
                for (std::uint32_t c : children) {
                    if (!kept || c != *kept) group_alive[c] = false;
                }
                continue;
            }
            const std::uint32_t fixed = *group.fixed;
            // A fixed count of 0 takes no draw and leaves the children and their entries as they
            // are.
            if (fixed == 0) continue;
            const std::uint32_t t = static_cast<std::uint32_t>(children.size());
            // Shares the count among the children as evenly as it goes. 7 over 3 children gives
            // base 2 and extra 1, so quotas of 3, 2 and 2; 2 over 5 gives base 0 and extra 2, so
            // two children get 1 and the loop ends at k = 2.
            const std::uint32_t base = fixed >= t ? fixed / t : 0;
            const std::uint32_t extra = fixed >= t ? fixed % t : fixed;
            for (std::uint32_t k = 0; k < t && base + (k < extra ? 1 : 0) > 0; ++k) {
                if (candidates.empty()) continue;
                // The children drawn first take the larger shares. Once no positive chance is left
                // nothing is drawn, and the remaining quotas stay 0.
                if (auto c = pick_without_replacement(rng, candidates))
                    quota[*c] = base + (k < extra ? 1 : 0);
            }
            // Fills a child's quota from its entries, with their chance as the weight. `chosen`
            // spares those entries a second roll in `entry_chances`; a quota larger than the list
            // takes what there is.
            for (std::uint32_t c : children) {
                std::vector<std::pair<std::uint32_t, double>> entries;
                for (std::uint32_t e : group_entries[c]) entries.emplace_back(e, layout.entries[e].chance);
                for (std::uint32_t q = 0; q < quota[c]; ++q) {
                    if (auto e = pick_without_replacement(rng, entries)) chosen[*e] = true;
                }
                // What is left in the list was not drawn. Here a fixed count decides, so these
                // entries are dropped whatever their own chance.
                for (const auto& [e, w] : entries) entry_alive[e] = false;
                if (quota[c] == 0) group_alive[c] = false;
            }
        }
    }

    void entry_chances(SimRng& rng) {
        for (std::size_t i = 0; i < layout.entries.size(); ++i) {
            const double chance = layout.entries[i].chance;
            // Entries already chosen, or with a chance of 1 or more, take no draw. Entries that
            // the group pass dropped are still rolled.
            if (chosen[i] || !(chance < 1)) continue;
            const double u = sim_rng_f64(rng);
            // The comparison is strict: a chance of 0.25 survives a draw of 0.1 but not one of
            // 0.25, and a chance of 0 doesn't survive.
            if (!(std::clamp(chance, 0.0, 1.0) > u)) entry_alive[i] = false;
        }
    }

    std::vector<bool> kept() const {
        // Hands over the flags with checked parent and group indices. The result is indexed like
        // the layout's entries.
        std::vector<GroupRoll> groups;
        for (std::size_t g = 0; g < layout.groups.size(); ++g)
            groups.push_back({group_alive[g], valid_index(layout.groups[g].parent, layout.groups.size())});
        std::vector<EntryRoll> entries;
        for (std::size_t e = 0; e < layout.entries.size(); ++e)
            entries.push_back({entry_alive[e], valid_index(layout.entries[e].group, layout.groups.size())});
        return crypt_collect_chosen_entries(entries, groups);
    }
};

// The node last taken from a breadth-first walk from `start`.
std::uint32_t farthest_by_edges(const NavGraph& g, std::uint32_t start) {
    // Nodes leave the queue in order of their edge count from the start, so the last one is among
    // the farthest. Distance here is a number of edges, not a length, and a tie goes to the node
    // queued last. Marking a node when it is queued keeps it from being queued twice.
    std::vector<bool> seen(g.size(), false);
    std::deque<std::uint32_t> queue{start};
    seen[start] = true;
    std::uint32_t last = start;
    while (!queue.empty()) {
        last = queue.front();
        queue.pop_front();
        for (std::uint32_t v : g.edges(last)) {
            if (seen[v]) continue;
            seen[v] = true;
            queue.push_back(v);
        }
    }
    // A start without edges is its own farthest node, a case the caller tests for.
    return last;
}

std::shared_ptr<const Patrol> placed_patrol(const std::shared_ptr<const Patrol>& patrol,
                                            const FloorRoll& roll, glm::vec3 offset, bool flies) {
    if (!patrol) return nullptr;
    // A new route is made because the layout's is shared and const. A flier keeps its points in
    // the air, moved by the offset; a walker's are snapped to the graph. The fourth value of a
    // point is a wait, not a coordinate, so it isn't moved.
    Patrol out;
    out.mode = patrol->mode;
    if (flies) {
        for (Float4 p : patrol->points)
            out.points.push_back({p[0] + offset.x, p[1] + offset.y, p[2] + offset.z, p[3]});
    } else {
        out.points = crypt_snap_spawn_points(patrol->points, roll.graph, offset);
    }
    return std::make_shared<const Patrol>(std::move(out));
}

// The main region among the spots: each spot's feet (90 cm below it) snap to
// their nearest node, whose region has a value in `region_values`; the fold
// keeps (value, region) of the largest value, a later equal one replacing it.
// None when no spot snaps.
std::optional<std::pair<std::uint32_t, std::int32_t>> crypt_snap_spot_to_nav(
    std::span<const glm::vec3> spots, const NavGraph& graph,
    std::span<const std::uint32_t> region_values) {
    std::optional<std::pair<std::uint32_t, std::int32_t>> best;
    for (const glm::vec3& spot : spots) {
        const auto node = nav_nearest_node(graph, spot - glm::vec3(0, 0, 90), kSnap, kSnap);
        // A spot too far from the graph has no say in the result.
        if (!node) continue;
        const std::int32_t region = graph.component[*node];
        // The region number is used as an index, so `region_values` needs a value for each
        // component of this same graph.
        const std::uint32_t value = region_values[static_cast<std::size_t>(region)];
        if (!best || value >= best->first) best = std::pair{value, region};
    }
    return best;
}

}  // namespace

MonsterFlies monster_flies_by_table(const AssetRoot& root) {
    // The table is read once and shared by copies of the returned function.
    auto table = std::make_shared<const MonsterBpTable>(load_monster_bp(root));
    return [table](std::string_view name) {
        const MonsterBp* bp = monster_bp_for_name(*table, name);
        // The table's answer wins when the monster is in it; the three names below are a fallback
        // for when it isn't.
        if (bp) return static_cast<bool>(bp->flyable);
        return name == "InsectFly" || name == "Ghost" || name == "Bat";
    };
}

// Makes one floor's plan. Draws come in a fixed order: group pass, entry chances, the start, then
// the kept entries in layout order. Moving a step that draws changes what a seed gives, on this
// floor and on those after it.
FloorPlan crypt_generate_floor(SimRng& rng, std::uint64_t seed, const FloorLayout& layout,
                               const NavGraph& graph, std::uint32_t floor, glm::vec3 offset,
                               bool is_crypt, const MonsterFlies& flies) {
    FloorPlan plan;
    plan.floor = floor;
    FloorRoll roll(layout, graph);
    roll.group_pass(rng);
    roll.entry_chances(rng);
    const std::vector<bool> kept = roll.kept();
    const auto& entries = layout.entries;

    // Components that hold an escape point.
    std::vector<std::int32_t> escape_components;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Only escape points that survived the rolls count, as a start should be able to reach an
        // exit that is really there.
        if (!kept[i] || entries[i].cat != EntryCategory::EscapePoint) continue;
        if (auto n = roll.snap(entries[i].pos)) escape_components.push_back(graph.component[*n]);
    }

    // The start.
    const EntryCategory start_cat = floor == 0 ? EntryCategory::PlayerStart : EntryCategory::Arrival;
    std::vector<std::pair<std::size_t, std::uint32_t>> candidates;  // entry, low-snapped node
    const LayoutEntry* first_start = nullptr;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Start spots are considered whether or not the rolls kept them. The first is remembered
        // even if it doesn't snap, as the fallback.
        if (entries[i].cat != start_cat) continue;
        if (!first_start) first_start = &entries[i];
        if (auto n = roll.snap_low(entries[i].pos)) candidates.emplace_back(i, *n);
    }
    // On floor 0 the start should share a region with an escape point. When no candidate does,
    // they all stay in the draw, so the floor still gets a snapped start.
    if (floor == 0) {
        std::vector<std::pair<std::size_t, std::uint32_t>> near_escape;
        for (const auto& c : candidates) {
            if (std::find(escape_components.begin(), escape_components.end(),
                          graph.component[c.second]) != escape_components.end())
                near_escape.push_back(c);
        }
        if (!near_escape.empty()) candidates = std::move(near_escape);
    } else if (floor == 1 && !candidates.empty()) {
        // The start lies in the largest region that a start spot reaches.
        std::vector<glm::vec3> spots;
        for (const auto& c : candidates) spots.push_back(entries[c.first].pos);
        if (const auto best = crypt_snap_spot_to_nav(spots, graph, nav_component_sizes(graph)))
            std::erase_if(candidates,
                          [&](const auto& c) { return graph.component[c.second] != best->second; });
    }
    if (!candidates.empty()) {
        const auto pick = sim_rng_range_u32(rng, 0, static_cast<std::uint32_t>(candidates.size()));
        const auto& [entry, node] = candidates[pick.value_or(0)];
        // The start stands 92 above its node, a height that the extraction portal below takes off
        // again.
        plan.start = graph.nodes[node] + glm::vec3(0, 0, 92);
        plan.start_yaw = entries[entry].yaw;
    } else if (first_start) {
        // No spot reached the graph, so the first is used as written. Being 90 above the feet
        // already, 2 more gives the same 92.
        plan.start = first_start->pos + glm::vec3(0, 0, 2);
        plan.start_yaw = first_start->yaw;
    }
    // Added last, since the snapping above works in the graph's own coordinates. The portal step
    // below undoes it.
    plan.start += offset;

    // The layout's fixed parts, placed.
    for (LayoutDoor d : layout.doors) {
        // `d` is the loop's own copy, so the layout isn't changed.
        d.pos += offset;
        plan.doors.push_back(std::move(d));
    }
    for (const MechanismDef& m : layout.mechanisms) {
        MechanismDef placed = place_mechanism_def(m, offset);
        // Ids are made distinct between floors: mechanism 3 of floor 2 becomes 2003. The bound
        // ids, the monsters' mechanisms and the portals' `opens` must take the same raise or they
        // would point at the wrong ones. This holds for indices below 1000 on a floor.
        placed.index += 1000 * floor;
        for (auto& id : placed.bound) id += 1000 * floor;
        plan.mechanisms.push_back(std::move(placed));
    }
    if (layout.collapse) plan.collapse = PlannedCollapse{layout.collapse, offset};
    // The floor's number goes into the zone's seed, so floors of one run get different streams.
    if (layout.zone) {
        // Its own stream, so the zone takes nothing from the run's.
        SimRng zone_rng(seed ^ (std::uint64_t{floor} + 0x5A0E0000ull));
        plan.zone = ZonePlan{death_zone_roll_centres(*layout.zone, zone_rng, offset), layout.zone,
                             offset};
    }

    // What each kept entry becomes.
    const std::uint32_t raise = 1000 * floor;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!kept[i]) continue;
        const LayoutEntry& e = entries[i];
        if (e.cat == EntryCategory::PlayerStart || e.cat == EntryCategory::Arrival) continue;
        if (e.cat == EntryCategory::Destroyable) {
            // A breakable prop stands exactly where the layout puts it, without a snap, so one far
            // from the graph still appears. Its yaw goes back from radians to degrees.
            const EntryChoice* c = pick_choice(rng, e.choices);
            if (const auto* prop = c ? std::get_if<PropPick>(&c->pick) : nullptr)
                plan.destroyables.push_back(
                    {std::string(prop->cls), e.pos + offset, e.yaw * 57.29578f, e.scale});
            continue;
        }
        const auto node = roll.snap(e.pos);
        // Skipped before the choice is drawn, so an entry too far from the graph takes no draw.
        if (!node) continue;
        const EntryChoice* c = pick_choice(rng, e.choices);
        if (!c) continue;
        const glm::vec3 at = graph.nodes[*node] + offset;
        if (const auto* m = std::get_if<MonsterPick>(&c->pick)) {
            // With no `flies` function, monsters are treated as walkers.
            const bool fly = flies && flies(m->name);
            PlannedMonster pm;
            pm.name = m->name;
            // A flier keeps the layout's height, while a walker is set 90 above the node it
            // snapped to.
            pm.pos = fly ? e.pos + offset : at + glm::vec3(0, 0, 90);
            pm.yaw = e.yaw;
            pm.dormant = e.dormant;
            pm.dormant_sight = e.dormant_sight;
            pm.wander = e.wander;
            pm.wander_radius = e.wander_radius;
            pm.patrol = placed_patrol(e.patrol, roll, offset, fly);
            if (e.mechanism) pm.mechanism = *e.mechanism + raise;
            pm.trigger = e.trigger;
            plan.monsters.push_back(std::move(pm));
        } else if (const auto* mimic = std::get_if<MimicPick>(&c->pick)) {
            PlannedMonster pm;
            pm.name = mimic->monster;
            pm.pos = at + glm::vec3(0, 0, 90);
            // The entry's yaw is in radians already, and the pick's is in degrees, so just the
            // second is converted before they are added.
            pm.yaw = e.yaw + mimic->yaw * 0.017453292f;
            // A mimic starts dormant whatever the entry says, and takes none of its patrol, wander
            // or mechanism settings.
            pm.dormant = true;
            plan.monsters.push_back(std::move(pm));
        } else if (const auto* chest = std::get_if<ChestPick>(&c->pick)) {
            plan.chests.push_back({at, chest->value});
        } else if (const auto* altar = std::get_if<AltarPick>(&c->pick)) {
            // An altar without a type is left out, though its draw has been spent.
            if (altar->type != kNoAltarType) plan.altars.push_back({at, altar->type});
        } else if (std::holds_alternative<TrapPick>(c->pick)) {
            plan.traps.push_back({at, e.yaw, 0.0f, 0});
        } else if (const auto* exit = std::get_if<ExitPick>(&c->pick)) {
            float delay = 0;
            // An extract portal has no delay and takes no draw. Otherwise bounds of 10 and 30 with
            // a draw of 0.25 give 10 + 20 * 0.25 = 15; an upper bound below the lower gives the
            // lower, and the draw is still taken.
            if (e.cat != EntryCategory::Extract)
                delay = e.delay.x + std::max(e.delay.y - e.delay.x, 0.0f) * sim_rng_f32(rng);
            std::vector<std::uint32_t> opens;
            for (std::uint32_t id : e.opens) opens.push_back(id + raise);
            // Kind 0 leads down and 1 does not; `crypt_plan_commands` looks up a destination for
            // kind 0.
            plan.portals.push_back({std::move(opens), at, delay, std::uint8_t(exit->down ? 0 : 1)});
        }
    }

    // The crypt's second floor: an extraction portal at the far end of the start's region.
    if (is_crypt && floor == 1) {
        // Takes off the offset and the 92 to get back to the start's node. If that finds no node,
        // the portal is left out.
        if (auto start = roll.snap(plan.start - offset - glm::vec3(0, 0, 92))) {
            const std::uint32_t far = farthest_by_edges(graph, *start);
            // A start with no neighbours gets no portal, as it would stand on the start itself.
            // This step takes no draw.
            if (far != *start) plan.portals.push_back({{}, graph.nodes[far] + offset, 0.0f, 1});
        }
    }
    return plan;
}

std::vector<FloorPlan> crypt_generate_floors(SimRng& rng, std::uint64_t seed, const CryptMap& map,
                                             std::uint32_t first, std::uint32_t last,
                                             const MonsterFlies& flies) {
    // `last` is inclusive, so it must be a valid index in both lists.
    if (last >= map.floors.size() || last >= map.nav.size()) whorl::panic("floor past the map");
    const bool is_crypt = map.def.key == "crypt";
    std::vector<FloorPlan> out;
    for (std::uint32_t i = first; i <= last; ++i) {
        // A floor without a graph is skipped and takes no draws. The result may then be shorter
        // than the range, so find a floor by its `floor` number and not by its position.
        if (!map.nav[i]) continue;
        out.push_back(crypt_generate_floor(rng, seed, map.floors[i], *map.nav[i], i,
                                           crypt_map_floor_offset(map, i), is_crypt, flies));
    }
    return out;
}

RunPlan crypt_roll_floors(const CryptMap& map, std::uint64_t seed, const MonsterFlies& flies) {
    RunPlan run;
    run.seed = seed;
    // One stream serves the whole run: a later floor's outcome depends on the draws taken by those
    // before it.
    SimRng rng(seed);
    const std::size_t n = std::min(map.floors.size(), map.nav.size());
    // The test keeps n - 1 from wrapping round when the map has no floors.
    if (n > 0)
        run.floors =
            crypt_generate_floors(rng, seed, map, 0, static_cast<std::uint32_t>(n - 1), flies);
    return run;
}

// ---------------------------------------------------------------- crypt paths

std::optional<std::vector<glm::vec2>> crypt_find_path(const CryptMap& map, std::uint32_t floor,
                                                      glm::vec3 start, glm::vec3 goal,
                                                      std::span<const DangerDisc> discs,
                                                      float penalty) {
    if (floor >= map.nav.size() || !map.nav[floor]) return std::nullopt;
    const NavGraph& g = *map.nav[floor];
    const glm::vec3 offset = crypt_map_floor_offset(map, floor);
    // The graph is in floor coordinates, so the offset comes off both ends. The limits are wider
    // than `kSnap`, as these points needn't be layout spots. If either end finds no node there is
    // no path.
    auto a = nav_nearest_node(g, start - offset, 300.0f, 200.0f);
    auto b = nav_nearest_node(g, goal - offset, 300.0f, 200.0f);
    if (!a || !b) return std::nullopt;
    // Extra cost for nodes inside a danger disc, compared in world coordinates. A disc counts
    // within 300 above or below its centre, and a node under several discs pays the penalty once.
    NavExtraCost extra = [&](std::uint32_t v) {
        const glm::vec3 w = g.nodes[v] + offset;
        for (const DangerDisc& d : discs) {
            const float dx = d.centre.x - w.x, dy = d.centre.y - w.y;
            if (std::fabs(d.centre.z - w.z) < 300.0f && d.radius * d.radius > dx * dx + dy * dy)
                return penalty;
        }
        return 0.0f;
    };
    // `extra` refers to locals by reference and is passed by address, so it is good for this call
    // alone.
    auto path = nav_find_path(g, *a, *b, 0.0f, nullptr, &extra);
    if (!path) return std::nullopt;
    std::vector<glm::vec2> out;
    out.reserve(path->size());
    // The path goes back to world coordinates, and its heights are dropped.
    for (glm::vec3 p : *path) out.emplace_back(p.x + offset.x, p.y + offset.y);
    return out;
}

MonsterSpawnOptions monster_plan_options(const PlannedMonster& planned) {
    MonsterSpawnOptions o;
    o.radius = planned.dormant_sight;
    o.second_radius = planned.wander_radius;
    // Set just when the layout said something, so an unset value stays different from "not
    // dormant".
    if (planned.dormant) o.dormant = *planned.dormant ? 1 : 0;
    // Mode 0 marks a route the layout keeps but no monster walks.
    if (planned.patrol && planned.patrol->mode != 0 && !planned.patrol->points.empty()) {
        // `points` and `waits` are filled together and match by index: the fourth value of a point
        // is the wait there.
        auto route = std::make_shared<PatrolRoute>();
        route->enabled = true;
        route->mode = planned.patrol->mode;
        for (const Float4& p : planned.patrol->points) {
            route->points.emplace_back(p[0], p[1], p[2]);
            route->waits.push_back(p[3]);
        }
        o.patrol_route = std::move(route);
    }
    o.death_trigger = planned.mechanism;
    // The trigger means something just together with a mechanism, so it is left unset without one.
    if (planned.mechanism) o.trigger_mode = planned.trigger;
    o.wander = planned.wander;
    return o;
}

namespace {

float capped_delay(float delay, std::optional<float> cap) {
    // An absent or NaN cap leaves the delay alone; otherwise the smaller wins, so a delay of 15
    // with a cap of 5 gives 5.
    return cap && !std::isnan(*cap) && *cap < delay ? *cap : delay;
}

std::optional<glm::vec3> start_of_floor(std::span<const FloorPlan> floors, std::uint32_t floor) {
    // Searches by floor number, as the span may hold part of the map's floors.
    for (const FloorPlan& next : floors)
        if (next.floor == floor) return next.start;
    return std::nullopt;
}

}  // namespace

PlanCommands crypt_plan_commands(const CryptMap* map, std::span<const FloorPlan> floors,
                                 const PlanPopulation& how) {
    // Lists maps first, then the level boxes of the given floors, then the rest floor by floor.
    // `made.monsters` runs in step with the `SpawnActor` commands: the nth record describes the
    // nth actor, so the two must be added together.
    PlanCommands made;
    std::vector<SimCommand>& out = made.commands;
    if (map != nullptr) {
        // Loads the collision and navigation of the whole map, even when `floors` holds fewer
        // floors.
        for (std::uint32_t i = 0; i < map->collision.size() && i < map->nav.size(); ++i) {
            out.push_back(cmd::LoadMap{map->collision[i]});
            out.push_back(cmd::AddNavMap{map->nav[i], crypt_map_floor_offset(*map, i)});
        }
    }
    for (const FloorPlan& fp : floors)
        for (const PlannedBox& b : fp.boxes) out.push_back(cmd::SpawnLevelBox{b.centre, b.half});
    for (const FloorPlan& fp : floors) {
        // Peaceful mode, or no way to look up kinds, leaves out monsters; the rest of the plan
        // still spawns.
        if (!how.peaceful && how.kinds) {
            for (const PlannedMonster& m : fp.monsters) {
                const std::optional<PlanMonsterKind> kind = how.kinds(m.name);
                // Skipped before either list is touched, which keeps commands and records in step.
                if (!kind) continue;
                out.push_back(cmd::SpawnActor{m.pos, kind->move_speed, Kind::Monster});
                made.monsters.push_back({m.name, m.yaw, kind->table_id, monster_plan_options(m)});
            }
        }
        for (const PlannedChest& c : fp.chests) out.push_back(cmd::SpawnChest{c.pos, c.type});
        for (const PlannedFeatureDoor& d : fp.feature_doors) out.push_back(cmd::SpawnDoor{d.centre, d.axis});
        for (const MechanismDef& m : fp.mechanisms)
            out.push_back(cmd::SpawnMechanism{std::make_shared<const MechanismDef>(m)});
        for (const LayoutDoor& d : fp.doors) out.push_back(cmd::SpawnSwingDoor{d.package, d.pos, d.yaw, d.scale});
        for (const PlannedTrap& t : fp.traps) out.push_back(cmd::SpawnTrap{t.pos, t.yaw, t.phase, t.type});
        for (const PlannedAltar& a : fp.altars) out.push_back(cmd::SpawnAltar{a.pos, a.type});
        // The command gets its own copy of the zone plan, so it doesn't depend on the plan it came
        // from.
        if (fp.zone) out.push_back(cmd::StartDeathZone{ZonePlanBox(new ZonePlan(*fp.zone)), fp.floor});
        // The collapse's id is its floor's number, which the boss's start names.
        if (fp.collapse) out.push_back(cmd::SpawnFloorCollapse{fp.collapse->config, fp.floor, fp.collapse->offset});
        for (const PlannedDestroyable& d : fp.destroyables)
            out.push_back(cmd::SpawnBreakable{d.name, d.pos, d.yaw, d.scale});
        for (const PlannedPortal& p : fp.portals) {
            // A downward portal leads to the start of the next floor. When that floor isn't in the
            // span, or the portal is of another kind, the destination stays empty.
            const std::optional<glm::vec3> to = p.kind == 0 ? start_of_floor(floors, fp.floor + 1) : std::nullopt;
            out.push_back(cmd::SpawnPortal{p.opens, to, p.pos, capped_delay(p.delay, how.delay_cap), p.kind});
        }
    }
    return made;
}

}  // namespace gs_sim
