/*
 * Tests profiles on disk and the changes made to them between and after runs. The first half
 * writes real files in a temporary folder and checks loading, saving in one step, and opening,
 * which decides whether a bad file is moved aside or left alone and whether saving stays on. The
 * second half works in memory: buying, selling, wearing, moving, changing class, and booking the
 * result of a run as gold and experience. Two rules run through both halves: a failed operation
 * leaves the profile or file as it was, and item uids are renumbered from 1 in a fixed order.
 */
#include "gs_sim/items/profile_store.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "gs_sim/maps/run.hpp"
#include "item_fixture.hpp"
#include "whorl/files.hpp"

namespace gs_sim {
namespace {

namespace fs = std::filesystem;
using namespace item_test;

// The time played of a run whose clock has run `ticks` of its limit.
float played(std::uint32_t ticks) { return ticks_to_seconds(RunClock{0, ticks}); }

// Makes a folder of its own and removes it with its contents at the end of the scope, also when a
// fatal check leaves the test early. The process id and the counter keep apart test programs
// running at once and several folders within one program.
struct TempDir {
    fs::path path;
    TempDir() {
        // Static, so the count goes on across objects: a second folder in the same process gets
        // another name.
        static int n = 0;
        path = fs::temp_directory_path() /
               ("gs_profile_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the bytes are there for the next call. Binary mode matters for the cases with bytes that
// aren't text.
void write(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}
// A file that can't be opened gives an empty string, so a missing file shows up as a failed
// comparison.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A profile whose items carry the given uids: character worn, character bag,
// stash bag.
Profile with_uids(std::uint32_t worn, std::uint32_t bag, std::uint32_t stash) {
    Profile p = profile_new();
    p.character.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_HELMET, inst(worn, kHelmet));
    p.character.bag.push_back({inst(bag, kPotion, 3), 0, 0});
    p.stash.bag.push_back({inst(stash, kBox), 0, 0});
    return p;
}

// ---------------------------------------------------------------- load and save

TEST(ProfileStore, PortalExperience) {
    WornItems worn;
    ItemInstance a, b;
    a.item.affixes.push_back(Affix{"recover_exp_boost_rate_out_of_portal", {}, 0.25, {}});
    b.item.affixes.push_back(Affix{"recover_exp_boost_rate_out_of_portal", {}, 0.1, {}});
    worn[EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_HELMET] = a;
    worn[EnItemWearingPart::from_number(1)] = b;
    // The rates of the worn items are added before they are applied: 1000 * (1 + 0.25 + 0.1) =
    // 1350. Applying them one after the other would give 1375.
    EXPECT_EQ(affixes_portal_exp(1000, false, worn), 1350u);
    // With the flag set, the same items add nothing.
    EXPECT_EQ(affixes_portal_exp(1000, true, worn), 1000u);
    WornItems neg;
    neg[EnItemWearingPart::from_number(1)].item.affixes.push_back(
        Affix{"recover_exp_boost_rate_out_of_portal", {}, -0.5, {}});
    // A rate of -0.5 would halve the amount, but a negative sum is held at 0, so this affix can't
    // cost the player experience.
    EXPECT_EQ(affixes_portal_exp(1000, false, neg), 1000u);
}

TEST(ProfileStore, LoadCases) {
    TempDir dir;
    const fs::path file = dir.path / "profile.json";
    // The result has two layers: the outer one tells whether loading failed, the inner one whether
    // there was a profile. The star opens the outer layer, and the check is on the inner.
    EXPECT_FALSE(*profile_load(file));  // missing: none, no error

    struct Case {
        std::string_view bytes;
        std::string message;
    };
    const std::string name = file.string();
    // The three messages belong to three stages: the text must parse, then the version must be 1,
    // then the record must be complete. The version comes before the record, so a file of version
    // 2 is reported as such and not as one with missing fields. An absent or negative version, or
    // a document that isn't an object, counts as version 0.
    const Case cases[] = {
        {"", "parsing " + name},
        {"[]", name + " is profile version 0, this build reads 1"},
        {"{}", name + " is profile version 0, this build reads 1"},
        {R"({"version": -1})", name + " is profile version 0, this build reads 1"},
        {R"({"version": 2})", name + " is profile version 2, this build reads 1"},
        {"{\"version\": 1, \"map\": \"\xff\"}", "reading " + name},
        {R"({"version": 1})", "reading " + name},
    };
    for (const Case& c : cases) {
        write(file, c.bytes);
        auto r = profile_load(file);
        ASSERT_FALSE(r) << c.bytes;
        EXPECT_EQ(r.error().message(), c.message) << c.bytes;
    }
    // A file saved in another encoding says which it is.
    const std::pair<std::string, std::string> encodings[] = {
        {"\xEF\xBB\xBF{\"version\": 1}", "the text starts with a UTF-8 byte-order mark, which JSON does not allow: "
                                          "expected value at line 1 column 1"},
        {std::string("\xFF\xFE{\0}\0", 6), "the text is UTF-16, not UTF-8"},
    };
    // The UTF-16 text is built with its length of 6 because it holds zero bytes. Without the
    // length the string would end at the first of them, after three bytes.
    for (const auto& [bytes, cause] : encodings) {
        write(file, bytes);
        // The outer message names the file. The cause lies at the bottom of the chain, so the
        // check goes there.
        EXPECT_EQ(profile_load(file).error().root_cause().message(), cause) << cause;
    }
    // The record's message is the cause.
    write(file, R"({"version": 1})");
    EXPECT_EQ(profile_load(file).error().chain(), "reading " + name + ": missing field `gold`");
}

TEST(ProfileStore, LoadRenumbersUids) {
    TempDir dir;
    const fs::path file = dir.path / "profile.json";
    // The character's two items share uid 7 and the stash item has a lower one, so the numbers in
    // the file are neither unique nor in order.
    write(file, profile_to_json(with_uids(7, 7, 3)));
    auto p = profile_load(file);
    ASSERT_TRUE(p && *p);
    // The old numbers aren't used as a sort key: the stash item had the lowest and still comes
    // last. A uid noted before a load may name another item after it.
    EXPECT_EQ((*p)->character.worn.begin()->second.uid, 1u);
    EXPECT_EQ((*p)->character.bag[0].item.uid, 2u);
    EXPECT_EQ((*p)->stash.bag[0].item.uid, 3u);
}

// Character worn, character bag, stash worn, stash bag: the uid order.
TEST(ProfileStore, ItemsComeInTheOrderOfTheirUids) {
    Profile p = with_uids(7, 7, 3);
    // Now each of the four places holds one item. The helmet was added last, so order of insertion
    // can't explain the result.
    p.stash.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_HELMET, inst(9, kHelmet));
    profile_renumber_uids(p);
    std::vector<std::uint32_t> uids;
    std::vector<std::int32_t> ids;
    for (const ItemInstance& item : profile_items_iter(p)) {
        uids.push_back(item.uid);
        ids.push_back(item.item.item_id);
    }
    // The worn stash helmet becomes 3 and the box in the stash bag 4, since worn items come before
    // the bag within each inventory.
    EXPECT_EQ(uids, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(ids, (std::vector<std::int32_t>{kHelmet, kPotion, kHelmet, kBox}));
    EXPECT_TRUE(profile_items_iter(profile_new()).empty());
}

TEST(ProfileStore, SaveIntoMissingFolderAndLoadEqual) {
    TempDir dir;
    // Two levels of folders are missing, so making just the last one wouldn't be enough.
    const fs::path file = dir.path / "save" / "deeper" / "profile.json";
    Profile p = with_uids(1, 2, 3);
    p.gold = 77;
    ASSERT_TRUE(profile_save(p, file));
    // The new text goes to a file beside the target first. After a good save that file has become
    // the target, and nothing is left under its name.
    EXPECT_FALSE(fs::exists(dir.path / "save" / "deeper" / "profile.json.tmp"));
    EXPECT_EQ(read(file), profile_to_json(p));
    auto back = profile_load(file);
    ASSERT_TRUE(back && *back);
    // Equality includes the uids. It holds because 1, 2, 3 is already the order that loading
    // gives; with other uids the loaded profile would differ.
    EXPECT_EQ(**back, p);
}

TEST(ProfileStore, FailedStepLeavesOldFile) {
    using S = whorl::AtomicWriteStep;
    TempDir dir;
    const fs::path file = dir.path / "profile.json";
    Profile old = with_uids(1, 2, 3);
    ASSERT_TRUE(profile_save(old, file));
    const std::string before = read(file);
    Profile next = old;
    // A change in one member is enough to make the two texts differ, so a half-done replacement
    // would show.
    next.gold = 999;
    // These are the steps up to and including the rename. A failure in any of them must leave the
    // old bytes in place and clear away the temporary, or a later save would meet its remains.
    for (S step : {S::CreateFolders, S::Open, S::Write, S::Flush, S::Close, S::Rename}) {
        auto r = whorl::detail::write_file_atomic_failing_at(file, profile_to_json(next), step);
        ASSERT_FALSE(r) << static_cast<int>(step);
        // The outer message is the same for each step. It names the target file, not the temporary
        // one.
        EXPECT_EQ(r.error().message(), "writing " + file.string());
        EXPECT_EQ(read(file), before) << static_cast<int>(step);
        EXPECT_FALSE(fs::exists(dir.path / "profile.json.tmp")) << static_cast<int>(step);
    }
    // A failure to flush the folder comes after the rename: the new file is
    // there, but the save is still reported as failed.
    EXPECT_FALSE(whorl::detail::write_file_atomic_failing_at(file, profile_to_json(next), S::FlushFolder));
}

TEST(ProfileStore, OpenKeepsACorruptFileAside) {
    TempDir dir;
    const fs::path file = dir.path / "profile.json";
    // Takes the first name for a file set aside. The next one has to skip to number 2, or the
    // older copy would be overwritten.
    write(file.string() + ".corrupt-1", "older");
    // The text stops in the middle of a member, as if a write had been cut short.
    const std::string broken = "{\"version\": 1, \"gold\": ";
    write(file, broken);
    ProfileOpened o = profile_open(file);
    EXPECT_TRUE(o.saving);
    ASSERT_TRUE(o.kept_aside);
    EXPECT_EQ(o.kept_aside->filename(), "profile.json.corrupt-2");
    EXPECT_EQ(read(*o.kept_aside), broken);
    // The broken file is moved rather than copied, which frees the path for the save below. The
    // player starts with a new profile while the old bytes stay available.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(o.profile, profile_new());
    ASSERT_TRUE(profile_save(o.profile, file));
    EXPECT_EQ(profile_load(file)->value(), profile_new());

    // Invalid UTF-8 and a bad record are broken files too.
    for (std::string_view bytes : {std::string_view("\xc3\x28"), std::string_view(R"({"version":1})")}) {
        // The path is free or holds the profile saved above, and either way it is overwritten. The
        // text returned must be the broken bytes themselves, without any attempt to repair them.
        write(file, bytes);
        ProfileOpened again = profile_open(file);
        EXPECT_TRUE(again.saving);
        ASSERT_TRUE(again.kept_aside);
        EXPECT_EQ(read(*again.kept_aside), bytes);
    }
}

TEST(ProfileStore, OpenLeavesOtherVersionsAndUnreadableFilesAlone) {
    TempDir dir;
    const fs::path file = dir.path / "profile.json";
    const std::string v2 = R"({"version": 2, "gold": 5})";
    // This file is well formed and may belong to a newer build, so it is no broken file. It stays
    // where it is and saving is off, since a save would replace a profile this build can't read.
    write(file, v2);
    ProfileOpened o = profile_open(file);
    EXPECT_FALSE(o.saving);
    EXPECT_FALSE(o.kept_aside);
    EXPECT_EQ(read(file), v2);
    EXPECT_EQ(o.profile, profile_new());

    // A folder can't be read as a file, which says nothing about a broken profile. It must not be
    // moved aside either, so the case ends like the one above.
    const fs::path folder = dir.path / "folder.json";
    fs::create_directories(folder);
    ProfileOpened u = profile_open(folder);
    EXPECT_FALSE(u.saving);
    EXPECT_TRUE(fs::is_directory(folder));

    // No file is the normal first start: saving is on and there is no error to show.
    ProfileOpened missing = profile_open(dir.path / "none.json");
    EXPECT_TRUE(missing.saving);
    EXPECT_FALSE(missing.error);
}

// A FIFO or a device in the profile's place is refused at once (no wait for
// a writer, no endless read), named with its reason, and left alone; a
// stale temporary from a killed save is removed.
TEST(ProfileStore, AFifoOrDeviceIsRefusedAtOnceAndAStaleTemporaryGoes) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path / "fifo.json").c_str(), 0644), 0);
    // The device is reached through a link, so the check has to look at what the link points to; a
    // look at the link itself would name another kind of file.
    fs::create_symlink("/dev/zero", dir.path / "zero.json");
    const std::pair<const char*, const char*> cases[] = {
        {"fifo.json", "not a regular file (a FIFO)"},
        {"zero.json", "not a regular file (a character device)"},
    };
    for (const auto& [file, reason] : cases) {
        ProfileOpened o = profile_open(dir.path / file);
        EXPECT_FALSE(o.saving) << file;
        ASSERT_TRUE(o.error) << file;
        // The alternate format must give the path and the reason in one text, because this is what
        // a user gets to see.
        const std::string text = fmt::format("{:#}", *o.error);
        EXPECT_NE(text.find((dir.path / file).string()), std::string::npos) << text;
        EXPECT_NE(text.find(reason), std::string::npos) << text;
    }
    const fs::path file = dir.path / "profile.json";
    // There is no profile beside the temporary. Opening must clear it even so, and not just when a
    // profile is found.
    write(file.string() + ".tmp", "");
    ProfileOpened fresh = profile_open(file);
    EXPECT_TRUE(fresh.saving);
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

// A child saves two large profiles by turns until it is killed; whenever it
// dies, the file on disk must be one of the two whole.
TEST(ProfileStore, KillDuringSaveLeavesAWholeProfile) {
    TempDir dir;
    const fs::path file = dir.path / "profile.json";
    // Ten rows of twelve swords with six affixes each give 120 items and 720 affixes. The size
    // makes a save last longer, so that a kill has a better chance of landing inside one.
    auto big = [](std::uint64_t gold) {
        Profile p = profile_new();
        p.gold = gold;
        for (std::uint8_t y = 0; y < 10; ++y) {
            for (std::uint8_t x = 0; x < 12; ++x) {
                ItemInstance it = inst(0, kSword);
                for (int a = 0; a < 6; ++a) {
                    it.item.affixes.push_back({"attack_attack_bonus",
                                               EnBattleAffixType::EN_BATTLE_AFFIX_TYPE_MINOR,
                                               0.5 * a, AffixSource::from_pool(a)});
                }
                p.stash.bag.push_back({it, x, y});
            }
        }
        // Loading renumbers the uids. The items are made with uid 0, so without this step a loaded
        // profile could never equal the one that was saved.
        profile_renumber_uids(p);
        return p;
    };
    const Profile a = big(1), b = big(2);
    // Saved before the first fork, so that a whole file exists even when the child dies before its
    // first save is done.
    ASSERT_TRUE(profile_save(a, file));
    // The fixed seed gives the same delays in each run of the test, though where a kill lands
    // still depends on the machine.
    std::mt19937 delays(12345);
    for (int round = 0; round < 25; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop. If it did, it would go on with the parent's test
            // and remove the folder both of them use.
            for (std::uint64_t i = 0;; ++i) (void)profile_save(i % 2 ? a : b, file);
        }
        // Between 500 and 20499 microseconds, so that kills are spread over different points of
        // different saves.
        std::this_thread::sleep_for(std::chrono::microseconds(500 + delays() % 20000));
        ::kill(child, SIGKILL);
        // The wait ends once the child is gone. Loading before that could meet a save still in
        // progress, and the dead child would stay in the process table.
        int status = 0;
        ::waitpid(child, &status, 0);
        // The folder isn't cleaned between rounds, so the next child must cope with a temporary
        // left by this one.
        auto loaded = profile_load(file);
        ASSERT_TRUE(loaded && *loaded) << "round " << round;
        EXPECT_TRUE(**loaded == a || **loaded == b) << "round " << round;
    }
}

// ---------------------------------------------------------------- operations

class ProfileOps : public ::testing::Test {
protected:
    // The framework builds a new fixture for each test, so changes to the profile don't carry
    // over. The tables are shared as const.
    std::shared_ptr<const GameTables> g = build(standard_tables());
    Profile p = profile_new();

    // Fills every cell of a grid with 1 x 1 heirlooms (they never stack).
    static void fill(Inventory& inv) {
        // Cells that are already taken are filled too, so items present before the call end up
        // overlapped by heirlooms. The tests need no free cell, not a tidy grid.
        for (std::uint8_t y = 0; y < inv.rows; ++y)
            for (std::uint8_t x = 0; x < inv.cols; ++x) inv.bag.push_back({inst(0, kHeirloom), x, y});
    }
};

TEST_F(ProfileOps, Buy) {
    // The price is for the whole offer: 30 gold buys all 4 potions, not one.
    const MerchantOffer potions{30, 1, 1, kPotion, 4};
    p.gold = 29;
    EXPECT_EQ(profile_buy_item(p, potions, *g).error().message(), "not enough gold");
    p.gold = 30;
    ASSERT_TRUE(profile_buy_item(p, potions, *g));
    EXPECT_EQ(p.gold, 0u);
    ASSERT_EQ(p.stash.bag.size(), 1u);
    EXPECT_EQ(p.stash.bag[0].item.count, 4);

    p.gold = 1000;
    // There is gold enough here, so the refusal comes from the item id, which the game tables
    // don't hold.
    EXPECT_EQ(profile_buy_item(p, {1, 1, 1, 424242, 1}, *g).error().message(),
              "the merchant's item isn't known");
    // A stash that is full sends the item into the backpack; a bought sword
    // is plain, and the uids are 1..n again.
    fill(p.stash);
    ASSERT_TRUE(profile_buy_item(p, {10, 2, 1, kSword, 1}, *g));
    ASSERT_EQ(p.character.bag.size(), 1u);
    EXPECT_EQ(p.character.bag[0].item.item, (Item{kSword, R::EN_ITEM_RARITY_EPIC, {}}));
    // One counter runs through both inventories, character first, so the stash goes on where the
    // backpack ended. The heirlooms were put in with uid 0, which shows that buying renumbers the
    // other items as well as the new one.
    std::uint32_t n = 0;
    for (const Inventory* inv : {&p.character, &p.stash})
        for (const ItemInstance& i : inventory_items_iter(*inv)) EXPECT_EQ(i.uid, ++n);
    // Both full: nothing changes, not even a stack that had room.
    fill(p.character);
    p.stash.bag[0].item.count = 10;  // the potions bought first
    p.stash.bag.push_back({inst(0, kPotion, 9), 0, 0});
    // Comparing the whole profile covers the gold too: the price must not be taken before the item
    // has found its place.
    const Profile before = p;
    EXPECT_EQ(profile_buy_item(p, {1, 1, 1, kPotion, 3}, *g).error().message(),
              "no room in the stash or the backpack");
    EXPECT_EQ(p, before);
}

TEST_F(ProfileOps, Sell) {
    // One stack, one item without a buyer and one single item. Each has its own uid, because a
    // sale names the item by uid and not by cell.
    p.character.bag = {{inst(1, kPotion, 5), 0, 0}, {inst(2, kBox), 3, 0}, {inst(3, kSword), 6, 0}};
    p.character.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_HELMET, inst(4, kHelmet));
    // The whole stack goes at once: 5 potions at 3 gold each.
    EXPECT_EQ(*profile_sell_item(p, 1, *g), 15u);
    EXPECT_EQ(p.gold, 15u);
    EXPECT_EQ(profile_sell_item(p, 2, *g).error().message(), "the merchant doesn't buy this");
    ASSERT_EQ(p.character.bag.size(), 2u);
    // The refused box keeps its cell but now stands last in the bag, although the sword came after
    // it. Code that remembers a place in the list across a refused sale would find another item
    // there.
    EXPECT_EQ(p.character.bag.back(), (BagEntry{inst(2, kBox), 3, 0}));
    EXPECT_EQ(profile_sell_item(p, 4, *g).error().message(), "no such item");
    // Gold never wraps.
    p.gold = std::numeric_limits<std::uint64_t>::max() - 10;
    // The return value is the full price of 40, though the gold had room for just 10 of it.
    EXPECT_EQ(*profile_sell_item(p, 3, *g), 40u);
    EXPECT_EQ(p.gold, std::numeric_limits<std::uint64_t>::max());
}

TEST_F(ProfileOps, WearTakeOffAndMove) {
    p.character.bag.push_back({inst(1, kHelmet), 0, 0});
    // The first two calls fail for different reasons and must leave the helmet in the bag, or the
    // third couldn't find it.
    EXPECT_EQ(profile_edit_character(p, 1, P::EN_ITEM_WEARING_PART_TYPE_HELMET, *g).error().message(),
              "no class picked");
    p.career = EnRoleCareerType::EN_ROLE_CAREER_WIZARD;
    EXPECT_EQ(profile_edit_character(p, 1, P::EN_ITEM_WEARING_PART_TYPE_HELMET, *g).error().message(),
              "class can't wear this item");
    p.career = EnRoleCareerType::EN_ROLE_CAREER_FIGHTER;
    ASSERT_TRUE(profile_edit_character(p, 1, P::EN_ITEM_WEARING_PART_TYPE_HELMET, *g));
    EXPECT_TRUE(p.character.bag.empty());

    EXPECT_EQ(profile_take_off(p.character, P::EN_ITEM_WEARING_PART_TYPE_SHOE, *g).error().message(),
              "nothing worn there");
    fill(p.character);
    EXPECT_EQ(profile_take_off(p.character, P::EN_ITEM_WEARING_PART_TYPE_HELMET, *g).error().message(),
              "no room in the backpack");
    // The helmet is still worn under its old uid, so a lack of room doesn't drop it.
    EXPECT_EQ(p.character.worn.at(P::EN_ITEM_WEARING_PART_TYPE_HELMET).uid, 1u);

    // Moving: the only free cells of the stash are too small for a box.
    Profile m = profile_new();
    m.character.bag.push_back({inst(1, kBox), 0, 0});
    // Two by two cells. The refused box must return to its own cell in the backpack.
    m.stash = Inventory{2, 2, {}, {}};
    EXPECT_EQ(profile_move_item(m, 1, *g).error().message(), "no room there");
    EXPECT_EQ(m.character.bag.back(), (BagEntry{inst(1, kBox), 0, 0}));
    EXPECT_EQ(profile_move_item(m, 9, *g).error().message(), "no such item");
    // A stack never merges on a move.
    Profile s = profile_new();
    s.character.bag.push_back({inst(1, kPotion, 2), 4, 4});
    s.stash.bag.push_back({inst(2, kPotion, 2), 0, 0});
    EXPECT_TRUE(*profile_move_item(s, 1, *g));
    ASSERT_EQ(s.stash.bag.size(), 2u);
    // The stack lands on the next free cell of the first row, beside the equal stack at 0, 0.
    // Cells are tried along x before y, and the old cell 4, 4 plays no part.
    EXPECT_EQ(s.stash.bag[1], (BagEntry{inst(1, kPotion, 2), 1, 0}));
    // The result tells the direction: true for a move into the stash, false for one into the
    // backpack.
    EXPECT_FALSE(*profile_move_item(s, 2, *g));
    EXPECT_EQ(s.character.bag[0], (BagEntry{inst(2, kPotion, 2), 0, 0}));
}

TEST_F(ProfileOps, SetClass) {
    p.career = EnRoleCareerType::EN_ROLE_CAREER_FIGHTER;
    p.skills = SkillPair{0, 1};
    p.character.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_HELMET, inst(1, kHelmet));
    const Profile before = p;
    // Choosing the class already held does nothing: the helmet stays on and the skills stay
    // chosen, as the comparison shows.
    profile_set_class(p, EnRoleCareerType::EN_ROLE_CAREER_FIGHTER, *g);
    EXPECT_EQ(p, before);
    // Full backpack and stash: the worn helmet fits nowhere and is lost.
    Profile full = p;
    fill(full.character);
    fill(full.stash);
    profile_set_class(full, EnRoleCareerType::EN_ROLE_CAREER_WIZARD, *g);
    EXPECT_TRUE(full.character.worn.empty());
    // The backpack has 10 * 5 = 50 cells, so this is the heirlooms alone. The change of class goes
    // through even though the helmet can't be kept.
    EXPECT_EQ(full.character.bag.size(), 50u);
    EXPECT_FALSE(full.skills);
    profile_set_class(p, EnRoleCareerType::EN_ROLE_CAREER_WIZARD, *g);
    // Here there is room, so the helmet moves from the head into the backpack.
    EXPECT_EQ(p.character.bag.size(), 1u);
    EXPECT_EQ(p.career, EnRoleCareerType(EnRoleCareerType::EN_ROLE_CAREER_WIZARD));
}

TEST_F(ProfileOps, RecordRun) {
    Inventory carried{10, 5, {}, {}};
    carried.bag = {{inst(5, kCoins, 30), 0, 0}, {inst(6, kSword), 1, 0}, {inst(7, kCoins, 12), 2, 0}};
    carried.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_HELMET, inst(8, kCoins, 4));
    profile_record_run(p, false, carried);
    // 30 + 12 from the two stacks in the bag. The 4 coins in the worn slot aren't turned into gold
    // and stay worn.
    EXPECT_EQ(p.gold, 42u);
    EXPECT_EQ(p.runs, 1u);
    EXPECT_EQ(p.extractions, 1u);
    ASSERT_EQ(p.character.bag.size(), 1u);
    EXPECT_EQ(p.character.bag[0].item.item.item_id, kSword);
    EXPECT_EQ(p.character.bag[0].item.uid, 2u);  // after the worn coins

    Inventory lost{10, 5, {{inst(1, kCoins, 200), 0, 0}}, {}};
    profile_record_run(p, true, lost);
    EXPECT_EQ(p.gold, 42u);
    EXPECT_EQ(p.deaths, 1u);
    // Death empties the bag and the worn slots but keeps the size of the grid.
    EXPECT_EQ(p.character, (Inventory{10, 5, {}, {}}));
    // The flag says the player didn't die, but with no inventory brought back the run still counts
    // as a death.
    profile_record_run(p, false, std::nullopt);
    EXPECT_EQ(p.deaths, 2u);
    EXPECT_EQ(p.runs, 3u);
    // Coins never wrap the gold.
    p.gold = std::numeric_limits<std::uint64_t>::max() - 1;
    profile_record_run(p, false, carried);
    EXPECT_EQ(p.gold, std::numeric_limits<std::uint64_t>::max());
}

TEST_F(ProfileOps, Experience) {
    ConfigTables t;
    auto row = [](std::int32_t level, std::int32_t max) {
        ExcelRoleLevelExp r;
        r.level = level;
        r.max_exp = max;
        return r;
    };
    t.excel_role_level_exp = {row(1, 100), row(2, 200), row(3, 300)};
    p.exp = 50;
    // 50 + 300 = 350. Level 1 takes 100 and level 2 takes 200, which leaves 50 at level 3; the
    // result is the two levels gained.
    EXPECT_EQ(profile_add_exp(p, t, 300), 2u);
    EXPECT_EQ(p.level, 3u);
    EXPECT_EQ(p.exp, 50u);
    EXPECT_EQ(profile_add_exp(p, t, 1000), 0u);
    // Level 3 is the last in the table, so its experience stops at its own limit of 300 and the
    // rest is lost.
    EXPECT_EQ(p.exp, 300u);
    // This is the full cost of the level, not what is still missing: 300 of 300 is reached and the
    // answer is still 300.
    EXPECT_EQ(profile_exp_to_next_level(p, t), 300u);

    ConfigTables zero;
    // A level with a cost of 0 must not stall or repeat for ever. The step to level 2 uses up the
    // one point given, so nothing is left.
    zero.excel_role_level_exp = {row(1, 0), row(2, 5)};
    Profile z = profile_new();
    EXPECT_EQ(profile_add_exp(z, zero, 1), 1u);
    EXPECT_EQ(z.exp, 0u);

    ConfigTables empty;
    Profile e = profile_new();
    // Without rows there is no level to fill, so the 70 points are dropped rather than stored.
    EXPECT_EQ(profile_add_exp(e, empty, 70), 0u);
    EXPECT_EQ(e.level, 1u);
    EXPECT_EQ(e.exp, 0u);
    // Adding 100 passes the largest u32, 4294967295. A wrapped sum would be 94, far below the
    // 2000000000 that level 0 asks for, and the level wouldn't rise.
    e.exp = 4294967290u;
    e.level = 0;
    ConfigTables one;
    one.excel_role_level_exp = {row(0, 2000000000), row(1, 5)};
    profile_add_exp(e, one, 100);  // held at the top instead of wrapping
    EXPECT_EQ(e.level, 1u);

    // A stray negative level names no level a profile can reach: the cap
    // stays at the highest real level instead of climbing past the table.
    ConfigTables stray;
    stray.excel_role_level_exp = {row(-1, 1), row(1, 10), row(2, 10)};
    Profile s = profile_new();
    EXPECT_EQ(profile_add_exp(s, stray, 1000), 1u);
    EXPECT_EQ(s.level, 2u);
    // Level 1 takes 10 of the 1000 points, and the rest is cut to level 2's limit of 10.
    EXPECT_EQ(s.exp, 10u);
}

TEST(ProfileStepLookup, Table) {
    ConfigTables t;
    auto row = [](std::int32_t map, std::int64_t alive, std::int32_t exp) {
        ExcelMapExp r;
        r.map_id = map;
        r.alive_time = alive;
        r.exp = exp;
        return r;
    };
    // Two rows share the time 60 to show that the later one wins, and the negative value has to
    // come out as 0.
    t.excel_map_exp = {row(10201, 0, 10), row(10201, 60, 20), row(10201, 60, 30), row(1, 0, -4)};
    struct Case {
        std::int32_t map;
        float seconds;
        std::uint32_t exp;
    };
    // A row counts from its own time on: 59.9 still gives 10 and 60.0 gives 30, which then holds
    // for longer runs. An unknown map, a time before the first row and a time that isn't a number
    // give 0.
    for (const Case c : {Case{10201, 59.9f, 10}, Case{10201, 60.0f, 30}, Case{10201, 600.0f, 30},
                         Case{77, 60.0f, 0}, Case{1, 5.0f, 0}, Case{10201, -1.0f, 0},
                         Case{10201, std::nanf(""), 0}}) {
        EXPECT_EQ(game_data_step_lookup(t, c.map, c.seconds), c.exp) << c.map << " " << c.seconds;
    }
}

TEST_F(ProfileOps, EndRun) {
    // Needs rows the fixture's tables lack, so it fills its own set before building. The config is
    // moved into the build and not used again.
    ConfigTables c = standard_tables();
    ExcelMapExp e;
    e.map_id = 1;
    e.alive_time = 10;
    e.exp = 50;
    // The castle's 20 becomes 30 with the ring's boost of 0.5, which can't be mistaken for the 75
    // of map 1.
    ExcelMapExp castle = e;
    castle.map_id = 10201;
    castle.exp = 20;
    c.excel_map_exp = {e, castle};
    ExcelRoleLevelExp l;
    l.level = 1;
    l.max_exp = 1000;
    c.excel_role_level_exp = {l};
    auto tables = build(std::move(c));
    Inventory carried{10, 5, {{inst(1, kCoins, 30), 0, 0}, {inst(2, kCoins, 12), 1, 0}}, {}};
    ItemInstance ring = inst(3, kSword);
    // Worn in the carried inventory, not in the profile, so the boost has to be taken from what
    // the player brought out.
    ring.item.affixes.push_back({"recover_exp_boost_rate_out_of_portal",
                                 EnBattleAffixType::EN_BATTLE_AFFIX_TYPE_MINOR, 0.5,
                                 AffixSource::fixed()});
    carried.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_RIGHTRING, ring);
    p.gold = 8;
    RunSummary s = profile_end_run(p, tables.get(), {kOutcomeExtracted, carried, "crypt", played(30 * 12)});
    // The gain of this run alone, 30 + 12; the 8 gold held before it aren't counted.
    EXPECT_EQ(s.gold_gained, 42u);
    EXPECT_EQ(s.items_kept, 3u);  // the carried worn item and bag entries, coin stacks too
    // The time played is past the row's 10, so the base is 50, and the ring makes it 50 * 1.5 =
    // 75.
    EXPECT_EQ(s.exp, 75u);
    EXPECT_EQ(p.exp, 75u);
    // A map key outside the dungeon table reads the castle's rows.
    EXPECT_EQ(profile_end_run(p, tables.get(), {false, carried, "nowhere", played(30 * 12)}).exp, 30u);
    // Without game data no experience; a death keeps nothing.
    RunSummary d = profile_end_run(p, nullptr, {kOutcomeDied, carried, std::nullopt, played(900)});
    EXPECT_EQ(d.exp, 0u);
    EXPECT_EQ(d.items_kept, 0u);
    EXPECT_EQ(d.gold_gained, 0u);
}

}  // namespace
}  // namespace gs_sim
