#pragma once
// The player's profile between runs: loading and saving its file, and every
// operation the class pick, the stash screen, the merchant and the end of a
// run make on it. Plain functions on a `Profile`; none touches the world.
//
// Two rules hold throughout. An operation either completes or leaves the
// profile as it was (the refusals of a sale or a move put the entry back at
// the end of its bag, as the stash screen expects). After a load, a purchase
// and a run end the item uids are 1, 2, 3 ... in the order character worn,
// character bag, stash worn, stash bag.
//
//   auto opened = profile_open("save/profile.json");     // at boot
//   if (auto r = profile_buy_item(opened.profile, offer, *tables); !r) show(r.error());
//   if (opened.saving) { if (auto s = profile_save(opened.profile, path); !s) log(s.error()); }
//
// A save writes the whole text to "<name>.tmp" beside the file, flushes it to
// disk and renames it over the old file, so a crash leaves one or the other.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/merchant.hpp"
#include "gs_sim/items/profile_format.hpp"
#include "whorl/error.hpp"
#include "whorl/files.hpp"

namespace gs_sim {

inline constexpr std::int32_t kGoldCoinItem = 100069;
inline constexpr std::uint32_t kProfileVersion = 1;

// Version 1, no class, no gold, an empty 10 x 5 character and 12 x 10 stash.
Profile profile_new();

// ---------------------------------------------------------------- store

// None without an error when the file does not exist.
whorl::Result<std::optional<Profile>> profile_load(const std::filesystem::path& path);
[[nodiscard]] whorl::Result<void> profile_save(const Profile& profile,
                                               const std::filesystem::path& path);

// What the boot screen starts from.
struct ProfileOpened {
    Profile profile;
    // False when the file exists but must not be overwritten (unreadable, of
    // another version, or a broken file that could not be set aside).
    bool saving = true;
    // Where a broken file was moved to.
    std::optional<std::filesystem::path> kept_aside;
    std::optional<whorl::Error> error;
};
// A missing file gives a new profile. A file that reads but is broken
// (invalid UTF-8, bad JSON, a bad record) is renamed to
// "<name>.corrupt-<n>" (the lowest free n) and a new profile is saved from
// then on; a file that cannot be read, of another version, or that cannot be
// renamed is left untouched and saving is off for the run.
ProfileOpened profile_open(const std::filesystem::path& path);

// ---------------------------------------------------------------- operations

// Takes every worn item off (backpack first, then the stash, else lost) and
// forgets the skills; choosing the class already held changes nothing.
void profile_set_class(Profile& p, const EnRoleCareerType& career, const GameTables& g);
whorl::Result<void> profile_buy_item(Profile& p, const MerchantOffer& offer, const GameTables& g);
// The gold received.
whorl::Result<std::uint64_t> profile_sell_item(Profile& p, std::uint32_t uid, const GameTables& g);
whorl::Result<void> profile_edit_character(Profile& p, std::uint32_t uid,
                                           const EnItemWearingPart& slot, const GameTables& g);
whorl::Result<void> profile_take_off(Inventory& character, const EnItemWearingPart& slot,
                                     const GameTables& g);
// True: the item went into the stash; false: into the backpack.
whorl::Result<bool> profile_move_item(Profile& p, std::uint32_t uid, const GameTables& g);
void profile_record_run(Profile& p, bool died, const std::optional<Inventory>& carried);
// The levels gained.
std::uint32_t profile_add_exp(Profile& p, const ConfigTables& tables, std::uint32_t amount);

std::uint32_t profile_exp_to_next_level(const Profile& p, const ConfigTables& tables);
// Every item instance the profile holds, in the order of the uid numbering:
// the character's worn items and bag, then the stash's.
std::vector<ItemInstance> profile_items_iter(const Profile& p);
void profile_renumber_uids(Profile& p);
std::uint32_t game_data_step_lookup(const ConfigTables& tables, std::int32_t map_id, float seconds);

// What the result screen shows of a run.
struct RunSummary {
    std::size_t items_kept = 0;
    std::uint64_t gold_gained = 0;
    std::uint32_t exp = 0;
    std::uint32_t levels = 0;
};
struct RunEnd {
    std::uint8_t outcome = kOutcomeDied;  // the run-ended event's: extracted, died, timed out
    std::optional<Inventory> carried;
    std::optional<std::string> play_map;  // the map being played, else the profile's
    float seconds = 0.0f;  // time played: ticks_to_seconds of the run's clock at its end
};
// The run's experience with the worn out-of-portal boost (the summed
// "recover_exp_boost_rate_out_of_portal" affixes, a negative sum as 0);
// unchanged after a death.
std::uint32_t affixes_portal_exp(std::uint32_t experience, bool died, const WornItems& worn);
// The one accounting of a run's end, for the program and the headless run
// alike: the counters and carried items, then the map's experience (with the
// portal bonus only after an extraction; nothing is added without game data)
// and the log line. Items kept are the carried worn items and bag entries of
// an extraction. The caller saves.
RunSummary profile_end_run(Profile& p, const GameTables* g, const RunEnd& run);
// "Extracted", "Died", "TimedOut", else "None".
std::string_view run_outcome_name(std::uint8_t outcome);

}  // namespace gs_sim
