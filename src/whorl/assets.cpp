/*
 * Loads asset files on a task pool and hands the results to the world later. A request becomes a
 * normalized path and a key; a live handle under the same key is shared, otherwise a new handle is
 * returned at once while a task reads and decodes the file. The task only queues its result, and
 * `apply_finished` puts the assets in the world and settles the load states, also those of
 * sub-assets asked for by label. One mutex guards the load state, a second one the file lookup
 * caches. The last part turns image files into textures and builds their mip levels.
 */
#include "whorl/assets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cctype>
#include <fstream>
#include <set>

#include "whorl/files.hpp"
#include "whorl/image_codec.hpp"
#include "whorl/log.hpp"
#include "whorl/schedule.hpp"

namespace fs = std::filesystem;

namespace whorl {

namespace {
const Logger kLog{"whorl::assets"};
}  // namespace

// State shared by a server, the servers made by `from_inner` and the load tasks. Each holds it by
// shared pointer, so it lives until the last of them lets go.
struct AssetServerInner {
    struct Info {
        LoadState state = LoadState::NotLoaded;
        std::vector<UntypedAssetId> dependencies;
        std::string path;
    };
    using Run = std::function<Result<std::function<void(World&)>>(
        LoadContext&, std::span<const std::uint8_t>, const void*, std::uint64_t)>;
    // An extension has one loader and a loader makes one main asset type; asking for the same file
    // as another type fails in the load task.
    struct Loader {
        std::uint32_t type;
        Run run;
    };
    // What a task passes to `apply_finished`. `result` is the error or the function that puts the
    // main asset in the world, and `labeled` holds the functions that put in its sub-assets.
    struct Finished {
        UntypedAssetId id;
        std::shared_ptr<detail::HandleCore> core;  // keeps the asset until applied
        Result<std::function<void(World&)>> result;
        std::vector<UntypedAssetId> dependencies;
        std::vector<std::function<void(World&)>> labeled;
        std::vector<UntypedAssetId> labeled_ids;
    };
    // A sub-asset asked for by label before its file's result was applied; applying that result
    // settles its state.
    struct Waiting {
        UntypedAssetId id;
        std::string label;
    };

    // Guards the fields from here to `io`. It is not recursive, so a function that locks it must
    // not be called with it held. Where both mutexes are held, this one is taken before
    // `fs_mutex`.
    mutable std::mutex mutex;
    mutable std::condition_variable idle;
    // Counts a task from before it is spawned until its result is queued, not until that result is
    // applied.
    std::size_t running = 0;
    std::map<std::string, fs::path> sources;
    std::map<std::string, Loader> loaders;  // by lower-case extension
    std::map<std::uint32_t, std::shared_ptr<detail::AssetIndex>> indexes;
    // Weak, so the table keeps no asset alive: when the last handle is gone the entry locks to
    // null, and the next request for the key starts a new load.
    std::unordered_map<std::string, std::weak_ptr<detail::HandleCore>> by_key;
    std::map<UntypedAssetId, Info> infos;
    std::vector<Finished> finished;
    std::map<std::string, std::vector<Waiting>> waiting_labels;  // by file path
    TaskPool* io = nullptr;

    mutable std::mutex fs_mutex;
    mutable std::map<std::string, bool> exists_cache;
    mutable std::map<fs::path, std::map<std::string, std::string>> dir_index;

    // Call with `mutex` held. The index is made on first use and shared by all handles of that
    // type.
    std::shared_ptr<detail::AssetIndex> index(std::uint32_t type) {
        auto& slot = indexes[type];
        if (!slot) slot = std::make_shared<detail::AssetIndex>();
        return slot;
    }
};

namespace {

struct AssetPath {
    std::string source;
    std::vector<std::string> segments;
    std::string label;

    // Joins the parts with '/' and leaves the label out, so all sub-assets of a file give the same
    // text, which serves as the file's key.
    std::string file() const {
        std::string rel;
        for (const auto& s : segments) {
            if (!rel.empty()) rel += '/';
            rel += s;
        }
        return source.empty() ? rel : source + "://" + rel;
    }
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool is_drive(std::string_view seg) {
    return seg.size() >= 2 && seg[1] == ':' && std::isalpha(static_cast<unsigned char>(seg[0]));
}

// Where the next separator is at or after `start` (either slash), or the end.
// A plain scan: `find_first_of` asks its set about every character.
std::size_t next_separator(std::string_view text, std::size_t start) {
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] == '/' || text[i] == '\\') return i;
    }
    return text.size();
}

// Splits "source://dir/file#label"; refuses what could leave the source root.
Result<AssetPath> parse_path(std::string_view text) {
    AssetPath p;
    auto hash = text.find('#');
    if (hash != std::string_view::npos) {
        p.label = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    if (auto scheme = text.find("://"); scheme != std::string_view::npos) {
        p.source = std::string(text.substr(0, scheme));
        text = text.substr(scheme + 3);
    }
    if (text.empty()) return std::unexpected(Error("empty asset path"));
    if (text.front() == '/' || text.front() == '\\' || is_drive(text)) {
        return std::unexpected(Error(fmt::format("asset path {} is not relative", text)));
    }
    std::size_t start = 0;
    // The last segment ends at text.size(), which puts `start` one past it and ends the loop. A
    // trailing slash only yields an empty segment.
    while (start <= text.size()) {
        const std::size_t end = next_separator(text, start);
        std::string_view seg = text.substr(start, end - start);
        if (seg == "..") {
            return std::unexpected(Error(fmt::format("asset path {} leaves its folder", text)));
        }
        // Dropping empty and "." segments gives "a//b.png", "./a/b.png" and "a\b.png" the same
        // `file()`, hence the same key and one shared asset.
        if (!seg.empty() && seg != ".") p.segments.emplace_back(seg);
        start = end + 1;
    }
    if (p.segments.empty()) return std::unexpected(Error("empty asset path"));
    return p;
}

// Takes the text after the last dot, if that dot is in the file name: "a/b.tar.GZ" gives "gz",
// while "dir.v2/file" gives "" because its dot comes before the last slash.
std::string extension_of(const std::string& file) {
    auto slash = file.find_last_of('/');
    auto dot = file.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return lower(file.substr(dot + 1));
}

std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // Both digits must lie within the text. "a%20b" becomes "a b" (2 * 16 + 0 = 32, a space);
        // an incomplete or non-hex escape such as "%4" at the end or "%zz" is copied as it stands.
        if (s[i] == '%' && i + 2 < s.size() + 0 && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Far above any model, image or sound a game ships.
constexpr std::uint64_t kMaxAssetBytes = std::uint64_t{1} << 30;

Result<std::vector<std::uint8_t>> read_whole(const fs::path& file) {
    auto bytes = read_file_limited(file, kMaxAssetBytes, "an asset");
    if (!bytes) return std::unexpected(Error(bytes.error().describe(file)));
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// The identity of a request. The same file asked for as another type, or with other settings, has
// another key and so becomes a separate asset.
std::string request_key(std::uint32_t type, const std::string& file, const std::string& label,
                        const std::string& settings) {
    return fmt::format("{}|{}#{}|{}", type, file, label, settings);
}

// Lower-case name -> real name of the entries of a folder, built once.
const std::map<std::string, std::string>& folder_index(const AssetServerInner& in,
                                                       const fs::path& dir) {
    // Call with `fs_mutex` held, since the cache is filled here. The returned reference stays
    // valid as more folders are added, because map nodes do not move.
    auto it = in.dir_index.find(dir);
    if (it != in.dir_index.end()) return it->second;
    std::map<std::string, std::string> names;
    std::error_code ec;
    std::vector<std::string> all;
    for (fs::directory_iterator d(dir, ec), end; !ec && d != end; d.increment(ec)) {
        all.push_back(d->path().filename().string());
    }
    // The order in which a folder is listed is unspecified, so sorting makes the choice
    // repeatable: of "Tree.png" and "tree.png" the first wins, as 'T' sorts before 't'.
    std::sort(all.begin(), all.end());
    // The first name in sorted order wins when two differ only by case.
    for (auto& n : all) names.emplace(lower(n), n);
    return in.dir_index.emplace(dir, std::move(names)).first->second;
}

Result<fs::path> resolve_in(const AssetServerInner& in, const AssetPath& p) {
    fs::path root;
    {
        std::lock_guard lock(in.mutex);
        auto it = in.sources.find(p.source);
        if (it == in.sources.end()) {
            return std::unexpected(Error(fmt::format("no asset source named \"{}\"", p.source)));
        }
        // The root is copied so that `mutex` is free again before `fs_mutex` is taken and before
        // the disk is touched.
        root = it->second;
    }
    fs::path exact = root;
    for (const auto& s : p.segments) exact /= s;
    std::error_code ec;
    // The usual case, a path spelled as on disk, ends here without the cache or its lock.
    if (fs::is_regular_file(exact, ec)) return exact;
    std::lock_guard lock(in.fs_mutex);
    fs::path at = root;
    for (const auto& s : p.segments) {
        // An exact match of a segment goes before one that ignores case. With "textures/wall.png"
        // on disk, "Textures/Wall.PNG" is found one segment at a time. The walk does not turn
        // back: once an exact folder is entered, a similar one that differs by case is not tried.
        if (fs::exists(at / s, ec)) {
            at /= s;
            continue;
        }
        const auto& names = folder_index(in, at);
        auto hit = names.find(lower(s));
        if (hit == names.end()) {
            return std::unexpected(Error(fmt::format("{} does not exist", exact.string())));
        }
        at /= hit->second;
    }
    if (!fs::is_regular_file(at, ec)) {
        return std::unexpected(Error(fmt::format("{} is not a file", exact.string())));
    }
    return at;
}

Result<std::vector<std::uint8_t>> read_in(const AssetServerInner& in, const AssetPath& p) {
    auto file = resolve_in(in, p);
    if (!file) return std::unexpected(std::move(file).error());
    return read_whole(*file);
}

// The result is queued and the count lowered under one lock, so nobody can see the task as ended
// while its result is still absent.
void finish(AssetServerInner& in, AssetServerInner::Finished f) {
    std::lock_guard lock(in.mutex);
    in.finished.push_back(std::move(f));
    --in.running;
    in.idle.notify_all();
}

void spawn_load(const std::shared_ptr<AssetServerInner>& inner, AssetPath path,
                std::shared_ptr<detail::HandleCore> core, std::uint32_t type,
                std::shared_ptr<const void> settings) {
    // Called with the mutex held.
    ++inner->running;
    // The task holds the shared state and the asset's handle, so a caller that drops its own
    // handle early does not cancel the load.
    auto task = [inner, path = std::move(path), core = std::move(core), type,
                 settings = std::move(settings)]() mutable {
        // The handle moves into the result, so that once the result is
        // applied nothing of this task keeps the asset alive.
        const std::uint64_t index = core->index;
        AssetServerInner::Finished f{UntypedAssetId{type, index}, std::move(core),
                                     std::unexpected(Error("")), {}, {}, {}};
        std::string file = path.file();
        auto fail = [&](Error e) {
            f.result = std::unexpected(
                Error(fmt::format("could not load {}", file), std::move(e)));
            finish(*inner, std::move(f));
        };
        AssetServerInner::Run run;
        {
            std::lock_guard lock(inner->mutex);
            auto it = inner->loaders.find(extension_of(file));
            // `run` is copied out so the lock is not held while the file is read and decoded. The
            // type test keeps a loader from producing something other than what the handle
            // promises.
            if (it != inner->loaders.end() && it->second.type == type) run = it->second.run;
        }
        if (!run) {
            fail(Error(fmt::format("no loader of this asset type for the extension \"{}\"",
                                   extension_of(file))));
            return;
        }
        auto bytes = read_in(*inner, path);
        if (!bytes) {
            fail(std::move(bytes).error());
            return;
        }
        LoadContext cx(inner, file);
        auto result = run(cx, *bytes, settings.get(), index);
        if (!result) {
            fail(std::move(result).error());
            return;
        }
        f.result = std::move(result);
        f.dependencies = std::move(cx.dependencies_);
        f.labeled = std::move(cx.labeled_);
        f.labeled_ids = std::move(cx.labeled_ids_);
        finish(*inner, std::move(f));
    };
    if (inner->io != nullptr) {
        inner->io->spawn(std::move(task));
    }
}

// Call with the mutex held. Failed wins over Loading and Loading over Loaded, so one failed
// dependency anywhere below fails the whole, even while others still load.
LoadState recursive_state(const AssetServerInner& in, UntypedAssetId id,
                          std::set<UntypedAssetId>& seen) {
    // Ends cycles and repeated visits. Loaded is the neutral answer: if A and B depend on each
    // other, B's look back at A adds nothing, and A's own state still counts in the outer call.
    if (!seen.insert(id).second) return LoadState::Loaded;
    auto it = in.infos.find(id);
    // Assets the server does not track (added directly, or freed) count as there.
    if (it == in.infos.end()) return LoadState::Loaded;
    LoadState own = it->second.state;
    if (own == LoadState::Failed) return LoadState::Failed;
    bool loading = own != LoadState::Loaded;
    for (auto dep : it->second.dependencies) {
        LoadState d = recursive_state(in, dep, seen);
        if (d == LoadState::Failed) return LoadState::Failed;
        if (d != LoadState::Loaded) loading = true;
    }
    return loading ? LoadState::Loading : LoadState::Loaded;
}

}  // namespace

// ---- LoadContext ----

Result<std::string> LoadContext::resolve_relative(std::string_view uri) const {
    // Decoded before the checks, so an escaped slash or dot is judged like a plain one. From
    // "models/car/car.gltf", the URI "../tex/a%20b.png" leads to "models/tex/a b.png".
    std::string decoded = percent_decode(uri);
    if (decoded.rfind("data:", 0) == 0) return std::unexpected(Error("a data URI is no file"));
    if (decoded.find("://") != std::string::npos || (!decoded.empty() && decoded[0] == '/') ||
        is_drive(decoded)) {
        return std::unexpected(Error(fmt::format("URI {} is not relative", decoded)));
    }
    auto base = parse_path(path_);
    if (!base) return std::unexpected(std::move(base).error());
    // Drops the file's own name, so the URI starts from its folder. Each ".." then removes one
    // more folder and fails when none is left.
    base->segments.pop_back();
    std::size_t start = 0;
    while (start <= decoded.size()) {
        const std::size_t end = next_separator(decoded, start);
        std::string seg = decoded.substr(start, end - start);
        if (seg == "..") {
            if (base->segments.empty()) {
                return std::unexpected(
                    Error(fmt::format("URI {} leaves the asset source of {}", decoded, path_)));
            }
            base->segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            base->segments.push_back(seg);
        }
        start = end + 1;
    }
    if (base->segments.empty()) return std::unexpected(Error(fmt::format("empty URI {}", uri)));
    return base->file();
}

// Reads at once on the calling thread. The lookup locks the server's mutex, so it must not be
// called with that mutex held.
Result<std::vector<std::uint8_t>> LoadContext::read_relative(std::string_view uri) const {
    auto path = resolve_relative(uri);
    if (!path) return std::unexpected(std::move(path).error());
    auto parsed = parse_path(*path);
    if (!parsed) return std::unexpected(std::move(parsed).error());
    return read_in(*server_, *parsed);
}

std::shared_ptr<detail::HandleCore> LoadContext::labeled_core(std::uint32_t type,
                                                              const std::string& label) {
    std::lock_guard lock(server_->mutex);
    std::string key = request_key(type, path_, label, "");
    // A request for this label may have come first and made the handle. Taking it over by the same
    // key means the loader fills the very asset that the requester holds. The id is noted either
    // way, so that `apply_finished` can settle its state.
    if (auto alive = server_->by_key[key].lock()) {
        labeled_ids_.push_back(UntypedAssetId{type, alive->index});
        return alive;
    }
    auto index = server_->index(type);
    auto core = std::make_shared<detail::HandleCore>(index->allocate(), index);
    server_->by_key[key] = core;
    auto& info = server_->infos[UntypedAssetId{type, core->index}];
    info.state = LoadState::Loading;
    info.path = path_ + "#" + label;
    labeled_ids_.push_back(UntypedAssetId{type, core->index});
    return core;
}

// ---- AssetServer ----

AssetServer::AssetServer(TaskPool* io) : inner_(std::make_shared<AssetServerInner>()) {
    // `inner_` stores only a plain pointer to the pool. A pool passed in must therefore outlive
    // the loads; one made here is held by `own_pool_`.
    if (io == nullptr) {
        own_pool_ = std::make_shared<TaskPool>("assets", 2);
        io = own_pool_.get();
    }
    inner_->io = io;
    inner_->sources[""] = "assets";
}

AssetServer AssetServer::from_inner(std::shared_ptr<AssetServerInner> inner) {
    AssetServer s{Raw{}};
    s.inner_ = std::move(inner);
    return s;
}

void AssetServer::add_source(std::string name, fs::path root) {
    std::lock_guard lock(inner_->mutex);
    inner_->sources[std::move(name)] = std::move(root);
    std::lock_guard fs_lock(inner_->fs_mutex);
    // The cached answers are keyed by path text, and the same text may now lead to another root.
    inner_->exists_cache.clear();
}

void AssetServer::add_loader(std::vector<std::string> extensions, std::uint32_t type,
                             AssetServerInner::Run run) {
    std::lock_guard lock(inner_->mutex);
    // Adding an extension again replaces its loader; loads already queued look the loader up when
    // they run, so they get the new one.
    for (auto& e : extensions) inner_->loaders[lower(e)] = AssetServerInner::Loader{type, run};
}

std::shared_ptr<detail::AssetIndex> AssetServer::index_for(std::uint32_t type) {
    std::lock_guard lock(inner_->mutex);
    return inner_->index(type);
}

// Returns a handle in every case; a failure shows only in the log and in the load state. The mutex
// is held from the key lookup to the spawn, so two threads asking for the same key cannot start
// two loads.
std::shared_ptr<detail::HandleCore> AssetServer::load_untyped(std::uint32_t type,
                                                              std::string_view text,
                                                              std::string settings_key,
                                                              std::shared_ptr<const void> settings) {
    auto& in = *inner_;
    auto parsed = parse_path(text);
    // A path that does not parse is keyed by its raw text, so repeated requests share one failed
    // handle, and the warning comes once while that handle lives.
    std::string file = parsed ? parsed->file() : std::string(text);
    std::string label = parsed ? parsed->label : std::string();
    std::lock_guard lock(in.mutex);
    std::string key = request_key(type, file, label, settings_key);
    auto& slot = in.by_key[key];
    if (auto alive = slot.lock()) return alive;
    auto index = in.index(type);
    auto core = std::make_shared<detail::HandleCore>(index->allocate(), index);
    slot = core;
    UntypedAssetId id{type, core->index};
    auto& info = in.infos[id];
    // Clears an entry that may be left from an earlier asset with the same id.
    info = AssetServerInner::Info{};
    info.path = label.empty() ? file : file + "#" + label;
    auto fail_now = [&](Error e) {
        kLog.warn("could not load {}: {:#}", info.path, e);
        info.state = LoadState::Failed;
    };
    if (!parsed) {
        fail_now(std::move(parsed).error());
        return core;
    }
    info.state = LoadState::Loading;
    if (label.empty()) {
        spawn_load(inner_, std::move(*parsed), core, type, std::move(settings));
        return core;
    }
    // A sub-asset: its file is loaded by the loader of its extension.
    auto loader = in.loaders.find(extension_of(file));
    if (loader == in.loaders.end()) {
        fail_now(Error(fmt::format("no loader for the extension \"{}\"", extension_of(file))));
        return core;
    }
    std::uint32_t root_type = loader->second.type;
    // Noted under the same lock that starts the file's load, so the result cannot be applied
    // before this entry is there. For "m.gltf#Mesh0" the entry stands under "m.gltf".
    in.waiting_labels[file].push_back({id, label});
    std::string root_key = request_key(root_type, file, "", "");
    auto& root_slot = in.by_key[root_key];
    // If the file is still loading, the entry just added is enough and no second load starts.
    // Otherwise its result was already applied and nothing would come to settle the entry.
    if (auto root = root_slot.lock()) {
        auto rs = in.infos.find(UntypedAssetId{root_type, root->index});
        if (rs != in.infos.end() && rs->second.state != LoadState::Loading) {
            // The file is there and made no such sub-asset.
            in.waiting_labels[file].pop_back();
            fail_now(Error(fmt::format("{} has no sub-asset {}", file, label)));
        }
        return core;
    }
    // Nobody asked for the file itself, so only the task and its queued result hold this handle.
    // The load runs with no settings.
    auto root_index = in.index(root_type);
    auto root = std::make_shared<detail::HandleCore>(root_index->allocate(), root_index);
    root_slot = root;
    auto& root_info = in.infos[UntypedAssetId{root_type, root->index}];
    root_info.state = LoadState::Loading;
    root_info.path = file;
    // `file` comes from a path that parsed, so it parses again; the new path has no label.
    auto root_path = *parse_path(file);
    spawn_load(inner_, std::move(root_path), root, root_type, nullptr);
    return core;
}

void AssetServer::apply_finished(World& world) {
    auto& in = *inner_;
    std::vector<AssetServerInner::Finished> done;
    {
        std::lock_guard lock(in.mutex);
        // The queue is taken out in one step and applied without the lock, so tasks can go on
        // queueing, and a function that calls the server does not deadlock.
        done = std::exchange(in.finished, {});
    }
    for (auto& f : done) {
        std::string path;
        {
            std::lock_guard lock(in.mutex);
            auto it = in.infos.find(f.id);
            // The asset was forgotten while it loaded; its result is dropped and its sub-assets
            // are not put in either.
            if (it == in.infos.end()) continue;
            path = it->second.path;
        }
        bool ok = f.result.has_value();
        if (ok) {
            (*f.result)(world);
            for (auto& put : f.labeled) put(world);
        } else {
            kLog.warn("{:#}", f.result.error());
        }
        std::lock_guard lock(in.mutex);
        auto& info = in.infos[f.id];
        info.state = ok ? LoadState::Loaded : LoadState::Failed;
        info.dependencies = f.dependencies;
        // Must come before the waiting entries are looked at: it moves the sub-assets the loader
        // did make out of Loading. They take over the file's dependencies.
        for (auto sub : f.labeled_ids) {
            auto si = in.infos.find(sub);
            if (si == in.infos.end()) continue;
            si->second.state = ok ? LoadState::Loaded : LoadState::Failed;
            si->second.dependencies = f.dependencies;
        }
        auto waiting = in.waiting_labels.find(path);
        if (waiting == in.waiting_labels.end()) continue;
        for (auto& w : waiting->second) {
            auto wi = in.infos.find(w.id);
            if (wi == in.infos.end()) continue;
            if (!ok) {
                wi->second.state = LoadState::Failed;
            } else if (wi->second.state == LoadState::Loading) {
                wi->second.state = LoadState::Failed;
                kLog.warn("{} has no sub-asset {}", path, w.label);
            }
        }
        in.waiting_labels.erase(waiting);
    }
}

// Waits until no task runs, yet results may still be queued; an `apply_finished` call is needed
// before the assets are in the world. `idle` tests for both.
void AssetServer::wait_idle() const {
    std::unique_lock lock(inner_->mutex);
    inner_->idle.wait(lock, [&] { return inner_->running == 0; });
}

bool AssetServer::idle() const {
    std::lock_guard lock(inner_->mutex);
    return inner_->running == 0 && inner_->finished.empty();
}

void AssetServer::forget(UntypedAssetId id) {
    std::lock_guard lock(inner_->mutex);
    inner_->infos.erase(id);
}

LoadState AssetServer::load_state(UntypedAssetId id) const {
    std::lock_guard lock(inner_->mutex);
    auto it = inner_->infos.find(id);
    return it == inner_->infos.end() ? LoadState::NotLoaded : it->second.state;
}

LoadState AssetServer::recursive_dependency_load_state(UntypedAssetId id) const {
    std::lock_guard lock(inner_->mutex);
    // An unknown asset is NotLoaded when asked for directly, but counts as Loaded when it is met
    // as a dependency.
    if (!inner_->infos.contains(id)) return LoadState::NotLoaded;
    std::set<UntypedAssetId> seen;
    return recursive_state(*inner_, id, seen);
}

bool AssetServer::is_finished(UntypedAssetId id) const {
    auto s = load_state(id);
    return s == LoadState::Loaded || s == LoadState::Failed;
}

bool AssetServer::is_finished_with_dependencies(UntypedAssetId id) const {
    auto s = recursive_dependency_load_state(id);
    return s == LoadState::Loaded || s == LoadState::Failed;
}

bool AssetServer::file_exists(std::string_view path) const {
    std::string key(path);
    {
        // The lock is let go before `resolve_in`, which may take `fs_mutex` itself. Two threads
        // may then look up the same path at once and store their answers in turn.
        std::lock_guard lock(inner_->fs_mutex);
        auto it = inner_->exists_cache.find(key);
        if (it != inner_->exists_cache.end()) return it->second;
    }
    auto p = parse_path(path);
    bool yes = false;
    if (p) yes = resolve_in(*inner_, *p).has_value();
    std::lock_guard lock(inner_->fs_mutex);
    // Misses are kept too, so a file that appears later is not noticed until `add_source` clears
    // the cache.
    inner_->exists_cache[key] = yes;
    return yes;
}

void AssetServerPlugin::build(App& app) {
    World& w = app.world();
    TaskPool* io = nullptr;
    // The shared pools are used only if they are in the world by now; otherwise the server makes
    // its own pool.
    if (auto* pools = w.get_resource_untracked<TaskPools>()) io = pools->io.get();
    AssetServer server(io);
    server.add_source("", root);
    w.insert_resource(std::move(server));
    app.add_systems(PreFrame, SystemConfigs("whorl::apply_finished_loads", [](World& world) {
                                  world.get_resource_untracked<AssetServer>()->apply_finished(world);
                              }).in_set(AssetServerSet));
}

// ---- images ----

std::string ImageSampler::key() const {
    // Part of the request key, so one image asked for with two samplers becomes two textures. A
    // field that changes the sampler has to appear here, or differing requests would share a
    // handle.
    return fmt::format("{}{}{}{}{}{}:{}:{}:{}", static_cast<int>(mag), static_cast<int>(min),
                       static_cast<int>(mipmap), static_cast<int>(address_u),
                       static_cast<int>(address_v), static_cast<int>(address_w), lod_min, lod_max,
                       anisotropy);
}

std::string ImageLoaderSettings::key() const {
    // For sRGB with mipmaps and no layers the key starts with "sm0:", followed by the sampler's
    // key.
    return fmt::format("{}{}{}:{}", srgb ? 's' : 'l', mipmaps ? 'm' : '-', array_layers,
                       sampler.key());
}

Texture Texture::solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    Texture t;
    t.width = t.height = 1;
    t.mipmaps = false;
    t.rgba = {r, g, b, a};
    return t;
}

namespace {

std::uint32_t load32(const std::uint8_t* p) {
    // Copied because the pixel pointer need not be aligned for a 32-bit read.
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// (a + b + c + d + 2) / 4 of each of the four bytes at once: the even and
// the odd bytes summed apart in 16-bit lanes, which cannot overflow.
std::uint32_t average4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    constexpr std::uint32_t kLanes = 0x00FF00FFu, kRound = 0x00020002u;
    const std::uint32_t even = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + kRound;
    const std::uint32_t odd =
        ((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) + ((d >> 8) & kLanes) + kRound;
    // The shift pushes the low two bits of the upper lane into the top of the lower one; the mask
    // removes them. Bytes 10, 11, 11 and 12 give (44 + 2) >> 2 = 11.
    return ((even >> 2) & kLanes) | (((odd >> 2) & kLanes) << 8);
}

// Each sRGB byte in linear light as 16 bits, and back: the byte nearest in
// sRGB to each 16-bit linear value. Sixteen bits part every pair of
// neighbouring bytes, even the darkest (about 20 steps apart).
struct SrgbTables {
    std::array<std::uint16_t, 256> linear{};
    std::vector<std::uint8_t> to_srgb = std::vector<std::uint8_t>(65536);
};

const SrgbTables& srgb_tables() {
    // Built on first use; a local static is initialized once even when several loading threads
    // arrive together.
    static const SrgbTables tables = [] {
        SrgbTables t;
        for (std::size_t i = 0; i < 256; ++i) {
            const double c = static_cast<double>(i) / 255.0;
            const double l = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            t.linear[i] = static_cast<std::uint16_t>(std::lround(l * 65535.0));
        }
        for (std::size_t v = 0; v < t.to_srgb.size(); ++v) {
            const double l = static_cast<double>(v) / 65535.0;
            const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
            t.to_srgb[v] = static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0));
        }
        return t;
    }();
    return tables;
}

std::uint32_t average4_srgb(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    const SrgbTables& t = srgb_tables();
    // Alpha is not sRGB-encoded, so its plain mean is kept. It is the top byte of a little-endian
    // RGBA word.
    std::uint32_t out = average4(a, b, c, d) & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const auto at = [&](std::uint32_t v) -> std::uint32_t { return t.linear[(v >> shift) & 0xFFu]; };
        // Averaging is done in linear light, as texels blend there. Two black and two white texels
        // give (131070 + 2) >> 2 = 32768, which maps back to 188; the plain mean of the bytes
        // would be 128 and look too dark.
        const std::uint32_t mean = (at(a) + at(b) + at(c) + at(d) + 2) >> 2;
        out |= static_cast<std::uint32_t>(t.to_srgb[mean]) << shift;
    }
    return out;
}

}  // namespace

// Replaces the pixels with whole mip chains, one layer after another: all levels of layer 0, then
// all of layer 1. Code that uploads the texture must follow this layout.
void generate_mips(Texture& image) {
    const std::uint32_t w0 = image.width, h0 = image.height, layers = std::max<std::uint32_t>(image.layers, 1);
    if (image.mip_levels >= 2 || image.rgba.empty() || w0 == 0 || h0 == 0) return;
    const std::size_t layer_bytes = static_cast<std::size_t>(w0) * h0 * 4;
    // The data must be exactly one full-size level per layer; otherwise the image is left
    // untouched.
    if (image.rgba.size() != layer_bytes * layers) return;
    const auto reduce = image.srgb ? &average4_srgb : &average4;
    // Halves the longer side down to 1. For 300x200 the log is 8.2, so there are 9 levels, with
    // widths 300, 150, 75, 37, 18, 9, 4, 2 and 1.
    const auto levels = static_cast<std::uint32_t>(std::floor(std::log2(static_cast<double>(std::max(w0, h0))))) + 1;
    // Bytes of one layer's chain. A 4x2 image has levels of 8, 2 and 1 texels, 44 bytes in all.
    // The sizes must follow the same halving as the loop below, or the reserve would not fit.
    std::size_t chain = 0;
    for (std::uint32_t l = 0, w = w0, h = h0; l < levels; ++l, w = std::max(w / 2, 1u), h = std::max(h / 2, 1u))
        chain += static_cast<std::size_t>(w) * h * 4;
    // Each layer's own level is appended as it is and only the smaller
    // levels are made room for, so the big level is written once, not
    // cleared first and then copied over.
    std::vector<std::uint8_t> out;
    out.reserve(chain * layers);
    for (std::uint32_t layer = 0; layer < layers; ++layer) {
        const std::uint8_t* src = image.rgba.data() + layer * layer_bytes;
        out.insert(out.end(), src, src + layer_bytes);
        std::size_t prev_at = out.size() - layer_bytes;
        std::uint32_t pw = w0, ph = h0;
        for (std::uint32_t l = 1; l < levels; ++l) {
            const std::uint32_t w = std::max(pw / 2, 1u), h = std::max(ph / 2, 1u);
            const std::size_t at = out.size();
            out.resize(at + static_cast<std::size_t>(w) * h * 4);  // within the reserve: nothing moves
            const std::uint8_t* prev = out.data() + prev_at;
            std::uint8_t* dst = out.data() + at;
            for (std::uint32_t y = 0; y < h; ++y) {
                // An odd side's last texel is taken twice (the edge clamps).
                const std::uint32_t y0 = std::min(2 * y, ph - 1), y1 = std::min(2 * y + 1, ph - 1);
                const std::uint8_t* r0 = prev + static_cast<std::size_t>(y0) * pw * 4;
                const std::uint8_t* r1 = prev + static_cast<std::size_t>(y1) * pw * 4;
                std::uint8_t* o = dst + static_cast<std::size_t>(y) * w * 4;
                for (std::uint32_t x = 0; x < w; ++x) {
                    // Byte offsets of the two source texels. In a level one texel wide both are 0,
                    // so the texel is averaged with itself and a 1x4 image can still shrink to
                    // 1x2.
                    const std::size_t x0 = std::min(2 * x, pw - 1) * 4u, x1 = std::min(2 * x + 1, pw - 1) * 4u;
                    const std::uint32_t px = reduce(load32(r0 + x0), load32(r0 + x1), load32(r1 + x0), load32(r1 + x1));
                    std::memcpy(o + x * 4, &px, 4);
                }
            }
            prev_at = at;
            pw = w;
            ph = h;
        }
    }
    image.rgba = std::move(out);
    image.mip_levels = levels;
    image.mipmaps = true;
}

Result<Texture> decode_image(std::span<const std::uint8_t> bytes, const ImageLoaderSettings& s) {
    auto img = decode_rgba(bytes, s.mipmaps);
    if (!img) return std::unexpected(img.error());
    Texture t;
    t.hold = std::move(img->hold);
    t.width = img->width;
    t.height = img->height;
    t.rgba = std::move(img->rgba);
    t.srgb = s.srgb;
    t.mipmaps = s.mipmaps;
    t.sampler = s.sampler;
    // The layers lie one above the other in the file, so splitting needs no copy: 256x1024 with 4
    // layers becomes four of 256x256. This must precede the mip levels, which would otherwise
    // blend rows across layer borders.
    if (s.array_layers > 0) {
        if (t.height % s.array_layers != 0) {
            return std::unexpected(Error(fmt::format(
                "an image {} rows high cannot make {} equal layers", t.height, s.array_layers)));
        }
        t.layers = s.array_layers;
        t.height /= s.array_layers;
        t.array = true;
    }
    // Made here, on the loading thread: a GPU without its own hardware for it
    // (a software rasterizer) would compile and run a blit per level on the
    // drawing thread, in the frame that first shows the texture.
    if (t.mipmaps) generate_mips(t);
    return t;
}

void init_images(App& app) {
    init_asset<Texture>(app);
    auto& textures = app.world().resource_mut<Assets<Texture>>();
    textures.insert(kWhiteTexture, Texture::solid(255, 255, 255, 255));
    textures.insert(kClearTexture, Texture::solid(0, 0, 0, 0));
    // Without a server in the world only the two solid textures are set up, so the server's plugin
    // has to be built first for image files to load.
    if (auto* server = app.world().get_resource_untracked<AssetServer>()) {
        server->register_loader<Texture, ImageLoaderSettings>(
            {"png", "jpg", "jpeg"},
            [](LoadContext&, std::span<const std::uint8_t> bytes, const ImageLoaderSettings& s) {
                return decode_image(bytes, s);
            });
    }
}

}  // namespace whorl
