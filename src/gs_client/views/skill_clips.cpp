/*
 * Holds the tables of animation clips for held weapons and for skills, and answers lookups on
 * them. Weapon sets are found by name or by the kinds in the two hands, skill rows by kind, phase
 * and stage; a lookup without a match returns null. The tables are built on first use into
 * function-local statics and not changed afterwards, so the pointers and references handed out
 * stay valid until the program exits. For a skill, a caller first picks a row and then has the
 * functions at the end turn elapsed seconds or charge ticks into a position within that clip.
 */
#include "gs_client/views/skill_clips.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <tuple>

namespace gs_client {

namespace {

// The trailing slash is needed, since clip() joins folder and short path without a separator.
// These clips lie outside kFpClipFolder, so the folder must be passed with each of them.
constexpr std::string_view kPantherFolder =
    "animations/Gloomspindle/Content/ZHQ/Character/Shared/Animation/3rd/Classes_DruidPanther/"
    "Leopard/Animation/";

// Turns a short path such as "Mace/A_Mace_Idle_1st" into folder + short path + ".glb". The tables
// therefore list paths without extension.
std::string clip(std::string_view short_path, std::string_view folder = kFpClipFolder) {
    std::string out(folder);
    out += short_path;
    out += ".glb";
    return out;
}

// Keeps the order of the list, which matters because attacks are later picked by index.
std::vector<std::string> clips(std::initializer_list<std::string_view> list,
                               std::string_view folder = kFpClipFolder) {
    std::vector<std::string> out;
    for (auto p : list) out.push_back(clip(p, folder));
    return out;
}

// An empty short path stands for "no such clip". Without the test it would become a path made of
// the folder and a bare ".glb".
std::optional<std::string> opt_clip(std::string_view p) {
    if (p.empty()) return std::nullopt;
    return clip(p);
}

// Turns an empty kind into no value, which compares unequal to every kind asked for in
// fp_clip_set_by_kinds.
std::optional<std::string> opt(std::string_view s) {
    if (s.empty()) return std::nullopt;
    return std::string(s);
}

// One weapon record: the set's folder prefix "X/A_X_" names most of its clips.
FpClipSet weapon_set(std::string_view name, std::string_view main, std::string_view off,
                     std::string_view idle, std::string_view walk, std::string_view run,
                     std::initializer_list<std::string_view> attacks,
                     std::initializer_list<std::pair<std::string_view, std::string_view>> named,
                     std::initializer_list<std::string_view> on_hit, std::string_view guard,
                     std::string_view heavy) {
    // Idle, walk and run always go through clip(), so each set must name them. Guard and heavy may
    // be left empty, and callers must then expect no value.
    FpClipSet s;
    s.name = name;
    s.idle = clip(idle);
    s.walk = clip(walk);
    s.run = clip(run);
    s.attacks = clips(attacks);
    // Kept as a list of pairs, not a map; named_path returns the first match, so a repeated key
    // would hide the later one.
    for (auto [k, p] : named) s.named.emplace_back(std::string(k), clip(p));
    s.on_hit = clips(on_hit);
    s.main_kind = opt(main);
    s.off_kind = opt(off);
    s.guard = opt_clip(guard);
    s.heavy = opt_clip(heavy);
    return s;
}

// Set names are lookup keys: fp_clip_set_by_kinds falls back to the set whose name equals the main
// kind, so "Sword", "Mace" and the other single weapons must keep their names. An attack's index
// is its position in the list, not the number in the clip's name.
std::vector<FpClipSet> build_sets() {
    std::vector<FpClipSet> t;
    t.push_back(weapon_set(
        "Sword", "Sword", "", "Sword/A_Sword_Idle_1st", "Sword/A_Sword_Walk_1st",
        "Sword/A_Sword_Run_1st",
        {"Sword/A_Sword_QuickAttack1_1st_Iteration", "Sword/A_Sword_QuickAttack2_1st_Iteration",
         "Sword/A_Sword_QuickAttack3_1st_Iteration"},
        {{"draw", "Sword/A_Sword_Draw_1st"}}, {}, "Sword/A_Sword_Guard_1st",
        "Sword/A_Sword_HeavyAttack_1st_Iteration"));
    // Index 3 is the guard counter and index 4 the fourth quick attack. Inserting an attack before
    // them would shift what these indices play.
    t.push_back(weapon_set(
        "Sword_Shield", "Sword", "Shield", "Sword_Shield/A_Sword_Shield_Idle_1st",
        "Sword_Shield/A_Sword_Shield_Walk_1st", "Sword_Shield/A_Sword_Shield_Run_1st",
        {"Sword_Shield/A_Sword_Shield_QuickAttack1_1st_Iteration",
         "Sword_Shield/A_Sword_Shield_QuickAttack2_1st_Iteration",
         "Sword_Shield/A_Sword_Shield_QuickAttack3_1st_Iteration",
         "Sword_Shield/A_Sword_Shield_Guard_Counter_1st",
         "Sword_Shield/A_Sword_Shield_QuickAttack4_1st_Iteration_Anim"},
        {{"draw", "Sword_Shield/A_Sword_Shield_Draw_1st"}}, {},
        "Sword_Shield/A_Sword_Shield_Guard_1st",
        "Sword_Shield/A_Sword_Shield_HeavyAttack_1st_Iteration"));
    // Six quick attacks at indices 0 to 5, taken from the V2 subfolder, while the other clips of
    // the set come from the folder itself.
    t.push_back(weapon_set(
        "Sword_Sword", "Sword", "Sword", "Sword_Sword/A_Sword_Sword_Idle_1st",
        "Sword_Sword/A_Sword_Sword_Walk_1st", "Sword_Sword/A_Sword_Sword_Run_1st",
        {"Sword_Sword/V2/A_Sword_Sword_QuickAttack1_1st_V2",
         "Sword_Sword/V2/A_Sword_Sword_QuickAttack2_1st_V2",
         "Sword_Sword/V2/A_Sword_Sword_QuickAttack3_1st_V2",
         "Sword_Sword/V2/A_Sword_Sword_QuickAttack4_1st_V2",
         "Sword_Sword/V2/A_Sword_Sword_QuickAttack5_1st_V2",
         "Sword_Sword/V2/A_Sword_Sword_QuickAttack6_1st_V2"},
        {{"draw", "Sword_Sword/A_Sword_Sword_Draw_1st"}}, {},
        "Sword_Sword/A_Sword_Sword_GuardRight_1st", "Sword_Sword/A_Sword_Sword_HeavyAttack_1st"));
    // The on-hit clips are borrowed from the plain sword's quick attacks. With three attacks in
    // this set they answer to indices 3 to 5.
    t.push_back(weapon_set(
        "Sword_Relic", "Sword", "Relic", "Sword_Relic/A_Sword_Relic_Idle_1st",
        "Sword_Relic/A_Sword_Relic_Walk_1st", "Sword_Relic/A_Sword_Relic_Run_1st",
        {"Sword_Relic/A_Sword_Relic_QuickAttack1_1st", "Sword_Relic/A_Sword_Relic_QuickAttack2_1st",
         "Sword_Relic/A_Sword_Relic_QuickAttack3_1st"},
        {{"draw", "Sword_Relic/A_Sword_Relic_Draw_1st"}},
        {"Sword/A_Sword_QuickAttack1_1st_Iteration", "Sword/A_Sword_QuickAttack2_1st_Iteration",
         "Sword/A_Sword_QuickAttack3_1st_Iteration"},
        "Sword_Relic/A_Sword_Relic_Guard_1st", "Sword_Relic/A_Sword_Relic_HeavyAttack_1st"));
    // Indices 3 and 4 hold the light and the heavy guard counter, after the three quick attacks.
    t.push_back(weapon_set(
        "LongSword", "LongSword", "", "LongSword/A_LongSword_Idle_1st",
        "LongSword/A_LongSword_Walk_1st", "LongSword/A_LongSword_Run_1st",
        {"LongSword/A_LongSword_QuickAttack1_1st_Iteration",
         "LongSword/A_LongSword_QuickAttack2_1st_Iteration",
         "LongSword/A_LongSword_QuickAttack3_1st_Iteration",
         "LongSword/A_LongSword_Guard_Counter_1st", "LongSword/A_LongSword_Guard_Counter_Heavy_1st"},
        {{"draw", "LongSword/A_LongSword_Draw_1st"}}, {}, "LongSword/A_LongSword_Guard_1st",
        "LongSword/A_LongSword_Heavy_1st_Iteration"));
    // The second-wind clip is listed twice, so indices 1 and 2 play the same animation. Dropping
    // the repeat would move the on-hit clips from indices 3 and 4 to 2 and 3.
    t.push_back(weapon_set(
        "Mace", "Mace", "", "Mace/A_Mace_Idle_1st", "Mace/A_Mace_Walk_1st", "Mace/A_Mace_Run_1st",
        {"Mace/A_Mace_QuickAttack1_1st_Iteration", "Mace/A_Mace_QuickAttack1_SecondWind_1st_Iteration",
         "Mace/A_Mace_QuickAttack1_SecondWind_1st_Iteration"},
        {{"draw", "Mace/A_Mace_Draw_1st"}},
        {"Mace/A_Mace_QuickAttack1_OnHit_1st_Iteration", "Mace/A_Mace_QuickAttack1_OnHit01_1st_Iteration"},
        "Mace/A_Mace_Guard_1st", "Mace/A_Mace_Heavy_1st_Iteration"));
    // Has the same layout as the mace, but here index 3 is OnHit01 and index 4 is OnHit, the other
    // way round from the mace alone.
    t.push_back(weapon_set(
        "Mace_Shield", "Mace", "Shield", "Mace_Shield/A_Mace_Shield_Idle_1st",
        "Mace_Shield/A_Mace_Shield_Walk_1st", "Mace_Shield/A_Mace_Shield_Run_1st",
        {"Mace_Shield/A_Mace_Shield_QuickAttack1_1st_Iteration",
         "Mace_Shield/A_Mace_Shield_QuickAttack1_SecondWind_1st_Iteration",
         "Mace_Shield/A_Mace_Shield_QuickAttack1_SecondWind_1st_Iteration"},
        {{"draw", "Mace_Shield/A_Mace_Shield_Draw_1st"}},
        {"Mace_Shield/A_Mace_Shield_QuickAttack1_OnHit01_1st_Iteration",
         "Mace_Shield/A_Mace_Shield_QuickAttack1_OnHit_1st_Iteration"},
        "Mace_Shield/A_Mace_Shield_Guard_1st", "Mace_Shield/A_Mace_Shield_Heavy_1st_Iteration"));
    // The second quick attack fills indices 1 and 2, which keeps the on-hit clips at 3 and 4 as in
    // the other mace sets.
    t.push_back(weapon_set(
        "Mace_Relic", "Mace", "Relic", "Mace_Relic/A_Mace_Relic_Idle_1st",
        "Mace_Relic/A_Mace_Relic_Walk_1st", "Mace_Relic/A_Mace_Relic_Run_1st",
        {"Mace_Relic/A_Mace_Relic_QuickAttack1_1st", "Mace_Relic/A_Mace_Relic_QuickAttack2_1st",
         "Mace_Relic/A_Mace_Relic_QuickAttack2_1st"},
        {{"draw", "Mace_Relic/A_Mace_Relic_Draw_1st"}},
        {"Mace_Relic/A_Mace_Relic_QuickAttack1_OnHit_1st",
         "Mace_Relic/A_Mace_Relic_QuickAttack1_OnHit01_1st"},
        "Mace_Relic/A_Mace_Relic_Guard_1st", "Mace_Relic/A_Mace_Relic_HeavyAttack_1st"));
    // The back stab is the one attack here, at index 0; with no on-hit clips, index 1 and above
    // give null.
    t.push_back(weapon_set("Dagger", "Dagger", "", "Dagger/A_Dagger_Idle_1st",
                           "Dagger/A_Dagger_Walk_1st", "Dagger/A_Dagger_Run_1st",
                           {"Dagger/A_Dagger_BackStab_1st"}, {{"draw", "Dagger/A_Dagger_Draw_1st"}},
                           {}, "Dagger/A_Dagger_Guard_1st",
                           "Dagger/A_Dagger_HeavyAttack_1st_Iteration"));
    // Indices 0 to 2 hold quick attacks 3 to 5, so index and clip number differ by three.
    t.push_back(weapon_set(
        "Dagger_Dagger", "Dagger", "Dagger", "Dagger_Dagger/A_Dagger_Dagger_Idle_1st",
        "Dagger_Dagger/A_Dagger_Dagger_Walk_1st", "Dagger_Dagger/A_Dagger_Dagger_Run_1st",
        {"Dagger_Dagger/A_Dagger_Dagger_QuickAttack3_1st",
         "Dagger_Dagger/A_Dagger_Dagger_QuickAttack4_1st",
         "Dagger_Dagger/A_Dagger_Dagger_QuickAttack5_1st"},
        {{"draw", "Dagger_Dagger/A_Dagger_Dagger_Draw_1st"}}, {},
        "Dagger_Dagger/A_Dagger_Dagger_Guard_1st", "Dagger_Dagger/A_Dagger_Dagger_HeavyAttack_1st"));
    t.push_back(weapon_set(
        "Dagger_Relic", "Dagger", "Relic", "Dagger_Relic/A_Dagger_Relic_Idle_1st",
        "Dagger_Relic/A_Dagger_Relic_Walk_1st", "Dagger_Relic/A_Dagger_Relic_Run_1st",
        {"Dagger_Relic/A_Dagger_Relic_QuickAttack1_1st", "Dagger_Relic/A_Dagger_Relic_QuickAttack2_1st",
         "Dagger_Relic/A_Dagger_Relic_QuickAttack3_1st"},
        {{"draw", "Dagger_Relic/A_Dagger_Relic_Draw_1st"}}, {},
        "Dagger_Relic/A_Dagger_Relic_Guard_1st", "Dagger_Relic/A_Dagger_Relic_HeavyAttack_1st"));
    // The heavy attack and the "skill_fire" action share one clip, so a change to that path has to
    // be made in both places.
    t.push_back(weapon_set("Staff", "Staff", "", "Staff/A_Staff_Idle_1st", "Staff/A_Staff_Walk_1st",
                           "Staff/A_Staff_Run_1st", {"Staff/A_Staff_Combo1_1st", "Staff/A_Staff_Combo2_1st"},
                           {{"skill_fire", "Staff/A_Staff_Skill_Fire_1st"},
                            {"skill_fire_cancel", "Staff/A_Staff_Skill_Fire_Cancel_1st"},
                            {"skill_thunder", "Staff/A_Staff_Skill_Thunder_1st"},
                            {"skill_thunder_fail", "Staff/A_Staff_Skill_ThunderFail_1st"},
                            {"recharge", "Staff/A_Staff_Recharge_1st"},
                            {"cast_failed", "Staff/A_Staff_Skill_CastFailed"},
                            {"draw", "Staff/A_Staff_Draw_1st"}},
                           {}, "", "Staff/A_Staff_Skill_Fire_1st"));
    // There are neither attacks nor on-hit clips, so attack_path gives null for every index; the
    // hip shot is stored as the heavy clip. Note the spelling: the folder is "HeavyCrossbow", the
    // files "HeavyCrossBow".
    t.push_back(weapon_set("HeavyCrossbow", "HeavyCrossbow", "",
                           "HeavyCrossbow/A_HeavyCrossBow_Idle_1st",
                           "HeavyCrossbow/A_HeavyCrossBow_Walk_1st",
                           "HeavyCrossbow/A_HeavyCrossBow_Run_1st", {},
                           {{"reload", "HeavyCrossbow/A_HeavyCrossBow_HipReload_1st"},
                            {"aim", "HeavyCrossbow/A_HeavyCrossBow_AimLoop_1st"},
                            {"aim_fire", "HeavyCrossbow/A_HeavyCrossBow_AimFire_1st"},
                            {"draw", "HeavyCrossbow/A_HeavyCrossBow_Draw_1st"}},
                           {}, "", "HeavyCrossbow/A_HeavyCrossBow_HipFire_1st"));
    // Walk and run use the same move clip.
    t.push_back(weapon_set("Unarmed", "", "", "Unarmed/A_Unarmed_Main_Idle_1st",
                           "Unarmed/A_Unarmed_MoveFront_1st", "Unarmed/A_Unarmed_MoveFront_1st", {},
                           {}, {}, "", ""));
    return t;
}

// Kept out of fp_clip_sets(), so a search by weapon kinds cannot return it. It is reached through
// its own accessor or by name.
FpClipSet build_potion() {
    return weapon_set("Potion", "", "", "OtherItems/A_Potion_Sub_Idle_1st",
                      "OtherItems/A_Potion_Sub_Walk_1st", "OtherItems/A_Potion_Sub_Run_1st", {},
                      {{"drink", "OtherItems/A_Potion_Sub_Drink_1st"}}, {}, "", "");
}

// Its draw clip goes by "torch_draw", not by the "draw" key of the weapon sets, so asking this set
// for "draw" gives null.
FpClipSet build_torch() {
    return weapon_set("Torch", "", "", "OtherItems/A_Torch_Sub_Idle_1st",
                      "OtherItems/A_Torch_Sub_Walk_1st", "OtherItems/A_Torch_Sub_Run_1st", {},
                      {{"torch_draw", "OtherItems/A_Torch_Sub_Draw_1st"},
                       {"torch_raise", "OtherItems/A_Torch_Sub_Hold_1st_OnIdle"},
                       {"torch_throw", "OtherItems/A_Torch_Sub_Throw_1st"}},
                      {}, "", "");
}

// Filled in by hand because weapon_set() has no folder parameter and would put the clips under
// kFpClipFolder. Fields not set here, such as on_hit and guard, keep their defaults. The second
// attack doubles as the heavy one.
FpClipSet build_panther() {
    FpClipSet s;
    s.name = "Panther";
    s.idle = clip("A_Panther_Idle01", kPantherFolder);
    s.walk = clip("A_Panther_WalkFront", kPantherFolder);
    s.run = clip("A_Panther_RunFront", kPantherFolder);
    s.attacks = clips({"A_Panther_Attack01", "A_Panther_Attack02"}, kPantherFolder);
    s.named = {{"transform", clip("A_Classes_DruidElf_PantherSkillQ_Panthe_3rd", kPantherFolder)},
               {"pounce", clip("A_Panther_Jump01", kPantherFolder)}};
    s.heavy = clip("A_Panther_Attack02", kPantherFolder);
    return s;
}

using Seg = ClipRateSegment;
using P = SkillClipPhase;

// Takes kind, phase and stage right after the path for readable rows, then reorders them for
// SkillClip. The short path gets the default folder, so a row cannot point into the panther
// folder.
SkillClip row(std::string_view path, std::uint8_t kind, P phase, std::uint8_t stage,
              std::vector<Seg> segments, float loop_start = 0.0f) {
    return SkillClip{clip(path), std::move(segments), loop_start, kind, phase, stage};
}

// Each segment is {start, end, rate}, with start and end in seconds of the clip. Several kinds may
// share one clip, and one clip may be cut between phases. Searches take the first matching row, so
// a second row with the same kind, phase and stage would never be found.
std::vector<SkillClip> build_skill_clips() {
    // Shared by kinds 2, 3 and 4. The segments play for about 0.266, 0.234 and 0.333 s, so the
    // one-second clip takes about 0.83 s.
    const std::vector<Seg> fighter_cast{{0.0f, 0.333f, 1.25f}, {0.333f, 0.667f, 1.428571f},
                                        {0.667f, 1.0f, 1.0f}};
    // Where charge and release share a file, the release starts at the second where the charge
    // segment ends: 2.333333 for kind 12 and 2.67 for kind 26. Move both numbers together or the
    // animation jumps. Kind 26 loops from 2.66 to 2.67, which practically holds the last pose
    // while charging.
    return {
        row("Classes_Wizard/A_Classes_Wizard_SkillQ_Stage3_1st", 12, P::Charge, 0,
            {{0.0f, 2.333333f, 1.0f}}, 1.0f),
        row("Classes_Wizard/A_Classes_Wizard_SkillQ_Stage3_1st", 12, P::StagedRelease, 1,
            {{2.333333f, 3.833333f, 1.0f}}),
        row("Classes_Wizard/A_Classes_Wizard_SkillQ_Stage4_1st", 12, P::StagedRelease, 2,
            {{0.0f, 1.933333f, 1.0f}}),
        row("Classes_Wizard/A_Classes_Wizard_SkillQ_Stage3_Cancle_1st", 12, P::Cancel, 0,
            {{0.0f, 1.133333f, 1.0f}}),
        row("Classes_Wizard/A_Classes_Wizard_SkillE_1st", 13, P::Cast, 0, {{0.0f, 0.930556f, 1.0f}}),
        row("priest/A_Classes_Priest_Skill2_ChargeBegin_1st", 16, P::Charge, 0, {{0.0f, 1.667f, 1.0f}}),
        row("priest/A_Classes_Priest_Skill2_Cast_1st", 16, P::Release, 0, {{0.0f, 1.233f, 1.0f}}),
        row("priest/A_Classes_Priest_Skill2_Failed_1st", 16, P::Cancel, 0, {{0.0f, 0.9f, 1.0f}}),
        row("priest/A_Classes_Priest_Skill2_ChargeBegin_1st", 20, P::Charge, 0, {{0.0f, 1.667f, 1.0f}}),
        row("priest/A_Classes_Priest_Skill2_Cast_1st", 20, P::Release, 0, {{0.0f, 1.233f, 1.0f}}),
        row("priest/A_Classes_Priest_Skill2_Failed_1st", 20, P::Cancel, 0, {{0.0f, 0.9f, 1.0f}}),
        row("Classes_Lich/A_Classes_Lich_SkillQ_Aiming_1st", 14, P::Aim, 0, {{0.0f, 3.1f, 1.0f}}),
        row("Classes_Lich/A_Classes_Lich_SkillQ_Guiding_1st", 14, P::Guide, 0, {{0.0f, 5.0f, 1.0f}}),
        row("Classes_Lich/A_Classes_Lich_SkillQ_FullRelease_1st", 14, P::StagedRelease, 2,
            {{0.0f, 2.233f, 1.0f}}),
        row("priest/A_Classes_Priest_V2_Skill2_Cast_Self_1st", 17, P::Cast, 0, {{0.0f, 1.1f, 1.0f}}),
        row("priest/A_Classes_Priest_V2_Skill2_Cast_Self_1st", 19, P::Cast, 0, {{0.0f, 1.1f, 1.0f}}),
        row("priest/A_Classes_Priest_Skill1_Cast_Self_1st", 21, P::Cast, 0, {{0.0f, 1.1f, 1.0f}}),
        row("priest/A_Classes_Priest_V2_Skill2_Cast_Self_1st", 28, P::Cast, 0, {{0.0f, 1.1f, 1.0f}}),
        row("priest/A_Classes_Priest_Skill1_Cast_1st", 18, P::Cast, 0, {{0.0f, 0.967f, 1.0f}}),
        row("Classes_DeathKnight/A_Classes_DeathKnight_Skill2_Cast_1st", 23, P::Cast, 0,
            {{0.0f, 2.133f, 1.0f}}),
        row("SwordMaster/A_Classes_SwordMaster_Skill1_Idle_1st", 5, P::Charge, 0, {{0.0f, 2.0f, 1.0f}}),
        row("SwordMaster/A_Classes_SwordMaster_Skill1_Release_1st", 5, P::Release, 0,
            {{0.0f, 0.133f, 1.0f}, {0.133f, 0.4f, 0.333333f}, {0.4f, 0.767f, 1.0f}}),
        row("Rogue/A_Classes_Rogue_Skill2_Cast_1st", 8, P::Cast, 0, {{0.0f, 1.367f, 1.0f}}),
        row("Rogue/A_Classes_Rogue_Skill2_Cast_1st", 11, P::Cast, 0, {{0.0f, 1.367f, 1.0f}}),
        row("Rogue/A_Classes_Rogue_Skill2_Cast_1st", 10, P::Cast, 0, {{0.0f, 1.367f, 1.0f}}),
        row("Rogue/A_Classes_Rogue_Skill3_Cast_1st", 9, P::Cast, 0, {{0.0f, 0.867f, 1.0f}}),
        row("Rogue/A_Classes_Rogue_Skill3_Cast_1st", 7, P::Cast, 0, {{0.0f, 0.867f, 1.0f}}),
        row("Fighter/A_Classes_Fighter_Skill2_1st", 1, P::Cast, 0,
            {{0.0f, 0.333f, 1.428571f},
             {0.333f, 1.833f, 5.625f},
             {1.833f, 2.167f, 1.0f},
             {2.167f, 2.5f, 0.125f},
             {2.5f, 3.267f, 1.0f}}),
        row("Fighter/A_Classes_Fighter_Skill1_Cast_1st", 2, P::Cast, 0, fighter_cast),
        row("Fighter/A_Classes_Fighter_Skill1_Cast_1st", 3, P::Cast, 0, fighter_cast),
        row("Fighter/A_Classes_Fighter_Skill1_Cast_1st", 4, P::Cast, 0, fighter_cast),
        row("Sword_Shield/A_Sword_Shield_CastShield_1st", 31, P::Cast, 0, {{0.0f, 1.15f, 1.0f}}),
        row("Classes_DruidPanther/A_Classes_DruidElf_PantherSkillQ_Elf_1st", 25, P::Cast, 0,
            {{0.0f, 1.99f, 1.5f}, {1.99f, 2.0f, 0.06f}}),
        row("Classes_DruidPanther/A_Classes_DruidPanther_SkillE_1st", 26, P::Charge, 0,
            {{0.0f, 2.67f, 1.0f}}, 2.66f),
        row("Classes_DruidPanther/A_Classes_DruidPanther_SkillE_1st", 26, P::Release, 0,
            {{2.67f, 4.167f, 1.0f}}),
        row("Classes_DruidPanther/A_Classes_DruidPanther_SkillE_Cancel_1st", 26, P::Cancel, 0,
            {{0.0f, 0.933f, 1.0f}}),
    };
}

// Ignores the stage and returns the first row in table order. The pointer goes into the static
// table, so the caller neither owns nor frees it.
const SkillClip* first_row(std::uint8_t kind, SkillClipPhase phase) {
    for (const auto& r : skill_clips())
        if (r.kind == kind && r.phase == phase) return &r;
    return nullptr;
}

}  // namespace

// Compares only the field that counts for the kind: two Named keys with equal text are equal even
// if their index differs, and kinds other than Attack and Named have no further detail.
bool FpClipKey::operator==(const FpClipKey& o) const {
    if (kind != o.kind) return false;
    if (kind == Kind::Attack) return index == o.index;
    if (kind == Kind::Named) return text == o.text;
    return true;
}

// Must look at the same fields as operator==. If it also compared a field that equality ignores,
// an ordered container would keep two entries for equal keys.
bool FpClipKey::operator<(const FpClipKey& o) const {
    if (kind != o.kind) return kind < o.kind;
    if (kind == Kind::Attack) return index < o.index;
    if (kind == Kind::Named) return text < o.text;
    return false;
}

// Treats attacks and on_hit as one run of indices. For the mace, with three attacks and two on-hit
// clips, index 4 becomes 4 - 3 = 1 and gives on_hit[1]; index 5 gives null. The subtraction cannot
// wrap, as smaller indices have already returned.
const std::string* FpClipSet::attack_path(std::size_t i) const {
    if (i < attacks.size()) return &attacks[i];
    i -= attacks.size();
    if (i < on_hit.size()) return &on_hit[i];
    return nullptr;
}

// The key must match exactly, including case. Null means that the set has no clip for the action.
const std::string* FpClipSet::named_path(std::string_view action) const {
    for (const auto& [k, p] : named)
        if (k == action) return &p;
    return nullptr;
}

// Built once, on the first call; C++ makes the initialisation of a local static safe when threads
// race for it.
const std::vector<FpClipSet>& fp_clip_sets() {
    static const std::vector<FpClipSet> sets = build_sets();
    return sets;
}

const FpClipSet& fp_clip_set_potion() {
    static const FpClipSet s = build_potion();
    return s;
}

const FpClipSet& fp_clip_set_torch() {
    static const FpClipSet s = build_torch();
    return s;
}

const FpClipSet& fp_clip_set_panther() {
    static const FpClipSet s = build_panther();
    return s;
}

// Searches the weapon sets first, then potion, torch and panther, so a weapon set given one of
// those three names would hide it.
const FpClipSet* fp_clip_set_named(std::string_view name) {
    for (const auto& s : fp_clip_sets())
        if (s.name == name) return &s;
    for (const FpClipSet* s : {&fp_clip_set_potion(), &fp_clip_set_torch(), &fp_clip_set_panther()})
        if (s->name == name) return s;
    return nullptr;
}

// Tries the exact pair first and then the main weapon alone. Sword with Shield gives
// "Sword_Shield"; Sword with Dagger has no set of its own and falls back to "Sword". A main kind
// outside the list below gives null.
const FpClipSet* fp_clip_set_by_kinds(std::string_view main, std::optional<std::string_view> off) {
    if (off) {
        for (const auto& s : fp_clip_sets())
            if (s.main_kind == main && s.off_kind == *off) return &s;
    }
    for (std::string_view single : {"Mace", "Sword", "Staff", "Dagger", "LongSword", "HeavyCrossbow"})
        if (main == single) return fp_clip_set_named(single);
    return nullptr;
}

// Seconds of real time the segment takes: 0.267 s of clip at rate 0.333333 last 0.801 s. The floor
// on the rate prevents a division by zero.
float ClipRateSegment::play_length() const { return (end - start) / std::max(rate, 0.001f); }

const std::vector<SkillClip>& skill_clips() {
    static const std::vector<SkillClip> rows = build_skill_clips();
    return rows;
}

// Null for a kind that has no Cast row, such as 12, which charges and releases instead. The cancel
// and charge lookups behave alike.
const SkillClip* skill_clip_cast(std::uint8_t kind) { return first_row(kind, P::Cast); }
const SkillClip* skill_clip_cancel(std::uint8_t kind) { return first_row(kind, P::Cancel); }
const SkillClip* skill_clip_charge(std::uint8_t kind) { return first_row(kind, P::Charge); }
// Kind 14 is the only one with Aim and Guide rows, so these two lookups take no argument.
const SkillClip* skill_clip_aim() { return first_row(14, P::Aim); }
const SkillClip* skill_clip_guide() { return first_row(14, P::Guide); }
// The same row that skill_clip_cast(31) finds.
const SkillClip* skill_clip_affix() { return first_row(31, P::Cast); }

// An exact staged row wins; otherwise the kind's plain Release row serves for every stage. Kind 12
// at stage 2 gets its Stage4 clip and kind 16 gets the same clip at any stage. Kind 12 at stage 3
// gives null, since it has no plain Release row.
const SkillClip* skill_clip_release(std::uint8_t kind, std::uint8_t stage) {
    for (const auto& r : skill_clips())
        if (r.kind == kind && r.phase == P::StagedRelease && r.stage == stage) return &r;
    return first_row(kind, P::Release);
}

// Expects the full path as clip() builds it, with folder and ".glb"; a short path from the table
// does not match.
bool skill_clip_is_path(std::string_view path) {
    return std::ranges::any_of(skill_clips(), [&](const SkillClip& r) { return r.path == path; });
}

// Walks the segments, taking each one's play length off t until t falls inside one. For the
// release of kind 5 at t = 0.5, the first segment uses up 0.133, leaving 0.367; the second runs at
// 0.333333, so the position is 0.133 + 0.367 * 0.333333, about 0.255. Expects t not below zero,
// since a negative one would land before the segment's start.
float skill_clip_play_position(const SkillClip& row, float t) {
    for (const auto& s : row.segments) {
        const float d = s.play_length();
        if (t <= d) return s.start + t * s.rate;
        t -= d;
    }
    // Past the last segment the clip holds its final position; a row without segments gives 0.
    return row.segments.empty() ? 0.0f : row.segments.back().end;
}

// The time after which skill_clip_play_position stays at the end. The release of kind 5 covers
// 0.767 s of clip but takes 0.133 + 0.801 + 0.367 = 1.301 s.
float skill_clip_play_length(const SkillClip& row) {
    float total = 0.0f;
    for (const auto& s : row.segments) total += s.play_length();
    return total;
}

// Counts 30 ticks to the second and uses only the first segment, at normal speed whatever its
// rate. Once the end is reached, the part from loop_start to the end repeats. For kind 12 (end
// 2.333333, loop from 1.0), 100 ticks are 3.333 s, which is 1.0 past the end, so the position is
// 1.0 + 1.0 = 2.0.
float skill_clip_charge_position(const SkillClip& row, std::uint32_t ticks) {
    if (row.segments.empty()) return 0.0f;
    const auto& seg = row.segments.front();
    float x = seg.start + static_cast<float>(ticks) / 30.0f;
    // The floor of 0.001 keeps fmod from dividing by zero, which would yield NaN, when loop_start
    // equals the segment's end.
    if (x >= seg.end)
        x = row.loop_start + std::fmod(x - seg.end, std::max(seg.end - row.loop_start, 0.001f));
    return x;
}

}  // namespace gs_client
