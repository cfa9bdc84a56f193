// The synthetic configuration cache: what the generator writes reads back,
// every field filled, and its size and text depend on the shape alone.
#include "gs_sim/config/config_cache_gen.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "whorl/json_document.hpp"

namespace gs_sim {
namespace {

// Where a generated value is null, an empty list, object or text, or the
// number 0 (what an absent field would read as), with its path; empty when
// there is none.
std::string first_hollow_value(const whorl::json::Document& v, const std::string& path) {
    if (v.is_null()) return path + " is null";
    if ((v.is_array() || v.is_object()) && v.empty()) return path + " is empty";
    if (v.is_string() && v.get_ref<const std::string&>().empty()) return path + " is empty";
    if (v.is_number() && v.get<double>() == 0.0) return path + " is 0";
    if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            std::string found = first_hollow_value(v[i], fmt::format("{}[{}]", path, i));
            if (!found.empty()) return found;
        }
    } else if (v.is_object()) {
        for (const auto& [k, member] : v.items()) {
            std::string found = first_hollow_value(member, path + "." + k);
            if (!found.empty()) return found;
        }
    }
    return {};
}

// What the sample values of a generated cache look like: the lengths of the
// lists inside rows, whether a signed field holds the data's "none" (-1),
// and whether a real has a second decimal.
struct SampleShapes {
    std::set<std::size_t> list_lengths;
    bool minus_one = false;
    bool hundredths = false;
};

void collect_shapes(const whorl::json::Document& v, int depth, SampleShapes& out) {
    if (v.is_array()) {
        // Depth 1 is a table, 2 its rows; lists inside rows lie deeper.
        if (depth > 2) out.list_lengths.insert(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) collect_shapes(v[i], depth + 1, out);
    } else if (v.is_object()) {
        for (const auto& [k, member] : v.items()) collect_shapes(member, depth + 1, out);
    } else if (v.is_number_integer() && v.get<std::int64_t>() == -1) {
        out.minus_one = true;
    } else if (v.is_number_float() && std::fmod(std::round(v.get<double>() * 100.0), 10.0) != 0.0) {
        out.hundredths = true;
    }
}

TEST(ConfigTables, AGeneratedCacheFillsEveryNestedRecordListAndOptionalValue) {
    ConfigCacheShape shape;
    shape.rows_per_table = 3;
    shape.style = whorl::json::Writer::Style::Compact;
    const std::string text = generate_config_cache(shape);
    auto doc = whorl::json::parse_document(text);
    ASSERT_TRUE(doc);
    EXPECT_EQ(first_hollow_value(*doc, "cache"), "");

    // It reads, and written back it is the same text: every sample value
    // survives the reader and the writer.
    auto tables = parse_config_tables(text);
    ASSERT_TRUE(tables) << tables.error().text();
    whorl::json::Writer w{whorl::json::Writer::Style::Compact};
    config::write<ConfigTables>(w, *tables);
    EXPECT_TRUE(w.text() == text);

    // Rows differ from each other.
    EXPECT_TRUE(tables->excel_affix_pool[0] != tables->excel_affix_pool[1]);
    EXPECT_TRUE(tables->excel_item_type[1] != tables->excel_item_type[2]);

    // Lists of one to three elements, signed "none"s and reals of two decimals.
    SampleShapes shapes;
    collect_shapes(*doc, 0, shapes);
    for (std::size_t n : {1u, 2u, 3u}) EXPECT_TRUE(shapes.list_lengths.contains(n)) << n;
    EXPECT_TRUE(shapes.minus_one);
    EXPECT_TRUE(shapes.hundredths);
}

TEST(ConfigTables, AGeneratedCacheFarSmallerThanItsTablesStillHasARowInEach) {
    ConfigCacheShape shape;
    shape.target_bytes = 1;
    auto doc = whorl::json::parse_document(generate_config_cache(shape));
    ASSERT_TRUE(doc && doc->is_object());
    ASSERT_EQ(doc->size(), kConfigTableCount);
    for (const auto& [table, rows] : doc->items()) EXPECT_EQ(rows.size(), 1u) << table;
}

TEST(ConfigTables, GeneratedCachesAreDeterministicAndNearTheSizeAskedFor) {
    ConfigCacheShape shape;
    shape.target_bytes = 2u << 20;
    const std::string a = generate_config_cache(shape);
    EXPECT_EQ(a, generate_config_cache(shape));
    EXPECT_GT(a.size(), shape.target_bytes / 2);
    EXPECT_LT(a.size(), shape.target_bytes * 2);
    // The layout changes the text only.
    shape.rows_per_table = 3;
    auto pretty = parse_config_tables(generate_config_cache(shape));
    shape.style = whorl::json::Writer::Style::Compact;
    auto compact = parse_config_tables(generate_config_cache(shape));
    ASSERT_TRUE(pretty && compact);
    EXPECT_TRUE(*compact == *pretty);
}

}  // namespace
}  // namespace gs_sim
