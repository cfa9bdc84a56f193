/*
 * Builds the GLSL text of a shader on the CPU from a caller's source, its defines and named
 * modules. `compose` writes the `#version` line and the defines, then hands the rest to a
 * `Composer`, which walks it line by line, drops the branches not taken and pastes each imported
 * module where it is first named. Conditionals are decided against the defines gathered so far, so
 * a `#define` must come before the lines that test it. The built-in modules are plain GLSL strings
 * registered by name, whose uniforms the renderer fills.
 */
#include "whorl/gfx/shader_library.hpp"

#include <fmt/format.h>

#include <set>
#include <vector>

namespace whorl::gfx {

namespace {

// These names are the ones `set_view_uniforms` sets on the current program, so a rename has to be
// made in both places.
constexpr const char* kView = R"(uniform mat4 u_view_projection;
uniform vec3 u_camera;
uniform float u_time;
)";

// Expects `n`, `v` and `l` as unit vectors, the last two pointing away from the surface. The
// squared roughness is held at 0.002 or more: a roughness of 0.04 gives 0.0016 and is raised,
// which keeps the highlight of a mirror-like surface finite. A metal of 1 has no diffuse part, and
// a light behind the surface gives zero through `n_l`.
constexpr const char* kPbr = R"(const float PI = 3.14159265;
vec3 safe_normalize(vec3 v, vec3 fallback) {
    float l = dot(v, v);
    return l > 1e-20 ? v * inversesqrt(l) : fallback;
}
float distribution_ggx(float n_h, float a) {
    float a2 = a * a;
    float d = n_h * n_h * (a2 - 1.0) + 1.0;
    return a2 / max(PI * d * d, 1e-7);
}
float visibility_smith(float n_v, float n_l, float a) {
    float k = a * 0.5;
    float gv = n_v / (n_v * (1.0 - k) + k);
    float gl = n_l / (n_l * (1.0 - k) + k);
    return gv * gl / max(4.0 * n_v * n_l, 1e-4);
}
vec3 pbr_light(vec3 n, vec3 v, vec3 l, vec3 radiance, vec3 albedo, float rough, float metal, vec3 f0) {
    vec3 h = safe_normalize(v + l, n);
    float n_l = max(dot(n, l), 0.0);
    float n_v = max(dot(n, v), 1e-4);
    float n_h = max(dot(n, h), 0.0);
    float a = max(rough * rough, 0.002);
    // Schlick's fifth power by multiplications: a general power is an
    // exponential and a logarithm a pixel on a software rasterizer.
    float c = 1.0 - max(dot(h, v), 0.0);
    float c2 = c * c;
    vec3 f = f0 + (1.0 - f0) * (c2 * c2 * c);
    vec3 spec = distribution_ggx(n_h, a) * visibility_smith(n_v, n_l, a) * f;
    vec3 diffuse = (1.0 - f) * (1.0 - metal) * albedo / PI;
    return (diffuse + spec) * radiance * n_l;
}
)";

// The lights of a draw as the renderer uploads them, and one light's
// incidence at a point: smooth to zero at the range, inverse square inside,
// and the spot cone. The standard shader's variants compose it with SHADOWS
// (the shadow cubes' test) and with NO_SPOT_LIGHTS or NO_DIRECTIONAL_LIGHTS
// when no light of that kind is in the set: a software rasterizer runs both
// sides of a branch its pixels split on, so a kind left out is work saved.
// Other shaders get every kind and no shadows.
constexpr const char* kLights = R"(uniform int u_light_count;
uniform vec4 u_light_position[16];  // w: 0 point, 1 spot, 2 directional
uniform vec3 u_light_color[16];
uniform vec3 u_light_direction[16];
uniform vec3 u_light_params[16];  // range, cos inner, cos outer
#ifdef SHADOWS
uniform int u_light_shadow[16];   // -1 or the shadow cube 0 to 3
uniform samplerCube t_shadow0;
uniform samplerCube t_shadow1;
uniform samplerCube t_shadow2;
uniform samplerCube t_shadow3;
// 1 when lit, 0 in the shadow of the light's cube (stored depth is distance / range).
float shadow_of(int cube, vec3 from_light, float range) {
    float stored;
    if (cube == 0) stored = texture(t_shadow0, from_light).r;
    else if (cube == 1) stored = texture(t_shadow1, from_light).r;
    else if (cube == 2) stored = texture(t_shadow2, from_light).r;
    else stored = texture(t_shadow3, from_light).r;
    float d = length(from_light) / max(range, 1e-4);
    return d - 0.02 > stored ? 0.0 : 1.0;
}
#endif
// False when light i does not reach `world`; else the direction towards the
// light and its radiance there.
bool light_incidence(int i, vec3 world, out vec3 l, out vec3 radiance) {
    radiance = u_light_color[i];
#ifndef NO_DIRECTIONAL_LIGHTS
    if (u_light_position[i].w > 1.5) {
        l = -u_light_direction[i];
        return true;
    }
#endif
    vec3 to = u_light_position[i].xyz - world;
    float d2 = max(dot(to, to), 1e-4);
    float range = u_light_params[i].x;
    l = to * inversesqrt(d2);
    if (d2 >= range * range) return false;
    float q = d2 / max(range * range, 1e-4);
    float fall = clamp(1.0 - q * q, 0.0, 1.0);
    radiance *= fall * fall / d2;
#ifdef SHADOWS
    if (u_light_shadow[i] >= 0) radiance *= shadow_of(u_light_shadow[i], -to, range);
#endif
#ifndef NO_SPOT_LIGHTS
    if (u_light_position[i].w > 0.5) {
        float c = dot(-l, u_light_direction[i]);
        radiance *= smoothstep(u_light_params[i].z, max(u_light_params[i].y, u_light_params[i].z + 1e-4), c);
    }
#endif
    return true;
}
)";

// A fitted ACES approximation as the filmic curve, then the sRGB transfer.
constexpr const char* kTonemap = R"(vec3 tonemap(vec3 x, float exposure) {
    x *= exposure;
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}
vec3 to_srgb(vec3 c) {
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
)";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Splits "#word rest" into word and rest.
std::pair<std::string_view, std::string_view> directive(std::string_view line) {
    line = trim(line);
    // An ordinary line gives two empty views, which match no directive in `run`, so it is copied
    // as text.
    if (line.empty() || line.front() != '#') return {};
    line.remove_prefix(1);
    line = trim(line);
    auto sp = line.find_first_of(" \t");
    if (sp == std::string_view::npos) return {line, {}};
    // "# define N 4" gives "define" and "N 4". The rest runs to the end of the line, so a name
    // after `#ifdef` or `#import` must stand there alone.
    return {line.substr(0, sp), trim(line.substr(sp + 1))};
}

struct Composer {
    // Held by reference, so the library's map must outlive the composer; the defines below are a
    // copy, which a source's own `#define` lines may change.
    const std::map<std::string, std::string>& modules;
    std::map<std::string, std::string> defines;
    // Modules already pasted in, kept for the whole composition; `importing` is just the chain
    // being expanded now, outermost first.
    std::set<std::string> imported;
    std::vector<std::string> importing;
    std::string out;

    // Calls itself for an import. The output and the defines are shared with the importer, so a
    // module's `#define` also steers the importer's later lines, while the branch stack belongs to
    // one call.
    Result<void> run(std::string_view src, const std::string& where) {
        struct Branch {
            // `taken` tells whether an arm was already chosen, `parent_on` whether the surrounding
            // text is live; a nested arm is on only if both its condition and its parent allow it.
            bool parent_on, taken, on;
        };
        std::vector<Branch> stack;
        auto on = [&] { return stack.empty() || stack.back().on; };
        std::size_t line_no = 0;
        std::size_t start = 0;
        // With `<=` a last line without a newline is still read; a source that ends in a newline
        // yields one more, empty line.
        while (start <= src.size()) {
            auto end = src.find('\n', start);
            if (end == std::string_view::npos) end = src.size();
            std::string_view line = src.substr(start, end - start);
            start = end + 1;
            ++line_no;
            auto fail = [&](std::string m) {
                return std::unexpected(Error(fmt::format("{} line {}: {}", where, line_no, m)));
            };
            // Conditionals are handled ahead of the `on()` test, even inside a skipped branch, so
            // that nested pairs stay balanced.
            auto [word, rest] = directive(line);
            if (word == "ifdef" || word == "ifndef") {
                bool has = defines.contains(std::string(rest));
                bool cond = word == "ifdef" ? has : !has;
                stack.push_back({on(), cond, on() && cond});
            } else if (word == "if") {
                auto op = rest.find("==");
                bool eq = true;
                if (op == std::string_view::npos) {
                    op = rest.find("!=");
                    eq = false;
                }
                if (op == std::string_view::npos) return fail(fmt::format("#if needs NAME == value, not \"{}\"", rest));
                std::string name(trim(rest.substr(0, op)));
                std::string value(trim(rest.substr(op + 2)));
                auto it = defines.find(name);
                // Values are compared as text, so "1" does not equal "01". An undefined name fails
                // `==` and passes `!=`.
                bool cond = it != defines.end() && it->second == value;
                if (!eq) cond = !cond;
                stack.push_back({on(), cond, on() && cond});
            } else if (word == "else") {
                if (stack.empty()) return fail("#else without #if");
                auto& b = stack.back();
                // With `SHADOWS` defined, its `#ifdef` arm has set `taken`, so the `#else` arm is
                // off.
                b.on = b.parent_on && !b.taken;
                b.taken = true;
            } else if (word == "endif") {
                if (stack.empty()) return fail("#endif without #if");
                stack.pop_back();
            } else if (!on()) {
                continue;
            } else if (word == "import") {
                std::string name(rest);
                auto it = modules.find(name);
                if (it == modules.end()) return fail(fmt::format("no shader module {}", name));
                for (const auto& m : importing) {
                    // Tested before `imported`, which already holds a module still being expanded:
                    // the other order would skip a cycle silently instead of reporting it.
                    if (m == name) return fail(fmt::format("shader module {} imports itself", name));
                }
                // A second import adds nothing, since GLSL refuses a function defined twice.
                if (!imported.insert(name).second) continue;
                importing.push_back(name);
                auto r = run(it->second, name);
                importing.pop_back();
                if (!r) return r;
            } else if (word == "define") {
                auto sp = rest.find_first_of(" \t");
                std::string name(sp == std::string_view::npos ? rest : rest.substr(0, sp));
                defines[name] = sp == std::string_view::npos ? "" : std::string(trim(rest.substr(sp)));
                // The line is kept too, because the GLSL compiler still has to expand the macro in
                // the code.
                out.append(line).push_back('\n');
            } else {
                out.append(line).push_back('\n');
            }
        }
        // Checked for each module as well, so an import cannot leave a branch open in its
        // importer.
        if (!stack.empty()) return std::unexpected(Error(fmt::format("{}: #if without #endif", where)));
        return {};
    }
};

}  // namespace

ShaderLibrary ShaderLibrary::with_builtins() {
    ShaderLibrary lib;
    lib.add("whorl::view", kView);
    lib.add("whorl::pbr", kPbr);
    lib.add("whorl::tonemap", kTonemap);
    lib.add("whorl::lights", kLights);
    return lib;
}

Result<std::string> ShaderLibrary::compose(std::string_view source,
                                           const std::map<std::string, std::string>& defines) const {
    // The defines go in here for the conditionals and into `head` as text for the GLSL compiler;
    // both are needed.
    Composer c{modules_, defines, {}, {}, {}};
    std::string head;
    for (const auto& [k, v] : defines) head += fmt::format("#define {} {}\n", k, v);
    // The caller's defines go right after #version, which must stay first.
    std::string_view body = source;
    auto first_end = source.find('\n');
    std::string_view first = source.substr(0, first_end);
    if (directive(first).first == "version") {
        c.out.append(first).push_back('\n');
        // Without the test, a source that is just a `#version` line would wrap `npos + 1` to 0 and
        // be emitted twice.
        body = first_end == std::string_view::npos ? std::string_view{} : source.substr(first_end + 1);
    }
    c.out += head;
    auto r = c.run(body, "shader");
    if (!r) return std::unexpected(r.error());
    return c.out;
}

}  // namespace whorl::gfx
