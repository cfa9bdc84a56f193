// The effect formula translator (a module of effect permutations).
#include "fuzz_harness.hpp"
#include "whorl/gfx/fx_translate.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = gs_fuzz::text_of(data, size);
    (void)whorl::gfx::fx_module_cut_short(text);
    for (std::uint32_t perm : {0u, 1u, 7u}) (void)whorl::gfx::translate_fx_permutation(text, perm);
    return 0;
}
