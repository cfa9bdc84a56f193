// A chest of the generated dungeon as the program plays it on the demo data
// root (seed 5, the chest nearest the start, against its room's -y wall): a
// player who stands before it, against it, aside or farther off and puts the
// crosshair on it is offered "[F] Open chest"; the chest is drawn where the
// simulation holds it; the key opens it, and what it drops lies on the floor
// between the chest and the player, drawn where the simulation holds it, and
// is picked up with the same key.
//
// The case runs the program in a process of its own (the data root resolves
// once per process).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "demo_data/items.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/world/items_view.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/items/world_items.hpp"
#include "shot_runner.hpp"
#include "whorl/event.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/text.hpp"

namespace {

namespace gc = gs_client;
using whorl::gfx::InjectedInput;
using whorl::gfx::KeyCode;

void finish(whorl::World& world) { world.resource_mut<whorl::Events<whorl::AppExit>>().send(whorl::AppExit::success()); }

std::string prompt_text(whorl::World& world) {
    std::string s;
    whorl::query<const whorl::ui::Text&, whorl::With<gc::InteractPrompt>>(world).for_each(
        [&](const whorl::ui::Text& t) { s = t.value; });
    return s;
}

// Where a player stands to open the chest (cm from its centre; the room is
// towards +y): well before it, against its front, and off to one side.
struct Stand {
    const char* name;
    glm::vec2 offset;
};
constexpr Stand kStands[] = {
    {"before it", {0.0f, 130.0f}},
    {"against its front", {0.0f, 70.0f}},
    {"at its left end, aside", {-110.0f, 90.0f}},
    {"farther off", {30.0f, 180.0f}},
};

struct ChestWatch {
    int step = 0;
    int wait = 0;
    double step_at = 0.0;
    std::optional<gs_sim::SimId> chest;
    glm::vec3 chest_at{0.0f};   // sim, cm
    glm::vec3 stand_at{0.0f};   // sim, cm
    std::size_t stand = 0;
    std::vector<std::string> not_offered;  // stands where the chest was not offered
    bool opened = false;
    std::vector<gs_sim::SimId> loot;
    std::vector<std::string> misplaced;  // loot not where a player takes it
    std::size_t picked = 0;
    std::string failure;
    std::pair<glm::vec3, glm::vec3> drawn{};
};

// The world bounds of what is drawn for a loot body, in sim cm.
std::pair<glm::vec3, glm::vec3> drawn_bounds(whorl::World& world, gs_sim::SimId id) {
    glm::vec3 lo(1e9f), hi(-1e9f);
    std::vector<whorl::Entity> stack;
    whorl::query<whorl::Entity, const gc::LootBody&>(world).for_each([&](whorl::Entity e, const gc::LootBody& b) {
        if (b.id == id) stack.push_back(e);
    });
    while (!stack.empty()) {
        const whorl::Entity e = stack.back();
        stack.pop_back();
        if (const auto* k = world.get<whorl::Children>(e)) stack.insert(stack.end(), k->entities.begin(), k->entities.end());
        const auto* box = world.get<whorl::gfx::Aabb>(e);
        const auto* g = world.get<whorl::GlobalTransform>(e);
        if (box == nullptr || g == nullptr) continue;
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 c((i & 1) ? box->max.x : box->min.x, (i & 2) ? box->max.y : box->min.y,
                              (i & 4) ? box->max.z : box->min.z);
            const glm::vec3 v = glm::vec3(g->matrix * glm::vec4(c, 1.0f)) * 100.0f;
            const glm::vec3 sim(v.x, v.z, v.y);
            lo = glm::min(lo, sim);
            hi = glm::max(hi, sim);
        }
    }
    return {lo, hi};
}

// Looks from the player's eye at `target` (sim cm): the crosshair on it.
void look_at(whorl::World& world, glm::vec3 target) {
    const auto cam = gc::player_camera(world);
    if (!cam) return;
    const glm::vec3 eye = world.get<whorl::Transform>(*cam)->translation;
    const glm::vec3 d = gc::sim_to_view(target) - eye;
    auto& look = world.resource_mut<gc::LookAngles>();
    look.yaw = std::atan2(d.z, d.x);
    look.pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
}

void tap_interact(whorl::World& world, int& wait) {
    auto& events = world.resource_mut<InjectedInput>().events;
    if (wait == 0) events.emplace_back(InjectedInput::Key{KeyCode::KeyF, true});
    if (wait == 2) events.emplace_back(InjectedInput::Key{KeyCode::KeyF, false});
}

void watch_chest(whorl::World& world) {
    auto& w = world.resource_mut<ChestWatch>();
    const double now = world.resource<whorl::Time>().elapsed_secs_f64();
    if (now > 240.0) {
        w.failure = fmt::format("gave up at step {}", w.step);
        return finish(world);
    }
    const auto* screen = world.get_resource<whorl::State<gc::Screen>>();
    if (screen == nullptr || screen->current != gc::Screen::Run || world.resource<gc::EntryCover>().waiting) return;
    const auto player = gc::local_player_entity(world);
    const auto& index = world.resource<gs_sim::SimIndex>();
    if (!player) return;
    auto* pos = world.get_mut<whorl::physics::Position>(*player);
    if (pos == nullptr) return;
    switch (w.step) {
        case 0: {
            // The chest of the floor nearest the start, and its place in the simulation.
            const auto* dungeon = world.get_resource<gc::CurrentDungeon>();
            if (dungeon == nullptr || dungeon->floors.empty() || dungeon->floors[0].chests.empty()) return;
            const glm::vec3 start = pos->value;
            const auto& chests = dungeon->floors[0].chests;
            const auto nearest = std::min_element(chests.begin(), chests.end(), [&](const auto& a, const auto& b) {
                return glm::length(glm::vec2(a.pos - start)) < glm::length(glm::vec2(b.pos - start));
            });
            for (const auto& [raw, e] : index) {
                const auto* k = world.get<gs_sim::Kind>(e);
                const auto* p = world.get<whorl::physics::Position>(e);
                if (k == nullptr || *k != gs_sim::Kind::Chest || p == nullptr) continue;
                if (glm::length(glm::vec2(p->value - nearest->pos)) > 1.0f) continue;
                w.chest = gs_sim::SimId{raw};
                w.chest_at = p->value;
                // Loot by the demo's tables, which always drop something:
                // where it lands is the case, not what the roll gives.
                if (auto* c = world.get_mut<gs_sim::Container>(e)) c->loot_source = gs_demo::kDemoTableChest;
            }
            if (!w.chest) return;
            // In front of it, in the room (the chest backs onto the room's -y wall).
            w.stand_at = glm::vec3(w.chest_at.x, w.chest_at.y + 130.0f, start.z);
            pos->value = w.stand_at;
            w.step = 1;
            w.step_at = now;
            return;
        }
        case 1: {
            // From each stand, settled, the crosshair on the chest's lid.
            const Stand& stand = kStands[w.stand];
            pos->value = glm::vec3(w.chest_at.x + stand.offset.x, w.chest_at.y + stand.offset.y, w.stand_at.z);
            look_at(world, w.chest_at + glm::vec3(0.0f, 0.0f, 20.0f));
            // The camera, the aim test and the prompt follow the move over the
            // next frames; on a loaded machine a frame can take most of a
            // second, so the stand passes once the chest is offered and fails
            // only when it still is not after 20 s, a bound of a hang.
            if (now - w.step_at < 0.5) return;
            const std::string prompt = prompt_text(world);
            const bool offered = world.resource<gc::InteractTarget>().id == w.chest && prompt == "[F] Open chest";
            if (!offered && now - w.step_at < 20.0) return;
            if (!offered) w.not_offered.push_back(fmt::format("{}: {:?}", stand.name, prompt));
            w.step_at = now;
            if (++w.stand < std::size(kStands)) return;
            w.drawn = drawn_bounds(world, *w.chest);
            pos->value = w.stand_at;
            w.step = 2;
            w.wait = 0;
            return;
        }
        case 2: {
            look_at(world, w.chest_at + glm::vec3(0.0f, 0.0f, 20.0f));
            tap_interact(world, w.wait);
            ++w.wait;
            for (const auto& ev : world.resource<gc::FrameEvents>().events)
                if (ev.kind == gs_sim::SimEventKind::ChestOpened && ev.ids[1] == *w.chest) {
                    w.opened = true;
                    w.loot = ev.id_list;
                }
            if (w.opened) {
                w.step = 3;
                w.step_at = now;
            } else if (w.wait > 200) {
                w.failure = "the interact key did not open the chest";
                return finish(world);
            }
            return;
        }
        case 3: {
            // Every item on the floor in front of the chest, drawn where it
            // is. Its view is made once its model is read, which a loaded
            // machine can take seconds over: the items pass once each is
            // drawn in its place, and fail only when one still is not after
            // 20 s, a bound of a hang.
            if (now - w.step_at < 0.5) return;
            std::vector<std::string> misplaced;
            for (gs_sim::SimId id : w.loot) {
                const auto e = index.get(id);
                const auto* p = e ? world.get<whorl::physics::Position>(*e) : nullptr;
                if (p == nullptr) {
                    misplaced.push_back(fmt::format("{} has no place", id.value));
                    continue;
                }
                // The floor of the generated dungeon is at z 0.
                const bool on_floor = p->value.z >= 0.0f && p->value.z <= 20.0f;
                const bool between = glm::length(glm::vec2(p->value - w.stand_at)) <
                                     glm::length(glm::vec2(w.chest_at - w.stand_at));
                std::optional<glm::vec3> drawn;
                whorl::query<const gc::LootBody&, const whorl::GlobalTransform&>(world).for_each(
                    [&](const gc::LootBody& b, const whorl::GlobalTransform& g) {
                        if (b.id == id) drawn = g.translation();
                    });
                const bool shown = drawn && glm::length(*drawn - gc::sim_to_view(p->value)) < 0.05f;
                if (!on_floor || !between || !shown)
                    misplaced.push_back(fmt::format("{} at ({:.0f}, {:.0f}, {:.0f}){}{}{}", id.value, p->value.x,
                                                      p->value.y, p->value.z, on_floor ? "" : ", off the floor",
                                                      between ? "" : ", not before the chest",
                                                      shown ? "" : ", not drawn there"));
            }
            if (!misplaced.empty() && now - w.step_at < 20.0) return;
            w.misplaced = std::move(misplaced);
            w.step = 4;
            w.wait = 0;
            return;
        }
        case 4: {
            // Each item picked up with the key, looked at where it lies.
            std::optional<glm::vec3> next;
            for (gs_sim::SimId id : w.loot)
                if (const auto e = index.get(id))
                    if (const auto* p = world.get<whorl::physics::Position>(*e)) {
                        next = p->value;
                        break;
                    }
            w.picked = 0;
            for (gs_sim::SimId id : w.loot) w.picked += !index.get(id).has_value();
            if (!next || w.wait > 600) return finish(world);
            // A step back from it, into the room, as a player would stand.
            if (w.wait % 30 == 0) pos->value = glm::vec3(next->x, next->y + 100.0f, w.stand_at.z);
            look_at(world, *next);
            if (w.wait % 30 == 5) {
                int k = 0;
                tap_interact(world, k);
            } else if (w.wait % 30 == 7) {
                int k = 2;
                tap_interact(world, k);
            }
            ++w.wait;
            return;
        }
        default: return;
    }
}

TEST(ChestRun, AChestLookedAtOpensAndItsLootLiesBeforeIt) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the program's long runs are the plain build's";
#endif
    child_run::expect_no_failures_on_demo([] {
        shot_runner::Program p("chest_run");
        if (!p.build({"--dungeon", "5", "--peaceful", "--resolution", "320x180", "--profile", p.profile().string()}))
            return std::string("the options do not parse\n");
        p.app.insert_resource(ChestWatch{});
        p.app.insert_resource(InjectedInput{});
        p.app.add_systems(whorl::Last, whorl::sys<&watch_chest>());
        if (p.app.run() != 0) return std::string("the program failed\n");
        const ChestWatch w = p.app.world().resource<ChestWatch>();
        child_run::Failures f;
        if (!f(w.failure.empty(), w.failure)) return f.text;
        for (const auto& n : w.not_offered) f(false, "the crosshair on the chest, " + n);
        const auto [lo, hi] = w.drawn;
        f(lo.x < w.chest_at.x && hi.x > w.chest_at.x && lo.y < w.chest_at.y && hi.y > w.chest_at.y && lo.z <= 1.0f,
          fmt::format("the chest at ({:.0f}, {:.0f}) is drawn at ({:.0f}, {:.0f}, {:.0f})..({:.0f}, {:.0f}, {:.0f})",
                      w.chest_at.x, w.chest_at.y, lo.x, lo.y, lo.z, hi.x, hi.y, hi.z));
        f(w.opened, "the key opens the chest");
        f(!w.loot.empty(), "the chest dropped nothing");
        for (const auto& m : w.misplaced) f(false, "loot " + m);
        f(w.picked == w.loot.size(), fmt::format("{} of {} items picked up", w.picked, w.loot.size()));
        return f.text;
    });
}

}  // namespace
