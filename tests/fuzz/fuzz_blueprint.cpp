// The blueprint exports of the data root (json/assets/...): montages and
// their timings, class defaults, curve assets, skill pairs, mechanisms.
#include "fuzz_harness.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "gs_sim/readers/mechanism_def.hpp"
#include "gs_sim/readers/monster_montage.hpp"
#include "gs_sim/readers/montage.hpp"
#include "gs_sim/readers/root_motion.hpp"
#include "gs_sim/readers/skill_kind.hpp"

// Hands one parsed document to each reader in turn, whatever its shape, so a reader must cope with
// documents meant for another. Results are dropped; a crash or a sanitizer report is what counts.
// Text that does not parse ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = gs_sim::parse_json(gs_fuzz::text_of(data, size));
    if (!doc) return 0;
    (void)gs_sim::exports_class_default_properties(*doc);
    (void)gs_sim::curve_asset_float_curves_keys(*doc);
    (void)gs_sim::montage_from_document(*doc);
    (void)gs_sim::montage_json_read(*doc, gs_sim::RootMotionTable{});
    (void)gs_sim::montage_read_timing(*doc);
    (void)gs_sim::skill_pair_read(*doc);
    const gs_sim::Json no_levers = gs_sim::Json::array();
    if (doc->is_array()) {
        // At most 64 entries are read, which bounds the work per input: an array of 1000 stops
        // after index 63.
        for (std::uint32_t i = 0; i < doc->size() && i < 64; ++i)
            (void)gs_sim::read_mechanism_def((*doc)[i], i, no_levers);
    } else {
        (void)gs_sim::read_mechanism_def(*doc, 0, *doc);
    }
    return 0;
}
