// The worn-gear mesh table: which character-suit meshes dress the player's
// own body for each worn armour piece.
#include <algorithm>

#include "gs_client/effects/effects.hpp"
#include "whorl/json_document.hpp"

namespace gs_client {
namespace {

// Both members only refer to data: `ids` points to an array that lives as long as the object it
// was first initialised in. A copy does not extend that, so entries belong in static storage like
// `kSets`.
struct SetIds {
    const char* set;
    std::initializer_list<std::uint32_t> ids;
};

// The suit set of each armour item id.
const SetIds kSets[] = {
    {"C001001", {182010000, 182011000, 182011001, 182011002, 182020000, 182021000, 182021001, 182021002, 182030000,
                 182031000, 182031001, 182031002, 182040000, 182041000, 182041001, 182041002, 182050000, 182051000,
                 182051001, 182051002}},
    {"C002001", {182012000, 182022000, 182032000, 182042000, 182052000}},
    {"C003001", {182013000, 182023000, 182033000, 182043000, 182053000}},
    {"C004001", {182014000, 182014001, 182024000, 182024001, 182034000, 182034001, 182044000, 182044001, 182054000,
                 182054001}},
    {"C025001", {182015000, 182025000, 182035000, 182045000, 182055000}},
    {"C055001", {182015001, 182025001, 182035001, 182045001, 182055001}},
    {"L001001", {183010000, 183011000, 183011001, 183011002, 183011003, 183020000, 183021000, 183021001, 183021002,
                 183021003, 183030000, 183031000, 183031001, 183031002, 183031003, 183040000, 183041000, 183041001,
                 183041002, 183041003, 183050000, 183051000, 183051001, 183051002, 183051003}},
    {"L002001", {183012000, 183022000, 183032000, 183042000, 183052000}},
    {"L003001", {183013000, 183023000, 183033000, 183043000, 183053000}},
    {"L004001", {183014000, 183014001, 183024000, 183024001, 183034000, 183034001, 183044000, 183044001, 183054000,
                 183054001}},
    {"L015001", {183015000, 183025000, 183035000, 183045000, 183055000}},
    {"L035001", {183015001, 183025001, 183035001, 183045001, 183055001}},
    {"P001001", {184010000, 184011000, 184011001, 184011002, 184020000, 184021000, 184021001, 184021002, 184030000,
                 184031000, 184031001, 184031002, 184040000, 184041000, 184041001, 184041002, 184050000, 184051000,
                 184051001, 184051002}},
    {"P002001", {184012000, 184022000, 184032000, 184042000, 184052000}},
    {"P003001", {184013000, 184023000, 184033000, 184043000, 184053000}},
    {"P004001", {184014000, 184024000, 184034000, 184044000, 184054000}},
    {"P004002", {184014001, 184024001, 184034001, 184044001, 184054001}},
    {"P075001", {184015000, 184025000, 184035000, 184045000, 184055000}},
};

// Builds a relative path in which the set name appears three times; set C001001 with slot H ends
// in "S_C001001/Mesh/C001001_H.glb". Whether the file exists is checked later, in
// `gear_mesh_paths_next`.
std::string suit_path(const std::string& set, char slot) {
    return "models/Gloomspindle/Content/Zhq/Character/Suit/S_" + set + "/Mesh/" + set + "_" + slot + ".glb";
}

}  // namespace

// Built on the first call and never changed afterwards, so references and row pointers into it
// stay valid while the program runs. C++ runs the initialiser of a local static once, even if
// threads arrive together.
const std::vector<GearMeshRow>& gear_mesh_table() {
    static const std::vector<GearMeshRow> table = [] {
        std::vector<GearMeshRow> rows;
        for (const auto& s : kSets)
            for (std::uint32_t id : s.ids) {
                // Nine digits: "18", family, "0", slot, four more.
                const std::uint32_t slot = (id / 10000) % 10;
                GearMeshRow r{id, {}};
                const std::string set = s.set;
                // The slot is the fifth digit: 182031002 / 10000 is 18203, and the remainder by 10
                // is 3, which selects the G mesh.
                switch (slot) {
                    case 1: r.paths = {suit_path(set, 'H')}; break;
                    // The only slot with two meshes; they are handed out in this order.
                    case 2: r.paths = {suit_path(set, 'C'), suit_path(set, 'A')}; break;
                    case 3: r.paths = {suit_path(set, 'G')}; break;
                    case 4: r.paths = {suit_path(set, 'T')}; break;
                    // Slot 5 is the one that ends up here for the ids in `kSets`; a new slot digit
                    // would get the S mesh too unless it has its own case.
                    default: r.paths = {suit_path(set, 'S')}; break;
                }
                rows.push_back(std::move(r));
            }
        // Makes the row order independent of the order of the sets above. The lookup below
        // compares each row and does not rely on it.
        std::sort(rows.begin(), rows.end(), [](const GearMeshRow& a, const GearMeshRow& b) { return a.item < b.item; });
        return rows;
    }();
    return table;
}

// Returns one existing mesh path per call and keeps its place in `it`, so the same object must be
// passed until the result is empty. The returned view points into the static table and stays
// valid. An item listed twice yields its paths twice.
std::optional<std::string_view> gear_mesh_paths_next(GearMeshPaths& it, const gs_sim::AssetRoot& root) {
    for (;;) {
        // The index moves on before the file is tested, so a missing file is skipped and the next
        // call continues after the last path returned.
        while (it.row != nullptr && it.next_path < it.row->paths.size()) {
            const std::string& p = it.row->paths[it.next_path++];
            if (assets_file_exists_str(root, EffectJson(p))) return p;
        }
        // Clearing the finished row keeps it from being read again when the next id is unknown.
        // Once the items are used up, further calls keep returning nothing.
        it.row = nullptr;
        if (it.next_item >= it.items.size()) return std::nullopt;
        const std::uint32_t id = it.items[it.next_item++];
        const auto& table = gear_mesh_table();
        auto found = std::find_if(table.begin(), table.end(), [id](const GearMeshRow& r) { return r.item == id; });
        // An id without a row is passed over, and the outer loop goes on to the next item.
        if (found != table.end()) {
            it.row = &*found;
            it.next_path = 0;
        }
    }
}

}  // namespace gs_client
