// Throughput of the pull reader, reading a large table file straight into
// typed rows, against the fastest readers of the same work in the same run:
// the SIMD on-demand parser (simdjson) reading the same rows into the same
// structs, and rapidjson's strict DOM converted into them; nlohmann::json's
// tree for reference. Before timing, every reader's rows are compared with
// ours field for field; after the runs the ratios are printed.
//
// The document (about 50 MB of pretty text) is generated once, in process,
// with the writer: three tables of row objects with integers, floats,
// strings with escapes and non-ASCII text, booleans, nulls and small nested
// arrays and objects.
//
// Where the time went, from the rows read's profile and generated code: not
// in keeping the position in the reader. The reader walks one token after
// another, each token's end found from its own bytes and stored to the
// reader's position, which the next token reads back. The processor measured
// (x86-64 with memory renaming) forwards such a store to the load without
// delay: a chain of load, add and store through memory runs at one step a
// cycle, as in a register, whatever registers address it. Nor do the string
// bytes a row stores force reloads of their own: std::string's assign is a
// call, after which the reader's fields are loaded again anyway. What cost
// was the calls. With a function per member callback and per nested
// container, each with its frame, the reader's fields loaded again after it
// and a 64-byte Result built in memory and tested on return, the rows read
// at 0.92 of the on-demand walk's throughput (42.4 against 39.2 ms, medians
// of 7 interleaved runs pinned to one core of a busy machine). With the loops
// of read_members and read_elements flattened a record reads as one
// function: 13 % fewer instructions (callgrind, one read: 547 M -> 476 M) and
// 1.10 of the anchor's throughput (34.9 against 38.9 ms). The value readers
// also stored the position and read it straight back in four fast paths;
// taking the pointer they already held gave 2 to 3 % before. Keeping the
// callbacks in line is the most of it: marking the loops always_inline alone,
// with the callbacks still out of line, gave 3 %.
// Callgrind runs the anchor's structural index with its AVX2 kernel (natively
// it takes the AVX-512 one): 657 M instructions a read, 181 M of them the
// index, so its counts and ours are not alike. Allocation and the rows'
// teardown cost both readers the same (about 10 ms); skipping the whole
// document with our reader takes about 27 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#if GS_BENCH_SIMDJSON
#include <simdjson.h>
#endif
#if GS_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#endif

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

// 50 << 20 is 52,428,800 bytes. generate_document() shares it out by total text length: items run
// until 26,214,400 bytes, monsters until 39,321,600 and quests until the full target, so the last
// table ends a little past it.
constexpr std::size_t kTargetBytes = 50u << 20;

// ---------------------------------------------------------------------------
// Rows

struct Drop {
    std::uint32_t item = 0;
    double rate = 0;
    // Defaulted comparison goes member by member, with doubles compared exactly. A reader that
    // rounds the last bit of a rate differently therefore fails readers_agree().
    bool operator==(const Drop&) const = default;
};

// crit is a float, and the readers reach it by different routes: read_f32 here, a double narrowed
// afterwards for simdjson, GetFloat for rapidjson. The equality check requires all of them to end
// on the same value.
struct Stats {
    std::int32_t attack = 0;
    std::int32_t defence = 0;
    float crit = 0;
    bool operator==(const Stats&) const = default;
};

// The readers fill a row by key, so the order of members in the text does not matter and a missing
// key leaves the default shown here without an error. tags and drops are appended to, not
// replaced, so a row has to start out empty.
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
    bool operator==(const ItemRow&) const = default;
};

struct MonsterRow {
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t health = 0;
    double speed = 0;
    std::uint8_t level = 0;
    std::vector<float> resist;
    bool boss = false;
    // Empty stands for a JSON null. It stays distinct from an engaged 0, which the generator can
    // also produce, and the comparison tells the two apart.
    std::optional<std::uint32_t> loot;
    bool operator==(const MonsterRow&) const = default;
};

struct QuestStep {
    std::string kind;
    std::uint32_t target = 0;
    std::uint16_t count = 0;
    bool operator==(const QuestStep&) const = default;
};

// gold and exp sit in a nested "reward" object in the text but directly in the row here. The
// readers flatten them, so a change to either shape has to be made in the generator and in each
// quest reader together.
struct QuestRow {
    std::uint32_t id = 0;
    std::string title;
    std::vector<QuestStep> steps;
    std::uint64_t gold = 0;
    std::uint32_t exp = 0;
    bool repeatable = false;
    bool operator==(const QuestRow&) const = default;
};

// Vectors compare by length and then element by element in order, so two readers agree only if
// they keep the rows in document order.
struct Tables {
    std::vector<ItemRow> items;
    std::vector<MonsterRow> monsters;
    std::vector<QuestRow> quests;
    bool operator==(const Tables&) const = default;
};

// ---------------------------------------------------------------------------
// Generating the document

std::string make_name(std::mt19937_64& rng, std::string_view prefix) {
    // The non-ASCII words are spelled as UTF-8 bytes in hex escapes, so the generated text does
    // not depend on the encoding the compiler assumes for the source.
    static constexpr std::string_view kWords[] = {
        "Rusty",        "Gloom", "Spindle", "Ashen", "Warden",
        "Hollow",       "Ember", "Wyrm",    "Bone",  "Thorn",
        "caf\xC3\xA9",   // non-ASCII text
        "\xE5\x89\x91",  // CJK
    };
    std::string s(prefix);
    // One draw picks the number of words, from 1 to 3, and each word then takes one more draw.
    // With a remainder of 1 the result is two words after the prefix, such as "Item Rusty Ember";
    // the same word may come twice.
    const int words = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < words; ++i) {
        s += ' ';
        s += kWords[rng() % std::size(kWords)];
    }
    return s;
}

// The quotes around "relic" must be escaped in JSON, so each description makes a reader decode
// escapes instead of copying a plain run of bytes. About a third add a newline, a tab and a
// backslash, and about a fifth add three-byte and four-byte UTF-8 sequences.
std::string make_description(std::mt19937_64& rng) {
    std::string s = "A \"relic\" of the old halls";
    if (rng() % 3 == 0) s += ".\nIt hums\tquietly \\ softly";
    if (rng() % 5 == 0) s += " \xE2\x80\x94 said to be cursed \xF0\x9F\x92\x80";
    s += '.';
    return s;
}

std::string generate_document() {
    // The seed is fixed and the draws are reduced with % instead of the standard distributions,
    // whose results vary between libraries. The engine's sequence is set by the standard, so runs
    // get the same values. Adding or removing one draw shifts all the values after it.
    std::mt19937_64 rng(20240611);
    json::Writer w;
    // Only a tenth of this is used at a time: the loops below write rounds of 6,000 rows and look
    // at the text size between rounds. It sets how far a table can overshoot its share, not how
    // many rows it has.
    const std::size_t per_table_rows = 60'000;
    w.begin_object();
    // Each table is written in rounds until the text is large enough; sizes
    // are checked per round so the result lands just past the target.
    std::size_t items = 0;
    // The counters live outside the round loops, so ids go on rising from one round to the next:
    // the second round of items starts at 106000, not at 100000 again.
    std::size_t monsters = 0;
    std::size_t quests = 0;
    w.key("items").begin_array();
    while (w.text().size() < kTargetBytes / 2) {
        for (std::size_t i = 0; i < per_table_rows / 10; ++i, ++items) {
            w.begin_object();
            w.member("id", static_cast<std::uint32_t>(100000 + items));
            w.member("name", make_name(rng, "Item"));
            // Dividing by 100 gives 0 to 999.99, so weights have short decimal forms, in contrast
            // to the rates and speeds below, which mostly need many digits.
            w.member("weight", static_cast<double>(rng() % 100000) / 100.0);
            // The cast to a signed type comes before the subtraction, so a small remainder goes
            // below zero without unsigned wraparound. The range is -1000 to 1998999, which puts
            // some negative prices in the text.
            w.member("price", static_cast<std::int64_t>(rng() % 2000000) - 1000);
            w.key("tags").begin_array();
            // Counting down from 0 to 3 varies the array length, including empty arrays. A draw of
            // 3 writes weapon, two_handed, weapon.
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
                // The shift leaves 53 random bits, as many as a double's significand holds, so the
                // conversion is exact, and scaling by 2^-53 puts the result in [0, 1). A shifted
                // value of 2^52 gives 0.5. Most results need 16 or 17 digits to survive the round
                // trip, which makes this the hard case for number parsing.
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
            // Division by 7 rarely ends in a short decimal: a remainder of 1 gives about
            // 0.142857142857. These values again exercise long fractions, now with an integer part
            // of up to four digits.
            w.member("speed", static_cast<double>(rng() % 10000) / 7.0);
            w.member("level", static_cast<std::uint8_t>(rng() % 100));
            w.key("resist").begin_array();
            for (int r = 0; r < 4; ++r) w.value(static_cast<float>(rng() % 100) / 100.0f);
            w.end_array();
            w.member("boss", rng() % 10 == 0);
            // About half of the monsters get a null, so the readers have to look at the kind of
            // value before reading a number. The branch with a number takes one more draw than the
            // null branch.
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
            // The count starts at 1 to 3, so a quest has at least one step, unlike the tags and
            // drops, which may be empty. Odd values of s write "kill" and even ones "collect":
            // three steps give kill, collect, kill.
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
    // Built on the first call and shared from then on, so string views into it stay valid while
    // the program runs. main() reaches it through readers_agree() before a benchmark starts, which
    // keeps the generation out of the timings.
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

// For expressions that yield Result<void>: the failed result itself is returned, so the enclosing
// function or lambda must return that same type. The do/while wrapper makes the macro one
// statement, which lets it stand in an if/else chain with a semicolon after it.
#define TRY_DO(expr)                             \
    do {                                         \
        if (auto ok_ = (expr); !ok_) return ok_; \
    } while (false)

// assign copies the bytes into the row, so the row owns its text and does not depend on the reader
// afterwards. On failure the target string is left as it was.
json::Result<void> read_string_into(json::Reader& r, std::string& out) {
    auto s = r.read_string();
    if (!s) return std::unexpected(s.error());
    out.assign(*s);
    return {};
}

// The callback runs once per member and has to consume that member's value before it returns
// success. Each branch does so, with skip_value() for unknown keys, so the reader stands at the
// next member afterwards. The key is compared only before the value is read and not touched later.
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
                // The new string is filled in place through the reference emplace_back returns. If
                // the read fails, an empty last tag stays in the row, but read_tables() then
                // discards all the tables.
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
                // The reference stays valid while the nested object is read because nothing
                // appends to row.drops until the next element. Appending inside the inner callback
                // could reallocate the vector and leave it dangling.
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
                // The macro evaluates the value first and the target only after success, so an
                // element is added once per number read and a failed read adds none. Evaluating
                // the target twice would add two.
                TRY_READ(row.resist.emplace_back(), r.read_f32());
                return {};
            });
        } else if (key == "boss") {
            TRY_READ(row.boss, r.read_bool());
        } else if (key == "loot") {
            // peek() looks at the kind without consuming the value, so one of the two reads below
            // must still take it. A null is read and loot stays empty; otherwise assigning the
            // number engages the optional.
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
            // The inner callback writes to the outer row, as the row has no reward member of its
            // own. Unknown fields are skipped at this level too, so the reader leaves the nested
            // object at its end.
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

// Appends an empty row first and lets read_row fill it where it lies, so no finished row has to be
// moved in. The simdjson and rapidjson versions build a local row and push it afterwards.
template <class Row, class ReadRow>
json::Result<void> read_table(json::Reader& r, std::vector<Row>& rows, ReadRow read_row) {
    return json::read_elements(
        r, [&]() -> json::Result<void> { return read_row(r, rows.emplace_back()); });
}

// Kept out of line, so that profiles can single it out.
[[gnu::noinline]] json::Result<Tables> read_tables(std::string_view text) {
    // The reader refers to the text through a view, so the caller's string has to outlive this
    // call. The rows hold copies of their strings and can be kept longer.
    json::Reader r{text};
    Tables t;
    auto ok = json::read_members(r, [&](std::string_view key) -> json::Result<void> {
        if (key == "items") return read_table(r, t.items, read_item);
        if (key == "monsters") return read_table(r, t.monsters, read_monster);
        if (key == "quests") return read_table(r, t.quests, read_quest);
        return r.skip_value();
    });
    if (!ok) return std::unexpected(ok.error());
    // Success needs two things: the members of the top-level object were read, and finish()
    // accepts the state after it. On either failure only the error is returned and the partly
    // filled tables are dropped.
    if (auto end = r.finish(); !end) return std::unexpected(end.error());
    return t;
}

// ---------------------------------------------------------------------------
// The anchors: the same rows through the other readers, keys dispatched the
// way a user of each library writes it.

#if GS_BENCH_SIMDJSON
namespace sj = simdjson::ondemand;

// The parser wants its input padded; the copy is made once, outside the timing.
const simdjson::padded_string& padded_document() {
    // A separate static from document(), so the text is in memory twice. simdjson may read some
    // bytes past the end of its input, which is what the padding allows for. The first call comes
    // from readers_agree(), ahead of the runs.
    static const simdjson::padded_string padded(document());
    return padded;
}

// The conversion to string_view throws if the value is not a string. The view points into the
// parser's own buffer, which the next document reuses, hence the copy into the row.
void sj_string(sj::value v, std::string& out) { out.assign(std::string_view(v.get_string())); }

// On-demand objects are walked forward once, so the key is taken before the value and each value
// is used before the loop moves on. A value under an unknown key is left alone, and the iterator
// steps over it when it advances.
ItemRow sj_item(sj::object o) {
    ItemRow row;
    for (auto field : o) {
        const std::string_view key = field.unescaped_key();
        sj::value v = field.value();
        if (key == "id") {
            // The inner conversion unwraps simdjson's result and throws on a wrong type. The outer
            // cast then keeps the low 32 bits, which is the whole value for ids written by
            // generate_document(), since they were 32-bit there.
            row.id = static_cast<std::uint32_t>(std::uint64_t(v.get_uint64()));
        } else if (key == "name") {
            sj_string(v, row.name);
        } else if (key == "weight") {
            row.weight = v.get_double();
        } else if (key == "price") {
            row.price = v.get_int64();
        } else if (key == "tags") {
            for (auto t : v.get_array()) sj_string(t.value(), row.tags.emplace_back());
        } else if (key == "stats") {
            for (auto stat : v.get_object()) {
                const std::string_view k = stat.unescaped_key();
                sj::value sv = stat.value();
                if (k == "attack") {
                    row.stats.attack = static_cast<std::int32_t>(std::int64_t(sv.get_int64()));
                } else if (k == "defence") {
                    row.stats.defence = static_cast<std::int32_t>(std::int64_t(sv.get_int64()));
                } else if (k == "crit") {
                    // The number is parsed as a double and then rounded to float. readers_agree()
                    // holds the outcome against what read_f32() gave for the same text.
                    row.stats.crit = static_cast<float>(double(sv.get_double()));
                }
            }
        } else if (key == "stackable") {
            row.stackable = v.get_bool();
        } else if (key == "description") {
            sj_string(v, row.description);
        } else if (key == "drops") {
            for (auto d : v.get_array()) {
                Drop& drop = row.drops.emplace_back();
                for (auto f : d.get_object()) {
                    const std::string_view k = f.unescaped_key();
                    if (k == "item") {
                        drop.item =
                            static_cast<std::uint32_t>(std::uint64_t(f.value().get_uint64()));
                    } else if (k == "rate") {
                        drop.rate = f.value().get_double();
                    }
                }
            }
        }
    }
    return row;
}

MonsterRow sj_monster(sj::object o) {
    MonsterRow row;
    for (auto field : o) {
        const std::string_view key = field.unescaped_key();
        sj::value v = field.value();
        if (key == "id") {
            row.id = static_cast<std::uint32_t>(std::uint64_t(v.get_uint64()));
        } else if (key == "name") {
            sj_string(v, row.name);
        } else if (key == "health") {
            row.health = static_cast<std::uint32_t>(std::uint64_t(v.get_uint64()));
        } else if (key == "speed") {
            row.speed = v.get_double();
        } else if (key == "level") {
            row.level = static_cast<std::uint8_t>(std::uint64_t(v.get_uint64()));
        } else if (key == "resist") {
            for (auto r : v.get_array())
                row.resist.push_back(static_cast<float>(double(r.value().get_double())));
        } else if (key == "boss") {
            row.boss = v.get_bool();
        } else if (key == "loot") {
            // is_null() leaves a value that is not null unread, so get_uint64() can still take it.
            // For a null the optional is left empty, matching read_monster().
            if (!v.is_null()) row.loot = static_cast<std::uint32_t>(std::uint64_t(v.get_uint64()));
        }
    }
    return row;
}

QuestRow sj_quest(sj::object o) {
    QuestRow row;
    for (auto field : o) {
        const std::string_view key = field.unescaped_key();
        sj::value v = field.value();
        if (key == "id") {
            row.id = static_cast<std::uint32_t>(std::uint64_t(v.get_uint64()));
        } else if (key == "title") {
            sj_string(v, row.title);
        } else if (key == "steps") {
            for (auto e : v.get_array()) {
                QuestStep& step = row.steps.emplace_back();
                for (auto f : e.get_object()) {
                    const std::string_view k = f.unescaped_key();
                    if (k == "kind") {
                        sj_string(f.value(), step.kind);
                    } else if (k == "target") {
                        step.target =
                            static_cast<std::uint32_t>(std::uint64_t(f.value().get_uint64()));
                    } else if (k == "count") {
                        step.count =
                            static_cast<std::uint16_t>(std::uint64_t(f.value().get_uint64()));
                    }
                }
            }
        } else if (key == "reward") {
            for (auto f : v.get_object()) {
                const std::string_view k = f.unescaped_key();
                if (k == "gold") {
                    row.gold = f.value().get_uint64();
                } else if (k == "exp") {
                    row.exp = static_cast<std::uint32_t>(std::uint64_t(f.value().get_uint64()));
                }
            }
        } else if (key == "repeatable") {
            row.repeatable = v.get_bool();
        }
    }
    return row;
}

// Throws simdjson_error on malformed text.
Tables simdjson_tables(sj::parser& parser) {
    // The parser comes from the caller so that its buffers are reused between runs instead of
    // being allocated each time. It must outlive doc, and a parser serves one document at a time.
    // iterate() indexes the text; the values are parsed as the loops below reach them.
    Tables t;
    sj::document doc = parser.iterate(padded_document());
    for (auto table : doc.get_object()) {
        const std::string_view key = table.unescaped_key();
        // The array is taken before the key is compared, so a top-level value that is no array
        // throws even under an unknown key. read_tables() would skip such a value; the generated
        // document has three top-level members, all arrays.
        sj::array rows = table.value().get_array();
        if (key == "items") {
            for (auto row : rows) t.items.push_back(sj_item(row.get_object()));
        } else if (key == "monsters") {
            for (auto row : rows) t.monsters.push_back(sj_monster(row.get_object()));
        } else if (key == "quests") {
            for (auto row : rows) t.quests.push_back(sj_quest(row.get_object()));
        }
    }
    return t;
}
#endif

#if GS_BENCH_RAPIDJSON
namespace rj = rapidjson;
// Without the full-precision flag rapidjson's faster conversion may be off in the last bits of a
// double, and the exact comparison in readers_agree() would then fail on rates and speeds. The
// encoding flag adds a UTF-8 check of the strings.
constexpr unsigned kRapidStrict = rj::kParseFullPrecisionFlag | rj::kParseValidateEncodingFlag;

// Uses the stored length instead of searching for a terminator, since a JSON string may contain a
// NUL. The view borrows from the DOM and is valid only while the document lives.
std::string_view rj_key(const rj::Value& v) { return {v.GetString(), v.GetStringLength()}; }
void rj_string(const rj::Value& v, std::string& out) {
    out.assign(v.GetString(), v.GetStringLength());
}

// The DOM is complete by now, so this only converts. rapidjson's getters check types by assertion
// and do not return errors, so the code relies on the value types generate_document() wrote.
ItemRow rj_item(const rj::Value& o) {
    ItemRow row;
    for (const auto& m : o.GetObject()) {
        const std::string_view key = rj_key(m.name);
        const rj::Value& v = m.value;
        if (key == "id") {
            row.id = v.GetUint();
        } else if (key == "name") {
            rj_string(v, row.name);
        } else if (key == "weight") {
            // GetDouble also accepts a number the DOM stored as an integer, which matters if a
            // whole weight such as 12 is written without a fraction.
            row.weight = v.GetDouble();
        } else if (key == "price") {
            row.price = v.GetInt64();
        } else if (key == "tags") {
            for (const auto& t : v.GetArray()) rj_string(t, row.tags.emplace_back());
        } else if (key == "stats") {
            for (const auto& s : v.GetObject()) {
                const std::string_view k = rj_key(s.name);
                if (k == "attack") {
                    row.stats.attack = s.value.GetInt();
                } else if (k == "defence") {
                    row.stats.defence = s.value.GetInt();
                } else if (k == "crit") {
                    row.stats.crit = s.value.GetFloat();
                }
            }
        } else if (key == "stackable") {
            row.stackable = v.GetBool();
        } else if (key == "description") {
            rj_string(v, row.description);
        } else if (key == "drops") {
            for (const auto& d : v.GetArray()) {
                Drop& drop = row.drops.emplace_back();
                for (const auto& f : d.GetObject()) {
                    const std::string_view k = rj_key(f.name);
                    if (k == "item") {
                        drop.item = f.value.GetUint();
                    } else if (k == "rate") {
                        drop.rate = f.value.GetDouble();
                    }
                }
            }
        }
    }
    return row;
}

MonsterRow rj_monster(const rj::Value& o) {
    MonsterRow row;
    for (const auto& m : o.GetObject()) {
        const std::string_view key = rj_key(m.name);
        const rj::Value& v = m.value;
        if (key == "id") {
            row.id = v.GetUint();
        } else if (key == "name") {
            rj_string(v, row.name);
        } else if (key == "health") {
            row.health = v.GetUint();
        } else if (key == "speed") {
            row.speed = v.GetDouble();
        } else if (key == "level") {
            row.level = static_cast<std::uint8_t>(v.GetUint());
        } else if (key == "resist") {
            for (const auto& r : v.GetArray()) row.resist.push_back(r.GetFloat());
        } else if (key == "boss") {
            row.boss = v.GetBool();
        } else if (key == "loot") {
            if (!v.IsNull()) row.loot = v.GetUint();
        }
    }
    return row;
}

QuestRow rj_quest(const rj::Value& o) {
    QuestRow row;
    for (const auto& m : o.GetObject()) {
        const std::string_view key = rj_key(m.name);
        const rj::Value& v = m.value;
        if (key == "id") {
            row.id = v.GetUint();
        } else if (key == "title") {
            rj_string(v, row.title);
        } else if (key == "steps") {
            for (const auto& e : v.GetArray()) {
                QuestStep& step = row.steps.emplace_back();
                for (const auto& f : e.GetObject()) {
                    const std::string_view k = rj_key(f.name);
                    if (k == "kind") {
                        rj_string(f.value, step.kind);
                    } else if (k == "target") {
                        step.target = f.value.GetUint();
                    } else if (k == "count") {
                        step.count = static_cast<std::uint16_t>(f.value.GetUint());
                    }
                }
            }
        } else if (key == "reward") {
            for (const auto& f : v.GetObject()) {
                const std::string_view k = rj_key(f.name);
                if (k == "gold") {
                    row.gold = f.value.GetUint64();
                } else if (k == "exp") {
                    row.exp = f.value.GetUint();
                }
            }
        } else if (key == "repeatable") {
            row.repeatable = v.GetBool();
        }
    }
    return row;
}

// The DOM is local, so building and freeing it both fall inside the timed run, along with the
// conversion into rows. A parse error or a top level that is not an object gives nullopt, which
// the benchmark reports and readers_agree() counts as a mismatch.
std::optional<Tables> rapidjson_tables() {
    const std::string& text = document();
    rj::Document doc;
    doc.Parse<kRapidStrict>(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) return std::nullopt;
    Tables t;
    for (const auto& table : doc.GetObject()) {
        const std::string_view key = rj_key(table.name);
        if (key == "items") {
            for (const auto& row : table.value.GetArray()) t.items.push_back(rj_item(row));
        } else if (key == "monsters") {
            for (const auto& row : table.value.GetArray()) t.monsters.push_back(rj_monster(row));
        } else if (key == "quests") {
            for (const auto& row : table.value.GetArray()) t.quests.push_back(rj_quest(row));
        }
    }
    return t;
}
#endif

// ---------------------------------------------------------------------------
// Benchmarks

// Mean seconds per run of each reader, for the ratios printed at the end.
std::map<std::string, std::pair<double, std::size_t>>& timings() {
    // Holds the summed seconds and the number of runs; main() divides them. The key must match the
    // name main() looks up, such as "ours" or "simdjson". References into a std::map survive later
    // insertions, so timed() can keep one through its loop.
    static std::map<std::string, std::pair<double, std::size_t>> t;
    return t;
}

// Runs the callable once per iteration and adds its wall time to the shared entry. The benchmark
// library may call a benchmark several times while it looks for an iteration count, and those runs
// are summed too. The callable returns false after SkipWithError, which leaves the loop before the
// failed run is counted.
template <class F>
void timed(benchmark::State& state, const char* name, F&& run) {
    const std::string& text = document();
    auto& [seconds, runs] = timings()[name];
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!run()) return;
        // The results are locals of the callable, so their destruction has finished before the
        // clock is read here: freeing the rows or the tree is part of each reader's time.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // MB means 10^6 bytes here, as in the summary from main(), so a text of 52,428,800 bytes shows
    // as about 52.4.
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_PullReaderToRows(benchmark::State& state) {
    timed(state, "ours", [&] {
        auto tables = read_tables(document());
        if (!tables) {
            state.SkipWithError(tables.error().text().c_str());
            return false;
        }
        // Makes the compiler treat the tables as used; without it some of the work of filling them
        // could be optimised away.
        benchmark::DoNotOptimize(tables);
        return true;
    });
}
// Asks for at least two seconds of measurement. At about 35 ms a read that is some 57 iterations,
// enough to even out single slow runs.
BENCHMARK(BM_PullReaderToRows)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#if GS_BENCH_SIMDJSON
void BM_SimdjsonToRows(benchmark::State& state) {
    // Declared outside the timed callable, so after the first run its buffers already have their
    // size and later runs do not pay for growing them.
    sj::parser parser;
    timed(state, "simdjson", [&] {
        Tables t = simdjson_tables(parser);
        benchmark::DoNotOptimize(t);
        return true;
    });
}
BENCHMARK(BM_SimdjsonToRows)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

#if GS_BENCH_RAPIDJSON
void BM_RapidjsonDomToRows(benchmark::State& state) {
    timed(state, "rapidjson", [&] {
        auto t = rapidjson_tables();
        if (!t) {
            state.SkipWithError("rapidjson failed");
            return false;
        }
        benchmark::DoNotOptimize(t);
        return true;
    });
}
BENCHMARK(BM_RapidjsonDomToRows)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

// Stops at the tree and makes no rows, so its ratio in the summary sets different amounts of work
// side by side. readers_agree() does not cover it either.
void BM_NlohmannParse(benchmark::State& state) {
    timed(state, "nlohmann", [&] {
        auto doc = nlohmann::json::parse(document());
        benchmark::DoNotOptimize(doc);
        return true;
    });
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// For reference: checking the whole document without reading anything.
void BM_PullReaderSkip(benchmark::State& state) {
    // Fetched before the loop so that generating the text cannot fall into the first iteration.
    // This benchmark keeps its own loop instead of using timed(), so it appears in the library's
    // report but not in the closing summary.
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

// Reads the rows once before the loop, so only writing is measured. It writes just the items
// table, with the keys in the same order as generate_document(). The writer is new in each
// iteration, so growing its buffer counts as part of the cost.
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
        // The output is shorter than the document, as two tables are left out, so throughput has
        // to be worked out from the length written here and not from text.size().
        bytes = w.text().size();
        benchmark::DoNotOptimize(w);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriterPretty)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Every anchor must read the same rows as ours, or its time means nothing.
bool readers_agree() {
    // Our rows are the reference the others are held against. With both libraries compiled out
    // this still checks that our own reader accepts the document.
    auto ours = read_tables(document());
    if (!ours) {
        std::fprintf(stderr, "our reader failed: %s\n", ours.error().text().c_str());
        return false;
    }
    // Mismatches are collected instead of returning at the first, so one run names each reader
    // that differs.
    bool ok = true;
#if GS_BENCH_SIMDJSON
    sj::parser parser;
    if (!(simdjson_tables(parser) == *ours)) {
        std::fprintf(stderr, "simdjson read different rows\n");
        ok = false;
    }
#endif
#if GS_BENCH_RAPIDJSON
    // The test for an empty result comes first and short-circuits, so *t is only read when the
    // conversion succeeded.
    if (auto t = rapidjson_tables(); !t || !(*t == *ours)) {
        std::fprintf(stderr, "rapidjson read different rows\n");
        ok = false;
    }
#endif
    return ok;
}

}  // namespace

// Initialize() takes the library's own flags out of argv, and what is left over is an error. The
// comparison comes before the runs, so a disagreement ends the program with 1 and no timings. The
// summary needs the runs finished, as it reads what timed() gathered.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!readers_agree()) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& t = timings();
    // Gives 0 for a reader with no finished run, whether it was compiled out, filtered out on the
    // command line or skipped after an error. The callers test for 0 before they divide.
    const auto mean = [&](const char* name) {
        auto it = t.find(name);
        return it == t.end() || it->second.second == 0
                   ? 0.0
                   : it->second.first / static_cast<double>(it->second.second);
    };
    const double ours = mean("ours");
    const double mb = static_cast<double>(document().size()) / 1e6;
    // The ratios need our own time, so a filter that leaves out BM_PullReaderToRows leaves out the
    // whole summary.
    if (ours > 0) {
        std::printf("rows document %.1f MB: ours %.1f ms (%.0f MB/s)\n", mb, ours * 1e3, mb / ours);
        for (const char* anchor : {"simdjson", "rapidjson", "nlohmann"}) {
            const double a = mean(anchor);
            if (a <= 0) continue;
            // The document size cancels out of the ratio of throughputs, leaving the anchor's time
            // over ours. With 35 ms for ours and 70 ms for the anchor it prints 2.00; above 1
            // means ours was faster.
            std::printf("  %-9s %.1f ms (%.0f MB/s): ours/anchor throughput %.2f\n", anchor,
                        a * 1e3, mb / a, a / ours);
        }
    }
    return 0;
}
