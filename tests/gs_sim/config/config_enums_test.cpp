/*
 * Checks that the enum types read from a name or a number, write themselves back and report
 * failures in fixed words. Most tests go through read_one, written and failure, which wrap the
 * JSON reader and writer. For the walk over the whole set, typed_enum<E> packs one type's data and
 * functions into a TypedEnum, and the plain function walk_enum compares their answers with that
 * type's own table. The remaining tests cover exact names, numbers that belong to no constant, the
 * signed 32-bit bounds, the messages and the default value.
 */
#include "gs_sim/config/config_enums.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "gs_sim/config/config_record.hpp"

namespace gs_sim {
namespace {

// Reads one value and requires that the text ends after it. Callers give E explicitly.
template <class E>
whorl::json::Result<E> read_one(std::string_view text) {
    whorl::json::Reader r{text};
    auto v = config::read_enum<E>(r);
    if (!v) return v;
    // Without finish(), text left after the value would go unnoticed. Its error is wrapped anew
    // because the result to return is of another type, one that holds an E.
    if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
    return v;
}

template <class E>
std::string written(const E& v) {
    whorl::json::Writer w{whorl::json::Writer::Style::Compact};
    config::write_enum(w, v);
    // The writer is given up here: take() is called on it as an rvalue, to hand over the text it
    // has gathered.
    return std::move(w).take();
}

// Yields the message of a failed read, or `(read)` if the text was accepted, so an unexpected
// success appears as a plain mismatch.
template <class E>
std::string failure(std::string_view text) {
    auto v = read_one<E>(text);
    return v ? "(read)" : v.error().message;
}

// Every constant of every enum, through the typed value: name -> value ->
// name, and number -> value -> number; then one number no constant carries.
//
// The checks are written once, over what the typed API answers (made per
// enum by the small functions below): 64 copies of them would make this unit
// slow to build.
struct ReadBack {
    // False in a default ReadBack, which is what a failed read gives. Its kind and number are 0
    // then, the same as for a real constant numbered 0 at the first place, so ok has to be looked
    // at first.
    bool ok = false;
    std::size_t kind = 0;
    std::int32_t number = 0;
    // The compact JSON text: a quoted name for a constant, a bare number otherwise.
    std::string written;
    std::optional<std::string_view> name;
    friend bool operator==(const ReadBack&, const ReadBack&) = default;
};

// One enum type seen without its C++ type. The function pointers keep walk_enum free of templates;
// the lambdas that fill them capture nothing, which is what lets them convert to plain pointers.
struct TypedEnum {
    std::string_view type_name;
    std::size_t count;
    // The kind given to a number that has no constant, as an index to compare with ReadBack::kind.
    std::size_t unnamed;
    const data_root::EnumTable* table;
    std::int32_t default_number;
    ReadBack (*read)(std::string_view text);
    std::optional<ReadBack> (*from_name)(std::string_view name);
    // Goes from a kind straight to its number, with no text read, so the walk can check this
    // direction apart from the reader.
    std::int32_t (*number_of_kind)(std::size_t kind);
};

// Takes every answer from the value itself, so a value reached by name and one reached by number
// can be compared as a whole.
template <class E>
ReadBack read_back(const E& v) {
    return {true, static_cast<std::size_t>(v.kind()), v.number(), written(v), v.name()};
}

template <class E>
TypedEnum typed_enum() {
    // The order here must follow the members of TypedEnum, as they are filled by position.
    // type_name and count come from the type while table comes from its table, and walk_enum
    // checks that they agree.
    return {E::kTypeName,
            E::kCount,
            static_cast<std::size_t>(E::Unnamed),
            &E::table(),
            E{}.number(),
            [](std::string_view text) {
                auto v = read_one<E>(text);
                return v ? read_back(*v) : ReadBack{};
            },
            [](std::string_view name) -> std::optional<ReadBack> {
                auto v = E::from_name(name);
                if (!v) return std::nullopt;
                return read_back(*v);
            },
            [](std::size_t kind) { return E(static_cast<typename E::Kind>(kind)).number(); }};
}

// Checks one enum against its table and returns the number of its constants, which the caller adds
// up. Failures are recorded without ending the walk, so the later constants are still tried.
std::size_t walk_enum(const TypedEnum& e) {
    const auto& table = *e.table;
    EXPECT_EQ(table.type_name, e.type_name);
    EXPECT_EQ(table.size(), e.count);
    // Value initialisation must give number 0; the type name is printed because this check runs
    // before a constant's trace is set.
    EXPECT_EQ(e.default_number, 0) << e.type_name;
    // The index k is used as the kind as well, so the table has to list the constants in the order
    // of the enum's declaration.
    for (std::size_t k = 0; k < table.size(); ++k) {
        const auto& c = table.constants[k];
        SCOPED_TRACE(c.name);
        // The quotes make it a JSON string; without them the name would not be a JSON value.
        const ReadBack by_name = e.read(fmt::format("\"{}\"", c.name));
        EXPECT_TRUE(by_name.ok && by_name.kind == k && by_name.number == c.number);
        if (by_name.ok) {
            EXPECT_EQ(by_name.written, fmt::format("\"{}\"", c.name));
        }
        const ReadBack by_number = e.read(fmt::format("{}", c.number));
        // Compares whole values: a constant read by its number must also write its name, not the
        // number it came from. by_name.ok is asked for too, since two failed reads would compare
        // equal.
        EXPECT_TRUE(by_number.ok && by_name.ok && by_number == by_name);
        if (by_number.ok) {
            EXPECT_EQ(by_number.number, c.number);
            EXPECT_EQ(by_number.name, std::optional<std::string_view>(c.name));
        }
        // If the read by name failed, from_name is expected to find nothing either, so the lookup
        // and the reader must agree in both cases.
        EXPECT_TRUE(e.from_name(c.name) ==
                    (by_name.ok ? std::optional<ReadBack>(by_name) : std::nullopt));
        EXPECT_EQ(e.number_of_kind(k), c.number);
    }
    // One past the largest number is never a constant's.
    std::int32_t largest = 0;
    for (const auto& c : table.constants) largest = std::max(largest, c.number);
    // Starting from 0, the loop finds the largest non-negative number; with constants 0, 1 and 5
    // the text read here is `6`. The sum fits as long as no constant is numbered 2147483647.
    const ReadBack unnamed = e.read(fmt::format("{}", largest + 1));
    EXPECT_TRUE(unnamed.ok && unnamed.kind == e.unnamed && unnamed.number == largest + 1)
        << e.type_name;
    if (unnamed.ok) {
        // With no name to write, the number is written bare, which the reader takes back as a
        // number.
        EXPECT_EQ(unnamed.written, fmt::format("{}", largest + 1));
    }
    return table.size();
}

// The macro is applied to each enum of the list GS_DATA_ENUMS. It has to take two arguments,
// though the walk needs just the type.
TEST(ConfigEnums, EveryConstantReadsAndWritesBackByNameAndByNumber) {
    std::size_t constants = 0;
    std::size_t enums = 0;
#define GS_WALK_ENUM_(Type, snake)              \
    constants += walk_enum(typed_enum<Type>()); \
    ++enums;
    GS_DATA_ENUMS(GS_WALK_ENUM_)
#undef GS_WALK_ENUM_
    EXPECT_EQ(enums, 64u);
    // The totals catch an enum or a constant that drops out of both the list and its table, which
    // the walk could not see. They have to be changed along with the data.
    EXPECT_EQ(constants, 624u);
}

TEST(ConfigEnums, NamesMatchExactly) {
    // The name and the number 5 give equal values: nothing remembers which way a value was read.
    EXPECT_EQ(read_one<EnItemRarity>(R"("EN_ITEM_RARITY_EPIC")").value(),
              read_one<EnItemRarity>("5").value());
    EXPECT_EQ(read_one<EnItemRarity>(R"("EN_ITEM_RARITY_EPIC")")->kind(),
              EnItemRarity::EN_ITEM_RARITY_EPIC);
    // Names are compared byte for byte: case, blanks at either end and a missing prefix all
    // matter. A quoted "5" is looked up as a name, not read as a number, and a constant of another
    // enum is unknown here.
    const std::pair<std::string_view, std::string_view> bad[] = {
        {R"("en_item_rarity_epic")", "unknown EnItemRarity `en_item_rarity_epic`"},
        // Its last eight bytes are the constant's: the case of the rest counts too.
        {R"("en_ITEM_RARITY_EPIC")", "unknown EnItemRarity `en_ITEM_RARITY_EPIC`"},
        {R"(" EN_ITEM_RARITY_EPIC")", "unknown EnItemRarity ` EN_ITEM_RARITY_EPIC`"},
        {R"("EN_ITEM_RARITY_EPIC ")", "unknown EnItemRarity `EN_ITEM_RARITY_EPIC `"},
        {R"("EPIC")", "unknown EnItemRarity `EPIC`"},
        {R"("5")", "unknown EnItemRarity `5`"},
        {R"("")", "unknown EnItemRarity ``"},
        {R"("EN_ROLE_CAREER_LICH")", "unknown EnItemRarity `EN_ROLE_CAREER_LICH`"},
    };
    for (const auto& [text, message] : bad) EXPECT_EQ(failure<EnItemRarity>(text), message);
    // Partly escaped names are names.
    EXPECT_EQ(read_one<EnItemRarity>(R"("EN_ITEM_RARITY_\u0045PIC")")->kind(),
              EnItemRarity::EN_ITEM_RARITY_EPIC);
    // The free function takes bare text, without JSON quotes, and gives an empty optional for a
    // name with one character too many.
    EXPECT_EQ(en_role_career_type_from_name("EN_ROLE_CAREER_LICH")->number(), 7);
    EXPECT_FALSE(en_role_career_type_from_name("EN_ROLE_CAREER_LICH_"));
}

TEST(ConfigEnums, NumbersWithoutConstantsAreKept) {
    struct Case {
        std::string_view text;
        std::int32_t number;
        bool named;
    };
    // The tag serves just to carry the enum type into the generic lambda. ASSERT_TRUE returns from
    // the lambda alone, so a failed read does not keep the following checks from running.
    auto check = [](auto tag, const Case& c) {
        using E = decltype(tag);
        SCOPED_TRACE(c.text);
        auto v = read_one<E>(c.text);
        ASSERT_TRUE(v) << v.error().text();
        EXPECT_EQ(v->number(), c.number);
        EXPECT_EQ(v->is_named(), c.named);
        // name() is dereferenced only in the named case. Otherwise the number's own digits are
        // expected.
        EXPECT_EQ(written(*v),
                  c.named ? fmt::format("\"{}\"", *v->name()) : fmt::format("{}", c.number));
    };
    check(EnItemRarity{}, {"9", 9, false});
    check(EnItemRarity{}, {"-1", -1, false});
    check(EnItemRarity{}, {"2147483647", 2147483647, false});
    check(EnItemRarity{}, {"-2147483648", std::numeric_limits<std::int32_t>::min(), false});
    // Numbers need not be dense: 5 is a constant of this enum while 1 and 7 are not, so a lookup
    // by range would be wrong. The lines below try the same around 101, 127 and 1200012.
    check(EnBattleAffixType{}, {"5", 5, true});
    check(EnBattleAffixType{}, {"7", 7, false});
    check(EnBattleAffixType{}, {"1", 1, false});
    check(EnRoleCareerType{}, {"101", 101, true});
    check(EnRoleCareerType{}, {"9", 9, false});
    check(EnRoleCareerType{}, {"100", 100, false});
    check(EnRoleGenderType{}, {"127", 127, true});
    check(EnRoleGenderType{}, {"4", 4, false});
    check(EnUnlockModuleID{}, {"1200012", 1200012, true});
    check(EnUnlockModuleID{}, {"1200006", 1200006, false});
    check(EnQuestDisplayType{}, {"3", 3, false});
    check(EnQuestProgressType{}, {"51", 51, true});
    check(EnQuestProgressType{}, {"52", 52, false});
    check(EnSkinSlotType{}, {"61", 61, false});
    check(EnItemBringoutInGameLimitType{}, {"2", 2, false});

    // Declaration order is not number order.
    EXPECT_EQ(read_one<EnItemType>("15")->kind(), EnItemType::EN_ITEM_TYPE_QUEST_ID);
    // The number 15 has kind 17, while kind 15 has the number 1401. Code that took a kind for a
    // number, or the reverse, would silently pick another constant.
    EXPECT_EQ(static_cast<int>(EnItemType::EN_ITEM_TYPE_QUEST_ID), 17);
    EXPECT_EQ(read_one<EnItemType>("1401")->kind(), EnItemType::EN_ITEM_TYPE_ACTIVITY_EXP_ITEM);
    EXPECT_EQ(static_cast<int>(EnItemType::EN_ITEM_TYPE_ACTIVITY_EXP_ITEM), 15);
    EXPECT_EQ(read_one<EnItemType>("18")->kind(), EnItemType::Unnamed);
    EXPECT_EQ(read_one<EnItemType>("1403")->kind(), EnItemType::Unnamed);
    EXPECT_EQ(read_one<EnSkinSlotType>("72")->kind(),
              EnSkinSlotType::EN_SKIN_SLOT_TYPE_ATTACHING_BACK);
    // from_number gives a value for a negative number too; that it has no constant shows in the
    // kind, not as a failure.
    EXPECT_EQ(EnItemType::from_number(-5).kind(), EnItemType::Unnamed);
}

// The per-type lookups callers use when they hold a number already parsed.
TEST(ConfigEnums, NumberLookupsPerType) {
    using whorl::json::Number;
    // The plain lookup returns the value directly, and 52 shows that a number without a constant
    // is kept there as well. The JSON number lookup below returns a result, since a JSON number
    // may not fit.
    EXPECT_EQ(en_quest_progress_type_from_number(51).number(), 51);
    EXPECT_TRUE(en_quest_progress_type_from_number(51).is_named());
    EXPECT_FALSE(en_quest_progress_type_from_number(52).is_named());
    EXPECT_EQ(*en_battle_affix_type_from_json_number(Number::of_unsigned(5)),
              EnBattleAffixType::from_number(5));
    EXPECT_EQ(en_item_storage_type_from_json_number(Number::of_signed(-3))->number(), -3);
    // The signed 32-bit bounds read, as the unnamed value, however the number was parsed.
    for (const auto& [n, number] : {std::pair{Number::of_unsigned(2147483647u), 2147483647},
                                    std::pair{Number::of_signed(2147483647LL), 2147483647},
                                    std::pair{Number::of_signed(-2147483648LL), -2147483647 - 1}}) {
        auto r = en_weapon_equip_type_from_json_number(n);
        ASSERT_TRUE(r) << number;
        EXPECT_EQ(r->number(), number);
        EXPECT_FALSE(r->is_named());
    }
    // One past either bound fails, for the upper one whether it was parsed as signed or unsigned.
    // 1.0 is refused for being floating point, although its value is whole.
    const std::pair<Number, std::string_view> failures[] = {
        {Number::of_unsigned(2147483648u), "number too large to fit in target type"},
        {Number::of_signed(2147483648LL), "number too large to fit in target type"},
        {Number::of_signed(-2147483649LL), "number too small to fit in target type"},
        {Number::of_floating(1.0),
         "invalid type: floating point `1.0`, expected a EnWeaponEquipType name or number"},
    };
    for (const auto& [n, message] : failures) {
        auto r = en_weapon_equip_type_from_json_number(n);
        ASSERT_FALSE(r) << message;
        EXPECT_EQ(r.error().message, message);
    }
    EXPECT_TRUE(en_role_gender_type_from_json_number(Number::of_unsigned(127)));
    // 3 has no constant in this enum, yet the lookup succeeds: being unnamed is not an error.
    EXPECT_TRUE(en_quest_display_type_from_json_number(Number::of_unsigned(3)));
    EXPECT_TRUE(en_ds_player_actor_status_type_from_json_number(Number::of_unsigned(0)));
}

TEST(ConfigEnums, OtherValuesFailWithTheEnumsExpectedText) {
    // `-0` and 18446744073709551616, which is one past the unsigned 64-bit range, reach the enum
    // as floating point and fail by type, while 2147483648 is still an integer and fails by size.
    // `nul` runs out of text; `nulL` has a wrong letter.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"2147483648", "number too large to fit in target type"},
        {"-2147483649", "number too small to fit in target type"},
        {"5.0", "invalid type: floating point `5.0`, expected a EnItemRarity name or number"},
        {"1e1", "invalid type: floating point `10.0`, expected a EnItemRarity name or number"},
        {"-0", "invalid type: floating point `-0.0`, expected a EnItemRarity name or number"},
        {"18446744073709551616",
         "invalid type: floating point `1.8446744073709552e19`, expected a EnItemRarity name or "
         "number"},
        {"true", "invalid type: boolean `true`, expected a EnItemRarity name or number"},
        {"false", "invalid type: boolean `false`, expected a EnItemRarity name or number"},
        {"null", "invalid type: null, expected a EnItemRarity name or number"},
        {"[]", "invalid type: sequence, expected a EnItemRarity name or number"},
        {"{}", "invalid type: map, expected a EnItemRarity name or number"},
        {"nul", "EOF while parsing a value"},
        {"nulL", "expected ident"},
        {"@", "expected value"},
        {"", "EOF while parsing a value"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        whorl::json::Reader r{text};
        // Calls read_enum without finish(), so the failures checked here come from reading the
        // value itself.
        auto v = config::read_enum<EnItemRarity>(r);
        ASSERT_FALSE(v);
        EXPECT_EQ(v.error().message, message);
    }
    // The type's name appears in the message exactly as it is spelled in code, whatever its
    // capitals.
    EXPECT_EQ(failure<ENRankScoreSettleType>("true"),
              "invalid type: boolean `true`, expected a ENRankScoreSettleType name or number");
    EXPECT_EQ(failure<EnActivityType>("1.5"),
              "invalid type: floating point `1.5`, expected a EnActivityType name or number");
    EXPECT_EQ(failure<DSettleInterFaceType>(R"("x")"), "unknown DSettleInterFaceType `x`");
}

TEST(ConfigEnums, AbsentFieldHoldsTheConstantNumberedZero) {
    // A record's field that is left out of the text holds this value, so it must equal what
    // reading `0` gives, as the last line checks.
    EXPECT_EQ(EnBattleAffixType{}.kind(), EnBattleAffixType::EN_BATTLE_AFFIX_TYPE_DEFAULT);
    EXPECT_EQ(EnUnlockModuleID{}.name(),
              std::optional<std::string_view>("EN_UNLOCK_MODULE_ID_NULL"));
    EXPECT_EQ(read_one<EnItemRarity>("0").value(), EnItemRarity{});
}

}  // namespace
}  // namespace gs_sim
