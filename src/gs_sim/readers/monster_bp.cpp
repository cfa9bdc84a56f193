#include "gs_sim/readers/monster_bp.hpp"

#include <algorithm>
#include <array>

#include "whorl/log.hpp"
#include "whorl/once.hpp"

namespace gs_sim {

// The code of the records declared in the header, compiled here once.
GS_CONFIG_RECORD_CODE(BpDormant)
GS_CONFIG_RECORD_CODE(Retreat)
GS_CONFIG_RECORD_CODE(MonsterBp)

namespace {

constexpr whorl::Logger log{"gs_sim::monster_bp"};

bool iequals_ascii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

bool key_is_plain(std::string_view key) {
    for (std::string_view word : {"idle", "Tutorial", "Loot", "Special", "Summon"}) {
        if (key.find(word) != std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

whorl::json::Result<MonsterBpTable> parse_monster_bp(std::string_view bytes) {
    return config::read_text<MonsterBpTable>(bytes);
}

MonsterBpTable load_monster_bp(const AssetRoot& root) {
    auto bytes = root.read(kMonsterBpFile, data_root::kPreparedKind);
    if (!bytes) {
        log.debug("{} not found; no monster blueprint records", kMonsterBpFile);
        return {};
    }
    auto parsed = parse_monster_bp(*bytes);
    if (!parsed) {
        log.warn("{} is corrupt, no monster blueprint records loaded: {}", kMonsterBpFile,
                 parsed.error().text());
        return {};
    }
    return std::move(*parsed);
}

const MonsterBpTable& monster_bp_table() {
    static whorl::Once<MonsterBpTable> once;
    return once.get_or_init([] { return load_monster_bp(process_asset_root()); });
}

const MonsterBp* monster_bp_for_row(const MonsterBpTable& table, MonsterRowRef row) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kFixed{{
        {"TotemLava", "BP_Zhq_Lava_Totem_C"},
        {"TotemSlow", "BP_Zhq_Slow_Totem_C"},
        {"MooseGhost", "BP_ZHQ_Monster_Moose_Ghost_C"},
        {"TotemSummon", "BP_Zhq_Summon_Totem_C"},
        {"TotemIceBolt", "BP_Zhq_IceBolt_Totem_C"},
    }};
    for (const auto& [name, key] : kFixed) {
        if (row.name == name) {
            auto it = table.find(key);
            return it == table.end() ? nullptr : &it->second;
        }
    }
    auto matches = [&](const MonsterBp& b) {
        return b.folder == row.folder && !b.hard && b.curve_row &&
               iequals_ascii(*b.curve_row, row.name);
    };
    for (const auto& [key, b] : table) {
        if (matches(b) && key_is_plain(key)) return &b;
    }
    for (const auto& [key, b] : table) {
        if (matches(b)) return &b;
    }
    const MonsterBp* only = nullptr;
    int count = 0;
    for (const auto& [key, b] : table) {
        if (b.folder == row.folder && !b.hard && key_is_plain(key)) {
            only = &b;
            ++count;
        }
    }
    return count == 1 ? only : nullptr;
}

}  // namespace gs_sim
