/*
 * Loads, saves and changes the player's profile between runs. Loading sorts failures into kinds,
 * and profile_open uses the kind to decide whether the file is moved aside and whether this run
 * may save. The operations change a Profile in memory and leave saving to the caller; the ones
 * that can be refused put back what they took out before they return the refusal. Items are found
 * by uid, and loading, buying and finishing a run number them again, so a uid obtained earlier
 * shouldn't be used after those calls. profile_end_run ties the run result together: inventory and
 * gold first, then exp and levels.
 */
#include "gs_sim/items/profile_store.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "data_root/data_file.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/config/excel_item.hpp"
#include "gs_sim/config/excel_lookups.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/readers/dungeon_defs.hpp"
#include "gs_sim/readers/item_helpers.hpp"
#include "gs_sim/readers/weapon_data.hpp"
#include "whorl/json_document.hpp"
#include "whorl/log.hpp"

namespace gs_sim {

namespace {

constexpr whorl::Logger log{"gs_sim::profile_store"};

std::unexpected<whorl::Error> refuse(std::string_view text) {
    return std::unexpected(whorl::Error(std::string(text)));
}

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    // Compares with the maximum minus b, because a + b would already have wrapped by the time it
    // could be tested.
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

Inventory empty_grid(std::uint8_t cols, std::uint8_t rows) { return Inventory{cols, rows, {}, {}}; }

// Why a load failed, which decides what the boot screen does with the file.
enum class LoadFailure : std::uint8_t { Unreadable, Corrupt, Version };

// profile_open needs the kind to choose what happens to the file; profile_load passes on the error
// only.
struct LoadError {
    LoadFailure kind;
    whorl::Error error;
};

// An empty optional means that there is no file, which isn't a failure. The checks run from the
// outside in: bytes, encoding, JSON, version, fields.
std::expected<std::optional<Profile>, LoadError> load(const std::filesystem::path& path) {
    const std::string name = path.string();
    auto fail = [&](LoadFailure kind, whorl::Error e) {
        return std::unexpected(LoadError{kind, std::move(e)});
    };
    // The safe read: a FIFO, a device or a huge file in its place is refused
    // without waiting or reading it, and told apart from a missing profile.
    auto bytes = data_root::read_data_file(path, data_root::kSaveKind);
    if (!bytes) {
        if (bytes.error().missing) return std::optional<Profile>{};
        return fail(LoadFailure::Unreadable,
                    whorl::Error(fmt::format("reading {}", name), whorl::Error(bytes.error().reason)));
    }
    const std::string text = std::move(*bytes);
    if (!whorl::json::is_valid_utf8(text)) {
        const auto note = whorl::json::encoding_note(text);
        return fail(LoadFailure::Corrupt,
                    whorl::Error(fmt::format("reading {}", name),
                                 whorl::Error(std::string(note.value_or("stream did not contain valid UTF-8")))));
    }
    auto doc = whorl::json::parse_document(text);
    if (!doc) {
        return fail(LoadFailure::Corrupt, whorl::Error(fmt::format("parsing {}", name),
                                                       whorl::Error(doc.error().text())));
    }
    // A document that isn't an object, or has no unsigned version, counts as version 0. The
    // version is compared before the fields are read, so a file with a different layout is
    // reported as a version mismatch, which profile_open leaves in place, and not as corrupt.
    std::uint64_t version = 0;
    if (doc->is_object()) {
        auto it = doc->find("version");
        if (it != doc->end() && it->is_number_unsigned()) version = it->get<std::uint64_t>();
    }
    if (version != kProfileVersion) {
        return fail(LoadFailure::Version,
                    whorl::Error(fmt::format("{} is profile version {}, this build reads {}", name,
                                             version, kProfileVersion)));
    }
    auto profile = profile_from_json(*doc);
    if (!profile) {
        return fail(LoadFailure::Corrupt, whorl::Error(fmt::format("reading {}", name),
                                                       whorl::Error(profile.error().text())));
    }
    // The uids in the file are replaced on each load, so the numbers saved there have no lasting
    // meaning.
    profile_renumber_uids(*profile);
    return std::optional<Profile>(std::move(*profile));
}

// "<name>.corrupt-<n>" with the lowest n from 1 that names no file yet.
std::filesystem::path free_corrupt_path(const std::filesystem::path& path) {
    for (std::uint32_t n = 1;; ++n) {
        std::filesystem::path candidate = path;
        candidate += fmt::format(".corrupt-{}", n);
        std::error_code ec;
        // symlink_status doesn't follow links, so a link whose target is gone still counts as a
        // taken name and the rename won't replace it.
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
    }
}

}  // namespace

// The backpack is 10 by 5 and the stash 12 by 10. profile_record_run uses the same backpack size
// when it empties the character, so the two have to change together.
Profile profile_new() {
    Profile p;
    p.version = kProfileVersion;
    p.character = empty_grid(10, 5);
    p.stash = empty_grid(12, 10);
    return p;
}

// ---------------------------------------------------------------- store

whorl::Result<std::optional<Profile>> profile_load(const std::filesystem::path& path) {
    auto r = load(path);
    if (!r) return std::unexpected(std::move(r.error().error));
    return std::move(*r);
}

whorl::Result<void> profile_save(const Profile& profile, const std::filesystem::path& path) {
    return whorl::write_file_atomic(path, profile_to_json(profile));
}

ProfileOpened profile_open(const std::filesystem::path& path) {
    // Begins as the answer for a missing file: a fresh profile with saving on. Each path below
    // changes only what differs, so the caller always gets a profile to play with.
    ProfileOpened out{profile_new(), true, std::nullopt, std::nullopt};
    if (whorl::remove_stale_temporary(path))
        log.info("removed {}.tmp, left by a save that did not finish", path.string());
    auto r = load(path);
    if (r) {
        // The outer test is for a failed load, this one for a file that was there.
        if (*r) {
            out.profile = std::move(**r);
            log.info("profile loaded from {}: {} gold, {} runs", path.string(), out.profile.gold,
                     out.profile.runs);
        } else {
            log.info("no profile at {}; starting a new one", path.string());
        }
        return out;
    }
    out.error = r.error().error;
    if (r.error().kind == LoadFailure::Corrupt) {
        // A broken file is kept for the player to look at; the game goes on
        // with a fresh profile that is saved as usual.
        const auto aside = free_corrupt_path(path);
        std::error_code ec;
        // Saving stays on only if the rename worked. Otherwise the next save would overwrite the
        // broken file that was meant to be kept.
        std::filesystem::rename(path, aside, ec);
        if (!ec) {
            out.kept_aside = aside;
            log.warn("{:#}; kept it as {} and starting a new profile at {}", *out.error,
                     aside.string(), path.string());
            return out;
        }
        log.error("{:#}; could not keep it aside as {} ({}), so nothing is saved this run",
                  *out.error, aside.string(), ec.message());
        out.saving = false;
        return out;
    }
    // Reached for an unreadable file or another version. The fresh profile is used in memory, and
    // with saving off it can't replace the file.
    log.error("{:#}; the file is left as it is and nothing is saved this run", *out.error);
    out.saving = false;
    return out;
}

// ---------------------------------------------------------------- operations

void profile_set_class(Profile& p, const EnRoleCareerType& career, const GameTables& g) {
    // Picking the current class again changes nothing; without this return it would strip the worn
    // gear and clear the skills.
    if (p.career && *p.career == career) return;
    // The worn items are moved out and the slots cleared before anything is added, so the loop
    // doesn't walk a container that is being changed. Each item tries the backpack first and then
    // the stash.
    WornItems worn = std::move(p.character.worn);
    p.character.worn.clear();
    for (auto& [slot, item] : worn) {
        auto rest = inventory_add_item(p.character, std::move(item), g);
        if (rest) rest = inventory_add_item(p.stash, std::move(*rest), g);
        // What fits nowhere is lost, as the class pick warns.
    }
    p.skills.reset();
    p.career = career;
}

whorl::Result<void> profile_buy_item(Profile& p, const MerchantOffer& offer, const GameTables& g) {
    if (p.gold < offer.price) return refuse("not enough gold");
    auto rarity = game_data_item_rarity(g, offer.item_id);
    if (!rarity) return refuse("the merchant's item isn't known");
    ItemInstance item{merchant_bought_item_uid(p.stash, p.character), Item{offer.item_id, *rarity, {}},
                      offer.count};
    // Adding can leave a remainder after part of the stack has been placed, so both inventories
    // are copied first. If something is left over after both, the copies undo the partial
    // placement.
    Inventory stash = p.stash, character = p.character;
    auto rest = inventory_add_item(p.stash, std::move(item), g);
    if (rest) rest = inventory_add_item(p.character, std::move(*rest), g);
    if (rest) {
        p.stash = std::move(stash);
        p.character = std::move(character);
        return refuse("no room in the stash or the backpack");
    }
    // The price is taken last, so a refused purchase costs nothing, and the check at the top keeps
    // the subtraction from going below zero.
    p.gold -= offer.price;
    profile_renumber_uids(p);
    return {};
}

// Sells the whole stack with that uid, looking in the backpack and then the stash. Worn items
// aren't searched, so they have to be taken off first.
whorl::Result<std::uint64_t> profile_sell_item(Profile& p, std::uint32_t uid, const GameTables& g) {
    std::vector<BagEntry>* from = &p.character.bag;
    auto entry = inventory_remove_by_uid(*from, uid);
    if (!entry) {
        from = &p.stash.bag;
        entry = inventory_remove_by_uid(*from, uid);
    }
    if (!entry) return refuse("no such item");
    const auto total = static_cast<std::uint64_t>(
        excel_item_type_sale_total(game_data_item_price(g, entry->item.item.item_id), entry->item.count));
    if (total == 0) {
        // The entry was taken out to be priced, so it goes back into the bag it came from with its
        // old position. It ends up last in the list.
        from->push_back(std::move(*entry));
        return refuse("the merchant doesn't buy this");
    }
    p.gold = add_saturating(p.gold, total);
    return total;
}

whorl::Result<void> profile_edit_character(Profile& p, std::uint32_t uid,
                                           const EnItemWearingPart& slot, const GameTables& g) {
    if (!p.career) return refuse("no class picked");
    return inventory_profile_edit(p.character, g, *p.career, edit::Wear{slot, {}, uid});
}

whorl::Result<void> profile_take_off(Inventory& character, const EnItemWearingPart& slot,
                                     const GameTables& g) {
    auto it = character.worn.find(slot);
    if (it == character.worn.end()) return refuse("nothing worn there");
    ItemInstance item = std::move(it->second);
    character.worn.erase(it);
    // The slot is emptied before the item is added to the bag. What doesn't fit comes back as the
    // remainder and is put on again, so a refusal doesn't lose it.
    if (auto rest = inventory_add_item(character, std::move(item), g)) {
        character.worn.insert_or_assign(slot, std::move(*rest));
        return refuse("no room in the backpack");
    }
    return {};
}

// Moves an entry to the other side and returns true if it went to the stash. For an item in the
// stash the first search fails, the two sides swap, and the result is false.
whorl::Result<bool> profile_move_item(Profile& p, std::uint32_t uid, const GameTables& g) {
    Inventory* from = &p.character;
    Inventory* to = &p.stash;
    auto entry = inventory_remove_by_uid(from->bag, uid);
    if (!entry) {
        std::swap(from, to);
        entry = inventory_remove_by_uid(from->bag, uid);
    }
    if (!entry) return refuse("no such item");
    const auto [w, h] = inventory_item_size(g, entry->item.item.item_id);
    if (auto at = inventory_first_fitting_slot(*to, w, h, g)) {
        entry->x = at->first;
        entry->y = at->second;
        to->bag.push_back(std::move(*entry));
        return to == &p.stash;
    }
    // The position is only overwritten once a free place is found, so the entry returns to where
    // it was.
    from->bag.push_back(std::move(*entry));
    return refuse("no room there");
}

void profile_record_run(Profile& p, bool died, const std::optional<Inventory>& carried) {
    p.runs = p.runs == std::numeric_limits<std::uint32_t>::max() ? p.runs : p.runs + 1;
    // A run without a carried inventory counts as a death even if `died` is false. The backpack
    // and the worn gear are replaced by an empty grid, and the stash isn't touched.
    if (died || !carried) {
        p.character = empty_grid(10, 5);
        p.deaths = p.deaths == std::numeric_limits<std::uint32_t>::max() ? p.deaths : p.deaths + 1;
    } else {
        p.character = *carried;
        std::uint64_t coins = 0;
        // Coin stacks in the bag turn into gold and leave it: stacks of 300 and 50 add 350. The
        // predicate does the counting as it removes, so the sum is ready only after this call.
        std::erase_if(p.character.bag, [&](const BagEntry& e) {
            if (e.item.item.item_id != kGoldCoinItem) return false;
            coins += e.item.count;
            return true;
        });
        p.gold = add_saturating(p.gold, coins);
        p.extractions = p.extractions == std::numeric_limits<std::uint32_t>::max()
                            ? p.extractions
                            : p.extractions + 1;
    }
    profile_renumber_uids(p);
}

// Adds exp, pays for as many levels as it covers and returns the number gained. At level 1 with 50
// exp and level costs of 100 and 200, adding 300 makes 350, then 250 at level 2, then 50 at level
// 3, and returns 2 if the cap allows it.
std::uint32_t profile_add_exp(Profile& p, const ConfigTables& tables, std::uint32_t amount) {
    const auto& rows = tables.excel_role_level_exp;
    const auto top = static_cast<std::uint32_t>(role_level_cap(rows).value_or(rows.empty() ? 1 : 0));
    auto cost_of = [&](std::uint32_t level) -> std::optional<std::uint32_t> {
        const auto exp = role_level_max_exp(rows, static_cast<std::int32_t>(std::min<std::uint32_t>(
                                                      level, std::numeric_limits<std::int32_t>::max())));
        if (!exp) return std::nullopt;
        // A cost of at least 1 means that each level uses up some exp, even when the table holds 0
        // or less.
        return static_cast<std::uint32_t>(std::max(*exp, 1));
    };
    const std::uint32_t old_level = p.level;
    // Summed in 64 bits and then limited, so a large amount can't wrap back to a small total.
    p.exp = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{p.exp} + amount, std::numeric_limits<std::uint32_t>::max()));
    while (p.level < top) {
        auto cost = cost_of(p.level);
        if (!cost || p.exp < *cost) break;
        p.exp -= *cost;
        ++p.level;
    }
    // At the cap exp is held to that level's cost, or to 0 if it has none, so it doesn't pile up
    // run after run.
    if (p.level >= top) p.exp = std::min(p.exp, cost_of(top).value_or(0));
    return p.level - old_level;
}

// Returns the table's cost of the current level, not what is left after the exp already held. A
// level without a row gives 0.
std::uint32_t profile_exp_to_next_level(const Profile& p, const ConfigTables& tables) {
    if (p.level > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return 0;
    const auto exp = role_level_max_exp(tables.excel_role_level_exp, static_cast<std::int32_t>(p.level));
    return static_cast<std::uint32_t>(std::max(exp.value_or(0), 0));
}

std::vector<ItemInstance> profile_items_iter(const Profile& p) {
    std::vector<ItemInstance> out = inventory_items_iter(p.character);
    for (ItemInstance& item : inventory_items_iter(p.stash)) out.push_back(std::move(item));
    return out;
}

// One counter runs through both inventories, so the numbering goes on from the character to the
// stash. The searches by uid look in both places and need a uid to name a single item.
void profile_renumber_uids(Profile& p) {
    std::uint32_t counter = 0;
    inventory_renumber_uids(p.character, counter);
    inventory_renumber_uids(p.stash, counter);
}

// Finds the row of the map with the longest time that the run reached. With rows at 60, 120 and
// 300 seconds, a run of 150 gets the exp of the 120 row, and one of 30 gets 0.
std::uint32_t game_data_step_lookup(const ConfigTables& tables, std::int32_t map_id, float seconds) {
    const ExcelMapExp* best = nullptr;
    for (const auto& r : tables.excel_map_exp) {
        // Written as a negated comparison so that a NaN time, which compares false with
        // everything, skips the row.
        if (r.map_id != map_id || !(static_cast<float>(r.alive_time) <= seconds)) continue;
        if (best == nullptr || r.alive_time >= best->alive_time) best = &r;
    }
    if (best == nullptr || best->exp < 1) return 0;
    return static_cast<std::uint32_t>(best->exp);
}

std::string_view run_outcome_name(std::uint8_t outcome) {
    switch (outcome) {
        case kOutcomeExtracted: return "Extracted";
        case kOutcomeDied: return "Died";
        case kOutcomeTimedOut: return "TimedOut";
        default: return "None";
    }
}

// The boost applies only to a run that was survived: 100 exp with a sum of 0.25 gives 125. A
// negative sum counts as 0, so worn gear can't lower the exp.
std::uint32_t affixes_portal_exp(std::uint32_t experience, bool died, const WornItems& worn) {
    if (died) return experience;
    const double s = affix_sum_exp_boost_out_of_portal(worn, -0.0);
    return saturate_cast<std::uint32_t>(
        std::round(static_cast<double>(experience) * (std::max(s, 0.0) + 1.0)));
}

RunSummary profile_end_run(Profile& p, const GameTables* g, const RunEnd& run) {
    RunSummary s;
    const std::uint64_t gold_before = p.gold;
    // Any outcome but extraction counts as a death, a timeout included, and what was carried is
    // then ignored.
    const bool died = run.outcome != kOutcomeExtracted;
    const std::optional<Inventory>& carried = died ? std::nullopt : run.carried;
    // Has to come before the exp: it moves the carried gear onto the character, and the boost
    // below is read from what the character wears.
    profile_record_run(p, died, carried);
    // The map played takes precedence over the one stored in the profile. A missing or unknown
    // name falls back to the first dungeon definition, so there is always an id to look up.
    const std::optional<std::string>& key = run.play_map ? run.play_map : p.map;
    const DungeonDef map = dungeon_def_lookup(key.value_or("")).value_or(dungeon_defs().front());
    const auto map_id = static_cast<std::int32_t>(map.config_id);
    if (g != nullptr && g->config) {
        const std::uint32_t base = game_data_step_lookup(*g->config, map_id, run.seconds);
        s.exp = affixes_portal_exp(base, died, p.character.worn);
        s.levels = profile_add_exp(p, *g->config, s.exp);
    }
    // Counts entries, not pieces, so a stack of 30 adds 1.
    s.items_kept = carried ? carried->worn.size() + carried->bag.size() : 0;
    s.gold_gained = p.gold - gold_before;
    log.info("run ended: {}, kept {} items, +{} gold", run_outcome_name(run.outcome), s.items_kept,
             s.gold_gained);
    return s;
}

}  // namespace gs_sim
