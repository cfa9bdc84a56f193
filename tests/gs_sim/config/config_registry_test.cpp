// Checks that hold for every declared configuration record. A record joins
// the registry through its header: include the header of new records here
// (or in any other test of this program) and they are covered.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gs_sim/config/config_attr.hpp"
#include "gs_sim/config/config_record.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/root_motion.hpp"
#include "whorl/json_document.hpp"

namespace gs_sim {
namespace {

// Names are gathered as views into the registered schemas, so the set copies no text. The set
// serves two checks: refused insertions show duplicates, and the finished set is then searched for
// records that must be present.
TEST(ConfigRegistry, HoldsTheDeclaredRecordsOnce) {
    std::set<std::string_view> names;
    for (const auto& entry : config::registered_records()) {
        // A second record with the same name makes insert return false in its second member.
        // EXPECT lets the loop go on, so one run reports every duplicate.
        EXPECT_TRUE(names.insert(entry.schema->name).second) << entry.schema->name;
    }
    EXPECT_TRUE(names.contains("DBattleAttributeOffset"));
    EXPECT_TRUE(names.contains("DBattleAbillitySetOffset"));
    for (std::string_view prepared : {"MonsterBp", "BpDormant", "Retreat", "RootTrack", "Head"})
        EXPECT_TRUE(names.contains(prepared)) << prepared;
}

TEST(ConfigRegistry, EveryRecordReadsEmptyFormsAsDefaultsUnlessFieldsAreRequired) {
    ASSERT_FALSE(config::registered_records().empty());
    for (const auto& entry : config::registered_records()) {
        const config::RecordSchema& schema = *entry.schema;
        SCOPED_TRACE(schema.name);
        EXPECT_EQ(schema.expected, fmt::format("struct {}", schema.name));
        // A nonzero minimum means the record cannot be built from nothing, so the empty forms must
        // fail and the checks for default values below are skipped.
        if (schema.min_elements != 0) {
            // Records with required fields refuse the empty forms, naming the
            // first required key.
            std::string_view first_required;
            for (const auto& field : schema.fields) {
                // Under Absent::Fail every field counts as required, so the first declared key is
                // the one named. Otherwise it is the first field marked required: with optional
                // `a` and required `b`, the message names `b`.
                if (schema.absent == config::Absent::Fail || field.required) {
                    first_required = field.key;
                    break;
                }
            }
            auto object = entry.reads_as_default("{}");
            // The ASSERT has to come before error() is read, since a successful result holds no
            // error. It also ends the whole test, so later records go unchecked after such a
            // failure.
            ASSERT_FALSE(object);
            EXPECT_EQ(object.error().message, fmt::format("missing field `{}`", first_required));
            auto array = entry.reads_as_default("[]");
            ASSERT_FALSE(array);
            // The length message gives the full field count, not the required minimum. A record X
            // with three fields, one of them required, still reports "expected struct X with 3
            // elements".
            EXPECT_EQ(array.error().message,
                      fmt::format("invalid length 0, expected {} with {} elements", schema.expected,
                                  schema.size()));
            continue;
        }
        // The last form has spaces around and inside the brackets, so whitespace alone must not
        // count as an element.
        for (const std::string_view text : {"{}", "[]", " [ ] "}) {
            auto is_default = entry.reads_as_default(text);
            ASSERT_TRUE(is_default) << text << ": " << is_default.error().text();
            EXPECT_TRUE(*is_default) << text;
        }
        // Null is not an empty form: it is refused even by a record whose fields may all be
        // absent.
        auto null_value = entry.reads_as_default("null");
        ASSERT_FALSE(null_value);
        EXPECT_EQ(null_value.error().message,
                  fmt::format("invalid type: null, expected struct {}", schema.name));
    }
}

TEST(ConfigRegistry, EveryKeyMapsToItsIndexAndNoOtherTextDoes) {
    for (const auto& entry : config::registered_records()) {
        const config::RecordSchema& schema = *entry.schema;
        SCOPED_TRACE(schema.name);
        // The field count doubles as the "no match" answer, because valid indexes run from 0 to n
        // - 1.
        const std::size_t n = schema.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::string key(schema.fields[i].key);
            EXPECT_EQ(entry.match_field(key), i) << key;
            EXPECT_EQ(entry.match_field(key + " "), n) << key;
            EXPECT_EQ(entry.match_field(" " + key), n) << key;
            // A shortened key, or one with an underscore added, may itself be another field's key,
            // as with `hp` and `hp_`. So these two checks only rule out index i, while the
            // variants with spaces must match nothing.
            EXPECT_NE(entry.match_field(key.substr(0, key.size() - 1)), i) << key;
            EXPECT_NE(entry.match_field(key + "_"), i) << key;
            std::string upper = key;
            for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            // A key without lowercase letters equals its uppercased form and would rightly match,
            // so it is skipped. For the others, `maxHp` turned into `MAXHP` must match nothing,
            // which also means that no two keys of a record may differ only in this way.
            if (upper != key) {
                EXPECT_EQ(entry.match_field(upper), n) << key;
            }
        }
        EXPECT_EQ(entry.match_field(""), n);
    }
}

TEST(ConfigRegistry, EveryRecordReadsItsWrittenFormsAndRefusesOneElementMore) {
    for (const auto& entry : config::registered_records()) {
        const config::RecordSchema& schema = *entry.schema;
        SCOPED_TRACE(schema.name);
        whorl::json::Writer w{whorl::json::Writer::Style::Compact};
        entry.write_default(w);
        const std::string object = w.text();
        auto from_object = entry.reads_as_default(object);
        ASSERT_TRUE(from_object) << from_object.error().text();
        EXPECT_TRUE(*from_object);

        // The same values by position, then with one element too many.
        auto doc = whorl::json::parse_document(object);
        ASSERT_TRUE(doc);
        std::string array = "[";
        for (std::size_t i = 0; i < schema.size(); ++i) {
            if (i != 0) array += ",";
            // Values are looked up by key in schema order, so position i holds field i whatever
            // order the writer used. Defaults a=1 and b=2 give "[1,2"; the bracket stays open so
            // that both "]" and ",0]" can be appended below.
            array += doc->at(std::string(schema.fields[i].key)).dump();
        }
        auto from_array = entry.reads_as_default(array + "]");
        ASSERT_TRUE(from_array) << from_array.error().text();
        EXPECT_TRUE(*from_array);
        auto too_long = entry.reads_as_default(array + ",0]");
        ASSERT_FALSE(too_long);
        // The record's policy for extra elements decides the error. With three fields and four
        // values, InvalidLength reports "invalid length 4", while the other policy reports the
        // leftover text as trailing characters.
        if (schema.extra == config::ExtraElements::InvalidLength) {
            EXPECT_EQ(too_long.error().message,
                      fmt::format("invalid length {}, expected fewer elements in array",
                                  schema.size() + 1));
        } else {
            EXPECT_EQ(too_long.error().message, "trailing characters");
        }
    }
}

TEST(ConfigRegistry, EveryRecordsSampleReadsBackAsWritten) {
    for (const auto& entry : config::registered_records()) {
        SCOPED_TRACE(entry.schema->name);
        for (const std::uint64_t seed : {0u, 1u, 977u}) {
            whorl::json::Writer w{whorl::json::Writer::Style::Compact};
            entry.write_sample(w, seed);
            const std::string text = w.text();
            // rewrite reads the text and writes it again, so the comparison needs no knowledge of
            // the record's type. A field that is lost, changed or moved shows up as different
            // text.
            auto again = entry.rewrite(text);
            // A record's own check may refuse a sample, at its first byte.
            if (!again && entry.checked && again.error().offset == 0) continue;
            ASSERT_TRUE(again) << text.substr(0, 200) << ": " << again.error().text();
            EXPECT_TRUE(*again == text) << text.substr(0, 200);
            auto is_default = entry.reads_as_default(text);
            ASSERT_TRUE(is_default);
            // A sample equal to the defaults would prove little, since a reader that ignored its
            // input and returned defaults would pass the comparison above.
            EXPECT_FALSE(*is_default) << "a sample equal to the defaults: " << text;
        }
    }
}

}  // namespace
}  // namespace gs_sim
