// A part of the typed walk's record readers (see typed_walk.cpp).
#include "config_bench/typed_walk_fields.hpp"

namespace gs_sim::config_bench {

GS_BENCH_CONFIG_ROWS_B(GS_BENCH_DEFINE_)

}  // namespace gs_sim::config_bench
