/*
 * Keeps sounds in a growing list and hands out their positions as handles; with three entries, the
 * next sound gets id 3. A load makes a Loading entry, then settles it at once or from a pool task.
 * Tasks touch only the locked inbox, and `poll` moves their results into the list. The list and
 * the name map have no lock, so calls on a store must not overlap.
 */
#include "whorl/audio/sound_store.hpp"

#include <fstream>
#include <iterator>

#include "whorl/log.hpp"
#include "whorl/tasks.hpp"

namespace whorl::audio {

namespace {
constexpr Logger log{"whorl::audio"};
// Outlives the call, so `name` can return a reference even for an unknown handle.
const std::string kNoName;
}  // namespace

Result<Sound> load_ogg_file(const std::filesystem::path& file, const OggLoadOptions& options) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected(Error("cannot open the file"));
    // Without the extra parentheses this would declare a function.
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected(Error("cannot read the file"));
    const auto* p = reinterpret_cast<const std::byte*>(raw.data());
    return load_ogg(std::span<const std::byte>(p, raw.size()), options);
}

SoundStore::SoundStore() : inbox_(std::make_shared<Inbox>()) {}

SoundHandle SoundStore::add(Sound sound, std::string name) {
    SoundHandle h{static_cast<std::uint32_t>(entries_.size())};
    Entry e;
    e.name = std::move(name);
    e.state = LoadState::Loaded;
    e.sound = std::make_shared<const Sound>(std::move(sound));
    entries_.push_back(std::move(e));
    return h;
}

SoundHandle SoundStore::add_loading(std::string name) {
    if (!name.empty()) {
        // A known name gives its entry back in whatever state it is, so a failed load is not
        // retried. Unnamed sounds never share an entry.
        if (auto it = by_name_.find(name); it != by_name_.end()) return it->second;
    }
    SoundHandle h{static_cast<std::uint32_t>(entries_.size())};
    Entry e;
    e.name = name;
    e.state = LoadState::Loading;
    entries_.push_back(std::move(e));
    if (!name.empty()) by_name_.emplace(std::move(name), h);
    return h;
}

void SoundStore::finish(SoundHandle handle, Result<Sound> result) {
    if (handle.id >= entries_.size()) return;
    Entry& e = entries_[handle.id];
    if (result) {
        e.state = LoadState::Loaded;
        e.sound = std::make_shared<const Sound>(std::move(*result));
        e.error.reset();
    } else {
        e.state = LoadState::Failed;
        // Logged before the next line moves the error out of `result`.
        log.warn("sound {} failed to load: {:#}", e.name, result.error());
        e.error = std::move(result).error();
    }
}

SoundHandle SoundStore::load(const std::filesystem::path& file, TaskPool* io,
                             const OggLoadOptions& options) {
    std::string name = file.generic_string();
    if (auto it = by_name_.find(name); it != by_name_.end()) return it->second;
    SoundHandle h = add_loading(name);
    if (io == nullptr) {
        finish(h, load_ogg_file(file, options));
        return h;
    }
    // A weak pointer lets the store go away first: the task then drops its result.
    std::weak_ptr<Inbox> inbox = inbox_;
    io->spawn([inbox, h, file, options] {
        auto result = load_ogg_file(file, options);
        if (auto box = inbox.lock()) {
            std::lock_guard lock(box->mutex);
            box->done.emplace_back(h, std::move(result));
        }
    });
    return h;
}

std::size_t SoundStore::poll() {
    std::vector<std::pair<SoundHandle, Result<Sound>>> done;
    {
        // Held only for the swap, so tasks can deliver while `finish` runs.
        std::lock_guard lock(inbox_->mutex);
        done.swap(inbox_->done);
    }
    for (auto& [h, result] : done) finish(h, std::move(result));
    return done.size();
}

// The pointer lasts only until the next entry is added, which may move the list. A null handle's
// id, UINT32_MAX, fails the range check.
const SoundStore::Entry* SoundStore::entry(SoundHandle handle) const {
    return handle.id < entries_.size() ? &entries_[handle.id] : nullptr;
}

LoadState SoundStore::state(SoundHandle handle) const {
    const Entry* e = entry(handle);
    return e ? e->state : LoadState::NotLoaded;
}

std::shared_ptr<const Sound> SoundStore::get(SoundHandle handle) const {
    const Entry* e = entry(handle);
    return e ? e->sound : nullptr;
}

const Error* SoundStore::error(SoundHandle handle) const {
    const Entry* e = entry(handle);
    return e && e->error ? &*e->error : nullptr;
}

const std::string& SoundStore::name(SoundHandle handle) const {
    const Entry* e = entry(handle);
    return e ? e->name : kNoName;
}

}  // namespace whorl::audio
