// generated effect formulas (demo)
fn fx_soft(d: f32, range: f32) -> f32 {
    return clamp(d / range, 0.0, 1.0);
}
#if FX_PERM == 1
fn fx_material(i: FxIn) -> vec4<f32> {
    let t = textureSample(fx_tex_a, fx_smp_a, i.uv_a);
    return vec4<f32>(t.rgb * i.color.rgb * 2.0, t.a * i.color.a);
}
#endif
#if FX_PERM == 2
fn fx_material(i: FxIn) -> vec4<f32> {
    let t = textureSample(fx_tex_a, fx_smp_a, i.uv_a);
    return vec4<f32>(vec3<f32>(0.0), t.a * i.color.a);
}
fn fx_base_color(i: FxIn) -> vec3<f32> {
    return i.color.rgb * 0.6;
}
#endif
#if FX_PERM == 3
fn fx_material(i: FxIn) -> vec4<f32> {
    let t = textureSample(fx_tex_a, fx_smp_a, i.uv_a);
    return vec4<f32>(i.color.rgb, t.a 