#pragma once
// One fuzz harness per reader of outside bytes. Each harness file defines the
// libFuzzer entry point and nothing else; the reader under test must refuse
// or accept every input without a crash, a hang or an oversized allocation.
//
// Built with `-DGS_FUZZ=ON` (clang), a harness is a libFuzzer program:
//   scripts/fuzz gltf 60
// In every other build it is linked with `corpus_main.cpp` and runs once over
// each file of its corpus (tests/fuzz/corpus/<name>/) as a CTest test, so a
// fault found once stays fixed.
//
// The folder tests/fuzz/ holds one fuzz harness per reader of outside bytes (`fuzz_<name>.cpp`) and
// its corpus (`corpus/<name>/`: small seeds and every input that once broke the reader). Every
// build runs each harness over its corpus as the CTest test `fuzz_corpus_<name>`; `scripts/fuzz
// NAME SECONDS` builds them with clang 16 (`scripts/setup --fuzz` installs it) as libFuzzer
// programs (`-DGS_FUZZ=ON`) and fuzzes one.
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace gs_fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace gs_fuzz
