#pragma once
// The demo root's sounds: generated media from fixed seeds, the event index
// that names them, the footstep surfaces, the playback limits, the floors'
// ambience and emitters, and the monsters' voices.
#include <filesystem>

namespace gs_demo {

// The first media, the index and the footstep surfaces.
bool write_demo_audio(const std::filesystem::path& root);
// The index grown to every event a demo run can trigger, with the limits,
// the ambience words and emitter ids and each crypt floor's sounds.
bool write_demo_audio_cues(const std::filesystem::path& root);
// Each walking monster's cries and the rat's scurry, on media of their own.
bool write_demo_monster_sounds(const std::filesystem::path& root);

}  // namespace gs_demo
