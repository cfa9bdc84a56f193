#pragma once
// Translation of effect formulas, written in the small WGSL subset that the
// offline tool generates, into GLSL 330 functions, one permutation at a time
// (no GL here: the translator is tested headless, its output compiled by the
// pixel tests).
//
//   auto glsl = translate_fx_permutation(module_text, 3);
//   if (!glsl) log.warn("{}", fx_untranslated_warning(3, glsl.error()));
//
// Understood: `fn` definitions with typed parameters and results; `let` and
// `var` with or without a type (the type is inferred); f32, i32, u32, bool,
// vecN<T> (and vecNf, vecNi, vecNu), matCxR<f32> (and matCxRf); literals;
// arithmetic, comparison, logical and bit operators; swizzles, fields and
// indexing; assignments and compound assignments; `if` / `else`; `for`,
// `while` and `loop` (without `continuing`), `break`, `continue`; `return`;
// `select`; the math built-ins; `textureSample`, `textureSampleLevel`,
// `textureSampleBias` (the sampler argument is dropped, GLSL samplers carry
// it); `FxIn` fields; `fx_view`; `#if FX_PERM == n`, `#ifdef`, `#else`,
// `#endif`. Anything else fails the permutation with the construct and the
// line where it stands.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "whorl/error.hpp"

namespace whorl::gfx {

struct FxTranslateError {
    std::string construct;
    std::size_t line = 0;
};

// GLSL functions for permutation `perm`, or the first construct not translated.
std::expected<std::string, FxTranslateError> translate_fx_permutation(std::string_view module,
                                                                       std::uint32_t perm);

// Why the module is not whole, when the text ends inside a block or with an
// `#if` left open, as a file cut off while it was written does: "cut short:
// the text ends inside the block opened at line 27". Nothing for a module
// whose blocks and conditions all close (what they hold is the translator's
// to judge).
std::optional<std::string> fx_module_cut_short(std::string_view module);

// "effect formula {perm} not translated: {construct} at line {n}"
std::string fx_untranslated_warning(std::uint32_t perm, const FxTranslateError& e);

// The GLSL declarations the translated functions rely on: `FxIn`, the six
// textures `fx_tex_a` ... `fx_tex_f`, `fx_view` and `fx_depth_from_gl` (the
// formulas take depth 0 as far, GL keeps 1 as far: a material filling
// `FxIn.scene_z` or `frag.z` passes GL depths through it).
std::string_view fx_common_glsl();

}  // namespace whorl::gfx
