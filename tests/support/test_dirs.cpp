/*
 * Returns the two folder paths the build passes in as macros.
 */
#include "support/test_dirs.hpp"

namespace gs_test {
const char* source_dir() { return GS_TEST_SOURCE_DIR; }
const char* binary_dir() { return GS_TEST_BINARY_DIR; }
}  // namespace gs_test
