/*
 * Fills a demo root with effect data: JSON tables, a WGSL text, painted PNG textures and one small
 * glTF mesh. The writers meet in effects.json. The library writer replaces that file whole, the
 * materials writer adds it only when absent, and the Pyroblast writer reads it, swaps ten entries
 * and writes it back. So the Pyroblast writer must run last, or its effects are lost to the plain
 * ones. A failed write ends a writer with false and leaves the files it has already written.
 */
#include "demo_data/art/effects.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "data_root/data_root.hpp"
#include "demo_data/art/pictures.hpp"
#include "demo_data/files.hpp"
#include "demo_data/maps.hpp"
#include "gs_sim/config/config_cache_gen.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/monsters/bt.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "whorl/audio/ogg_writer.hpp"
#include "whorl/files.hpp"
#include "whorl/gfx/gltf_write.hpp"
#include "whorl/gfx/screenshot.hpp"

namespace gs_demo {

namespace fs = std::filesystem;
using namespace gs_sim;
using whorl::gfx::GltfWriter;

// The monster ability effect table: one entry, so the client's count of it
// is not zero.
bool write_demo_monster_vfx(const fs::path& root) {
    // The effect library writer puts its own table at this same path, so the later of the two
    // calls decides what the file holds.
    return write_text(root / "recovered/effects/monster_vfx.json",
                      "{\n  \"GoblinAxe\": {\"GA_Attack\": \"FX_Slash\"}\n}\n");
}

namespace {

// ---- the effects: the effect materials with their generated formula
// module, the skill effect table and the effect names it uses, and two
// effect textures (a soft dot and a 2x2 flipbook).
constexpr std::string_view kDemoFxMaterials = R"({
  "materials": {
    "/Game/FX/Materials/M_AddDot": {"perm": 1, "blend": "Additive",
      "textures": [{"path": "fx/T_SoftDot.png"}]},
    "/Game/FX/Materials/M_LitSmoke": {"perm": 2, "lit": true,
      "textures": [{"path": "fx/T_Flipbook2x2.png"}]},
    "/Game/FX/Materials/M_SoftFade": {"perm": 3, "textures": [{"path": "fx/T_SoftDot.png", "clamp": true}]},
    "/Game/FX/Materials/M_Darken": {"perm": 0, "blend": "Modulate"},
    "/Game/FX/Materials/M_HeatHaze": {"skip": "uses refraction"},
    "/Game/FX/Materials/M_MissingTex": {"perm": 1, "blend": "Additive",
      "textures": [{"path": "fx/T_NotThere.png"}]},
    "/Game/FX/Materials/M_Looping": {"perm": 4}
  }
}
)";

// Four permutations in the formula language, the fourth with a loop.
constexpr std::string_view kDemoFxPerms = R"(// generated effect formulas (demo)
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
    return vec4<f32>(i.color.rgb, t.a * i.color.a * fx_soft(i.depth_delta, 20.0));
}
#endif
#if FX_PERM == 4
fn fx_material(i: FxIn) -> vec4<f32> {
    var s = 0.0;
    for (var k = 0; k < 4; k++) {
        s += 0.25;
    }
    return vec4f(s);
}
#endif
)";

// The demo classes' skill effects: the wizard's Pyroblast through every
// phase, Ice Armor as a buff, Blizzard's storm, a hit, the Fire staff, each
// socket class and a few refused entries.
constexpr std::string_view kDemoSkillVfx = R"({
  "skills": {
    "Pyroblast": {"triggers": [
      {"phase": "charge0", "effect": "pyro_charge_0", "socket": "Point_Weapon_Help05", "view": "1st"},
      {"phase": "charge1", "effect": "pyro_charge_1", "socket": "Point_Weapon_Help05"},
      {"phase": "charge2", "effect": "pyro_charge_2", "socket": "Point_Weapon_Help05"},
      {"phase": "hold1", "effect": "pyro_hold", "socket": "Bip001-HandRight"},
      {"phase": "reach2", "effect": "pyro_reach", "socket": "Bip001-HandLeft"},
      {"phase": "cast1", "effect": "pyro_cast", "socket": "Point_Weapon_Help05"},
      {"phase": "cast2", "effect": "pyro_cast_big", "socket": "Point_Weapon_Help05"},
      {"phase": "projectile", "effect": "pyro_missile"},
      {"phase": "impact", "effect": "pyro_impact"},
      {"phase": "burst", "effect": "pyro_burst"},
      {"phase": "cast", "effect": "pyro_never_on_use"},
      {"phase": "hold", "effect": "refused_bare_hold"},
      {"phase": "cast-1", "effect": "refused_sign"}]},
    "IceArmor": {"triggers": [
      {"phase": "buff", "effect": "ice_armor_aura", "socket": "root", "up_cm": 10},
      {"phase": "buff_self", "effect": "ice_armor_hands", "socket": "Bip001-HandLeft", "view": "1st"},
      {"phase": "buff_start", "effect": "ice_armor_start", "socket": "Head"},
      {"phase": "end", "effect": "ice_armor_end"}]},
    "Blizzard": {"triggers": [
      {"phase": "cast", "effect": "blizzard_cast", "socket": "ThunderCast"},
      {"phase": "area", "effect": "blizzard_storm"}]},
    "FlameShock": {"triggers": [
      {"phase": "hit", "effect": "flame_shock_hit"},
      {"phase": "cast", "effect": "flame_shock_cast", "socket": "Weapon_L", "view": "3rd"}]},
    "whirlwind": {"triggers": [{"phase": "cast", "effect": "refused_lower_case_key"}]}
  },
  "staffs": {
    "Fire": {"triggers": [
      {"phase": "aim", "effect": "staff_fire_aim", "view": "1st"},
      {"phase": "beam", "effect": "staff_fire_beam"},
      {"phase": "hit", "effect": "staff_fire_hit", "view": "3rd"},
      {"phase": "sparkle", "effect": "refused_phase"}]}
  }
}
)";

// Effect name and short material name; both library writers add the /Game/FX/Materials/ prefix.
// The size is fixed at 24: an extra row does not compile, while a missing one leaves an empty pair
// that would be written as an effect with an empty name. The last three rows belong to no skill or
// staff in the table above. The refused names and pyro_never_on_use of that table have no row
// here.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kDemoSkillEffects{{
    {"pyro_charge_0", "M_AddDot"}, {"pyro_charge_1", "M_AddDot"}, {"pyro_charge_2", "M_AddDot"},
    {"pyro_hold", "M_AddDot"}, {"pyro_reach", "M_AddDot"}, {"pyro_cast", "M_AddDot"},
    {"pyro_cast_big", "M_AddDot"}, {"pyro_missile", "M_AddDot"}, {"pyro_impact", "M_LitSmoke"},
    {"pyro_burst", "M_AddDot"}, {"ice_armor_aura", "M_SoftFade"}, {"ice_armor_hands", "M_AddDot"},
    {"ice_armor_start", "M_AddDot"}, {"ice_armor_end", "M_LitSmoke"}, {"blizzard_cast", "M_AddDot"},
    {"blizzard_storm", "M_SoftFade"}, {"flame_shock_hit", "M_AddDot"}, {"flame_shock_cast", "M_AddDot"},
    {"staff_fire_aim", "M_AddDot"}, {"staff_fire_beam", "M_AddDot"}, {"staff_fire_hit", "M_LitSmoke"},
    {"mace6002_ground_hit", "M_Darken"}, {"fx_soft_fade_floor", "M_SoftFade"}, {"fx_heat_haze", "M_HeatHaze"},
}};

// Keeps a value in 0 to 1 so that, scaled by 255, it fits a byte; converting an out-of-range float
// to an integer type is undefined. A NaN passes through unchanged, so callers must not divide by
// zero.
float unit_clamp(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

}  // namespace

// Works without the effect library writer: when effects.json is absent, it supplies a minimal one
// with an entry for each row of kDemoSkillEffects.
bool write_demo_effects(const fs::path& root) {
    const fs::path fx = root / "recovered/effects";
    // The JSON is joined by hand, so names in the table must hold no quotes or backslashes.
    std::string lib = "{\n";
    for (std::size_t i = 0; i < kDemoSkillEffects.size(); ++i) {
        const auto& [name, material] = kDemoSkillEffects[i];
        // These emitters carry no spawn or size, unlike the entries the effect library writes for
        // the same names. The comma is left off after the last row, since JSON allows no trailing
        // comma.
        lib += "  \"" + std::string(name) +
               "\": {\"emitters\": [{\"name\": \"main\", \"sim\": \"CPU\", \"lifetime\": [0.4, 0.8], "
               "\"renderer\": {\"type\": \"Sprite\", \"material\": \"/Game/FX/Materials/" +
               std::string(material) + "\"}}]}" + (i + 1 < kDemoSkillEffects.size() ? "," : "") + "\n";
    }
    lib += "}\n";
    // The chain stops at the first failure, so a later file is not tried once an earlier one could
    // not be written.
    if (!write_text(fx / "fx_materials.json", kDemoFxMaterials) ||
        !write_text(root / "assets/generated/effects/fx_perms.wgsl", kDemoFxPerms) ||
        !write_text(fx / "skill_vfx.json", kDemoSkillVfx)) {
        return false;
    }
    // The library file is shared with the effect library's own demo effects:
    // written only when nothing wrote it first.
    if (!fs::exists(fx / "effects.json") && !write_text(fx / "effects.json", lib)) return false;
    // White throughout, with the shape in alpha alone. The centre of 32 pixels lies between 15 and
    // 16, hence 15.5. Squaring the falloff softens the rim: pixel (15, 15) has a of about 0.954
    // and gets alpha 232, while a corner lies past distance 1 and clamps to 0.
    const auto dot = paint(32, 32, [](int x, int y) {
        const float dx = (static_cast<float>(x) - 15.5f) / 15.5f, dy = (static_cast<float>(y) - 15.5f) / 15.5f;
        const float a = unit_clamp(1.0f - std::sqrt(dx * dx + dy * dy));
        return Px{255, 255, 255, static_cast<std::uint8_t>(a * a * 255.0f)};
    });
    // Four frames, each a dot of its own colour and size.
    const auto book = paint(64, 64, [](int x, int y) {
        // Frames run left to right, then down: pixel (40, 10) is in frame 1, pixel (10, 40) in
        // frame 2.
        const int frame = (y / 32) * 2 + x / 32;
        // Radii are 6, 9, 12 and 15. The largest stays below the 15.5 from a cell's centre to its
        // edge, so no dot bleeds into the next frame.
        const float r = 6.0f + 3.0f * static_cast<float>(frame);
        const float dx = static_cast<float>(x % 32) - 15.5f, dy = static_cast<float>(y % 32) - 15.5f;
        const float a = unit_clamp(1.0f - std::sqrt(dx * dx + dy * dy) / r);
        // Green falls from 255 to 75 and blue rises from 0 to 180 over the four frames, both
        // within a byte. A fifth frame would still fit, a sixth would take green below zero.
        const auto g = static_cast<std::uint8_t>(255 - 60 * frame);
        return Px{255, g, static_cast<std::uint8_t>(60 * frame), static_cast<std::uint8_t>(a * 255.0f)};
    });
    const auto dot_png = whorl::gfx::encode_png(dot.width, dot.height, dot.rgba);
    const auto book_png = whorl::gfx::encode_png(book.width, book.height, book.rgba);
    std::error_code ec;
    // The material table names its textures relative to assets, so fx/T_SoftDot.png is found here.
    // T_NotThere.png, which M_MissingTex names, is deliberately not among the files written. The
    // error_code overload reports a failure without throwing, and the function's result comes from
    // the two writes.
    fs::create_directories(root / "assets/fx", ec);
    return write_bytes(root / "assets/fx/T_SoftDot.png", dot_png.data(), dot_png.size()) &&
           write_bytes(root / "assets/fx/T_Flipbook2x2.png", book_png.data(), book_png.size());
}

// ---- the wizard's Pyroblast, moment by moment: a warm glow growing at the
// staff's tip while it charges (dimmer ones at the hands), one flash at the
// tip when it is let go, a fireball with a trail of embers on each flying
// shot, and a flash of fire and smoke where a shot ends (bigger for the
// charged blast). They replace the plain steady sprites the other skill
// effects keep, in the library file both writers share.
bool write_demo_pyroblast_effects(const fs::path& root) {
    using J = nlohmann::ordered_json;
    // The file must already exist, written by either of the other two library writers; this
    // function does not create a library from nothing.
    const fs::path file = root / "recovered/effects/effects.json";
    J lib;
    {
        // The inner block closes the input before the same path is opened again for writing.
        std::ifstream in(file, std::ios::binary);
        // With exceptions turned off, a missing, empty or malformed file gives a discarded value,
        // which is not an object and so fails the test below before anything is overwritten.
        lib = J::parse(in, nullptr, false);
    }
    if (!lib.is_object()) return false;
    const std::string dot = "/Game/FX/Materials/M_AddDot", smoke = "/Game/FX/Materials/M_LitSmoke";
    // A fire colour over a particle's life: white-hot, orange, then out.
    const J fire = {{"over_life", {{0, 1, 0.75, 0.4, 1}, {0.4, 1, 0.42, 0.1, 0.9}, {1, 0.8, 0.15, 0.02, 0}}}};
    // A steady emitter whose size is drawn between lo and hi. With lifetimes of 0.25 to 0.45, a
    // rate of 30 keeps about ten particles alive. The colour rows of fire hold the time first,
    // then red, green, blue and alpha.
    auto glow = [&](double rate, double lo, double hi) {
        return J{{"name", "glow"}, {"sim", "CPU"}, {"lifetime", {0.25, 0.45}}, {"spawn", {{"rate", rate}}},
                 {"velocity", {{"speed", {2, 8}}}}, {"size", {{"initial", {lo, hi}}, {"over_life", {{0, 0.6}, {0.3, 1}, {1, 0.4}}}}},
                 {"color", fire}, {"renderer", {{"type", "Sprite"}, {"material", dot}}},
                 // Held at the tip while the staff moves.
                 {"local_space", true}};
    };
    // Turns an emitter into a single burst of count particles at time 0. Assigning spawn replaces
    // the whole object, so a rate set earlier would be gone. The emitter comes in by value, so the
    // caller's copy is untouched.
    auto once = [](J e, int count) {
        e["spawn"] = {{"loop_duration", 0.3}, {"lifecycle", {{"final_state", 1}}}, {"bursts", {{{"count", count}, {"time", 0}}}}};
        return e;
    };
    // The slowest spark has 0.4 of the given speed: 250 gives a range of 100 to 250. The spread
    // keeps the burst from looking like a ring.
    auto sparks = [&](int count, double speed) {
        return once(J{{"name", "sparks"}, {"sim", "CPU"}, {"lifetime", {0.3, 0.6}},
                      {"velocity", {{"speed", {speed * 0.4, speed}}}}, {"drag", 2.0}, {"size", {{"initial", {4, 9}}}},
                      {"color", fire}, {"renderer", {{"type", "Sprite"}, {"material", dot}}}},
                    count);
    };
    // Equal bounds for lifetime and for size make the sprites of one flash grow and fade together.
    // The flashes of 35 and 55 at the staff use two sprites, those of 150 and 220 at the shot's
    // end use three.
    auto flash = [&](double size, double life) {
        return once(J{{"name", "flash"}, {"sim", "CPU"}, {"lifetime", {life, life}},
                      {"size", {{"initial", {size, size}}, {"over_life", {{0, 0.5}, {0.25, 1}, {1, 1.2}}}}},
                      {"color", {{"over_life", {{0, 1, 0.85, 0.55, 1}, {0.5, 1, 0.5, 0.15, 0.8}, {1, 1, 0.25, 0.05, 0}}}}},
                      {"renderer", {{"type", "Sprite"}, {"material", dot}}}},
                    size > 100 ? 3 : 2);
    };
    // Starts between half and full size and swells by 1.4 while its alpha falls to 0: a puff of
    // 120 begins its range at 60 to 120 and could reach 168.
    auto puff = [&](double size) {
        return once(J{{"name", "smoke"}, {"sim", "CPU"}, {"lifetime", {0.8, 1.2}}, {"velocity", {{"speed", {20, 50}}}},
                      {"size", {{"initial", {size * 0.5, size}}, {"over_life", {{0, 0.6}, {1, 1.4}}}}},
                      {"color", {{"over_life", {{0, 0.3, 0.25, 0.22, 0.6}, {1, 0.2, 0.2, 0.2, 0}}}}},
                      {"renderer", {{"type", "Sprite"}, {"material", smoke}}}},
                    4);
    };
    // The list is converted as a container, so an effect with one emitter still gets an array of
    // one and not a bare object.
    auto effect = [](std::initializer_list<J> emitters) { return J{{"emitters", J(emitters)}}; };
    // The three charge steps meet without overlapping: 14 to 20, 20 to 28, 28 to 38. The upper
    // size of one is the lower size of the next, so the glow grows with the charge. Assigning to a
    // name already in the library keeps its place, since ordered_json holds insertion order.
    lib["pyro_charge_0"] = effect({glow(30, 14, 20)});
    lib["pyro_charge_1"] = effect({glow(36, 20, 28)});
    lib["pyro_charge_2"] = effect({glow(40, 28, 38)});
    lib["pyro_hold"] = effect({glow(16, 6, 10)});
    lib["pyro_reach"] = effect({glow(16, 8, 12)});
    lib["pyro_cast"] = effect({flash(35, 0.6), sparks(14, 250)});
    lib["pyro_cast_big"] = effect({flash(55, 0.7), sparks(24, 350)});
    // A copy of a glow, changed below; the name must differ because the missile holds both
    // emitters.
    J trail = glow(40, 14, 24);
    trail["name"] = "trail";
    trail["lifetime"] = {0.35, 0.55};
    trail["local_space"] = false;
    // The core rides with the shot; the trail's embers stay where they left it.
    lib["pyro_missile"] = effect({glow(30, 30, 40), trail});
    // Both endings share the same three parts. The burst for the charged blast is larger in each:
    // flash 220 against 150, forty sparks against twenty, smoke 120 against 50.
    lib["pyro_impact"] = effect({flash(150, 0.7), sparks(20, 400), puff(50)});
    lib["pyro_burst"] = effect({flash(220, 0.8), sparks(40, 700), puff(120)});
    // The whole library goes back, including the entries this function did not touch.
    return write_text(file, lib.dump(1) + "\n");
}

// ---- the effect library: about twenty-five effects in a file whose keys are
// out of order, the textures they draw with, the monster effect tables, the
// torches of the crypt's floors and the escape points' effects.
bool write_demo_effect_library(const fs::path& root) {
    using J = nlohmann::ordered_json;
    // Common base for the sprite emitters; texture is a bare name, so T_Glow becomes
    // /Game/FX/Textures/T_Glow.png. What extra holds is laid over these defaults.
    auto sprite = [](std::string name, std::string texture, J extra) {
        J e = {{"name", std::move(name)}, {"sim", "CPU"}, {"lifetime", {0.3, 0.6}},
               {"renderer", {{"type", "Sprite"}, {"texture", "/Game/FX/Textures/" + texture + ".png"}}}};
        // A JSON merge patch merges objects key by key but replaces arrays whole. A renderer of
        // just a blend therefore keeps the type and texture set above, while a new lifetime pair
        // takes the place of 0.3 to 0.6. A null in extra would delete the key.
        e.merge_patch(extra);
        return e;
    };
    // Twenty-four particles thrown within 70 degrees of the z axis and pulled back by negative
    // gravity. The 4 by 4 subuv matches the spark flipbook painted below, so the two must change
    // together.
    const J burst = {{"spawn", {{"loop_duration", 0.2}, {"lifecycle", {{"final_state", 1}}}, {"bursts", {{{"count", 24}, {"time", 0}}}}}},
                     {"velocity", {{"speed", {150, 450}}, {"cone", {{"axis", {0, 0, 1}}, {"max_angle_deg", 70}}}}},
                     {"gravity", -600}, {"drag", 1.5}, {"size", {{"initial", {3, 6}}}},
                     {"renderer", {{"subuv", {4, 4}}, {"subuv_blend", true}}},
                     {"color", {{"over_life", {{0, 4, 2.5, 1, 1}, {1, 2, 0.5, 0.1, 0}}}}}};
    // Colours are linear: a smoke of 0.03 draws as a dark grey, darker than
    // the lit walls behind it.
    const J puff = {{"spawn", {{"loop_duration", 0.5}, {"lifecycle", {{"final_state", 1}}}, {"bursts", {{{"count", 6}, {"time", 0}}}}}},
                    {"lifetime", {0.8, 1.4}}, {"velocity", {{"speed", {20, 60}}}}, {"size", {{"initial", {30, 60}}, {"over_life", {{0, 0.5}, {1, 1.5}}}}},
                    {"renderer", {{"blend", "Translucent"}}},
                    {"color", {{"over_life", {{0, 0.035, 0.03, 0.028, 0.85}, {1, 0.03, 0.03, 0.03, 0}}}}}};
    // Alpha starts and ends at 0, so particles fade in and out instead of popping while the
    // emitter runs steadily.
    const J glow = {{"spawn", {{"rate", 6}}}, {"lifetime", {0.5, 0.8}}, {"size", {{"initial", {40, 60}}}},
                    {"color", {{"over_life", {{0, 1, 0.6, 0.25, 0}, {0.3, 1, 0.6, 0.25, 0.8}, {1, 1, 0.4, 0.1, 0}}}}}};
    auto light = [](double r, double g, double b, double radius, bool loops) {
        J l = {{"name", "light"}, {"lifetime", {0.5, 0.5}},
               {"light", {{"color_initial", {r, g, b}}, {"radius_cm", radius}}}};
        // The loop is as long as the light's lifetime of 0.5, so a one-shot light goes out with
        // its loop. A looping light gets no spawn key at all.
        if (!loops) l["spawn"] = {{"lifecycle", {{"final_state", 1}}}, {"loop_duration", 0.5}};
        return l;
    };
    // The array is stated outright, so one emitter still gives a list of one.
    auto one = [](J e) { return J{{"emitters", J::array({std::move(e)})}}; };
    J lib = J::object();
    // Written in an order of their own, not sorted.
    lib["torch_flame"] = {{"emitters", {sprite("flame", "T_Glow", glow), light(1, 0.6, 0.3, 600, true),
                                        sprite("smoke", "T_Puff", {{"spawn", {{"rate", 2}}}, {"lifetime", {1.5, 2.5}},
                                                                   {"velocity", {{"speed", {30, 50}}, {"cone", {{"max_angle_deg", 10}}}}},
                                                                   {"size", {{"initial", {20, 40}}}}, {"renderer", {{"blend", "Translucent"}}},
                                                                   {"color", {{"over_life", {{0, 0.03, 0.03, 0.03, 0.5}, {1, 0.03, 0.03, 0.03, 0}}}}}})}}};
    // The sys: keys end in the last part of a system path: the placed torches name
    // /Game/FX/FX_Torch_Wall. The value is a copy, so a later change to torch_flame would not
    // reach it.
    lib["sys:FX_Torch_Wall"] = lib["torch_flame"];
    lib["hit_generic"] = {{"emitters", {sprite("sparks", "T_Spark_4x4", burst), light(1, 0.7, 0.4, 300, false)}}};
    lib["hit_crit"] = one(sprite("flash", "T_Glow", {{"spawn", {{"loop_duration", 0.1}, {"lifecycle", {{"final_state", 1}}}, {"bursts", {{{"count", 1}, {"time", 0}}}}}},
                                                     {"size", {{"initial", {80, 80}}}}, {"color", {{"over_life", {{0, 2, 2, 1.5, 1}, {1, 1, 1, 1, 0}}}}}}));
    lib["hit_flesh_slash"] = one(sprite("blood", "T_Puff", puff));
    lib["hit_flesh_blunt"] = one(sprite("dust", "T_Puff", puff));
    lib["hit_bone_broken"] = one(sprite("chips", "T_Spark_4x4", burst));
    // Built without sprite, so it gets no lifetime, and it has no spawn either: a GPU emitter with
    // little more than a renderer.
    lib["hit_metal_sparks"] = one({{"name", "gpu_sparks"}, {"sim", "GPU"},
                                   {"renderer", {{"type", "Sprite"}, {"texture", "/Game/FX/Textures/T_Streak.png"}}}});
    lib["projectile_fire_impact"] = {{"emitters", {sprite("fire", "T_Spark_4x4", burst), sprite("smoke", "T_Puff", puff)}}};
    lib["projectile_ice_impact"] = one(sprite("ice", "T_Glow", burst));
    lib["trap_fire_burn"] = one(sprite("burn", "T_Glow", glow));
    lib["goblin_shaman_cast"] = one(sprite("cast", "T_Glow", glow));
    // The patch turns the trail's renderer from Sprite to Ribbon and keeps the T_Streak texture.
    // The ribbon narrows from 16 to 3 over its life.
    lib["goblin_shaman_missile"] = {{"emitters", {sprite("core", "T_Glow", glow),
                                                  sprite("trail", "T_Streak", {{"renderer", {{"type", "Ribbon"}}}, {"spawn", {{"rate", 30}}},
                                                                              {"ribbon_width_over_life", {{0, 16}, {1, 3}}},
                                                                              {"color", {{"over_life", {{0, 2, 1.8, 1.4, 1}, {1, 1, 0.5, 0.2, 0}}}}}})}}};
    lib["goblin_shaman_hit"] = one(sprite("hit", "T_Spark_4x4", burst));
    lib["skeleton_wizard_missile"] = one(sprite("core", "T_Glow", glow));
    // The two portals share one sprite, so the light's colour is all that tells them apart.
    lib["portal_red"] = {{"emitters", {sprite("swirl", "T_Glow", glow), light(1, 0.2, 0.1, 500, true)}}};
    lib["portal_blue"] = {{"emitters", {sprite("swirl", "T_Glow", glow), light(0.2, 0.4, 1, 500, true)}}};
    lib["altar_relive"] = one(sprite("rise", "T_Glow", glow));
    // A beam lays out the points it spawns in a frame along its line and
    // drops the last frame's: it needs several a frame at any frame rate.
    lib["totem_summon_line"] = one(sprite("line", "T_Streak", {{"renderer", {{"type", "Ribbon"}}}, {"spawn", {{"rate", 600}}},
                                                              {"ribbon_width", {0, 0, 8}}, {"color_along", {{0, 1, 1, 1, 1}, {1, 0.5, 0.5, 1, 1}}}}));
    // Points are spawned by distance, not time: 40 per 100 cm is one every 2.5 cm, so a fast swing
    // has the same spacing as a slow one.
    lib["sword_swing_trail"] = one(sprite("swing", "T_Streak", {{"renderer", {{"type", "Ribbon"}}}, {"spawn", {{"per_unit", {{"per_100cm", 40}}}}},
                                                               {"lifetime", {0.2, 0.25}}}));
    // The mesh path is relative to assets and must match the file written at the end of this
    // function; the T_Rock texture is painted below.
    lib["debris_fall"] = one({{"name", "rocks"}, {"sim", "CPU"}, {"lifetime", {1.0, 1.5}},
                              {"spawn", {{"loop_duration", 0.2}, {"lifecycle", {{"final_state", 1}}}, {"bursts", {{{"count", 8}, {"time", 0}}}}}},
                              {"velocity", {{"speed", {100, 250}}, {"cone", {{"max_angle_deg", 40}}}}}, {"gravity", -980},
                              {"renderer", {{"type", "Mesh"}, {"texture", "/Game/FX/Textures/T_Rock.png"}, {"blend", "Masked"}, {"mesh_glb", {"fx/SM_Debris.glb"}}}},
                              {"color", {{"initial", {0.1, 0.085, 0.07, 1}}}}});
    // A copy, since burst is shared by other effects. It sets a lifetime of its own, shorter than
    // the default from sprite, so the smoke follows sooner.
    J short_burst = burst;
    short_burst["lifetime"] = {0.2, 0.3};
    // The smoke has no rate or burst: it is spawned by the death events of the emitter named in
    // source_emitter. That name must stay equal to the first emitter's, or the smoke has no
    // source.
    lib["sparks_to_smoke"] = {{"emitters", {sprite("sparks", "T_Spark_4x4", short_burst),
                                            sprite("smoke", "T_Puff", {{"lifetime", {0.6, 0.9}}, {"renderer", {{"blend", "Translucent"}}},
                                                                       {"spawn", {{"events", {{{"mode", 1}, {"source_event", "DeathEvent"}, {"source_emitter", "sparks"},
                                                                                               {"spawn_number", 1}, {"max_events_per_frame", 0}}}}}},
                                                                       {"color", {{"over_life", {{0, 0.03, 0.03, 0.03, 0.6}, {1, 0.03, 0.03, 0.03, 0}}}}}})}}};
    lib["ember_no_lifetime"] = one({{"name", "ember"}, {"sim", "GPU"}, {"gpu_modules", {"GravityForce"}},
                                    {"renderer", {{"type", "Sprite"}, {"texture", "/Game/FX/Textures/T_Glow.png"}}}});
    // The emitter's name is the only thing unusual here: an empty patch leaves the sprite defaults
    // as they are.
    lib["reject_refraction"] = one(sprite("Refraction_01", "T_Glow", J::object()));
    lib["reject_disabled"] = one(sprite("off", "T_Glow", {{"enabled", false}}));
    // This function writes no SM_None.glb, so the mesh path leads nowhere. The lifetime is a
    // single number here, not a pair.
    lib["reject_missing_mesh"] = one({{"name", "gone"}, {"lifetime", 1}, {"renderer", {{"type", "Mesh"}, {"mesh_glb", {"fx/SM_None.glb"}}}},
                                      {"color", {{"initial", {1, 1, 1, 1}}}}});
    // These names are the ones the escape points, the shaman's bolt and the cast montage below
    // refer to by system path.
    lib["sys:FX_Escape_Glow"] = lib["portal_blue"];
    lib["sys:goblin_shaman_missile"] = lib["goblin_shaman_missile"];
    lib["sys:NS_Shaman_Hand"] = one(sprite("hand", "T_Glow", glow));
    // The skill effects of the effect materials' demo keep their names.
    // They emit steadily, so a skill's phase shows while it lasts; the floor
    // fade's sprites are large enough to cut the floor.
    for (const auto& [name, material] : kDemoSkillEffects) {
        // The floor effect trades number for size: six sprites a second of 60 to 90, against
        // fourteen of 15 to 30. With a mean lifetime of 0.6 that keeps about four alive instead of
        // about eight.
        const bool floor = name == "fx_soft_fade_floor";
        lib[std::string(name)] = {{"emitters", {{{"name", "main"}, {"sim", "CPU"}, {"lifetime", {0.4, 0.8}},
                                                 {"spawn", {{"rate", floor ? 6 : 14}}},
                                                 {"size", {{"initial", floor ? J{60, 90} : J{15, 30}}}},
                                                 {"renderer", {{"type", "Sprite"}, {"material", "/Game/FX/Materials/" + std::string(material)}}}}}}};
    }
    const fs::path fx = root / "recovered/effects";
    // Written without looking for an existing file. With write_demo_effects this version stays in
    // either order: run first, it is found and left alone; run second, it replaces the minimal
    // one.
    if (!write_text(fx / "effects.json", lib.dump(1) + "\n")) return false;
    // The shaman's cast montage on the figure's hand (and a bone it lacks).
    J hand_fx = {{"system", "/Game/FX/NS_Shaman_Hand"}, {"start", 0.2}, {"duration", 1.5}};
    // The arrays must be spelled out. A plain braced list of pairs that begin with a string would
    // become a JSON object keyed by bone name, and the chain's order and shape would be lost.
    hand_fx["chain"] = J::array({J::array({"Bip001-R-Finger", J::array({0, 0, 0})}), J::array({"Head", J::array({0, 0, 5})})});
    J monster_vfx = J::object();
    monster_vfx["AM_Goblin_Shaman_Summon"] = J::array({hand_fx});
    J bolt = J::object();
    bolt["niagara"] = J::array({J{{"system", "/Game/FX/goblin_shaman_missile"}, {"scale", {1, 1, 1}}},
                                J{{"system", "/Game/FX/NS_Shaman_Hand"}, {"location", {-20, 0, 0}}, {"scale", {0.5, 0.5, 0.5}}}});
    // The sound values are lists, each with one name here.
    bolt["sounds"] = J{{"LaunchSound", {"Play_Shaman_Launch"}}, {"LoopSound", {"Play_Shaman_Loop"}},
                       {"WooshSounds", {"Play_Shaman_Woosh"}}};
    J actor_vfx = J::object();
    // The lookup goes in two steps: the montage names an actor, and the actor's name is the key to
    // its effects and sounds under actors. Both spellings of BP_ShamanBolt_C must agree.
    actor_vfx["abilities"]["AM_Goblin_Shaman_Summon"] = J::array({J{{"actor", "BP_ShamanBolt_C"}, {"via", "SpawnActor"}}});
    actor_vfx["actors"]["BP_ShamanBolt_C"] = bolt;
    if (!write_text(fx / "monster_vfx.json", monster_vfx.dump(1) + "\n") ||
        !write_text(fx / "monster_actor_vfx.json", actor_vfx.dump(1) + "\n"))
        return false;
    // Torches: forty in the first floor's hall, a few on the second; one
    // escape point per floor.
    for (const std::string_view floor : {"L_Dungeon_Official_01", "L_Dungeon_Official_02"}) {
        J placed = J::array();
        // Forty torches fill four rows of ten; eight fill part of the first row.
        const int n = floor.ends_with("01") ? 40 : 8;
        // The offsets centre the full grid on the origin: torch 0 stands at (-1350, -600) and
        // torch 39 at (1350, 600), at height 180. The rotation's nine numbers are an identity
        // matrix.
        for (int i = 0; i < n; ++i)
            placed.push_back({{"system", "/Game/FX/FX_Torch_Wall"}, {"pos", {(i % 10) * 300 - 1350, (i / 10) * 400 - 600, 180}},
                              {"rot", {1, 0, 0, 0, 1, 0, 0, 0, 1}}, {"scale", {1, 1, 1}}});
        // No sys:NS_NotInLibrary key is written, so each floor has one placement whose system the
        // library lacks. It has no position or rotation either.
        placed.push_back({{"system", "/Game/FX/NS_NotInLibrary"}});
        // One point at the origin with its glow 20 above it, resolved through the
        // sys:FX_Escape_Glow entry.
        const J escapes = {{{"point", {0, 0, 0}}, {"effects", {{{"system", "/Game/FX/FX_Escape_Glow"}, {"pos", {0, 0, 20}}}}}}};
        if (!write_text(root / "recovered/maps" / (std::string(floor) + "-vfx.json"), placed.dump(1) + "\n") ||
            !write_text(root / "recovered/maps" / (std::string(floor) + "-escape-vfx.json"), escapes.dump(1) + "\n"))
            return false;
    }
    // The textures: a 4 x 4 spark flipbook, a puff, a streak and a glow, with
    // the additive and mesh variants of the glow and the puff.
    const auto spark = paint(64, 64, [](int x, int y) {
        // Sixteen frames in reading order: pixel (20, 40) is in frame 9.
        const int frame = (y / 16) * 4 + x / 16;
        // The spark shrinks from radius 7 to 1.75. The first radius is below the 7.5 from a cell's
        // centre to its edge, which keeps neighbouring frames apart.
        const float r = 7.0f - 0.35f * static_cast<float>(frame);
        const float dx = static_cast<float>(x % 16) - 7.5f, dy = static_cast<float>(y % 16) - 7.5f;
        const float a = unit_clamp(1.0f - std::sqrt(dx * dx + dy * dy) / r);
        return Px{255, static_cast<std::uint8_t>(230 - 8 * frame), 120, static_cast<std::uint8_t>(a * 255.0f)};
    });
    // A grey dot whose alpha falls off by the given power: 1 gives the puff a straight fade, 2
    // gives the glow a tighter core.
    auto round = [](std::uint8_t c, float power) {
        return paint(32, 32, [c, power](int x, int y) {
            const float dx = (static_cast<float>(x) - 15.5f) / 15.5f, dy = (static_cast<float>(y) - 15.5f) / 15.5f;
            const float a = std::pow(unit_clamp(1.0f - std::sqrt(dx * dx + dy * dy)), power);
            return Px{c, c, c, static_cast<std::uint8_t>(a * 255.0f)};
        });
    };
    const auto streak = paint(32, 8, [](int x, int y) {
        // Alpha is the product of a fade across the width and a ramp along the length. Rows 0 and
        // 7 are fully clear; the ramp starts at 0.2 and reaches 1 near x = 25, so the tail end
        // stays faintly visible.
        const float a = unit_clamp(1.0f - std::fabs(static_cast<float>(y) - 3.5f) / 3.5f) *
                        unit_clamp(static_cast<float>(x) / 31.0f + 0.2f);
        return Px{255, 240, 200, static_cast<std::uint8_t>(a * 255.0f)};
    });
    // The debris' stone: opaque, mottled.
    const auto rock = paint(8, 8, [](int x, int y) {
        // The remainder of 0 to 4 gives five greys from 150 to 230, within a byte. The pattern
        // comes from the coordinates alone, so the pixels are the same on each run.
        const auto c = static_cast<std::uint8_t>(150 + ((x * 7 + y * 13) % 5) * 20);
        return Px{c, c, c, 255};
    });
    // The prepared variants are found by the texture's file name alone.
    const std::pair<std::string, whorl::gfx::Image> images[] = {
        {"T_Spark_4x4.png", spark}, {"T_Puff.png", round(200, 1.0f)}, {"T_Streak.png", streak}, {"T_Glow.png", round(255, 2.0f)},
        {"T_Rock.png", rock}};
    for (const auto& [file, img] : images) {
        // Encoded once, and the same bytes are stored under all four prefixes: the variants differ
        // in name, not in pixels. Five images make twenty files.
        const auto png = whorl::gfx::encode_png(img.width, img.height, img.rgba);
        for (const char* prefix : {"", "add_", "geo_", "geo_add_"}) {
            const fs::path path = root / "assets/generated/effects" / (std::string(prefix) + file);
            std::error_code ec;
            fs::create_directories(path.parent_path(), ec);
            if (!write_bytes(path, png.data(), png.size())) return false;
        }
    }
    // Material overrides: the keys are source material paths as the glTF
    // extras name them.
    const J overrides = {{"/Game/Demo/Materials/M_Grate", {{"alpha", "mask"}, {"clip", 0.5}, {"double_sided", true}}},
                         {"/Game/Demo/Materials/M_Lamp", {{"emissive", {4, 2.5, 1}}}},
                         {"/Game/Demo/Materials/M_Stone", {{"tint", {0.8, 0.75, 0.7}}}}};
    // Keyed by mesh name, unlike the overrides, which are keyed by material path.
    const J unresolved = {{"SM_Demo_Pool", {{"look", "water"}, {"color", {0.1, 0.3, 0.6}}}},
                          {"SM_Demo_Proxy", {{"look", "hidden"}}}};
    if (!write_text(root / "recovered/materials/overrides.json", overrides.dump(1) + "\n") ||
        !write_text(root / "recovered/materials/unresolved_meshes.json", unresolved.dump(1) + "\n"))
        return false;
    // Debris: twelve triangles.
    GltfWriter w;
    // A plain base colour with no texture; the debris effect names its own texture in its
    // renderer.
    GltfWriter::MaterialDesc stone;
    stone.name = "Debris";
    stone.base_color = {0.5f, 0.45f, 0.4f, 1.0f};
    // The writer's indices chain the parts together: the material goes into the mesh, the mesh
    // into the node and the node into the scene, so each has to be added before the one that uses
    // it.
    const int mesh = w.add_mesh("SM_Debris", {{whorl::gfx::cuboid(glm::vec3(0.06f, 0.04f, 0.05f)), w.add_material(stone)}});
    w.add_scene({w.add_node({.name = "SM_Debris", .mesh = mesh})});
    std::error_code ec;
    fs::create_directories(root / "assets/fx", ec);
    // Stored under assets/fx, where debris_fall's fx/SM_Debris.glb points. This last write decides
    // the result once the earlier ones have succeeded.
    return write_bytes(root / "assets/fx/SM_Debris.glb", w.glb());
}

}  // namespace gs_demo
