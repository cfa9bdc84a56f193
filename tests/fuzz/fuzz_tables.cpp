// The prepared tables of the data root (recovered/): the monster blueprint
// table, root motion, head heights, destroyables and their pieces, class
// parts, weapon imports, the run layouts, the sound tables. Every reader
// takes the same input, so one corpus file reaches them all.
#include "fuzz_harness.hpp"
#include "gs_client/audio/audio.hpp"
#include "gs_client/world/destroyable_view.hpp"
#include "gs_client/world/props_view.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/destroyable_def.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/root_motion.hpp"
#include "gs_sim/weapons/weapons_load.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = gs_fuzz::text_of(data, size);
    (void)gs_sim::parse_monster_bp(text);
    (void)gs_sim::parse_root_motion(text);
    (void)gs_sim::parse_head_heights(text);
    (void)gs_sim::weapon_imports_parse(text);
    (void)gs_client::piece_file_from_json(text);
    (void)gs_client::props_view_read_class_parts(text);
    (void)gs_client::sound_bank_from_json(text);
    (void)gs_client::footstep_table_from_json(text);
    (void)gs_client::sound_limits_from_json(text);
    if (auto doc = gs_sim::parse_json(text)) {
        (void)gs_sim::destroyables_from_document(*doc);
        // The layout reader with lookups that know every name: the layout's
        // own structure is what is under test.
        gs_sim::LayoutLookups known;
        known.door_known = [](std::string_view) { return true; };
        known.monster = [](std::string_view n) -> std::optional<std::string> { return std::string(n); };
        known.prop_known = [](std::string_view) { return true; };
        for (std::size_t floors : {1u, 2u}) (void)gs_sim::crypt_read_layout(*doc, floors, known);
    }
    return 0;
}
