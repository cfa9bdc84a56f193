#pragma once
// The sounds of a world and their load states, until the engine's asset
// server takes this over: `load_ogg` is then registered there as the loader
// of ".ogg" files and `SoundHandle` becomes that server's handle type.
//
//   auto& store = world.resource_mut<SoundStore>();
//   SoundHandle h = store.load("data/audio/ogg/12.ogg", io_pool);  // Loading
//   ... each frame the audio systems call store.poll() ...
//   store.state(h);  // Loaded, or Failed with one warning line naming the file
//
// The same path gives the same handle. A load with no pool runs at once.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "whorl/audio/sound.hpp"
#include "whorl/error.hpp"

namespace whorl {
class TaskPool;
}

namespace whorl::audio {

struct SoundHandle {
    std::uint32_t id = UINT32_MAX;
    bool is_null() const { return id == UINT32_MAX; }
    auto operator<=>(const SoundHandle&) const = default;
};

enum class LoadState : std::uint8_t { NotLoaded, Loading, Loaded, Failed };

class SoundStore {
public:
    SoundStore();

    // A sound made in memory: Loaded at once.
    SoundHandle add(Sound sound, std::string name = {});
    // A sound whose bytes someone else fetches; `finish` ends its load.
    SoundHandle add_loading(std::string name);
    // Ends a load begun by add_loading; a failure logs its one line.
    void finish(SoundHandle handle, Result<Sound> result);
    // Reads and decodes a file, on `io` when given, else at once.
    SoundHandle load(const std::filesystem::path& file, TaskPool* io = nullptr,
                     const OggLoadOptions& options = {});
    // Takes in the loads that background tasks have ended; returns how many.
    std::size_t poll();

    LoadState state(SoundHandle handle) const;
    std::shared_ptr<const Sound> get(SoundHandle handle) const;
    // Why a load failed; null unless Failed.
    const Error* error(SoundHandle handle) const;
    const std::string& name(SoundHandle handle) const;

private:
    struct Entry {
        std::string name;
        LoadState state = LoadState::NotLoaded;
        std::shared_ptr<const Sound> sound;
        std::optional<Error> error;
    };
    // Results of background loads, handed over under a lock.
    struct Inbox {
        std::mutex mutex;
        std::vector<std::pair<SoundHandle, Result<Sound>>> done;
    };
    const Entry* entry(SoundHandle handle) const;

    std::vector<Entry> entries_;
    std::map<std::string, SoundHandle> by_name_;
    std::shared_ptr<Inbox> inbox_;
};

// Reads a whole file and decodes it.
Result<Sound> load_ogg_file(const std::filesystem::path& file, const OggLoadOptions& options = {});

}  // namespace whorl::audio
