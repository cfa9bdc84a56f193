// Loading the configuration cache: reading a synthetic cache of about 50 MB
// (or the file given with --cache=FILE) straight into the root record, against
// the SIMD on-demand parser (simdjson) doing the same in the same run. Its
// anchor is the typed walk a user of that parser writes who knows the tables:
// each record's keys compared in declaration order, each value read by its
// field's type into the same records (see config_bench::simdjson_tables).
// Second lines, for reference: simdjson and rapidjson's strict DOM walking
// every value generically by its type into five flat lists (numbers
// converted by their kind, every text copied into a string of its own), and
// nlohmann::json's tree. Before timing, the readers are checked to agree: our
// records written back give the cache byte for byte, the typed walk's
// records equal ours, and every generic walk sees the same values. Besides
// the time, each benchmark reports the peak of heap bytes it held live while
// reading ("peak_MB"), counted by the replaced C allocation functions below
// (the SIMD parser's buffers, taken on its first read, included). After the
// runs the ratios of the median times are printed.
//
// The anchors' walks are lighter than our load, never heavier: they find no
// unknown or repeated key and no missing one, check no integer against its
// field's range and take an enum name they do not know for the first
// constant; the generic walks also match no key to a field and build no
// records, and all keep their parser's buffers from one read to the next.
#include <benchmark/benchmark.h>
#include <malloc.h>
#if GS_BENCH_SIMDJSON
#include <simdjson.h>
#endif
#if GS_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#if GS_BENCH_SIMDJSON
#include "config_bench/typed_walk.hpp"
#endif
#include "gs_sim/config/config_cache_gen.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "whorl/json_reader.hpp"
#include "whorl/json_writer.hpp"
#include "whorl/files.hpp"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void note_alloc(void* p) {
    if (p == nullptr) return;
    const std::size_t now = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

}  // namespace

// The C allocation functions are replaced, so every heap byte counts: the
// SIMD parser and rapidjson take theirs with malloc and aligned allocation,
// not with `new` (which takes its bytes here too). glibc's own entry points
// do the work.
extern "C" {
void* __libc_malloc(std::size_t n);
void __libc_free(void* p);
void* __libc_calloc(std::size_t count, std::size_t n);
void* __libc_realloc(void* p, std::size_t n);
void* __libc_memalign(std::size_t alignment, std::size_t n);

void* malloc(std::size_t n) {
    void* p = __libc_malloc(n);
    note_alloc(p);
    return p;
}
void free(void* p) {
    if (p == nullptr) return;
    g_live.fetch_sub(malloc_usable_size(p));
    __libc_free(p);
}
void* calloc(std::size_t count, std::size_t n) {
    void* p = __libc_calloc(count, n);
    note_alloc(p);
    return p;
}
void* realloc(void* p, std::size_t n) {
    const std::size_t old = p == nullptr ? 0 : malloc_usable_size(p);
    void* q = __libc_realloc(p, n);
    // A failed growth leaves the old block; a size of 0 frees it.
    if (q != nullptr || n == 0) g_live.fetch_sub(old);
    note_alloc(q);
    return q;
}
void* memalign(std::size_t alignment, std::size_t n) {
    void* p = __libc_memalign(alignment, n);
    note_alloc(p);
    return p;
}
void* aligned_alloc(std::size_t alignment, std::size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    void* p = memalign(alignment, n);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
}

namespace {

// The cache read: the generated one, or the file `--cache=FILE` names (the
// demo data root's, for instance).
std::string g_cache_file;

const std::string& cache_text() {
    static const std::string text = [] {
        if (g_cache_file.empty()) return gs_sim::generate_config_cache({});
        auto bytes = whorl::read_file_limited(g_cache_file, 1ULL << 30, "a configuration cache");
        if (!bytes) {
            std::fprintf(stderr, "config_bench: %s\n",
                         bytes.error().describe(g_cache_file).c_str());
            std::exit(1);
        }
        return std::move(*bytes);
    }();
    return text;
}

struct Timing {
    std::vector<double> runs;  // seconds
    double median() const {
        if (runs.empty()) return 0;
        std::vector<double> v = runs;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    }
};
Timing g_load, g_nlohmann, g_simdjson_typed, g_simdjson, g_rapidjson;

// Runs `read` once per iteration, timing it and recording the heap it held
// at its peak beyond what was live before.
template <class F>
void measure(benchmark::State& state, Timing& timing, F&& read) {
    const std::string& text = cache_text();
    std::size_t peak_delta = 0;
    for (auto _ : state) {
        const std::size_t before = g_live.load();
        g_peak.store(before);
        const auto start = std::chrono::steady_clock::now();
        read(text);
        const auto end = std::chrono::steady_clock::now();
        timing.runs.push_back(std::chrono::duration<double>(end - start).count());
        peak_delta = std::max(peak_delta, g_peak.load() - before);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["peak_MB"] = static_cast<double>(peak_delta) / (1 << 20);
    state.counters["input_MB"] = static_cast<double>(text.size()) / (1 << 20);
}

void BM_LoadConfigTables(benchmark::State& state) {
    measure(state, g_load, [&](const std::string& text) {
        auto tables = gs_sim::parse_config_tables(text);
        if (!tables) state.SkipWithError(tables.error().text().c_str());
        benchmark::DoNotOptimize(tables);
    });
}
BENCHMARK(BM_LoadConfigTables)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What the anchors read every value into: the typed values in document
// order. The agreement check also keeps a digest of the keys; the timed
// walks only take each key, as our reader does before it matches a field.
struct Values {
    std::vector<std::uint64_t> unsigned_ints;
    std::vector<std::int64_t> signed_ints;
    std::vector<double> reals;
    std::vector<std::string> texts;
    std::vector<std::uint8_t> flags;  // 0/1 for booleans, 2 for null
    bool digest_keys = false;  // on for the agreement check only
    std::uint64_t key_digest = 1469598103934665603ULL;
    void key(std::string_view k) {
        if (!digest_keys) {
            benchmark::DoNotOptimize(k.data());
            return;
        }
        for (unsigned char c : k) key_digest = (key_digest ^ c) * 1099511628211ULL;
        key_digest = (key_digest ^ 0xFF) * 1099511628211ULL;
    }
    bool operator==(const Values& o) const {
        // Doubles by their bits: every reader must round alike.
        if (reals.size() != o.reals.size()) return false;
        for (std::size_t i = 0; i < reals.size(); ++i) {
            if (std::bit_cast<std::uint64_t>(reals[i]) != std::bit_cast<std::uint64_t>(o.reals[i]))
                return false;
        }
        return unsigned_ints == o.unsigned_ints && signed_ints == o.signed_ints &&
               texts == o.texts && flags == o.flags && key_digest == o.key_digest;
    }
};

// Our reader's walk of the same values, for the agreement check only.
whorl::json::Result<void> ours_walk(whorl::json::Reader& r, Values& out) {
    namespace json = whorl::json;
    auto kind = r.peek();
    if (!kind) return std::unexpected(kind.error());
    switch (*kind) {
        case json::Kind::Object:
            return json::read_members(r, [&](std::string_view k) -> json::Result<void> {
                out.key(k);
                return ours_walk(r, out);
            });
        case json::Kind::Array:
            return json::read_elements(r, [&] { return ours_walk(r, out); });
        case json::Kind::String: {
            auto s = r.read_string();
            if (!s) return std::unexpected(s.error());
            out.texts.emplace_back(*s);
            return {};
        }
        case json::Kind::Bool: {
            auto b = r.read_bool();
            if (!b) return std::unexpected(b.error());
            out.flags.push_back(*b ? 1 : 0);
            return {};
        }
        case json::Kind::Null:
            out.flags.push_back(2);
            return r.read_null();
        case json::Kind::Number:
            break;
    }
    auto n = r.read_number();
    if (!n) return std::unexpected(n.error());
    switch (n->type) {
        case json::Number::Type::Unsigned:
            if (n->u <= static_cast<std::uint64_t>(INT64_MAX)) {
                out.signed_ints.push_back(static_cast<std::int64_t>(n->u));
            } else {
                out.unsigned_ints.push_back(n->u);
            }
            break;
        case json::Number::Type::Signed:
            out.signed_ints.push_back(n->i);
            break;
        case json::Number::Type::Floating:
            out.reals.push_back(n->f);
            break;
    }
    return {};
}

#if GS_BENCH_SIMDJSON
namespace sj = simdjson::ondemand;

const simdjson::padded_string& padded_cache() {
    static const simdjson::padded_string padded(cache_text());
    return padded;
}

void sj_walk(sj::value v, Values& out);

void sj_walk_object(sj::object o, Values& out) {
    for (auto field : o) {
        out.key(field.unescaped_key());
        sj_walk(field.value(), out);
    }
}

void sj_walk(sj::value v, Values& out) {
    switch (v.type()) {
        case sj::json_type::object:
            sj_walk_object(v.get_object(), out);
            return;
        case sj::json_type::array:
            for (auto e : v.get_array()) sj_walk(e.value(), out);
            return;
        case sj::json_type::string:
            out.texts.emplace_back(std::string_view(v.get_string()));
            return;
        case sj::json_type::boolean:
            out.flags.push_back(bool(v.get_bool()) ? 1 : 0);
            return;
        case sj::json_type::null:
            if (v.is_null()) out.flags.push_back(2);
            return;
        case sj::json_type::number:
            break;
    }
    sj::number n = v.get_number();
    switch (n.get_number_type()) {
        case sj::number_type::signed_integer:
            out.signed_ints.push_back(n.get_int64());
            break;
        case sj::number_type::unsigned_integer:
            out.unsigned_ints.push_back(n.get_uint64());
            break;
        default:
            out.reals.push_back(n.get_double());
            break;
    }
}

Values simdjson_values(sj::parser& parser, bool digest_keys = false) {
    Values out;
    out.digest_keys = digest_keys;
    sj::document doc = parser.iterate(padded_cache());
    sj_walk_object(doc.get_object(), out);
    return out;
}

#endif

#if GS_BENCH_RAPIDJSON
void rj_walk(const rapidjson::Value& v, Values& out) {
    switch (v.GetType()) {
        case rapidjson::kObjectType:
            for (const auto& m : v.GetObject()) {
                out.key({m.name.GetString(), m.name.GetStringLength()});
                rj_walk(m.value, out);
            }
            return;
        case rapidjson::kArrayType:
            for (const auto& e : v.GetArray()) rj_walk(e, out);
            return;
        case rapidjson::kStringType:
            out.texts.emplace_back(v.GetString(), v.GetStringLength());
            return;
        case rapidjson::kTrueType:
        case rapidjson::kFalseType:
            out.flags.push_back(v.GetBool() ? 1 : 0);
            return;
        case rapidjson::kNullType:
            out.flags.push_back(2);
            return;
        case rapidjson::kNumberType:
            break;
    }
    if (v.IsInt64()) {
        out.signed_ints.push_back(v.GetInt64());
    } else if (v.IsUint64()) {
        out.unsigned_ints.push_back(v.GetUint64());
    } else {
        out.reals.push_back(v.GetDouble());
    }
}

bool rapidjson_values(Values& out) {
    const std::string& text = cache_text();
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag>(
        text.data(), text.size());
    if (doc.HasParseError()) return false;
    rj_walk(doc, out);
    return true;
}
#endif

// Our records written back must give the cache byte for byte (so they hold
// every value), and every anchor must see the values our reader sees.
bool readers_agree() {
    const std::string& text = cache_text();
    auto tables = gs_sim::parse_config_tables(text);
    if (!tables) {
        std::fprintf(stderr, "our reader failed: %s\n", tables.error().text().c_str());
        return false;
    }
    whorl::json::Writer w{whorl::json::Writer::Style::Pretty};
    gs_sim::config::write<gs_sim::ConfigTables>(w, *tables);
    if (w.text() != text) {
        std::fprintf(stderr, "our records do not write back the cache\n");
        return false;
    }
    Values ours;
    ours.digest_keys = true;
    whorl::json::Reader r{text};
    if (auto ok = ours_walk(r, ours); !ok) return false;
    bool agree = true;
#if GS_BENCH_SIMDJSON
    sj::parser parser;
    if (!(gs_sim::config_bench::simdjson_tables(parser, padded_cache()) == *tables)) {
        std::fprintf(stderr, "simdjson's typed walk read different records\n");
        agree = false;
    }
    if (!(simdjson_values(parser, true) == ours)) {
        std::fprintf(stderr, "simdjson read different values\n");
        agree = false;
    }
#endif
#if GS_BENCH_RAPIDJSON
    Values rj;
    rj.digest_keys = true;
    if (!rapidjson_values(rj) || !(rj == ours)) {
        std::fprintf(stderr, "rapidjson read different values\n");
        agree = false;
    }
#endif
    return agree;
}

#if GS_BENCH_SIMDJSON
void BM_SimdjsonTypedWalk(benchmark::State& state) {
    sj::parser parser;
    measure(state, g_simdjson_typed, [&](const std::string&) {
        gs_sim::ConfigTables tables = gs_sim::config_bench::simdjson_tables(parser, padded_cache());
        benchmark::DoNotOptimize(tables);
    });
}
BENCHMARK(BM_SimdjsonTypedWalk)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SimdjsonTyped(benchmark::State& state) {
    sj::parser parser;
    measure(state, g_simdjson, [&](const std::string&) {
        Values v = simdjson_values(parser);
        benchmark::DoNotOptimize(v);
    });
}
BENCHMARK(BM_SimdjsonTyped)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

#if GS_BENCH_RAPIDJSON
void BM_RapidjsonDomTyped(benchmark::State& state) {
    measure(state, g_rapidjson, [&](const std::string&) {
        Values v;
        if (!rapidjson_values(v)) state.SkipWithError("rapidjson failed");
        benchmark::DoNotOptimize(v);
    });
}
BENCHMARK(BM_RapidjsonDomTyped)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

void BM_NlohmannParse(benchmark::State& state) {
    measure(state, g_nlohmann, [](const std::string& text) {
        auto doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc);
    });
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // Our one option, taken out before the benchmark library reads the rest.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg{argv[i]};
        if (arg.starts_with("--cache=")) {
            g_cache_file = std::string(arg.substr(8));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!readers_agree()) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_load.runs.empty()) return 0;
    const double mb = static_cast<double>(cache_text().size()) / 1e6;
    std::printf("configuration cache %.1f MB: ours %.1f ms (%.0f MB/s)\n", mb, g_load.median() * 1e3,
                mb / g_load.median());
    for (const auto& [name, t] :
         {std::pair{"simdjson, typed walk into the records (the anchor)", &g_simdjson_typed},
          std::pair{"simdjson, generic walk into flat lists", &g_simdjson},
          std::pair{"rapidjson, generic walk into flat lists", &g_rapidjson},
          std::pair{"nlohmann, its tree", &g_nlohmann}}) {
        if (t->runs.empty()) continue;
        std::printf("  %-52s %.1f ms (%.0f MB/s): ours/anchor throughput %.2f\n", name,
                    t->median() * 1e3, mb / t->median(), t->median() / g_load.median());
    }
    return 0;
}
