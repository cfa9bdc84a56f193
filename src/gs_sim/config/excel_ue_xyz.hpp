#pragma once
// A point of three single-precision numbers under the keys X, Y and Z (the
// capital letters only): the display transform of appearance rows and the
// rotation of class rows. A present point with no keys is 0, 0, 0, which is
// not the same as no point.
#include "gs_sim/config/config_record.hpp"

namespace gs_sim {

#define GS_D_EXCEL_UE_XYZ_FIELDS(F) \
    F(float, X)                     \
    F(float, Y)                     \
    F(float, Z)
GS_CONFIG_RECORD(DExcelUeXYZ, d_excel_ue_xyz, GS_D_EXCEL_UE_XYZ_FIELDS)

}  // namespace gs_sim
