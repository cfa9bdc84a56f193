#include "gs_sim/readers/monster_bp.hpp"

#include "whorl/log.hpp"
#include "whorl/once.hpp"

namespace gs_sim {

// The code of the records declared in the header, compiled here once.
GS_CONFIG_RECORD_CODE(BpDormant)
GS_CONFIG_RECORD_CODE(Retreat)
GS_CONFIG_RECORD_CODE(MonsterBp)

namespace {

constexpr whorl::Logger log{"gs_sim::monster_bp"};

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

}  // namespace gs_sim
