#include "gs_sim/readers/monster_bp.hpp"

#include <optional>
#include <utility>

#include "whorl/log.hpp"
#include "whorl/once.hpp"

namespace gs_sim {

// The code of the records declared in the header, compiled here once.
GS_CONFIG_RECORD_CODE(BpDormant)
GS_CONFIG_RECORD_CODE(Retreat)
GS_CONFIG_RECORD_CODE(MonsterBp)

namespace {

constexpr whorl::Logger log{"gs_sim::monster_bp"};

using whorl::json::Kind;

// The kind of the first element of the array at `r`, none when the value is
// no array, is empty or does not read.
std::optional<Kind> first_element_kind(config::Reader& r) {
    auto kind = r.peek();
    if (!kind || *kind != Kind::Array || !r.begin_array()) return std::nullopt;
    auto more = r.next_element();
    if (!more || !*more) return std::nullopt;
    auto element = r.peek();
    return element ? std::optional<Kind>(*element) : std::nullopt;
}

// Whether the alternatives element at the reader has its texts first: its
// first half starts with a text, or, that half being empty, the second starts
// with a pair. Looked at on a copy, so the reader itself moves nothing; a
// value of any other shape reads in the usual order, which reports it.
bool texts_first(config::Reader ahead) {
    auto kind = ahead.peek();
    if (!kind || *kind != Kind::Array || !ahead.begin_array()) return false;
    auto more = ahead.next_element();
    if (!more || !*more) return false;
    config::Reader first_half = ahead;
    if (auto k = first_element_kind(first_half)) return *k == Kind::String;
    if (!ahead.skip_value()) return false;
    more = ahead.next_element();
    if (!more || !*more) return false;
    const auto k = first_element_kind(ahead);
    return k && *k == Kind::Array;
}

}  // namespace

namespace config {

Result<void> Codec<monster_bp_fields::Alternative>::read(Reader& r, value_type& out) {
    if (!texts_first(r)) return Codec<Ordered>::read(r, out);
    value_type_t<monster_bp_fields::Alternative::Swapped> swapped;
    if (auto ok = Codec<monster_bp_fields::Alternative::Swapped>::read(r, swapped); !ok)
        return ok;
    out = {std::move(swapped.second), std::move(swapped.first)};
    return {};
}

}  // namespace config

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
