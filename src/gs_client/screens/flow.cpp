// The screen flow: boot, the map loader, the entry cover, the run's end and
// the level clean-up, the profile save and the run clock text.
#include "gs_client/screens/flow.hpp"

#include "gs_client/world/dungeon_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "data_root/data_root.hpp"
#include "gs_client/audio/audio.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/screens/hud.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/world/map_view.hpp"
#include "gs_client/world/props_view.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/profile_store.hpp"
#include "gs_sim/maps/death_zone.hpp"
#include "gs_sim/maps/run.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/skills/affixes.hpp"
#include "whorl/event.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client::flow"};
namespace ui = whorl::ui;

constexpr std::uint64_t kUploadBudgetAfterCover = 50'331'648;

Screen current_screen(const whorl::World& world) {
    return world.resource<whorl::State<Screen>>().current;
}

CryptLoadResult real_crypt_load(const gs_sim::DungeonDef& def) {
    auto map = gs_sim::load_crypt_map_complete(gs_sim::process_asset_root(), def);
    if (!map) return std::unexpected(fmt::format("{:#}", map.error()));
    return std::move(*map);
}

void spawn_cover(whorl::World& world, EntryCover& cover) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.width = ui::Val::percent(100);
    n.height = ui::Val::percent(100);
    n.justify_content = ui::JustifyContent::Center;
    n.align_items = ui::AlignItems::Center;
    auto root = world.spawn(n, ui::BackgroundColor{ui::Color::srgb(0, 0, 0)}, ui::GlobalZIndex{1000});
    const std::string name(map_to_play(world).display_name);
    ui_child(world, root, ui::Node{}, ui::Text{fmt::format("Entering {}...", name)},
             ui::TextFont{.family = "Libre Baskerville", .size = 40, .weight = 700},
             ui::TextColor{ui::Color::srgb(0.85f, 0.78f, 0.60f)}, ui::TextLayout{});
    cover.cover = root;
    cover.frames = 0;
}

std::uint32_t saturating_u32(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

}  // namespace

std::string_view screen_name(Screen s) {
    static constexpr std::array<std::string_view, 7> kNames{"Boot", "Title", "Stash", "Run",
                                                            "Result", "TestRoom", "MapView"};
    const auto i = static_cast<std::size_t>(s);
    return i < kNames.size() ? kNames[i] : std::string_view("Unknown");
}

gs_sim::DungeonDef map_to_play(const whorl::World& world) {
    std::optional<std::string> key = world.resource<PlayMap>().key;
    if (!key) key = world.resource<ProfileRes>().profile.map;
    if (key)
        if (auto def = gs_sim::dungeon_def_lookup(*key)) return *def;
    return *gs_sim::dungeon_def_lookup("castle");
}

whorl::Result<void> store_profile(whorl::World& world) {
    auto& res = world.resource_mut<ProfileRes>();
    res.revision += 1;
    const auto& path = world.resource<SavePath>().path;
    if (!path) return {};
    auto saved = gs_sim::profile_save(res.profile, *path);
    auto& status = world.init_resource<SaveStatus>();
    if (!saved) {
        log.error("saving the profile: {:#}", saved.error());
        status.last_failure = saved.error().root_cause().message();
        return saved;
    }
    status.last_failure.reset();
    return {};
}

std::string run_clock_text(std::uint32_t floor, std::optional<std::uint64_t> ticks_left, bool closing) {
    if (closing) return fmt::format("Floor {}   closing", floor + 1);
    if (!ticks_left) return {};
    const float seconds_f = std::ceil(static_cast<float>(*ticks_left) / 30.0f);
    const std::uint32_t s = saturating_u32(seconds_f);
    return fmt::format("Floor {}   {:02}:{:02}", floor + 1, s / 60, s % 60);
}

namespace {

// An item worn where no slot box shows it (an old profile, a slot the
// window does not have) would be invisible and could never be taken off: it
// goes to the backpack, or stays where it is when the backpack is full.
void unwear_unshown_slots(whorl::World& world) {
    // Without item tables every item takes one cell.
    static const gs_sim::GameTables kNoTables{};
    const auto* data = world.get_resource<gs_sim::GameData>();
    const gs_sim::GameTables& tables = data != nullptr && data->tables ? *data->tables : kNoTables;
    auto& character = world.resource_mut<ProfileRes>().profile.character;
    std::vector<gs_sim::EnItemWearingPart> hidden;
    for (const auto& [part, item] : character.worn)
        if (!worn_slot_shown(part.number())) hidden.push_back(part);
    for (const auto& part : hidden) {
        if (auto r = gs_sim::profile_take_off(character, part, tables); !r) {
            log.warn("profile: an item worn at part {} stays there: {}", part.number(), r.error().message());
        } else {
            log.info("profile: the item worn at part {} has no slot shown; moved to the backpack", part.number());
        }
    }
}

// Items read from the profile stay where the file puts them, even outside
// the grid or on top of one another, but the player can never see or take
// such an item: the file is named once, with how many there are.
void warn_misplaced_items(const whorl::World& world, const std::string& shown) {
    static const gs_sim::GameTables kNoTables{};
    const auto* data = world.get_resource<gs_sim::GameData>();
    const gs_sim::GameTables& tables = data != nullptr && data->tables ? *data->tables : kNoTables;
    // Entries that do not fit among the entries before them.
    auto misplaced = [&](const gs_sim::Inventory& inv) {
        std::size_t n = 0;
        gs_sim::Inventory before = inv;
        before.bag.clear();
        for (const auto& e : inv.bag) {
            const auto [w, h] = gs_sim::inventory_item_size(tables, e.item.item.item_id);
            if (!gs_sim::inventory_fits_at(before, w, h, e.x, e.y, tables)) ++n;
            before.bag.push_back(e);
        }
        return n;
    };
    const auto& profile = world.resource<ProfileRes>().profile;
    const std::size_t backpack = misplaced(profile.character), stash = misplaced(profile.stash);
    if (backpack + stash == 0) return;
    log.warn("{}: {} item(s) of the backpack and {} of the stash lie outside the grid or on another item; "
             "they are kept where they are",
             shown, backpack, stash);
}

}  // namespace

namespace {

// The folder a save file lies in; a bare file name lies in the working folder.
std::filesystem::path folder_of(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// A path for messages: under the data root as "_data/..." (where the user
// extracted it), elsewhere as it is.
std::string shown_path(const std::filesystem::path& path) {
    const auto relative = path.lexically_normal().lexically_relative(data_root::data_root());
    if (relative.empty() || *relative.begin() == "..") return path.string();
    return (std::filesystem::path("_data") / relative).generic_string();
}

// Whether nothing at all lies at `path` (no file, folder or link): a path
// that cannot be looked at counts as taken.
bool nothing_at(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
}

// Locks the folder of every file this run may write (the profile's and the
// settings'), for the whole program. A folder another copy holds is not
// written: its profile is read (unless the run starts fresh) but never
// saved, and its settings are kept as read. The locks held go to `SaveLock`.
void lock_save_folders(whorl::World& world) {
    std::vector<std::shared_ptr<whorl::FolderLock>> held;
    std::vector<std::filesystem::path> folders;
    const auto profile = world.resource<SavePath>().path;
    const auto* settings_res = world.get_resource<SettingsPath>();
    const auto settings = settings_res != nullptr ? settings_res->path : std::nullopt;
    for (const auto& file : {profile, settings})
        if (file && std::ranges::find(folders, folder_of(*file)) == folders.end()) folders.push_back(folder_of(*file));
    for (const auto& folder : folders) {
        const bool has_profile = profile && folder_of(*profile) == folder;
        // Stop writing to the folder's files, and say why in the menus.
        auto write_nothing = [&](std::string_view reason) {
            if (has_profile) {
                auto& off = world.init_resource<SaveStatus>();
                off.saving_off = true;
                off.off_reason = std::string(reason);
                world.resource_mut<SavePath>().path.reset();
            }
            if (settings && folder_of(*settings) == folder) world.resource_mut<SettingsPath>().path.reset();
        };
        std::error_code ec;
        if (const auto type = std::filesystem::status(folder, ec).type();
            type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::directory) {
            // A file in its place: every save would fail, each with the system's word for it.
            log.warn("{}: the save folder is not a folder; nothing is saved", shown_path(folder));
            write_nothing(kSaveFolderNotAFolder);
            continue;
        }
        auto lock = std::make_shared<whorl::FolderLock>(whorl::FolderLock::try_lock(folder));
        if (lock->error()) log.warn("save folder not locked: {:#}", *lock->error());
        if (lock->held()) held.push_back(lock);
        if (!lock->in_use()) continue;
        log.error("{} is in use by another copy of the game; {}", folder.string(),
                  has_profile ? "playing without saving" : "the settings are not saved");
        if (has_profile && !world.resource<FreshProfile>().on)
            if (auto read = gs_sim::profile_load(*profile); read && *read) world.resource_mut<ProfileRes>().profile = **read;
        write_nothing(kSaveFolderInUse);
    }
    if (!held.empty()) world.insert_resource(SaveLock{std::move(held)});
}

}  // namespace

void load_profile_at_boot(whorl::World& world) {
    lock_save_folders(world);
    auto& status = world.init_resource<SaveStatus>();
    auto& save = world.resource_mut<SavePath>();
    if (save.path && world.resource<FreshProfile>().on) {
        // A run that starts fresh (the bot) saves a profile of its own, never
        // over one it did not load: that is a player's progress.
        if (!nothing_at(*save.path)) {
            log.error("{} holds a profile this run did not load; a run with a fresh profile leaves it as it is "
                      "and saves nothing",
                      save.path->string());
            save.path.reset();
            status.saving_off = true;
            status.off_reason = std::string(kFreshBesideSaved);
        } else {
            log.info("a fresh profile, saved to {}", save.path->string());
        }
    } else if (save.path) {
        gs_sim::ProfileOpened opened = gs_sim::profile_open(*save.path);
        world.resource_mut<ProfileRes>().profile = std::move(opened.profile);
        if (opened.kept_aside) status.kept_aside = opened.kept_aside->filename().string();
        unwear_unshown_slots(world);
        warn_misplaced_items(world, shown_path(*save.path));
        if (!opened.saving) {
            const std::string reason = opened.error ? opened.error->root_cause().message()
                                                    : std::string("the profile file is unreadable");
            if (opened.error) log.error("profile unreadable ({:#}); playing without saving", *opened.error);
            world.resource_mut<SavePath>().path.reset();
            status.saving_off = true;
            status.off_reason = reason;
        }
    }
    world.resource_mut<whorl::NextState<Screen>>().set(world.resource<StartScreen>().screen);
}

void start_map_loader(whorl::World& world) {
    if (world.resource<PlaySpace>().seed) return;
    auto& loader = world.init_resource<CryptLoader>();
    // Superseded loaders are dropped once they finish.
    std::erase_if(loader.superseded, [](CryptLoader::Running& r) {
        if (!r.handle.is_finished()) return false;
        if (r.handle.joinable()) (void)r.handle.join();
        return true;
    });
    const gs_sim::DungeonDef def = map_to_play(world);
    const std::string key(def.key);
    if (const auto* current = world.get_resource<CurrentCrypt>(); current && current->map && current->map->def.key == key)
        return;
    if (loader.current && loader.current->key == key) return;
    CryptLoadFn load = loader.load ? loader.load : CryptLoadFn(&real_crypt_load);
    try {
        auto handle = whorl::spawn_named(fmt::format("{} load", key), [load, def] { return load(def); });
        if (loader.current) loader.superseded.push_back(std::move(*loader.current));
        loader.current = CryptLoader::Running{key, std::move(handle)};
    } catch (const std::system_error&) {
        // No thread now: the next frame tries again; a running loader stays.
    }
}

void update_entry_cover(whorl::World& world) {
    auto& cover = world.resource_mut<EntryCover>();
    if (cover.pending) {
        if (!cover.cover || !world.is_alive(*cover.cover)) spawn_cover(world, cover);
        cover.frames += 1;
        if (cover.frames > 2) {
            cover.pending = false;
            cover.waiting = true;
            cover.waited = 0.0f;
            cover.quiet = 0;
            cover.settled = false;
            cover.switch_tick = world.resource<gs_sim::TickCount>().value;
            world.resource_mut<whorl::gfx::UploadBudget>().bytes = UINT64_MAX;
            world.resource_mut<whorl::NextState<Screen>>().set(Screen::Run);
        }
        return;
    }
    if (!cover.waiting) return;
    const float dt = world.resource<whorl::RealTime>().time.delta_secs();
    cover.waited += dt;
    std::size_t textures = 0;
    if (auto* loading = world.get_resource_mut<OverrideTexturesLoading>()) {
        if (const auto* server = world.get_resource<whorl::AssetServer>())
            std::erase_if(loading->ids, [&](const whorl::UntypedAssetId& id) { return server->is_finished(id); });
        textures = loading->ids.size();
    }
    const std::uint64_t backlog = world.resource<StreamBacklog>().cells;
    cover.settled = textures == 0 && backlog == 0;
    const bool quiet = dt < 0.033f && cover.settled;
    cover.quiet = quiet ? cover.quiet + 1 : 0;
    const bool on_run = current_screen(world) == Screen::Run;
    if (on_run && cover.waited <= 20.0f && !(cover.quiet >= 15 && cover.waited > 1.0f)) return;
    if (cover.cover) {
        if (world.is_alive(*cover.cover)) world.despawn_recursive(*cover.cover);
        cover.cover.reset();
    }
    cover.waiting = false;
    world.resource_mut<whorl::gfx::UploadBudget>().bytes = kUploadBudgetAfterCover;
    log.info("entry cover lifted after {:.1f} s ({} cells, {} override textures waiting)", cover.waited,
             backlog, textures);
}

void clear_level(whorl::World& world) {
    world.resource_mut<gs_sim::CommandQueue>().push(gs_sim::cmd::TeardownRun{});
    std::vector<whorl::Entity> scoped;
    whorl::query<whorl::Entity, whorl::With<LevelScoped>>(world).for_each(
        [&](whorl::Entity e) { scoped.push_back(e); });
    for (auto e : scoped)
        if (world.is_alive(e)) world.despawn_recursive(e);
    world.resource_mut<LocalPlayer>().id.reset();
    world.resource_mut<InventoryOpen>().on = false;
    world.resource_mut<MonsterSpawns>().entries.clear();
    if (auto* preloads = world.get_resource_mut<ModelPreloads>()) preloads->loads.clear();
    if (auto* preloads = world.get_resource_mut<SoundPreloads>()) preloads->handles.clear();
    if (auto* preloads = world.get_resource_mut<HudIconPreloads>()) preloads->handles.clear();
    if (auto* preloads = world.get_resource_mut<PropPreloads>()) {
        preloads->scenes.clear();
        preloads->clips.clear();
    }
}

namespace {

// Accounts the local player's run as ended with `outcome`, through the one
// run-end accounting, fills `LastRun` and saves.
void finish_run(whorl::World& world, std::uint8_t outcome, std::optional<gs_sim::Inventory> carried) {
    const auto* data = world.get_resource<gs_sim::GameData>();
    const gs_sim::GameTables* g = data && data->tables ? data->tables.get() : nullptr;
    const auto* clock = world.get_resource<gs_sim::RunClock>();
    std::optional<std::uint32_t> remaining;
    if (clock) remaining = clock->remaining;
    const gs_sim::RunEnd end{outcome, std::move(carried), std::string(map_to_play(world).key),
                             clock ? gs_sim::ticks_to_seconds(*clock) : 0.0f};
    const gs_sim::RunSummary summary =
        gs_sim::profile_end_run(world.resource_mut<ProfileRes>().profile, g, end);
    LastRun run;
    run.outcome = outcome;
    run.exp = summary.exp;
    run.levels = summary.levels;
    run.gold = summary.gold_gained;
    run.items = summary.items_kept;
    const auto entity = local_player_entity(world);
    const auto* status = entity ? world.get<gs_sim::RunStatus>(*entity) : nullptr;
    run.floor = status ? static_cast<std::int32_t>(status->floor) : (outcome == 0 ? 1 : 0);
    run.seconds = remaining ? *remaining / 30 : 0;
    run.map = world.resource<CurrentDungeon>().map;
    world.resource_mut<LastRun>() = run;
    (void)store_profile(world);
}

bool local_run_ended(const whorl::World& world, gs_sim::SimId local) {
    for (const auto& e : world.resource<FrameEvents>().events)
        if (e.kind == gs_sim::SimEventKind::RunEnded && e.ids[0] == local) return true;
    return false;
}

}  // namespace

void run_end(whorl::World& world) {
    const auto local = world.resource<LocalPlayer>().id;
    if (!local) return;
    std::vector<gs_sim::SimEvent> ends;
    for (const auto& e : world.resource<FrameEvents>().events)
        if (e.kind == gs_sim::SimEventKind::RunEnded && e.ids[0] == *local) ends.push_back(e);
    for (const auto& e : ends) {
        finish_run(world, e.bytes[0],
                   e.inventory ? std::optional<gs_sim::Inventory>(*e.inventory) : std::nullopt);
        auto& after = world.resource_mut<AfterRun>();
        world.resource_mut<whorl::NextState<Screen>>().set(after.screen.value_or(Screen::Result));
        after.screen.reset();
    }
}

void run_end_on_close(whorl::World& world) {
    const auto* closes = world.get_resource<whorl::Events<whorl::gfx::WindowCloseRequested>>();
    const auto local = world.resource<LocalPlayer>().id;
    if (closes == nullptr || closes->empty() || !local) return;
    // A run that ended by itself this frame is already accounted.
    if (local_run_ended(world, *local)) return;
    // Leaving by the window is quitting the run: it counts as a death, as
    // "Quit to title" does, and the program ends before any result screen.
    log.info("window closed during the run; it ends as a death");
    finish_run(world, gs_sim::kOutcomeDied, std::nullopt);
    world.resource_mut<LocalPlayer>().id.reset();
}

void spawn_run_hud(whorl::World& world) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.left = ui::Val::percent(50);
    n.margin.left = ui::Val::px(-200);
    n.top = ui::Val::px(18);
    n.width = ui::Val::px(400);
    world.spawn(n, ui::Text{}, ui::TextFont{.size = 26, .weight = 400},
                ui::TextColor{ui::Color::srgb(0.95f, 0.90f, 0.75f)}, ui::TextShadow{},
                ui::TextLayout{.justify = ui::Justify::Center}, RunHud{}, GameHud{},
                // Above the world's labels: a damage number rising past the
                // top of the screen passes under the clock, not over it.
                ui::GlobalZIndex{1});
}

void update_run_hud(whorl::World& world) {
    std::vector<whorl::Entity> huds;
    whorl::query<whorl::Entity, whorl::With<RunHud>, whorl::With<ui::Text>>(world).for_each(
        [&](whorl::Entity e) { huds.push_back(e); });
    if (huds.size() != 1) return;
    std::string text;
    const auto* clock = world.get_resource<gs_sim::RunClock>();
    const auto entity = local_player_entity(world);
    const auto* status = entity ? world.get<gs_sim::RunStatus>(*entity) : nullptr;
    if (status && clock && clock->remaining) {
        const std::uint32_t floor = status->floor;
        const gs_sim::DeathZone* zone = nullptr;
        whorl::query<const gs_sim::DeathZone&>(world).for_each([&](const gs_sim::DeathZone& z) {
            if (zone == nullptr && z.floor == floor && static_cast<int>(z.phase) != 0) zone = &z;
        });
        const bool closing = zone && (static_cast<int>(zone->phase) == 3 || static_cast<int>(zone->phase) == 4);
        std::uint64_t ticks = *clock->remaining;
        if (zone && !closing) {
            // The zone's deadline is the moment its walls start to close:
            // the pause and the interval before it are one wait, counted
            // down once rather than to the pause's end and then up again.
            const std::uint64_t now = world.resource<gs_sim::TickCount>().value;
            const std::uint64_t deadline = zone->interval_end;
            ticks = deadline > now ? deadline - now : 0;
        }
        text = run_clock_text(floor, ticks, closing);
    }
    const auto* current = world.get<ui::Text>(huds[0]);
    if (current->value != text) world.get_mut<ui::Text>(huds[0])->value = std::move(text);
}

void show_game_hud(whorl::World& world) {
    const Screen s = current_screen(world);
    const auto want = s == Screen::Run || s == Screen::TestRoom ? whorl::Visibility::Inherited
                                                                : whorl::Visibility::Hidden;
    std::vector<whorl::Entity> huds;
    whorl::query<whorl::Entity, whorl::With<GameHud>>(world).for_each([&](whorl::Entity e) { huds.push_back(e); });
    for (auto e : huds) {
        const auto* v = world.get<whorl::Visibility>(e);
        if (v == nullptr) {
            world.insert(e, want);
        } else if (*v != want) {
            *world.get_mut<whorl::Visibility>(e) = want;
        }
    }
}

}  // namespace gs_client
