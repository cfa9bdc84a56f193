#pragma once
// The seam between the frame loop and what draws a frame, and the scene
// renderer behind it.
//
// The loop binds the window's back buffer, or an offscreen colour target for
// a frame that is captured or drawn at another size than the window's, calls
// `render_frame`, then shows the frame (copying the target into the window)
// and reads the target back for screenshots. `render_frame` draws into the
// currently bound framebuffer,
// `width` by `height` physical pixels, and leaves GL state as it found it.
//
// A frame: the plan (render_plan.hpp) is made on the CPU; each shadowed point
// light (four at most) renders its distance cube from the opaque casters in
// view; then the scene is drawn into a floating-point target of the camera's
// sample count: opaque and cut-out
// draws, a copy of the depth when the camera asks for one, transparent draws,
// and finally the resolve, which maps the linear light through one fixed
// exposure and a filmic curve into the 8-bit sRGB target. With no active
// camera a frame is a clear to the window's colour.
//
// GPU copies of meshes and textures are made on first use and remade when
// their asset is modified; at most `UploadBudget::bytes` of new copies are
// made in one frame (what waits is drawn in later frames).
//
// The folder src/whorl/gfx/ (the library `whorl_gfx`): window, input (`input`: key codes, button
// state, cursor; `platform_input` turns SDL events into it), screenshots and rendering (SDL2,
// OpenGL 3.3 core), the UI pass's input (`ui_render`: the draw list the UI layer fills, and the
// `UiMaterial` assets its material nodes name); CPU meshes and primitives (`mesh`), the standard
// material (`material`), glTF loading and scene spawning (`gltf`, tinygltf, included with its
// settings through `tiny_gltf.hpp` and compiled once in `tinygltf_impl.cpp`) and a small glTF
// writer for synthetic data (`gltf_write`), cameras (`camera`), lights and fog (`light`), the
// headless frame plan (`render_plan`: the draws of each pass in their order, each with its light
// set, a long draw cut into light cells and a batch into screen light tiles, and the walls drawn
// into depth ahead of shading; none of these changes a pixel) and its exact occlusion culling on
// the CPU (`occlusion`: a coarse conservative depth of the large opaque surfaces), the shader
// library (`shader_library`, with the lights of a draw and one light's falloff for custom
// materials, `whorl::lights`), custom and extended materials (`custom_material`,
// `extended_material`), the translator of effect formulas into GLSL (`fx_translate`), the GL
// renderer (`renderer`: one frame; its units share `renderer_internal.hpp`: the shaders and their
// variants `render_shaders`, the GPU copies `render_resources`, the standard draws `render_draws`,
// the custom materials `render_custom`, the shadow pass `render_shadows`) and its UI pass
// (`ui_pass`: draws the draw list after the resolve), both linking their programs through
// `gl_program`, which the window's loop also asks to release the driver's compiler after a frame
// that linked; SDL and GL stay behind its headers.
#include <array>
#include <cstdint>
#include <optional>

#include "whorl/app.hpp"
#include "whorl/world.hpp"

namespace whorl::gfx {

// The exposure applied before the filmic curve: one fixed value for every
// scene. It is tuned on the demo scene shot (build/shots/renderer_scene.png:
// a 1500 W torch light 1.1 m over the textured floor, ambient 0.25): the
// median floor within 0.5 to 0.9 m of the torch shows sRGB luma 120 of 255,
// perceptual mid-grey (L* 50); 1.0 gave 107.
inline constexpr float kExposure = 1.2f;

struct UploadBudget {
    std::uint64_t bytes = 64ull << 20;
};

// What the last frame drew (a resource the renderer updates).
struct RenderStats {
    std::uint32_t draw_calls = 0;
    std::uint32_t shadow_draws = 0;
    std::uint32_t depth_prepass_draws = 0;  // of the walls' depth ahead of shading
    // Custom material programs waiting to be compiled.
    std::uint32_t program_backlog = 0;
    std::uint32_t instances = 0;
    std::uint32_t occluded = 0;  // draws left out as hidden behind large surfaces
    std::uint32_t lights = 0;        // shown this frame
    std::uint32_t light_uploads = 0;  // light uniform uploads (one per change of set)
    std::uint64_t uploaded_bytes = 0;
    std::uint32_t msaa_samples = 0;     // of the scene target; 0: one sample a pixel
    std::uint32_t shadow_map_size = 0;  // side of the shadow cubes drawn; 0: none drawn
};

void render_frame(World& world, std::uint32_t width, std::uint32_t height);

// The linear RGBA the last frame left in the scene target at a pixel (from
// the bottom left), before the resolve sets alpha to one; none before the
// first frame or outside it. Needs the frame loop's context current (a
// system may call it). Tests of blend states read destination alpha here.
std::optional<std::array<float, 4>> scene_target_pixel(std::uint32_t x, std::uint32_t y);

// Frees the renderer's GL objects; the frame loop calls it while its context
// is still current.
void release_render_resources();

// Assets, glTF, animation and the renderer's resources.
struct RenderPlugin : Plugin {
    void build(App& app) override;
};

}  // namespace whorl::gfx
