/*
 * Builds a monster's kit from its folder's ability set: it walks the granted abilities, reads
 * their blueprint, rule, cooldown and cast montage, and turns them into entries timed in seconds.
 * An ability becomes either a dash laid out tick by tick or a decoded montage, which goes through
 * the payload chain and, if still without hit windows, the charge and guard readers. Entries are
 * filtered and sorted by montage name before follow-ups, alternatives and retreats turn ability
 * names into entry indices, so nothing may reorder them afterwards. An ability that cannot be read
 * is skipped without failing the kit.
 */
#include "gs_sim/monsters/kit_loader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "gs_sim/monsters/kit_readers.hpp"
#include "gs_sim/monsters/summon_readers.hpp"
#include "gs_sim/readers/bp_lists.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "gs_sim/readers/monster_json.hpp"
#include "gs_sim/readers/monster_readers.hpp"

namespace gs_sim {

namespace {

// One simulation step in seconds, a thirtieth. Dash layout divides by it and multiplies by it
// again, so both directions must use this same float.
constexpr float kTick = 0.033333335f;
constexpr std::string_view kDefenceTag = "ZHQ.Ability.Defence";

// Gives an instant event a window one tick wide: a notify at 0.5 becomes 0.5 to about 0.533.
std::pair<float, float> tick_window(float t) { return {t, t + kTick}; }

// Finds the export that holds the class's default property values. The result points into doc, so
// doc must outlive it; null means that doc is no array or has no such export.
const Json* class_default_export(const Json& doc) {
    if (!doc.is_array()) return nullptr;
    for (const auto& e : doc) {
        auto n = jtext(jget(e, "Name"));
        if (n && n->starts_with("Default__")) return &e;
    }
    return nullptr;
}

// A number read local, else inherited.
std::optional<double> local_else_inherited(const AssetRoot& root, const Json& props,
                                           std::string_view path, std::string_view key) {
    return monster_json_number(root, props, path, key);
}

// The notify object of a reference: the text after its last ":" less trailing quotes.
const Json* notify_object_of(const Json& exports, std::string_view reference) {
    // For a reference ending in "AM_A:Notify_3'" the cut leaves "Notify_3'" and the loop below
    // strips the quote, leaving "Notify_3". A reference without a colon is compared whole.
    if (auto cut = reference.rfind(':'); cut != std::string_view::npos)
        reference = reference.substr(cut + 1);
    while (!reference.empty() && reference.back() == '\'') reference.remove_suffix(1);
    if (!exports.is_array()) return nullptr;
    for (const auto& e : exports) {
        auto n = jtext(jget(e, "Name"));
        if (n && *n == reference) return &e;
    }
    return nullptr;
}

// Compares whole strings, so a parent or child of the wanted tag does not count as a match.
bool holds_text(const Json& list, std::string_view text) {
    if (!list.is_array()) return false;
    return std::ranges::any_of(list, [&](const Json& v) {
        auto t = jtext(v);
        return t && *t == text;
    });
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != s.npos; }

// The tag hashes an ability set's "LyraAbilitySet" exports grant, in order.
std::vector<std::uint32_t> granted_set_tags(const Json& exports) {
    // The iterator collects pointers to the list elements, not copies, so exports has to stay
    // alive until the loop below has drained it into plain hashes.
    GameplayTagsIter it;
    for (const auto& exp : exports) {
        auto type = jtext(jget(exp, "Type"));
        if (!type || *type != "LyraAbilitySet") continue;
        const Json& g = jpath(exp, {"Properties", "GrantedGameTags"});
        if (g.is_array())
            for (const auto& el : g) it.objects.push_back(&el);
    }
    std::vector<std::uint32_t> out;
    while (auto h = gameplay_tags_iter_next(it)) out.push_back(*h);
    return out;
}

std::uint64_t ticks_u64(double x) {
    // Written as a negated comparison so that NaN lands here too, together with zero and negative
    // values.
    if (!(x > 0.0)) return 0;
    // As a double this literal is 2 to the power 64. Anything at or above it would make the cast
    // below undefined, so it saturates.
    if (x >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

// Keeps the "_Broken" variants only when every entry is one.
void drop_broken(std::vector<KitAbility>& entries) {
    // With "Slash" and "Slash_Broken" only "Slash" stays; with nothing but "_Broken" names the
    // list is left as it is, so the filter never empties a list that had entries.
    const bool any_plain = std::ranges::any_of(
        entries, [](const KitAbility& k) { return !contains(k.name, "_Broken"); });
    if (any_plain) std::erase_if(entries, [](const KitAbility& k) { return contains(k.name, "_Broken"); });
}

// ---- the payload chain on a new entry
struct Payload {
    // The members are references to the loader's locals, so a Payload must not outlive the loop
    // pass that creates it. It is built by position, which makes the order of these fields
    // significant.
    KitBuild& ctx;
    const Json& props;
    const std::string& path;
    const Json& montage;
    float range;
    KitAbility& n;
    // Shared by all entries of one kit: the first summon without a transform is parked here, and
    // later ones see that the place is taken.
    std::shared_ptr<const SummonSpec>& kit_summon;

    // The time of the named notify in this entry's montage, or nothing when the montage lacks it.
    // Most steps below give up without a time, because it places their hit window.
    std::optional<float> t(std::string_view name) const {
        return montage_json_has_notify_class(montage, name);
    }
    // Replaces whatever windows the entry had, including those decoded from the montage, with a
    // single one.
    void set_window(float at) { n.windows = {tick_window(at)}; }
    const AssetRoot& root() const { return *ctx.root; }

    // Runs first, and a success here blocks most of the later steps. The spec is stored only
    // together with a notify time, so a readable spec without a "SpawnProjectile" notify leaves
    // the entry open to the other readers.
    void spawn_actors() {
        auto spec = spawn_actors_read(root(), props);
        if (!spec) return;
        if (auto at = t("SpawnProjectile")) {
            set_window(*at);
            n.spawn_actors = *spec;
        }
    }

    void lobbed() {
        if (n.spawn_actors) return;
        auto p = monster_json_read_lobbed_projectile(root(), props, range);
        // Both the projectile and its time are needed before anything is written, so a miss leaves
        // the entry untouched and the straight reader can still try later.
        auto at = t("SpawnProjectile");
        if (!p || !at) return;
        set_window(*at);
        p->spawn_time = *at;
        n.projectile = std::move(*p);
        // The launch sound belongs to the spawned actor and not to the ability, so it is looked up
        // there and cued at the moment of the spawn.
        if (auto actor = json_object_path_text(jget(props, "SpawnActor"))) {
            if (auto sound = monster_json_inherited_prop(root(), *actor, "LaunchSound"))
                if (auto name = json_quoted_object_name(*sound)) n.audio_cues.emplace_back(*at, *name);
        }
    }

    void volley() {
        if (n.spawn_actors || n.projectile) return;
        const Json& list = jget(props, "SpawnConfig");
        if (!list.is_array()) return;
        const std::vector<float> times = montage_spawn_notify_times(montage);
        std::vector<ProjectileSpawn> spawns = projectile_spawns_read(root(), list, range);
        // All or nothing: projectile_spawns_read drops elements it cannot read, so a shorter
        // result means a partly readable list, and the volley is refused instead of firing
        // incomplete.
        if (times.empty() || spawns.size() != list.size()) return;
        n.windows.clear();
        // Windows stop at the shorter of the two lists, while every spawn is kept: three spawns
        // with two notifies give two windows and three spawns.
        for (std::size_t i = 0; i < std::min(times.size(), spawns.size()); ++i)
            n.windows.push_back(tick_window(times[i]));
        n.projectile_spawns = std::move(spawns);
    }

    void spawn_config() {
        if (n.spawn_actors || n.projectile || !n.projectile_spawns.empty()) return;
        // The key must keep this spelling, since it is looked up in the data as written. Its
        // presence on the ability or a parent is what marks the ability as one with a spawn
        // configuration.
        if (!monster_json_inherited_prop(root(), path, "HorizantalMinDegree")) return;
        auto c = monster_json_read_spawn_config(root(), props, path, montage, range);
        if (!c) return;
        // Has to come before the move in the next line, which hands the configuration over to the
        // entry.
        set_window(c->spawn_time);
        n.spawn_config = std::move(*c);
    }

    void aura() {
        if (n.spawn_actors || n.projectile) return;
        // The actor may be named by a parent class, so this step uses the inheriting lookup where
        // the lobbed step looks only at the ability's own properties.
        auto actor = spawn_actor_path(root(), props, path);
        if (!actor) return;
        // Only the presence of the property matters here; its value is not used. Without it a
        // spawned actor is not treated as an aura.
        if (!monster_json_inherited_prop(root(), path, "SpawnOffset")) return;
        auto a = monsters_read_gameplay_auras(root(), str_before_first_dot(*actor));
        auto at = t("SpawnOverlapArea");
        if (!a || !at) return;
        set_window(*at);
        n.aura = std::make_shared<const MonsterAura>(std::move(*a));
    }

    void aoe_configs() {
        if (n.spawn_actors || n.projectile || !n.projectile_spawns.empty()) return;
        const Json& list = jget(props, "AOEConfig");
        if (!list.is_array()) return;
        std::vector<std::pair<float, AoeConfig>> read = aoe_configs_read(ctx, list, montage);
        // The same rule as for volleys: one element that cannot be read discards the whole list,
        // and the windows already on the entry survive.
        if (read.empty() || read.size() != list.size()) return;
        n.windows.clear();
        for (auto& [at, c] : read) {
            // Windows and configurations are filled in step, so window i belongs to configuration
            // i.
            n.windows.push_back(tick_window(at));
            n.aoe_configs.push_back(std::move(c));
        }
    }

    void area_actor() {
        auto area_path = json_object_path_text(jget(props, "AreaEffect"));
        // The area reader is a callback in the build context and may be unset; then abilities with
        // an area actor simply get no area here.
        if (!area_path || !ctx.thunder_area) return;
        auto spec = ctx.thunder_area(root(), str_before_first_dot(*area_path));
        if (!spec) return;
        auto fire = jtext(jget(props, "FireNotify"));
        auto at = t(fire ? *fire : std::string_view("Fire"));
        if (!at) return;
        const float d = jnumber_f32(jget(props, "AreaEffectDelay")).value_or(0.0f);
        // The area acts a delay after the notify: a notify at 0.4 with a delay of 0.5 gives a
        // window that opens at 0.9.
        set_window(*at + d);
        n.thunder_area = *spec;
    }

    // The fallback for projectiles that the lobbed reader did not take. Unlike that one, it lets
    // the ability name its own notify, with "SpawnProjectile" as the default.
    void straight() {
        if (n.spawn_actors || n.projectile) return;
        auto p = monster_json_read_projectile(root(), props, range);
        if (!p) return;
        auto nn = jtext(jget(props, "SpawnProjectileNotifyName"));
        auto at = t(nn ? *nn : std::string_view("SpawnProjectile"));
        if (!at) return;
        set_window(*at);
        p->spawn_time = *at;
        n.projectile = std::move(*p);
    }

    void summon() {
        if (!jget(props, "SummonMonsters").is_array()) return;
        auto spec = monster_json_read_summon(ctx, props, path);
        if (!spec) return;
        // A summon is timed by a property and not by a notify; without the property it happens at
        // time zero.
        const float d = summon_delay_read(root(), props, path).value_or(0.0f);
        set_window(d);
        n.summons = true;
        auto boxed = std::make_shared<const SummonSpec>(std::move(*spec));
        // A summon that carries a transform, or one that comes after the kit already has its
        // shared summon, stays on its own entry. Otherwise it becomes the shared one and the entry
        // only keeps the summons flag.
        if (boxed->transform || kit_summon != nullptr) n.summon = boxed;
        else kit_summon = boxed;
    }

    bool is_explode() const {
        auto doc = monster_json_read_monster_asset(root(), path);
        return doc && ability_is_explode(*doc);
    }

    void explosion() {
        // The explode test stands last because it loads the ability's asset again; the cheap flags
        // before it spare that read for entries that already have a payload.
        if (n.projectile || n.spawn_actors || n.thunder_area || n.summons || !is_explode()) return;
        auto radius = jnumber(jget(props, "Radius"));
        auto height = jnumber(jget(props, "Height"));
        if (!radius || !height) return;
        // The notify exists in both spellings. Here the capitalised one wins when a montage has
        // both, while area_effect tries the lower-case one first.
        auto at = t("Fire");
        if (!at) at = t("fire");
        if (!at) return;
        double rate = 1.0;
        // Only the first hit effect sets the rate. With no list, an empty one or an unreadable
        // rate the factor stays 1.
        const Json& hit = jget(props, "MeleeWeaponHitGE");
        if (hit.is_array() && !hit.empty())
            if (auto hp = json_object_path_text(hit.front()))
                rate = monster_json_move_factor_rate(root(), *hp).value_or(1.0);
        set_window(*at);
        n.area_hit = KitAreaHit{rate, to_f32(*radius), to_f32(*height)};
    }

    void area_effect() {
        if (n.projectile || n.spawn_actors || n.area_hit || n.thunder_area || n.summons) return;
        // The entry's target filter and the first number of its target range go in as fallback
        // values. The loader therefore has to copy both onto the entry before it runs the chain.
        EffectAreaFallback fb{n.target_filter_3,
                              n.target_range ? std::optional<float>(n.target_range->first) : std::nullopt};
        auto spec = monster_json_read_effect_area(root(), props, path, fb, range);
        if (!spec) return;
        auto at = t("fire");
        if (!at) at = t("Fire");
        if (!at) return;
        set_window(*at);
        n.area_effect = std::make_shared<const AreaEffectSpec>(std::move(*spec));
    }

    // The order is the priority. The steps test what earlier ones have set on the entry, so moving
    // one changes which payload an ability with several matching properties ends up with.
    void run() {
        spawn_actors();
        lobbed();
        volley();
        spawn_config();
        aura();
        aoe_configs();
        area_actor();
        straight();
        summon();
        explosion();
        area_effect();
    }
};

// Charge, then guard, on an entry without hit windows.
void defence_timings(const AssetRoot& root, const Json& props, const std::string& path,
                     const Json& montage, KitAbility& n) {
    // Hit windows mean that the ability is an attack, so defence is looked for only when neither
    // the montage nor a payload gave any.
    if (!n.windows.empty()) return;
    if (auto charge = charge_read_timing(root, props, path, montage)) {
        const auto& [timing, total] = *charge;
        n.defence = timing;
        n.duration = total;
        // The decoded root motion follows the unstretched montage, which no longer matches the
        // clock once the hold is inserted.
        n.root_motion.clear();
        // Held, the montage repeats its loop section up to the release
        // section; the release begins at `hold_end` on the ability's clock.
        n.charge_loop = KitChargeLoop{timing.loop_start, timing.release_start, timing.hold_end};
        // The time that holding adds. With the release section at 1.0 and the hold ending at 2.0,
        // everything from 1.0 onwards moves one second later.
        const float D = timing.hold_end - timing.release_start;
        const float R = timing.release_start;
        for (KitTag& w : n.tags) {
            // With release at 1.0, D of 1.0 and a total of 4.0, a tag from 0.5 to 1.2 becomes 0.5
            // to 2.2, so it spans the hold, and one from 1.5 to 2.8 becomes 2.5 to 3.8. Ends are
            // capped at the total unless that is NaN.
            if (R <= w.end) w.end = std::isnan(total) ? w.end + D : std::min(w.end + D, total);
            if (R <= w.start) w.start += D;
        }
    }
    // Guard comes second because a successful charge reading has already set the defence. It
    // covers the full duration of the entry, which therefore must be known by now.
    if (n.windows.empty() && !n.defence)
        n.defence = guard_read_timing(root, props, path, montage, n.duration);
    if (n.defence) n.guard_time = std::pair{n.defence->window_start, n.defence->window_end};
}

}  // namespace

// Moves the strings and lists out of the action, so the caller's object is spent. Range, weight,
// cooldown and conditions are not known here and come from the loader's finish step, which also
// replaces the damage factor.
KitAbility kit_ability_of(MonsterAction a) {
    KitAbility k;
    k.name = std::move(a.name);
    k.duration = a.duration;
    k.windows = std::move(a.hit_windows);
    k.audio_cues = std::move(a.audio_cues);
    k.gameplay_events = std::move(a.gameplay_events);
    for (auto& [s, e, tag] : a.tag_windows) k.tags.push_back({s, e, std::move(tag)});
    k.root_motion = std::move(a.root_motion);
    k.damage_factor = a.damage_rate;
    return k;
}

// ---------------------------------------------------------------- payload readers

std::optional<SpawnActorsSpec> spawn_actors_read(const AssetRoot& root, const Json& props) {
    auto actor = json_object_path_text(jget(props, "SpawnActor"));
    if (!actor) return std::nullopt;
    auto delay = monster_json_inherited_prop(root, *actor, "EnableCollisionDelay");
    auto delay_n = delay ? jnumber(*delay) : std::nullopt;
    const Json& hit = jget(props, "MeleeWeaponHitGE");
    // The collision delay and at least one hit effect are required. An actor without them is not
    // taken as this kind of spawn, and the chain goes on to the next reader.
    if (!delay_n || !hit.is_array() || hit.empty()) return std::nullopt;
    auto hit_path = json_object_path_text(hit.front());
    if (!hit_path) return std::nullopt;
    const Json& count = jget(props, "SpawnNumber");
    const Json& rmin = jget(props, "SpawnRadiusMin");
    const Json& rmax = jget(props, "SpawnRadiusMax");
    // Accepts only non-negative whole numbers as JSON stores them, so a count written as 3.0 or -1
    // rejects the spec.
    if (!count.is_number_unsigned() || !rmin.is_number_unsigned() || !rmax.is_number_unsigned())
        return std::nullopt;
    SpawnActorsSpec spec;
    spec.damage_rate = monster_json_move_factor_rate(root, *hit_path).value_or(1.0);
    spec.count = static_cast<std::uint32_t>(count.get<std::uint64_t>());
    spec.radius_min = static_cast<std::uint32_t>(rmin.get<std::uint64_t>());
    spec.radius_max = static_cast<std::uint32_t>(rmax.get<std::uint64_t>());
    spec.collision_delay = to_f32(*delay_n);
    return spec;
}

// Matches on the NotifyName property of the notify object, found by following the event's
// reference back into the same file's exports. Events whose object is missing are passed over.
std::vector<float> montage_spawn_notify_times(const Json& montage) {
    std::vector<float> times;
    const Json* m = first_export_of_type(montage, "AnimMontage");
    if (m == nullptr) return times;
    const Json& mp = jget(*m, "Properties");
    const float rate = montage_rate_scale(mp);
    const Json& notifies = jget(mp, "Notifies");
    if (!notifies.is_array()) return times;
    for (const auto& e : notifies) {
        auto ref = jtext(jpath(e, {"NotifyStateClass", "ObjectName"}));
        if (!ref) ref = jtext(jpath(e, {"Notify", "ObjectName"}));
        if (!ref) continue;
        const Json* obj = notify_object_of(montage, *ref);
        if (obj == nullptr) continue;
        auto nn = jtext(jpath(*obj, {"Properties", "NotifyName"}));
        // Montage times are divided by the play rate to get real time: 0.6 at rate 1.5 is 0.4
        // seconds. An event without a LinkValue counts as time zero.
        if (nn && *nn == "SpawnProjectile")
            times.push_back(jnumber_f32(jget(e, "LinkValue")).value_or(0.0f) / rate);
    }
    // Events need not be listed in time order. Sorting puts the earliest first, and volley builds
    // its windows in that order.
    std::ranges::sort(times, total_less);
    return times;
}

std::optional<ProjectileSpawn> projectile_spawn_read(const AssetRoot& root, const Json& element,
                                                     float range) {
    const Json* actor = json_member_by_stem(element, "SpawnActor");
    if (actor == nullptr) return std::nullopt;
    // The lobbed reader expects ability properties, so the element's actor is wrapped in an object
    // of its own under the plain key. This reuses the reader without letting other members of the
    // element leak in.
    Json only = Json::object();
    only["SpawnActor"] = *actor;
    auto p = monster_json_read_lobbed_projectile(root, only, range);
    if (!p) return std::nullopt;
    // Offsets are optional and default to zero; only the actor is essential to a spawn.
    auto num = [&](std::string_view stem) {
        const Json* v = json_member_by_stem(element, stem);
        return v != nullptr ? jnumber_f32(*v).value_or(0.0f) : 0.0f;
    };
    return ProjectileSpawn{std::move(*p),      num("OffsetForward"), num("OffsetUp"),
                           num("OffsetRight"), num("OffsetPitch"),   num("OffsetYaw")};
}

// Unreadable elements are left out silently. A caller that needs the complete list has to compare
// sizes, as volley does.
std::vector<ProjectileSpawn> projectile_spawns_read(const AssetRoot& root, const Json& elements,
                                                    float range) {
    std::vector<ProjectileSpawn> out;
    if (!elements.is_array()) return out;
    for (const auto& el : elements)
        if (auto p = projectile_spawn_read(root, el, range)) out.push_back(std::move(*p));
    return out;
}

// Reads one element and refuses it as soon as a required part is missing: the notify name and its
// time, the actor's area, the selection type, the overflow type, the target count or the radius.
// Interval and ground check depth fall back to zero.
std::optional<std::pair<float, AoeConfig>> aoe_config_read(KitBuild& ctx, const Json& el,
                                                           const Json& montage) {
    const Json* notify = json_member_by_stem(el, "NotifyName");
    auto nname = notify != nullptr ? jtext(*notify) : std::nullopt;
    if (!nname) return std::nullopt;
    auto at = montage_json_has_notify_class(montage, *nname);
    if (!at) return std::nullopt;
    const Json* actor = json_member_by_stem(el, "SpawnActor");
    auto actor_path = actor != nullptr ? json_object_path_text(*actor) : std::nullopt;
    if (!actor_path || !ctx.thunder_area) return std::nullopt;
    auto area = ctx.thunder_area(*ctx.root, str_before_first_dot(*actor_path));
    if (!area) return std::nullopt;
    const Json* select = json_member_by_stem(el, "SelectType");
    auto sel = select != nullptr ? jtext(*select) : std::nullopt;
    // Threat is the only target selection supported; an element with any other one is refused,
    // which in turn makes aoe_configs drop the whole list.
    if (!sel || *sel != "EZhqMonsterSelectTargetType::Threat") return std::nullopt;
    const Json* overflow = json_member_by_stem(el, "OverflowType");
    auto of = overflow != nullptr ? jtext(*overflow) : std::nullopt;
    if (!of) return std::nullopt;
    const Json* max_num = json_member_by_stem(el, "MaxNum");
    const Json* radius = json_member_by_stem(el, "Radius");
    auto mx = max_num != nullptr ? jnumber(*max_num) : std::nullopt;
    auto rd = radius != nullptr ? jnumber(*radius) : std::nullopt;
    if (!mx || !rd) return std::nullopt;
    auto num = [&](std::string_view stem) {
        const Json* v = json_member_by_stem(el, stem);
        return v != nullptr ? jnumber_f32(*v).value_or(0.0f) : 0.0f;
    };
    AoeConfig c;
    c.area = *area;
    c.max_targets = clamp_u32(*mx);
    c.radius = to_f32(*rd);
    c.interval = num("Interval");
    c.ground_check_depth = num("GroundCheckDepth");
    // The overflow type must be present, but its value is open: RandomPos is 0, MultiTrigger is 1
    // and any other text counts as 2.
    c.overflow = *of == "EZhqMonsterTargetOverflowType::RandomPos"      ? 0
                 : *of == "EZhqMonsterTargetOverflowType::MultiTrigger" ? 1
                                                                        : 2;
    return std::pair{*at, std::move(c)};
}

std::vector<std::pair<float, AoeConfig>> aoe_configs_read(KitBuild& ctx, const Json& elements,
                                                          const Json& montage) {
    std::vector<std::pair<float, AoeConfig>> out;
    if (!elements.is_array()) return out;
    for (const auto& el : elements)
        if (auto c = aoe_config_read(ctx, el, montage)) out.push_back(std::move(*c));
    return out;
}

// The ability's own value wins, and the parent chain is searched only when that value is missing
// or holds no path.
std::optional<std::string> spawn_actor_path(const AssetRoot& root, const Json& props,
                                            std::string_view path) {
    if (auto actor = json_object_path_text(jget(props, "SpawnActor"))) return actor;
    auto inherited = monster_json_inherited_prop(root, path, "SpawnActor");
    if (!inherited) return std::nullopt;
    return json_object_path_text(*inherited);
}

std::optional<float> summon_delay_read(const AssetRoot& root, const Json& props,
                                       std::string_view path) {
    auto d = local_else_inherited(root, props, path, "SummonDelayTime");
    return d ? std::optional<float>(to_f32(*d)) : std::nullopt;
}

// Looks at the direct parent named in the class export, so a class further down the inheritance
// line is not recognised.
bool ability_is_explode(const Json& file) {
    if (!file.is_array()) return false;
    return std::ranges::any_of(file, [](const Json& e) {
        auto type = jtext(jget(e, "Type"));
        if (!type || *type != "BlueprintGeneratedClass") return false;
        auto super = json_quoted_object_name(jget(e, "Super"));
        return super && *super == "GA_ZHQ_Explode_Monster_Base_C";
    });
}

// ---------------------------------------------------------------- rule conditions

AbilityCondition ability_rule_condition_next(const Json& f) {
    const std::vector<double> args = monster_json_read_args(f);
    // Missing arguments read as zero, so a filter with a short list still yields a condition.
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : 0.0; };
    const auto type = json_enum_number(jget(f, "Type"));
    AbilityCondition c;
    // An absent type becomes 0 and falls to the default branch, so the cases that dereference type
    // run only when it has a value.
    switch (type.value_or(0)) {
        case 1:
        case 2:
            c.kind = static_cast<std::uint8_t>(*type);
            // These two kinds give their threshold as a percentage: an argument of 30 is stored as
            // 0.3.
            c.value = arg(0) / 100.0;
            c.arguments = {c.value};
            break;
        case 3:
        case 4:
            c.kind = static_cast<std::uint8_t>(*type);
            c.value = to_f32(arg(0));
            c.arguments = {c.value, arg(1), arg(2)};
            break;
        case 5:
            c.kind = 5;
            break;
        case 6:
            c.kind = 6;
            c.value = to_f32(arg(0));
            c.arguments = {c.value};
            break;
        case 7:
            c.kind = 7;
            c.value = arg(0);
            c.arguments = {arg(0), arg(1)};
            break;
        case 8:
            c.kind = 8;
            // The argument is a flag, so any non-zero number is normalised to 1. The tags it
            // applies to are stored as hashes beside it.
            c.value = (!args.empty() && args[0] != 0.0) ? 1.0 : 0.0;
            c.arguments = {c.value};
            c.tags = tags_hash_list(jget(f, "Tags"));
            break;
        default:
            // A filter of an unknown type is kept as kind 0 and not dropped, so the list has as
            // many conditions as the rule has filters.
            c.kind = 0;
            break;
    }
    return c;
}

std::vector<AbilityCondition> ability_rule_read_conditions(const Json& filters) {
    std::vector<AbilityCondition> out;
    if (!filters.is_array()) return out;
    for (const auto& f : filters) out.push_back(ability_rule_condition_next(f));
    return out;
}

// Pairs the numeric type with its arguments and leaves the meaning to ability_rule_apply, which
// uses types 1 and 3 and ignores others.
std::vector<std::pair<std::int64_t, std::vector<double>>> ability_rule_read_target_filters(
    const Json& target_filters) {
    std::vector<std::pair<std::int64_t, std::vector<double>>> out;
    if (!target_filters.is_array()) return out;
    for (const auto& f : target_filters)
        out.emplace_back(json_enum_number(jget(f, "Type")).value_or(0), monster_json_read_args(f));
    return out;
}

void ability_rule_apply(KitAbility& entry, const Json& rule) {
    entry.conditions = ability_rule_read_conditions(jget(rule, "Filters"));
    // Only an operator of 1 means that one matching condition is enough. A missing operator gives
    // false.
    entry.conditions_any = json_enum_number(jget(rule, "FilterOp")) == 1;
    auto tt = json_enum_number(jget(rule, "TargetType"));
    // An absent target type counts as zero. The loader relies on this flag to accept a rule that
    // gives no activation range.
    entry.target_type_zero = !tt || *tt == 0;
    for (const auto& [type, args] : ability_rule_read_target_filters(jget(rule, "TargetFilters"))) {
        if (type == 3) entry.target_filter_3 = true;
        // The first filter of type 1 decides the range and later ones are ignored. Missing bounds
        // become zero.
        if (type == 1 && !entry.target_range) {
            entry.target_range = std::pair{to_f32(args.size() > 0 ? args[0] : 0.0),
                                           to_f32(args.size() > 1 ? args[1] : 0.0)};
        }
    }
}

// ---------------------------------------------------------------- dash, charge, guard

std::optional<KitAbility> dash_read_entry(const Json& props, std::string_view montage, float range) {
    // Wait time and force together identify a dash; without either the loader goes on to decode
    // the montage. For a wait of 0.5, a dash time of 0.05 and a force of 1200, there are 15 still
    // ticks, then steps of 40 and 20, which add up to 0.05 times 1200.
    auto wait = jnumber(jget(props, "WaitDashTime"));
    auto force = jnumber(jget(props, "DashForce"));
    if (!wait || !force) return std::nullopt;
    const float W = to_f32(*wait);
    const float F = to_f32(*force);
    const float T = to_f32(jnumber(jget(props, "DashTime")).value_or(0.0));
    // The wait goes to the nearest tick, while the dash below is rounded up so that a partial last
    // tick still carries its share of the distance.
    const std::uint64_t v = ticks_u64(std::round(static_cast<double>(W / kTick)));
    const std::uint64_t w = ticks_u64(std::ceil(static_cast<double>(T / kTick)));
    std::uint64_t n = v + w + (w == 0 ? 1 : 0);
    // A dash longer than an hour is corrupt data; it is not laid out tick by tick.
    if (n > 30 * 3600) return std::nullopt;
    KitAbility out;
    out.name = std::string(montage);
    // The waiting ticks are written out as zero movement, which keeps the index in this list equal
    // to the tick number.
    out.root_motion.assign(static_cast<std::size_t>(v), {0.0f, 0.0f});
    float left = T;
    for (std::uint64_t i = v; i < n; ++i) {
        // The last step covers only the time that is left, so rounding the tick count up does not
        // lengthen the dash.
        out.root_motion.emplace_back(std::min(left, kTick) * F, 0.0f);
        left -= kTick;
    }
    const float nf = static_cast<float>(n);
    // The window opens at the exact wait time but closes on a tick boundary: in the example above
    // at 17 ticks, about 0.567, with one more tick making a duration of 0.6.
    out.windows = {{W, nf * kTick}};
    out.range = range;
    out.duration = kTick + nf * kTick;
    out.damage_factor = 1.0;
    return out;
}

// Gives a section's start in real time: a SegmentBegin of 1.2 at rate 1.5 is 0.8. The first
// section with the name decides, even when it has no usable number.
std::optional<float> montage_section_start(const Json& montage_props, float rate,
                                           std::string_view section) {
    const Json& sections = jget(montage_props, "CompositeSections");
    if (!sections.is_array()) return std::nullopt;
    // A zero, negative or non-finite rate would give meaningless times in the division below, so
    // it is treated as normal speed.
    if (!std::isfinite(rate) || !(rate > 0.0f)) rate = 1.0f;
    for (const auto& s : sections) {
        auto name = jtext(jget(s, "SectionName"));
        if (!name || *name != section) continue;
        auto v = jnumber(jget(s, "SegmentBegin"));
        if (!v) v = jnumber(jget(s, "LinkValue"));
        if (!v) return std::nullopt;
        return to_f32(*v) / rate;
    }
    return std::nullopt;
}

// Takes the first notify whose object carries the defence tag and ignores later ones. A start of
// 0.3 and a duration of 0.6 at rate 1.5 give 0.2 to 0.6.
std::optional<std::pair<float, float>> montage_defence_window(const Json& notifies,
                                                              const Json& exports, float rate) {
    if (!notifies.is_array()) return std::nullopt;
    if (!std::isfinite(rate) || !(rate > 0.0f)) rate = 1.0f;
    for (const auto& e : notifies) {
        auto ref = jtext(jpath(e, {"NotifyStateClass", "ObjectName"}));
        if (!ref) ref = jtext(jpath(e, {"Notify", "ObjectName"}));
        if (!ref) continue;
        const Json* obj = notify_object_of(exports, *ref);
        if (obj == nullptr) continue;
        if (!holds_text(jpath(*obj, {"Properties", "Tags"}), kDefenceTag)) continue;
        const float a = jnumber_f32(jget(e, "LinkValue")).value_or(0.0f);
        const float d = jnumber_f32(jget(e, "Duration")).value_or(0.0f);
        return std::pair{a / rate, (a + d) / rate};
    }
    return std::nullopt;
}

bool montage_sections_have_charge_release(const Json& sections) {
    if (!sections.is_array()) return false;
    return std::ranges::any_of(sections, [](const Json& s) {
        auto n = jtext(jget(s, "SectionName"));
        return n && *n == "ChargeRelease";
    });
}

// The second value is the length of the whole montage, not the end of the section, so the
// difference between the two is the time left from the section's start to the end of the montage.
std::optional<std::pair<float, float>> montage_end_section(const Json& file,
                                                           std::string_view section) {
    const Json* m = first_export_of_type(file, "AnimMontage");
    if (m == nullptr) return std::nullopt;
    const Json& p = jget(*m, "Properties");
    const double r = montage_rate_scale(p);
    const Json& sections = jget(p, "CompositeSections");
    if (!sections.is_array()) return std::nullopt;
    for (const auto& s : sections) {
        auto name = jtext(jget(s, "SectionName"));
        if (!name || *name != section) continue;
        auto start = jnumber(jget(s, "SegmentBegin"));
        if (!start) start = jnumber(jget(s, "LinkValue"));
        auto length = jnumber(jget(p, "SequenceLength"));
        if (!start || !length) return std::nullopt;
        return std::pair{to_f32(*start / r), to_f32(*length / r)};
    }
    return std::nullopt;
}

std::optional<std::pair<DefenceTiming, float>> charge_read_timing(const AssetRoot& root,
                                                                  const Json& props,
                                                                  std::string_view path,
                                                                  const Json& file) {
    // GuardTime marks a charge or guard ability. The tag window and the ChargeRelease section are
    // needed as well, and lacking either makes this return nothing so that the guard reader can
    // try.
    auto guard = local_else_inherited(root, props, path, "GuardTime");
    if (!guard) return std::nullopt;
    const float G = to_f32(*guard);
    const Json* m = first_export_of_type(file, "AnimMontage");
    if (m == nullptr) return std::nullopt;
    const Json& P = jget(*m, "Properties");
    const float r = montage_rate_scale(P);
    auto R = montage_section_start(P, r, "ChargeRelease");
    if (!R) return std::nullopt;
    // Without a loop section the loop starts where the release does, which makes it zero seconds
    // long.
    const float Lp = montage_section_start(P, r, "ChargeLoop").value_or(*R);
    auto length = jnumber_f32(jget(P, "SequenceLength"));
    const Json& notifies = jget(P, "Notifies");
    if (!length || !notifies.is_array()) return std::nullopt;
    auto window = montage_defence_window(notifies, file, r);
    if (!window) return std::nullopt;
    const float B = *length / r;
    // The hold never ends before the montage has reached its release section, even when GuardTime
    // is shorter.
    const float H = std::isnan(*R) ? G : std::max(G, *R);
    const float lo = std::isnan(B) ? window->second : std::min(window->second, B);
    // The part of the defence window after the release section is moved behind the hold. With
    // release at 1.0, GuardTime 2.0, length 3.0 and a window of 0.2 to 1.5, the window ends at 0.5
    // + 2.0 = 2.5 and the total is 3.0 - 1.0 + 2.0 = 4.0.
    const float end = std::max(lo - *R, 0.0f) + H;
    return std::pair{DefenceTiming{window->first, end, Lp, *R, H}, B - *R + H};
}

std::optional<DefenceTiming> guard_read_timing(const AssetRoot& root, const Json& props,
                                               std::string_view path, const Json& file,
                                               float duration) {
    // Only the presence of GuardTime counts here; the length of the guard comes from the duration
    // passed in.
    if (!local_else_inherited(root, props, path, "GuardTime")) return std::nullopt;
    std::optional<Json> tags;
    // The ability's own tag list replaces the inherited one and is not merged with it, so an own
    // list without the defence tag means no guard.
    if (props.is_object() && props.contains("ActivationOwnedTags")) tags = props["ActivationOwnedTags"];
    else tags = monster_json_inherited_prop(root, path, "ActivationOwnedTags");
    if (!tags || !holds_text(*tags, kDefenceTag)) return std::nullopt;
    const Json* m = first_export_of_type(file, "AnimMontage");
    if (m == nullptr) return std::nullopt;
    // A release section marks a charge montage. If the charge reader refused it, it must not come
    // back as a plain guard that spans the whole montage.
    if (montage_sections_have_charge_release(jpath(*m, {"Properties", "CompositeSections"})))
        return std::nullopt;
    return DefenceTiming{0.0f, duration, 0.0f, 0.0f, 0.0f};
}

// ---------------------------------------------------------------- links

std::optional<QuickSideRecord> quickside_read(const AssetRoot& root, const Json& props,
                                              std::string_view path, const Json& montage) {
    // Reads the follow-up of one ability. The montage field is left for the caller to fill in with
    // the entry's name, because that is the key by which quickside_resolve_links finds the entry
    // later.
    std::optional<double> percent = jnumber(jget(props, "DoPercent"));
    if (!percent) {
        auto inh = monster_json_inherited_prop(root, path, "DoPercent");
        if (!inh) return std::nullopt;
        percent = jnumber(*inh).value_or(0.0);
    }
    // Zero, negative and NaN chances all end here, so a stored record has a positive chance.
    if (!(*percent > 0.0)) return std::nullopt;
    auto t = montage_json_has_notify_class(montage, "DoMonsterQuickside");
    if (!t) return std::nullopt;
    QuickSideRecord out;
    out.do_percent = *percent;
    out.time = *t;
    const Json& list = jget(props, "MultiAbilityToActivate");
    out.activations = activation_entries_next({&list});
    if (out.activations.empty()) return std::nullopt;
    return out;
}

// Goes from ability class to montage name to entry index. The first alias with the name is final:
// if its montage has no entry, a later alias of the same name is not tried.
std::optional<std::uint8_t> kit_resolve_alias(
    const std::vector<std::pair<std::string, std::string>>& aliases,
    const std::vector<KitAbility>& entries, std::string_view name) {
    for (const auto& [alias, montage] : aliases) {
        if (alias != name) continue;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].name != montage) continue;
            // Indices are stored in one byte, so an entry past the 256th cannot be addressed and
            // counts as not found.
            if (i >= 256) return std::nullopt;
            return static_cast<std::uint8_t>(i);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<std::string> monsters_collect_sub_abilities(const AssetRoot& root,
                                                        const Json& granted) {
    return monsters_read_multi_ability(root, granted);
}

// Takes the list by value, so a caller can move its own in. Duplicates are harmless to the loader,
// which only asks whether a name is present.
std::vector<std::string> monsters_extend_retreat_abilities(std::vector<std::string> names,
                                                           const MonsterBp* bp) {
    if (bp != nullptr)
        for (const auto& r : bp->retreats)
            if (r.ability) names.push_back(*r.ability);
    return names;
}

// Activations whose ability has no entry are dropped and the percentages of the rest are left
// unchanged.
std::vector<std::pair<std::uint8_t, double>> quickside_map_abilities(
    const std::vector<ActivateEntry>& activations, const KitAliases& aliases,
    const std::vector<KitAbility>& entries) {
    std::vector<std::pair<std::uint8_t, double>> out;
    for (const auto& a : activations)
        if (auto i = kit_resolve_alias(aliases, entries, a.ability))
            out.emplace_back(*i, a.percent);
    return out;
}

std::vector<std::pair<std::size_t, KitFollowUp>> quickside_resolve_links(
    const std::vector<QuickSideRecord>& records, const KitAliases& aliases,
    const std::vector<KitAbility>& entries) {
    std::vector<std::pair<std::size_t, KitFollowUp>> out;
    for (const auto& q : records) {
        // Finds the entry by montage name. Where several summon entries share one montage, the
        // link goes to the first of them.
        auto it =
            std::ranges::find_if(entries, [&](const KitAbility& k) { return k.name == q.montage; });
        if (it == entries.end()) continue;
        KitFollowUp link;
        link.choices = quickside_map_abilities(q.activations, aliases, entries);
        // A link with nothing to start is not stored, so each stored follow-up has at least one
        // choice.
        if (link.choices.empty()) continue;
        link.chance = q.do_percent;
        link.time = q.time;
        out.emplace_back(static_cast<std::size_t>(it - entries.begin()), std::move(link));
    }
    return out;
}

AlternativeWeights monsters_build_attribute_rows(
    const decltype(MonsterBp::alternatives)::value_type& element, const KitAliases& aliases,
    const std::vector<KitAbility>& entries) {
    AlternativeWeights row;
    // One slot per entry, in entry order, so a weight is found by the entry's index and an ability
    // that is not listed weighs zero.
    row.weights.assign(entries.size(), 0.0);
    // Taken by type, not by position: the element's order is the file's.
    const auto& pairs = std::get<std::vector<AbilityWeight>>(element);
    const auto& texts = std::get<std::vector<std::string>>(element);
    for (const auto& [name, weight] : pairs) {
        if (!name) continue;
        // Adds instead of assigning, since two ability classes may share a montage and so an
        // entry: weights 1 and 2 give 3. Names that resolve to no entry are ignored.
        if (auto i = kit_resolve_alias(aliases, entries, *name)) row.weights[*i] += weight.value_or(0.0);
    }
    row.tags.reserve(texts.size());
    for (const auto& text : texts) row.tags.push_back(fnv1a32(text));
    return row;
}

std::vector<AlternativeWeights> alternatives_build(
    const decltype(MonsterBp::alternatives)& alternatives, const KitAliases& aliases,
    const std::vector<KitAbility>& entries) {
    std::vector<AlternativeWeights> out;
    out.reserve(alternatives.size());
    for (const auto& element : alternatives)
        out.push_back(monsters_build_attribute_rows(element, aliases, entries));
    return out;
}

std::optional<std::uint8_t> monsters_mark_listed_entries(const Retreat& rule, const KitAliases& aliases,
                                                         const std::vector<KitAbility>& entries) {
    return rule.ability ? kit_resolve_alias(aliases, entries, *rule.ability) : std::nullopt;
}

// Keeps an empty slot for a retreat whose ability is absent or unknown, so position i still refers
// to rule i of the blueprint record.
std::vector<std::optional<std::uint8_t>> retreats_build(
    const decltype(MonsterBp::retreats)& retreats, const KitAliases& aliases,
    const std::vector<KitAbility>& entries) {
    std::vector<std::optional<std::uint8_t>> out;
    out.reserve(retreats.size());
    for (const auto& r : retreats)
        out.push_back(monsters_mark_listed_entries(r, aliases, entries));
    return out;
}

// ---------------------------------------------------------------- the loader

std::optional<MonsterKit> load_monster_kit(KitBuild& ctx, std::string_view name,
                                           std::string_view folder) {
    const AssetRoot& root = *ctx.root;
    auto dir = root.find(fmt::format("{}/{}/Ability", kMonsterFolder, folder));
    if (!dir) return std::nullopt;
    // Only the first set file is used, and a folder without one has no kit.
    auto sets = monsters_next_ability_set_file(*dir);
    if (sets.empty()) return std::nullopt;
    auto doc = root.read_json(fmt::format("{}/{}/Ability/{}", kMonsterFolder, folder, sets.front()));
    if (!doc) return std::nullopt;
    if (!doc->is_array()) return std::nullopt;
    const Json* set = first_export_of_type(*doc, "LyraAbilitySet");
    if (set == nullptr) return std::nullopt;
    const Json granted = jpath(*set, {"Properties", "GrantedGameplayAbilities"});
    if (!granted.is_array()) return std::nullopt;

    const auto row = monster_table_lookup(name);
    const MonsterBp* bp = row ? monster_bp_for_row(*ctx.bps, *row) : nullptr;
    // When several monsters share a folder, its set grants the abilities of all of them. The
    // blueprint record then decides which belong to this one; without a record all are taken.
    const std::size_t shared = monster_table_count_folder(folder);
    std::optional<std::vector<std::string>> filter;
    if (shared >= 2 && bp != nullptr) {
        filter.emplace();
        for (const auto& [n, w] : bp->abilities)
            if (n) filter->push_back(*n);
    }
    // Abilities reached only through others or through a retreat rule. They may have no weight,
    // range or hit window of their own, so the checks below let them pass where a normal ability
    // would be skipped.
    std::vector<std::string> subs =
        monsters_extend_retreat_abilities(monsters_collect_sub_abilities(root, granted), bp);

    MonsterKit kit;
    std::shared_ptr<const SummonSpec> kit_summon;
    std::vector<KitAbility> entries;
    std::vector<QuickSideRecord> quicksides;
    for (const Json& e : granted) {
        const Json& ability_ref = jget(e, "Ability");
        const auto cls = json_quoted_object_name(ability_ref);
        if (filter && (!cls || std::ranges::find(*filter, *cls) == filter->end())) continue;
        const std::string path(jtext(jget(ability_ref, "ObjectPath")).value_or(""));
        auto bp_doc = monster_json_read_monster_asset(root, path);
        if (!bp_doc || !bp_doc->is_array()) continue;
        const Json* cdo = class_default_export(*bp_doc);
        if (cdo == nullptr) continue;
        const Json props = jget(*cdo, "Properties");

        std::optional<Json> rule;
        if (auto rule_path = jtext(jpath(props, {"AIAbilityRule", "ObjectPath"})))
            if (auto rule_doc = monster_json_read_monster_asset(root, *rule_path))
                if (const Json* r = first_export_of_type(*rule_doc, "ZhqAIAbilityRule"))
                    rule = jget(*r, "Properties");

        double weight = 0.0;
        if (bp != nullptr) {
            // Negative zero leaves any number added to it unchanged. A class listed twice with 1.0
            // and 0.5 gets 1.5, and one that is not listed stays at a zero that fails the weight
            // test below.
            weight = -0.0;
            for (const auto& [n, w] : bp->abilities)
                if (cls && n && *n == *cls) weight += w.value_or(0.0);
        }
        float cooldown = 0.0f;
        {
            // An own cooldown effect takes precedence over an inherited one. If any link in the
            // lookup from effect to duration is missing, the cooldown stays zero.
            std::optional<Json> ref;
            if (jget(props, "CooldownGameplayEffectClass").is_object())
                ref = props["CooldownGameplayEffectClass"];
            else ref = monster_json_inherited_prop(root, path, "CooldownGameplayEffectClass");
            if (auto effect = ref ? json_object_path_text(*ref) : std::nullopt)
                if (auto dm = monster_json_inherited_prop(root, *effect, "DurationMagnitude"))
                    if (auto v = ability_json_scalable_float(*dm)) cooldown = to_f32(*v);
        }
        // A scratch entry for the rule's fields. It exists before the montage is read because the
        // range check below already needs the target type, and finish copies it over later.
        KitAbility choice;
        if (rule) ability_rule_apply(choice, *rule);
        const bool is_sub = cls && std::ranges::find(subs, *cls) != subs.end();

        const bool summon_list = jget(props, "SummonMonsters").is_array();
        double range = 0.0;
        std::optional<float> angle;
        if (rule) {
            // A rule without a range is accepted only for target type zero or for a sub-ability,
            // both of which then use a range of zero.
            if (auto r = jnumber(jget(*rule, "ActivateRange"))) range = *r;
            else if (!(choice.target_type_zero || is_sub)) continue;
            if (auto a = jnumber(jget(*rule, "ActivateAngleRange"))) angle = to_f32(*a);
        } else if (weight > 0.0) {
            // With no rule, a positive weight is enough. A sub-ability gets range zero, another
            // one the record's range, or 150 when there is none.
            range = is_sub ? 0.0 : (bp != nullptr && bp->ability_range ? *bp->ability_range : 150.0);
        } else if (!is_sub && !summon_list) {
            continue;
        }
        const float r32 = to_f32(range);

        const auto m = json_quoted_object_name(jpath(props, {"CastMontageSet", "DefaultMontage"}));
        if (!m) continue;
        // Such an ability adds no entry and only an alias to the montage without the H:
        // "AM_H_Slash" points to "AM_Slash", so references to it resolve to that entry if it
        // exists.
        if (m->starts_with("AM_H_")) {
            if (cls) kit.aliases.emplace_back(*cls, "AM_" + m->substr(5));
            continue;
        }
        if (cls) kit.aliases.emplace_back(*cls, *m);
        // Abilities that play the same montage become one entry with their weights added up, and
        // the rest of the data comes from the first. Summoners are exempt, as the same montage can
        // bring different monsters.
        if (!summon_list) {
            auto same = std::ranges::find_if(entries, [&](const KitAbility& k) { return k.name == *m; });
            if (same != entries.end()) {
                same->weight += weight;
                continue;
            }
        }
        // Applied last to both dashes and montage entries, because it overrides values that their
        // readers filled in, the damage factor among them.
        auto finish = [&](KitAbility& n) {
            n.range = r32;
            n.angle = angle;
            n.conditions = choice.conditions;
            n.conditions_any = choice.conditions_any;
            n.target_type_zero = choice.target_type_zero;
            n.target_range = choice.target_range;
            n.target_filter_3 = choice.target_filter_3;
            n.weight = weight;
            n.cooldown = cooldown;
            n.damage_factor = 1.0;
            const Json& hit = jget(props, "MeleeWeaponHitGE");
            if (hit.is_array())
                for (const auto& h : hit)
                    if (auto hp = json_object_path_text(h)) {
                        n.damage_factor = monster_json_move_factor_rate(root, *hp).value_or(1.0);
                        break;
                    }
            n.ability = cls.value_or("");
        };
        const auto montage_path = jtext(jpath(props, {"CastMontageSet", "DefaultMontage", "ObjectPath"}));
        // Tried before the montage is decoded, because a dash takes its movement from properties.
        // Its montage file is optional and serves only the end section and the follow-up.
        if (auto dash = dash_read_entry(props, *m, r32)) {
            std::optional<Json> file =
                montage_path ? monster_json_read_monster_asset(root, *montage_path) : std::nullopt;
            const float old = dash->duration;
            std::optional<std::pair<float, float>> end;
            if (auto section = jtext(jget(props, "EndSectionName")); section && file) {
                end = montage_end_section(*file, *section);
                // The end section plays after the dash. With a dash of 0.6, a section starting at
                // 1.0 and a montage of 1.8, the duration is 0.8 + 0.6 = 1.4.
                if (end) dash->duration = std::max(end->second - end->first, 0.0f) + (old - kTick) + kTick;
            }
            if (file) {
                if (auto q = quickside_read(root, props, path, *file)) {
                    // A follow-up inside the end section moves along with it: in the same example
                    // a notify at 1.2 lands at 0.2 + 0.567, about 0.767. Earlier times are left
                    // alone.
                    if (end && q->time >= end->first) q->time = q->time - end->first + (old - kTick);
                    q->montage = dash->name;
                    quicksides.push_back(std::move(*q));
                }
            }
            finish(*dash);
            entries.push_back(std::move(*dash));
            continue;
        }
        std::optional<Json> file =
            montage_path ? monster_json_read_monster_asset(root, *montage_path) : std::nullopt;
        // Falls back to looking the montage up by name in the monster's folder when the reference
        // has no path or cannot be read.
        if (!file) file = monster_anim_json_read(root, folder, *m);
        if (!file) continue;
        auto decoded = montage_json_read(*file, *ctx.motion);
        if (!decoded) continue;
        KitAbility n = kit_ability_of(std::move(*decoded));
        // Copied ahead of finish because the area-effect step of the chain reads both as
        // fallbacks.
        n.target_filter_3 = choice.target_filter_3;
        n.target_range = choice.target_range;
        Payload{ctx, props, path, *file, r32, n, kit_summon}.run();
        defence_timings(root, props, path, *file, n);
        // An entry that neither hits nor defends is of no use on its own, but a sub-ability stays
        // because others may refer to it. The test precedes the follow-up read, so a skipped entry
        // leaves no record.
        if (n.windows.empty() && !n.defence && !is_sub) continue;
        if (auto q = quickside_read(root, props, path, *file)) {
            q->montage = n.name;
            quicksides.push_back(std::move(*q));
        }
        finish(n);
        entries.push_back(std::move(n));
    }
    drop_broken(entries);
    // From here on positions are final. The sort is stable, so summon entries with the same
    // montage name keep the order in which they were granted.
    std::ranges::stable_sort(entries, [](const KitAbility& a, const KitAbility& b) { return a.name < b.name; });

    kit.granted_tags = granted_set_tags(*doc);
    if (bp != nullptr) {
        for (const auto& set_path : bp->ability_sets) {
            auto set_doc = monster_json_read_game_asset(root, set_path);
            if (!set_doc || !set_doc->is_array()) continue;
            const auto hashes = granted_set_tags(*set_doc);
            kit.granted_tags.insert(kit.granted_tags.end(), hashes.begin(), hashes.end());
        }
    }
    // Done once after all sets have been added, since the folder's set and the record's sets may
    // grant the same tag.
    tags_sort_unique(kit.granted_tags);

    // Resolved only now because a follow-up can point to an ability that is granted later, and
    // because the indices refer to the sorted list.
    for (auto& [i, link] : quickside_resolve_links(quicksides, kit.aliases, entries))
        entries[i].follow_up = std::move(link);
    if (bp != nullptr) {
        kit.alternatives = alternatives_build(bp->alternatives, kit.aliases, entries);
        kit.retreat_abilities = retreats_build(bp->retreats, kit.aliases, entries);
    }
    // A kit without a usable ability counts as no kit, so callers that receive one can rely on at
    // least one entry.
    if (entries.empty()) return std::nullopt;
    kit.name = std::string(name);
    kit.abilities = std::move(entries);
    kit.summon = std::move(kit_summon);
    return kit;
}

}  // namespace gs_sim
