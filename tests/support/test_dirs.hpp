// Where the tests find the source tree and the build folder.
//
// The two folders are kept in one small object (test_dirs.cpp) and read at
// run time, rather than spelled into every test file: a test object then does
// not depend on where the checkout lies, and the compiler cache serves a fresh
// clone the objects another checkout built. Every test program is compiled
// with this header included first, so GS_SOURCE_DIR and GS_BINARY_DIR read as
// before: a NUL-terminated path, absolute.
#pragma once

namespace gs_test {
const char* source_dir();
const char* binary_dir();
}  // namespace gs_test

#define GS_SOURCE_DIR (::gs_test::source_dir())
#define GS_BINARY_DIR (::gs_test::binary_dir())
