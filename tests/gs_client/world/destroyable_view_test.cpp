/*
 * Tests how a broken prop turns into flying pieces, from the JSON that describes them to their
 * last frame. The first tests feed text to piece_file_from_json, which judges the form, and then
 * piece_file_check, which judges whether the numbers fit together as a mesh. The Props2 tests run
 * the view's spawn, break and fall systems by hand on a small world whose piece files live in a
 * map, so that reads can be counted. Setting a prop's health to zero is what starts a break. The
 * last test reads the demo root's real files.
 */
#include "gs_client/world/destroyable_view.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "gs_client/views/throwables_view.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/readers/destroyable_def.hpp"
#include "whorl/gfx/material.hpp"
#include "world_objects_fixture.hpp"
#include "../client_fixture.hpp"

using namespace gs_client;

namespace {

// One triangle: three vertices, three normals, three uv pairs. The keys "extra" and "other" are
// not part of the format and are there to show that unknown keys are skipped, even with nested
// values.
constexpr std::string_view kOnePiece =
    R"({"pieces": [{"at": [0, 0, 0], "p": [0,0,0, 1,0,0, 0,1,0], "n": [0,0,1, 0,0,1, 0,0,1],
                    "uv": [0,0, 1,0, 0,1], "i": [0, 1, 2], "extra": {"x": [1]}}], "other": 3})";

}  // namespace

TEST(PieceFile, StrictReading) {
    auto one = piece_file_from_json(kOnePiece);
    ASSERT_TRUE(one) << one.error().message();
    ASSERT_EQ(one->pieces.size(), 1u);
    EXPECT_EQ(one->pieces[0].i, (std::vector<std::uint32_t>{0, 1, 2}));
    // The same triangle written without keys. From the outside in, the brackets are the file, its
    // list of pieces, one piece and that piece's "at"; the values then follow in the order at, p,
    // n, uv, i.
    auto arrays = piece_file_from_json(
        R"([[[[0,0,0], [0,0,0, 1,0,0, 0,1,0], [0,0,1, 0,0,1, 0,0,1], [0,0, 1,0, 0,1], [0,1,2]]]])");
    ASSERT_TRUE(arrays) << arrays.error().message();
    EXPECT_EQ(arrays->pieces[0].p, one->pieces[0].p);
    EXPECT_EQ(arrays->pieces[0].uv, one->pieces[0].uv);

    const struct {
        std::string_view text;
        std::string_view why;
    } bad[] = {
        {R"({"pieces": [], "pieces": []})", "duplicate field `pieces`"},
        {R"({"pieces": [{"at": [0,0,0], "at": [0,0,0], "p": [], "n": [], "uv": [], "i": []}]})", "duplicate field `at`"},
        {R"({"pieces": []} x)", "trailing characters"},
        {R"({"pieces": [{"at": [0,0,0], "p": [], "n": [], "uv": [], "i": [-1]}]})", "invalid value"},
        {R"({"pieces": [{"at": [0,0,0], "p": [], "n": [], "uv": [], "i": [1.5]}]})", "invalid type"},
        {R"({"pieces": [{"at": [0,0,0], "p": [], "n": [], "uv": []}]})", "missing field `i`"},
        {R"({"pieces": [{"at": [0,0], "p": [], "n": [], "uv": [], "i": []}]})", "exactly 3"},
        {R"([[[[0,0,0], [], [], []]]])", "lacks \"i\""},
        {R"([[[[0,0,0], [], [], [], [], []]]])", "more than five"},
        {R"([[], []])", "more than one"},
        {R"({})", "missing field `pieces`"},
        {R"({"pieces": 3})", "invalid type"},
    };
    // Each text breaks one rule, and the message must contain the given fragment, so a text
    // refused for another reason fails too.
    for (const auto& b : bad) {
        auto r = piece_file_from_json(b.text);
        ASSERT_FALSE(r) << b.text;
        EXPECT_NE(r.error().message().find(b.why), std::string::npos) << b.text << ": " << r.error().message();
    }
    // An empty list is valid, unlike the missing field above.
    EXPECT_TRUE(piece_file_from_json(R"({"pieces": []})"));
}

TEST(PieceFile, PiecesTheRendererCouldNotTakeMakeTheFileUnusable) {
    PieceData ok;
    // A trailing number that makes no whole vertex is dropped: 10 / 3 gives 3, and the 9 is
    // ignored.
    ok.p = {0, 0, 0, 1, 0, 0, 0, 1, 0, 9};  // 10 numbers: 3 vertices
    ok.n = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    ok.uv = {0, 0, 1, 0, 0, 1};
    ok.i = {0, 1, 2};
    EXPECT_TRUE(piece_file_check(PieceFile{{ok}}));
    auto past = ok;
    // With three vertices the highest index is 2. One bad piece makes the whole file fail,
    // although the first piece is good.
    past.i = {0, 1, 3};
    EXPECT_FALSE(piece_file_check(PieceFile{{ok, past}}));
    auto normals = ok;
    // 6 numbers are normals for two vertices, and there are three.
    normals.n.resize(6);
    EXPECT_FALSE(piece_file_check(PieceFile{{normals}}));
    auto uvs = ok;
    // 8 numbers are four uv pairs for three vertices, so too many are refused just like too few.
    uvs.uv.resize(8);
    EXPECT_FALSE(piece_file_check(PieceFile{{uvs}}));

    whorl::Assets<whorl::gfx::Mesh> meshes;
    const auto built = destroyable_view_build_piece_mesh({ok}, meshes);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(meshes.get(built[0].piece_mesh)->positions.size(), 3u);
}

// Props on a bare world, with piece files served from memory. A test fills files first, adds
// props, and then steps the systems through frame or one at a time.
class Props2 : public gs_client::testing::ObjectViews {
protected:
    void SetUp() override {
        ObjectViews::SetUp();
        // Each request is noted before the lookup, so reads also shows requests for files that do
        // not exist.
        w().insert_resource(PieceFileSource{[this](std::string_view rel) -> std::optional<std::string> {
            reads.push_back(std::string(rel));
            auto it = files.find(std::string(rel));
            if (it == files.end()) return std::nullopt;
            return it->second;
        }});
    }
    whorl::Entity prop(std::uint64_t id, std::string name, std::string model, glm::vec3 at = {100, 0, 50}) {
        auto def = std::make_shared<gs_sim::DestroyableDef>();
        def->name = std::move(name);
        def->model = std::move(model);
        def->scale = {1, 1, 1};
        gs_sim::Destroyable d;
        d.def = def;
        d.position = at;
        return sim(id, d, gs_sim::Health{10.0, 10.0});
    }
    // The order matters: a prop gets its view before it can break, and pieces thrown by the break
    // already fall in the same frame.
    void frame(float dt = 0.1f) {
        step(dt);
        destroyable_view_spawn(w());
        destroyable_view_break(w());
        destroyable_view_pieces_fall(w());
    }
    // Changes the health and nothing else; the view notices at the next destroyable_view_break.
    // The id must be in the index, since the lookup is dereferenced unchecked.
    void kill(std::uint64_t id) {
        w().get_mut<gs_sim::Health>(*w().resource<gs_sim::SimIndex>().get(gs_sim::SimId{id}))->current = 0.0;
    }
    std::map<std::string, std::string> files;
    std::vector<std::string> reads;
};

TEST_F(Props2, BreakingThrowsThePiecesWhichFallAndGo) {
    gs_client::testing::LogLines logs;
    files["recovered/destroyable_pieces/Barrel.json"] = std::string(kOnePiece);
    files["recovered/destroyable_pieces/Empty.json"] = R"({"pieces": []})";
    // This one parses, but its single vertex has no normal, so the check refuses it. It has to be
    // told apart from the valid file with zero pieces.
    files["recovered/destroyable_pieces/Bad.json"] =
        R"({"pieces": [{"at": [0,0,0], "p": [0,0,0], "n": [], "uv": [], "i": [0]}]})";
    prop(1, "Barrel", "models/barrel.glb");
    prop(2, "Empty", "models/empty.glb");
    prop(3, "Bad", "models/bad.glb");
    prop(4, "NoModel", "");
    const auto wall = prop(5, std::string(kDestructibleWall), "");
    prop(6, "Escape", "../outside.glb");
    prop(7, "Barrel", "models/barrel.glb");
    frame();
    // Seven props less NoModel and Escape leave five. The wall has no model either, yet it gets a
    // view.
    EXPECT_EQ(with<PropView>().size(), 5u);  // no model and an unsafe one: no view
    const auto rises = with<WallRise>();
    ASSERT_EQ(rises.size(), 1u);
    EXPECT_NEAR(tf(rises[0]).scale.x, 0.8f, 1e-6f);
    (void)wall;

    for (std::uint64_t id : {1, 2, 3, 7}) kill(id);
    // The fall system is left out of this step so that the pieces can be read with the speed they
    // were thrown at.
    step(0.1f);
    destroyable_view_spawn(w());
    destroyable_view_break(w());
    EXPECT_EQ(logs.matching("prop Barrel broke: 1 pieces").size(), 2u);
    EXPECT_EQ(logs.matching("prop Empty broke: 0 pieces").size(), 1u);
    EXPECT_EQ(logs.matching("prop Bad broke: no pieces").size(), 1u);
    // Two barrels broke, but the file was asked for once.
    EXPECT_EQ(std::count(reads.begin(), reads.end(), "recovered/destroyable_pieces/Barrel.json"), 1);  // cached
    for (auto v : with<PropView>()) {
        const auto* pv = w().get<PropView>(v);
        const bool down = pv->prop.value != 5;
        EXPECT_EQ(*w().get<whorl::Visibility>(v) == whorl::Visibility::Hidden, down) << pv->prop.value;
    }
    auto pieces = with<Piece>();
    // One piece from each barrel; the empty and the unusable file add none.
    ASSERT_EQ(pieces.size(), 2u);
    const Piece& first = *w().get<Piece>(pieces[0]);
    EXPECT_NEAR(first.spin_speed, 4.0f, 1e-6f);  // k = 0
    EXPECT_NEAR(first.velocity.x, 1.6f, 1e-5f);  // at the prop's origin: along +X
    // The prop stands at a height of 50 cm in the simulation, which is 0.5 m in the view.
    EXPECT_NEAR(first.floor, 0.5f, 1e-6f);
    destroyable_view_pieces_fall(w());
    // Breaks once: more frames throw nothing new.
    frame();
    EXPECT_EQ(with<Piece>().size(), 2u);
    // Lands and rests at floor + 0.03, shrinks to half at 3 s, gone at 4.5 s.
    for (int i = 0; i < 28; ++i) frame();
    // The pieces' age is now 3.0 s: 0.1 from the single fall call, 0.1 from the frame after it and
    // 28 times 0.1 from the loop.
    const auto& t = tf(pieces[0]);
    EXPECT_NEAR(t.translation.y, 0.53f, 1e-5f);
    EXPECT_EQ(w().get<Piece>(pieces[0])->velocity, glm::vec3(0.0f));
    EXPECT_NEAR(t.scale.x, 0.5f, 0.02f);
    // 16 more steps bring the age to 4.6 s, past the end.
    for (int i = 0; i < 16; ++i) frame();
    EXPECT_TRUE(with<Piece>().empty());

    // A prop that leaves the index takes its view with it.
    w().resource_mut<gs_sim::SimIndex>().remove(gs_sim::SimId{1});
    frame();
    // The broken barrel's view was hidden but still counted; leaving the index is what removes it.
    EXPECT_EQ(with<PropView>().size(), 4u);
}

TEST_F(Props2, ALandedPieceStopsOnlyBelowFiveCentimetresASecond) {
    // One landing keeps 0.35 of the horizontal speed: 0.14 m/s lands at 0.049 and stops,
    // 0.15 m/s lands at 0.0525 and slides on.
    struct Case {
        float speed;
        bool stops;
    };
    for (const Case c : {Case{0.14f, true}, Case{0.15f, false}}) {
        Piece p;
        p.velocity = {c.speed, 0.0f, 0.0f};
        p.spin_speed = 1.0f;
        // The piece starts at the resting height above a floor at 0, so a single short step is
        // enough to make it land.
        const auto e = w().spawn(p, whorl::Transform::from_translation({0.0f, 0.03f, 0.0f}));
        step(0.01f);
        destroyable_view_pieces_fall(w());
        const Piece& after = *w().get<Piece>(e);
        EXPECT_NEAR(tf(e).translation.y, 0.03f, 1e-6f) << c.speed;
        EXPECT_EQ(after.velocity == glm::vec3(0.0f), c.stops) << c.speed;
        if (!c.stops) {
            EXPECT_NEAR(after.velocity.x, 0.35f * c.speed, 1e-6f);
        }
        w().despawn(e);
    }
}

TEST_F(Props2, PieceNamesThatWouldLeaveTheDataRootReadAsMissing) {
    gs_client::testing::LogLines logs;
    prop(1, "../../etc/x", "models/a.glb");
    frame();
    kill(1);
    frame();
    // The name is refused before the source is asked, and the break is logged just as for an
    // unusable file.
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(logs.matching("broke: no pieces").size(), 1u);
}

TEST(PieceFile, TheDemoRootsFiles) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(GS_BINARY_DIR) / "demo_data/recovered/destroyable_pieces";
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto barrel = piece_file_from_json(slurp(dir / "DemoBarrel.json"));
    ASSERT_TRUE(barrel) << barrel.error().message();
    EXPECT_EQ(barrel->pieces.size(), 6u);
    EXPECT_TRUE(piece_file_check(*barrel));
    EXPECT_FALSE(piece_file_from_json(slurp(dir / "DemoLowBox.json")));  // a key given twice
}
