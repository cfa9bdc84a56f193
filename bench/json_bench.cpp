// Throughput of the pull reader, reading a large table file straight into
// typed rows, against building an nlohmann::json tree from the same bytes.
//
// The document (about 50 MB of pretty text) is generated once, in process,
// with the writer: three tables of row objects with integers, floats,
// strings with escapes and non-ASCII text, booleans, nulls and small nested
// arrays and objects.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "whorl/json_document.hpp"
#include "whorl/json_reader.hpp"
#include "whorl/json_writer.hpp"

namespace {

namespace json = whorl::json;

constexpr std::size_t kTargetBytes = 50u << 20;

// ---------------------------------------------------------------------------
// Rows

struct Drop {
    std::uint32_t item = 0;
    double rate = 0;
};

struct Stats {
    std::int32_t attack = 0;
    std::int32_t defence = 0;
    float crit = 0;
};

struct ItemRow {
    std::uint32_t id = 0;
    std::string name;
    double weight = 0;
    std::int64_t price = 0;
    std::vector<std::string> tags;
    Stats stats;
    bool stackable = false;
    std::string description;
    std::vector<Drop> drops;
};

struct MonsterRow {
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t health = 0;
    double speed = 0;
    std::uint8_t level = 0;
    std::vector<float> resist;
    bool boss = false;
    std::optional<std::uint32_t> loot;
};

struct QuestStep {
    std::string kind;
    std::uint32_t target = 0;
    std::uint16_t count = 0;
};

struct QuestRow {
    std::uint32_t id = 0;
    std::string title;
    std::vector<QuestStep> steps;
    std::uint64_t gold = 0;
    std::uint32_t exp = 0;
    bool repeatable = false;
};

struct Tables {
    std::vector<ItemRow> items;
    std::vector<MonsterRow> monsters;
    std::vector<QuestRow> quests;
};

// ---------------------------------------------------------------------------
// Generating the document

std::string make_name(std::mt19937_64& rng, std::string_view prefix) {
    static constexpr std::string_view kWords[] = {
        "Rusty",        "Gloom", "Spindle", "Ashen", "Warden",
        "Hollow",       "Ember", "Wyrm",    "Bone",  "Thorn",
        "caf\xC3\xA9",   // non-ASCII text
        "\xE5\x89\x91",  // CJK
    };
    std::string s(prefix);
    const int words = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < words; ++i) {
        s += ' ';
        s += kWords[rng() % std::size(kWords)];
    }
    return s;
}

std::string make_description(std::mt19937_64& rng) {
    std::string s = "A \"relic\" of the old halls";
    if (rng() % 3 == 0) s += ".\nIt hums\tquietly \\ softly";
    if (rng() % 5 == 0) s += " \xE2\x80\x94 said to be cursed \xF0\x9F\x92\x80";
    s += '.';
    return s;
}

std::string generate_document() {
    std::mt19937_64 rng(20240611);
    json::Writer w;
    const std::size_t per_table_rows = 60'000;
    w.begin_object();
    // Each table is written in rounds until the text is large enough; sizes
    // are checked per round so the result lands just past the target.
    std::size_t items = 0;
    std::size_t monsters = 0;
    std::size_t quests = 0;
    w.key("items").begin_array();
    while (w.text().size() < kTargetBytes / 2) {
        for (std::size_t i = 0; i < per_table_rows / 10; ++i, ++items) {
            w.begin_object();
            w.member("id", static_cast<std::uint32_t>(100000 + items));
            w.member("name", make_name(rng, "Item"));
            w.member("weight", static_cast<double>(rng() % 100000) / 100.0);
            w.member("price", static_cast<std::int64_t>(rng() % 2000000) - 1000);
            w.key("tags").begin_array();
            for (std::uint64_t t = rng() % 4; t > 0; --t) w.value(t % 2 ? "weapon" : "two_handed");
            w.end_array();
            w.key("stats").begin_object();
            w.member("attack", static_cast<std::int32_t>(rng() % 500));
            w.member("defence", static_cast<std::int32_t>(rng() % 500) - 100);
            w.member("crit", static_cast<float>(rng() % 1000) / 1000.0f);
            w.end_object();
            w.member("stackable", rng() % 2 == 0);
            w.member("description", make_description(rng));
            w.key("drops").begin_array();
            for (std::uint64_t d = rng() % 3; d > 0; --d) {
                w.begin_object();
                w.member("item", static_cast<std::uint32_t>(rng() % 1000000));
                w.member("rate", std::ldexp(static_cast<double>(rng() >> 11), -53));
                w.end_object();
            }
            w.end_array();
            w.end_object();
        }
    }
    w.end_array();
    w.key("monsters").begin_array();
    while (w.text().size() < kTargetBytes * 3 / 4) {
        for (std::size_t i = 0; i < per_table_rows / 10; ++i, ++monsters) {
            w.begin_object();
            w.member("id", static_cast<std::uint32_t>(500000 + monsters));
            w.member("name", make_name(rng, "Monster"));
            w.member("health", static_cast<std::uint32_t>(rng() % 100000));
            w.member("speed", static_cast<double>(rng() % 10000) / 7.0);
            w.member("level", static_cast<std::uint8_t>(rng() % 100));
            w.key("resist").begin_array();
            for (int r = 0; r < 4; ++r) w.value(static_cast<float>(rng() % 100) / 100.0f);
            w.end_array();
            w.member("boss", rng() % 10 == 0);
            if (rng() % 2 == 0) {
                w.member("loot", static_cast<std::uint32_t>(rng() % 1000000));
            } else {
                w.key("loot").null();
            }
            w.end_object();
        }
    }
    w.end_array();
    w.key("quests").begin_array();
    while (w.text().size() < kTargetBytes) {
        for (std::size_t i = 0; i < per_table_rows / 10; ++i, ++quests) {
            w.begin_object();
            w.member("id", static_cast<std::uint32_t>(900000 + quests));
            w.member("title", make_name(rng, "Quest"));
            w.key("steps").begin_array();
            for (std::uint64_t s = 1 + rng() % 3; s > 0; --s) {
                w.begin_object();
                w.member("kind", s % 2 ? "kill" : "collect");
                w.member("target", static_cast<std::uint32_t>(rng() % 1000000));
                w.member("count", static_cast<std::uint16_t>(1 + rng() % 50));
                w.end_object();
            }
            w.end_array();
            w.key("reward").begin_object();
            w.member("gold", rng() % 100000);
            w.member("exp", static_cast<std::uint32_t>(rng() % 10000));
            w.end_object();
            w.member("repeatable", rng() % 4 == 0);
            w.end_object();
        }
    }
    w.end_array();
    w.end_object();
    return std::move(w).take();
}

const std::string& document() {
    static const std::string text = generate_document();
    return text;
}

// ---------------------------------------------------------------------------
// Reading rows with the pull reader

// Propagates a failure out of a function returning json::Result<void>.
#define TRY_READ(target, expr)                                           \
    do {                                                                 \
        auto read_result_ = (expr);                                      \
        if (!read_result_) return std::unexpected(read_result_.error()); \
        target = *read_result_;                                          \
    } while (false)

#define TRY_DO(expr)                             \
    do {                                         \
        if (auto ok_ = (expr); !ok_) return ok_; \
    } while (false)

json::Result<void> read_string_into(json::Reader& r, std::string& out) {
    auto s = r.read_string();
    if (!s) return std::unexpected(s.error());
    out.assign(*s);
    return {};
}

json::Result<void> read_item(json::Reader& r, ItemRow& row) {
    return json::read_members(r, [&](std::string_view key) -> json::Result<void> {
        if (key == "id") {
            TRY_READ(row.id, r.read_u32());
        } else if (key == "name") {
            TRY_DO(read_string_into(r, row.name));
        } else if (key == "weight") {
            TRY_READ(row.weight, r.read_f64());
        } else if (key == "price") {
            TRY_READ(row.price, r.read_i64());
        } else if (key == "tags") {
            return json::read_elements(r, [&]() -> json::Result<void> {
                return read_string_into(r, row.tags.emplace_back());
            });
        } else if (key == "stats") {
            return json::read_members(r, [&](std::string_view stat) -> json::Result<void> {
                if (stat == "attack") {
                    TRY_READ(row.stats.attack, r.read_i32());
                } else if (stat == "defence") {
                    TRY_READ(row.stats.defence, r.read_i32());
                } else if (stat == "crit") {
                    TRY_READ(row.stats.crit, r.read_f32());
                } else {
                    return r.skip_value();
                }
                return {};
            });
        } else if (key == "stackable") {
            TRY_READ(row.stackable, r.read_bool());
        } else if (key == "description") {
            TRY_DO(read_string_into(r, row.description));
        } else if (key == "drops") {
            return json::read_elements(r, [&]() -> json::Result<void> {
                Drop& drop = row.drops.emplace_back();
                return json::read_members(r, [&](std::string_view field) -> json::Result<void> {
                    if (field == "item") {
                        TRY_READ(drop.item, r.read_u32());
                    } else if (field == "rate") {
                        TRY_READ(drop.rate, r.read_f64());
                    } else {
                        return r.skip_value();
                    }
                    return {};
                });
            });
        } else {
            return r.skip_value();
        }
        return {};
    });
}

json::Result<void> read_monster(json::Reader& r, MonsterRow& row) {
    return json::read_members(r, [&](std::string_view key) -> json::Result<void> {
        if (key == "id") {
            TRY_READ(row.id, r.read_u32());
        } else if (key == "name") {
            TRY_DO(read_string_into(r, row.name));
        } else if (key == "health") {
            TRY_READ(row.health, r.read_u32());
        } else if (key == "speed") {
            TRY_READ(row.speed, r.read_f64());
        } else if (key == "level") {
            TRY_READ(row.level, r.read_u8());
        } else if (key == "resist") {
            return json::read_elements(r, [&]() -> json::Result<void> {
                TRY_READ(row.resist.emplace_back(), r.read_f32());
                return {};
            });
        } else if (key == "boss") {
            TRY_READ(row.boss, r.read_bool());
        } else if (key == "loot") {
            auto kind = r.peek();
            if (!kind) return std::unexpected(kind.error());
            if (*kind == json::Kind::Null) return r.read_null();
            TRY_READ(row.loot, r.read_u32());
        } else {
            return r.skip_value();
        }
        return {};
    });
}

json::Result<void> read_quest(json::Reader& r, QuestRow& row) {
    return json::read_members(r, [&](std::string_view key) -> json::Result<void> {
        if (key == "id") {
            TRY_READ(row.id, r.read_u32());
        } else if (key == "title") {
            TRY_DO(read_string_into(r, row.title));
        } else if (key == "steps") {
            return json::read_elements(r, [&]() -> json::Result<void> {
                QuestStep& step = row.steps.emplace_back();
                return json::read_members(r, [&](std::string_view field) -> json::Result<void> {
                    if (field == "kind") {
                        TRY_DO(read_string_into(r, step.kind));
                    } else if (field == "target") {
                        TRY_READ(step.target, r.read_u32());
                    } else if (field == "count") {
                        TRY_READ(step.count, r.read_u16());
                    } else {
                        return r.skip_value();
                    }
                    return {};
                });
            });
        } else if (key == "reward") {
            return json::read_members(r, [&](std::string_view field) -> json::Result<void> {
                if (field == "gold") {
                    TRY_READ(row.gold, r.read_u64());
                } else if (field == "exp") {
                    TRY_READ(row.exp, r.read_u32());
                } else {
                    return r.skip_value();
                }
                return {};
            });
        } else if (key == "repeatable") {
            TRY_READ(row.repeatable, r.read_bool());
        } else {
            return r.skip_value();
        }
        return {};
    });
}

template <class Row, class ReadRow>
json::Result<void> read_table(json::Reader& r, std::vector<Row>& rows, ReadRow read_row) {
    return json::read_elements(
        r, [&]() -> json::Result<void> { return read_row(r, rows.emplace_back()); });
}

json::Result<Tables> read_tables(std::string_view text) {
    json::Reader r{text};
    Tables t;
    auto ok = json::read_members(r, [&](std::string_view key) -> json::Result<void> {
        if (key == "items") return read_table(r, t.items, read_item);
        if (key == "monsters") return read_table(r, t.monsters, read_monster);
        if (key == "quests") return read_table(r, t.quests, read_quest);
        return r.skip_value();
    });
    if (!ok) return std::unexpected(ok.error());
    if (auto end = r.finish(); !end) return std::unexpected(end.error());
    return t;
}

// ---------------------------------------------------------------------------
// Benchmarks

void BM_PullReaderToRows(benchmark::State& state) {
    const std::string& text = document();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto tables = read_tables(text);
        if (!tables) {
            state.SkipWithError(tables.error().text().c_str());
            return;
        }
        rows = tables->items.size() + tables->monsters.size() + tables->quests.size();
        benchmark::DoNotOptimize(tables);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_PullReaderToRows)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_NlohmannParse(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        auto doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// For reference: checking the whole document without reading anything.
void BM_PullReaderSkip(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        json::Reader r{text};
        auto ok = r.skip_value();
        if (!ok) {
            state.SkipWithError(ok.error().text().c_str());
            return;
        }
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PullReaderSkip)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// For reference: the same nlohmann tree, built by the strict reader.
void BM_ParseDocument(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        auto doc = json::parse_document(text);
        if (!doc) {
            state.SkipWithError(doc.error().text().c_str());
            return;
        }
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WriterPretty(benchmark::State& state) {
    const std::string& text = document();
    auto tables = read_tables(text);
    if (!tables) {
        state.SkipWithError(tables.error().text().c_str());
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        json::Writer w;
        w.begin_object().key("items").begin_array();
        for (const ItemRow& row : tables->items) {
            w.begin_object();
            w.member("id", row.id)
                .member("name", row.name)
                .member("weight", row.weight)
                .member("price", row.price);
            w.key("tags").begin_array();
            for (const auto& tag : row.tags) w.value(tag);
            w.end_array();
            w.key("stats").begin_object();
            w.member("attack", row.stats.attack)
                .member("defence", row.stats.defence)
                .member("crit", row.stats.crit);
            w.end_object();
            w.member("stackable", row.stackable).member("description", row.description);
            w.key("drops").begin_array();
            for (const Drop& d : row.drops)
                w.begin_object().member("item", d.item).member("rate", d.rate).end_object();
            w.end_array();
            w.end_object();
        }
        w.end_array().end_object();
        bytes = w.text().size();
        benchmark::DoNotOptimize(w);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriterPretty)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
