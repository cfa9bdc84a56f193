/*
 * Checks how asset references become file paths, and how the exported JSON behind them is read,
 * followed up its parent classes and searched. Tests that need files use the shared FixtureRoot or
 * fill a ScratchRoot of their own, call a reader on it and compare the value, the error chain or
 * the captured warnings. Lookups by reference answer an absent or unusable file with an empty
 * result, while read_json_file_at returns an error that tells why. Some tests also count what the
 * process read, so a reader that gives the right answer at too high a cost still fails.
 */
#include "gs_sim/readers/blueprint.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "data_root/data_file.hpp"
#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/items/throwable_specs.hpp"
#include "gs_sim/readers/bp_lists.hpp"
#include "support/process_reads.hpp"
#include "support/unprivileged.hpp"

namespace gs_sim {
namespace {

using testing::FixtureRoot;
using testing::ScratchRoot;

// Runs `read` aside and gives it a minute, which only a hang takes however
// loaded the machine: a reader stuck on a FIFO must fail the test, not hang
// it. A stuck reader is let go by opening the FIFO.
template <class F>
auto unless_stuck(const std::filesystem::path& fifo, F read) {
    // std::launch::async gives the read a thread of its own. A deferred call would run only inside
    // get(), on this thread, where nothing could let it go.
    auto result = std::async(std::launch::async, read);
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the reader blocked";
        // O_NONBLOCK keeps this open from blocking in its turn: with no reader on the FIFO it
        // fails at once. If a reader is waiting, the write end lets its open complete, and closing
        // that end gives it end of file.
        const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (w >= 0) ::close(w);
    }
    // get() waits for the read to finish, so a stuck reader has to be let go before this line.
    return result.get();
}

// The first path part picks the tree: Game maps to the content folder, another name to its folder
// under GameFeatures, and the rest is kept with .json added. "/Game/" has an empty rest and so
// ends in a bare ".json". Without a leading slash or a second one there is no file at all.
TEST(PackageFile, MapsGameAndPluginPaths) {
    struct Case {
        std::string_view path;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        {"/Game/", "Gloomspindle/Content/.json"},
        {"/Game/A/B", "Gloomspindle/Content/A/B.json"},
        {"/Game", std::nullopt},  // a plugin path without its second slash
        {"/MyPlugin/Abilities/GA_Dash",
         "Gloomspindle/Plugins/GameFeatures/MyPlugin/Content/Abilities/GA_Dash.json"},
        {"Game/X", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(package_file(c.path), c.file) << c.path;
}

// The text before the quote is dropped and the rest is cut at its first dot, so the object name
// and the closing quotes go together. Text with neither quote nor dot comes back unchanged, and a
// lone quote leaves an empty path, not an error.
TEST(ReferenceText, ReducesToPackagePath) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"BlueprintGeneratedClass'/Game/A/GA_X.GA_X_C'", "/Game/A/GA_X"},
        {"/Game/A/AM_Y.0", "/Game/A/AM_Y"},
        {"/Game/A/GA_X.GA_X_C.Inner", "/Game/A/GA_X"},  // cut at the first dot
        {"AnimMontage'/Game/A/AM_Y.AM_Y'''", "/Game/A/AM_Y"},
        {"plain", "plain"},
        {"'", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ability_json_ref_package_path(in), out) << in;
}

// A path that climbs out through "..", a file that does not parse and a file that is not there
// give the same empty result, so the return value alone does not tell a caller which it was.
TEST(ReadAsset, FindsMixedCaseNamesAndRefusesEscapes) {
    FixtureRoot f;
    auto doc = ability_json_read_asset(f.root, kAssetsFolder, "/Game/Chain/BP_MIXEDCASE");
    ASSERT_TRUE(doc);
    EXPECT_EQ((*exports_class_default_properties(*doc))["Found"], true);
    EXPECT_TRUE(ability_json_read_asset(f.root, kAssetsFolder, "/MyPlugin/Abilities/GA_Dash"));
    EXPECT_FALSE(ability_json_read_asset(f.root, kAssetsFolder, "/Game/../../Chain/BP_Root"));
    EXPECT_FALSE(ability_json_read_asset(f.root, kAssetsFolder,
                                         "/Game/Chain/BP_Broken"));  // unparsable reads as missing
    EXPECT_FALSE(ability_json_read_asset(f.root, kAssetsFolder, "/Game/Chain/BP_Nowhere"));

    // With a parse cache, a second read of a file (found or not) is answered from it.
    ParseCache cache;
    // The cache is attached to a copy, which leaves f.root as it was. It is declared before the
    // copy and so outlives the pointer to it.
    AssetRoot cached = f.root;
    cached.parses = &cache;
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(ability_json_read_asset(cached, kAssetsFolder, "/Game/Chain/BP_MIXEDCASE"));
        EXPECT_FALSE(ability_json_read_asset(cached, kAssetsFolder, "/Game/Chain/BP_Nowhere"));
    }
    // The first pass parses two paths and the second is answered twice from the cache. The absent
    // file counts in both numbers, so a miss is stored just as a document is.
    EXPECT_EQ(cache.parses, 2u);
    EXPECT_EQ(cache.hits, 2u);
}

// The preference is the reverse of the class chain's: for this same BP_Filled the chain walk keeps
// the extracted copy, whose "Source" is "assets".
TEST(ReadAsset, LooseThenAssetsPrefersTheLooseCopy) {
    FixtureRoot f;
    auto doc = asset_json_loose_then_assets(f.root, "/Game/Chain/BP_Filled");
    ASSERT_TRUE(doc);
    EXPECT_EQ((*exports_class_default_properties(*doc))["Source"], "loose");
    EXPECT_TRUE(asset_json_loose_then_assets(f.root, "/Game/Chain/BP_Root"));
}

std::vector<std::string> names(const std::vector<ClassChainLevel>& chain) {
    std::vector<std::string> out;
    for (const auto& l : chain) out.push_back(l.name);
    return out;
}

// A parent is kept as a plain package path, in the form the loader itself takes, and the walk ends
// at the level that has none.
TEST(ClassChain, WalksThreeLevelsMostDerivedFirst) {
    FixtureRoot f;
    auto chain = ability_json_load_class_chain(f.root, "/Game/Chain/BP_Leaf");
    EXPECT_EQ(names(chain), (std::vector<std::string>{"BP_Leaf", "BP_Mid", "BP_Root"}));
    EXPECT_EQ(chain[0].parent, "/Game/Chain/BP_Mid");
    EXPECT_FALSE(chain[2].parent);  // a /Script/ parent is no class of ours
    ASSERT_EQ(chain[0].costs.size(),
              1u);  // an export type shorter than "ZhqAbilityCost" is no cost
    EXPECT_EQ(chain[0].costs[0].first, "ZhqAbilityCost_Stamina");

    // The first object holding a key decides, even when its value is not a number.
    const auto objs = chain_defaults(chain);
    EXPECT_EQ(*ability_json_chain_get(objs, "Speed"), 1.5);
    EXPECT_EQ(*ability_json_chain_get(objs, "Range"), 10);
    EXPECT_EQ(*ability_json_chain_get(objs, "Height"), 5);
    EXPECT_EQ(ability_json_chain_get(objs, "Nothing"), nullptr);
}

// A length equal to the cap shows that a repeated class is not noticed on the way: the cap alone
// ends the walk, and the same class fills the levels up to it.
TEST(ClassChain, SelfLoopStopsAtTheLevelCap) {
    FixtureRoot f;
    EXPECT_EQ(ability_json_load_class_chain(f.root, "/Game/Chain/BP_Loop").size(),
              kMaxClassChainLevels);
}

// The loose copy's defaults step in only when the extracted ones are empty. A class with no
// defaults in either still makes one level, so a chain of one without "Source" differs from an
// empty chain, which means that the class was not found.
TEST(ClassChain, LevelSourcesAndEnds) {
    FixtureRoot f;
    struct Case {
        std::string_view path;
        std::size_t levels;
        std::optional<std::string> source;  // "Source" of the first level's defaults
    };
    const Case cases[] = {
        {"/Game/Chain/BP_Both", 1, "loose"},     // empty extracted defaults: the loose level
        {"/Game/Chain/BP_Filled", 1, "assets"},  // filled extracted defaults stay
        {"/Game/Chain/BP_EmptyOnly", 1, std::nullopt},
        {"/Game/Chain/BP_PluginChild", 1, std::nullopt},  // a plugin parent is no parent
        {"/Game/Chain/BP_ToNotList", 1,
         std::nullopt},  // a parent that is no export list ends the walk
        {"/Game/Chain/BP_Nowhere", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        auto chain = ability_json_load_class_chain(f.root, c.path);
        ASSERT_EQ(chain.size(), c.levels) << c.path;
        // An absent class leaves no first level to look into.
        if (c.levels == 0) continue;
        auto it = chain[0].defaults.find("Source");
        std::optional<std::string> source;
        // Left as nullopt when the key is absent, so that a level without "Source" matches a case
        // without one and is not taken for an empty text.
        if (it != chain[0].defaults.end()) source = it->get<std::string>();
        EXPECT_EQ(source, c.source) << c.path;
    }
}

// The prefix "Default__" is enough, with nothing after it. The second export therefore qualifies,
// and Default__Y behind it is not reached.
TEST(ClassDefaults, TakesTheFirstDefaultExport) {
    auto doc = parse_json(
        R"([{"Name": "X"}, {"Name": "Default__", "Properties": {"a": 1}}, {"Name": "Default__Y"}])");
    ASSERT_TRUE(doc);
    EXPECT_EQ(*exports_class_default_properties(*doc), Json::parse(R"({"a": 1})"));
    // A default export without "Properties" gives a JSON null, while a document that is an object
    // and no list gives no result.
    EXPECT_EQ(*exports_class_default_properties(*parse_json(R"([{"Name": "Default__Z"}])")),
              nullptr);
    EXPECT_FALSE(exports_class_default_properties(*parse_json(R"({"Name": "Default__Z"})")));
}

// Repeated suffixes are dropped before the comparison, and the name has to fill the whole last
// path part: MyGA_X ends in the same letters but has no slash in front of them.
TEST(UassetName, StripsRepeatedSuffixes) {
    EXPECT_TRUE(uasset_path_ends_with_name("GA_X", "/Game/A/GA_X.uasset"));
    EXPECT_TRUE(uasset_path_ends_with_name("GA_X", "/Game/A/GA_X.uasset.uasset"));
    EXPECT_FALSE(uasset_path_ends_with_name("GA_X", "/Game/A/MyGA_X.uasset"));
    // The bare name is no path, even when the byte before the view is a slash.
    const std::string_view slashed = "/GA_X.uasset";
    // The view starts at "GA_X", yet the slash still lies one byte before it in memory. A check
    // that looked there without regard to the view's start would find it and answer true.
    EXPECT_FALSE(uasset_path_ends_with_name("GA_X", slashed.substr(1)));
}

// The element without an "Ability" is passed over, and the path that is found loses its ".0" as it
// does in ability_json_ref_package_path.
TEST(References, AbilityListsAndBehaviours) {
    auto list = Json::parse(R"([{"Other": 1}, {"Ability": {"ObjectPath": "/Game/A/GA_Two.0"}}])");
    EXPECT_EQ(ability_json_first_ability_path(list), "/Game/A/GA_Two");
    EXPECT_FALSE(ability_json_first_ability_path(Json::array()));

    // The quoted text after the class name does not hinder the match. A name that is not known
    // gives nothing, not a default kind.
    auto b = npc_behavior_from_object_name(
        Json::parse(R"({"ObjectName": "BP_NpcBehavior_Cyclop_Behitbehind_C'x'"})"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->kind, 1);
    EXPECT_TRUE(b->flag);
    EXPECT_EQ(b->ability_class, "GA_ZHQ_M_Cyclop_Attack5_C");
    EXPECT_FALSE(npc_behavior_from_object_name(Json::parse(R"({"ObjectName": "BP_Unknown_C"})")));
    EXPECT_FALSE(json_object_path_text(Json::parse(R"({"ObjectPath": 3})")));
}

TEST(ReadJsonFileAt, ReadFailureNamesThePathWithItsCause) {
    FixtureRoot f;
    auto missing = read_json_file_at(f.root.root, "json/none.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), (f.root.root / "json/none.json").string());
    ASSERT_NE(missing.error().cause(), nullptr);

    // A path from data stays under the base: a root or ".." reads as missing.
    for (const char* escaping : {"/etc/hostname", "../asset_root/json/none.json"}) {
        // Joining an absolute path with operator/ drops the base, so a plain join would open
        // /etc/hostname itself. The refusal uses the system's text for an absent file.
        auto r = read_json_file_at(f.root.root, escaping);
        ASSERT_FALSE(r) << escaping;
        ASSERT_NE(r.error().cause(), nullptr);
        EXPECT_EQ(r.error().cause()->message(),
                  std::make_error_code(std::errc::no_such_file_or_directory).message());
    }
    // On Linux a folder can be opened for reading, and only the read fails. The cause keeps this
    // apart from a missing file.
    auto folder = read_json_file_at(f.root.root, "json");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().cause()->message(),
              std::make_error_code(std::errc::is_a_directory).message());
    // The extracted tree came from a case-insensitive file system.
    EXPECT_TRUE(
        read_json_file_at(f.root.root, "JSON/ASSETS/Gloomspindle/Content/Chain/BP_Root.json"));

    // This file is found and read, and what fails is the parse. No system error stands behind it,
    // so the message itself has to give the position.
    auto broken =
        read_json_file_at(f.root.root, "json/assets/Gloomspindle/Content/Chain/BP_Broken.json");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().cause(), nullptr);  // the reader's own error, unwrapped
    EXPECT_NE(broken.error().message().find("line 1"), std::string::npos);
}

// A FIFO without a writer blocks a plain open, /dev/zero has no end, and the third file is larger
// than the limit. Both readers refuse them for the same reason: the root's read returns nothing
// and logs one line, read_json_file_at returns an error.
TEST(AssetRootRead, FilesThatAreNotPlainOrTooLargeAreRefusedWithAWarnLine) {
    ScratchRoot s("asset_read_refused");
    testing::CapturedWarnings warnings;
    std::filesystem::create_directories(s.path / "json");
    ASSERT_EQ(::mkfifo((s.path / "json/fifo.json").c_str(), 0644), 0);
    // The link is followed before the kind is judged, so the reason names the device and not a
    // link.
    std::filesystem::create_symlink("/dev/zero", s.path / "json/zero.json");
    const auto huge = s.path / "json/huge.json";
    std::ofstream(huge).close();
    // The limit is 64 MiB, or 67108864 bytes, so one byte more gives the 67108865 of the expected
    // message.
    std::filesystem::resize_file(huge, data_root::kExportKind.max_bytes + 1);  // sparse
    struct Case {
        const char* relative;
        std::string reason;
    };
    const Case cases[] = {
        {"json/fifo.json", "not a regular file (a FIFO)"},
        {"json/zero.json", "not a regular file (a character device)"},
        {"json/huge.json", "67108865 bytes, more than the 64 MiB allowed for one export"},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so the count of one below belongs to this file alone.
        warnings.lines->clear();
        // Counting starts here, so work put between this line and the check would be charged to
        // the reader.
        const support::ProcessReads before;
        auto bytes =
            unless_stuck(s.path / "json/fifo.json", [&] { return s.root().read(c.relative); });
        EXPECT_FALSE(bytes) << c.relative;
        // Where the kernel keeps no read counts, the refusal is checked without them.
        if (before.counted()) {
            // 64 KiB leaves room for small reads elsewhere in the process, yet is 1024 times less
            // than the limit the huge file exceeds.
            EXPECT_LT(before.since().bytes, std::uint64_t{64} << 10) << "read from " << c.relative;
        }
        ASSERT_EQ(warnings.lines->size(), 1u) << c.relative;
        EXPECT_EQ((*warnings.lines)[0].message,
                  fmt::format("cannot read {}: {}", (s.path / c.relative).string(), c.reason));

        auto parsed = unless_stuck(s.path / "json/fifo.json",
                                     [&] { return read_json_file_at(s.path, c.relative); });
        ASSERT_FALSE(parsed) << c.relative;
        EXPECT_EQ(parsed.error().chain(),
                  fmt::format("{}: {}", (s.path / c.relative).string(), c.reason));
    }
    // A missing file stays quiet.
    warnings.lines->clear();
    EXPECT_FALSE(s.root().read("json/absent.json"));
    EXPECT_TRUE(warnings.lines->empty());
}

TEST(AssetRootRead, AFileIsReadInOneSizedReadIntoOneBuffer) {
    ScratchRoot s("asset_read_large");
    // Not a power of two, so that a buffer grown while reading would show.
    std::string big((std::size_t{32} << 20) + 12345, 'x');
    // The two quotes turn the file into one JSON string, so the same 33566777 bytes serve the raw
    // read and the parse, whose text is two bytes shorter.
    big.front() = '"';
    big.back() = '"';
    s.write("json/big.json", big);
    const support::ProcessReads before;
    auto bytes = s.root().read("json/big.json");
    // Taken before the parse, which reads the file again and would add to both counts.
    const auto read = before.since();
    auto parsed = read_json_file_at(s.path, "json/big.json");
    ASSERT_TRUE(bytes);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings, 32 MiB each, on a
    // mismatch.
    EXPECT_TRUE(*bytes == big);
    // Sized from the file before the read, not grown byte by byte.
    EXPECT_LT(bytes->capacity() - bytes->size(), 64u);
    if (before.counted()) {  // where the kernel keeps read counts
        // A loop that reads until it gets 0 bytes would count two calls, so the reader has to stop
        // once the known size has arrived.
        EXPECT_EQ(read.calls, 1u);
        EXPECT_EQ(read.bytes, big.size());
    }
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->get_ref<const std::string&>().size(), big.size() - 2);
}

TEST(AssetRootRead, ANulOrIllFormedUtf8InAReferenceReadsAsMissing) {
    using namespace std::string_view_literals;
    ScratchRoot s("asset_read_nul");
    // An extensionless file that a path cut at the NUL would open.
    s.write("json/assets/Gloomspindle/Content/F/BP_1", R"([{"Name":"Default__BP_1_C"}])");
    s.write("json/assets/Gloomspindle/Content/F/BP_2.json", R"([{"Name":"Default__BP_2_C"}])");
    auto reference = parse_json(R"(["/Game/F/BP_1\u0000junk", "/Game/F/BP_2"])");
    ASSERT_TRUE(reference);
    const std::string cut = (*reference)[0].get<std::string>();
    // /Game/F/BP_1 has 12 characters, the NUL is one and "junk" four, 17 in all. Had the string
    // been cut while parsing, the refusal below would prove nothing.
    ASSERT_EQ(cut.size(), 17u);
    // Passed on as a C string, the mapped name would end at BP_1, a file that exists and holds
    // valid JSON. BP_2 after it shows that the folder itself can be read.
    EXPECT_FALSE(ability_json_read_asset(s.root(), kAssetsFolder, cut));
    EXPECT_TRUE(
        ability_json_read_asset(s.root(), kAssetsFolder, (*reference)[1].get<std::string>()));
    // The sv suffix keeps the NUL and what follows it in the argument. A plain literal would be
    // measured up to the NUL.
    EXPECT_FALSE(s.root().read("json/assets/Gloomspindle/Content/F/BP_1\0.json"sv));
    auto at = read_json_file_at(s.path, "json/assets/Gloomspindle/Content/F/BP_1\0"sv);
    ASSERT_FALSE(at);
    EXPECT_EQ(at.error().cause()->message(), "No such file or directory");
    // Bytes that are not well-formed UTF-8 (here an overlong "B") read as missing too.
    EXPECT_FALSE(ability_json_read_asset(s.root(), kAssetsFolder, "/Game/F/\xC1\x82P_2"));
}

TEST(AssetRootRead, AFolderWithoutPermissionGivesTheSystemsError) {
    ScratchRoot s("asset_read_locked");
    s.write("json/Locked/BP.json", "{}");
    std::filesystem::permissions(s.path / "json/Locked", std::filesystem::perms::none);
    // The superuser reads past permission bits, so both readers run without that privilege. Their
    // outcomes come back as one text joined by "|": the read, its warnings, then the parse.
    const std::string seen = support::run_unprivileged([&] {
        testing::CapturedWarnings warnings;
        auto bytes = s.root().read("json/Locked/BP.json");
        auto parsed = read_json_file_at(s.path, "json/Locked/BP.json");
        std::string out = bytes ? "read" : "nothing";
        for (const auto& line : *warnings.lines) out += "|" + line.message;
        return out + "|" + (parsed ? "parsed" : parsed.error().chain());
    });
    // The rights are given back before the check, because an ordinary user cannot delete what lies
    // in a folder without them.
    std::filesystem::permissions(s.path / "json/Locked", std::filesystem::perms::owner_all);
    const std::string file = (s.path / "json/Locked/BP.json").string();
    EXPECT_EQ(seen, fmt::format("nothing|cannot read {0}: Permission denied|{0}: Permission denied",
                                file));
}

TEST(FolderScans, SortedAndMatchedByName) {
    FixtureRoot f;
    EXPECT_EQ(loose_content_find(f.root, "Throw", throwables_list_throw_abilities), "GA_ZHQ_Throw_Axe");
    EXPECT_FALSE(loose_content_find(f.root, "Missing", throwables_list_throw_abilities));

    // Dereferences the optional unchecked, so the calls below come after an ASSERT_TRUE on it.
    auto filenames = [](const std::optional<std::vector<std::filesystem::path>>& paths) {
        std::vector<std::string> out;
        for (const auto& p : *paths) out.push_back(p.filename().string());
        return out;
    };
    // A bare "AIC_" without an extension is listed too. In the sorted order a name comes before a
    // longer one that starts with it, and "AbilitySet_M_.json" comes before
    // "AbilitySet_M_Goblin.json" because a dot sorts below letters.
    auto ai = thief_ai_controller_files(f.root, "M_Goblin_Thief");
    ASSERT_TRUE(ai);
    EXPECT_EQ(filenames(ai), (std::vector<std::string>{"AIC_", "AIC_A.json", "AIC_B.json"}));
    auto sets = thief_ability_set_files(f.root, "M_Goblin_Thief");
    ASSERT_TRUE(sets);
    EXPECT_EQ(filenames(sets), (std::vector<std::string>{"AbilitySet_M_", "AbilitySet_M_.json",
                                                         "AbilitySet_M_Goblin.json"}));
    // An unknown monster gives no list at all, which differs from an empty one.
    EXPECT_FALSE(thief_ai_controller_files(f.root, "M_Nobody"));
}

TEST(EffectClasses, TheFirstPropertyObjectWithTheKeyDecides) {
    const Json two = Json::parse(R"({"GameplayEffectClass": [
        {"ObjectPath": "/Game/FX/GE_One.0"}, 3, {"ObjectPath": "/Game/FX/GE_Two.0"}]})");
    const Json single =
        Json::parse(R"({"GameplayEffectClass": {"Ref": {"ObjectPath": "/Game/FX/GE_One.0"}}})");
    // The 3 between the references is skipped, and the others keep their order.
    EXPECT_EQ(blueprint_gameplay_effect_classes({&two}),
              (std::vector<std::string>{"/Game/FX/GE_One", "/Game/FX/GE_Two"}));
    // An object of references is not a list, and a later object is not asked.
    EXPECT_TRUE(blueprint_gameplay_effect_classes({&single, &two}).empty());
}

}  // namespace
}  // namespace gs_sim
