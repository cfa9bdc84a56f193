/*
 * Builds the code of the item records once and scans the item type rows the caller passes in. The
 * price lookup goes through the find function, so both settle a repeated id on the same row. The
 * scans keep no state, and a row pointer they return points into the caller's rows, so it lasts
 * only as long as those do.
 */
#include "gs_sim/config/excel_item.hpp"

namespace gs_sim {

// The code of the records declared in the header, compiled here once.
GS_CONFIG_RECORD_CODE(DItemOffset)
GS_CONFIG_RECORD_CODE(DItemUseAction)
GS_CONFIG_RECORD_CODE(ExcelItemType)
GS_CONFIG_RECORD_CODE(ExcelItemMagicFound)
GS_CONFIG_RECORD_CODE(ExcelItemRouter)

const ExcelItemType* excel_item_type_find(std::span<const ExcelItemType> rows,
                                          std::int32_t type_id) noexcept {
    for (const ExcelItemType& row : rows) {
        if (row.type_id == type_id) return &row;
    }
    return nullptr;
}

std::int32_t excel_item_type_repurchase_price(std::span<const ExcelItemType> rows,
                                              std::int32_t type_id) noexcept {
    const ExcelItemType* row = excel_item_type_find(rows, type_id);
    // The null test must come first because the second test reads through the pointer. A price of
    // -5 comes out as 0.
    if (row == nullptr || row->system_repurchase_price < 1) return 0;
    return row->system_repurchase_price;
}

std::int64_t excel_item_type_sale_total(std::int32_t unit_price, std::int32_t count) noexcept {
    // Without this test two negative arguments, such as -5 and -2, would give a positive total.
    if (unit_price < 1 || count < 1) return 0;
    // Both operands are widened before the product: 2,000,000 times 2,000 is 4,000,000,000, more
    // than 32 bits signed can hold.
    return std::int64_t{unit_price} * std::int64_t{count};
}

std::vector<ThrowableItemType> excel_item_type_throwables(std::span<const ExcelItemType> rows) {
    std::vector<ThrowableItemType> out;
    for (const ExcelItemType& row : rows) {
        if (row.item_minor_type.kind() ==
            EnItemMinorType::EN_ITEM_MINOR_TYPE_CONSUMABLES_THROWABLE) {
            out.push_back({row.type_id, row.ue_source_type_id});
        }
    }
    return out;
}

}  // namespace gs_sim
