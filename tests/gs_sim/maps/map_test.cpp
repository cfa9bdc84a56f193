#include "gs_sim/maps/map.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "../asset_fixture.hpp"
#include "../sim_fixture.hpp"
#include "gs_sim/maps/binary.hpp"
#include "gs_sim/maps/nav.hpp"
#include "whorl/query.hpp"

namespace gs_sim {
namespace {

using testing::ScratchRoot;
namespace phys = whorl::physics;

// A unit triangle mesh and one instance per kind word.
CollisionCache tiny_cache(std::vector<std::uint32_t> kinds) {
    CollisionCache c;
    c.meshes.push_back({{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {{0, 1, 2}}});
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        CollisionInstance inst;
        inst.position = {static_cast<float>(i) * 200.0f, 0, 0};
        inst.kind = kinds[i];
        c.instances.push_back(inst);
    }
    return c;
}

std::string with_u32_at(std::string bytes, std::size_t at, std::uint32_t v) {
    std::memcpy(bytes.data() + at, &v, 4);
    return bytes;
}

TEST(CollisionCacheFile, RejectsEachFault) {
    const std::string good = collision_cache_bytes(tiny_cache({0}));
    const std::size_t inst = 8 + 4 + 8 + 36 + 12 + 4;  // start of the first instance
    std::string v1_empty = std::string(kCollisionMagicV1) + std::string(8, '\0');
    auto kind = [&](std::uint32_t k) { return with_u32_at(good, inst + 44, k); };
    auto f32_at = [](std::size_t at, float v, std::string bytes) {
        const auto word = std::bit_cast<std::array<char, 4>>(v);
        bytes.replace(at, 4, word.data(), 4);
        return bytes;
    };
    auto nan_at = [&](std::size_t at) { return f32_at(at, NAN, good); };
    const std::size_t vertices = 8 + 4 + 8;  // the first mesh's first vertex
    // A short file still reports a bad index met before its end: a mesh of
    // two triangles whose first is bad and whose second is missing, and a
    // first of three instances naming an unknown mesh, with nothing after it.
    std::string bad_then_short = good.substr(0, 20 + 36 + 12);
    bad_then_short = with_u32_at(with_u32_at(bad_then_short, 16, 2), 20 + 36 + 8, 3);
    const std::string unknown_then_short =
        with_u32_at(good.substr(0, inst), inst - 4, 3) + std::string("\x01\0\0\0", 4);
    std::string zero_rot = good;
    std::memset(zero_rot.data() + inst + 16, 0, 16);
    struct Case {
        std::string bytes;
        std::string message;
    };
    const std::vector<Case> cases{
        {std::string(kCollisionMagicV2), "collision cache truncated"},
        {"GSCOL", "collision cache truncated"},
        {"GSCOL3\0\0" + good.substr(8), "not a collision cache"},
        {std::string("GSCOL1\0\1", 8) + good.substr(8), "not a collision cache"},
        {with_u32_at(good, 20 + 36 + 8, 3), "triangle index out of range"},
        {with_u32_at(good, inst, 1), "instance of an unknown mesh"},
        {bad_then_short, "triangle index out of range"},
        {unknown_then_short, "instance of an unknown mesh"},
        {kind(0x02000000), "unknown collision kind 33554432"},
        {kind(3), "unknown collision kind 3"},
        {good + "x", "trailing bytes in collision cache"},
        {good.substr(0, good.size() - 1), "collision cache truncated"},
        // Counts that would ask for gigabytes fail on the bytes present.
        {with_u32_at(good.substr(0, inst - 4), 8, 0xFFFFFFFF), "collision cache truncated"},
        {with_u32_at(good, 12, 0xFFFFFFFF), "collision cache truncated"},
        {with_u32_at(good, inst - 4, 0xFFFFFFFF), "collision cache truncated"},
        {nan_at(inst + 4), "bad number in collision cache"},
        {nan_at(inst + 32), "bad number in collision cache"},
        {nan_at(inst + 16), "bad number in collision cache"},
        {zero_rot, "bad number in collision cache"},
        // A vertex that is not finite, or so far out that the physics'
        // squared lengths would not be, on its own or once placed.
        {nan_at(vertices), "bad number in collision cache"},
        {nan_at(vertices + 32), "bad number in collision cache"},
        {f32_at(vertices + 4, INFINITY, good), "bad number in collision cache"},
        {f32_at(vertices + 8, -INFINITY, good), "bad number in collision cache"},
        {f32_at(vertices + 16, 3e38f, good), "bad number in collision cache"},
        {f32_at(vertices + 16, -1.1e18f, good), "bad number in collision cache"},
        {f32_at(inst + 32, 100.0f, f32_at(vertices + 12, 1e17f, good)), "bad number in collision cache"},
        {f32_at(inst + 4, 2e18f, good), "bad number in collision cache"},
    };
    for (const auto& c : cases) {
        auto r = parse_collision_cache(c.bytes);
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().message(), c.message);
    }
    auto empty = parse_collision_cache(v1_empty);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->meshes.empty() && empty->instances.empty());
    for (std::uint32_t k : {0x01000000u, 0x00FFFF02u}) EXPECT_TRUE(parse_collision_cache(kind(k)));
    // Far, but within reach: a vertex at 1e17 cm placed at scale 9.
    EXPECT_TRUE(parse_collision_cache(f32_at(inst + 32, 9.0f, f32_at(vertices + 12, 1e17f, good))));
}

TEST(CollisionCacheFile, RoundTripsAndNormalisesRotations) {
    CollisionCache c = tiny_cache({0x102, 0x01000001});
    c.instances[0].rotation = glm::quat(2, 0, 0, 0);  // stored unnormalised
    c.instances[1].scale = {2, 3, 4};
    auto back = parse_collision_cache(collision_cache_bytes(c));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->meshes[0].vertices, c.meshes[0].vertices);
    EXPECT_EQ(back->meshes[0].triangles, c.meshes[0].triangles);
    EXPECT_EQ(back->instances[0].rotation, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(back->instances[1].scale, glm::vec3(2, 3, 4));
    EXPECT_EQ(back->instances[1].kind, 0x01000001u);
    auto v1 = parse_collision_cache(collision_cache_bytes(c, 1));
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->instances[1].kind, 0u);
}

TEST(CollisionCacheFile, LoadsThroughTheAliasAndReportsMissingFiles) {
    ScratchRoot dir("collision_cache");
    dir.write("collision/L_Dungeon_Official_01.bin", collision_cache_bytes(tiny_cache({0})));
    auto c = load_collision_cache(dir.root(), "01");
    ASSERT_TRUE(c) << c.error().message();
    EXPECT_EQ(c->instances.size(), 1u);
    auto missing = load_collision_cache(dir.root(), "02");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(),
              "no collision cache _data/collision/L_Dungeon_Official_02.bin "
              "(tools/recon/map_collision.py)");
    // A level name is a path: one that leaves the root reads as missing.
    dir.write("x.bin", collision_cache_bytes(tiny_cache({0})));
    auto escaped = load_collision_cache(dir.root(), "../x");
    ASSERT_FALSE(escaped);
    EXPECT_EQ(escaped.error().message(),
              "no collision cache _data/collision/../x.bin (tools/recon/map_collision.py)");
}

// A map file that is there but fails to read gives the system's own text,
// not a parse error of a short file. The kernel's memory file of this very
// process is a regular file whose first page cannot be read (EIO), whoever
// runs the test.
TEST(CollisionCacheFile, AReadFailureGivesTheSystemsText) {
    ScratchRoot dir("map_read_error");
    std::filesystem::create_directories(dir.path / "collision");
    std::error_code ec;
    for (const char* name : {"Unreadable.bin", "Unreadable-nav.bin"})
        std::filesystem::create_symlink("/proc/self/mem", dir.path / "collision" / name, ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    const std::string eio = std::strerror(EIO);
    auto cache = load_collision_cache(dir.root(), "Unreadable");
    ASSERT_FALSE(cache);
    EXPECT_EQ(cache.error().chain(), eio);
    auto nav = load_nav_graph(dir.root(), "Unreadable");
    ASSERT_FALSE(nav);
    EXPECT_EQ(nav.error().chain(), eio);
}

// A loader's error is its own message alone: any path that is not a regular
// file (a folder, a FIFO) is the missing file, and a broken one says what is
// wrong. Map loading puts it under the file's name for its warning.
TEST(CollisionCacheFile, NotARegularFileIsMissingAndABrokenOneSaysWhy) {
    ScratchRoot dir("map_not_a_file");
    std::filesystem::create_directories(dir.path / "collision" / "Folder.bin");
    std::filesystem::create_directories(dir.path / "collision" / "Folder-nav.bin");
    ASSERT_EQ(::mkfifo((dir.path / "collision" / "Fifo.bin").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((dir.path / "collision" / "Fifo-nav.bin").c_str(), 0644), 0);
    dir.write("collision/Cut.bin", std::string(kCollisionMagicV2));
    dir.write("collision/Cut-nav.bin", std::string(kNavMagic));
    const auto missing_cache = [](const char* name) {
        return fmt::format("no collision cache _data/collision/{}.bin (tools/recon/map_collision.py)", name);
    };
    const auto missing_nav = [](const char* name) {
        return fmt::format("no nav file _data/collision/{}-nav.bin (gs_pipeline nav)", name);
    };
    const std::pair<std::string, std::string> cases[] = {
        {load_collision_cache(dir.root(), "Folder").error().chain(), missing_cache("Folder")},
        {load_collision_cache(dir.root(), "Fifo").error().chain(), missing_cache("Fifo")},
        {load_collision_cache(dir.root(), "Cut").error().chain(), "collision cache truncated"},
        {load_nav_graph(dir.root(), "Folder").error().chain(), missing_nav("Folder")},
        {load_nav_graph(dir.root(), "Fifo").error().chain(), missing_nav("Fifo")},
        {load_nav_graph(dir.root(), "Cut").error().chain(), "nav file truncated"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
    // Under the file's name once, and never twice.
    EXPECT_EQ(map_binary_error(collision_cache_relative("Cut"), whorl::Error("collision cache truncated")).chain(),
              "_data/collision/Cut.bin: collision cache truncated");
    EXPECT_EQ(map_binary_error(nav_file_relative("Fifo"), whorl::Error(missing_nav("Fifo"))).chain(), missing_nav("Fifo"));
}

TEST(FloorColliders, SharesByMeshAndScaleAndBuildsOnce) {
    CollisionCache c = tiny_cache({0, 0, 0, 0, 0});
    c.instances[0].scale = {1.0004f, 1, 1};
    c.instances[1].scale = {0.9996f, 1, 1};
    c.instances[2].scale = {1.0006f, 1, 1};
    c.instances[3].scale = {1, 1, -1};
    const auto& built = c.force_colliders();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->shape_of, (std::vector<std::uint32_t>{0, 0, 1, 2, 0}));
    EXPECT_EQ(built->colliders.size(), 3u);
    EXPECT_EQ(&c.force_colliders(), &built);

    CollisionCache none;
    ASSERT_TRUE(none.force_colliders());
    EXPECT_TRUE(none.force_colliders()->colliders.empty());

    CollisionCache shared = tiny_cache({0, 0});
    const whorl::Result<MapColliders>* a = nullptr;
    const whorl::Result<MapColliders>* b = nullptr;
    std::thread t1([&] { a = &shared.force_colliders(); });
    std::thread t2([&] { b = &shared.force_colliders(); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, b);
}

TEST(FloorColliders, AFailedBuildIsReturnedAndKept) {
    CollisionCache c = tiny_cache({0});
    c.instances[0].mesh = 5;  // only possible in memory: the reader rejects it
    const auto& built = c.force_colliders();
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message(), "collider build thread");
    EXPECT_FALSE(c.force_colliders());

    testing::Sim sim;
    auto shared = std::make_shared<CollisionCache>(tiny_cache({0}));
    shared->instances[0].mesh = 5;
    testing::CapturedWarnings warnings;
    execute_command(sim.world(), cmd::LoadMap{shared});
    EXPECT_EQ(whorl::query<const MapPiece&>(sim.world()).count(), 0u);
    // The map is left without pieces, and the log says so once, with the cause.
    ASSERT_EQ(warnings.lines->size(), 1u);
    EXPECT_EQ(warnings.lines->at(0).level, whorl::LogLevel::Warn);
    EXPECT_EQ(warnings.lines->at(0).message, "map pieces not spawned: collider build thread: collision instance names mesh 5 of 1");
}

TEST(MapPieces, KindWordsGiveLayersMarkersAndDisabledColliders) {
    struct Case {
        std::uint32_t kind;
        std::uint32_t memberships;
        std::optional<std::pair<int, int>> collapse;  // fall, solid
        bool throne;
        bool disabled;
    };
    const std::vector<Case> cases{
        {0, 1, std::nullopt, false, false},
        {0x102, 4, std::pair{1, 0}, false, false},
        {0x00010100, 1, std::pair{1, 1}, false, true},
        {0x01000001, 2, std::nullopt, true, false},
    };
    std::vector<std::uint32_t> kinds;
    for (const auto& c : cases) kinds.push_back(c.kind);
    auto cache = std::make_shared<CollisionCache>(tiny_cache(kinds));
    cache->offset = {100000, 0, 0};
    testing::Sim sim;
    sim.push(cmd::LoadMap{cache});
    sim.tick();
    std::vector<whorl::Entity> pieces;
    whorl::query<whorl::Entity, const MapPiece&>(sim.world()).for_each(
        [&](whorl::Entity e, const MapPiece&) { pieces.push_back(e); });
    ASSERT_EQ(pieces.size(), cases.size());
    auto& w = sim.world();
    auto down = [&](float x) {
        return phys::cast_ray(w, {x + 20, 20, 50}, {0, 0, -1}, 100, true, {});
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const whorl::Entity e = pieces[i];
        EXPECT_EQ(w.get<phys::CollisionLayers>(e)->memberships, c.memberships) << c.kind;
        EXPECT_EQ(w.get<phys::CollisionLayers>(e)->filters, UINT32_MAX);
        EXPECT_EQ(w.get<phys::Position>(e)->value, glm::vec3(100000 + 200.0f * i, 0, 0));
        EXPECT_EQ(w.get<LevelBox>(e)->half_extents, glm::vec3(0));
        EXPECT_EQ(*w.get<phys::RigidBody>(e), phys::RigidBody::Static);
        EXPECT_EQ(w.has<phys::ColliderDisabled>(e), c.disabled) << c.kind;
        EXPECT_EQ(w.has<ThronePiece>(e), c.throne) << c.kind;
        const CollapsePiece* cp = w.get<CollapsePiece>(e);
        EXPECT_EQ(cp != nullptr, c.collapse.has_value()) << c.kind;
        if (cp && c.collapse) {
            EXPECT_EQ(cp->fall_stage, c.collapse->first);
            EXPECT_EQ(cp->solid_stage, c.collapse->second);
            EXPECT_EQ(cp->offset, glm::vec3(100000, 0, 0));
        }
        // Each piece has its body; a disabled one is out of the queries.
        const auto hit = down(100000 + 200.0f * static_cast<float>(i));
        EXPECT_EQ(hit.has_value(), !c.disabled) << c.kind;
        if (hit) {
            EXPECT_EQ(hit->entity, e) << c.kind;
        }
    }
}

}  // namespace
}  // namespace gs_sim
