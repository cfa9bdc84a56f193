// Writes a synthetic configuration cache: every table of the root record
// with rows made from the record declarations, about the size asked for.
//
// Usage: gen_config_cache <file> [--mb N | --rows N] [--compact]
//   --mb N     aim for N mebibytes of text (default 50)
//   --rows N   exactly N rows per table instead
//   --compact  no whitespace (default: the indented layout)
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "gs_sim/config/config_cache_gen.hpp"
#include "whorl/files.hpp"

namespace {

bool parse_count(const char* text, std::size_t& out) {
    const std::string_view s{text};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && out > 0;
}

constexpr const char* kUsage = "usage: gen_config_cache <file> [--mb N | --rows N] [--compact]\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string_view first{argv[1]};
    if (first == "--help" || first == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // An option is never taken for the file (a file whose name begins with
    // a dash is given as ./-name).
    if (first.starts_with('-')) {
        std::fprintf(stderr, "gen_config_cache: unknown option %s\n", argv[1]);
        return usage();
    }
    gs_sim::ConfigCacheShape shape;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg{argv[i]};
        std::size_t n = 0;
        if (arg == "--compact") {
            shape.style = whorl::json::Writer::Style::Compact;
        } else if (arg == "--mb" && i + 1 < argc && parse_count(argv[i + 1], n)) {
            shape.target_bytes = n << 20;
            ++i;
        } else if (arg == "--rows" && i + 1 < argc && parse_count(argv[i + 1], n)) {
            shape.rows_per_table = n;
            ++i;
        } else {
            return usage();
        }
    }
    const std::filesystem::path out = argv[1];
    const std::string text = gs_sim::generate_config_cache(shape);
    // Atomic: a cache that the program may be reading is replaced whole.
    if (auto written = whorl::write_file_atomic(out, text); !written) {
        std::fprintf(stderr, "gen_config_cache: %s\n", written.error().chain().c_str());
        return 1;
    }
    std::printf("%s: %zu bytes\n", out.c_str(), text.size());
    return 0;
}
