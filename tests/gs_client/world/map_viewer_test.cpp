// The developer map viewer on a small data root of its own: from a player
// start (the last when the index is beyond the list), walking with a missing
// collision cache, and from above with the placement markers.
//
// The process's data root is resolved once per process, so each case runs in
// a process of its own (a re-run of this binary for that case alone).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <unistd.h>

#include <fmt/format.h>
#include <glm/gtc/epsilon.hpp>

#include "../client_fixture.hpp"
#include "support/child_run.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/world/ground_aim.hpp"
#include "gs_client/world/map_view.hpp"
#include "gs_sim/maps/map.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

namespace fs = std::filesystem;

// Viewer asks for the map by the short name "01", which has to lead to this level; the log checks
// spell the full name.
constexpr const char* kLevel = "L_Dungeon_Official_01";

// Creates the missing parent folders first, since opening a file in a folder that does not exist
// would fail. The stream is a temporary, so the file is flushed and closed when the statement
// ends.
void write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Writes the small data root both cases share and returns its path. No collision cache is written,
// which the walking case depends on. The folder carries the process id and is emptied first, so
// leftovers of an earlier run cannot leak in.
fs::path make_root() {
    const fs::path root =
        fs::path(GS_BINARY_DIR) / "test_scratch" / fmt::format("map_viewer_{}", static_cast<long>(::getpid()));
    fs::remove_all(root);
    const std::string maps = fmt::format("recovered/maps/{}", kLevel);
    write(root / fmt::format("assets/maps/Gloomspindle/Plugins/GameFeatures/ZhqMaps/Content/Scenes/{}/{}.gltf",
                             gs_sim::level_family_name(kLevel), kLevel),
          "{}");
    // Two starts with different positions and yaws, so that the checks can tell the last from the
    // first.
    write(root / (maps + "-starts.json"), R"([{"pos":[100,200,300],"yaw":90},{"pos":[1000,-500,20],"yaw":-45}])");
    // Seven records, of which five earn a marker: the unknown category and the trap with only two
    // coordinates are passed over. The two player starts share a place but differ in waiting,
    // which must give them different materials.
    write(root / (maps + "-placement.json"),
          R"([{"pos":[0,0,0],"cat":"chest"},{"pos":[100,0,0],"cat":"chest"},
              {"pos":[0,100,0],"cat":"player_start","waiting":true},{"pos":[0,100,0],"cat":"player_start"},
              {"pos":[5,5,5],"cat":"unknown"},{"pos":[5,5],"cat":"trap"},{"pos":[1,2,3],"cat":"monster"}])");
    // In centimetres: 4000 wide and 4000 deep, centred on x = 1000, y = 0. The camera checks of
    // the view from above follow from these numbers.
    write(root / (maps + "-info.json"), R"({"min":[-1000,-2000,0],"max":[3000,2000,0]})");
    write(root / (maps + "-lights.json"),
          R"([{"pos":[0,0,100],"Intensity":2},{"pos":[0,0,200],"kind":"spot","AttenuationRadius":500},
              {"pos":[0,0,300],"Intensity":0}])");
    return root;
}

// A test client with the map viewer already run on it. The constructor does all the work, so a log
// capture has to exist before a Viewer is made.
struct Viewer {
    testing::Client c;
    whorl::Entity camera;
    Viewer(bool top, bool walk, std::uint64_t start) {
        // The mesh and material stores are added only where the client has none, so that existing
        // ones and their handles are not replaced.
        if (!c.world().has_resource<whorl::Assets<whorl::gfx::Mesh>>()) whorl::gfx::init_meshes(c.app);
        if (!c.world().has_resource<whorl::Assets<whorl::gfx::StandardMaterial>>())
            c.app.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
        c.frames(1);
        // The client's own camera.
        std::optional<whorl::Entity> found;
        whorl::query<whorl::Entity, whorl::With<whorl::gfx::Camera3d>>(c.world()).for_each(
            [&](whorl::Entity e) { found = e; });
        // Falls back to a camera of its own if the query found none. With several, the last one
        // visited would be used.
        camera = found ? *found : c.world().spawn(whorl::gfx::Camera3d{}, whorl::Transform{});
        c.world().insert_resource(MapViewer{std::string("01"), start, top, walk});
        // Drops whatever the client queued during its first frame. Commands found after the next
        // line then come from the viewer, which is what the checks for an empty queue rely on.
        c.res<gs_sim::CommandQueue>().commands.clear();
        map_view_viewer(c.world());
    }
};

// Runs one case and returns one line for each check that failed, or an empty string. Failures are
// gathered as text because the case runs in a child process whose result is that string.
std::string run_case(int which) {
    std::string failures;
    // Notes a failure and carries on, so one run reports all the checks that went wrong.
    auto expect = [&](bool ok, const std::string& what) {
        if (!ok) failures += what + "\n";
    };
    testing::LogLines log;
    if (which == 0) {
        // A start index beyond the list: the last start; walking without a collision cache.
        Viewer v(false, true, 9);
        const auto t = v.c.world().get<whorl::Transform>(v.camera)->translation;
        // The start at 1000, -500, 20 cm becomes x = 10 m and z = -5 m, as the map's y is the
        // view's z. The height is 20 + 80.773 cm, about 1.008 m.
        expect(glm::all(glm::epsilonEqual(t, glm::vec3(10.0f, (20.0f + 80.773f) * 0.01f, -5.0f), 1e-4f)),
               fmt::format("the eye above the last start, at {} {} {}", t.x, t.y, t.z));
        // The file's yaw is in degrees; the factor is pi / 180, giving about -0.785 radians.
        expect(std::abs(v.c.res<LookAngles>().yaw - -45.0f * 0.017453292f) < 1e-6f, "its yaw");
        expect(v.c.res<LookAngles>().pitch == -0.05f, "a slight look down");
        expect(log.matching(fmt::format("map {}: 2 player starts", kLevel)).size() == 1, "the starts are counted");
        expect(log.matching(fmt::format("ERROR gs_client::map_view: map {}: ", kLevel)).size() == 1,
               "a missing collision cache is one error line");
        expect(v.c.res<gs_sim::CommandQueue>().commands.empty(), "and no player is spawned");
    } else {
        Viewer v(true, false, 0);
        std::size_t spheres = 0;
        // Holds handle indices, so markers that share a material count once.
        std::set<std::uint64_t> materials;
        // The markers, not the bodies every client has from its start (the
        // aiming rings, the parts held before the camera).
        whorl::query<const whorl::gfx::Mesh3d&, const whorl::gfx::MeshMaterial3d&, whorl::Without<AimRing>,
                     whorl::Without<whorl::Parent>>(v.c.world())
            .for_each([&](const whorl::gfx::Mesh3d&, const whorl::gfx::MeshMaterial3d& m) {
                ++spheres;
                materials.insert(m.handle.id().index);
            });
        // Two chests, two player starts and one monster.
        expect(spheres == 5, fmt::format("a marker for each placement of a known category ({})", spheres));
        // Chest, monster, player start and waiting player start: the two chests share one.
        expect(materials.size() == 4, fmt::format("one material per category, waiting apart ({})", materials.size()));
        const auto* p = v.c.world().get<whorl::gfx::Projection>(v.camera);
        // Null both when the camera has no projection and when it has one of another kind, so
        // either ends in a failed check rather than a bad read.
        const auto* ortho = p ? std::get_if<whorl::gfx::Orthographic>(&p->kind) : nullptr;
        expect(ortho != nullptr, "an orthographic camera");
        if (ortho) {
            // The map is 40 m on both sides, and 40 * 1.04 = 41.6.
            expect(std::abs(ortho->min_width - 41.6f) < 1e-4f && std::abs(ortho->min_height - 41.6f) < 1e-4f,
                   "1.04 times the map's width and depth");
            expect(ortho->near == 0.0f && ortho->far == 200.0f, "near 0, far 200 m");
        }
        const auto* t = v.c.world().get<whorl::Transform>(v.camera);
        expect(glm::all(glm::epsilonEqual(t->translation, glm::vec3(10.0f, 3.5f, 0.0f), 1e-4f)), "above the centre");
        // A camera looks along its own -Z with +Y up, so turning these two axes shows the
        // direction of view and the top of the screen.
        const glm::vec3 forward = t->rotation * glm::vec3(0.0f, 0.0f, -1.0f);
        const glm::vec3 up = t->rotation * glm::vec3(0.0f, 1.0f, 0.0f);
        expect(glm::all(glm::epsilonEqual(forward, glm::vec3(0.0f, -1.0f, 0.0f), 1e-5f)), "looking straight down");
        expect(glm::all(glm::epsilonEqual(up, glm::vec3(0.0f, 0.0f, 1.0f), 1e-5f)), "with +Z up on the screen");
        expect(v.c.res<gs_sim::CommandQueue>().commands.empty(), "nothing is spawned from above");
        // The map's lights: without a radius, 10 m; a radius in cm; a light of no intensity left out.
        std::vector<float> points, spots;
        whorl::query<const whorl::gfx::PointLight&>(v.c.world()).for_each([&](const whorl::gfx::PointLight& l) {
            points.push_back(l.range);
        });
        whorl::query<const whorl::gfx::SpotLight&>(v.c.world()).for_each([&](const whorl::gfx::SpotLight& l) {
            spots.push_back(l.range);
        });
        // Counted rather than compared as a whole list, so a point light with another range would
        // not disturb the check.
        expect(std::count(points.begin(), points.end(), 10.0f) == 1, "a point light of no radius reaches 10 m");
        expect(spots == std::vector<float>{5.0f}, "a spot light of radius 500 reaches 5 m");
        // The file holds three lights, yet the total reads 2: the one of intensity 0 is left out
        // before counting.
        expect(log.matching(fmt::format("map {}: 2 of 2 lights", kLevel)).size() == 1, "two lights are usable");
    }
    return failures;
}

// The plain name MapViewer already belongs to the resource that Viewer inserts.
class MapViewer2 : public ::testing::TestWithParam<int> {};

TEST_P(MapViewer2, Case) {
    child_run::expect_no_failures([&] {
        const fs::path root = make_root();
        // Must come before run_case, whose client would otherwise fix the process on another root.
        child_run::use_data_root(root);
        // The text is kept in a variable so that the folder can be removed before it is returned,
        // whether or not checks failed.
        const std::string failures = run_case(GetParam());
        fs::remove_all(root);
        return failures;
    });
}

INSTANTIATE_TEST_SUITE_P(MapViewer, MapViewer2, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return std::string(p.param == 0 ? "FromTheLastStartWalking" : "FromAbove");
                         });

}  // namespace
}  // namespace gs_client
