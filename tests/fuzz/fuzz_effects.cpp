// The effect file (recovered/effects/effects.json) as start-up reads it: the
// parse, then the library's own repairs and decoder over every emitter. The
// data root is empty, so no mesh emitter finds its model and none is read
// from disk.
#include "fuzz_harness.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/fx_material.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/json_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = whorl::json::parse_document(gs_fuzz::text_of(data, size));
    if (!doc) return 0;
    const gs_sim::AssetRoot root;
    const gs_client::FxMaterialDefs defs;
    const auto steps = gs_client::effects_library_steps(root, gs_client::FxFilters{});
    (void)gs_client::effects_library_from(*doc, &defs, steps, root);
    (void)gs_client::effects_library_from(*doc, nullptr, steps, root);
    return 0;
}
