/*
 * Holds the text of one WGSL module together with the line numbers of chosen constructs in it.
 * WGSL has no preprocessor, so the #if blocks must be resolved by a value of FX_PERM before the
 * text is valid; each block defines its own fx_material, and fx_scale is shared.
 */
#pragma once
// A small generated-style effect module: shared helpers, two good
// permutations (the second with loops) and four that use constructs the
// translator refuses.
#include <cstddef>

namespace fx_fixture {

inline constexpr const char* kModule = R"(// effect formulas
fn fx_scale(v: vec3<f32>, k: f32) -> vec3<f32> {
    return v * k;
}
#if FX_PERM == 1
fn fx_material(i: FxIn) -> vec4<f32> {
    let t = textureSample(fx_tex_a, fx_smp_a, i.uv_a);
    var c = fx_scale(t.rgb, 0.5);
    let m = mat3x3<f32>(vec3f(1.0, 0.0, 0.0), vec3f(0.0, 1.0, 0.0), vec3f(0.0, 0.0, 1.0));
    c = m * c;
    let f = fx_view(i, 106u).xyz;
    if (i.time > 1000.0) {
        c = vec3<f32>(0.0);
    } else if i.dyn_valid == 3u {
        c += f * 0.0;
    } else {
        c.x = select(c.x, 1.0, i.color.a > 0.5);
    }
    let flag = c < vec3f(2.0);
    let n = 2;
    return vec4<f32>(select(vec3f(0.0), c, flag), clamp(i.color.a * f32(n), 0.0, 1.0));
}
#endif
#if FX_PERM == 2
fn fx_material(i: FxIn) -> vec4<f32> {
    var s = 0.0;
    for (var k = 0; k < 4; k++) {
        s += 1.0;
    }
    return vec4f(s);
}
#endif
#if FX_PERM == 3
fn fx_material(i: FxIn) -> vec4<f32> {
    return vec4f(mystery(1.0));
}
#endif
#if FX_PERM == 4
fn fx_material(i: FxIn) -> vec4<f32> {
    return vec4f(i.color.q);
}
#endif
#if FX_PERM == 5
fn fx_material(i: FxIn) -> vec4<f32> {
    var s = 0.0;
    var n: i32;
    for (n = 1; ; n += 1) {
        if (n > 3) {
            break;
        }
    }
    while s < 2.0 {
        s += 0.5;
        if (s > 1.0) {
            continue;
        }
    }
    loop {
        s = s * 0.5;
        if s < 0.25 {
            break;
        }
    }
    for (;;) {
        return vec4f(s);
    }
}
#endif
#if FX_PERM == 6
fn fx_material(i: FxIn) -> vec4<f32> {
    break;
}
#endif
#if FX_PERM == 7
fn fx_material(i: FxIn) -> vec4<f32> {
    switch (1) {
        default: {}
    }
}
#endif
)";
// These numbers count from 1 through the whole text, blocks of other permutations included. A line
// added to or removed from the module shifts the numbers of the constructs below it, and they must
// be updated with it.
inline constexpr std::size_t kForLine = 27;
inline constexpr std::size_t kLoneBreakLine = 71;
inline constexpr std::size_t kSwitchLine = 76;
inline constexpr std::size_t kMysteryLine = 35;
// The letter q belongs to neither of WGSL's swizzle sets, xyzw and rgba.
inline constexpr std::size_t kSwizzleLine = 40;
// As lines count from 1, 0 can stand for no particular line.
inline constexpr std::size_t kWholeModule = 0;

}  // namespace fx_fixture
