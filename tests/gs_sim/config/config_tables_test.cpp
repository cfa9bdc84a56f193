// The configuration cache's root record and its loader.
#include "gs_sim/config/config_tables.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/config/config_cache_gen.hpp"
#include "gs_sim/config/config_load.hpp"
#include "support/process_reads.hpp"
#include "support/unprivileged.hpp"
#include "whorl/json_document.hpp"

namespace gs_sim {
namespace {

// The field list declared for `ConfigTables`. The helpers below build their texts from it, so keys
// and order are not repeated here.
const config::RecordSchema& schema() { return config::schema_of<ConfigTables>(); }

std::string_view key(std::size_t i) { return schema().fields[i].key; }

// An object with every table empty, one member a line, except that the tables
// in `skip` are left out and `extra` (members with their leading comma)
// follows the tables.
std::string object_with(std::initializer_list<std::size_t> skip = {}, std::string_view extra = "") {
    std::string out = "{";
    for (std::size_t i = 0; i < kConfigTableCount; ++i) {
        if (std::find(skip.begin(), skip.end(), i) != skip.end()) continue;
        // Asks whether a member has been written, not whether `i` is 0: when table 0 is skipped,
        // table 1 comes first and must not get a comma.
        if (out.size() > 1) out += ",\n";
        out += fmt::format("\"{}\": []", key(i));
    }
    return out + std::string(extra) + "}";
}

// An array of `count` empty tables.
std::string array_of(std::size_t count, std::string_view tail = "") {
    // `tail` goes in before the closing bracket and is not part of `count`: `array_of(108, ", []
    // [")` holds 109 tables followed by a stray bracket.
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "[]" : ", []";
    return out + std::string(tail) + "]";
}

// Success gives "(read)", so one `EXPECT_EQ` can check either outcome as text. The position of an
// error is dropped; tests that need it call `parse_config_tables` themselves.
std::string failure(std::string_view text) {
    auto tables = parse_config_tables(text);
    return tables ? "(read)" : tables.error().message;
}

// The number of rows of every table, in declaration order.
std::vector<std::size_t> row_counts(const ConfigTables& t) {
    std::vector<std::size_t> counts;
// The field list expands this once for each table, so a table added there is counted without a
// change to this function.
#define GS_COUNT_(Type, member, ...) counts.push_back(t.member.size());
    GS_CONFIG_TABLES_FIELDS(GS_COUNT_)
#undef GS_COUNT_
    return counts;
}

TEST(ConfigTables, TablesKeepTheirDeclaredOrderAndKeysMatchExactly) {
    ASSERT_EQ(schema().size(), kConfigTableCount);
    EXPECT_EQ(schema().expected, "struct ConfigTables");
    struct Case {
        std::string_view text;
        std::size_t index;
    };
    // An index of 109, one past the last table, means that the key names no table. A different
    // case, a trailing blank or a cut-off last letter is enough for that, as nothing is trimmed or
    // folded.
    const Case cases[] = {
        {"excel_activity_center", 0},
        {"excel_affix_pool", 11},
        {"excel_dlccontent", 23},
        {"excel_market_info", 61},
        {"excel_quest_list", 75},
        {"uesource_ability_set", 102},
        {"uesource_item_type", 103},
        {"ue_source_actor_skin", 104},
        {"excel_origin_const_config", 108},
        {"Excel_affix_pool", 109},
        {"excel_affix_pool ", 109},
        {"excel_affix_poo", 109},
        {"", 109},
    };
    for (const Case& c : cases) EXPECT_EQ(config_cache_fields(c.text), c.index) << c.text;
}

TEST(ConfigTables, AllTablesEmptyReadInBothFormsAndInAnyMemberOrder) {
    std::string reversed = "{";
    for (std::size_t i = kConfigTableCount; i-- > 0;) {
        reversed += fmt::format("{}\"{}\":[]", i + 1 == kConfigTableCount ? "" : ",", key(i));
    }
    reversed += "}";
    for (const std::string& text : {object_with(), reversed, array_of(kConfigTableCount),
                                    " \t\r\n" + object_with() + " \n\t\r "}) {
        auto tables = parse_config_tables(text);
        ASSERT_TRUE(tables) << tables.error().text();
        EXPECT_EQ(*tables, ConfigTables{});
    }
}

TEST(ConfigTables, EachAbsentTableIsNamedAtTheClosingBrace) {
    for (std::size_t i = 0; i < kConfigTableCount; ++i) {
        const std::string text = object_with({i});
        auto tables = parse_config_tables(text);
        ASSERT_FALSE(tables) << key(i);
        EXPECT_EQ(tables.error().message, fmt::format("missing field `{}`", key(i)));
        // A table can only be called absent once the object has ended, so the offset is that of
        // the final `}`, the last byte of the text.
        EXPECT_EQ(tables.error().offset, text.size() - 1) << key(i);
    }
    // Only the first absent table, in declaration order, is named.
    EXPECT_EQ(failure("{ }"), "missing field `excel_activity_center`");
    EXPECT_EQ(failure(object_with({105, 103})), "missing field `uesource_item_type`");
    EXPECT_EQ(failure(object_with({108, 0})), "missing field `excel_activity_center`");
}

TEST(ConfigTables, ARepeatedTableFailsBeforeItsSecondValueIsRead) {
    // With the closing brace behind them, `[1,` and `nonsense` would fail as JSON with other
    // messages. Getting the duplicate error for all three shows that the key alone decides.
    for (std::string_view second : {"[]", "[1,", "nonsense"}) {
        const std::string text = object_with({}, fmt::format(",\"excel_affix_pool\"  :{}", second));
        auto tables = parse_config_tables(text);
        ASSERT_FALSE(tables) << second;
        EXPECT_EQ(tables.error().message, "duplicate field `excel_affix_pool`");
        // Just past the key and the blanks after it.
        EXPECT_EQ(text[tables.error().offset], ':');
    }
}

TEST(ConfigTables, OtherMembersAreSkippedWhateverTheyHoldAndHoweverDeep) {
    // 1000 arrays around one object here, and below 300 rounds of an object holding an array, 600
    // levels in all. A skip with a low nesting limit would fail on them.
    const std::string deep = std::string(1000, '[') + "{\"a\": 1}" + std::string(1000, ']');
    std::string nested_objects = "1";
    for (int i = 0; i < 300; ++i) nested_objects = "{\"k\": [" + nested_objects + "]}";
    // Unknown members may repeat, as `comment` does: the duplicate check does not apply to them.
    // Near misses of a table key count as unknown too, so their values need not be rows.
    const std::string extras[] = {
        R"(,"comment": {"a": [1, 2, {"b": null}]}, "comment": null)",
        R"(,"Excel_affix_pool": [1], "excel_affix_pool ": {"x": "y"})",
        ",\"deep\": " + deep,
        ",\"deep\": " + nested_objects,
        // Scanned, not decoded: bytes that are not UTF-8 in a skipped value.
        ",\"comment\": \"caf\xE9 \xFF\", \"note\": {\"k\xC0\": [\"\x80\"]}",
    };
    for (const std::string& extra : extras) {
        auto tables = parse_config_tables(object_with({}, extra));
        ASSERT_TRUE(tables) << extra.substr(0, 60) << ": " << tables.error().text();
        EXPECT_EQ(*tables, ConfigTables{});
    }
    // A skipped value must still be JSON, and a comma in it must be followed
    // by a value or a key; a table key written with escapes is that table.
    EXPECT_EQ(failure(object_with({}, R"(,"x": [1,])")), "expected value");
    EXPECT_EQ(failure(object_with({}, R"(,"x": {"a": [1, {"b": 2,}]})")), "key must be a string");
    EXPECT_EQ(failure(object_with({11}, R"(,"excel\u005faffix_pool": [])")), "(read)");
    EXPECT_EQ(failure(object_with({11}, R"(,"Excel_affix_pool": [])")),
              "missing field `excel_affix_pool`");
    // A member's own name is decoded to be matched, so its bytes must be UTF-8.
    EXPECT_EQ(failure(object_with({}, ",\"caf\xE9\": 1")), "invalid UTF-8 in string");
}

TEST(ConfigTables, TheArrayFormNeedsExactly109Tables) {
    struct Case {
        std::string text;
        std::string_view message;
    };
    // Up to the 109th table, a value must be followed by a comma or the closing bracket. After it
    // only `]` fits: a comma and then `]` is a trailing comma, and anything else, even a further
    // valid table or a comma at the end of the text, is trailing characters. An array cut off
    // right after the last table ends as an unfinished list.
    const Case cases[] = {
        {array_of(0), "invalid length 0, expected struct ConfigTables with 109 elements"},
        {array_of(108), "invalid length 108, expected struct ConfigTables with 109 elements"},
        {array_of(110), "trailing characters"},
        {array_of(109, ", ]"), "trailing comma"},
        {array_of(109, " x"), "trailing characters"},
        {"[[] []]", "expected `,` or `]`"},
        {array_of(108, ", [] ["), "trailing characters"},
        {array_of(109).substr(0, array_of(109).size() - 1), "EOF while parsing a list"},
        {array_of(109).substr(0, array_of(109).size() - 1) + ",", "trailing characters"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.text), c.message) << c.text.substr(0, 40);
}

TEST(ConfigTables, TheDocumentIsOneRecordAndNothingElse) {
    struct Case {
        std::string text;
        std::string_view message;
    };
    // The first problem met is the one reported. `{"excel_affix_pool": [],}` lacks 108 tables, but
    // the comma before the brace comes up earlier than the check for absent tables, which needs
    // the end of the object.
    const Case cases[] = {
        {"", "EOF while parsing a value"},
        {"  \n", "EOF while parsing a value"},
        {object_with() + " x", "trailing characters"},
        {object_with() + " {}", "trailing characters"},
        {"\xEF\xBB\xBF" + object_with(), "the text starts with a UTF-8 byte-order mark, which JSON does not allow: expected value"},
        {"\"tables\"", "invalid type: string \"tables\", expected struct ConfigTables"},
        {"null", "invalid type: null, expected struct ConfigTables"},
        {"7", "invalid type: integer `7`, expected struct ConfigTables"},
        {R"({"excel_affix_pool": null})", "invalid type: null, expected a sequence"},
        {R"({"excel_affix_pool": [],})", "trailing comma"},
        {R"({"excel_affix_pool" []})", "expected `:`"},
        {R"({"excel_affix_pool": [] "excel_crafting_tag": []})", "expected `,` or `}`"},
        {"{", "EOF while parsing an object"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.text), c.message) << c.text.substr(0, 40);
}

TEST(ConfigTables, OneBadRowAnywhereRejectsTheWholeCache) {
    struct Case {
        std::string text;
        std::string_view message;
    };
    // The bad row in the last table read, after every other table; and a bad
    // row reported even though a table is missing too.
    const Case cases[] = {
        {object_with({108}, R"(,"excel_origin_const_config": [{}, {"nope": 1}])"),
         "unknown field `nope`"},
        {object_with({0, 11}, R"(,"excel_affix_pool": [[], "row"])"),
         "invalid type: string \"row\", expected struct ExcelAffixPool"},
    };
    // Both bad rows come second, behind an empty row that is accepted: `{}` in the first case,
    // `[]` in the second. The second case also leaves out table 0, yet the row fails first because
    // absent tables are only looked for at the closing brace.
    for (const Case& c : cases) {
        const std::string message = failure(c.text);
        EXPECT_TRUE(message.starts_with(c.message)) << message;
    }
    std::string array = array_of(108, ", [{\"nope\": 1}]");
    EXPECT_TRUE(failure(array).starts_with("unknown field `nope`")) << failure(array);
}

// The data enums, lists and optional records of a row as the cache meets
// them: one competition level row, whose gear-rarity requirement is an
// optional record holding a list of rarities. A failure names the value and
// points at its first byte.
TEST(ConfigTables, EnumsListsAndOptionalValuesOfARowFailTheCacheAtTheValue) {
    const std::size_t table = config_cache_fields("excel_competition_level");
    ASSERT_LT(table, kConfigTableCount);
    auto cache_with = [&](std::string_view row) {
        return object_with({table}, fmt::format(",\n\"excel_competition_level\": [{}]", row));
    };
    struct Case {
        std::string_view row;
        std::string_view message;
        std::string_view at;  // the text the failure points at
    };
    // In the first case 5 and the constant's full name are accepted, and only the third rarity
    // fails. 2147483648 and -2147483649 are each one step outside the signed 32-bit range. A
    // floating-point number is refused even when its fraction is zero, as in `2.0`.
    const Case cases[] = {
        {R"({"battle_gear_rarity_require": {"rarity": [5, "EN_ITEM_RARITY_EPIC", "EPIC"]}})",
         "unknown EnItemRarity `EPIC`", R"("EPIC")"},
        {R"({"settle_interface_type": "en_settle_interface_type_pve"})",
         "unknown DSettleInterFaceType `en_settle_interface_type_pve`", R"("en_settle)"},
        {R"({"pvp_mode": 2147483648})", "number too large to fit in target type", "2147483648"},
        {R"({"pvp_mode": -2147483649})", "number too small to fit in target type", "-2147483649"},
        {R"({"pvp_mode": 1.5})",
         "invalid type: floating point `1.5`, expected a DStatisticsPVPMode name or number", "1.5"},
        {R"({"battle_gear_rarity_require": {"rarity": [1, 2.0]}})",
         "invalid type: floating point `2.0`, expected a EnItemRarity name or number", "2.0"},
        // A list is an array, never null nor a single value.
        {R"({"battle_gear_rarity_require": {"rarity": null}})",
         "invalid type: null, expected a sequence", "null"},
        {R"({"battle_gear_rarity_require": {"rarity": "EN_ITEM_RARITY_EPIC"}})",
         R"(invalid type: string "EN_ITEM_RARITY_EPIC", expected a sequence)",
         R"("EN_ITEM_RARITY_EPIC"})"},
        // An optional record is null or the record.
        {R"({"battle_gear_rarity_require": 5})",
         "invalid type: integer `5`, expected struct DExcelCompetitionLevelGearRarityRequire",
         "5}"},
        {R"({"battle_gear_rarity_require": "EN_ITEM_RARITY_EPIC"})",
         R"(invalid type: string "EN_ITEM_RARITY_EPIC", expected struct )"
         "DExcelCompetitionLevelGearRarityRequire",
         R"("EN_ITEM_RARITY_EPIC"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const std::string text = cache_with(c.row);
        auto tables = parse_config_tables(text);
        ASSERT_FALSE(tables);
        EXPECT_EQ(tables.error().message, c.message);
        EXPECT_EQ(std::string_view(text).substr(tables.error().offset, c.at.size()), c.at);
        EXPECT_EQ(tables.error().line, 109u);
    }

    struct Read {
        std::string_view row;
        std::optional<std::vector<std::int32_t>> rarities;  // none: no requirement
        std::int32_t pvp_mode;
    };
    // `EN_ITEM_RARITY_EPIC` is 5, so the first list reads as 9, 5, -1. An empty record gives an
    // empty list, while null and an absent member both give no record, and an absent `pvp_mode`
    // reads as 0. The lowest value is written `-2147483647 - 1` because 2147483648 does not fit a
    // 32-bit `int`.
    const Read reads[] = {
        // Numbers without a constant are kept, the signed 32-bit bounds included.
        {R"({"battle_gear_rarity_require": {"rarity": [9, "EN_ITEM_RARITY_EPIC", -1]},
            "pvp_mode": 2147483647})",
         std::vector<std::int32_t>{9, 5, -1}, 2147483647},
        {R"({"battle_gear_rarity_require": {"rarity": []}, "pvp_mode": -2147483648})",
         std::vector<std::int32_t>{}, -2147483647 - 1},
        {R"({"battle_gear_rarity_require": {}, "pvp_mode": "EN_STATISTICS_PVP_MODE_BO7"})",
         std::vector<std::int32_t>{}, 3},
        {R"({"battle_gear_rarity_require": null})", std::nullopt, 0},
        {R"({})", std::nullopt, 0},
    };
    for (const Read& c : reads) {
        SCOPED_TRACE(c.row);
        auto tables = parse_config_tables(cache_with(c.row));
        ASSERT_TRUE(tables) << tables.error().text();
        ASSERT_EQ(tables->excel_competition_level.size(), 1u);
        const ExcelCompetitionLevel& level = tables->excel_competition_level[0];
        EXPECT_EQ(level.pvp_mode.number(), c.pvp_mode);
        // Must stop the test on a mismatch, as the loop below dereferences the record whenever
        // `c.rarities` holds a value.
        ASSERT_EQ(level.battle_gear_rarity_require.has_value(), c.rarities.has_value());
        if (!c.rarities) continue;
        std::vector<std::int32_t> numbers;
        for (const EnItemRarity& r : level.battle_gear_rarity_require->rarity) {
            numbers.push_back(r.number());
        }
        EXPECT_EQ(numbers, *c.rarities);
    }
}

TEST(ConfigTables, AGeneratedCacheHasItsRowsInEveryTableInBothForms) {
    ConfigCacheShape shape;
    shape.rows_per_table = 1;
    const std::string text = generate_config_cache(shape);
    auto tables = parse_config_tables(text);
    ASSERT_TRUE(tables) << tables.error().text();
    EXPECT_EQ(row_counts(*tables), std::vector<std::size_t>(kConfigTableCount, 1));
    // That every row holds something besides defaults is checked below, over
    // the text (a check per row type here would make this unit slow to build).

    // The same tables by position read the same: element i is table i.
    auto doc = whorl::json::parse_document(text);
    ASSERT_TRUE(doc);
    std::string array = "[";
    for (std::size_t i = 0; i < kConfigTableCount; ++i) {
        array += (i == 0 ? "" : ",") + doc->at(std::string(key(i))).dump();
    }
    auto by_position = parse_config_tables(array + "]");
    ASSERT_TRUE(by_position) << by_position.error().text();
    EXPECT_TRUE(*by_position == *tables);

    // Rows of one table placed at its neighbour's position are read as the
    // neighbour's rows, and do not fit them.
    std::string swapped = "[";
    // Position 60 gets the rows of table 61, and 61 keeps its own, so those rows occur twice and
    // only position 60 is wrong. This needs the generated row of table 61 to hold a field that
    // table 60's row type lacks.
    for (std::size_t i = 0; i < kConfigTableCount; ++i) {
        const std::size_t from = i == 60 ? 61 : i;
        swapped += (i == 0 ? "" : ",") + doc->at(std::string(key(from))).dump();
    }
    EXPECT_TRUE(failure(swapped + "]").starts_with("unknown field"));
}

// ---------------------------------------------------------------------------
// The loader

TEST(ConfigLoad, AMissingCacheSaysHowToMakeItAndLogsNoWarning) {
    testing::ScratchRoot root("config_missing");
    testing::CapturedWarnings warnings;
    for (const auto& folder : {root.path, root.path / "absent"}) {
        auto tables = load_config_tables(folder);
        ASSERT_FALSE(tables);
        EXPECT_EQ(tables.error().kind, ConfigLoadError::Kind::Missing);
        EXPECT_EQ(tables.error().message,
                  fmt::format("config cache {} missing (run `gs_pipeline config`)",
                              (folder / "cache/config/tables.json").string()));
    }
    EXPECT_TRUE(warnings.lines->empty());
}

TEST(ConfigLoad, ACorruptCacheLogsOneWarningWithTheFileAndThePosition) {
    testing::ScratchRoot root("config_corrupt");
    testing::CapturedWarnings warnings;
    const std::string path = (root.path / "cache/config/tables.json").string();
    struct Case {
        std::string bytes;
        std::string_view error;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 1"},
        {"{\n  \"excel_affix_pool\": [],\n}", "trailing comma at line 3 column 1"},
        {object_with({}, "\n,\"excel_tiers\": []"),
         "duplicate field `excel_tiers` at line 110 column 15"},
        {object_with() + "\nx", "trailing characters at line 110 column 1"},
    };
    for (const Case& c : cases) {
        root.write("cache/config/tables.json", c.bytes);
        // Lines pile up over the loop; without clearing them, the check for exactly one warning
        // would fail from the second case on.
        warnings.lines->clear();
        auto tables = load_config_tables(root.path);
        ASSERT_FALSE(tables) << c.error;
        EXPECT_EQ(tables.error().kind, ConfigLoadError::Kind::Corrupt);
        const std::string expected = fmt::format(
            "config cache {} is corrupt, no configuration tables loaded: {}", path, c.error);
        EXPECT_EQ(tables.error().message, expected);
        ASSERT_EQ(warnings.lines->size(), 1u) << c.error;
        EXPECT_EQ((*warnings.lines)[0].level, whorl::LogLevel::Warn);
        EXPECT_EQ((*warnings.lines)[0].message, expected);
    }
}

TEST(ConfigLoad, AValidCacheLoadsAndIsReadAfreshOnEveryCall) {
    testing::ScratchRoot root("config_valid");
    testing::CapturedWarnings warnings;
    root.write("cache/config/tables.json", object_with() + "\n  \n");
    auto first = load_config_tables(root.path);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(*first, ConfigTables{});

    ConfigCacheShape shape;
    shape.rows_per_table = 2;
    // Replaces the file at the same path. A loader that remembered its first result would still
    // return empty tables here.
    root.write("cache/config/tables.json", generate_config_cache(shape));
    auto second = load_config_tables(root.path);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(row_counts(*second), std::vector<std::size_t>(kConfigTableCount, 2));
    // Checked before the failing load below, so that the single warning counted at the end can
    // only come from that load.
    EXPECT_TRUE(warnings.lines->empty());

    // A folder where the file should be cannot be read: reported, not missing.
    testing::ScratchRoot odd("config_folder");
    std::filesystem::create_directories(odd.path / "cache/config/tables.json");
    auto folder = load_config_tables(odd.path);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().kind, ConfigLoadError::Kind::Unreadable);
    EXPECT_EQ(warnings.lines->size(), 1u);
}

// "<kind>|<message>|<warn lines>" of one load of the cache under `root`.
std::string load_outcome(const std::filesystem::path& root) {
    // The capture begins before the load and belongs to this call, so a caller that runs it
    // unprivileged or on another thread gets result and warnings back in one string.
    testing::CapturedWarnings warnings;
    auto tables = load_config_tables(root);
    if (tables) return "loaded";
    const char* kind = tables.error().kind == ConfigLoadError::Kind::Missing      ? "missing"
                       : tables.error().kind == ConfigLoadError::Kind::Unreadable ? "unreadable"
                                                                                  : "corrupt";
    std::string out = fmt::format("{}|{}", kind, tables.error().message);
    for (const auto& line : *warnings.lines) out += "|" + line.message;
    return out;
}

TEST(ConfigLoad, ACacheInAFolderWithoutPermissionIsUnreadableNotMissing) {
    testing::ScratchRoot root("config_locked");
    root.write("cache/config/tables.json", "{}");
    // Without search permission on the folder, opening the file fails although it exists. A root
    // process is not held back by permission bits, so the load goes through `run_unprivileged`.
    std::filesystem::permissions(root.path / "cache/config", std::filesystem::perms::none);
    const std::string seen = support::run_unprivileged([&] { return load_outcome(root.path); });
    // Gives the owner the folder back before the check; an ordinary user could not list or delete
    // its contents otherwise.
    std::filesystem::permissions(root.path / "cache/config", std::filesystem::perms::owner_all);
    const std::string message = fmt::format("config cache {} cannot be read: Permission denied",
                                            (root.path / "cache/config/tables.json").string());
    // `{0}` is used twice because the returned message and the logged warning are the same text.
    EXPECT_EQ(seen, fmt::format("unreadable|{0}|{0}", message));
}

TEST(ConfigLoad, AFifoOrAHugeCacheIsRefusedWithoutReadingIt) {
    testing::ScratchRoot fifo_root("config_fifo");
    std::filesystem::create_directories(fifo_root.path / "cache/config");
    const std::filesystem::path fifo = fifo_root.path / "cache/config/tables.json";
    // Nothing opens this FIFO for writing, so a loader that opened it for reading in blocking mode
    // would wait for ever. The kind of file has to be found out without such an open.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    testing::ScratchRoot huge_root("config_huge");
    huge_root.write("cache/config/tables.json", "");
    const std::filesystem::path huge = huge_root.path / "cache/config/tables.json";
    // 2 << 30 is 2147483648 bytes, twice the limit of 1024 MiB, and would overflow a 32-bit `int`
    // without the wider type. The file must exist first, as `resize_file` does not create it.
    std::filesystem::resize_file(huge, std::uintmax_t{2} << 30);  // 2 GiB of holes

    struct Case {
        std::filesystem::path root, file;
        std::string reason;
    };
    const Case cases[] = {
        {fifo_root.path, fifo, "not a regular file (a FIFO)"},
        {huge_root.path, huge,
         "2147483648 bytes, more than the 1024 MiB allowed for the configuration cache"},
    };
    for (const auto& c : cases) {
        const support::ProcessReads before;
        // Runs on its own thread so that the test can give up waiting. The lambda refers to `c`,
        // so the thread has to end within this pass; `get` below waits for it.
        auto seen = std::async(std::launch::async, [&] { return load_outcome(c.root); });
        // Only a hang takes a minute, however loaded the machine.
        if (seen.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the loader blocked on " << c.file;
            // Opening the write end lets a reader stuck in `open` go on, and closing it gives that
            // reader the end of the file. Otherwise `get` would hang as well. `O_NONBLOCK` keeps
            // this open from blocking when no reader is there; it then fails and `w` is negative.
            const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) ::close(w);
        }
        const std::string message =
            fmt::format("config cache {} cannot be read: {}", c.file.string(), c.reason);
        EXPECT_EQ(seen.get(), fmt::format("unreadable|{0}|{0}", message));
        // Where the kernel keeps no read counts, the refusal is checked without them.
        if (before.counted()) {
            // 64 << 10 is 65536 bytes, far less than reading the 2 GiB file would add.
            EXPECT_LT(before.since().bytes, std::uint64_t{64} << 10) << "read from " << c.file;
        }
    }
}

}  // namespace
}  // namespace gs_sim
