#include "gs_sim/lib.hpp"

namespace gs_sim {

void SimPlugin::build(whorl::App&) {}

}  // namespace gs_sim
