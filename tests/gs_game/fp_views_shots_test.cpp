// The first-person views in the real program on the demo data root: each case
// runs the program with its options, one simulation tick per frame, watches
// the world every frame for the facts it must show, and takes its picture
// into build/shots/ the moment the scene it shows is there. A case ends as
// soon as every fact was seen and its picture written; the frame cap and its
// screenshot end it otherwise.
//
// The data root resolves once per process, so every case runs in a process of
// its own (a re-run of this binary for that case alone).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/views/collapse_view.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_client/views/staff_view.hpp"
#include "gs_client/views/throwables_view.hpp"
#include "gs_client/views/weapon_view.hpp"
#include "gs_game/startup.hpp"
#include "shot_runner.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/items/throwables.hpp"
#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/query.hpp"
#include "whorl/system.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gs_game {
namespace {

namespace fs = std::filesystem;
namespace gc = gs_client;

using shot_runner::kShots;

using Facts = std::set<std::string, std::less<>>;

// What a case's watcher keeps between frames.
struct Watch {
    Facts seen;
    Facts now;      // this frame's
    Facts at_shot;  // the frame's the picture was asked in
    std::map<std::string, std::uint32_t, std::less<>> first;  // fact -> the frame it was first seen
    std::uint32_t frame = 0;
    bool shot_asked = false;
    bool shot_saved = false;
    void note(std::string_view fact, bool holds) {
        if (!holds) return;
        now.emplace(fact);
        if (seen.contains(fact)) return;
        seen.emplace(fact);
        first.emplace(std::string(fact), frame);
    }
    // Frames since a fact was first seen; none before.
    std::optional<std::uint32_t> since(std::string_view fact) const {
        auto it = first.find(fact);
        if (it == first.end()) return std::nullopt;
        return frame - it->second;
    }
};

std::optional<whorl::Entity> local_body(whorl::World& w) {
    const auto* local = w.get_resource<gc::LocalPlayer>();
    const auto* index = w.get_resource<gs_sim::SimIndex>();
    if (local == nullptr || !local->id || index == nullptr) return std::nullopt;
    auto e = index->get(*local->id);
    if (!e || !w.is_alive(*e)) return std::nullopt;
    return e;
}

template <class C>
bool any(whorl::World& w) {
    bool found = false;
    whorl::query<whorl::Entity, whorl::With<C>>(w).for_each([&](whorl::Entity) { found = true; });
    return found;
}

// Shown unless it or an ancestor is hidden, up to the first one made visible.
bool shown(whorl::World& w, whorl::Entity e) {
    for (std::optional<whorl::Entity> at = e; at;) {
        if (const auto* v = w.get<whorl::Visibility>(*at)) {
            if (*v == whorl::Visibility::Hidden) return false;
            if (*v == whorl::Visibility::Visible) return true;
        }
        const auto* parent = w.get<whorl::Parent>(*at);
        at = parent != nullptr ? std::optional(parent->entity) : std::nullopt;
    }
    return true;
}

// The facts of the first-person body: ready, its set, arms shown, every other
// body mesh hidden, the placeholder sword hidden, and the held items' kinds.
void body_facts(whorl::World& w, Watch& s) {
    // What the body is built from, for the failure's story.
    if (auto e = local_body(w)) {
        s.note("player", true);
        if (const auto* inv = w.get<gs_sim::Inventory>(*e)) {
            for (const auto& [part, item] : inv->worn) s.note("wears " + std::to_string(item.item.item_id), true);
            for (const auto& entry : inv->bag) s.note("carries " + std::to_string(entry.item.item.item_id), true);
        }
    }
    if (const auto* fe = w.get_resource<gc::FrameEvents>())
        for (const auto& ev : fe->events)
            if (ev.kind == gs_sim::SimEventKind::Notice) s.note("notice " + std::string(ev.text), true);
    int swords = 0;
    whorl::query<whorl::Entity, whorl::With<gc::ViewSword>>(w).for_each([&](whorl::Entity) { ++swords; });
    s.note("view swords " + std::to_string(swords), true);
    s.note("a body", any<gc::FpBody>(w));
    whorl::query<whorl::Entity, const gc::FpBody&, whorl::With<gc::FpReady>>(w).for_each(
        [&](whorl::Entity b, const gc::FpBody& body) {
            s.note("ready", true);
            if (body.clip_set) s.note("set " + body.clip_set->name, true);
            bool arm = false, other_shown = false, other = false;
            std::vector<whorl::Entity> stack{b};
            while (!stack.empty()) {
                const whorl::Entity e = stack.back();
                stack.pop_back();
                if (const auto* held = w.get<gc::FpWeapon>(e)) {
                    s.note("holds " + held->kind, true);
                    s.note(held->kind + " placed", held->placed);
                    s.note(held->kind + " shown", shown(w, e));
                    continue;  // the held models' meshes are not the body's
                }
                if (w.has<whorl::gfx::Mesh3d>(e)) {
                    const auto* m = w.get<whorl::gfx::GltfMaterialName>(e);
                    s.note("body material " + (m != nullptr ? m->value : std::string("none")), true);
                    if (m != nullptr && m->value == "MI_Man0001_Arm") {
                        arm = arm || shown(w, e);
                    } else {
                        other = true;
                        other_shown = other_shown || shown(w, e);
                    }
                }
                if (const auto* c = w.get<whorl::Children>(e)) stack.insert(stack.end(), c->entities.begin(), c->entities.end());
            }
            s.note("arms shown", arm);
            s.note("body mesh hidden", other && !other_shown);
        });
    bool placeholder_shown = false, placeholder = false;
    whorl::query<whorl::Entity, whorl::With<gc::PlaceholderSword>>(w).for_each([&](whorl::Entity e) {
        placeholder = true;
        placeholder_shown = placeholder_shown || shown(w, e);
    });
    s.note("placeholder hidden", placeholder && !placeholder_shown);
    s.note("weapon model", any<gc::WeaponModel>(w));
}

// The share of a region's pixels (fractions of the picture) that pass `keep`.
template <class F>
double share(const whorl::Texture& t, float x0, float y0, float x1, float y1, F keep) {
    const auto u0 = static_cast<std::uint32_t>(x0 * t.width), u1 = static_cast<std::uint32_t>(x1 * t.width);
    const auto v0 = static_cast<std::uint32_t>(y0 * t.height), v1 = static_cast<std::uint32_t>(y1 * t.height);
    std::size_t n = 0, in = 0;
    for (std::uint32_t y = v0; y < v1; ++y)
        for (std::uint32_t x = u0; x < u1; ++x) {
            const std::uint8_t* p = &t.rgba[(static_cast<std::size_t>(y) * t.width + x) * 4];
            ++n;
            in += keep(int{p[0]}, int{p[1]}, int{p[2]});
        }
    return n == 0 ? 0.0 : static_cast<double>(in) / static_cast<double>(n);
}

// Tolerant looks of the pictures: a failure's text, empty when it looks right.
std::string sword_shield_looks(const whorl::Texture& t) {
    // The steel blade crosses the middle right of the view.
    const double steel = share(t, 0.5f, 0.35f, 0.72f, 0.85f, [](int r, int g, int b) {
        return std::abs(r - g) < 14 && std::abs(g - b) < 14 && r > 70 && r < 230;
    });
    return steel > 0.01 ? "" : "no steel blade in the middle right (" + std::to_string(steel) + ")";
}
std::string staff_looks(const whorl::Texture& t) {
    // The thunder bar's violet segments lower centre-right, the blue ring on
    // the floor lower left.
    const double bar = share(t, 0.6f, 0.88f, 0.76f, 0.95f, [](int r, int g, int b) { return b > 150 && b > g + 40 && r > g; });
    const double ring = share(t, 0.05f, 0.72f, 0.45f, 0.9f, [](int r, int, int b) { return b > r + 40; });
    std::string out;
    if (bar < 0.05) out += "no violet energy segments (" + std::to_string(bar) + ") ";
    if (ring < 0.05) out += "no blue ring on the floor (" + std::to_string(ring) + ")";
    return out;
}
std::string torch_looks(const whorl::Texture& t) {
    // The near wall on the left lit warm: red well above blue, and bright
    // over a good part of it (the mortar and the far end stay darker).
    double r = 0, b = 0;
    const double warm = share(t, 0.0f, 0.2f, 0.2f, 0.8f, [&](int pr, int, int pb) {
        r += pr;
        b += pb;
        return pr > 150;
    });
    return warm > 0.25 && r > b * 1.15 ? "" : "the near wall is not lit warm (" + std::to_string(warm) + ")";
}
std::string flask_looks(const whorl::Texture& t) {
    // The fire area's ground glows orange to white under the view.
    const double glow = share(t, 0.3f, 0.6f, 0.7f, 0.8f, [](int r, int g, int b) { return r > 180 && r >= g && g > b; });
    return glow > 0.2 ? "" : "no orange glow on the ground (" + std::to_string(glow) + ")";
}

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::uint32_t frame_cap;
    // The picture written to build/shots/, if any, and the fact after which
    // it is taken, `shot_delay` frames later.
    const char* shot = nullptr;
    const char* shot_after = nullptr;
    std::uint32_t shot_delay = 0;
    std::vector<std::string> want;
    void (*watch)(whorl::World&, Watch&) = nullptr;
    // What must hold in the frame of the picture.
    std::vector<std::string> at_shot = {};
    std::string (*looks)(const whorl::Texture&) = nullptr;
};

// The case's name where a test list shows its parameter, not its bytes.
void PrintTo(const Case& k, std::ostream* os) { *os << k.name; }

// --test-room --weapon 181010000 --offhand 181030000 --fp-pose light+2:0.5
void watch_sword_shield(whorl::World& w, Watch& s) {
    body_facts(w, s);
    whorl::query<const gc::FpBody&, whorl::With<gc::FpReady>>(w).for_each([&](const gc::FpBody& b) {
        s.note("posed light+2", b.playing.key == gc::FpClipKey::attack(1));
    });
}

// --wield 181052001 --auto-cast: the thunder staff body, its energy bar with
// segments and the aim marker or its effects on the floor.
void watch_staff(whorl::World& w, Watch& s) {
    body_facts(w, s);
    bool bar = false;
    whorl::query<whorl::Entity, whorl::With<gc::staff_view::EnergyBar>>(w).for_each(
        [&](whorl::Entity e) { bar = bar || shown(w, e); });
    s.note("energy bar shown", bar);
    const auto* fx = w.get_resource<gc::staff_view::StaffFx>();
    s.note("aim shown", any<gc::staff_view::AimRing>(w) || (fx != nullptr && !fx->aim_effects.empty()));
}

// --auto-torch 30: the torch drawn, raised, then thrown to lie lit.
void watch_torch(whorl::World& w, Watch& s) {
    body_facts(w, s);
    if (auto e = local_body(w))
        if (const auto* t = w.get<gs_sim::HeldTorch>(*e)) {
            s.note("torch drawn", true);
            s.note("torch raised", t->raised);
        }
    s.note("torch thrown", s.seen.contains("torch raised") && any<gs_sim::Lit>(w));
    s.note("torch glows", any<gc::TorchGlow>(w));
}

// --auto-flask 1: a fire decal laid under the area, fading, then gone.
void watch_flask(whorl::World& w, Watch& s) {
    const auto* materials = w.get_resource<whorl::Assets<whorl::gfx::StandardMaterial>>();
    bool decal = false;
    whorl::query<const gc::FireGround&, const whorl::gfx::MeshMaterial3d&>(w).for_each(
        [&](const gc::FireGround&, const whorl::gfx::MeshMaterial3d& m) {
            decal = true;
            const auto* mat = materials != nullptr ? materials->get(m.handle) : nullptr;
            s.note("decal fading", mat != nullptr && mat->base_color.a < 0.9f);
        });
    s.note("decal laid", decal);
    s.note("decal gone", s.seen.contains("decal fading") && !decal);
}

// --play-map crypt --start-floor 2 --trigger-at 30: the floor's collapse
// shows its warning decal and hides each stage's mesh as it falls.
void watch_collapse(whorl::World& w, Watch& s) {
    s.note("warning decal", any<gc::CollapseDecal>(w));
    std::map<std::string, std::pair<bool, bool>> pieces;  // name -> (found, any shown)
    whorl::query<whorl::Entity, const whorl::gfx::GltfMeshName&>(w).for_each(
        [&](whorl::Entity e, const whorl::gfx::GltfMeshName& n) {
            if (!n.value.starts_with("SM_DemoPit")) return;
            auto& p = pieces[n.value];
            p.first = true;
            p.second = p.second || shown(w, e);
        });
    for (const auto& [name, p] : pieces) {
        s.note(name + " drawn", p.second);
        s.note(name + " hidden", s.seen.contains(name + " drawn") && !p.second);
    }
}

struct Running {
    const Case* c = nullptr;
    Watch watch;
};

void watch_step(whorl::World& w) {
    auto& r = w.resource_mut<Running>();
    ++r.watch.frame;
    r.watch.now.clear();
    r.c->watch(w, r.watch);
    const bool all = std::ranges::all_of(r.c->want, [&](const std::string& f) { return r.watch.seen.contains(f); });
    if (r.c->shot != nullptr && !r.watch.shot_asked) {
        const auto since = r.watch.since(r.c->shot_after);
        if (since && *since >= r.c->shot_delay) {
            r.watch.shot_asked = true;
            r.watch.at_shot = r.watch.now;
            shot_runner::ask_picture(w, kShots / r.c->shot, [](whorl::World& world, const whorl::gfx::Image&) {
                world.resource_mut<Running>().watch.shot_saved = true;
            });
        }
    }
    if (all && (r.c->shot == nullptr || r.watch.shot_saved))
        w.resource_mut<whorl::Events<whorl::AppExit>>().send(whorl::AppExit::success());
}

int run_case(const Case& c) {
    shot_runner::Program p("fp_views");
    const fs::path& scratch = p.scratch.path;
    whorl::App& app = p.app;
    std::vector<std::string> args = c.args;
    // The smallest window the settings allow and the low quality (one
    // sample a pixel, no shadow maps): the software renderer's frames cost by
    // the sample, and the longest cases play hundreds of them.
    args.insert(args.end(), {"--resolution", "1280x720", "--quality", "low", "--frames", std::to_string(c.frame_cap), "--screenshot",
                             (scratch / "cap.png").string(), "--profile", p.profile().string()});
    if (!p.build(args)) return 2;
    // One simulation tick a frame, whatever the software renderer's speed,
    // so a case's seconds are the same frames in every run; each frame waits
    // for the loads it started, so the first-person body, the torch's and
    // the levels' models are in after the same frames too.
    p.fixed_clock(whorl::Duration::from_nanos(33'333'334));
    app.insert_resource(Running{&c, {}});
    app.add_systems(whorl::Last, whorl::sys<&watch_step>());
    app.run();
    const auto& r = app.world().resource<Running>();
    std::string missing;
    for (const auto& f : c.want)
        if (!r.watch.seen.contains(f)) missing += " [" + f + "]";
    for (const auto& f : c.at_shot)
        if (!r.watch.at_shot.contains(f)) missing += " [" + f + " in the picture]";
    if (c.shot != nullptr && !r.watch.shot_saved) missing += " [picture]";
    std::cerr << c.name << " after " << r.watch.frame << " frames; seen:";
    for (const auto& f : r.watch.seen) std::cerr << " [" << f << "@" << r.watch.first.at(f) << "]";
    std::cerr << "\nin the picture:";
    for (const auto& f : r.watch.at_shot) std::cerr << " [" << f << "]";
    std::cerr << "\nmissing:" << missing << "\n";
    return missing.empty() ? 0 : 1;
}

class FpViewsInTheProgram : public shot_runner::ShotSuite<Case> {};

TEST_P(FpViewsInTheProgram, ShowsWhatItShould) {
    const Case& c = GetParam();
    if (c.shot != nullptr) fs::remove(kShots / c.shot);
    shot_runner::run_in_child([&] { return run_case(c); });
    if (c.shot == nullptr || c.looks == nullptr) return;
    auto picture = shot_runner::load_picture(kShots / c.shot);
    ASSERT_TRUE(picture) << c.shot;
    EXPECT_EQ(c.looks(*picture), "") << c.shot;
}

INSTANTIATE_TEST_SUITE_P(
    Demo, FpViewsInTheProgram,
    ::testing::Values(
        Case{"fp_sword_shield",
             {"--test-room", "--weapon", "181010000", "--offhand", "181030000", "--fp-pose", "light+2:0.5"},
             240, "fp_sword_shield.png", "Shield placed", 4, {"ready", "set Sword_Shield", "posed light+2"},
             &watch_sword_shield,
             {"arms shown", "body mesh hidden", "placeholder hidden", "Sword shown", "Shield shown", "posed light+2"},
             &sword_shield_looks},
        Case{"fp_staff", {"--test-room", "--wield", "181052001", "--auto-cast"}, 300, "fp_staff.png", "Staff placed", 4,
             {"ready", "set Staff", "aim shown"}, &watch_staff,
             {"arms shown", "body mesh hidden", "placeholder hidden", "Staff shown", "energy bar shown"}, &staff_looks},
        Case{"fp_torch", {"--test-room", "--auto-torch", "30"}, 420, "fp_torch.png", "torch raised", 15,
             {"ready", "torch drawn", "torch raised", "torch thrown", "torch glows"}, &watch_torch,
             {"set Torch", "Torch shown", "placeholder hidden"}, &torch_looks},
        Case{"throwables", {"--test-room", "--auto-flask", "1"}, 900, "throwables.png", "decal laid", 20,
             {"decal laid", "decal fading", "decal gone"}, &watch_flask, {"decal laid"}, &flask_looks},
        Case{"collapse", {"--play-map", "crypt", "--start-floor", "2", "--trigger-at", "30"}, 600, nullptr, nullptr, 0,
             {"warning decal", "SM_DemoPitWest drawn", "SM_DemoPitWest hidden", "SM_DemoPitEast drawn",
              "SM_DemoPitEast hidden"},
             &watch_collapse}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace gs_game
