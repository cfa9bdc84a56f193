/*
 * Loads the breakable prop definitions into a name-keyed table of shared, read-only records. The
 * process-wide accessor runs the loader on first use; the loader reads and parses the file, then
 * turns each top-level member into a record. Bad fields fall back to defaults instead of rejecting
 * their record, and a file that cannot be read or parsed yields an empty table.
 */
#include "gs_sim/readers/destroyable_def.hpp"

#include "gs_sim/readers/bp_values.hpp"
#include "whorl/log.hpp"
#include "whorl/once.hpp"

namespace gs_sim {

namespace {
constexpr whorl::Logger log{"gs_sim::destroyables"};

// Components that are missing or not numbers stay 0, and extra ones are ignored: [2, "a"] gives
// (2, 0, 0).
glm::vec3 vec_of(const Json& v) {
    glm::vec3 out(0.0f);
    if (!v.is_array()) return out;
    for (std::size_t i = 0; i < 3 && i < v.size(); ++i)
        out[static_cast<glm::length_t>(i)] = jnumber_f32(v[i]).value_or(0.0f);
    return out;
}

// Keeps the low 32 bits of an integer: 4294967301 (2^32 + 5) gives 5 and -1 gives 0xFFFFFFFF.
// Unsigned values of 2^63 or more, fractions and other types give 0.
std::uint32_t low_bits(const Json& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u < (std::uint64_t{1} << 63) ? static_cast<std::uint32_t>(u) : 0u;
    }
    if (v.is_number_integer())
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v.get<std::int64_t>()));
    return 0;
}
}  // namespace

DestroyableDef destroyable_entry(std::string_view name, const Json& v) {
    DestroyableDef d;
    d.name = std::string(name);
    d.model = std::string(jtext(jget(v, "model")).value_or(""));
    d.scale = vec_of(jget(v, "scale"));
    d.center = vec_of(jget(v, "center"));
    d.half = vec_of(jget(v, "half"));
    d.hp = jnumber(jget(v, "hp")).value_or(50.0);
    d.sound = std::string(jtext(jget(v, "sound")).value_or(""));
    d.source = low_bits(jget(v, "source"));
    return d;
}

DestroyableTable destroyables_from_document(const Json& document) {
    DestroyableTable out;
    if (!document.is_object()) return out;
    for (const auto& [name, value] : document.items()) {
        out.emplace(name, std::make_shared<const DestroyableDef>(destroyable_entry(name, value)));
    }
    return out;
}

DestroyableTable destroyables_load_defs(const AssetRoot& root) {
    auto bytes = root.read(kDestroyablesFile, data_root::kPreparedKind);
    if (!bytes) return {};
    auto doc = parse_json(*bytes);
    if (!doc) {
        // A corrupt file is reported as corrupt (a missing one stays quiet).
        log.warn("{} is corrupt, no breakable props loaded: {}", kDestroyablesFile,
                 doc.error().message());
        return {};
    }
    return destroyables_from_document(*doc);
}

const DestroyableTable& destroyables_table() {
    // An empty table from a failed load is kept too, so the file is not tried again.
    static whorl::Once<DestroyableTable> once;
    return once.get_or_init([] { return destroyables_load_defs(process_asset_root()); });
}

}  // namespace gs_sim
