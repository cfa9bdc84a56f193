#pragma once
// Assets: typed collections of loaded data, handles that keep them alive, and
// the server that loads them from files in the background.
//
//   auto& server = world.resource<AssetServer>();
//   Handle<Texture> tex = server.load<Texture>("textures/wall.png");
//   ...                                   // a later frame
//   if (server.is_finished(tex.id())) use(world.resource<Assets<Texture>>().get(tex));
//
// Rules.
// - A strong `Handle<T>` is reference counted; when the last copy goes, the
//   asset is freed at the next maintenance pass of its `Assets<T>` (one frame
//   later at most). `Handle<T>::weak(id)` names an asset without owning it.
// - `load` returns at once; the file is read and decoded on the io pool and
//   the result is put into `Assets<T>` by `AssetServer::apply_finished`, which
//   runs in PreFrame. Loading the same path with the same settings while a
//   handle lives gives the same handle.
// - A load that fails is finished all the same: `is_finished` is true for
//   Loaded and Failed, so a screen waiting for assets never waits forever.
// - Paths are relative to a source root: "dir/file.png" is the default
//   source, "name://dir/file.png" the source called name. A path with a ".." segment, a root or a
//   drive letter reads as missing; a file is looked up by its exact name
//   first, then case-insensitively ("#Label" after a path names a sub-asset).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "whorl/app.hpp"
#include "whorl/error.hpp"
#include "whorl/event.hpp"
#include "whorl/tasks.hpp"
#include "whorl/type_id.hpp"
#include "whorl/world.hpp"

namespace whorl {

// An asset's id without its type, for the server's bookkeeping.
struct UntypedAssetId {
    std::uint32_t type = 0;
    std::uint64_t index = 0;
    auto operator<=>(const UntypedAssetId&) const = default;
};

template <class T>
struct AssetId {
    std::uint64_t index = 0;  // 0: no asset
    bool is_null() const { return index == 0; }
    UntypedAssetId untyped() const { return {type_id<T>(), index}; }
    auto operator<=>(const AssetId&) const = default;
};

struct AssetServerInner;

namespace detail {

// Id allocation and the queue of dropped handles of one asset type in one world.
struct AssetIndex {
    std::atomic<std::uint64_t> next{1};
    std::mutex mutex;
    std::vector<std::uint64_t> dropped;

    std::uint64_t allocate() { return next.fetch_add(1, std::memory_order_relaxed); }
    void drop(std::uint64_t index) {
        std::lock_guard lock(mutex);
        dropped.push_back(index);
    }
    std::vector<std::uint64_t> take_dropped() {
        std::lock_guard lock(mutex);
        return std::exchange(dropped, {});
    }
};

// The shared part of every copy of one strong handle.
struct HandleCore {
    std::uint64_t index;
    std::shared_ptr<AssetIndex> owner;
    HandleCore(std::uint64_t i, std::shared_ptr<AssetIndex> o) : index(i), owner(std::move(o)) {}
    HandleCore(const HandleCore&) = delete;
    HandleCore& operator=(const HandleCore&) = delete;
    ~HandleCore() { owner->drop(index); }
};

}  // namespace detail

template <class T>
class Handle {
public:
    Handle() = default;
    // Names an asset without keeping it alive (reserved defaults, lookups).
    static Handle weak(AssetId<T> id) {
        Handle h;
        h.id_ = id;
        return h;
    }
    AssetId<T> id() const { return id_; }
    bool is_null() const { return id_.is_null(); }
    bool is_strong() const { return core_ != nullptr; }
    // Copies of this strong handle alive right now.
    long strong_count() const { return core_.use_count(); }
    bool operator==(const Handle& o) const { return id_ == o.id_; }
    auto operator<=>(const Handle& o) const { return id_ <=> o.id_; }

    // For the asset collections and the server only.
    static Handle from_core(std::shared_ptr<detail::HandleCore> core) {
        Handle h;
        h.id_ = AssetId<T>{core->index};
        h.core_ = std::move(core);
        return h;
    }
    const std::shared_ptr<detail::HandleCore>& core() const { return core_; }

private:
    AssetId<T> id_;
    std::shared_ptr<detail::HandleCore> core_;
};

enum class AssetEventKind : std::uint8_t { Added, Modified, Removed, Unused };

template <class T>
struct AssetEvent {
    AssetEventKind kind;
    AssetId<T> id;
    bool operator==(const AssetEvent&) const = default;
};

// The assets of one type (a resource). Iteration is in id order.
template <class T>
class Assets {
public:
    Assets() : index_(std::make_shared<detail::AssetIndex>()) {}
    explicit Assets(std::shared_ptr<detail::AssetIndex> index) : index_(std::move(index)) {}

    Handle<T> add(T value) {
        Handle<T> h = reserve_handle();
        insert(h.id(), std::move(value));
        return h;
    }
    // A fresh strong handle whose asset is not there yet.
    Handle<T> reserve_handle() {
        return Handle<T>::from_core(std::make_shared<detail::HandleCore>(index_->allocate(), index_));
    }
    // Puts a value at an id (a weak default, a reserved or loaded handle).
    void insert(AssetId<T> id, T value) {
        auto [it, fresh] = items_.insert_or_assign(id.index, std::move(value));
        events_.push_back({fresh ? AssetEventKind::Added : AssetEventKind::Modified, id});
    }
    const T* get(AssetId<T> id) const {
        auto it = items_.find(id.index);
        return it == items_.end() ? nullptr : &it->second;
    }
    const T* get(const Handle<T>& h) const { return get(h.id()); }
    // Writable access; reports the asset modified.
    T* get_mut(AssetId<T> id) {
        auto it = items_.find(id.index);
        if (it == items_.end()) return nullptr;
        events_.push_back({AssetEventKind::Modified, id});
        return &it->second;
    }
    T* get_mut(const Handle<T>& h) { return get_mut(h.id()); }
    std::optional<T> remove(AssetId<T> id) {
        auto it = items_.find(id.index);
        if (it == items_.end()) return std::nullopt;
        std::optional<T> out(std::move(it->second));
        items_.erase(it);
        events_.push_back({AssetEventKind::Removed, id});
        return out;
    }
    bool contains(AssetId<T> id) const { return items_.contains(id.index); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    template <class F>
    void for_each(F&& f) const {
        for (const auto& [index, value] : items_) f(AssetId<T>{index}, value);
    }

    // Frees the assets whose last strong handle went; returns their ids.
    std::vector<AssetId<T>> track_drops() {
        std::vector<AssetId<T>> out;
        for (std::uint64_t index : index_->take_dropped()) {
            AssetId<T> id{index};
            events_.push_back({AssetEventKind::Unused, id});
            remove(id);
            out.push_back(id);
        }
        return out;
    }
    // Events since the last call, in the order they happened.
    std::vector<AssetEvent<T>> take_events() { return std::exchange(events_, {}); }
    void push_event(AssetEvent<T> e) { events_.push_back(e); }
    const std::shared_ptr<detail::AssetIndex>& index() const { return index_; }

private:
    std::shared_ptr<detail::AssetIndex> index_;
    std::map<std::uint64_t, T> items_;
    std::vector<AssetEvent<T>> events_;
};

enum class LoadState : std::uint8_t { NotLoaded, Loading, Loaded, Failed };

class AssetServer;

// What a loader sees while it runs on the io pool.
class LoadContext {
public:
    LoadContext(std::shared_ptr<AssetServerInner> server, std::string path)
        : server_(std::move(server)), path_(std::move(path)) {}
    // The asset path being loaded ("source://dir/file.ext", no label).
    const std::string& path() const { return path_; }
    // Reads another file, relative to this file's folder; ".." may be used as
    // long as the result stays inside the same source.
    Result<std::vector<std::uint8_t>> read_relative(std::string_view uri) const;
    // The asset path of `uri` relative to this file's folder.
    Result<std::string> resolve_relative(std::string_view uri) const;
    // Loads a dependency: this asset counts as loaded with its dependencies
    // only once they are.
    template <class T, class S = std::monostate>
    Handle<T> load(std::string_view path, const S& settings = {});
    // Hands over a sub-asset, addressed as "<path>#<label>".
    template <class T>
    Handle<T> add_labeled(std::string label, T value);

private:
    friend class AssetServer;
    friend struct AssetServerInner;
    // Reuses the handle of a sub-asset that was asked for already.
    std::shared_ptr<detail::HandleCore> labeled_core(std::uint32_t type, const std::string& label);
    std::shared_ptr<AssetServerInner> server_;
    std::string path_;

public:
    // What the load produced besides its value, for the server.
    std::vector<UntypedAssetId> dependencies_;
    std::vector<std::function<void(World&)>> labeled_;
    std::vector<UntypedAssetId> labeled_ids_;
};

// Settings types give a key that tells two loads apart; settings without one
// (std::monostate) all share the empty key.
template <class S>
std::string asset_settings_key(const S& s) {
    if constexpr (std::is_same_v<S, std::monostate>) {
        return {};
    } else {
        return s.key();
    }
}

class AssetServer {
public:
    // Loads on `io` when given (it must outlive the server's loads), else on a
    // pool of the server's own.
    explicit AssetServer(TaskPool* io = nullptr);

    // Adds a source, or moves the root of the one with that name ("" = default).
    void add_source(std::string name, std::filesystem::path root);

    // Registers how files with these extensions (lower case, no dot) become a T.
    template <class T, class S = std::monostate>
    void register_loader(std::vector<std::string> extensions,
                         std::type_identity_t<std::function<Result<T>(
                             LoadContext&, std::span<const std::uint8_t>, const S&)>>
                             load);

    template <class T, class S = std::monostate>
    Handle<T> load(std::string_view path, const S& settings = {});

    LoadState load_state(UntypedAssetId id) const;
    template <class T>
    LoadState load_state(const Handle<T>& h) const {
        return load_state(h.id().untyped());
    }
    // The state of the asset together with everything it depends on: Failed
    // when any of them failed, Loaded when all are loaded, else Loading.
    LoadState recursive_dependency_load_state(UntypedAssetId id) const;
    // Loaded or Failed: nothing more will happen to this load.
    bool is_finished(UntypedAssetId id) const;
    template <class T>
    bool is_finished(const Handle<T>& h) const {
        return is_finished(h.id().untyped());
    }
    template <class T>
    bool is_finished(AssetId<T> id) const {
        return is_finished(id.untyped());
    }
    // Finished together with every dependency.
    bool is_finished_with_dependencies(UntypedAssetId id) const;

    // True when the asset path names a regular file (answers are cached).
    bool file_exists(std::string_view path) const;

    // Puts finished loads into their collections and updates their states.
    // Runs in PreFrame; tests call it to stand in for a frame.
    void apply_finished(World& world);
    // Waits (for tests and tools) until no load is queued or running.
    void wait_idle() const;
    // No load queued, running, or finished and waiting for `apply_finished`:
    // every asset asked for so far is in its collection (or failed).
    bool idle() const;
    // Forgets the bookkeeping of freed assets.
    void forget(UntypedAssetId id);

    // The id allocation of a type; `Assets<T>` of this world share it.
    std::shared_ptr<detail::AssetIndex> index_for(std::uint32_t type);

    const std::shared_ptr<AssetServerInner>& inner() const { return inner_; }
    static AssetServer from_inner(std::shared_ptr<AssetServerInner> inner);

private:
    friend class LoadContext;
    struct Raw {};
    explicit AssetServer(Raw) {}
    std::shared_ptr<detail::HandleCore> load_untyped(std::uint32_t type, std::string_view path,
                                                     std::string settings_key,
                                                     std::shared_ptr<const void> settings);
    void add_loader(std::vector<std::string> extensions, std::uint32_t type,
                    std::function<Result<std::function<void(World&)>>(
                        LoadContext&, std::span<const std::uint8_t>, const void*, std::uint64_t)>
                        run);
    std::shared_ptr<AssetServerInner> inner_;
    std::shared_ptr<TaskPool> own_pool_;
};

// Registers `Assets<T>` in the app: the resource, its event type and the
// per-frame maintenance (freeing dropped assets, publishing events). The
// asset plugin should be added first so that the server's ids are used.
template <class T>
void init_asset(App& app);

// The asset server and its per-frame step, for apps without the default plugins.
struct AssetServerPlugin : Plugin {
    std::filesystem::path root = "assets";
    void build(App& app) override;
};

// The set the server's PreFrame step runs in.
inline const SystemSet AssetServerSet{"whorl::AssetServerSet"};

// ---- images ----

enum class ImageFilter : std::uint8_t { Nearest, Linear };
enum class ImageAddress : std::uint8_t { ClampToEdge, Repeat, MirrorRepeat };

// How a texture is sampled.
struct ImageSampler {
    ImageFilter mag = ImageFilter::Linear;
    ImageFilter min = ImageFilter::Linear;
    ImageFilter mipmap = ImageFilter::Linear;
    ImageAddress address_u = ImageAddress::Repeat;
    ImageAddress address_v = ImageAddress::Repeat;
    ImageAddress address_w = ImageAddress::Repeat;
    float lod_min = 0.0f;
    float lod_max = 32.0f;
    // 1: none; higher where the driver offers it.
    std::uint16_t anisotropy = 1;
    bool operator==(const ImageSampler&) const = default;
    std::string key() const;
};

// A decoded picture: 8-bit RGBA rows from the top, kept on the CPU; `layers`
// equal slices stacked vertically make a 2D array texture.
class ImageHold;

struct Texture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;  // of one layer
    std::uint32_t layers = 1;
    bool srgb = true;
    bool mipmaps = true;
    ImageSampler sampler;
    std::vector<std::uint8_t> rgba;
    // Binds as a 2D array texture even with a single layer.
    bool array = false;
    // Levels held in `rgba` (1: level 0 only). Above 1 the data runs layer
    // after layer, each layer's levels from the largest down, and the GPU
    // copy takes them as they are instead of generating its own.
    std::uint32_t mip_levels = 1;
    // A decoded file's share of what all decoded images may hold at once
    // (`image_codec`); none for images the program makes itself.
    std::shared_ptr<const ImageHold> hold;

    static Texture solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
};

// The defaults bound where a material has no texture or its texture failed.
inline constexpr AssetId<Texture> kWhiteTexture{~std::uint64_t{0}};
inline constexpr AssetId<Texture> kClearTexture{~std::uint64_t{0} - 1};

struct ImageLoaderSettings {
    bool srgb = true;
    bool mipmaps = true;
    ImageSampler sampler;
    // 0: a plain 2D image; N: its height is N equal layers.
    std::uint32_t array_layers = 0;
    std::string key() const;
};

// Decodes PNG or JPEG bytes. With `mipmaps` the chain is made here too (on
// the loading thread), so the GPU copy takes it as it is.
Result<Texture> decode_image(std::span<const std::uint8_t> bytes, const ImageLoaderSettings& s);

// Adds the box-filtered mip chain of an 8-bit RGBA image in place, down to
// one texel: every layer's levels together, layer after layer. Colour of an
// sRGB image is averaged in linear light (as a GPU makes the chain of an
// sRGB texture), alpha and every channel of a linear image as stored, each
// rounded to the nearest byte. An image that has a chain already, or whose
// data is not four bytes a texel, is left as it came.
void generate_mips(Texture& image);

// Registers the image loader and `Assets<Texture>` with its two defaults.
void init_images(App& app);

// ---- implementation ----

namespace detail {
// The world's `Assets<T>`, made with the server's ids when it is missing.
template <class T>
Assets<T>& assets_in(World& w) {
    if (auto* a = w.get_resource_untracked<Assets<T>>()) return *a;
    auto* server = w.get_resource_untracked<AssetServer>();
    return w.insert_resource(server ? Assets<T>(server->index_for(type_id<T>())) : Assets<T>());
}
}  // namespace detail

template <class T, class S>
void AssetServer::register_loader(
    std::vector<std::string> extensions,
    std::type_identity_t<
        std::function<Result<T>(LoadContext&, std::span<const std::uint8_t>, const S&)>>
        load) {
    add_loader(std::move(extensions), type_id<T>(), [load](LoadContext& cx, std::span<const std::uint8_t> bytes, const void* settings,
                       std::uint64_t id) -> Result<std::function<void(World&)>> {
        static const S defaults{};
        const S& s = settings ? *static_cast<const S*>(settings) : defaults;
        auto value = load(cx, bytes, s);
        if (!value) return std::unexpected(std::move(value).error());
        auto shared = std::make_shared<T>(std::move(*value));
        return std::function<void(World&)>([shared, id](World& w) {
            detail::assets_in<T>(w).insert(AssetId<T>{id}, std::move(*shared));
        });
    });
}

template <class T, class S>
Handle<T> AssetServer::load(std::string_view path, const S& settings) {
    std::shared_ptr<const void> owned;
    if constexpr (!std::is_same_v<S, std::monostate>) owned = std::make_shared<const S>(settings);
    return Handle<T>::from_core(
        load_untyped(type_id<T>(), path, asset_settings_key(settings), std::move(owned)));
}

template <class T, class S>
Handle<T> LoadContext::load(std::string_view path, const S& settings) {
    Handle<T> h = AssetServer::from_inner(server_).load<T>(path, settings);
    dependencies_.push_back(h.id().untyped());
    return h;
}

template <class T>
Handle<T> LoadContext::add_labeled(std::string label, T value) {
    auto core = labeled_core(type_id<T>(), label);
    Handle<T> h = Handle<T>::from_core(core);
    auto shared = std::make_shared<T>(std::move(value));
    // The closure holds the handle until the asset is in its collection.
    labeled_.push_back([shared, core](World& w) {
        detail::assets_in<T>(w).insert(AssetId<T>{core->index}, std::move(*shared));
    });
    return h;
}

namespace detail {
// Frees dropped assets of T, tells the server, and publishes T's events.
template <class T>
void maintain_assets(World& world) {
    auto* assets = world.get_resource_untracked<Assets<T>>();
    if (assets == nullptr) return;
    auto dropped = assets->track_drops();
    if (auto* server = world.get_resource_untracked<AssetServer>()) {
        for (auto id : dropped) server->forget(id.untyped());
    }
    auto events = assets->take_events();
    if (events.empty()) return;
    if (auto* out = world.get_resource_mut<Events<AssetEvent<T>>>()) {
        for (auto& e : events) out->send(e);
    }
}
}  // namespace detail

template <class T>
void init_asset(App& app) {
    World& w = app.world();
    if (w.has_resource<Assets<T>>()) return;
    if (auto* server = w.get_resource_untracked<AssetServer>()) {
        w.insert_resource(Assets<T>(server->index_for(type_id<T>())));
    } else {
        w.insert_resource(Assets<T>());
    }
    app.add_event<AssetEvent<T>>();
    app.add_systems(PreFrame,
                    SystemConfigs(fmt::format("maintain_assets<{}>", type_name<T>()),
                                  [](World& world) { detail::maintain_assets<T>(world); })
                        .after(AssetServerSet));
}

}  // namespace whorl
