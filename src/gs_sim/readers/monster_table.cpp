/*
 * Keeps the monster kinds in two constant arrays and answers each question about a kind by walking
 * them in order. A name is first turned into its row; the row's folder then leads to a head
 * height, and its name and folder together lead to a blueprint record. Size scale and bigness
 * depend only on a name's position in the big array, which a parallel array of scales shares.
 * Overloads without a map argument use the process-wide tables, while the others work on the map
 * the caller passes. Returned record pointers point into that map, so it has to outlive them.
 */
#include "gs_sim/readers/monster_table.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace gs_sim {

namespace {

// The stated size has to match the rows: with too few, the array is padded with rows whose name is
// empty, and an empty name would then be found. Neither folder nor id identifies a row, since the
// four totems share "M_Totem" and the last six rows all carry id 0.
constexpr std::array<MonsterTableRow, 40> kRegular{{
    {"GoblinAxe", "M_Goblin_Axe", "Goblin Axe", 134},
    {"GoblinDagger", "M_Goblin_Dagger", "Goblin Dagger", 110},
    {"SkeletonSword", "M_Skeleton_Sword", "Skeleton Sword", 147},
    {"SkeletonHammerShield", "M_Skeleton_HammerShield", "Skeleton Hammer", 120},
    {"SkeletonPolearm", "M_Skeleton_Polearm", "Skeleton Polearm", 122},
    {"ArmorHammer", "M_Armor_Hammer", "Living Armor", 104},
    {"InsectGround", "M_Insect_Ground", "Crawler", 114},
    {"Rat", "M_Rat", "Rat", 119},
    {"Zombie", "M_Zombie", "Zombie", 126},
    {"Boar", "M_Boar", "Boar", 108},
    {"GoblinCrossBow", "M_Goblin_CrossBow", "Goblin Crossbow", 136},
    {"GoblinShaman", "M_Goblin_Shaman", "Goblin Shaman", 111},
    {"SkeletonBow", "M_Skeleton_Bow", "Skeleton Archer", 146},
    {"SkeletonWizard", "M_Skeleton_Wizard", "Skeleton Wizard", 124},
    {"Bat", "M_Bat", "Bat", 106},
    {"InsectFly", "M_Insect_Fly", "Flying Insect", 112},
    {"Ghost", "M_Ghost", "Ghost", 109},
    {"ArmorSword", "M_Armor_Sword", "Armor Sword", 105},
    {"Beholder", "M_Beholder", "Beholder", 107},
    {"Mimic01", "M_Mimic01", "Mimic", 137},
    {"Mimic02", "M_Mimic02", "Mimic", 138},
    {"Mimic03", "M_Mimic03", "Mimic", 139},
    {"Mimic04", "M_Mimic04", "Mimic", 140},
    {"Mimic05", "M_Mimic05", "Mimic", 141},
    {"Mimic06", "M_Mimic06", "Mimic", 142},
    {"Mimic07", "M_Mimic07", "Mimic", 143},
    {"Mimic08", "M_Mimic08", "Mimic", 144},
    {"Mimic09", "M_Mimic09", "Mimic", 145},
    {"Virus", "M_Virus", "Virus", 149},
    {"Tentacle", "M_Tentacle", "Tentacle", 116},
    {"Moose", "M_Moose", "Moose", 118},
    {"Treant", "M_Treant", "Treant", 125},
    {"MimicBook", "M_Mimic_Book", "Mimic Book", 117},
    {"GoblinThief", "M_Goblin_Thief", "Goblin Thief", 237},
    {"TotemIceBolt", "M_Totem", "Totem", 0},
    {"TotemSummon", "M_Totem", "Totem", 0},
    {"TotemLava", "M_Totem", "Totem", 0},
    {"TotemSlow", "M_Totem", "Totem", 0},
    {"MooseGhost", "M_Moose_Ghost", "Moose", 0},
    {"ShadowDragon", "M_ShadowDragon", "Shadow Dragon", 0},
}};

// "CuresdKing" is the name every kit and spawn entry compares against.
constexpr std::array<MonsterTableRow, 8> kBig{{
    {"Werewolf", "M_Werewolf", "Werewolf", 246},
    {"Reaper", "M_Reaper", "Reaper", 253},
    {"Cyclop", "M_Cyclop", "Cyclops", 249},
    {"Wendigo", "M_Wendigo", "Wendigo", 255},
    {"ShadowKing", "M_Shadow_King", "Shadow King", 212},
    {"Khazra", "M_Khazra", "Khazra", 251},
    {"CuresdKing", "M_Cursed_King", "Cursed King", 247},
    {"Executioner", "M_Executioner", "Executioner", 250},
}};
// Paired with kBig by position, so both arrays must be reordered or extended together. Index 2,
// for instance, gives "Cyclop" its 2.0.
constexpr std::array<float, 8> kBigScale{
    1.3f, 1.6f, 2.0f, 1.6f, 1.6f, 1.5f, 1.6f, 1.5f,
};

// Kinds whose records the general folder match cannot find.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kFixedKeys{{
    {"TotemIceBolt", "BP_Zhq_IceBolt_Totem_C"},
    {"TotemSummon", "BP_Zhq_Summon_Totem_C"},
    {"TotemLava", "BP_Zhq_Lava_Totem_C"},
    {"TotemSlow", "BP_Zhq_Slow_Totem_C"},
    {"MooseGhost", "BP_ZHQ_Monster_Moose_Ghost_C"},
}};

// Folds only A to Z, so the result doesn't depend on the locale and other bytes must match
// exactly.
bool iequals_ascii(std::string_view a, std::string_view b) {
    auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// Keys of records that stand for a variant of a kind, never the kind itself.
bool key_is_plain(std::string_view key) {
    // The words match anywhere in the key and with exact case: a key holding "idle" is refused,
    // one holding "Idle" is not.
    for (std::string_view word : {"idle", "Tutorial", "Loot", "Special", "Summon"}) {
        if (key.find(word) != std::string_view::npos) return false;
    }
    return true;
}

// Returns the position rather than the row because the same index also selects the entry in
// kBigScale.
std::optional<std::size_t> big_index(std::string_view name) {
    for (std::size_t i = 0; i < kBig.size(); ++i) {
        if (kBig[i].name == name) return i;
    }
    return std::nullopt;
}

}  // namespace

std::span<const MonsterTableRow> monster_table_regular() { return kRegular; }
std::span<const MonsterTableRow> monster_table_big() { return kBig; }

// The row is returned by value, but its views refer to string literals, so they stay valid for the
// whole run.
std::optional<MonsterTableRow> monster_table_lookup(std::string_view name) {
    for (const auto& r : kRegular) {
        if (r.name == name) return r;
    }
    for (const auto& r : kBig) {
        if (r.name == name) return r;
    }
    return std::nullopt;
}

float monster_reach_scale(std::string_view monster_name) {
    auto i = big_index(monster_name);
    return i ? kBigScale[*i] : 1.0f;
}

bool monster_is_big(std::string_view monster_name) { return big_index(monster_name).has_value(); }

std::optional<float> monster_head_height(const HeadHeightTable& heights, std::string_view name) {
    auto row = monster_table_lookup(name);
    if (!row) return std::nullopt;
    // Heights are keyed by model folder, not by kind name, so kinds that share a folder, such as
    // the four totems, get the same height.
    auto it = heights.find(row->folder);
    if (it == heights.end()) return std::nullopt;
    return it->second.head;
}

std::optional<float> monster_head_height(std::string_view name) {
    return monster_head_height(head_height_table(), name);
}

const MonsterBp* monster_bp_for_row(const MonsterBpTable& table, const MonsterTableRow& row) {
    for (const auto& [name, key] : kFixedKeys) {
        // A fixed-key kind is settled here: if its key is absent the answer is null, and the
        // folder match is not tried. The totems need this because their shared folder cannot tell
        // them apart.
        if (row.name == name) {
            auto it = table.find(key);
            return it == table.end() ? nullptr : &it->second;
        }
    }
    const MonsterBp* only = nullptr;
    std::size_t candidates = 0;
    for (const auto& [key, b] : table) {
        if (b.folder != row.folder || b.hard || !key_is_plain(key)) continue;
        // A matching curve row wins at once, however many other candidates the folder has. Should
        // several match, the first in the map's iteration order is taken.
        if (b.curve_row && iequals_ascii(*b.curve_row, row.name)) return &b;
        only = &b;
        ++candidates;
    }
    // Without a curve row match, one candidate is accepted, but two or more are ambiguous and give
    // null rather than a guess.
    return candidates == 1 ? only : nullptr;
}

const MonsterBp* monster_bp_for_row(const MonsterTableRow& row) {
    return monster_bp_for_row(monster_bp_table(), row);
}

// Runs the forward search for each row and compares addresses. The record must therefore be the
// element stored inside this same table; an equal copy is never found.
std::optional<MonsterTableRow> monster_row_of_bp(const MonsterBpTable& table, const MonsterBp& bp) {
    for (const auto& r : kRegular) {
        if (monster_bp_for_row(table, r) == &bp) return r;
    }
    for (const auto& r : kBig) {
        if (monster_bp_for_row(table, r) == &bp) return r;
    }
    return std::nullopt;
}

// Counts rows, not distinct models: "M_Totem" gives 4, an unknown folder 0.
std::size_t monster_table_count_folder(std::string_view folder) {
    auto same = [&](const MonsterTableRow& r) { return r.folder == folder; };
    return static_cast<std::size_t>(std::count_if(kRegular.begin(), kRegular.end(), same) +
                                    std::count_if(kBig.begin(), kBig.end(), same));
}

std::optional<float> monster_head_height(const MonsterKit& kit) {
    return monster_head_height(kit.name);
}

// Gives nothing in three cases: the name is outside the table, its row has no record, or the
// record names no curve row.
std::optional<std::string> monster_curve_row_name(std::string_view monster_name) {
    const auto row = monster_table_lookup(monster_name);
    const MonsterBp* bp = row ? monster_bp_for_row(*row) : nullptr;
    return bp ? bp->curve_row : std::nullopt;
}

std::optional<std::string_view> monster_table_name(std::string_view name) {
    auto row = monster_table_lookup(name);
    if (!row) return std::nullopt;
    // This view refers to the table's own literal, so it stays valid after the caller's string is
    // gone.
    return row->name;
}

const MonsterBp* monster_bp_for_name(const MonsterBpTable& records, std::string_view name) {
    auto row = monster_table_lookup(name);
    return row ? monster_bp_for_row(records, *row) : nullptr;
}

}  // namespace gs_sim
