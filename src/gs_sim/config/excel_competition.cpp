// The code of the records declared in excel_competition.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_competition.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(DCompetitionSeasonTime)
GS_CONFIG_RECORD_CODE(DCompetitionCost)
GS_CONFIG_RECORD_CODE(DCompetitionSeasonDetail)
GS_CONFIG_RECORD_CODE(DExcelCompetitionLevelGearRarityRequire)
GS_CONFIG_RECORD_CODE(ExcelCompetitionLevel)

}  // namespace gs_sim
