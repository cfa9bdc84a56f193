#pragma once
// The first-person arms' clip tables: one clip set per held-weapon pair (and
// three for the potion, the torch and the panther form), and the class skills'
// clips with the way their time runs.
//
//   const FpClipSet* set = fp_clip_set_by_kinds("Sword", "Shield");  // Sword_Shield
//   const SkillClip* row = skill_clip_charge(12);                     // row 1
//   float at = skill_clip_charge_position(*row, 90);                  // 1.666667 s
//
// A body's clip map is keyed by `FpClipKey`: `Attack` i counts the attack list
// and then the on-hit list; `Named` holds a set's action name or the full path
// of a skill clip row, so rows that share a clip share one key. All paths here
// are full asset paths (folder and ".glb" included).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gs_client {

struct FpClipKey {
    enum class Kind : std::uint8_t { Idle, Walk, Run, Guard, Attack, Heavy, Named };
    Kind kind = Kind::Idle;
    std::uint8_t index = 0;  // Attack only
    std::string text;        // Named only

    static FpClipKey idle() { return {Kind::Idle, 0, {}}; }
    static FpClipKey walk() { return {Kind::Walk, 0, {}}; }
    static FpClipKey run() { return {Kind::Run, 0, {}}; }
    static FpClipKey guard() { return {Kind::Guard, 0, {}}; }
    static FpClipKey heavy() { return {Kind::Heavy, 0, {}}; }
    static FpClipKey attack(std::uint8_t i) { return {Kind::Attack, i, {}}; }
    static FpClipKey named(std::string t) { return {Kind::Named, 0, std::move(t)}; }

    // Equal by kind, then the index of an attack or the text of a named clip.
    bool operator==(const FpClipKey& o) const;
    bool operator<(const FpClipKey& o) const;
};

struct FpClipSet {
    std::string name;
    std::string idle, walk, run;
    std::vector<std::string> attacks;
    std::vector<std::pair<std::string, std::string>> named;  // (action, path)
    std::vector<std::string> on_hit;
    std::optional<std::string> main_kind, off_kind;
    std::optional<std::string> guard, heavy;

    std::size_t attack_count() const { return attacks.size() + on_hit.size(); }
    // Entry i of the attack list followed by the on-hit list; none past both.
    const std::string* attack_path(std::size_t i) const;
    const std::string* named_path(std::string_view action) const;
};

// The 14 weapon records in table order.
const std::vector<FpClipSet>& fp_clip_sets();
const FpClipSet& fp_clip_set_potion();
const FpClipSet& fp_clip_set_torch();
const FpClipSet& fp_clip_set_panther();
// Any of the 17 by name; null when none has it.
const FpClipSet* fp_clip_set_named(std::string_view name);
// The first pair record of (main, off); failing that (or without an off kind)
// the single-kind record of the main kind; null for "Shield", "Relic" or an
// unknown main kind.
const FpClipSet* fp_clip_set_by_kinds(std::string_view main, std::optional<std::string_view> off);

// The folder of the first-person clips, with its trailing '/'.
inline constexpr std::string_view kFpClipFolder =
    "animations/Gloomspindle/Content/ZHQ/Character/Shared/Animation/1st/";

struct ClipRateSegment {
    float start = 0.0f;
    float end = 0.0f;
    float rate = 1.0f;
    // Seconds this segment plays.
    float play_length() const;
};

// Phases of a skill clip row.
enum class SkillClipPhase : std::uint8_t {
    Release = 0,
    StagedRelease = 1,
    Cast = 2,
    Charge = 4,
    Cancel = 5,
    Guide = 6,
    Aim = 7,
};

struct SkillClip {
    std::string path;
    std::vector<ClipRateSegment> segments;
    float loop_start = 0.0f;
    std::uint8_t kind = 0;
    SkillClipPhase phase = SkillClipPhase::Cast;
    std::uint8_t stage = 0;
};

// The 36 rows in table order.
const std::vector<SkillClip>& skill_clips();

// Lookups; null when the table has no such row.
const SkillClip* skill_clip_cast(std::uint8_t kind);
const SkillClip* skill_clip_cancel(std::uint8_t kind);
// The staged release row of (kind, stage), failing that the kind's release row.
const SkillClip* skill_clip_release(std::uint8_t kind, std::uint8_t stage);
const SkillClip* skill_clip_charge(std::uint8_t kind);
const SkillClip* skill_clip_aim();
const SkillClip* skill_clip_guide();
// The row of the active affix ability (the shield cast).
const SkillClip* skill_clip_affix();
bool skill_clip_is_path(std::string_view path);

// The clip position of a row `t` seconds after it started; past the last
// segment the last segment's end.
float skill_clip_play_position(const SkillClip& row, float t);
float skill_clip_play_length(const SkillClip& row);
// A charge row held for `ticks`: from the first segment's start, looping
// between the loop start and that segment's end once it is reached.
float skill_clip_charge_position(const SkillClip& row, std::uint32_t ticks);

}  // namespace gs_client
